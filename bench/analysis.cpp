// Spectrum analysis costs, each beside a baseline measured in the same run:
//  - the magnitude spectrum (FftImpl::getMagnitudes) against FFTW's real-to-complex
//    transform with a measured plan, at the analysers' two frame lengths, call by call
//    and interleaved (medians of the call times);
//  - one whole analyser frame (FIFO read, window, transform, magnitudes, average) on
//    the real analyser thread, against the bare magnitude spectrum;
//  - one path of 1000 px with rounded corners, against JUCE's rounding of the same
//    sharp curve;
// plus the heap allocations per frame and per path once warmed up (must be 0).
#include "analysis/FftAnalyser.h"
#include "analysis/FftImpl.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

// Counts every heap allocation in the process (the replacement pair below uses malloc
// and free throughout, which GCC cannot see across the replaced operators).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long long> allocationCount { 0 };

void* operator new (std::size_t size)
{
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
std::vector<float> noise (int n)
{
    std::mt19937 rng (42u);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = d (rng);
    return x;
}

void BM_OurMagnitudes (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto input = noise (n);
    std::vector<float> mags ((size_t) n);
    cmn::FftImpl fft;
    fft.init ((size_t) n);

    for (auto _ : state)
    {
        fft.getMagnitudes (input.data(), mags.data());
        benchmark::DoNotOptimize (mags.data());
    }
}

// Medians of per-call times (µs) of the interleaved comparison below, by name.
std::map<std::string, double> medianMicroseconds;

double median (std::vector<double>& v)
{
    std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
    return v[v.size() / 2];
}

// getMagnitudes beside FFTW, call by call and interleaved, so that all three meet the same
// machine (a loaded machine, or a busy sibling core, slows them alike), and compared by
// the medians of their call times, which the rare pre-empted call does not move:
//  - FFTW's transform alone (measured plan), its input already in its own double array;
//  - the same job as getMagnitudes done with FFTW: float in, double transform, float magnitudes.
void BM_MagnitudesBesideFftw (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto input = noise (n);
    std::vector<float> ours ((size_t) n), theirs ((size_t) n);
    cmn::FftImpl fft;
    fft.init ((size_t) n);

    auto* in = fftw_alloc_real ((size_t) n);
    auto* out = fftw_alloc_complex ((size_t) n / 2 + 1);
    auto plan = fftw_plan_dft_r2c_1d (n, in, out, FFTW_MEASURE); // planning overwrites in

    auto fftwMagnitudes = [&] {
        for (int i = 0; i < n; ++i)
            in[i] = input[(size_t) i];
        fftw_execute (plan);
        for (int k = 0; k <= n / 2; ++k)
            theirs[(size_t) k] = (float) std::sqrt (out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    };
    fftwMagnitudes();

    using Clock = std::chrono::steady_clock;
    auto microseconds = [] (Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::micro> (b - a).count();
    };

    std::vector<double> oursUs, r2cUs, r2cMagnitudesUs;
    oursUs.reserve ((size_t) state.max_iterations);
    r2cUs.reserve ((size_t) state.max_iterations);
    r2cMagnitudesUs.reserve ((size_t) state.max_iterations);

    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        fft.getMagnitudes (input.data(), ours.data());
        const auto t1 = Clock::now();
        fftw_execute (plan);
        const auto t2 = Clock::now();
        fftwMagnitudes();
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize (ours.data());
        benchmark::DoNotOptimize (out);
        benchmark::DoNotOptimize (theirs.data());
        oursUs.push_back (microseconds (t0, t1));
        r2cUs.push_back (microseconds (t1, t2));
        r2cMagnitudesUs.push_back (microseconds (t2, t3));
    }

    const auto size = std::to_string (n);
    medianMicroseconds["getMagnitudes/" + size] = state.counters["getMagnitudes_us"] = median (oursUs);
    medianMicroseconds["fftw r2c/" + size] = state.counters["fftw_r2c_us"] = median (r2cUs);
    medianMicroseconds["fftw r2c+magnitudes/" + size] = state.counters["fftw_r2c_mags_us"] = median (r2cMagnitudesUs);

    fftw_destroy_plan (plan);
    fftw_free (in);
    fftw_free (out);
}

std::map<std::string, double> allocationsPer;
constexpr int framesPerIteration = 8;

// The real analyser thread: each iteration queues framesPerIteration hops and waits until
// the thread has analysed them all.
void BM_AnalyserFrame (benchmark::State& state)
{
    const double rate = state.range (0) == 4096 ? 48000.0 : 96000.0;
    // A block length far above the run time, so the analyser never feeds itself silence.
    cmn::FftAnalyser analyser (cmn::FftAnalyser::spectrum, rate);
    analyser.prepare ((int) rate * 600, rate);
    const int n = analyser.getFftSize();
    const int hop = n / 2;

    const auto samples = noise (hop);
    juce::AudioBuffer<float> block (1, hop);
    block.copyFrom (0, 0, samples.data(), hop);

    auto runFrames = [&] {
        for (int i = 0; i < framesPerIteration; ++i)
            analyser.pushSamples (block, 0, 1);
        while (analyser.getNumQueuedSamples() >= n)
            ;
    };

    // Warm-up: the first frame after prepare is dropped, the queue fills to a frame.
    analyser.pushSamples (block, 0, 1);
    runFrames();

    const auto before = allocationCount.load();
    long long frames = 0;
    for (auto _ : state)
    {
        runFrames();
        frames += framesPerIteration;
    }
    const double perFrame = (double) (allocationCount.load() - before) / (double) frames;
    allocationsPer["analyser frame " + std::to_string (n)] = perFrame;
    state.counters["allocs_per_frame"] = perFrame;
    state.SetItemsProcessed (frames);
}

// An analyser holding a settled noise spectrum, for the path builds.
struct PathFixture
{
    cmn::FftAnalyser analyser { 7, 48000.0 };

    PathFixture()
    {
        analyser.prepare (48000 * 600, 48000.0);
        const auto x = noise (analyser.getFftSize() * 4);
        juce::AudioBuffer<float> b (1, (int) x.size());
        b.copyFrom (0, 0, x.data(), (int) x.size());
        analyser.pushSamples (b, 0, 1);
        while (analyser.getNumQueuedSamples() >= analyser.getFftSize())
            ;
        analyser.stopThread (1000);
    }
};

const juce::Rectangle<float> pathBounds (0.0f, 0.0f, 1000.0f, 400.0f);
constexpr float cornerRadius = 10.0f;

void BM_PathBuild (benchmark::State& state)
{
    PathFixture f;
    juce::Path path;
    f.analyser.createPath (path, pathBounds, cornerRadius, 20.0f, 20000.0f, -96.0, 12.0);

    const auto before = allocationCount.load();
    long long builds = 0;
    for (auto _ : state)
    {
        f.analyser.createPath (path, pathBounds, cornerRadius, 20.0f, 20000.0f, -96.0, 12.0);
        benchmark::DoNotOptimize (path);
        ++builds;
    }
    const double perPath = (double) (allocationCount.load() - before) / (double) builds;
    allocationsPer["path build 1000 px"] = perPath;
    state.counters["allocs_per_path"] = perPath;
}

// Baseline: the sharp curve plus JUCE's rounding into a new path.
void BM_PathBuildJuceRounding (benchmark::State& state)
{
    PathFixture f;
    juce::Path sharp;

    for (auto _ : state)
    {
        f.analyser.createPath (sharp, pathBounds, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);
        auto rounded = sharp.createPathWithRoundedCorners (cornerRadius);
        benchmark::DoNotOptimize (rounded);
    }
}

BENCHMARK (BM_OurMagnitudes)->Arg (4096)->Arg (16384)->Unit (benchmark::kMicrosecond);
// About half a second each on this project's machines.
BENCHMARK (BM_MagnitudesBesideFftw)->Arg (4096)->Iterations (20000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_MagnitudesBesideFftw)->Arg (16384)->Iterations (4000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalyserFrame)->Arg (4096)->Arg (16384)->Unit (benchmark::kMicrosecond)->UseRealTime();
BENCHMARK (BM_PathBuild)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PathBuildJuceRounding)->Unit (benchmark::kMicrosecond);

// The medians of the interleaved comparison.
void printMedianRatio (const char* label, const std::string& candidate, const std::string& baseline)
{
    const auto c = medianMicroseconds.find (candidate), b = medianMicroseconds.find (baseline);
    if (c != medianMicroseconds.end() && b != medianMicroseconds.end())
        cmn::RatioReporter::printRatio ((std::string (label) + " (medians)").c_str(), c->second, b->second, "us");
}

// A frame benchmark's iteration runs framesPerIteration frames.
double perFrame (const cmn::RatioReporter& reporter, const std::string& name)
{
    const bool perIterationOfFrames = name.rfind ("BM_AnalyserFrame", 0) == 0;
    return reporter.medianReal (name) / (perIterationOfFrames ? framesPerIteration : 1);
}

void printRatio (const cmn::RatioReporter& rep, const char* label, const std::string& candidate, const std::string& baseline)
{
    cmn::RatioReporter::printRatio (label, perFrame (rep, candidate), perFrame (rep, baseline), "us");
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    cmn::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    std::printf ("\nRatios (candidate / baseline, same run):\n");
    for (const char* n : { "4096", "16384" })
    {
        const std::string s (n);
        printMedianRatio (("getMagnitudes vs FFTW r2c, n=" + s).c_str(), "getMagnitudes/" + s, "fftw r2c/" + s);
        printMedianRatio (("getMagnitudes vs FFTW r2c+magnitudes, n=" + s).c_str(), "getMagnitudes/" + s,
            "fftw r2c+magnitudes/" + s);
        printRatio (reporter, ("analyser frame vs getMagnitudes, n=" + s).c_str(),
            "BM_AnalyserFrame/" + s + "/real_time", "BM_OurMagnitudes/" + s);
    }
    printRatio (reporter, "path 1000 px vs sharp path + JUCE rounding", "BM_PathBuild", "BM_PathBuildJuceRounding");

    std::printf ("\nHeap allocations after warm-up:\n");
    for (const auto& [what, count] : allocationsPer)
        std::printf ("  per %-28s %g\n", what.c_str(), count);

    benchmark::Shutdown();
    return 0;
}
