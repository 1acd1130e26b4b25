#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace cmn
{
// The door through which every XML text read from disk or from a stored state reaches
// JUCE's XML reader. JUCE's reader recurses once per nesting level (and so do
// juce::XmlElement's destructor and juce::ValueTree::fromXml), so a damaged or hostile
// text nested a hundred thousand levels deep runs the stack out. The guard first scans the
// text once, without recursion, the way JUCE's reader would walk it, and refuses it when
// it nests deeper than maxDepth, is larger than maxBytes, or holds something whose effect
// the scan cannot bound. Texts the program builds itself in memory need no guard.
// Stateless; any thread.
class XmlTextGuard
{
public:
    // Deepest element nesting accepted (the outermost element is level 1). The program's
    // own files nest at most four levels (settings file, value, device setup, channel
    // entry; state, parameters, parameter); 64 leaves room for hand-edited and future
    // files, while 64 levels of JUCE's recursive reader, destructor and tree conversion
    // take a few tens of KB of stack (20000 levels still fit in the main thread's 8 MiB),
    // safe even on a plug-in host's small worker-thread stacks.
    static constexpr int maxDepth = 64;

    // Largest text accepted, in UTF-8 bytes (for a file: its size on disk). The program's
    // largest file, the application settings with the device setup and the stored state,
    // is a few KB; 4 MiB is far beyond any file it writes or a user edits by hand, while
    // the worst flat document of that size (a million empty elements) costs the scan
    // about 0.1 s and JUCE's reader about 0.15 s and 60 MB.
    static constexpr juce::int64 maxBytes = 4 * 1024 * 1024;

    // Linear pre-scan: true when JUCE's reader may be given the text. Refused: more than
    // maxBytes; broken UTF-8; elements nested deeper than maxDepth; a document type with
    // an internal subset (its entities expand into markup the scan cannot see); an
    // unknown entity in character data whose name starts with '<' (JUCE parses the name
    // as elements); a hexadecimal character reference cut off by the end of the text
    // (JUCE reads past the end); a processing instruction followed by text inside an
    // element (JUCE's reader loops there for ever). Comments, CDATA, processing
    // instructions, the document type, quoted attribute values and end tags are followed
    // as JUCE's reader follows them, so nesting hidden in comments or CDATA does not count
    // and unbalanced tags count exactly as deep as the reader would descend. A text that
    // is not XML at all is acceptable here: the reader fails on it without recursing.
    static bool isAcceptable (const juce::String& text);

    // The document element of an acceptable text, or null when the text is refused or
    // malformed.
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    // The text of a regular file (or a link to one) of at most maxBytes, read through
    // RegularFileReader. Nothing, without opening it, for anything else: a missing file, a
    // folder, a FIFO, a device, a larger file; nothing also when reading fails.
    static std::optional<juce::String> readFile (const juce::File& file);

    // A file's bytes as text, decoded as juce::File::loadFileAsString decodes them.
    static juce::String decode (const juce::MemoryBlock& bytes);

    // As parse, for a file read by readFile. Null when readFile gives nothing.
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    // A file that may be handed to a reader that opens it itself (e.g. a
    // juce::PropertiesFile): readFile reads it and its text is acceptable. A missing file
    // is not acceptable.
    static bool isAcceptableFile (const juce::File& file);

private:
    static bool isAcceptableSize (juce::int64 bytes) noexcept { return bytes >= 0 && bytes <= maxBytes; }
};
} // namespace cmn
