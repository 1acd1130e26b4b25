/*
 * Tests the editor's status bar through the EditorFixture. The checks cover its layout at 976 x
 * 30, where the editor puts it and the toolbar, the two VU meters' ties to the processor's level
 * measurers and the in_level and out_level parameters, and the bypass switch's tie to the bypass
 * parameter. A standalone StatusBarSwitch is also checked for showing the film-strip frame that
 * matches its toggle state. Host-side parameter changes reach the controls only after runPending,
 * so every such check runs it first.
 */
#include "EditorFixture.h"

#include "controls/VUMeter.h"
#include "editor/PluginEditor.h"
#include "editor/PluginStatusBar.h"
#include "editor/PluginToolbar.h"
#include "look/PluginLookAndFeel.h"

namespace
{
class PluginStatusBarTest : public hw::test::EditorFixture
{
protected:
    // The fixture's editor is a cmn::PluginEditor; the cast reaches its status bar.
    cmn::PluginStatusBar& statusBar() { return *static_cast<cmn::PluginEditor&> (*editor).getStatusBar(); }
};

TEST_F (PluginStatusBarTest, LayoutAt976By30)
{
    auto& bar = statusBar();
    bar.setBounds (0, 0, 976, 30);

    EXPECT_EQ (bar.getInputMeter().getBounds(), juce::Rectangle<int> (0, 0, 180, 30));
    // The meters are 180 wide at each end. The output meter spans 766..946, leaving 30 pixels on
    // the right.
    EXPECT_EQ (bar.getOutputMeter().getBounds(), juce::Rectangle<int> (766, 0, 180, 30));
    EXPECT_EQ (bar.getInputMeter().getLabel(), "INP");
    EXPECT_EQ (bar.getOutputMeter().getLabel(), "OUT");

    const auto& font = cmn::PluginLookAndFeel::getInstance()->font;
    auto& bypass = bar.getBypassSwitch();
    EXPECT_EQ (bypass.getButtonText(), "Bypass:");
    // The switch starts 30 past the input meter's end and is three label widths wide.
    EXPECT_EQ (bypass.getBounds(), juce::Rectangle<int> (210, 0, 3 * font.getStringWidth ("Bypass:"), 30));
}

TEST_F (PluginStatusBarTest, EditorPutsTheBarsAtTopAndBottom)
{
    auto& ed = static_cast<cmn::PluginEditor&> (*editor);
    ed.setSize (1100, 700);
    EXPECT_EQ (ed.getToolbar()->getBounds(), juce::Rectangle<int> (0, 0, 1100, 30));
    // The status bar fills the last 30 rows: 700 - 30 = 670.
    EXPECT_EQ (ed.getStatusBar()->getBounds(), juce::Rectangle<int> (0, 670, 1100, 30));
}

TEST_F (PluginStatusBarTest, MetersShowTheProcessorsMeasurersAndSetItsLevels)
{
    auto& bar = statusBar();
    EXPECT_EQ (bar.getInputMeter().getLevelMeasurer(), processor.inputLevelMeasurer.get());
    EXPECT_EQ (bar.getOutputMeter().getLevelMeasurer(), processor.outputLevelMeasurer.get());

    const struct
    {
        cmn::VUMeter& meter;
        const char* parameterId;
    } cases[] = { { bar.getInputMeter(), "in_level" }, { bar.getOutputMeter(), "out_level" } };
    for (const auto& c : cases)
    {
        auto* parameter = processor.valueTreeState.getParameter (c.parameterId);
        ASSERT_NE (parameter, nullptr);
        // Slider to parameter is synchronous. The reverse direction below needs runPending before
        // the slider shows 0.75.
        c.meter.volumeSlider->setValue (0.25, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (parameter->getValue(), 0.25f) << c.parameterId;
        parameter->setValueNotifyingHost (0.75f);
        runPending();
        EXPECT_DOUBLE_EQ (c.meter.volumeSlider->getValue(), 0.75) << c.parameterId;
    }
}

TEST_F (PluginStatusBarTest, BypassSwitchIsTheBypassParameter)
{
    auto& bypass = statusBar().getBypassSwitch();
    auto* parameter = processor.valueTreeState.getParameter ("bypass");
    ASSERT_NE (parameter, nullptr);
    EXPECT_FALSE (bypass.getToggleState());

    // One click toggles the switch on. The parameter then reads 1.0, and setting it back to 0 from
    // the host clears the switch.
    bypass.triggerClick();
    runPending();
    EXPECT_TRUE (bypass.getToggleState());
    EXPECT_EQ (parameter->getValue(), 1.0f);

    parameter->setValueNotifyingHost (0.0f);
    runPending();
    EXPECT_FALSE (bypass.getToggleState());
}

TEST_F (PluginStatusBarTest, SwitchShowsTheFilmStripFrameOfItsState)
{
    // A two-frame strip: upper half pure blue (off), lower half pure green (on).
    juce::Image strip (juce::Image::ARGB, 40, 40, true);
    strip.clear ({ 0, 0, 40, 20 }, juce::Colours::blue);
    strip.clear ({ 0, 20, 40, 20 }, juce::Colours::green);
    cmn::PluginStatusBar::StatusBarSwitch toggle ("Go:", strip);
    toggle.setSize (150, 30);

    const auto& font = cmn::PluginLookAndFeel::getInstance()->font;
    // The label's measured width is scaled by 1.25 and rounded, matching the width the switch
    // reserves for its text.
    const int textWidth = juce::roundToInt (1.25f * font.getStringWidthFloat ("Go:"));
    // The frame is stretched into (tw + 2, 4, min(2h, w - tw) - 4, h - 6).
    const juce::Point<int> inside { textWidth + 2 + 27, 15 };
    // With h = 30 and a short label, the frame spans x tw + 2 to tw + 58 and y 4 to 28. inside
    // sits mid-frame at tw + 29, and after at tw + 60 lies past its right edge.
    const juce::Point<int> after { textWidth + 2 + 56 + 2, 15 };

    for (const bool on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        // Snapshot at scale 1.0, so image pixels match component coordinates.
        const auto image = toggle.createComponentSnapshot (toggle.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getPixelAt (inside.x, inside.y), on ? juce::Colours::green : juce::Colours::blue) << on;
        // Nothing is painted right of the frame, showing the 2:1 strip was fitted, not tiled
        // across the width.
        EXPECT_EQ (image.getPixelAt (after.x, after.y).getAlpha(), 0) << on;
    }
}
} // namespace
