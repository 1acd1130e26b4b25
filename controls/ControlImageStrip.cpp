/*
 * Shares decoded image strips between controls through two maps keyed by resource id: one holds
 * each decoded picture with its frame size, the other counts how many holders use it. A strip
 * acquires its record on construction and releases it on destruction, so a picture is decoded once
 * for all strips of the same resource and dropped from the cache when its last user goes. Frame
 * size is read from tEXt chunks ahead of the first IDAT chunk, defaulting to the whole picture;
 * draw() cuts one frame out and fits it into the given area.
 */
#include "controls/ControlImageStrip.h"

#include "look/BinResManager.h"

#include <cstring>
#include <string>

namespace cmn
{

// Only valid pictures are stored here; each entry is copied into every record that acquires it, so
// records share the picture through its shared pointer.
std::map<juce::int64, ControlImageStrip::SharedImage> ControlImageStrip::imageCache;
// Counted for every acquire, including failed loads, so that the constructor's release() always
// finds an entry to undo.
std::map<juce::int64, int> ControlImageStrip::useCounts;

namespace
{
constexpr int pngSignatureBytes = 8;
constexpr int chunkOverheadBytes = 12; // length, type and CRC

juce::uint32 readBigEndian (const juce::uint8* p)
{
    // Combines four bytes most significant first, as PNG stores chunk lengths.
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}
} // namespace

ControlImageStrip::ControlImageStrip (int resourceId)
    : image (acquire (resourceId))
{
    // An invalid load still added a use, so it is released before the record is dropped; later
    // calls then see a null image and draw nothing.
    if (image->picture == nullptr || ! image->picture->isValid())
    {
        release (*image);
        image.reset();
    }
}

ControlImageStrip::ControlImageStrip (int resourceId, const juce::Rectangle<double>& relative,
    const juce::Rectangle<int>& picture)
    : ControlImageStrip (resourceId)
{
    relativeBounds = relative;
    pictureRect = picture;
}

ControlImageStrip::~ControlImageStrip()
{
    if (image != nullptr)
        release (*image);
}

std::unique_ptr<ControlImageStrip::SharedImage> ControlImageStrip::acquire (int resourceId)
{
    // Strips are stored uncompressed, so the stored bytes are the PNG itself.
    const auto* data = BinResManager::getStoredData (resourceId);
    const int size = BinResManager::getStoredSize (resourceId);

    auto record = std::make_unique<SharedImage>();
    record->resourceId = resourceId;

    // A cache hit returns before the stored bytes are decoded again.
    if (auto cached = imageCache.find (resourceId); cached != imageCache.end())
    {
        *record = cached->second;
        addUse (resourceId);
        return record;
    }

    if (data != nullptr && size > 0)
    {
        record->picture = std::make_shared<juce::Image> (juce::ImageFileFormat::loadFrom (data, (size_t) size));

        if (record->picture->isValid())
        {
            readFrameSize (data, size, record->frameWidth, record->frameHeight);

            // A missing, zero or negative size means one frame of the whole picture.
            if (record->frameWidth <= 0)
                record->frameWidth = record->picture->getWidth();

            if (record->frameHeight <= 0)
                record->frameHeight = record->picture->getHeight();

            // Cached only after both frame sizes are positive, so cached records never divide by
            // zero in getNumFrames().
            imageCache[resourceId] = *record;
        }
    }

    addUse (resourceId);
    return record;
}

void ControlImageStrip::addUse (juce::int64 resourceId)
{
    ++useCounts[resourceId];
}

void ControlImageStrip::release (const SharedImage& record)
{
    const auto count = useCounts.find (record.resourceId);

    if (count == useCounts.end())
        return;

    // A count of one (or less) means this is the last user: both the count and the cached picture
    // go, and the next acquire decodes again.
    if (count->second < 2)
    {
        useCounts.erase (count);
        imageCache.erase (record.resourceId);
    }
    else
    {
        --count->second;
    }
}

const juce::Image& ControlImageStrip::getImage() const
{
    static const juce::Image empty;
    return image != nullptr && image->picture != nullptr ? *image->picture : empty;
}

int ControlImageStrip::getNumFrames() const
{
    if (image == nullptr || image->picture == nullptr || ! image->picture->isValid())
        return 0;

    const auto& picture = *image->picture;

    // A frame as wide as the picture means frames stacked top to bottom: a 64 x 640 picture with
    // 64 x 64 frames has 10.
    if (image->frameWidth == picture.getWidth())
        return picture.getHeight() / image->frameHeight;

    // Otherwise frames run left to right, and any remainder narrower than a frame is not counted.
    return picture.getWidth() / image->frameWidth;
}

void ControlImageStrip::draw (juce::Graphics& g, int frameIndex, juce::Rectangle<float> area) const
{
    if (image == nullptr || image->picture == nullptr || ! image->picture->isValid())
        return;

    const auto& picture = *image->picture;
    const int frames = getNumFrames();

    // The unsigned comparison also rejects negative indices, which wrap to large values.
    if ((unsigned int) frameIndex >= (unsigned int) frames)
        return;

    const int fw = image->frameWidth, fh = image->frameHeight;
    const bool stacked = fw == picture.getWidth();
    const juce::Rectangle<int> source = stacked ? juce::Rectangle<int> (0, frameIndex * fh, fw, fh)
                                                : juce::Rectangle<int> (frameIndex * fw, 0, fw, fh);
    const auto frame = picture.getClippedImage (source);

    const juce::Rectangle<float> frameBounds (0.0f, 0.0f, (float) fw, (float) fh);
    // Centres the frame in the area; sx and sy are the scale this fit applies, e.g. 2 for a
    // 64-pixel frame in a 128-pixel square.
    const auto fit = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid)
                         .getTransformToFit (frameBounds, area);
    const auto fitted = frameBounds.transformedBy (fit);
    const float sx = fitted.getWidth() / (float) fw;
    const float sy = fitted.getHeight() / (float) fh;

    // Scales the frame by pictureRect's size relative to the frame and shifts it by pictureRect's
    // origin in fitted units: with sx = 2, an x of 4 moves it 8 pixels.
    const auto transform = fit.scaled ((float) pictureRect.getWidth() / (float) fw,
                                  (float) pictureRect.getHeight() / (float) fh)
                               .translated ((float) pictureRect.getX() * sx, (float) pictureRect.getY() * sy);

    g.drawImageTransformed (frame, transform, false);
}

void ControlImageStrip::readFrameSize (const void* pngData, int size, int& frameWidth, int& frameHeight)
{
    frameWidth = -1;
    frameHeight = -1;

    if (pngData == nullptr || size < 4)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (pngData);

    if (bytes[0] != 0x89 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G')
        return;

    // 64-bit offsets: a huge chunk length must end the walk, not wrap around.
    const juce::int64 end = size;
    juce::int64 pos = pngSignatureBytes;

    while (pos < end)
    {
        if (pos + 8 > end)
            return;

        // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC.
        const juce::int64 length = readBigEndian (bytes + pos);
        const auto* type = bytes + pos + 4;

        // Frame-size text after the image data is never read.
        if (std::memcmp (type, "IDAT", 4) == 0)
            return;

        if (std::memcmp (type, "tEXt", 4) == 0)
        {
            const juce::int64 dataStart = pos + 8;

            // A chunk that claims more data than there is ends the walk unread.
            if (dataStart + length > end)
                return;

            // Only ASCII matters for the keys and digits; other bytes become '?' so
            // that malformed text can never be decoded past the chunk's end.
            std::string ascii;

            // Reads up to the first zero byte or the chunk's end, whichever comes first.
            for (juce::int64 i = dataStart; i < dataStart + length && bytes[i] != 0; ++i)
                ascii.push_back (bytes[i] < 0x80 ? (char) bytes[i] : '?');

            const juce::String s (ascii);

            // The number comes from the end of the text, so "frame_w64" gives 64; a later chunk
            // with the same key overwrites an earlier one.
            if (s.containsIgnoreCase ("frame_w"))
                frameWidth = s.getTrailingIntValue();
            else if (s.containsIgnoreCase ("frame_h"))
                frameHeight = s.getTrailingIntValue();

            if (frameWidth > 0 && frameHeight > 0)
                return;
        }

        // Skips the data and the 12 bytes of overhead to the next chunk's length field.
        pos += chunkOverheadBytes + length;
    }
}

} // namespace cmn
