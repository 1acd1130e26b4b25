#include <gtest/gtest.h>

#include "Render3DTestSupport.h"
#include "tests/support/ScreenGrab.h"
#include "render/EmbeddedFont.h"

namespace
{
using namespace juce;
using hw::test::TestDisplay;
using hw::test::TestEditor;
using hw::test::waitUntil;

constexpr int sceneWidth = 320, sceneHeight = 200;

// A new typeface each time: one kept in a static would outlive JUCE's leak checks at exit.
Typeface::Ptr roboto()
{
    return Typeface::createSystemTypefaceFor (hw::robotoRegularFont().data, (size_t) hw::robotoRegularFont().size);
}

// A picture with opaque, translucent and clear pixels, so that alpha handling shows.
Image testPicture()
{
    Image image (Image::ARGB, 40, 40, true, SoftwareImageType());
    Graphics g (image);
    g.setColour (Colour (0xffffcc00));
    g.fillRect (0, 0, 20, 20);
    g.setColour (Colour (0x80ff00ff)); // half transparent magenta
    g.fillRect (20, 0, 20, 40);
    g.setColour (Colour (0xff00cc66));
    g.fillRect (0, 20, 20, 20);
    return image;
}

// Fill, stroke, gradient, holes, picture and text, all through juce::Graphics.
void paintScene (Graphics& g, const Image& picture, const Font& font)
{
    g.fillAll (Colour (0xff203040));

    g.setColour (Colour (0xffe0e0e0));
    g.fillRect (10, 10, 60, 40);

    g.setGradientFill (ColourGradient (Colour (0xffff4000), 90.0f, 10.0f, Colour (0xff0040ff), 170.0f, 50.0f, false));
    g.fillEllipse (90.0f, 10.0f, 80.0f, 40.0f);

    // Three nested squares: filled, cut out, filled.
    Path nested;
    nested.addRectangle (190.0f, 8.0f, 50.0f, 50.0f);
    nested.addRectangle (200.0f, 18.0f, 30.0f, 30.0f);
    nested.addRectangle (210.0f, 28.0f, 10.0f, 10.0f);
    nested.setUsingNonZeroWinding (false);
    g.setColour (Colours::yellow);
    g.fillPath (nested);

    Path star;
    star.addStar ({ 280.0f, 34.0f }, 5, 10.0f, 24.0f);
    g.setColour (Colour (0xff40ff80));
    g.strokePath (star, PathStrokeType (3.0f, PathStrokeType::mitered, PathStrokeType::butt));

    g.drawImageAt (picture, 20, 70);
    g.drawImageAt (picture, 70, 70);

    g.setColour (Colours::white);
    g.setFont (font);
    g.drawText ("Hushwave 42", 130, 80, 180, 40, Justification::centredLeft, false);

    g.setColour (Colour (0xffff8080));
    g.drawLine (10.0f, 150.0f, 300.0f, 180.0f, 2.0f);
}

struct Difference
{
    int badPixels = 0; // any channel off by more than the tolerance
    double meanError = 0; // mean absolute difference per channel, 0..255
};

Difference compare (const Image& a, const Image& b, Rectangle<int> area, int tolerance)
{
    Difference d;
    double sum = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto dr = std::abs (p.getRed() - q.getRed()), dg = std::abs (p.getGreen() - q.getGreen()),
                       db = std::abs (p.getBlue() - q.getBlue());
            sum += dr + dg + db;
            d.badPixels += std::max ({ dr, dg, db }) > tolerance ? 1 : 0;
        }
    }

    d.meanError = sum / (3.0 * area.getWidth() * area.getHeight());
    return d;
}

// Bounding box of the bright pixels (text is white on a dark ground).
Rectangle<int> inkBounds (const Image& image, Rectangle<int> area)
{
    RectangleList<int> ink;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                ink.addWithoutMerging ({ x, y, 1, 1 });

    return ink.getBounds();
}

TEST (NanoVGGraphicsContext, PaintsLikeTheSoftwareRenderer)
{
    const auto picture = testPicture();
    const auto textFont = Font (roboto()).withHeight (28.0f);

    Image reference (Image::ARGB, sceneWidth, sceneHeight, true, SoftwareImageType());
    {
        Graphics g (reference);
        paintScene (g, picture, textFont);
    }

    TestEditor window ({ 40, 40, sceneWidth + 20, sceneHeight + 20 });
    TestDisplay display (window.manager.get(), {});
    display.paintFunction = [&picture, &textFont] (Graphics& g) {
        paintScene (g, picture, textFont);
    };
    display.setBounds (10, 10, sceneWidth, sceneHeight);
    window.editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitUntil ([&] { return display.renders.load() >= 5; }));
    const auto shot = hw::test::grabScreen (display.getScreenBounds());
    ASSERT_TRUE (shot.isValid());
    hw::test::savePng (shot, "NanoVGGraphicsContext-scene");
    hw::test::savePng (reference, "NanoVGGraphicsContext-scene-software");

    struct Region
    {
        const char* what;
        Rectangle<int> area;
        int tolerance, maxBadPixels;
    };

    // Edges are antialiased differently by the two renderers: a few pixels along each outline
    // may differ, the insides may not.
    const Region regions[] = {
        { "rectangle", { 10, 10, 60, 40 }, 4, 0 },
        { "rectangle inside", { 12, 12, 56, 36 }, 2, 0 },
        { "gradient ellipse", { 88, 8, 84, 44 }, 40, 60 },
        { "nested squares", { 188, 6, 54, 54 }, 60, 40 },
        { "stroked star", { 254, 8, 52, 52 }, 80, 80 },
        { "pictures", { 20, 70, 90, 40 }, 3, 0 },
        { "line", { 8, 145, 300, 40 }, 80, 80 },
        { "all but the text", { 0, 0, 130, sceneHeight }, 100, 300 },
    };

    for (const auto& r : regions)
    {
        const auto d = compare (shot, reference, r.area, r.tolerance);
        EXPECT_LE (d.badPixels, r.maxBadPixels) << r.what << " (mean error " << d.meanError << ")";
        EXPECT_LT (d.meanError, 6.0) << r.what;
    }

    // The engine sizes text by its em square, JUCE by ascent plus descent, so glyphs come out
    // larger (Roboto: 2400 / 2048 units); the same text must still start where JUCE starts it
    // and stand on the same baseline.
    const auto textArea = Rectangle<int> (130, 80, 190, 40);
    const auto inkShot = inkBounds (shot, textArea), inkReference = inkBounds (reference, textArea);
    ASSERT_FALSE (inkShot.isEmpty());
    EXPECT_NEAR (inkShot.getX(), inkReference.getX(), 2);
    EXPECT_NEAR (inkShot.getBottom(), inkReference.getBottom(), 3);
    EXPECT_NEAR ((double) inkShot.getHeight() / inkReference.getHeight(), 2400.0 / 2048.0, 0.1);
}

// The translucent half of a premultiplied JUCE picture must blend like JUCE blends it: drawn as
// straight alpha it would come out darker.
TEST (NanoVGGraphicsContext, TranslucentPicturePixelsBlendAsInJuce)
{
    const auto picture = testPicture();
    TestEditor window ({ 40, 40, 120, 80 });
    TestDisplay display (window.manager.get(), {});
    display.paintFunction = [&picture] (Graphics& g) {
        g.fillAll (Colours::white);
        g.drawImageAt (picture, 20, 30); // top-left corner lands at (20, 30)
    };
    display.setBounds (0, 0, 120, 80);
    window.editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitUntil ([&] { return display.renders.load() >= 5; }));
    const auto shot = hw::test::grabScreen (display.getScreenBounds());

    const auto blended = Colours::white.overlaidWith (Colour (0x80ff00ff));
    const auto translucent = shot.getPixelAt (50, 50);
    EXPECT_NEAR (translucent.getRed(), blended.getRed(), 3);
    EXPECT_NEAR (translucent.getGreen(), blended.getGreen(), 3);
    EXPECT_NEAR (translucent.getBlue(), blended.getBlue(), 3);

    EXPECT_EQ (shot.getPixelAt (20, 30), Colour (0xffffcc00));
    EXPECT_EQ (shot.getPixelAt (19, 30), Colours::white);
    EXPECT_EQ (shot.getPixelAt (20, 29), Colours::white);
    EXPECT_EQ (shot.getPixelAt (20, 69), Colour (0xff00cc66));
    EXPECT_EQ (shot.getPixelAt (20, 70), Colours::white);
}

} // namespace

namespace
{
// Pixel data that reuses one block of memory: a new picture made after the old one is freed
// takes the old one's address, as freed memory is reused in general.
class RecycledPixelData : public ImagePixelData
{
public:
    RecycledPixelData (Colour c)
        : ImagePixelData (Image::ARGB, size, size),
          pixels ((size_t) (size * size), c.getPixelARGB())
    {
    }

    // The slot when it is free, like an allocator handing back the block freed last.
    static void* operator new (size_t bytes)
    {
        if (slotInUse || bytes > sizeof (slot))
            return ::operator new (bytes);

        slotInUse = true;
        return slot;
    }

    static void operator delete (void* p)
    {
        if (p == slot)
            slotInUse = false;
        else
            ::operator delete (p);
    }

    std::unique_ptr<LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<LowLevelGraphicsSoftwareRenderer> (Image (this));
    }

    Ptr clone() override { return new RecycledPixelData (Colours::black); }
    std::unique_ptr<ImageType> createType() const override { return std::make_unique<SoftwareImageType>(); }

    void initialiseBitmapData (Image::BitmapData& bitmap, int x, int y, Image::BitmapData::ReadWriteMode) override
    {
        bitmap.pixelFormat = Image::ARGB;
        bitmap.pixelStride = 4;
        bitmap.lineStride = size * 4;
        bitmap.size = (size_t) (size * size * 4);
        bitmap.data = reinterpret_cast<uint8*> (pixels.data() + y * size + x);
    }

    static constexpr int size = 30;

private:
    std::vector<PixelARGB> pixels;
    alignas (std::max_align_t) static inline unsigned char slot[256];
    static inline bool slotInUse = false;
};

// A picture freed after drawing and a new one made in its memory must show the new picture,
// never the texture cached for the old one.
TEST (NanoVGGraphicsContext, NewPictureInFreedMemoryIsNotTakenForTheOldOne)
{
    Image picture; // render thread only; outlives the display that draws it
    int frame = 0;
    TestEditor window ({ 40, 40, 100, 60 });
    TestDisplay display (window.manager.get(), {});

    display.paintFunction = [&] (Graphics& g) {
        if (frame == 0 || frame == 2)
        {
            picture = Image(); // frees the pixel data (unless something still holds it)
            picture = Image (new RecycledPixelData (frame == 0 ? Colours::red : Colours::blue));
        }

        ++frame;
        g.fillAll (Colours::black);
        g.drawImageAt (picture, 10, 10);
    };
    display.setBounds (0, 0, 100, 60);
    window.editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitUntil ([&] { return display.renders.load() >= 8; }));
    const auto shot = hw::test::grabScreen (display.getScreenBounds());
    EXPECT_EQ (shot.getPixelAt (25, 25), Colours::blue);
    EXPECT_EQ (shot.getPixelAt (9, 25), Colours::black);
}
} // namespace

namespace
{
// More distinct pictures in one frame than the cache keeps: the first is evicted while its draw
// is still queued, and must still come out right.
TEST (NanoVGGraphicsContext, PictureEvictedDuringItsFrameStillDraws)
{
    constexpr int extraPictures = NanoVGGraphicsContext::maxCachedImages + 4;
    std::vector<Image> pictures;

    for (int i = 0; i < extraPictures + 1; ++i)
    {
        pictures.emplace_back (Image::ARGB, 8, 8, false, SoftwareImageType());
        pictures.back().clear ({ 0, 0, 8, 8 }, i == 0 ? Colours::red : Colour (0xff000000u | (juce::uint32) i));
    }

    TestEditor window ({ 40, 40, 100, 60 });
    TestDisplay display (window.manager.get(), {});
    display.paintFunction = [&pictures] (Graphics& g) {
        g.fillAll (Colours::black);
        g.drawImageAt (pictures[0], 10, 10);

        for (size_t i = 1; i < pictures.size(); ++i)
            g.drawImageAt (pictures[i], 60, 10);
    };
    display.setBounds (0, 0, 100, 60);
    window.editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitUntil ([&] { return display.renders.load() >= 5; }));
    const auto shot = hw::test::grabScreen (display.getScreenBounds());
    EXPECT_EQ (shot.getPixelAt (13, 13), Colours::red);
}

// Clip queries follow the engine's single scissor; with none set the clip reads as empty and
// fillAll fills nothing.
TEST (NanoVGGraphicsContext, ClipQueriesFollowTheScissor)
{
    struct Seen
    {
        Rectangle<int> clipInPass, clipWithoutScissor;
        bool intersectsInside = false, intersectsOutside = true, intersectsWithoutScissor = true;
        bool emptyWithoutScissor = true, clipToDisjointKeepsSomething = true;
    };

    Seen seen; // written on the render thread, read once the frames are counted
    std::atomic<bool> seenOnce { false };

    TestEditor window ({ 40, 40, 100, 60 });
    TestDisplay display (window.manager.get(), {});
    display.paintFunction = [&] (Graphics& g) {
        auto& c = g.getInternalContext();
        g.fillAll (Colours::black);
        seen.clipInPass = c.getClipBounds();
        seen.intersectsInside = c.clipRegionIntersects ({ 10, 10, 5, 5 });
        seen.intersectsOutside = c.clipRegionIntersects ({ 200, 10, 5, 5 });

        c.saveState();
        nanovg::reset (static_cast<NanoVGGraphicsContext&> (c).getNanoVGContext()); // no scissor
        seen.clipWithoutScissor = c.getClipBounds();
        seen.intersectsWithoutScissor = c.clipRegionIntersects ({ 0, 0, 10, 10 });
        seen.emptyWithoutScissor = c.isClipEmpty();
        c.setFill (Colours::red);
        c.fillAll(); // nothing: the clip bounds are empty
        c.restoreState();

        c.saveState();
        seen.clipToDisjointKeepsSomething = c.clipToRectangle ({ 500, 500, 10, 10 });
        c.restoreState();
        seenOnce = true;
    };
    display.setBounds (0, 0, 100, 60);
    window.editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitUntil ([&] { return seenOnce.load() && display.renders.load() >= 5; }));
    const auto shot = hw::test::grabScreen (display.getScreenBounds());
    window.manager->unregister3DRenderer (&display); // no more passes read `seen`
    display.unregisterWhenDeleted = false;

    EXPECT_EQ (seen.clipInPass, Rectangle<int> (0, 0, 100, 60)); // the display in its own units
    EXPECT_TRUE (seen.intersectsInside);
    EXPECT_FALSE (seen.intersectsOutside);
    EXPECT_EQ (seen.clipWithoutScissor, Rectangle<int>());
    EXPECT_FALSE (seen.intersectsWithoutScissor);
    EXPECT_FALSE (seen.emptyWithoutScissor);
    EXPECT_FALSE (seen.clipToDisjointKeepsSomething);
    EXPECT_EQ (shot.getPixelAt (50, 30), Colours::black);
}
} // namespace

namespace
{
// Whatever typeface a JUCE font names, its text is drawn with the embedded font at the font's
// size: a single character drawn with another typeface looks exactly like the same character
// drawn with Roboto itself.
TEST (NanoVGGraphicsContext, OtherTypefacesDrawTheSameCharacters)
{
    const Font robotoFont = Font (roboto()).withHeight (30.0f);
    const Font otherFont (Font::getDefaultSansSerifFontName(), 30.0f, Font::plain);

    if (otherFont.getTypefacePtr() == nullptr || otherFont.getTypefacePtr()->getName() == robotoFont.getTypefacePtr()->getName())
        GTEST_SKIP() << "no typeface other than Roboto on this system";

    const String characters ("Ag7?");
    constexpr int cell = 40, rowHeight = 50;

    TestEditor window ({ 40, 40, 200, 2 * rowHeight });
    TestDisplay display (window.manager.get(), {});
    display.paintFunction = [&] (Graphics& g) {
        g.fillAll (Colours::black);
        g.setColour (Colours::white);

        for (int row = 0; row < 2; ++row)
        {
            g.setFont (row == 0 ? robotoFont : otherFont);

            for (int i = 0; i < characters.length(); ++i)
                g.drawSingleLineText (String::charToString (characters[i]), 5 + i * cell, row * rowHeight + 38);
        }
    };
    display.setBounds (0, 0, 200, 2 * rowHeight);
    window.editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitUntil ([&] { return display.renders.load() >= 5; }));
    const auto shot = hw::test::grabScreen (display.getScreenBounds());
    hw::test::savePng (shot, "NanoVGGraphicsContext-typefaces");

    int differing = 0, ink = 0;

    for (int y = 0; y < rowHeight; ++y)
    {
        for (int x = 0; x < 200; ++x)
        {
            const auto top = shot.getPixelAt (x, y), bottom = shot.getPixelAt (x, y + rowHeight);
            ink += top.getBrightness() > 0.5f ? 1 : 0;
            differing += std::abs (top.getRed() - bottom.getRed()) > 8 ? 1 : 0;
        }
    }

    EXPECT_GT (ink, 100);
    EXPECT_EQ (differing, 0);
}
} // namespace

namespace
{
Image crop (const Image& image, Rectangle<int> area)
{
    return image.getClippedImage (area).createCopy();
}

bool samePixels (const Image& a, const Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::abs (a.getPixelAt (x, y).getRed() - b.getPixelAt (x, y).getRed()) > 8)
                return false;

    return true;
}

// A glyph number the map does not know is drawn as "?"; a text layout's runs follow each other on
// one line, top-aligned, from the area's top left.
TEST (NanoVGGraphicsContext, UnknownGlyphsAndTextLayoutRuns)
{
    const auto font = Font (roboto()).withHeight (30.0f);

    AttributedString layout;
    layout.append ("HH", font, Colours::red);
    layout.append ("HH", font.withHeight (20.0f), Colours::blue);

    TestEditor window ({ 40, 40, 200, 100 });
    TestDisplay display (window.manager.get(), {});
    display.paintFunction = [&] (Graphics& g) {
        auto& c = g.getInternalContext();
        g.fillAll (Colours::black);
        g.setColour (Colours::white);
        g.setFont (font);
        c.drawGlyph (100000, AffineTransform::translation (10.0f, 40.0f)); // unknown
        c.drawGlyph ((int) '?', AffineTransform::translation (60.0f, 40.0f));
        c.drawTextLayout (layout, { 10.0f, 55.0f, 180.0f, 40.0f });
    };
    display.setBounds (0, 0, 200, 100);
    window.editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitUntil ([&] { return display.renders.load() >= 5; }));
    const auto shot = hw::test::grabScreen (display.getScreenBounds());
    hw::test::savePng (shot, "NanoVGGraphicsContext-glyphs-and-layout");

    const auto unknown = crop (shot, { 0, 0, 50, 50 }), question = crop (shot, { 50, 0, 50, 50 });
    EXPECT_GT (inkBounds (unknown, unknown.getBounds()).getHeight(), 10);
    EXPECT_TRUE (samePixels (unknown, question));

    RectangleList<int> red, blue;

    for (int y = 50; y < 100; ++y)
    {
        for (int x = 0; x < 200; ++x)
        {
            const auto p = shot.getPixelAt (x, y);

            if (p.getRed() > 128 && p.getBlue() < 64)
                red.addWithoutMerging ({ x, y, 1, 1 });
            else if (p.getBlue() > 128 && p.getRed() < 64)
                blue.addWithoutMerging ({ x, y, 1, 1 });
        }
    }

    const auto r = red.getBounds(), b = blue.getBounds();
    ASSERT_FALSE (r.isEmpty());
    ASSERT_FALSE (b.isEmpty());
    EXPECT_NEAR (r.getX(), 10, 4); // from the area's left edge
    EXPECT_GT (b.getX(), r.getRight() - 1); // the second run follows the first
    EXPECT_LT (b.getX() - r.getRight(), 8);
    EXPECT_NEAR (r.getY(), b.getY(), 2); // both hang from the same top
    EXPECT_GT (r.getHeight(), b.getHeight()); // each at its own size
}
} // namespace
