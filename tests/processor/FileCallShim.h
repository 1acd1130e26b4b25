#pragma once

// Watches how the code under test reaches the disk: FileCallShim.cpp replaces fsync() and
// rename() for the test binary that links it (the code under test is linked statically into
// the binary and calls these definitions instead of the C library's). Calls on paths below the
// watched folder are recorded in order; flushes can be held back, to stand for a slow disk;
// renames can be made to fail, as on a failing file system.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace filecalls
{
struct Call
{
    enum class Kind
    {
        flush, // fsync or fdatasync; size: the file's size then (bytes), -1 for a folder
        rename // path renamed to "to"
    };
    Kind kind;
    std::string path; // real path
    std::string to;
    long long size = -1;
    std::thread::id thread;
};

// Records the calls on paths below this folder (its real path) from now on, and forgets
// those recorded before.
void watch (const std::string& folder);
std::vector<Call> calls();

// The next count flushes of regular files below the folder wait until releaseFlushes() (at
// most a minute each).
void holdFlushes (int count);
void releaseFlushes();
// Waits until a held flush waits (at most a minute); false when none came.
bool waitForHeldFlush();

// While above 0, each rename() below the folder fails with EIO and counts down.
extern std::atomic<int> renamesToFail;
} // namespace filecalls
