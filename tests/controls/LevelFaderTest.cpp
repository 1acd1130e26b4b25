#include "controls/LevelFader.h"
#include "controls/VUMeter.h"
#include "look/PluginLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Slider = cmn::LevelFader::VolumeSlider;

// Peak of a block that measures `dB`.
juce::AudioBuffer<float> blockAt (float dB, int channels = 1)
{
    juce::AudioBuffer<float> buffer (channels, 64);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, 10, std::pow (10.0f, dB / 20.0f));
    return buffer;
}

// A fader attached to its own measurer, in an editor that is never shown: its timer never
// fires, so the test ticks it with updateLevels().
struct Fader : ::testing::Test
{
    Fader() { fader.setLevelMeasurer (measurer, 0); }

    void tick (float dB, int channels = 1)
    {
        measurer->measure (blockAt (dB, channels), 0, 64);
        fader.updateLevels();
    }

    juce::Component editor;
    juce::Render3DManager manager { editor };
    cmn::LevelMeasurer::Ptr measurer { new cmn::LevelMeasurer() };
    cmn::LevelFader fader { manager };
};

TEST (LevelRange, IdentityOnZeroToOneWithClamping)
{
    const auto range = cmn::LevelFader::getNormalisableRange<float>();
    EXPECT_EQ (range.convertTo0to1 (1.5f), 1.0f);
    EXPECT_EQ (range.convertTo0to1 (-0.2f), 0.0f);
    EXPECT_EQ (range.convertFrom0to1 (0.25f), 0.25f);
    EXPECT_EQ (range.snapToLegalValue (0.3f), 0.3f);
    EXPECT_EQ (cmn::LevelFader::getNormalisableRange<double>().convertTo0to1 (2.0), 1.0);
}

TEST (VolumeSlider, ValueTexts)
{
    Slider slider;
    const std::pair<double, const char*> cases[] = { { 1.0, "+6.0 dB" }, { 0.7408182, "0 dB" }, { 0.75, "+0.2 dB" },
        { 0.5, "-7.9 dB" }, { 0.004, "-inf" }, { 0.0, "-inf" } };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (slider.getTextFromValue (value), text) << value;
}

TEST (VolumeSlider, SnapsToTenthsOfADbAndExactlyToZeroDb)
{
    Slider slider;
    const auto drag = juce::Slider::absoluteDrag;
    EXPECT_EQ (slider.snapValue (0.745, drag), 0.740818202495575); // +0.11 dB
    EXPECT_EQ (slider.snapValue (0.736, drag), 0.740818202495575); // -0.13 dB
    EXPECT_EQ (slider.snapValue (0.004, drag), 0.0);
    EXPECT_EQ (slider.snapValue (-1.0, drag), 0.0);
    EXPECT_EQ (slider.snapValue (0.5, drag), static_cast<double> (std::exp ((-7.9f - 6.0f) * 0.05f)));
    EXPECT_EQ (slider.getValue(), 0.740818202495575) << "starts at 0 dB";
}

TEST (VolumeSlider, DoubleClickSetsZeroDb)
{
    Slider slider;
    slider.setValue (0.2);
    slider.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f,
        0.0f, 0.0f, 0.0f, &slider, &slider, juce::Time(), {}, juce::Time(), 2,
        false));
    EXPECT_EQ (slider.getValue(), 0.740818202495575);
}

TEST_F (Fader, FallsFromFullScaleToOnePercentIn152TicksThenToZero)
{
    tick (6.0f);
    EXPECT_NEAR (fader.getDisplayLevel (0), 1.0f, 1e-4f);
    EXPECT_EQ (fader.getClipLevel (0), 1.0f);

    for (int i = 1; i <= 151; ++i)
        fader.updateLevels();
    EXPECT_GT (fader.getDisplayLevel (0), 0.01f);
    fader.updateLevels(); // 152
    EXPECT_LT (fader.getDisplayLevel (0), 0.01f);
    EXPECT_GT (fader.getDisplayLevel (0), 0.0f);
    fader.updateLevels();
    EXPECT_EQ (fader.getDisplayLevel (0), 0.0f);
}

// A steady tone keeps the bar still instead of making it alternate between its level and
// 97 % of it; a louder level still shows at once and a softer one lets the bar fall.
TEST_F (Fader, SteadyToneHoldsTheBarStill)
{
    const auto zeroDb = std::exp (-0.3f);
    for (int i = 0; i < 10; ++i)
    {
        tick (0.0f);
        ASSERT_NEAR (fader.getDisplayLevel (0), zeroDb, 1e-5f) << "tick " << i;
    }
    tick (6.0f);
    EXPECT_NEAR (fader.getDisplayLevel (0), 1.0f, 1e-4f);
    tick (0.0f);
    EXPECT_NEAR (fader.getDisplayLevel (0), 0.97f, 1e-4f);
    EXPECT_NEAR (fader.getClipLevel (0), 0.97f, 1e-4f);
}

TEST_F (Fader, DetachingStopsAndClearsTheBars)
{
    tick (0.0f, 2);
    EXPECT_EQ (fader.numChannels.load(), 2);
    EXPECT_GT (fader.getDisplayLevel (1), 0.0f);
    fader.setLevelMeasurer (nullptr, 0);
    EXPECT_EQ (fader.getDisplayLevel (0), 0.0f);
    EXPECT_EQ (fader.getDisplayLevel (1), 0.0f);
    measurer->measure (blockAt (0.0f), 0, 64);
    EXPECT_EQ (fader.takeLevel (0), cmn::LevelMeasurer::nothingMeasured) << "no longer a client";
}

//==============================================================================
// The meter drawn by JUCE's software renderer: what the render thread draws through the
// vector engine, checked pixel by pixel on the cell grid.
struct MeterPicture : Fader
{
    static constexpr int width = 384, height = 110; // two pixels per 192nd of the bar

    juce::Image draw (int channels)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        fader.drawMeter (g, channels, { 0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height) });
        return image;
    }

    // Centre of cell k (0-based): each cell is 12 px, lit for its first 10.
    static int cellCentre (int k) { return 12 * k + 5; }
};

TEST_F (MeterPicture, ZeroDbLightsTwentyThreeCellsAndMostOfTheTwentyFourth)
{
    tick (0.0f);
    const auto image = draw (1);
    const juce::Colour green (59, 208, 12), yellow (255, 206, 1);
    const auto track = cmn::PluginLookAndFeel::getInstance()->barColour.brighter (0.25f);
    const auto y = height / 2;

    for (int k = 0; k < 19; ++k)
        EXPECT_EQ (image.getPixelAt (cellCentre (k), y), green) << k;
    for (int k = 19; k < 23; ++k)
        EXPECT_EQ (image.getPixelAt (cellCentre (k), y), yellow) << k;

    // 0.7408 x 384 - 1 = 283.5 px lit: the 24th cell (276..286) up to x 283.
    EXPECT_EQ (image.getPixelAt (12 * 23 + 6, y), yellow);
    EXPECT_EQ (image.getPixelAt (12 * 23 + 9, y), track);
    for (int k = 24; k < 32; ++k)
        EXPECT_EQ (image.getPixelAt (cellCentre (k), y), track) << k;
}

TEST_F (MeterPicture, SixDbLightsAllCellsAndTheClipLamp)
{
    tick (6.5f);
    const auto image = draw (1);
    const auto y = height / 2;
    for (int k = 25; k < 31; ++k)
        EXPECT_EQ (image.getPixelAt (cellCentre (k), y), juce::Colour (255, 63, 43)) << k;
    EXPECT_EQ (image.getPixelAt (cellCentre (31) - 2, y), juce::Colour (255, 63, 43));
    EXPECT_EQ (image.getPixelAt (width - 2, y), juce::Colour (0xffff0000)) << "clip lamp at the right end";
}

TEST_F (MeterPicture, TwoChannelsDrawTwoBarsOfAQuarterGapEach)
{
    tick (0.0f, 2);
    const auto image = draw (2);
    const auto green = juce::Colour (59, 208, 12);
    // h = 110: bars of h / 2.75 = 40 px with gaps of h / 11 = 10 px.
    for (const auto& [y, lit] : { std::pair { 9, false }, { 10, true }, { 49, true }, { 50, false }, { 59, false },
             { 60, true }, { 99, true }, { 100, false } })
        EXPECT_EQ (image.getPixelAt (cellCentre (0), y) == green, lit) << "row " << y;
}

TEST (VUMeterLayout, LabelStripThenBarsFromHalfAThumb)
{
    juce::Component editor;
    juce::Render3DManager manager { editor };
    cmn::VUMeter labelled (manager, "INP", juce::Colour (62, 130, 166));
    cmn::VUMeter unlabelled (manager, {}, juce::Colours::white);
    labelled.setBounds (0, 0, 300, 24);
    unlabelled.setBounds (0, 0, 300, 24);

    const auto labelWidth =
        juce::roundToInt (cmn::PluginLookAndFeel::getInstance()->boldFont.getStringWidthFloat ("INP") * 1.25f);
    auto area = labelled.getLocalBounds();
    EXPECT_EQ (labelled.getLabelArea (area), juce::Rectangle<int> (2, 0, labelWidth - 4, 24));
    EXPECT_EQ (area, juce::Rectangle<int> (labelWidth, 0, 300 - labelWidth, 24));
    EXPECT_EQ (labelled.volumeSlider->getBounds(), area);
    EXPECT_EQ (unlabelled.volumeSlider->getBounds(), unlabelled.getLocalBounds());

    // The 63 x 74 thumb picture at 24 px height; with the program's look (which the editor
    // sets), 0 puts its centre half a thumb from the left and 1 half a thumb from the right.
    unlabelled.volumeSlider->setLookAndFeel (cmn::PluginLookAndFeel::getInstance());
    const auto thumbWidth = 63.0f * 24.0f / 74.0f;
    EXPECT_NEAR (unlabelled.volumeSlider->getThumbWidth(), thumbWidth, 1e-4f);
    unlabelled.volumeSlider->setValue (0.0);
    EXPECT_NEAR (unlabelled.volumeSlider->getThumbBounds().getX(), 0.0f, 1.0f);
    unlabelled.volumeSlider->setValue (1.0);
    EXPECT_NEAR (unlabelled.volumeSlider->getThumbBounds().getRight(), 300.0f, 1.0f);
    unlabelled.volumeSlider->setLookAndFeel (nullptr);
}
} // namespace
