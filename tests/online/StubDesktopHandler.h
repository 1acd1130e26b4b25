#pragma once

#include <juce_core/juce_core.h>

namespace hw::test
{
/** Puts a stub of the desktop's handler first on PATH for the object's life: each call appends
    its arguments, one per line, then "--end--", to a log. Message thread.
*/
class StubDesktopHandler
{
public:
    StubDesktopHandler();
    ~StubDesktopHandler();

    /** The lines logged so far (empty before the first call). */
    juce::StringArray calls() const;
    /** Waits (pumping the message loop) until n calls have ended; false after timeoutMs. */
    bool waitForCalls (int n, int timeoutMs = 5000) const;
    const juce::File& getFolder() const { return folder; }

private:
    juce::TemporaryFile folderFile;
    juce::File folder { folderFile.getFile() };
    juce::File log;
    juce::String previousPath;
};
} // namespace hw::test
