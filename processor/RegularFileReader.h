#pragma once

#include <juce_core/juce_core.h>

namespace cmn
{
// The one way this program reads a whole file that a user or another program may have put in
// its place: only a regular file (or a link to one) is opened, and only up to a size cap.
// The kind is checked before opening, because opening a FIFO blocks until a writer comes and
// opening a terminal could make it the controlling one; it is checked again on what was
// opened, in case the file was swapped meanwhile. A device such as /dev/zero never ends: it is
// never opened either. Stateless; any thread except the audio thread (it does I/O).
class RegularFileReader
{
public:
    enum class Status
    {
        ok,
        missing, // nothing under that name (or a link that leads nowhere)
        notRegular, // a folder, FIFO, device or socket: not opened
        tooLarge, // larger than the cap: not read (or read only up to one byte past it)
        failed // opening or reading failed; error says why
    };

    struct Reading
    {
        Status status = Status::missing;
        juce::MemoryBlock bytes; // the whole file when status is ok, otherwise empty
        int error = 0; // errno of a failure (failed, and missing when stat said so)

        bool isOk() const noexcept { return status == Status::ok; }
        // "not a regular file", "larger than the limit", "cannot be read: <system's text>" ...
        // for a log line or a message; empty when ok.
        juce::String describe() const;
    };

    // Reads the whole file when it is a regular file of at most maxBytes bytes.
    static Reading read (const juce::File& file, juce::int64 maxBytes);

    // Whether the name leads to a regular file (links followed), without opening it.
    static bool isRegularFile (const juce::File& file);
};
} // namespace cmn
