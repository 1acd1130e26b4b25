/*
 * Tests the settings helpers. makeLegalName cleans a name, createSettingsOptions builds
 * PropertiesFile options whose default file lives under HOME, and setAsideUnreadableSettings moves
 * a settings entry that cannot be used to a ".bad" sibling. The fixture points HOME at a fresh
 * temporary folder before it builds the options and restores HOME afterwards, so each test sees
 * only the files it made. setAsideUnreadableSettings returns an empty File when it leaves the file
 * in place and the new location when it moves it. The tests check that the moved content is
 * unchanged byte for byte, that a link stays where it is, and that entries which are not regular
 * files are never read.
 */
#include "processor/SettingsOptions.h"
#include "processor/XmlTextGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct LegalNameCase
{
    const char* name;
    const char* legal;
};

// Reserved characters are dropped, not replaced, and each blank becomes one underscore, so two
// spaces give two underscores; dots, hyphens, parentheses and tabs stay. A name made only of
// reserved characters ends up empty.
TEST (MakeLegalName, RemovesReservedCharactersAndTurnsBlanksIntoUnderscores)
{
    const LegalNameCase cases[] = {
        { "My Preset: A/B?", "My_Preset_AB" },
        { "Zandrel-Hushwave", "Zandrel-Hushwave" },
        { "\"#@,;:<>*^|?\\/", "" },
        { "  a  b ", "__a__b_" },
        { "Mixed.Case-Name_1 (x)", "Mixed.Case-Name_1_(x)" },
        { "tab\tstays", "tab\tstays" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (cmn::makeLegalName (juce::CharPointer_UTF8 (c.name)), juce::String (c.legal)) << c.name;

    // Multi-byte UTF-8 letters pass through unchanged; only the trailing reserved character is
    // removed.
    EXPECT_EQ (cmn::makeLegalName (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                           "e?")),
        juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f"
                                              "e")));
}

TEST (CreateSettingsOptions, NamesTheFileAndKeepsJuceDefaults)
{
    // The suffix is appended to a fixed prefix. An extension with or without its leading dot gives
    // one dot, so "cfg" and ".cfg" both end in ".cfg".
    const struct
    {
        const char* suffix;
        const char* extension;
        const char* fileName;
    } cases[] = {
        { "_app", ".cfg", "Zandrel-Hushwave_app.cfg" },
        { "_plugin", "cfg", "Zandrel-Hushwave_plugin.cfg" },
        { "", ".xml", "Zandrel-Hushwave.xml" },
    };

    const auto home = juce::File::createTempFile ("home");
    ASSERT_TRUE (home.createDirectory());
    // HOME is swapped so that "~" in folderName resolves inside the temporary folder; it is set
    // back after the loop.
    const juce::String oldHome = std::getenv ("HOME");
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    for (const auto& c : cases)
    {
        const auto options = cmn::createSettingsOptions (c.suffix, c.extension, false);
        // The tilde is expanded only when getDefaultFile is called, so the swapped HOME decides
        // the path.
        EXPECT_EQ (options.getDefaultFile(), home.getChildFile (".config/zandrel").getChildFile (c.fileName));
        EXPECT_EQ (options.folderName, "~/.config/zandrel");
        EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
        EXPECT_FALSE (options.commonToAllUsers);
        EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
        EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
        EXPECT_FALSE (options.ignoreCaseOfKeyNames);
        EXPECT_EQ (options.processLock, nullptr);
    }
    // Only the third argument changes commonToAllUsers.
    EXPECT_TRUE (cmn::createSettingsOptions ("_app", "cfg", true).commonToAllUsers);

    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}

// Runs each test with HOME in a fresh temporary folder.
class SettingsFileTest : public ::testing::Test
{
protected:
    // HOME has to be set before createSettingsOptions and getDefaultFile run, otherwise file would
    // point into the real home folder. The parent folder is created because every case writes into
    // it.
    void SetUp() override
    {
        oldHome = std::getenv ("HOME");
        home = juce::File::createTempFile ("home");
        ASSERT_TRUE (home.createDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        options = cmn::createSettingsOptions ("_app", ".cfg", false);
        file = options.getDefaultFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
    }
    void TearDown() override
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::String oldHome;
    juce::File home, file;
    juce::PropertiesFile::Options options;
};

TEST_F (SettingsFileTest, UnreadableFilesAreSetAsideAndReadableOnesStay)
{
    // A file stays only if it parses with a PROPERTIES root. Truncated XML, another root element
    // or plain text are set aside, while a VALUE holding a nested element still counts as
    // readable.
    const struct
    {
        const char* content;
        bool readable;
    } cases[] = {
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"posX\" val=\"5\"/></PROPERTIES>\n", true },
        { "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"posX\" val=\"5\"\n", false },
        { "<?xml version=\"1.0\"?>\n<OTHER/>\n", false },
        { "not xml at all", false },
        { "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"posX\" val=\"5\"/>"
          "<VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\"/></VALUE></PROPERTIES>\n",
            true },
    };

    for (const auto& c : cases)
    {
        // Clearing the folder frees the plain ".bad" name, so every set-aside case expects exactly
        // that sibling.
        home.getChildFile (".config/zandrel").deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.content, false, false, "\n"));

        const auto moved = cmn::setAsideUnreadableSettings (options);
        if (c.readable)
        {
            EXPECT_EQ (moved, juce::File()) << c.content;
            EXPECT_EQ (file.loadFileAsString(), juce::String (c.content));
        }
        else
        {
            EXPECT_EQ (moved, file.getSiblingFile ("Zandrel-Hushwave_app.cfg.bad")) << c.content;
            EXPECT_FALSE (file.exists());
            EXPECT_EQ (moved.loadFileAsString(), juce::String (c.content));
        }
    }
}

TEST_F (SettingsFileTest, WhatIsNotARegularFileIsSetAsideUnread)
{
    // Reading a FIFO blocks until someone writes, /dev/zero never ends.
    const auto path = file.getFullPathName();
    // None of these entries may be opened for reading: a FIFO with no writer would block and
    // /dev/zero never ends.
    const struct
    {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        { "FIFO", [&] {
             return ::mkfifo (path.toRawUTF8(), 0600) == 0;
         } },
        { "link to /dev/zero", [&] {
             return ::symlink ("/dev/zero", path.toRawUTF8()) == 0;
         } },
        { "folder", [&] {
             return file.createDirectory().wasOk();
         } },
    };

    for (const auto& c : cases)
    {
        home.getChildFile (".config/zandrel").deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (c.make()) << c.what;

        const auto moved = cmn::setAsideUnreadableSettings (options);
        EXPECT_EQ (moved, file.getSiblingFile ("Zandrel-Hushwave_app.cfg.bad")) << c.what;
        EXPECT_FALSE (file.exists()) << c.what;
        // The moved entry is the same FIFO, link or folder under a new name, and the guard's
        // parser still yields null for it.
        EXPECT_EQ (cmn::XmlTextGuard::parseFile (moved), nullptr) << c.what;
    }
}

TEST_F (SettingsFileTest, MissingFileIsNotAnErrorAndEarlierBadFilesAreKept)
{
    // A missing file is not an error: nothing is moved and the result is the empty File.
    EXPECT_EQ (cmn::setAsideUnreadableSettings (options), juce::File());

    ASSERT_TRUE (file.replaceWithText ("first damage"));
    const auto first = cmn::setAsideUnreadableSettings (options);
    ASSERT_TRUE (file.replaceWithText ("second damage"));
    const auto second = cmn::setAsideUnreadableSettings (options);

    ASSERT_NE (first, juce::File());
    ASSERT_NE (second, juce::File());
    // A second set-aside picks a name other than the first, so the earlier ".bad" file and its
    // content survive.
    EXPECT_NE (first, second);
    EXPECT_EQ (first.loadFileAsString(), "first damage");
    EXPECT_EQ (second.loadFileAsString(), "second damage");
}

TEST_F (SettingsFileTest, FilesTheGuardRefusesAreSetAsideBeforeJuceReadsThem)
{
    // 100000 levels of nesting. The escaped case is flat while the file is read, but it becomes
    // that deep when its value is parsed as XML again on save.
    constexpr int deep = 100000;
    const auto deepXml = juce::String::repeatedString ("<a>", deep) + juce::String::repeatedString ("</a>", deep);
    const auto escaped = juce::String::repeatedString ("&lt;a&gt;", deep);
    const juce::String header = "<?xml version=\"1.0\"?>\n<PROPERTIES>";
    const struct
    {
        const char* what;
        juce::String content;
    } cases[] = {
        { "deep settings file", header + "<VALUE name=\"audioSetup\">" + deepXml + "</VALUE></PROPERTIES>" },
        // JUCE parses each value as XML again when it saves the file
        { "deep XML in a value", header + "<VALUE name=\"x\" val=\"" + escaped + "\"/></PROPERTIES>" },
        { "larger than the guard allows",
            header + "<VALUE name=\"x\" val=\"" + juce::String::repeatedString ("x", cmn::XmlTextGuard::maxBytes) + "\"/></PROPERTIES>" },
    };

    for (const auto& c : cases)
    {
        home.getChildFile (".config/zandrel").deleteRecursively();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.content, false, false, "\n"));

        const auto moved = cmn::setAsideUnreadableSettings (options);
        EXPECT_EQ (moved, file.getSiblingFile ("Zandrel-Hushwave_app.cfg.bad")) << c.what;
        EXPECT_FALSE (file.exists()) << c.what;
        // The moved file's size equals the content's UTF-8 byte count, so nothing was rewritten or
        // cut off on the way.
        EXPECT_EQ (moved.getSize(), static_cast<juce::int64> (c.content.getNumBytesAsUTF8())) << c.what;
    }
}
TEST_F (SettingsFileTest, ALinkIntoADotfilesFolderStaysALinkWhenItsFileIsSetAside)
{
    const auto dotfiles = home.getChildFile ("dotfiles/zandrel");
    ASSERT_TRUE (dotfiles.createDirectory());
    const auto target = dotfiles.getChildFile ("app.cfg");
    const juce::String damaged = "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"posX\" val=\"5\"\n";
    ASSERT_TRUE (target.replaceWithText (damaged, false, false, "\n"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);
    // The relative link climbs from the settings folder back to HOME and into the dotfiles folder.
    ASSERT_EQ (::symlink ("../../dotfiles/zandrel/app.cfg", file.getFullPathName().toRawUTF8()), 0);

    // The damaged text is copied into a regular ".bad" file with the target's 0600 mode, while the
    // link itself stays where it was.
    const auto kept = cmn::setAsideUnreadableSettings (options);
    EXPECT_EQ (kept, file.getSiblingFile ("Zandrel-Hushwave_app.cfg.bad"));
    EXPECT_EQ (kept.loadFileAsString(), damaged);
    EXPECT_FALSE (kept.isSymbolicLink());
    struct stat info {};
    ASSERT_EQ (::stat (kept.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u) << "the copy is as private as the file";

    EXPECT_TRUE (file.isSymbolicLink());
    // Read through the target, the file now parses as a valid properties file with no values, so
    // the damaged text survives only in the copy.
    juce::PropertiesFile reread (target, options);
    EXPECT_TRUE (reread.isValidFile());
    EXPECT_EQ (reread.getAllProperties().size(), 0);
}
} // namespace
