/*
 * Creates the processor, opens the audio device and wires the chain device →
 * CallbackMaxSizeEnforcer → holder → player → processor. The constructor makes the processor
 * first, then init registers the callbacks, opens the device from the stored "audioSetup",
 * restores "filterState", and only then hands the processor to the player. While muting is on, the
 * holder's own callback swaps the device inputs for a cleared buffer; valueChanged copies
 * shouldMuteInput into an atomic so the audio thread can read it. The destructor undoes this in
 * reverse: detach and destroy the processor, write the device state, run onLastSettingsWritten,
 * then remove the callbacks. A stored state that fails its checks is kept and reported through
 * keepSettingsOf.
 */
#include "app/StndlPluginHolder.h"

#include "editor/FullClientDialog.h"
#include "look/PluginLookAndFeel.h"
#include "processor/PluginProcessor.h"
#include "processor/PluginStateFormat.h"
#include "processor/SettingsOptions.h"
#include "processor/XmlTextGuard.h"

#include <algorithm>
#include <limits>

// Supplied by the product: a new processor, owned by the caller.
juce::AudioProcessor* createPluginFilter();

namespace cmn
{
namespace
{
// At most a few names, each cut short: a damaged or hostile state may hold thousands.
juce::String describeBriefly (const juce::StringArray& names)
{
    // Example: five names give the first three, then "and 2 more". A name longer than 32
    // characters becomes its first 32 characters plus "...".
    constexpr int shown = 3;
    constexpr int longest = 32; // characters
    juce::StringArray parts;
    for (int i = 0; i < juce::jmin (shown, names.size()); ++i)
        parts.add (names[i].length() > longest ? names[i].substring (0, longest) + "..." : names[i]);
    if (names.size() > shown)
        parts.add ("and " + juce::String (names.size() - shown) + " more");
    return parts.joinIntoString (", ");
}
} // namespace

//==============================================================================
StndlPluginHolder::CallbackMaxSizeEnforcer::CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& innerCallback)
    : inner (innerCallback)
{
}

// Example with a maximum of 512: a 1024-sample block reaches the inner callback as two pieces at
// offsets 0 and 512. A 700-sample block becomes 512 samples, then 188. Null channel pointers stay
// null, and every piece gets the same context.
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
    const juce::AudioIODeviceCallbackContext& context)
{
    // The pointer tables were sized for the active channels when the device started; a
    // device passing fewer channels must not make us read past its own tables.
    const auto ins = std::min (static_cast<size_t> (std::max (numInputs, 0)), inputPointers.size());
    // A negative channel count clamps to zero, so the loops below copy nothing.
    const auto outs = std::min (static_cast<size_t> (std::max (numOutputs, 0)), outputPointers.size());
    // A device calls back only after it started, so the maximum is at least 1 then;
    // should it still be 0, pass the block on whole instead of looping forever.
    const int maximum = maximumSize > 0 ? maximumSize : numSamples;

    // A 0-sample block never enters the loop, so the inner callback is not called for it.
    for (int position = 0; position < numSamples; position += maximum)
    {
        // Only the last piece can be shorter than the maximum.
        const int length = std::min (maximum, numSamples - position);

        // The tables were sized when the device started, so filling them here needs no allocation
        // on the audio thread.
        for (size_t ch = 0; ch < ins; ++ch)
            inputPointers[ch] = inputs[ch] != nullptr ? inputs[ch] + position : nullptr;
        for (size_t ch = 0; ch < outs; ++ch)
            outputPointers[ch] = outputs[ch] != nullptr ? outputs[ch] + position : nullptr;

        inner.audioDeviceIOCallbackWithContext (inputPointers.data(), static_cast<int> (ins),
            outputPointers.data(), static_cast<int> (outs), length, context);
    }
}

// The tables are resized here, before the inner callback is told the device is starting. The
// resize allocates, so it stays off the audio thread, and the first block finds tables of the
// right size.
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    maximumSize = device->getCurrentBufferSizeSamples();
    inputPointers.resize (static_cast<size_t> (device->getActiveInputChannels().countNumberOfSetBits()));
    outputPointers.resize (static_cast<size_t> (device->getActiveOutputChannels().countNumberOfSetBits()));
    inner.audioDeviceAboutToStart (device);
}

// Passes straight through; the tables keep their size until the next start.
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
StndlPluginHolder::StndlPluginHolder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
    const juce::String& preferredDefaultDeviceName,
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
    const juce::Array<PluginInOuts>& channels, bool autoOpenMidiDevices)
    : maxSizeEnforcer (std::make_unique<CallbackMaxSizeEnforcer> (static_cast<juce::AudioIODeviceCallback&> (*this))),
      settings (settingsToUse, takeOwnershipOfSettings),
      channelConfiguration (channels)
{
    // MIDI devices are never opened by this program.
    juce::ignoreUnused (autoOpenMidiDevices);

    // The atomic already starts true, matching this value. The listener keeps it in step with
    // every later change, including the one the settings make.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // Comes before the channel counts below, which ask the processor for its main-bus channels.
    createPlugin();

    const int inputChannels = channelConfiguration.isEmpty() ? getMainBusInputs()
                                                             : channelConfiguration[0].numIns;

    // Kept in a member, so the caller's setup need not outlive this constructor.
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    init (inputChannels > 0, preferredDefaultDeviceName);
}

StndlPluginHolder::~StndlPluginHolder()
{
    // The processor goes first: its destructor saves its own settings file, and the
    // device setup stored below must describe the device it last ran on.
    stopPlaying();
    // stopPlaying detaches the processor from the player before it is destroyed, so the audio
    // thread no longer calls into it.
    processor.reset();

    if (settings != nullptr)
        saveAudioDeviceState();
    // Runs before the callbacks are removed and before the device manager member is destroyed and
    // closes the device.
    if (onLastSettingsWritten)
        onLastSettingsWritten();

    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    // The enforcer, not the holder, is the registered audio callback, so the enforcer is what gets
    // removed.
    deviceManager.removeAudioCallback (maxSizeEnforcer.get());
}

void StndlPluginHolder::createPlugin()
{
    // Both globals are set so that the new processor sees itself created as stand-alone. The type
    // is reset afterwards so that later processors do not inherit it.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    // reset destroys any previous processor before the new one takes its place.
    processor.reset (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor->disableNonMainBuses();
    // Until a device runs, the processor assumes the most common rate and block size.
    processor->setRateAndBufferSizeDetails (44100, 512);

    const int ins = channelConfiguration.isEmpty() ? getMainBusInputs() : channelConfiguration[0].numIns;
    const int outs = channelConfiguration.isEmpty() ? getMainBusOutputs() : channelConfiguration[0].numOuts;
    // Example: a configuration of {2, 2} gives true. A processor without inputs gives false, and
    // "Audio setup" then hides the mute toggle.
    processorHasPotentialFeedbackLoop = ins > 0 && outs > 0;
}

int StndlPluginHolder::getMainBusInputs() const
{
    return processor != nullptr ? processor->getMainBusNumInputChannels() : 0;
}

int StndlPluginHolder::getMainBusOutputs() const
{
    return processor != nullptr ? processor->getMainBusNumOutputChannels() : 0;
}

void StndlPluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    // Registered before the device opens, so the enforcer receives audioDeviceAboutToStart and can
    // size its tables.
    deviceManager.addAudioCallback (maxSizeEnforcer.get());
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, options.get());

    // The state is restored before the player gets the processor, so the player never runs it with
    // its defaults first.
    if (settings != nullptr)
        reloadPluginState();

    player.setProcessor (processor.get());
}

void StndlPluginHolder::reloadAudioDeviceState (bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;

    if (settings != nullptr)
    {
        // When savedState stays null, initialise falls back to the default device.
        savedState = XmlTextGuard::parse (settings->getValue ("audioSetup"));
        // Input stays muted unless the settings say otherwise.
        shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", true));
    }

    const bool useConfiguration = ! channelConfiguration.isEmpty();
    const int inputs = useConfiguration ? channelConfiguration[0].numIns : getMainBusInputs();
    int outputs = useConfiguration ? channelConfiguration[0].numOuts : getMainBusOutputs();

    // A MIDI effect with no audio channels still asks for one output channel, so an output device
    // is requested.
    if (inputs == 0 && outputs == 0 && processor != nullptr && processor->isMidiEffect())
        outputs = 1;

    // Opened once, with the stored setup: setting the device type first and then
    // initialising would open the device twice. A stored device that cannot be opened
    // falls back to the default device; the error text is not shown.
    deviceManager.initialise (enableAudioInput ? inputs : 0, outputs, savedState.get(), true,
        preferredDefaultDeviceName, preferredSetupOptions);
}

// Returns early without settings, even though callers are meant to check for them.
void StndlPluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    auto xml = deviceManager.createStateXml();
    settings->setValue ("audioSetup", xml.get());
    settings->setValue ("shouldMuteInput", static_cast<bool> (shouldMuteInput.getValue()));
}

void StndlPluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    // toBase64Encoding writes the "<byte count>.<characters>" form that decodeStateText reads
    // back.
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue ("filterState", data.toBase64Encoding());
}

void StndlPluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    // A missing value is read as empty, so it produces no notice.
    const auto text = settings->getValue ("filterState");
    if (text.isEmpty())
        return;

    juce::MemoryBlock data;
    juce::StringArray unusable;
    // The checks run in order: decode, then non-empty, then checkStoredState. Decoded data of zero
    // bytes counts as none. Both all and part are applied to the processor.
    const auto use = decodeStateText (text, data) && data.getSize() > 0 ? checkStoredState (data, unusable) : StateUse::none;
    if (use != StateUse::none)
        processor->setStateInformation (data.getData(), static_cast<int> (data.getSize()));

    if (use == StateUse::none)
        keepSettingsOf ("cannot be read", "the defaults are used");
    else if (use == StateUse::part)
        keepSettingsOf ("holds values this version cannot use (" + describeBriefly (unusable) + ")", "the other values are used");
}

StndlPluginHolder::StateUse StndlPluginHolder::checkStoredState (const juce::MemoryBlock& data, juce::StringArray& unusable) const
{
    // Any other processor type is not inspected and is handed the whole state.
    auto* pluginProcessor = dynamic_cast<PluginProcessor*> (processor.get());
    if (pluginProcessor == nullptr)
        return StateUse::all;

    const auto decoded = PluginStateFormat::decode (data.getData(), static_cast<int> (data.getSize()), pluginProcessor->valueTreeState.state.getType(), pluginProcessor->getParameters());
    // No result, or parameters it cannot use, means nothing is applied.
    if (! decoded.has_value() || decoded->parametersUnusable)
        return StateUse::none;
    // unusable is filled only when the state is usable at least in part.
    unusable = decoded->unusable;
    return unusable.isEmpty() ? StateUse::all : StateUse::part;
}

void StndlPluginHolder::keepSettingsOf (const juce::String& what, const juce::String& outcome)
{
    const auto* file = dynamic_cast<juce::PropertiesFile*> (settings.get());
    // Only a PropertiesFile backed by a real file can be copied. Any other PropertySet gets
    // neither a log line nor a notice.
    if (file == nullptr || file->getFile() == juce::File())
        return;

    const auto path = file->getFile().getFullPathName();
    juce::String problem;
    const auto copy = keepCopyOfSettings (file->getFile(), problem);
    // A default File from keepCopyOfSettings means the copy failed, and problem then holds the
    // reason.
    const auto line = "The stored plug-in state in " + path + " " + what + "; " + (copy != juce::File() ? "the file was copied to " + copy.getFullPathName() : "a copy of the file could not be kept (" + problem + ")") + " and " + outcome + ".";
    juce::Logger::writeToLog (line);
    startNotices.add (line);
}

bool StndlPluginHolder::decodeStateText (const juce::String& text, juce::MemoryBlock& block)
{
    // The int maximum, 2147483647, has 10 digits.
    constexpr int maxCountDigits = 10; // more than any state that fits in an int

    const int dot = text.indexOfChar ('.');
    // indexOfChar gives -1 without a dot. A dot at 0 means no count, and a dot beyond 10 means the
    // count has too many digits.
    if (dot <= 0 || dot > maxCountDigits)
        return false;

    const auto countText = text.substring (0, dot);
    // Rejects signs, spaces and any other non-digit.
    if (! countText.containsOnly ("0123456789"))
        return false;

    // Each character after the dot carries 6 bits; a count beyond that is damage.
    const auto count = countText.getLargeIntValue();
    const auto payloadChars = static_cast<juce::int64> (text.length() - dot - 1);
    // Example: "3.abcd" has 4 characters, or 24 bits, which is 3 bytes. So a count of 3 passes and
    // a count of 4 fails.
    if (count > payloadChars * 6 / 8 || count > std::numeric_limits<int>::max())
        return false;

    juce::MemoryBlock decoded;
    // Decoding into a local leaves block untouched on failure.
    if (! decoded.fromBase64Encoding (text))
        return false;

    // Hands the bytes over without copying them.
    block.swapWith (decoded);
    return true;
}

void StndlPluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

// A processor's bus 0 overrides the configuration. Example: configuration {2, 2} with a mono main
// bus gives 1. No processor and no configuration give 0.
int StndlPluginHolder::getMaxSettingsChannels (bool isInput) const
{
    int channels = 0;

    if (! channelConfiguration.isEmpty())
        channels = std::max (0, static_cast<int> (isInput ? channelConfiguration[0].numIns : channelConfiguration[0].numOuts));

    if (processor != nullptr)
        if (auto* bus = processor->getBus (isInput, 0))
            channels = std::max (0, bus->getDefaultLayout().size());

    return channels;
}

void StndlPluginHolder::showAudioSettingsDialog (juce::Component* parent)
{
    constexpr int panelWidth = 500; // pixels
    constexpr int startHeight = 550; // pixels, before the selector has laid itself out

    auto panel = std::make_unique<SettingsComponent> (*this, deviceManager, getMaxSettingsChannels (true),
        getMaxSettingsChannels (false));
    panel->setSize (panelWidth, startHeight);
    // Keeps the 500-pixel width and takes the height from the selector.
    panel->setToRecommendedSize();

    // release passes ownership of the panel to the dialog.
    FullClientDialog::show (parent, "Audio setup", panel.release(), true, true, 0.25f);
}

//==============================================================================
StndlPluginHolder::SettingsComponent::SettingsComponent (StndlPluginHolder& holder,
    juce::AudioDeviceManager& deviceManagerToUse,
    int maxAudioInputChannels, int maxAudioOutputChannels)
    : owner (holder),
      deviceSelector (deviceManagerToUse, 0, maxAudioInputChannels, 0, maxAudioOutputChannels, false,
          holder.processor != nullptr && holder.processor->producesMidi(), true, false),
      muteLabel ("feedback_mute", "Feedback Loop:"),
      muteToggle ("Mute audio input")
{
    setOpaque (true);
    muteToggle.setClickingTogglesState (true);
    // The toggle and the holder share one value. A click therefore changes shouldMuteInput, whose
    // listener then updates the atomic read by the audio thread.
    muteToggle.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);

    // Without a feedback loop, the toggle and label are never shown and take no height.
    if (owner.processorHasPotentialFeedbackLoop)
    {
        addAndMakeVisible (muteToggle);
        addAndMakeVisible (muteLabel);
        muteLabel.attachToComponent (&muteToggle, true);
    }

    // The selector settles its own height only once it has been laid out.
    juce::Component::SafePointer<SettingsComponent> safeThis (this);
    // The SafePointer turns the call into nothing if the panel was deleted before it runs.
    juce::MessageManager::callAsync ([safeThis] {
        if (safeThis != nullptr)
            safeThis->resized();
    });
}

void StndlPluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);
}

int StndlPluginHolder::SettingsComponent::getExtraHeight() const
{
    if (! owner.processorHasPotentialFeedbackLoop)
        return 0;

    // Example: an item height of 24 gives 36, which is a 24-pixel row plus a 12-pixel gap.
    const int itemHeight = deviceSelector.getItemHeight();
    return itemHeight + itemHeight / 2;
}

void StndlPluginHolder::SettingsComponent::resized()
{
    // While this flag is set, childBoundsChanged ignores the selector's new bounds. Without it,
    // the setBounds below would resize the panel from inside its own resized.
    const juce::ScopedValueSetter<bool> inResized (resizing, true);
    auto r = getLocalBounds();

    if (owner.processorHasPotentialFeedbackLoop)
    {
        const int itemHeight = deviceSelector.getItemHeight();
        const int width = getWidth();
        // The toggle sits half a row down, starts at 35% of the width and spans 60% of it.
        muteToggle.setBounds (static_cast<int> (0.35 * width), itemHeight / 2, static_cast<int> (0.6 * width), itemHeight);
        // The min calls stop a panel shorter than the row from going negative.
        r.removeFromTop (std::min (itemHeight, r.getHeight()));
        r.removeFromTop (std::min (itemHeight / 2, r.getHeight()));
    }

    deviceSelector.setBounds (r);
}

void StndlPluginHolder::SettingsComponent::childBoundsChanged (juce::Component* child)
{
    // When the selector changes its own height, for example after another device type is picked,
    // the panel follows it.
    if (child == &deviceSelector && ! resizing)
        setToRecommendedSize();
}

void StndlPluginHolder::SettingsComponent::setToRecommendedSize()
{
    setSize (getWidth(), deviceSelector.getHeight() + getExtraHeight());
}

//==============================================================================
void StndlPluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
    float* const* outputs, int numOutputs, int numSamples,
    const juce::AudioIODeviceCallbackContext& context)
{
    // The flag is read once per block.
    if (muteInput.load())
    {
        // Nothing writes into the silent buffer, so this clears it once after each resize.
        if (! emptyBuffer.hasBeenCleared())
            emptyBuffer.clear();

        inputs = emptyBuffer.getArrayOfReadPointers();
        // The buffer has one channel per active input, so this never points past its channel
        // table.
        numInputs = std::min (numInputs, emptyBuffer.getNumChannels());

        // The wrapper keeps blocks within the buffer size; should one still be longer,
        // give no inputs at all: the player then feeds the processor silence itself.
        if (numSamples > emptyBuffer.getNumSamples())
            numInputs = 0;
    }

    // Outputs are never altered here; only the inputs may be replaced.
    player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
}

void StndlPluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Sized and cleared off the audio thread, so muting never allocates.
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(),
        device->getCurrentBufferSizeSamples());
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);
    // The default MIDI output is attached after the player has been prepared.
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void StndlPluginHolder::audioDeviceStopped()
{
    // Undoes audioDeviceAboutToStart in reverse order.
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    // Frees the silent buffer; the next start sizes it again.
    emptyBuffer.setSize (0, 0);
}

void StndlPluginHolder::valueChanged (juce::Value& value)
{
    // Runs on the message thread and publishes the new value to the audio thread.
    muteInput.store (static_cast<bool> (value.getValue()));
}
} // namespace cmn
