#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{

/** A version as three numbers, compared number by number (1.10.0 is newer than 1.9.0).
    Plain value; any thread.
*/
struct VersionNumber
{
    /** The running version (that of PluginIdentity::getVersionText()). */
    VersionNumber();
    VersionNumber (int major, int minor, int patch) noexcept;

    /** Reads "major.minor.patch": exactly three "."-separated tokens (empty ones kept), each
        read as its leading number (PluginVersion::leadingInt: blanks and a sign skipped, digits
        up to the first other character, 0 without digits), so "1.5.0-beta" gives 1, 5, 0. On
        success sets the numbers and returns true; otherwise (another number of tokens, or a
        number that does not fit an int) returns false and leaves them unchanged.
    */
    bool parse (const juce::String& text);

    /** True when this version is newer than other (major, then minor, then patch). */
    bool isNewerThan (const VersionNumber& other) const noexcept;

    bool operator== (const VersionNumber& other) const noexcept;
    bool operator!= (const VersionNumber& other) const noexcept { return ! operator== (other); }

    juce::String toString() const;

    int major = 0;
    int minor = 0;
    int patch = 0;
};

} // namespace cmn
