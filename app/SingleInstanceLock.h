#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace cmn
{
// The stand-alone program's single-instance guard, one per user: a record lock on a file in
// the user's runtime folder ($XDG_RUNTIME_DIR), else in /var/tmp (else /tmp) under a name
// carrying the user id, so that another user's instance or left-over lock file never counts
// and a foreign file under this user's name is never used. The holder keeps byte 0 locked
// for its whole life and byte 1 until it starts to close, so a start during a close waits
// for it instead of giving up. A later start can ask the holder to bring its window forward
// (it writes to the lock file, which the holder watches). The lock file stays behind after
// the program ends: removing it could let two starts lock two different files.
// Message thread only.
class SingleInstanceLock
{
public:
    enum class Outcome
    {
        acquired, // this is the user's only instance
        heldByOther, // another instance of this user runs (see getHolderPid)
        unavailable // the lock file cannot be used; logged, and the program runs without a guard
    };

    SingleInstanceLock();
    ~SingleInstanceLock();

    // Takes the lock. While the holder is closing, waits for it (at most closingWaitMs); a
    // holder that looks as if it were running is given runningGraceMs to start closing.
    Outcome acquire();

    // After heldByOther: the holder's process id (0 when the system does not say).
    pid_t getHolderPid() const noexcept { return holderPid; }

    // After heldByOther: asks the holder to bring its window forward.
    void askHolderToComeForward();

    // After acquired: called on the message thread whenever a later start asks.
    std::function<void()> onComeForwardRequest;

    // After acquired: tells later starts that this instance is closing, so that they wait
    // for the lock instead of reporting a running instance.
    void markClosing();

    // The lock file of the user running the program.
    static juce::File getFileForThisUser();

    // A close stores the settings and stops the audio device: a few hundred ms as a rule,
    // but a stalled JACK server can hold a closing client for tens of seconds.
    static constexpr int closingWaitMs = 30000;
    // A wait longer than this is said on standard error.
    static constexpr int closingWaitNoticeMs = 1000;
    // From a close request to markClosing: one turn of the message loop.
    static constexpr int runningGraceMs = 500;

private:
    bool lockByte (int byte);
    // The process holding the byte (0 when the system does not say), nothing when it is free.
    std::optional<pid_t> holderOfByte (int byte) const;
    void watchForRequests();

    juce::File file;
    int fd = -1;
    int watchFd = -1; // inotify, watching the lock file for writes by later starts
    pid_t holderPid = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstanceLock)
};
} // namespace cmn
