#include "processor/SettingsFile.h"

#include "processor/AtomicFileWriter.h"
#include "processor/RegularFileReader.h"
#include "processor/XmlTextGuard.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace cmn
{
namespace
{
// Nothing under the name, or a regular file (links followed): the only names that
// juce::PropertiesFile may read.
bool isFreeOrRegularFile (const juce::File& file)
{
    return ! file.exists() || RegularFileReader::isRegularFile (file);
}

// One store: the folder made when missing, then the file replaced. Empty text, or why not.
juce::String writeText (const juce::File& file, const juce::String& text)
{
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made.getErrorMessage();

    constexpr mode_t newFileMode = 0644; // what juce::PropertiesFile gives a new settings file
    return AtomicFileWriter::replace (file, text.toRawUTF8(), text.getNumBytesAsUTF8(), newFileMode);
}
} // namespace

//==============================================================================
// Stores the newest text it was handed on a thread of its own, so that the message thread
// never waits for the disk: one store runs at a time, and a text handed while one runs
// replaces any text still waiting. When a store finishes that no newer text replaces, its
// result waits for the message thread, which resultReady is triggered to fetch.
class SettingsFile::BackgroundWriter
{
public:
    BackgroundWriter (const juce::File& targetToUse, juce::AsyncUpdater& resultReadyToUse)
        : target (targetToUse),
          resultReady (resultReadyToUse),
          thread ([this] { run(); })
    {
    }

    // Lets a store in flight finish, drops a waiting one and ends the thread.
    ~BackgroundWriter()
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            waiting.reset();
            quitting = true;
        }
        changed.notify_all();
        thread.join();
    }

    // Message thread: the text to store next.
    void hand (juce::String text)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);
            waiting = std::move (text);
        }
        changed.notify_all();
    }

    // Message thread: drops a text not being stored yet and waits until no store runs. True
    // when a text was dropped.
    bool finishAndDropWaiting()
    {
        std::unique_lock<std::mutex> hold (lock);
        const bool dropped = waiting.has_value();
        waiting.reset();
        changed.wait (hold, [this] { return ! writing; });
        return dropped;
    }

    // Message thread: the result of the last store no newer text replaced ("" when it
    // worked, else the reason it failed), once; nothing when there is none.
    std::optional<juce::String> takeResult()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return std::exchange (result, std::nullopt);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold (lock);
        for (;;)
        {
            changed.wait (hold, [this] { return quitting || waiting.has_value(); });
            if (quitting)
                return;

            auto text = std::move (*waiting);
            waiting.reset();
            writing = true;
            hold.unlock();
            const auto problem = writeText (target, text);
            hold.lock();
            writing = false;

            const bool replaced = waiting.has_value();
            if (! replaced)
                result = problem;
            changed.notify_all();
            if (! replaced)
                resultReady.triggerAsyncUpdate();
        }
    }

    const juce::File target;
    juce::AsyncUpdater& resultReady;
    std::mutex lock;
    std::condition_variable changed;
    std::optional<juce::String> waiting; // the next text to store
    bool writing = false; // a store runs (outside the lock)
    bool quitting = false;
    std::optional<juce::String> result;
    std::thread thread; // last: started once the members above exist
};

//==============================================================================
SettingsFile::SettingsFile (const juce::PropertiesFile::Options& options)
    : file (options.getDefaultFile())
{
    auto values = options;
    values.doNotSave = true; // this class stores, through AtomicFileWriter
    values.millisecondsBeforeSaving = -1; // and decides when

    // juce::PropertiesFile reads the file it is given when it is constructed, and would block
    // on a FIFO or read a device for ever: it gets the name only when nothing else is there.
    const bool readable = isFreeOrRegularFile (file);
    properties = std::make_unique<juce::PropertiesFile> (readable ? file : juce::File(), values);
    properties->addChangeListener (this);
    // As if the last store were long past: the first change is stored at once.
    lastStoreMs = juce::Time::getMillisecondCounter() - static_cast<juce::uint32> (retryDelayMs);

    // A folder that is missing is made by the first store: what counts is where it would go.
    // A file standing where a folder should be makes every store fail.
    auto folder = file.getParentDirectory();
    while (! folder.exists() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();
    failing = ! readable || ! folder.isDirectory() || AtomicFileWriter::folderWriteProblem (folder).isNotEmpty();
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    properties->removeChangeListener (this);
    store();
    writer.reset();
    cancelPendingUpdate();
}

bool SettingsFile::takeChanges()
{
    // Without changes, a store only makes the file when none was ever stored.
    if (! properties->needsToBeSaved() && (stored || file.existsAsFile()))
        return false;
    stored = true;
    properties->setNeedsToBeSaved (false);
    stopTimer();
    lastStoreMs = juce::Time::getMillisecondCounter();
    return true;
}

bool SettingsFile::store()
{
    if (writer != nullptr)
    {
        // The store in flight lands first, so that this one is the last on the disk; one that
        // has not started is replaced by this one.
        if (writer->finishAndDropWaiting())
            properties->setNeedsToBeSaved (true);
        if (const auto result = writer->takeResult())
        {
            if (result->isEmpty())
                reportResult ({});
            else
                properties->setNeedsToBeSaved (true); // told below, by this store's own result
        }
    }

    if (! takeChanges())
        return true;

    const auto problem = writeText (file, toXmlText (properties->getAllProperties()));
    reportResult (problem);
    return problem.isEmpty();
}

void SettingsFile::storeInBackground()
{
    if (! takeChanges())
        return;

    if (writer == nullptr)
        writer = std::make_unique<BackgroundWriter> (file, static_cast<juce::AsyncUpdater&> (*this));
    writer->hand (toXmlText (properties->getAllProperties()));
}

void SettingsFile::handleAsyncUpdate()
{
    const auto result = writer != nullptr ? writer->takeResult() : std::nullopt;
    if (! result.has_value())
        return;

    reportResult (*result);
    if (properties->needsToBeSaved())
        storeSoon();
}

void SettingsFile::reportResult (const juce::String& problem)
{
    if (problem.isEmpty())
    {
        if (std::exchange (failing, false))
        {
            juce::Logger::writeToLog ("Settings are stored again in " + file.getFullPathName() + ".");
            if (onStoreStatusChanged != nullptr)
                onStoreStatusChanged ({});
        }
        return;
    }

    properties->setNeedsToBeSaved (true); // the values still wait for a store
    const auto line = "Settings cannot be stored in " + file.getFullPathName() + ": " + problem + ".";
    if (! std::exchange (failing, true))
    {
        juce::Logger::writeToLog (line);
        if (onStoreStatusChanged != nullptr)
            onStoreStatusChanged (line);
    }
}

void SettingsFile::changeListenerCallback (juce::ChangeBroadcaster*)
{
    storeSoon();
}

void SettingsFile::timerCallback()
{
    stopTimer();
    storeInBackground();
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
