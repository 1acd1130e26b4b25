// Cost of the whole processBlock (gains, product, bypass path, both measurers,
// both analysers fed) per block size, against speexdsp's preprocessor with noise
// suppression on the same signal in the same run.
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <cstdio>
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
        std::vector<float> s(signalLength);
        std::mt19937 random(3);
        std::normal_distribution<float> noise(0.0f, 0.001f);
        for (int i = 0; i < signalLength; ++i)
        {
            const auto burst = (i / 12000) % 2 == 1 ? 0.25f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / sampleRate) : 0.0f;
            s[static_cast<size_t>(i)] = noise(random) + burst;
        }
        return s;
    }();
    return signal;
}

void processBlock(benchmark::State& state)
{
    const auto blockSize = static_cast<int>(state.range(0));
    std::unique_ptr<juce::AudioProcessor> base(createPluginFilter());
    auto* processor = dynamic_cast<cmn::PluginProcessor*>(base.get());
    if (processor == nullptr)
    {
        state.SkipWithError("the product is not a cmn::PluginProcessor");
        return;
    }
    processor->prepareToPlay(sampleRate, blockSize);
    processor->updateAnalysers(false);
    cmn::LevelMeasurer::Client inputMeter, outputMeter;
    processor->inputLevelMeasurer->addClient(&inputMeter);
    processor->outputLevelMeasurer->addClient(&outputMeter);

    const auto& signal = testSignal();
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        // The copy of the next input block is part of both timings (a few ns).
        if (position + blockSize > signalLength)
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, signal.data() + position, blockSize);
        position += blockSize;

        processor->processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    processor->inputLevelMeasurer->removeClient(&inputMeter);
    processor->outputLevelMeasurer->removeClient(&outputMeter);
    processor->releaseAnalysers();
    processor->releaseResources();
}

void speexPreprocessor(benchmark::State& state)
{
    constexpr int frameSize = 480;
    auto* speex = speex_preprocess_state_init(frameSize, sampleRate);
    int on = 1;
    speex_preprocess_ctl(speex, SPEEX_PREPROCESS_SET_DENOISE, &on);

    const auto& signal = testSignal();
    std::vector<spx_int16_t> frame(frameSize);
    int position = 0;
    for (auto _ : state)
    {
        if (position + frameSize > signalLength)
            position = 0;
        for (int i = 0; i < frameSize; ++i)
            frame[static_cast<size_t>(i)] = static_cast<spx_int16_t>(juce::jlimit(-32768.0f, 32767.0f, signal[static_cast<size_t>(position + i)] * 32768.0f));
        position += frameSize;

        speex_preprocess_run(speex, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    speex_preprocess_state_destroy(speex);
}

BENCHMARK(processBlock)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(480)->Arg(1024);
BENCHMARK(speexPreprocessor);

// Keeps each run's CPU time per iteration so the ratios can be printed after the table.
// CPU time, not wall time: on a loaded machine the wall time mostly measures the
// scheduler, and neither candidate waits for anything.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                nsPerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> nsPerIteration;
};
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime; // JUCE's message manager, as in the program
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& ns = reporter.nsPerIteration;
    const auto speex = ns.find("speexPreprocessor");
    if (speex == ns.end())
        return 0;
    const auto speexPerSecond = speex->second * (sampleRate / 480.0);
    std::printf("\nspeexdsp preprocessor (mono, 480 samples, denoise): %.0f ns per frame, %.0f ns per second of audio\n",
                speex->second, speexPerSecond);
    double at480 = 0.0;
    for (const int size : { 32, 64, 128, 256, 480, 1024 })
    {
        const auto it = ns.find("processBlock/" + std::to_string(size));
        if (it == ns.end())
            continue;
        const auto perSecond = it->second * sampleRate / size;
        if (size == 480)
            at480 = perSecond;
        std::printf("processBlock %4d: %9.0f ns per block, %10.0f ns per second of audio, %.3fx speexdsp\n", size,
                    it->second, perSecond, perSecond / speexPerSecond);
    }
    if (const auto it = ns.find("processBlock/32"); it != ns.end() && at480 > 0.0)
        std::printf("processBlock 32 vs 480 per second of audio: %.3fx\n", it->second * sampleRate / 32 / at480);
    return 0;
}
