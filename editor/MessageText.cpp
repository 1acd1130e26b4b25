#include "editor/MessageText.h"

namespace cmn
{
juce::String MessageText::breakLongWords (const juce::String& text, const juce::Font& font, float maxWidth)
{
    juce::String result;
    juce::String word;
    const auto flush = [&] {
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
} // namespace cmn
