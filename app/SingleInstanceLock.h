#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace cmn
{
// The stand-alone program's single-instance guard. What two instances would fight over is
// the settings folder, so the guard is a record lock on "Zandrel-Hushwave.lock" in that
// folder: one instance per settings folder, whatever the environment of each start.
// The holder keeps three bytes locked: byte 0 until its last settings are stored (release),
// byte 1 until it starts to close (markClosing), byte 2 until its audio device is closed
// (destruction). A start during a close waits for the store instead of giving up, and then
// gives the closing instance's audio device a moment to close, but never waits for it long
// (a stalled JACK server can hold a closing client for tens of seconds).
// The program never reads or writes the lock file, so a hard link or any other file of the
// user under its name comes to no harm; a later start asks the holder to bring its window
// forward through a datagram socket in the abstract namespace, named after the lock file's
// device and inode, which the holder honours only from its own user.
// Where no lock can be taken (the file cannot be made, the file system has no record locks),
// the program runs without a guard and says so on standard error. The lock file stays behind
// after the program ends: removing it could let two starts lock two different files.
// Message thread only.
class SingleInstanceLock
{
public:
    enum class Outcome
    {
        acquired, // this is the folder's only instance
        heldByOther, // another instance runs (see getHolderPid)
        stillClosing, // the instance that is closing did not store its settings within closingWaitMs
        interrupted, // stopWaiting ended a wait for an instance that is closing
        unavailable // no lock can be taken; logged, and the program runs without a guard
    };

    // settingsFolder: the folder of the settings files; made when it is missing.
    explicit SingleInstanceLock (const juce::File& settingsFolder);
    ~SingleInstanceLock();

    // Takes the lock. While the holder is closing, waits for its settings store (at most
    // closingWaitMs), then for its audio device (at most audioDeviceWaitMs); a holder that
    // looks as if it were running is given runningGraceMs to start closing. stopWaiting is
    // asked every few ms while waiting; when it says true, the wait ends (interrupted).
    Outcome acquire (const std::function<bool()>& stopWaiting = {});

    // After heldByOther, stillClosing or interrupted: the holder's process id (0 when the
    // system does not say).
    pid_t getHolderPid() const noexcept { return holderPid; }
    // " (process <pid>)" for a message, or nothing when the pid is unknown (0).
    static juce::String processText (pid_t pid);

    // After heldByOther: asks the holder to bring its window forward.
    void askHolderToComeForward();

    // After acquired: called on the message thread whenever a later start asks.
    std::function<void()> onComeForwardRequest;

    // After acquired: tells later starts that this instance is closing, so that they wait
    // for the lock instead of reporting a running instance.
    void markClosing();

    // After the last settings store: a later start may go ahead. Requests to come forward
    // are no longer heard; the audio device's byte stays locked until destruction.
    void release();

    juce::File getFile() const { return file; }

    // The lock file's name in the settings folder.
    static constexpr const char* fileName = "Zandrel-Hushwave.lock";

    // A close stores the settings within a few hundred ms as a rule.
    static constexpr int closingWaitMs = 30000;
    // A wait longer than this is said on standard error.
    static constexpr int closingWaitNoticeMs = 1000;
    // From a close request to markClosing: one turn of the message loop.
    static constexpr int runningGraceMs = 500;
    // Closing an audio device takes well under a second unless the audio server stalls; a
    // device still open after this is left to the closing instance.
    static constexpr int audioDeviceWaitMs = 3000;

private:
    enum class ByteLock
    {
        locked,
        held, // by another process
        failed // the file system refused (errno in lockError)
    };

    juce::String openFile();
    ByteLock lockByte (int byte);
    void unlockByte (int byte);
    // The process holding the byte (0 when the system does not say), nothing when it is free.
    std::optional<pid_t> holderOfByte (int byte) const;
    Outcome waitForAudioDevice (const std::function<bool()>& stopWaiting);
    void listenForRequests();
    void stopListening();
    void readRequests();

    juce::File file;
    int fd = -1;
    int lockError = 0;
    int requestFd = -1; // the bound datagram socket, while this instance answers requests
    std::string requestAddress; // abstract socket name, without the leading NUL
    pid_t holderPid = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstanceLock)
};
} // namespace cmn
