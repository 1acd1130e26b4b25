/*
 * Reads and lowers the calling thread's nice value, passing the gettid thread id so only that
 * thread changes.
 */
#include "render/RenderThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace juce
{

namespace
{
id_t currentThreadId()
{
    return static_cast<id_t> (::syscall (SYS_gettid));
}
} // namespace

int RenderThreadPriority::currentNice()
{
    // getpriority can legitimately return -1, so only errno tells a failure.
    errno = 0;
    const auto value = ::getpriority (PRIO_PROCESS, currentThreadId());
    return errno == 0 ? value : 0;
}

void RenderThreadPriority::applyToCurrentThread()
{
    if (currentNice() < nice)
        ::setpriority (PRIO_PROCESS, currentThreadId(), nice);
}

} // namespace juce
