#include "app/SingleInstanceLock.h"

#include "processor/SettingsOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cmn
{
namespace
{
constexpr int settingsByte = 0; // held until the holder's last settings store
constexpr int openByte = 1; // held until the holder starts to close
constexpr int audioDeviceByte = 2; // held until the holder's audio device is closed
// Each guard byte's holder also holds a classic record lock on this byte + the guard byte:
// classic locks name their process, open-file-description locks do not.
constexpr int processIdByteOffset = 8;
constexpr int pollMs = 10;
// A name that changes under a start this often is not settling; no lock is had then.
constexpr int maxOpenings = 100;
// Free names tried for an entry set aside: "<name>.bad", "<name>2.bad", ...
constexpr int maxAsideNames = 100;

struct flock byteRange (short type, int byte)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    return range; // l_pid 0, as open-file-description locks require
}

juce::String systemError (int error)
{
    return std::strerror (error);
}

juce::uint32 millisecondsSince (juce::uint32 start)
{
    return juce::Time::getMillisecondCounter() - start;
}

juce::String describeEntry (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISLNK (mode))
        return "a symbolic link";
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISSOCK (mode))
        return "a socket";
    return "not a regular file";
}

// The come-forward socket's name: one per lock file, so one per settings folder.
std::string requestAddressFor (const struct stat& file)
{
    const auto hex = [] (auto number) {
        return juce::String::toHexString (static_cast<juce::int64> (number));
    };
    return (juce::String (productName) + "-" + hex (file.st_dev) + "-" + hex (file.st_ino)).toStdString();
}

// The process holding a lock on this file (0 when the system does not say), or nothing: the
// one way to ask about a file that this user cannot open. The kernel lists the locks of this
// pid namespace's processes, and every open-file-description lock.
std::optional<pid_t> processLocking (const struct stat& entry)
{
    char id[64];
    std::snprintf (id, sizeof (id), "%02x:%02x:%lu", major (entry.st_dev), minor (entry.st_dev),
        static_cast<unsigned long> (entry.st_ino));

    std::ifstream locks ("/proc/locks");
    std::optional<pid_t> holder;
    for (std::string line; std::getline (locks, line);)
    {
        // "1: POSIX  ADVISORY  WRITE 1234 fe:00:10953103 0 0"; a waiter has "->" after the number.
        std::istringstream fields (line);
        std::string number, kind, mode, access, pid, file;
        fields >> number >> kind >> mode >> access >> pid >> file;
        if (kind == "->" || file != id)
            continue;
        if (const auto value = std::atol (pid.c_str()); value > 0)
            return static_cast<pid_t> (value);
        holder = 0;
    }
    return holder;
}

// Renames what lies at from to "<lock name>.bad", or a free variant, never over anything;
// a null File when that fails.
juce::File keepAside (const juce::File& from, const juce::File& lockFile)
{
    for (int number = 1; number <= maxAsideNames; ++number)
    {
        const auto bad = lockFile.getSiblingFile (lockFile.getFileName() + (number > 1 ? juce::String (number) : juce::String()) + ".bad");
        if (::renameat2 (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, bad.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0)
            return bad;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool exchangeNames (const juce::File& a, const juce::File& b)
{
    return ::renameat2 (AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD, b.getFullPathName().toRawUTF8(), RENAME_EXCHANGE) == 0;
}

// Turns in the settings folder for starts that set an entry aside: a lock on the folder itself,
// which no start ever replaces. Waits for the turn (another start's turn lasts a few system
// calls); released when it goes.
class FolderTurn
{
public:
    explicit FolderTurn (const juce::File& folder)
        : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd < 0)
        {
            error = errno;
            return;
        }
        while (::flock (fd, LOCK_EX) != 0)
        {
            if (errno != EINTR)
            {
                error = errno;
                break;
            }
        }
    }
    ~FolderTurn()
    {
        if (fd >= 0)
            ::close (fd);
    }

    // 0 when the turn is had, else the system's error.
    int getError() const noexcept { return error; }

private:
    int fd;
    int error = 0;

    JUCE_DECLARE_NON_COPYABLE (FolderTurn)
};
} // namespace

juce::String SingleInstanceLock::processText (pid_t pid)
{
    return pid > 0 ? " (process " + juce::String (pid) + ")" : juce::String();
}

SingleInstanceLock::SingleInstanceLock (const juce::File& settingsFolder)
    : file (settingsFolder.getChildFile (fileName))
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    stopTimer();
    requests.stop();
    closeFile(); // releases the locks
}

SingleInstanceLock::Opening SingleInstanceLock::fail (const juce::String& why)
{
    problem = why;
    closeFile();
    return Opening::failed;
}

void SingleInstanceLock::closeFile()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    requestAddress.clear();
}

SingleInstanceLock::Opening SingleInstanceLock::openFile()
{
    const auto folder = file.getParentDirectory();
    if (folder.exists() && ! folder.isDirectory())
        return fail ("its folder " + folder.getFullPathName() + " is not a folder");
    if (const auto created = folder.createDirectory(); created.failed())
        return fail ("its folder cannot be made: " + created.getErrorMessage());

    const auto path = file.getFullPathName();
    struct stat entry {};
    const bool present = ::lstat (path.toRawUTF8(), &entry) == 0;
    if (present && ! S_ISREG (entry.st_mode))
    {
        entryProblem = "is " + describeEntry (entry.st_mode);
        return Opening::unusable;
    }

    // Never blocks or becomes the terminal, whatever came under the name since the look.
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        const int error = errno;
        // A file that this user may not open (another user's, one without permissions), or
        // what came under the name since the look: set aside. Anything else (nothing can be
        // made in the folder, a full disk) leaves no lock to be had.
        if ((present && (error == EACCES || error == EPERM)) || error == ELOOP || error == EISDIR || error == ENXIO)
        {
            entryProblem = "cannot be opened (" + systemError (error) + ")";
            return Opening::unusable;
        }
        return fail (std::strerror (error));
    }

    struct stat opened {};
    if (::fstat (fd, &opened) != 0)
        return fail (std::strerror (errno));
    if (! S_ISREG (opened.st_mode))
    {
        closeFile();
        entryProblem = "is " + describeEntry (opened.st_mode);
        return Opening::unusable;
    }

    requestAddress = requestAddressFor (opened);
    return Opening::opened;
}

SingleInstanceLock::Opening SingleInstanceLock::replaceUnusableEntry()
{
    const FolderTurn turn (file.getParentDirectory());
    if (turn.getError() != 0)
        return fail ("it " + entryProblem + ", and its folder cannot be locked to set it aside: " + systemError (turn.getError()));

    // Only a start in its turn changes what lies under the name: look again.
    struct stat entry {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &entry) != 0)
        return Opening::retry; // gone: the next opening makes the file
    if (S_ISREG (entry.st_mode))
    {
        // This process holds no lock on the file, so closing the probe drops none.
        if (const int probe = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); probe >= 0)
        {
            ::close (probe);
            return Opening::retry;
        }
        if (const auto holder = processLocking (entry))
        {
            holderPid = *holder;
            return Opening::heldByOtherUser;
        }
    }

    // Made and removed only in a turn: one found now was left by a start ended in its turn.
    const auto fresh = file.getSiblingFile (juce::String (fileName) + ".new");
    struct stat leftover {};
    if (::lstat (fresh.getFullPathName().toRawUTF8(), &leftover) == 0 && (! S_ISREG (leftover.st_mode) || ! fresh.deleteFile()))
        return fail ("it " + entryProblem + ", and " + fresh.getFullPathName() + " is in the way of setting it aside");

    fd = ::open (fresh.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail ("it " + entryProblem + ", and no file can be made beside it: " + systemError (errno));

    const auto dropFresh = [this, &fresh] (const juce::String& why) {
        fresh.deleteFile();
        return fail (why);
    };
    if (lockByte (settingsByte) != ByteLock::locked)
        return dropFresh (std::strerror (lockError));

    // Already locked, the fresh file takes the entry's place in one exchange of names: the
    // name is never free, and no other start can lock the fresh file before this one.
    if (! exchangeNames (fresh, file))
        return dropFresh ("it " + entryProblem + ", and it cannot be set aside: " + systemError (errno));

    // A process that can open the entry may have locked it since the look; then it runs on
    // these settings, and the entry goes back.
    struct stat swapped {};
    const bool swappedIsFile = ::lstat (fresh.getFullPathName().toRawUTF8(), &swapped) == 0 && S_ISREG (swapped.st_mode);
    if (const auto holder = swappedIsFile ? processLocking (swapped) : std::nullopt)
    {
        exchangeNames (fresh, file);
        fresh.deleteFile();
        closeFile();
        holderPid = *holder;
        return Opening::heldByOtherUser;
    }

    const auto kept = keepAside (fresh, file);
    if (kept == juce::File())
    {
        const auto error = systemError (errno);
        exchangeNames (fresh, file);
        return dropFresh ("it " + entryProblem + ", and it cannot be set aside: " + error);
    }

    juce::Logger::writeToLog ("The single-instance lock " + file.getFullPathName() + " " + entryProblem + "; it was kept as " + kept.getFullPathName() + " and a new lock file is used.");
    struct stat opened {};
    ::fstat (fd, &opened);
    requestAddress = requestAddressFor (opened);
    return Opening::opened;
}

bool SingleInstanceLock::isStillUnderItsName() const
{
    struct stat named {};
    struct stat held {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &named) == 0 && ::fstat (fd, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

SingleInstanceLock::Outcome SingleInstanceLock::acquire (const std::function<bool()>& stopWaiting)
{
    problem.clear();
    const auto start = juce::Time::getMillisecondCounter();
    bool waitNoticed = false;
    int openings = 0;

    for (;;)
    {
        if (fd < 0)
        {
            if (++openings > maxOpenings)
            {
                problem = "what lies under its name keeps changing";
                break;
            }
            auto opening = openFile();
            if (opening == Opening::unusable)
                opening = replaceUnusableEntry();
            if (opening == Opening::retry)
                continue;
            if (opening == Opening::heldByOtherUser)
                return Outcome::heldByOtherUser;
            if (opening == Opening::failed)
                break;
        }

        const auto taken = lockByte (settingsByte);
        if (taken == ByteLock::failed)
        {
            problem = std::strerror (lockError);
            break;
        }

        if (taken == ByteLock::locked)
        {
            // Another user's start may have set the file aside between the opening and the lock.
            if (! isStillUnderItsName())
            {
                closeFile();
                continue;
            }
            // Without byte 1, later starts would take this instance for one that is closing.
            if (const auto running = lockByte (openByte); running != ByteLock::locked)
            {
                problem = running == ByteLock::held ? juce::String ("another process holds its byte 1") : systemError (lockError);
                break;
            }
            requests.listen (requestAddress, [this] {
                if (onComeForwardRequest != nullptr)
                    onComeForwardRequest();
            });
            return waitForAudioDevice (stopWaiting);
        }

        // Byte 0 is held: by a running instance while byte 1 is held too (or for a moment,
        // by one that has just started), else by one that is closing.
        const auto waited = millisecondsSince (start);
        const auto runningHolder = holderOfByte (openByte);
        if (runningHolder.has_value() && waited >= static_cast<juce::uint32> (runningGraceMs))
        {
            holderPid = *runningHolder;
            return Outcome::heldByOther;
        }

        holderPid = holderOfByte (settingsByte).value_or (0);
        if (waited >= static_cast<juce::uint32> (closingWaitMs))
            return Outcome::stillClosing;
        if (stopWaiting && stopWaiting())
            return Outcome::interrupted;

        if (! runningHolder.has_value() && ! waitNoticed && waited >= static_cast<juce::uint32> (closingWaitNoticeMs))
        {
            waitNoticed = true;
            juce::Logger::writeToLog (juce::String (productName) + processText (holderPid) + " is still closing; this start waits until it has stored its settings.");
        }

        juce::Thread::sleep (pollMs);
    }

    problemNotice = "The single-instance lock " + file.getFullPathName() + " cannot be used (" + problem + "); another instance of the program may run beside this one on the same settings.";
    juce::Logger::writeToLog (problemNotice);
    requests.stop();
    closeFile(); // and with it byte 0, if it was taken
    return Outcome::unavailable;
}

SingleInstanceLock::Outcome SingleInstanceLock::waitForAudioDevice (const std::function<bool()>& stopWaiting)
{
    // The instance that closed has stored everything; only its audio device may still be
    // open. Opening ours meanwhile would find an ALSA device busy or give our JACK client
    // another name, so wait a moment, but not for a stalled audio server.
    const auto start = juce::Time::getMillisecondCounter();
    while (lockByte (audioDeviceByte) == ByteLock::held)
    {
        if (millisecondsSince (start) >= static_cast<juce::uint32> (audioDeviceWaitMs))
        {
            juce::Logger::writeToLog ("The instance of " + juce::String (productName) + " that closed" + processText (holderOfByte (audioDeviceByte).value_or (0)) + " still holds its audio device; this start opens its own.");
            startTimer (audioDeviceRetryMs);
            break;
        }
        if (stopWaiting && stopWaiting())
        {
            holderPid = holderOfByte (audioDeviceByte).value_or (0);
            return Outcome::interrupted;
        }
        juce::Thread::sleep (pollMs);
    }
    return Outcome::acquired;
}

void SingleInstanceLock::timerCallback()
{
    // Once the closing instance's device has closed, this instance's device is the one that a
    // later start must wait for.
    if (fd < 0 || lockByte (audioDeviceByte) != ByteLock::held)
        stopTimer();
}

SingleInstanceLock::ByteLock SingleInstanceLock::lockByte (int byte)
{
    auto range = byteRange (F_WRLCK, byte);
    while (::fcntl (fd, F_OFD_SETLK, &range) != 0)
    {
        // Only these mean that another open file description holds the byte; anything else
        // (ENOLCK, EINVAL on a file system without record locks) means no lock can be had here.
        if (errno == EAGAIN || errno == EACCES)
            return ByteLock::held;
        if (errno != EINTR)
        {
            lockError = errno;
            return ByteLock::failed;
        }
    }

    // Only names this process to later starts; nothing else rests on it.
    auto mark = byteRange (F_WRLCK, byte + processIdByteOffset);
    ::fcntl (fd, F_SETLK, &mark);
    return ByteLock::locked;
}

void SingleInstanceLock::unlockByte (int byte)
{
    if (fd < 0)
        return;

    // The mark first: whoever takes the byte next finds it free for its own.
    auto mark = byteRange (F_UNLCK, byte + processIdByteOffset);
    ::fcntl (fd, F_SETLK, &mark);
    auto range = byteRange (F_UNLCK, byte);
    ::fcntl (fd, F_OFD_SETLK, &range);
}

std::optional<pid_t> SingleInstanceLock::holderOfByte (int byte) const
{
    auto range = byteRange (F_WRLCK, byte);
    if (::fcntl (fd, F_OFD_GETLK, &range) != 0 || range.l_type == F_UNLCK)
        return std::nullopt;
    if (range.l_pid > 0)
        return range.l_pid; // a classic record lock, as an earlier version of the program holds

    auto mark = byteRange (F_WRLCK, byte + processIdByteOffset);
    if (::fcntl (fd, F_GETLK, &mark) != 0 || mark.l_type == F_UNLCK)
        return 0;
    return std::max<pid_t> (mark.l_pid, 0); // 0 for a holder in another pid namespace
}

void SingleInstanceLock::markClosing()
{
    unlockByte (openByte);
}

void SingleInstanceLock::release()
{
    // The next instance binds the same address.
    requests.stop();
    unlockByte (openByte);
    unlockByte (settingsByte);
}

void SingleInstanceLock::askHolderToComeForward()
{
    ComeForwardSocket::ask (requestAddress);
}
} // namespace cmn
