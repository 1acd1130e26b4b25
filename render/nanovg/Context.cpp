/*
 * Creates, frames and tears down the vector engine's context. A calloc'd Context holds a copy of
 * the back end's operation table, a growable command buffer, a path cache, a font atlas with its
 * textures and a stack of drawing states. createInternal builds these in order and hands any
 * partial result to deleteInternal, which frees what was set and releases the back end last. Each
 * frame begins by cutting the state stack to one default state and telling the back end the
 * viewport, and ends by flushing and compacting the font textures. Setters write only the top
 * state; save copies it upward and restore drops it.
 */
#include "render/nanovg/Context.h"

#include "render/nanovg/FontAtlas.h"
#include "render/nanovg/PathCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace nanovg
{

namespace
{
// At device pixel ratio 1: curves are flat enough when they deviate less than
// this (squared-distance measure, see the Bezier flattening), points closer
// than distTol merge, and the antialias fringe is one pixel wide.
constexpr float baseTessTol = 0.25f;
constexpr float baseDistTol = 0.01f;
constexpr float baseFringe = 1.0f;

constexpr float defaultMiterLimit = 10.0f;
constexpr float defaultFontSize = 16.0f;

// Both colours equal c, so whatever blend the radius and feather describe between them yields c
// everywhere.
Paint solidPaint (Colour c)
{
    Paint p {};
    transformIdentity (p.transform);
    p.radius = 0.0f;
    p.feather = 1.0f;
    p.innerColour = c;
    p.outerColour = c;
    return p;
}

// Tolerances are divided by the ratio so they stay fixed in device pixels: at ratio 2, tessTol is
// 0.125, distTol 0.005 and the fringe 0.5 drawing units.
void setDevicePixelRatio (Context* ctx, float ratio)
{
    ctx->tessTol = baseTessTol / ratio;
    ctx->distTol = baseDistTol / ratio;
    ctx->fringeWidth = baseFringe / ratio;
    ctx->devicePixelRatio = ratio;
}

// renderDelete is not required: deleteInternal tests it for null before calling it.
bool hasRequiredOperations (const RenderParams& p)
{
    return p.renderCreate != nullptr && p.renderCreateTexture != nullptr && p.renderDeleteTexture != nullptr && p.renderUpdateTexture != nullptr && p.renderGetTextureSize != nullptr && p.renderViewport != nullptr && p.renderCancel != nullptr && p.renderFlush != nullptr && p.renderFill != nullptr && p.renderStroke != nullptr && p.renderTriangles != nullptr;
}

// Sets the scissor to (x, y, w, h) in current transform space.
void setScissor (Context* ctx, float x, float y, float w, float h)
{
    State* state = getState (ctx);
    // Negative sizes clamp to 0, giving an empty scissor rather than the negative extent that
    // marks no scissor at all.
    w = std::max (0.0f, w);
    h = std::max (0.0f, h);

    // The scissor is kept as a centre transform plus half extents: x 10, y 20, w 100, h 50 gives
    // centre (60, 45) and extents (50, 25). Mapping the centre through the current transform fixes
    // it in place when the transform later changes.
    transformIdentity (state->scissor.transform);
    state->scissor.transform[4] = x + w * 0.5f;
    state->scissor.transform[5] = y + h * 0.5f;
    transformMultiply (state->scissor.transform, state->transform);

    state->scissor.extent[0] = w * 0.5f;
    state->scissor.extent[1] = h * 0.5f;
}

// The scissor (which must be set) as an axis-aligned rectangle in current
// transform space: its bounding box when the two spaces differ by a rotation.
void scissorAsRect (const State* state, float* rect)
{
    float p[6];
    float inverse[6];
    // Multiplying by the inverse of the current transform expresses the scissor in current space;
    // the half extents, projected through the absolute matrix terms, give the bounding box's half
    // size. Under a 90-degree rotation, extents (50, 25) become (25, 50).
    std::memcpy (p, state->scissor.transform, sizeof (p));
    transformInverse (inverse, state->transform);
    transformMultiply (p, inverse);

    const float ex = state->scissor.extent[0];
    const float ey = state->scissor.extent[1];
    const float tex = ex * std::fabs (p[0]) + ey * std::fabs (p[2]);
    const float tey = ex * std::fabs (p[1]) + ey * std::fabs (p[3]);
    rect[0] = p[4] - tex;
    rect[1] = p[5] - tey;
    rect[2] = tex * 2.0f;
    rect[3] = tey * 2.0f;
}
} // namespace

//==============================================================================
Context* createInternal (const RenderParams* params)
{
    if (params == nullptr)
        return nullptr;

    // calloc zeroes every field, so each failure path below can hand a partly built context to
    // deleteInternal, which skips a null font atlas and zero font images.
    auto* ctx = static_cast<Context*> (std::calloc (1, sizeof (Context)));
    if (ctx == nullptr)
        return nullptr;

    // The table is copied, so the caller's params need not outlive the context.
    ctx->params = *params;

    // A table without its operations cannot work: refuse it, releasing the
    // back end as on any other failure.
    if (! hasRequiredOperations (ctx->params))
    {
        deleteInternal (ctx);
        return nullptr;
    }

    ctx->commands = static_cast<float*> (std::malloc (sizeof (float) * Context::initialCommands));
    if (ctx->commands == nullptr)
    {
        deleteInternal (ctx);
        return nullptr;
    }
    ctx->commandCapacity = Context::initialCommands;
    ctx->commandCount = 0;

    ctx->cache = createPathCache();
    if (ctx->cache == nullptr)
    {
        deleteInternal (ctx);
        return nullptr;
    }

    ctx->stateCount = 1; // the first state is not copied from anything
    reset (ctx);

    setDevicePixelRatio (ctx, 1.0f);

    // The back end reports failure from renderCreate as 0.
    if (ctx->params.renderCreate (ctx->params.userPtr) == 0)
    {
        deleteInternal (ctx);
        return nullptr;
    }

    ctx->fontAtlas = createFontAtlas (Context::initialFontAtlasSize, Context::initialFontAtlasSize);
    if (ctx->fontAtlas == nullptr)
    {
        deleteInternal (ctx);
        return nullptr;
    }

    // The first font texture is alpha only and matches the atlas size; id 0 means failure, as 0
    // also marks an empty slot in fontImages.
    ctx->fontImages[0] = ctx->params.renderCreateTexture (ctx->params.userPtr, textureAlpha,
        Context::initialFontAtlasSize,
        Context::initialFontAtlasSize, 0, nullptr);
    if (ctx->fontImages[0] == 0)
    {
        deleteInternal (ctx);
        return nullptr;
    }
    ctx->fontImageIndex = 0;

    return ctx;
}

void deleteInternal (Context* ctx)
{
    if (ctx == nullptr)
        return;

    std::free (ctx->commands);
    ctx->commands = nullptr;
    deletePathCache (ctx->cache);
    ctx->cache = nullptr;

    if (ctx->fontAtlas != nullptr)
        deleteFontAtlas (ctx->fontAtlas);
    ctx->fontAtlas = nullptr;

    // Zero marks an empty slot; every non-zero id is a texture the engine got from the back end.
    for (int& image : ctx->fontImages)
    {
        if (image != 0)
        {
            ctx->params.renderDeleteTexture (ctx->params.userPtr, image);
            image = 0;
        }
    }

    // The back end goes last, after every engine texture went back to it.
    if (ctx->params.renderDelete != nullptr)
        ctx->params.renderDelete (ctx->params.userPtr);

    std::free (ctx);
}

//==============================================================================
void beginFrame (Context* ctx, float windowWidth, float windowHeight, float devicePixelRatio)
{
    // Every frame starts from the defaults, whatever the last one left stacked.
    ctx->stateCount = 0;
    // With the count at 0, save copies nothing and only makes one state current; reset then writes
    // the defaults into it.
    save (ctx);
    reset (ctx);

    setDevicePixelRatio (ctx, devicePixelRatio);

    ctx->params.renderViewport (ctx->params.userPtr, windowWidth, windowHeight, devicePixelRatio);
}

void cancelFrame (Context* ctx)
{
    ctx->params.renderCancel (ctx->params.userPtr);
}

void endFrame (Context* ctx)
{
    // Flushing comes first, since the compaction below may delete font textures.
    ctx->params.renderFlush (ctx->params.userPtr);

    // Index 0 means the frame's text never moved to another texture, so there is nothing to
    // compact.
    if (ctx->fontImageIndex == 0)
        return;

    // Text of this frame moved to a newer font texture: make it slot 0, keep
    // older ones at least as large for the next growth, delete the rest.
    const int fontImage = ctx->fontImages[ctx->fontImageIndex];
    ctx->fontImages[ctx->fontImageIndex] = 0;
    if (fontImage == 0)
        return;

    int iw = 0, ih = 0;
    ctx->params.renderGetTextureSize (ctx->params.userPtr, fontImage, &iw, &ih);

    // Older textures at least as large as the current one are packed from slot 0 up; smaller ones
    // are deleted. With slots [A 1024x1024, B 512x512, C 1024x1024] and index 2, A is kept at slot
    // 0, B is deleted, then A moves to slot 1 and C takes slot 0, leaving [C, A].
    int write = 0;
    for (int i = 0; i < ctx->fontImageIndex; ++i)
    {
        const int image = ctx->fontImages[i];
        if (image == 0)
            continue;
        ctx->fontImages[i] = 0;

        int w = 0, h = 0;
        ctx->params.renderGetTextureSize (ctx->params.userPtr, image, &w, &h);
        if (w < iw || h < ih)
            ctx->params.renderDeleteTexture (ctx->params.userPtr, image);
        else
            ctx->fontImages[write++] = image;
    }

    // Slot 0's kept texture moves to the first free slot before the current texture takes slot 0;
    // when nothing was kept, this copies a 0.
    ctx->fontImages[write] = ctx->fontImages[0];
    ctx->fontImages[0] = fontImage;
    ctx->fontImageIndex = 0;
}

//==============================================================================
void save (Context* ctx)
{
    // A full stack ignores the save; setters then keep writing the top state.
    if (ctx->stateCount >= Context::maxStates)
        return;
    // The new top starts as a copy of the one below, so whatever changes after save is undone by
    // the matching restore.
    if (ctx->stateCount > 0)
        std::memcpy (&ctx->states[ctx->stateCount], &ctx->states[ctx->stateCount - 1], sizeof (State));
    ++ctx->stateCount;
}

void restore (Context* ctx)
{
    // The bottom state is never popped, so an unmatched restore leaves the frame's base state in
    // place.
    if (ctx->stateCount <= 1)
        return;
    --ctx->stateCount;
}

void reset (Context* ctx)
{
    State* state = getState (ctx);
    // Zeroing first leaves every field not named below at 0.
    std::memset (state, 0, sizeof (*state));

    // Source-over for premultiplied colour: result is source plus destination times one minus
    // source alpha, for colour and alpha alike.
    state->compositeOperation = { blendOne, blendOneMinusSrcAlpha, blendOne, blendOneMinusSrcAlpha };
    state->shapeAntiAlias = 1;
    state->fill = solidPaint ({ 1.0f, 1.0f, 1.0f, 1.0f });
    state->stroke = solidPaint ({ 0.0f, 0.0f, 0.0f, 1.0f });
    state->strokeWidth = 1.0f;
    state->miterLimit = defaultMiterLimit;
    state->lineJoin = miter;
    state->lineCap = butt;
    state->alpha = 1.0f;
    transformIdentity (state->transform);

    // A negative extent marks no scissor; intersectScissor and currentScissorRect test for it.
    state->scissor.extent[0] = -1.0f;
    state->scissor.extent[1] = -1.0f;

    state->fontSize = defaultFontSize;
    state->letterSpacing = 0.0f;
    state->fontBlur = 0.0f;
    state->textAlign = alignLeft | alignBaseline;
    state->font = 0;
}

//==============================================================================
void strokeWidth (Context* ctx, float width) { getState (ctx)->strokeWidth = width; }
void lineCap (Context* ctx, int cap) { getState (ctx)->lineCap = cap; }
void lineJoin (Context* ctx, int join) { getState (ctx)->lineJoin = join; }
void globalAlpha (Context* ctx, float alpha) { getState (ctx)->alpha = alpha; }
void fillColour (Context* ctx, Colour colour) { getState (ctx)->fill = solidPaint (colour); }
void strokeColour (Context* ctx, Colour colour) { getState (ctx)->stroke = solidPaint (colour); }

void fillPaint (Context* ctx, Paint paint)
{
    State* state = getState (ctx);
    state->fill = paint;
    // The paint's own transform maps points first, then the current one, so a paint given in
    // drawing coordinates moves with the drawing.
    transformMultiply (state->fill.transform, state->transform);
}

//==============================================================================
void transform (Context* ctx, float a, float b, float c, float d, float e, float f)
{
    State* state = getState (ctx);
    float t[6] = { a, b, c, d, e, f };
    // The new matrix maps points first, so it is the left factor.
    transformMultiply (t, state->transform);
    std::memcpy (state->transform, t, sizeof (t));
}

void translate (Context* ctx, float x, float y)
{
    transform (ctx, 1.0f, 0.0f, 0.0f, 1.0f, x, y);
}

//==============================================================================
void intersectScissor (Context* ctx, float x, float y, float w, float h)
{
    State* state = getState (ctx);

    // With no scissor yet, the rectangle is taken as it is.
    if (state->scissor.extent[0] < 0.0f)
    {
        setScissor (ctx, x, y, w, h);
        return;
    }

    float a[4];
    // The intersection is axis aligned in current space, so under a rotation it overlaps the old
    // scissor's bounding box, not the scissor itself.
    scissorAsRect (state, a);

    const float minX = std::max (a[0], x);
    const float minY = std::max (a[1], y);
    const float maxX = std::min (a[0] + a[2], x + w);
    const float maxY = std::min (a[1] + a[3], y + h);
    // Disjoint rectangles give a width or height of 0: an empty scissor, not an unset one.
    setScissor (ctx, minX, minY, std::max (0.0f, maxX - minX), std::max (0.0f, maxY - minY));
}

void currentScissorRect (Context* ctx, float* x, float* y, float* w, float* h)
{
    const State* state = getState (ctx);
    // With no scissor set the outputs are left untouched, so the caller's values stand.
    if (state->scissor.extent[0] < 0.0f)
        return;

    float r[4];
    scissorAsRect (state, r);
    *x = r[0];
    *y = r[1];
    *w = r[2];
    *h = r[3];
}

//==============================================================================
int createImageRGBA (Context* ctx, int width, int height, int imageFlags, const unsigned char* data)
{
    // The returned id is the back end's texture id; give it back through deleteImage.
    return ctx->params.renderCreateTexture (ctx->params.userPtr, textureRGBA, width, height, imageFlags, data);
}

void deleteImage (Context* ctx, int image)
{
    ctx->params.renderDeleteTexture (ctx->params.userPtr, image);
}

} // namespace nanovg
