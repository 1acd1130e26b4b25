/*
 * Ties the parameter table, the gatherer, the measurers and the analysers to JUCE's processor.
 * Parameter changes flow from listener flags through the asynchronous update into ramp targets,
 * and prepareToPlay hands the ramps to the audio thread. Each host block is split into chunks that
 * fit the gatherer. Each chunk gets the input gain ramp, the product's processing, a crossfade
 * with the dry signal while the bypass changes, and the output gain ramp, then goes on to the
 * meters and analysers. Saving and restoring the state go through PluginStateFormat.
 */
#include "processor/PluginProcessor.h"

#include "processor/PluginStateFormat.h"
#include "processor/SettingsOptions.h"

#include <cmath>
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

std::unique_ptr<juce::AudioParameterFloat> makeLevelParameter (const juce::String& id, const juce::String& name,
    juce::AudioProcessorParameter::Category category)
{
    // Linear 0..1, no step; JUCE's range clamps every conversion to 0..1.
    const juce::NormalisableRange<float> range (0.0f, 1.0f);
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range, defaultLevel,
        juce::AudioParameterFloatAttributes().withCategory (category));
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
    // Opened before the parameter loop, so pluginSettings is set from here on;
    // getPluginSettingsFile() is null only before this call.
    openPluginSettings();

    // Each child of the state tree with an id is a parameter: it gets a listener and a table
    // entry, and parameterChanged flags it so that the asynchronous update publishes its first
    // target.
    for (const auto& child : valueTreeState.state)
    {
        const auto id = child.getProperty ("id").toString();
        if (id.isEmpty())
            continue;

        valueTreeState.addParameterListener (id, this);
        smoothedParameters.add (id, valueTreeState.getRawParameterValue (id), valueTreeState.getParameter (id));
        parameterChanged (id, 0.0f);
    }

    // Looked up once here so that processChunk never compares strings; each stays null if the
    // layout has no such identifier.
    inLevelEntry = smoothedParameters.find (inLevelId);
    outLevelEntry = smoothedParameters.find (outLevelId);
    bypassValue = valueTreeState.getRawParameterValue (bypassId);

    saveParametersToXml (defaultState);
}

PluginProcessor::~PluginProcessor()
{
    // A pending asynchronous update is cancelled before the members it uses go away.
    cancelPendingUpdate();
    releaseAnalysers();

    // Stored also when nothing changed while no file exists, so the file is there for the
    // editor's keys.
    pluginSettings = nullptr;
    pluginProperties.reset();

    for (const auto& id : smoothedParameters.getIdentifiers())
        valueTreeState.removeParameterListener (id, this);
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
    // The negated test also catches NaN: zero, negative, NaN and infinite values all give minus
    // infinity. Example: defaultLevel exp(-0.3) gives 20 × (-0.3) + 6 = 0 dB, and 1.0 gives +6 dB.
    if (! (value > 0.0f) || ! std::isfinite (value))
        return -std::numeric_limits<float>::infinity();
    return 20.0f * std::log (value) + 6.0f;
}

float PluginProcessor::levelToGain (float value) noexcept
{
    const auto db = levelToDecibels (value);
    // Minus 100 dB or below, minus infinity included, is silence: values up to exp(-5.3), about
    // 0.005. Otherwise 0 dB gives gain 1 and +6 dB about 2.0.
    if (db <= -100.0f)
        return 0.0f;
    return std::pow (10.0f, db * 0.05f);
}

float PluginProcessor::getSmoothedTarget (const juce::String& parameterID, float value)
{
    // Only the two level parameters go through the level law; the bypass and the product's
    // parameters ramp over their plain values unless a product overrides this.
    if (parameterID == inLevelId || parameterID == outLevelId)
        return levelToGain (value);
    return value;
}

void PluginProcessor::parameterUpdated (const juce::String&)
{
}

const PluginProcessor::SmoothedParameter* PluginProcessor::findSmoothedParameter (const juce::String& parameterID) const
{
    return smoothedParameters.find (parameterID);
}

juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    for (auto* parameter : getParameters())
        if (PluginStateFormat::parameterIdOf (parameter) == bypassId)
            return parameter;
    return nullptr;
}

//==============================================================================
void PluginProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Unknown identifiers return false and trigger nothing; repeated changes before the update
    // only set the same flag again.
    if (smoothedParameters.flag (parameterID))
        triggerAsyncUpdate();
}

void PluginProcessor::handleAsyncUpdate()
{
    // Only flagged entries. Each flag is cleared before its update, so a change that arrives
    // during the update flags the entry again.
    smoothedParameters.forEachChanged (false, [this] (const juce::String& id, SmoothedParameter& entry) {
        setEntryTarget (id, entry);
    });
}

void PluginProcessor::updateParameterTable()
{
    // The pending update is cancelled because every entry, flagged or not, is published here and
    // all flags are cleared.
    cancelPendingUpdate();
    smoothedParameters.forEachChanged (true, [this] (const juce::String& id, SmoothedParameter& entry) {
        setEntryTarget (id, entry);
    });
}

void PluginProcessor::setEntryTarget (const juce::String& parameterID, SmoothedParameter& entry)
{
    // The present raw value is read rather than the value passed to parameterChanged, so a run of
    // changes publishes only the latest.
    const auto value = entry.getRawValue();
    smoothedParameters.publish (entry, value, getSmoothedTarget (parameterID, value));
    parameterUpdated (parameterID);
}

//==============================================================================
void PluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Stopped first: while playing is false, publish() moves the ramps itself, so
    // updateParameterTable below reaches them before audio starts.
    smoothedParameters.stop();

    preparedBlockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    // The block size is at least 1; a zero, negative, NaN or infinite rate falls back to 44100 Hz.
    preparedSampleRate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;

    inputLevelMeasurer->reset();
    outputLevelMeasurer->reset();

    updateAnalysers (true);

    // Restored or changed values may still wait for the asynchronous update:
    // take them now, so the first block already plays at the right gains.
    updateParameterTable();

    bypassMix.reset (preparedSampleRate, bypassRampSeconds);
    bypassMix.setCurrentAndTargetValue (0.0f);

    gatherer.prepare (juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()), preparedBlockSize);

    prepareProcessing (preparedSampleRate, preparedBlockSize);
    // Last: from here on the audio thread owns the ramps.
    smoothedParameters.prepare (preparedSampleRate, parameterRampSeconds);
}

void PluginProcessor::releaseResources()
{
    releaseProcessing();
    smoothedParameters.stop();

    // Measurers and analysers stay: an open editor keeps its meters and spectra
    // across a device restart; the analysers go with the editor or the processor.
    inputLevelMeasurer->reset();
    outputLevelMeasurer->reset();
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    // Mono or stereo, with the input matching the output: mono in and stereo out is refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Host bypass takes the normal path, where the bypass parameter's value drives the crossfade.
    processBlock (buffer, midi);
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputs = getTotalNumInputChannels();
    // Output channels beyond the inputs are cleared, up to the number of channels the buffer
    // actually has.
    for (auto channel = numInputs; channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Not prepared (nowhere to gather yet): leave the block as it is rather than loop or allocate.
    if (! gatherer.isPrepared())
        return;

    smoothedParameters.takeOverTargets();

    const auto maxChunk = gatherer.getMaxBlockSize();
    if (numSamples <= maxChunk)
    {
        processChunk (buffer, midi);
        return;
    }

    // A host block longer than announced: run it in pieces that fit the gatherer
    // rather than allocating on this thread.
    for (int start = 0; start < numSamples; start += maxChunk)
    {
        // Each piece refers to the host's channel memory from start on, without copying. Example:
        // with a gatherer size of 512, a 1300-sample block runs as pieces of 512, 512 and 276.
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
            juce::jmin (maxChunk, numSamples - start));
        processChunk (piece, midi);
    }
}

void PluginProcessor::processChunk (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();

    // Input gain comes before the dry signal is gathered, so the dry signal, the input meter and
    // the bypassed sound all carry it.
    if (inLevelEntry != nullptr)
        inLevelEntry->ramp.applyGain (buffer, numSamples);

    const auto* const* dry = gatherer.gatherDry (buffer, getTotalNumInputChannels());

    const auto bypassed = bypassValue != nullptr && bypassValue->load() > 0.5f;
    bypassMix.setTargetValue (bypassed ? 0.0f : 1.0f);

    // The mix runs from 0 (dry) to 1 (processed) and is read before the fade steps. The product is
    // skipped only while the mix is fully dry; at a fade-in's first chunk the value is still 0, so
    // that chunk stays dry.
    if (bypassMix.getCurrentValue() > 0.0f)
        processAudio (buffer, midi);

    // Only during a fade is each sample blended as dry × (1 − w) + processed × w. At rest the
    // buffer already holds all processed (1) or all dry (0).
    if (bypassMix.isSmoothing())
    {
        const auto numChannels = juce::jmin (buffer.getNumChannels(), gatherer.getNumChannels());
        auto* const* out = buffer.getArrayOfWritePointers();
        for (int i = 0; i < numSamples; ++i)
        {
            const auto w = bypassMix.getNextValue();
            for (int channel = 0; channel < numChannels; ++channel)
                out[channel][i] = dry[channel][i] * (1.0f - w) + out[channel][i] * w;
        }
    }

    if (outLevelEntry != nullptr)
        outLevelEntry->ramp.applyGain (buffer, numSamples);

    // The gathered signals go on only when gatherProcessed returns true, so the meters and
    // analysers see gathered lengths rather than each host chunk.
    if (gatherer.gatherProcessed (buffer))
        handOverGathered();
}

void PluginProcessor::handOverGathered() noexcept
{
    // A measurer keeps a result it could not hand over for its next call; startOver empties the
    // gatherer for the next gathering.
    const auto dry = gatherer.getDry();
    const auto processed = gatherer.getProcessed();
    inputLevelMeasurer->accumulate (dry, dry.getNumSamples());
    outputLevelMeasurer->accumulate (processed, processed.getNumSamples());
    analysers.feed (dry, processed);
    gatherer.startOver();
}

//==============================================================================
void PluginProcessor::updateAnalysers (bool prepareOnly)
{
    // prepareOnly true, from prepareToPlay, prepares the analysers at the prepared rate and block
    // size without creating them.
    analysers.update (getAnalyserFlags(), ! prepareOnly, preparedSampleRate, preparedBlockSize);
}

void PluginProcessor::releaseAnalysers()
{
    analysers.release();
}

bool PluginProcessor::getSpectrumPath (juce::Path& path, juce::Rectangle<int> bounds, bool input, float cornerRadius)
{
    // The spectrum spans the first to the last grid frequency, 20 Hz to 20 kHz with the default
    // grid, and -96 to +12 dB; the result is always true.
    analysers.getSpectrumPath (path, bounds, input, cornerRadius, gridFrequencies.front(), gridFrequencies.back(),
        -96.0, 12.0);
    return true;
}

bool PluginProcessor::hasAnalyser (bool input)
{
    return analysers.exists (input);
}

bool PluginProcessor::peekNewAnalyserData()
{
    return analysers.peekNewData();
}

bool PluginProcessor::hasNewAnalyserData()
{
    return analysers.hasNewData();
}

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    PluginStateFormat::OtherState other;
    other.presetUid = currentPresetUid;
    other.presetFingerprint = currentPresetFingerprint;
    // The name and file go into the state only when a preset file is set; the default preset
    // stores only its uid and fingerprint.
    if (currentPresetFile != juce::File())
    {
        other.presetName = currentPresetName;
        other.presetFile = currentPresetFile.getFullPathName();
    }
    other.editorWidth = editorSize.width;
    other.editorHeight = editorSize.height;
    other.controlPanelPosition = controlPanelPosition;
    PluginStateFormat::encode (valueTreeState.copyState(), other, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that does not decode leaves the processor untouched, undo history included.
    const auto decoded = PluginStateFormat::decode (data, sizeInBytes, valueTreeState.state.getType(), getParameters());
    if (! decoded.has_value())
        return;

    // Cleared both before and after the replacement, so neither the old edits nor steps recorded
    // during it stay in the history.
    undoManager.clearUndoHistory();

    if (decoded->parameters.has_value())
    {
        valueTreeState.replaceState (*decoded->parameters);
        // The replaced tree may list its parameters in another order; this restores the parameter
        // order.
        orderParameterTree();
    }

    if (decoded->hasOtherState)
    {
        currentPresetUid = decoded->presetUid;
        currentPresetFingerprint = decoded->presetFingerprint;
        currentPresetName = decoded->presetName;
        currentPresetFile = decoded->presetFile.isNotEmpty() ? juce::File (decoded->presetFile) : juce::File();
        editorSize = { decoded->editorWidth, decoded->editorHeight };
        if (decoded->controlX.has_value())
            controlPanelPosition.x = *decoded->controlX;
        if (decoded->controlY.has_value())
            controlPanelPosition.y = *decoded->controlY;
    }

    undoManager.clearUndoHistory();
    updateParameterTable();
}

void PluginProcessor::orderParameterTree()
{
    // The tree lists its parameters in the processor's parameter order.
    auto& state = valueTreeState.state;
    // index counts the parameters placed so far; those without an identifier or a tree child are
    // skipped and do not advance it. Example: tree [b, a] with parameters a, b moves a from 1 to
    // 0. The moves are not recorded for undo.
    int index = 0;
    for (auto* parameter : getParameters())
    {
        const auto id = PluginStateFormat::parameterIdOf (parameter);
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
    PluginStateFormat::writePresetValues (element, getParameters());
}

void PluginProcessor::loadParametersFromXml (const juce::XmlElement& element)
{
    PluginStateFormat::readPresetValues (element, getParameters());
}

bool PluginProcessor::parametersMatchXml (const juce::XmlElement& element)
{
    return PluginStateFormat::presetValuesMatch (element, getParameters());
}

juce::XmlElement* PluginProcessor::getDefaultState()
{
    return &defaultState;
}

void PluginProcessor::openPluginSettings()
{
    const auto options = pluginSettingsOptions();
    // Unreadable settings are set aside before the file is opened; pluginSettings then points into
    // the file object that pluginProperties owns.
    setAsideUnreadableSettings (options);
    pluginProperties = std::make_unique<SettingsFile> (options);
    pluginSettings = &pluginProperties->getProperties();
}

} // namespace cmn
