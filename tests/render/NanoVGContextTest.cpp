// Context, frames, state stack, transforms, paints, scissor and images of the
// vector engine, observed through a recording back end.

#include "NanoVGRecordingBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace nvgtest;

namespace
{
// Tolerance for values that should be exact up to float rounding.
constexpr float eps = 1.0e-4f;

// Compares only as many leading elements of t as are expected, so t must hold at least that many.
void expectTransform (const float* t, std::initializer_list<float> expected, float tol = eps)
{
    int i = 0;
    for (float e : expected)
    {
        EXPECT_NEAR (t[i], e, tol) << "element " << i;
        ++i;
    }
}

// The gradient parameter the back end shades with (0 = inner colour,
// 1 = outer colour) at a point of path space: signed distance to the paint's
// rounded box, spread over the feather.
float gradientAt (const nanovg::Paint& p, float x, float y)
{
    float inv[6];
    // Maps the point into paint space, where the paint's box is centred on the origin, so folding
    // by fabs below is valid.
    nanovg::transformInverse (inv, p.transform);
    float px, py;
    nanovg::transformPoint (&px, &py, inv, x, y);
    // Shrinking the half extent by the radius gives the inner box whose radius-wide offset forms
    // the rounded corners.
    const double ex = p.extent[0] - p.radius, ey = p.extent[1] - p.radius;
    const double gx = std::fabs ((double) px) - ex, gy = std::fabs ((double) py) - ey;
    const double outside = std::hypot (std::max (gx, 0.0), std::max (gy, 0.0));
    // Signed distance: inside, it is the larger negative axis gap; outside, the Euclidean gap; the
    // radius is then subtracted. For example, with extent (10, 5), radius 0 and point (12, 0): gx
    // 2, gy -5, outside 2, d 2.
    const double d = std::min (std::max (gx, gy), 0.0) + outside - p.radius;
    // d of -feather/2 maps to 0 and +feather/2 to 1; with feather 4 and d 0 the result is 0.5.
    return (float) std::clamp ((d + p.feather * 0.5) / p.feather, 0.0, 1.0);
}

bool hasEvent (const RecordingBackend& b, const std::string& e)
{
    // Events must match exactly, including any id embedded in the string.
    return std::find (b.events.begin(), b.events.end(), e) != b.events.end();
}
} // namespace

//==============================================================================
TEST (NanoVGContext, CreationMakesOneFontTextureAndDeletionReleasesTheBackEndLast)
{
    RecordingBackend backend;
    auto params = backend.params();
    nanovg::Context* ctx = nanovg::createInternal (&params);
    ASSERT_NE (ctx, nullptr);

    // Creation makes exactly one texture, a 512 by 512 font atlas that sits in slot zero and is
    // current.
    ASSERT_EQ (backend.textures.size(), 1u);
    EXPECT_EQ (backend.textures.begin()->second, std::make_pair (512, 512));
    EXPECT_EQ (ctx->fontImages[0], backend.textures.begin()->first);
    EXPECT_EQ (ctx->fontImageIndex, 0);
    EXPECT_EQ (ctx->stateCount, 1);
    // These are the values before any beginFrame; a later test shows that device pixel ratio 2
    // halves each of them.
    EXPECT_FLOAT_EQ (ctx->fringeWidth, 1.0f);
    EXPECT_FLOAT_EQ (ctx->tessTol, 0.25f);
    EXPECT_FLOAT_EQ (ctx->distTol, 0.01f);

    nanovg::deleteInternal (ctx);
    // Deleting the context frees every texture it owns, and the back end's delete is the last
    // event recorded.
    EXPECT_TRUE (backend.textures.empty());
    ASSERT_FALSE (backend.events.empty());
    EXPECT_EQ (backend.events.back(), "delete");

    nanovg::deleteInternal (nullptr); // ignored
}

TEST (NanoVGContext, FailedCreationReturnsNullAndReleasesEverything)
{
    struct Case
    {
        const char* name;
        int createResult;
        // Non-zero makes the recording back end refuse texture creation, so the font atlas cannot
        // be made.
        int failTextures;
    };
    const Case cases[] = {
        { "back end refuses", 0, 0 },
        { "font texture refused", 1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingBackend backend;
        backend.createResult = c.createResult;
        backend.failTextureCreation = c.failTextures;
        auto params = backend.params();
        EXPECT_EQ (nanovg::createInternal (&params), nullptr);
        // The back end is deleted even when creation fails, whichever step refused.
        EXPECT_TRUE (backend.deleted);
        EXPECT_TRUE (backend.textures.empty());
    }

    EXPECT_EQ (nanovg::createInternal (nullptr), nullptr);

    RecordingBackend incomplete;
    auto params = incomplete.params();
    // A missing render callback makes creation fail, and the back end is still deleted.
    params.renderFill = nullptr;
    EXPECT_EQ (nanovg::createInternal (&params), nullptr);
    EXPECT_TRUE (incomplete.deleted);
}

TEST (NanoVGContext, BeginFrameStartsFromDefaultsWhateverThePreviousFrameLeft)
{
    EngineFixture f;
    auto* ctx = f.ctx;
    // The three saves and the changed settings are deliberately left unrestored, to show that
    // beginFrame discards them.
    nanovg::save (ctx);
    nanovg::save (ctx);
    nanovg::save (ctx);
    nanovg::intersectScissor (ctx, 1, 2, 3, 4);
    nanovg::translate (ctx, 7, 8);
    nanovg::fillColour (ctx, nanovg::rgba (255, 0, 0, 255));
    nanovg::strokeWidth (ctx, 9);
    nanovg::lineCap (ctx, nanovg::round);
    nanovg::lineJoin (ctx, nanovg::bevel);
    nanovg::globalAlpha (ctx, 0.5f);
    nanovg::endFrame (ctx);

    nanovg::beginFrame (ctx, 100, 100, 2.0f);
    ASSERT_EQ (ctx->stateCount, 1);
    const nanovg::State* s = nanovg::getState (ctx);
    EXPECT_EQ (s->compositeOperation.srcColour, nanovg::blendOne);
    EXPECT_EQ (s->compositeOperation.dstColour, nanovg::blendOneMinusSrcAlpha);
    EXPECT_EQ (s->compositeOperation.srcAlpha, nanovg::blendOne);
    EXPECT_EQ (s->compositeOperation.dstAlpha, nanovg::blendOneMinusSrcAlpha);
    EXPECT_EQ (s->shapeAntiAlias, 1);
    EXPECT_FLOAT_EQ (s->fill.innerColour.r, 1.0f);
    EXPECT_FLOAT_EQ (s->fill.innerColour.g, 1.0f);
    EXPECT_FLOAT_EQ (s->fill.outerColour.a, 1.0f);
    EXPECT_FLOAT_EQ (s->fill.feather, 1.0f);
    EXPECT_FLOAT_EQ (s->stroke.innerColour.r, 0.0f);
    EXPECT_FLOAT_EQ (s->stroke.innerColour.a, 1.0f);
    EXPECT_FLOAT_EQ (s->strokeWidth, 1.0f);
    EXPECT_FLOAT_EQ (s->miterLimit, 10.0f);
    EXPECT_EQ (s->lineJoin, nanovg::miter);
    EXPECT_EQ (s->lineCap, nanovg::butt);
    EXPECT_FLOAT_EQ (s->alpha, 1.0f);
    expectTransform (s->transform, { 1, 0, 0, 1, 0, 0 });
    // A negative extent marks the absence of a scissor; the query test below relies on this.
    EXPECT_LT (s->scissor.extent[0], 0.0f);
    expectTransform (s->scissor.transform, { 0, 0, 0, 0, 0, 0 });
    EXPECT_FLOAT_EQ (s->fontSize, 16.0f);
    EXPECT_EQ (s->textAlign, nanovg::alignLeft | nanovg::alignBaseline);
    EXPECT_EQ (s->font, 0);

    // The device pixel ratio sets the tolerances and the fringe.
    EXPECT_FLOAT_EQ (ctx->fringeWidth, 0.5f);
    // Each value is its creation default divided by the ratio: 1 / 2, 0.25 / 2 and 0.01 / 2.
    EXPECT_FLOAT_EQ (ctx->tessTol, 0.125f);
    EXPECT_FLOAT_EQ (ctx->distTol, 0.005f);
}

TEST (NanoVGContext, SaveRestoreNestsThirtyTwoLevelsAndIgnoresMore)
{
    EngineFixture f;
    auto* ctx = f.ctx;
    // Level n sets width n and then saves, so state n + 1 starts as a copy holding width n; the
    // 31st save fills the stack at 32 states, and the 32nd save is refused.
    for (int level = 1; level <= 32; ++level)
    {
        nanovg::strokeWidth (ctx, (float) level);
        nanovg::save (ctx);
    }
    EXPECT_EQ (ctx->stateCount, 32);
    nanovg::strokeWidth (ctx, 100.0f); // overwrites level 32's state: its save was ignored
    nanovg::save (ctx);
    EXPECT_EQ (ctx->stateCount, 32);

    // Each restore pops back to the state its caller saved, 31 .. 1.
    for (int level = 31; level >= 1; --level)
    {
        nanovg::restore (ctx);
        EXPECT_FLOAT_EQ (nanovg::getState (ctx)->strokeWidth, (float) level);
    }
    EXPECT_EQ (ctx->stateCount, 1);
    // A restore with only the base state left is ignored and keeps width 1.
    nanovg::restore (ctx);
    EXPECT_EQ (ctx->stateCount, 1);
    EXPECT_FLOAT_EQ (nanovg::getState (ctx)->strokeWidth, 1.0f);
}

TEST (NanoVGContext, SettersWriteOneFieldUnclamped)
{
    EngineFixture f;
    auto* ctx = f.ctx;
    // Copied by value so the later comparison sees the state from before the setters ran.
    nanovg::State before = *nanovg::getState (ctx);
    nanovg::strokeWidth (ctx, -3.0f);
    nanovg::globalAlpha (ctx, 7.0f);
    // 99 names no cap, yet it is stored as given.
    nanovg::lineCap (ctx, 99);
    const nanovg::State* s = nanovg::getState (ctx);
    EXPECT_FLOAT_EQ (s->strokeWidth, -3.0f);
    EXPECT_FLOAT_EQ (s->alpha, 7.0f);
    EXPECT_EQ (s->lineCap, 99);
    // Byte comparison proves that the fill paint is untouched by unrelated setters.
    EXPECT_EQ (std::memcmp (&s->fill, &before.fill, sizeof (before.fill)), 0);
    EXPECT_EQ (s->lineJoin, before.lineJoin);
}

//==============================================================================
TEST (NanoVGTransform, InverseOfRegularTransformsComposesToIdentity)
{
    // The layout is a, b, c, d, e, f, with determinant a*d - b*c; for instance, the last case
    // gives 4 - 6 = -2.
    const float cases[][6] = {
        { 2, 0, 0, -3, 5, 7 },
        { 0.866f, 0.5f, -0.5f, 0.866f, -40, 12 },
        { 1e-3f, 0, 0, 2e-3f, 1, 1 }, // determinant 2e-6: just regular
        { 1, 2, 3, 4, 5, 6 },
    };
    for (const auto& t : cases)
    {
        float inv[6];
        ASSERT_EQ (nanovg::transformInverse (inv, t), 1);
        float product[6];
        std::memcpy (product, t, sizeof (product));
        nanovg::transformMultiply (product, inv); // t followed by its inverse
        // The looser tolerance absorbs rounding from values such as 0.866 and the small third
        // case.
        expectTransform (product, { 1, 0, 0, 1, 0, 0 }, 1e-3f);
    }
}

TEST (NanoVGTransform, NearlySingularTransformsInvertToIdentity)
{
    // With these cases, magnitudes of 9e-7 and below count as singular, while the 2e-6 case above
    // counts as regular.
    const float cases[][6] = {
        { 0, 0, 0, 0, 3, 4 },
        { 1e-3f, 0, 0, 5e-4f, 3, 4 }, // determinant 5e-7
        { 1e-3f, 0, 0, -9e-4f, 0, 0 }, // determinant -9e-7
        { 1, 2, 2, 4, 0, 0 }, // rank one
    };
    for (const auto& t : cases)
    {
        // Pre-filled with 9s, so the check proves that identity was written rather than the array
        // being left alone.
        float inv[6] = { 9, 9, 9, 9, 9, 9 };
        EXPECT_EQ (nanovg::transformInverse (inv, t), 0);
        // Zero tolerance: identity must be written exactly.
        expectTransform (inv, { 1, 0, 0, 1, 0, 0 }, 0.0f);
    }
}

TEST (NanoVGTransform, NewTransformMapsPointsFirst)
{
    EngineFixture f;
    nanovg::translate (f.ctx, 10, 0);
    nanovg::transform (f.ctx, 2, 0, 0, 2, 0, 0); // scale, then the earlier translation
    float x, y;
    nanovg::transformPoint (&x, &y, nanovg::getState (f.ctx)->transform, 1, 1);
    // (1, 1) is scaled to (2, 2) and then translated by 10 in x, giving (12, 2).
    EXPECT_FLOAT_EQ (x, 12.0f);
    EXPECT_FLOAT_EQ (y, 2.0f);
    EXPECT_FLOAT_EQ (nanovg::averageScale (nanovg::getState (f.ctx)->transform), 2.0f);
}

//==============================================================================
TEST (NanoVGPaint, LinearGradientRunsFromInnerAtStartToOuterAtEnd)
{
    // The lines cover vertical, horizontal, long diagonal and short diagonal directions, away from
    // the origin as well as at it.
    const float lines[][4] = { { 0, 0, 0, 10 }, { 0, 0, 10, 0 }, { 5, 5, -20, 35 }, { 100, 50, 103, 54 } };
    const auto inner = nanovg::rgba (255, 0, 0, 255);
    const auto outer = nanovg::rgba (0, 0, 255, 128);
    for (const auto& l : lines)
    {
        // A null context is accepted, so the paint is built without the current transform.
        const nanovg::Paint p = nanovg::linearGradient (nullptr, l[0], l[1], l[2], l[3], inner, outer);
        EXPECT_NEAR (gradientAt (p, l[0], l[1]), 0.0f, 0.02f);
        EXPECT_NEAR (gradientAt (p, l[2], l[3]), 1.0f, 0.02f);
        EXPECT_NEAR (gradientAt (p, (l[0] + l[2]) * 0.5f, (l[1] + l[3]) * 0.5f), 0.5f, 0.02f);
        // Constant across the line.
        const float nx = -(l[3] - l[1]), ny = l[2] - l[0];
        EXPECT_NEAR (gradientAt (p, l[0] + nx, l[1] + ny), 0.0f, 0.02f);
        EXPECT_FLOAT_EQ (p.innerColour.r, 1.0f);
        // Colours are stored as floats in 0..1, so alpha 128 becomes 128 / 255.
        EXPECT_FLOAT_EQ (p.outerColour.a, 128.0f / 255.0f);
        EXPECT_EQ (p.image, 0);
    }
}

TEST (NanoVGPaint, GradientEdgeCases)
{
    const auto c = nanovg::rgba (1, 2, 3, 4);
    // Start and end coincide; the expectations pin the box the paint falls back to, and its
    // feather stays 1.
    const nanovg::Paint same = nanovg::linearGradient (nullptr, 3, 4, 3, 4, c, c);
    expectTransform (same.transform, { 1, 0, 0, 1, 3, 4 - 100000.0f }, 0.01f);
    EXPECT_FLOAT_EQ (same.extent[0], 100000.0f);
    EXPECT_FLOAT_EQ (same.extent[1], 100000.0f);
    EXPECT_FLOAT_EQ (same.feather, 1.0f);

    // The inner radius exceeds the outer one, yet the feather still comes out as 1.
    const nanovg::Paint inverted = nanovg::radialGradient (nullptr, 0, 0, 20, 10, c, c);
    EXPECT_FLOAT_EQ (inverted.feather, 1.0f);
}

TEST (NanoVGPaint, RadialGradientRunsFromInnerToOuterRadius)
{
    const nanovg::Paint p = nanovg::radialGradient (nullptr, 50, 60, 10, 30, nanovg::rgba (0, 0, 0, 255),
        nanovg::rgba (255, 255, 255, 255));
    for (float angle : { 0.0f, 1.0f, 2.5f, 4.0f })
    {
        const float cx = std::cos (angle), sy = std::sin (angle);
        EXPECT_NEAR (gradientAt (p, 50 + 10 * cx, 60 + 10 * sy), 0.0f, 1e-3f);
        // Radius 20 lies halfway between the inner radius 10 and the outer 30, hence 0.5; the
        // loop's angles show the gradient is the same in every direction.
        EXPECT_NEAR (gradientAt (p, 50 + 20 * cx, 60 + 20 * sy), 0.5f, 1e-3f);
        EXPECT_NEAR (gradientAt (p, 50 + 30 * cx, 60 + 30 * sy), 1.0f, 1e-3f);
    }
    // The centre lies inside the inner radius, where the parameter clamps to 0.
    EXPECT_NEAR (gradientAt (p, 50, 60), 0.0f, 1e-6f);
}

TEST (NanoVGPaint, ImagePatternRotatesThenTranslates)
{
    const float halfPi = 1.5707964f;
    const nanovg::Paint p = nanovg::imagePattern (nullptr, 10, 20, 64, 32, halfPi, 7, 0.25f);
    float x, y;
    nanovg::transformPoint (&x, &y, p.transform, 1, 0); // paint x axis turns to +y
    // The paint's unit x vector rotates to (0, 1) and is then offset by the origin (10, 20),
    // giving (10, 21).
    EXPECT_NEAR (x, 10.0f, eps);
    EXPECT_NEAR (y, 21.0f, eps);
    EXPECT_FLOAT_EQ (p.extent[0], 64.0f);
    EXPECT_FLOAT_EQ (p.extent[1], 32.0f);
    EXPECT_EQ (p.image, 7);
    // The alpha argument lands in the inner colour's alpha.
    EXPECT_FLOAT_EQ (p.innerColour.a, 0.25f);
    EXPECT_FLOAT_EQ (p.outerColour.r, 1.0f);
}

TEST (NanoVGPaint, FillPaintFollowsTheCurrentTransformAndAlphaScalesDrawing)
{
    EngineFixture f;
    nanovg::translate (f.ctx, 30, -5);
    const nanovg::Paint p = nanovg::linearGradient (f.ctx, 0, 0, 0, 10, nanovg::rgba (0, 0, 0, 255),
        nanovg::rgba (0, 0, 0, 51));
    nanovg::fillPaint (f.ctx, p);
    const nanovg::Paint& stored = nanovg::getState (f.ctx)->fill;
    // The paint's own transform is followed by the current one; with a pure translation, the
    // offsets simply add.
    EXPECT_NEAR (stored.transform[4], p.transform[4] + 30, 0.01f);
    EXPECT_NEAR (stored.transform[5], p.transform[5] - 5, 0.01f);
    // The gradient start is where user (0, 0) lands.
    EXPECT_NEAR (gradientAt (stored, 30, -5), 0.0f, 0.02f);

    nanovg::globalAlpha (f.ctx, 0.5f);
    nanovg::beginPath (f.ctx);
    nanovg::rect (f.ctx, 0, 0, 10, 10);
    nanovg::fill (f.ctx);
    // Drawing multiplies both colour alphas by the global alpha: inner 1 * 0.5 = 0.5, and outer 51
    // / 255 = 0.2, times 0.5, gives 0.1.
    EXPECT_FLOAT_EQ (f.last().paint.innerColour.a, 0.5f);
    EXPECT_FLOAT_EQ (f.last().paint.outerColour.a, 0.1f);
    // The state's paint itself is not changed by drawing.
    EXPECT_FLOAT_EQ (nanovg::getState (f.ctx)->fill.innerColour.a, 1.0f);
}

//==============================================================================
TEST (NanoVGScissor, IntersectionsAndQueries)
{
    struct Case
    {
        const char* name;
        float translateX, translateY;
        std::vector<std::array<float, 4>> rects;
        std::array<float, 4> expected;
    };
    // Overlap: 0..100 cut by 50..150 in x and 60..160 in y leaves (50, 60, 50, 40). When disjoint
    // in x, the result keeps the second rectangle's x 20 with width 0, while y 5..15 against 0..10
    // leaves height 5.
    const Case cases[] = {
        { "first sets", 0, 0, { { 10, 20, 30, 40 } }, { 10, 20, 30, 40 } },
        { "translated query", 5, 5, { { 10, 20, 30, 40 } }, { 10, 20, 30, 40 } },
        { "overlap", 0, 0, { { 0, 0, 100, 100 }, { 50, 60, 100, 100 } }, { 50, 60, 50, 40 } },
        { "negative size is empty", 0, 0, { { 10, 20, -5, -6 } }, { 10, 20, 0, 0 } },
        { "disjoint in x", 0, 0, { { 0, 0, 10, 10 }, { 20, 5, 10, 10 } }, { 20, 5, 0, 5 } },
        { "disjoint in y", 0, 0, { { 0, 0, 10, 10 }, { 2, 30, 4, 4 } }, { 2, 30, 4, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFixture f;
        nanovg::translate (f.ctx, c.translateX, c.translateY);
        for (const auto& r : c.rects)
            nanovg::intersectScissor (f.ctx, r[0], r[1], r[2], r[3]);
        // Pre-filled with -1, so an output the query fails to write shows up as a mismatch.
        float x = -1, y = -1, w = -1, h = -1;
        nanovg::currentScissorRect (f.ctx, &x, &y, &w, &h);
        EXPECT_NEAR (x, c.expected[0], eps);
        EXPECT_NEAR (y, c.expected[1], eps);
        EXPECT_NEAR (w, c.expected[2], eps);
        EXPECT_NEAR (h, c.expected[3], eps);
    }
}

TEST (NanoVGScissor, QueryAfterTranslationAndWithoutScissor)
{
    EngineFixture f;
    float x = 1, y = 2, w = 3, h = 4;
    nanovg::currentScissorRect (f.ctx, &x, &y, &w, &h);
    // With no scissor set, the query leaves its outputs untouched.
    EXPECT_EQ (x, 1.0f);
    EXPECT_EQ (y, 2.0f);
    EXPECT_EQ (w, 3.0f);
    EXPECT_EQ (h, 4.0f);

    nanovg::intersectScissor (f.ctx, 10, 20, 30, 40);
    nanovg::translate (f.ctx, 5, 5);
    nanovg::currentScissorRect (f.ctx, &x, &y, &w, &h);
    // The scissor was set before the translation, so the query in the new user space reports it
    // shifted by (-5, -5).
    EXPECT_NEAR (x, 5.0f, eps);
    EXPECT_NEAR (y, 15.0f, eps);
    EXPECT_NEAR (w, 30.0f, eps);
    EXPECT_NEAR (h, 40.0f, eps);

    // The back end gets the scissor as centre transform and half extent in its space.
    nanovg::beginPath (f.ctx);
    nanovg::rect (f.ctx, 0, 0, 1, 1);
    nanovg::fill (f.ctx);
    // In device space the scissor spans 10..40 by 20..60, so its centre is (25, 40) and its half
    // extents are 15 and 20.
    expectTransform (f.last().scissor.transform, { 1, 0, 0, 1, 25, 40 });
    EXPECT_FLOAT_EQ (f.last().scissor.extent[0], 15.0f);
    EXPECT_FLOAT_EQ (f.last().scissor.extent[1], 20.0f);
}

TEST (NanoVGScissor, RotatedScissorQueriesAsBoundingBox)
{
    EngineFixture f;
    nanovg::intersectScissor (f.ctx, 0, 0, 10, 10);
    const float c = std::cos (0.7853982f), s = std::sin (0.7853982f);
    nanovg::transform (f.ctx, c, s, -s, c, 0, 0);
    float x, y, w, h;
    nanovg::currentScissorRect (f.ctx, &x, &y, &w, &h);
    // A 10 x 10 square seen at 45 degrees: its bounding box is 10 * sqrt 2 wide.
    EXPECT_NEAR (w, 14.142136f, 1e-3f);
    EXPECT_NEAR (h, 14.142136f, 1e-3f);
}

//==============================================================================
TEST (NanoVGFrame, EndFrameKeepsNewestFontTextureInSlotZero)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> slots; // sizes; (0, 0) = empty; the last one is current
        std::vector<std::pair<int, int>> expected;
        bool indexResets;
    };
    // The current texture always ends in slot 0. In the second case only the 2048 texture survives
    // among the older ones, and the 512 texture is freed. When the current slot is empty, nothing
    // moves and the index keeps its value.
    const Case cases[] = {
        { "grew once", { { 512, 512 }, { 1024, 512 } }, { { 1024, 512 }, { 0, 0 }, { 0, 0 }, { 0, 0 } }, true },
        { "older large one kept",
            { { 2048, 2048 }, { 512, 512 }, { 1024, 512 } },
            { { 1024, 512 }, { 2048, 2048 }, { 0, 0 }, { 0, 0 } },
            true },
        { "failed texture keeps index", { { 512, 512 }, { 0, 0 } }, { { 512, 512 }, { 0, 0 }, { 0, 0 }, { 0, 0 } }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFixture f;
        auto* ctx = f.ctx;
        // Replace the creation texture with the scripted slots.
        f.backend.textures.clear();
        for (int i = 0; i < nanovg::Context::maxFontTextures; ++i)
            ctx->fontImages[i] = 0;
        for (size_t i = 0; i < c.slots.size(); ++i)
        {
            if (c.slots[i].first == 0)
                continue;
            // Ids come from the back end's counter, so scripted textures cannot collide with ones
            // it issued earlier.
            const int id = f.backend.nextTexture++;
            f.backend.textures[id] = c.slots[i];
            ctx->fontImages[i] = id;
        }
        // The last scripted slot is the current font texture.
        ctx->fontImageIndex = (int) c.slots.size() - 1;

        nanovg::endFrame (ctx);

        EXPECT_EQ (ctx->fontImageIndex, c.indexResets ? 0 : (int) c.slots.size() - 1);
        for (int i = 0; i < 4; ++i)
        {
            std::pair<int, int> size { 0, 0 };
            if (ctx->fontImages[i] != 0)
                size = f.backend.textures.at (ctx->fontImages[i]);
            EXPECT_EQ (size, c.expected[(size_t) i]) << "slot " << i;
        }
        // Every texture still alive is in a slot: nothing leaked.
        int live = 0;
        for (int id : ctx->fontImages)
            live += id != 0 ? 1 : 0;
        // Every texture left in the back end must be referenced by a slot; a freed texture still
        // in the map would break the equality.
        EXPECT_EQ ((size_t) live, f.backend.textures.size());
    }
}

TEST (NanoVGFrame, ImagesAndFrameCallsReachTheBackEnd)
{
    EngineFixture f;
    const int image = nanovg::createImageRGBA (f.ctx, 4, 2, nanovg::imageNearest, nullptr);
    ASSERT_NE (image, 0);
    // The back end records each creation as "texture+", the id and the format, so the id here must
    // be the one the engine returned.
    EXPECT_TRUE (hasEvent (f.backend, "texture+" + std::to_string (image) + "rgba"));
    EXPECT_EQ (f.backend.textures.at (image), std::make_pair (4, 2));
    nanovg::deleteImage (f.ctx, image);
    EXPECT_EQ (f.backend.textures.count (image), 0u);

    f.backend.failTextureCreation = 1;
    // When the back end refuses the texture, the engine returns 0 as its failure id.
    EXPECT_EQ (nanovg::createImageRGBA (f.ctx, 4, 2, 0, nullptr), 0);

    nanovg::cancelFrame (f.ctx);
    // cancelFrame and endFrame reach the back end as the "cancel" and "flush" events respectively.
    EXPECT_EQ (f.backend.events.back(), "cancel");
    nanovg::endFrame (f.ctx);
    EXPECT_EQ (f.backend.events.back(), "flush");
}
