/*
 * Implements the six-float affine transform helpers and the paint constructors that need no
 * context. Each paint starts from makePaint's identity transform and two colours, then gets a
 * transform, extent, radius and feather for its shape; how those are shaded is left to the back
 * end. transformMultiply composes left to right, so the second argument is applied after the
 * first.
 */
#include "render/nanovg/NanoVG.h"

#include <algorithm>
#include <cmath>

namespace nanovg
{

namespace
{
// Determinants closer to zero than this are treated as singular.
constexpr double singularDeterminant = 1.0e-6;
// Linear gradients are drawn as a huge box whose edge lies on the gradient
// line; this is the half size of that box along the line.
constexpr float gradientLarge = 1.0e5f;

// Value-initialising the paint leaves image at 0 (no image) and every field a constructor does not
// set at zero.
Paint makePaint (Colour inner, Colour outer)
{
    Paint p {};
    transformIdentity (p.transform);
    p.innerColour = inner;
    p.outerColour = outer;
    return p;
}
} // namespace

void transformIdentity (float* t)
{
    t[0] = 1.0f;
    t[1] = 0.0f;
    t[2] = 0.0f;
    t[3] = 1.0f;
    t[4] = 0.0f;
    t[5] = 0.0f;
}

// The new entries 0, 2 and 4 are held in temporaries because the lines for 1, 3 and 5 still read
// the old t[0], t[2] and t[4]. Example: t = translate (10, 0) = [1,0,0,1,10,0] and s = scale 2 =
// [2,0,0,2,0,0] give [2,0,0,2,20,0], so a point is translated first and then scaled.
void transformMultiply (float* t, const float* s)
{
    const float t0 = t[0] * s[0] + t[1] * s[2];
    const float t2 = t[2] * s[0] + t[3] * s[2];
    const float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
    t[1] = t[0] * s[1] + t[1] * s[3];
    t[3] = t[2] * s[1] + t[3] * s[3];
    t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
    t[0] = t0;
    t[2] = t2;
    t[4] = t4;
}

int transformInverse (float* inverse, const float* t)
{
    // The determinant is taken in double to limit cancellation. A uniform scale of 0.001 has
    // determinant 1e-6, which falls inside the band, so the function writes the identity and
    // returns 0.
    const double det = (double) t[0] * t[3] - (double) t[2] * t[1];
    if (det > -singularDeterminant && det < singularDeterminant)
    {
        transformIdentity (inverse);
        return 0;
    }
    // This is the adjugate divided by the determinant; the translation part is the negated inverse
    // linear part applied to (e, f).
    const double invdet = 1.0 / det;
    inverse[0] = (float) (t[3] * invdet);
    inverse[2] = (float) (-t[2] * invdet);
    inverse[4] = (float) (((double) t[2] * t[5] - (double) t[3] * t[4]) * invdet);
    inverse[1] = (float) (-t[1] * invdet);
    inverse[3] = (float) (t[0] * invdet);
    inverse[5] = (float) (((double) t[1] * t[4] - (double) t[0] * t[5]) * invdet);
    return 1;
}

void transformPoint (float* dx, float* dy, const float* t, float sx, float sy)
{
    *dx = sx * t[0] + sy * t[2] + t[4];
    *dy = sx * t[1] + sy * t[3] + t[5];
}

float averageScale (const float* t)
{
    // Example: [2,0,0,4,0,0] gives sx = 2 and sy = 4, so the result is 3.
    const float sx = std::sqrt (t[0] * t[0] + t[2] * t[2]);
    const float sy = std::sqrt (t[1] * t[1] + t[3] * t[3]);
    return (sx + sy) * 0.5f;
}

Colour rgba (unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    // 255 maps to 1.0 and 128 to about 0.502.
    return { r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f };
}

Paint linearGradient (Context*, float sx, float sy, float ex, float ey, Colour inner, Colour outer)
{
    float dx = ex - sx;
    float dy = ey - sy;
    const float d = std::sqrt (dx * dx + dy * dy);
    // When start and end lie within 0.0001 of each other there is no direction, so the gradient
    // falls back to (0, 1).
    if (d > 0.0001f)
    {
        dx /= d;
        dy /= d;
    }
    else
    {
        dx = 0.0f;
        dy = 1.0f;
    }

    Paint p = makePaint (inner, outer);
    // The columns turn paint space so that its y axis runs along the gradient. The box is centred
    // gradientLarge behind the start, and its half size gradientLarge + d/2 puts its near edge at
    // the midpoint of start and end. Example: start (0,0), end (0,100): d = 100, centre (0,
    // -100000), edge at y = 50, feather 100.
    p.transform[0] = dy;
    p.transform[1] = -dx;
    p.transform[2] = dx;
    p.transform[3] = dy;
    p.transform[4] = sx - dx * gradientLarge;
    p.transform[5] = sy - dy * gradientLarge;
    p.extent[0] = gradientLarge;
    p.extent[1] = gradientLarge + d * 0.5f;
    p.radius = 0.0f;
    // The floor of 1 keeps a very short gradient from having a zero-width blend.
    p.feather = std::max (1.0f, d);
    return p;
}

Paint boxGradient (Context*, float x, float y, float w, float h, float r, float f, Colour inner, Colour outer)
{
    Paint p = makePaint (inner, outer);
    // The box is centred on the paint origin with half sizes as extent. Example: x = 10, w = 40
    // gives centre 30 and extent 20.
    p.transform[4] = x + w * 0.5f;
    p.transform[5] = y + h * 0.5f;
    p.extent[0] = w * 0.5f;
    p.extent[1] = h * 0.5f;
    p.radius = r;
    p.feather = std::max (1.0f, f);
    return p;
}

Paint radialGradient (Context*, float cx, float cy, float innerRadius, float outerRadius, Colour inner,
    Colour outer)
{
    // The circle radius is the midpoint of the two radii and the feather is their gap. Example:
    // radii 10 and 30 give r = 20 and feather 20, so the blend spans radius 10 to 30.
    const float r = (innerRadius + outerRadius) * 0.5f;
    Paint p = makePaint (inner, outer);
    p.transform[4] = cx;
    p.transform[5] = cy;
    p.extent[0] = r;
    p.extent[1] = r;
    p.radius = r;
    p.feather = std::max (1.0f, outerRadius - innerRadius);
    return p;
}

Paint imagePattern (Context*, float ox, float oy, float width, float height, float angle, int image, float alpha)
{
    // Both colours are white, so the image is only scaled by alpha. Unlike boxGradient, extent
    // holds the full tile size, and the tile is rotated by angle about (ox, oy).
    const Colour white { 1.0f, 1.0f, 1.0f, alpha };
    Paint p = makePaint (white, white);
    const float cs = std::cos (angle);
    const float sn = std::sin (angle);
    p.transform[0] = cs;
    p.transform[1] = sn;
    p.transform[2] = -sn;
    p.transform[3] = cs;
    p.transform[4] = ox;
    p.transform[5] = oy;
    p.extent[0] = width;
    p.extent[1] = height;
    p.feather = 0.0f;
    p.image = image;
    return p;
}

} // namespace nanovg
