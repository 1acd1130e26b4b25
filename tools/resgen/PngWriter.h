#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes an image as a PNG with the same bytes on every run: no time or
    software chunks, filters chosen per row by a fixed rule, fixed zlib level.
    Text chunks are written before the image data, each as a bare keyword
    followed by one zero byte (for example "frame_w=133"). */
class PngWriter
{
public:
    /** Opaque images are written as RGB, others as straight-alpha RGBA. */
    static juce::MemoryBlock encode (const juce::Image& image, const juce::StringArray& textKeywords);

private:
    static void appendChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size);
    static juce::uint32 crc32 (const juce::uint8* data, size_t size, juce::uint32 crc);
};
