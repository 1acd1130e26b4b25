#include "online/VersionNumber.h"

#include "online/PluginIdentity.h"
#include "online/PluginVersion.h"

#include <limits>

namespace cmn
{
namespace
{
// Strict token reading: empty gives 0, otherwise decimal digits only, within int range.
bool readStrictNumber (const juce::String& token, int& result)
{
    juce::int64 value = 0;

    for (auto p = token.getCharPointer(); ! p.isEmpty(); ++p)
    {
        if (! juce::CharacterFunctions::isDigit (*p))
            return false;

        value = value * 10 + (*p - '0');
        if (value > std::numeric_limits<int>::max())
            return false;
    }

    result = (int) value;
    return true;
}
} // namespace

VersionNumber::VersionNumber()
{
    const PluginVersion running (PluginIdentity::getVersionText());
    major = running.major;
    minor = running.minor;
    patch = running.patch;
}

VersionNumber::VersionNumber (int majorNumber, int minorNumber, int patchNumber) noexcept
    : major (majorNumber),
      minor (minorNumber),
      patch (patchNumber)
{
}

bool VersionNumber::parse (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ".", "");

    int numbers[3] {};
    if (tokens.size() != 3)
        return false;

    for (int i = 0; i < 3; ++i)
        if (! readStrictNumber (tokens[i], numbers[i]))
            return false;

    major = numbers[0];
    minor = numbers[1];
    patch = numbers[2];
    return true;
}

bool VersionNumber::isNewerThan (const VersionNumber& other) const noexcept
{
    if (major != other.major)
        return major > other.major;
    if (minor != other.minor)
        return minor > other.minor;
    return patch > other.patch;
}

bool VersionNumber::operator== (const VersionNumber& other) const noexcept
{
    return major == other.major && minor == other.minor && patch == other.patch;
}

juce::String VersionNumber::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

} // namespace cmn
