#include "processor/AtomicFileWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn
{
namespace
{
bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t> (written);
    }
    return true;
}

// Makes a rename in the folder durable; a failure here changes nothing already done.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

juce::String AtomicFileWriter::replace (const juce::File& target, const void* data, size_t size,
    const std::function<juce::File()>& nextTemporaryName, const Options& options)
{
    constexpr int nameAttempts = 8; // random names: a clash is already unlikely once
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < nameAttempts && fd < 0; ++attempt)
    {
        temporary = nextTemporaryName();
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, options.mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return std::strerror (errno);

    int error = 0;
    if ((options.exactMode && ::fchmod (fd, options.mode) != 0) || ! writeAll (fd, static_cast<const char*> (data), size) || (options.durable && ::fsync (fd) != 0))
        error = errno;
    if (::close (fd) != 0 && error == 0)
        error = errno; // a full disk may show only here, on a network file system

    for (int attempt = 0; error == 0 && attempt < options.renameAttempts; ++attempt)
    {
        // rename() replaces the target in one step: readers see the old or the new file.
        if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        {
            if (options.durable)
                syncFolder (target.getParentDirectory());
            return {};
        }
        if (attempt + 1 == options.renameAttempts)
            error = errno;
    }

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return std::strerror (error);
}
} // namespace cmn
