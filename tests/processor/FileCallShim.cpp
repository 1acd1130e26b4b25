/*
 * Records and steers the disk calls that tests watch by defining fsync, fdatasync and rename,
 * which run the test's checks and then forward to the next definition that dlsym(RTLD_NEXT) finds.
 * All shared state (watched folder, recorded calls, hold counters, release flag) sits behind one
 * mutex, and one condition variable signals both held and released flushes. A flush resolves its
 * descriptor's path through /proc/self/fd, is recorded only below the watched folder, and may
 * block until releaseFlushes(). A test calls watch() first, then holdFlushes() before the flush it
 * wants to catch, waitForHeldFlush() to know one is parked, and releaseFlushes() to let it go.
 */
#include "FileCallShim.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace filecalls
{
// Read and decremented inside the mutex in rename(), so two concurrent renames cannot both take
// the last failure.
std::atomic<int> renamesToFail { 0 };

namespace
{
std::mutex lock;
std::condition_variable changed;
std::string watched;
std::vector<Call> recorded;
int flushesToHold = 0;
int flushesHeld = 0;
bool released = false;

// readlink does not write a terminating zero, so the string is built from the returned length; a
// failure or empty link gives an empty path, which isWatched() never matches.
std::string pathOfDescriptor (int fd)
{
    char path[PATH_MAX];
    const auto link = "/proc/self/fd/" + std::to_string (fd);
    const auto length = ::readlink (link.c_str(), path, sizeof (path) - 1);
    return length > 0 ? std::string (path, static_cast<size_t> (length)) : std::string();
}

bool isWatched (const std::string& path)
{
    // Matches only paths strictly below the folder: with "/tmp/a" watched, "/tmp/a/x" matches but
    // "/tmp/a" and "/tmp/ab/x" do not. An empty folder matches nothing.
    return ! watched.empty() && path.compare (0, watched.size() + 1, watched + "/") == 0;
}

// Records a flush of the descriptor, holding it back while flushes are held.
void beforeFlush (int fd)
{
    struct stat info {};
    // Resolved before taking the lock, so the readlink system call stays out of the critical
    // section.
    const auto path = pathOfDescriptor (fd);
    std::unique_lock<std::mutex> hold (lock);
    // A descriptor whose fstat fails is neither held nor recorded.
    if (! isWatched (path) || ::fstat (fd, &info) != 0)
        return;

    // Only regular files are held; a flush of a folder is recorded with size -1 and never waits.
    const bool regular = S_ISREG (info.st_mode);
    if (regular && flushesToHold > 0)
    {
        --flushesToHold;
        ++flushesHeld;
        // Wakes waitForHeldFlush(), whose predicate sees flushesHeld above 0.
        changed.notify_all();
        // Bounded, so that a flush held on the thread that was to release it ends the test
        // with a failure instead of hanging it.
        changed.wait_for (hold, std::chrono::minutes (1), [] { return released; });
        // Runs both after a release and after the minute runs out.
        --flushesHeld;
    }
    // Appended after any hold, so the order of recorded flushes is the order they passed through;
    // the size was read by fstat before the wait.
    recorded.push_back ({ Call::Kind::flush, path, {}, regular ? static_cast<long long> (info.st_size) : -1, std::this_thread::get_id() });
}

template <typename Function>
Function real (const char* name)
{
    // RTLD_NEXT skips this binary's own definition, so the call reaches the C library's function
    // instead of recursing.
    return reinterpret_cast<Function> (::dlsym (RTLD_NEXT, name));
}
} // namespace

void watch (const std::string& folder)
{
    char real[PATH_MAX];
    const std::lock_guard<std::mutex> hold (lock);
    // realpath resolves symlinks so the folder compares equal to the paths /proc reports; if it
    // fails, the folder is kept as given.
    watched = ::realpath (folder.c_str(), real) != nullptr ? std::string (real) : folder;
    recorded.clear();
}

std::vector<Call> calls()
{
    const std::lock_guard<std::mutex> hold (lock);
    return recorded;
}

// Clears the release flag, so a release from an earlier hold does not let these flushes straight
// through.
void holdFlushes (int count)
{
    const std::lock_guard<std::mutex> hold (lock);
    flushesToHold = count;
    released = false;
}

void releaseFlushes()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        flushesToHold = 0;
        released = true;
    }
    // Notified after the lock is dropped, so woken flushes can take it at once.
    changed.notify_all();
}

bool waitForHeldFlush()
{
    std::unique_lock<std::mutex> hold (lock);
    // Checks the predicate first, so it returns true at once when a flush is already parked.
    return changed.wait_for (hold, std::chrono::minutes (1), [] { return flushesHeld > 0; });
}
} // namespace filecalls

using namespace filecalls;

extern "C" int fsync (int fd)
{
    beforeFlush (fd);
    // The static local resolves the real function once, on the first call.
    static const auto next = real<int (*) (int)> ("fsync");
    return next (fd);
}

extern "C" int fdatasync (int fd)
{
    beforeFlush (fd);
    static const auto next = real<int (*) (int)> ("fdatasync");
    return next (fd);
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    // The destination is compared as passed, without resolving it, so only absolute paths under
    // the folder's real path match.
    const std::string target (to);
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (isWatched (target) && renamesToFail.load() > 0)
        {
            --renamesToFail;
            errno = EIO;
            return -1;
        }
    }

    static const auto next = real<int (*) (const char*, const char*)> ("rename");
    const int result = next (from, to);
    // errno is saved because locking and push_back may overwrite it; it is put back before
    // returning.
    const int error = errno;
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (result == 0 && isWatched (target))
            recorded.push_back ({ Call::Kind::rename, from, target, -1, std::this_thread::get_id() });
    }
    errno = error;
    return result;
}
