/*
 * Fakes the desktop's URL handler for the life of the object. The constructor writes a shell
 * script under the handler's name into a temporary folder and puts that folder first on PATH. The
 * script appends each argument, then an end marker, to calls.log. The destructor restores PATH
 * before deleting the folder.
 */
#include "StubDesktopHandler.h"

#include "editor/DesktopOpener.h"
#include "tests/render/Render3DTestSupport.h"

#include <cstdlib>

namespace hw::test
{
StubDesktopHandler::StubDesktopHandler()
{
    folder.createDirectory();
    log = folder.getChildFile ("calls.log");
    const auto quotedLog = "'" + log.getFullPathName() + "'";
    const auto stub = folder.getChildFile (cmn::DesktopOpener::handlerName);
    stub.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + quotedLog + "; done\nprintf -- '--end--\\n' >> " + quotedLog + "\n",
        false, false, "\n");
    stub.setExecutePermission (true);

    previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
}

StubDesktopHandler::~StubDesktopHandler()
{
    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    folder.deleteRecursively();
}

juce::StringArray StubDesktopHandler::calls() const
{
    // trimEnd drops the final newline, so there is no empty last entry; a log not yet written
    // reads as no calls.
    return juce::StringArray::fromLines (log.loadFileAsString().trimEnd());
}

bool StubDesktopHandler::waitForCalls (int n, int timeoutMs) const
{
    return waitUntil ([&] {
        int ended = 0;
        for (const auto& line : calls())
            ended += line == "--end--" ? 1 : 0;
        return ended >= n;
    },
        timeoutMs);
}
} // namespace hw::test
