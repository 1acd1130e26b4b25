#include "processor/SettingsFile.h"

#include "processor/AtomicFileWriter.h"
#include "processor/RegularFileReader.h"
#include "processor/SettingsOptions.h"
#include "processor/XmlTextGuard.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <unistd.h>
#include <utility>

namespace cmn
{
namespace
{
constexpr const char* temporaryExtension = ".tmp";
constexpr int randomHexDigits = 8; // a 32-bit number

// A process that still runs may still be writing its temporary file.
bool isRunning (int processId)
{
    return ::kill (processId, 0) == 0 || errno == EPERM;
}

// Nothing under the name, or a regular file (links followed): the only names that
// juce::PropertiesFile may read and that a store may replace.
bool isFreeOrRegularFile (const juce::File& file)
{
    return ! file.exists() || RegularFileReader::isRegularFile (file);
}
} // namespace

SettingsFile::SettingsFile (const juce::PropertiesFile::Options& options)
    : file (options.getDefaultFile())
{
    auto values = options;
    values.doNotSave = true; // this class stores, through its own temporary files
    values.millisecondsBeforeSaving = -1; // and decides when

    // juce::PropertiesFile reads the file it is given when it is constructed, and would block
    // on a FIFO or read a device for ever: it gets the name only when nothing else is there.
    const bool readable = isFreeOrRegularFile (file);
    properties = std::make_unique<juce::PropertiesFile> (readable ? file : juce::File(), values);
    properties->addChangeListener (this);
    // As if the last store were long past: the first change is stored at once.
    lastStoreMs = juce::Time::getMillisecondCounter() - static_cast<juce::uint32> (retryDelayMs);

    // A folder that is missing is made by the first store: what counts is where it would go.
    auto folder = file.getParentDirectory();
    while (! folder.isDirectory() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();
    failing = ! readable || folderWriteProblem (folder).isNotEmpty();
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    properties->removeChangeListener (this);
    store();
}

bool SettingsFile::store()
{
    if (! properties->needsToBeSaved() && file.existsAsFile())
        return true;

    stopTimer();
    lastStoreMs = juce::Time::getMillisecondCounter();

    auto problem = file.getParentDirectory().createDirectory().getErrorMessage();
    if (problem.isEmpty())
    {
        const auto text = toXmlText (properties->getAllProperties());
        problem = replaceFileAtomically (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    if (problem.isEmpty())
    {
        properties->setNeedsToBeSaved (false);
        if (std::exchange (failing, false))
        {
            juce::Logger::writeToLog ("Settings are stored again in " + file.getFullPathName() + ".");
            if (onStoreStatusChanged != nullptr)
                onStoreStatusChanged ({});
        }
        return true;
    }

    const auto line = "Settings cannot be stored in " + file.getFullPathName() + ": " + problem + ".";
    if (! std::exchange (failing, true))
    {
        juce::Logger::writeToLog (line);
        if (onStoreStatusChanged != nullptr)
            onStoreStatusChanged (line);
    }
    return false;
}

void SettingsFile::changeListenerCallback (juce::ChangeBroadcaster*)
{
    storeSoon();
}

void SettingsFile::timerCallback()
{
    stopTimer();
    store();
    if (properties->needsToBeSaved())
        storeSoon();
}

void SettingsFile::storeSoon()
{
    if (isTimerRunning())
        return;

    const auto interval = static_cast<juce::uint32> (failing ? retryDelayMs : storeDelayMs);
    const auto sinceLast = juce::Time::getMillisecondCounter() - lastStoreMs; // wraps as the counter does
    const auto wait = sinceLast < interval ? static_cast<int> (interval - sinceLast) : 0;
    startTimer (juce::jmax (gatherDelayMs, wait));
}

juce::String SettingsFile::temporaryNameFor (const juce::File& target, int processId, juce::uint32 random)
{
    return "." + target.getFileName() + "." + juce::String (processId) + "-" + juce::String::toHexString (static_cast<juce::int64> (random)).paddedLeft ('0', randomHexDigits) + temporaryExtension;
}

bool SettingsFile::isTemporaryNameOf (const juce::File& target, const juce::String& name, int& processId)
{
    const auto prefix = "." + target.getFileName() + ".";
    if (! name.startsWith (prefix) || ! name.endsWith (temporaryExtension))
        return false;

    const auto middle = name.substring (prefix.length(), name.length() - juce::String (temporaryExtension).length());
    const auto dash = middle.indexOfChar ('-');
    const auto pid = middle.substring (0, dash);
    const auto random = middle.substring (dash + 1);
    constexpr int maxPidDigits = 10; // a positive int
    if (dash <= 0 || pid.length() > maxPidDigits || ! pid.containsOnly ("0123456789") || pid[0] == '0' || random.length() != randomHexDigits || ! random.containsOnly ("0123456789abcdef"))
        return false;

    const auto value = pid.getLargeIntValue();
    if (value > std::numeric_limits<int>::max())
        return false;
    processId = static_cast<int> (value);
    return true;
}

juce::Array<juce::File> SettingsFile::removeStaleTemporaryFiles (const juce::File& target)
{
    juce::Array<juce::File> removed;
    const auto self = static_cast<int> (::getpid());
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        int writer = 0;
        const auto candidate = entry.getFile();
        if (isTemporaryNameOf (target, candidate.getFileName(), writer) && (writer == self || ! isRunning (writer)) && candidate.deleteFile())
            removed.add (candidate);
    }
    return removed;
}

juce::String SettingsFile::replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (! isFreeOrRegularFile (target))
        return "it is not a regular file";

    const auto nextTemporary = [&target] {
        return target.getSiblingFile (temporaryNameFor (target, static_cast<int> (::getpid()),
            static_cast<juce::uint32> (juce::Random::getSystemRandom().nextInt())));
    };
    AtomicFileWriter::Options options;
    options.mode = 0644; // what juce::FileOutputStream gives a new file
    // Not durable: a store may come every second while a knob turns, and a disk flush each
    // time could stall the window; the file system orders a rename-over after its data.
    return AtomicFileWriter::replace (target, bytes.getData(), bytes.getSize(), nextTemporary, options);
}

juce::String SettingsFile::toXmlText (const juce::StringPairArray& values)
{
    // As juce::PropertiesFile writes its XML storage: a value that reads as XML is stored as
    // an element, every other value as the "val" attribute.
    juce::XmlElement document ("PROPERTIES");
    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement ("VALUE");
        element->setAttribute ("name", values.getAllKeys()[i]);
        if (auto child = XmlTextGuard::parse (values.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute ("val", values.getAllValues()[i]);
    }
    return document.toString();
}
} // namespace cmn
