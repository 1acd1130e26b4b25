#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace cmn
{
// The one policy by which this program replaces a file of the user's: settings files, presets
// and the ".bad" copies of settings alike. Use it for every file the program writes for the
// user; never write such a file in place.
//
//  - A reader, a kill or a power cut leaves either the old file or the whole new one: the bytes
//    go into a temporary file beside the file, which is flushed to the disk (fsync) before it is
//    renamed over the file; the folder is flushed after the rename, so the new file is on the
//    disk once replace() returned.
//  - A symbolic link stays a link: the file it leads to (through any chain of links, also one
//    that does not exist yet, as in a dotfiles folder) is the one replaced, and the temporary
//    file goes beside it.
//  - The replaced file's permission bits stay exactly (owner and group too, where this process
//    may set them); a new file gets newFileMode through the umask.
//  - Refused, with a reason for the user: a name that is not a regular file (a folder, FIFO or
//    device), a file that is read-only (no write bit for anyone, or not writable by this
//    process's effective ids), a folder this process may not create files in.
//  - Every temporary file has one form, ".Zandrel-Hushwave-write-<process id>-<16 hex digits>.tmp",
//    and one rule (isLeftover) says when one was left by a write that never finished.
//
// Stateless; any thread except the audio thread (it does I/O and may wait for the disk).
class AtomicFileWriter
{
public:
    // Replaces the file (or creates it, with newFileMode's permission bits through the umask)
    // with size bytes. Returns the empty text, or why it was not replaced ("it is read-only",
    // "No space left on device"); after a failure the file is unchanged and no temporary file
    // is left.
    static juce::String replace (const juce::File& target, const void* data, size_t size, mode_t newFileMode = 0666);

    // Why replace() would refuse the file now, without writing anything; empty when it would try.
    static juce::String writeProblem (const juce::File& target);

    // Empty when this process (its effective ids) may create files in the folder, else the
    // system's reason ("Permission denied", "Read-only file system").
    static juce::String folderWriteProblem (const juce::File& folder);

    // The file that a write to this name reaches: every symbolic link on the way followed, also
    // to a file that does not exist yet. Its folder is given by its real path. Sets problem
    // (and returns no file) for a chain of links that does not end, or a folder that is missing.
    static juce::File finalTarget (const juce::File& file, juce::String& problem);

    //==========================================================================
    // Temporary files
    //==========================================================================
    // The name of a write's temporary file: hidden, with no extension of the files it stands
    // for (no folder scan lists it) and naming the process that writes it.
    static juce::String temporaryName (int processId, juce::uint64 random);

    // The process id in a temporary file's name: 0 for a name not of the program's form, -1 for
    // one of the form older versions gave presets (".preset-write-<16 hex digits>.tmp", which
    // names no process). The form older versions gave settings files and their copies
    // (".<settings file>.<process id>-<8 hex digits>.tmp") is recognised too.
    static int writerOfTemporaryName (const juce::String& name);

    // A temporary file counts as stale when nothing can still be writing it: its writer runs no
    // more, or it last changed before the system started (a process id read after a power cut
    // may belong to another process by now), or it has not changed for staleAfter.
    static inline const juce::RelativeTime staleAfter = juce::RelativeTime::minutes (10);

    // Whether the file is a regular file of a temporary file's name that is stale. Files of any
    // other name, links, and a write still running are not.
    static bool isLeftover (const juce::File& file);

    // Deletes the leftovers directly in the folder; returns the files deleted.
    static juce::Array<juce::File> removeLeftovers (const juce::File& folder);
};
} // namespace cmn
