/*
 * Tests the glyph atlas behind text rendering: a skyline packer that places glyph bitmaps in one
 * bitmap with a 2 x 2 white block at the origin, fonts loaded from memory with stb_truetype and
 * found by name, per-font glyph caches keyed by code point, size in tenths of a pixel and blur,
 * and a text iterator that decodes UTF-8, applies alignment, kerning and spacing and yields
 * textured quads. The fixture makes a 512 x 512 atlas with the embedded font as font 0. setText
 * writes the text state the iterator reads, and walk runs the iterator, keeping each completed
 * code point. Other tests cover reset, the scratch allocator and the codes that explain a failed
 * lookup.
 */
#include "render/EmbeddedFont.h"
#include "render/nanovg/FontAtlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct AtlasDeleter
{
    // Lets a unique_ptr release the atlas through deleteFontAtlas, which also accepts null, as the
    // create test shows.
    void operator() (nanovg::FontAtlas* a) const { nanovg::deleteFontAtlas (a); }
};
using AtlasPtr = std::unique_ptr<nanovg::FontAtlas, AtlasDeleter>;

unsigned char* fontBytes()
{
    // atlasAddFontMem takes a non-const pointer, so the const is cast away from the embedded data.
    return const_cast<unsigned char*> (hw::robotoRegularFont().data);
}

class FontAtlasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each fixture test starts from a fresh 512 x 512 atlas; the first font added gets id 0,
        // the id theFont relies on.
        atlas.reset (nanovg::createFontAtlas (512, 512));
        ASSERT_NE (atlas, nullptr);
        font = nanovg::atlasAddFontMem (atlas.get(), "roboto", fontBytes(), hw::robotoRegularFont().size, 0, 0);
        ASSERT_EQ (font, 0);
    }

    // fonts holds owning pointers indexed by font id.
    nanovg::Font& theFont() { return *atlas->fonts[(size_t) font]; }

    void setText (float size, int align = nanovg::alignLeft | nanovg::alignBaseline)
    {
        // atlasTextIterInit and atlasTextBounds take font, size, blur, spacing and alignment from
        // these fields rather than from arguments.
        atlas->fontId = font;
        atlas->size = size;
        atlas->blur = 0;
        atlas->spacing = 0;
        atlas->align = align;
    }

    struct Step
    {
        std::uint32_t codepoint;
        int glyphIndex;
        nanovg::GlyphQuad quad;
    };

    // Every completed step of a text walk with glyph bitmaps.
    std::vector<Step> walk (const std::string& s, float x = 0, float y = 0, float* endX = nullptr)
    {
        std::vector<Step> steps;
        nanovg::TextIterator it {};
        // A failed init returns an empty list, which tests see as no code points.
        if (! nanovg::atlasTextIterInit (atlas.get(), &it, x, y, s.data(), s.data() + s.size(),
                nanovg::glyphBitmapRequired))
            return steps;
        nanovg::GlyphQuad q {};
        // Only steps with utf8state back at 0 have a whole code point, so partial bytes are
        // skipped; each kept step records the glyph just drawn.
        while (nanovg::atlasTextIterNext (atlas.get(), &it, &q))
            if (it.utf8state == 0)
                steps.push_back ({ it.codepoint, it.prevGlyphIndex, q });
        // nextx is the pen after the last glyph, advances and kerning included.
        if (endX != nullptr)
            *endX = it.nextx;
        return steps;
    }

    AtlasPtr atlas;
    int font = -1;
};

struct Rect
{
    int x, y, w, h;
};

bool overlaps (const Rect& a, const Rect& b)
{
    // Edges are half-open, so rectangles that only touch do not overlap.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

void expectSkylineValid (const nanovg::FontAtlas& atlas)
{
    int x = 0;
    // The skyline must tile the full width: nodes in order from x 0, each starting where the last
    // ended, none empty, none above the bitmap.
    for (const auto& n : atlas.skyline.nodes)
    {
        EXPECT_EQ (n.x, x) << "nodes are sorted and leave no gap";
        EXPECT_GT (n.width, 0);
        EXPECT_LE (n.y, atlas.height);
        x += n.width;
    }
    EXPECT_EQ (x, atlas.width);
}
} // namespace

TEST (FontAtlasCreate, StartsEmptyWithAWhiteBlockAtTheOrigin)
{
    AtlasPtr atlas (nanovg::createFontAtlas (512, 512));
    ASSERT_NE (atlas, nullptr);
    EXPECT_EQ (atlas->width, 512);
    EXPECT_EQ (atlas->height, 512);
    // The white block fills indices 0 and 1 of row 0 and 512 and 513 of row 1; index 2 and row 2's
    // first pixel at 1024 are clear.
    for (int i : { 0, 1, 512, 513 })
        EXPECT_EQ (atlas->bitmap[(size_t) i], 255);
    EXPECT_EQ (atlas->bitmap[2], 0);
    EXPECT_EQ (atlas->bitmap[1024], 0);
    // The dirty rectangle starts as the white block, 0,0 to 2,2, so the first upload includes it.
    EXPECT_EQ (atlas->dirtyRect[0], 0);
    EXPECT_EQ (atlas->dirtyRect[1], 0);
    EXPECT_EQ (atlas->dirtyRect[2], 2);
    EXPECT_EQ (atlas->dirtyRect[3], 2);
    expectSkylineValid (*atlas);

    EXPECT_EQ (nanovg::createFontAtlas (0, 512), nullptr);
    nanovg::deleteFontAtlas (nullptr);
}

TEST (FontAtlasPacker, PlacesRectanglesInsideWithoutOverlapUntilFull)
{
    // Glyph-like mixes of sizes, from many small to a few large.
    const std::vector<std::vector<Rect>> sizeMixes = {
        { { 0, 0, 7, 11 }, { 0, 0, 13, 17 }, { 0, 0, 5, 23 }, { 0, 0, 19, 9 } },
        { { 0, 0, 40, 64 }, { 0, 0, 64, 40 }, { 0, 0, 3, 3 } },
        { { 0, 0, 1, 1 }, { 0, 0, 2, 30 }, { 0, 0, 30, 2 }, { 0, 0, 100, 100 } },
    };
    for (const auto& mix : sizeMixes)
    {
        AtlasPtr atlas (nanovg::createFontAtlas (256, 256));
        // The white block is listed first so placements are checked against it too.
        std::vector<Rect> placed { { 0, 0, 2, 2 } }; // the white block
        int failures = 0;
        // Sizes are tried in turn; the loop ends after 8 failures in all, so small sizes keep
        // filling gaps after a large one stops fitting.
        for (size_t i = 0; failures < 8; ++i)
        {
            Rect r = mix[i % mix.size()];
            if (! nanovg::atlasAddRect (atlas.get(), r.w, r.h, &r.x, &r.y))
            {
                ++failures;
                continue;
            }
            ASSERT_GE (r.x, 0);
            ASSERT_GE (r.y, 0);
            ASSERT_LE (r.x + r.w, 256);
            ASSERT_LE (r.y + r.h, 256);
            for (const auto& other : placed)
                ASSERT_FALSE (overlaps (r, other))
                    << r.x << "," << r.y << " " << r.w << "x" << r.h << " vs " << other.x << "," << other.y;
            placed.push_back (r);
        }
        expectSkylineValid (*atlas);
        int area = 0;
        for (const auto& r : placed)
            area += r.w * r.h;
        // Half of 256 x 256 is 32768 pixels; the placed area, white block included, must exceed
        // it.
        EXPECT_GT (area, 256 * 256 / 2) << "the packer should use most of the bitmap before it is full";
    }
}

TEST (FontAtlasPacker, BestFitPrefersTheLowestTop)
{
    AtlasPtr atlas (nanovg::createFontAtlas (64, 64));
    int x = 0, y = 0;
    // The white block raises the skyline to 2 over x 0..1, so the lowest spot for 30 x 20 is x 2,
    // y 0, leaving height 20 over x 2..31.
    ASSERT_TRUE (nanovg::atlasAddRect (atlas.get(), 30, 20, &x, &y));
    EXPECT_EQ (x, 2) << "beside the white block rather than on top of it";
    EXPECT_EQ (y, 0);
    ASSERT_TRUE (nanovg::atlasAddRect (atlas.get(), 10, 5, &x, &y));
    EXPECT_EQ (x, 32);
    EXPECT_EQ (y, 0) << "the untouched right part is lower";
    // For 2 x 3, the slot on the white block at y 2 would end at 5, while x 42 at y 0 ends at 3;
    // the lower bottom edge wins.
    ASSERT_TRUE (nanovg::atlasAddRect (atlas.get(), 2, 3, &x, &y));
    EXPECT_EQ (x, 42);
    EXPECT_EQ (y, 0) << "the lowest bottom edge wins over the snug slot on the white block";
    // One pixel more than 64 in either direction never fits.
    EXPECT_FALSE (nanovg::atlasAddRect (atlas.get(), 65, 1, &x, &y));
    EXPECT_FALSE (nanovg::atlasAddRect (atlas.get(), 1, 65, &x, &y));
}

TEST_F (FontAtlasTest, NamesAreCutAt63Characters)
{
    const std::string longName (70, 'n');
    const int id = nanovg::atlasAddFontMem (atlas.get(), longName.c_str(), fontBytes(),
        hw::robotoRegularFont().size, 0, 0);
    ASSERT_EQ (id, 1);
    // Only 63 characters are stored, so lookups must use the cut name; the full name finds
    // nothing.
    EXPECT_EQ (std::string (atlas->fonts[1]->name), longName.substr (0, 63));
    EXPECT_EQ (nanovg::atlasFindFont (atlas.get(), longName.c_str()), -1);
    EXPECT_EQ (nanovg::atlasFindFont (atlas.get(), longName.substr (0, 63).c_str()), 1);
    EXPECT_EQ (nanovg::atlasFindFont (atlas.get(), "roboto"), 0);
}

TEST_F (FontAtlasTest, RejectsDataThatIsNoFontAndRegistersNothing)
{
    std::vector<unsigned char> junk (1000, 0x5a);
    // Bytes that are no font, a null pointer and a font index the data lacks each return -1.
    EXPECT_EQ (nanovg::atlasAddFontMem (atlas.get(), "junk", junk.data(), (int) junk.size(), 0, 0), -1);
    EXPECT_EQ (nanovg::atlasAddFontMem (atlas.get(), "none", nullptr, 0, 0, 0), -1);
    EXPECT_EQ (nanovg::atlasAddFontMem (atlas.get(), "index", fontBytes(), hw::robotoRegularFont().size, 0, 5), -1);
    EXPECT_EQ (atlas->fonts.size(), 1u);
    EXPECT_EQ (nanovg::atlasFindFont (atlas.get(), "junk"), -1);
}

TEST_F (FontAtlasTest, VerticalMetricsAreFractionsOfTheLineHeight)
{
    const auto& f = theFont();
    // Metrics are fractions that text code multiplies by the size in pixels, as
    // AlignmentMovesThePen does.
    EXPECT_GT (f.ascender, 0.5f);
    EXPECT_LT (f.ascender, 1.0f);
    EXPECT_LT (f.descender, 0.0f);
    EXPECT_NEAR (f.lineh, 1.0f, 1e-6f) << "ascender - descender is the whole line";
}

TEST_F (FontAtlasTest, TwoNamesForTheSameDataKeepSeparateGlyphCaches)
{
    const int other = nanovg::atlasAddFontMem (atlas.get(), "other", fontBytes(), hw::robotoRegularFont().size, 0, 0);
    ASSERT_EQ (other, 1);
    // Sizes are in tenths of a pixel: 200 is 20 px.
    auto* a = nanovg::atlasGetGlyph (atlas.get(), atlas->fonts[0].get(), 'g', 200, 0, nanovg::glyphBitmapRequired);
    auto* b = nanovg::atlasGetGlyph (atlas.get(), atlas->fonts[1].get(), 'g', 200, 0, nanovg::glyphBitmapRequired);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    // Same data and code point, yet each font has its own cache entry and its own spot in the
    // bitmap.
    EXPECT_NE (a, b);
    EXPECT_EQ (atlas->fonts[0]->glyphs.size(), 1u);
    EXPECT_EQ (atlas->fonts[1]->glyphs.size(), 1u);
    EXPECT_NE (a->x0, b->x0);
}

TEST_F (FontAtlasTest, GlyphIsRenderedOnceAndFoundAgain)
{
    auto* g = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'A', 240, 0, nanovg::glyphBitmapRequired);
    ASSERT_NE (g, nullptr);
    EXPECT_GE (g->x0, 0);
    EXPECT_GT (g->x1 - g->x0, 10);

    // Ink inside, a clear border around it.
    int ink = 0;
    for (int y = g->y0; y < g->y1; ++y)
        for (int x = g->x0; x < g->x1; ++x)
        {
            const auto v = atlas->bitmap[(size_t) (y * atlas->width + x)];
            // The outer ring of the glyph rectangle is padding that must stay 0, keeping glyphs
            // apart in the bitmap.
            const bool border = x == g->x0 || x == g->x1 - 1 || y == g->y0 || y == g->y1 - 1;
            if (border)
            {
                ASSERT_EQ (v, 0);
            }
            ink += v > 128 ? 1 : 0;
        }
    EXPECT_GT (ink, 20);

    // An empty, inverted rectangle (left at the width, right at 0) that any pixel write would pull
    // back into a valid range.
    atlas->dirtyRect[0] = atlas->width;
    atlas->dirtyRect[1] = atlas->height;
    atlas->dirtyRect[2] = atlas->dirtyRect[3] = 0;
    auto* again = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'A', 240, 0, nanovg::glyphBitmapRequired);
    EXPECT_EQ (again, g);
    EXPECT_GE (atlas->dirtyRect[0], atlas->dirtyRect[2]) << "a cached glyph changes no pixel";
    EXPECT_EQ (theFont().glyphs.size(), 1u);

    // Another size or blur is another glyph.
    EXPECT_NE (nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'A', 241, 0, nanovg::glyphBitmapRequired), g);
    EXPECT_NE (nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'A', 240, 3, nanovg::glyphBitmapRequired), nullptr);
    // 241 differs from 240 by a tenth of a pixel and is cached apart, as is the blurred 'A': three
    // entries.
    EXPECT_EQ (theFont().glyphs.size(), 3u);
}

TEST_F (FontAtlasTest, MetricsOnlyGlyphGetsItsBitmapWhenRequired)
{
    // glyphBitmapOptional gives metrics only; x0 and y0 of -1 mark that no bitmap is placed yet.
    auto* g = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'W', 300, 0, nanovg::glyphBitmapOptional);
    ASSERT_NE (g, nullptr);
    EXPECT_EQ (g->x0, -1);
    EXPECT_EQ (g->y0, -1);
    const auto advance = g->xadv;
    auto* r = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'W', 300, 0, nanovg::glyphBitmapRequired);
    // Asking with glyphBitmapRequired fills in the same entry, keeping its advance, instead of
    // adding a second one.
    ASSERT_EQ (r, g) << "completed in place";
    EXPECT_GE (r->x0, 0);
    EXPECT_EQ (r->xadv, advance);
    EXPECT_EQ (theFont().glyphs.size(), 1u);
}

TEST_F (FontAtlasTest, BlurWidensTheMarginAndKeepsTheBorderClear)
{
    auto* sharp = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'o', 200, 0, nanovg::glyphBitmapRequired);
    ASSERT_NE (sharp, nullptr);
    const int sharpW = sharp->x1 - sharp->x0;
    auto* blurred = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'o', 200, 4, nanovg::glyphBitmapRequired);
    ASSERT_NE (blurred, nullptr);
    // A blur of 4 adds 4 pixels of margin on each side, 8 in all.
    EXPECT_EQ (blurred->x1 - blurred->x0, sharpW + 8) << "margin grows by the blur on each side";
    for (int x = blurred->x0; x < blurred->x1; ++x)
    {
        EXPECT_EQ (atlas->bitmap[(size_t) (blurred->y0 * atlas->width + x)], 0);
        EXPECT_EQ (atlas->bitmap[(size_t) ((blurred->y1 - 1) * atlas->width + x)], 0);
    }
    // Blur spreads ink: more pixels are partly covered, none beyond full coverage.
    auto covered = [this] (const nanovg::Glyph& g) {
        int n = 0;
        for (int y = g.y0; y < g.y1; ++y)
            for (int x = g.x0; x < g.x1; ++x)
                n += atlas->bitmap[(size_t) (y * atlas->width + x)] > 0 ? 1 : 0;
        return n;
    };
    EXPECT_GT (covered (*blurred), covered (*sharp));
    // Blur is limited to 20.
    auto* capped = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'o', 200, 100, nanovg::glyphBitmapRequired);
    ASSERT_NE (capped, nullptr);
    EXPECT_EQ (capped->blur, 20);
    // The rectangle grows by 2 x 20, as if 20 had been asked for.
    EXPECT_EQ (capped->x1 - capped->x0, sharpW + 2 * 20);
}

TEST_F (FontAtlasTest, SizesBelowAFifthOfAPixelHaveNoGlyph)
{
    // 1 is a tenth of a pixel and a negative size has no glyph; 2 is exactly a fifth and gets one.
    EXPECT_EQ (nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'a', 1, 0, nanovg::glyphBitmapRequired), nullptr);
    EXPECT_EQ (nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'a', -50, 0, nanovg::glyphBitmapRequired), nullptr);
    EXPECT_NE (nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'a', 2, 0, nanovg::glyphBitmapRequired), nullptr);
}

TEST_F (FontAtlasTest, HugeSizesSaturateInsteadOfOverflowing)
{
    for (float size : { 3276.8f, 5000.0f, 1.0e9f })
    {
        setText (size);
        nanovg::TextIterator it {};
        const std::string s = "W";
        ASSERT_TRUE (nanovg::atlasTextIterInit (atlas.get(), &it, 0, 0, s.data(), nullptr, nanovg::glyphBitmapOptional));
        // The size is kept in tenths as a short, so 3276.8 px, 32768 tenths, and anything above
        // saturates at 32767.
        EXPECT_EQ (it.isize, 32767) << size;
        nanovg::GlyphQuad q {};
        ASSERT_TRUE (nanovg::atlasTextIterNext (atlas.get(), &it, &q));
        EXPECT_GT (it.nextx, 1000.0f) << "the advance stays positive";
        EXPECT_TRUE (std::isfinite (q.x1));
    }
    // Too large for the bitmap: no glyph, nothing packed.
    EXPECT_EQ (nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'W', 32767, 0, nanovg::glyphBitmapRequired), nullptr);
}

TEST_F (FontAtlasTest, AdvancesAndKerningFollowTheFont)
{
    const float px = 40.0f;
    setText (px);
    const auto& info = theFont().font;
    // Expected values come from stb_truetype directly, on the same font data scaled to the em size
    // in pixels.
    const float scale = stbtt_ScaleForMappingEmToPixels (&info, px);
    // For example, an advance of 24.37 px is kept as 243 tenths, read back as 24.3 and drawn as 24
    // px.
    auto advanceOf = [&] (int cp) {
        int adv = 0, lsb = 0;
        stbtt_GetCodepointHMetrics (&info, cp, &adv, &lsb);
        // stored x 10 in whole units, then rounded to whole pixels
        return (float) (int) ((float) (short) (scale * (float) adv * 10.0f) / 10.0f + 0.5f);
    };
    const int kernAV = stbtt_GetCodepointKernAdvance (&info, 'A', 'V');
    ASSERT_LT (kernAV, 0) << "A and V form a kerning pair in this font";

    float endA = 0, endAV = 0, endVA = 0;
    walk ("A", 10, 50, &endA);
    EXPECT_FLOAT_EQ (endA, 10 + advanceOf ('A'));

    walk ("AV", 10, 50, &endAV);
    // Kerning in pixels plus spacing is rounded once: -1.6 px with spacing 3 gives 1.4 + 0.5,
    // truncated to 1.
    auto kernPx = [&] (int kernUnits, float spacing) {
        return (float) (int) ((float) kernUnits * scale + spacing + 0.5f);
    };
    const float kern = kernPx (kernAV, 0);
    EXPECT_FLOAT_EQ (endAV, 10 + advanceOf ('A') + kern + advanceOf ('V'));
    // Negative kerning pulls V closer, so the pair ends short of the two plain advances.
    EXPECT_LT (endAV, 10 + advanceOf ('A') + advanceOf ('V'));

    // Letter spacing is added at every pair (and rounded with the kerning).
    atlas->spacing = 3;
    walk ("AVA", 0, 0, &endVA);
    const int kernVA = stbtt_GetCodepointKernAdvance (&info, 'V', 'A');
    // Three glyphs form two pairs, so spacing enters twice, each inside that pair's rounding.
    EXPECT_FLOAT_EQ (endVA, advanceOf ('A') + kernPx (kernAV, 3) + advanceOf ('V') + kernPx (kernVA, 3) + advanceOf ('A'));

    // The advance width agrees with the walk.
    atlas->spacing = 0;
    float bounds[4] {};
    // A null end runs the text to its terminator; the return is the advance width from the start
    // x.
    EXPECT_FLOAT_EQ (nanovg::atlasTextBounds (atlas.get(), 10, 50, "AV", nullptr, bounds), endAV - 10);
    EXPECT_LT (bounds[1], 50) << "glyphs rise above the baseline";
    // y grows downward, so rising above the baseline at 50 means a smaller value.
    EXPECT_GE (bounds[0], 9);
}

TEST_F (FontAtlasTest, QuadsLieOnThePenAndSampleTheGlyphRectangle)
{
    setText (32);
    // A fractional start x of 100.25 shows the snapping to whole pixels.
    const auto steps = walk ("Hi", 100.25f, 200);
    ASSERT_EQ (steps.size(), 2u);
    const auto& q = steps[0].quad;
    EXPECT_EQ (q.x0, std::floor (q.x0)) << "quads start on whole pixels";
    EXPECT_NEAR (q.x0, 100, 4);
    EXPECT_LT (q.y0, 200);
    EXPECT_NEAR (q.y1, 200, 2) << "H sits on the baseline";
    // The second quad starts no more than 2 pixels left of where the first ends.
    EXPECT_GT (steps[1].quad.x0, q.x1 - 2);
    // Texture coordinates cover exactly the quad's pixels in the atlas.
    EXPECT_NEAR ((q.s1 - q.s0) * (float) atlas->width, q.x1 - q.x0, 1e-3f);
    EXPECT_NEAR ((q.t1 - q.t0) * (float) atlas->height, q.y1 - q.y0, 1e-3f);
}

TEST_F (FontAtlasTest, AlignmentMovesThePen)
{
    const float px = 20;
    struct Case
    {
        int align;
        float dx; // in units of the advance width
        float dy; // in pixels
    };
    const auto& f = theFont();
    // Top moves the pen down by the ascender, bottom up by the negative descender, middle by half
    // their sum; right and center shift left by all or half the width.
    const Case cases[] = {
        { nanovg::alignLeft | nanovg::alignBaseline, 0, 0 },
        { nanovg::alignLeft | nanovg::alignTop, 0, f.ascender * px },
        { nanovg::alignLeft | nanovg::alignMiddle, 0, (f.ascender + f.descender) * 0.5f * px },
        { nanovg::alignLeft | nanovg::alignBottom, 0, f.descender * px },
        { nanovg::alignRight | nanovg::alignBaseline, -1, 0 },
        { nanovg::alignCenter | nanovg::alignBaseline, -0.5f, 0 },
    };
    setText (px);
    // The width comes from atlasTextBounds at the same size with setText's default left-baseline
    // alignment.
    const float width = nanovg::atlasTextBounds (atlas.get(), 0, 0, "Hello", nullptr, nullptr);
    ASSERT_GT (width, 30);
    for (const auto& c : cases)
    {
        setText (px, c.align);
        nanovg::TextIterator it {};
        ASSERT_TRUE (nanovg::atlasTextIterInit (atlas.get(), &it, 50, 60, "Hello", nullptr, nanovg::glyphBitmapRequired));
        EXPECT_FLOAT_EQ (it.x, 50 + c.dx * width) << c.align;
        EXPECT_FLOAT_EQ (it.y, 60 + c.dy) << c.align;
    }
}

TEST_F (FontAtlasTest, DecodesUtf8AndStopsAtInvalidSequences)
{
    setText (12);
    struct Case
    {
        const char* text;
        std::vector<std::uint32_t> codepoints;
    };
    // Valid rows cover the smallest and largest code point of each UTF-8 length; in each invalid
    // row decoding stops at the first bad sequence, so the 'z' after it never appears.
    const Case cases[] = {
        { "a", { 'a' } },
        { "\xc3\xa9\xe2\x82\xac", { 0xe9, 0x20ac } },
        { "\xc2\x80\xdf\xbf", { 0x80, 0x7ff } },
        { "\xe0\xa0\x80\xef\xbf\xbf", { 0x800, 0xffff } },
        { "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", { 0x10000, 0x10ffff } },
        { "a\x80z", { 'a' } }, // lone continuation byte
        { "a\xc0\xafz", { 'a' } }, // overlong '/'
        { "a\xe0\x80\xafz", { 'a' } }, // overlong three-byte form
        { "a\xed\xa0\x80z", { 'a' } }, // surrogate
        { "a\xf4\x90\x80\x80z", { 'a' } }, // beyond U+10FFFF
        { "a\xf5z", { 'a' } },
        { "ab\xe2\x82", { 'a', 'b' } }, // truncated at the end
    };
    for (const auto& c : cases)
    {
        const auto steps = walk (c.text);
        std::vector<std::uint32_t> got;
        for (const auto& s : steps)
            got.push_back (s.codepoint);
        EXPECT_EQ (got, c.codepoints) << c.text;
    }
}

TEST_F (FontAtlasTest, MissingCodePointsUseTheMissingGlyphShape)
{
    // U+E000 is a private-use code point without a glyph here, so the lookup succeeds with glyph
    // index 0.
    auto* g = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 0xe000, 200, 0, nanovg::glyphBitmapRequired);
    ASSERT_NE (g, nullptr);
    EXPECT_EQ (g->index, 0);
}

TEST_F (FontAtlasTest, ResetForgetsGlyphsAndStartsAnEmptyBitmap)
{
    setText (30);
    walk ("abc");
    ASSERT_EQ (theFont().glyphs.size(), 3u);
    // Glyph rectangles in the old bitmap no longer hold, so a reset clears every cache along with
    // resizing.
    ASSERT_TRUE (nanovg::atlasReset (atlas.get(), 1024, 512));
    EXPECT_EQ (atlas->width, 1024);
    EXPECT_EQ (atlas->height, 512);
    // itw holds 1 / width.
    EXPECT_FLOAT_EQ (atlas->itw, 1.0f / 1024);
    EXPECT_EQ (atlas->bitmap.size(), 1024u * 512u);
    EXPECT_TRUE (theFont().glyphs.empty());
    for (int lut : theFont().lut)
        ASSERT_EQ (lut, -1);
    EXPECT_EQ (atlas->bitmap[0], 255);
    // At width 1024, index 1025 is row 1, column 1: the white block is redrawn in the new layout.
    EXPECT_EQ (atlas->bitmap[1025], 255);
    EXPECT_EQ (atlas->bitmap[2], 0);
    expectSkylineValid (*atlas);

    // Glyphs come back on demand, placed in the new bitmap.
    const auto steps = walk ("abc");
    ASSERT_EQ (steps.size(), 3u);
    EXPECT_EQ (theFont().glyphs.size(), 3u);

    // An impossible size leaves the atlas as it was.
    EXPECT_FALSE (nanovg::atlasReset (atlas.get(), 0, 512));
    EXPECT_EQ (atlas->width, 1024);
    EXPECT_EQ (theFont().glyphs.size(), 3u);
}

TEST_F (FontAtlasTest, ScratchBlockServesRoundedRequestsUntilItIsUsedUp)
{
    // From an empty block, 1 byte rounds up to 16 and 17 to 32, so b sits 16 bytes after a and 48
    // are used.
    atlas->nscratch = 0;
    void* a = nanovg::atlasScratchAlloc (1, atlas.get());
    void* b = nanovg::atlasScratchAlloc (17, atlas.get());
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (static_cast<unsigned char*> (b) - static_cast<unsigned char*> (a), 16);
    EXPECT_EQ (atlas->nscratch, 48);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (b) % 16, 0u);
    // The full size no longer fits after 48 bytes; exactly the rest does, after which even 1 byte
    // fails.
    EXPECT_EQ (nanovg::atlasScratchAlloc (nanovg::FontAtlas::scratchSize, atlas.get()), nullptr);
    EXPECT_NE (nanovg::atlasScratchAlloc (nanovg::FontAtlas::scratchSize - 48, atlas.get()), nullptr);
    EXPECT_EQ (nanovg::atlasScratchAlloc (1, atlas.get()), nullptr);

    // Large glyphs are rendered within the block all the same.
    auto* g = nanovg::atlasGetGlyph (atlas.get(), &theFont(), '@', 2000, 0, nanovg::glyphBitmapRequired);
    ASSERT_NE (g, nullptr);
    EXPECT_LE (atlas->nscratch, nanovg::FontAtlas::scratchSize);
    int ink = 0;
    for (int y = g->y0; y < g->y1; ++y)
        for (int x = g->x0; x < g->x1; ++x)
            ink += atlas->bitmap[(size_t) (y * atlas->width + x)] > 200 ? 1 : 0;
    EXPECT_GT (ink, 1000);
}

TEST_F (FontAtlasTest, FailedLookupsSayWhetherALargerAtlasWouldHelp)
{
    struct Case
    {
        short isize;
        int expected;
    };
    // Sizes in tenths: 0.1 px is below the smallest glyph, 20 px fits, 800 px needs a larger
    // atlas, 3000 px fits none; only lookupOk returns a glyph.
    const Case cases[] = {
        { 1, nanovg::lookupTooSmall },
        { 200, nanovg::lookupOk },
        { 8000, nanovg::lookupNoRoom }, // 800 px: more than this 512 x 512 bitmap holds
        { 30000, nanovg::lookupTooLarge }, // 3000 px: more than any atlas holds
    };
    for (const auto& c : cases)
    {
        const auto* g = nanovg::atlasGetGlyph (atlas.get(), &theFont(), 'M', c.isize, 0, nanovg::glyphBitmapRequired);
        EXPECT_EQ (atlas->lastLookupFailure, c.expected) << c.isize;
        EXPECT_EQ (g != nullptr, c.expected == nanovg::lookupOk) << c.isize;
    }
}
