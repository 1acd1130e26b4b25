// The preset store on real files in the test's temporary home, without a processor or a window.
#include "PresetTestSupport.h"

#include "presets/PresetFile.h"
#include "presets/PresetStore.h"
#include "processor/AtomicFileWriter.h"

using namespace presettest;

namespace
{
// A store of the presets folder, read with a bare default entry.
struct Store
{
    // Rebuilding at construction lists the folder's presets straight away, along with the one bare
    // "defaults" entry. That entry is why the tests below expect a count of 1 when nothing else is
    // listed.
    Store() { store.rebuild (std::make_unique<juce::XmlElement> ("defaults")); }

    cmn::PresetStore store { presetsFolder(), ".hw_preset", "list" };
};

// The uid is the name in braces and preset_name is the name, so two calls with the same name write
// the same bytes. The "rewritten alike" case relies on this.
juce::File presetFile (const juce::File& file, const juce::String& name)
{
    return writeFile (file, presetText ("uid=\"{" + name + "}\" preset_name=\"" + name + "\" in_level=\"0.5\""));
}

// Moves the modification time into the past by the given amount, so a file can look older than a
// threshold without waiting. The ASSERT only returns from this helper, not from the calling test.
void age (const juce::File& file, juce::RelativeTime by)
{
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - by));
}
} // namespace

TEST_F (PresetTest, AUserLinkToAFolderHoldingThePresetsFolderIsNamedAsTheReason)
{
    const auto home = juce::File ("~");
    // This preset can only be reached through the link. A count of 1 below (the defaults entry
    // alone) therefore shows that nothing was listed through the link.
    presetFile (home.getChildFile ("Mine.hw_preset"), "Mine");
    // Every target here is either the presets folder or a folder above it, so each link would lead
    // back to a tree that contains User itself.
    const struct
    {
        juce::File target;
        juce::String why;
    } cases[] = {
        { home, "which holds the presets folder" },
        { juce::File ("/"), "which holds the presets folder" },
        { presetsFolder().getParentDirectory(), "which holds the presets folder" },
        { presetsFolder(), "which is the presets folder" },
    };
    // The presets folder must exist before the links are made, so that realFile can resolve the
    // last case's target.
    ASSERT_TRUE (presetsFolder().createDirectory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.getFullPathName());
        userFolder().deleteFile();
        ASSERT_TRUE (c.target.createSymbolicLink (userFolder(), true));
        Store s;

        const auto problem = s.store.getUserLinkProblem();
        // The message names the resolved path from PresetFile::realFile, not the text stored in
        // the link, so "~" appears as the absolute home path.
        EXPECT_EQ (problem, "'User' is a link to " + cmn::PresetFile::realFile (c.target).getFullPathName() + ", " + c.why);
        EXPECT_EQ (s.store.getPresetCount(), 1) << "nothing is listed through the link";
        // A path below User is refused with exactly the link problem as its error, while a path
        // directly in the presets folder still passes.
        const auto result = s.store.checkLocation (userFolder().getChildFile ("New.hw_preset"));
        EXPECT_EQ (result.getErrorMessage(), problem) << "a write there says why it fails";
        EXPECT_TRUE (s.store.checkLocation (presetsFolder().getChildFile ("Top.hw_preset")).wasOk());
    }

    // A link to a folder elsewhere (a synced one) is followed and is no problem.
    userFolder().deleteFile();
    const auto synced = home.getChildFile ("Sync");
    presetFile (synced.getChildFile ("Synced.hw_preset"), "Synced");
    ASSERT_TRUE (synced.createSymbolicLink (userFolder(), true));
    Store s;
    EXPECT_EQ (s.store.getUserLinkProblem(), "");
    // The defaults entry plus Synced.hw_preset, read through the followed link.
    EXPECT_EQ (s.store.getPresetCount(), 2);
    EXPECT_TRUE (s.store.checkLocation (userFolder().getChildFile ("New.hw_preset")).wasOk());
}

TEST_F (PresetTest, AUserLinkThatLeadsNowhereIsNamedAsTheReason)
{
    // Where the link leads is named by the link's own text, since there is no real path to name.
    const auto documents = juce::File ("~/Documents"); // emptied before each case
    const auto other = presetsFolder().getChildFile ("Other");
    const struct
    {
        juce::String what;
        juce::String linkText; // as made by ln -s
        std::function<void()> prepare;
        juce::String why;
    } cases[] = {
        { "to a folder not there (a drive not mounted)", documents.getChildFile ("Sync/Presets").getFullPathName(), [] {},
            "which does not exist" },
        { "to a relative place not there", "../Sync", [] {}, "which does not exist" },
        { "to itself", "User", [] {}, "which leads round a loop of links" },
        { "round a loop of two links", "Other", [&] { ASSERT_TRUE (juce::File::createSymbolicLink (other, "User", true)); },
            "which leads round a loop of links" },
        { "to a file", documents.getChildFile ("notes.txt").getFullPathName(), [&] { writeFile (documents.getChildFile ("notes.txt"), "notes"); },
            "which is not a folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clean();
        ASSERT_TRUE (presetsFolder().createDirectory());
        // This runs before User is linked. In the loop case, "Other" in the presets folder points
        // to "User", and User then points to "Other".
        c.prepare();
        ASSERT_TRUE (juce::File::createSymbolicLink (userFolder(), c.linkText, true));
        Store s;

        const auto problem = s.store.getUserLinkProblem();
        // There is no real path to resolve, so the message quotes the link's own text.
        EXPECT_EQ (problem, "'User' is a link to " + c.linkText + ", " + c.why);
        EXPECT_EQ (s.store.getPresetCount(), 1);
        const auto fresh = userFolder().getChildFile ("New.hw_preset");
        // prepareFolderFor must fail with the same message and must not create the folder the link
        // points to.
        EXPECT_EQ (s.store.prepareFolderFor (fresh).getErrorMessage(), problem) << "a write there says why it fails";
        EXPECT_FALSE (documents.getChildFile ("Sync").exists()) << "no folder is made where the link leads";
        EXPECT_EQ (userFolder().getNativeLinkedTarget(), c.linkText) << "the link stays as it was";
    }
}

TEST_F (PresetTest, AFileIsComparedWithWhatWasReadAsKnownChangedOrGone)
{
    using State = cmn::PresetStore::FileState;
    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> change;
        State expected;
    } cases[] = {
        { "untouched", [] (const juce::File&) {}, State::asKnown },
        { "rewritten alike", [] (const juce::File& f) { presetFile (f, "Mine"); }, State::asKnown },
        { "rewritten", [] (const juce::File& f) { presetFile (f, "Theirs"); }, State::changed },
        { "made unreadable", [] (const juce::File& f) { writeFile (f, juce::String::repeatedString (" ", 300000)); }, State::changed },
        { "deleted", [] (const juce::File& f) { f.deleteFile(); }, State::gone },
        { "its folder deleted", [] (const juce::File& f) { f.getParentDirectory().deleteRecursively(); }, State::gone },
        { "a link that leads nowhere in its place", [] (const juce::File& f) {
             f.deleteFile();
             // A dangling link in the file's place counts as gone, the same as a deleted file.
             juce::File ("~/nowhere").createSymbolicLink (f, true);
         },
            State::gone },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clean();
        const auto file = presetFile (userFolder().getChildFile ("Mine.hw_preset"), "Mine");
        Store s;
        auto* entry = s.store.findByFile (file);
        ASSERT_NE (entry, nullptr);
        const auto fingerprint = cmn::PresetStore::rememberedFingerprintOf (*entry);
        // The store remembers a 32-character fingerprint for each entry it read.
        EXPECT_EQ (fingerprint.length(), 32);

        c.change (file);
        // compare is static and needs only the file and the remembered fingerprint, not the store.
        EXPECT_EQ (cmn::PresetStore::compare (file, fingerprint), c.expected);
    }
}

TEST_F (PresetTest, OnlyStaleTemporaryFilesOfWritesGoAndSkippedPresetsAreLogged)
{
    struct CapturingLogger : public juce::Logger
    {
        void logMessage (const juce::String& message) override { lines.add (message); }
        juce::StringArray lines;
    } logger;
    juce::Logger::setCurrentLogger (&logger);
    struct Restore
    {
        // The logger lives on the stack, so it is unset on every exit from the test, including
        // when an ASSERT returns early.
        ~Restore() { juce::Logger::setCurrentLogger (nullptr); }
    } restore;

    // One minute past staleAfter makes these files old enough to count as stale.
    const auto stale = cmn::AtomicFileWriter::staleAfter + juce::RelativeTime::minutes (1);
    // These three names have exactly 16 lowercase hex digits and sit at three depths. They are the
    // only files the store is expected to delete.
    for (const auto* name : { ".preset-write-0123456789abcdef.tmp", "User/.preset-write-00000000deadbeef.tmp", "User/Sub/.preset-write-7777777777777777.tmp" })
        age (writeFile (presetsFolder().getChildFile (name), "<Zandrel-Hushwave"), stale);
    // A write still running (in another instance), and files that only look alike.
    const auto running = ".preset-write-fedcba9876543210.tmp";
    // This file is not aged, so its current modification time marks it as a write still in
    // progress, and it is kept.
    writeFile (presetsFolder().getChildFile (running), "<Zandrel-Hushwave");
    // These names break the pattern in some way: no digits, a suffix, non-hex text, uppercase hex,
    // a trailing extension, or another prefix. They are aged past staleAfter and still kept.
    const juce::StringArray lookAlikes { ".preset-write.tmp", "User/.preset-write2.tmp", "User/.preset-write-my-notes.tmp",
        "User/.preset-write-0123456789ABCDEF.tmp", "User/.preset-write-0123456789abcdef.tmp.bak", ".keep.tmp", "User/notes.tmp" };
    for (const auto& name : lookAlikes)
        age (writeFile (presetsFolder().getChildFile (name), "mine"), stale);
    const auto huge = writeFile (presetsFolder().getChildFile ("Huge.hw_preset"),
        presetText ("uid=\"{HUGE}\"", juce::String::repeatedString (" ", static_cast<int> (cmn::PresetFile::maxFileSize))));
    const auto broken = presetsFolder().getChildFile ("Broken.hw_preset");
    const char brokenBytes[] = "<Zandrel-Hushwave preset_name=\"\xc3\x28\"/>";
    ASSERT_TRUE (broken.replaceWithData (brokenBytes, sizeof (brokenBytes) - 1));

    Store s;

    auto kept = lookAlikes;
    kept.addArray ({ running, "Broken.hw_preset", "Huge.hw_preset" });
    // filesBelow sorts the same case-sensitive way, so the two arrays can be compared directly.
    kept.sort (false);
    EXPECT_EQ (filesBelow (presetsFolder()), kept);
    const auto log = logger.lines.joinIntoString ("\n");
    EXPECT_TRUE (log.contains (huge.getFullPathName() + ": larger than 256 KiB")) << log;
    EXPECT_TRUE (log.contains (broken.getFullPathName() + ": not UTF-8 text")) << log;
}
