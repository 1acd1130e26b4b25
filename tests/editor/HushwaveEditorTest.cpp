/*
 * Checks the product editor: its size on creation, the control panel's geometry at scale 0.4, and
 * which controls are enabled for each combination of "mode" and "auto" reached by four routes.
 * Further tests cover the three switches sharing "mode", dragging the control panel and restoring
 * its place from saved state, and two on-screen checks. Those checks compare the OpenGL picture
 * with the software renderer and measure a hovered knob's opacity. The fixture installs the editor
 * factory, makes the editor believe it runs stand-alone, and finds controls by the parameter id
 * their slider or button carries as its name. Each test opens its editor through the processor's
 * createEditor.
 */
#include "EditorTestSupport.h"

#include "controls/ParamRotaryKnob.h"
#include "controls/ParamSwitch.h"
#include "editor/HushwaveCtrlPanel.h"
#include "editor/SpectrumPanel.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using hw::test::makeProcessor;
using hw::test::ScopedStandalone;

namespace
{
// Builds an event with a separate press position and a dragged flag. This lets mouseDrag compute
// the movement from where the press happened.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
    juce::ModifierKeys mods, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
        juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
        downPosition, now, 1, dragged);
}

class HushwaveEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        hw::test::ignoreXErrors();
        HushwaveProcessor::setEditorFactory (&HushwaveEditor::create);
    }

    // The knobs' shared popup is deleted after each test so that the next test does not inherit
    // it.
    void TearDown() override { cmn::ParamRotaryKnob::deleteSharedPopup(); }

    std::unique_ptr<HushwaveEditor> openEditor (HushwaveProcessor& p)
    {
        // Becomes null if createEditor returns an editor of another type.
        std::unique_ptr<HushwaveEditor> editor (dynamic_cast<HushwaveEditor*> (p.createEditor()));
        return editor;
    }

    static HushwaveCtrlPanel& panelOf (HushwaveEditor& editor)
    {
        return *dynamic_cast<HushwaveCtrlPanel*> (editor.getControlPanel());
    }

    // The controls by parameter id (their slider or button carries it as its name), the three
    // "mode" switches in table order.
    static std::multimap<juce::String, cmn::ParamControlBase*> controlsOf (HushwaveEditor& editor)
    {
        // A multimap because the three "mode" switches share one id. equal_range keeps their
        // insertion order, which is the order of the panel's controls.
        std::multimap<juce::String, cmn::ParamControlBase*> byId;

        for (auto& c : panelOf (editor).getControls())
        {
            if (auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (c.get()))
                byId.emplace (knob->slider->getName(), knob);
            else if (auto* sw = dynamic_cast<cmn::ParamSwitch*> (c.get()))
                byId.emplace (sw->button->getName(), sw);
        }

        return byId;
    }

    cmn::ParamControlBase* control (HushwaveEditor& editor, const char* id, int index = 0)
    {
        const auto all = controlsOf (editor);
        auto range = all.equal_range (id);
        for (auto it = range.first; it != range.second; ++it)
            if (index-- == 0)
                return it->second;
        return nullptr;
    }

    void setPlainValue (const char* id, float value)
    {
        auto& p = *processor->valueTreeState.getParameter (id);
        // Takes a plain value in the parameter's own units, normalises it, and notifies the host
        // as a user change would.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    std::unique_ptr<HushwaveProcessor> processor = makeProcessor();
    ScopedStandalone standalone { true };
};

juce::Label* textBoxOf (cmn::ParamRotaryKnob& knob)
{
    // The first Label child of the slider is its value text box. A slider without a text box, such
    // as e_type's, gives null.
    for (auto* child : knob.slider->getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

//==============================================================================
TEST_F (HushwaveEditorTest, CreateEditorUsesTheStoredSizeOrTheDefault)
{
    const struct
    {
        int storedWidth, storedHeight, width, height;
    } cases[] = { { -1, -1, 976, 600 }, { 1200, 700, 1200, 700 }, { 800, 500, 976, 600 } };

    for (const auto& c : cases)
    {
        processor->editorSize = { c.storedWidth, c.storedHeight };
        auto editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        ASSERT_NE (dynamic_cast<HushwaveCtrlPanel*> (editor->getControlPanel()), nullptr);
    }
}

TEST_F (HushwaveEditorTest, ControlPanelGeometryAtScale0_4)
{
    auto editor = openEditor (*processor);

    for (auto size : { juce::Point<int> (976, 600), juce::Point<int> (1500, 900) })
    {
        editor->setSize (size.x, size.y);
        auto& panel = panelOf (*editor);
        // The panel keeps 856 x 212 whatever the editor's size, as both editor sizes check.
        EXPECT_EQ (panel.getWidth(), 856);
        EXPECT_EQ (panel.getHeight(), 212);
        EXPECT_EQ (panel.getControls().size(), 11u);

        struct BoundsCase
        {
            const char* id;
            int index;
            juce::Rectangle<int> bounds;
        };

        for (const auto& c : { BoundsCase { "threshold", 0, { 46, 8, 82, 183 } },
                 BoundsCase { "e_sens", 0, { 686, 82, 127, 68 } },
                 BoundsCase { "mode", 0, { 704, 169, 99, 32 } },
                 BoundsCase { "depth", 0, { 233, 85, 74, 107 } } })
        {
            auto* ctl = control (*editor, c.id, c.index);
            ASSERT_NE (ctl, nullptr) << c.id;
            EXPECT_EQ (ctl->getBounds(), c.bounds) << c.id;
        }
    }

    // Value texts: right of the sensitivity knob moved 10 px and put on its bottom edge; below depth.
    for (const auto& [id, box] : { std::pair<const char*, juce::Rectangle<int>> ("e_sens", { 85, 48, 45, 20 }),
             std::pair<const char*, juce::Rectangle<int>> ("depth", { 9, 87, 56, 20 }) })
    {
        auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (control (*editor, id));
        ASSERT_NE (knob, nullptr) << id;
        auto* label = textBoxOf (*knob);
        ASSERT_NE (label, nullptr) << id;
        EXPECT_EQ (label->getBounds(), box) << id;
        // Both value texts share one text colour and a 14 px font.
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff81b1ff));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 14.0f);
    }

    auto* type = dynamic_cast<cmn::ParamRotaryKnob*> (control (*editor, "e_type"));
    ASSERT_NE (type, nullptr);
    // e_type is a vertical linear slider with no value text.
    EXPECT_EQ (textBoxOf (*type), nullptr);
    EXPECT_EQ (type->slider->getSliderStyle(), juce::Slider::LinearVertical);
}

//==============================================================================
struct EnablementCase
{
    bool easy, automatic;
    bool gate, times, easyControls; // threshold+auto; depth/attack/hold/decay; e_sens+e_type
};

class Enablement : public HushwaveEditorTest,
                   public testing::WithParamInterface<std::tuple<EnablementCase, const char*>>
{
};

// Advanced manual enables the gate and times. Advanced with auto disables the times. Easy disables
// both and enables the easy controls, whatever auto is.
const EnablementCase enablementCases[] = {
    { false, false, true, true, false },
    { false, true, true, false, false },
    { true, false, false, false, true },
    { true, true, false, false, true },
};

// "change": the parameters are set directly; "undo": the change is made, then undone back to the
// row from the opposite values; "state": the row arrives through setStateInformation; "preset":
// through a preset element (normalised values).
INSTANTIATE_TEST_SUITE_P (ModeByAuto, Enablement,
    testing::Combine (testing::ValuesIn (enablementCases),
        testing::Values ("change", "undo", "state", "preset")),
    [] (const auto& p) {
        const auto& c = std::get<0> (p.param);
        // Gives names such as EasyAuto_preset or AdvManual_undo.
        return std::string (c.easy ? "Easy" : "Adv") + (c.automatic ? "Auto" : "Manual") + "_" + std::get<1> (p.param);
    });

TEST_P (Enablement, FollowsModeAndAuto)
{
    const auto [c, how] = GetParam();
    const juce::String route (how);
    auto editor = openEditor (*processor);

    if (route == "change")
    {
        setPlainValue ("mode", c.easy ? 1.0f : 0.0f);
        setPlainValue ("auto", c.automatic ? 1.0f : 0.0f);
    }
    else if (route == "undo")
    {
        // Reach the row, then move both away in a later transaction and undo that.
        setPlainValue ("mode", c.easy ? 1.0f : 0.0f);
        setPlainValue ("auto", c.automatic ? 1.0f : 0.0f);
        ASSERT_TRUE (hw::test::waitUntil ([&] {
            // Waits until the Value views show the row, so that the change away lands in a
            // transaction of its own.
            return (float) processor->valueTreeState.getParameterAsValue ("auto").getValue() == (c.automatic ? 1.0f : 0.0f) && (float) processor->valueTreeState.getParameterAsValue ("mode").getValue() == (c.easy ? 1.0f : 0.0f);
        }));
        // A new transaction, so that undo reverses only the move away from the row.
        processor->undoManager.beginNewTransaction();
        setPlainValue ("mode", c.easy ? 0.0f : 1.0f);
        setPlainValue ("auto", c.automatic ? 0.0f : 1.0f);
        ASSERT_TRUE (hw::test::waitUntil ([&] {
            return (float) processor->valueTreeState.getParameterAsValue ("mode").getValue() == (c.easy ? 0.0f : 1.0f) && (float) processor->valueTreeState.getParameterAsValue ("auto").getValue() == (c.automatic ? 0.0f : 1.0f);
        }));
        ASSERT_TRUE (processor->undoManager.undo());
    }
    else if (route == "preset")
    {
        // A preset element named after the product, whose attributes hold normalised values. For
        // these two parameters, 0 and 1 are the same in both scales.
        juce::XmlElement preset (processor->productName);
        preset.setAttribute ("mode", c.easy ? 1.0 : 0.0);
        preset.setAttribute ("auto", c.automatic ? 1.0 : 0.0);
        processor->loadParametersFromXml (preset);
    }
    else
    {
        // The "state" route: another processor is set to the row, and its saved state is loaded
        // into this one.
        auto other = makeProcessor();
        auto& mode = *other->valueTreeState.getParameter ("mode");
        auto& automatic = *other->valueTreeState.getParameter ("auto");
        mode.setValueNotifyingHost (c.easy ? 1.0f : 0.0f);
        automatic.setValueNotifyingHost (c.automatic ? 1.0f : 0.0f);
        juce::MemoryBlock state;
        other->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    }

    // Confirms that the parameters reached the row, so a failure below concerns the editor's
    // enablement.
    EXPECT_EQ (processor->valueTreeState.getRawParameterValue ("mode")->load(), c.easy ? 1.0f : 0.0f);
    EXPECT_EQ (processor->valueTreeState.getRawParameterValue ("auto")->load(), c.automatic ? 1.0f : 0.0f);

    for (const auto* id : { "threshold", "auto" })
        EXPECT_EQ (control (*editor, id)->isEnabled(), c.gate) << id;
    for (const auto* id : { "depth", "attack", "hold", "decay" })
        EXPECT_EQ (control (*editor, id)->isEnabled(), c.times) << id;
    for (const auto* id : { "e_sens", "e_type" })
        EXPECT_EQ (control (*editor, id)->isEnabled(), c.easyControls) << id;
    // The mode switches stay enabled in every row.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (control (*editor, "mode", i)->isEnabled());
}

TEST_F (HushwaveEditorTest, ModeSwitchesShareTheParameterAndEachClickToggles)
{
    auto editor = openEditor (*processor);
    auto& mode = *processor->valueTreeState.getParameter ("mode");

    for (int i = 0; i < 3; ++i)
    {
        auto* sw = dynamic_cast<cmn::ParamSwitch*> (control (*editor, "mode", i));
        ASSERT_NE (sw, nullptr);
        // Each click flips the shared parameter, so the three clicks alternate its value and every
        // switch must follow.
        const bool before = mode.getValue() > 0.5f;
        sw->button->triggerClick();
        ASSERT_TRUE (hw::test::waitUntil ([&] { return (mode.getValue() > 0.5f) != before; }));

        for (int j = 0; j < 3; ++j)
            EXPECT_EQ (dynamic_cast<cmn::ParamSwitch*> (control (*editor, "mode", j))->button->getToggleState(), ! before);

        // e_sens is enabled exactly when easy mode is on.
        EXPECT_EQ (control (*editor, "e_sens")->isEnabled(), ! before);
    }
}

//==============================================================================
TEST_F (HushwaveEditorTest, DraggedPanelStaysInsideAndItsPlaceSurvivesARestart)
{
    auto editor = openEditor (*processor);
    editor->setSize (1200, 700);
    auto* panel = editor->getControlPanel();
    auto* main = editor->getMainPanel();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // (20, 20) is panel background with no control, so the panel itself handles the press.
    const juce::Point<float> grab (20.0f, 20.0f);

    // Press on the panel's background (no control there) and drag far beyond the bottom right,
    // then part of the way back.
    panel->mouseDown (mouseEvent (*panel, grab, grab, left, false));
    panel->mouseDrag (mouseEvent (*panel, grab + juce::Point<float> (3000.0f, 3000.0f), grab, left, true));
    // Dragging past the bottom right clamps the panel. The stored position is a pair of fractions,
    // and (1, 1) puts the panel's bottom right on the main panel's.
    EXPECT_EQ (processor->controlPanelPosition, juce::Point<float> (1.0f, 1.0f));
    EXPECT_EQ (panel->getRight(), main->getRight());
    EXPECT_EQ (panel->getBottom(), main->getBottom());

    panel->mouseDrag (mouseEvent (*panel, grab + juce::Point<float> (-100.0f, -150.0f), grab, left, true));
    panel->mouseUp (mouseEvent (*panel, grab + juce::Point<float> (-100.0f, -150.0f), grab, left, true));
    // After moving part of the way back, the fractions lie strictly between 0 and 1.
    const auto fractions = processor->controlPanelPosition;
    const auto bounds = panel->getBounds();
    EXPECT_GT (fractions.x, 0.0f);
    EXPECT_LT (fractions.x, 1.0f);
    EXPECT_TRUE (main->getBounds().contains (bounds));

    // A right-button drag moves nothing.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    panel->mouseDown (mouseEvent (*panel, grab, grab, right, false));
    panel->mouseDrag (mouseEvent (*panel, grab + juce::Point<float> (200.0f, 0.0f), grab, right, true));
    // Only the left button drags the panel.
    EXPECT_EQ (panel->getBounds(), bounds);

    // Restart: the state goes into a new processor, which opens a new editor.
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    editor.reset();
    auto restarted = makeProcessor();
    restarted->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restarted->controlPanelPosition, fractions);
    auto reopened = openEditor (*restarted);
    // The restored fractions put the panel back at the same bounds in the new editor.
    EXPECT_EQ (reopened->getControlPanel()->getBounds(), bounds);
}
} // namespace

//==============================================================================
namespace
{
struct Difference
{
    double meanAbs = 0.0; // mean absolute channel difference, 0..255
    double largeFraction = 0.0; // fraction of pixels with a channel differing by more than 48
};

Difference compare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    Difference d;
    double sum = 0.0;
    int large = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int dr = std::abs (p.getRed() - q.getRed()), dg = std::abs (p.getGreen() - q.getGreen()),
                      db = std::abs (p.getBlue() - q.getBlue());
            // Each pixel adds the mean of its three channel differences. It counts as large if any
            // one channel differs by more than 48.
            sum += (dr + dg + db) / 3.0;
            large += juce::jmax (dr, dg, db) > 48 ? 1 : 0;
        }
    }

    const double n = (double) area.getWidth() * area.getHeight();
    d.meanAbs = sum / n;
    d.largeFraction = large / n;
    return d;
}

// Fraction of pixels darker than 16 in every channel.
double blackFraction (const juce::Image& image, juce::Rectangle<int> area)
{
    int black = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // A pixel counts as black only if all three channels are under 16.
            black += p.getRed() < 16 && p.getGreen() < 16 && p.getBlue() < 16 ? 1 : 0;
        }

    return black / ((double) area.getWidth() * area.getHeight());
}
} // namespace

// The editor drawn by OpenGL on screen against the same editor drawn by JUCE's software
// renderer. The threshold fader's strip (64 frames of 426 px) is taller than any texture the
// GPU takes; drawn whole it would come out black.
TEST_F (HushwaveEditorTest, OpenGLPictureMatchesTheSoftwareRenderer)
{
    // Centres the control panel, so it floats over the spectrum plot.
    processor->controlPanelPosition = { 0.5f, 0.5f };
    setPlainValue ("threshold", 70.0f);
    setPlainValue ("depth", 30.0f);
    auto editor = openEditor (*processor);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Two equal grabs in a row once the render thread has drawn.
    juce::Image shot, previous;
    const auto area = editor->getScreenBounds();
    ASSERT_TRUE (hw::test::waitUntil ([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        shot = hw::test::grabScreen (area);
        // Stable means two consecutive grabs are identical and the centre pixel is no longer the
        // renderer's clear colour, so the render thread has drawn.
        const bool same = previous.isValid() && compare (shot, previous, shot.getBounds()).meanAbs == 0.0 && shot.getPixelAt (area.getWidth() / 2, area.getHeight() / 2) != juce::Colour (juce::Render3DManager::clearColourArgb);
        previous = shot;
        return same;
    },
        20000))
        << "no stable OpenGL picture";

    // Scale 1 matches the screen grab pixel for pixel.
    auto software = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto panelArea = editor->getControlPanel()->getBounds();

    // The spectrum plot is drawn on the render thread, which a software snapshot does not run:
    // take it from the screen, so that the rest of the editor (the control panel floating over
    // the plot included) is what is compared.
    auto* spectrumPanel = dynamic_cast<cmn::SpectrumPanel*> (editor->getMainPanel());
    ASSERT_NE (spectrumPanel, nullptr);
    auto& spectrum = spectrumPanel->getSpectrum();
    // The spectrum's area in editor coordinates, less the panel area. The screen pixels copied in
    // below make this region compare with zero difference.
    juce::RectangleList<int> renderThreadOnly (editor->getLocalArea (&spectrum, spectrum.getLocalBounds()));
    renderThreadOnly.subtract (panelArea);
    for (const auto& r : renderThreadOnly)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                software.setPixelAt (x, y, shot.getPixelAt (x, y));

    hw::test::savePng (shot, "HushwaveEditor-opengl");
    hw::test::savePng (software, "HushwaveEditor-software");

    const auto whole = compare (shot, software, shot.getBounds());
    const auto panel = compare (shot, software, panelArea);
    std::cout << "OpenGL vs software: whole editor mean " << whole.meanAbs << ", large " << whole.largeFraction
              << "; control panel mean " << panel.meanAbs << ", large " << panel.largeFraction << std::endl;

    // Tolerance: texture filtering and anti-aliasing differ between the two renderers at edges;
    // a missing or black picture changes far more than this.
    EXPECT_LT (whole.meanAbs, 2.0);
    EXPECT_LT (whole.largeFraction, 0.01);
    EXPECT_LT (panel.meanAbs, 4.0);
    EXPECT_LT (panel.largeFraction, 0.03);

    for (const auto* id : { "threshold", "depth", "e_sens", "mode" })
    {
        // Control bounds are relative to the panel, so adding the panel's position gives editor
        // coordinates.
        const auto knobArea = control (*editor, id)->getBounds() + panelArea.getPosition();
        const auto knob = compare (shot, software, knobArea);
        EXPECT_LT (knob.meanAbs, 2.0) << id;
        // The OpenGL picture of a control may be at most 2 percentage points blacker than the
        // software picture. A texture that came out black would exceed this.
        EXPECT_LE (blackFraction (shot, knobArea), blackFraction (software, knobArea) + 0.02) << id;
    }

    editor->removeFromDesktop();
}

// Under the pointer an enabled knob's picture is drawn at 90 % opacity over the panel; a
// disabled one stays opaque. The pointer is moved for real (X pointer warp) on the display.
TEST_F (HushwaveEditorTest, KnobUnderThePointerIsDrawnAtNinetyPercent)
{
    auto editor = openEditor (*processor);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Near the bottom left of the 976 x 600 editor, away from every control.
    mouse.setScreenPosition ({ 5.0f, 590.0f }); // over no control
    ASSERT_TRUE (hw::test::waitUntil ([&] { return editor->isShowing(); }));

    auto* panel = editor->getControlPanel();
    auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (control (*editor, "depth"));
    ASSERT_NE (knob, nullptr);
    // The picture part of the knob: above its value text.
    const auto area = knob->getBounds().withHeight (textBoxOf (*knob)->getY());
    // With controls, the snapshot includes the knob. Without them, only the panel's paint runs,
    // which gives the background under the knob.
    const auto snapshot = [&] (bool withControls) {
        if (withControls)
            return panel->createComponentSnapshot (area, true, 1.0f);

        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.setOrigin (-area.getPosition());
        panel->paint (g); // the background picture alone
        return image;
    };

    for (const bool enabled : { true, false })
    {
        // Mode 0 (advanced, manual) enables depth, and mode 1 (easy) disables it, as the
        // enablement rows show.
        setPlainValue ("mode", enabled ? 0.0f : 1.0f);
        ASSERT_EQ (knob->isEnabled(), enabled);
        mouse.setScreenPosition ({ 5.0f, 590.0f });
        ASSERT_TRUE (hw::test::waitUntil ([&] { return ! knob->slider->isMouseOver(); }));
        const auto opaque = snapshot (true);
        const auto background = snapshot (false);

        mouse.setScreenPosition (knob->slider->getScreenBounds().getCentre().toFloat());
        ASSERT_TRUE (hw::test::waitUntil ([&] { return knob->slider->isMouseOver(); })) << "no pointer over the knob";
        const auto hot = snapshot (true);
        const float alpha = enabled ? 0.9f : 1.0f;
        int checked = 0, wrong = 0;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto o = opaque.getPixelAt (x, y), b = background.getPixelAt (x, y), h = hot.getPixelAt (x, y);
                // Where the knob's picture nearly matches the panel, blending at 90 % would change
                // it too little to measure.
                if (std::abs (o.getRed() - b.getRed()) + std::abs (o.getGreen() - b.getGreen()) + std::abs (o.getBlue() - b.getBlue()) < 30)
                    continue; // the picture hardly differs from the panel here

                ++checked;
                const auto expect = [&] (juce::uint8 oc, juce::uint8 bc) {
                    // The expected value blends the opaque knob over the background. For example,
                    // 200 over 100 at 0.9 gives 190.
                    return alpha * oc + (1.0f - alpha) * bc;
                };
                // 2.5 per channel allows for rounding to 8-bit channels.
                if (std::abs (h.getRed() - expect (o.getRed(), b.getRed())) > 2.5f || std::abs (h.getGreen() - expect (o.getGreen(), b.getGreen())) > 2.5f || std::abs (h.getBlue() - expect (o.getBlue(), b.getBlue())) > 2.5f)
                    ++wrong;
            }

        // At least 100 pixels must differ enough from the background for the check to mean
        // anything.
        EXPECT_GT (checked, 100) << "enabled " << enabled;
        EXPECT_EQ (wrong, 0) << "enabled " << enabled << ", of " << checked;
    }

    editor->removeFromDesktop();
}
