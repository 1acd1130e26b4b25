#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace cmn
{

/** A version text split into three numbers, with copies of the build's identity texts.
    Use VersionNumber to compare versions; this class only reads a text leniently
    ("2,5" gives 2.5.0, a missing number is 0). Plain data; any thread.
*/
class PluginVersion
{
public:
    /** Splits versionText at every "," and ".", drops blank tokens and reads the first three
        as major, minor and patch: leading white space and an optional sign are skipped, then
        decimal digits are read up to the first other character. A token without leading
        digits, or whose number does not fit an int, gives 0.
    */
    explicit PluginVersion (const juce::String& versionText);
    virtual ~PluginVersion() = default;

    const juce::String maker;
    const juce::String productName;
    const juce::String pluginName;
    const juce::String rightsNotice;
    const juce::String displayName;
    const juce::String versionText;
    int major = 0;
    int minor = 0;
    int patch = 0;

    /** The leading integer of text as described above (0 when there is none, as
        juce::String::getIntValue gives); nothing when it does not fit an int.
    */
    static std::optional<int> leadingInt (const juce::String& text);

private:
    JUCE_LEAK_DETECTOR (PluginVersion)
};

} // namespace cmn
