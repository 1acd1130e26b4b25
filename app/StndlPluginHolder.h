#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace cmn
{
// Plays the part of a plug-in host for the stand-alone program: creates the processor
// through createPluginFilter, owns the audio device and the player that runs the
// processor on the device callback, stores and restores the device setup, the input
// muting and the plug-in state in the application settings, and never hands the
// processor a block longer than the device's buffer size.
// Constructed, used and destroyed on the message thread; the device callbacks run on
// the audio thread (blocks) and on the thread that starts or stops the device.
class StndlPluginHolder : private juce::AudioIODeviceCallback, private juce::Value::Listener
{
public:
    // One allowed channel configuration.
    struct PluginInOuts
    {
        short numIns;
        short numOuts;
    };

    // Device callback placed in front of the holder: cuts every device block into pieces
    // of at most the buffer size that the device reported when it started, so a device
    // that calls back with more samples (a JACK buffer-size change) never reaches the
    // processor with a block longer than the one it was prepared for.
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& inner);

        // audio thread; allocation-free
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
            float* const* outputs, int numOutputs, int numSamples,
            const juce::AudioIODeviceCallbackContext& context) override;
        // thread that starts the device; sizes the pointer tables
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0; // samples; 0 until the device starts
        std::vector<const float*> inputPointers;
        std::vector<float*> outputPointers;
    };

    // "Audio setup": the device selector (at most the processor's main-bus channels, as
    // stereo pairs, no MIDI inputs) and, with a potential feedback loop, the "Mute audio
    // input" toggle tied to shouldMuteInput. Its height follows the selector's, so an
    // overlay showing it grows and shrinks with it. Must not outlive the holder's device
    // manager. Message thread only.
    class SettingsComponent : public juce::Component
    {
    public:
        SettingsComponent (StndlPluginHolder& owner, juce::AudioDeviceManager& deviceManager,
            int maxAudioInputChannels, int maxAudioOutputChannels);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void childBoundsChanged (juce::Component* child) override;

        // Width kept; height = the selector's plus the toggle's row and gap (pixels).
        void setToRecommendedSize();

        juce::AudioDeviceSelectorComponent& getDeviceSelector() noexcept { return deviceSelector; }
        juce::ToggleButton& getMuteToggle() noexcept { return muteToggle; }
        juce::Label& getMuteLabel() noexcept { return muteLabel; }

    private:
        int getExtraHeight() const;

        StndlPluginHolder& owner;
        juce::AudioDeviceSelectorComponent deviceSelector;
        juce::Label muteLabel;
        juce::ToggleButton muteToggle;
        bool resizing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

    // The main window passes (application settings, false, {}, nullptr, {}, false).
    StndlPluginHolder (juce::PropertySet* settings, bool takeOwnershipOfSettings,
        const juce::String& preferredDefaultDeviceName,
        const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
        const juce::Array<PluginInOuts>& channelConfiguration, bool autoOpenMidiDevices);
    ~StndlPluginHolder() override;

    // Makes the processor through createPluginFilter, replacing any previous one.
    virtual void createPlugin();

    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
        const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    // Writes "audioSetup" and "shouldMuteInput"; callers make sure settings exist.
    void saveAudioDeviceState();
    // Writes "filterState" (only with settings and a processor).
    void savePluginState();
    // Reads "filterState". A missing or empty value leaves the processor's state alone. A
    // state the processor cannot use in full is kept: the settings file is copied to
    // "<name>.bad" (before the state stored next replaces the value) and a line for the user
    // is added to the start notices and logged. Such a state is one that cannot be decoded,
    // or whose parameters this version cannot use at all (another tree, only unknown ids;
    // the processor's state is then left alone), or one that also holds values this version
    // cannot use (the others are taken). A state that lacks something (an older version's,
    // with fewer parameters) loses nothing and is taken without a word.
    void reloadPluginState();
    // Lines for the user about the settings read at construction; empty when all was well.
    const juce::StringArray& getStartNotices() const noexcept { return startNotices; }
    // Detaches the processor from the player; it releases its resources.
    void stopPlaying();

    // Called once by the destructor when the processor is gone (its own settings file
    // stored) and the device state is written into the settings, before the audio device
    // closes, which a stalled JACK server can hold up for tens of seconds. Message thread.
    std::function<void()> onLastSettingsWritten;

    // Shows "Audio setup" in an overlay over parent (the editor), which owns the panel and
    // deletes it when it closes. Message thread.
    void showAudioSettingsDialog (juce::Component* parent);
    // A channel limit of "Audio setup": the channels of the processor's main input or output
    // bus's default layout, else of the first channel configuration, else 0.
    int getMaxSettingsChannels (bool isInput) const;

    // Decodes JUCE's memory-block text form ("<byte count>.<6-bit characters>") into
    // block. Fails, without touching block, for a text that is not in that form or whose
    // byte count is negative, absurd or larger than its characters can carry, so a damaged
    // settings file can neither abort the program nor make it allocate gigabytes.
    static bool decodeStateText (const juce::String& text, juce::MemoryBlock& block);

private:
    // Declared first so it is destroyed last, after the device manager closed the device.
    std::unique_ptr<CallbackMaxSizeEnforcer> maxSizeEnforcer;
    juce::OptionalScopedPointer<juce::PropertySet> settings;

public:
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player { false };

private:
    juce::Array<PluginInOuts> channelConfiguration;

public:
    bool processorHasPotentialFeedbackLoop = true;

private:
    std::atomic<bool> muteInput { true }; // read by the audio thread on every block

public:
    juce::Value shouldMuteInput; // true while the processor must receive silence

private:
    int getMainBusInputs() const;
    int getMainBusOutputs() const;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
        float* const* outputs, int numOutputs, int numSamples,
        const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void valueChanged (juce::Value& value) override;

    // How much of a stored state the processor can use: all of it, a part (unusable names
    // what it cannot), or nothing. A cmn::PluginProcessor's state is checked as it would be
    // read; any other processor is trusted with all of it.
    enum class StateUse
    {
        all,
        part,
        none
    };
    StateUse checkStoredState (const juce::MemoryBlock& data, juce::StringArray& unusable) const;
    // Copies the settings file to "<name>.bad" and tells the user: "The stored plug-in state in
    // <file> <what>; the file was copied to <copy> and <outcome>."
    void keepSettingsOf (const juce::String& what, const juce::String& outcome);

    juce::StringArray startNotices;
    juce::AudioBuffer<float> emptyBuffer; // active inputs x buffer size, kept cleared
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginHolder)
};
} // namespace cmn
