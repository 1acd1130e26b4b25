// libhw-lockfault.so: makes a program meet a file system without record locks, as a folder on
// some network file systems is. Preloaded (LD_PRELOAD) with HW_LOCK_FAULT set to ENOLCK or
// EINVAL, every fcntl that takes, tests or releases a record lock fails with that error; with
// HW_LOCK_FAULT_BYTE=<n> as well, only those whose range starts at byte n (a lock table that
// runs full between two locks). Every other fcntl, and every call without the variable, is
// passed on unchanged.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace
{
using FcntlFn = int (*) (int, int, ...);

// The error to fail lock commands with, 0 for none.
int faultErrno()
{
    const char* name = std::getenv ("HW_LOCK_FAULT");
    if (name == nullptr)
        return 0;
    if (std::strcmp (name, "ENOLCK") == 0)
        return ENOLCK;
    if (std::strcmp (name, "EINVAL") == 0)
        return EINVAL;
    return 0;
}

// The byte whose lock commands fail, -1 for every byte.
long faultByte()
{
    const char* byte = std::getenv ("HW_LOCK_FAULT_BYTE");
    return byte != nullptr ? std::strtol (byte, nullptr, 10) : -1;
}

bool isLockCommand (int command)
{
    switch (command)
    {
        case F_GETLK:
        case F_SETLK:
        case F_SETLKW:
        case F_OFD_GETLK:
        case F_OFD_SETLK:
        case F_OFD_SETLKW:
            return true;
        default:
            return false;
    }
}

} // namespace

// Every command's argument, if any, is passed in one machine word: an int or a pointer.
extern "C" int fcntl (int fd, int command, ...)
{
    va_list arguments;
    va_start (arguments, command);
    void* argument = va_arg (arguments, void*);
    va_end (arguments);

    static const int fault = faultErrno();
    static const long byte = faultByte();
    if (fault != 0 && isLockCommand (command) && (byte < 0 || static_cast<const flock*> (argument)->l_start == byte))
    {
        errno = fault;
        return -1;
    }

    static const auto next = reinterpret_cast<FcntlFn> (dlsym (RTLD_NEXT, "fcntl"));
    if (next == nullptr)
    {
        errno = ENOSYS;
        return -1;
    }
    return next (fd, command, argument);
}

// The name that programs built with 64-bit file offsets call; the same call on this platform.
extern "C" int fcntl64 (int fd, int command, ...) __attribute__ ((alias ("fcntl")));
