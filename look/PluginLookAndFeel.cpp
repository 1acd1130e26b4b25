/*
 * Implements the shared look, a LookAndFeel_V4 subclass. Its constructor sets a few colour ids,
 * and its overrides draw buttons, alert boxes, popup menus and tooltips from constant palette
 * fields and one 16 px font. getInstance builds the shared instance lazily under a lock, hands
 * ownership to a DeletedAtShutdown holder and publishes the pointer through an atomic; the
 * destructor clears that atomic only when it points at the dying object. Drawing code reads face
 * and text colours through the virtual button colour getters, so a derived look overriding them
 * restyles text, toggle and drawable buttons and tooltips together. Button and alert button
 * heights follow from the font height through buttonHeightForFontHeight.
 */
#include "look/PluginLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{

namespace
{
// Corner radius shared by text buttons and tooltips.
constexpr float cornerSize = 3.0f;
// Corner radius of the alert box outline and fill.
constexpr float alertCornerSize = 6.0f;
// Width limit for the balanced tooltip layout, so getTooltipBounds and drawTooltip wrap text
// identically.
constexpr int maxTooltipWidth = 400;
// Horizontal offset of the alert message text when an icon is drawn, keeping the text to the right
// of the icon.
constexpr int alertIconSpace = 90;

// A function-local static, so the lock exists on first use no matter which static initialiser
// calls getInstance first.
juce::CriticalSection& creationLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// Set while the shared instance is being built, so that a call from inside
// its own construction returns null instead of recursing.
bool sharedInstanceUnderConstruction = false;
} // namespace

/** Owns the shared instance and deletes it at shutdown. Looks owned by
    components are never registered, so nothing is deleted twice. */
class PluginLookAndFeel::ShutdownDeleter : public juce::DeletedAtShutdown
{
public:
    // Takes sole ownership of the look; JUCE deletes this holder, and so the look, when
    // DeletedAtShutdown objects are cleared.
    explicit ShutdownDeleter (std::unique_ptr<PluginLookAndFeel> lookToOwn)
        : look (std::move (lookToOwn))
    {
    }

private:
    std::unique_ptr<PluginLookAndFeel> look;
};

std::atomic<PluginLookAndFeel*> PluginLookAndFeel::sharedInstance { nullptr };

// Only these three colour ids change; every other id keeps the LookAndFeel_V4 default scheme. List
// boxes take the menu colour so they match popup menus.
PluginLookAndFeel::PluginLookAndFeel()
{
    setColour (juce::ListBox::backgroundColourId, menuColour);
    setColour (juce::ComboBox::backgroundColourId, backgroundColour);
    setColour (juce::ComboBox::textColourId, textColour);
}

// Clears the shared pointer only if it still names this object. Destroying a component-owned or
// derived look therefore leaves the shared instance published, and destroying the shared one makes
// the next getInstance build a fresh one.
PluginLookAndFeel::~PluginLookAndFeel()
{
    auto* self = this;
    sharedInstance.compare_exchange_strong (self, nullptr);
}

// Double-checked creation: the lock-free load serves every call after the first, and the second
// load under the lock catches an instance another thread finished while this one waited.
PluginLookAndFeel* PluginLookAndFeel::getInstance()
{
    if (auto* existing = sharedInstance.load (std::memory_order_acquire))
        return existing;

    const juce::ScopedLock sl (creationLock());

    if (auto* existing = sharedInstance.load (std::memory_order_acquire))
        return existing;

    // juce::CriticalSection is re-entrant, so a call made on the same thread during construction
    // reaches this point rather than blocking; it gets null instead of starting a second
    // construction.
    if (sharedInstanceUnderConstruction)
        return nullptr;

    sharedInstanceUnderConstruction = true;
    auto look = std::make_unique<PluginLookAndFeel>();
    sharedInstanceUnderConstruction = false;

    // The raw pointer is kept before ownership moves into the deleter, and it is stored only after
    // the object is fully built and registered.
    auto* created = look.get();
    new ShutdownDeleter (std::move (look)); // owned by JUCE's shutdown list
    sharedInstance.store (created, std::memory_order_release);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    return created;
}

// For the 16 px font: 16 + 0.5 = 16.5 rounds half to even to 16; 16 × 1.8 = 28.8 rounds to 29.
int PluginLookAndFeel::buttonHeightForFontHeight (float fontHeight)
{
    return juce::roundToInt ((float) juce::roundToInt (fontHeight + 0.5f) * 1.8f);
}

// Derived from the current font, so standard and alert buttons scale together with it.
int PluginLookAndFeel::getButtonHeight() { return buttonHeightForFontHeight (font.getHeight()); }
// These getters are the only way the drawing code below reads button colours, so overriding them
// restyles every button and tooltip this look draws.
const juce::Colour& PluginLookAndFeel::getButtonColour() { return buttonColour; }
const juce::Colour& PluginLookAndFeel::getButtonOverColour() { return buttonOverColour; }
const juce::Colour& PluginLookAndFeel::getButtonDownColour() { return buttonDownColour; }
const juce::Colour& PluginLookAndFeel::getButtonTextColour() { return buttonTextColour; }

//==============================================================================
juce::Font PluginLookAndFeel::getTextButtonFont (juce::TextButton&, int) { return font; }
// Labels, combo boxes, slider pop-ups and alert messages share the one plain font; only the alert
// window font, used for titles, is bold.
juce::Font PluginLookAndFeel::getComboBoxFont (juce::ComboBox&) { return font; }
juce::Font PluginLookAndFeel::getLabelFont (juce::Label&) { return font; }
juce::Font PluginLookAndFeel::getSliderPopupFont (juce::Slider&) { return font; }
juce::Font PluginLookAndFeel::getAlertWindowMessageFont() { return font; }
juce::Font PluginLookAndFeel::getAlertWindowFont() { return boldFont; }

//==============================================================================
void PluginLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
    bool isMouseOverButton, bool isButtonDown)
{
    // Pressed wins over hover, and hover wins over normal. The colour JUCE passes in is not
    // consulted.
    auto face = isButtonDown ? getButtonDownColour()
                             : (isMouseOverButton ? getButtonOverColour() : getButtonColour());

    // The half-pixel inset keeps the outline stroke inside the component. The clamp stops a button
    // under 1 px from producing a negative size.
    auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    bounds.setSize (juce::jmax (0.0f, bounds.getWidth()), juce::jmax (0.0f, bounds.getHeight()));

    // Keyboard focus raises the saturation (×1.3) and its absence lowers it (×0.9); a disabled
    // button is drawn at half alpha.
    face = face.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
               .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // The contrast shift is strong while pressed and slight on hover, on top of the state colour
    // already picked.
    if (isButtonDown)
        face = face.contrasting (0.2f);
    else if (isMouseOverButton)
        face = face.contrasting (0.05f);

    const auto outline = outlineColour.withAlpha (0.5f);

    // In a connected group, a corner is rounded only when neither of its two adjacent sides has a
    // neighbour. For example, a button connected on its left keeps only its top-right and
    // bottom-right corners round.
    if (button.isConnectedOnLeft() || button.isConnectedOnRight() || button.isConnectedOnTop() || button.isConnectedOnBottom())
    {
        const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
        const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

        juce::Path path;
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
            cornerSize, cornerSize,
            ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.setColour (face);
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }
    else
    {
        // A lone button gets all corners rounded and a 2 px outline, which is thicker than the 1
        // px stroke used for connected buttons.
        g.setColour (face);
        g.fillRoundedRectangle (bounds, cornerSize);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, cornerSize, 2.0f);
    }
}

void PluginLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The font comes from the virtual getter, so a derived look changing getTextButtonFont also
    // changes the text drawn here.
    const auto buttonFont = getTextButtonFont (button, button.getHeight());
    g.setFont (buttonFont);
    g.setColour (getButtonTextColour().withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // Worked case, 80×29 button with the 16 px font: yIndent = min(4, 9) = 4, corner = 14,
    // fontHeight = round(9.6) = 10. leftIndent = min(10, 2 + 7) = 9, or 2 + 3 = 5 when connected
    // on the left. textWidth = 80 − 9 − 9 = 62, inside a text box 21 px high.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int corner = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (buttonFont.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // A button too narrow for both indents draws no text at all rather than passing a non-positive
    // width.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth,
            button.getHeight() - yIndent * 2, juce::Justification::centred, 2);
}

void PluginLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
    bool isMouseOverButton, bool isButtonDown)
{
    // The tick box scales with the font: 17.6 px square for 16 px, placed 4 px from the left and
    // centred vertically.
    const float fontSize = font.getHeight();
    const float tickWidth = fontSize * 1.1f;

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
        button.getToggleState(), button.isEnabled(), isMouseOverButton, isButtonDown);

    g.setColour (getButtonTextColour());
    g.setFont (font);

    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts after the box plus a 10 px gap (round(17.6) + 10 = 28 px for the default
    // font) and may wrap onto up to 10 lines.
    g.drawFittedText (button.getButtonText(),
        button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
        juce::Justification::centredLeft, 10);
    // Restores full opacity after the disabled case lowered it.
    g.setOpacity (1.0f);
}

void PluginLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button,
    bool isMouseOverButton, bool isButtonDown)
{
    const bool toggled = button.getToggleState();
    juce::Colour face;

    // An opaque button shows the hover colour even while pressed, and otherwise the down colour
    // when pressed or toggled. A transparent one lets the pressed state win over hover.
    if (button.isOpaque())
        face = isMouseOverButton ? getButtonOverColour()
                                 : ((! isButtonDown && ! toggled) ? getButtonColour() : getButtonDownColour());
    else if (isButtonDown)
        face = getButtonDownColour(); // JUCE reports a pressed button as under the mouse too
    else if (isMouseOverButton)
        face = getButtonOverColour();
    else if (toggled)
        face = getButtonDownColour();

    // In the remaining non-opaque, idle, untoggled case, face stays the default-constructed colour
    // and no face is painted, leaving the drawable on whatever lies behind.
    if (face != juce::Colour())
        fillButtonFace (g, button, face);

    if (button.getStyle() == juce::DrawableButton::ImageAboveTextLabel)
    {
        // The label takes a quarter of the height, capped at 16 px; for a 40 px button that is 10
        // px, drawn 1 px above the bottom edge. Very short buttons give 0 and skip the label.
        const int textH = juce::jmin (16, button.proportionOfHeight (0.25f));

        if (textH > 0)
        {
            g.setFont ((float) textH);
            // The colour id follows the toggle state; a disabled button is dimmed to 40% alpha.
            g.setColour (button.findColour (toggled ? juce::DrawableButton::textColourOnId
                                                    : juce::DrawableButton::textColourId)
                    .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
            g.drawFittedText (button.getButtonText(), 2, button.getHeight() - textH - 1,
                button.getWidth() - 4, textH, juce::Justification::centred, 1);
        }
    }
}

void PluginLookAndFeel::fillButtonFace (juce::Graphics& g, const juce::Button& button, juce::Colour face)
{
    const auto bounds = button.getLocalBounds().toFloat();
    juce::Path path;
    // The corner radii are proportional, e.g. 8 by 4 px on a 64×32 button, so the face is rounded
    // rather than pill-shaped.
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
        bounds.getWidth() / 8.0f, bounds.getHeight() / 8.0f, true, true, true, true);
    g.setColour (face);
    g.fillPath (path);
}

//==============================================================================
void PluginLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
    const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // The 2 px outline is stroked on the full bounds first. The clip then keeps the background
    // fill, icon and text inside a 1 px inset, so the fill does not cover the outline's edge.
    g.setColour (outlineColour);
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), alertCornerSize, 2.0f);

    auto bounds = alert.getLocalBounds().reduced (1);
    bounds.setSize (juce::jmax (0, bounds.getWidth()), juce::jmax (0, bounds.getHeight()));
    g.reduceClipRegion (bounds);
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (bounds.toFloat(), alertCornerSize);

    // The icon is at most 110 px and shrinks for a short window. With extra components or more
    // than two buttons, it is also capped at the text area height plus 50, e.g. 80 px for 30 px of
    // text.
    int iconSize = juce::jmin (bounds.getHeight() + 20, 110);

    if (alert.containsAnyExtraComponents() || alert.getNumButtons() > 2)
        iconSize = juce::jmin (iconSize, textArea.getHeight() + 50);

    const juce::Rectangle<int> iconRect (20, 20, iconSize, iconSize);
    int iconSpace = 0;

    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        juce::Path icon;
        char character;
        juce::Colour colour;

        // A warning gets a rounded triangle; InfoIcon gets a circle with 'i', and any other type a
        // circle with '?'.
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle ((float) iconRect.getX() + (float) iconSize * 0.5f, (float) iconRect.getY(),
                (float) iconRect.getRight(), (float) iconRect.getBottom(),
                (float) iconRect.getX(), (float) iconRect.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (iconRect.toFloat());
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
        }

        // The character's outline is appended to the icon path.
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (juce::Font ((float) iconSize * 0.9f, juce::Font::bold),
            juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
            (float) iconRect.getX(), (float) iconRect.getY(),
            (float) iconRect.getWidth(), (float) iconRect.getHeight(),
            juce::Justification::centred, 1);
        glyphs.createPath (icon);
        // With even-odd filling, the character becomes a hole in the shape instead of being filled
        // over.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
        iconSpace = alertIconSpace;
    }

    g.setColour (textColour);
    // The text starts at y = 30, and its height excludes one alert button plus 20 px, so the
    // layout ends above the button row.
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + iconSpace, 30, bounds.getWidth(), bounds.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
}

// Alert buttons use the standard button height, 29 px for the default font.
int PluginLookAndFeel::getAlertWindowButtonHeight() { return getButtonHeight(); }

//==============================================================================
void PluginLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The 1 px border uses the text colour at 25% alpha rather than the outline colour.
    g.setColour (menuColour);
    g.fillRect (0, 0, width, height);
    g.setColour (textColour.withAlpha (0.25f));
    g.drawRect (0, 0, width, height, 1);
}

void PluginLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
    bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
    const juce::String& text, const juce::String& shortcutKeyText,
    const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    // A separator is a 1 px line in the vertical middle of the area, inset 5 px on each side: for
    // a 9 px item, round(4.5 − 0.5) = 4 rows are skipped, leaving 4 below the line.
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        r.removeFromTop (juce::roundToInt ((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour (textColour.withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    const auto itemColour = textColourToUse != nullptr ? *textColourToUse : textColour;
    auto r = area.reduced (1);

    // A highlighted active item gets a slightly brightened fill, and its text uses the plain text
    // colour even if the caller supplied its own.
    if (isHighlighted && isActive)
    {
        g.setColour (menuOverColour.brighter (0.05f));
        g.fillRect (r);
        g.setColour (textColour);
    }
    else
    {
        g.setColour (itemColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // The horizontal padding is 5 px, or a twentieth of the width on items narrower than 100 px.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto menuFont = getPopupMenuFont();
    // The font is capped so its height fits the row with 30% spare: a 22 px row allows 16.9 px, so
    // the 16 px font is kept.
    const float maxFontHeight = (float) r.getHeight() / 1.3f;

    if (menuFont.getHeight() > maxFontHeight)
        menuFont.setHeight (maxFontHeight);

    g.setFont (menuFont);

    // A square column as wide as the capped font height is reserved on every item, so texts line
    // up whether or not an item has an icon or tick.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
            1.0f);
        // Items with an icon get an extra half column of gap before the text.
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        // A dot marks the ticked item.
        const auto dotArea = iconArea.reduced (iconArea.getWidth() / 3.5f, 0.0f);
        // Centring placement also scales the 1×1 square up to fit, so the dot is a circle as wide
        // as the narrowed area. For a 17×22 area, the width shrinks by 17/3.5 ≈ 4.9 on each side,
        // leaving a dot about 7.3 px across.
        const auto dot = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                             .appliedTo (juce::Rectangle<float> (1.0f, 1.0f), dotArea);
        g.fillEllipse (dot);
    }

    if (hasSubMenu)
    {
        // The arrow size comes from the popup font before capping, and its width in pixels is cut
        // off the right of the text area.
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) r.removeFromRight ((int) arrowH).getX();
        const float halfH = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    // The 3 px keeps the text off the arrow or right edge.
    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = menuFont;
        // Shortcut text is drawn smaller (75% height, 95% width), right-aligned in the same row as
        // the item text.
        shortcutFont.setHeight (shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void PluginLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
    const juce::String& sectionName)
{
    g.setFont (getPopupMenuFont().boldened());
    g.setColour (textColour);
    // The name is inset 12 px on the left and 4 px on the right. It sits at the bottom of the
    // upper 80% of the area, leaving a gap below it before the first item.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
        (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void PluginLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // A separator asks for a tenth of the standard height, or 10 px when none is given.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto menuFont = getPopupMenuFont();

    // With a standard height of 24, the font is capped at 16 px, the item is 24 high and its width
    // is the text width plus 48. With no standard height, the height is 1.5 times the font height.
    if (standardMenuItemHeight > 0 && menuFont.getHeight() > (float) standardMenuItemHeight / 1.5f)
        menuFont.setHeight ((float) standardMenuItemHeight / 1.5f);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight
                                             : juce::roundToInt (menuFont.getHeight() * 1.5f);
    idealWidth = menuFont.getStringWidth (text) + idealHeight * 2;
}

juce::PopupMenu::Options PluginLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // If the combo box is not inside an AudioProcessorEditor, the inherited options are returned
    // unchanged.
    auto options = LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);

    // Inside a plug-in editor the menu opens as the editor's child, not on the desktop.
    if (auto* editor = box.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return options.withParentComponent (editor);

    return options;
}

int PluginLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto& props = slider.getProperties();

    // Both properties must be present; the var values are read as doubles.
    if (props.contains (thumbPictureWidthProperty) && props.contains (thumbPictureHeightProperty))
    {
        const double pictureWidth = props[thumbPictureWidthProperty];
        const double pictureHeight = props[thumbPictureHeightProperty];

        // For a 20×60 picture on a 120 px high slider: 20 × 120 / 60 / 2 = 20 px radius. A zero or
        // negative picture height falls back to the inherited radius rather than dividing by it.
        if (pictureHeight > 0.0)
            return juce::roundToInt (pictureWidth * slider.getHeight() / pictureHeight / 2.0);
    }

    return LookAndFeel_V4::getSliderThumbRadius (slider);
}

//==============================================================================
juce::TextLayout PluginLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, font, colour);

    juce::TextLayout layout;
    // Balanced lines keep the last line from being much shorter than the others within the 400 px
    // limit.
    layout.createLayoutWithBalancedLineLengths (s, (float) maxTooltipWidth);
    return layout;
}

juce::Rectangle<int> PluginLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
    juce::Rectangle<int> parentArea)
{
    // The colour does not affect the layout's size, so any colour serves for measuring.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // The padding is 7 px left and right and 3 px top and bottom around the laid-out text.
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 6.0f);

    // The tooltip opens on the side of the pointer facing the parent area's centre. In a 1600×900
    // area, with the pointer at (900, 100) and a 214×26 tip, it goes to (924, 106), then is moved
    // to lie fully inside the area.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
        screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6,
        w, h)
        .constrainedWithin (parentArea);
}

void PluginLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (getButtonDownColour());
    // The fill uses the virtual down colour, so a derived look's button colours also restyle
    // tooltips.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cornerSize);

    g.setColour (outlineColour);
    // The half-pixel offset centres the 1 px stroke on the outermost pixel row; the clamp keeps a
    // size-0 tooltip from giving a negative rectangle.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) width - 1.0f), juce::jmax (0.0f, (float) height - 1.0f),
        cornerSize, 1.0f);

    layoutTooltipText (text, textColour).draw (g, juce::Rectangle<float> ((float) width, (float) height));
}

//==============================================================================
void PluginLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool isMouseOverBar,
    juce::MenuBarComponent& bar)
{
    LookAndFeel_V4::drawMenuBarBackground (g, width, height, isMouseOverBar, bar);
}

void PluginLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex,
    const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen,
    bool isMouseOverBar, juce::MenuBarComponent& bar)
{
    LookAndFeel_V4::drawMenuBarItem (g, width, height, itemIndex, itemText, isMouseOverItem, isMenuOpen,
        isMouseOverBar, bar);
}

void PluginLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
    int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    LookAndFeel_V4::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

void PluginLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    LookAndFeel_V4::positionComboBoxText (box, label);
}

juce::Slider::SliderLayout PluginLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    return LookAndFeel_V4::getSliderLayout (slider);
}

int PluginLookAndFeel::getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight)
{
    return LookAndFeel_V4::getTextButtonWidthToFitText (button, buttonHeight);
}

} // namespace cmn
