#include "processor/PluginProcessor.h"

#include "analysis/FftAnalyser.h"
#include "processor/SettingsOptions.h"
#include "processor/XmlTextGuard.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace cmn
{

namespace
{
const juce::String inLevelId { "in_level" };
const juce::String bypassId { "bypass" };
const juce::String outLevelId { "out_level" };

constexpr float defaultLevel = 0.7408182f; // exp(-0.3): 0 dB in the level law
constexpr double parameterRampSeconds = 0.05;
constexpr double bypassRampSeconds = 0.075;
constexpr int maxEditorDimension = 10000;

std::unique_ptr<juce::AudioParameterFloat> makeLevelParameter (const juce::String& id, const juce::String& name,
    juce::AudioProcessorParameter::Category category)
{
    // Linear 0..1, no step; JUCE's range clamps every conversion to 0..1.
    const juce::NormalisableRange<float> range (0.0f, 1.0f);
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultLevel,
        juce::AudioParameterFloatAttributes().withCategory (category));
}

// A number written by this program or by a user: the whole text must be a finite
// decimal number; anything else ("nan", "inf", "abc", "") is rejected.
bool parseFiniteNumber (const juce::var& text, double& result)
{
    if (text.isDouble() || text.isInt() || text.isInt64())
    {
        result = static_cast<double> (text);
        return std::isfinite (result);
    }

    const auto trimmed = text.toString().trim();
    if (trimmed.isEmpty())
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    result = std::strtod (utf8.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite (result);
}

// Equal within float rounding: the difference is below the smallest normal float or
// within one epsilon of the larger magnitude.
bool nearlyEqual (float a, float b) noexcept
{
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min() || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

juce::String parameterIdOf (const juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        return withId->paramID;
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeLevelParameter (inLevelId, "Input", juce::AudioProcessorParameter::inputGain));
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { bypassId, 0 }, "Bypass", false,
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([] (bool value, int) { return juce::String (value ? "On" : "Off"); })
            .withValueFromStringFunction ([] (const juce::String& text) { return text == "On" || text == "on"; })));
    layout.add (makeLevelParameter (outLevelId, "Output", juce::AudioProcessorParameter::outputGain));
    createPluginParameterLayout (layout);
    return layout;
}

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, &undoManager, "params", createParameterLayout()),
      currentPresetUid (getDefaultPresetUid()),
      defaultState (makeLegalName (productName))
{
    bypassMix.setCurrentAndTargetValue (0.0f);
    orderParameterTree();
    openPluginSettings();

    for (const auto& child : valueTreeState.state)
    {
        const auto id = child.getProperty ("id").toString();
        if (id.isEmpty())
            continue;

        valueTreeState.addParameterListener (id, this);
        auto& entry = smoothedParameters[id];
        entry.rawValue = valueTreeState.getRawParameterValue (id);
        entry.parameter = valueTreeState.getParameter (id);
        entriesInOrder.push_back (&entry);
        parameterChanged (id, 0.0f);
    }

    if (auto it = smoothedParameters.find (inLevelId); it != smoothedParameters.end())
        inLevelEntry = &it->second;
    if (auto it = smoothedParameters.find (outLevelId); it != smoothedParameters.end())
        outLevelEntry = &it->second;
    bypassValue = valueTreeState.getRawParameterValue (bypassId);

    saveParametersToXml (defaultState);
}

PluginProcessor::~PluginProcessor()
{
    cancelPendingUpdate();
    releaseAnalysers();

    if (auto* settings = pluginSettings)
    {
        pluginSettings = nullptr;
        // Written also when nothing changed, so the file is there for the editor's keys.
        if (settings->needsToBeSaved() || ! settings->getFile().existsAsFile())
            settings->save();
    }
    pluginProperties.saveIfNeeded();

    for (const auto& entry : smoothedParameters)
        valueTreeState.removeParameterListener (entry.first, this);
}

const juce::String PluginProcessor::getName() const
{
    return productName;
}

const juce::String& PluginProcessor::getDefaultPresetUid()
{
    static const juce::String uid { "{5E3B9A61-2C7D-4F08-9B1E-7A4C2D60F3B5}" };
    return uid;
}

//==============================================================================
float PluginProcessor::levelToDecibels (float value) noexcept
{
    if (! (value > 0.0f) || ! std::isfinite (value))
        return -std::numeric_limits<float>::infinity();
    return 20.0f * std::log (value) + 6.0f;
}

float PluginProcessor::levelToGain (float value) noexcept
{
    const auto db = levelToDecibels (value);
    if (db <= -100.0f)
        return 0.0f;
    return std::pow (10.0f, db * 0.05f);
}

float PluginProcessor::getSmoothedTarget (const juce::String& parameterID, float value)
{
    if (parameterID == inLevelId || parameterID == outLevelId)
        return levelToGain (value);
    return value;
}

void PluginProcessor::parameterUpdated (const juce::String&)
{
}

const PluginProcessor::SmoothedParameter* PluginProcessor::findSmoothedParameter (const juce::String& parameterID) const
{
    const auto it = smoothedParameters.find (parameterID);
    return it != smoothedParameters.end() ? &it->second : nullptr;
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    for (auto* parameter : getParameters())
        if (parameterIdOf (parameter) == bypassId)
            return parameter;
    return nullptr;
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterID, float)
{
    const auto it = smoothedParameters.find (parameterID);
    if (it == smoothedParameters.end())
        return;

    it->second.changed.store (true);
    triggerAsyncUpdate();
}

void PluginProcessor::handleAsyncUpdate()
{
    for (auto& [id, entry] : smoothedParameters)
        if (entry.changed.exchange (false))
            setEntryTarget (id, entry);
}

void PluginProcessor::updateParameterTable()
{
    cancelPendingUpdate();
    for (auto& [id, entry] : smoothedParameters)
    {
        entry.changed.store (false);
        setEntryTarget (id, entry);
    }
}

void PluginProcessor::setEntryTarget (const juce::String& parameterID, SmoothedParameter& entry)
{
    const auto value = entry.rawValue != nullptr ? entry.rawValue->load() : 0.0f;
    const auto target = getSmoothedTarget (parameterID, value);
    entry.normalised.store (entry.parameter != nullptr ? entry.parameter->convertTo0to1 (value) : 0.0f,
        std::memory_order_release);
    entry.target.store (target, std::memory_order_release);

    // While no audio runs the ramp belongs to this thread; once prepared the audio
    // thread takes the published target over at the start of its next block.
    if (! prepared.load())
        entry.ramp.setTargetValue (target);

    parameterUpdated (parameterID);
}

void PluginProcessor::takeOverTargets() noexcept
{
    for (auto* entry : entriesInOrder)
        entry->ramp.setTargetValue (entry->target.load (std::memory_order_acquire));
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    prepared.store (false);

    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    preparedSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;

    inputLevelMeasurer->reset();
    outputLevelMeasurer->reset();

    updateAnalysers (true);

    // Restored or changed values may still wait for the asynchronous update:
    // take them now, so the first block already plays at the right gains.
    updateParameterTable();

    bypassMix.reset (preparedSampleRate, bypassRampSeconds);
    bypassMix.setCurrentAndTargetValue (0.0f);

    for (auto& entry : smoothedParameters)
    {
        entry.second.ramp.reset (preparedSampleRate, parameterRampSeconds);
        entry.second.ramp.setCurrentAndTargetValue (entry.second.target.load());
    }

    dryChannelCapacity = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels(), 1);
    drySampleCapacity = preparedBlockSize;
    dryBuffer.setSize (dryChannelCapacity, drySampleCapacity, false, true, false);

    prepareProcessing (preparedSampleRate, preparedBlockSize);
    prepared.store (true);
}

void PluginProcessor::releaseResources()
{
    releaseProcessing();
    prepared.store (false);

    // Measurers and analysers stay: an open editor keeps its meters and spectra
    // across a device restart; the analysers go with the editor or the processor.
    inputLevelMeasurer->reset();
    outputLevelMeasurer->reset();
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processBlock (buffer, midi);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    for (auto channel = numInputs; channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Not prepared (no dry buffer yet): leave the block as it is rather than loop or allocate.
    if (drySampleCapacity <= 0)
        return;

    takeOverTargets();

    if (numSamples <= drySampleCapacity)
    {
        processChunk (buffer, midi);
        return;
    }

    // A host block longer than announced: run it in pieces that fit the dry buffer
    // rather than allocating on this thread.
    for (int start = 0; start < numSamples; start += drySampleCapacity)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
            juce::jmin (drySampleCapacity, numSamples - start));
        processChunk (piece, midi);
    }
}

void PluginProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), dryChannelCapacity);
    const auto numInputs = juce::jmin (getTotalNumInputChannels(), numChannels);

    if (inLevelEntry != nullptr)
        inLevelEntry->ramp.applyGain (buffer, numSamples);

    // Within the capacity set in prepareToPlay, so this never allocates.
    dryBuffer.setSize (numChannels, numSamples, false, false, true);
    for (int channel = 0; channel < numInputs; ++channel)
        dryBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);
    for (int channel = numInputs; channel < numChannels; ++channel)
        dryBuffer.clear (channel, 0, numSamples);

    const auto bypassed = bypassValue != nullptr && bypassValue->load() > 0.5f;
    bypassMix.setTargetValue (bypassed ? 0.0f : 1.0f);

    if (bypassMix.getCurrentValue() > 0.0f)
        processAudio (buffer, midi);

    if (bypassMix.isSmoothing())
    {
        auto* const* out = buffer.getArrayOfWritePointers();
        auto* const* dry = dryBuffer.getArrayOfReadPointers();
        for (int i = 0; i < numSamples; ++i)
        {
            const auto w = bypassMix.getNextValue();
            for (int channel = 0; channel < numChannels; ++channel)
                out[channel][i] = dry[channel][i] * (1.0f - w) + out[channel][i] * w;
        }
    }

    if (outLevelEntry != nullptr)
        outLevelEntry->ramp.applyGain (buffer, numSamples);

    inputLevelMeasurer->accumulate (dryBuffer, numSamples);
    outputLevelMeasurer->accumulate (buffer, numSamples);

    feedAnalysers (buffer);
}

void PluginProcessor::feedAnalysers (const juce::AudioBuffer<float>& output) noexcept
{
    // The message thread holds this lock while it creates, prepares or deletes an
    // analyser: skip this block's feed then instead of waiting. A spin lock, because
    // releasing a mutex is a system call that may block.
    const juce::SpinLock::ScopedTryLockType feed (analyserFeedLock);
    if (feed.isLocked())
    {
        if (inputAnalyser != nullptr)
            inputAnalyser->pushSamples (dryBuffer, 0, dryBuffer.getNumChannels());
        if (outputAnalyser != nullptr)
            outputAnalyser->pushSamples (output, 0, output.getNumChannels());
    }
}

//==============================================================================
void PluginProcessor::updateAnalysers (bool prepareOnly)
{
    const juce::ScopedLock sl (analyserLock);
    const juce::SpinLock::ScopedLockType feed (analyserFeedLock);

    if (! prepareOnly)
    {
        const auto flags = getAnalyserFlags();
        if ((flags & analyseInputFlag) != 0)
            inputAnalyser = std::make_unique<FftAnalyser> (flags, preparedSampleRate);
        if ((flags & analyseOutputFlag) != 0)
            outputAnalyser = std::make_unique<FftAnalyser> (flags, preparedSampleRate);
    }

    if (inputAnalyser != nullptr)
        inputAnalyser->prepare (preparedBlockSize, preparedSampleRate);
    if (outputAnalyser != nullptr)
        outputAnalyser->prepare (preparedBlockSize, preparedSampleRate);
}

void PluginProcessor::releaseAnalysers()
{
    const juce::ScopedLock sl (analyserLock);
    const juce::SpinLock::ScopedLockType feed (analyserFeedLock);
    for (auto* analyser : { &inputAnalyser, &outputAnalyser })
    {
        if (*analyser != nullptr)
        {
            (*analyser)->stopThread (1000);
            analyser->reset();
        }
    }
}

bool PluginProcessor::getSpectrumPath (juce::Path& path, juce::Rectangle<int> bounds, bool input, float cornerRadius)
{
    path.clear();
    const juce::ScopedLock sl (analyserLock);
    if (auto* analyser = input ? inputAnalyser.get() : outputAnalyser.get())
        analyser->createPath (path, bounds.toFloat(), cornerRadius, gridFrequencies.front(), gridFrequencies.back(),
            -96.0, 12.0);
    return true;
}

bool PluginProcessor::hasAnalyser (bool input)
{
    const juce::ScopedLock sl (analyserLock);
    return (input ? inputAnalyser : outputAnalyser) != nullptr;
}

bool PluginProcessor::peekNewAnalyserData()
{
    const juce::ScopedLock sl (analyserLock);
    return (inputAnalyser != nullptr && inputAnalyser->hasNewData()) || (outputAnalyser != nullptr && outputAnalyser->hasNewData());
}

bool PluginProcessor::hasNewAnalyserData()
{
    const juce::ScopedLock sl (analyserLock);
    if (inputAnalyser != nullptr && inputAnalyser->testAndClearNewData())
        return true;
    if (outputAnalyser != nullptr)
        return outputAnalyser->testAndClearNewData();
    return false;
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("state");
    if (auto params = valueTreeState.copyState().createXml())
        root.addChildElement (params.release());

    auto* other = root.createNewChildElement ("otherState");
    other->setAttribute ("preset_uid", currentPresetUid);
    other->setAttribute ("wnd.x", editorSize.width);
    other->setAttribute ("wnd.y", editorSize.height);
    other->setAttribute ("ctrl.x", controlPanelPosition.x);
    other->setAttribute ("ctrl.y", controlPanelPosition.y);

    copyXmlToBinary (root, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // "VC2!", a little-endian text length that fits in the blob, the text.
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" as copyXmlToBinary writes it
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return;
    const auto textLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength == 0 || textLength > static_cast<juce::uint32> (sizeInBytes - 8))
        return;
    // JUCE's XML reader can run past the end of text with broken UTF-8 sequences.
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, static_cast<int> (textLength)))
        return;

    // Only a text the guard accepts reaches JUCE's XML reader; a refused state counts as
    // no state.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, static_cast<int> (textLength));
    if (! XmlTextGuard::isAcceptable (text))
    {
        juce::Logger::writeToLog ("The stored plug-in state is too large or nested too deeply to be read safely;"
                                  " it is ignored.");
        return;
    }

    const auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->hasTagName ("state"))
        return;

    undoManager.clearUndoHistory();

    auto* first = xml->getFirstChildElement();
    if (first != nullptr && first->hasTagName (valueTreeState.state.getType().toString()))
    {
        auto params = juce::ValueTree::fromXml (*first);
        sanitiseParameterState (params);
        valueTreeState.replaceState (params);
        orderParameterTree();
    }

    if (auto* other = first != nullptr ? first->getNextElement() : nullptr)
    {
        currentPresetUid = other->getStringAttribute ("preset_uid");

        // Sizes the editor can open at: both -1 (default size) or both within 1..10000.
        // (Read as doubles: JUCE's integer reading overflows on long digit strings.)
        double width = -1.0, height = -1.0;
        if (parseFiniteNumber (other->getStringAttribute ("wnd.x"), width) && parseFiniteNumber (other->getStringAttribute ("wnd.y"), height) && width >= 1.0 && height >= 1.0)
            editorSize = { static_cast<int> (juce::jmin (width, static_cast<double> (maxEditorDimension))),
                static_cast<int> (juce::jmin (height, static_cast<double> (maxEditorDimension))) };
        else
            editorSize = {};

        // The control panel's centre as fractions of the main panel.
        double fraction = 0.0;
        if (parseFiniteNumber (other->getStringAttribute ("ctrl.x"), fraction))
            controlPanelPosition.x = static_cast<float> (juce::jlimit (0.0, 1.0, fraction));
        if (parseFiniteNumber (other->getStringAttribute ("ctrl.y"), fraction))
            controlPanelPosition.y = static_cast<float> (juce::jlimit (0.0, 1.0, fraction));
    }

    undoManager.clearUndoHistory();
    updateParameterTable();
}

void PluginProcessor::sanitiseParameterState (juce::ValueTree& params) const
{
    // A value that is not a finite number is replaced by the parameter's present value,
    // the others are clamped to the parameter's range. A parameter the state does not
    // mention also keeps its value (the tree would otherwise reset it to its default).
    // Values are stored back as numbers, so JUCE never parses the stored text itself.
    juce::StringArray mentioned;
    for (int index = params.getNumChildren(); --index >= 0;)
    {
        auto child = params.getChild (index);
        const auto id = child.getProperty ("id").toString();
        auto* parameter = valueTreeState.getParameter (id);
        // The tree reads any child that has an "id", whatever its type: keep only the
        // last PARAM of each known parameter (the one the tree would use).
        if (! child.hasType ("PARAM") || parameter == nullptr || mentioned.contains (id))
        {
            params.removeChild (index, nullptr);
            continue;
        }

        mentioned.add (id);
        double value = 0.0;
        if (parseFiniteNumber (child.getProperty ("value"), value))
        {
            const auto range = parameter->getNormalisableRange().getRange();
            value = juce::jlimit (static_cast<double> (range.getStart()), static_cast<double> (range.getEnd()), value);
        }
        else
        {
            value = parameter->convertFrom0to1 (parameter->getValue());
        }
        child.setProperty ("value", value, nullptr);
    }

    for (auto* parameter : getParameters())
    {
        const auto id = parameterIdOf (parameter);
        if (id.isEmpty() || mentioned.contains (id))
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", static_cast<double> (ranged->convertFrom0to1 (ranged->getValue())), nullptr);
            params.appendChild (child, nullptr);
        }
    }
}

void PluginProcessor::orderParameterTree()
{
    // The tree lists its parameters in the processor's parameter order.
    auto& state = valueTreeState.state;
    int index = 0;
    for (auto* parameter : getParameters())
    {
        const auto id = parameterIdOf (parameter);
        if (id.isEmpty())
            continue;
        const auto child = state.getChildWithProperty ("id", id);
        if (! child.isValid())
            continue;
        const auto from = state.indexOf (child);
        if (from != index)
            state.moveChild (from, index, nullptr);
        ++index;
    }
}

void PluginProcessor::saveParametersToXml (juce::XmlElement& element)
{
    for (auto* parameter : getParameters())
    {
        const auto id = parameterIdOf (parameter);
        if (id.isNotEmpty())
            element.setAttribute (id, static_cast<double> (parameter->getValue()));
    }
}

void PluginProcessor::loadParametersFromXml (const juce::XmlElement& element)
{
    for (auto* parameter : getParameters())
    {
        const auto id = parameterIdOf (parameter);
        if (id.isEmpty())
            continue;

        double value = parameter->getValue();
        if (element.hasAttribute (id))
        {
            // A damaged preset must not put NaN or an out-of-range value into a parameter.
            if (! parseFiniteNumber (element.getStringAttribute (id), value))
                continue;
            value = juce::jlimit (0.0, 1.0, value);
        }
        parameter->setValueNotifyingHost (static_cast<float> (value));
    }
}

bool PluginProcessor::parametersMatchXml (const juce::XmlElement& element)
{
    for (auto* parameter : getParameters())
    {
        const auto id = parameterIdOf (parameter);
        if (id.isEmpty())
            continue;
        if (! element.hasAttribute (id))
            return false;
        if (! nearlyEqual (static_cast<float> (element.getDoubleAttribute (id)), parameter->getValue()))
            return false;
    }
    return true;
}

juce::XmlElement* PluginProcessor::getDefaultState()
{
    return &defaultState;
}

void PluginProcessor::openPluginSettings()
{
    const auto options = createSettingsOptions ("_plugin", ".cfg", false);
    setAsideUnreadableSettings (options);
    pluginProperties.setStorageParameters (options);
    pluginSettings = pluginProperties.getUserSettings();
}

} // namespace cmn
