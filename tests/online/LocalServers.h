#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace hw::test
{
/** HTTPS servers on 127.0.0.1 (tests/online/version_server.py) for tests that run inside
    tests/online/netns.sh, which makes the certificate they use trusted. Message thread.
*/
class LocalServers
{
public:
    /** Starts count servers serving the files of a new temporary folder. */
    explicit LocalServers (int count);
    ~LocalServers();

    bool isRunning() const { return ports.size() > 0; }
    /** "https://127.0.0.1:<port of server index><path>". */
    juce::String url (int index, const juce::String& path) const;
    /** Serves text as /name from now on. */
    void writeFile (const juce::String& name, const juce::String& text) const;
    /** The paths requested from server index, in order. */
    juce::StringArray requests (int index) const;
    const juce::File& getFolder() const { return folder; }

private:
    juce::TemporaryFile folderFile;
    juce::File folder;
    juce::ChildProcess process;
    juce::Array<int> ports;
};
} // namespace hw::test
