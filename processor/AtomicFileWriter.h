#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

namespace cmn
{
// Replaces a file so that a reader, or a program killed halfway, sees either the old file or
// the whole new one: the bytes go into a new temporary file beside the target, which is then
// renamed over it. Used for every file the program writes for the user (settings, presets);
// the callers choose the temporary file's name, so each can tell its own leftovers from files
// a user named. Stateless; any thread except the audio thread (it does I/O).
class AtomicFileWriter
{
public:
    struct Options
    {
        // Permission bits of the new file: through the umask, or exactly (the bits of a file
        // that is replaced, which the user may have set).
        mode_t mode = 0666;
        bool exactMode = false;
        // fsync the file before the rename and the folder after it: the new file survives a
        // power cut once replace() returned. Costs a disk flush (milliseconds, more on a busy disk).
        bool durable = false;
        // How often the rename is tried (more than once: for a transient failure).
        int renameAttempts = 1;
    };

    // Writes size bytes into a file named by nextTemporaryName() (a name beside target; asked
    // again while the name is taken), then renames it over target. Returns the empty text, or
    // the system's text of what failed ("No space left on device"); after a failure target is
    // unchanged and the temporary file is gone.
    static juce::String replace (const juce::File& target, const void* data, size_t size,
        const std::function<juce::File()>& nextTemporaryName, const Options& options);
};
} // namespace cmn
