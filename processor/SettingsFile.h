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
// same XML as juce::PropertiesFile into a temporary file of this program's own form beside
// the file and renames it over the file, so a reader never sees half a file. A store that
// fails is tried again every retryDelayMs while changes wait; onStoreStatusChanged tells when
// storing starts failing and when it works again.
//
// Use it for every settings file of the program; set an unreadable file aside first
// (setAsideUnreadableSettings). Message thread only; never the audio thread (it does I/O).
class SettingsFile : private juce::ChangeListener, private juce::Timer
{
public:
    // Reads the file when it is a regular file (one the XML guard refuses must have been set
    // aside before). Anything else at its name (a FIFO or folder that could not be set aside)
    // is never opened: the values then live in memory only and stores fail until the name is
    // free or a regular file again.
    explicit SettingsFile (const juce::PropertiesFile::Options& options);
    // Stores what changed (store()).
    ~SettingsFile() override;

    // The values. Their juce::PropertiesFile::getFile() is empty when the file was not read.
    juce::PropertiesFile& getProperties() noexcept { return *properties; }
    const juce::File& getFile() const noexcept { return file; }

    // Writes the values when they changed since the last store or when no file exists yet.
    // True when the file holds them afterwards. A failure starts a failing episode (reported
    // once, see onStoreStatusChanged); the first success after failures ends it.
    bool store();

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

    // The temporary file a store writes before renaming it over target:
    // ".<target name>.<process id>-<8 lowercase hex digits>.tmp", a name of this program's own
    // that tells which process wrote it.
    static juce::String temporaryNameFor (const juce::File& target, int processId, juce::uint32 random);
    // Whether a name in target's folder is one of target's temporary files; sets processId to
    // its writer.
    static bool isTemporaryNameOf (const juce::File& target, const juce::String& name, int& processId);
    // At start: removes target's temporary files whose writer no longer runs (or is this
    // process, which has not stored yet). Nothing else in the folder is touched, and a file
    // a running process may still be writing stays. Returns the files removed.
    static juce::Array<juce::File> removeStaleTemporaryFiles (const juce::File& target);

    // Writes the bytes into target through a temporary file renamed over it. Never replaces
    // what is not a regular file (or a link to one). Returns an empty text, or the reason of a
    // failure (the system's text, e.g. "No space left on device").
    static juce::String replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes);

    // The text juce::PropertiesFile writes for these values (its XML storage format).
    static juce::String toXmlText (const juce::StringPairArray& values);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void storeSoon();

    const juce::File file;
    std::unique_ptr<juce::PropertiesFile> properties;
    bool failing = false;
    juce::uint32 lastStoreMs = 0; // juce::Time::getMillisecondCounter() of the last store

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
} // namespace cmn
