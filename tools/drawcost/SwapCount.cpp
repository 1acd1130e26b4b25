// libhw-swapcount.so: counts a program's frames from outside it. Preloaded (LD_PRELOAD), it
// wraps glXSwapBuffers and adds one to a 64-bit counter at the start of the file named by
// HW_SWAP_COUNT_FILE (created when missing), so that a script can read the count at any time
// (tools/drawcost.sh reads it before and after each phase). Without the variable it only
// passes the call on.
#include <GL/glx.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
using SwapFn = void (*) (Display*, GLXDrawable);

std::atomic<std::uint64_t>* mapCounter()
{
    const char* path = std::getenv ("HW_SWAP_COUNT_FILE");
    if (path == nullptr)
        return nullptr;
    const int fd = open (path, O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return nullptr;
    void* mapped = MAP_FAILED;
    if (ftruncate (fd, sizeof (std::uint64_t)) == 0)
        mapped = mmap (nullptr, sizeof (std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close (fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t>*> (mapped);
}
} // namespace

extern "C" void glXSwapBuffers (Display* display, GLXDrawable drawable)
{
    static const auto next = reinterpret_cast<SwapFn> (dlsym (RTLD_NEXT, "glXSwapBuffers"));
    static auto* const counter = mapCounter();
    if (counter != nullptr)
        counter->fetch_add (1, std::memory_order_relaxed);
    if (next != nullptr)
        next (display, drawable);
}
