#include "app/SingleInstanceLock.h"

#include "processor/SettingsOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn
{
namespace
{
constexpr int runningByte = 0; // held for the holder's whole life
constexpr int openByte = 1; // held until the holder starts to close
constexpr int pollMs = 10;

flock byteRange (short type, int byte)
{
    flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    return range;
}

// A folder only this user can reach: the user's runtime folder as the session sets it up.
bool isPrivateFolder (const char* path)
{
    struct stat info {};
    return path != nullptr && path[0] == '/' && ::stat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}
} // namespace

SingleInstanceLock::SingleInstanceLock()
    : file (getFileForThisUser())
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (watchFd >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (watchFd);
        ::close (watchFd);
    }

    // Closing the file releases the locks.
    if (fd >= 0)
        ::close (fd);
}

juce::File SingleInstanceLock::getFileForThisUser()
{
    const juce::String name = productName;
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); isPrivateFolder (runtime))
        return juce::File (runtime).getChildFile (name + ".lock");

    juce::File folder ("/var/tmp");
    if (! folder.isDirectory())
        folder = juce::File ("/tmp");
    return folder.getChildFile (name + "-" + juce::String (static_cast<juce::int64> (::geteuid())) + ".lock");
}

SingleInstanceLock::Outcome SingleInstanceLock::acquire()
{
    const auto path = file.getFullPathName();
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    // In a shared folder another user may have made a file of this name first.
    struct stat info {};
    juce::String problem;
    if (fd < 0)
        problem = std::strerror (errno);
    else if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
        problem = "not a file of this user";

    if (problem.isNotEmpty())
    {
        juce::Logger::writeToLog ("The single-instance lock " + path + " cannot be used (" + problem + "); a second instance of the program may run beside this one.");
        if (fd >= 0)
            ::close (fd);
        fd = -1;
        return Outcome::unavailable;
    }

    const auto start = juce::Time::getMillisecondCounter();
    bool waitNoticed = false;
    for (;;)
    {
        if (lockByte (runningByte))
        {
            lockByte (openByte);
            watchForRequests();
            return Outcome::acquired;
        }

        // Byte 0 is held: by a running instance while byte 1 is held too (or for a moment,
        // by one that has just started), else by one that is closing.
        const auto waited = juce::Time::getMillisecondCounter() - start;
        const auto runningHolder = holderOfByte (openByte);
        if ((runningHolder.has_value() && waited >= static_cast<juce::uint32> (runningGraceMs)) || waited >= static_cast<juce::uint32> (closingWaitMs))
        {
            holderPid = runningHolder.value_or (holderOfByte (runningByte).value_or (0));
            return Outcome::heldByOther;
        }

        if (! runningHolder.has_value() && ! waitNoticed && waited >= static_cast<juce::uint32> (closingWaitNoticeMs))
        {
            waitNoticed = true;
            juce::Logger::writeToLog (juce::String (productName) + " is still closing; this start waits for it to end.");
        }

        juce::Thread::sleep (pollMs);
    }
}

bool SingleInstanceLock::lockByte (int byte)
{
    auto range = byteRange (F_WRLCK, byte);
    while (::fcntl (fd, F_SETLK, &range) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

std::optional<pid_t> SingleInstanceLock::holderOfByte (int byte) const
{
    auto range = byteRange (F_WRLCK, byte);
    if (::fcntl (fd, F_GETLK, &range) != 0 || range.l_type == F_UNLCK)
        return std::nullopt;
    return range.l_pid; // 0 for a holder in another pid namespace
}

void SingleInstanceLock::markClosing()
{
    if (fd < 0)
        return;

    auto range = byteRange (F_UNLCK, openByte);
    ::fcntl (fd, F_SETLK, &range);
}

void SingleInstanceLock::askHolderToComeForward()
{
    if (fd < 0)
        return;

    // Any write does; the holder only watches for one.
    const char request = '\n';
    [[maybe_unused]] const auto written = ::pwrite (fd, &request, 1, 0);
}

void SingleInstanceLock::watchForRequests()
{
    watchFd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    if (watchFd < 0)
        return;

    if (::inotify_add_watch (watchFd, file.getFullPathName().toRawUTF8(), IN_MODIFY) < 0)
    {
        ::close (watchFd);
        watchFd = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (watchFd, [this] (int) {
        alignas (inotify_event) char events[4096];
        bool requested = false;
        while (::read (watchFd, events, sizeof (events)) > 0)
            requested = true;

        if (requested && onComeForwardRequest)
            onComeForwardRequest();
    });
}
} // namespace cmn
