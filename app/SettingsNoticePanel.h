#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
// Tells the user, in an overlay over the editor, what became of the settings at start: a
// settings file set aside, or settings that cannot be stored (the path and the reason, one
// paragraph each) with an "Ok" button that closes it. Owned by its overlay. Message thread only.
class SettingsNoticePanel : public juce::Component
{
public:
    // Shows the lines in a new overlay over parent; nothing without a parent or lines.
    static void show (juce::Component* parent, const juce::StringArray& lines);

    explicit SettingsNoticePanel (const juce::StringArray& lines);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getOkButton() noexcept { return okButton; }

private:
    static constexpr int width = 560; // pixels
    static constexpr int padding = 10;
    static constexpr int buttonWidth = 100;
    static constexpr int buttonHeight = 24;

    juce::TextLayout layout; // the text, laid out for the panel's width
    juce::TextButton okButton { "Ok" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsNoticePanel)
};
} // namespace cmn
