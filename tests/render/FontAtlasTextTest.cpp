// Text through the engine context on a recording back end: how the font
// atlas mirrors into the font textures, grows, and is uploaded.

#include "NanoVGRecordingBackend.h"

#include "render/EmbeddedFont.h"
#include "render/nanovg/FontAtlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
class FontAtlasTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (f.ctx, nullptr);
        const auto font = hw::robotoRegularFont();
        ASSERT_EQ (nanovg::createFontMem (f.ctx, "roboto", const_cast<unsigned char*> (font.data), font.size, 0), 0);
        nanovg::fontFace (f.ctx, "roboto");
    }

    std::vector<std::pair<int, int>> liveTextureSizes() const
    {
        std::vector<std::pair<int, int>> sizes;
        for (const auto& t : f.backend.textures)
            sizes.push_back (t.second);
        return sizes;
    }

    std::pair<int, int> sizeOf (int image) const
    {
        auto it = f.backend.textures.find (image);
        return it == f.backend.textures.end() ? std::pair<int, int> { 0, 0 } : it->second;
    }

    size_t triangleCalls() const
    {
        size_t n = 0;
        for (const auto& c : f.backend.calls)
            n += c.kind == nvgtest::RecordedCall::triangles ? 1 : 0;
        return n;
    }

    const std::vector<nanovg::Vertex>& lastVertices() const { return f.last().vertices; }

    nvgtest::EngineFixture f;
};

// Every printable ASCII character: many distinct large glyphs fill the atlas fast.
const std::string manyGlyphs = [] {
    std::string s;
    for (char c = '!'; c <= '~'; ++c)
        s += c;
    return s;
}();
} // namespace

TEST_F (FontAtlasTextTest, AtlasGrowsBySidesUpTo2048AtMostThreeTimesAFrame)
{
    nanovg::fontSize (f.ctx, 500);
    const float end = nanovg::text (f.ctx, 0, 400, manyGlyphs.c_str(), nullptr);

    EXPECT_EQ (f.ctx->fontImageIndex, 3);
    const std::pair<int, int> expected[] = { { 512, 512 }, { 1024, 512 }, { 1024, 1024 }, { 2048, 1024 } };
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ (sizeOf (f.ctx->fontImages[slot]), expected[slot]) << "slot " << slot;
    EXPECT_EQ (f.ctx->fontAtlas->width, 2048);
    EXPECT_EQ (f.ctx->fontAtlas->height, 1024);

    // The fourth growth is refused: the rest of the text is not drawn and the
    // call returns the pen position reached.
    f.ctx->fontAtlas->size = 500;
    const float full = nanovg::atlasTextBounds (f.ctx->fontAtlas, 0, 0, manyGlyphs.c_str(), nullptr, nullptr);
    EXPECT_LT (end, full);
    EXPECT_GT (end, 0);
    EXPECT_EQ (f.backend.textures.size(), 4u);

    // Each text texture was handed its own glyphs: one triangle call per texture.
    std::vector<int> images;
    for (const auto& c : f.backend.calls)
        if (! c.vertices.empty())
            images.push_back (c.paint.image);
    EXPECT_EQ (images, (std::vector<int> { f.ctx->fontImages[0], f.ctx->fontImages[1], f.ctx->fontImages[2], f.ctx->fontImages[3] }));
}

TEST_F (FontAtlasTextTest, EndFrameKeepsTheNewestTextureInSlotZero)
{
    nanovg::fontSize (f.ctx, 160);
    nanovg::text (f.ctx, 0, 200, manyGlyphs.c_str(), nullptr); // needs more than 512 x 512
    ASSERT_GE (f.ctx->fontImageIndex, 1);
    const int newest = f.ctx->fontImages[f.ctx->fontImageIndex];
    const auto newestSize = sizeOf (newest);

    nanovg::endFrame (f.ctx);
    EXPECT_EQ (f.ctx->fontImageIndex, 0);
    EXPECT_EQ (f.ctx->fontImages[0], newest);
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_EQ (f.ctx->fontImages[slot], 0) << "smaller older textures are deleted";
    EXPECT_EQ (liveTextureSizes(), (std::vector<std::pair<int, int>> { newestSize }));

    // The atlas still matches slot 0: the same text draws from it without growing.
    nanovg::beginFrame (f.ctx, 1000, 1000, 1);
    f.backend.calls.clear();
    nanovg::fontSize (f.ctx, 160);
    nanovg::text (f.ctx, 0, 200, manyGlyphs.c_str(), nullptr);
    EXPECT_EQ (f.ctx->fontImageIndex, 0);
    EXPECT_EQ (triangleCalls(), 1u);
    EXPECT_EQ (f.last().paint.image, newest);
}

TEST_F (FontAtlasTextTest, RepeatedTextUploadsNothing)
{
    nanovg::fontSize (f.ctx, 24);
    const int before = f.backend.updates;
    const float x1 = nanovg::text (f.ctx, 10, 50, "Noise gate", nullptr);
    EXPECT_EQ (f.backend.updates, before + 1) << "one dirty rectangle per text call";
    const auto firstVerts = lastVertices();

    const float x2 = nanovg::text (f.ctx, 10, 50, "Noise gate", nullptr);
    EXPECT_EQ (f.backend.updates, before + 1) << "cached glyphs need no upload";
    EXPECT_EQ (x1, x2);
    EXPECT_EQ (lastVertices().size(), firstVerts.size());
    EXPECT_EQ (firstVerts.size(), 10u * 6u) << "six vertices per glyph, the space included";

    nanovg::endFrame (f.ctx);
    nanovg::beginFrame (f.ctx, 1000, 1000, 1);
    nanovg::fontSize (f.ctx, 24);
    nanovg::text (f.ctx, 10, 50, "gate Noise", nullptr);
    EXPECT_EQ (f.backend.updates, before + 1) << "nor in a later frame";
}

TEST_F (FontAtlasTextTest, EmptyTextMakesOneCallWithoutVertices)
{
    f.backend.calls.clear();
    EXPECT_EQ (nanovg::text (f.ctx, 42, 7, "", nullptr), 42);
    ASSERT_EQ (f.backend.calls.size(), 1u);
    EXPECT_TRUE (lastVertices().empty());
    EXPECT_EQ (f.last().paint.image, f.ctx->fontImages[0]);
}

TEST_F (FontAtlasTextTest, FailedGlyphLookupsNeverGrowTheAtlas)
{
    // Each would otherwise throw away the atlas and make a new texture on every call.
    struct Case
    {
        const char* name;
        float size;
        std::string text;
    };
    const Case cases[] = {
        { "below the smallest glyph size", 0.1f, "tiny" },
        { "invalid UTF-8", 20, "ok\xff"
                               "after" },
        { "truncated UTF-8", 20, "ok\xe2\x82" },
        { "lone continuation byte", 20, "\x80" },
        { "larger than any atlas", 3000, "W" },
    };
    for (const auto& c : cases)
    {
        for (int frame = 0; frame < 5; ++frame)
        {
            nanovg::beginFrame (f.ctx, 1000, 1000, 1);
            f.backend.calls.clear();
            nanovg::fontSize (f.ctx, c.size);
            const float x = nanovg::text (f.ctx, 5, 50, c.text.c_str(), nullptr);
            EXPECT_TRUE (std::isfinite (x)) << c.name;
            nanovg::endFrame (f.ctx);
        }
        EXPECT_EQ (f.backend.textures.size(), 1u) << c.name;
        EXPECT_EQ (f.ctx->fontImageIndex, 0) << c.name;
        EXPECT_EQ (f.ctx->fontAtlas->width, 512) << c.name;
    }

    // After an invalid byte nothing more of that text is drawn.
    nanovg::beginFrame (f.ctx, 1000, 1000, 1);
    nanovg::fontSize (f.ctx, 20);
    nanovg::text (f.ctx, 5, 50, "ok\xff"
                                "after",
        nullptr);
    EXPECT_EQ (lastVertices().size(), 2u * 6u);
}

TEST_F (FontAtlasTextTest, ZeroScaleDrawsNothingAndStaysFinite)
{
    nanovg::transform (f.ctx, 0.001f, 0, 0, 0.001f, 0, 0); // average scale rounds to 0
    f.backend.calls.clear();
    const float x = nanovg::text (f.ctx, 10, 10, "zero", nullptr);
    EXPECT_EQ (x, 10);
    for (const auto& c : f.backend.calls)
        for (const auto& v : c.vertices)
        {
            ASSERT_TRUE (std::isfinite (v.x));
            ASSERT_TRUE (std::isfinite (v.y));
        }
    EXPECT_EQ (f.backend.textures.size(), 1u);
}

TEST_F (FontAtlasTextTest, GlyphsAreRenderedAtTheTransformedSizeUpToFourTimes)
{
    nanovg::fontSize (f.ctx, 20);
    const float plain = nanovg::text (f.ctx, 0, 0, "Wave", nullptr);
    ASSERT_GT (plain, 30);
    const float plainWidth = lastVertices()[1].x - lastVertices()[0].x; // of 'W'

    struct Case
    {
        float scale;
        float glyphScale; // size at which glyphs are rendered, relative to the font size
    };
    for (const Case c : { Case { 2, 2 }, Case { 10, 4 } })
    {
        nanovg::save (f.ctx);
        nanovg::transform (f.ctx, c.scale, 0, 0, c.scale, 0, 0);
        nanovg::fontSize (f.ctx, 20);
        const float advance = nanovg::text (f.ctx, 0, 0, "Wave", nullptr);
        nanovg::restore (f.ctx);
        EXPECT_EQ (f.ctx->fontAtlas->size, 20 * c.glyphScale) << c.scale;
        EXPECT_NEAR (advance, plain, 2.0f) << "the advance stays in user units";
        // On screen the quad is the rendered glyph (its box plus a one-pixel
        // margin on each side) brought back by 1 / glyph scale and then
        // scaled by the transform. Boxes round outwards by up to a pixel per edge.
        const auto& v = lastVertices();
        ASSERT_GE (v.size(), 6u);
        const float renderedBox = (v[1].x - v[0].x) * c.glyphScale / c.scale - 2;
        EXPECT_NEAR (renderedBox, c.glyphScale * (plainWidth - 2), 2 + 2 * c.glyphScale) << c.scale;
    }
}

TEST_F (FontAtlasTextTest, MirroredTransformKeepsWindingAndTextureCorners)
{
    auto winding = [] (const nanovg::Vertex* t) {
        return (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    };
    nanovg::fontSize (f.ctx, 30);
    nanovg::text (f.ctx, 100, 100, "H", nullptr);
    const auto plain = lastVertices();
    ASSERT_EQ (plain.size(), 6u);

    nanovg::transform (f.ctx, 1, 0, 0, -1, 0, 300); // mirror about y = 150
    nanovg::text (f.ctx, 100, 100, "H", nullptr);
    const auto mirrored = lastVertices();
    ASSERT_EQ (mirrored.size(), 6u);

    for (int tri = 0; tri < 2; ++tri)
        EXPECT_GT (winding (&plain[(size_t) tri * 3]) * winding (&mirrored[(size_t) tri * 3]), 0) << tri;

    // The texel at the glyph's top-left in the atlas lands at the mirrored
    // place of the top-left corner: the picture is mirrored, not re-mapped.
    auto cornerOf = [] (const std::vector<nanovg::Vertex>& v, float s, float t) {
        for (const auto& p : v)
            if (p.u == s && p.v == t)
                return std::make_pair (p.x, p.y);
        return std::make_pair (-1.0f, -1.0f);
    };
    float s0 = 2, t0 = 2;
    for (const auto& p : plain)
    {
        s0 = std::min (s0, p.u);
        t0 = std::min (t0, p.v);
    }
    const auto a = cornerOf (plain, s0, t0);
    const auto b = cornerOf (mirrored, s0, t0);
    EXPECT_FLOAT_EQ (b.first, a.first);
    EXPECT_FLOAT_EQ (b.second, 300 - a.second);
}

TEST_F (FontAtlasTextTest, GrowthWithoutAUsableCurrentTextureStartsFromTheAtlasSize)
{
    // The back end lost the current font texture: its size query fails.
    const int slot0 = f.ctx->fontImages[0];
    f.backend.textures.erase (slot0);

    nanovg::fontSize (f.ctx, 300);
    nanovg::text (f.ctx, 0, 400, manyGlyphs.c_str(), nullptr);
    ASSERT_GE (f.ctx->fontImageIndex, 1);
    EXPECT_EQ (sizeOf (f.ctx->fontImages[1]), (std::pair<int, int> { 1024, 512 }));
}

TEST_F (FontAtlasTextTest, UnknownFontFaceDrawsNothing)
{
    nanovg::fontFace (f.ctx, "no such font");
    f.backend.calls.clear();
    EXPECT_EQ (nanovg::text (f.ctx, 3, 4, "text", nullptr), 3);
    EXPECT_TRUE (f.backend.calls.empty());
    const std::string longName (70, 'x');
    const auto font = hw::robotoRegularFont();
    ASSERT_EQ (nanovg::createFontMem (f.ctx, longName.c_str(), const_cast<unsigned char*> (font.data), font.size, 0), 1);
    nanovg::fontFace (f.ctx, longName.c_str());
    EXPECT_EQ (nanovg::getState (f.ctx)->font, -1) << "the stored name was cut to 63 characters";
    nanovg::fontFace (f.ctx, longName.substr (0, 63).c_str());
    EXPECT_EQ (nanovg::getState (f.ctx)->font, 1);
}
