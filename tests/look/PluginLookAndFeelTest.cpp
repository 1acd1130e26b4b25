/*
 * Checks the plugin's look and feel in three ways. First, its constants: palette values,
 * overridden colour IDs, fonts and button heights. Second, the process-wide shared instance: one
 * object under a thread race, and no deletion at shutdown of an instance a component owns. Third,
 * rendering: each draw method paints into a blank image, and chosen pixels are read back and
 * compared with the look's colours, alphas or a default LookAndFeel_V4. Each rendering test builds
 * its own look and components, so tests share nothing but the shared instance.
 */
#include "look/PluginLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Look = cmn::PluginLookAndFeel;

// Compares each of the four 0–255 channels separately within tolerance, so a colour that is off by
// a step or two from anti-aliasing or colour arithmetic still passes; a failing channel prints
// both colours as ARGB hex.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto text = actual.toDisplayString (true).toStdString() + " vs " + expected.toDisplayString (true).toStdString();
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), tolerance) << text;
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << text;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << text;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << text;
}

// The image is ARGB, software-backed and cleared to alpha 0, so every pixel a draw call leaves
// alone reads as alpha 0, which the alpha-based checks below rely on.
juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

TEST (PluginLookAndFeel, PaletteValues)
{
    const Look look;
    // Each entry pairs a public colour member with the exact ARGB it must hold; these need an
    // exact match, unlike the rendered checks, which allow a tolerance.
    const std::pair<juce::Colour, juce::uint32> palette[] = {
        { look.frameColour, 0xff17212b },
        { look.frameOverColour, 0xff2c3847 },
        { look.backgroundColour, 0xff0e1621 },
        { look.panelColour, 0xff17212b },
        { look.headerColour, 0xff276899 },
        { look.outlineColour, 0xff484848 },
        { look.textColour, 0xfffcfcfc },
        { look.dimTextColour, 0xff708499 },
        { look.highlightColour, 0xff6ab2f2 },
        { look.buttonColour, 0xff1d2a39 },
        { look.buttonOverColour, 0xff233446 },
        { look.buttonDownColour, 0xff192532 },
        { look.buttonTextColour, 0xbffcfcfc },
        { look.menuColour, 0xff17212b },
        { look.menuOverColour, 0xff202b36 },
        { look.barColour, 0xff17212b },
    };

    for (const auto& [colour, argb] : palette)
        EXPECT_EQ (colour.getARGB(), argb) << std::hex << argb;

    // A default-constructed look already answers these colour IDs with palette members; no
    // component has to set them.
    EXPECT_EQ (look.findColour (juce::ListBox::backgroundColourId), look.menuColour);
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), look.backgroundColour);
    EXPECT_EQ (look.findColour (juce::ComboBox::textColourId), look.textColour);
    // Everything else keeps the dark scheme.
    EXPECT_EQ (look.findColour (juce::ScrollBar::thumbColourId),
        juce::LookAndFeel_V4().findColour (juce::ScrollBar::thumbColourId));
}

TEST (PluginLookAndFeel, FontsAndButtonHeight)
{
    Look look;
    EXPECT_FLOAT_EQ (look.font.getHeight(), 16.0f);
    EXPECT_FALSE (look.font.isBold());
    EXPECT_FLOAT_EQ (look.boldFont.getHeight(), 16.0f);
    EXPECT_TRUE (look.boldFont.isBold());
    // The button height comes from the 16 px font: 29, the same value alert windows use for their
    // buttons.
    EXPECT_EQ (look.getButtonHeight(), 29);
    EXPECT_EQ (look.getAlertWindowButtonHeight(), 29);
    EXPECT_TRUE (look.getAlertWindowFont().isBold());

    // 15.5 rounds to 16 (half to even) and 14.5 to 14.
    const std::pair<float, int> heights[] = { { 16.0f, 29 }, { 15.0f, 29 }, { 14.0f, 25 } };

    // The table straddles a rounding step: 16 and 15 both give 29 while 14 drops to 25, so any
    // change in how buttonHeightForFontHeight rounds shows up here.
    for (const auto& [fontHeight, buttonHeight] : heights)
        EXPECT_EQ (Look::buttonHeightForFontHeight (fontHeight), buttonHeight) << fontHeight;
}

// Sixteen threads call getInstance at the same moment; every thread must get the same pointer, and
// a later call from the test thread must still return it, so lazy creation happens once even under
// a race.
TEST (PluginLookAndFeel, OneSharedInstanceWhenManyThreadsAsk)
{
    constexpr int threads = 16;
    std::vector<Look*> seen (threads, nullptr);
    std::atomic<bool> go { false };
    std::vector<std::thread> pool;

    for (int i = 0; i < threads; ++i)
        pool.emplace_back ([&, i] {
            // Each thread spins until go is set, so the getInstance calls start together rather
            // than one after another as the threads are created.
            while (! go.load())
                std::this_thread::yield();

            seen[(size_t) i] = Look::getInstance();
        });

    go = true;

    for (auto& t : pool)
        t.join();

    // Stops here if creation failed, since an all-null result would otherwise pass the equality
    // loop below.
    ASSERT_NE (seen[0], nullptr);

    for (auto* look : seen)
        EXPECT_EQ (look, seen[0]);

    EXPECT_EQ (Look::getInstance(), seen[0]);
}

// A look owned by a component is deleted by its owner alone: shutdown must not
// delete it as well.
TEST (PluginLookAndFeelDeathTest, OwnedLookIsNotDeletedAtShutdown)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The body runs in a child process, because the threadsafe style re-runs the test binary, so
    // deleteAll cannot remove shared objects the rest of the suite uses. If shutdown deleted the
    // owned look, owned.reset() would delete it a second time and the child would not exit with
    // code 0.
    EXPECT_EXIT (
        {
            auto owned = std::make_unique<Look>();
            Look::getInstance();
            juce::DeletedAtShutdown::deleteAll();
            owned.reset();
            std::exit (Look::getInstance() != nullptr ? 0 : 1); // a new shared instance after deletion
        },
        ::testing::ExitedWithCode (0), "");
}

//==============================================================================
struct FaceCase
{
    const char* name;
    bool over, down, enabled;
};

class TextButtonFaceTest : public ::testing::TestWithParam<FaceCase>
{
};

// Paints each button state with red passed as the background colour and expects the look's own
// face colour at the centre, so the colour passed in must not reach the face.
TEST_P (TextButtonFaceTest, FaceColourOfTheState)
{
    const auto& c = GetParam();
    Look look;
    juce::TextButton button;
    button.setBounds (0, 0, 80, 30);
    button.setEnabled (c.enabled);

    auto image = blank (80, 30);
    {
        juce::Graphics g (image);
        look.drawButtonBackground (g, button, juce::Colours::red, c.over, c.down);
    }

    // Mirrors the face rule. Down wins over over. Then saturation is multiplied by 0.9, and alpha
    // by 0.5 when disabled. Last comes a contrasting step of 0.2 when down or 0.05 when over. For
    // example, the disabled case is buttonColour at reduced saturation and half alpha with no
    // contrast step.
    auto face = c.down ? look.buttonDownColour : (c.over ? look.buttonOverColour : look.buttonColour);
    face = face.withMultipliedSaturation (0.9f).withMultipliedAlpha (c.enabled ? 1.0f : 0.5f);

    if (c.down)
        face = face.contrasting (0.2f);
    else if (c.over)
        face = face.contrasting (0.05f);

    // The centre pixel (40, 15) is far from the outline, so it shows the face alone.
    expectColourNear (image.getPixelAt (40, 15), face);
    // The outline: half-alpha outline colour over the face at the edge.
    EXPECT_NE (image.getPixelAt (1, 15), image.getPixelAt (40, 15));
}

// The name generator returns each case's name field, so results read as
// States/TextButtonFaceTest.FaceColourOfTheState/over and so on.
INSTANTIATE_TEST_SUITE_P (States, TextButtonFaceTest,
    ::testing::Values (FaceCase { "rest", false, false, true }, FaceCase { "over", true, false, true },
        FaceCase { "down", true, true, true },
        FaceCase { "disabled", false, false, false }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Highest alpha inside the half-open rectangle; an empty area gives 0, which the tests read as
// nothing drawn there.
int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());

    return result;
}

TEST (PluginLookAndFeel, ButtonTextAtHalfAlphaWhenDisabled)
{
    Look look;
    juce::TextButton button ("MMMM");
    button.setBounds (0, 0, 100, 30);

    // Paints the same button, enabled or disabled, into a fresh image and returns its strongest
    // alpha, that is, the opacity of the densest text pixel.
    auto paintText = [&] (bool enabled) {
        button.setEnabled (enabled);
        auto image = blank (100, 30);
        juce::Graphics g (image);
        look.drawButtonText (g, button, false, false);
        return maxAlpha (image, image.getBounds());
    };

    const int enabledAlpha = paintText (true);
    const int disabledAlpha = paintText (false);
    EXPECT_NEAR (enabledAlpha, 191, 4); // buttonTextColour's own alpha, 0.75
    // Half of the enabled value: 0.75 × 255 ≈ 191, halved ≈ 96. Disabling therefore multiplies the
    // text colour's alpha by 0.5; setting it to 0.5 would give about 128, which falls outside the
    // ±4 margin.
    EXPECT_NEAR (disabledAlpha, 96, 4);
}

TEST (PluginLookAndFeel, ToggleTextStartsRightOfTheTickBox)
{
    Look look;
    juce::ToggleButton toggle ("MMMMMM");
    toggle.setBounds (0, 0, 160, 30);
    auto image = blank (160, 30);
    {
        juce::Graphics g (image);
        look.drawToggleButton (g, toggle, false, false);
    }

    // Tick box at x 4, 17.6 px wide; the text from 18 + 10 px on.
    EXPECT_GT (maxAlpha (image, { 4, 6, 17, 18 }), 0);
    // Columns 23 to 27 lie between the box's right edge (about 4 + 17.6) and the text start at 28;
    // they must stay fully transparent.
    EXPECT_EQ (maxAlpha (image, { 23, 0, 5, 30 }), 0);
    // Requires alpha above 100 rather than just above 0, so faint anti-aliasing alone cannot pass
    // for text.
    EXPECT_GT (maxAlpha (image, { 28, 0, 60, 30 }), 100);
}

TEST (PluginLookAndFeel, OpaqueDrawableButtonFaces)
{
    Look look;
    juce::DrawableButton button ("b", juce::DrawableButton::ImageFitted);
    button.setOpaque (true);
    button.setBounds (0, 0, 40, 40);

    // Sets the toggle state without notifications, paints, and returns the centre pixel, which
    // shows the face colour the opaque button fills.
    auto faceAt = [&] (bool over, bool down, bool toggled) {
        button.setToggleState (toggled, juce::dontSendNotification);
        auto image = blank (40, 40);
        juce::Graphics g (image);
        look.drawDrawableButton (g, button, over, down);
        return image.getPixelAt (20, 20);
    };

    expectColourNear (faceAt (false, false, false), look.buttonColour);
    expectColourNear (faceAt (true, false, false), look.buttonOverColour);
    // A toggled-on button and a pressed one share the down colour; hover alone gives the over
    // colour.
    expectColourNear (faceAt (false, false, true), look.buttonDownColour);
    expectColourNear (faceAt (false, true, false), look.buttonDownColour);
}

//==============================================================================
TEST (PluginLookAndFeel, TickedMenuItemShowsADot)
{
    Look look;
    auto image = blank (200, 24);
    {
        juce::Graphics g (image);
        // Arguments in JUCE's order: not a separator, active, not highlighted, ticked, no submenu,
        // empty text and shortcut, no icon and no text colour.
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, true, false, {}, {}, nullptr, nullptr);
    }

    // Icon column x 6..23; the dot is a circle about 7 px across centred at (14.5, 12).
    expectColourNear (image.getPixelAt (14, 12), look.textColour, 40);
    // These four points lie 8 px above, 8 px below and about 6.5 px to either side of the dot's
    // centre, all outside a dot about 7 px across, so each must stay transparent.
    EXPECT_EQ (image.getPixelAt (14, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (14, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (8, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (21, 12).getAlpha(), 0);
}

TEST (PluginLookAndFeel, HighlightedMenuItemAndInactiveOne)
{
    Look look;
    auto paint = [&] (bool active) {
        auto image = blank (200, 24);
        juce::Graphics g (image);
        // A highlighted item with text; the active flag decides between the highlight and
        // half-alpha text.
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, active, true, false, false, "MMMM", {}, nullptr, nullptr);
        return image;
    };

    const auto active = paint (true);
    // At x 190, right of the text, only the highlight fill remains: the over colour brightened by
    // 0.05.
    expectColourNear (active.getPixelAt (190, 12), look.menuOverColour.brighter (0.05f));

    // An inactive item is never highlighted and its text is at half alpha.
    const auto inactive = paint (false);
    EXPECT_EQ (inactive.getPixelAt (190, 12).getAlpha(), 0);
    // The strongest pixel is the text at about 128, half of textColour's full alpha.
    EXPECT_NEAR (maxAlpha (inactive, inactive.getBounds()), 128, 4);
}

TEST (PluginLookAndFeel, MenuBackgroundAndSeparator)
{
    Look look;
    auto image = blank (100, 40);
    {
        juce::Graphics g (image);
        look.drawPopupMenuBackground (g, 100, 40);
        // A separator item covering rows 20 to 29, painted over the background.
        look.drawPopupMenuItem (g, { 0, 20, 100, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }

    expectColourNear (image.getPixelAt (50, 10), look.menuColour);
    // Column 0 is the border: the text colour at a quarter alpha over the menu colour.
    expectColourNear (image.getPixelAt (0, 10), look.menuColour.overlaidWith (look.textColour.withAlpha (0.25f)));
    // The separator: row 20 + roundToInt (4.5) = 24, 4.5 rounding half to even.
    expectColourNear (image.getPixelAt (50, 24), look.menuColour.overlaidWith (look.textColour.withAlpha (0.3f)));
    // The separator line is inset from the side, so x 2 on its row still shows the plain
    // background.
    expectColourNear (image.getPixelAt (2, 24), look.menuColour);
}

TEST (PluginLookAndFeel, TooltipFaceOutlineAndPlacement)
{
    Look look;
    auto image = blank (120, 30);
    {
        juce::Graphics g (image);
        look.drawTooltip (g, "i", 120, 30);
    }

    expectColourNear (image.getPixelAt (10, 15), look.buttonDownColour);
    // The top edge carries the outline; the wide tolerance allows for anti-aliasing at the edge.
    expectColourNear (image.getPixelAt (60, 0), look.outlineColour, 60);

    // Near the bottom-right of the screen the tip opens above and left of the mouse.
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    // With the mouse at (1800, 1000) on a 1920 × 1080 screen, the tip must end at least 12 px left
    // of the mouse and 6 px above it, and stay on screen.
    const auto r = look.getTooltipBounds ("A tip", { 1800, 1000 }, screen);
    EXPECT_LE (r.getRight(), 1800 - 12);
    EXPECT_LE (r.getBottom(), 1000 - 6);
    EXPECT_TRUE (screen.contains (r));

    const auto topLeft = look.getTooltipBounds ("A tip", { 100, 100 }, screen);
    // Away from the edges the tip starts 24 px right of the mouse and 6 px below it: (100 + 24,
    // 100 + 6).
    EXPECT_EQ (topLeft.getX(), 124);
    EXPECT_EQ (topLeft.getY(), 106);
}

//==============================================================================
class NullProcessor : public juce::AudioProcessor
{
public:
    // An AudioProcessor whose overrides all do nothing, which is enough to construct an editor for
    // the combo box test.
    const juce::String getName() const override { return "null"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

class BareEditor : public juce::AudioProcessorEditor
{
public:
    // An editor with no content; it only serves as the ancestor that the combo box menu options
    // are expected to name.
    explicit BareEditor (juce::AudioProcessor& p)
        : AudioProcessorEditor (p)
    {
    }
};

TEST (PluginLookAndFeel, ComboMenuOpensInsideTheEditor)
{
    Look look;
    NullProcessor processor;
    BareEditor editor (processor);
    juce::Component holder;
    juce::ComboBox inside, outside;
    juce::Label label;
    editor.addAndMakeVisible (holder);
    holder.addAndMakeVisible (inside);

    // The combo sits two levels down, under holder, yet its menu is parented to the editor itself,
    // not to the direct parent.
    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (inside, label).getParentComponent(), &editor);
    // A combo with no editor ancestor gets no parent component, so its menu opens on the desktop.
    EXPECT_EQ (look.getOptionsForComboBoxPopupMenu (outside, label).getParentComponent(), nullptr);
    holder.removeChildComponent (&inside);
    editor.removeChildComponent (&holder);
}

TEST (PluginLookAndFeel, ThumbRadiusOfALevelFaderSlider)
{
    Look look;
    juce::Slider plain, fader;
    plain.setBounds (0, 0, 200, 37);
    fader.setBounds (0, 0, 200, 37);
    // These two properties give the thumb picture's width and height in pixels; sliders without
    // them keep the default radius.
    fader.getProperties().set (Look::thumbPictureWidthProperty, 63);
    fader.getProperties().set (Look::thumbPictureHeightProperty, 74);

    // Half of 63 px scaled by 37 / 74.
    EXPECT_EQ (look.getSliderThumbRadius (fader), 16);
    EXPECT_EQ (look.getSliderThumbRadius (plain), juce::LookAndFeel_V4().getSliderThumbRadius (plain));
}

} // namespace
