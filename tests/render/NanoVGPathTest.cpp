// Path building, flattening and tessellation of the vector engine, observed
// through a recording back end.

#include "NanoVGRecordingBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace nvgtest;

namespace
{
// Absolute tolerance for computed vertex coordinates, which lie in the tens to hundreds, so it
// allows float rounding of offset and transform arithmetic.
constexpr float eps = 1.0e-3f;

// Bare point type for expected shapes and cache reads; having x and y lets signedArea take it as
// well as nanovg::Vertex.
struct Pt
{
    float x, y;
};

// Copies the flattened points of one path out of the context's shared point array, where
// path.first is the path's start index and path.count its length. It is only meaningful after fill
// or stroke has flattened the current path, and pathIndex is not range-checked against pathCount.
std::vector<Pt> flattenedPoints (nanovg::Context* ctx, int pathIndex)
{
    const nanovg::Path& path = ctx->cache->paths[pathIndex];
    std::vector<Pt> out;
    for (int i = 0; i < path.count; ++i)
        out.push_back ({ ctx->cache->points[path.first + i].x, ctx->cache->points[path.first + i].y });
    return out;
}

// Signed area with the sign convention of path windings (solid >= 0).
template <typename P>
float signedArea (const std::vector<P>& p)
{
    // Fans triangles from p[0] and sums their doubled areas. For the points (10,20), (10,60),
    // (40,60), (40,20), i = 2 adds 30*40 - 0*40 = 1200 and i = 3 adds 30*40 - 30*0 = 1200, so the
    // result is 2400 * 0.5 = 1200. Fewer than three points give 0.
    float area = 0;
    for (size_t i = 2; i < p.size(); ++i)
        area += (p[i].x - p[0].x) * (p[i - 1].y - p[0].y) - (p[i - 1].x - p[0].x) * (p[i].y - p[0].y);
    return area * 0.5f;
}

// Positive outside the axis-aligned rectangle, negative inside: the distance
// to the nearest edge line (exact for the strips along the edges and for
// miter corners, whose offsets are equal on both axes).
float rectDistance (float x, float y, float x0, float y0, float x1, float y1)
{
    // The largest of the four signed axis offsets. For example, (5, 30) against 10..40 x 20..60
    // gives max(5, -35, -25, -30) = 5, which is 5 left of the rectangle.
    return std::max ({ x0 - x, x - x1, y0 - y, y - y1 });
}

float dist (float x0, float y0, float x1, float y1)
{
    return std::hypot (x1 - x0, y1 - y0);
}

// Strokes a 100-unit horizontal segment from (0,100) to (100,100). The cap tests measure their
// vertices against x = 0, x = 100 and y = 100. Width and cap are set before beginPath and are read
// when stroke runs.
void strokeLine (EngineFixture& f, float width, int cap)
{
    nanovg::strokeWidth (f.ctx, width);
    nanovg::lineCap (f.ctx, cap);
    nanovg::beginPath (f.ctx);
    nanovg::moveTo (f.ctx, 0, 100);
    nanovg::lineTo (f.ctx, 100, 100);
    nanovg::stroke (f.ctx);
}

// Returns an empty vector when the file cannot be opened. A read error just ends the loop and
// keeps what was read so far.
std::vector<unsigned char> readFile (const char* path)
{
    std::vector<unsigned char> data;
    if (FILE* file = std::fopen (path, "rb"))
    {
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread (buffer, 1, sizeof (buffer), file)) > 0)
            data.insert (data.end(), buffer, buffer + n);
        std::fclose (file);
    }
    return data;
}
} // namespace

//==============================================================================
TEST (NanoVGFlatten, RectKeepsItsOrderAndAHoleIsReversed)
{
    EngineFixture f;
    nanovg::beginPath (f.ctx);
    // rect takes x, y, width and height, so the corners span 10..40 in x and 20..60 in y.
    nanovg::rect (f.ctx, 10, 20, 30, 40);
    nanovg::fill (f.ctx);
    ASSERT_EQ (f.ctx->cache->pathCount, 1);
    auto pts = flattenedPoints (f.ctx, 0);
    ASSERT_EQ (pts.size(), 4u);
    // Starts at (x, y), then goes down to y + h, across to x + w, and back up. By the signedArea
    // convention this order is positive, as a solid path should be.
    const float solidOrder[][2] = { { 10, 20 }, { 10, 60 }, { 40, 60 }, { 40, 20 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (pts[(size_t) i].x, solidOrder[i][0]);
        EXPECT_FLOAT_EQ (pts[(size_t) i].y, solidOrder[i][1]);
    }
    // Worked in signedArea's comment: two fan triangles of 1200 doubled area each give 1200.
    EXPECT_FLOAT_EQ (signedArea (pts), 1200.0f);
    EXPECT_EQ (f.ctx->cache->paths[0].closed, 1);
    // Bounds are x min, y min, x max, y max of the flattened points, passed to renderFill.
    EXPECT_FLOAT_EQ (f.last().bounds[0], 10.0f);
    EXPECT_FLOAT_EQ (f.last().bounds[1], 20.0f);
    EXPECT_FLOAT_EQ (f.last().bounds[2], 40.0f);
    EXPECT_FLOAT_EQ (f.last().bounds[3], 60.0f);

    nanovg::beginPath (f.ctx);
    nanovg::rect (f.ctx, 10, 20, 30, 40);
    // Changes the winding of the sub-path just built; flattening then reverses its points, so the
    // same rectangle gets the negative area.
    nanovg::pathWinding (f.ctx, nanovg::hole);
    nanovg::fill (f.ctx);
    pts = flattenedPoints (f.ctx, 0);
    const float holeOrder[][2] = { { 40, 20 }, { 40, 60 }, { 10, 60 }, { 10, 20 } };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (pts[(size_t) i].x, holeOrder[i][0]);
        EXPECT_FLOAT_EQ (pts[(size_t) i].y, holeOrder[i][1]);
    }
    EXPECT_FLOAT_EQ (signedArea (pts), -1200.0f);
}

TEST (NanoVGFlatten, EdgeCases)
{
    struct Case
    {
        const char* name;
        std::function<void (nanovg::Context*)> build;
        // Its size is also the expected pathCount, and closed holds one flag per path alongside
        // it.
        std::vector<int> pointCounts; // one per path
        std::vector<int> closed;
    };
    // A lone move, and a line to a point 0.005 away, each give one path with no points. A point
    // within tolerance of the previous one is merged away, and a last point equal to the first
    // closes the path instead of being kept. A bezier with no current point and a close or winding
    // before any move add no points or flags: the winding check expects solid for every case.
    const Case cases[] = {
        { "lone move", [] (auto* c) { nanovg::moveTo (c, 5, 5); }, { 0 }, { 1 } },
        { "line to the same point",
            [] (auto* c) { nanovg::moveTo (c, 5, 5); nanovg::lineTo (c, 5.005f, 5); }, { 0 }, { 1 } },
        { "line within the tolerance merges",
            [] (auto* c) {
                nanovg::moveTo (c, 0, 0);
                nanovg::lineTo (c, 10, 0);
                nanovg::lineTo (c, 10.005f, 0);
                nanovg::lineTo (c, 10, 10);
            },
            { 3 }, { 0 } },
        { "last equals first closes",
            [] (auto* c) {
                nanovg::moveTo (c, 0, 0);
                nanovg::lineTo (c, 10, 0);
                nanovg::lineTo (c, 10, 10);
                nanovg::lineTo (c, 0, 0);
            },
            { 3 }, { 1 } },
        { "bezier without a point", [] (auto* c) { nanovg::bezierTo (c, 1, 2, 3, 4, 5, 6); }, {}, {} },
        { "close and winding before the first move",
            [] (auto* c) {
                nanovg::closePath (c);
                nanovg::pathWinding (c, nanovg::hole);
                nanovg::moveTo (c, 0, 0);
                nanovg::lineTo (c, 10, 0);
                nanovg::lineTo (c, 0, 10);
            },
            { 3 }, { 0 } },
        { "two sub-paths",
            [] (auto* c) {
                nanovg::rect (c, 0, 0, 10, 10);
                nanovg::moveTo (c, 20, 20);
                nanovg::lineTo (c, 30, 20);
            },
            { 4, 2 }, { 1, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFixture f;
        nanovg::beginPath (f.ctx);
        c.build (f.ctx);
        nanovg::fill (f.ctx);
        // Stroking after fill reuses the same flattened paths, so both passes see the degenerate
        // input.
        nanovg::stroke (f.ctx); // must cope with degenerate paths too
        ASSERT_EQ (f.ctx->cache->pathCount, (int) c.pointCounts.size());
        for (size_t i = 0; i < c.pointCounts.size(); ++i)
        {
            EXPECT_EQ (f.ctx->cache->paths[i].count, c.pointCounts[i]) << "path " << i;
            EXPECT_EQ (f.ctx->cache->paths[i].closed, c.closed[i]) << "path " << i;
            EXPECT_EQ (f.ctx->cache->paths[i].winding, nanovg::solid);
        }
        // Exactly one fill and one stroke call are recorded per case, even when there are no paths
        // at all.
        ASSERT_EQ (f.backend.calls.size(), 2u);
    }
}

TEST (NanoVGFlatten, BezierPointsLieOnTheCurveAndChordsStayWithinTolerance)
{
    EngineFixture f;
    // A symmetric arch: at t = 0.5 the height is 0.375*300 + 0.375*300 = 225, and the end points
    // sit at y = 0.
    const float p[4][2] = { { 0, 0 }, { 0, 300 }, { 300, 300 }, { 300, 0 } };
    nanovg::beginPath (f.ctx);
    nanovg::moveTo (f.ctx, p[0][0], p[0][1]);
    nanovg::bezierTo (f.ctx, p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]);
    nanovg::stroke (f.ctx);

    // Bernstein form of the cubic, evaluated in double so the reference curve adds no float error
    // of its own.
    auto curve = [&] (double t, int axis) {
        const double u = 1 - t;
        return u * u * u * p[0][axis] + 3 * u * u * t * p[1][axis] + 3 * u * t * t * p[2][axis] + t * t * t * p[3][axis];
    };
    std::vector<Pt> samples;
    // 20001 samples keep the gaps between neighbours well below the 0.05 and 0.5 limits. The
    // nearest sample then stands in for the distance to the curve.
    for (int i = 0; i <= 20000; ++i)
        samples.push_back ({ (float) curve (i / 20000.0, 0), (float) curve (i / 20000.0, 1) });
    auto distanceToCurve = [&] (float x, float y) {
        float best = std::numeric_limits<float>::max();
        for (const auto& s : samples)
            best = std::min (best, dist (x, y, s.x, s.y));
        return best;
    };

    const auto pts = flattenedPoints (f.ctx, 0);
    ASSERT_GT (pts.size(), 10u);
    float worstChord = 0;
    for (size_t i = 0; i < pts.size(); ++i)
    {
        EXPECT_LT (distanceToCurve (pts[i].x, pts[i].y), 0.05f);
        // Points a quarter, half and three quarters along each chord measure how far the straight
        // segment strays from the curve.
        if (i > 0)
            for (float t : { 0.25f, 0.5f, 0.75f })
                worstChord = std::max (worstChord,
                    distanceToCurve (pts[i - 1].x + t * (pts[i].x - pts[i - 1].x),
                        pts[i - 1].y + t * (pts[i].y - pts[i - 1].y)));
    }
    // Flat enough: the control points lie within sqrt(0.25) of each chord.
    EXPECT_LT (worstChord, 0.5f);
    // The end point of the bezier carries the corner flag, so the stroker treats it as a join or
    // cap position.
    EXPECT_EQ (f.ctx->cache->points[f.ctx->cache->paths[0].first + (int) pts.size() - 1].flags & nanovg::pointCorner,
        nanovg::pointCorner);
}

TEST (NanoVGFlatten, SubdivisionStopsAtItsDepthLimit)
{
    // Eleven levels of halving give at most 1024 curve points; a curve that
    // is not flat even then loses those points (here: all of them).
    struct Case
    {
        float size;
        int minPoints;
        int maxPoints;
    };
    // The cubic's size sets how deep subdivision must go. At 1e3 it stays modest, at 1e5 it nears
    // the limit, and at 1e7 it may exceed it, so zero points are allowed. The maximum of 1025 is
    // the 1024 curve points plus the starting point.
    const Case cases[] = { { 1e3f, 20, 200 }, { 1e5f, 500, 1025 }, { 1e7f, 0, 1025 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        EngineFixture f;
        nanovg::beginPath (f.ctx);
        nanovg::moveTo (f.ctx, 0, 0);
        nanovg::bezierTo (f.ctx, 0, c.size, c.size, c.size, c.size, 0);
        nanovg::fill (f.ctx);
        EXPECT_GE (f.ctx->cache->paths[0].count, c.minPoints);
        EXPECT_LE (f.ctx->cache->paths[0].count, c.maxPoints);
    }
}

TEST (NanoVGFlatten, QuadIsTheEquivalentCubicFromTheLastPoint)
{
    EngineFixture a, b;
    nanovg::beginPath (a.ctx);
    nanovg::moveTo (a.ctx, 10, 10);
    nanovg::quadTo (a.ctx, 60, 110, 110, 10);
    nanovg::stroke (a.ctx);

    nanovg::beginPath (b.ctx);
    nanovg::moveTo (b.ctx, 10, 10);
    // Raising the degree puts the cubic's control points at 2/3 of the way from each end to the
    // quad control (60,110). For example, 10 + 2/3*50 is about 43.33 and 10 + 2/3*100 is about
    // 76.67.
    nanovg::bezierTo (b.ctx, 10 + 2.0f / 3 * 50, 10 + 2.0f / 3 * 100, 110 - 2.0f / 3 * 50, 10 + 2.0f / 3 * 100,
        110, 10);
    nanovg::stroke (b.ctx);

    const auto pa = flattenedPoints (a.ctx, 0), pb = flattenedPoints (b.ctx, 0);
    // Same number of points at the same positions, which shows quadTo takes its start from the
    // current point exactly as bezierTo does.
    ASSERT_EQ (pa.size(), pb.size());
    for (size_t i = 0; i < pa.size(); ++i)
    {
        EXPECT_NEAR (pa[i].x, pb[i].x, eps);
        EXPECT_NEAR (pa[i].y, pb[i].y, eps);
    }

    // After a batch that ends in a close, the quad still starts at the last point built.
    EngineFixture c;
    nanovg::beginPath (c.ctx);
    nanovg::rect (c.ctx, 0, 0, 40, 20);
    // With the corner order seen above, the rectangle's last point is (40,0), and the quad from
    // there through (40,20) to (40,40) stays on x = 40.
    nanovg::quadTo (c.ctx, 40, 20, 40, 40); // from (40, 0): a straight line down
    nanovg::stroke (c.ctx);
    // Every point is either on the rectangle's left side or on the x = 40 line that the rectangle
    // and the quad share.
    for (const auto& p : flattenedPoints (c.ctx, 0))
        EXPECT_TRUE (p.x == 0.0f || p.x == 40.0f) << p.x << ", " << p.y;
}

TEST (NanoVGFlatten, FlattenedOnceUntilTheNextBeginPath)
{
    EngineFixture f;
    nanovg::beginPath (f.ctx);
    nanovg::rect (f.ctx, 0, 0, 10, 10);
    nanovg::fill (f.ctx);
    // A copy of the fan vertices, kept so they can be compared after later calls have replaced the
    // back end's data.
    const auto first = f.last().paths[0].fill;
    const int points = f.ctx->cache->pointCount;

    // Stroking the same path does not flatten again: the point count in the cache is unchanged.
    nanovg::stroke (f.ctx);
    EXPECT_EQ (f.ctx->cache->pointCount, points);

    // Commands added without beginPath do not reach the already flattened cache. The following
    // fill still draws only the first rectangle.
    nanovg::rect (f.ctx, 50, 50, 10, 10); // not drawn until beginPath
    nanovg::fill (f.ctx);
    ASSERT_EQ (f.last().paths.size(), 1u);
    ASSERT_EQ (f.last().paths[0].fill.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ (f.last().paths[0].fill[i].x, first[i].x);

    // beginPath invalidates the cache, so this fill flattens anew and its bounds start at the new
    // rectangle's x of 50.
    nanovg::beginPath (f.ctx);
    nanovg::rect (f.ctx, 50, 50, 10, 10);
    nanovg::fill (f.ctx);
    EXPECT_FLOAT_EQ (f.last().bounds[0], 50.0f);
}

TEST (NanoVGCommands, BatchesAreTransformedInPlaceAndMalformedOnesDropped)
{
    EngineFixture f;
    // Commands are stored in the space of the current transform, here a shift of (10, 20).
    nanovg::translate (f.ctx, 10, 20);
    nanovg::beginPath (f.ctx);
    // 13 floats: move (code + 2), bezier (code + 6), winding (code + 1) and close (code only).
    float batch[] = { nanovg::commandMoveTo, 1, 2, nanovg::commandBezierTo, 3, 4, 5, 6, 7, 8,
        nanovg::commandWinding, nanovg::hole, nanovg::commandClose };
    nanovg::appendCommands (f.ctx, batch, 13);
    const float expected[] = { nanovg::commandMoveTo, 11, 22, nanovg::commandBezierTo, 13, 24, 15, 26, 17, 28,
        nanovg::commandWinding, nanovg::hole, nanovg::commandClose };
    ASSERT_EQ (f.ctx->commandCount, 13);
    for (int i = 0; i < 13; ++i)
    {
        // The caller's array is rewritten in place with the transformed coordinates, not only the
        // context's copy.
        EXPECT_FLOAT_EQ (batch[i], expected[i]) << i;
        EXPECT_FLOAT_EQ (f.ctx->commands[i], expected[i]) << i;
    }
    // The last command point stays in user space.
    EXPECT_FLOAT_EQ (f.ctx->commandX, 7.0f);
    EXPECT_FLOAT_EQ (f.ctx->commandY, 8.0f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Bad
    {
        const char* name;
        std::vector<float> values;
    };
    // Each malformed batch is dropped as a whole: the command count stays 13 and commandX stays 7.
    // This holds even for the truncated line, whose valid leading move is discarded with it. Codes
    // are checked as exact whole numbers, so a NaN or 0.5 code is rejected.
    const Bad bad[] = {
        { "unknown code", { 7, 1, 2 } },
        { "truncated line", { nanovg::commandMoveTo, 1, 2, nanovg::commandLineTo, 3 } },
        { "truncated bezier", { nanovg::commandBezierTo, 1, 2, 3, 4, 5 } },
        { "winding without operand", { nanovg::commandWinding } },
        { "winding not a number", { nanovg::commandWinding, nan } },
        { "code not a number", { nan, 1, 2 } },
        { "fractional code", { 0.5f, 1, 2 } },
    };
    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.name);
        auto values = b.values;
        nanovg::appendCommands (f.ctx, values.data(), (int) values.size());
        EXPECT_EQ (f.ctx->commandCount, 13);
        EXPECT_FLOAT_EQ (f.ctx->commandX, 7.0f);
    }
    // A null array, and a zero or negative count, are ignored without touching the command buffer.
    nanovg::appendCommands (f.ctx, nullptr, 3);
    nanovg::appendCommands (f.ctx, batch, 0);
    nanovg::appendCommands (f.ctx, batch, -4);
    EXPECT_EQ (f.ctx->commandCount, 13);
}

TEST (NanoVGCommands, BuffersGrowForLongPaths)
{
    EngineFixture f;
    nanovg::beginPath (f.ctx);
    nanovg::moveTo (f.ctx, 0, 0);
    // The points step 0.05 in x and alternate between y = 0 and y = 3, so none merge. That gives
    // 20000 points from one move and 19999 lines, each command taking 3 floats.
    for (int i = 1; i < 20000; ++i)
        nanovg::lineTo (f.ctx, (float) i * 0.05f, (i % 2) * 3.0f);
    nanovg::stroke (f.ctx);
    nanovg::fill (f.ctx);
    EXPECT_EQ (f.ctx->commandCount, 20000 * 3);
    EXPECT_EQ (f.ctx->cache->pointCount, 20000);
    // Vertex storage grows in whole multiples of 256.
    EXPECT_EQ (f.ctx->cache->vertexCapacity % 256, 0);
    // calls[0] is the stroke, recorded first. A two-point butt stroke uses 8 vertices, so at least
    // two per interior point are added on top of that.
    EXPECT_GE (f.backend.calls[0].paths[0].stroke.size(), 8u + 2u * 19998u);
    for (const auto& v : f.backend.calls[0].paths[0].stroke)
        ASSERT_TRUE (std::isfinite (v.x) && std::isfinite (v.y));
}

//==============================================================================
TEST (NanoVGFill, ConvexPathGetsFanAndOuterHalfFringe)
{
    for (float ratio : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (ratio);
        EngineFixture f (true, ratio);
        // The fringe is one device pixel, 1/ratio in path units, so the fan sits half of it inside
        // the edges. At ratio 2 this is 0.25.
        const float half = 0.5f / ratio;
        nanovg::beginPath (f.ctx);
        nanovg::rect (f.ctx, 10, 20, 30, 40);
        nanovg::fill (f.ctx);

        const auto& call = f.last();
        ASSERT_EQ (call.kind, RecordedCall::fill);
        EXPECT_FLOAT_EQ (call.fringe, 1.0f / ratio);
        ASSERT_EQ (call.paths.size(), 1u);
        const auto& path = call.paths[0];
        EXPECT_EQ (path.convex, 1);
        ASSERT_EQ (path.fill.size(), 4u);
        // Fan vertices carry u = 0.5 and v = 1, full coverage, and sit half a fringe inside every
        // edge.
        for (const auto& v : path.fill)
        {
            EXPECT_NEAR (rectDistance (v.x, v.y, 10, 20, 40, 60), -half, eps);
            EXPECT_FLOAT_EQ (v.u, 0.5f);
            EXPECT_FLOAT_EQ (v.v, 1.0f);
        }
        // 4 corners times an inner/outer pair, plus the first pair again to close the strip, gives
        // 10.
        ASSERT_EQ (path.stroke.size(), 10u);
        for (size_t i = 0; i < path.stroke.size(); ++i)
        {
            const auto& v = path.stroke[i];
            if (i % 2 == 0)
            {
                // The inner edge of the fringe coincides with the fan.
                EXPECT_FLOAT_EQ (v.u, 0.5f);
                // Even vertices reuse fan vertex (i/2) % 4; i = 8 wraps back to fan vertex 0.
                EXPECT_NEAR (v.x, path.fill[(i / 2) % 4].x, eps);
                EXPECT_NEAR (v.y, path.fill[(i / 2) % 4].y, eps);
            }
            else
            {
                EXPECT_FLOAT_EQ (v.u, 1.0f);
                EXPECT_NEAR (rectDistance (v.x, v.y, 10, 20, 40, 60), half, eps);
            }
        }
    }
}

TEST (NanoVGFill, ShapeWithHoleGetsFullFringesOnBothPaths)
{
    EngineFixture f;
    nanovg::beginPath (f.ctx);
    nanovg::rect (f.ctx, 0, 0, 100, 100);
    nanovg::rect (f.ctx, 25, 25, 50, 50);
    // Only the second rectangle becomes a hole, so its fan points run the reversed way and its
    // signed area is negative.
    nanovg::pathWinding (f.ctx, nanovg::hole);
    nanovg::fill (f.ctx);

    const auto& call = f.last();
    ASSERT_EQ (call.paths.size(), 2u);
    EXPECT_GT (signedArea (call.paths[0].fill), 0.0f);
    EXPECT_LT (signedArea (call.paths[1].fill), 0.0f);

    // Fringes reach 1.5 into the filled material (u = 0) and 0.5 out of it (u = 1).
    const float rects[2][4] = { { 0, 0, 100, 100 }, { 25, 25, 75, 75 } };
    // Flips the distance sign so that, for the hole, out of the material means toward the inside
    // of the inner rectangle.
    const float side[2] = { 1.0f, -1.0f }; // outside of the material, per path
    for (int p = 0; p < 2; ++p)
    {
        SCOPED_TRACE (p);
        const auto& r = rects[p];
        for (const auto& v : call.paths[(size_t) p].fill)
            EXPECT_NEAR (rectDistance (v.x, v.y, r[0], r[1], r[2], r[3]) * side[p], -0.5f, eps);
        ASSERT_EQ (call.paths[(size_t) p].stroke.size(), 10u);
        for (const auto& v : call.paths[(size_t) p].stroke)
        {
            const float d = rectDistance (v.x, v.y, r[0], r[1], r[2], r[3]) * side[p];
            // u = 0 marks the inner fringe edge, 1.5 deep into the material; every other vertex is
            // on the u = 1 edge, 0.5 outside it.
            if (v.u == 0.0f)
                EXPECT_NEAR (d, -1.5f, eps);
            else
                EXPECT_NEAR (d, 0.5f, eps);
        }
    }
}

TEST (NanoVGFill, ConvexityOfSinglePaths)
{
    struct Case
    {
        const char* name;
        std::vector<Pt> points;
        int convex;
    };
    // The rectangle is entered counter to rect's own corner order, and the fill must still come
    // out solid. The L shape and the star each have reflex corners and are expected to be
    // non-convex.
    const Case cases[] = {
        { "triangle", { { 0, 0 }, { 50, 0 }, { 0, 50 } }, 1 },
        { "rectangle drawn backwards", { { 0, 0 }, { 40, 0 }, { 40, 40 }, { 0, 40 } }, 1 },
        { "hexagon", { { 10, 0 }, { 30, 0 }, { 40, 17 }, { 30, 34 }, { 10, 34 }, { 0, 17 } }, 1 },
        { "L shape", { { 0, 0 }, { 0, 40 }, { 40, 40 }, { 40, 30 }, { 10, 30 }, { 10, 0 } }, 0 },
        { "star", { { 50, 0 }, { 61, 35 }, { 98, 35 }, { 68, 57 }, { 79, 91 }, { 50, 70 }, { 21, 91 }, { 32, 57 }, { 2, 35 }, { 39, 35 } }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFixture f;
        nanovg::beginPath (f.ctx);
        nanovg::moveTo (f.ctx, c.points[0].x, c.points[0].y);
        for (size_t i = 1; i < c.points.size(); ++i)
            nanovg::lineTo (f.ctx, c.points[i].x, c.points[i].y);
        nanovg::closePath (f.ctx);
        nanovg::fill (f.ctx);
        ASSERT_EQ (f.last().paths.size(), 1u);
        EXPECT_EQ (f.last().paths[0].convex, c.convex);
        EXPECT_GE (signedArea (f.last().paths[0].fill), 0.0f); // solid
        // Concave shapes get the full fringe; convex ones only its outer half.
        bool hasInnerEdge = false;
        for (const auto& v : f.last().paths[0].stroke)
            hasInnerEdge |= v.u == 0.0f;
        // The full fringe, recognised by a u = 0 vertex, must appear exactly when the path is not
        // convex.
        EXPECT_EQ (hasInnerEdge, c.convex == 0);
    }
}

TEST (NanoVGFill, WithoutAntialiasTheFanIsThePathAndThereIsNoFringe)
{
    EngineFixture f (false);
    nanovg::beginPath (f.ctx);
    nanovg::rect (f.ctx, 10, 20, 30, 40);
    nanovg::fill (f.ctx);
    const auto& path = f.last().paths[0];
    ASSERT_EQ (path.fill.size(), 4u);
    // Without antialiasing there is no inset: the first fan vertex is the rectangle corner itself.
    EXPECT_FLOAT_EQ (path.fill[0].x, 10.0f);
    EXPECT_FLOAT_EQ (path.fill[0].y, 20.0f);
    EXPECT_TRUE (path.stroke.empty());
}

//==============================================================================
TEST (NanoVGStroke, CapsPlaceTheirFringeAsSpecified)
{
    struct Case
    {
        const char* name;
        bool antialias;
        int cap;
        // For a 4-wide line with antialiasing, a butt cap centres its fringe on the end point
        // (-0.5 and +0.5). A square cap extends half the width first, giving 2 - 0.5 = 1.5 and 2 +
        // 0.5 = 2.5. Across the line, 2.5 is the half width plus half a fringe. Without
        // antialiasing the edges are exact and u stays at 0.5.
        float solidBeyond; // v = 1 edge, beyond the end point along the line
        float fadedBeyond; // v = 0 edge
        float halfAcross; // u = 0 / u = 1 edges from the centre line
        float u0;
    };
    const Case cases[] = {
        { "butt", true, nanovg::butt, -0.5f, 0.5f, 2.5f, 0.0f },
        { "square", true, nanovg::square, 1.5f, 2.5f, 2.5f, 0.0f },
        { "butt without antialias", false, nanovg::butt, 0.0f, 0.0f, 2.0f, 0.5f },
        { "square without antialias", false, nanovg::square, 2.0f, 2.0f, 2.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFixture f (c.antialias);
        strokeLine (f, 4.0f, c.cap);
        const auto& call = f.last();
        ASSERT_EQ (call.kind, RecordedCall::stroke);
        EXPECT_FLOAT_EQ (call.strokeWidth, 4.0f);
        const auto& s = call.paths[0].stroke;
        ASSERT_EQ (s.size(), 8u);
        for (size_t i = 0; i < 8; ++i)
        {
            const bool start = i < 4;
            // At the start cap, beyond means toward -x from x = 0; at the end cap it means past x
            // = 100.
            const float beyond = start ? -s[i].x : s[i].x - 100.0f;
            EXPECT_NEAR (beyond, s[i].v == 0.0f ? c.fadedBeyond : c.solidBeyond, eps) << i;
            EXPECT_NEAR (std::fabs (s[i].y - 100.0f), c.halfAcross, eps) << i;
            // u0 on the left of the direction of travel (toward -y here).
            EXPECT_FLOAT_EQ (s[i].u, s[i].y < 100.0f ? c.u0 : 1.0f - c.u0) << i;
        }
        // The strip begins and ends on the faded edge of its caps.
        EXPECT_EQ (s[0].v, 0.0f);
        EXPECT_EQ (s[7].v, 0.0f);
    }
}

TEST (NanoVGStroke, RoundCapsUseTheHalfCircleDivisionCount)
{
    // Division count of a half circle of radius w for tolerance 0.25:
    // max(2, ceil(pi / (2 acos(w / (w + 0.25))))).
    struct Case
    {
        float width;
        int divisions;
    };
    // With w as the half width: w = 2 gives acos(2/2.25) ≈ 0.476, so pi/0.952 ≈ 3.3 rounds up to
    // 4. w = 20 gives acos(20/20.25) ≈ 0.157, so 3.14/0.315 ≈ 9.98 rounds up to 10. w = 0.5 gives
    // about 1.87, raised to the minimum of 2.
    const Case cases[] = { { 4.0f, 4 }, { 40.0f, 10 }, { 1.0f, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        EngineFixture f;
        strokeLine (f, c.width, nanovg::round);
        const auto& s = f.last().paths[0].stroke;
        // Each cap contributes 2 * divisions + 2 vertices, so two caps give 4 * divisions + 4.
        ASSERT_EQ (s.size(), (size_t) (4 * c.divisions + 4));
        // Outer fringe radius: half the stroke width plus half the one-unit fringe.
        const float radius = c.width * 0.5f + 0.5f;
        for (size_t i = 0; i < s.size(); ++i)
        {
            // The first half of the strip belongs to the start cap centred at (0,100); the second
            // half to the end cap at (100,100).
            const float cx = i < s.size() / 2 ? 0.0f : 100.0f;
            const float d = dist (s[i].x, s[i].y, cx, 100.0f);
            // Vertices lie either on the fringe circle or at the cap centre itself.
            EXPECT_TRUE (std::fabs (d - radius) < eps || d < eps) << i << ": " << d;
        }
    }
}

TEST (NanoVGStroke, JoinsOfARightAngle)
{
    // (0, 0) -> (100, 0) -> (100, 100) with width 10: the join at (100, 0)
    // turns right; its outer side is toward (+x, -y).
    struct Case
    {
        const char* name;
        int join;
        size_t vertices;
        float outerReach;
    };
    const Case cases[] = {
        { "miter", nanovg::miter, 10, 5.5f * std::sqrt (2.0f) },
        { "bevel", nanovg::bevel, 16, 5.5f },
        { "round", nanovg::round, 18, 5.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFixture f;
        nanovg::strokeWidth (f.ctx, 10);
        nanovg::lineJoin (f.ctx, c.join);
        nanovg::beginPath (f.ctx);
        nanovg::moveTo (f.ctx, 0, 0);
        nanovg::lineTo (f.ctx, 100, 0);
        nanovg::lineTo (f.ctx, 100, 100);
        nanovg::stroke (f.ctx);
        const auto& s = f.last().paths[0].stroke;
        EXPECT_EQ (s.size(), c.vertices);

        // Outer side: beyond the corner along the outward bisector (1, -1).
        float reach = 0;
        for (const auto& v : s)
        {
            const float d = dist (v.x, v.y, 100, 0);
            // Skips vertices more than 20 away, which belong to the caps at distance 100. It also
            // skips those with x - 100 - y below 0.1, which are on or inside the line through the
            // corner with slope 1, leaving only the outer side.
            if (d > 20.0f || (v.x - 100.0f) - v.y < 0.1f)
                continue; // caps, the inner side and centre points
            reach = std::max (reach, d);
            if (c.join == nanovg::round)
            {
                // Every outer vertex of a round join lies on the 5.5 circle around the corner.
                EXPECT_NEAR (d, 5.5f, eps);
            }
        }
        EXPECT_NEAR (reach, c.outerReach, eps);
    }
}

TEST (NanoVGStroke, SharpMiterFallsBackToBevel)
{
    EngineFixture f;
    nanovg::strokeWidth (f.ctx, 10);
    nanovg::beginPath (f.ctx);
    nanovg::moveTo (f.ctx, 0, 0);
    nanovg::lineTo (f.ctx, 100, 0);
    // The second segment almost reverses the first, so a miter there would be extremely long.
    nanovg::lineTo (f.ctx, 0, 5); // turns back by about 177 degrees
    nanovg::stroke (f.ctx);
    for (const auto& v : f.last().paths[0].stroke)
    {
        if (dist (v.x, v.y, 100, 0) < 50.0f)
        {
            EXPECT_LE (dist (v.x, v.y, 100, 0), 5.5f * 10.0f);
        }
    }
    // Point 1 is the corner at (100,0), flagged for a bevel instead of a miter.
    EXPECT_TRUE (f.ctx->cache->points[1].flags & nanovg::pointBevel);
}

TEST (NanoVGStroke, ClosedPathLoopsBackToItsFirstVertices)
{
    EngineFixture f;
    nanovg::strokeWidth (f.ctx, 2);
    nanovg::beginPath (f.ctx);
    nanovg::rect (f.ctx, 10, 10, 20, 20);
    nanovg::stroke (f.ctx);
    const auto& s = f.last().paths[0].stroke;
    // 4 corners times 2, plus the repeated first pair that closes the loop.
    ASSERT_EQ (s.size(), 10u);
    EXPECT_EQ (s[8].x, s[0].x);
    EXPECT_EQ (s[8].y, s[0].y);
    EXPECT_EQ (s[9].x, s[1].x);
    EXPECT_EQ (s[9].y, s[1].y);
    // Half width 1 plus half a fringe puts every vertex 1.5 from the rectangle's edge, inside or
    // outside.
    for (const auto& v : s)
        EXPECT_NEAR (std::fabs (rectDistance (v.x, v.y, 10, 10, 30, 30)), 1.5f, eps);
}

TEST (NanoVGStroke, WidthIsScaledLimitedAndHairlinesFade)
{
    struct Case
    {
        const char* name;
        float width;
        float scale;
        float ratio;
        float drawn;
        float alpha;
    };
    const Case cases[] = {
        { "hairline", 0.25f, 1, 1, 1.0f, 0.0625f },
        { "limit", 1000.0f, 1, 1, 200.0f, 1.0f },
        { "scaled", 1.5f, 2, 1, 3.0f, 1.0f },
        { "scaled hairline", 0.25f, 2, 1, 1.0f, 0.25f },
        { "fringe-wide at ratio 2", 0.5f, 1, 2, 0.5f, 1.0f },
        { "zero", 0.0f, 1, 1, 1.0f, 0.0f },
        { "negative", -3.0f, 1, 1, 1.0f, 0.0f },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), 1, 1, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineFixture f (true, c.ratio);
        nanovg::transform (f.ctx, c.scale, 0, 0, c.scale, 0, 0);
        // Global alpha multiplies both paint colours, hence the 0.5 factor in the alpha checks.
        nanovg::globalAlpha (f.ctx, 0.5f);
        nanovg::strokeColour (f.ctx, nanovg::rgba (10, 20, 30, 255));
        nanovg::strokeWidth (f.ctx, c.width);
        nanovg::beginPath (f.ctx);
        nanovg::moveTo (f.ctx, 0, 0);
        nanovg::lineTo (f.ctx, 10, 0);
        nanovg::stroke (f.ctx);
        EXPECT_FLOAT_EQ (f.last().strokeWidth, c.drawn);
        EXPECT_NEAR (f.last().paint.innerColour.a, 0.5f * c.alpha, 1e-6f);
        EXPECT_NEAR (f.last().paint.outerColour.a, 0.5f * c.alpha, 1e-6f);
        for (const auto& v : f.last().paths[0].stroke)
            EXPECT_TRUE (std::isfinite (v.x) && std::isfinite (v.y));
    }
}

TEST (NanoVGStroke, TransformedPathEqualsPathOfTransformedPoints)
{
    const float angle = 0.5235988f; // 30 degrees
    const float s = 2.0f;
    // Rotation by 30 degrees scaled by 2, then a shift of (40, -7), in the six-value order used by
    // transform and transformPoint.
    const float t[6] = { s * std::cos (angle), s * std::sin (angle), -s * std::sin (angle), s * std::cos (angle),
        40, -7 };
    auto map = [&] (float x, float y) {
        Pt p;
        nanovg::transformPoint (&p.x, &p.y, t, x, y);
        return p;
    };
    const Pt shape[] = { { 0, 0 }, { 30, 5 }, { 45, 30 }, { 20, 25 }, { 5, 40 } };

    EngineFixture a, b;
    for (int join : { nanovg::miter, nanovg::round, nanovg::bevel })
    {
        SCOPED_TRACE (join);
        nanovg::transform (a.ctx, t[0], t[1], t[2], t[3], t[4], t[5]);
        nanovg::strokeWidth (a.ctx, 3);
        nanovg::lineJoin (a.ctx, join);
        nanovg::lineCap (a.ctx, nanovg::round);
        nanovg::beginPath (a.ctx);
        nanovg::moveTo (a.ctx, shape[0].x, shape[0].y);
        for (int i = 1; i < 5; ++i)
            nanovg::lineTo (a.ctx, shape[i].x, shape[i].y);
        nanovg::bezierTo (a.ctx, 0, 60, 60, 60, 50, 45);
        nanovg::fill (a.ctx);
        nanovg::stroke (a.ctx);
        nanovg::beginFrame (a.ctx, 1000, 1000, 1);

        // The second context draws the pre-transformed points with no transform. Its width is
        // multiplied by s to match the scaled 3-unit stroke of the first.
        nanovg::strokeWidth (b.ctx, 3 * s);
        nanovg::lineJoin (b.ctx, join);
        nanovg::lineCap (b.ctx, nanovg::round);
        nanovg::beginPath (b.ctx);
        const Pt p0 = map (shape[0].x, shape[0].y);
        nanovg::moveTo (b.ctx, p0.x, p0.y);
        for (int i = 1; i < 5; ++i)
        {
            const Pt p = map (shape[i].x, shape[i].y);
            nanovg::lineTo (b.ctx, p.x, p.y);
        }
        const Pt c1 = map (0, 60), c2 = map (60, 60), e = map (50, 45);
        nanovg::bezierTo (b.ctx, c1.x, c1.y, c2.x, c2.y, e.x, e.y);
        nanovg::fill (b.ctx);
        nanovg::stroke (b.ctx);
        nanovg::beginFrame (b.ctx, 1000, 1000, 1);

        ASSERT_EQ (a.backend.calls.size(), b.backend.calls.size());
        // backend.calls keeps every iteration's calls, so only the last two, this join's fill and
        // stroke, are compared.
        for (size_t k = a.backend.calls.size() - 2; k < a.backend.calls.size(); ++k)
        {
            const auto& pa = a.backend.calls[k].paths[0];
            const auto& pb = b.backend.calls[k].paths[0];
            EXPECT_FLOAT_EQ (a.backend.calls[k].strokeWidth, b.backend.calls[k].strokeWidth);
            ASSERT_EQ (pa.fill.size(), pb.fill.size());
            ASSERT_EQ (pa.stroke.size(), pb.stroke.size());
            for (size_t i = 0; i < pa.fill.size(); ++i)
            {
                EXPECT_NEAR (pa.fill[i].x, pb.fill[i].x, 2e-3f);
                EXPECT_NEAR (pa.fill[i].y, pb.fill[i].y, 2e-3f);
            }
            for (size_t i = 0; i < pa.stroke.size(); ++i)
            {
                EXPECT_NEAR (pa.stroke[i].x, pb.stroke[i].x, 2e-3f);
                EXPECT_NEAR (pa.stroke[i].y, pb.stroke[i].y, 2e-3f);
                // Texture coordinates depend only on the strip's structure, so they must match
                // exactly, not just within tolerance.
                EXPECT_EQ (pa.stroke[i].u, pb.stroke[i].u);
            }
        }
    }
}

//==============================================================================
class NanoVGText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An absolute system font path; SetUp fails every text test when the file is missing or
        // unreadable.
        font = readFile ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf");
        ASSERT_FALSE (font.empty());
        // Font creation is expected to return handle 0 for the first font added to the fixture's
        // context.
        ASSERT_EQ (nanovg::createFontMem (f.ctx, "sans", font.data(), (int) font.size(), 0), 0);
        nanovg::fontFace (f.ctx, "sans");
    }

    std::vector<unsigned char> font;
    EngineFixture f;
};

TEST_F (NanoVGText, GlyphsBecomeOneTriangleListPerCall)
{
    // text returns the pen x after the string, so it must advance past the start of 10.
    const float end = nanovg::text (f.ctx, 10, 50, "Hi", nullptr);
    EXPECT_GT (end, 10.0f);
    ASSERT_EQ (f.last().kind, RecordedCall::triangles);
    // Two glyphs at 6 vertices each, two triangles per glyph quad.
    EXPECT_EQ (f.last().vertices.size(), 12u);
    // Glyphs are drawn with the first font atlas image as the paint's texture.
    EXPECT_EQ (f.last().paint.image, f.ctx->fontImages[0]);

    const size_t calls = f.backend.calls.size();
    // An empty string returns the start x but still records one triangles call, with no vertices.
    EXPECT_EQ (nanovg::text (f.ctx, 10, 50, "", nullptr), 10.0f);
    ASSERT_EQ (f.backend.calls.size(), calls + 1);
    EXPECT_TRUE (f.last().vertices.empty());
}

TEST_F (NanoVGText, NothingIsDrawnWithoutAFontOrBelowTheSmallestGlyphSize)
{
    nanovg::fontFace (f.ctx, "missing");
    // An unknown face name sets the font to -1; text then returns x unchanged and records no call
    // at all.
    EXPECT_EQ (nanovg::getState (f.ctx)->font, -1);
    EXPECT_EQ (nanovg::text (f.ctx, 3, 4, "abc", nullptr), 3.0f);
    EXPECT_TRUE (f.backend.calls.empty());

    nanovg::fontFace (f.ctx, "sans");
    nanovg::fontSize (f.ctx, 0.1f);
    // At size 0.1 no glyph is rasterised: the atlas index stays 0 and only the initial texture
    // exists.
    EXPECT_EQ (nanovg::text (f.ctx, 3, 4, "abcdef", nullptr), 3.0f);
    EXPECT_EQ (f.ctx->fontImageIndex, 0); // the atlas did not grow
    EXPECT_EQ (f.backend.textures.size(), 1u);
}

TEST (NanoVGTextWithoutFonts, TheDefaultFontIsMissingAndThePenStays)
{
    EngineFixture f;
    // Font index 0 with no fonts loaded: text returns x unchanged, and no recorded call carries
    // vertices.
    EXPECT_EQ (nanovg::getState (f.ctx)->font, 0);
    EXPECT_EQ (nanovg::text (f.ctx, 7, 8, "abc", nullptr), 7.0f);
    for (const auto& call : f.backend.calls)
        EXPECT_TRUE (call.vertices.empty());
}

TEST_F (NanoVGText, InvalidUtf8StopsTheText)
{
    // The literal is split so that \xff is not read together with the following "cd" as one longer
    // hex escape. Only "ab" is drawn, giving 12 vertices, before the invalid byte ends the text.
    nanovg::text (f.ctx, 0, 50, "ab\xff"
                                "cd",
        nullptr);
    EXPECT_EQ (f.last().vertices.size(), 12u);
    EXPECT_EQ (f.ctx->fontImageIndex, 0);
}
