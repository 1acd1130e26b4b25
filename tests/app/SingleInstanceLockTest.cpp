#include "app/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using cmn::SingleInstanceLock;
using Outcome = SingleInstanceLock::Outcome;

// A settings folder that does not exist yet, inside a temporary folder removed afterwards.
class SingleInstanceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (top.createDirectory());
    }
    void TearDown() override { top.deleteRecursively(); }

    // Runs the message loop a moment, so that requests reach the holder.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (100); }

    const juce::File top { juce::File::createTempFile ("instance") };
    const juce::File folder { top.getChildFile ("config/zandrel") };
};

// Byte locks as another instance holds them. Open-file-description locks conflict with the
// guard's record locks even within this process, so no second process is needed.
class OtherHolder
{
public:
    OtherHolder (const juce::File& file, std::vector<int> bytes)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        for (const int byte : bytes)
            EXPECT_TRUE (lock (byte, F_WRLCK)) << "byte " << byte;
    }
    ~OtherHolder() { ::close (fd); }

    bool lock (int byte, short type)
    {
        flock range { type, SEEK_SET, byte, 1, 0 }; // one byte; no process id for these locks
        return ::fcntl (fd, F_OFD_SETLK, &range) == 0;
    }

private:
    int fd;
};

TEST_F (SingleInstanceLockTest, LocksAFileInTheSettingsFolderMadeWhenMissing)
{
    SingleInstanceLock lock (folder);
    EXPECT_EQ (lock.getFile(), folder.getChildFile ("Zandrel-Hushwave.lock"));
    EXPECT_EQ (lock.acquire(), Outcome::acquired);
    EXPECT_TRUE (lock.getFile().existsAsFile());
    EXPECT_EQ (lock.getFile().getSize(), 0);
}

TEST_F (SingleInstanceLockTest, WaitsForAClosingHolderOnlyUntilItStoredItsSettings)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (SingleInstanceLock::fileName);
    constexpr int pollsBeforeTheStore = 5;
    constexpr int pollsBeforeTheDeviceCloses = 10;

    const struct
    {
        const char* what;
        std::vector<int> held; // 0: settings, 1: running, 2: audio device
        bool closeWhileWaiting; // releases byte 0, then byte 2, after a few polls
        bool interrupt; // stopWaiting says true
        Outcome expected;
    } cases[] = {
        { "nothing held", {}, false, false, Outcome::acquired },
        { "a running holder", { 0, 1, 2 }, false, false, Outcome::heldByOther },
        { "a closing holder that stores its settings and closes its device", { 0, 2 }, true, false, Outcome::acquired },
        { "a closing holder, the wait interrupted", { 0, 2 }, false, true, Outcome::interrupted },
        { "only the audio device held, the wait interrupted", { 2 }, false, true, Outcome::interrupted },
    };

    for (const auto& c : cases)
    {
        OtherHolder other (file, c.held);
        int polls = 0;
        SingleInstanceLock lock (folder);
        const auto outcome = lock.acquire ([&] {
            if (c.closeWhileWaiting && ++polls == pollsBeforeTheStore)
                other.lock (0, F_UNLCK);
            if (c.closeWhileWaiting && polls == pollsBeforeTheDeviceCloses)
                other.lock (2, F_UNLCK);
            return c.interrupt;
        });
        EXPECT_EQ (outcome, c.expected) << c.what;
    }
}

TEST_F (SingleInstanceLockTest, AfterTheLastStoreOnlyTheAudioDeviceStaysHeld)
{
    SingleInstanceLock lock (folder);
    ASSERT_EQ (lock.acquire(), Outcome::acquired);
    OtherHolder next (lock.getFile(), {});
    EXPECT_FALSE (next.lock (0, F_WRLCK));

    lock.markClosing();
    EXPECT_FALSE (next.lock (0, F_WRLCK)) << "closing, settings not yet stored";
    lock.release();
    EXPECT_TRUE (next.lock (0, F_WRLCK)) << "settings";
    EXPECT_TRUE (next.lock (1, F_WRLCK)) << "running";
    EXPECT_FALSE (next.lock (2, F_WRLCK)) << "audio device";
}

TEST_F (SingleInstanceLockTest, NoUsableLockFileMeansNoGuard)
{
    ASSERT_TRUE (folder.createDirectory());
    const auto path = folder.getChildFile (SingleInstanceLock::fileName).getFullPathName();
    const auto target = top.getChildFile ("elsewhere");
    ASSERT_TRUE (target.create().wasOk());

    const struct
    {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        { "folder", [&] {
             return ::mkdir (path.toRawUTF8(), 0700) == 0;
         } },
        { "symbolic link", [&] {
             return ::symlink (target.getFullPathName().toRawUTF8(), path.toRawUTF8()) == 0;
         } },
        { "FIFO", [&] {
             return ::mkfifo (path.toRawUTF8(), 0600) == 0;
         } },
        { "settings folder is a file", [&] {
             return folder.deleteRecursively() && folder.create().wasOk();
         } },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.make()) << c.what;
        SingleInstanceLock lock (folder);
        EXPECT_EQ (lock.acquire(), Outcome::unavailable) << c.what;
        juce::File (path).deleteRecursively();
    }
}

TEST_F (SingleInstanceLockTest, ComingForwardIsAskedWithoutTouchingTheLockFile)
{
    // A file of the user that a hard link under the lock's name points to.
    ASSERT_TRUE (folder.createDirectory());
    const auto notes = top.getChildFile ("notes.txt");
    const juce::String text = "my notes\n";
    ASSERT_TRUE (notes.replaceWithText (text, false, false, "\n"));
    ASSERT_EQ (::link (notes.getFullPathName().toRawUTF8(), folder.getChildFile (SingleInstanceLock::fileName).getFullPathName().toRawUTF8()), 0);

    SingleInstanceLock holder (folder);
    ASSERT_EQ (holder.acquire(), Outcome::acquired);
    int requests = 0;
    holder.onComeForwardRequest = [&] {
        ++requests;
    };

    SingleInstanceLock later (folder); // in this process, it takes the lock as well
    ASSERT_EQ (later.acquire(), Outcome::acquired);
    later.askHolderToComeForward();
    pump();
    EXPECT_EQ (requests, 1);
    EXPECT_EQ (notes.loadFileAsString(), text);

    // Another user's request is not heard (anyone may reach the address).
    if (::geteuid() == 0)
    {
        constexpr uid_t nobody = 65534;
        const pid_t child = ::fork();
        if (child == 0)
        {
            if (::setresgid (nobody, nobody, nobody) == 0 && ::setresuid (nobody, nobody, nobody) == 0)
                later.askHolderToComeForward();
            ::_exit (0);
        }
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        pump();
        EXPECT_EQ (requests, 1) << "another user's request";
    }

    holder.release();
    later.askHolderToComeForward();
    pump();
    EXPECT_EQ (requests, 1) << "a request after the release";
}
} // namespace
