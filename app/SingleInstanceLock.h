#pragma once

#include "app/ComeForwardSocket.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace cmn
{
// The stand-alone program's single-instance guard. What two instances would fight over is
// the settings folder, so the guard is a lock on "Zandrel-Hushwave.lock" in that folder: one
// instance per settings folder, whatever the environment of each start.
//
// The holder keeps three bytes locked: byte 0 until its last settings are stored (release),
// byte 1 until it starts to close (markClosing), byte 2 until its audio device is closed
// (destruction). A start during a close waits for the store instead of giving up, and then
// gives the closing instance's audio device a moment to close, but never waits for it long
// (a stalled JACK server can hold a closing client for tens of seconds); it takes byte 2 as
// soon as the closing instance lets go of it, so that the start after it waits for its device.
//
// The bytes are open-file-description locks: they belong to this object's own opening of the
// file. Classic POSIX record locks belong to the process instead, and closing any descriptor of
// the file in the process (a second object, or the same file read through a hard link) drops
// them all; these stay until this object closes its file, and two objects exclude each other
// as two processes do. Such locks do not name their process, so each held byte is mirrored by a
// classic record lock on byte + 8, read by later starts only to name the holder's process.
//
// Whatever lies under the name and cannot be used (a folder, a FIFO, a symbolic link, a file
// this user may not open) is set aside as "Zandrel-Hushwave.lock.bad" (or a free variant) and a
// fresh file is locked: the entry is renamed, never opened, followed or changed. Starts that
// meet such an entry take turns (a lock on the settings folder itself), and the fresh file,
// already locked, takes the entry's place in one exchange of names, so that the name is never
// free and a start can never lock a file that another start is about to set aside. An entry
// that another user's instance holds (a root-owned lock file of a start with sudo -E, which
// this user cannot open) is not set aside: that instance runs on these settings.
//
// The program never reads or writes the lock file, so a hard link to a file of the user under
// its name comes to no harm. A later start asks the holder to bring its window forward through
// a ComeForwardSocket named after the lock file's device and inode.
// Where no lock can be had (the folder cannot be made or written, the file system has no
// record locks), the program runs without a guard and says so. The lock file stays behind
// after the program ends: removing it could let two starts lock two different files.
// Message thread only.
class SingleInstanceLock : private juce::Timer
{
public:
    enum class Outcome
    {
        acquired, // this is the folder's only instance
        heldByOther, // another instance of this user runs (see getHolderPid)
        heldByOtherUser, // another user's instance runs on this folder, with a lock file this user cannot open
        stillClosing, // the instance that is closing did not store its settings within closingWaitMs
        interrupted, // stopWaiting ended a wait for an instance that is closing
        unavailable // no lock can be had (getProblem); logged, and the program runs without a guard
    };

    // settingsFolder: the folder of the settings files; made when it is missing.
    explicit SingleInstanceLock (const juce::File& settingsFolder);
    ~SingleInstanceLock() override;

    // Takes the lock. While the holder is closing, waits for its settings store (at most
    // closingWaitMs), then for its audio device (at most audioDeviceWaitMs); a holder that
    // looks as if it were running is given runningGraceMs to start closing. stopWaiting is
    // asked every few ms while waiting; when it says true, the wait ends (interrupted).
    Outcome acquire (const std::function<bool()>& stopWaiting = {});

    // After heldByOther, heldByOtherUser, stillClosing or interrupted: the holder's process id
    // (0 when the system does not say).
    pid_t getHolderPid() const noexcept { return holderPid; }
    // " (process <pid>)" for a message, or nothing when the pid is unknown (0).
    static juce::String processText (pid_t pid);

    // After unavailable: the line for the user that says why there is no guard (also logged).
    const juce::String& getProblemNotice() const noexcept { return problemNotice; }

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
    // How often the audio device's byte is tried again after that wait gave up.
    static constexpr int audioDeviceRetryMs = 100;

private:
    enum class ByteLock
    {
        locked,
        held, // by another open file description
        failed // the file system refused (errno in lockError)
    };

    enum class Opening
    {
        opened, // fd is the file under the name
        unusable, // what lies under the name cannot be used (entryProblem says why)
        retry, // the name changed meanwhile: open again
        heldByOtherUser, // what lies under the name is held by a process that can open it
        failed // no lock file can be had (problem says why)
    };

    Opening openFile();
    Opening replaceUnusableEntry();
    Opening fail (const juce::String& why);
    void closeFile();
    bool isStillUnderItsName() const;
    ByteLock lockByte (int byte);
    void unlockByte (int byte);
    // The process holding the byte (0 when the system does not say), nothing when it is free.
    std::optional<pid_t> holderOfByte (int byte) const;
    Outcome waitForAudioDevice (const std::function<bool()>& stopWaiting);
    void timerCallback() override;

    juce::File file;
    int fd = -1;
    int lockError = 0;
    juce::String entryProblem; // why the entry under the name cannot be used
    juce::String problem; // why no lock can be had
    juce::String problemNotice;
    ComeForwardSocket requests; // while this instance answers requests to come forward
    std::string requestAddress; // the socket's name, made from the lock file's identity
    pid_t holderPid = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstanceLock)
};
} // namespace cmn
