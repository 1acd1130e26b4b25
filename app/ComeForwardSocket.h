#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <string>

namespace cmn
{
// The datagram socket through which a later start asks the running instance to bring its
// window to the front. Its address lies in the abstract namespace: no file is made, so no file
// under any name can be harmed, and the name goes away with the socket. Every process in the
// network namespace can reach (and bind) such a name, whoever it belongs to, so requests are
// honoured only from this process's own user, and a name taken first is reported, not hidden.
// Message thread only.
class ComeForwardSocket
{
public:
    ComeForwardSocket() = default;
    ~ComeForwardSocket();

    // Binds address (without the leading NUL of the abstract namespace) and from then on calls
    // onRequest on the message thread when this user asks. False when the address cannot be
    // bound (another process, perhaps of another user, holds it): said once on standard error.
    bool listen (const std::string& address, std::function<void()> onRequest);
    // No more requests are heard; the address is free for the next instance.
    void stop();
    bool isListening() const noexcept { return fd >= 0; }

    // Sends one request to address; never waits.
    static void ask (const std::string& address);

    struct Reading
    {
        int datagrams = 0; // read, from anyone
        bool fromThisUser = false; // one of them came from this process's user
    };
    // Reads at most maxDatagrams queued requests without waiting. Called by the message loop
    // whenever requests wait: a flood of requests is read a bounded part per turn, so the
    // window's other work goes on between parts.
    Reading readRequests (int maxDatagrams);

    // The kernel queues 11 datagrams by default (net.unix.max_dgram_qlen + 1), and a flood
    // refills the queue as fast as it is read, so a loop that reads until the queue is empty
    // need not end. This many take a few microseconds.
    static constexpr int maxRequestsPerCallback = 8;

private:
    int fd = -1;
    std::function<void()> onRequest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComeForwardSocket)
};
} // namespace cmn
