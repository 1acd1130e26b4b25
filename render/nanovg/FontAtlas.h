#pragma once

#include "render/nanovg/NanoVG.h"

#include <stb/stb_truetype.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The font atlas of the vector engine: TrueType fonts held in memory, one
// 8-bit alpha bitmap into which the glyphs that text needs are rendered with
// a skyline packer, a glyph cache keyed by (code point, size x 10, blur), and
// a UTF-8 walk that turns text into one textured quad per glyph.
//
// One atlas belongs to one engine context and is used only on that context's
// render thread. Failures are reported by return values (null, -1, false),
// never by exceptions. Glyph outlines, metrics, kerning and rasterisation come
// from stb_truetype, whose temporary memory is served from the atlas's fixed
// scratch block (no heap allocation while text is drawn).

namespace nanovg
{

// Options of a glyph lookup.
enum GlyphBitmap : int
{
    glyphBitmapOptional = 1, // metrics only; no bitmap is made
    glyphBitmapRequired = 2 // the glyph must have a bitmap in the atlas
};

// Why the last glyph lookup of an atlas found no glyph. Only noRoom is cured
// by a larger atlas; growing for any other reason would only throw the cached
// glyphs away.
enum GlyphLookupFailure : int
{
    lookupOk = 0,
    lookupNoRoom = 1, // the bitmap is full, a larger one may hold the glyph
    lookupTooSmall = 2, // size below 0.2 px
    lookupTooLarge = 3, // wider or taller than the largest atlas
    lookupNoMemory = 4
};

// One skyline segment: the bitmap is used up to row y over [x, x + width).
struct AtlasNode
{
    std::int16_t x, y, width;
};

// A cached glyph. Positions are in atlas pixels; size and advance are x 10.
struct Glyph
{
    std::uint32_t codepoint;
    int index; // glyph index in the font (0: the font's missing-glyph shape)
    int next; // next glyph of the same hash bucket, -1 at the end
    std::int16_t size, blur;
    std::int16_t x0, y0, x1, y1; // bitmap rectangle with margin; x0 = y0 = -1 without bitmap
    std::int16_t xadv; // advance in pixels x 10
    std::int16_t xoff, yoff; // rectangle corner relative to the pen position
};

// Screen rectangle (x0, y0)-(x1, y1) of one glyph and its texture coordinates.
struct GlyphQuad
{
    float x0, y0, s0, t0;
    float x1, y1, s1, t1;
};

struct Font
{
    stbtt_fontinfo font;
    char name[64]; // NUL-terminated, at most 63 characters
    unsigned char* data;
    int dataSize;
    int freeData; // nonzero: the data is released with std::free together with the font
    float ascender, descender, lineh; // fractions of the line height
    std::vector<Glyph> glyphs;
    int lut[256]; // per hash bucket the most recently added glyph, -1 when empty

    ~Font();
};

struct TextIterator
{
    float x, y, nextx, nexty; // pen positions before and after the current glyph
    float scale; // font units to pixels
    float spacing; // extra pixels between glyphs
    std::uint32_t codepoint;
    std::int16_t isize, iblur; // size x 10, blur
    Font* font;
    int prevGlyphIndex; // -1 when none
    const char* str;
    const char* next;
    const char* end;
    std::uint32_t utf8state; // 0 after a complete code point, 12 after an invalid sequence
    int bitmapOption;
};

// Skyline packer over a width x height area. Nodes are sorted by x and cover
// the width without gaps.
struct Skyline
{
    int width = 0, height = 0;
    std::vector<AtlasNode> nodes;
};

struct FontAtlas
{
    static constexpr int scratchSize = 96000; // bytes of stb_truetype's temporary memory
    static constexpr int initialNodes = 256; // skyline nodes reserved at creation
    static constexpr int initialGlyphs = 256; // glyph slots reserved per font
    static constexpr int maxAtlasSide = 2048; // texture side limit of the text textures

    int width = 0, height = 0;
    float itw = 0, ith = 0; // 1 / width, 1 / height
    std::vector<unsigned char> bitmap; // width x height alpha values, row by row
    int dirtyRect[4] {}; // min x, min y, max x, max y; empty when min >= max
    std::vector<std::unique_ptr<Font>> fonts; // font id = index
    Skyline skyline;
    std::unique_ptr<unsigned char[]> scratch;
    int nscratch = 0; // bytes of the scratch block in use
    int lastLookupFailure = lookupOk; // GlyphLookupFailure of the last atlasGetGlyph

    // Current text state; text drawing sets all of it before every use.
    int fontId = 0;
    int align = alignLeft | alignBaseline; // Align flags
    float size = 0; // pixels
    float blur = 0;
    float spacing = 0; // pixels
};

// --- Atlas life (render thread) ---------------------------------------------

// A new atlas with a width x height bitmap (one 2 x 2 white block at (0, 0)),
// or null when memory runs out.
FontAtlas* createFontAtlas (int width, int height);
// Frees the fonts (their data too when flagged), the bitmap and the atlas. Null is ignored.
void deleteFontAtlas (FontAtlas* atlas);

// Registers the TrueType data (not copied; it must outlive the font) under
// name, cut to 63 characters. Returns the font id, or -1 when memory runs out
// or the data is no font; on failure the data is freed when freeData is set.
int atlasAddFontMem (FontAtlas* atlas, const char* name, unsigned char* data, int dataSize, int freeData,
    int fontIndex);
// Id of the first font registered under exactly this name, -1 when none.
int atlasFindFont (const FontAtlas* atlas, const char* name);

// Forgets every glyph and starts an empty width x height bitmap. Returns false
// and changes nothing when the new bitmap cannot be allocated.
bool atlasReset (FontAtlas* atlas, int width, int height);

// Skyline best fit of a w x h rectangle; false when it does not fit.
bool atlasAddRect (FontAtlas* atlas, int w, int h, int* x, int* y);

// The cached glyph of (code point, size x 10, blur), rendered into the bitmap
// when the option requires it. Null for sizes below 0.2 px (size < 2), when the
// bitmap has no room, or when memory runs out.
Glyph* atlasGetGlyph (FontAtlas* atlas, Font* font, std::uint32_t codepoint, short isize, short iblur,
    int bitmapOption);

// Quad of glyph at the pen (*x, *y) after kerning against the previous glyph
// index (-1: none); moves *x by the kerning and the glyph's advance.
void atlasGetQuad (FontAtlas* atlas, Font* font, int prevGlyphIndex, const Glyph* glyph, float scale,
    float spacing, float* x, float* y, GlyphQuad* q);

// Starts a walk over [string, end) (end null: up to the NUL) with the atlas's
// current text state, pen at (x, y) moved by the alignment. False when the
// current font is not valid.
bool atlasTextIterInit (FontAtlas* atlas, TextIterator* iter, float x, float y, const char* string,
    const char* end, int bitmapOption);
// One step; false at the end of the text. See the iterator fields for the result.
bool atlasTextIterNext (FontAtlas* atlas, TextIterator* iter, GlyphQuad* quad);

// Advance width in pixels of the text with the current text state; bounds (min
// x, min y, max x, max y) is written when not null.
float atlasTextBounds (FontAtlas* atlas, float x, float y, const char* string, const char* end,
    float* bounds);

// stb_truetype's memory hooks: bump allocation inside the atlas's scratch block
// (16-byte granules); null when the block is used up. Releases do nothing.
void* atlasScratchAlloc (std::size_t size, void* atlas);
void atlasScratchFree (void* ptr, void* atlas);

} // namespace nanovg
