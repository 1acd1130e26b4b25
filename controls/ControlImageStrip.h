#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace cmn
{

/** One control's handle on a film strip from the embedded pictures: all states
    of the control as equal frames, stacked one under the other (or side by
    side when the frame is narrower than the picture). The frame size comes from
    the picture's "frame_w" and "frame_h" text chunks.

    Pictures are shared: every strip of the same resource id uses one decoded
    picture, freed with the last of them. Message thread only. */
class ControlImageStrip
{
public:
    /** The decoded picture of one id, shared with the image cache. */
    struct SharedImage
    {
        juce::int64 resourceId = -1;
        std::shared_ptr<juce::Image> picture;
        int frameWidth = -1; // px
        int frameHeight = -1; // px
    };

    explicit ControlImageStrip (int resourceId);

    /** relativeBounds: the control's bounds as fractions of its panel's size.
        pictureRect: where the frame is drawn, in frame pixels of the fitted area;
        (0, 0, frame width, frame height) draws the frame fitted to the area. */
    ControlImageStrip (int resourceId, const juce::Rectangle<double>& relativeBounds,
        const juce::Rectangle<int>& pictureRect);

    virtual ~ControlImageStrip();

    /** The decoded picture; an empty image when the strip holds none. */
    const juce::Image& getImage() const;

    /** Draws frame frameIndex (0 .. getNumFrames() - 1; others draw nothing) fitted
        into area and placed by pictureRect, at the context's current opacity. */
    void draw (juce::Graphics& g, int frameIndex, juce::Rectangle<float> area) const;

    /** Number of frames; 0 when the strip holds no picture. */
    int getNumFrames() const;

    /** Frame size in px from the PNG text chunks before the first "IDAT"; -1 when
        absent. Never reads beyond size bytes. */
    static void readFrameSize (const void* pngData, int size, int& frameWidth, int& frameHeight);

    juce::Rectangle<double> relativeBounds;
    juce::Rectangle<int> pictureRect;

    /** Decoded pictures by resource id and the number of live records per id.
        Exposed for inspection; message thread only. */
    static std::map<juce::int64, SharedImage> imageCache;
    static std::map<juce::int64, int> useCounts;

private:
    static std::unique_ptr<SharedImage> acquire (int resourceId);
    static void release (const SharedImage& record);
    static void addUse (juce::int64 resourceId);

    std::unique_ptr<SharedImage> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlImageStrip)
};

} // namespace cmn
