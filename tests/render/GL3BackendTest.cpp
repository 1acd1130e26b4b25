// The OpenGL 3 back end drawing into an offscreen 256 x 256 framebuffer with
// a stencil buffer (Mesa's software rasteriser through surfaceless EGL; no
// display or GPU needed). Every frame is checked for OpenGL errors and for a
// stencil buffer left all zero.

#include "OffscreenGL.h"

#include "render/EmbeddedFont.h"
#include "render/nanovg/Context.h"
#include "render/nanovg/GL3Backend.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace juce::gl;

namespace
{
// The framebuffer is square; `at()` and the full-frame loops index it with this one side, and each
// frame is begun at this size with pixel ratio 1, so one user unit is one pixel.
constexpr int side = 256;

// Channels are held as int rather than bytes so that EXPECT_NEAR does arithmetic on them and
// failures print numbers instead of characters.
struct Pixel
{
    int r, g, b, a;
    bool operator== (const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Lets gtest print a mismatching Pixel as "(r,g,b,a)" in failure messages.
std::ostream& operator<< (std::ostream& os, const Pixel& p)
{
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

class GL3BackendTest : public ::testing::Test
{
protected:
    // If no context can be made, every test using this fixture is skipped rather than failed. The
    // back end is fetched from the context's user pointer so tests can inspect its recorded calls
    // and uniform records.
    void SetUp() override
    {
        if (! gl.isValid())
            GTEST_SKIP() << "no offscreen OpenGL 3.2 context: " << gl.error();
        vg = nanovg::createGL3 (flags());
        ASSERT_NE (vg, nullptr);
        // This cast is only valid for a context made by createGL3; the tests read calls, paths,
        // nuniforms and fragSize through it.
        backend = static_cast<nanovg::GL3Backend*> (vg->params.userPtr);
    }

    // TearDown runs even when SetUp skipped before creating the context, hence the null check. The
    // context is deleted before the error check so that errors raised while freeing its objects
    // are caught too.
    void TearDown() override
    {
        if (vg != nullptr)
            nanovg::deleteInternal (vg);
        if (gl.isValid())
        {
            EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
        }
    }

    // Called from SetUp rather than the constructor, so the override in GL3BackendNoAATest takes
    // effect and that fixture gets a context without antialiasing.
    virtual int flags() const { return nanovg::antialias | nanovg::stencilStrokes; }

    // Defaults clear to fully transparent black, which the tests compare against as "empty".
    void begin (int r = 0, int g = 0, int b = 0, int a = 0)
    {
        gl.clear (r, g, b, a);
        nanovg::beginFrame (vg, side, side, 1.0f);
    }

    // Ends the frame and reads it back; the stencil must be clean and OpenGL error free.
    void end()
    {
        // Every frame is flushed, checked for errors and a zeroed stencil, and then read back, so
        // each check after end() sees the finished frame.
        nanovg::endFrame (vg);
        EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
        const auto stencil = gl.readStencil();
        EXPECT_TRUE (std::all_of (stencil.begin(), stencil.end(), [] (auto s) { return s == 0; }))
            << "stencil left dirty after the frame";
        pixels = gl.readRGBA();
    }

    Pixel at (int x, int y) const
    {
        // Pixels are packed RGBA rows of `side`; for example (10, 20) starts at byte (20 * 256 +
        // 10) * 4 = 20520.
        const auto* p = &pixels[(size_t) ((y * side + x) * 4)];
        return { p[0], p[1], p[2], p[3] };
    }

    OffscreenGL gl { side, side };
    nanovg::Context* vg = nullptr;
    nanovg::GL3Backend* backend = nullptr;
    std::vector<std::uint8_t> pixels;
};

class GL3BackendNoAATest : public GL3BackendTest
{
protected:
    int flags() const override { return nanovg::stencilStrokes; }
};

// A five-pointed star as one concave outline, centred at (cx, cy).
void star (nanovg::Context* vg, float cx, float cy, float outer, float inner)
{
    // Ten vertices alternate between the outer and inner radius, each pi / 5 apart. Starting at
    // -pi / 2 puts the first point straight above the centre, at (cx, cy - outer), because y grows
    // downward.
    for (int i = 0; i < 10; ++i)
    {
        const float r = (i % 2) == 0 ? outer : inner;
        const float a = (float) i * juce::MathConstants<float>::pi / 5.0f - juce::MathConstants<float>::halfPi;
        const float x = cx + r * std::cos (a), y = cy + r * std::sin (a);
        if (i == 0)
            nanovg::moveTo (vg, x, y);
        else
            nanovg::lineTo (vg, x, y);
    }
    // Closing joins the last inner vertex back to the top tip, giving one concave outline with ten
    // edges.
    nanovg::closePath (vg);
}
} // namespace

// Each call's fragment uniforms sit at fragSize * n in one buffer and are bound with
// glBindBufferRange, so the stride must be a multiple of the driver's offset alignment.
TEST_F (GL3BackendTest, UniformStrideFollowsTheOffsetAlignment)
{
    GLint align = 0;
    glGetIntegerv (GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    ASSERT_GT (align, 0);
    std::printf ("uniform buffer offset alignment %d, uniform stride %d bytes\n", align, backend->fragSize);
    EXPECT_EQ (backend->fragSize % align, 0) << "records must start on the alignment for glBindBufferRange";
    // Together with the next check, this bounds the stride to above 176 bytes and to at most one
    // alignment step more.
    EXPECT_GT (backend->fragSize, 176);
    EXPECT_LE (backend->fragSize, 176 + align);
    if (align == 16)
    {
        EXPECT_EQ (backend->fragSize, 192); // Mesa's llvmpipe
    }
}

TEST_F (GL3BackendTest, IntegerAlignedRectangleIsExact)
{
    begin (0, 0, 0, 255);
    nanovg::beginPath (vg);
    nanovg::rect (vg, 10, 20, 100, 50);
    nanovg::fillColour (vg, nanovg::rgba (255, 0, 0, 255));
    nanovg::fill (vg);
    end();

    // Every pixel is compared. The rectangle's edges lie on pixel boundaries, so x 10..109 and y
    // 20..69 are fully covered and every other pixel keeps the clear colour.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const bool inside = x >= 10 && x < 110 && y >= 20 && y < 70;
            const Pixel expected = inside ? Pixel { 255, 0, 0, 255 } : Pixel { 0, 0, 0, 255 };
            ASSERT_EQ (at (x, y), expected) << x << "," << y;
        }
}

// The star's outer radius is 110 and its inner radius 45, centred at (128, 128). The 30-pixel
// square at 113..143 is marked as a hole, so its interior must stay transparent even though it
// lies inside the star's body.
TEST_F (GL3BackendTest, ConcaveStarWithAHoleLeavesTheHoleEmpty)
{
    begin();
    nanovg::beginPath (vg);
    star (vg, 128, 128, 110, 45);
    nanovg::rect (vg, 113, 113, 30, 30);
    nanovg::pathWinding (vg, nanovg::hole);
    nanovg::fillColour (vg, nanovg::rgba (0, 255, 0, 255));
    nanovg::fill (vg);
    end();

    const Pixel green { 0, 255, 0, 255 }, empty { 0, 0, 0, 0 };
    EXPECT_EQ (at (128, 128), empty) << "hole";
    EXPECT_EQ (at (120, 120), empty) << "hole";
    // The top arm reaches up to y = 128 - 110 = 18, so (128, 30) lies inside it.
    EXPECT_EQ (at (128, 30), green) << "top arm";
    EXPECT_EQ (at (128, 105), green) << "body above the hole";
    EXPECT_EQ (at (60, 60), empty) << "between two arms (concave part)";
    EXPECT_EQ (at (128, 220), empty) << "between the lower arms";
    EXPECT_EQ (at (5, 5), empty);
}

// A translucent stroke is counted through the stencil so that where it crosses itself each pixel
// is covered once; an opaque one is drawn in one pass, where covering twice changes nothing.
TEST_F (GL3BackendTest, SelfOverlappingStrokeCoversEachPixelOnce)
{
    // Alpha 128 exercises the stencil-counted stroke and alpha 255 the single-pass one; both must
    // produce the same single coverage at a crossing.
    for (const int alpha : { 128, 255 })
    {
        SCOPED_TRACE (alpha);
        begin();
        nanovg::beginPath (vg);
        nanovg::moveTo (vg, 30, 30);
        nanovg::lineTo (vg, 220, 220);
        nanovg::lineTo (vg, 220, 30);
        nanovg::lineTo (vg, 30, 220);
        nanovg::strokeColour (vg, nanovg::rgba (0, 0, 255, (unsigned char) alpha));
        nanovg::strokeWidth (vg, 12);
        nanovg::stroke (vg);
        // Calls are inspected before end(), because the flush in endFrame empties the call list.
        ASSERT_EQ (backend->calls.size(), 1u);
        EXPECT_EQ (backend->calls[0].stencilStroke, alpha < 255 ? 1 : 0);
        end();

        // (60, 60) lies on the first diagonal only. Its value is the reference for one coverage,
        // compared with (125, 125), where the two diagonals cross, and (220, 125), on the vertical
        // segment.
        const Pixel single = at (60, 60);
        EXPECT_NEAR (single.a, alpha, 1);
        // The colour is premultiplied: full blue at alpha 128 is stored as about 128 in the blue
        // channel.
        EXPECT_NEAR (single.b, alpha, 1) << "premultiplied blue";
        EXPECT_EQ (at (125, 125), single) << "where the stroke crosses itself";
        EXPECT_EQ (at (220, 125), single);
    }
}

// The gradient runs from black at x = 0 to white at x = 256 across the whole frame. The value is
// sampled at each pixel centre; for example, x = 120 expects 255 * 120.5 / 256, about 120.0.
TEST_F (GL3BackendTest, LinearGradientFollowsItsAxis)
{
    begin (0, 0, 0, 255);
    nanovg::beginPath (vg);
    nanovg::rect (vg, 0, 0, side, side);
    nanovg::fillPaint (vg, nanovg::linearGradient (vg, 0, 0, side, 0, nanovg::rgba (0, 0, 0, 255), nanovg::rgba (255, 255, 255, 255)));
    nanovg::fill (vg);
    end();

    for (int x = 0; x < side; x += 15)
    {
        const double expected = 255.0 * ((double) x + 0.5) / side;
        for (int y : { 3, 128, 250 })
        {
            const Pixel p = at (x, y);
            EXPECT_NEAR (p.r, expected, 2.0) << x << "," << y;
            EXPECT_EQ (p.r, p.g);
            EXPECT_EQ (p.g, p.b);
            EXPECT_EQ (p.a, 255);
        }
    }
}

// The 4 x 4 image is stretched over 64 x 64 pixels, so each texel covers a 16 x 16 block. Nearest
// filtering keeps block borders unblended, which lets every pixel be compared exactly.
TEST_F (GL3BackendTest, NearestImagePatternIsExactAndFlipYInvertsIt)
{
    // 4 x 4 opaque texels, each a distinct colour.
    std::vector<std::uint8_t> texels;
    // Each texel gets its own colour: the blue channel (tx * 4 + ty) * 15 alone already differs
    // for all 16 texels.
    auto texel = [] (int tx, int ty) {
        return Pixel { 40 + tx * 60, 30 + ty * 70, (tx * 4 + ty) * 15, 255 };
    };
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx)
        {
            const Pixel p = texel (tx, ty);
            texels.insert (texels.end(), { (std::uint8_t) p.r, (std::uint8_t) p.g, (std::uint8_t) p.b, 255 });
        }

    for (const bool flip : { false, true })
    {
        SCOPED_TRACE (flip ? "flip Y" : "upright");
        // A new image is made on each pass, with or without the flip flag, and deleted after
        // drawing, so the two passes do not share a texture.
        const int image = nanovg::createImageRGBA (vg, 4, 4, nanovg::imageNearest | (flip ? nanovg::imageFlipY : 0),
            texels.data());
        ASSERT_NE (image, 0);
        begin();
        nanovg::beginPath (vg);
        nanovg::rect (vg, 32, 64, 64, 64);
        nanovg::fillPaint (vg, nanovg::imagePattern (vg, 32, 64, 64, 64, 0, image, 1.0f));
        nanovg::fill (vg);
        end();
        nanovg::deleteImage (vg, image);

        for (int y = 64; y < 128; ++y)
            for (int x = 32; x < 96; ++x)
            {
                // The texel under a pixel is its offset inside the pattern divided by 16. With
                // flipping, rows are read bottom-up, so ty becomes 3 - ty.
                const int tx = (x - 32) / 16, ty = (y - 64) / 16;
                ASSERT_EQ (at (x, y), texel (tx, flip ? 3 - ty : ty)) << x << "," << y;
            }
        // The pixels just left of and just right of the drawn area must stay clear.
        EXPECT_EQ (at (31, 64), (Pixel { 0, 0, 0, 0 }));
        EXPECT_EQ (at (96, 127), (Pixel { 0, 0, 0, 0 }));
    }
}

TEST_F (GL3BackendTest, ScissorClipsToItsRectangle)
{
    begin();
    // The scissor covers x 50..89 and y 60..89. The four probes are its top-left and bottom-right
    // pixels and the pixels just outside its left and bottom edges.
    nanovg::intersectScissor (vg, 50, 60, 40, 30);
    nanovg::beginPath (vg);
    nanovg::rect (vg, 0, 0, side, side);
    nanovg::fillColour (vg, nanovg::rgba (255, 255, 255, 255));
    nanovg::fill (vg);
    end();
    EXPECT_EQ (at (50, 60), (Pixel { 255, 255, 255, 255 }));
    EXPECT_EQ (at (89, 89), (Pixel { 255, 255, 255, 255 }));
    EXPECT_EQ (at (49, 70), (Pixel { 0, 0, 0, 0 }));
    EXPECT_EQ (at (70, 90), (Pixel { 0, 0, 0, 0 }));
}

TEST_F (GL3BackendTest, TextIsDrawnFromTheAtlas)
{
    const auto font = hw::robotoRegularFont();
    ASSERT_EQ (nanovg::createFontMem (vg, "roboto", const_cast<unsigned char*> (font.data), font.size, 0), 0);
    begin();
    nanovg::fontSize (vg, 40);
    nanovg::fillColour (vg, nanovg::rgba (255, 255, 255, 255));
    // At size 40 the baseline is at y = 100; the ink search spans rows 60..109, from the pen start
    // to the returned advance.
    const float endX = nanovg::text (vg, 20, 100, "Hushwave", nullptr);
    end();
    EXPECT_GT (endX, 150);
    int ink = 0;
    for (int y = 60; y < 110; ++y)
        for (int x = 20; x < (int) endX; ++x)
            ink += at (x, y).a > 128 ? 1 : 0;
    // More than 500 strongly covered pixels shows glyphs were actually sampled from the atlas
    // texture, not just quads of zero alpha.
    EXPECT_GT (ink, 500);
    for (int x = 0; x < side; ++x)
        EXPECT_EQ (at (x, 150).a, 0) << "nothing below the descenders";
}

// The x offset of 10.5 keeps these rectangles off whole pixels, so they are not turned into a
// clear and the fill paths are exercised.
TEST_F (GL3BackendTest, SingleConvexPathSkipsTheStencilAndTwoPathsUseIt)
{
    begin();
    nanovg::beginPath (vg);
    nanovg::rect (vg, 10.5f, 10, 20, 20);
    nanovg::fill (vg);
    ASSERT_EQ (backend->calls.size(), 1u);
    EXPECT_EQ (backend->calls[0].type, nanovg::callConvexFill);
    // A convex fill needs one uniform record.
    EXPECT_EQ (backend->nuniforms, 1);

    nanovg::beginPath (vg);
    nanovg::rect (vg, 10.5f, 10, 20, 20);
    nanovg::rect (vg, 50.5f, 10, 20, 20);
    nanovg::fill (vg);
    ASSERT_EQ (backend->calls.size(), 2u);
    EXPECT_EQ (backend->calls[1].type, nanovg::callFill);
    EXPECT_EQ (backend->calls[1].triangleCount, 2 * 2 * 6) << "a trapezoid (two triangles) for each edge that is not vertical";
    // The two-path fill adds two more records, so nuniforms is 3. Its first record starts right
    // after the convex call's one record, hence an offset of one stride.
    EXPECT_EQ (backend->nuniforms, 3);
    EXPECT_EQ (backend->calls[1].uniformOffset, backend->fragSize);
    end();
    // After the flush both the call list and the uniform count are reset to zero for the next
    // frame.
    EXPECT_TRUE (backend->calls.empty());
    EXPECT_EQ (backend->nuniforms, 0);
    EXPECT_EQ (at (20, 20), (Pixel { 255, 255, 255, 255 }));
    EXPECT_EQ (at (60, 20), (Pixel { 255, 255, 255, 255 }));
}

// The fractional vertices put edges across pixels, where an antialiased fill would leave partial
// alpha.
TEST_F (GL3BackendNoAATest, FillWithoutAntialiasingDrawsNoFringes)
{
    begin();
    nanovg::beginPath (vg);
    nanovg::moveTo (vg, 10.3f, 10.3f);
    nanovg::lineTo (vg, 200.6f, 30.2f);
    nanovg::lineTo (vg, 60.1f, 190.7f);
    nanovg::closePath (vg);
    nanovg::fill (vg);
    ASSERT_EQ (backend->paths.size(), 1u);
    // A stroke count of 0 means no fringe strips were built for the path.
    EXPECT_EQ (backend->paths[0].strokeCount, 0);
    end();
    // Without fringes every pixel is either fully covered or untouched.
    for (int i = 0; i < side * side; ++i)
        ASSERT_TRUE (pixels[(size_t) i * 4 + 3] == 0 || pixels[(size_t) i * 4 + 3] == 255) << i;
}

// A spectrum-like area: a jagged curve with a few steps back, closed down to the bottom. Without
// antialiasing every pixel whose centre has a nonzero winding number is filled, every other one
// left alone (centres within a hair of an edge may go either way).
TEST_F (GL3BackendNoAATest, ConcaveAreaUnderAJaggedCurveFillsExactlyItsOutline)
{
    // The outline starts at the bottom left, (8, 240). The fixed seed makes the same jagged
    // outline on every run.
    std::vector<juce::Point<float>> outline { { 8.0f, 240.0f } };
    juce::Random random (11);
    // x advances by 1 to 4 pixels per point. About one point in ten adds a point 2.5 to the left,
    // so the outline doubles back and overlaps itself.
    for (float x = 8.0f; x < 248.0f; x += 1.0f + 3.0f * random.nextFloat())
    {
        outline.push_back ({ x, 40.0f + 180.0f * random.nextFloat() });
        if (random.nextInt (10) == 0)
            outline.push_back ({ x - 2.5f, 60.0f + 150.0f * random.nextFloat() }); // a step back
    }
    // Dropping from the last point straight to y = 240 closes the area down to the bottom.
    outline.push_back ({ outline.back().x, 240.0f });

    begin();
    nanovg::beginPath (vg);
    nanovg::moveTo (vg, outline[0].x, outline[0].y);
    for (size_t i = 1; i < outline.size(); ++i)
        nanovg::lineTo (vg, outline[i].x, outline[i].y);
    nanovg::closePath (vg);
    nanovg::fillColour (vg, nanovg::rgba (0, 255, 0, 255));
    nanovg::fill (vg);
    ASSERT_EQ (backend->calls.size(), 1u);
    // Although it is a single path, the outline is concave, so the stencil fill is expected rather
    // than the convex one.
    EXPECT_EQ (backend->calls[0].type, nanovg::callFill);
    end();

    int checked = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Every pixel centre is tested against the outline in the same user coordinates the
            // fill used.
            const juce::Point<float> centre ((float) x + 0.5f, (float) y + 0.5f);
            int winding = 0;
            auto onEdge = false;
            for (size_t i = 0; i < outline.size(); ++i)
            {
                const auto a = outline[i], b = outline[(i + 1) % outline.size()];
                juce::Point<float> nearest;
                // Centres within 0.01 of any edge are flagged and skipped, because the rasteriser
                // may round them either way.
                onEdge = onEdge || juce::Line<float> (a, b).getDistanceFromPoint (centre, nearest) < 0.01f;
                // `side_` is the cross product telling on which side of edge a->b the centre lies.
                // An edge crossing the centre's row upward with the centre on its positive side
                // adds one, and a downward crossing with the centre on the negative side subtracts
                // one.
                const auto side_ = (b.x - a.x) * (centre.y - a.y) - (centre.x - a.x) * (b.y - a.y);
                if (a.y <= centre.y && b.y > centre.y && side_ > 0.0f)
                    ++winding;
                else if (a.y > centre.y && b.y <= centre.y && side_ < 0.0f)
                    --winding;
            }
            if (onEdge)
                continue;
            ++checked;
            const Pixel expected = winding != 0 ? Pixel { 0, 255, 0, 255 } : Pixel { 0, 0, 0, 0 };
            ASSERT_EQ (at (x, y), expected) << x << "," << y << " winding " << winding;
        }
    // At least 90% of pixels must be checked, so the skipping near edges cannot hide a mostly
    // untested frame.
    EXPECT_GT (checked, side * side * 9 / 10);
}

// Each case describes one rectangle fill and whether the back end is expected to turn it into a
// clear.
struct ClearCase
{
    const char* name;
    float x, y, w, h; // the rectangle
    unsigned char alpha;
    // The scissor's width is the only field checked for "none": any negative width skips
    // intersectScissor.
    float scissor[4]; // x, y, w, h; w < 0 for none
    bool cleared; // drawn by a clear
};

class GL3BackendRectangleTest : public GL3BackendTest,
                                public ::testing::WithParamInterface<ClearCase>
{
};

// An opaque solid rectangle on whole pixels (within a scissor on whole pixels) becomes a clear of
// exactly the pixels it covers; anything else keeps its antialiased, blended fill.
INSTANTIATE_TEST_SUITE_P (Rectangles, GL3BackendRectangleTest,
    ::testing::Values (ClearCase { "OpaqueOnWholePixels", 10, 20, 100, 50, 255, { 0, 0, -1, 0 }, true },
        ClearCase { "FractionalEdge", 10.5f, 20, 100, 50, 255, { 0, 0, -1, 0 }, false },
        ClearCase { "Translucent", 10, 20, 100, 50, 128, { 0, 0, -1, 0 }, false },
        ClearCase { "InsideWholePixelScissor", 10, 20, 100, 50, 255, { 30, 0, 200, 40 }, true },
        ClearCase { "InsideFractionalScissor", 10, 20, 100, 50, 255, { 30.25f, 0, 200, 40 }, false },
        ClearCase { "PartlyOutsideTheView", -20, 200, 100, 100, 255, { 0, 0, -1, 0 }, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The frame is cleared to opaque blue and the rectangle is red, so cleared pixels and untouched
// pixels differ in every colour channel.
TEST_P (GL3BackendRectangleTest, OpaqueRectangleOnWholePixelsIsAnExactClear)
{
    const auto& param = GetParam();
    begin (0, 0, 255, 255);
    if (param.scissor[2] >= 0.0f)
        nanovg::intersectScissor (vg, param.scissor[0], param.scissor[1], param.scissor[2], param.scissor[3]);
    nanovg::beginPath (vg);
    nanovg::rect (vg, param.x, param.y, param.w, param.h);
    nanovg::fillColour (vg, nanovg::rgba (255, 0, 0, param.alpha));
    nanovg::fill (vg);
    ASSERT_EQ (backend->calls.size(), 1u);
    // The call type is read before end(), while the call list still holds the single recorded
    // call.
    EXPECT_EQ (backend->calls[0].type == nanovg::callClear, param.cleared);
    end();

    if (! param.cleared)
    {
        // (60, 30) lies inside the rectangle, and inside the scissor where there is one, in every
        // case that is not cleared. Red above 100 over the blue background shows it was drawn,
        // translucent or not.
        EXPECT_EQ (at (60, 30).a, 255);
        EXPECT_GT (at (60, 30).r, 100) << "drawn";
        return;
    }
    // The expected cleared area is the rectangle cut by the scissor. For the case partly outside
    // the view, the loop below only visits pixels inside the frame, so only x 0..79 and y 200..255
    // are expected red.
    auto area = juce::Rectangle<float> (param.x, param.y, param.w, param.h);
    if (param.scissor[2] >= 0.0f)
        area = area.getIntersection ({ param.scissor[0], param.scissor[1], param.scissor[2], param.scissor[3] });
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Pixel centres decide membership; with whole-pixel edges no centre is on an edge.
            const Pixel expected = area.contains ((float) x + 0.5f, (float) y + 0.5f) ? Pixel { 255, 0, 0, 255 }
                                                                                      : Pixel { 0, 0, 255, 255 };
            ASSERT_EQ (at (x, y), expected) << x << "," << y;
        }
}

// Each pass shades with a variant of the shader that has only what the pass needs (a paint, a
// fading scissor, the fringe's coverage): a scene of every kind of paint and pass looks the same
// as it does with the one shader of any paint doing every pass.
TEST_F (GL3BackendTest, ShaderVariantsDrawWhatTheShaderOfAnyPaintDraws)
{
    const auto font = hw::robotoRegularFont();
    ASSERT_EQ (nanovg::createFontMem (vg, "roboto", const_cast<unsigned char*> (font.data), font.size, 0), 0);
    std::vector<std::uint8_t> texels;
    // Alphas run from 128 to 248, so the image pattern is translucent and blends with what lies
    // beneath it.
    for (int i = 0; i < 16; ++i)
        texels.insert (texels.end(), { (std::uint8_t) (i * 16), (std::uint8_t) (255 - i * 16), 90, (std::uint8_t) (128 + i * 8) });
    const int image = nanovg::createImageRGBA (vg, 4, 4, 0, texels.data());
    ASSERT_NE (image, 0);

    // The scene is a lambda so it can be drawn twice, unchanged, once per shader mode; each run
    // returns its own copy of the read-back pixels.
    const auto scene = [&] {
        begin (20, 30, 40, 255);
        nanovg::save (vg);
        // save and restore around the scene reset both scissors and paint state, so the second run
        // starts exactly like the first.
        nanovg::intersectScissor (vg, 4, 4, 248, 248); // on whole pixels
        // The area under a jagged curve, with a linear gradient.
        const auto curve = [&] {
            for (int x = 10; x <= 246; x += 3)
                nanovg::lineTo (vg, (float) x, 120.0f + 40.0f * std::sin ((float) x * 0.37f) + (float) (x % 7) * 3.0f);
        };
        nanovg::beginPath (vg);
        nanovg::moveTo (vg, 10, 240);
        curve();
        nanovg::lineTo (vg, 246, 240);
        nanovg::closePath (vg);
        nanovg::fillPaint (vg, nanovg::linearGradient (vg, 128, 40, 128, 250, nanovg::rgba (62, 130, 166, 191), nanovg::rgba (62, 130, 166, 0)));
        nanovg::fill (vg);
        // Its line, opaque, and a translucent one across it (counted once through the stencil).
        nanovg::beginPath (vg);
        nanovg::moveTo (vg, 10, 120);
        curve();
        nanovg::strokeColour (vg, nanovg::rgba (255, 204, 2, 255));
        nanovg::strokeWidth (vg, 2);
        nanovg::stroke (vg);
        nanovg::beginPath (vg);
        nanovg::moveTo (vg, 20, 20);
        nanovg::lineTo (vg, 230, 200);
        nanovg::lineTo (vg, 230, 30);
        nanovg::lineTo (vg, 30, 200);
        nanovg::strokeColour (vg, nanovg::rgba (200, 40, 90, 140));
        nanovg::strokeWidth (vg, 5);
        nanovg::stroke (vg);
        // The same crossing path is stroked a second time, now at width 0.4.
        nanovg::strokeWidth (vg, 0.4f); // a hairline
        nanovg::stroke (vg);
        // Convex fills: a solid colour with fractional edges, a rounded box gradient, an image.
        nanovg::beginPath (vg);
        nanovg::rect (vg, 12.3f, 14.6f, 60.2f, 30.7f);
        nanovg::fillColour (vg, nanovg::rgba (10, 220, 120, 200));
        nanovg::fill (vg);
        nanovg::beginPath (vg);
        nanovg::rect (vg, 150, 10, 80, 60);
        nanovg::fillPaint (vg, nanovg::boxGradient (vg, 160, 20, 60, 40, 8, 12, nanovg::rgba (255, 255, 255, 255), nanovg::rgba (0, 0, 80, 128)));
        nanovg::fill (vg);
        nanovg::beginPath (vg);
        nanovg::rect (vg, 90.5f, 60.5f, 40, 40);
        nanovg::fillPaint (vg, nanovg::imagePattern (vg, 90, 60, 16, 16, 0.3f, image, 0.8f));
        nanovg::fill (vg);
        // Under a scissor that does not lie on whole pixels, and text.
        nanovg::intersectScissor (vg, 40.5f, 150.25f, 120, 60);
        nanovg::beginPath (vg);
        nanovg::rect (vg, 0, 0, side, side);
        nanovg::fillPaint (vg, nanovg::radialGradient (vg, 100, 180, 5, 60, nanovg::rgba (255, 0, 0, 160), nanovg::rgba (0, 255, 0, 60)));
        nanovg::fill (vg);
        nanovg::fontSize (vg, 24);
        nanovg::fillColour (vg, nanovg::rgba (255, 255, 255, 230));
        nanovg::text (vg, 44, 190, "Hushwave", nullptr);
        nanovg::restore (vg);
        end();
        return pixels;
    };

    // The scene is drawn with variants first, then shaderVariants is turned off on the back end
    // and the same scene is drawn again.
    const auto withVariants = scene();
    backend->shaderVariants = false;
    const auto reference = scene();
    nanovg::deleteImage (vg, image);

    // A linear gradient's position is interpolated from its vertices rather than worked out at
    // each pixel (the same affine function): a colour right on a rounding boundary may round the
    // other way, nothing more.
    int different = 0, largest = 0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const int difference = std::abs ((int) withVariants[i] - (int) reference[i]);
        different += difference != 0 ? 1 : 0;
        largest = std::max (largest, difference);
    }
    EXPECT_LE (largest, 1);
    // For a 256 x 256 RGBA frame this allows at most 262 of 262144 channels to differ.
    EXPECT_LE (different, (int) reference.size() / 1000) << "channels differing, by at most " << largest;
}

TEST_F (GL3BackendTest, UnknownBlendFactorFallsBackToSourceOver)
{
    // Both gradient colours are equal, so the paint is a solid red drawn through the gradient
    // path.
    nanovg::Paint paint = nanovg::linearGradient (vg, 0, 0, 1, 0, nanovg::rgba (255, 0, 0, 255),
        nanovg::rgba (255, 0, 0, 255));
    nanovg::Scissor scissor {};
    scissor.extent[0] = scissor.extent[1] = -1;
    const nanovg::Vertex tri[3] = { { 0, 0, 0, 0 }, { 10, 0, 0, 0 }, { 0, 10, 0, 0 } };
    nanovg::beginFrame (vg, side, side, 1);
    // The destination RGB factor 3 is not one of the named blend factors, so the back end must
    // choose a fallback for the whole operation.
    const nanovg::CompositeOperation odd { nanovg::blendOne, 3, nanovg::blendOne, nanovg::blendZero };
    const nanovg::CompositeOperation additive { nanovg::blendOne, nanovg::blendOne, nanovg::blendOne, nanovg::blendOne };
    // renderTriangles is called directly through the back end's function table, bypassing the path
    // code, with one call for each blend mode.
    vg->params.renderTriangles (vg->params.userPtr, &paint, odd, &scissor, tri, 3, 1);
    vg->params.renderTriangles (vg->params.userPtr, &paint, additive, &scissor, tri, 3, 1);
    ASSERT_EQ (backend->calls.size(), 2u);
    const auto& b = backend->calls[0].blend;
    // All four factors fall back to premultiplied source-over (ONE, ONE_MINUS_SRC_ALPHA), not just
    // the unknown one.
    EXPECT_EQ (b.srcRGB, (unsigned) GL_ONE);
    EXPECT_EQ (b.dstRGB, (unsigned) GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ (b.srcAlpha, (unsigned) GL_ONE);
    EXPECT_EQ (b.dstAlpha, (unsigned) GL_ONE_MINUS_SRC_ALPHA);
    // The valid additive mode is passed through unchanged: its destination factor stays GL_ONE.
    EXPECT_EQ (backend->calls[1].blend.dstRGB, (unsigned) GL_ONE);
    // cancelFrame drops the recorded calls without drawing them.
    nanovg::cancelFrame (vg);
    EXPECT_TRUE (backend->calls.empty());
}

TEST_F (GL3BackendTest, TextureIdsAreNeverReusedButRecordsAre)
{
    auto& p = vg->params;
    // The current record count is taken first, because the context already holds textures of its
    // own.
    const auto records = backend->textures.size();
    const int a = p.renderCreateTexture (p.userPtr, nanovg::textureRGBA, 8, 8, 0, nullptr);
    ASSERT_NE (a, 0);
    EXPECT_EQ (backend->textures.size(), records + 1);
    EXPECT_EQ (p.renderDeleteTexture (p.userPtr, a), 1);
    // A second delete of the same id fails and returns 0.
    EXPECT_EQ (p.renderDeleteTexture (p.userPtr, a), 0) << "already gone";
    const int b = p.renderCreateTexture (p.userPtr, nanovg::textureAlpha, 16, 4, 0, nullptr);
    // The new id is larger than the deleted one, so a stale id can never refer to a later texture,
    // even though the freed record slot is reused.
    EXPECT_GT (b, a);
    EXPECT_EQ (backend->textures.size(), records + 1) << "the freed record is reused";
    int w = 0, h = 0;
    EXPECT_EQ (p.renderGetTextureSize (p.userPtr, b, &w, &h), 1);
    EXPECT_EQ (w, 16);
    EXPECT_EQ (h, 4);
    // Queries and updates on the deleted id fail with 0 rather than acting on the record's new
    // occupant.
    EXPECT_EQ (p.renderGetTextureSize (p.userPtr, a, &w, &h), 0);
    EXPECT_EQ (p.renderUpdateTexture (p.userPtr, a, 0, 0, 1, 1, nullptr), 0);
    // A zero width, a negative height and an unknown texture type are each refused with 0 and
    // raise no OpenGL error.
    for (const auto& bad : { std::vector<int> { nanovg::textureRGBA, 0, 4 }, { nanovg::textureAlpha, 4, -1 }, { 7, 4, 4 } })
        EXPECT_EQ (p.renderCreateTexture (p.userPtr, bad[0], bad[1], bad[2], 0, nullptr), 0);
    EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
}

TEST_F (GL3BackendTest, FlushWithoutCallsDrawsNothing)
{
    // With no calls the flush must leave the clear colour, including its alpha of 40, untouched.
    begin (10, 20, 30, 40);
    end();
    EXPECT_EQ (at (100, 100), (Pixel { 10, 20, 30, 40 }));
}

TEST (GL3BackendLifetime, HundredCreateDeleteCyclesLeaveNoOpenGLObjects)
{
    OffscreenGL gl (side, side);
    if (! gl.isValid())
        GTEST_SKIP() << gl.error();
    // Live objects are counted by scanning the first 2000 object names of each kind before and
    // after the cycles.
    constexpr unsigned scanNames = 2000;
    const auto before = OffscreenGL::countLiveObjects (scanNames);
    const auto font = hw::robotoRegularFont();
    std::vector<std::uint8_t> rgba (16 * 16 * 4, 200);

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        // Each cycle makes a context, a font, an image and draws fill, stroke and text, so every
        // kind of object the back end creates is made and released.
        nanovg::Context* vg = nanovg::createGL3 (nanovg::antialias | nanovg::stencilStrokes);
        ASSERT_NE (vg, nullptr);
        nanovg::createFontMem (vg, "roboto", const_cast<unsigned char*> (font.data), font.size, 0);
        const int image = nanovg::createImageRGBA (vg, 16, 16, 0, rgba.data());
        nanovg::beginFrame (vg, side, side, 1);
        nanovg::beginPath (vg);
        nanovg::rect (vg, 1, 1, 50, 50);
        nanovg::fillPaint (vg, nanovg::imagePattern (vg, 0, 0, 16, 16, 0, image, 1));
        nanovg::fill (vg);
        nanovg::stroke (vg);
        nanovg::text (vg, 10, 40, "cycle", nullptr);
        nanovg::endFrame (vg);
        // Even cycles delete the image explicitly and odd ones leave it to deleteInternal, so both
        // ways of releasing it are covered.
        if (cycle % 2 == 0)
            nanovg::deleteImage (vg, image); // the other half is released with the context
        nanovg::deleteInternal (vg);
        ASSERT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    }

    const auto after = OffscreenGL::countLiveObjects (scanNames);
    EXPECT_EQ (after.textures, before.textures);
    EXPECT_EQ (after.buffers, before.buffers);
    EXPECT_EQ (after.programs, before.programs);
    EXPECT_EQ (after.shaders, before.shaders);
    // Equal counts show that 100 cycles left no texture, buffer, program, shader or vertex array
    // behind.
    EXPECT_EQ (after.vertexArrays, before.vertexArrays);
}

TEST (GL3BackendScreenshot, TextAtSeveralSizesAndShapes)
{
    constexpr int w = 640, h = 400;
    OffscreenGL gl (w, h);
    if (! gl.isValid())
        GTEST_SKIP() << gl.error();
    nanovg::Context* vg = nanovg::createGL3 (nanovg::antialias | nanovg::stencilStrokes);
    ASSERT_NE (vg, nullptr);
    const auto font = hw::robotoRegularFont();
    ASSERT_EQ (nanovg::createFontMem (vg, "roboto", const_cast<unsigned char*> (font.data), font.size, 0), 0);

    gl.clear (0x22, 0x26, 0x2e, 255);
    nanovg::beginFrame (vg, w, h, 1);

    nanovg::fillColour (vg, nanovg::rgba (235, 235, 235, 255));
    float y = 20;
    // Each line's baseline moves down by 1.1 times its size; after the six sizes y is 20 + 168.3 =
    // 188.3.
    for (float size : { 9.0f, 12.0f, 16.0f, 24.0f, 36.0f, 56.0f })
    {
        y += size * 1.1f;
        nanovg::fontSize (vg, size);
        nanovg::text (vg, 12, y, "Hushwave AV To 0.5 dB -12", nullptr);
    }
    nanovg::fontSize (vg, 20);
    nanovg::textAlign (vg, nanovg::alignRight | nanovg::alignTop);
    nanovg::fillColour (vg, nanovg::rgba (255, 200, 60, 255));
    // Right and top alignment anchors the text's top-right corner 12 pixels inside the frame's
    // top-right corner.
    nanovg::text (vg, w - 12, 12, "right, top", nullptr);
    // The default alignment is restored so later text calls are not affected.
    nanovg::textAlign (vg, nanovg::alignLeft | nanovg::alignBaseline);

    // Filled shapes: gradient rectangle, star with a hole, circle-ish polygon.
    nanovg::beginPath (vg);
    nanovg::rect (vg, 20, 270, 180, 110);
    nanovg::fillPaint (vg, nanovg::linearGradient (vg, 20, 270, 200, 380, nanovg::rgba (40, 120, 255, 255), nanovg::rgba (20, 220, 140, 255)));
    nanovg::fill (vg);

    nanovg::beginPath (vg);
    star (vg, 300, 325, 60, 25);
    nanovg::rect (vg, 290, 315, 20, 20);
    nanovg::pathWinding (vg, nanovg::hole);
    nanovg::fillColour (vg, nanovg::rgba (230, 80, 80, 255));
    nanovg::fill (vg);

    // Strokes: a self-crossing translucent line and a curve.
    nanovg::beginPath (vg);
    nanovg::moveTo (vg, 390, 280);
    nanovg::lineTo (vg, 480, 380);
    nanovg::lineTo (vg, 480, 280);
    nanovg::lineTo (vg, 390, 380);
    nanovg::strokeColour (vg, nanovg::rgba (255, 255, 255, 128));
    nanovg::strokeWidth (vg, 8);
    nanovg::stroke (vg);

    nanovg::beginPath (vg);
    nanovg::moveTo (vg, 500, 380);
    nanovg::bezierTo (vg, 520, 250, 600, 400, 620, 270);
    nanovg::strokeColour (vg, nanovg::rgba (255, 200, 60, 255));
    nanovg::strokeWidth (vg, 3);
    nanovg::stroke (vg);

    nanovg::endFrame (vg);
    EXPECT_EQ (glGetError(), (GLenum) GL_NO_ERROR);
    const auto rgba = gl.readRGBA();
    // The context is deleted after the read-back but before the file is written, so the PNG holds
    // the finished frame.
    nanovg::deleteInternal (vg);

    juce::Image image (juce::Image::ARGB, w, h, false);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
        {
            const auto* p = &rgba[(size_t) ((py * w + px) * 4)];
            // The background was cleared opaque and everything is drawn over it, so every pixel
            // has alpha 255 and premultiplication does not change the colours written.
            image.setPixelAt (px, py, juce::Colour (p[0], p[1], p[2], p[3]));
        }

    const char* env = std::getenv ("HW_TEST_OUTPUT_DIR");
    // The output directory comes from HW_TEST_OUTPUT_DIR when it is set and non-empty, otherwise
    // from the build-time default.
    const juce::File dir (env != nullptr && *env != 0 ? juce::String (env) : juce::String (HW_DEFAULT_TEST_OUTPUT_DIR));
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("gl3-text-and-shapes.png");
    // An old screenshot is deleted first, so the size check below cannot pass on a stale file.
    file.deleteFile();
    {
        // The stream lives in its own block so it is closed and flushed before the file size is
        // read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    EXPECT_GT (file.getSize(), 1000);
    std::printf ("screenshot: %s\n", file.getFullPathName().toRawUTF8());

    // The largest line has ink; a gap between lines has none.
    int ink = 0;
    // Row (int) y - 20 = 168 lies 20 pixels above the last baseline, inside the 56-pixel line. Its
    // red channel is over 128 only where the light text covers the dark background.
    for (int px = 12; px < 300; ++px)
        ink += rgba[(size_t) (((int) y - 20) * w + px) * 4] > 128 ? 1 : 0;
    EXPECT_GT (ink, 20);
}
