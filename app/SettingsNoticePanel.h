#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
// Tells the user, in an overlay over the editor, what became of the settings: a settings
// file set aside or a damaged value copied at start, settings that cannot be stored, or
// that are stored again (the path and the reason, one paragraph each), with an "Ok" button
// that closes it. A path or word wider than the panel is broken over lines, so every
// character of it is shown. Owned by its overlay. Message thread only.
class SettingsNoticePanel : public juce::Component
{
public:
    // Shows the lines in a new overlay over parent and returns the panel (owned by the
    // overlay); nothing and null without a parent or lines.
    static SettingsNoticePanel* show (juce::Component* parent, const juce::StringArray& lines);

    explicit SettingsNoticePanel (const juce::StringArray& lines);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getOkButton() noexcept { return okButton; }
    // The text as laid out in the panel, starting at the text area's top left corner.
    const juce::TextLayout& getLayout() const noexcept { return layout; }
    // Width of the text area (pixels).
    static constexpr int getTextWidth() noexcept { return width - 2 * padding; }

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
