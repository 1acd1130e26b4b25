#include "processor/SettingsFile.h"
#include "processor/SettingsOptions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each test works in a fresh settings folder of the temporary HOME.
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        options = cmn::createSettingsOptions ("_app", ".cfg", false);
        file = options.getDefaultFile();
        folder = file.getParentDirectory();
        ASSERT_TRUE (juce::File ("~").getFullPathName().contains ("hw-test-home"));
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::StringArray folderNames() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }

    juce::PropertiesFile::Options options;
    juce::File file, folder;
};

TEST_F (SettingsFileTest, StoresWhatJuceWouldWriteAndLeavesNoTemporaryFile)
{
    const auto setValues = [] (juce::PropertySet& values) {
        values.setValue ("posX", 12);
        values.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\"/>");
        values.setValue ("filterState", "4.ABCDEF");
        values.setValue ("quoted", "a \"b\" & <c");
    };

    const auto juceFile = folder.getChildFile ("juce.cfg");
    {
        juce::PropertiesFile reference (juceFile, options);
        setValues (reference);
        ASSERT_TRUE (reference.save());
    }
    {
        cmn::SettingsFile settings (options);
        setValues (settings.getProperties());
        EXPECT_TRUE (settings.store());
    }

    EXPECT_EQ (file.loadFileAsString(), juceFile.loadFileAsString());
    EXPECT_EQ (folderNames(), juce::StringArray ({ "Zandrel-Hushwave_app.cfg", "juce.cfg" }));

    cmn::SettingsFile reread (options);
    EXPECT_EQ (reread.getProperties().getIntValue ("posX"), 12);
    EXPECT_EQ (reread.getProperties().getValue ("quoted"), "a \"b\" & <c");
}

TEST_F (SettingsFileTest, AFifoIsNeitherReadNorReplaced)
{
    // Opening a FIFO for reading waits for a writer: the constructor would never return.
    ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
    {
        cmn::SettingsFile settings (options);
        EXPECT_TRUE (settings.isFailing());
        EXPECT_EQ (settings.getProperties().getAllProperties().size(), 0);

        settings.getProperties().setValue ("posX", 1);
        EXPECT_FALSE (settings.store());
    }
    struct stat info {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    ::unlink (file.getFullPathName().toRawUTF8());
}

TEST_F (SettingsFileTest, AFailingStoreIsReportedOncePerEpisodeAndItsEndToo)
{
    cmn::SettingsFile settings (options);
    juce::StringArray reports;
    settings.onStoreStatusChanged = [&] (const juce::String& problem) {
        reports.add (problem);
    };
    EXPECT_FALSE (settings.isFailing());

    // Something that is not a regular file in the file's place makes every store fail.
    ASSERT_TRUE (file.createDirectory());
    for (int change = 0; change < 3; ++change)
    {
        settings.getProperties().setValue ("posX", change);
        EXPECT_FALSE (settings.store());
    }
    ASSERT_EQ (reports.size(), 1);
    EXPECT_EQ (reports[0], "Settings cannot be stored in " + file.getFullPathName() + ": it is not a regular file.");
    EXPECT_TRUE (settings.isFailing());

    ASSERT_TRUE (file.deleteRecursively());
    EXPECT_TRUE (settings.store());
    EXPECT_TRUE (settings.store());
    EXPECT_EQ (reports, juce::StringArray (reports[0], juce::String()));
    EXPECT_EQ (cmn::SettingsFile (options).getProperties().getIntValue ("posX"), 2);
}

TEST (SettingsFileNames, TemporaryFilesHaveTheProgramsOwnForm)
{
    const juce::File target ("/home/u/.config/zandrel/Zandrel-Hushwave_app.cfg");
    const auto name = cmn::SettingsFile::temporaryNameFor (target, 4321, 0xab);
    EXPECT_EQ (name, ".Zandrel-Hushwave_app.cfg.4321-000000ab.tmp");

    const struct
    {
        const char* name;
        int writer; // 0: not a temporary file of the target
    } cases[] = {
        { ".Zandrel-Hushwave_app.cfg.4321-000000ab.tmp", 4321 },
        { ".Zandrel-Hushwave_app.cfg.1-ffffffff.tmp", 1 },
        { "Zandrel-Hushwave_app_temp1.cfg", 0 }, // the form juce::TemporaryFile uses: a user may pick it
        { "Zandrel-Hushwave_app_tempcafe.cfg", 0 },
        { ".Zandrel-Hushwave_plugin.cfg.4321-000000ab.tmp", 0 }, // the other file's
        { ".Zandrel-Hushwave_app.cfg.4321-000000AB.tmp", 0 },
        { ".Zandrel-Hushwave_app.cfg.4321-00000ab.tmp", 0 },
        { ".Zandrel-Hushwave_app.cfg.04321-000000ab.tmp", 0 },
        { ".Zandrel-Hushwave_app.cfg.-000000ab.tmp", 0 },
        { ".Zandrel-Hushwave_app.cfg.99999999999-000000ab.tmp", 0 },
        { ".Zandrel-Hushwave_app.cfg.4321-000000ab.tmp.txt", 0 },
        { "Zandrel-Hushwave_app.cfg.4321-000000ab.tmp", 0 },
    };
    for (const auto& c : cases)
    {
        int writer = 0;
        EXPECT_EQ (cmn::SettingsFile::isTemporaryNameOf (target, c.name, writer), c.writer != 0) << c.name;
        EXPECT_EQ (writer, c.writer) << c.name;
    }
}

TEST_F (SettingsFileTest, OnlyStaleTemporaryFilesOfTheProgramAreRemoved)
{
    const int gone = static_cast<int> (juce::File ("/proc/sys/kernel/pid_max").loadFileAsString().getIntValue());
    ASSERT_GT (gone, 0); // process ids stay below it
    const int running = static_cast<int> (::getppid());
    const int self = static_cast<int> (::getpid());

    const juce::StringArray stale { cmn::SettingsFile::temporaryNameFor (file, gone, 1),
        cmn::SettingsFile::temporaryNameFor (file, self, 2) };
    const juce::StringArray kept { cmn::SettingsFile::temporaryNameFor (file, running, 3),
        "Zandrel-Hushwave_app_temp1.cfg", "Zandrel-Hushwave_app.cfg", "Zandrel-Hushwave.lock",
        cmn::SettingsFile::temporaryNameFor (folder.getChildFile ("Zandrel-Hushwave_plugin.cfg"), gone, 4) };
    for (const auto& name : stale)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));
    for (const auto& name : kept)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));

    const auto removed = cmn::SettingsFile::removeStaleTemporaryFiles (file);
    EXPECT_EQ (removed.size(), stale.size());
    auto expected = kept;
    expected.sort (false);
    EXPECT_EQ (folderNames(), expected);
}
} // namespace
