/*
 * Tests drive ParamRotaryKnob and ParamSwitch against a real HushwaveProcessor's parameters.
 * Helpers build mouse events at a component's centre, paint components into images for pixel
 * comparison, and run the message loop so posted updates can land. The ParamControls fixture owns
 * the processor and reads and writes parameters in plain units through each parameter's normalised
 * range. Each test builds its control from a strip id and picture rectangle, acts on the slider or
 * button, then checks the parameter, the undo history, the layout, the text or the drawn picture.
 * TearDown deletes the shared bubble so one test's bubble never reaches the next.
 */
#include "controls/ParamRotaryKnob.h"
#include "controls/ParamSwitch.h"
#include "processor/HushwaveProcessor.h"
#include "tests/render/Render3DTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using cmn::ControlImageStrip;
using cmn::ParamRotaryKnob;
using cmn::ParamSwitch;

// Strips of the product set: ids, frame counts and picture rectangles as the panel uses them.
constexpr int typeStripId = 5; // 2 frames of 35 x 70
// KnobFrames asserts that the depth strip has exactly 127 frames, so its frame numbers depend on
// this id.
constexpr int sensitivityStripId = 7; // 127 frames of 133 x 133
constexpr int autoStripId = 9; // 2 frames of 100 x 240
constexpr int depthStripId = 10; // 127 frames of 133 x 133
constexpr int modeStripId = 6; // 2 frames of 248 x 58

using hw::test::waitUntil;

// Runs the message loop for ms milliseconds.
void pumpFor (int ms)
{
    // Processes messages, timers and posted callbacks for the whole period. Tests use it either to
    // let asynchronous work run or to give a change that must not happen time to show.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Down time and event time are the same instant, and the down position equals the position, so the
// event never reads as a drag. The clicks argument sets the click count, and 2 marks a double
// click.
juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods, int clicks)
{
    // Local coordinates, since both the event component and the originator are c.
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
        juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre,
        now, clicks, false);
}

// Calls the handlers directly rather than through the desktop's dispatch, so the component need
// not be on screen.
void click (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDown (mouseEvent (c, mods, 1));
    c.mouseUp (mouseEvent (c, mods, 1));
}

juce::Image paintToImage (juce::Component& c)
{
    // Cleared to transparent, so pixels the component leaves unpainted match the equally cleared
    // expected images.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // With false, the component's own alpha is applied while painting it and its children.
    c.paintEntireComponent (g, false);
    return image;
}

// Walks only a's size, so b must be at least as large; every caller passes two images of the same
// size.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int different = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++different;

    return different;
}

class ParamControls : public ::testing::Test
{
protected:
    // The bubble is a single static shared by all knobs, so it must be removed between tests.
    void TearDown() override { ParamRotaryKnob::deleteSharedPopup(); }

    // The pointer from getParameter is dereferenced without a check, so the id must exist in the
    // processor.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.valueTreeState.getParameter (id); }

    float plainValue (const char* id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setPlainValue (const char* id, float value)
    {
        auto& p = parameter (id);
        // Notifying listeners is how the controls learn of the change; some of them react
        // asynchronously, which is why tests wait afterwards.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    // The default 66 x 116 bounds leave room below the picture for a text box.
    std::unique_ptr<ParamRotaryKnob> makeKnob (const char* id, int stripId, juce::Rectangle<int> picture,
        int textBox, juce::Rectangle<int> bounds = { 0, 0, 66, 116 })
    {
        auto knob = std::make_unique<ParamRotaryKnob> (processor, parameter (id),
            new ControlImageStrip (stripId, {}, picture), textBox);
        knob->setBounds (bounds);
        return knob;
    }

    // The value history is written into the tree by the parameter tree's timer; wait for it.
    void waitForTreeFlush (const char* id, float value)
    {
        // An ASSERT inside a void helper returns only from this helper, so the calling test keeps
        // running after a timeout. The tree holds the plain value, which is compared within 1e-6.
        ASSERT_TRUE (waitUntil ([&] {
            return std::abs ((float) processor.valueTreeState.getParameterAsValue (id).getValue() - value) < 1.0e-6f;
        }));
    }

    // Each test gets a fresh processor, so parameters start at their defaults, for example decay
    // at 250 ms and auto at 0.
    HushwaveProcessor processor;
};

//==============================================================================
struct FrameCase
{
    float value; // plain "depth" value, 0..100
    int frame; // of the 127-frame strip
};

// Joins the fixture with a FrameCase parameter.
class KnobFrames : public ParamControls,
                   public ::testing::WithParamInterface<FrameCase>
{
};

// Any value above the minimum shows at least frame 1; half shows 63; the maximum the last frame.
INSTANTIATE_TEST_SUITE_P (Strip127, KnobFrames,
    ::testing::Values (FrameCase { 0.0f, 0 }, FrameCase { 1.0f, 2 },
        FrameCase { 50.0f, 63 }, FrameCase { 99.0f, 125 },
        FrameCase { 100.0f, 126 }));

TEST_P (KnobFrames, DrawsTheFrameOfItsValue)
{
    // Bounds equal to the 133 x 133 picture map each drawn pixel one to one onto the strip frame.
    auto knob = makeKnob ("depth", depthStripId, { 0, 0, 133, 133 }, juce::Slider::NoTextBox, { 0, 0, 133, 133 });
    // Forces no text box whatever side the constructor chose, so the picture fills the whole knob.
    knob->slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    ASSERT_EQ (knob->getImageStrip()->getNumFrames(), 127);
    setPlainValue ("depth", GetParam().value);

    // Maps the current value onto 127 frames, where plain 1 gives frame 2 and 99 gives 125.
    EXPECT_EQ (knob->slider->getFrameIndex (127), GetParam().frame);

    // The knob's picture is exactly that frame of the strip, drawn opaque (no mouse here).
    juce::Image expected (juce::Image::ARGB, 133, 133, true);
    {
        juce::Graphics g (expected);
        knob->getImageStrip()->draw (g, GetParam().frame, { 0.0f, 0.0f, 133.0f, 133.0f });
    }
    const auto drawn = paintToImage (*knob);
    EXPECT_EQ (countDifferentPixels (drawn, expected), 0);
    // An opaque centre rules out a match between two empty images.
    EXPECT_FALSE (drawn.getPixelAt (66, 66).isTransparent());
}

//==============================================================================
TEST_F (ParamControls, TwoValuedKnobTogglesOnAClickAsOneUndoTransaction)
{
    auto knob = makeKnob ("auto", autoStripId, { 9, 3, 100, 240 }, juce::Slider::TextBoxBelow);
    // Clearing first means canUndo below counts only the click's own steps.
    processor.undoManager.clearUndoHistory();
    ASSERT_EQ (plainValue ("auto"), 0.0f);

    for (float expected : { 1.0f, 0.0f })
    {
        const float before = plainValue ("auto");
        // Opens a transaction so the click's changes form one step, kept apart from the setup.
        processor.undoManager.beginNewTransaction();
        click (*knob->slider);
        // The toggle is posted rather than applied inside the click, so the test waits for it.
        ASSERT_TRUE (waitUntil ([&] { return plainValue ("auto") == expected; })) << "no toggle to " << expected;
        // Undo runs only after the tree holds the new value, so it reverts the committed state.
        waitForTreeFlush ("auto", expected);
        // mouseUp must have ended the press.
        EXPECT_FALSE (knob->slider->isMouseButtonDown());

        // One undo step takes the click back, and it is the only step the click made.
        ASSERT_TRUE (processor.undoManager.undo());
        // The result of waitUntil is ignored here because the EXPECT on the next line reports a
        // timeout.
        waitUntil ([&] { return plainValue ("auto") == before; });
        EXPECT_EQ (plainValue ("auto"), before);
        // No further undo step proves the click made exactly one transaction.
        EXPECT_FALSE (processor.undoManager.canUndo());
        ASSERT_TRUE (processor.undoManager.redo());
        waitUntil ([&] { return plainValue ("auto") == expected; });
        EXPECT_EQ (plainValue ("auto"), expected);
        // Each loop pass then starts with an empty history.
        processor.undoManager.clearUndoHistory();
    }
}

TEST_F (ParamControls, DisabledTwoValuedKnobIgnoresClicks)
{
    auto knob = makeKnob ("auto", autoStripId, { 9, 3, 100, 240 }, juce::Slider::TextBoxBelow);
    knob->setEnabled (false);
    click (*knob->slider);
    // 200 ms gives any posted toggle ample time to run, so an unchanged value means the click was
    // ignored.
    pumpFor (200);
    EXPECT_EQ (plainValue ("auto"), 0.0f);
}

struct ResetCase
{
    const char* name;
    juce::ModifierKeys mods;
    int clicks;
};

class KnobReset : public ParamControls,
                  public ::testing::WithParamInterface<ResetCase>
{
};

// The generator names each test after its gesture, giving DoubleClick and AltClick.
INSTANTIATE_TEST_SUITE_P (Gestures, KnobReset,
    ::testing::Values (ResetCase { "DoubleClick", juce::ModifierKeys::leftButtonModifier, 2 },
        ResetCase { "AltClick",
            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier),
            1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_P (KnobReset, ReturnsToTheParametersDefault)
{
    const auto gesture = GetParam();

    // decay is continuous and auto is two-valued; on auto the first click may also post a toggle
    // that the reset must outlast.
    for (const auto* id : { "decay", "auto" })
    {
        // The depth strip is used for both parameters; only the parameter's default matters here.
        auto knob = makeKnob (id, depthStripId, { 17, -5, 96, 96 }, juce::Slider::TextBoxBelow);
        auto& p = parameter (id);
        const float defaultValue = p.convertFrom0to1 (p.getDefaultValue());
        // Normalised 1.0 is the maximum, which the ASSERT below checks differs from the default.
        setPlainValue (id, p.convertFrom0to1 (1.0f));
        ASSERT_NE (plainValue (id), defaultValue);

        auto& s = *knob->slider;
        const auto e = mouseEvent (s, gesture.mods, gesture.clicks);
        s.mouseDown (e);

        // Follows the framework's order for a double click: a mouseDown with two clicks, then
        // mouseDoubleClick, then mouseUp.
        if (gesture.clicks == 2)
            s.mouseDoubleClick (e);

        s.mouseUp (e);
        pumpFor (100); // a posted toggle of the first click may run; the reset wins
        EXPECT_EQ (plainValue (id), defaultValue) << id;
    }
}

//==============================================================================
TEST_F (ParamControls, TextBoxLayoutsRightAndBelow)
{
    auto knob = makeKnob ("depth", depthStripId, { 17, -5, 96, 96 }, juce::Slider::TextBoxRight);
    auto& s = *knob->slider;

    struct LayoutCase
    {
        juce::Slider::TextEntryBoxPosition position;
        int width, height;
        juce::Rectangle<int> textBox, sliderArea;
    };

    // Below in 100 x 100 keeps a 60 px box centred at x (100 - 60) / 2 = 20 and 20 px from the
    // bottom, so the slider area shrinks to a height of 80. Right in 100 x 60 puts a 39 px box
    // flush right at y (60 - 20) / 2 = 20 and leaves the slider the whole area.
    for (const auto& c : { LayoutCase { juce::Slider::TextBoxRight, 100, 60, { 61, 20, 39, 20 }, { 0, 0, 100, 60 } },
             LayoutCase { juce::Slider::TextBoxBelow, 100, 100, { 20, 80, 60, 20 }, { 0, 0, 100, 80 } } })
    {
        s.setTextBoxStyle (c.position, false, 80, 20);
        knob->setSize (c.width, c.height);
        // The look and feel computes the layout for this knob, and the hook below shows that it
        // also consults adjustSliderLayout.
        const auto layout = s.getLookAndFeel().getSliderLayout (s);
        EXPECT_EQ (layout.textBoxBounds, c.textBox);
        EXPECT_EQ (layout.sliderBounds, c.sliderArea);
    }

    // The hook sees the computed layout and may move the text box.
    knob->adjustSliderLayout = [] (juce::Slider&, juce::Slider::SliderLayout& layout) {
        layout.textBoxBounds.translate (10, 0);
    };
    // The last case left the box below at x 20; the hook's 10 px shift gives 30.
    EXPECT_EQ (s.getLookAndFeel().getSliderLayout (s).textBoxBounds, juce::Rectangle<int> (30, 80, 60, 20));
}

TEST_F (ParamControls, TextBoxSideChosenFromThePictureRectangle)
{
    struct SideCase
    {
        int stripId;
        juce::Rectangle<int> picture;
        juce::Slider::TextEntryBoxPosition expected;
    };

    // The cases cover tall, wide and square pictures, with the side each one is expected to
    // produce.
    for (const auto& c : { SideCase { typeStripId, { 0, 0, 35, 70 }, juce::Slider::TextBoxBelow },
             SideCase { modeStripId, { 5, -6, 248, 58 }, juce::Slider::TextBoxBelow },
             SideCase { depthStripId, { 17, -5, 96, 96 }, juce::Slider::TextBoxRight },
             SideCase { 8, { 19, 2, 119, 408 }, juce::Slider::TextBoxRight } })
    {
        // Passes 0, which is NoTextBox, yet the knob still takes a side from its picture; this is
        // why other tests call setTextBoxStyle with NoTextBox afterwards.
        auto knob = makeKnob ("threshold", c.stripId, c.picture, 0);
        EXPECT_EQ (knob->slider->getTextBoxPosition(), c.expected) << c.picture.toString();
    }
}

TEST_F (ParamControls, ValueTextColourAndHeightReachTheTextBox)
{
    auto knob = makeKnob ("decay", depthStripId, { 17, -5, 96, 96 }, juce::Slider::TextBoxBelow);
    knob->valueTextColour = juce::Colour (0xff81b1ff);
    // lookAndFeelChanged after each change makes the slider rebuild its text box with the new
    // setting.
    knob->slider->lookAndFeelChanged();
    knob->valueTextHeight = 14.0f;
    knob->slider->lookAndFeelChanged();

    juce::Label* box = nullptr;
    // The text box is the slider's Label child; the last one found is kept.
    for (auto* child : knob->slider->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;

    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xff81b1ff));
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 14.0f);
    // The text box also shows the default decay in its display format.
    EXPECT_EQ (box->getText(), "250 ms");
}

//==============================================================================
TEST_F (ParamControls, BubbleShowsWhilePressedAndHidesTwoSecondsAfterMouseUp)
{
    juce::Component panel;
    panel.setSize (300, 300);
    // Placed in the panel so that the bubble can find a parent; this knob has no text box, so
    // pressing it shows the bubble.
    auto knob = makeKnob ("e_type", typeStripId, { 0, 0, 35, 70 }, juce::Slider::NoTextBox, { 130, 150, 22, 30 });
    knob->slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    panel.addAndMakeVisible (*knob);
    auto other = makeKnob ("decay", depthStripId, { 17, -5, 96, 96 }, juce::Slider::TextBoxBelow, { 0, 0, 60, 60 });
    panel.addAndMakeVisible (*other);

    auto& s = *knob->slider;
    const auto down = mouseEvent (s, juce::ModifierKeys::leftButtonModifier, 1);
    s.mouseDown (down);
    // Returns the one bubble shared by all knobs, or null when none is showing.
    auto* popup = ParamRotaryKnob::getSharedPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &panel);
    EXPECT_TRUE (popup->isVisible());
    EXPECT_LT (popup->getBounds().getCentreY(), knob->getY()) << "the bubble sits above the knob";

    // Held: stays. The posted toggle of this two-valued knob updates its text.
    pumpFor (2500);
    ASSERT_EQ (ParamRotaryKnob::getSharedPopup(), popup);
    // e_type is two-valued, so the press posted a toggle, and the bubble shows the new value's
    // text.
    EXPECT_EQ (popup->valueLabel.getText(), "Hard");

    // Released: gone 2000 ms later. JUCE's timers may fire up to a few tens of ms early (their
    // thread counts in whole ticks); a loaded machine may run them late.
    const auto released = juce::Time::getMillisecondCounterHiRes();
    s.mouseUp (down);
    ASSERT_TRUE (waitUntil ([] { return ParamRotaryKnob::getSharedPopup() == nullptr; }));
    const auto shownFor = juce::Time::getMillisecondCounterHiRes() - released;
    EXPECT_GE (shownFor, 1900.0);
    EXPECT_LT (shownFor, 4000.0);

    // A knob with a text box shows none, but pressing it removes another knob's bubble.
    s.mouseDown (down);
    s.mouseUp (down);
    // The second press shows the bubble again, and the release only starts its hide delay, so it
    // is still there.
    ASSERT_NE (ParamRotaryKnob::getSharedPopup(), nullptr);
    // This knob has a text box; pressing it hides the first knob's bubble at once rather than
    // showing its own.
    other->slider->mouseDown (mouseEvent (*other->slider, juce::ModifierKeys::leftButtonModifier, 1));
    EXPECT_EQ (ParamRotaryKnob::getSharedPopup(), nullptr);
    other->slider->mouseUp (mouseEvent (*other->slider, juce::ModifierKeys::leftButtonModifier, 1));
}

//==============================================================================
struct TypedCase
{
    const char* text;
    float value; // plain "decay" value after typing, starting from 250 ms
};

class TypedText : public ParamControls,
                  public ::testing::WithParamInterface<std::tuple<bool, TypedCase>>
{
};

// NaN is refused, infinities and out-of-range numbers clamp, unreadable text reads as 0.
INSTANTIATE_TEST_SUITE_P (Texts, TypedText,
    ::testing::Combine (::testing::Bool(),
        ::testing::Values (TypedCase { "nan", 250.0f }, TypedCase { "-nan", 250.0f },
            TypedCase { "inf", 2000.0f }, TypedCase { "-inf", 0.0f },
            TypedCase { "-5", 0.0f }, TypedCase { "abc", 0.0f },
            TypedCase { "1e9", 2000.0f }, TypedCase { "1e999", 2000.0f },
            TypedCase { "123.4 ms", 123.0f })),
    [] (const auto& testInfo) {
        // Test names may hold only letters, digits and underscores, so "-" becomes minus and "."
        // and spaces become underscores; "123.4 ms" becomes 123_4_ms, prefixed with Bubble_ or
        // TextBox_.
        auto name = juce::String (std::get<1> (testInfo.param).text).replace ("-", "minus").replace (".", "_");
        name = name.replace (" ", "_");
        return (std::get<0> (testInfo.param) ? "Bubble_" : "TextBox_") + name.toStdString();
    });

TEST_P (TypedText, GivesTheClampedValueOrKeepsTheOld)
{
    // The bool chooses the entry path: true types into the bubble, false into the knob's own text
    // box.
    const auto [throughBubble, typed] = GetParam();
    juce::Component panel;
    panel.setSize (300, 300);
    auto knob = makeKnob ("decay", depthStripId, { 17, -5, 96, 96 },
        throughBubble ? juce::Slider::NoTextBox : juce::Slider::TextBoxBelow, { 100, 150, 66, 116 });
    panel.addAndMakeVisible (*knob);
    ASSERT_EQ (plainValue ("decay"), 250.0f);

    if (throughBubble)
    {
        // Without a text box, the click below opens the bubble.
        knob->slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        const auto e = mouseEvent (*knob->slider, juce::ModifierKeys::leftButtonModifier, 1);
        knob->slider->mouseDown (e);
        knob->slider->mouseUp (e);
        auto* popup = ParamRotaryKnob::getSharedPopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->valueLabel.getText(), "250 ms");
        // Sync notification makes the label report the edit immediately; the bubble then sets the
        // value later, hence the pump.
        popup->valueLabel.setText (typed.text, juce::sendNotificationSync);
        pumpFor (50); // the bubble sets the value asynchronously
    }
    else
    {
        // Typing into the text box sets the value synchronously, so no pump is needed.
        juce::Label* box = nullptr;
        for (auto* child : knob->slider->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;

        ASSERT_NE (box, nullptr);
        box->setText (typed.text, juce::sendNotificationSync);
    }

    // A NaN reaching the parameter would fail here even if the plain value happened to compare
    // equal.
    EXPECT_TRUE (std::isfinite (parameter ("decay").getValue()));
    // Exact equality, so "123.4 ms" must land on exactly 123, not 123.4.
    EXPECT_EQ (plainValue ("decay"), typed.value) << typed.text;
    // The slider must show the same value as the parameter.
    EXPECT_EQ (knob->slider->getValue(), typed.value);
}

//==============================================================================
TEST_F (ParamControls, SwitchTogglesItsParameterAndShowsTheMatchingFrame)
{
    auto sw = std::make_unique<ParamSwitch> (processor, parameter ("mode"),
        new ControlImageStrip (modeStripId, {}, { 0, 0, 248, 58 }));
    sw->setBounds (0, 0, 248, 58);
    // With a picture the switch is not opaque, so its parent shows through the strip's transparent
    // pixels.
    EXPECT_FALSE (sw->isOpaque());

    // mode starts at 0, so the first click gives 1 and the second gives 0 again, each time with
    // the frame equal to the value.
    for (int frame : { 1, 0 })
    {
        click (*sw->button);
        // The switch's value changes within the click itself; no waiting is needed, unlike the
        // knob's posted toggle.
        EXPECT_EQ (plainValue ("mode"), (float) frame);

        juce::Image expected (juce::Image::ARGB, 248, 58, true);
        {
            juce::Graphics g (expected);
            sw->getImageStrip()->draw (g, frame, { 0.0f, 0.0f, 248.0f, 58.0f });
        }
        EXPECT_EQ (countDifferentPixels (paintToImage (*sw), expected), 0) << "frame " << frame;
    }

    // A parameter change from elsewhere (undo, preset) reaches the button.
    setPlainValue ("mode", 1.0f);
    // The button may learn of the change asynchronously.
    waitUntil ([&] { return sw->button->getToggleState(); });
    EXPECT_TRUE (sw->button->getToggleState());
}

TEST_F (ParamControls, ControlsWithoutPictureStillWork)
{
    // Strip id 9999 has no picture, so the knob has to paint and work without one.
    auto knob = std::make_unique<ParamRotaryKnob> (processor, parameter ("e_sens"), new ControlImageStrip (9999),
        juce::Slider::TextBoxBelow);
    knob->setBounds (0, 0, 80, 80);
    EXPECT_FALSE (knob->hasValidPicture());
    // The image is discarded; painting through the framework's slider drawing only has to run.
    paintToImage (*knob); // the framework's slider painting
    // Sync notification pushes the slider value to the parameter at once.
    knob->slider->setValue (70.0, juce::sendNotificationSync);
    EXPECT_EQ (plainValue ("e_sens"), 70.0f);

    // With no strip at all, the switch is opaque and still toggles e_type from 0 to 1.
    auto sw = std::make_unique<ParamSwitch> (processor, parameter ("e_type"), nullptr);
    EXPECT_TRUE (sw->isOpaque());
    sw->setBounds (0, 0, 20, 20);
    click (*sw->button);
    EXPECT_EQ (plainValue ("e_type"), 1.0f);
}
} // namespace
