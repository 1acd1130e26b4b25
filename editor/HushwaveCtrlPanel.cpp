/*
 * Builds a panel of image-strip switches and knobs from a fixed table keyed by parameter id, and
 * enables or disables them from two parameters. initialize() walks the processor's parameters,
 * creates a control for each table row whose id matches, adjusts knob styles through applyExtra
 * and keeps pointers to the knobs it later enables or disables. The constructor registers the
 * panel as a listener of "mode" and "auto" and the destructor removes it; their changes run
 * updateEnablement(), while any knob's value change only repaints.
 */
#include "editor/HushwaveCtrlPanel.h"

#include "controls/ParamRotaryKnob.h"
#include "controls/ParamSwitch.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <array>

namespace
{
// The two parameters that decide enablement; the panel listens to both from construction to
// destruction.
const juce::String modeId { "mode" };
const juce::String autoId { "auto" };

// Per-row adjustment applied to a knob right after it is created; switch rows skip it.
enum class Extra
{
    none,
    linearVertical, // a fader instead of a rotary knob
    sensitivityLayout, // text box 10 px further right, bottom on the knob's bottom edge
    typeSwitchKnob // no text box, then a vertical fader
};

struct ControlRow
{
    const char* parameterId;
    bool isSwitch;
    int resourceId;
    juce::Rectangle<double> relativeBounds; // fractions of the panel
    juce::Rectangle<int> pictureRect; // frame pixels
    int textBox; // juce::Slider::TextEntryBoxPosition; 0 = chosen by the knob
    Extra extra;
};

// All three "mode" switches are bound to the same parameter: each click on any of them toggles
// the mode, and they always show the same state.
const std::array<ControlRow, 11> controlTable { {
    { "mode", true, 6, { 0.82243, 0.79717, 0.115654, 0.150943 }, { 5, -6, 248, 58 }, 0, Extra::none },
    { "mode", true, 3, { 0.64486, 0.0849057, 0.0198598, 0.0801887 }, { -12, -9, 82, 86 }, 0, Extra::none },
    { "mode", true, 4, { 0.64486, 0.165094, 0.0198598, 0.0801887 }, { -9, -6, 80, 81 }, 0, Extra::none },
    { "threshold", false, 8, { 0.0549065, 0.0424528, 0.0946262, 0.853774 }, { 19, 2, 119, 408 }, 4, Extra::linearVertical },
    { "auto", false, 9, { 0.183411, 0.429245, 0.0502336, 0.471698 }, { 9, 3, 100, 240 }, 4, Extra::linearVertical },
    { "depth", false, 10, { 0.273364, 0.40566, 0.0852804, 0.5 }, { 17, -5, 96, 96 }, 4, Extra::none },
    { "attack", false, 10, { 0.397196, 0.40566, 0.0852804, 0.5 }, { 17, -5, 96, 96 }, 4, Extra::none },
    { "hold", false, 10, { 0.51986, 0.40566, 0.0852804, 0.5 }, { 17, -5, 96, 96 }, 4, Extra::none },
    { "decay", false, 10, { 0.643692, 0.40566, 0.0852804, 0.5 }, { 17, -5, 96, 96 }, 4, Extra::none },
    { "e_sens", false, 7, { 0.80257, 0.391509, 0.147196, 0.316038 }, { -24, 21, 103, 103 }, 2, Extra::sensitivityLayout },
    { "e_type", false, 5, { 0.91472, 0.400943, 0.0233645, 0.141509 }, { 0, 0, 35, 70 }, 0, Extra::typeSwitchKnob },
} };

const juce::Colour valueTextColour { 0xff81b1ff };
constexpr float valueTextHeight = 14.0f; // px
constexpr int sensitivityTextShift = 10; // px to the right of where the look puts it

// Only the sensitivity layout installs a callback; the other cases set the slider's style or text
// box at once.
void applyExtra (cmn::ParamRotaryKnob& knob, Extra extra)
{
    auto& slider = *knob.slider;

    switch (extra)
    {
        case Extra::none:
            break;
        case Extra::linearVertical:
            slider.setSliderStyle (juce::Slider::LinearVertical);
            break;
        case Extra::sensitivityLayout:
            // Moves the text box 10 px right and lowers it onto the slider's bottom edge: a 103 px
            // high slider with a 20 px box gets y = 83.
            knob.adjustSliderLayout = [] (juce::Slider& s, juce::Slider::SliderLayout& layout) {
                auto& box = layout.textBoxBounds;
                box.translate (sensitivityTextShift, 0);
                box.setY (s.getLocalBounds().getBottom() - box.getHeight());
            };
            break;
        case Extra::typeSwitchKnob:
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setSliderStyle (juce::Slider::LinearVertical);
            break;
    }
}

// A null control is skipped.
void enable (juce::Component* control, bool enabled)
{
    if (control != nullptr)
        control->setEnabled (enabled);
}
} // namespace

HushwaveCtrlPanel::HushwaveCtrlPanel (cmn::PluginEditor& e)
    : cmn::PluginControlPanel (e, backgroundImageId, panelScale)
{
    // Registers for both parameters that decide which controls are enabled.
    auto& tree = editor.getPluginProcessor().valueTreeState;
    tree.addParameterListener (modeId, this);
    tree.addParameterListener (autoId, this);
}

HushwaveCtrlPanel::~HushwaveCtrlPanel()
{
    // Before the base deletes the controls and their attachments.
    auto& tree = editor.getPluginProcessor().valueTreeState;
    tree.removeParameterListener (autoId, this);
    tree.removeParameterListener (modeId, this);
}

void HushwaveCtrlPanel::paint (juce::Graphics& g)
{
    cmn::PluginControlPanel::paint (g);
}

void HushwaveCtrlPanel::resized()
{
    cmn::PluginControlPanel::resized();
}

bool HushwaveCtrlPanel::initialize()
{
    auto& processor = editor.getPluginProcessor();
    const std::pair<const char*, cmn::ParamRotaryKnob**> knobMembers[] = {
        { "auto", &autoKnob },
        { "depth", &depthKnob },
        { "threshold", &thresholdKnob },
        { "attack", &attackKnob },
        { "hold", &holdKnob },
        { "decay", &decayKnob },
        { "e_sens", &sensitivityKnob },
        { "e_type", &typeKnob },
    };

    // In the processor's parameter order; the common parameters have no row and get no control.
    for (auto* p : processor.getParameters())
    {
        // Only ranged parameters can back a switch or knob; others are skipped.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (parameter == nullptr)
            continue;

        // The scan goes on after a match, so one parameter id can get a control for each of
        // several rows.
        for (const auto& row : controlTable)
        {
            if (parameter->paramID != row.parameterId)
                continue;

            auto* strip = new cmn::ControlImageStrip (row.resourceId, row.relativeBounds, row.pictureRect);

            if (row.isSwitch)
            {
                addControl (std::make_unique<cmn::ParamSwitch> (processor, *parameter, strip));
                continue;
            }

            // The cast holds because the control just added is a ParamRotaryKnob.
            auto* knob = static_cast<cmn::ParamRotaryKnob*> (
                addControl (std::make_unique<cmn::ParamRotaryKnob> (processor, *parameter, strip, row.textBox)));
            applyExtra (*knob, row.extra);
            // Colour and height are set after applyExtra, each followed by lookAndFeelChanged so
            // the slider takes them up.
            knob->valueTextColour = valueTextColour;
            knob->slider->lookAndFeelChanged();
            knob->valueTextHeight = valueTextHeight;
            knob->slider->lookAndFeelChanged();
            // Each value change of a knob repaints the panel through sliderValueChanged.
            knob->slider->addListener (this);

            // Keeps the knob in its member pointer for updateEnablement; switches have no member.
            for (const auto& [id, member] : knobMembers)
                if (parameter->paramID == id)
                    *member = knob;
        }
    }

    // Sets the first enabled states from the current values, then lays out the new controls.
    updateEnablement();
    resized();
    return true;
}

void HushwaveCtrlPanel::updateEnablement()
{
    auto& tree = editor.getPluginProcessor().valueTreeState;
    // Mode counts as on only above 0.5, auto already at 0.5: with both exactly 0.5, the panel is
    // not in easy mode but auto is on.
    const bool easy = tree.getRawParameterValue (modeId)->load() > 0.5f;
    const bool automatic = tree.getRawParameterValue (autoId)->load() >= 0.5f;

    enable (thresholdKnob, ! easy);
    enable (autoKnob, ! easy);

    // Example: mode 0 and auto 1 disable these four and sensitivity and type, leaving threshold
    // and auto enabled.
    for (auto* knob : { depthKnob, attackKnob, holdKnob, decayKnob })
        enable (knob, ! automatic && ! easy);

    enable (sensitivityKnob, easy);
    enable (typeKnob, easy);
    repaint();
}

void HushwaveCtrlPanel::sliderValueChanged (juce::Slider*)
{
    repaint();
}

void HushwaveCtrlPanel::parameterChanged (const juce::String& parameterID, float)
{
    // Changes of other parameters leave enablement as it is.
    if (parameterID == modeId || parameterID == autoId)
        updateEnablement();
}
