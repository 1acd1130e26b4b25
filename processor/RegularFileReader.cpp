/*
 * Reads a whole file only when it is a regular file within a byte cap. The kind is checked by stat
 * before opening and again by fstat on the opened descriptor, then the file is read in 16 KiB
 * chunks until end of file, an error or the cap. Every outcome comes back as a Reading holding a
 * status and errno, which describe turns into text.
 */
#include "processor/RegularFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn
{
namespace
{
using Status = RegularFileReader::Status;

// Builds an unsuccessful Reading with empty bytes; error stays 0 when no system call failed.
RegularFileReader::Reading failure (Status status, int error = 0)
{
    RegularFileReader::Reading reading;
    reading.status = status;
    reading.error = error;
    return reading;
}

// A negative size counts as outside the cap, and a size equal to maxBytes as within it, so
// maxBytes 0 admits only an empty file.
bool isWithin (juce::int64 size, juce::int64 maxBytes) noexcept
{
    return size >= 0 && size <= maxBytes;
}
} // namespace

juce::String RegularFileReader::Reading::describe() const
{
    switch (status)
    {
        case Status::ok:
            return {};
        case Status::missing:
            return "does not exist";
        case Status::notRegular:
            return "not a regular file";
        case Status::tooLarge:
            return "larger than the limit";
        case Status::failed:
            break;
    }
    return "cannot be read: " + juce::String (std::strerror (error));
}

RegularFileReader::Reading RegularFileReader::read (const juce::File& file, juce::int64 maxBytes)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return failure (errno == ENOENT || errno == ENOTDIR ? Status::missing : Status::failed, errno);
    if (! S_ISREG (info.st_mode))
        return failure (Status::notRegular);
    if (! isWithin (info.st_size, maxBytes))
        return failure (Status::tooLarge);

    // O_NONBLOCK: should a FIFO be swapped in between the check and the open, the open does
    // not wait for a writer.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failure (errno == ENOENT ? Status::missing : Status::failed, errno);

    // Reading starts ok. An fstat failure or a non-regular file replaces it with a failure, which
    // skips the loop but still reaches close.
    Reading reading;
    reading.status = Status::ok;
    if (::fstat (fd, &info) != 0)
        reading = failure (Status::failed, errno);
    else if (! S_ISREG (info.st_mode))
        reading = failure (Status::notRegular);

    // A file that grows while it is read is read only up to one buffer past the cap.
    char buffer[16384];
    // Each chunk is appended before the cap is checked; exceeding it replaces reading with an
    // empty tooLarge failure.
    while (reading.isOk())
    {
        const auto count = ::read (fd, buffer, sizeof (buffer));
        if (count == 0)
            break;
        if (count < 0)
        {
            if (errno != EINTR)
                reading = failure (Status::failed, errno);
            continue;
        }
        reading.bytes.append (buffer, static_cast<size_t> (count));
        if (! isWithin (static_cast<juce::int64> (reading.bytes.getSize()), maxBytes))
            reading = failure (Status::tooLarge);
    }

    ::close (fd);
    return reading;
}

bool RegularFileReader::isRegularFile (const juce::File& file)
{
    struct stat info {};
    // stat follows links, so a link to a regular file counts; any stat error gives false.
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
} // namespace cmn
