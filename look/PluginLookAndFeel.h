#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace cmn
{

/** The one look of the interface: JUCE's dark scheme with this program's dark
    blue palette, two 16 px fonts and its own buttons, alerts, menus and tooltips.

    Use getInstance() for the shared look. A component that needs a variant
    derives from this class and owns its instance (std::unique_ptr member);
    only the shared instance is deleted at shutdown, so an owned look is never
    deleted twice. The palette is written only by the constructor and may be
    read from any thread afterwards.
*/
class PluginLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PluginLookAndFeel();
    ~PluginLookAndFeel() override;

    /** The shared instance, created on first use under a process-wide lock.
        Any thread. Returns null only when called from inside its own
        construction. After the instance is deleted the next call makes a new one. */
    static PluginLookAndFeel* getInstance();

    // Palette (ARGB). Never changed after construction.
    const juce::Colour frameColour { 0xff17212b };
    const juce::Colour frameOverColour { 0xff2c3847 };
    const juce::Colour backgroundColour { 0xff0e1621 };
    const juce::Colour panelColour { 0xff17212b };
    const juce::Colour headerColour { 0xff276899 };
    const juce::Colour outlineColour { 0xff484848 };
    const juce::Colour textColour { 0xfffcfcfc };
    const juce::Colour dimTextColour { 0xff708499 };
    const juce::Colour highlightColour { 0xff6ab2f2 };
    const juce::Colour buttonColour { 0xff1d2a39 };
    const juce::Colour buttonOverColour { 0xff233446 };
    const juce::Colour buttonDownColour { buttonOverColour.darker (0.4f) };
    const juce::Colour buttonTextColour { textColour.withAlpha (0.75f) };
    const juce::Colour menuColour { 0xff17212b };
    const juce::Colour menuOverColour { 0xff202b36 };
    const juce::Colour barColour { menuColour };

    /** 16 px plain: labels, combo boxes, slider pop-ups, text buttons, alert messages, tooltips. */
    const juce::Font font { 16.0f };
    /** 16 px bold: alert titles, legends, meter labels, value pop-ups. */
    const juce::Font boldFont { font.withStyle (juce::Font::bold) };

    /** Height of a standard button in px: 29 for the 16 px font. */
    virtual int getButtonHeight();
    /** Face colours of text and drawable buttons; a derived look overrides these
        to restyle every button it draws. */
    virtual const juce::Colour& getButtonColour();
    virtual const juce::Colour& getButtonOverColour();
    virtual const juce::Colour& getButtonDownColour();
    virtual const juce::Colour& getButtonTextColour();

    /** Button height for a font of the given height (px): the font height rounded
        up by half a pixel, times 1.8, both rounded half to even. */
    static int buttonHeightForFontHeight (float fontHeight);

    /** The tooltip's text layout: centred, balanced lines, at most 400 px wide. */
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;

    //==============================================================================
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
        bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool isMouseOverButton, bool isButtonDown) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
        juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
        bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
        const juce::String& shortcutKeyText, const juce::Drawable* icon,
        const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
        const juce::String& sectionName) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
        int& idealWidth, int& idealHeight) override;

    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    /** A slider that carries the integer properties "thumbPictureWidth" and
        "thumbPictureHeight" (the level fader's slider) gets half its thumb
        picture's width scaled to the slider height; others the inherited radius. */
    int getSliderThumbRadius (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
        juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Inherited behaviour, kept as explicit overrides so derived looks can rely on them.
    void drawMenuBarBackground (juce::Graphics&, int width, int height, bool isMouseOverBar,
        juce::MenuBarComponent&) override;
    void drawMenuBarItem (juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
        bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
        juce::MenuBarComponent&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
        int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
    int getTextButtonWidthToFitText (juce::TextButton&, int buttonHeight) override;

    /** Property names read by getSliderThumbRadius. */
    static constexpr const char* thumbPictureWidthProperty = "thumbPictureWidth";
    static constexpr const char* thumbPictureHeightProperty = "thumbPictureHeight";

protected:
    /** Fills a button's bounds with the face colour, corners of an eighth of its width and height. */
    static void fillButtonFace (juce::Graphics& g, const juce::Button& button, juce::Colour face);

private:
    class ShutdownDeleter;

    static std::atomic<PluginLookAndFeel*> sharedInstance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLookAndFeel)
};

} // namespace cmn
