/*
 * Lets a later start ask the running instance to bring its window forward, over a datagram socket
 * in the abstract namespace. listen binds the socket and registers it with JUCE's Linux event
 * loop, whose callback drains a bounded number of datagrams through readRequests and calls
 * onRequest once per batch if any came from this user. ask sends one byte from a throwaway socket,
 * and stop undoes listen and is also run by the destructor.
 */
#include "app/ComeForwardSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace cmn
{
namespace
{
// The returned length covers the leading NUL plus the name and no trailing NUL, because an
// abstract name is every byte the length counts. For a 5-character name this is offsetof
// (sun_path) + 6. Longer names are cut to sizeof (sun_path) - 1 bytes.
socklen_t makeAddress (const std::string& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const auto length = std::min (name.size(), sizeof (address.sun_path) - 1);
    std::memcpy (address.sun_path + 1, name.data(), length); // sun_path[0] stays NUL: abstract
    return static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + length);
}
} // namespace

ComeForwardSocket::~ComeForwardSocket()
{
    stop();
}

bool ComeForwardSocket::listen (const std::string& address, std::function<void()> onRequestToCall)
{
    // Calling listen again first drops the earlier socket and its callback.
    stop();
    // Non-blocking, so recvmsg in readRequests fails with EAGAIN on an empty queue and its loop
    // ends instead of waiting.
    fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        juce::Logger::writeToLog ("Requests to bring the window to the front cannot be heard: no socket can be made (" + juce::String (std::strerror (errno)) + ").");
        return false;
    }

    // The kernel then attaches each sender's credentials, so that other users' requests can
    // be told apart.
    const int on = 1;
    sockaddr_un socketAddress;
    const auto length = makeAddress (address, socketAddress);
    if (::setsockopt (fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof (on)) != 0 || ::bind (fd, reinterpret_cast<const sockaddr*> (&socketAddress), length) != 0)
    {
        const int error = errno;
        const juce::String taken (error == EADDRINUSE ? "; a process of any user may have taken it" : "");
        juce::Logger::writeToLog ("Requests to bring the window to the front cannot be heard: the socket name \"@" + juce::String (address) + "\" cannot be bound (" + juce::String (std::strerror (error)) + taken + "). A later start still finds this instance running, but cannot bring its window forward.");
        ::close (fd);
        // Reset so that isListening reports false and stop or the destructor closes nothing twice.
        fd = -1;
        return false;
    }

    onRequest = std::move (onRequestToCall);
    juce::LinuxEventLoop::registerFdCallback (fd, [this] (int) {
        // However many requests from this user arrive in one batch, onRequest runs at most once.
        if (readRequests (maxRequestsPerCallback).fromThisUser && onRequest != nullptr)
            onRequest();
    });
    return true;
}

void ComeForwardSocket::stop()
{
    if (fd < 0)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (fd);
    ::close (fd);
    fd = -1;
}

void ComeForwardSocket::ask (const std::string& address)
{
    // An empty name would address a socket with no name, so nothing is sent.
    if (address.empty())
        return;

    const int requester = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (requester < 0)
        return;

    sockaddr_un socketAddress;
    const auto length = makeAddress (address, socketAddress);
    const char request = '\n'; // any datagram does; the holder reads who sent it
    // MSG_DONTWAIT drops the request rather than waiting when the holder's queue is full. The
    // result is ignored because a lost request only leaves the window where it was.
    [[maybe_unused]] const auto sent = ::sendto (requester, &request, 1, MSG_DONTWAIT | MSG_NOSIGNAL,
        reinterpret_cast<const sockaddr*> (&socketAddress), length);
    ::close (requester);
}

ComeForwardSocket::Reading ComeForwardSocket::readRequests (int maxDatagrams)
{
    Reading reading;
    while (fd >= 0 && reading.datagrams < maxDatagrams)
    {
        char byte = 0;
        iovec data { &byte, 1 };
        // Aligned for cmsghdr, since the CMSG macros read headers out of this buffer.
        alignas (cmsghdr) char control[CMSG_SPACE (sizeof (ucred))];
        msghdr message {};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof (control);
        // Any failure ends the batch, including EAGAIN once the queue is empty. A datagram longer
        // than one byte is read only to its first byte; the rest is discarded.
        if (::recvmsg (fd, &message, 0) < 0)
            break;

        ++reading.datagrams;
        for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr; header = CMSG_NXTHDR (&message, header))
        {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_CREDENTIALS)
                continue;
            ucred sender {};
            // Copied out because CMSG_DATA need not be aligned for ucred. A datagram without
            // credentials still counts in datagrams but never sets fromThisUser.
            std::memcpy (&sender, CMSG_DATA (header), sizeof (sender));
            reading.fromThisUser = reading.fromThisUser || sender.uid == ::geteuid();
        }
    }
    return reading;
}
} // namespace cmn
