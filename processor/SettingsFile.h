#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace cmn
{
// One settings file of this program (the application's or the plug-in's), read at start and
// stored by this class alone: a juce::PropertiesFile holds the values, but it is never given
// a name under which something other than a regular file lies, and it never writes (its own
// save timer restarts with every change, so steady changes would postpone its store for ever).
//
// Storing: after a change the values reach the disk within storeDelayMs, however long the
// changes go on (at most one store per storeDelayMs); also by store(). A store writes the
// same XML as juce::PropertiesFile, through AtomicFileWriter (flushed to the disk, a link
// kept, the file's mode kept, a read-only file refused). During the session the message
// thread only hands a copy of the text to a background thread, so the window never waits for
// the disk; store() writes at once and returns when the file is on the disk. A store that
// fails is tried again every retryDelayMs while changes wait; onStoreStatusChanged tells when
// storing starts failing and when it works again.
//
// Use it for every settings file of the program; set an unreadable file aside first
// (setAsideUnreadableSettings). Message thread only; never the audio thread (it does I/O).
// Its background thread ends before the destructor returns.
class SettingsFile : private juce::ChangeListener, private juce::Timer, private juce::AsyncUpdater
{
public:
    // Reads the file when it is a regular file (one the XML guard refuses must have been set
    // aside before). Anything else at its name (a FIFO or folder that could not be set aside)
    // is never opened: the values then live in memory only and stores fail until the name is
    // free or a regular file again.
    explicit SettingsFile (const juce::PropertiesFile::Options& options);
    // Stores what changed (store()), then ends the background thread.
    ~SettingsFile() override;

    // The values. Their juce::PropertiesFile::getFile() is empty when the file was not read.
    juce::PropertiesFile& getProperties() noexcept { return *properties; }
    const juce::File& getFile() const noexcept { return file; }

    // Writes the values now when they changed since the last store or when no file exists
    // yet, after a background store still running. True when the file holds them, flushed to
    // the disk, on return. A failure starts a failing episode (reported once, see
    // onStoreStatusChanged); the first success after failures ends it.
    bool store();

    // Hands the values, when they changed, to the background thread and returns at once; a
    // store that has not started yet is replaced by this one. The result comes back through
    // onStoreStatusChanged as for store(). Called by the timer after changes.
    void storeInBackground();

    // Whether the last store, or the check at construction, found that the file cannot be
    // written (a folder that cannot be written counts from the start; the program says so
    // at start, so that episode is not reported again).
    bool isFailing() const noexcept { return failing; }

    // Told when storing starts failing (one line for the user: the file and the reason) and
    // when it works again (an empty line). Message thread.
    std::function<void (const juce::String& problem)> onStoreStatusChanged;

    // Longest time from a change to its store, and so the shortest time between two stores
    // (ms). The window pushes its values every second, so a change reaches the disk about
    // two seconds after the user made it at the latest.
    static constexpr int storeDelayMs = 1000;
    // How soon a store that came soon after a quiet time follows its change: long enough to
    // take in every value set in the same burst (ms).
    static constexpr int gatherDelayMs = 50;
    // How often a failed store is tried again while changes wait (ms).
    static constexpr int retryDelayMs = 2000;

    // The text juce::PropertiesFile writes for these values (its XML storage format).
    static juce::String toXmlText (const juce::StringPairArray& values);

private:
    class BackgroundWriter;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void storeSoon();
    // Whether a store has anything to write; marks the values as handed on when it has.
    bool takeChanges();
    void reportResult (const juce::String& problem);

    const juce::File file;
    std::unique_ptr<juce::PropertiesFile> properties;
    bool failing = false;
    bool stored = false; // a store was started (it may still run, or have failed and wait again)
    juce::uint32 lastStoreMs = 0; // juce::Time::getMillisecondCounter() of the last store
    std::unique_ptr<BackgroundWriter> writer; // made at the first background store

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace cmn
