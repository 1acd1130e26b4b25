// Cost of a knob's film strip: the baseline decodes the 127-frame picture for
// every control (what a per-control picture would cost); the candidates are a
// second strip of an id already in use (shared decode) and drawing one frame.

#include "controls/ControlImageStrip.h"
#include "look/BinResManager.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int knobId = 10; // 127 frames of 133 x 133

void BM_DecodeEveryTime (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (cmn::BinResManager::getImage (knobId));
}

void BM_SharedStrip (benchmark::State& state)
{
    const cmn::ControlImageStrip first (knobId);

    for (auto _ : state)
    {
        const cmn::ControlImageStrip another (knobId);
        benchmark::DoNotOptimize (another.getNumFrames());
    }
}

void BM_DrawOneFrame (benchmark::State& state)
{
    const cmn::ControlImageStrip strip (knobId, {}, { 17, -5, 96, 96 });
    juce::Image target (juce::Image::ARGB, 73, 106, true, juce::SoftwareImageType());
    juce::Graphics g (target);
    int frame = 0;

    for (auto _ : state)
    {
        strip.draw (g, frame, { 0.0f, 0.0f, 73.0f, 106.0f });
        frame = (frame + 1) % strip.getNumFrames();
    }
}
} // namespace

BENCHMARK (BM_DecodeEveryTime)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SharedStrip)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_DrawOneFrame)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
