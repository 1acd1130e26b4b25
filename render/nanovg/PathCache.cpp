/*
 * Turns the context's encoded command buffer into flattened sub-paths of points, then expands them
 * into fill fans, antialias fringe strips or stroke strips for the back end. flattenPaths parses
 * the commands, splits beziers and merges near-duplicate points. It also closes and orients each
 * sub-path and stores per-segment directions, lengths and the bounds; it does nothing while the
 * cache already holds paths. expandFill and expandStroke call calculateJoins for miter vectors and
 * join flags, reserve a worst-case vertex count and write into the single shared vertex array.
 * Every Path's fill and stroke pointers therefore refer to that array and are overwritten by the
 * next expansion.
 */
#include "render/nanovg/PathCache.h"

#include "render/nanovg/Context.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nanovg
{

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;
// Directions and normals shorter than this are left unnormalised.
constexpr float tinyLength = 1.0e-6f;
// Cap on the miter extension: dm is scaled by 1/|dm|^2, at most this much.
constexpr float maxMiterScale = 600.0f;
// Fills always use miter joins with this limit to build their fringe.
constexpr float fillMiterLimit = 2.4f;
// Bezier subdivision stops below this depth (levels 0..10 subdivide).
constexpr int maxBezierLevel = 10;
// Upper bound on segments of a half circle; only absurd widths or device
// pixel ratios come near it, and it keeps vertex counts in int range.
constexpr int maxCapDivisions = 4096;

template <typename T>
bool growArray (T*& array, int& capacity, std::int64_t newCapacity)
{
    // The byte size is kept within INT_MAX so capacities stay valid ints. On failure realloc keeps
    // the old block, and array and capacity are left as they were.
    if (newCapacity > INT_MAX / (std::int64_t) sizeof (T))
        return false;
    auto* grown = static_cast<T*> (std::realloc (array, sizeof (T) * (size_t) newCapacity));
    if (grown == nullptr)
        return false;
    array = grown;
    capacity = (int) newCapacity;
    return true;
}

bool pointsEqual (float x1, float y1, float x2, float y2, float tol)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Squared distances avoid a square root; the test is strict, so points exactly tol apart are
    // distinct.
    return dx * dx + dy * dy < tol * tol;
}

float normalise (float& x, float& y)
{
    const float d = std::sqrt (x * x + y * y);
    // The original length is returned. A vector no longer than 1e-6 is left as it is, so a
    // zero-length segment keeps direction (0, 0).
    if (d > tinyLength)
    {
        const float id = 1.0f / d;
        x *= id;
        y *= id;
    }
    return d;
}

Path* lastPath (PathCache* cache)
{
    return cache->pathCount > 0 ? &cache->paths[cache->pathCount - 1] : nullptr;
}

Point* lastPoint (PathCache* cache)
{
    return cache->pointCount > 0 ? &cache->points[cache->pointCount - 1] : nullptr;
}

void addPath (PathCache* cache)
{
    // Capacity grows by half again each time.
    if (cache->pathCount + 1 > cache->pathCapacity)
        if (! growArray (cache->paths, cache->pathCapacity,
                (std::int64_t) cache->pathCount + 1 + cache->pathCapacity / 2))
            return; // later points go to the previous path

    // A new sub-path starts at the current end of the point array with zero count, not closed, and
    // solid winding.
    Path* path = &cache->paths[cache->pathCount];
    std::memset (path, 0, sizeof (*path));
    path->first = cache->pointCount;
    path->winding = solid;
    ++cache->pathCount;
}

void addPoint (Context* ctx, float x, float y, unsigned char flags)
{
    PathCache* cache = ctx->cache;
    Path* path = lastPath (cache);
    // With no sub-path yet, for example a lineTo before any moveTo, the point is dropped.
    if (path == nullptr)
        return;

    // count > 0 makes sure the last stored point belongs to this sub-path. A point within distTol
    // of it is merged by OR-ing its flags instead of being added.
    if (path->count > 0 && cache->pointCount > 0)
    {
        Point* pt = lastPoint (cache);
        if (pointsEqual (pt->x, pt->y, x, y, ctx->distTol))
        {
            pt->flags |= flags;
            return;
        }
    }

    if (cache->pointCount + 1 > cache->pointCapacity)
        if (! growArray (cache->points, cache->pointCapacity,
                (std::int64_t) cache->pointCount + 1 + cache->pointCapacity / 2))
            return;

    cache->points[cache->pointCount] = Point { x, y, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, flags };
    ++cache->pointCount;
    ++path->count;
}

void tessellateBezier (Context* ctx, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
    float y4, int level, unsigned char flags)
{
    // A piece still not flat at the deepest level recurses one level further and returns there
    // without adding a point.
    if (level > maxBezierLevel)
        return;

    const float dx = x4 - x1;
    const float dy = y4 - y1;
    // d2 and d3 are the control points' distances from the chord times the chord length. So the
    // test is (dist2 + dist3)^2 < tessTol with the chord length squared cancelled out. Only the
    // end point is added, because the start is already the last point.
    const float d2 = std::fabs ((x2 - x4) * dy - (y2 - y4) * dx);
    const float d3 = std::fabs ((x3 - x4) * dy - (y3 - y4) * dx);

    if ((d2 + d3) * (d2 + d3) < ctx->tessTol * (dx * dx + dy * dy))
    {
        addPoint (ctx, x4, y4, flags);
        return;
    }

    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    const float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;

    // De Casteljau split at t = 0.5. Only the second half passes the flags on, so just the curve's
    // final end point carries the corner flag.
    tessellateBezier (ctx, x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
    tessellateBezier (ctx, x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, flags);
}

float polygonArea (const Point* pts, int count)
{
    float area = 0.0f;
    for (int i = 2; i < count; ++i)
    {
        const Point& a = pts[0];
        const Point& b = pts[i - 1];
        const Point& c = pts[i];
        // Fan triangulation from pts[0] with a cross product. Example: (0,0), (1,0), (1,1) gives
        // -1, so the area is -0.5; that turn order is clockwise on a y-down screen.
        area += (c.x - a.x) * (b.y - a.y) - (b.x - a.x) * (c.y - a.y);
    }
    return area * 0.5f;
}

void reversePoints (Point* pts, int count)
{
    std::reverse (pts, pts + count);
}

// Segments of a circular arc of radius r spanning arc radians, flat within tol.
int curveDivisions (float r, float arc, float tol)
{
    // da is the step angle whose chord stays within tol of a circle of radius r. Example: r = 10,
    // tol = 0.25 gives da about 0.443, so a half circle needs ceil(7.1) = 8 divisions. r = 0 gives
    // da = pi, which is clamped up to 2.
    const float da = std::acos (r / (r + tol)) * 2.0f;
    const float divs = std::ceil (arc / da);
    if (! (divs >= 2.0f)) // also catches NaN
        return 2;
    return (int) std::min (divs, (float) maxCapDivisions);
}

void calculateJoins (Context* ctx, float w, int lineJoin, float miterLimit)
{
    PathCache* cache = ctx->cache;
    // With zero width iw is 0, so the limit below becomes its 1.01 floor.
    const float iw = w > 0.0f ? 1.0f / w : 0.0f;

    for (int i = 0; i < cache->pathCount; ++i)
    {
        Path* path = &cache->paths[i];
        Point* pts = &cache->points[path->first];
        int leftCount = 0;
        path->bevelCount = 0;

        if (path->count == 0)
        {
            // With no points, leftCount and count are both 0.
            path->convex = 1; // no point turns right
            continue;
        }

        // p0 starts at the last point, so the first point's join uses the wrap-around segment even
        // on open paths; expandStroke skips those ends for open paths.
        Point* p0 = &pts[path->count - 1];
        Point* p1 = &pts[0];
        for (int j = 0; j < path->count; ++j)
        {
            const float dlx0 = p0->dy, dly0 = -p0->dx;
            const float dlx1 = p1->dy, dly1 = -p1->dx;

            // dm is the mean of the left normals (dy, -dx) of the incoming and outgoing segments.
            // Scaling by 1/|dm|^2 makes p + dm*w land on the miter corner of lines offset by w.
            // Example: left normals (1,0) and (0,1) give dm (0.5,0.5), dmr2 = 0.5, scaled dm
            // (1,1). On a straight run dm equals the normal. Near a reversal the cap of 600 bounds
            // the spike.
            p1->dmx = (dlx0 + dlx1) * 0.5f;
            p1->dmy = (dly0 + dly1) * 0.5f;
            const float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
            if (dmr2 > tinyLength)
            {
                const float scale = std::min (1.0f / dmr2, maxMiterScale);
                p1->dmx *= scale;
                p1->dmy *= scale;
            }

            // Every flag but pointCorner is recomputed here, so a fill followed by a stroke starts
            // from clean join flags.
            p1->flags = (p1->flags & pointCorner) ? pointCorner : 0;

            const float cross = p1->dx * p0->dy - p0->dx * p1->dy;
            // Only strictly positive turns count as left, so a collinear point makes the path
            // non-convex.
            if (cross > 0.0f)
            {
                ++leftCount;
                p1->flags |= pointLeft;
            }

            // The inner miter reaches 1/|dm| widths. When that is longer than the shorter adjacent
            // segment measured in widths (at least 1.01), it would overshoot, so an inner bevel is
            // used. Example: w = 10 with 5-unit segments gives limit 1.01; a right angle has dmr2
            // = 0.5 and 0.5 * 1.02 < 1, so it is inner-bevelled.
            const float limit = std::max (1.01f, std::min (p0->length, p1->length) * iw);
            if (dmr2 * limit * limit < 1.0f)
                p1->flags |= pointInnerBevel;

            // Only corner points can become bevels: when the miter is longer than miterLimit, or
            // when the join is bevel or round. Round joins are drawn through this bevel flag. With
            // fills' limit 2.4, a right angle gives 0.5 * 5.76 = 2.88 and stays a miter.
            if (p1->flags & pointCorner)
                if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == bevel || lineJoin == round)
                    p1->flags |= pointBevel;

            // bevelCount sizes the vertex budget in expandFill and expandStroke.
            if (p1->flags & (pointBevel | pointInnerBevel))
                ++path->bevelCount;

            p0 = p1++;
        }

        path->convex = leftCount == path->count ? 1 : 0;
    }
}

inline Vertex* emit (Vertex* dst, float x, float y, float u, float v)
{
    dst->x = x;
    dst->y = y;
    dst->u = u;
    dst->v = v;
    return dst + 1;
}

void chooseBevel (bool innerBevel, const Point* p0, const Point* p1, float w, float* x0, float* y0, float* x1,
    float* y1)
{
    // An inner bevel takes the offset points of the incoming and outgoing segments. Otherwise both
    // outputs are the single miter point. Callers pass -rw to get the right side.
    if (innerBevel)
    {
        *x0 = p1->x + p0->dy * w;
        *y0 = p1->y - p0->dx * w;
        *x1 = p1->x + p1->dy * w;
        *y1 = p1->y - p1->dx * w;
    }
    else
    {
        *x0 = p1->x + p1->dmx * w;
        *y0 = p1->y + p1->dmy * w;
        *x1 = *x0;
        *y1 = *y0;
    }
}

Vertex* bevelJoin (Vertex* dst, const Point* p0, const Point* p1, float lw, float rw, float lu, float ru)
{
    const float dlx0 = p0->dy, dly0 = -p0->dx;
    const float dlx1 = p1->dy, dly1 = -p1->dx;
    const bool inner = (p1->flags & pointInnerBevel) != 0;

    // On a left turn the left side is the inner side and the right side is the outer one, so the
    // outer side gets the bevel or the wedge. At most 10 vertices are emitted, within the 12 that
    // each bevelled point reserves.
    if (p1->flags & pointLeft)
    {
        float lx0, ly0, lx1, ly1;
        chooseBevel (inner, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);

        dst = emit (dst, lx0, ly0, lu, 1);
        dst = emit (dst, p1->x - dlx0 * rw, p1->y - dly0 * rw, ru, 1);

        if (p1->flags & pointBevel)
        {
            dst = emit (dst, lx0, ly0, lu, 1);
            dst = emit (dst, p1->x - dlx0 * rw, p1->y - dly0 * rw, ru, 1);
            dst = emit (dst, lx1, ly1, lu, 1);
            dst = emit (dst, p1->x - dlx1 * rw, p1->y - dly1 * rw, ru, 1);
        }
        else
        {
            const float rx0 = p1->x - p1->dmx * rw;
            const float ry0 = p1->y - p1->dmy * rw;
            dst = emit (dst, p1->x, p1->y, 0.5f, 1);
            dst = emit (dst, p1->x - dlx0 * rw, p1->y - dly0 * rw, ru, 1);
            dst = emit (dst, rx0, ry0, ru, 1);
            // The repeated vertex makes zero-area triangles that keep the strip continuous across
            // the wedge to the centre.
            dst = emit (dst, rx0, ry0, ru, 1);
            dst = emit (dst, p1->x, p1->y, 0.5f, 1);
            dst = emit (dst, p1->x - dlx1 * rw, p1->y - dly1 * rw, ru, 1);
        }

        dst = emit (dst, lx1, ly1, lu, 1);
        dst = emit (dst, p1->x - dlx1 * rw, p1->y - dly1 * rw, ru, 1);
    }
    else
    {
        float rx0, ry0, rx1, ry1;
        chooseBevel (inner, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);

        dst = emit (dst, p1->x + dlx0 * lw, p1->y + dly0 * lw, lu, 1);
        dst = emit (dst, rx0, ry0, ru, 1);

        if (p1->flags & pointBevel)
        {
            dst = emit (dst, p1->x + dlx0 * lw, p1->y + dly0 * lw, lu, 1);
            dst = emit (dst, rx0, ry0, ru, 1);
            dst = emit (dst, p1->x + dlx1 * lw, p1->y + dly1 * lw, lu, 1);
            dst = emit (dst, rx1, ry1, ru, 1);
        }
        else
        {
            const float lx0 = p1->x + p1->dmx * lw;
            const float ly0 = p1->y + p1->dmy * lw;
            dst = emit (dst, p1->x + dlx0 * lw, p1->y + dly0 * lw, lu, 1);
            dst = emit (dst, p1->x, p1->y, 0.5f, 1);
            dst = emit (dst, lx0, ly0, lu, 1);
            dst = emit (dst, lx0, ly0, lu, 1);
            dst = emit (dst, p1->x + dlx1 * lw, p1->y + dly1 * lw, lu, 1);
            dst = emit (dst, p1->x, p1->y, 0.5f, 1);
        }

        dst = emit (dst, p1->x + dlx1 * lw, p1->y + dly1 * lw, lu, 1);
        dst = emit (dst, rx1, ry1, ru, 1);
    }

    return dst;
}

int arcSteps (float span, int ncap)
{
    // The share of a half circle times ncap, clamped to 2..ncap. Example: span pi/2 with ncap 8
    // gives 4 steps.
    const float n = std::ceil (span / pi * (float) ncap);
    if (! (n >= 2.0f))
        return 2;
    return (int) std::min (n, (float) ncap);
}

Vertex* roundJoin (Vertex* dst, const Point* p0, const Point* p1, float lw, float rw, float lu, float ru, int ncap)
{
    const float dlx0 = p0->dy, dly0 = -p0->dx;
    const float dlx1 = p1->dy, dly1 = -p1->dx;
    const bool inner = (p1->flags & pointInnerBevel) != 0;

    if (p1->flags & pointLeft)
    {
        float lx0, ly0, lx1, ly1;
        chooseBevel (inner, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
        // Angles point from the centre to the outer (right) side. a1 is moved below a0 so that the
        // sweep runs clockwise through the smaller angle. 4 + 2n vertices stay within the (ncap +
        // 2) * 2 reserved per bevel.
        const float a0 = std::atan2 (-dly0, -dlx0);
        float a1 = std::atan2 (-dly1, -dlx1);
        if (a1 > a0)
            a1 -= twoPi;

        dst = emit (dst, lx0, ly0, lu, 1);
        dst = emit (dst, p1->x - dlx0 * rw, p1->y - dly0 * rw, ru, 1);

        const int n = std::max (2, arcSteps (a0 - a1, ncap));
        for (int i = 0; i < n; ++i)
        {
            const float a = a0 + (float) i / (float) (n - 1) * (a1 - a0);
            dst = emit (dst, p1->x, p1->y, 0.5f, 1);
            dst = emit (dst, p1->x + std::cos (a) * rw, p1->y + std::sin (a) * rw, ru, 1);
        }

        dst = emit (dst, lx1, ly1, lu, 1);
        dst = emit (dst, p1->x - dlx1 * rw, p1->y - dly1 * rw, ru, 1);
    }
    else
    {
        float rx0, ry0, rx1, ry1;
        chooseBevel (inner, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
        // The mirror case for a right turn: the outer side is the left, and a1 is lifted above a0
        // so that the sweep runs counter-clockwise.
        const float a0 = std::atan2 (dly0, dlx0);
        float a1 = std::atan2 (dly1, dlx1);
        if (a1 < a0)
            a1 += twoPi;

        dst = emit (dst, p1->x + dlx0 * lw, p1->y + dly0 * lw, lu, 1);
        dst = emit (dst, rx0, ry0, ru, 1);

        const int n = std::max (2, arcSteps (a1 - a0, ncap));
        for (int i = 0; i < n; ++i)
        {
            const float a = a0 + (float) i / (float) (n - 1) * (a1 - a0);
            dst = emit (dst, p1->x + std::cos (a) * lw, p1->y + std::sin (a) * lw, lu, 1);
            dst = emit (dst, p1->x, p1->y, 0.5f, 1);
        }

        dst = emit (dst, p1->x + dlx1 * lw, p1->y + dly1 * lw, lu, 1);
        dst = emit (dst, rx1, ry1, ru, 1);
    }

    return dst;
}

// Butt (d = -aa/2) and square (d = w - aa) caps at the start of a stroke.
Vertex* buttCapStart (Vertex* dst, const Point* p, float dx, float dy, float w, float d, float aa, float u0,
    float u1)
{
    // The cap line is moved back by d. With butt, d = -aa/2 puts the solid edge aa/2 ahead of the
    // point and the v = 0 fringe edge aa/2 behind it. With square, d = w - aa puts the fringe edge
    // w behind the point.
    const float px = p->x - dx * d;
    const float py = p->y - dy * d;
    const float dlx = dy, dly = -dx;
    dst = emit (dst, px + dlx * w - dx * aa, py + dly * w - dy * aa, u0, 0);
    dst = emit (dst, px - dlx * w - dx * aa, py - dly * w - dy * aa, u1, 0);
    dst = emit (dst, px + dlx * w, py + dly * w, u0, 1);
    dst = emit (dst, px - dlx * w, py - dly * w, u1, 1);
    return dst;
}

Vertex* buttCapEnd (Vertex* dst, const Point* p, float dx, float dy, float w, float d, float aa, float u0,
    float u1)
{
    // Mirror of the start cap: the solid pair comes first and the fringe pair with v = 0 is pushed
    // aa further along the direction.
    const float px = p->x + dx * d;
    const float py = p->y + dy * d;
    const float dlx = dy, dly = -dx;
    dst = emit (dst, px + dlx * w, py + dly * w, u0, 1);
    dst = emit (dst, px - dlx * w, py - dly * w, u1, 1);
    dst = emit (dst, px + dlx * w + dx * aa, py + dly * w + dy * aa, u0, 0);
    dst = emit (dst, px - dlx * w + dx * aa, py - dly * w + dy * aa, u1, 0);
    return dst;
}

Vertex* roundCapStart (Vertex* dst, const Point* p, float dx, float dy, float w, int ncap, float u0, float u1)
{
    const float px = p->x, py = p->y;
    const float dlx = dy, dly = -dx;
    // ncap points go around the back half circle, from the right side at angle 0 through straight
    // behind to the left at pi. Each is paired with the centre, and the final pair opens the
    // stroke body; that is 2 * ncap + 2 vertices.
    for (int i = 0; i < ncap; ++i)
    {
        const float a = (float) i / (float) (ncap - 1) * pi;
        const float ax = std::cos (a) * w, ay = std::sin (a) * w;
        dst = emit (dst, px - dlx * ax - dx * ay, py - dly * ax - dy * ay, u0, 1);
        dst = emit (dst, px, py, 0.5f, 1);
    }
    dst = emit (dst, px + dlx * w, py + dly * w, u0, 1);
    dst = emit (dst, px - dlx * w, py - dly * w, u1, 1);
    return dst;
}

Vertex* roundCapEnd (Vertex* dst, const Point* p, float dx, float dy, float w, int ncap, float u0, float u1)
{
    const float px = p->x, py = p->y;
    const float dlx = dy, dly = -dx;
    // The body's last pair comes first, then the half circle ahead of the point, each edge point
    // paired with the centre.
    dst = emit (dst, px + dlx * w, py + dly * w, u0, 1);
    dst = emit (dst, px - dlx * w, py - dly * w, u1, 1);
    for (int i = 0; i < ncap; ++i)
    {
        const float a = (float) i / (float) (ncap - 1) * pi;
        const float ax = std::cos (a) * w, ay = std::sin (a) * w;
        dst = emit (dst, px, py, 0.5f, 1);
        dst = emit (dst, px - dlx * ax + dx * ay, py - dly * ax + dy * ay, u0, 1);
    }
    return dst;
}

void clearGeometry (PathCache* cache)
{
    // Only the vertex pointers and counts are cleared; points and flags stay for a later
    // expansion.
    for (int i = 0; i < cache->pathCount; ++i)
    {
        Path& path = cache->paths[i];
        path.fill = nullptr;
        path.fillCount = 0;
        path.stroke = nullptr;
        path.strokeCount = 0;
    }
}

Vertex* reserveOrClear (Context* ctx, std::int64_t count)
{
    // A count above INT_MAX cannot be requested. On failure every path's geometry is emptied, so
    // nothing from an earlier expansion is drawn.
    Vertex* verts = count <= INT_MAX ? allocTempVerts (ctx, (int) count) : nullptr;
    if (verts == nullptr)
        clearGeometry (ctx->cache); // nothing stale from an earlier call may be drawn
    return verts;
}
} // namespace

//==============================================================================
PathCache* createPathCache()
{
    // calloc leaves all counts at zero. If any of the three arrays fails, deletePathCache frees
    // whichever were made.
    auto* cache = static_cast<PathCache*> (std::calloc (1, sizeof (PathCache)));
    if (cache == nullptr)
        return nullptr;

    cache->points = static_cast<Point*> (std::malloc (sizeof (Point) * PathCache::initialPoints));
    cache->paths = static_cast<Path*> (std::malloc (sizeof (Path) * PathCache::initialPaths));
    cache->vertices = static_cast<Vertex*> (std::malloc (sizeof (Vertex) * PathCache::initialVertices));
    if (cache->points == nullptr || cache->paths == nullptr || cache->vertices == nullptr)
    {
        deletePathCache (cache);
        return nullptr;
    }
    cache->pointCapacity = PathCache::initialPoints;
    cache->pathCapacity = PathCache::initialPaths;
    cache->vertexCapacity = PathCache::initialVertices;
    return cache;
}

void deletePathCache (PathCache* cache)
{
    if (cache == nullptr)
        return;
    std::free (cache->points);
    std::free (cache->paths);
    std::free (cache->vertices);
    std::free (cache);
}

Vertex* allocTempVerts (Context* ctx, int n)
{
    PathCache* cache = ctx->cache;
    if (n < 0)
        return nullptr;
    if (n > cache->vertexCapacity)
    {
        // The request is rounded up to a multiple of vertexStep, so n one above k * vertexStep
        // grows to (k + 1) * vertexStep. Growing may move the array, and it always returns its
        // start, so any earlier geometry pointers into it are then invalid.
        const std::int64_t rounded = ((std::int64_t) n + PathCache::vertexStep - 1) / PathCache::vertexStep * PathCache::vertexStep;
        if (! growArray (cache->vertices, cache->vertexCapacity, rounded))
            return nullptr;
    }
    return cache->vertices;
}

void flattenPaths (Context* ctx)
{
    PathCache* cache = ctx->cache;
    // The path is flattened once; later fills and strokes reuse these points.
    if (cache->pathCount > 0)
        return;

    // The buffer holds only whole commands with exact integer codes.
    const float* commands = ctx->commands;
    int i = 0;
    while (i < ctx->commandCount)
    {
        switch ((int) commands[i])
        {
            case commandMoveTo:
                addPath (cache);
                addPoint (ctx, commands[i + 1], commands[i + 2], pointCorner);
                i += 3;
                break;
            case commandLineTo:
                addPoint (ctx, commands[i + 1], commands[i + 2], pointCorner);
                i += 3;
                break;
            case commandBezierTo:
                // A bezier with no previous point still consumes its 7 floats.
                if (const Point* last = lastPoint (cache))
                    tessellateBezier (ctx, last->x, last->y, commands[i + 1], commands[i + 2], commands[i + 3],
                        commands[i + 4], commands[i + 5], commands[i + 6], 0, pointCorner);
                i += 7;
                break;
            case commandClose:
                if (Path* path = lastPath (cache))
                    path->closed = 1;
                i += 1;
                break;
            case commandWinding:
                if (Path* path = lastPath (cache))
                    path->winding = (int) commands[i + 1];
                i += 2;
                break;
            default:
                i += 1; // appendCommands admits no other codes
                break;
        }
    }

    // The bounds start inverted, so with no points they stay min 1e6 and max -1e6.
    cache->bounds[0] = cache->bounds[1] = 1.0e6f;
    cache->bounds[2] = cache->bounds[3] = -1.0e6f;

    for (int j = 0; j < cache->pathCount; ++j)
    {
        Path* path = &cache->paths[j];
        Point* pts = &cache->points[path->first];

        if (path->count > 0)
        {
            const Point* first = &pts[0];
            const Point* last = &pts[path->count - 1];
            // A last point repeating the first is dropped and the sub-path marked closed. A
            // one-point sub-path compares its point with itself, so it ends with count 0 and
            // closed.
            if (pointsEqual (first->x, first->y, last->x, last->y, ctx->distTol))
            {
                --path->count;
                path->closed = 1;
            }
        }

        if (path->count > 2)
        {
            const float area = polygonArea (pts, path->count);
            // Solid sub-paths are made non-negative in area and holes non-positive. Example:
            // (0,0), (1,0), (1,1) has area -0.5 and is reversed when solid.
            if ((path->winding == solid && area < 0.0f) || (path->winding == hole && area > 0.0f))
                reversePoints (pts, path->count);
        }

        if (path->count == 0)
            continue;

        Point* p0 = &pts[path->count - 1];
        Point* p1 = &pts[0];
        for (int k = 0; k < path->count; ++k)
        {
            // Each point's direction and length refer to the next point, with the last wrapping to
            // the first.
            p0->dx = p1->x - p0->x;
            p0->dy = p1->y - p0->y;
            p0->length = normalise (p0->dx, p0->dy);

            cache->bounds[0] = std::min (cache->bounds[0], p0->x);
            cache->bounds[1] = std::min (cache->bounds[1], p0->y);
            cache->bounds[2] = std::max (cache->bounds[2], p0->x);
            cache->bounds[3] = std::max (cache->bounds[3], p0->y);

            p0 = p1++;
        }
    }
}

bool expandFill (Context* ctx, float w)
{
    PathCache* cache = ctx->cache;
    // w is the fringe width; 0 turns the fringe off and leaves the fan on the exact outline.
    const bool fringe = w > 0.0f;
    const float woff = fringe ? 0.5f * w : 0.0f;

    calculateJoins (ctx, w, miter, fillMiterLimit);

    std::int64_t vertexCount = 0;
    for (int i = 0; i < cache->pathCount; ++i)
    {
        const Path& path = cache->paths[i];
        // The fan uses one vertex per point plus one extra per bevel; the fringe uses a pair per
        // point, 5 pairs per bevel and a closing pair.
        vertexCount += path.count + path.bevelCount + 1;
        if (fringe)
            vertexCount += ((std::int64_t) path.count + (std::int64_t) path.bevelCount * 5 + 1) * 2;
    }

    Vertex* verts = reserveOrClear (ctx, vertexCount);
    if (verts == nullptr)
        return false;

    // The inner half of the fringe is dropped only for a single convex sub-path.
    const bool convex = cache->pathCount == 1 && cache->paths[0].convex != 0;

    for (int i = 0; i < cache->pathCount; ++i)
    {
        Path* path = &cache->paths[i];
        Point* pts = &cache->points[path->first];

        // Fill fan, moved half a fringe inwards when there is a fringe.
        Vertex* dst = verts;
        path->fill = dst;
        if (fringe && path->count > 0)
        {
            const Point* p0 = &pts[path->count - 1];
            const Point* p1 = &pts[0];
            for (int j = 0; j < path->count; ++j)
            {
                // Right-turning bevels get two fan vertices, one on each segment's offset line,
                // instead of a single miter point.
                if ((p1->flags & pointBevel) && ! (p1->flags & pointLeft))
                {
                    dst = emit (dst, p1->x + p0->dy * woff, p1->y - p0->dx * woff, 0.5f, 1);
                    dst = emit (dst, p1->x + p1->dy * woff, p1->y - p1->dx * woff, 0.5f, 1);
                }
                else
                {
                    dst = emit (dst, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
                }
                p0 = p1++;
            }
        }
        else
        {
            for (int j = 0; j < path->count; ++j)
                dst = emit (dst, pts[j].x, pts[j].y, 0.5f, 1);
        }
        path->fillCount = (int) (dst - verts);
        verts = dst;

        // Fringe strip around the fan.
        if (fringe && path->count > 0)
        {
            // The strip runs from w + woff on the left (u 0) to w - woff on the right (u 1).
            float lw = w + woff;
            const float rw = w - woff;
            float lu = 0.0f;
            const float ru = 1.0f;
            if (convex)
            {
                // Only the outer half: the fan already covers the inside.
                lw = woff;
                lu = 0.5f;
            }

            dst = verts;
            path->stroke = dst;

            const Point* p0 = &pts[path->count - 1];
            const Point* p1 = &pts[0];
            for (int j = 0; j < path->count; ++j)
            {
                if (p1->flags & (pointBevel | pointInnerBevel))
                {
                    dst = bevelJoin (dst, p0, p1, lw, rw, lu, ru);
                }
                else
                {
                    dst = emit (dst, p1->x + p1->dmx * lw, p1->y + p1->dmy * lw, lu, 1);
                    dst = emit (dst, p1->x - p1->dmx * rw, p1->y - p1->dmy * rw, ru, 1);
                }
                p0 = p1++;
            }

            // verts still marks this strip's start; repeating its first pair closes the ring. Any
            // non-empty path has emitted at least that pair.
            dst = emit (dst, verts[0].x, verts[0].y, lu, 1);
            dst = emit (dst, verts[1].x, verts[1].y, ru, 1);

            path->strokeCount = (int) (dst - verts);
            verts = dst;
        }
        else
        {
            path->stroke = nullptr;
            path->strokeCount = 0;
        }
    }

    return true;
}

bool expandStroke (Context* ctx, float w, float aa, int lineCap, int lineJoin, float miterLimit)
{
    PathCache* cache = ctx->cache;
    // Without antialiasing both sides get u 0.5, so no fringe gradient is drawn across the stroke.
    const float u0 = aa == 0.0f ? 0.5f : 0.0f;
    const float u1 = aa == 0.0f ? 0.5f : 1.0f;
    const int ncap = curveDivisions (w, pi, ctx->tessTol); // from the width before the fringe

    // w is the offset to each side of the centre line; half the fringe is added so that the fringe
    // lies outside the solid width.
    w += aa * 0.5f;

    calculateJoins (ctx, w, lineJoin, miterLimit);

    std::int64_t vertexCount = 0;
    for (int i = 0; i < cache->pathCount; ++i)
    {
        const Path& path = cache->paths[i];
        // A round join needs at most 2 * ncap + 4 vertices and a bevel at most 10. Open paths add
        // two caps: 2 * ncap + 2 each when round, or 12 in all for the others.
        const std::int64_t perBevel = lineJoin == round ? ncap + 2 : 5;
        vertexCount += ((std::int64_t) path.count + path.bevelCount * perBevel + 1) * 2;
        if (! path.closed)
            vertexCount += lineCap == round ? ((std::int64_t) ncap * 2 + 2) * 2 : (3 + 3) * 2;
    }

    Vertex* verts = reserveOrClear (ctx, vertexCount);
    if (verts == nullptr)
        return false;

    for (int i = 0; i < cache->pathCount; ++i)
    {
        Path* path = &cache->paths[i];
        Point* pts = &cache->points[path->first];
        const bool loop = path->closed != 0;

        path->fill = nullptr;
        path->fillCount = 0;
        path->stroke = verts;
        path->strokeCount = 0;

        // Nothing to stroke: a closed path needs a point, an open one a segment.
        if (path->count < (loop ? 1 : 2))
            continue;

        Vertex* dst = verts;
        const Point* p0;
        const Point* p1;
        int s, e;
        // A closed path joins at every point. An open one joins only at its inner points
        // 1..count-2 and gets caps at both ends.
        if (loop)
        {
            p0 = &pts[path->count - 1];
            p1 = &pts[0];
            s = 0;
            e = path->count;
        }
        else
        {
            p0 = &pts[0];
            p1 = &pts[1];
            s = 1;
            e = path->count - 1;

            float dx = p1->x - p0->x;
            float dy = p1->y - p0->y;
            normalise (dx, dy);
            // A lineCap value other than these three emits no cap.
            if (lineCap == butt)
                dst = buttCapStart (dst, p0, dx, dy, w, -aa * 0.5f, aa, u0, u1);
            else if (lineCap == square)
                dst = buttCapStart (dst, p0, dx, dy, w, w - aa, aa, u0, u1);
            else if (lineCap == round)
                dst = roundCapStart (dst, p0, dx, dy, w, ncap, u0, u1);
        }

        for (int j = s; j < e; ++j)
        {
            if (p1->flags & (pointBevel | pointInnerBevel))
            {
                if (lineJoin == round)
                    dst = roundJoin (dst, p0, p1, w, w, u0, u1, ncap);
                else
                    dst = bevelJoin (dst, p0, p1, w, w, u0, u1);
            }
            else
            {
                dst = emit (dst, p1->x + p1->dmx * w, p1->y + p1->dmy * w, u0, 1);
                dst = emit (dst, p1->x - p1->dmx * w, p1->y - p1->dmy * w, u1, 1);
            }
            p0 = p1++;
        }

        if (loop)
        {
            // verts marks this strip's start; its first pair closes the loop.
            dst = emit (dst, verts[0].x, verts[0].y, u0, 1);
            dst = emit (dst, verts[1].x, verts[1].y, u1, 1);
        }
        else
        {
            // After the loop p0 and p1 are the last two points, so the end cap follows the final
            // segment.
            float dx = p1->x - p0->x;
            float dy = p1->y - p0->y;
            normalise (dx, dy);
            if (lineCap == butt)
                dst = buttCapEnd (dst, p1, dx, dy, w, -aa * 0.5f, aa, u0, u1);
            else if (lineCap == square)
                dst = buttCapEnd (dst, p1, dx, dy, w, w - aa, aa, u0, u1);
            else if (lineCap == round)
                dst = roundCapEnd (dst, p1, dx, dy, w, ncap, u0, u1);
        }

        path->strokeCount = (int) (dst - verts);
        verts = dst;
    }

    return true;
}

} // namespace nanovg
