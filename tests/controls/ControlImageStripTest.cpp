/*
 * Tests the strip of control frames decoded from stored PNG resources. It covers how the frame
 * size is read from text chunks, how one frame is cut from the picture and drawn into an area, and
 * how decoded pictures are shared through a static cache with use counts. Frame-size reading is
 * driven with PNGs built chunk by chunk, then cut short or randomly damaged. Each one is copied
 * into an exact-size heap buffer, so any read past its end shows under the address sanitizer. The
 * drawing tests use real resources, or plant a picture in the cache under an unused id, which a
 * strip then finds instead of decoding.
 */
#include "controls/ControlImageStrip.h"
#include "look/BinResManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
using Strip = cmn::ControlImageStrip;

//==============================================================================
// PNG bytes built chunk by chunk; the reader ignores CRCs, so they stay zero.
struct PngBytes
{
    std::vector<juce::uint8> bytes;

    PngBytes()
    {
        // The eight-byte signature the reader checks before it walks any chunk.
        static constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
        bytes.assign (std::begin (signature), std::end (signature));
    }

    // Appends the length, type, data and a zero CRC, and returns itself so calls can chain.
    PngBytes& chunk (const char* type, const std::string& data)
    {
        const auto n = (juce::uint32) data.size();
        // Shifts of 24, 16, 8 and 0 write the length most significant byte first, so a 13-byte
        // header body gives the bytes 0, 0, 0, 13.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back ((juce::uint8) (n >> shift));
        bytes.insert (bytes.end(), type, type + 4);
        bytes.insert (bytes.end(), data.begin(), data.end());
        bytes.insert (bytes.end(), 4, 0);
        return *this;
    }

    PngBytes& text (const std::string& keywordAndText) { return chunk ("tEXt", keywordAndText); }
};

std::pair<int, int> frameSizeOf (const std::vector<juce::uint8>& bytes)
{
    // An exact-size heap copy, so any read past the end is caught by ASan.
    std::unique_ptr<juce::uint8[]> copy (new juce::uint8[juce::jmax<size_t> (1, bytes.size())]);
    std::memcpy (copy.get(), bytes.data(), bytes.size());
    // Both start at 0, yet absent values come back as -1, so the reader sets each output itself.
    int w = 0, h = 0;
    Strip::readFrameSize (copy.get(), (int) bytes.size(), w, h);
    return { w, h };
}

const std::string ihdr (13, '\0');

struct ChunkCase
{
    const char* name;
    std::vector<juce::uint8> bytes;
    int width, height;
};

class FrameChunkTest : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P (FrameChunkTest, ReadsTheFrameSize)
{
    const auto& c = GetParam();
    EXPECT_EQ (frameSizeOf (c.bytes), std::make_pair (c.width, c.height));
}

std::vector<juce::uint8> truncated (std::vector<juce::uint8> bytes, size_t size)
{
    bytes.resize (size);
    return bytes;
}

// A well-formed strip of 106 bytes: the signature, a header, both size texts before the image
// data, then the image data and the end chunk.
const auto ours = PngBytes().chunk ("IHDR", ihdr).text (std::string ("frame_w=248") + '\0').text (std::string ("frame_h=58") + '\0').chunk ("IDAT", "xx").chunk ("IEND", "").bytes;

// Lower-case keyword=value texts that come before the image data are read. Upper case gives -1,
// and text after the image data is ignored. Cutting 40 of the 106 bytes ends inside the frame_h
// chunk (bytes 57 to 80), so 248 is kept and the height stays -1.
INSTANTIATE_TEST_SUITE_P (
    Chunks, FrameChunkTest,
    ::testing::Values (
        ChunkCase { "KeywordCarriesTheValue", ours, 248, 58 },
        ChunkCase { "UpperCase", PngBytes().chunk ("IHDR", ihdr).text ("FRAME_W=20").bytes, 20, -1 },
        // The usual keyword/text split reads up to the zero byte only: no digits, so 0.
        ChunkCase { "KeywordAndTextSplit", PngBytes().text (std::string ("frame_w") + '\0' + "20").bytes, 0, -1 },
        ChunkCase { "AfterImageData",
            PngBytes().chunk ("IHDR", ihdr).chunk ("IDAT", "xx").text ("frame_w=20").text ("frame_h=10").bytes,
            -1, -1 },
        ChunkCase { "NegativeValue", PngBytes().text ("frame_h=-7").bytes, -1, -7 },
        ChunkCase { "ChunkLongerThanTheData", truncated (ours, ours.size() - 40), 248, -1 },
        ChunkCase { "HugeLength", PngBytes().text ("frame_w=20").chunk ("tEXt", "").bytes, 20, -1 },
        ChunkCase { "SignatureOnly", truncated (ours, 8), -1, -1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (FrameChunks, NotPngWhenTheSignatureDiffers)
{
    // Changing one signature byte makes the reader give up before any chunk, leaving both values
    // at -1.
    auto bytes = ours;
    bytes[1] = 'Q';
    EXPECT_EQ (frameSizeOf (bytes), std::make_pair (-1, -1));
}

TEST (FrameChunks, EveryPrefixOfAStripIsReadSafely)
{
    // Every prefix of the first 200 bytes of resource 6 must give the full value or -1, never a
    // number that was only partly read.
    const auto* data = static_cast<const juce::uint8*> (cmn::BinResManager::getStoredData (6));
    ASSERT_NE (data, nullptr);
    const std::vector<juce::uint8> whole (data, data + 200);

    for (size_t n = 0; n <= whole.size(); ++n)
    {
        const auto [w, h] = frameSizeOf (truncated (whole, n));
        EXPECT_TRUE (w == -1 || w == 248) << n;
        EXPECT_TRUE (h == -1 || h == 58) << n;
    }
}

TEST (FrameChunks, RandomisedBytesNeverReadOutside)
{
    std::mt19937 random (20261212);
    std::uniform_int_distribution<int> byte (0, 255);

    for (int round = 0; round < 20000; ++round)
    {
        auto bytes = ours;

        // Every third round also cuts the bytes to a random length, which may be zero.
        if (round % 3 == 0)
            bytes.resize ((size_t) (random() % (bytes.size() + 1)));

        const int flips = 1 + (int) (random() % 6);

        for (int i = 0; i < flips && ! bytes.empty(); ++i)
            bytes[random() % bytes.size()] = (juce::uint8) byte (random);

        // Keep the signature most of the time so the chunk walk itself is exercised.
        if (round % 4 != 0 && bytes.size() >= 4)
            std::memcpy (bytes.data(), "\x89PNG", 4);

        // Only memory safety is checked: the result is ignored, and the sanitizer reports any read
        // outside the buffer.
        frameSizeOf (bytes);
    }

    SUCCEED();
}

//==============================================================================
struct StripCase
{
    int id, frameWidth, frameHeight, frames;
};

class StripResourceTest : public ::testing::TestWithParam<StripCase>
{
};

TEST_P (StripResourceTest, FramesFromTheChunksStackedVertically)
{
    const auto& c = GetParam();
    int w = 0, h = 0;
    // The size read from the chunks must agree with the frame the strip uses. Frames are stacked
    // vertically, so the image is frameHeight times frames tall; id 7 is 133 x 133 x 127.
    Strip::readFrameSize (cmn::BinResManager::getStoredData (c.id), cmn::BinResManager::getStoredSize (c.id), w, h);
    EXPECT_EQ (w, c.frameWidth);
    EXPECT_EQ (h, c.frameHeight);

    const Strip strip (c.id);
    EXPECT_EQ (strip.getNumFrames(), c.frames);
    EXPECT_EQ (strip.getImage().getWidth(), c.frameWidth);
    EXPECT_EQ (strip.getImage().getHeight(), c.frameHeight * c.frames);
}

INSTANTIATE_TEST_SUITE_P (Resources, StripResourceTest,
    ::testing::Values (StripCase { 3, 55, 59, 2 }, StripCase { 4, 55, 56, 2 },
        StripCase { 5, 35, 70, 2 }, StripCase { 6, 248, 58, 2 },
        StripCase { 7, 133, 133, 127 }, StripCase { 8, 137, 426, 64 },
        StripCase { 9, 100, 240, 2 }, StripCase { 10, 133, 133, 127 }),
    [] (const auto& testInfo) { return "id" + std::to_string (testInfo.param.id); });

//==============================================================================
juce::Image blank (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }

// True when every pixel is fully transparent, that is, when nothing was drawn.
bool isEmpty (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}

juce::Image drawFrame (const Strip& strip, int frame, juce::Rectangle<int> area, int w, int h)
{
    // Each drawn frame gets a fresh, fully transparent w by h image, so any opaque pixel in it
    // came from the strip.
    auto image = blank (w, h);
    juce::Graphics g (image);
    strip.draw (g, frame, area.toFloat());
    return image;
}

TEST (ControlImageStrip, FrameOneIsTheLowerHalf)
{
    // The picture rectangle equals the frame, so frame 1 must match rows 58 to 115 of the picture
    // pixel for pixel. Frames 2 and -1 lie outside the two frames and draw nothing.
    Strip strip (6, {}, { 0, 0, 248, 58 });
    const auto& picture = strip.getImage();
    const auto frame = drawFrame (strip, 1, { 0, 0, 248, 58 }, 248, 58);

    int compared = 0;

    // Sampling every third row and every fifth column keeps the pixel check short.
    for (int y = 0; y < 58; y += 3)
        for (int x = 0; x < 248; x += 5, ++compared)
            ASSERT_EQ (frame.getPixelAt (x, y).getARGB(), picture.getPixelAt (x, 58 + y).getARGB()) << x << "," << y;

    EXPECT_GT (compared, 0);
    EXPECT_TRUE (isEmpty (drawFrame (strip, 2, { 0, 0, 248, 58 }, 248, 58)));
    EXPECT_TRUE (isEmpty (drawFrame (strip, -1, { 0, 0, 248, 58 }, 248, 58)));
}

// Puts a picture into the shared cache under an id no resource uses, as a
// strip of that id would find it.
class CachedPicture
{
public:
    // Writes straight into the static cache, so a strip built afterwards with this id takes the
    // entry and its frame size instead of decoding.
    CachedPicture (juce::int64 id, juce::Image picture, int frameWidth, int frameHeight)
        : key (id)
    {
        Strip::SharedImage record;
        record.resourceId = id;
        record.picture = std::make_shared<juce::Image> (std::move (picture));
        record.frameWidth = frameWidth;
        record.frameHeight = frameHeight;
        Strip::imageCache[id] = record;
    }

    // Erases the cache entry and any count, so the maps are left as they were before the test.
    ~CachedPicture()
    {
        Strip::imageCache.erase (key);
        Strip::useCounts.erase (key);
    }

private:
    juce::int64 key;
};

constexpr int unusedId = 500;

TEST (ControlImageStrip, FramesSideBySide)
{
    // 100 x 40 with five 20 px wide frames of different colours.
    auto picture = blank (100, 40);
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
        juce::Colours::yellow, juce::Colours::magenta };
    {
        juce::Graphics g (picture);

        for (int i = 0; i < 5; ++i)
            g.setColour (colours[i]), g.fillRect (i * 20, 0, 20, 40);
    }

    const CachedPicture cached (unusedId, picture, 20, 40);
    {
        Strip strip (unusedId, {}, { 0, 0, 20, 40 });
        // A 100 px wide picture with 20 px frames yields five frames side by side, and frame 3
        // shows the fourth colour.
        EXPECT_EQ (strip.getNumFrames(), 5);
        const auto frame = drawFrame (strip, 3, { 0, 0, 20, 40 }, 20, 40);
        EXPECT_EQ (frame.getPixelAt (0, 0), colours[3]);
        EXPECT_EQ (frame.getPixelAt (19, 39), colours[3]);
    }
    // The last strip of the id erased its cache entry and count.
    EXPECT_EQ (Strip::imageCache.count (unusedId), 0u);
    EXPECT_EQ (Strip::useCounts.count (unusedId), 0u);
}

TEST (ControlImageStrip, SquareFrameInATallAreaIsCentred)
{
    auto picture = blank (133, 133 * 2);
    picture.clear (picture.getBounds(), juce::Colours::white);
    const CachedPicture cached (unusedId, picture, 133, 133);
    Strip strip (unusedId, {}, { 0, 0, 133, 133 });

    // 133 px fitted into 66 x 116: 66 x 66 at y 25. Edge pixels may lose a
    // little to the resampling filter, so "covered" means nearly opaque.
    const auto image = drawFrame (strip, 0, { 0, 0, 66, 116 }, 66, 116);
    EXPECT_EQ (image.getPixelAt (33, 24).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (33, 25).getAlpha(), 240);
    EXPECT_GT (image.getPixelAt (33, 90).getAlpha(), 240);
    EXPECT_EQ (image.getPixelAt (33, 91).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (0, 50).getAlpha(), 240);
    EXPECT_GT (image.getPixelAt (65, 50).getAlpha(), 240);
}

TEST (ControlImageStrip, PictureRectangleMovesAndScalesTheFrame)
{
    auto picture = blank (100, 100);
    picture.clear (picture.getBounds(), juce::Colours::white);
    const CachedPicture cached (unusedId, picture, 100, 100);

    // Half size, moved 20 frame pixels right and 10 down, in a 100 px area.
    Strip strip (unusedId, {}, { 20, 10, 50, 50 });
    const auto image = drawFrame (strip, 0, { 0, 0, 100, 100 }, 100, 100);
    // The rectangle 20, 10, 50, 50 maps the frame to x 20 to 69 and y 10 to 59, so pixels one step
    // past each edge stay transparent.
    EXPECT_EQ (image.getPixelAt (19, 30).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (69, 59).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (70, 30).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (30, 60).getAlpha(), 0);
}

TEST (ControlImageStrip, DrawsAtTheContextOpacity)
{
    auto picture = blank (10, 10);
    picture.clear (picture.getBounds(), juce::Colours::white);
    const CachedPicture cached (unusedId, picture, 10, 10);
    Strip strip (unusedId, {}, { 0, 0, 10, 10 });

    auto image = blank (10, 10);
    {
        juce::Graphics g (image);
        g.setOpacity (0.9f);
        strip.draw (g, 0, { 0.0f, 0.0f, 10.0f, 10.0f });
    }
    // 0.9 of 255 is about 230, with a little room for rounding.
    EXPECT_NEAR (image.getPixelAt (5, 5).getAlpha(), 230, 2);
}

TEST (ControlImageStrip, OneDecodeSharedByTwoStripsFreedWithTheLast)
{
    // Resource 7 must not be cached already, or the counts below would start higher.
    ASSERT_EQ (Strip::imageCache.count (7), 0u);
    std::weak_ptr<juce::Image> decoded;
    {
        auto first = std::make_unique<Strip> (7);
        auto second = std::make_unique<Strip> (7);
        EXPECT_EQ (&first->getImage(), &second->getImage());
        EXPECT_EQ (Strip::useCounts.at (7), 2);
        // A weak pointer watches the decoded picture without keeping it alive, so its expiry
        // proves that the last strip freed it.
        decoded = Strip::imageCache.at (7).picture;

        first.reset();
        EXPECT_EQ (Strip::useCounts.at (7), 1);
        ASSERT_EQ (Strip::imageCache.count (7), 1u);
        // After the first strip goes, the cache keeps the very image the remaining strip draws
        // from.
        EXPECT_EQ (Strip::imageCache.at (7).picture.get(), &second->getImage());
        EXPECT_EQ (second->getNumFrames(), 127);
    }
    EXPECT_EQ (Strip::imageCache.count (7), 0u);
    EXPECT_EQ (Strip::useCounts.count (7), 0u);
    EXPECT_TRUE (decoded.expired());
}

TEST (ControlImageStrip, InvalidOrUndecodableIdHoldsNothing)
{
    // 12345 names nothing; 64012 is a compressed icon, no PNG.
    for (const int id : { 12345, 0, 64012 })
    {
        SCOPED_TRACE (id);
        const auto cacheBefore = Strip::imageCache.size();
        const auto countsBefore = Strip::useCounts.size();
        {
            // The relative bounds are kept even though nothing loads, and neither map gains an
            // entry.
            Strip strip (id, { 0.1, 0.1, 0.2, 0.2 }, { 0, 0, 10, 10 });
            EXPECT_FALSE (strip.getImage().isValid());
            EXPECT_EQ (strip.getNumFrames(), 0);
            EXPECT_TRUE (isEmpty (drawFrame (strip, 0, { 0, 0, 20, 20 }, 20, 20)));
            EXPECT_EQ (strip.relativeBounds, juce::Rectangle<double> (0.1, 0.1, 0.2, 0.2));
        }
        EXPECT_EQ (Strip::imageCache.size(), cacheBefore);
        EXPECT_EQ (Strip::useCounts.size(), countsBefore);
    }
}

} // namespace
