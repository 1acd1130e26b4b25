#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace cmn
{

/** Reading and writing of single preset files, made so that one bad or hostile file cannot stop
    the program and a failed write never costs the user a preset.

    Reading takes only the root element's tag and attributes from a file of at most maxFileSize
    bytes, so neither nesting depth nor child elements can matter. Writing goes to a hidden
    temporary file beside the target, which is flushed to disk and then renamed over the target:
    afterwards the target is either the old file, byte for byte, or the whole new one, and no
    temporary file is left.

    Plain file operations without shared state; the preset manager calls them on the message
    thread.
*/
class PresetFile
{
public:
    /** Preset files above this size (bytes) are not read. A preset is well under 2 KiB. */
    static constexpr juce::int64 maxFileSize = 256 * 1024;

    /** The root element of the file with its tag and attributes, without children; null when
        the file is missing, larger than maxFileSize, not UTF-8 text, or has no well-formed root
        start tag after the XML declaration and comments.
    */
    static std::unique_ptr<juce::XmlElement> readRoot (const juce::File& file);

    /** The same for text already in memory (the file's content). */
    static std::unique_ptr<juce::XmlElement> parseRoot (const juce::String& text);

    /** Writes the element in JUCE's default XML text format (declaration, UTF-8) to the target,
        replacing an existing file atomically. On failure the target is unchanged, nothing else
        is left behind, and the result says what failed (the system's error text).
    */
    static juce::Result write (const juce::XmlElement& element, const juce::File& target);

    /** Whether the file lies inside the folder (at any depth), judged on the real paths of the
        file's nearest existing folder and of the folder, so that links cannot lead outside.
    */
    static bool isInside (const juce::File& file, const juce::File& folder);
};

} // namespace cmn
