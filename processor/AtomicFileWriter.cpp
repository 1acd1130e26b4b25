#include "processor/AtomicFileWriter.h"

#include "processor/SettingsOptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn
{
namespace
{
constexpr int maxLinkHops = 40; // as the kernel's own limit (ELOOP)
constexpr int renameAttempts = 2; // once more, for a transient failure
constexpr int randomHexDigits = 16; // a 64-bit number
constexpr int maxPidDigits = 10; // a positive int

const juce::String temporaryPrefix = "." + juce::String (productName) + "-write-";
const juce::String temporarySuffix = ".tmp";
// The forms of older versions, still cleaned: presets ".preset-write-<16 hex>.tmp", settings
// files and their copies ".<settings file name>.<pid>-<8 hex>.tmp".
const juce::String olderPresetPrefix = ".preset-write-";
const juce::String olderSettingsPrefix = "." + juce::String (productName) + "_";
constexpr int olderSettingsHexDigits = 8;

juce::String systemText (int error)
{
    return std::strerror (error);
}

// The folder part of an absolute path, as written (".." and links left to the kernel).
std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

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
void flushFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

// Why an existing regular file may not be replaced; empty when it may.
juce::String readOnlyProblem (const juce::File& file, const struct stat& info)
{
    // By the bits first: root may write anything, but a file without any write bit is one
    // its owner meant to keep as it is.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return "it is read-only";
    if (::faccessat (AT_FDCWD, file.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) != 0)
        return errno == EACCES ? juce::String ("it is read-only for this user") : systemText (errno);
    return {};
}

// Why the file (a final target, no link) may not be replaced; empty when it may. exists and
// info tell what lies there now, for the replacement to take over.
juce::String problemReplacing (const juce::File& file, struct stat& info, bool& exists)
{
    exists = ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
    if (exists)
    {
        if (! S_ISREG (info.st_mode))
            return "it is not a regular file";
        if (const auto readOnly = readOnlyProblem (file, info); readOnly.isNotEmpty())
            return readOnly;
    }
    return AtomicFileWriter::folderWriteProblem (file.getParentDirectory());
}

// Gives the temporary file the replaced file's owner, group and permission bits. The owner
// first: a change of owner clears the set-id bits. Owner and group are kept where the system
// lets this process set them (root; a group it belongs to); the bits always.
bool takeOverIdentity (int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat (fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown (fd, old.st_uid, old.st_gid) != 0)
    {
        [[maybe_unused]] const auto groupOnly = ::fchown (fd, static_cast<uid_t> (-1), old.st_gid);
    }
    return ::fchmod (fd, old.st_mode & 07777) == 0;
}

bool isHex (const juce::String& text, int digits)
{
    return text.length() == digits && text.containsOnly ("0123456789abcdef");
}

// A decimal process id as this program writes it (no sign, no leading zero); 0 when not one.
int parseProcessId (const juce::String& text)
{
    if (text.isEmpty() || text.length() > maxPidDigits || ! text.containsOnly ("0123456789") || text[0] == '0')
        return 0;
    const auto value = text.getLargeIntValue();
    return value <= std::numeric_limits<int>::max() ? static_cast<int> (value) : 0;
}

// "<pid>-<hex>" with that many hex digits: the pid, or 0.
int parsePidAndRandom (const juce::String& text, int hexDigits)
{
    const auto dash = text.lastIndexOfChar ('-');
    if (dash <= 0 || ! isHex (text.substring (dash + 1), hexDigits))
        return 0;
    return parseProcessId (text.substring (0, dash));
}

// When the system started (seconds since 1970), or 0 when unknown.
juce::int64 bootTime()
{
    const auto stat = juce::File ("/proc/stat").loadFileAsString();
    for (const auto& line : juce::StringArray::fromLines (stat))
        if (line.startsWith ("btime "))
            return line.substring (6).trim().getLargeIntValue();
    return 0;
}

bool isRunning (int processId)
{
    return processId == static_cast<int> (::getpid()) || ::kill (processId, 0) == 0 || errno == EPERM;
}
} // namespace

juce::File AtomicFileWriter::finalTarget (const juce::File& file, juce::String& problem)
{
    std::string path = file.getFullPathName().toStdString();
    for (int hop = 0; hop <= maxLinkHops; ++hop)
    {
        struct stat info {};
        const bool exists = ::lstat (path.c_str(), &info) == 0;
        if (! exists && errno != ENOENT)
        {
            problem = systemText (errno);
            return {};
        }

        if (! exists || ! S_ISLNK (info.st_mode))
        {
            // The folder by its real path, as the kernel reaches it (a relative link's ".."
            // counts from where the link really lies).
            const auto folder = folderOf (path);
            char real[PATH_MAX];
            if (::realpath (folder.c_str(), real) == nullptr)
            {
                problem = errno == ENOENT ? "the folder " + juce::String (folder) + " does not exist" : systemText (errno);
                return {};
            }
            problem.clear();
            // Joined as text: getChildFile() would take a name beginning with "~" for the home folder.
            const std::string folderPath (real);
            const auto joined = (folderPath == "/" ? std::string() : folderPath) + "/" + nameOf (path);
            return juce::File (juce::String::fromUTF8 (joined.c_str()));
        }

        char link[PATH_MAX];
        const auto length = ::readlink (path.c_str(), link, sizeof (link) - 1);
        if (length < 0)
        {
            problem = systemText (errno);
            return {};
        }
        const std::string text (link, static_cast<size_t> (length));
        path = ! text.empty() && text[0] == '/' ? text : folderOf (path) + "/" + text;
    }
    problem = systemText (ELOOP);
    return {};
}

juce::String AtomicFileWriter::folderWriteProblem (const juce::File& folder)
{
    // What a write needs: a new file in the folder (the temporary file renamed over the
    // target). The effective ids count, as for the writes themselves.
    if (::faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) != 0)
        return systemText (errno);
    return {};
}

juce::String AtomicFileWriter::writeProblem (const juce::File& target)
{
    juce::String problem;
    const auto file = finalTarget (target, problem);
    if (problem.isNotEmpty())
        return problem;

    struct stat info {};
    bool exists = false;
    return problemReplacing (file, info, exists);
}

juce::String AtomicFileWriter::replace (const juce::File& target, const void* data, size_t size, mode_t newFileMode)
{
    juce::String problem;
    const auto file = finalTarget (target, problem);
    if (problem.isNotEmpty())
        return problem;

    struct stat old {};
    bool replacing = false;
    if (problem = problemReplacing (file, old, replacing); problem.isNotEmpty())
        return problem;

    // Beside the file itself, so that the rename stays within one folder and file system.
    const auto folder = file.getParentDirectory();
    constexpr int nameAttempts = 8; // random names: a clash is already unlikely once
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < nameAttempts && fd < 0; ++attempt)
    {
        temporary = folder.getChildFile (temporaryName (static_cast<int> (::getpid()), static_cast<juce::uint64> (juce::Random::getSystemRandom().nextInt64())));
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, newFileMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return systemText (errno);

    int error = 0;
    // The data reaches the disk before the rename makes it the file: without the flush, a power
    // cut may leave the new name with no data (on file systems that do not order a rename after
    // the data it replaces, and ext4 only by a heuristic).
    if ((replacing && ! takeOverIdentity (fd, old)) || ! writeAll (fd, static_cast<const char*> (data), size) || ::fsync (fd) != 0)
        error = errno;
    if (::close (fd) != 0 && error == 0)
        error = errno; // a full disk may show only here, on a network file system

    for (int attempt = 0; error == 0 && attempt < renameAttempts; ++attempt)
    {
        // rename() replaces the file in one step: readers see the old or the new file.
        if (::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
        {
            flushFolder (folder);
            return {};
        }
        if (attempt + 1 == renameAttempts)
            error = errno;
    }

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return systemText (error);
}

juce::String AtomicFileWriter::temporaryName (int processId, juce::uint64 random)
{
    return temporaryPrefix + juce::String (processId) + "-" + juce::String::toHexString (static_cast<juce::int64> (random)).paddedLeft ('0', randomHexDigits) + temporarySuffix;
}

int AtomicFileWriter::writerOfTemporaryName (const juce::String& name)
{
    if (! name.endsWith (temporarySuffix))
        return 0;
    const auto stem = name.dropLastCharacters (temporarySuffix.length());

    if (stem.startsWith (temporaryPrefix))
        return parsePidAndRandom (stem.substring (temporaryPrefix.length()), randomHexDigits);

    if (stem.startsWith (olderPresetPrefix))
        return isHex (stem.substring (olderPresetPrefix.length()), randomHexDigits) ? -1 : 0;

    // ".<settings file>.<pid>-<8 hex>": the settings files and their ".bad" copies
    // ("Zandrel-Hushwave_app.cfg", "Zandrel-Hushwave_app.cfg.bad", "Zandrel-Hushwave_app.cfg2.bad").
    if (stem.startsWith (olderSettingsPrefix))
    {
        const auto dot = stem.lastIndexOfChar ('.');
        const auto target = stem.substring (1, dot);
        if (dot > 0 && (target.endsWith (".cfg") || target.endsWith (".bad")))
            return parsePidAndRandom (stem.substring (dot + 1), olderSettingsHexDigits);
    }
    return 0;
}

bool AtomicFileWriter::isLeftover (const juce::File& file)
{
    const int writer = writerOfTemporaryName (file.getFileName());
    if (writer == 0)
        return false;

    // By the file's own time (a link's, never its target's): a temporary file is only ever
    // touched while its write runs.
    struct stat info {};
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    const auto changed = static_cast<juce::int64> (info.st_mtime);
    const auto now = juce::Time::currentTimeMillis() / 1000;
    return (writer > 0 && ! isRunning (writer)) || changed < bootTime() || now - changed >= static_cast<juce::int64> (staleAfter.inSeconds());
}

juce::Array<juce::File> AtomicFileWriter::removeLeftovers (const juce::File& folder)
{
    juce::Array<juce::File> removed;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
    {
        const auto candidate = entry.getFile();
        if (isLeftover (candidate) && candidate.deleteFile())
            removed.add (candidate);
    }
    return removed;
}
} // namespace cmn
