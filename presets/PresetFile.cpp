#include "presets/PresetFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cmn
{

namespace
{
juce::String systemError (int error)
{
    return juce::String (std::strerror (error));
}

// The real path of an existing folder, or the empty text.
juce::String realFolderPath (const juce::File& folder)
{
    char resolved[PATH_MAX];
    if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}

bool writeWhole (int fd, const char* data, size_t size)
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

std::unique_ptr<juce::XmlElement> PresetFile::readRoot (const juce::File& file)
{
    // Only regular files: opening a named pipe would wait for a writer, a device could
    // deliver without end. O_NONBLOCK keeps even a pipe swapped in meanwhile from blocking.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};

    juce::MemoryBlock bytes;
    struct stat status {};
    bool readable = ::fstat (fd, &status) == 0 && S_ISREG (status.st_mode) && status.st_size <= maxFileSize;
    if (readable)
    {
        // Read one byte beyond the size, so a file that grew since fstat() is seen to have
        // grown (and is refused when it passed the cap).
        bytes.setSize (static_cast<size_t> (status.st_size) + 1);
        size_t total = 0;
        while (total < bytes.getSize())
        {
            const auto got = ::read (fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
            {
                readable = got == 0;
                break;
            }
            total += static_cast<size_t> (got);
            if (total == bytes.getSize() && total <= static_cast<size_t> (maxFileSize))
                bytes.setSize (juce::jmin (total * 2, static_cast<size_t> (maxFileSize) + 1));
        }
        bytes.setSize (total);
        readable = readable && static_cast<juce::int64> (total) <= maxFileSize;
    }
    ::close (fd);
    if (! readable)
        return {};

    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && static_cast<unsigned char> (data[0]) == 0xef && static_cast<unsigned char> (data[1]) == 0xbb && static_cast<unsigned char> (data[2]) == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    if (! juce::CharPointer_UTF8::isValidString (data, static_cast<int> (size)))
        return {};

    return parseRoot (juce::String::fromUTF8 (data, static_cast<int> (size)));
}

std::unique_ptr<juce::XmlElement> PresetFile::parseRoot (const juce::String& text)
{
    auto p = text.getCharPointer();

    // Prolog: white space, the declaration and other processing instructions, comments.
    // A document type declaration is refused: presets have none, and its entities are
    // exactly what a hostile file would use.
    for (;;)
    {
        p = p.findEndOfWhitespace();
        if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("<?"), 2) == 0)
        {
            const int end = p.indexOf (juce::CharPointer_ASCII ("?>"));
            if (end < 0)
                return {};
            p += end + 2;
        }
        else if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("<!--"), 4) == 0)
        {
            const int end = p.indexOf (juce::CharPointer_ASCII ("-->"));
            if (end < 0)
                return {};
            p += end + 3;
        }
        else
        {
            break;
        }
    }

    if (*p != '<' || ! (juce::CharacterFunctions::isLetter (p[1]) || p[1] == '_' || p[1] == ':'))
        return {};

    // The root's start tag ends at the first '>' outside a quoted attribute value.
    juce::String startTag;
    {
        auto q = p + 1;
        juce::juce_wchar quote = 0;
        for (;; ++q)
        {
            const auto c = *q;
            if (c == 0)
                return {};
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '<')
            {
                return {};
            }
            else if (c == '>')
            {
                break;
            }
        }
        startTag = juce::String (p, q).trimEnd();
    }
    if (startTag.endsWithChar ('/'))
        startTag = startTag.dropLastCharacters (1);

    // One empty element: JUCE's parser sees no nesting and no document type.
    juce::XmlDocument document (startTag + "/>");
    auto root = document.getDocumentElement();
    if (root == nullptr || document.getLastParseError().isNotEmpty())
        return {};
    return root;
}

juce::Result PresetFile::write (const juce::XmlElement& element, const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " does not exist");

    const auto text = element.toString();
    const auto* utf8 = text.toRawUTF8();
    const auto size = std::strlen (utf8);

    const auto temp = folder.getNonexistentChildFile (".preset-write", ".tmp", false);
    const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return juce::Result::fail (systemError (errno));

    int error = 0;
    if (! writeWhole (fd, utf8, size) || ::fsync (fd) != 0)
        error = errno;
    if (::close (fd) != 0 && error == 0)
        error = errno;

    if (error == 0)
    {
        // rename() replaces the target in one step: readers see the old or the new file.
        // One retry, for a transient failure.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            {
                syncFolder (folder);
                return juce::Result::ok();
            }
            error = errno;
        }
    }

    ::unlink (temp.getFullPathName().toRawUTF8());
    return juce::Result::fail (systemError (error));
}

bool PresetFile::isInside (const juce::File& file, const juce::File& folder)
{
    const auto folderPath = realFolderPath (folder);
    if (folderPath.isEmpty())
        return false;

    // The nearest folder of the file that exists, so that a path whose folders are still to be
    // made is judged by where they would be made.
    auto existing = file.getParentDirectory();
    while (! existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();
    const auto existingPath = realFolderPath (existing);

    return existingPath.isNotEmpty() && (existingPath == folderPath || existingPath.startsWith (folderPath + "/"));
}

} // namespace cmn
