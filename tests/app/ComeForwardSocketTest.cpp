#include "app/ComeForwardSocket.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

namespace
{
using cmn::ComeForwardSocket;

std::string uniqueAddress()
{
    return "hw-test-come-forward-" + std::to_string (::getpid());
}

// A name that another process bound first is not heard, and the listener says so.
TEST (ComeForwardSocket, AnAddressTakenFirstIsReported)
{
    ComeForwardSocket first;
    ASSERT_TRUE (first.listen (uniqueAddress(), {}));
    ComeForwardSocket second;
    EXPECT_FALSE (second.listen (uniqueAddress(), {}));
    EXPECT_FALSE (second.isListening());
}

// A flood of requests is read in bounded parts, one per turn of the message loop, and all of
// them reach the holder as requests of its own user.
TEST (ComeForwardSocket, AFloodOfRequestsIsReadABoundedPartPerTurn)
{
    ComeForwardSocket holder;
    ASSERT_TRUE (holder.listen (uniqueAddress(), {}));
    constexpr int flood = 100; // more than the socket queues: ask() drops what does not fit
    for (int i = 0; i < flood; ++i)
        ComeForwardSocket::ask (uniqueAddress());

    std::vector<int> parts;
    for (auto reading = holder.readRequests (ComeForwardSocket::maxRequestsPerCallback); reading.datagrams > 0;
        reading = holder.readRequests (ComeForwardSocket::maxRequestsPerCallback))
    {
        EXPECT_TRUE (reading.fromThisUser);
        parts.push_back (reading.datagrams);
    }
    ASSERT_GE (parts.size(), 2u) << "the queue holds more than one part";
    for (const int part : parts)
        EXPECT_LE (part, ComeForwardSocket::maxRequestsPerCallback);
    EXPECT_EQ (parts.front(), ComeForwardSocket::maxRequestsPerCallback);
}
} // namespace
