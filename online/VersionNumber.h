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

    /** Reads "major.minor.patch": exactly three "."-separated tokens, each empty (read as 0)
        or made only of decimal digits whose value fits an int. On success sets the numbers
        and returns true; otherwise returns false and leaves them unchanged. Signs, spaces,
        other characters and numbers above 2147483647 are refused.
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
