// One turn of the message loop that reads requests to come forward while other processes
// flood the socket (its name can be reached by every user): reading until the queue is empty,
// as the guard once did, against reading a bounded part per turn. The flood refills the queue
// as it is read, so the first may take long; the window does nothing else meanwhile.
#include "app/ComeForwardSocket.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int flooders = 4;
constexpr int queueFillUs = 500;

std::string benchAddress()
{
    return "hw-bench-come-forward-" + std::to_string (::getpid());
}

// Threads that send requests to the address as fast as they can until it goes, each through
// its own socket, as a process bent on flooding it would.
class Flood
{
public:
    Flood()
    {
        for (int i = 0; i < flooders; ++i)
            threads.emplace_back ([this] { send(); });
    }
    ~Flood()
    {
        stopped = true;
        for (auto& thread : threads)
            thread.join();
    }

private:
    void send()
    {
        const int fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto name = benchAddress();
        std::memcpy (address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t> (offsetof (sockaddr_un, sun_path) + 1 + name.size());
        const char request = '\n';
        while (! stopped.load (std::memory_order_relaxed))
            ::sendto (fd, &request, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*> (&address), length);
        ::close (fd);
    }

    std::atomic<bool> stopped { false };
    std::vector<std::thread> threads;
};

void readOneTurn (benchmark::State& state, int maxDatagrams)
{
    cmn::ComeForwardSocket holder;
    if (! holder.listen (benchAddress(), {}))
    {
        state.SkipWithError ("the address cannot be bound");
        return;
    }
    Flood flood;
    double datagrams = 0;
    for (auto _ : state)
    {
        // A turn of the window's loop comes every few ms: by then the queue is full.
        state.PauseTiming();
        std::this_thread::sleep_for (std::chrono::microseconds (queueFillUs));
        state.ResumeTiming();
        datagrams += holder.readRequests (maxDatagrams).datagrams;
    }
    state.counters["datagrams per turn"] = benchmark::Counter (datagrams, benchmark::Counter::kAvgIterations);
}

void BM_ReadUntilEmpty (benchmark::State& state)
{
    readOneTurn (state, std::numeric_limits<int>::max());
}

void BM_ReadBoundedPart (benchmark::State& state)
{
    readOneTurn (state, cmn::ComeForwardSocket::maxRequestsPerCallback);
}

BENCHMARK (BM_ReadUntilEmpty)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_ReadBoundedPart)->Unit (benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    cmn::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    cmn::RatioReporter::printRatio ("one turn: bounded / until empty (real time)", reporter.medianReal ("BM_ReadBoundedPart/real_time"),
        reporter.medianReal ("BM_ReadUntilEmpty/real_time"), "us");
    benchmark::Shutdown();
    return 0;
}
