/*
 * Builds the editor's bottom bar: two level meters and a bypass switch, each bound to a processor
 * parameter through JUCE attachments owned next to the controls. The constructor makes each
 * control before the attachment that refers to it, and the destructor undoes this in reverse.
 * resized sizes everything from the bar's height. StatusBarSwitch draws the switch as its text
 * followed by one frame of a two-frame picture.
 */
#include "editor/PluginStatusBar.h"

#include "controls/VUMeter.h"
#include "editor/PluginEditor.h"
#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"
#include "processor/PluginProcessor.h"

namespace cmn
{

namespace
{
constexpr int bypassPictureId = 64013;
constexpr int meterWidthInHeights = 6; // each meter is 6 bar heights wide
constexpr int switchWidthInTexts = 3; // the switch is 3 widths of its text wide
constexpr float switchTextGrowth = 1.25f; // room for the text before the picture
const juce::Colour inputColour { 62, 130, 166 };
const juce::Colour outputColour { 255, 204, 2 };
} // namespace

PluginStatusBar::PluginStatusBar (PluginEditor& ed)
    : editor (ed)
{
    auto& processor = editor.getPluginProcessor();
    auto& state = processor.valueTreeState;

    // The meters keep the measurers the processor holds now, for the status bar's life.
    inputMeter = std::make_unique<VUMeter> (editor.getRender3DManager(), "INP", inputColour, &editor);
    inputMeter->setLevelMeasurer (processor.inputLevelMeasurer, 0);
    addAndMakeVisible (inputMeter.get());

    outputMeter = std::make_unique<VUMeter> (editor.getRender3DManager(), "OUT", outputColour, &editor);
    outputMeter->setLevelMeasurer (processor.outputLevelMeasurer, 0);
    addAndMakeVisible (outputMeter.get());

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    // Each SliderAttachment holds a reference to a meter's slider and sets that slider to the
    // parameter's current value when it is made.
    sliderAttachments.push_back (std::make_unique<SliderAttachment> (state, "in_level", *inputMeter->volumeSlider));
    sliderAttachments.push_back (std::make_unique<SliderAttachment> (state, "out_level", *outputMeter->volumeSlider));

    bypassSwitch = std::make_unique<BypassSwitch> ("Bypass:", BinResManager::getImage (bypassPictureId));
    addAndMakeVisible (bypassSwitch.get());
    // Clicking flips the switch's toggle state, and the attachment writes that state to the
    // "bypass" parameter.
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "bypass",
        *bypassSwitch);
    setOpaque (true);
}

PluginStatusBar::~PluginStatusBar()
{
    // Attachments first: they talk to the controls while detaching.
    bypassAttachment.reset();
    sliderAttachments.clear();
    bypassSwitch.reset();
    outputMeter.reset();
    inputMeter.reset();
}

void PluginStatusBar::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->barColour);
}

void PluginStatusBar::resized()
{
    // Example at 600 × 30: 30 px are kept free at the right, the input meter gets 0..180, the
    // output meter 390..570, a 30 px gap follows at 180..210, and the switch starts at 210.
    const int h = getHeight();
    auto area = getLocalBounds();
    area.removeFromRight (juce::jmin (h, area.getWidth()));

    // take never asks for more than remains, so on a narrow bar the controls placed last shrink
    // first, down to zero width.
    const auto take = [&area] (bool fromLeft, int n) {
        n = juce::jmin (n, area.getWidth());
        return fromLeft ? area.removeFromLeft (n) : area.removeFromRight (n);
    };

    inputMeter->setBounds (take (true, meterWidthInHeights * h));
    outputMeter->setBounds (take (false, meterWidthInHeights * h));
    take (true, h);

    const auto& font = PluginLookAndFeel::getInstance()->font;
    // Measured with the same shared font that paintButton draws with, so the switch widens with
    // its label.
    const int switchWidth = switchWidthInTexts * juce::roundToInt (font.getStringWidthFloat (bypassSwitch->getButtonText()));
    bypassSwitch->setBounds (take (true, switchWidth));
}

//==============================================================================
PluginStatusBar::StatusBarSwitch::StatusBarSwitch (const juce::String& text, const juce::Image& pictureToUse)
    : juce::ToggleButton (text),
      picture (pictureToUse)
{
    setClickingTogglesState (true);
}

void PluginStatusBar::StatusBarSwitch::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    if (! picture.isValid())
    {
        juce::ToggleButton::paintButton (g, isMouseOverButton, isButtonDown);
        return;
    }

    const auto* look = PluginLookAndFeel::getInstance();
    const auto font = look->font;
    // Text width plus 25%: 40 px of text gives 50, so the picture starts at x = 52.
    const int textWidth = juce::roundToInt (switchTextGrowth * font.getStringWidthFloat (getButtonText()));

    g.setFont (font);
    g.setColour (look->textColour);
    g.setOpacity (isEnabled() ? 1.0f : 0.5f);
    g.drawFittedText (getButtonText(), 2, 0, juce::jmax (0, getWidth() - 4), getHeight(),
        juce::Justification::centredLeft, 10);

    // The frames are stacked vertically: in an 80 px tall picture each frame is 40 px, and the on
    // state is read from y = 40.
    const int frameHeight = picture.getHeight() / 2;
    const int frameY = getToggleState() ? frameHeight : 0;
    // The picture is at most twice the button height wide and narrows with the space right of the
    // text; both sizes are held at zero or more.
    g.drawImage (picture, textWidth + 2, 4, juce::jmax (0, juce::jmin (2 * getHeight(), getWidth() - textWidth) - 4),
        juce::jmax (0, getHeight() - 6), 0, frameY, picture.getWidth(), frameHeight);
    g.setOpacity (1.0f);
}

} // namespace cmn
