#pragma once

#include "processor/HushwaveReducer.h"
#include "processor/PluginProcessor.h"

/**
    The product's processor: the library's processor with the noise reducer's
    nine parameters and its two modes, "Easy" and "Adv", chosen per block by
    "mode". Made once by createPluginFilter; the reducer's state lives as long
    as the processor and is never reset (not by prepare, release, a mode change,
    a preset or a restored state).
*/
class HushwaveProcessor : public cmn::PluginProcessor
{
public:
    HushwaveProcessor();
    ~HushwaveProcessor() override;

    // Message thread: the product editor, sized from editorSize, made by the editor factory;
    // null while no factory is set.
    juce::AudioProcessorEditor* createEditor() override;

    // Builds and initialises the product editor. The processor library knows no GUI: the program
    // (or a test) that links the editor sets the factory once, before any editor is asked for.
    using EditorFactory = juce::AudioProcessorEditor* (*) (HushwaveProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    // Only the library's behaviour; the product adds none.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    // Do nothing: the modes read the sample rate at every block and keep their state.
    void prepareProcessing (double sampleRate, int maximumBlockSize) override;
    void releaseProcessing() override;

    // Audio thread: reduces the first two channels in place; others stay untouched.
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    int getLogoImageId() override { return 2; }
    juce::String getPresetExtension() override { return ".hw_preset"; }
    void createFactoryPresets (const juce::File& presetsFolder) override; // none: does nothing
    int getAnalyserFlags() override { return analyseInputFlag | analyseOutputFlag | spectrumFlag; }

    // The reducer's state, for inspection (audio thread owns it while playing).
    const cmn::HushwaveReducer& getReducer() const noexcept { return reducer; }

private:
    using Pair = cmn::HushwaveReducer::ChannelPair;

    void processChannels (Pair input, Pair output, int numSamples) noexcept;
    void processEasy (Pair input, Pair output, int numSamples) noexcept;
    void processAdv (Pair input, Pair output, int numSamples) noexcept;

    cmn::HushwaveReducer reducer;

    // Every setting of a block comes from the parameter table, looked up once at
    // construction: the table's entries never change afterwards, and a look-up by
    // name on the audio thread would build strings.
    const SmoothedParameter* modeEntry = nullptr;
    const SmoothedParameter* thresholdEntry = nullptr;
    const SmoothedParameter* autoEntry = nullptr;
    const SmoothedParameter* depthEntry = nullptr;
    const SmoothedParameter* attackEntry = nullptr;
    const SmoothedParameter* holdEntry = nullptr;
    const SmoothedParameter* decayEntry = nullptr;
    const SmoothedParameter* sensitivityEntry = nullptr;
    const SmoothedParameter* typeEntry = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HushwaveProcessor)
};

// The plug-in factory: a new HushwaveProcessor, owned by the caller.
juce::AudioProcessor* createPluginFilter();
