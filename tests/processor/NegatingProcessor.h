#pragma once

#include "processor/PluginProcessor.h"

#include <atomic>

// The small product the framework tests run: it negates its input, so every
// sample of the output shows how much of the processed signal it holds.
class NegatingProcessor : public cmn::PluginProcessor
{
public:
    NegatingProcessor() = default;
    ~NegatingProcessor() override = default;

    void prepareProcessing (double, int) override { ++prepareCalls; }
    void releaseProcessing() override { ++releaseCalls; }
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getLogoImageId() override { return 2; }
    juce::String getPresetExtension() override { return ".test_preset"; }
    void createFactoryPresets (const juce::File&) override {}
    int getAnalyserFlags() override { return analyserFlags; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return acceptAnyLayout || cmn::PluginProcessor::isBusesLayoutSupported (layouts);
    }
    void parameterUpdated (const juce::String& parameterID) override { updatedIds.add (parameterID); }

    using cmn::PluginProcessor::smoothedParameters;

    std::atomic<int> processAudioCalls { 0 };
    std::atomic<bool> denormalsOffInside { false };
    int prepareCalls = 0;
    int releaseCalls = 0;
    bool acceptAnyLayout = false;
    juce::StringArray updatedIds; // message thread
    int analyserFlags = analyseInputFlag | analyseOutputFlag | spectrumFlag;
};
