#include "PresetTestSupport.h"

#include "presets/PresetFile.h"

#include <sys/stat.h>

using namespace presettest;

TEST (PresetFile, TakesOnlyTheRootStartTag)
{
    struct Case
    {
        const char* text;
        const char* tag; // nullptr: refused
        const char* name;
    };
    const Case cases[] = {
        { "<?xml version=\"1.0\"?>\n<!-- c --><P preset_name=\"A\" uid=\"u\"/>", "P", "A" },
        { "<P preset_name=\"a &gt; b &amp; c\">", "P", "a > b & c" }, // the rest of the file is not read
        { "<P preset_name='x>y'><child uid=\"evil\"/></P>", "P", "x>y" }, // '>' inside quotes; children dropped
        { "  \n<?pi ?><!--x--><!--y--><P/>", "P", "" },
        { "<!DOCTYPE P [<!ENTITY e \"x\">]><P preset_name=\"&e;\"/>", nullptr, nullptr },
        { "<P preset_name=\"unterminated", nullptr, nullptr },
        { "<P a=\"1\" <Q/>", nullptr, nullptr },
        { "not xml", nullptr, nullptr },
        { "", nullptr, nullptr },
        { "<!-- never closed <P/>", nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto root = cmn::PresetFile::parseRoot (juce::String::fromUTF8 (c.text));
        if (c.tag == nullptr)
        {
            EXPECT_EQ (root, nullptr);
            continue;
        }
        ASSERT_NE (root, nullptr);
        EXPECT_EQ (root->getTagName(), c.tag);
        EXPECT_EQ (root->getStringAttribute ("preset_name"), juce::String::fromUTF8 (c.name));
        EXPECT_EQ (root->getNumChildElements(), 0);
    }
}

TEST (PresetFile, RefusesLargeBrokenAndSpecialFiles)
{
    const auto folder = makeScratchFolder();
    ASSERT_TRUE (folder.isDirectory());

    // A file of 80,000 nested elements: the root's attributes come out, the nesting is never parsed.
    const auto deep = "<P preset_name=\"deep\">" + juce::String::repeatedString ("<a>", 80000);
    const auto deepFile = writeFile (folder.getChildFile ("deep.hw_preset"), deep);
    ASSERT_LT (deepFile.getSize(), cmn::PresetFile::maxFileSize);
    const auto root = cmn::PresetFile::readRoot (deepFile);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("preset_name"), "deep");
    // What reading the whole document would do with it.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_DEATH (juce::parseXML (deepFile), "");

    // Just above the cap, though well-formed.
    juce::String big = "<P preset_name=\"big\"/>";
    big << juce::String::repeatedString (" ", static_cast<int> (cmn::PresetFile::maxFileSize));
    EXPECT_EQ (cmn::PresetFile::readRoot (writeFile (folder.getChildFile ("big.hw_preset"), big)), nullptr);

    // Broken UTF-8, and a UTF-8 byte-order mark, which is fine.
    const auto broken = folder.getChildFile ("broken.hw_preset");
    const char brokenBytes[] = "<P preset_name=\"\xc3\x28\"/>";
    broken.replaceWithData (brokenBytes, sizeof (brokenBytes) - 1);
    EXPECT_EQ (cmn::PresetFile::readRoot (broken), nullptr);
    const auto bom = folder.getChildFile ("bom.hw_preset");
    const char bomBytes[] = "\xef\xbb\xbf<P preset_name=\"\xc3\xa4\"/>";
    bom.replaceWithData (bomBytes, sizeof (bomBytes) - 1);
    ASSERT_NE (cmn::PresetFile::readRoot (bom), nullptr);
    EXPECT_EQ (cmn::PresetFile::readRoot (bom)->getStringAttribute ("preset_name"), juce::String::fromUTF8 ("\xc3\xa4"));

    // A named pipe would block a reader forever; it is not a regular file.
    const auto fifo = folder.getChildFile ("fifo.hw_preset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (cmn::PresetFile::readRoot (fifo), nullptr);
    EXPECT_EQ (cmn::PresetFile::readRoot (folder.getChildFile ("missing.hw_preset")), nullptr);

    EXPECT_EQ (cmn::PresetFile::readRoot (juce::File ("/dev/zero")), nullptr);
    EXPECT_EQ (cmn::PresetFile::readRoot (folder), nullptr);

    folder.deleteRecursively();
}

TEST (PresetFile, WriteReplacesWholeOrNotAtAll)
{
    const auto folder = makeScratchFolder();
    ASSERT_TRUE (folder.isDirectory());
    const auto target = writeFile (folder.getChildFile ("A.hw_preset"), presetText ("uid=\"old\""));
    const auto before = bytesOf (target);

    juce::XmlElement element ("Zandrel-Hushwave");
    element.setAttribute ("uid", "new");

    renamesToFail = 2; // the write and its one retry
    const auto failed = cmn::PresetFile::write (element, target);
    EXPECT_TRUE (failed.failed());
    EXPECT_TRUE (failed.getErrorMessage().containsIgnoreCase ("input/output error")) << failed.getErrorMessage();
    EXPECT_EQ (bytesOf (target), before);
    EXPECT_EQ (filesBelow (folder), juce::StringArray ("A.hw_preset"));

    renamesToFail = 1; // a transient failure: the retry succeeds
    EXPECT_TRUE (cmn::PresetFile::write (element, target).wasOk());
    EXPECT_EQ (cmn::PresetFile::readRoot (target)->getStringAttribute ("uid"), "new");
    EXPECT_EQ (filesBelow (folder), juce::StringArray ("A.hw_preset"));
    EXPECT_EQ (renamesToFail.load(), 0);

    // A folder that does not exist: nothing is made.
    EXPECT_TRUE (cmn::PresetFile::write (element, folder.getChildFile ("no/B.hw_preset")).failed());
    EXPECT_FALSE (folder.getChildFile ("no").exists());

    folder.deleteRecursively();
}

// The write policy itself (links, modes, read-only files, flushing) is AtomicFileWriter's and
// tested there; a preset is written by it.
TEST (PresetFile, WriteFollowsTheProgramsWritePolicy)
{
    const auto folder = makeScratchFolder();
    ASSERT_TRUE (folder.isDirectory());
    juce::XmlElement element ("Zandrel-Hushwave");
    element.setAttribute ("uid", "new");
    const auto mode = [] (const juce::File& file) {
        struct stat status {};
        ::lstat (file.getFullPathName().toRawUTF8(), &status);
        return status.st_mode & 07777;
    };

    // Made read-only by its owner: refused, whoever runs the program (root included).
    const auto fixed = writeFile (folder.getChildFile ("Fixed.hw_preset"), presetText ("uid=\"old\""));
    ASSERT_EQ (::chmod (fixed.getFullPathName().toRawUTF8(), 0444), 0);
    const auto fixedBytes = bytesOf (fixed);
    const auto refused = cmn::PresetFile::write (element, fixed);
    EXPECT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains ("read-only")) << refused.getErrorMessage();
    EXPECT_EQ (bytesOf (fixed), fixedBytes);

    // A private preset reached through a link: written through, the link stays, private too.
    const auto own = writeFile (folder.getChildFile ("Store/Own.hw_preset"), presetText ("uid=\"old\""));
    ASSERT_EQ (::chmod (own.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder.getChildFile ("Link.hw_preset");
    ASSERT_EQ (::symlink ("Store/Own.hw_preset", link.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (cmn::PresetFile::write (element, link).wasOk());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (cmn::PresetFile::readRoot (own)->getStringAttribute ("uid"), "new");
    EXPECT_EQ (mode (own), 0600u);

    EXPECT_EQ (filesBelow (folder), juce::StringArray ({ "Fixed.hw_preset", "Link.hw_preset", "Store/Own.hw_preset" }));
    folder.deleteRecursively();
}
