#include "processor/SettingsOptions.h"

#include "processor/XmlTextGuard.h"

namespace cmn
{
namespace
{
enum class SettingsCheck
{
    readable,
    refused, // too large or nested too deep to be handed to JUCE's reader
    unreadable // not a settings file JUCE can read
};

SettingsCheck checkSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (! XmlTextGuard::isAcceptableFile (file))
        return SettingsCheck::refused;

    juce::PropertiesFile probe (file, options);
    if (! probe.isValidFile())
        return SettingsCheck::unreadable;

    for (const auto& value : probe.getAllProperties().getAllValues())
        if (! XmlTextGuard::isAcceptable (value))
            return SettingsCheck::refused;

    return SettingsCheck::readable;
}
} // namespace

juce::String makeLegalName (const juce::String& name)
{
    return name.removeCharacters ("\"#@,;:<>*^|?\\/").replaceCharacter (' ', '_');
}

juce::PropertiesFile::Options createSettingsOptions (const juce::String& suffix,
    const juce::String& extension,
    bool commonToAllUsers)
{
    juce::PropertiesFile::Options options;
    options.applicationName = makeLegalName (productName) + suffix;
    options.filenameSuffix = extension.startsWithChar ('.') ? extension : "." + extension;
    options.folderName = "~/.config/zandrel";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = commonToAllUsers;
    return options;
}

juce::File setAsideUnreadableSettings (const juce::PropertiesFile::Options& options)
{
    const auto file = options.getDefaultFile();
    if (! file.existsAsFile())
        return {};

    const auto check = checkSettingsFile (file, options);
    if (check == SettingsCheck::readable)
        return {};

    auto bad = file.getSiblingFile (file.getFileName() + ".bad");
    if (bad.exists())
        bad = bad.getNonexistentSibling (false);

    const auto reason = check == SettingsCheck::refused ? "is too large or nested too deeply to be read safely"
                                                        : "cannot be read";
    if (! file.moveFileTo (bad))
    {
        juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " " + reason + " and could not be moved aside; defaults are used.");
        return {};
    }

    juce::Logger::writeToLog ("The settings file " + file.getFullPathName() + " " + reason + "; it was kept as " + bad.getFullPathName() + " and defaults are used.");
    return bad;
}
} // namespace cmn
