#pragma once

#include "processor/AnalyserPair.h"
#include "processor/FlaggedAsyncUpdater.h"
#include "processor/LevelMeasurer.h"
#include "processor/ParameterTable.h"
#include "processor/SettingsFile.h"
#include "processor/SignalGatherer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace cmn
{

// The three parameters every product has ("in_level", "bypass", "out_level"),
// followed by the product's own from createPluginParameterLayout.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The library's processor: input gain, the product's processing, a crossfaded
// bypass, output gain, level measurement, analyser feed and a state that
// survives restarts. A product derives from it and fills the pure hooks.
// The parameter table (ParameterTable), the state's format (PluginStateFormat) and
// the analysers (AnalyserPair) each live in their own class; this one ties them
// to JUCE's processor and runs the block.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public FlaggedAsyncUpdater,
                        public juce::ActionBroadcaster
{
public:
    // One entry of the parameter table: a linear ramp per parameter (see ParameterTable).
    using SmoothedParameter = ParameterTable::Entry;

    struct EditorSize
    {
        int width = -1; // -1 and -1: the editor's default size
        int height = -1;
    };

    // Analyser flags handed to each analyser; bits 1 and 2 choose which exist.
    enum AnalyserFlag
    {
        analyseInputFlag = 1,
        analyseOutputFlag = 2,
        spectrumFlag = 4
    };

    PluginProcessor();
    ~PluginProcessor() override;

    //== juce::AudioProcessor ==================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //== Parameter changes =====================================================
    // Any thread: flags the entry and triggers the asynchronous update.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Message thread: turns flagged parameters into ramp targets.
    void handleAsyncUpdate() override;

    //== Product hooks =========================================================
    // Called last by prepareToPlay / first by releaseResources (message thread).
    virtual void prepareProcessing (double sampleRate, int maximumBlockSize) = 0;
    virtual void releaseProcessing() = 0;
    // Audio thread: processes the block in place, only while the bypass mix is above 0.
    // Must not allocate, lock or do I/O.
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    // Message thread: called after a flagged entry's target has been updated.
    virtual void parameterUpdated (const juce::String& parameterID);
    // The ramp target for a parameter's raw value: the level law's gain for
    // "in_level" and "out_level", the value itself otherwise.
    virtual float getSmoothedTarget (const juce::String& parameterID, float value);
    // Message thread: creates (prepareOnly false) and prepares the analysers.
    virtual void updateAnalysers (bool prepareOnly);
    // Message thread: stops and deletes both analysers.
    virtual void releaseAnalysers();
    virtual int getLogoImageId() = 0;
    virtual juce::String getPresetExtension() = 0;
    virtual void createFactoryPresets (const juce::File& presetsFolder) = 0;
    // Preset elements: one attribute per parameter id holding its normalised value.
    virtual void saveParametersToXml (juce::XmlElement& element);
    virtual void loadParametersFromXml (const juce::XmlElement& element);
    virtual bool parametersMatchXml (const juce::XmlElement& element);
    virtual juce::XmlElement* getDefaultState();
    virtual int getAnalyserFlags() { return analyseOutputFlag | spectrumFlag; }

    //== Render thread =========================================================
    // Path of an analyser's mean spectrum in `bounds`; empty when the analyser does not exist.
    bool getSpectrumPath (juce::Path& path, juce::Rectangle<int> bounds, bool input, float cornerRadius);
    bool hasNewAnalyserData();
    // Any thread: whether either analyser has new data, without consuming it.
    bool peekNewAnalyserData();
    // Any thread: whether the input (or output) analyser exists right now.
    bool hasAnalyser (bool input);

    //== Helpers ===============================================================
    // Level law: dB = 20 ln(v) + 6; 0 at or below -100 dB.
    static float levelToDecibels (float value) noexcept;
    static float levelToGain (float value) noexcept;
    // Braced GUID text of the built-in default preset.
    static const juce::String& getDefaultPresetUid();

    // Message thread, once (e.g. in the product's constructor): the table entry of a
    // parameter, or nullptr. Keep the pointer and read getTarget() on the audio thread;
    // looking an entry up by name there would build a juce::String.
    const SmoothedParameter* findSmoothedParameter (const juce::String& parameterID) const;

    // Message thread: applies every pending parameter change to the table at once
    // (what the asynchronous update would do later).
    void updateParameterTable();

    //== Members shared with the editor, presets and displays (message thread unless noted)
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState valueTreeState;
    EditorSize editorSize;
    juce::Point<float> controlPanelPosition { 0.5f, 0.0f }; // control panel centre, fractions of the main panel
    std::vector<float> gridFrequencies { 20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f,
        1250.0f, 2500.0f, 5000.0f, 10000.0f, 20000.0f }; // Hz
    // Made with the processor and kept for its whole life, so that meters attached to them work
    // whether or not a device runs, and stay attached across device restarts. Never null.
    const LevelMeasurer::Ptr inputLevelMeasurer { new LevelMeasurer() };
    const LevelMeasurer::Ptr outputLevelMeasurer { new LevelMeasurer() };
    const juce::String productName { "Zandrel-Hushwave" };
    juce::String currentPresetUid;
    // MD5 (hexadecimal) of the current preset's file as it was loaded or last saved: what tells a
    // later change by another program. Empty for the default preset, or when unknown.
    juce::String currentPresetFingerprint;
    // The current preset's name and file (none for the default preset), stored with the state so
    // that a preset whose file is missing at the next start stays current under its name.
    juce::String currentPresetName;
    juce::File currentPresetFile;
    juce::PropertiesFile* pluginSettings = nullptr; // the plug-in settings file, owned by pluginProperties
    // The plug-in settings file that stores pluginSettings; null only while the processor is built.
    SettingsFile* getPluginSettingsFile() noexcept { return pluginProperties.get(); }

    // The lock guarding the analyser pointers for the message and render threads.
    juce::CriticalSection& getAnalyserLock() noexcept { return analysers.getLock(); }
    // Held by the message thread, besides the analyser lock, while it creates, prepares or
    // deletes an analyser; the audio thread only tries it and skips the feed when it is held.
    juce::SpinLock& getAnalyserFeedLock() noexcept { return analysers.getFeedLock(); }
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

protected:
    // One entry per parameter identifier, fixed after construction.
    ParameterTable smoothedParameters;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    // Audio thread: the gathered dry and processed signals to the meters and analysers.
    void handOverGathered() noexcept;
    void setEntryTarget (const juce::String& parameterID, SmoothedParameter& entry);
    void orderParameterTree();
    void openPluginSettings();

    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 1024;
    SignalGatherer gatherer; // sized in prepareToPlay; never reallocated by processBlock
    AnalyserPair analysers;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassMix;
    std::atomic<float>* bypassValue = nullptr;
    SmoothedParameter* inLevelEntry = nullptr;
    SmoothedParameter* outLevelEntry = nullptr;
    juce::XmlElement defaultState;
    std::unique_ptr<SettingsFile> pluginProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace cmn

// Supplied by the product: appends its parameters after the three common ones.
void createPluginParameterLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout);
