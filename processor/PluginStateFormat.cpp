#include "processor/PluginStateFormat.h"

#include "processor/XmlTextGuard.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace cmn
{

namespace
{
const juce::String stateTag { "state" };
const juce::String otherStateTag { "otherState" };
const juce::String parameterTag { "PARAM" };

// Equal within float rounding: the difference is below the smallest normal float or
// within one epsilon of the larger magnitude.
bool nearlyEqual (float a, float b) noexcept
{
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min() || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}

// The XML text of a blob, or empty when the blob is not one this program can read safely.
juce::String textOfBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!" as copyXmlToBinary writes it
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};
    const auto textLength = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (textLength == 0 || textLength > static_cast<juce::uint32> (sizeInBytes - 8))
        return {};
    // JUCE's XML reader can run past the end of text with broken UTF-8 sequences.
    const auto* text = static_cast<const char*> (data) + 8;
    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (textLength)))
        return {};
    return juce::String::fromUTF8 (text, static_cast<int> (textLength));
}

juce::RangedAudioParameter* rangedParameterOf (const juce::String& id, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
        if (PluginStateFormat::parameterIdOf (parameter) == id)
            return dynamic_cast<juce::RangedAudioParameter*> (parameter);
    return nullptr;
}

// Names the stored entries the parameters cannot take; all of them: the parameters are unusable.
void takeStockOfParameters (const juce::XmlElement& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters,
    PluginStateFormat::Decoded& decoded)
{
    int usable = 0;
    for (auto* child : tree.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        double value = 0.0;
        if (! child->hasTagName (parameterTag))
            decoded.unusable.add ("<" + child->getTagName() + ">");
        else if (id.isEmpty() || rangedParameterOf (id, parameters) == nullptr || ! PluginStateFormat::parseFiniteNumber (child->getStringAttribute ("value"), value))
            decoded.unusable.add (id.isEmpty() ? juce::String ("<" + parameterTag + "> without id") : id);
        else
            ++usable;
    }
    decoded.parametersUnusable = usable == 0 && tree.getNumChildElements() > 0;
}

void readOtherState (const juce::XmlElement& other, PluginStateFormat::Decoded& decoded)
{
    decoded.hasOtherState = true;
    decoded.presetUid = other.getStringAttribute ("preset_uid");
    if (const auto fingerprint = other.getStringAttribute ("preset_md5"); fingerprint.length() == 32 && fingerprint.containsOnly ("0123456789abcdef"))
        decoded.presetFingerprint = fingerprint;
    if (const auto file = other.getStringAttribute ("preset_file"); file.startsWithChar ('/'))
    {
        decoded.presetFile = file;
        decoded.presetName = other.getStringAttribute ("preset_name");
    }

    // Sizes the editor can open at: both -1 (default size) or both within 1..10000.
    // (Read as doubles: JUCE's integer reading overflows on long digit strings.)
    double width = -1.0, height = -1.0;
    if (PluginStateFormat::parseFiniteNumber (other.getStringAttribute ("wnd.x"), width) && PluginStateFormat::parseFiniteNumber (other.getStringAttribute ("wnd.y"), height) && width >= 1.0 && height >= 1.0)
    {
        constexpr auto largest = static_cast<double> (PluginStateFormat::maxEditorDimension);
        decoded.editorWidth = static_cast<int> (juce::jmin (width, largest));
        decoded.editorHeight = static_cast<int> (juce::jmin (height, largest));
    }

    // The control panel's centre as fractions of the main panel.
    double fraction = 0.0;
    if (PluginStateFormat::parseFiniteNumber (other.getStringAttribute ("ctrl.x"), fraction))
        decoded.controlX = static_cast<float> (juce::jlimit (0.0, 1.0, fraction));
    if (PluginStateFormat::parseFiniteNumber (other.getStringAttribute ("ctrl.y"), fraction))
        decoded.controlY = static_cast<float> (juce::jlimit (0.0, 1.0, fraction));
}
} // namespace

void PluginStateFormat::encode (const juce::ValueTree& parameters, const OtherState& other, juce::MemoryBlock& destData)
{
    juce::XmlElement root (stateTag);
    if (auto params = parameters.createXml())
        root.addChildElement (params.release());

    auto* element = root.createNewChildElement (otherStateTag);
    element->setAttribute ("preset_uid", other.presetUid);
    element->setAttribute ("wnd.x", other.editorWidth);
    element->setAttribute ("wnd.y", other.editorHeight);
    element->setAttribute ("ctrl.x", other.controlPanelPosition.x);
    element->setAttribute ("ctrl.y", other.controlPanelPosition.y);
    if (other.presetFingerprint.isNotEmpty())
        element->setAttribute ("preset_md5", other.presetFingerprint);
    if (other.presetFile.isNotEmpty())
    {
        element->setAttribute ("preset_name", other.presetName);
        element->setAttribute ("preset_file", other.presetFile);
    }

    juce::AudioProcessor::copyXmlToBinary (root, destData);
}

std::optional<PluginStateFormat::Decoded> PluginStateFormat::decode (const void* data, int sizeInBytes,
    const juce::Identifier& parameterTreeType, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    const auto text = textOfBlob (data, sizeInBytes);
    if (text.isEmpty())
        return {};

    // Only a text the guard accepts reaches JUCE's XML reader; a refused state counts as
    // no state.
    if (! XmlTextGuard::isAcceptable (text))
    {
        juce::Logger::writeToLog ("The stored plug-in state is too large or nested too deeply to be read safely;"
                                  " it is ignored.");
        return {};
    }

    const auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->hasTagName (stateTag))
        return {};

    Decoded decoded;
    auto* first = xml->getFirstChildElement();
    if (first != nullptr && first->hasTagName (parameterTreeType.toString()))
    {
        takeStockOfParameters (*first, parameters, decoded);
        auto tree = juce::ValueTree::fromXml (*first);
        sanitiseParameters (tree, parameters);
        decoded.parameters = std::move (tree);
    }
    else if (first != nullptr)
    {
        decoded.unusable.add ("<" + first->getTagName() + ">");
        decoded.parametersUnusable = true;
    }

    auto* other = first != nullptr ? first->getNextElement() : nullptr;
    if (other != nullptr)
        readOtherState (*other, decoded);

    // A state is the parameter tree and the other state; what follows is another version's.
    for (auto* more = other != nullptr ? other->getNextElement() : nullptr; more != nullptr; more = more->getNextElement())
        decoded.unusable.add ("<" + more->getTagName() + ">");

    return decoded;
}

void PluginStateFormat::sanitiseParameters (juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    // A parameter the state does not mention also keeps its value (the tree would
    // otherwise reset it to its default). Values are stored back as numbers, so JUCE
    // never parses the stored text itself.
    juce::StringArray mentioned;
    for (int index = tree.getNumChildren(); --index >= 0;)
    {
        auto child = tree.getChild (index);
        const auto id = child.getProperty ("id").toString();
        auto* parameter = id.isNotEmpty() ? rangedParameterOf (id, parameters) : nullptr;
        // The tree reads any child that has an "id", whatever its type: keep only the
        // last PARAM of each known parameter (the one the tree would use).
        if (! child.hasType (parameterTag) || parameter == nullptr || mentioned.contains (id))
        {
            tree.removeChild (index, nullptr);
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

    for (auto* parameter : parameters)
    {
        const auto id = parameterIdOf (parameter);
        if (id.isEmpty() || mentioned.contains (id))
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            juce::ValueTree child (parameterTag);
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", static_cast<double> (ranged->convertFrom0to1 (ranged->getValue())), nullptr);
            tree.appendChild (child, nullptr);
        }
    }
}

void PluginStateFormat::writePresetValues (juce::XmlElement& element, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
    {
        const auto id = parameterIdOf (parameter);
        if (id.isNotEmpty())
            element.setAttribute (id, static_cast<double> (parameter->getValue()));
    }
}

void PluginStateFormat::readPresetValues (const juce::XmlElement& element, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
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

bool PluginStateFormat::presetValuesMatch (const juce::XmlElement& element, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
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

bool PluginStateFormat::parseFiniteNumber (const juce::var& text, double& result)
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

juce::String PluginStateFormat::parameterIdOf (const juce::AudioProcessorParameter* parameter)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter))
        return withId->paramID;
    return {};
}

} // namespace cmn
