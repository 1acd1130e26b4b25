#include "app/SingleInstanceLock.h"

#include "processor/SettingsOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace cmn
{
namespace
{
constexpr int settingsByte = 0; // held until the holder's last settings store
constexpr int openByte = 1; // held until the holder starts to close
constexpr int audioDeviceByte = 2; // held until the holder's audio device is closed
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

// An abstract address: no file is made, so no file under the name can be harmed, and the
// name goes away with the socket.
socklen_t makeAddress (const std::string& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const auto length = std::min (name.size(), sizeof (address.sun_path) - 1);
    std::memcpy (address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + length);
}

juce::uint32 millisecondsSince (juce::uint32 start)
{
    return juce::Time::getMillisecondCounter() - start;
}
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
    stopListening();

    // Closing the file releases the locks.
    if (fd >= 0)
        ::close (fd);
}

juce::String SingleInstanceLock::openFile()
{
    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return "its folder cannot be made: " + created.getErrorMessage();

    // Never blocks or becomes the terminal, whatever stands under the name; only a regular
    // file is kept.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::strerror (errno);

    struct stat info {};
    if (::fstat (fd, &info) != 0)
        return std::strerror (errno);
    if (! S_ISREG (info.st_mode))
        return "not a regular file";

    const auto hex = [] (auto number) {
        return juce::String::toHexString (static_cast<juce::int64> (number));
    };
    requestAddress = (juce::String (productName) + "-" + hex (info.st_dev) + "-" + hex (info.st_ino)).toStdString();
    return {};
}

SingleInstanceLock::Outcome SingleInstanceLock::acquire (const std::function<bool()>& stopWaiting)
{
    auto problem = openFile();
    const auto start = juce::Time::getMillisecondCounter();
    bool waitNoticed = false;

    while (problem.isEmpty())
    {
        const auto taken = lockByte (settingsByte);
        if (taken == ByteLock::failed)
        {
            problem = std::strerror (lockError);
            break;
        }

        if (taken == ByteLock::locked)
        {
            lockByte (openByte);
            listenForRequests();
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

    juce::Logger::writeToLog ("The single-instance lock " + file.getFullPathName() + " cannot be used (" + problem + "); another instance of the program may run beside this one on the same settings.");
    stopListening();
    if (fd >= 0)
        ::close (fd);
    fd = -1;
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

SingleInstanceLock::ByteLock SingleInstanceLock::lockByte (int byte)
{
    auto range = byteRange (F_WRLCK, byte);
    while (::fcntl (fd, F_SETLK, &range) != 0)
    {
        // Only these mean that another process holds the byte; anything else (ENOLCK,
        // EINVAL on a file system without record locks) means no lock can be had here.
        if (errno == EAGAIN || errno == EACCES)
            return ByteLock::held;
        if (errno != EINTR)
        {
            lockError = errno;
            return ByteLock::failed;
        }
    }
    return ByteLock::locked;
}

void SingleInstanceLock::unlockByte (int byte)
{
    if (fd < 0)
        return;

    auto range = byteRange (F_UNLCK, byte);
    ::fcntl (fd, F_SETLK, &range);
}

std::optional<pid_t> SingleInstanceLock::holderOfByte (int byte) const
{
    auto range = byteRange (F_WRLCK, byte);
    if (::fcntl (fd, F_GETLK, &range) != 0 || range.l_type == F_UNLCK)
        return std::nullopt;
    return std::max<pid_t> (range.l_pid, 0); // 0 for a holder in another pid namespace
}

void SingleInstanceLock::markClosing()
{
    unlockByte (openByte);
}

void SingleInstanceLock::release()
{
    // The next instance binds the same address.
    stopListening();
    unlockByte (openByte);
    unlockByte (settingsByte);
}

void SingleInstanceLock::askHolderToComeForward()
{
    if (requestAddress.empty())
        return;

    const int requester = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (requester < 0)
        return;

    sockaddr_un address;
    const auto length = makeAddress (requestAddress, address);
    const char request = '\n'; // any datagram does; the holder reads who sent it
    [[maybe_unused]] const auto sent = ::sendto (requester, &request, 1, MSG_DONTWAIT | MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr*> (&address), length);
    ::close (requester);
}

void SingleInstanceLock::listenForRequests()
{
    requestFd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (requestFd < 0)
        return;

    // The kernel then attaches each sender's credentials, so requests from other users
    // (anyone can reach an abstract address) are ignored.
    const int on = 1;
    sockaddr_un address;
    const auto length = makeAddress (requestAddress, address);
    if (::setsockopt (requestFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof (on)) != 0 || ::bind (requestFd, reinterpret_cast<const sockaddr*> (&address), length) != 0)
    {
        ::close (requestFd);
        requestFd = -1;
        return;
    }

    juce::LinuxEventLoop::registerFdCallback (requestFd, [this] (int) { readRequests(); });
}

void SingleInstanceLock::stopListening()
{
    if (requestFd < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (requestFd);
    ::close (requestFd);
    requestFd = -1;
}

void SingleInstanceLock::readRequests()
{
    bool requested = false;
    for (;;)
    {
        char byte = 0;
        iovec data { &byte, 1 };
        alignas (cmsghdr) char control[CMSG_SPACE (sizeof (ucred))];
        msghdr message {};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof (control);
        if (::recvmsg (requestFd, &message, 0) < 0)
            break;

        for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr; header = CMSG_NXTHDR (&message, header))
        {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS)
                continue;
            ucred sender {};
            std::memcpy (&sender, CMSG_DATA (header), sizeof (sender));
            requested = requested || sender.uid == ::geteuid();
        }
    }

    if (requested && onComeForwardRequest)
        onComeForwardRequest();
}
} // namespace cmn
