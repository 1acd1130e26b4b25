#include "processor/SettingsOptions.h"

#include "processor/AtomicFileWriter.h"
#include "processor/RegularFileReader.h"
#include "processor/SettingsFile.h"
#include "processor/XmlTextGuard.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

// A settings file that is a link (into a dotfiles folder) to a regular file the program cannot
// use stays a link: the file it leads to is copied to "<name>.bad" and emptied through the link.
// Returns the copy, or a null File with nothing changed when either step fails.
juce::File setAsideThroughLink (const juce::File& link)
{
    juce::String problem;
    const auto copy = keepCopyOfSettings (link, problem);
    if (copy == juce::File())
        return {};

    const auto empty = SettingsFile::toXmlText ({});
    if (AtomicFileWriter::replace (link, empty.toRawUTF8(), empty.getNumBytesAsUTF8()).isNotEmpty())
    {
        copy.deleteFile();
        return {};
    }
    return copy;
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

    if (check != SettingsCheck::notRegular && file.isSymbolicLink())
        if (const auto copy = setAsideThroughLink (file); copy != juce::File())
            return { copy, text + "; it was kept as " + copy.getFullPathName() + " and defaults are used." };

    // rename(2) itself: juce::File::moveFileTo falls back to copying, which would read a FIFO.
    if (::rename (file.getFullPathName().toRawUTF8(), bad.getFullPathName().toRawUTF8()) != 0)
        return { {}, text + " and could not be moved aside (" + juce::String (std::strerror (errno)) + "); it is left unread and defaults are used." };

    return { bad, text + "; it was kept as " + bad.getFullPathName() + " and defaults are used." };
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

juce::String settingsFolderProblem (const juce::File& folder)
{
    // mkdir would say "File exists", which reads as if all were well.
    if (folder.exists() && ! folder.isDirectory())
        return "it is not a folder";
    if (const auto created = folder.createDirectory(); created.failed())
        return created.getErrorMessage();
    return AtomicFileWriter::folderWriteProblem (folder);
}

juce::String settingsFolderNotice (const juce::File& folder, const juce::String& problem, bool withoutGuard)
{
    return "Settings cannot be stored in " + folder.getFullPathName() + ": " + problem + ". Changes made now are lost when the program ends" + (withoutGuard ? ", and another instance of the program may run beside this one." : ".");
}

juce::File keepCopyOfSettings (const juce::File& file, juce::String& problem)
{
    const auto reading = RegularFileReader::read (file, XmlTextGuard::maxBytes);
    if (! reading.isOk())
    {
        problem = reading.describe();
        return {};
    }

    auto copy = file.getSiblingFile (file.getFileName() + ".bad");
    if (copy.exists())
        copy = copy.getNonexistentSibling (false);

    // No more open than the file itself: a private settings file stays private in its copy.
    struct stat info {};
    const mode_t mode = ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 0777) : 0600;
    problem = AtomicFileWriter::replace (copy, reading.bytes.getData(), reading.bytes.getSize(), mode);
    return problem.isEmpty() ? copy : juce::File();
}

juce::StringArray prepareSettingsFile (const juce::PropertiesFile::Options& options)
{
    const auto file = options.getDefaultFile();
    const auto folder = file.getParentDirectory();
    // Where the temporary files go: beside the file a link leads to (in a dotfiles folder).
    juce::String linkProblem;
    auto folders = juce::Array<juce::File> { folder };
    if (const auto target = AtomicFileWriter::finalTarget (file, linkProblem); target != juce::File())
        folders.addIfNotAlreadyThere (target.getParentDirectory());
    for (const auto& place : folders)
        for (const auto& removed : AtomicFileWriter::removeLeftovers (place))
            juce::Logger::writeToLog ("Removed " + removed.getFullPathName() + ", left by a store that was cut short.");

    juce::StringArray problems;
    if (const auto setAsideResult = setAside (file, options); setAsideResult.message.isNotEmpty())
        problems.add (setAsideResult.message);

    if (const auto folderProblem = settingsFolderProblem (folder); folderProblem.isNotEmpty())
        problems.add (settingsFolderNotice (folder, folderProblem));

    for (const auto& problem : problems)
        juce::Logger::writeToLog (problem);
    return problems;
}
} // namespace cmn
