/*
 * Shows one message with an Ok button that closes the enclosing overlay. The text is drawn by the
 * shared message-panel painter.
 */
#include "presets/MessagePanel.h"

#include "editor/FullClientDialog.h"

namespace cmn
{

PluginPresetManager::MessagePanel::MessagePanel (const juce::String& textToShow)
    : text (textToShow)
{
    okButton.onClick = [this] {
        FullClientDialog::closeEnclosingDialog (this);
    };
    addAndMakeVisible (okButton);
    setSize (500, 180);
}

void PluginPresetManager::MessagePanel::paint (juce::Graphics& g)
{
    constexpr int maximumLines = 4; // fills the 80-pixel text area with the 16-pixel font
    FullClientDialog::paintMessagePanel (g, getLocalBounds(), text, maximumLines, 1.0f);
}

void PluginPresetManager::MessagePanel::resized()
{
    // One button in 11 units: a 2-unit gap, then Ok over 3 units.
    layoutButtonRow (getLocalBounds(), 11, { &okButton });
}

} // namespace cmn
