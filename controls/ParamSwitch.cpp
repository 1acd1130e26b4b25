/*
 * Builds the switch from a button that flips its toggle state on each click and a button
 * attachment that carries that state to and from the parameter; the button fills the component and
 * paints the strip frame for its state.
 */
#include "controls/ParamSwitch.h"

#include "processor/PluginProcessor.h"

namespace cmn
{

namespace
{
const juce::Colour pictureTint { 0xffc0c0c0 }; // only its alpha matters
constexpr float hotAlpha = 0.9f;
} // namespace

ParamSwitch::SwitchButton::SwitchButton (ParamSwitch& o, const juce::String& parameterId)
    : juce::Button (parameterId),
      owner (o)
{
}

void ParamSwitch::SwitchButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    if (! owner.hasValidPicture())
        return;

    g.setColour (pictureTint.withAlpha (highlighted ? hotAlpha : 1.0f));
    owner.getImageStrip()->draw (g, getToggleState() ? 1 : 0, getLocalBounds().toFloat());
}

ParamSwitch::ParamSwitch (PluginProcessor& p, juce::RangedAudioParameter& parameter, ControlImageStrip* strip)
    : ParamControlBase (p, strip)
{
    button = std::make_unique<SwitchButton> (*this, parameter.paramID);
    // Each click flips the toggle state, and the attachment passes the new state on to the
    // parameter.
    button->setClickingTogglesState (true);
    button->setOpaque (false);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        processor.valueTreeState, parameter.paramID, *button);

    addAndMakeVisible (*button, 0);
}

ParamSwitch::~ParamSwitch()
{
    // The attachment holds the button, so it has to go first.
    attachment.reset();
    button.reset();
}

void ParamSwitch::resized()
{
    button->setBounds (getLocalBounds());
}

} // namespace cmn
