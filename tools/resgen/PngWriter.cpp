/*
 * Turns a JUCE image into PNG bytes in one pass through encode. It checks whether every pixel is
 * opaque to choose RGB or RGBA, copies the samples into a flat buffer, filters each row and
 * compresses the filtered rows with zlib. appendChunk then frames each chunk with its length and a
 * CRC from crc32, writing integers through writeBigEndian, in the order IHDR, any tEXt keywords,
 * one IDAT and IEND.
 */
#include "PngWriter.h"

#include <array>
#include <cstdlib>

namespace
{
constexpr int zlibLevel = 9;
constexpr juce::uint8 colourTypeRgb = 2;
constexpr juce::uint8 colourTypeRgba = 6;

// Picks whichever neighbour is nearest to a + b - c, preferring a, then b, then c on ties; with a
// 10, b 20 and c 15, p is 15 and c wins with distance 0.
juce::uint8 paeth (int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);

    if (pa <= pb && pa <= pc)
        return (juce::uint8) a;

    return (juce::uint8) (pb <= pc ? b : c);
}

// PNG stores integers most significant byte first, so 133 is written as the bytes 00 00 00 85.
void writeBigEndian (juce::MemoryOutputStream& out, juce::uint32 value)
{
    out.writeByte ((char) (value >> 24));
    out.writeByte ((char) (value >> 16));
    out.writeByte ((char) (value >> 8));
    out.writeByte ((char) value);
}
} // namespace

juce::uint32 PngWriter::crc32 (const juce::uint8* data, size_t size, juce::uint32 crc)
{
    // The 256-entry table is built once, on the first call, and reused; each entry is its index
    // after eight shift-and-xor steps.
    static const auto table = [] {
        std::array<juce::uint32, 256> t {};

        for (juce::uint32 n = 0; n < 256; ++n)
        {
            auto c = n;

            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

            t[n] = c;
        }

        return t;
    }();

    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);

    return crc;
}

void PngWriter::appendChunk (juce::MemoryOutputStream& out, const char* type, const void* data, size_t size)
{
    // Type and data are joined into one block because the CRC runs over both, while the length
    // written first counts only the data.
    juce::MemoryBlock typed (type, 4);
    typed.append (data, size);

    writeBigEndian (out, (juce::uint32) size);
    out.write (typed.getData(), typed.getSize());
    // The CRC starts from all ones and is inverted after the last byte.
    const auto crc = crc32 (static_cast<const juce::uint8*> (typed.getData()), typed.getSize(), 0xffffffffu);
    writeBigEndian (out, crc ^ 0xffffffffu);
}

juce::MemoryBlock PngWriter::encode (const juce::Image& image, const juce::StringArray& textKeywords)
{
    const int width = image.getWidth(), height = image.getHeight();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    bool opaque = true;

    // The scan stops at the first pixel that is not fully opaque; an image with no pixels leaves
    // opaque true and is written as RGB.
    for (int y = 0; y < height && opaque; ++y)
        for (int x = 0; x < width && opaque; ++x)
            opaque = pixels.getPixelColour (x, y).getAlpha() == 255;

    const int channels = opaque ? 3 : 4;
    const size_t rowBytes = (size_t) width * (size_t) channels;

    // Straight (not premultiplied) samples, as PNG stores them.
    std::vector<juce::uint8> raw ((size_t) height * rowBytes);

    for (int y = 0; y < height; ++y)
    {
        auto* row = raw.data() + (size_t) y * rowBytes;

        for (int x = 0; x < width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            auto* p = row + (size_t) x * (size_t) channels;
            p[0] = c.getRed();
            p[1] = c.getGreen();
            p[2] = c.getBlue();

            if (channels == 4)
                p[3] = c.getAlpha();
        }
    }

    // Per row, the filter with the smallest sum of absolute signed residuals.
    juce::MemoryOutputStream filtered;
    std::vector<juce::uint8> candidate (rowBytes), best (rowBytes);
    const std::vector<juce::uint8> zeroRow (rowBytes, 0);

    for (int y = 0; y < height; ++y)
    {
        const auto* cur = raw.data() + (size_t) y * rowBytes;
        // The first row is predicted from a row of zeros, and bytes in the first pixel of a row
        // use zero for a and c, the values PNG defines for missing neighbours.
        const auto* up = y > 0 ? cur - rowBytes : zeroRow.data();
        long bestScore = -1;
        juce::uint8 bestFilter = 0;

        for (juce::uint8 filter = 0; filter < 5; ++filter)
        {
            long score = 0;

            for (size_t i = 0; i < rowBytes; ++i)
            {
                const int a = i >= (size_t) channels ? cur[i - (size_t) channels] : 0;
                const int b = up[i];
                const int c = i >= (size_t) channels ? up[i - (size_t) channels] : 0;
                int predicted = 0;

                switch (filter)
                {
                    case 1:
                        predicted = a;
                        break;
                    case 2:
                        predicted = b;
                        break;
                    case 3:
                        predicted = (a + b) / 2;
                        break;
                    case 4:
                        predicted = paeth (a, b, c);
                        break;
                    default:
                        break;
                }

                // The residual wraps modulo 256 and is read back as a signed byte for the score,
                // so 255 counts as 1 rather than 255 and small changes in either direction score
                // low.
                candidate[i] = (juce::uint8) (cur[i] - predicted);
                score += std::abs ((int) (juce::int8) candidate[i]);
            }

            // Only a strictly lower score replaces the best, so ties keep the lower filter number;
            // swapping the buffers keeps the winner without copying it.
            if (bestScore < 0 || score < bestScore)
            {
                bestScore = score;
                bestFilter = filter;
                best.swap (candidate);
            }
        }

        filtered.writeByte ((char) bestFilter);
        filtered.write (best.data(), rowBytes);
    }

    juce::MemoryOutputStream compressed;
    {
        // The compressor lives in its own scope so that it is destroyed, finishing the stream,
        // before compressed is read.
        juce::GZIPCompressorOutputStream zlib (compressed, zlibLevel);
        zlib.write (filtered.getData(), filtered.getDataSize());
        zlib.flush();
    }

    juce::MemoryOutputStream out;
    const juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    writeBigEndian (header, (juce::uint32) width);
    writeBigEndian (header, (juce::uint32) height);
    header.writeByte (8); // bits per sample
    header.writeByte ((char) (opaque ? colourTypeRgb : colourTypeRgba));
    header.writeByte (0); // deflate
    header.writeByte (0); // adaptive filtering
    header.writeByte (0); // not interlaced
    appendChunk (out, "IHDR", header.getData(), header.getDataSize());

    for (const auto& keyword : textKeywords)
    {
        juce::MemoryBlock text (keyword.toRawUTF8(), keyword.getNumBytesAsUTF8());
        text.append ("", 1); // keyword terminator; the text itself is empty
        appendChunk (out, "tEXt", text.getData(), text.getSize());
    }

    appendChunk (out, "IDAT", compressed.getData(), compressed.getDataSize());
    appendChunk (out, "IEND", nullptr, 0);
    return out.getMemoryBlock();
}
