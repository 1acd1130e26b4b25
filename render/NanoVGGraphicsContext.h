#pragma once

#include <juce_opengl/juce_opengl.h>

#include <map>
#include <memory>
#include <vector>

namespace nanovg
{
struct Context;
}

namespace juce
{

/** A JUCE graphics context whose every operation draws through the vector engine, so that JUCE
    painting code (a juce::Graphics made on it) and direct engine calls share one engine frame.

    One per OpenGLContext, made on the render thread when the context initialises and deleted
    there when it shuts down (see OpenGLContext::getNanoVGGraphicsContext). Render thread only,
    inside a Render3DManager frame; it has no locks. Coordinates are those of the engine's current
    transform (device pixels at the start of a frame). Clipping is a single axis-aligned scissor.
    All text is drawn with the embedded Roboto Regular at the JUCE font's height.
*/
class NanoVGGraphicsContext : public LowLevelGraphicsContext
{
public:
    /** Render thread, OpenGL context current: makes the engine (antialiased, stencil strokes) and,
        when that worked, installs the stroke function and registers the default font. When the
        engine cannot be made, getNanoVGContext() is null and every operation does nothing.
    */
    explicit NanoVGGraphicsContext (OpenGLContext& owner);

    /** Render thread (or the thread shutting the context down), OpenGL context current. */
    ~NanoVGGraphicsContext() override;

    /** The engine context, null when its creation failed. */
    nanovg::Context* getNanoVGContext() const noexcept { return engine.get(); }

    /** Registers the embedded font under key (once) and makes its glyph map current; false when
        the engine refused the font. Does not select the font in the engine.
    */
    bool loadFont (const String& key);

    /** Sets the engine's fill paint from the current JUCE fill: a colour, or a gradient reduced to
        its first and last colours; an image fill leaves the paint unchanged.
    */
    void applyFill();

    /** Replaces the engine's current path with the path under the transform (curves are passed
        on unflattened; closed sub-paths alternate solid, hole, solid...).
    */
    void appendPath (const Path& path, const AffineTransform& transform);

    /** Render thread, start of an outermost frame: fill and font back to JUCE's defaults. Also
        deletes the engine images evicted from the image cache during the previous frame.
    */
    void resetFillAndFont();

    /** How many render passes are running on this context; 0 outside frames. */
    int frameDepth = 0;

    /** Engine images kept alive at most; the least used are evicted beyond this. */
    static constexpr int maxCachedImages = 256;

    //==============================================================================
    bool isVectorDevice() const override { return false; }
    void setOrigin (Point<int>) override;
    void addTransform (const AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override { return 1.0f; }

    bool clipToRectangle (const Rectangle<int>&) override;
    bool clipToRectangleList (const RectangleList<int>&) override;
    void excludeClipRectangle (const Rectangle<int>&) override {}
    void clipToPath (const Path&, const AffineTransform&) override;
    void clipToImageAlpha (const Image&, const AffineTransform&) override {}

    bool clipRegionIntersects (const Rectangle<int>&) override;
    Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;

    void saveState() override;
    void restoreState() override;

    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;

    void setFill (const FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (Graphics::ResamplingQuality) override {}

    void fillRect (const Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const Rectangle<float>&) override;
    void fillRectList (const RectangleList<float>&) override;
    void fillPath (const Path&, const AffineTransform&) override;
    void drawImage (const Image&, const AffineTransform&) override;
    void drawLine (const Line<float>&) override;

    void setFont (const Font&) override;
    const Font& getFont() override { return font; }
    void drawGlyph (int glyphNumber, const AffineTransform&) override;
    bool drawTextLayout (const AttributedString&, const Rectangle<float>&) override;

private:
    struct EngineDeleter
    {
        void operator() (nanovg::Context*) const noexcept;
    };

    using GlyphMap = std::map<int, int>; // glyph number -> character

    struct CachedImage
    {
        int imageId = 0;
        int useCount = 0;
        // Holding the pixel data keeps its memory, and so the key, from being reused while the
        // entry lives.
        ImagePixelData::Ptr pixelData;
    };

    void strokePath (const Path&, const PathStrokeType&, const AffineTransform&);
    void walkPath (const Path& path, const AffineTransform& transform);
    static GlyphMap makeGlyphMap();
    static String fontKey (const Font& font);
    int uploadImage (const Image& image);
    void evictLeastUsedImages();

    OpenGLContext& openGLContext;
    String defaultFontName { "Roboto-regular" };
    std::unique_ptr<nanovg::Context, EngineDeleter> engine;
    FillType fill;
    Font font;
    std::map<String, GlyphMap> glyphMaps;
    GlyphMap* currentGlyphMap = nullptr;
    std::map<const ImagePixelData*, CachedImage> imageCache;
    std::vector<int> evictedImages; // deleted at the start of the next frame

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NanoVGGraphicsContext)
};

} // namespace juce
