#include "app/SettingsNoticePanel.h"

#include "editor/FullClientDialog.h"
#include "look/PluginLookAndFeel.h"

#include <cmath>

namespace cmn
{
void SettingsNoticePanel::show (juce::Component* parent, const juce::StringArray& lines)
{
    if (parent == nullptr || lines.isEmpty())
        return;

    FullClientDialog::show (parent, "Settings", new SettingsNoticePanel (lines), true, true, 0.25f);
}

SettingsNoticePanel::SettingsNoticePanel (const juce::StringArray& lines)
{
    const auto* look = PluginLookAndFeel::getInstance();
    juce::AttributedString text;
    text.append (lines.joinIntoString ("\n\n"), look->font, look->textColour);
    text.setWordWrap (juce::AttributedString::byWord);
    layout.createLayout (text, static_cast<float> (width - 2 * padding));

    okButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (okButton);

    const auto textHeight = static_cast<int> (std::ceil (layout.getHeight()));
    setSize (width, padding + textHeight + 2 * padding + buttonHeight + padding);
}

void SettingsNoticePanel::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);
    layout.draw (g, getLocalBounds().reduced (padding).toFloat());
}

void SettingsNoticePanel::resized()
{
    auto row = getLocalBounds().reduced (padding).removeFromBottom (buttonHeight);
    okButton.setBounds (row.withSizeKeepingCentre (buttonWidth, buttonHeight));
}
} // namespace cmn
