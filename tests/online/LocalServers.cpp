/*
 * Runs the test HTTPS servers as one python3 child process. The constructor starts it only when
 * HW_TEST_TLS_DIR is set, and reads the ports from its first output line. From then on, files
 * written to the shared temporary folder are served, and each request is appended to requests.log
 * in that folder, which requests() filters by server index.
 */
#include "LocalServers.h"

#include <juce_events/juce_events.h>

namespace hw::test
{
LocalServers::LocalServers (int count)
    : folder (folderFile.getFile())
{
    folder.createDirectory();
    const auto tlsDir = juce::SystemStats::getEnvironmentVariable ("HW_TEST_TLS_DIR", {});
    // Without the variable no servers start and ports stays empty, so isRunning() is false.
    if (tlsDir.isEmpty())
        return;

    if (! process.start (juce::StringArray { "python3", HW_ONLINE_SERVER_SCRIPT, tlsDir, folder.getFullPathName(),
                             juce::String (count) },
            juce::ChildProcess::wantStdOut))
        return;

    // The first line lists the ports; read byte by byte so nothing after it is swallowed.
    juce::String line;
    char c = 0;
    while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line << c;

    for (const auto& token : juce::StringArray::fromTokens (line, " ", ""))
        if (token.containsOnly ("0123456789"))
            ports.add (token.getIntValue());

    // A short or garbled port line leaves no ports at all rather than only some of them.
    if (ports.size() != count)
        ports.clear();
}

LocalServers::~LocalServers()
{
    process.kill();
    process.waitForProcessToFinish (2000);
    folder.deleteRecursively();
}

juce::String LocalServers::url (int index, const juce::String& path) const
{
    return "https://127.0.0.1:" + juce::String (ports[index]) + path;
}

void LocalServers::writeFile (const juce::String& name, const juce::String& text) const
{
    folder.getChildFile (name).replaceWithText (text);
}

juce::StringArray LocalServers::requests (int index) const
{
    juce::StringArray paths;
    for (const auto& line : juce::StringArray::fromLines (folder.getChildFile ("requests.log").loadFileAsString()))
        if (line.upToFirstOccurrenceOf (" ", false, false) == juce::String (index))
            paths.add (line.fromFirstOccurrenceOf (" ", false, false));
    return paths;
}
} // namespace hw::test
