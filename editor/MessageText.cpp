/*
 * Measures a dialog's text with the fonts it is drawn in and puts line breaks into words too wide
 * for the room. breakLongWords splits words greedily. fitMessageBox calls it at narrower and
 * narrower widths, each time asking messageBoxWidth, which repeats the alert window's layout
 * arithmetic, how wide the resulting box would be.
 */
#include "editor/MessageText.h"

#include <cmath>

namespace cmn
{
juce::String MessageText::breakLongWords (const juce::String& text, const juce::Font& font, float maxWidth)
{
    juce::String result;
    juce::String word;
    const auto flush = [&] {
        // Greedy split: each pass takes the longest prefix that fits, but always at least one
        // character, so the loop advances; a single character wider than maxWidth is left whole.
        // With ten 10 px characters and maxWidth 35, the word becomes three lines of three
        // characters and a last line of one.
        while (font.getStringWidthFloat (word) > maxWidth && word.length() > 1)
        {
            int fits = 1;
            while (fits < word.length() && font.getStringWidthFloat (word.substring (0, fits + 1)) <= maxWidth)
                ++fits;
            result << word.substring (0, fits) << "\n";
            word = word.substring (fits);
        }
        result << word;
        word.clear();
    };
    for (auto c : text)
    {
        // Each blank or line break ends the current word and is copied through unchanged.
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            flush();
            result << juce::String::charToString (c);
        }
        else
        {
            word << juce::String::charToString (c);
        }
    }
    flush();
    return result;
}

MessageText::BoxTexts MessageText::fitMessageBox (const juce::String& title, const juce::String& message,
    const juce::StringArray& buttons, juce::LookAndFeel_V4& look, int maxWidth, int screenWidth)
{
    // Narrower and narrower words until the box fits: its width follows the text's, but not in
    // proportion (it balances line lengths and has a least width).
    constexpr int step = 40; // pixels narrower per try
    constexpr int leastTextWidth = 200;
    BoxTexts fitted { title, message };
    // Tries maxWidth, then 40 px less each time while the width is at least 200; with maxWidth 500
    // that is 500, 460 ... 220. When no width fits, the texts broken at the last width tried are
    // returned.
    for (int width = maxWidth; width >= leastTextWidth; width -= step)
    {
        fitted.title = breakLongWords (title, look.getAlertWindowTitleFont(), static_cast<float> (width));
        fitted.message = breakLongWords (message, look.getAlertWindowMessageFont(), static_cast<float> (width));
        if (messageBoxWidth (fitted.title, fitted.message, buttons, look, screenWidth) <= maxWidth)
            break;
    }
    return fitted;
}

int MessageText::messageBoxWidth (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
    juce::LookAndFeel_V4& look, int screenWidth)
{
    // The numbers are juce::AlertWindow's (setMessage() and updateLayout() with an icon, as
    // after its last button) and LookAndFeel_V4::createAlertWindow's.
    constexpr int maxMessageLength = 2048;
    constexpr int iconWidth = 80;
    constexpr int edgeGap = 10;
    constexpr int leastWidth = 350;
    constexpr int buttonGap = 16;
    constexpr int buttonRowMargin = 40;
    constexpr int lookMargin = 50; // added around the box by LookAndFeel_V4
    const auto limit = static_cast<int> (static_cast<float> (screenWidth) * 0.7f);

    const auto text = message.substring (0, maxMessageLength);
    const auto messageFont = look.getAlertWindowMessageFont();
    const auto widest = juce::jmax (messageFont.getStringWidth (text), messageFont.getStringWidth (title));
    // The preferred text width grows with the square root of the text's area. Font height 15 and a
    // widest line of 960 px give side 120 and a layout width of min(540, 70% of the screen).
    const auto side = static_cast<int> (std::sqrt (messageFont.getHeight() * static_cast<float> (widest)));

    juce::AttributedString attributed;
    attributed.append (title, look.getAlertWindowTitleFont());
    if (text.isNotEmpty())
        attributed.append ("\n\n" + text, messageFont);
    attributed.setJustification (juce::Justification::topLeft);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, static_cast<float> (juce::jmin (300 + side * 2, limit)));

    auto width = juce::jmin (juce::jmax (leastWidth, static_cast<int> (layout.getWidth()) + iconWidth + edgeGap * 4), limit);

    int buttonsWidth = buttonRowMargin;
    for (const auto& buttonText : buttons)
    {
        juce::TextButton button (buttonText);
        buttonsWidth += buttonGap + look.getTextButtonWidthToFitText (button, look.getAlertWindowButtonHeight());
    }
    // The button row can widen the box, still only up to 70% of the screen. Its width is 40 px
    // plus, per button, 16 px and that button's fitted width.
    width = juce::jmin (juce::jmax (buttonsWidth, width), limit);
    return width + lookMargin;
}
} // namespace cmn
