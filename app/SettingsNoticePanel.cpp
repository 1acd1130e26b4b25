/*
 * Builds the settings notice. The constructor lays out the joined lines once for the fixed text
 * width and sizes the panel to fit. show places a new panel in a full-client dialog over the
 * parent. paint and resized draw that layout and put the Ok button in the bottom row.
 */
#include "app/SettingsNoticePanel.h"

#include "editor/FullClientDialog.h"
#include "editor/MessageText.h"
#include "look/PluginLookAndFeel.h"

#include <cmath>

namespace cmn
{
SettingsNoticePanel* SettingsNoticePanel::show (juce::Component* parent, const juce::StringArray& lines)
{
    if (parent == nullptr || lines.isEmpty())
        return nullptr;

    // Raw new because the dialog takes ownership; the returned pointer lets the caller close or
    // inspect the panel later.
    auto* panel = new SettingsNoticePanel (lines);
    FullClientDialog::show (parent, "Settings", panel, true, true, 0.25f);
    return panel;
}

SettingsNoticePanel::SettingsNoticePanel (const juce::StringArray& lines)
{
    const auto* look = PluginLookAndFeel::getInstance();
    const auto textWidth = static_cast<float> (getTextWidth());
    juce::AttributedString text;
    // The layout wraps only between words: a path wider than the panel would be cut at its edge.
    text.append (MessageText::breakLongWords (lines.joinIntoString ("\n\n"), look->font, textWidth), look->font,
        look->textColour);
    text.setWordWrap (juce::AttributedString::byWord);
    layout.createLayout (text, textWidth);

    // Closes the dialog holding this panel.
    okButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (okButton);

    const auto textHeight = static_cast<int> (std::ceil (layout.getHeight()));
    // The height stacks padding, text, a double gap, button and padding. A layout 37.2 pixels high
    // gives ceil 38, so 10 + 38 + 20 + 24 + 10 = 102.
    setSize (width, padding + textHeight + 2 * padding + buttonHeight + padding);
}

void SettingsNoticePanel::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);
    layout.draw (g, getLocalBounds().reduced (padding).toFloat());
}

void SettingsNoticePanel::resized()
{
    // The button row is the bottom 24 pixels inside the padding, with the button centred 100 wide.
    auto row = getLocalBounds().reduced (padding).removeFromBottom (buttonHeight);
    okButton.setBounds (row.withSizeKeepingCentre (buttonWidth, buttonHeight));
}
} // namespace cmn
