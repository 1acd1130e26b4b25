#include "processor/SettingsOptions.h"

#include "processor/RegularFileReader.h"
#include "processor/XmlTextGuard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cmn
{
namespace
{
enum class SettingsCheck
{
    readable,
    notRegular, // a folder, FIFO, device or socket: reading it may block or never end
    refused, // too large or nested too deep to be handed to JUCE's reader
    unreadable // not a settings file JUCE can read
};

struct SetAsideResult
{
    juce::File moved; // null when nothing moved
    juce::String message; // for the user and the log; empty when the file is fine or missing
};

SettingsCheck checkSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    const auto reading = RegularFileReader::read (file, XmlTextGuard::maxBytes);
    switch (reading.status)
    {
        case RegularFileReader::Status::ok:
            break;
        case RegularFileReader::Status::notRegular:
            return SettingsCheck::notRegular;
        case RegularFileReader::Status::tooLarge:
            return SettingsCheck::refused;
        case RegularFileReader::Status::missing:
        case RegularFileReader::Status::failed:
            return SettingsCheck::unreadable;
    }

    if (! XmlTextGuard::isAcceptable (XmlTextGuard::decode (reading.bytes)))
        return SettingsCheck::refused;

    juce::PropertiesFile probe (file, options);
    if (! probe.isValidFile())
        return SettingsCheck::unreadable;

    for (const auto& value : probe.getAllProperties().getAllValues())
        if (! XmlTextGuard::isAcceptable (value))
            return SettingsCheck::refused;

    return SettingsCheck::readable;
}

SetAsideResult setAside (const juce::File& file, const juce::PropertiesFile::Options& options)
{
    if (! file.exists())
        return {};

    const auto check = checkSettingsFile (file, options);
    if (check == SettingsCheck::readable)
        return {};

    auto bad = file.getSiblingFile (file.getFileName() + ".bad");
    if (bad.exists())
        bad = bad.getNonexistentSibling (false);

    const auto reason = check == SettingsCheck::notRegular ? "is not a regular file"
        : check == SettingsCheck::refused                  ? "is too large or nested too deeply to be read safely"
                                                           : "cannot be read";
    const auto text = "The settings file " + file.getFullPathName() + " " + reason;

    // rename(2) itself: juce::File::moveFileTo falls back to copying, which would read a FIFO.
    if (::rename (file.getFullPathName().toRawUTF8(), bad.getFullPathName().toRawUTF8()) != 0)
        return { {}, text + " and could not be moved aside (" + juce::String (std::strerror (errno)) + "); defaults are used." };

    return { bad, text + "; it was kept as " + bad.getFullPathName() + " and defaults are used." };
}

// JUCE writes a settings file through a sibling "<name>_temp<hex>.<extension>" that it
// moves over the file; a store cut short leaves it behind.
void removeStaleTemporaryFiles (const juce::File& file)
{
    const auto prefix = file.getFileNameWithoutExtension() + "_temp";
    const auto extension = file.getFileExtension();

    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, prefix + "*" + extension,
             juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        const auto middle = name.substring (prefix.length(), name.length() - extension.length());
        constexpr int maxHexDigits = 8; // an int in hexadecimal
        if (middle.isNotEmpty() && middle.length() <= maxHexDigits && middle.containsOnly ("0123456789abcdef"))
            entry.getFile().deleteFile();
    }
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

juce::PropertiesFile::Options pluginSettingsOptions()
{
    return createSettingsOptions ("_plugin", ".cfg", false);
}

juce::File setAsideUnreadableSettings (const juce::PropertiesFile::Options& options)
{
    const auto result = setAside (options.getDefaultFile(), options);
    if (result.message.isNotEmpty())
        juce::Logger::writeToLog (result.message);
    return result.moved;
}

juce::StringArray prepareSettingsFile (const juce::PropertiesFile::Options& options)
{
    const auto file = options.getDefaultFile();
    const auto folder = file.getParentDirectory();
    removeStaleTemporaryFiles (file);

    juce::StringArray problems;
    if (const auto setAsideResult = setAside (file, options); setAsideResult.message.isNotEmpty())
        problems.add (setAsideResult.message);

    juce::String folderProblem;
    if (const auto created = folder.createDirectory(); created.failed())
        folderProblem = created.getErrorMessage();
    // What storing needs: a new file in the folder (JUCE writes a temporary file and moves it
    // over the settings file). The effective ids count, as for the writes themselves.
    else if (::faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) != 0)
        folderProblem = juce::String (std::strerror (errno));

    if (folderProblem.isNotEmpty())
        problems.add ("Settings cannot be stored in " + folder.getFullPathName() + ": " + folderProblem + ". Changes made now are lost when the program ends.");

    for (const auto& problem : problems)
        juce::Logger::writeToLog (problem);
    return problems;
}
} // namespace cmn
