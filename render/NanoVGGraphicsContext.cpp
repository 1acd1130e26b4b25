/*
 * Puts JUCE's low-level graphics calls into a NanoVG-style vector engine that draws through OpenGL
 * 3, on JUCE's OpenGL render thread. JUCE reaches the context through the create and delete hooks.
 * It then calls the context's clip, transform, fill, path, image and text methods, and each is
 * forwarded to the engine. Text is drawn with the single embedded Roboto font, whatever font JUCE
 * asks for. Uploaded images are kept as textures in a cache that is bounded by maxCachedImages.
 * Evicted textures are deleted only in resetFillAndFont, so draws already queued in the frame can
 * still use them. If the engine cannot be created, every method returns early or draws nothing.
 */
#include "render/NanoVGGraphicsContext.h"

#include <algorithm>
#include <limits>

#include "render/EmbeddedFont.h"
#include "render/RenderThreadPriority.h"
#include "render/nanovg/Context.h"
#include "render/nanovg/FontAtlas.h"
#include "render/nanovg/GL3Backend.h"
#include "render/nanovg/NanoVG.h"

namespace juce
{

//==============================================================================
// Hooks that JUCE's OpenGL context calls on its render thread (context current, but for the
// last, which runs before there is a context).
NanoVGGraphicsContext* createNanoVGGraphicsContext (OpenGLContext& context)
{
    // The caller owns the returned context and hands it back to deleteNanoVGGraphicsContext, which
    // must run while the OpenGL context is still current.
    return new NanoVGGraphicsContext (context);
}

void deleteNanoVGGraphicsContext (NanoVGGraphicsContext* context) noexcept
{
    delete context;
}

// Before the native context exists, so that the driver's threads inherit the priority.
void prepareOpenGLRenderThread()
{
    RenderThreadPriority::applyToCurrentThread();
}

//==============================================================================
namespace
{
// JUCE's 0..255 channel values go unchanged to the engine's rgba.
nanovg::Colour toEngine (Colour c)
{
    return nanovg::rgba (c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}

// The printable ASCII characters 32..126, the characters the glyph maps know.
const String& glyphCharacters()
{
    // The string is built once, on first use, with C++'s thread-safe static initialisation; it
    // holds 95 characters.
    static const String characters = [] {
        String s;

        for (juce_wchar c = 32; c <= 126; ++c)
            s += String::charToString (c);

        return s;
    }();

    return characters;
}

unsigned char* embeddedFontBytes()
{
    // The engine never writes or frees font data registered with freeData 0.
    return const_cast<unsigned char*> (hw::robotoRegularFont().data);
}

int embeddedFontSize()
{
    return hw::robotoRegularFont().size;
}

// A JUCE typeface built from the same bytes the engine draws with, so its glyph numbers match the
// glyphs the engine renders.
Typeface::Ptr embeddedTypeface()
{
    return Typeface::createSystemTypefaceFor (hw::robotoRegularFont().data,
        (size_t) hw::robotoRegularFont().size);
}
} // namespace

// The engine's owning pointer frees it through this deleter, which also releases the engine's
// textures.
void NanoVGGraphicsContext::EngineDeleter::operator() (nanovg::Context* c) const noexcept
{
    nanovg::deleteInternal (c);
}

//==============================================================================
NanoVGGraphicsContext::NanoVGGraphicsContext (OpenGLContext& owner)
    : openGLContext (owner)
{
    // Strokes are always drawn through the stencil buffer. The engine's own antialiasing is added
    // only when the context has no multisampling.
    auto flags = (int) nanovg::stencilStrokes;

    if (! openGLContext.isMultisamplingEnabled())
        flags |= (int) nanovg::antialias;

    engine.reset (nanovg::createGL3 (flags));

    // If creation fails, the engine stays null: no stroke function is set, no font is loaded, and
    // every later call does nothing.
    if (engine == nullptr)
        return;

    strokePathFunction = [this] (const Path& p, const PathStrokeType& type, const AffineTransform& t) {
        strokePath (p, type, t);
    };

    // The default font is registered up front, so setFont can fall back to it when registering a
    // new key fails.
    loadFont (defaultFontName);
}

NanoVGGraphicsContext::~NanoVGGraphicsContext()
{
    // The engine goes first: it deletes every image and font texture while the OpenGL context
    // is still current.
    engine.reset();
    imageCache.clear();
}

//==============================================================================
String NanoVGGraphicsContext::fontKey (const Font& f)
{
    // A font without a typeface object falls back to its typeface name. For example, "Roboto" with
    // style "Regular" gives the key "Roboto-Regular".
    const auto typeface = f.getTypefacePtr();
    const auto name = typeface != nullptr ? typeface->getName() : f.getTypefaceName();
    return name + "-" + f.getTypefaceStyle();
}

NanoVGGraphicsContext::GlyphMap NanoVGGraphicsContext::makeGlyphMap()
{
    // Glyph numbers of the embedded typeface for the printable ASCII characters; a later
    // character with the same glyph number replaces an earlier one.
    GlyphMap map;
    const auto typeface = embeddedTypeface();

    if (typeface == nullptr)
        return map;

    Array<int> glyphs;
    Array<float> offsets;
    const auto& characters = glyphCharacters();
    // Glyph numbers come back in the same order as the characters; any character beyond the
    // returned glyphs is mapped under glyph number 0.
    typeface->getGlyphPositions (characters, glyphs, offsets);

    for (int i = 0; i < characters.length(); ++i)
        map[i < glyphs.size() ? glyphs.getUnchecked (i) : 0] = (int) characters[i];

    return map;
}

bool NanoVGGraphicsContext::loadFont (const String& key)
{
    if (engine == nullptr)
        return false;

    // A key that is already registered only becomes current again; the font is not added to the
    // atlas twice.
    if (auto found = glyphMaps.find (key); found != glyphMaps.end())
    {
        currentGlyphMap = &found->second;
        return true;
    }

    // Every key registers the same embedded bytes, so fonts with different names differ only in
    // their key and cached glyph map.
    if (nanovg::atlasAddFontMem (engine->fontAtlas, key.toRawUTF8(), embeddedFontBytes(), embeddedFontSize(), 0, 0) < 0)
        return false;

    // Entries of the std::map keep their addresses, so currentGlyphMap stays valid while other
    // keys are added.
    auto& map = glyphMaps[key];
    map = makeGlyphMap();
    currentGlyphMap = &map;
    return true;
}

void NanoVGGraphicsContext::setFont (const Font& newFont)
{
    font = newFont;

    if (engine == nullptr)
        return;

    // Each distinct typeface name and style is registered once, under its own key, the first time
    // it is set.
    const auto key = fontKey (font);

    if (auto found = glyphMaps.find (key); found != glyphMaps.end())
    {
        currentGlyphMap = &found->second;
        nanovg::fontFace (engine.get(), key.toRawUTF8());
    }
    else if (nanovg::createFontMem (engine.get(), key.toRawUTF8(), embeddedFontBytes(), embeddedFontSize(), 0) < 0)
    {
        // When registration fails, the default face is drawn instead and currentGlyphMap keeps its
        // previous map.
        nanovg::fontFace (engine.get(), defaultFontName.toRawUTF8());
    }
    else
    {
        auto& map = glyphMaps[key];
        map = makeGlyphMap();
        currentGlyphMap = &map;
        nanovg::fontFace (engine.get(), key.toRawUTF8());
    }

    // The size is applied in every branch, including the fallback, so the height always follows
    // the requested font.
    nanovg::fontSize (engine.get(), font.getHeight());
}

void NanoVGGraphicsContext::resetFillAndFont()
{
    fill = FillType();
    font = Font();

    // Evicted textures are deleted here rather than in evictLeastUsedImages, because this runs
    // after the frame's draws are done. Without an engine, the list is only emptied.
    if (engine != nullptr)
        for (auto id : evictedImages)
            nanovg::deleteImage (engine.get(), id);

    evictedImages.clear();
}

//==============================================================================
void NanoVGGraphicsContext::setOrigin (Point<int> origin)
{
    if (engine != nullptr)
        nanovg::translate (engine.get(), (float) origin.x, (float) origin.y);
}

void NanoVGGraphicsContext::addTransform (const AffineTransform& t)
{
    if (engine != nullptr)
        nanovg::transform (engine.get(), t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12);
}

bool NanoVGGraphicsContext::clipToRectangle (const Rectangle<int>& r)
{
    if (engine != nullptr)
        nanovg::intersectScissor (engine.get(), (float) r.getX(), (float) r.getY(), (float) r.getWidth(),
            (float) r.getHeight());

    // The result is true while the scissor still covers an area; getClipBounds truncates it to
    // whole pixels.
    return ! getClipBounds().isEmpty();
}

bool NanoVGGraphicsContext::clipToRectangleList (const RectangleList<int>& list)
{
    for (const auto& r : list)
        if (engine != nullptr)
            nanovg::intersectScissor (engine.get(), (float) r.getX(), (float) r.getY(), (float) r.getWidth(),
                (float) r.getHeight());

    return ! getClipBounds().isEmpty();
}

void NanoVGGraphicsContext::clipToPath (const Path& path, const AffineTransform& t)
{
    if (engine == nullptr)
        return;

    // Only the bounding box of the transformed path clips, not its outline. A circle, for example,
    // clips to its enclosing square.
    const auto b = path.getBoundsTransformed (t);
    nanovg::intersectScissor (engine.get(), b.getX(), b.getY(), b.getWidth(), b.getHeight());
}

bool NanoVGGraphicsContext::clipRegionIntersects (const Rectangle<int>& r)
{
    const auto clip = getClipBounds();
    // False when either rectangle is empty, even if their positions overlap.
    return ! clip.isEmpty() && ! r.isEmpty() && clip.intersects (r);
}

Rectangle<int> NanoVGGraphicsContext::getClipBounds() const
{
    float x = 0, y = 0, w = 0, h = 0;

    if (engine != nullptr)
        nanovg::currentScissorRect (engine.get(), &x, &y, &w, &h);

    // The float scissor is truncated: for example, x 10.7 and width 4.9 become 10 and 4.
    return { (int) x, (int) y, (int) w, (int) h };
}

bool NanoVGGraphicsContext::isClipEmpty() const
{
    float x = 0, y = 0, w = 0, h = 0;

    if (engine != nullptr)
        nanovg::currentScissorRect (engine.get(), &x, &y, &w, &h);

    // Only a negative width or height counts as empty here, whereas getClipBounds().isEmpty() also
    // treats zero as empty.
    return w < 0 || h < 0;
}

void NanoVGGraphicsContext::saveState()
{
    if (engine != nullptr)
        nanovg::save (engine.get());
}

void NanoVGGraphicsContext::restoreState()
{
    if (engine != nullptr)
        nanovg::restore (engine.get());
}

void NanoVGGraphicsContext::beginTransparencyLayer (float opacity)
{
    // The opacity is applied as the engine's global alpha on top of a saved state, so
    // endTransparencyLayer's restore brings the previous alpha back. Begin and end calls must
    // pair.
    saveState();

    if (engine != nullptr)
        nanovg::globalAlpha (engine.get(), opacity);
}

void NanoVGGraphicsContext::endTransparencyLayer()
{
    restoreState();
}

void NanoVGGraphicsContext::setFill (const FillType& newFill)
{
    fill = newFill;
}

void NanoVGGraphicsContext::setOpacity (float opacity)
{
    fill.setOpacity (opacity);
}

//==============================================================================
void NanoVGGraphicsContext::applyFill()
{
    auto* e = engine.get();

    if (e == nullptr)
        return;

    // A gradient with no colours, or any fill that is neither a gradient nor a colour, sets
    // nothing, and the previous fill paint stays in effect.
    if (fill.isGradient())
    {
        const auto& gradient = *fill.gradient;
        const auto numColours = gradient.getNumColours();

        if (numColours == 1)
        {
            nanovg::fillColour (e, toEngine (gradient.getColour (0)));
        }
        else if (numColours >= 2)
        {
            // Only the first and last colours are used, so intermediate colour stops are dropped.
            const auto inner = toEngine (gradient.getColour (0));
            const auto outer = toEngine (gradient.getColour (numColours - 1));
            const auto p1 = gradient.point1;
            const auto p2 = gradient.point2;

            // A radial gradient runs from radius 0 at point1 out to point2's distance. For
            // example, point1 (0,0) and point2 (30,40) give an outer radius of 50.
            const auto paint = gradient.isRadial
                ? nanovg::radialGradient (e, p1.x, p1.y, 0.0f, p1.getDistanceFrom (p2), inner, outer)
                : nanovg::linearGradient (e, p1.x, p1.y, p2.x, p2.y, inner, outer);
            nanovg::fillPaint (e, paint);
        }
    }
    else if (fill.isColour())
    {
        nanovg::fillColour (e, toEngine (fill.colour));
    }
}

// The boolean that JUCE passes is ignored: the rectangle is always filled with the current fill.
void NanoVGGraphicsContext::fillRect (const Rectangle<int>& r, bool)
{
    fillRect (r.toFloat());
}

void NanoVGGraphicsContext::fillRect (const Rectangle<float>& r)
{
    auto* e = engine.get();

    if (e == nullptr)
        return;

    nanovg::beginPath (e);
    applyFill();
    nanovg::rect (e, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    nanovg::fill (e);
}

void NanoVGGraphicsContext::fillRectList (const RectangleList<float>& list)
{
    for (const auto& r : list)
        fillRect (r);
}

// The caller must ensure that the engine exists. The path begins afresh, replacing any path the
// engine had.
void NanoVGGraphicsContext::walkPath (const Path& path, const AffineTransform& transform)
{
    auto* e = engine.get();
    nanovg::beginPath (e);

    // Path points are transformed here on the CPU, on top of whatever transform the engine's state
    // already holds.
    Path copy (path);
    copy.applyTransform (transform);

    int closedCount = 0;

    for (Path::Iterator i (copy); i.next();)
    {
        switch (i.elementType)
        {
            case Path::Iterator::startNewSubPath:
                nanovg::moveTo (e, i.x1, i.y1);
                break;
            case Path::Iterator::lineTo:
                nanovg::lineTo (e, i.x1, i.y1);
                break;
            case Path::Iterator::quadraticTo:
                nanovg::quadTo (e, i.x1, i.y1, i.x2, i.y2);
                break;
            case Path::Iterator::cubicTo:
                nanovg::bezierTo (e, i.x1, i.y1, i.x2, i.y2, i.x3, i.y3);
                break;
            case Path::Iterator::closePath:
                nanovg::closePath (e);
                // Nested closed outlines alternate: the first is filled, the second cut out of it...
                nanovg::pathWinding (e, (closedCount++ % 2) == 0 ? nanovg::solid : nanovg::hole);
                break;
            default:
                break;
        }
    }
}

void NanoVGGraphicsContext::appendPath (const Path& path, const AffineTransform& transform)
{
    if (engine != nullptr)
        walkPath (path, transform);
}

void NanoVGGraphicsContext::fillPath (const Path& path, const AffineTransform& transform)
{
    if (engine == nullptr)
        return;

    walkPath (path, transform);
    applyFill();
    nanovg::fill (engine.get());
}

void NanoVGGraphicsContext::strokePath (const Path& path, const PathStrokeType& type, const AffineTransform& t)
{
    auto* e = engine.get();

    if (e == nullptr)
        return;

    // Cap and join are set on the engine state and are not restored afterwards, so they remain in
    // effect for later strokes, including drawLine.
    switch (type.getEndStyle())
    {
        case PathStrokeType::butt:
            nanovg::lineCap (e, nanovg::butt);
            break;
        case PathStrokeType::square:
            nanovg::lineCap (e, nanovg::square);
            break;
        case PathStrokeType::rounded:
            nanovg::lineCap (e, nanovg::round);
            break;
        default:
            break;
    }

    switch (type.getJointStyle())
    {
        case PathStrokeType::mitered:
            nanovg::lineJoin (e, nanovg::miter);
            break;
        case PathStrokeType::curved:
            nanovg::lineJoin (e, nanovg::round);
            break;
        case PathStrokeType::beveled:
            nanovg::lineJoin (e, nanovg::bevel);
            break;
        default:
            break;
    }

    // The width is in the engine's current units: the path transform does not scale it.
    nanovg::strokeWidth (e, type.getStrokeThickness());
    walkPath (path, t);

    // Only a solid colour fill sets the stroke colour; with any other fill, the previous stroke
    // colour is used.
    if (fill.isColour())
        nanovg::strokeColour (e, toEngine (fill.colour));

    nanovg::stroke (e);
}

void NanoVGGraphicsContext::drawLine (const Line<float>& line)
{
    auto* e = engine.get();

    if (e == nullptr)
        return;

    nanovg::beginPath (e);
    nanovg::moveTo (e, line.getStartX(), line.getStartY());
    nanovg::lineTo (e, line.getEndX(), line.getEndY());

    // The line uses whatever stroke width, cap and colour the last strokePath left, and draws in
    // the current colour when the fill is a colour.
    if (fill.isColour())
        nanovg::strokeColour (e, toEngine (fill.colour));

    nanovg::stroke (e);
}

//==============================================================================
int NanoVGGraphicsContext::uploadImage (const Image& image)
{
    // JUCE keeps ARGB pixels premultiplied, bytes blue, green, red, alpha; the engine wants
    // red, green, blue, alpha.
    const auto argb = image.convertedToFormat (Image::ARGB);
    // Conversion first ensures the 4-byte ARGB layout that the byte swap below relies on, whatever
    // the source format.
    const Image::BitmapData src (argb, Image::BitmapData::readOnly);
    const auto w = src.width, h = src.height;

    // The buffer is packed tightly at 4 bytes per pixel; source rows are read through their own
    // line pointers and pixel stride.
    HeapBlock<uint8> rgba ((size_t) w * (size_t) h * 4);
    auto* out = rgba.get();

    for (int y = 0; y < h; ++y)
    {
        const auto* in = src.getLinePointer (y);

        for (int x = 0; x < w; ++x, in += src.pixelStride, out += 4)
        {
            // For example, source bytes 10, 20, 30, 255 (blue, green, red, alpha) become 30, 20,
            // 10, 255.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }

    // The id is 0 when the engine refuses the image, and drawImage then skips the draw.
    return nanovg::createImageRGBA (engine.get(), w, h, nanovg::imagePremultiplied, rgba.get());
}

void NanoVGGraphicsContext::evictLeastUsedImages()
{
    // The smallest use count among the cached images decides which ones go.
    auto smallest = std::numeric_limits<int>::max();

    for (const auto& [key, entry] : imageCache)
        smallest = std::min (smallest, entry.useCount);

    for (auto it = imageCache.begin(); it != imageCache.end();)
    {
        if (it->second.useCount == smallest)
        {
            // Draws of this frame may still refer to the image: it goes after the frame.
            evictedImages.push_back (it->second.imageId);
            it = imageCache.erase (it);
        }
        else
        {
            // Survivors keep their relative order of use. For example, counts {3, 1, 1, 5} evict
            // both 1s and leave 2 and 4.
            it->second.useCount -= smallest;
            ++it;
        }
    }
}

void NanoVGGraphicsContext::drawImage (const Image& image, const AffineTransform& transform)
{
    auto* e = engine.get();

    if (e == nullptr || ! image.isValid())
        return;

    // Images that share pixel data share one cached texture. Storing the pointer in the entry
    // keeps the data alive, so its address cannot be reused by another image while cached.
    const ImagePixelData::Ptr pixelData (image.getPixelData());
    int imageId = 0;

    if (auto found = imageCache.find (pixelData.get()); found != imageCache.end())
    {
        ++found->second.useCount;
        imageId = found->second.imageId;
    }
    else
    {
        // Eviction runs after the upload and before insertion, so the new image is never evicted
        // by its own insertion.
        imageId = uploadImage (image);

        if (imageId == 0)
            return;

        if ((int) imageCache.size() >= maxCachedImages)
            evictLeastUsedImages();

        imageCache[pixelData.get()] = { imageId, 1, pixelData };
    }

    // The pattern fills the transformed image's axis-aligned bounds. Translation and scale
    // therefore carry over, while rotation or shear only enlarge the box.
    const auto r = Rectangle<float> ((float) image.getWidth(), (float) image.getHeight()).transformedBy (transform);
    const auto paint = nanovg::imagePattern (e, r.getX(), r.getY(), r.getWidth(), r.getHeight(), 0.0f, imageId, 1.0f);
    nanovg::beginPath (e);
    nanovg::rect (e, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    nanovg::fillPaint (e, paint);
    nanovg::fill (e);
}

//==============================================================================
void NanoVGGraphicsContext::drawGlyph (int glyphNumber, const AffineTransform& transform)
{
    auto* e = engine.get();

    if (e == nullptr || currentGlyphMap == nullptr)
        return;

    const auto found = currentGlyphMap->find (glyphNumber);
    // A glyph number missing from the current map draws '?'. Only single-byte ASCII characters can
    // come out of the map.
    const char character[2] = { found != currentGlyphMap->end() ? (char) found->second : '?', 0 };

    nanovg::fillColour (e, toEngine (fill.colour));
    // Only the translation of the transform is used: scale and rotation do not reach the glyph.
    // The colour comes from fill.colour, whatever the fill type.
    nanovg::text (e, transform.getTranslationX(), transform.getTranslationY(), character, character + 1);
}

bool NanoVGGraphicsContext::drawTextLayout (const AttributedString& text, const Rectangle<float>& area)
{
    auto* e = engine.get();

    if (e == nullptr)
        return true;

    // The save and restore pair undoes the scissor, alignment, font face and colour changes made
    // below. However, the font member changed by setFont stays.
    nanovg::save (e);
    nanovg::intersectScissor (e, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    nanovg::textAlign (e, nanovg::alignTop);

    const auto& string = text.getText();
    const auto length = string.length();
    auto x = area.getX();
    const auto y = area.getY();

    // Attributes are drawn one after another on a single line, each starting where the previous
    // one ended. There is no wrapping or line breaking.
    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& attribute = text.getAttribute (i);
        setFont (attribute.font);
        nanovg::fillColour (e, toEngine (attribute.colour));

        // Character indices to UTF-8 byte positions, exact for any text.
        const auto range = attribute.range.getIntersectionWith ({ 0, length });
        // The range is first clipped to the text. For example, range 5..20 in a 12-character text
        // becomes 5..12. The char pointer then advances by whole characters through the UTF-8.
        auto start = string.getCharPointer();
        start += range.getStart();
        auto end = start;
        end += range.getLength();

        x = nanovg::text (e, x, y, start.getAddress(), end.getAddress());
    }

    nanovg::restore (e);
    // True tells JUCE the layout was handled here, including when there is no engine and nothing
    // is drawn.
    return true;
}

} // namespace juce
