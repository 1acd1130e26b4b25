/*
 * Packs rasterised glyphs into one 8-bit coverage bitmap and lays text out as textured quads over
 * it. Fonts are registered from memory, and each keeps a glyph cache chained through a 256-bucket
 * hash table keyed by codepoint, size and blur. Glyph rectangles are placed by a skyline packer,
 * rendered through stb_truetype, given a cleared border and optionally blurred, and every touched
 * area is folded into a dirty rectangle. Text passes through a UTF-8 decoder, then one glyph
 * lookup and one quad per codepoint, either through the iterator pair or through the bounds
 * measurement, which needs metrics only. Sizes travel as tenths of a pixel in 16-bit fields.
 */
#include "render/nanovg/FontAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace nanovg
{
namespace
{
// Upper bound of the blur radius in pixels. atlasGetGlyph clamps every request into 0..20, so a
// glyph's padding is at most 22 pixels per side.
constexpr int maxBlur = 20;
// A power of two, so masking a hash with 255 picks the bucket.
constexpr int hashBuckets = 256;
constexpr std::uint32_t utf8Accept = 0;
constexpr std::uint32_t utf8Reject = 12;

// Byte classes and transitions of the table-driven UTF-8 decoder (states are
// multiples of 12; 0 accepts, 12 rejects and is never left).
struct Utf8Table
{
    unsigned char cls[256] {};
    // Indexed by state plus byte class: nine states of twelve slots each.
    unsigned char next[108] {};
};

constexpr Utf8Table makeUtf8Table()
{
    Utf8Table t {};
    auto setRange = [&t] (int from, int to, unsigned char c) {
        for (int b = from; b <= to; ++b)
            t.cls[b] = c;
    };
    setRange (0x00, 0x7f, 0);
    setRange (0x80, 0x8f, 1);
    setRange (0x90, 0x9f, 9);
    setRange (0xa0, 0xbf, 7);
    setRange (0xc0, 0xc1, 8); // overlong two-byte leads
    setRange (0xc2, 0xdf, 2);
    setRange (0xe0, 0xe0, 10);
    setRange (0xe1, 0xec, 3);
    setRange (0xed, 0xed, 4); // leads of surrogates
    setRange (0xee, 0xef, 3);
    setRange (0xf0, 0xf0, 11);
    setRange (0xf1, 0xf3, 6);
    setRange (0xf4, 0xf4, 5);
    setRange (0xf5, 0xff, 8); // beyond U+10FFFF

    // Any transition not set below stays at 12, so every sequence not listed rejects.
    for (auto& n : t.next)
        n = 12;
    auto set = [&t] (int state, int c, unsigned char to) {
        t.next[state + c] = to;
    };
    // From accept: the lead byte chooses what must follow.
    set (0, 0, 0);
    set (0, 2, 24); // one continuation
    set (0, 3, 36); // two continuations
    set (0, 4, 60); // ED: 80..9F, then one
    set (0, 5, 96); // F4: 80..8F, then two
    set (0, 6, 84); // F1..F3: three continuations
    set (0, 10, 48); // E0: A0..BF, then one
    set (0, 11, 72); // F0: 90..BF, then two
    for (int c : { 1, 7, 9 })
    {
        set (24, c, 0);
        set (36, c, 24);
        set (84, c, 36);
    }
    set (48, 7, 24);
    set (60, 1, 24);
    set (60, 9, 24);
    set (72, 7, 36);
    set (72, 9, 36);
    set (96, 1, 36);
    return t;
}

constexpr Utf8Table utf8Table = makeUtf8Table();

// Feeds one byte. On a lead byte the class-dependent mask keeps its payload bits; on a
// continuation byte its six low bits are shifted in below those already gathered. The result is 0
// once *codepoint holds a whole codepoint, 12 on invalid input, and another state while bytes are
// still owed.
std::uint32_t decodeUtf8 (std::uint32_t* state, std::uint32_t* codepoint, unsigned char byte)
{
    const std::uint32_t type = utf8Table.cls[byte];
    *codepoint = (*state != utf8Accept) ? ((byte & 0x3fu) | (*codepoint << 6)) : ((0xffu >> type) & byte);
    *state = utf8Table.next[*state + type];
    return *state;
}

// Integer mixing that spreads neighbouring codepoints over different buckets; the caller uses only
// the low 8 bits.
unsigned int hashInt (unsigned int a)
{
    a += ~(a << 15);
    a ^= (a >> 10);
    a += (a << 3);
    a ^= (a >> 6);
    a += ~(a << 11);
    a ^= (a >> 16);
    return a;
}

// Glyph sizes, blurs and advances live in 16 bits; anything larger saturates.
std::int16_t toShort (float v)
{
    // True only for NaN, whose cast would be undefined, so NaN maps to 0. Out-of-range values
    // saturate instead, e.g. 40000 becomes 32767.
    if (! (v == v))
        return 0;
    return (std::int16_t) std::clamp (v, -32768.0f, 32767.0f);
}

// The rectangle is (x0, y0, x1, y1). Because the empty state is inverted (minimum at width and
// height, maximum at 0), the first call simply takes the given box.
void widenDirty (FontAtlas& atlas, int x0, int y0, int x1, int y1)
{
    atlas.dirtyRect[0] = std::min (atlas.dirtyRect[0], x0);
    atlas.dirtyRect[1] = std::min (atlas.dirtyRect[1], y0);
    atlas.dirtyRect[2] = std::max (atlas.dirtyRect[2], x1);
    atlas.dirtyRect[3] = std::max (atlas.dirtyRect[3], y1);
}

// Leaves one node spanning the full width at height 0, which is an empty atlas.
void resetSkyline (Skyline& sky, int width, int height)
{
    sky.width = width;
    sky.height = height;
    sky.nodes.clear(); // keeps the capacity, so this cannot fail
    sky.nodes.push_back ({ 0, 0, (std::int16_t) width });
}

// The 2 x 2 opaque block at (0, 0) lets untextured geometry sample full coverage.
void addWhiteRect (FontAtlas& atlas)
{
    // In a freshly reset skyline the first placement lands at the origin. If it fails, the atlas
    // just has no white block.
    int x = 0, y = 0;
    if (! atlasAddRect (&atlas, 2, 2, &x, &y))
        return;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            atlas.bitmap[(size_t) ((y + row) * atlas.width + x + col)] = 255;
    widenDirty (atlas, x, y, x + 2, y + 2);
}

// Top of a w-wide rectangle whose left edge is at node i, or -1 when it does not fit.
int rectFits (const Skyline& sky, int i, int w, int h)
{
    // The rectangle rests on the highest node it spans. For nodes {x 0, y 5, w 4} and {x 4, y 2, w
    // 10}, a 6 x 3 rectangle at node 0 covers both and sits at y 5.
    const int x = sky.nodes[(size_t) i].x;
    if (x + w > sky.width)
        return -1;
    int y = sky.nodes[(size_t) i].y;
    int spaceLeft = w;
    while (spaceLeft > 0)
    {
        if (i == (int) sky.nodes.size())
            return -1;
        y = std::max (y, (int) sky.nodes[(size_t) i].y);
        if (y + h > sky.height)
            return -1;
        spaceLeft -= sky.nodes[(size_t) i].width;
        ++i;
    }
    return y;
}

// Inserts a node at idx for the placed rectangle's top edge, then repairs the skyline so nodes
// stay sorted, non-overlapping and with distinct neighbouring heights. Returns false only when the
// insertion cannot allocate, and then the skyline is unchanged.
bool addSkylineLevel (Skyline& sky, int idx, int x, int y, int w, int h)
{
    try
    {
        sky.nodes.insert (sky.nodes.begin() + idx, { (std::int16_t) x, (std::int16_t) (y + h), (std::int16_t) w });
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    // Trim the nodes that the new one now shadows.
    for (size_t i = (size_t) idx + 1; i < sky.nodes.size();)
    {
        // Continuing the example: inserting {0, 8, 6} before node 0 swallows {0, 5, 4}, whose
        // width becomes -2 so it is erased. It then trims {4, 2, 10} to {6, 2, 8}, whose positive
        // width ends the loop.
        auto& prev = sky.nodes[i - 1];
        auto& node = sky.nodes[i];
        const int prevEnd = prev.x + prev.width;
        if (node.x >= prevEnd)
            break;
        const int shrink = prevEnd - node.x;
        node.x = (std::int16_t) (node.x + shrink);
        node.width = (std::int16_t) (node.width - shrink);
        if (node.width > 0)
            break;
        sky.nodes.erase (sky.nodes.begin() + (std::ptrdiff_t) i);
    }

    // Merge equal levels.
    for (size_t i = 0; i + 1 < sky.nodes.size();)
    {
        // Adjacent {0, 8, 6} and {6, 8, 4} become {0, 8, 10}.
        if (sky.nodes[i].y == sky.nodes[i + 1].y)
        {
            sky.nodes[i].width = (std::int16_t) (sky.nodes[i].width + sky.nodes[i + 1].width);
            sky.nodes.erase (sky.nodes.begin() + (std::ptrdiff_t) i + 1);
        }
        else
        {
            ++i;
        }
    }
    return true;
}

// Separable exponential blur of a w x h rectangle of the bitmap, in fixed point.
void blurCols (unsigned char* dst, int w, int h, int dstStride, int alpha)
{
    // Each column gets a forward then a backward first-order recursive filter. z holds the running
    // value scaled by 128, and alpha is a 16.16 weight. The forward pass starts at the second row,
    // and the edge pixels are forced to 0 after each pass, so the outermost rows of the rectangle
    // stay clear.
    for (int x = 0; x < w; ++x)
    {
        int z = 0;
        for (int y = dstStride; y < h * dstStride; y += dstStride)
        {
            // Each step moves z toward the pixel by alpha / 65536 of the gap. With alpha 32768,
            // pixel 255 and z 0, z becomes 16320 and the pixel is written as 127.
            z += (alpha * (((int) dst[y] << 7) - z)) >> 16;
            dst[y] = (unsigned char) (z >> 7);
        }
        dst[(h - 1) * dstStride] = 0;
        z = 0;
        for (int y = (h - 2) * dstStride; y >= 0; y -= dstStride)
        {
            z += (alpha * (((int) dst[y] << 7) - z)) >> 16;
            dst[y] = (unsigned char) (z >> 7);
        }
        dst[0] = 0;
        ++dst;
    }
}

// The same filter along rows; dst moves down one row per iteration.
void blurRows (unsigned char* dst, int w, int h, int dstStride, int alpha)
{
    for (int y = 0; y < h; ++y)
    {
        int z = 0;
        for (int x = 1; x < w; ++x)
        {
            z += (alpha * (((int) dst[x] << 7) - z)) >> 16;
            dst[x] = (unsigned char) (z >> 7);
        }
        dst[w - 1] = 0;
        z = 0;
        for (int x = w - 2; x >= 0; --x)
        {
            z += (alpha * (((int) dst[x] << 7) - z)) >> 16;
            dst[x] = (unsigned char) (z >> 7);
        }
        dst[0] = 0;
        dst += dstStride;
    }
}

// Turns a radius in pixels into the filter weight, then runs the column and row passes twice each.
// Blur 3 gives sigma about 1.73 and alpha about 37300, so each step closes some 57 percent of the
// gap.
void blurRect (unsigned char* dst, int w, int h, int dstStride, int blur)
{
    if (blur < 1)
        return;
    const float sigma = (float) blur * 0.57735f; // 1 / sqrt(3)
    const int alpha = (int) ((1.0f - std::exp (-2.3f / (sigma + 1.0f))) * 65536.0f);
    blurCols (dst, w, h, dstStride, alpha);
    blurRows (dst, w, h, dstStride, alpha);
    blurCols (dst, w, h, dstStride, alpha);
    blurRows (dst, w, h, dstStride, alpha);
}

// Returns the offset that places the chosen font line on y. isize is in tenths of a pixel, so 160
// means 16 pixels, and top alignment with ascender 0.8 adds 12.8. Top is tested first, so when
// several vertical flags are set the earliest match wins; with none set the result is 0, as for
// baseline.
float verticalAlign (const Font& font, int align, short isize)
{
    const float px = (float) isize / 10.0f;
    if (align & alignTop)
        return font.ascender * px;
    if (align & alignMiddle)
        return (font.ascender + font.descender) / 2.0f * px;
    if (align & alignBaseline)
        return 0.0f;
    if (align & alignBottom)
        return font.descender * px;
    return 0.0f;
}

// An index out of range, or a font whose data is null, yields null, and callers then skip the
// text.
Font* currentFont (FontAtlas& atlas)
{
    if (atlas.fontId < 0 || atlas.fontId >= (int) atlas.fonts.size())
        return nullptr;
    Font* font = atlas.fonts[(size_t) atlas.fontId].get();
    return font->data != nullptr ? font : nullptr;
}

// Size x 10 and blur of the current text state, saturated to their 16-bit fields.
void currentSizeAndBlur (const FontAtlas& atlas, short* isize, short* iblur)
{
    *isize = toShort (atlas.size * 10.0f);
    *iblur = toShort (atlas.blur);
}
} // namespace

// Frees the bytes with std::free only when the font was registered with freeData set, so such data
// must come from malloc.
Font::~Font()
{
    if (freeData != 0 && data != nullptr)
        std::free (data);
}

// Bump allocator over the atlas's fixed scratch block; userData is the atlas, which is why each
// font's stb userdata is set to it. Sizes round up to 16, so a 20-byte request takes 32. A request
// that does not fit gets null instead of more memory, and space comes back only when nscratch is
// reset to 0.
void* atlasScratchAlloc (std::size_t size, void* userData)
{
    auto* atlas = static_cast<FontAtlas*> (userData);
    if (atlas == nullptr || atlas->scratch == nullptr)
        return nullptr;
    size = (size + 0xf) & ~(std::size_t) 0xf; // keep every block 16-byte aligned
    if (size > (std::size_t) (FontAtlas::scratchSize - atlas->nscratch))
        return nullptr;
    unsigned char* ptr = atlas->scratch.get() + atlas->nscratch;
    atlas->nscratch += (int) size;
    return ptr;
}

void atlasScratchFree (void*, void*)
{
    // The block is emptied as a whole before each registration, lookup and blur.
}

// Sides are capped at the int16 range because skyline nodes and glyph rectangles store coordinates
// in 16 bits. Every allocation sits inside the try, so on failure unique_ptr frees the partial
// atlas and null is returned.
FontAtlas* createFontAtlas (int width, int height)
{
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::int16_t>::max() || height > std::numeric_limits<std::int16_t>::max())
        return nullptr;

    std::unique_ptr<FontAtlas> atlas (new (std::nothrow) FontAtlas());
    if (atlas == nullptr)
        return nullptr;
    try
    {
        atlas->width = width;
        atlas->height = height;
        atlas->scratch.reset (new unsigned char[FontAtlas::scratchSize]);
        // This capacity is kept by every later resetSkyline, so its push_back never has to
        // allocate.
        atlas->skyline.nodes.reserve (FontAtlas::initialNodes);
        resetSkyline (atlas->skyline, width, height);
        atlas->fonts.reserve (4);
        atlas->itw = 1.0f / (float) width;
        atlas->ith = 1.0f / (float) height;
        atlas->bitmap.assign ((size_t) width * (size_t) height, 0);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    // The inverted rectangle means nothing is dirty yet.
    atlas->dirtyRect[0] = width;
    atlas->dirtyRect[1] = height;
    atlas->dirtyRect[2] = 0;
    atlas->dirtyRect[3] = 0;
    addWhiteRect (*atlas);
    return atlas.release();
}

void deleteFontAtlas (FontAtlas* atlas)
{
    delete atlas;
}

// Registers a font whose bytes stay where they are and returns its index in fonts, or -1. The Font
// owns the data as soon as it exists, so every later failure frees the data through ~Font when
// freeData is set.
int atlasAddFontMem (FontAtlas* atlas, const char* name, unsigned char* data, int dataSize, int freeData,
    int fontIndex)
{
    if (atlas == nullptr)
        return -1;

    std::unique_ptr<Font> font (new (std::nothrow) Font());
    if (font == nullptr)
    {
        if (freeData != 0 && data != nullptr)
            std::free (data);
        return -1;
    }
    // From here the font owns the data when freeData is set.
    font->data = data;
    font->dataSize = dataSize;
    font->freeData = freeData;
    try
    {
        font->glyphs.reserve (FontAtlas::initialGlyphs);
        // Reserving the slot now keeps the push_back at the end from throwing after the font is
        // fully set up.
        atlas->fonts.reserve (atlas->fonts.size() + 1);
    }
    catch (const std::bad_alloc&)
    {
        return -1;
    }

    if (name != nullptr)
        std::strncpy (font->name, name, sizeof (font->name));
    font->name[sizeof (font->name) - 1] = '\0';
    // -1 marks an empty bucket.
    std::fill (std::begin (font->lut), std::end (font->lut), -1);

    if (data == nullptr || dataSize <= 0)
        return -1;

    // Rewinds the scratch block before stb_truetype is called.
    atlas->nscratch = 0;
    const int offset = stbtt_GetFontOffsetForIndex (data, fontIndex);
    if (offset < 0 || offset >= dataSize || stbtt_InitFont (&font->font, data, offset) == 0)
        return -1;
    // atlasScratchAlloc expects the atlas as its userData.
    font->font.userdata = atlas;

    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics (&font->font, &ascent, &descent, &lineGap);
    // Metrics are normalised by the full line height. With ascent 800, descent -200 and lineGap 0
    // this gives ascender 0.8 and descender -0.2, and lineh is always 1.
    const int fh = ascent + lineGap - descent;
    if (fh <= 0)
        return -1;
    font->ascender = (float) (ascent + lineGap) / (float) fh;
    font->descender = (float) descent / (float) fh;
    font->lineh = font->ascender - font->descender;

    atlas->fonts.push_back (std::move (font)); // capacity reserved above
    return (int) atlas->fonts.size() - 1;
}

// Linear exact-match search; with duplicate names the lowest index wins.
int atlasFindFont (const FontAtlas* atlas, const char* name)
{
    if (atlas == nullptr || name == nullptr)
        return -1;
    for (size_t i = 0; i < atlas->fonts.size(); ++i)
        if (std::strcmp (atlas->fonts[i]->name, name) == 0)
            return (int) i;
    return -1;
}

// Swaps in a blank bitmap of the new size and clears every font's glyph cache, since all atlas
// positions are lost. Fonts stay registered and keep their indices. On any failure nothing has
// changed.
bool atlasReset (FontAtlas* atlas, int width, int height)
{
    if (atlas == nullptr || width <= 0 || height <= 0 || width > std::numeric_limits<std::int16_t>::max() || height > std::numeric_limits<std::int16_t>::max())
        return false;

    // The new bitmap first: when it cannot be had, the atlas stays as it was.
    std::vector<unsigned char> fresh;
    try
    {
        fresh.assign ((size_t) width * (size_t) height, 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    atlas->bitmap.swap (fresh);
    resetSkyline (atlas->skyline, width, height);

    atlas->dirtyRect[0] = width;
    atlas->dirtyRect[1] = height;
    atlas->dirtyRect[2] = 0;
    atlas->dirtyRect[3] = 0;

    for (auto& font : atlas->fonts)
    {
        font->glyphs.clear();
        std::fill (std::begin (font->lut), std::end (font->lut), -1);
    }

    atlas->width = width;
    atlas->height = height;
    atlas->itw = 1.0f / (float) width;
    atlas->ith = 1.0f / (float) height;

    addWhiteRect (*atlas);
    return true;
}

// Bottom-left skyline placement: among the nodes where the rectangle fits, the lowest resulting
// top edge wins, and ties go to the narrower node. On success *x and *y get the top-left corner;
// on failure both they and the skyline are unchanged.
bool atlasAddRect (FontAtlas* atlas, int w, int h, int* x, int* y)
{
    auto& sky = atlas->skyline;
    int bestHeight = sky.height, bestWidth = sky.width, bestIndex = -1, bestX = -1, bestY = -1;

    for (int i = 0; i < (int) sky.nodes.size(); ++i)
    {
        const int top = rectFits (sky, i, w, h);
        if (top == -1)
            continue;
        const auto& node = sky.nodes[(size_t) i];
        if (top + h < bestHeight || (top + h == bestHeight && node.width < bestWidth))
        {
            bestIndex = i;
            bestWidth = node.width;
            bestHeight = top + h;
            bestX = node.x;
            bestY = top;
        }
    }

    if (bestIndex == -1 || ! addSkylineLevel (sky, bestIndex, bestX, bestY, w, h))
        return false;
    *x = bestX;
    *y = bestY;
    return true;
}

// Finds or creates the cache entry for (codepoint, size, blur). With glyphBitmapOptional only
// metrics are needed, so an entry may have no atlas rectangle. With glyphBitmapRequired, a
// metrics-only hit is upgraded in place by packing and rendering its bitmap. On a null return,
// lastLookupFailure tells why.
Glyph* atlasGetGlyph (FontAtlas* atlas, Font* font, std::uint32_t codepoint, short isize, short iblur,
    int bitmapOption)
{
    atlas->lastLookupFailure = lookupOk;
    // Sizes below 0.2 pixel are refused.
    if (isize < 2)
    {
        atlas->lastLookupFailure = lookupTooSmall;
        return nullptr;
    }
    iblur = (short) std::clamp ((int) iblur, 0, maxBlur);
    // Leaves room for the blur plus two pixels per side. A 10 x 12 bitmap box with blur 3 becomes
    // a 20 x 22 rectangle.
    const int pad = iblur + 2;

    atlas->nscratch = 0;

    // Chains link indices into glyphs rather than pointers, so they survive the vector
    // reallocating.
    const unsigned int h = hashInt (codepoint) & (hashBuckets - 1);
    Glyph* found = nullptr;
    for (int i = font->lut[h]; i != -1; i = font->glyphs[(size_t) i].next)
    {
        Glyph& g = font->glyphs[(size_t) i];
        if (g.codepoint == codepoint && g.size == isize && g.blur == iblur)
        {
            if (bitmapOption == glyphBitmapOptional || (g.x0 >= 0 && g.y0 >= 0))
                return &g;
            found = &g; // cached metrics only: render its bitmap now
            break;
        }
    }

    // Metrics are computed even on a metrics-only hit, because the upgrade rewrites all of its
    // fields.
    const int g = stbtt_FindGlyphIndex (&font->font, (int) codepoint);
    const float size = (float) isize / 10.0f;
    const float scale = stbtt_ScaleForMappingEmToPixels (&font->font, size);
    int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphHMetrics (&font->font, g, &advance, &lsb);
    stbtt_GetGlyphBitmapBox (&font->font, g, scale, scale, &x0, &y0, &x1, &y1);
    const int gw = x1 - x0 + pad * 2;
    const int gh = y1 - y0 + pad * 2;

    int gx = -1, gy = -1;
    if (bitmapOption == glyphBitmapRequired)
    {
        // Checked before trying to pack, so an oversized glyph reports lookupTooLarge rather than
        // lookupNoRoom.
        if (gw > FontAtlas::maxAtlasSide || gh > FontAtlas::maxAtlasSide)
        {
            atlas->lastLookupFailure = lookupTooLarge;
            return nullptr;
        }
        if (gw > atlas->width || gh > atlas->height || ! atlasAddRect (atlas, gw, gh, &gx, &gy))
        {
            atlas->lastLookupFailure = lookupNoRoom;
            return nullptr;
        }
    }
    else if (gw > std::numeric_limits<std::int16_t>::max() || gh > std::numeric_limits<std::int16_t>::max())
    {
        // A metrics-only entry needs no atlas room, only dimensions that fit the 16-bit fields.
        atlas->lastLookupFailure = lookupTooLarge;
        return nullptr;
    }

    if (found == nullptr)
    {
        try
        {
            // Growth doubles with a floor of 8. The explicit reserve means a failure arrives as
            // bad_alloc before any entry is added.
            if (font->glyphs.size() == font->glyphs.capacity())
                font->glyphs.reserve (std::max<size_t> (8, font->glyphs.capacity() * 2));
            font->glyphs.push_back ({});
        }
        catch (const std::bad_alloc&)
        {
            atlas->lastLookupFailure = lookupNoMemory;
            return nullptr;
        }
        found = &font->glyphs.back();
        found->codepoint = codepoint;
        found->size = isize;
        found->blur = iblur;
        // New entries go to the head of their bucket's chain.
        found->next = font->lut[h];
        font->lut[h] = (int) font->glyphs.size() - 1;
    }

    Glyph& glyph = *found;
    glyph.index = g;
    // For metrics-only entries gx and gy are -1, so x0 and y0 are -1 and x1 and y1 are gw - 1 and
    // gh - 1. The extents still give the right quad size.
    glyph.x0 = (std::int16_t) gx;
    glyph.y0 = (std::int16_t) gy;
    glyph.x1 = (std::int16_t) (gx + gw);
    glyph.y1 = (std::int16_t) (gy + gh);
    // The advance is stored in tenths of a pixel, like the size.
    glyph.xadv = toShort (scale * (float) advance * 10.0f);
    // Offset from the pen to the rectangle's top-left corner, padding included.
    glyph.xoff = (std::int16_t) (x0 - pad);
    glyph.yoff = (std::int16_t) (y0 - pad);

    if (bitmapOption == glyphBitmapOptional)
        return &glyph;

    // The unpadded box is rendered at the pad offset inside the rectangle, with the atlas width as
    // the row stride.
    unsigned char* dst = &atlas->bitmap[(size_t) (glyph.x0 + pad + (glyph.y0 + pad) * atlas->width)];
    stbtt_MakeGlyphBitmap (&font->font, dst, gw - pad * 2, gh - pad * 2, atlas->width, scale, scale, g);

    // A clear border keeps linear filtering from bleeding in neighbours.
    unsigned char* rect = &atlas->bitmap[(size_t) (glyph.x0 + glyph.y0 * atlas->width)];
    for (int y = 0; y < gh; ++y)
    {
        rect[y * atlas->width] = 0;
        rect[gw - 1 + y * atlas->width] = 0;
    }
    for (int x = 0; x < gw; ++x)
    {
        rect[x] = 0;
        rect[x + (gh - 1) * atlas->width] = 0;
    }

    // The blur spreads over the whole padded rectangle.
    if (iblur > 0)
    {
        atlas->nscratch = 0;
        blurRect (rect, gw, gh, atlas->width, iblur);
    }

    widenDirty (*atlas, glyph.x0, glyph.y0, glyph.x1, glyph.y1);
    return &glyph;
}

// Moves the pen and fills one quad. Kerning is scaled, added to the letter spacing and truncated
// after adding 0.5, so spacing applies only between glyphs, never before the first. For example,
// kern -1.3 with spacing 0 gives -0.8, which truncates to 0.
void atlasGetQuad (FontAtlas* atlas, Font* font, int prevGlyphIndex, const Glyph* glyph, float scale,
    float spacing, float* x, float* y, GlyphQuad* q)
{
    if (prevGlyphIndex != -1)
    {
        const float adv = (float) stbtt_GetGlyphKernAdvance (&font->font, prevGlyphIndex, glyph->index) * scale;
        *x += (float) (int) (adv + spacing + 0.5f);
    }

    // The quad leaves out the clear one-pixel border of the glyph rectangle.
    const float xoff = (float) (std::int16_t) (glyph->xoff + 1);
    const float yoff = (float) (std::int16_t) (glyph->yoff + 1);
    // Insets by one pixel per side to drop the cleared border, so a 20-wide rectangle yields an
    // 18-wide quad.
    const float x0 = (float) (glyph->x0 + 1);
    const float y0 = (float) (glyph->y0 + 1);
    const float x1 = (float) (glyph->x1 - 1);
    const float y1 = (float) (glyph->y1 - 1);

    // The screen corner is floored to a whole pixel, and the quad's size equals its texel size.
    const float rx = std::floor (*x + xoff);
    const float ry = std::floor (*y + yoff);
    q->x0 = rx;
    q->y0 = ry;
    q->x1 = rx + x1 - x0;
    q->y1 = ry + y1 - y0;
    // Texture coordinates are normalised with the stored inverse atlas sizes.
    q->s0 = x0 * atlas->itw;
    q->t0 = y0 * atlas->ith;
    q->s1 = x1 * atlas->itw;
    q->t1 = y1 * atlas->ith;

    *x += (float) (int) ((float) glyph->xadv / 10.0f + 0.5f);
}

// Prepares iter to walk the string and returns false, with iter zeroed, when no usable font is
// current. Right and center alignment measure the whole string once with atlasTextBounds and shift
// the start by all or half of its advance. Left is tested first and wins when several flags are
// set. A null end means the string is NUL-terminated.
bool atlasTextIterInit (FontAtlas* atlas, TextIterator* iter, float x, float y, const char* string,
    const char* end, int bitmapOption)
{
    *iter = {};
    Font* font = atlas != nullptr ? currentFont (*atlas) : nullptr;
    if (font == nullptr)
        return false;

    iter->font = font;
    currentSizeAndBlur (*atlas, &iter->isize, &iter->iblur);
    iter->scale = stbtt_ScaleForMappingEmToPixels (&font->font, (float) iter->isize / 10.0f);

    if (atlas->align & alignLeft)
    {
        // the pen stays
    }
    else if (atlas->align & alignRight)
    {
        x -= atlasTextBounds (atlas, x, y, string, end, nullptr);
    }
    else if (atlas->align & alignCenter)
    {
        x -= atlasTextBounds (atlas, x, y, string, end, nullptr) * 0.5f;
    }
    y += verticalAlign (*font, atlas->align, iter->isize);

    if (end == nullptr)
        end = string + std::strlen (string);

    iter->x = iter->nextx = x;
    iter->y = iter->nexty = y;
    iter->spacing = atlas->spacing;
    iter->str = string;
    iter->next = string;
    iter->end = end;
    iter->codepoint = 0;
    iter->prevGlyphIndex = -1;
    iter->bitmapOption = bitmapOption;
    return true;
}

// Advances by one codepoint: bytes go to the decoder until one completes, then the glyph is
// fetched and the quad filled. iter->x and y hold the pen before this glyph, nextx and nexty the
// pen after it. Returns true whenever input remained, even if the lookup failed (quad left
// untouched) or the string ended mid-sequence; returns false only once next has reached end.
bool atlasTextIterNext (FontAtlas* atlas, TextIterator* iter, GlyphQuad* quad)
{
    const char* str = iter->next;
    iter->str = iter->next;
    if (str == iter->end)
        return false;

    for (; str != iter->end; ++str)
    {
        if (decodeUtf8 (&iter->utf8state, &iter->codepoint, (unsigned char) *str) != utf8Accept)
            continue;
        // Steps past the completing byte so the next call resumes after it.
        ++str;
        iter->x = iter->nextx;
        iter->y = iter->nexty;
        Glyph* glyph = atlasGetGlyph (atlas, iter->font, iter->codepoint, iter->isize, iter->iblur,
            iter->bitmapOption);
        if (glyph != nullptr)
            atlasGetQuad (atlas, iter->font, iter->prevGlyphIndex, glyph, iter->scale, iter->spacing,
                &iter->nextx, &iter->nexty, quad);
        // A failed lookup breaks the kerning chain.
        iter->prevGlyphIndex = glyph != nullptr ? glyph->index : -1;
        break;
    }
    iter->next = str;
    return true;
}

// Measures with metrics-only lookups, so no atlas space is used, though cache entries are added.
// Returns the horizontal advance in pixels. bounds, if given, gets the box around all glyph quads
// and the start point, shifted by the same horizontal alignment the iterator uses.
float atlasTextBounds (FontAtlas* atlas, float x, float y, const char* string, const char* end,
    float* bounds)
{
    Font* font = atlas != nullptr ? currentFont (*atlas) : nullptr;
    if (font == nullptr)
        return 0.0f;

    short isize = 0, iblur = 0;
    currentSizeAndBlur (*atlas, &isize, &iblur);
    const float scale = stbtt_ScaleForMappingEmToPixels (&font->font, (float) isize / 10.0f);

    y += verticalAlign (*font, atlas->align, isize);
    // The start point is always inside the box, so an empty string gives a zero-size box at the
    // aligned pen.
    float minx = x, maxx = x, miny = y, maxy = y;
    const float startx = x;

    if (end == nullptr)
        end = string + std::strlen (string);

    std::uint32_t state = 0, codepoint = 0;
    int prevGlyphIndex = -1;
    for (; string != end; ++string)
    {
        if (decodeUtf8 (&state, &codepoint, (unsigned char) *string) != utf8Accept)
            continue;
        const Glyph* glyph = atlasGetGlyph (atlas, font, codepoint, isize, iblur, glyphBitmapOptional);
        if (glyph == nullptr)
        {
            prevGlyphIndex = -1;
            continue;
        }
        GlyphQuad q {};
        atlasGetQuad (atlas, font, prevGlyphIndex, glyph, scale, atlas->spacing, &x, &y, &q);
        minx = std::min (minx, q.x0);
        maxx = std::max (maxx, q.x1);
        miny = std::min (miny, q.y0);
        maxy = std::max (maxy, q.y1);
        prevGlyphIndex = glyph->index;
    }

    // Includes kerning and spacing, but not any overhang of the last glyph beyond its advance.
    const float advance = x - startx;

    if (atlas->align & alignLeft)
    {
        // nothing moves
    }
    else if (atlas->align & alignRight)
    {
        minx -= advance;
        maxx -= advance;
    }
    else if (atlas->align & alignCenter)
    {
        minx -= advance * 0.5f;
        maxx -= advance * 0.5f;
    }

    if (bounds != nullptr)
    {
        bounds[0] = minx;
        bounds[1] = miny;
        bounds[2] = maxx;
        bounds[3] = maxy;
    }
    return advance;
}

} // namespace nanovg
