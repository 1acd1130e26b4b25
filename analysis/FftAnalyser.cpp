#include "analysis/FftAnalyser.h"

namespace cmn
{

FftAnalyser::FftAnalyser (int analysisFlags, double rate)
    : juce::Thread ("Oscilloscope"), flags (analysisFlags), fftSize (rate > 48000.0 ? 16384 : 4096)
{
    juce::ignoreUnused (rate);
}

FftAnalyser::~FftAnalyser() { stopThread (1000); }

void FftAnalyser::prepare (int, double) {}
void FftAnalyser::pushSamples (const juce::AudioBuffer<float>&, int, int) noexcept {}
void FftAnalyser::createPath (juce::Path& path, const juce::Rectangle<float>&, float, float, float, double, double) const { path.clear(); }
float FftAnalyser::getMeanMagnitude (int) const { return 0.0f; }
void FftAnalyser::run() {}
void FftAnalyser::exitSignalSent() {}
bool FftAnalyser::writeToFifo (const juce::AudioBuffer<float>&, int, int) noexcept { return false; }
void FftAnalyser::analyseFrame() {}

} // namespace cmn
