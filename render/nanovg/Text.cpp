// Text calls of the context: fonts, text state and glyph quads handed to the
// back end as one triangle list per call.

#include "render/nanovg/Context.h"
#include "render/nanovg/FontAtlas.h"
#include "render/nanovg/PathCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace nanovg
{

namespace
{
// Glyphs are never rendered at more than this times the font size.
constexpr float maxTextScale = 4.0f;
// Scales are rounded to hundredths so that nearby scales share glyphs.
constexpr float scaleQuantum = 0.01f;
// Glyph sizes are cached as size x 10; below 2 (0.2 px) nothing is drawn.
constexpr float minGlyphSize = 0.2f;
constexpr int verticesPerGlyph = 6;
constexpr int maxFontImageIndex = Context::maxFontTextures - 1;

float quantise (float a, float d)
{
    return (float) (int) (a / d + 0.5f) * d;
}

// Uploads the part of the atlas bitmap changed since the last upload.
void flushTextTexture (Context* ctx)
{
    FontAtlas* atlas = ctx->fontAtlas;
    int* dirty = atlas->dirtyRect;
    if (dirty[0] >= dirty[2] || dirty[1] >= dirty[3])
        return;

    const int x = dirty[0], y = dirty[1], w = dirty[2] - dirty[0], h = dirty[3] - dirty[1];
    dirty[0] = atlas->width;
    dirty[1] = atlas->height;
    dirty[2] = 0;
    dirty[3] = 0;

    const int image = ctx->fontImages[ctx->fontImageIndex];
    if (image != 0)
        ctx->params.renderUpdateTexture (ctx->params.userPtr, image, x, y, w, h, atlas->bitmap.data());
}

// Moves text to the next font texture (reused or twice as large, at most
// 2048 x 2048) and empties the atlas. False with the last slot in use.
bool allocTextAtlas (Context* ctx)
{
    flushTextTexture (ctx);
    if (ctx->fontImageIndex >= maxFontImageIndex)
        return false;

    int iw = 0, ih = 0;
    const int next = ctx->fontImageIndex + 1;
    if (ctx->fontImages[next] != 0)
    {
        ctx->params.renderGetTextureSize (ctx->params.userPtr, ctx->fontImages[next], &iw, &ih);
    }
    else
    {
        ctx->params.renderGetTextureSize (ctx->params.userPtr, ctx->fontImages[ctx->fontImageIndex], &iw, &ih);
        if (iw <= 0 || ih <= 0)
        {
            // The current slot has no usable texture: grow from the atlas size.
            iw = ctx->fontAtlas->width;
            ih = ctx->fontAtlas->height;
        }
        if (iw > ih)
            ih *= 2;
        else
            iw *= 2;
        if (iw > FontAtlas::maxAtlasSide || ih > FontAtlas::maxAtlasSide)
            iw = ih = FontAtlas::maxAtlasSide;
        ctx->fontImages[next] = ctx->params.renderCreateTexture (ctx->params.userPtr, textureAlpha, iw, ih, 0,
            nullptr);
    }

    ++ctx->fontImageIndex;
    atlasReset (ctx->fontAtlas, iw, ih);
    return true;
}

void renderText (Context* ctx, const Vertex* vertices, int count)
{
    const State* state = getState (ctx);
    Paint paint = state->fill;
    paint.image = ctx->fontImages[ctx->fontImageIndex];
    paint.innerColour.a *= state->alpha;
    paint.outerColour.a *= state->alpha;
    ctx->params.renderTriangles (ctx->params.userPtr, &paint, state->compositeOperation, &state->scissor,
        vertices, count, ctx->fringeWidth);
}
} // namespace

//==============================================================================
int createFontMem (Context* ctx, const char* name, unsigned char* data, int dataSize, int freeData)
{
    return atlasAddFontMem (ctx->fontAtlas, name, data, dataSize, freeData, 0);
}

void fontSize (Context* ctx, float size)
{
    getState (ctx)->fontSize = size;
}

void textAlign (Context* ctx, int align)
{
    getState (ctx)->textAlign = align;
}

void fontFace (Context* ctx, const char* name)
{
    getState (ctx)->font = name != nullptr ? atlasFindFont (ctx->fontAtlas, name) : -1;
}

float text (Context* ctx, float x, float y, const char* string, const char* end)
{
    const State* state = getState (ctx);
    if (string == nullptr)
        return x;

    const float scale = std::min (quantise (averageScale (state->transform), scaleQuantum), maxTextScale) * ctx->devicePixelRatio;
    if (end == nullptr)
        end = string + std::strlen (string);

    if (state->font == -1)
        return x;

    // A degenerate transform or a size below what the glyph cache holds draws
    // nothing; walking on would only make every step grow the atlas.
    if (! (scale > 0.0f) || ! (state->fontSize * scale >= minGlyphSize))
        return x;
    const float invScale = 1.0f / scale;

    FontAtlas* atlas = ctx->fontAtlas;
    atlas->size = state->fontSize * scale;
    atlas->spacing = state->letterSpacing * scale;
    atlas->blur = state->fontBlur * scale;
    atlas->align = state->textAlign;
    atlas->fontId = state->font;

    const int capacity = (int) std::max<std::ptrdiff_t> (2, end - string) * verticesPerGlyph;
    Vertex* verts = allocTempVerts (ctx, capacity);
    if (verts == nullptr)
        return x;

    TextIterator iter {};
    const bool started = atlasTextIterInit (atlas, &iter, x * scale, y * scale, string, end, glyphBitmapRequired);
    TextIterator previous = iter;
    GlyphQuad q {};
    int count = 0;

    const float* t = state->transform;
    const bool mirrored = t[0] * t[3] - t[2] * t[1] < 0.0f;

    while (atlasTextIterNext (atlas, &iter, &q))
    {
        // A step that completed no code point (invalid or truncated UTF-8)
        // has no quad of its own: draw nothing for it.
        if (iter.utf8state != 0)
            continue;

        if (iter.prevGlyphIndex == -1 && atlas->lastLookupFailure != lookupNoRoom)
        {
            // Only a full bitmap is cured by a larger one: a glyph that no
            // atlas can hold is skipped instead of throwing the atlas away.
            previous = iter;
            continue;
        }
        if (iter.prevGlyphIndex == -1)
        {
            // The atlas is full: draw what we have, move to a larger texture
            // and retry the glyph once.
            if (count != 0)
            {
                flushTextTexture (ctx);
                renderText (ctx, verts, count);
                count = 0;
            }
            if (! allocTextAtlas (ctx))
                break;
            iter = previous;
            atlasTextIterNext (atlas, &iter, &q);
            if (iter.prevGlyphIndex == -1)
                break;
        }
        previous = iter;

        if (mirrored)
        {
            // Keep the on-screen winding of the glyph's triangles.
            std::swap (q.y0, q.y1);
            std::swap (q.t0, q.t1);
        }

        float c[8];
        transformPoint (&c[0], &c[1], t, q.x0 * invScale, q.y0 * invScale);
        transformPoint (&c[2], &c[3], t, q.x1 * invScale, q.y0 * invScale);
        transformPoint (&c[4], &c[5], t, q.x1 * invScale, q.y1 * invScale);
        transformPoint (&c[6], &c[7], t, q.x0 * invScale, q.y1 * invScale);

        if (count + verticesPerGlyph <= capacity)
        {
            verts[count++] = { c[0], c[1], q.s0, q.t0 };
            verts[count++] = { c[4], c[5], q.s1, q.t1 };
            verts[count++] = { c[2], c[3], q.s1, q.t0 };
            verts[count++] = { c[0], c[1], q.s0, q.t0 };
            verts[count++] = { c[6], c[7], q.s0, q.t1 };
            verts[count++] = { c[4], c[5], q.s1, q.t1 };
        }
    }

    flushTextTexture (ctx);
    renderText (ctx, verts, count);

    // A walk that could not start (no such font) leaves the pen where it was.
    return started ? iter.nextx / scale : x;
}

} // namespace nanovg
