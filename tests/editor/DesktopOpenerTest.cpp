/*
 * Checks that DesktopOpener::open hands a target to the desktop handler as one argument, with no
 * shell interpreting it. Each test puts a stub script, named after the handler, first on PATH. The
 * stub writes every argument it receives on its own line to a record file beside the temporary
 * directory. The test then compares the record with the target. A witness file that command
 * substitution in the target would create must never appear.
 */
#include "editor/DesktopOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** A stub desktop handler first on PATH that writes its arguments, one per line, to a file. */
class DesktopOpenerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (dir.createDirectory());
        auto stub = dir.getChildFile (cmn::DesktopOpener::handlerName);
        // The script writes to a .tmp file and then moves it into place, so waitForRecord never
        // reads a half-written record.
        ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record.getFullPathName() + ".tmp\"\nmv \"" + record.getFullPathName() + ".tmp\" \"" + record.getFullPathName() + "\"\n",
            false, false, "\n"));
        ASSERT_TRUE (stub.setExecutePermission (true));
        // Saved so that TearDown can put the real PATH back for later tests.
        oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ::setenv ("PATH", (dir.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    }

    void TearDown() override
    {
        ::setenv ("PATH", oldPath.toRawUTF8(), 1);
        dir.deleteRecursively();
    }

    juce::String waitForRecord()
    {
        // Polls up to 200 times at 10 ms, about 2 s in all, because the handler can still be
        // running when open returns.
        for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        return record.loadFileAsString();
    }

    juce::File dir = juce::File::createTempFile ("opener");
    juce::File record = dir.getSiblingFile (dir.getFileName() + "-record.txt");
    juce::String oldPath;
};

TEST_F (DesktopOpenerTest, TargetReachesTheHandlerAsOneArgumentWithoutAShell)
{
    const auto witness = dir.getChildFile ("injected");
    const juce::String targets[] = {
        "/home/user/Documents/Zandrel/Plugin_Presets/Zandrel-Hushwave",
        "/tmp/it's \"quoted\" $(touch " + witness.getFullPathName() + "); `touch " + witness.getFullPathName() + "`",
        "https://example.invalid/download?a=1&b=$(touch " + witness.getFullPathName() + ")",
    };

    for (const auto& target : targets)
    {
        record.deleteFile();
        ASSERT_TRUE (cmn::DesktopOpener::open (target));
        // Exactly one line means the quotes, spaces, "$(...)", backticks and "&" all arrived
        // inside a single argument.
        EXPECT_EQ (waitForRecord(), target + "\n");
    }
    // Any shell expansion of the targets would have created this file.
    EXPECT_FALSE (witness.exists());
}

TEST_F (DesktopOpenerTest, NoHandlerOnPathOrNoTarget)
{
    // An empty target fails. Then a PATH holding only a nonexistent directory leaves no handler to
    // find.
    EXPECT_FALSE (cmn::DesktopOpener::open ({}));
    ::setenv ("PATH", "/nonexistent", 1);
    EXPECT_FALSE (cmn::DesktopOpener::open ("/tmp"));
}
} // namespace
