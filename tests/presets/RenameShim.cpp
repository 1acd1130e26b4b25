// Interposes rename() for this test binary: the code under test, linked statically into it,
// calls this definition instead of the C library's. Lets a test make the final step of a
// preset write fail the way a full or failing file system would.
#include <atomic>
#include <cerrno>
#include <dlfcn.h>

namespace presettest
{
std::atomic<int> renamesToFail { 0 };
}

extern "C" int rename (const char* from, const char* to) noexcept
{
    if (presettest::renamesToFail.load() > 0)
    {
        --presettest::renamesToFail;
        errno = EIO;
        return -1;
    }

    using RenameFunction = int (*) (const char*, const char*);
    static const auto real = reinterpret_cast<RenameFunction> (::dlsym (RTLD_NEXT, "rename"));
    return real (from, to);
}
