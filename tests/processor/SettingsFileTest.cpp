#include "FileCallShim.h"
#include "processor/SettingsFile.h"
#include "processor/SettingsOptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Runs the message loop until the condition holds (at most a minute); false when it never did.
bool pumpUntil (const std::function<bool()>& condition)
{
    for (int turn = 0; turn < 6000 && ! condition(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

bool holdsPosX (const juce::File& file, int x)
{
    return file.loadFileAsString().contains ("<VALUE name=\"posX\" val=\"" + juce::String (x) + "\"/>");
}

std::vector<filecalls::Call> renamesOnto (const juce::File& file)
{
    std::vector<filecalls::Call> renames;
    for (const auto& call : filecalls::calls())
        if (call.kind == filecalls::Call::Kind::rename && call.to == file.getFullPathName().toStdString())
            renames.push_back (call);
    return renames;
}

// The two ways a store happens: during the session in the background (the timer's way), and
// at the end, at once.
const std::pair<const char*, std::function<void (cmn::SettingsFile&)>> storeWays[] = {
    { "in the background", [] (cmn::SettingsFile& settings) {
         settings.storeInBackground();
     } },
    { "at once", [] (cmn::SettingsFile& settings) {
         settings.store();
     } },
};

TEST_F (SettingsFileTest, AFailingStoreIsReportedOncePerEpisodeOnTheMessageThreadAndItsEndToo)
{
    for (const auto& [way, storeNow] : storeWays)
    {
        SCOPED_TRACE (way);
        file.deleteRecursively();
        cmn::SettingsFile settings (options);
        juce::StringArray reports;
        settings.onStoreStatusChanged = [&reports] (const juce::String& problem) {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            reports.add (problem);
        };
        EXPECT_FALSE (settings.isFailing());

        // Something that is not a regular file in the file's place makes every store fail.
        ASSERT_TRUE (file.createDirectory());
        for (int change = 0; change < 3; ++change)
        {
            settings.getProperties().setValue ("posX", change);
            storeNow (settings);
            ASSERT_TRUE (pumpUntil ([&] { return reports.size() == 1; }));
        }
        // A retry comes after retryDelayMs: it fails too, and is not told again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (cmn::SettingsFile::retryDelayMs + 500);
        ASSERT_EQ (reports.size(), 1);
        EXPECT_EQ (reports[0], "Settings cannot be stored in " + file.getFullPathName() + ": it is not a regular file.");
        EXPECT_TRUE (settings.isFailing());

        ASSERT_TRUE (file.deleteRecursively());
        storeNow (settings);
        ASSERT_TRUE (pumpUntil ([&] { return reports.size() == 2; }));
        EXPECT_EQ (reports, juce::StringArray (reports[0], juce::String()));
        EXPECT_TRUE (holdsPosX (file, 2));
    }
}

TEST_F (SettingsFileTest, DuringTheSessionTheWindowNeverWaitsForTheDisk)
{
    filecalls::watch (folder.getFullPathName().toStdString());
    cmn::SettingsFile settings (options);
    const auto messageThread = std::this_thread::get_id();

    // A disk that holds the flush back: the message thread hands the values on and goes on.
    filecalls::holdFlushes (1);
    settings.getProperties().setValue ("posX", 1);
    settings.storeInBackground();
    ASSERT_TRUE (filecalls::waitForHeldFlush());
    EXPECT_FALSE (file.exists());

    // Values that change while the store waits: the newest replaces the one not started.
    settings.getProperties().setValue ("posX", 2);
    settings.storeInBackground();
    settings.getProperties().setValue ("posX", 3);
    settings.storeInBackground();
    filecalls::releaseFlushes();
    ASSERT_TRUE (pumpUntil ([&] { return holdsPosX (file, 3); }));

    const auto renames = renamesOnto (file);
    EXPECT_EQ (renames.size(), 2u) << "the values of 1 and 3; 2 was replaced before it started";
    for (const auto& call : filecalls::calls())
        EXPECT_NE (call.thread, messageThread) << (call.kind == filecalls::Call::Kind::rename ? "rename " : "flush ") << call.path;
    EXPECT_FALSE (settings.isFailing());
    filecalls::watch ({});
}

TEST_F (SettingsFileTest, TheStoreAtTheEndComesAfterTheOneInFlightAndIsOnTheDiskWhenItReturns)
{
    filecalls::watch (folder.getFullPathName().toStdString());
    auto settings = std::make_unique<cmn::SettingsFile> (options);
    const auto messageThread = std::this_thread::get_id();

    filecalls::holdFlushes (1);
    settings->getProperties().setValue ("posX", 1);
    settings->storeInBackground();
    ASSERT_TRUE (filecalls::waitForHeldFlush());
    settings->getProperties().setValue ("posX", 2);

    // The disk catches up a moment later. The wait only gives a store that did not wait for
    // the one in flight the time to land first (and be overwritten by it); the result does
    // not depend on it.
    std::thread disk ([] {
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        filecalls::releaseFlushes();
    });
    EXPECT_TRUE (settings->store());
    EXPECT_TRUE (holdsPosX (file, 2)) << "on the disk when store() returns";
    disk.join();
    settings.reset(); // ends the background thread; nothing left to store
    EXPECT_TRUE (holdsPosX (file, 2));

    const auto renames = renamesOnto (file);
    ASSERT_EQ (renames.size(), 2u);
    EXPECT_NE (renames[0].thread, messageThread);
    EXPECT_EQ (renames[1].thread, messageThread);
    bool flushedFirst = false;
    for (const auto& call : filecalls::calls())
    {
        if (call.kind == filecalls::Call::Kind::rename && call.path == renames[1].path)
            break;
        flushedFirst = flushedFirst || (call.kind == filecalls::Call::Kind::flush && call.path == renames[1].path && call.size == file.getSize());
    }
    EXPECT_TRUE (flushedFirst) << "the last store's whole file is flushed before its rename";
    filecalls::watch ({});
}
} // namespace
