// Cost of the whole processBlock (gains, product, bypass path, both measurers,
// both analysers fed) per block size, against speexdsp's preprocessor with noise
// suppression on the same signal in the same run.
#include "bench/RatioReporter.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

juce::AudioProcessor* createPluginFilter();

namespace
{
constexpr int sampleRate = 48000;
constexpr int signalLength = sampleRate * 2;

// Low noise with 0.25 sine bursts: what a noise reducer meets on a live input.
const std::vector<float>& testSignal()
{
    static const std::vector<float> signal = [] {
        std::vector<float> s (signalLength);
        std::mt19937 random (3);
        std::normal_distribution<float> noise (0.0f, 0.001f);
        for (int i = 0; i < signalLength; ++i)
        {
            const auto burst = (i / 12000) % 2 == 1 ? 0.25f * std::sin (2.0f * 3.14159265f * 440.0f * static_cast<float> (i) / sampleRate) : 0.0f;
            s[static_cast<size_t> (i)] = noise (random) + burst;
        }
        return s;
    }();
    return signal;
}

// The product processor prepared for one block size, fed the test signal block by block
// as a device would, with both analysers and both meters attached.
class BlockRunner
{
public:
    explicit BlockRunner (int size)
        : blockSize (size),
          buffer (2, size)
    {
        base.reset (createPluginFilter());
        processor = dynamic_cast<cmn::PluginProcessor*> (base.get());
        if (processor == nullptr)
            return;
        processor->prepareToPlay (sampleRate, blockSize);
        processor->updateAnalysers (false);
        processor->inputLevelMeasurer->addClient (&inputMeter);
        processor->outputLevelMeasurer->addClient (&outputMeter);
    }

    ~BlockRunner()
    {
        if (processor == nullptr)
            return;
        processor->inputLevelMeasurer->removeClient (&inputMeter);
        processor->outputLevelMeasurer->removeClient (&outputMeter);
        processor->releaseAnalysers();
        processor->releaseResources();
    }

    bool isValid() const noexcept { return processor != nullptr; }

    void processNextBlock()
    {
        // The copy of the next input block is part of every timing (a few ns).
        const auto& signal = testSignal();
        if (position + blockSize > signalLength)
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal.data() + position, blockSize);
        position += blockSize;

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const int blockSize;

private:
    std::unique_ptr<juce::AudioProcessor> base;
    cmn::PluginProcessor* processor = nullptr;
    cmn::LevelMeasurer::Client inputMeter, outputMeter;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

void processBlock (benchmark::State& state)
{
    BlockRunner runner (static_cast<int> (state.range (0)));
    if (! runner.isValid())
    {
        state.SkipWithError ("the product is not a cmn::PluginProcessor");
        return;
    }
    for (auto _ : state)
        runner.processNextBlock();
}

double threadCpuNs() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1.0e9 + static_cast<double> (now.tv_nsec);
}

// CPU time spent on each block size by the side-by-side benchmark (ns).
struct SideBySideTotals
{
    double smallBlocksNs = 0.0, largeBlocksNs = 0.0;
    double seconds = 0.0; // of audio, for each size
} sideBySide;

// 32- and 480-sample blocks in turn, 100 ms of audio each: both sizes meet the same machine
// load, so their ratio holds still where two separately timed benchmarks drift apart.
void blockSizesSideBySide (benchmark::State& state)
{
    constexpr int chunk = sampleRate / 10;
    BlockRunner small (32), large (480);
    if (! small.isValid() || ! large.isValid())
    {
        state.SkipWithError ("the product is not a cmn::PluginProcessor");
        return;
    }
    for (auto _ : state)
    {
        const auto start = threadCpuNs();
        for (int done = 0; done < chunk; done += small.blockSize)
            small.processNextBlock();
        const auto middle = threadCpuNs();
        for (int done = 0; done < chunk; done += large.blockSize)
            large.processNextBlock();
        sideBySide.smallBlocksNs += middle - start;
        sideBySide.largeBlocksNs += threadCpuNs() - middle;
        sideBySide.seconds += 0.1;
    }
}

void speexPreprocessor (benchmark::State& state)
{
    constexpr int frameSize = 480;
    auto* speex = speex_preprocess_state_init (frameSize, sampleRate);
    int on = 1;
    speex_preprocess_ctl (speex, SPEEX_PREPROCESS_SET_DENOISE, &on);

    const auto& signal = testSignal();
    std::vector<spx_int16_t> frame (frameSize);
    int position = 0;
    for (auto _ : state)
    {
        if (position + frameSize > signalLength)
            position = 0;
        for (int i = 0; i < frameSize; ++i)
            frame[static_cast<size_t> (i)] = static_cast<spx_int16_t> (juce::jlimit (-32768.0f, 32767.0f, signal[static_cast<size_t> (position + i)] * 32768.0f));
        position += frameSize;

        speex_preprocess_run (speex, frame.data());
        benchmark::DoNotOptimize (frame.data());
    }
    speex_preprocess_state_destroy (speex);
}

BENCHMARK (processBlock)->Arg (32)->Arg (64)->Arg (128)->Arg (256)->Arg (480)->Arg (1024);
BENCHMARK (blockSizesSideBySide)->Unit (benchmark::kMillisecond);
BENCHMARK (speexPreprocessor);

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime; // JUCE's message manager, as in the program
    benchmark::Initialize (&argc, argv);
    // CPU time, not wall time: on a loaded machine the wall time mostly measures the
    // scheduler, and neither candidate waits for anything. With repetitions, the fastest.
    cmn::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    const auto perSecond = [&reporter] (int size) {
        return reporter.cpu ("processBlock/" + std::to_string (size)) * sampleRate / size;
    };
    const auto speex = reporter.cpu ("speexPreprocessor");
    const auto speexPerSecond = speex * (sampleRate / 480.0);
    if (speex > 0.0)
        std::printf ("\nspeexdsp preprocessor (mono, 480 samples, denoise): %.0f ns per frame, %.0f ns per second of audio\n",
            speex, speexPerSecond);
    for (const int size : { 32, 64, 128, 256, 480, 1024 })
        if (const auto ns = reporter.cpu ("processBlock/" + std::to_string (size)); ns > 0.0)
        {
            std::printf ("processBlock %4d: %9.0f ns per block, %10.0f ns per second of audio", size, ns, perSecond (size));
            if (speex > 0.0)
                std::printf (", %.3fx speexdsp", perSecond (size) / speexPerSecond);
            std::printf ("\n");
        }
    cmn::RatioReporter::printRatio ("processBlock 32 vs 480, per second of audio:", perSecond (32), perSecond (480));
    if (sideBySide.seconds > 0.0)
        cmn::RatioReporter::printRatio ("the same, 100 ms of each in turn:", sideBySide.smallBlocksNs / sideBySide.seconds,
            sideBySide.largeBlocksNs / sideBySide.seconds);
    return 0;
}
