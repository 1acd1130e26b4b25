/*
 * Looks entries up by id in the embedded table and turns them into bytes, images, SVG documents,
 * drawables or icon buttons. getResource underlies every decoding call: an entry whose stored and
 * uncompressed sizes match is copied as is, and any other is inflated as zlib. getImage and
 * getSvgXml decode those bytes, the drawable makers build on getSvgXml, and the button makers
 * build on getDrawable. An unknown id ends as false, -1, null, an invalid image or a button
 * without images.
 */
#include "look/BinResManager.h"

#include "look/PluginLookAndFeel.h"
#include "resources/EmbeddedResources.h"

#include <cmath>

namespace cmn
{

namespace
{
const juce::Colour iconColour { 0xff000000 };
}

int BinResManager::getStoredSize (int id)
{
    const auto* entry = hw::resources::findEmbeddedResource (id);
    // -1 cannot be a real size, so an unknown id is told apart from an empty entry.
    return entry != nullptr ? entry->storedSize : -1;
}

const void* BinResManager::getStoredData (int id)
{
    const auto* entry = hw::resources::findEmbeddedResource (id);
    return entry != nullptr ? entry->storedData : nullptr;
}

int BinResManager::getUncompressedSize (int id)
{
    const auto* entry = hw::resources::findEmbeddedResource (id);
    return entry != nullptr ? entry->uncompressedSize : -1;
}

bool BinResManager::getResource (int id, juce::MemoryBlock& out)
{
    const auto* entry = hw::resources::findEmbeddedResource (id);

    if (entry == nullptr)
        return false;

    // Matching sizes mark an uncompressed entry.
    if (entry->storedSize == entry->uncompressedSize)
    {
        out.replaceAll (entry->storedData, (size_t) entry->storedSize);
        return true;
    }

    // Sized exactly: a block reused after a larger entry must not keep that
    // entry's tail behind the inflated bytes.
    const auto expected = (size_t) entry->uncompressedSize;
    out.setSize (expected, false);

    juce::MemoryInputStream stored (entry->storedData, (size_t) entry->storedSize, false);
    juce::GZIPDecompressorInputStream inflater (&stored, false, juce::GZIPDecompressorInputStream::zlibFormat,
        (juce::int64) expected);
    // The inflater is told the expected length, and this single read must fill the whole block.
    const int read = inflater.read (out.getData(), (int) expected);

    // A failed or short read returns false with out cut to what arrived: 700 of 1000 expected
    // bytes leaves 700 bytes, and an error leaves none.
    if (read < 0 || (size_t) read != expected)
    {
        out.setSize ((size_t) juce::jmax (0, read), false);
        return false;
    }

    return true;
}

juce::Image BinResManager::getImage (int id)
{
    juce::MemoryBlock bytes;

    if (! getResource (id, bytes))
        return {};

    juce::MemoryInputStream stream (bytes, false);
    return juce::ImageFileFormat::loadFrom (stream);
}

std::unique_ptr<juce::XmlElement> BinResManager::getSvgXml (int id)
{
    juce::MemoryBlock bytes;

    if (! getResource (id, bytes))
        return nullptr;

    juce::XmlDocument document (bytes.toString());

    // The outer element alone is read first, so picture bytes are never parsed whole.
    auto outer = document.getDocumentElement (true);

    // A non-SVG entry, such as a PNG, stops here before the full parse.
    if (outer == nullptr || ! outer->hasTagName ("svg"))
        return nullptr;

    // The full parse can still fail or give another root, so the check is repeated.
    auto root = document.getDocumentElement();

    if (root == nullptr || ! root->hasTagName ("svg"))
        return nullptr;

    return root;
}

std::unique_ptr<juce::Drawable> BinResManager::getDrawable (int id)
{
    if (auto svg = getSvgXml (id))
        return juce::Drawable::createFromSVG (*svg);

    return nullptr;
}

std::unique_ptr<juce::Drawable> BinResManager::getSvgDrawable (int id, float opacity)
{
    auto svg = getSvgXml (id);

    if (svg == nullptr)
        return nullptr;

    juce::XmlElement copy (*svg);
    applyFillOpacity (copy, opacity);
    return juce::Drawable::createFromSVG (copy);
}

void BinResManager::applyFillOpacity (juce::XmlElement& svg, float opacity)
{
    if (opacity == 1.0f) // NaN compares unequal, so it is applied
        return;

    // Only the root's direct children get the attribute, and it overwrites any fill-opacity they
    // already have.
    for (auto* child : svg.getChildIterator())
        child->setAttribute ("fill-opacity", juce::String (opacity));
}

juce::DrawableButton* BinResManager::createDrawableButton (int id, juce::Colour normal, juce::Colour over,
    juce::Colour down, juce::Colour disabled,
    juce::Colour normalOn)
{
    // Made first, so that a failed icon lookup still returns a button, only without images.
    auto button = std::make_unique<juce::DrawableButton> (juce::String(), juce::DrawableButton::ImageFitted);
    auto normalImage = getDrawable (id);

    if (normalImage == nullptr)
        return button.release();

    // The copies are taken before any recolouring, so each state starts from the unaltered black
    // icon.
    auto overImage = normalImage->createCopy();
    auto downImage = normalImage->createCopy();
    auto disabledImage = normalImage->createCopy();
    auto normalOnImage = normalImage->createCopy();

    normalImage->replaceColour (iconColour, normal);
    overImage->replaceColour (iconColour, over);
    downImage->replaceColour (iconColour, down);
    disabledImage->replaceColour (iconColour, disabled);
    normalOnImage->replaceColour (iconColour, normalOn);

    // setImages copies the drawables; ours are released at the end of scope.
    button->setImages (normalImage.get(), overImage.get(), downImage.get(), disabledImage.get(),
        normalOnImage.get(), nullptr, nullptr, nullptr);
    return button.release();
}

juce::DrawableButton* BinResManager::createIconButton (int id)
{
    const auto* look = PluginLookAndFeel::getInstance();
    jassert (look != nullptr);

    // Normal and down use the dim text colour, and disabled uses it at half alpha. Hover uses the
    // full text colour and the toggled-on state the highlight colour.
    auto* button = createDrawableButton (id, look->dimTextColour, look->textColour, look->dimTextColour,
        look->dimTextColour.withAlpha (0.5f), look->highlightColour);
    // Not opaque, so the bar's background shows around the icon.
    button->setOpaque (false);
    return button;
}

} // namespace cmn
