// Path building, filling and stroking on the context.

#include "render/nanovg/Context.h"
#include "render/nanovg/PathCache.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nanovg
{

namespace
{
// Strokes are limited to this width in back-end units.
constexpr float maxStrokeWidth = 200.0f;
// Two thirds, for raising a quadratic Bezier to a cubic.
constexpr float twoThirds = 0.6666667f;
// Winding operands must convert back to int exactly.
constexpr float maxWindingOperand = 1.0e9f;

int commandLength (float code)
{
    if (code == (float) commandMoveTo || code == (float) commandLineTo)
        return 3;
    if (code == (float) commandBezierTo)
        return 7;
    if (code == (float) commandClose)
        return 1;
    if (code == (float) commandWinding)
        return 2;
    return 0;
}

// A batch is accepted only when every command is known and complete, so the
// buffer can always be walked without reading past a command. Returns the
// index of the last command with a point (move, line or Bezier), -1 if none,
// or -2 for a malformed batch.
int validateBatch (const float* values, int count)
{
    int lastWithPoint = -1;
    int i = 0;
    while (i < count)
    {
        const float code = values[i];
        const int length = commandLength (code);
        if (length == 0 || length > count - i)
            return -2;
        if (code == (float) commandWinding && ! (values[i + 1] >= -maxWindingOperand && values[i + 1] <= maxWindingOperand))
            return -2;
        if (length >= 3)
            lastWithPoint = i;
        i += length;
    }
    return lastWithPoint;
}

float clampWidth (float w)
{
    if (! (w > 0.0f)) // also NaN
        return 0.0f;
    return std::min (w, maxStrokeWidth);
}

// Appends one move or line command: the per-point path of polylines, so it
// skips the batch validation and copy of appendCommands.
void appendPointCommand (Context* ctx, Command code, float x, float y)
{
    constexpr int length = 3;
    if (ctx->commandCount + length > ctx->commandCapacity)
    {
        const std::int64_t capacity = (std::int64_t) ctx->commandCount + length + ctx->commandCapacity / 2;
        if (capacity > INT_MAX / (std::int64_t) sizeof (float))
            return;
        auto* grown = static_cast<float*> (std::realloc (ctx->commands, sizeof (float) * (size_t) capacity));
        if (grown == nullptr)
            return;
        ctx->commands = grown;
        ctx->commandCapacity = (int) capacity;
    }

    ctx->commandX = x;
    ctx->commandY = y;

    const float* t = getState (ctx)->transform;
    float* dst = ctx->commands + ctx->commandCount;
    dst[0] = (float) code;
    dst[1] = x * t[0] + y * t[2] + t[4];
    dst[2] = x * t[1] + y * t[3] + t[5];
    ctx->commandCount += length;
}

void scaleAlpha (Paint& paint, float factor)
{
    paint.innerColour.a *= factor;
    paint.outerColour.a *= factor;
}
} // namespace

//==============================================================================
void appendCommands (Context* ctx, float* values, int count)
{
    if (values == nullptr || count <= 0)
        return;

    const int lastWithPoint = validateBatch (values, count);
    if (lastWithPoint == -2)
        return;

    if ((std::int64_t) ctx->commandCount + count > ctx->commandCapacity)
    {
        const std::int64_t capacity = (std::int64_t) ctx->commandCount + count + ctx->commandCapacity / 2;
        if (capacity > INT_MAX / (std::int64_t) sizeof (float))
            return;
        auto* grown = static_cast<float*> (std::realloc (ctx->commands, sizeof (float) * (size_t) capacity));
        if (grown == nullptr)
            return; // the whole batch is dropped
        ctx->commands = grown;
        ctx->commandCapacity = (int) capacity;
    }

    // The last command point, in user space: the end point of the batch's
    // last move, line or Bezier (a trailing close or winding keeps it).
    if (lastWithPoint >= 0)
    {
        const int end = lastWithPoint + commandLength (values[lastWithPoint]);
        ctx->commandX = values[end - 2];
        ctx->commandY = values[end - 1];
    }

    const float* t = getState (ctx)->transform;
    int i = 0;
    while (i < count)
    {
        const int length = commandLength (values[i]);
        for (int k = i + 1; k + 1 < i + length; k += 2)
            transformPoint (&values[k], &values[k + 1], t, values[k], values[k + 1]);
        i += length;
    }

    std::memcpy (&ctx->commands[ctx->commandCount], values, sizeof (float) * (size_t) count);
    ctx->commandCount += count;
}

void beginPath (Context* ctx)
{
    ctx->commandCount = 0;
    ctx->cache->pointCount = 0;
    ctx->cache->pathCount = 0;
}

void moveTo (Context* ctx, float x, float y)
{
    appendPointCommand (ctx, commandMoveTo, x, y);
}

void lineTo (Context* ctx, float x, float y)
{
    appendPointCommand (ctx, commandLineTo, x, y);
}

void bezierTo (Context* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    float values[] = { (float) commandBezierTo, c1x, c1y, c2x, c2y, x, y };
    appendCommands (ctx, values, 7);
}

void quadTo (Context* ctx, float cx, float cy, float x, float y)
{
    const float x0 = ctx->commandX;
    const float y0 = ctx->commandY;
    float values[] = { (float) commandBezierTo,
        x0 + twoThirds * (cx - x0),
        y0 + twoThirds * (cy - y0),
        x + twoThirds * (cx - x),
        y + twoThirds * (cy - y),
        x,
        y };
    appendCommands (ctx, values, 7);
}

void closePath (Context* ctx)
{
    float values[] = { (float) commandClose };
    appendCommands (ctx, values, 1);
}

void pathWinding (Context* ctx, int winding)
{
    float values[] = { (float) commandWinding, (float) winding };
    appendCommands (ctx, values, 2);
}

void rect (Context* ctx, float x, float y, float w, float h)
{
    float values[] = { (float) commandMoveTo, x, y,
        (float) commandLineTo, x, y + h,
        (float) commandLineTo, x + w, y + h,
        (float) commandLineTo, x + w, y,
        (float) commandClose };
    appendCommands (ctx, values, 13);
}

//==============================================================================
void fill (Context* ctx)
{
    const State* state = getState (ctx);
    Paint paint = state->fill;

    flattenPaths (ctx);

    const bool antialias = ctx->params.edgeAntiAlias != 0 && state->shapeAntiAlias != 0;
    if (! expandFill (ctx, antialias ? ctx->fringeWidth : 0.0f))
        return; // no geometry: drawing nothing beats drawing stale vertices

    scaleAlpha (paint, state->alpha);

    ctx->params.renderFill (ctx->params.userPtr, &paint, state->compositeOperation, &state->scissor,
        ctx->fringeWidth, ctx->cache->bounds, ctx->cache->paths, ctx->cache->pathCount);
}

void stroke (Context* ctx)
{
    const State* state = getState (ctx);
    float width = clampWidth (state->strokeWidth * averageScale (state->transform));
    Paint paint = state->stroke;

    if (width < ctx->fringeWidth)
    {
        // A hairline: drawn fringe wide, fading with the square of its width.
        const float alpha = std::clamp (width / ctx->fringeWidth, 0.0f, 1.0f);
        scaleAlpha (paint, alpha * alpha);
        width = ctx->fringeWidth;
    }

    scaleAlpha (paint, state->alpha);

    flattenPaths (ctx);

    const bool antialias = ctx->params.edgeAntiAlias != 0 && state->shapeAntiAlias != 0;
    if (! expandStroke (ctx, width * 0.5f, antialias ? ctx->fringeWidth : 0.0f, state->lineCap, state->lineJoin,
            state->miterLimit))
        return;

    ctx->params.renderStroke (ctx->params.userPtr, &paint, state->compositeOperation, &state->scissor,
        ctx->fringeWidth, width, ctx->cache->paths, ctx->cache->pathCount);
}

} // namespace nanovg
