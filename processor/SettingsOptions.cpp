#include "processor/SettingsOptions.h"

namespace cmn
{
juce::String makeLegalName(const juce::String& name)
{
    return name.removeCharacters("\"#@,;:<>*^|?\\/").replaceCharacter(' ', '_');
}

juce::PropertiesFile::Options createSettingsOptions(const juce::String& suffix,
                                                    const juce::String& extension,
                                                    bool commonToAllUsers)
{
    juce::PropertiesFile::Options options;
    options.applicationName = makeLegalName(productName) + suffix;
    options.filenameSuffix = extension.startsWithChar('.') ? extension : "." + extension;
    options.folderName = "~/.config/zandrel";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = commonToAllUsers;
    return options;
}
} // namespace cmn
