#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace cmn
{

/** Reading and writing of single preset files, made so that one bad or hostile file cannot stop
    the program and a failed write never costs the user a preset.

    Reading takes only the root element's tag and attributes from a file of at most maxFileSize
    bytes, so neither nesting depth nor child elements can matter. Writing follows
    AtomicFileWriter: afterwards the target is either the old file, byte for byte, or the whole
    new one, and no temporary file is left (unless the program is killed meanwhile:
    AtomicFileWriter::isLeftover() knows them).

    Plain file operations without shared state; the preset manager calls them on the message
    thread.
*/
class PresetFile
{
public:
    /** Preset files above this size (bytes) are not read. A preset is well under 2 KiB. */
    static constexpr juce::int64 maxFileSize = 256 * 1024;

    /** What read() found in a file. */
    struct Reading
    {
        /** The root element with its tag and attributes, without children; null when the file
            could not be taken (problem says why). */
        std::unique_ptr<juce::XmlElement> root;
        /** MD5 of the file's bytes in hexadecimal; empty when the file could not be read whole. */
        juce::String fingerprint;
        /** Why there is no root ("larger than 256 KiB", "not UTF-8 text", ...); empty otherwise. */
        juce::String problem;
        /** The file is larger than maxFileSize (and was not read). */
        bool tooLarge = false;
    };

    /** Reads the root element of the file: refused when the file is missing, not a regular
        file, larger than maxFileSize, not UTF-8 text, or has no well-formed root start tag
        after the XML declaration and comments.
    */
    static Reading read (const juce::File& file);

    /** read (file).root */
    static std::unique_ptr<juce::XmlElement> readRoot (const juce::File& file);

    /** The fingerprint of the bytes on disk now, as read() gives it: tells whether a file
        changed since it was read or written. */
    static juce::String fingerprintOfBytesOnDisk (const juce::File& file);

    /** The fingerprint of the text write() is about to store for the element: the file's
        fingerprint once written, without reading it back. */
    static juce::String fingerprintOfTextToWrite (const juce::XmlElement& element);

    /** The same for text already in memory (the file's content). */
    static std::unique_ptr<juce::XmlElement> parseRoot (const juce::String& text);

    /** Writes the element in JUCE's default XML text format (declaration, UTF-8) to the target
        by the program's one write policy (AtomicFileWriter: replaced atomically and flushed to
        the disk, a link written through to its target, permissions kept, a read-only file
        refused). A folder that is a file or missing is refused too. On failure the target is
        unchanged, nothing else is left behind, and the result says what failed (the system's
        error text where there is one).
    */
    static juce::Result write (const juce::XmlElement& element, const juce::File& target);

    /** The file's real path, every symbolic link on the way resolved; the file itself when it
        does not exist, and no file when it is a link that leads nowhere.
    */
    static juce::File realFile (const juce::File& file);

    /** Whether the file lies inside the folder (at any depth), judged on the real paths of the
        file's nearest existing folder and of the folder, so that links cannot lead outside.
    */
    static bool isInside (const juce::File& file, const juce::File& folder);
};

} // namespace cmn
