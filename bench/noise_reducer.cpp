// Cost of one 480-sample block (10 ms at 48 kHz) of each noise-reducer mode,
// beside speexdsp's preprocessor with noise suppression on (mono, 480-sample
// frames) on the same signal. Prints each mode's cost as a ratio of speexdsp's.
#include "bench/RatioReporter.h"
#include "processor/HushwaveReducer.h"

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// One block is 10 ms at 48 kHz, and the same length serves as speexdsp's frame size, so each side
// handles the same samples per call.
constexpr int blockSize = 480;
constexpr int sampleRate = 48000;
// 400 × 480 = 192000 samples, which is 4 s at 48 kHz.
constexpr int numBlocks = 400; // 4 s: noise with a 0.25 sine burst every other second

struct TestSignal
{
    std::vector<float> left, right;
    std::vector<spx_int16_t> mono16; // left channel as 16-bit samples for speexdsp

    TestSignal()
    {
        const int n = numBlocks * blockSize;
        left.resize (static_cast<size_t> (n));
        right.resize (static_cast<size_t> (n));
        mono16.resize (static_cast<size_t> (n));
        // A fixed seed gives every run and every benchmark the same signal.
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> noise (-0.001f, 0.001f);
        for (int i = 0; i < n; ++i)
        {
            // i / sampleRate is the whole second. Odd seconds carry the burst: sample 50000 falls
            // in second 1 and gets the sine; sample 100000 falls in second 2 and does not.
            const bool burst = (i / sampleRate) % 2 == 1;
            const float sine = burst ? 0.25f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * 1000.0 * i / sampleRate)) : 0.0f;
            const auto k = static_cast<size_t> (i);
            left[k] = noise (rng) + sine;
            right[k] = noise (rng) + sine;
            // The peak of about 0.251 scales to roughly 8225, well inside the 16-bit range.
            mono16[k] = static_cast<spx_int16_t> (std::lround (left[k] * 32767.0f));
        }
    }
};

const TestSignal& signal()
{
    // Built on first use, before any timing loop starts, and shared by all three benchmarks.
    static const TestSignal s;
    return s;
}

void BM_Speexdsp (benchmark::State& state)
{
    const auto& s = signal();
    SpeexPreprocessState* st = speex_preprocess_state_init (blockSize, sampleRate);
    int on = 1;
    speex_preprocess_ctl (st, SPEEX_PREPROCESS_SET_DENOISE, &on);
    std::vector<spx_int16_t> frame (blockSize);
    int block = 0;
    for (auto _ : state)
    {
        // block stays below numBlocks, so the last copy ends exactly at sample 192000. The copy is
        // timed, as it is in the reducer modes.
        std::copy_n (s.mono16.begin() + block * blockSize, blockSize, frame.begin());
        speex_preprocess_run (st, frame.data());
        benchmark::DoNotOptimize (frame.data());
        block = (block + 1) % numBlocks;
    }
    speex_preprocess_state_destroy (st);
}

template <bool easy>
void BM_Mode (benchmark::State& state)
{
    const auto& s = signal();
    cmn::HushwaveReducer reducer;
    cmn::HushwaveReducer::EasySettings easySettings;
    cmn::HushwaveReducer::AdvSettings advSettings;
    // Only the advanced settings get the sample rate; the easy settings keep their defaults.
    advSettings.sampleRate = static_cast<float> (sampleRate);
    std::vector<float> left (blockSize), right (blockSize);
    int block = 0;
    for (auto _ : state)
    {
        // The reducer works in place (pair is both input and output), so fresh samples are copied
        // in before each call.
        std::copy_n (s.left.begin() + block * blockSize, blockSize, left.begin());
        std::copy_n (s.right.begin() + block * blockSize, blockSize, right.begin());
        cmn::HushwaveReducer::ChannelPair pair { left.data(), right.data() };
        if constexpr (easy)
            reducer.processEasy (easySettings, pair, pair, blockSize);
        else
            reducer.processAdv (advSettings, pair, pair, blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        block = (block + 1) % numBlocks;
    }
}

BENCHMARK (BM_Speexdsp);
BENCHMARK (BM_Mode<true>)->Name ("BM_Easy_stereo");
BENCHMARK (BM_Mode<false>)->Name ("BM_Adv_stereo");

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    cmn::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    // Each mode's time per block against speexdsp's.
    const auto base = reporter.cpu ("BM_Speexdsp");
    // The table is skipped when the baseline time is not positive, so no ratio divides by zero.
    if (base > 0.0)
    {
        std::printf ("\nPer 480-sample block, relative to speexdsp (%.0f ns):\n", base);
        for (const char* name : { "BM_Easy_stereo", "BM_Adv_stereo" })
            if (const auto ns = reporter.cpu (name); ns > 0.0)
                std::printf ("  %-16s %8.0f ns  ratio %.4f  (%.2f ns per stereo sample frame)\n", name, ns, ns / base,
                    ns / blockSize);
    }
    benchmark::Shutdown();
    return 0;
}
