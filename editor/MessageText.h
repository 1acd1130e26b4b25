#pragma once

#include <juce_graphics/juce_graphics.h>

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
};
} // namespace cmn
