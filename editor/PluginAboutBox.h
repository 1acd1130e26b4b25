#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

class PluginEditor;

/** The about box shown by the main menu inside an overlay: product logo, name, version and a
    link to the maker's site, on a fixed 400 x 380 area. Lives as long as its overlay.
    Message thread only.
*/
class PluginAboutBox : public juce::Component
{
public:
    explicit PluginAboutBox (PluginEditor& editor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The link to the maker's site: opened in the desktop's browser, never through a shell. */
    class SiteLink : public juce::HyperlinkButton
    {
    public:
        using juce::HyperlinkButton::HyperlinkButton;
        void clicked() override;
    };

    const juce::HyperlinkButton& getLink() const noexcept { return link; }

    static constexpr int boxWidth = 400;
    static constexpr int boxHeight = 380;

    /** Where paint puts the logo, name and version (the logo box is empty without a logo). */
    struct Layout
    {
        juce::Rectangle<int> logo, name, version;
    };
    static Layout computeLayout (bool hasLogo);

private:
    PluginEditor* editor;
    juce::Image logo;
    SiteLink link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAboutBox)
};

} // namespace cmn
