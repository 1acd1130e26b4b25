/*
 * Declares the reducer's nine parameters, the plug-in factory and the processor that feeds each
 * audio block to one of the reducer's two modes. The constructor looks up every parameter's
 * smoothed entry once by id. processAudio hands up to two channel pointers to processChannels,
 * which picks "Easy" or "Adv" per block from the mode entry's target. Each mode copies its
 * entries' targets into a settings struct for the reducer, whose state carries over between
 * blocks. Editors come from one atomic function pointer shared by every instance.
 */
#include "processor/HushwaveProcessor.h"

#include <atomic>

namespace
{
// These ids are the only link between the layout and the constructor's look-ups, so both always
// name the same parameter.
const juce::String modeId { "mode" };
const juce::String thresholdId { "threshold" };
const juce::String autoId { "auto" };
const juce::String depthId { "depth" };
const juce::String attackId { "attack" };
const juce::String holdId { "hold" };
const juce::String decayId { "decay" };
const juce::String sensitivityId { "e_sens" };
const juce::String typeId { "e_type" };

// Value texts: the plain number as juce::String writes a float (50, 12.5),
// optionally followed by a unit.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name, float end,
    float defaultValue, const juce::String& label,
    const juce::String& unit)
{
    // A step of 1 snaps every value to a whole number, so attack runs 0..500 in 1 ms steps. A
    // default of 50 out of 100 is 0.5 normalised.
    const juce::NormalisableRange<float> range (0.0f, end, 1.0f);
    // getFloatValue reads the leading number and stops at the unit, so the text "12.5 ms" gives
    // 12.5.
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 0 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel (label)
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction ([unit] (float value, int) { return juce::String (value) + unit; })
            .withValueFromStringFunction ([] (const juce::String& text) { return text.getFloatValue(); }));
}

// On/off parameters: true exactly when the text contains the true word, case-sensitive.
std::unique_ptr<juce::AudioParameterBool> makeBool (const juce::String& id, const juce::String& name,
    const juce::String& trueText, const juce::String& falseText)
{
    // Every switch starts off. Parsing uses contains, so "Easy" and "Not Easy" both give true,
    // while "easy" gives false.
    return std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, 0 }, name, false,
        juce::AudioParameterBoolAttributes()
            .withLabel (name)
            .withCategory (juce::AudioProcessorParameter::genericParameter)
            .withStringFromValueFunction ([trueText, falseText] (bool value, int) { return value ? trueText : falseText; })
            .withValueFromStringFunction ([trueText] (const juce::String& text) { return text.contains (trueText); }));
}
} // namespace

void createPluginParameterLayout (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    // True means "Easy": processChannels runs Easy when the target exceeds 0.5. The default false
    // therefore starts a new instance in "Adv".
    layout.add (makeBool (modeId, "Mode", "Easy", "Adv"));
    layout.add (makeFloat (thresholdId, "Threshold", 100.0f, 50.0f, "Threshold dB", {}));
    layout.add (makeBool (autoId, "Auto", "Auto", "Manual"));
    layout.add (makeFloat (depthId, "Depth", 100.0f, 50.0f, "Depth", {}));
    layout.add (makeFloat (attackId, "Attack", 500.0f, 1.0f, "Attack ms", " ms"));
    layout.add (makeFloat (holdId, "Hold", 2000.0f, 5.0f, "Hold ms", " ms"));
    layout.add (makeFloat (decayId, "Decay", 2000.0f, 250.0f, "Decay ms", " ms"));
    layout.add (makeFloat (sensitivityId, "Sensitivity", 100.0f, 50.0f, "Sensitivity", {}));
    // "Hard" sets EasySettings::hard, which selects the steeper curve.
    layout.add (makeBool (typeId, "Type", "Hard", "Soft"));
}

juce::AudioProcessor* createPluginFilter()
{
    return new HushwaveProcessor();
}

//==============================================================================
HushwaveProcessor::HushwaveProcessor()
{
    // A missing id leaves its pointer null, and the audio thread dereferences these pointers
    // without a check.
    modeEntry = findSmoothedParameter (modeId);
    thresholdEntry = findSmoothedParameter (thresholdId);
    autoEntry = findSmoothedParameter (autoId);
    depthEntry = findSmoothedParameter (depthId);
    attackEntry = findSmoothedParameter (attackId);
    holdEntry = findSmoothedParameter (holdId);
    decayEntry = findSmoothedParameter (decayId);
    sensitivityEntry = findSmoothedParameter (sensitivityId);
    typeEntry = findSmoothedParameter (typeId);

    // All nine are added by createPluginParameterLayout above.
    jassert (modeEntry != nullptr && thresholdEntry != nullptr && autoEntry != nullptr && depthEntry != nullptr && attackEntry != nullptr && holdEntry != nullptr && decayEntry != nullptr && sensitivityEntry != nullptr && typeEntry != nullptr);
}

HushwaveProcessor::~HushwaveProcessor() = default;

namespace
{
// Atomic so that setEditorFactory on one thread and createEditor on another never race. Null until
// a factory is stored.
std::atomic<HushwaveProcessor::EditorFactory> editorFactory { nullptr };
} // namespace

void HushwaveProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

juce::AudioProcessorEditor* HushwaveProcessor::createEditor()
{
    auto* factory = editorFactory.load();
    // With no factory the host gets no editor at all.
    return factory != nullptr ? factory (*this) : nullptr;
}

void HushwaveProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    cmn::PluginProcessor::parameterChanged (parameterID, newValue);
}

void HushwaveProcessor::handleAsyncUpdate()
{
    cmn::PluginProcessor::handleAsyncUpdate();
}

void HushwaveProcessor::prepareProcessing (double, int) {}

void HushwaveProcessor::releaseProcessing() {}

void HushwaveProcessor::createFactoryPresets (const juce::File&) {}

void HushwaveProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int channels = buffer.getNumChannels();
    // Both pointers start null. A buffer with no channels makes the reducer return at once, one
    // channel takes the mono path, and channels past the second are never touched.
    Pair pair;
    if (channels >= 1)
        pair.left = buffer.getWritePointer (0);
    if (channels >= 2)
        pair.right = buffer.getWritePointer (1);

    // Input and output are the same memory: each mode reads a sample before it
    // writes the same index.
    processChannels (pair, pair, buffer.getNumSamples());
}

void HushwaveProcessor::processChannels (Pair input, Pair output, int numSamples) noexcept
{
    // A bool parameter's target is 0 or 1, so 0.5 splits the two cleanly.
    if (modeEntry->getTarget() > 0.5f)
        processEasy (input, output, numSamples);
    else
        processAdv (input, output, numSamples);
}

void HushwaveProcessor::processEasy (Pair input, Pair output, int numSamples) noexcept
{
    cmn::HushwaveReducer::EasySettings settings;
    // Normalised, so a sensitivity of 50 arrives as 0.5.
    settings.sensitivity = sensitivityEntry->getNormalisedTarget();
    settings.hard = typeEntry->getNormalisedTarget() > 0.5f;
    reducer.processEasy (settings, input, output, numSamples);
}

void HushwaveProcessor::processAdv (Pair input, Pair output, int numSamples) noexcept
{
    cmn::HushwaveReducer::AdvSettings settings;
    // Threshold and depth go in normalised. The reducer maps threshold 0.5 to 84 × 0.5 − 90 = −48
    // dB. The three times go in as plain milliseconds.
    settings.threshold = thresholdEntry->getNormalisedTarget();
    settings.depth = depthEntry->getNormalisedTarget();
    settings.automatic = autoEntry->getTarget() > 0.5f;
    settings.attackMs = attackEntry->getTarget();
    settings.holdMs = holdEntry->getTarget();
    settings.decayMs = decayEntry->getTarget();
    // Before a host has set a rate, JUCE reports 0, which would make every time
    // instant: use the rate the library assumes until it is prepared.
    const double sampleRate = getSampleRate();
    settings.sampleRate = static_cast<float> (sampleRate > 0.0 ? sampleRate : getPreparedSampleRate());
    // The reducer recomputes its coefficients only when a setting, the sample rate included,
    // differs bit for bit from the last block's.
    reducer.processAdv (settings, input, output, numSamples);
}
