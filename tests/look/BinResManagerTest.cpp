/*
 * Tests cmn::BinResManager's embedded resources. The checks cover the kind, size and storage of
 * each id the program uses, failure values for unknown ids, reuse of an output block, the colours
 * the icons name, how fill opacity is applied, opacity drawables, drawable buttons for pictures,
 * and the icon button's colours in each state. PNG entries are stored unchanged, while SVG entries
 * are zlib streams that getResource inflates. getImage answers only for PNGs and getDrawable and
 * getSvgXml only for SVGs, so each accessor is checked against both kinds.
 */
#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Chooses which set of checks a resource gets.
enum class Kind
{
    png,
    svg
};

struct ResourceCase
{
    int id;
    Kind kind;
    int width; // PNG pixels, or the SVG view box's width and height
    int height;
};

// Every resource the program uses, with the kind and size its users rely on.
const ResourceCase resources[] = {
    { 1, Kind::png, 2139, 529 },
    { 2, Kind::png, 512, 512 },
    { 3, Kind::png, 55, 118 },
    { 4, Kind::png, 55, 112 },
    { 5, Kind::png, 35, 140 },
    { 6, Kind::png, 248, 116 },
    { 7, Kind::png, 133, 16891 },
    { 8, Kind::png, 137, 27264 },
    { 9, Kind::png, 100, 480 },
    { 10, Kind::png, 133, 16891 },
    { 64003, Kind::png, 63, 74 },
    { 64013, Kind::png, 134, 128 },
    { 64031, Kind::png, 728, 90 },
    { 64032, Kind::png, 728, 90 },
    { 64033, Kind::png, 728, 90 },
    { 64002, Kind::svg, 512, 512 },
    { 64012, Kind::svg, 512, 512 },
    { 64017, Kind::svg, 10240, 10240 },
    { 64019, Kind::svg, 100, 100 },
    { 64020, Kind::svg, 512, 512 },
    { 64022, Kind::svg, 10240, 10240 },
    { 64023, Kind::svg, 10240, 10240 },
    { 64027, Kind::svg, 10240, 10240 },
    { 64028, Kind::svg, 10240, 10240 },
    { 64029, Kind::svg, 10240, 10240 },
    { 64030, Kind::svg, 10240, 10240 },
};

// Every SVG id in resources except 64002; these are checked for naming only black.
const int iconIds[] = { 64012, 64017, 64019, 64020, 64022, 64023, 64027, 64028, 64029, 64030 };

// One test instance per entry in resources.
class ResourceTest : public ::testing::TestWithParam<ResourceCase>
{
};

TEST_P (ResourceTest, HasItsKindSizeAndStorage)
{
    const auto& c = GetParam();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cmn::BinResManager::getResource (c.id, bytes));
    // For both kinds the returned block is exactly the uncompressed size.
    EXPECT_EQ ((int) bytes.getSize(), cmn::BinResManager::getUncompressedSize (c.id));

    const auto* stored = static_cast<const juce::uint8*> (cmn::BinResManager::getStoredData (c.id));
    const int storedSize = cmn::BinResManager::getStoredSize (c.id);
    ASSERT_NE (stored, nullptr);

    if (c.kind == Kind::png)
    {
        // Pictures are stored as they are: the stored bytes are the PNG.
        EXPECT_EQ (storedSize, (int) bytes.getSize());
        EXPECT_TRUE (bytes.matches (stored, (size_t) storedSize));
        // Bytes 1 to 3 of a PNG signature spell PNG.
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) stored + 1, 3), "PNG");

        const auto image = cmn::BinResManager::getImage (c.id);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        // A picture yields no drawable and no SVG XML.
        EXPECT_EQ (cmn::BinResManager::getDrawable (c.id), nullptr);
        EXPECT_EQ (cmn::BinResManager::getSvgXml (c.id), nullptr);
    }
    else
    {
        // Icons are one zlib stream written with the header 0x78 0x5E; the
        // inflated bytes, never the stream, come back.
        EXPECT_NE (storedSize, (int) bytes.getSize());
        EXPECT_EQ (stored[0], 0x78);
        EXPECT_EQ (stored[1], 0x5e);
        EXPECT_TRUE (bytes.toString().startsWith ("<svg"));

        const auto svg = cmn::BinResManager::getSvgXml (c.id);
        ASSERT_NE (svg, nullptr);
        EXPECT_EQ (svg->getStringAttribute ("viewBox"),
            "0 0 " + juce::String (c.width) + " " + juce::String (c.height));
        EXPECT_NE (cmn::BinResManager::getDrawable (c.id), nullptr);
        // An icon is not loaded as a bitmap image.
        EXPECT_FALSE (cmn::BinResManager::getImage (c.id).isValid());
    }
}

INSTANTIATE_TEST_SUITE_P (EveryUsedId, ResourceTest, ::testing::ValuesIn (resources),
    [] (const auto& testInfo) { return "id" + std::to_string (testInfo.param.id); });

TEST (BinResManager, UnknownIdsGiveTheFailureValues)
{
    // Ids just outside the used ranges: 0 and -1, 11 after the last picture, 64001 before the
    // first high id, and 64036 past the last.
    for (const int id : { 0, 11, 64036, -1, 64001 })
    {
        SCOPED_TRACE (id);
        // Filled in advance so the test can show a failed lookup leaves the caller's block as it
        // was.
        juce::MemoryBlock untouched ("keep", 4);
        EXPECT_FALSE (cmn::BinResManager::getResource (id, untouched));
        EXPECT_TRUE (untouched.matches ("keep", 4));
        EXPECT_EQ (cmn::BinResManager::getStoredSize (id), -1);
        EXPECT_EQ (cmn::BinResManager::getStoredData (id), nullptr);
        EXPECT_FALSE (cmn::BinResManager::getImage (id).isValid());
        EXPECT_EQ (cmn::BinResManager::getDrawable (id), nullptr);
        EXPECT_EQ (cmn::BinResManager::getSvgDrawable (id, 1.0f), nullptr);

        // createIconButton still returns a button for an unknown id, just with no image. The
        // unique_ptr owns it here.
        std::unique_ptr<juce::DrawableButton> button (cmn::BinResManager::createIconButton (id));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getNormalImage(), nullptr);
    }
}

TEST (BinResManager, ReusedBlockHoldsExactlyTheSmallerEntry)
{
    juce::MemoryBlock fresh;
    ASSERT_TRUE (cmn::BinResManager::getResource (64020, fresh));

    // A block that held the large background first must not keep its tail.
    juce::MemoryBlock reused;
    ASSERT_TRUE (cmn::BinResManager::getResource (1, reused));
    ASSERT_TRUE (cmn::BinResManager::getResource (64020, reused));
    // Equality covers the size too, so none of the larger picture's bytes may trail the SVG text.
    EXPECT_EQ (reused, fresh);
    EXPECT_TRUE (reused.toString().trimEnd().endsWith ("</svg>"));

    // And the other way round: a compressed entry, then a stored one.
    ASSERT_TRUE (cmn::BinResManager::getResource (64003, reused));
    // After an SVG, a stored PNG entry still comes back at exactly its stored size.
    EXPECT_EQ ((int) reused.getSize(), cmn::BinResManager::getStoredSize (64003));
}

TEST (BinResManager, IconsUseOnlyBlack)
{
    for (const int id : iconIds)
    {
        SCOPED_TRACE (id);
        const auto text = [id] {
            juce::MemoryBlock b;
            cmn::BinResManager::getResource (id, b);
            return b.toString();
        }();

        // Any colour given is black; nothing else is named.
        for (const auto* attribute : { "fill=\"#", "stroke=\"#", "stop-color" })
        {
            // Searching again from at + 1 visits every occurrence of the attribute in the text.
            for (int at = text.indexOf (attribute); at >= 0; at = text.indexOf (at + 1, attribute))
            {
                // Takes the text between the first pair of quotes after the match, for example the
                // colour in stop-color="...".
                const auto value = text.substring (at).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
                EXPECT_EQ (value, "#000000") << attribute;
            }
        }
    }
}

TEST (BinResManager, OpacityGoesOnTheRootsDirectChildrenOnly)
{
    juce::XmlElement svg ("svg");
    auto* group = svg.createNewChildElement ("g");
    auto* nested = group->createNewChildElement ("path");
    auto* path = svg.createNewChildElement ("path");

    // An opacity of 1.0 writes nothing at all.
    cmn::BinResManager::applyFillOpacity (svg, 1.0f);
    EXPECT_FALSE (group->hasAttribute ("fill-opacity"));
    EXPECT_FALSE (path->hasAttribute ("fill-opacity"));

    cmn::BinResManager::applyFillOpacity (svg, 0.5f);
    EXPECT_EQ (group->getStringAttribute ("fill-opacity"), "0.5");
    EXPECT_EQ (path->getStringAttribute ("fill-opacity"), "0.5");
    // At 0.5 only the root's direct children get the attribute; the root and deeper elements do
    // not.
    EXPECT_FALSE (nested->hasAttribute ("fill-opacity"));
    EXPECT_FALSE (svg.hasAttribute ("fill-opacity"));

    juce::XmlElement other ("svg");
    auto* child = other.createNewChildElement ("circle");
    // NaN is not handled like 1.0: the attribute is still written.
    cmn::BinResManager::applyFillOpacity (other, std::nanf (""));
    EXPECT_TRUE (child->hasAttribute ("fill-opacity"));
}

// Renders a drawable onto transparent pixels.
juce::Image render (const juce::Drawable& d, int size)
{
    // A software image, so pixels can be read directly after drawing.
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The drawable is fitted, centred, into the full square.
    d.drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

TEST (BinResManager, SvgDrawableWithOpacityPaintsAtThatAlpha)
{
    // At 64 px the outer ring of 64002 alone covers pixel (32, 2).
    const auto opaque = cmn::BinResManager::getSvgDrawable (64002, 1.0f);
    const auto half = cmn::BinResManager::getSvgDrawable (64002, 0.5f);
    ASSERT_NE (opaque, nullptr);
    ASSERT_NE (half, nullptr);

    const auto a = render (*opaque, 64).getPixelAt (32, 2);
    const auto b = render (*half, 64).getPixelAt (32, 2);
    EXPECT_EQ (a.getAlpha(), 255);
    // Half opacity should give alpha near 128; 8 levels of slack absorb antialiasing and rounding.
    EXPECT_NEAR (b.getAlpha(), 128, 8);
}

TEST (BinResManager, DrawableButtonOfAPictureShowsNothing)
{
    // Id 2 is a PNG, so the button gets no drawable. It keeps the ImageFitted style and an empty
    // name.
    std::unique_ptr<juce::DrawableButton> button (cmn::BinResManager::createDrawableButton (
        2, juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::grey, juce::Colours::white));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getNormalImage(), nullptr);
    EXPECT_EQ (button->getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_TRUE (button->getName().isEmpty());
}

//==============================================================================
// The icon button's pixels in each state. The menu icon's middle bar crosses
// the centre; the gap above it shows the face (or nothing) under the icon.
struct IconState
{
    const char* name;
    juce::Button::ButtonState state;
    bool toggled;
    bool enabled;
};

class IconButtonTest : public ::testing::TestWithParam<IconState>
{
};

juce::Colour pixelOf (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// Each channel may differ by up to 3 from the expected value, allowing for blending rounding.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << actual.toDisplayString (true).toStdString();
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true).toStdString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true).toStdString();
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true).toStdString();
}

TEST_P (IconButtonTest, ShowsThePaletteColourOfItsState)
{
    const auto& s = GetParam();
    auto* look = cmn::PluginLookAndFeel::getInstance();
    std::unique_ptr<juce::DrawableButton> button (cmn::BinResManager::createIconButton (64020));
    ASSERT_NE (button->getNormalImage(), nullptr);
    EXPECT_FALSE (button->isOpaque());

    // Colours come from the shared look-and-feel instance. It is reset to nullptr at the end,
    // before the button is destroyed.
    button->setLookAndFeel (look);
    button->setBounds (0, 0, 96, 96);
    button->setClickingTogglesState (true);
    button->setToggleState (s.toggled, juce::dontSendNotification);
    button->setEnabled (s.enabled);
    // Sets the over or down state directly, with no mouse involved.
    button->setState (s.state);

    juce::Image image (juce::Image::ARGB, 96, 96, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        button->paintEntireComponent (g, false);
    }

    juce::Colour icon, face;

    // The expected pairs are: disabled gives dim text at half alpha; hover gives text on the over
    // colour; press gives dim text on the down colour; toggled-on gives highlight on the down
    // colour; rest gives dim text. Where no face is set, face stays juce::Colour's default
    // transparent black.
    if (! s.enabled)
        icon = look->dimTextColour.withAlpha (0.5f);
    else if (s.state == juce::Button::buttonOver)
        icon = look->textColour, face = look->buttonOverColour;
    else if (s.state == juce::Button::buttonDown)
        icon = look->dimTextColour, face = look->buttonDownColour;
    else if (s.toggled)
        icon = look->highlightColour, face = look->buttonDownColour;
    else
        icon = look->dimTextColour;

    // (48, 48) lands on the menu icon's middle bar; (48, 36) lands in the gap above it, where only
    // the face shows.
    expectColourNear (pixelOf (image, 48, 48), icon);
    expectColourNear (pixelOf (image, 48, 36), face);
    button->setLookAndFeel (nullptr);
}

INSTANTIATE_TEST_SUITE_P (States, IconButtonTest,
    ::testing::Values (IconState { "rest", juce::Button::buttonNormal, false, true },
        IconState { "over", juce::Button::buttonOver, false, true },
        IconState { "down", juce::Button::buttonDown, false, true },
        IconState { "on", juce::Button::buttonNormal, true, true },
        IconState { "disabled", juce::Button::buttonNormal, false, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

} // namespace
