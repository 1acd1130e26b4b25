#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace cmn
{

/**
    The one place that knows how the processor's state and a preset's values are written
    and read, with the checks a damaged or hostile file needs.

    The stored state is JUCE's binary XML: "VC2!", the text's length (32-bit little-endian),
    the UTF-8 text and a zero byte. The text is
        <state>
          <params> <PARAM id="..." value="plain value"/> ... </params>
          <otherState preset_uid="{...}" wnd.x="width" wnd.y="height" ctrl.x="0..1" ctrl.y="0..1"
                      preset_md5="32 lower-case hexadecimal digits"
                      preset_name="name" preset_file="/absolute/path.hw_preset"/>
        </state>
    "preset_md5" is written only when there is one; readers that do not know it ignore it, and
    a state without it reads as an unknown fingerprint. "preset_name" and "preset_file" (the
    current preset's name and file, so that it stays current when its file is missing at the
    next start) are written only while a preset file is current; a file that is no absolute
    path reads as none.
    A preset element holds one attribute per parameter identifier with its normalised value.

    Message thread (every function; nothing here is shared).
*/
class PluginStateFormat
{
public:
    static constexpr int maxEditorDimension = 10000; // pixels

    // The state besides the parameters.
    struct OtherState
    {
        juce::String presetUid;
        juce::String presetFingerprint; // of the current preset's file; empty: none or unknown
        juce::String presetName; // of the current preset; stored only with presetFile
        juce::String presetFile; // absolute path of the current preset's file; empty: none
        int editorWidth = -1; // -1 and -1: the editor's default size
        int editorHeight = -1;
        juce::Point<float> controlPanelPosition { 0.5f, 0.0f }; // fractions of the main panel
    };

    // What a stored state gave. Only the parts present and usable are set.
    struct Decoded
    {
        std::optional<juce::ValueTree> parameters; // the "params" tree, values checked (sanitiseParameters)
        bool hasOtherState = false;
        juce::String presetUid;
        juce::String presetFingerprint; // empty unless 32 hexadecimal digits were stored
        juce::String presetName; // empty unless stored with a file
        juce::String presetFile; // empty unless an absolute path was stored
        int editorWidth = -1, editorHeight = -1; // both -1 unless both are usable sizes
        std::optional<float> controlX, controlY;
        // What the state holds that this version cannot use, for the user: ids of unknown
        // parameters or of values that are not numbers, "<tag>" of other elements in the
        // parameter tree, of a first element that is not the parameter tree, and of elements
        // after the two the state consists of.
        juce::StringArray unusable;
        // Its parameters are unusable as a whole: its first element is not the parameter tree,
        // or the tree holds entries and none of them is a value of a known parameter.
        bool parametersUnusable = false;
    };

    // The state as the blob described above.
    static void encode (const juce::ValueTree& parameters, const OtherState& other, juce::MemoryBlock& destData);

    // A blob's contents, or nothing when it is not a state this program can read safely
    // (bad magic or length, broken UTF-8, XML the text guard refuses, another root). The
    // parameter tree counts only as the root's first child with parameterTreeType. A parameter
    // the state does not mention is not counted as unusable: an older version may have had
    // fewer parameters, and the parameter keeps its value.
    static std::optional<Decoded> decode (const void* data, int sizeInBytes, const juce::Identifier& parameterTreeType,
        const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // Makes a stored parameter tree safe to hand to the value tree: only the last PARAM of each
    // known parameter stays; a value that is not a finite number becomes the parameter's
    // present value, the others are clamped to its range; a parameter the tree does not
    // mention is added with its present value. Values are stored as numbers.
    static void sanitiseParameters (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // Preset elements: one attribute per parameter identifier with its normalised value.
    static void writePresetValues (juce::XmlElement& element, const juce::Array<juce::AudioProcessorParameter*>& parameters);
    // Sets (notifying the host) every parameter the element holds a finite value for,
    // clamped to 0..1; a parameter the element does not mention is set to its present value.
    static void readPresetValues (const juce::XmlElement& element, const juce::Array<juce::AudioProcessorParameter*>& parameters);
    // Whether the element holds every parameter at its present value (within float rounding).
    static bool presetValuesMatch (const juce::XmlElement& element, const juce::Array<juce::AudioProcessorParameter*>& parameters);

    // A number written by this program or by a user: the whole text must be a finite
    // decimal number; anything else ("nan", "inf", "abc", "") is refused.
    static bool parseFiniteNumber (const juce::var& text, double& result);

    // The identifier of a parameter with one, else empty.
    static juce::String parameterIdOf (const juce::AudioProcessorParameter* parameter);
};

} // namespace cmn
