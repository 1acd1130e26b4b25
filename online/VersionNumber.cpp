/*
 * Holds a version as three ints that can be read from text, taken from the running build, compared
 * and printed. The default constructor copies the numbers that PluginVersion reads from
 * PluginIdentity::getVersionText(), while parse() only replaces them when the whole text is valid.
 */
#include "online/VersionNumber.h"

#include "online/PluginIdentity.h"
#include "online/PluginVersion.h"

namespace cmn
{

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
    // Empty tokens are kept, so "1..3" gives three tokens and reads as 1.0.3, while "1.2" gives
    // two and fails.
    tokens.addTokens (text, ".", "");

    if (tokens.size() != 3)
        return false;

    const auto first = PluginVersion::leadingInt (tokens[0]);
    const auto second = PluginVersion::leadingInt (tokens[1]);
    const auto third = PluginVersion::leadingInt (tokens[2]);
    // All three numbers are checked before any is assigned, so a failure leaves the old version
    // intact.
    if (! first.has_value() || ! second.has_value() || ! third.has_value())
        return false;

    major = *first;
    minor = *second;
    patch = *third;
    return true;
}

bool VersionNumber::isNewerThan (const VersionNumber& other) const noexcept
{
    // Compares field by field, so 2.0.0 is newer than 1.9.9 and equal versions are never newer.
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
