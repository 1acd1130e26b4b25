#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
// Fitting a message's text to the room a dialog has, by measuring it with the fonts it is
// drawn in. Text layouts and JUCE's message boxes wrap only between words, so a long path or
// file name would otherwise run past the edge and be cut. Stateless; message thread (fonts).
class MessageText
{
public:
    // The text with line breaks put into every word wider than maxWidth (pixels in font);
    // everything else, blanks and existing line breaks included, stays as it is.
    static juce::String breakLongWords (const juce::String& text, const juce::Font& font, float maxWidth);

    struct BoxTexts
    {
        juce::String title;
        juce::String message;
    };

    // The title and message of a message box with an icon (JUCE's alert window, as the look
    // builds it), with line breaks put into their long words so that the box is at most maxWidth
    // pixels wide, as far as a text 200 pixels wide allows. The box stands on a screen
    // screenWidth pixels wide; buttons are its button texts ("OK", "Cancel").
    static BoxTexts fitMessageBox (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
        juce::LookAndFeel_V4& look, int maxWidth, int screenWidth);

    // The width (pixels) of that box for these texts, measured the way the alert window lays
    // itself out, without building one (each is a window of its own on the desktop).
    static int messageBoxWidth (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
        juce::LookAndFeel_V4& look, int screenWidth);
};
} // namespace cmn
