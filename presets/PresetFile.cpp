#include "presets/PresetFile.h"

#include "processor/AtomicFileWriter.h"
#include "processor/RegularFileReader.h"

#include <juce_cryptography/juce_cryptography.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace cmn
{

namespace
{
// The real path of an existing folder, or the empty text.
juce::String realFolderPath (const juce::File& folder)
{
    char resolved[PATH_MAX];
    if (::realpath (folder.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};
    return juce::String::fromUTF8 (resolved);
}

// Reads a whole regular file of at most maxFileSize bytes; the problem when it cannot.
const char* const tooLargeProblem = "larger than 256 KiB";

juce::String readBytes (const juce::File& file, juce::MemoryBlock& bytes)
{
    static_assert (PresetFile::maxFileSize == 256 * 1024, "tooLargeProblem names the cap");

    auto reading = RegularFileReader::read (file, PresetFile::maxFileSize);
    if (reading.status == RegularFileReader::Status::tooLarge)
        return tooLargeProblem;
    bytes.swapWith (reading.bytes);
    return reading.describe();
}

} // namespace

PresetFile::Reading PresetFile::read (const juce::File& file)
{
    Reading reading;
    juce::MemoryBlock bytes;
    reading.problem = readBytes (file, bytes);
    reading.tooLarge = reading.problem == tooLargeProblem;
    if (reading.problem.isNotEmpty())
        return reading;
    reading.fingerprint = juce::MD5 (bytes).toHexString();

    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && static_cast<unsigned char> (data[0]) == 0xef && static_cast<unsigned char> (data[1]) == 0xbb && static_cast<unsigned char> (data[2]) == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    if (! juce::CharPointer_UTF8::isValidString (data, static_cast<int> (size)))
    {
        reading.problem = "not UTF-8 text";
        return reading;
    }

    reading.root = parseRoot (juce::String::fromUTF8 (data, static_cast<int> (size)));
    if (reading.root == nullptr)
        reading.problem = "no XML element at its start";
    return reading;
}

std::unique_ptr<juce::XmlElement> PresetFile::readRoot (const juce::File& file)
{
    return read (file).root;
}

juce::String PresetFile::fingerprintOfBytesOnDisk (const juce::File& file)
{
    juce::MemoryBlock bytes;
    return readBytes (file, bytes).isEmpty() ? juce::MD5 (bytes).toHexString() : juce::String();
}

juce::String PresetFile::fingerprintOfTextToWrite (const juce::XmlElement& element)
{
    // The text write() stores, byte for byte.
    return juce::MD5 (element.toString().toUTF8()).toHexString();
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
    if (folder.exists() && ! folder.isDirectory())
        return juce::Result::fail ("'" + folder.getFullPathName() + "' is a file, not a folder");
    if (! folder.isDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " does not exist");

    const auto text = element.toString();
    const auto* utf8 = text.toRawUTF8();
    const auto problem = AtomicFileWriter::replace (target, utf8, std::strlen (utf8));
    return problem.isEmpty() ? juce::Result::ok() : juce::Result::fail (problem);
}

juce::File PresetFile::realFile (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));
    return file.isSymbolicLink() ? juce::File() : file;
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
