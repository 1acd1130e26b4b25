/*
 * Reads a version text into three numbers alongside the build's identity texts. The constructor
 * copies the identity strings, splits the text at "," and ".", trims and drops empty tokens, then
 * reads up to three tokens through leadingInt(). An unreadable or oversized number becomes 0: "1.
 * 12,x" gives 1.12.0.
 */
#include "online/PluginVersion.h"

#include "online/PluginIdentity.h"

#include <limits>

namespace cmn
{

PluginVersion::PluginVersion (const juce::String& text)
    : maker (PluginIdentity::makerName),
      productName (PluginIdentity::productName),
      pluginName (PluginIdentity::productName),
      rightsNotice (PluginIdentity::rightsNotice),
      displayName (PluginIdentity::productName),
      versionText (text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ",.", "");
    tokens.trim();
    tokens.removeEmptyStrings();

    if (tokens.size() > 0)
        major = leadingInt (tokens[0]).value_or (0);
    if (tokens.size() > 1)
        minor = leadingInt (tokens[1]).value_or (0);
    if (tokens.size() > 2)
        patch = leadingInt (tokens[2]).value_or (0);
}

// The negative limit is 2147483648, so "-2147483648" fits while "2147483648" gives nothing.
std::optional<int> PluginVersion::leadingInt (const juce::String& text)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    // "abc" or a lone "-" give an engaged 0, not nothing.
    if (! juce::CharacterFunctions::isDigit (*p))
        return 0;

    // Accumulated as a positive 64-bit value so that the int range check cannot overflow.
    const juce::int64 limit = negative ? -(juce::int64) std::numeric_limits<int>::min()
                                       : (juce::int64) std::numeric_limits<int>::max();
    juce::int64 value = 0;

    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > limit)
            return std::nullopt;
    }

    // Negated in 64 bits, so the most negative int converts without overflow.
    return static_cast<int> (negative ? -value : value);
}

} // namespace cmn
