#include "app/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <poll.h>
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
    void TearDown() override
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        top.deleteRecursively();
    }

    // Runs the message loop a moment, so that requests and timers reach the lock.
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (300); }

    const juce::File top { juce::File::createTempFile ("instance") };
    const juce::File folder { top.getChildFile ("config/zandrel") };
    const juce::File lockFile { folder.getChildFile (SingleInstanceLock::fileName) };
    const juce::File setAside { folder.getChildFile (juce::String (SingleInstanceLock::fileName) + ".bad") };
};

// Byte locks as another instance holds them. Open-file-description locks conflict with the
// guard's own even within this process, so no second process is needed.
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

struct stat entryAt (const juce::File& file)
{
    struct stat entry {};
    EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &entry), 0) << file.getFullPathName();
    return entry;
}

bool mayOpen (const juce::File& file)
{
    return ::access (file.getFullPathName().toRawUTF8(), R_OK | W_OK) == 0;
}

TEST_F (SingleInstanceLockTest, LocksAFileInTheSettingsFolderMadeWhenMissing)
{
    SingleInstanceLock lock (folder);
    EXPECT_EQ (lock.getFile(), lockFile);
    EXPECT_EQ (lock.acquire(), Outcome::acquired);
    EXPECT_TRUE (lock.getFile().existsAsFile());
    EXPECT_EQ (lock.getFile().getSize(), 0);
}

TEST_F (SingleInstanceLockTest, WaitsForAClosingHolderOnlyUntilItStoredItsSettings)
{
    ASSERT_TRUE (folder.createDirectory());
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
        OtherHolder other (lockFile, c.held);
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

// The locks belong to the guard's own opening of the file: a second lock object, or the same
// file read through a hard link, opens and closes the file in this process too (classic record
// locks, which belong to the process, were all dropped by such a close).
TEST_F (SingleInstanceLockTest, LocksStayHeldWhenTheProcessClosesAnotherDescriptorOfTheFile)
{
    SingleInstanceLock holder (folder);
    ASSERT_EQ (holder.acquire(), Outcome::acquired);
    const auto link = top.getChildFile ("notes.txt");
    ASSERT_EQ (::link (lockFile.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    {
        SingleInstanceLock later (folder);
        EXPECT_EQ (later.acquire(), Outcome::heldByOther) << "a second lock object in the same process";
    }
    EXPECT_EQ (link.loadFileAsString(), "");

    OtherHolder next (lockFile, {});
    for (const int byte : { 0, 1, 2 })
        EXPECT_FALSE (next.lock (byte, F_WRLCK)) << "byte " << byte << " after the other descriptors closed";
}

// Without the running byte, later starts would wait 30 s for an instance that does not close
// and then call it closing: no guard is better than that one.
TEST_F (SingleInstanceLockTest, ARunningByteThatCannotBeTakenMeansNoGuard)
{
    ASSERT_TRUE (folder.createDirectory());
    OtherHolder stray (lockFile, { 1 });
    SingleInstanceLock lock (folder);
    EXPECT_EQ (lock.acquire(), Outcome::unavailable);
    EXPECT_TRUE (lock.getProblemNotice().contains (lockFile.getFullPathName())) << lock.getProblemNotice();

    OtherHolder next (lockFile, {});
    EXPECT_TRUE (next.lock (0, F_WRLCK)) << "the settings byte is not kept";
}

// A start whose wait for the closing instance's audio device gave up takes the device's byte
// once that instance lets go of it, so that the start after it waits for this device.
TEST_F (SingleInstanceLockTest, TakesTheAudioDeviceByteOnceTheClosingInstanceLetsGoOfIt)
{
    ASSERT_TRUE (folder.createDirectory());
    OtherHolder closing (lockFile, { 2 });
    SingleInstanceLock lock (folder);
    ASSERT_EQ (lock.acquire(), Outcome::acquired); // after audioDeviceWaitMs

    ASSERT_TRUE (closing.lock (2, F_UNLCK));
    pump();
    OtherHolder next (lockFile, {});
    EXPECT_FALSE (next.lock (2, F_WRLCK)) << "the audio device's byte";
}

// Whatever lies under the lock's name and cannot be used is kept aside as it is, never opened
// or followed, and a fresh file is locked: the guard holds.
TEST_F (SingleInstanceLockTest, SetsAnUnusableEntryAsideAndLocksAFreshFile)
{
    const auto notes = top.getChildFile ("notes.txt");
    const juce::String text = "my notes\n";
    const auto fresh = folder.getChildFile (juce::String (SingleInstanceLock::fileName) + ".new");

    const struct
    {
        const char* what;
        std::function<bool()> make;
        std::function<void()> expectKept; // looks at the entry kept aside
    } cases[] = {
        { "folder", [&] { return lockFile.createDirectory().wasOk() && lockFile.getChildFile ("inside").replaceWithText ("kept"); },
            [&] {
                EXPECT_TRUE (S_ISDIR (entryAt (setAside).st_mode));
                EXPECT_EQ (setAside.getChildFile ("inside").loadFileAsString(), "kept");
            } },
        { "FIFO", [&] { return ::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0600) == 0; },
            [&] {
                EXPECT_TRUE (S_ISFIFO (entryAt (setAside).st_mode));
            } },
        { "FIFO, and the fresh file of a start that was ended while it set an entry aside", [&] { return ::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0600) == 0 && fresh.create().wasOk(); },
            [&] {
                EXPECT_TRUE (S_ISFIFO (entryAt (setAside).st_mode));
                EXPECT_FALSE (fresh.exists());
            } },
        { "link to a file of the user", [&] { return notes.replaceWithText (text, false, false, "\n") && ::chmod (notes.getFullPathName().toRawUTF8(), 0640) == 0 && ::symlink (notes.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()) == 0; },
            [&] {
                EXPECT_TRUE (setAside.isSymbolicLink());
                EXPECT_EQ (setAside.getLinkedTarget(), notes);
                EXPECT_EQ (notes.loadFileAsString(), text);
                EXPECT_EQ (entryAt (notes).st_mode & 07777, 0640u);
            } },
        { "link to /dev/null", [&] { return ::symlink ("/dev/null", lockFile.getFullPathName().toRawUTF8()) == 0; },
            [&] {
                EXPECT_EQ (setAside.getLinkedTarget(), juce::File ("/dev/null"));
                EXPECT_TRUE (S_ISCHR (entryAt (juce::File ("/dev/null")).st_mode));
            } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (c.make());
        const auto before = entryAt (lockFile);

        SingleInstanceLock lock (folder);
        EXPECT_EQ (lock.acquire(), Outcome::acquired);
        const auto now = entryAt (lockFile);
        EXPECT_TRUE (S_ISREG (now.st_mode));
        EXPECT_EQ (entryAt (setAside).st_ino, before.st_ino) << "the entry itself is kept aside";
        c.expectKept();

        SingleInstanceLock later (folder);
        EXPECT_EQ (later.acquire(), Outcome::heldByOther);
        EXPECT_EQ (entryAt (lockFile).st_ino, now.st_ino);
        ASSERT_TRUE (folder.deleteRecursively());
    }
}

// A file of its own without permissions is set aside when this process may not open it; a
// process that may (root) uses it in place.
TEST_F (SingleInstanceLockTest, AFileWithoutPermissionsIsUsedOnlyWhereItMayBeOpened)
{
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (lockFile.create().wasOk());
    ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), 0), 0);
    const auto before = entryAt (lockFile);
    const bool usable = mayOpen (lockFile);

    SingleInstanceLock lock (folder);
    EXPECT_EQ (lock.acquire(), Outcome::acquired);
    EXPECT_EQ (entryAt (lockFile).st_ino == before.st_ino, usable);
    EXPECT_EQ (setAside.exists(), ! usable);
}

// An entry that another process holds locked is a running instance's lock file, whether or
// not this process may open it (the lock file of a start with sudo -E, owned by root): it is
// never set aside, so that two instances cannot hold two different files.
TEST_F (SingleInstanceLockTest, AnEntryThatAnotherProcessHoldsIsNeverSetAside)
{
    ASSERT_TRUE (folder.createDirectory());
    OtherHolder running (lockFile, { 0, 1, 2 });
    ASSERT_EQ (::chmod (lockFile.getFullPathName().toRawUTF8(), 0), 0);
    const auto before = entryAt (lockFile);

    SingleInstanceLock lock (folder);
    EXPECT_EQ (lock.acquire(), mayOpen (lockFile) ? Outcome::heldByOther : Outcome::heldByOtherUser);
    EXPECT_EQ (entryAt (lockFile).st_ino, before.st_ino);
    EXPECT_FALSE (setAside.exists());
}

// Starts that meet the same unusable entry at the same moment end with one holder of one
// file: every other start finds it running.
TEST_F (SingleInstanceLockTest, StartsRacingThroughAnUnusableEntryAgreeOnOneHolder)
{
    constexpr int starts = 6;
    constexpr int rounds = 2;
    const struct
    {
        const char* what;
        std::function<bool()> make;
    } cases[] = {
        { "folder", [&] {
             return lockFile.createDirectory().wasOk();
         } },
        { "FIFO", [&] {
             return ::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0600) == 0;
         } },
        { "link", [&] {
             return ::symlink ("/dev/null", lockFile.getFullPathName().toRawUTF8()) == 0;
         } },
    };

    for (const auto& c : cases)
        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE (juce::String (c.what) + ", round " + juce::String (round));
            ASSERT_TRUE (folder.createDirectory());
            ASSERT_TRUE (c.make());

            int go[2], done[2], results[2];
            ASSERT_EQ (::pipe (go), 0);
            ASSERT_EQ (::pipe (done), 0);
            ASSERT_EQ (::pipe (results), 0);
            std::vector<pid_t> children;
            for (int i = 0; i < starts; ++i)
            {
                const pid_t child = ::fork();
                if (child == 0)
                {
                    ::close (go[1]);
                    ::close (done[1]);
                    char byte = 0;
                    [[maybe_unused]] auto ready = ::read (go[0], &byte, 1); // all start at once
                    SingleInstanceLock lock (folder);
                    const auto outcome = static_cast<char> (lock.acquire());
                    [[maybe_unused]] auto told = ::write (results[1], &outcome, 1);
                    [[maybe_unused]] auto held = ::read (done[0], &byte, 1); // the holder holds on
                    ::_exit (0);
                }
                children.push_back (child);
            }
            ::close (go[1]);

            std::vector<int> outcomes (static_cast<size_t> (Outcome::unavailable) + 1, 0);
            for (int i = 0; i < starts; ++i)
            {
                pollfd result { results[0], POLLIN, 0 };
                char outcome = 0;
                ASSERT_EQ (::poll (&result, 1, 30000), 1);
                ASSERT_EQ (::read (results[0], &outcome, 1), 1);
                ++outcomes.at (static_cast<size_t> (outcome));
            }
            ::close (done[1]);
            for (const auto child : children)
                ::waitpid (child, nullptr, 0);
            for (const int fd : { go[0], done[0], results[0], results[1] })
                ::close (fd);

            EXPECT_EQ (outcomes[static_cast<size_t> (Outcome::acquired)], 1);
            EXPECT_EQ (outcomes[static_cast<size_t> (Outcome::heldByOther)], starts - 1);
            EXPECT_TRUE (S_ISREG (entryAt (lockFile).st_mode));
            EXPECT_TRUE (setAside.exists() || setAside.isSymbolicLink());
            EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2) << "the name and one entry kept aside";
            ASSERT_TRUE (folder.deleteRecursively());
        }
}

TEST_F (SingleInstanceLockTest, NoGuardWhereNoLockFileCanBeHad)
{
    // A settings folder that is a file.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    {
        SingleInstanceLock lock (folder);
        EXPECT_EQ (lock.acquire(), Outcome::unavailable);
        EXPECT_TRUE (lock.getProblemNotice().contains ("is not a folder")) << lock.getProblemNotice();
    }
    ASSERT_TRUE (folder.deleteFile());

    // A FIFO in a folder this process may not write cannot be set aside; root may write there.
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_EQ (::mkfifo (lockFile.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0500), 0);
    const bool mayWrite = ::access (folder.getFullPathName().toRawUTF8(), W_OK) == 0;
    SingleInstanceLock lock (folder);
    EXPECT_EQ (lock.acquire(), mayWrite ? Outcome::acquired : Outcome::unavailable);
    EXPECT_EQ (S_ISFIFO (entryAt (lockFile).st_mode), ! mayWrite);
}

TEST_F (SingleInstanceLockTest, ComingForwardIsAskedWithoutTouchingTheLockFile)
{
    // A file of the user that a hard link under the lock's name points to.
    ASSERT_TRUE (folder.createDirectory());
    const auto notes = top.getChildFile ("notes.txt");
    const juce::String text = "my notes\n";
    ASSERT_TRUE (notes.replaceWithText (text, false, false, "\n"));
    ASSERT_EQ (::link (notes.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0);

    SingleInstanceLock holder (folder);
    ASSERT_EQ (holder.acquire(), Outcome::acquired);
    int requests = 0;
    holder.onComeForwardRequest = [&] {
        ++requests;
    };

    SingleInstanceLock later (folder);
    ASSERT_EQ (later.acquire(), Outcome::heldByOther);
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
