#pragma once

// Public face of the vector engine: plain records, constants and free
// functions. Every function that takes a Context* runs on the render thread
// that owns the context; the engine keeps no global state, takes no locks and
// never calls OpenGL itself (all drawing goes through RenderParams).
// Failures are reported only by return values: a null context, image id 0,
// font id -1 or false.
//
// Transforms are six floats [a, b, c, d, e, f] mapping (x, y) to
// (a*x + c*y + e, b*x + d*y + f); the identity is [1, 0, 0, 1, 0, 0].

namespace nanovg
{

struct Context;

//==============================================================================
// Blend factor flags of a CompositeOperation (exactly one per field).
enum BlendFactor : int
{
    blendZero = 1,
    blendOne = 2,
    blendSrcColour = 4,
    blendOneMinusSrcColour = 8,
    blendDstColour = 16,
    blendOneMinusDstColour = 32,
    blendSrcAlpha = 64,
    blendOneMinusSrcAlpha = 128,
    blendDstAlpha = 256,
    blendOneMinusDstAlpha = 512,
    blendSrcAlphaSaturate = 1024
};

// Line caps (butt, round, square) and line joins (miter, round, bevel) share
// one numbering; `round` is both a cap and a join.
enum LineStyle : int
{
    butt = 0,
    round = 1,
    square = 2,
    bevel = 3,
    miter = 4
};

// Sub-path winding: a solid sub-path is filled, a hole is cut out of the
// shape around it.
enum Winding : int
{
    solid = 1,
    hole = 2
};

// Texture pixel formats of the back end.
enum TextureType : int
{
    textureAlpha = 1, // one byte per pixel
    textureRGBA = 2 // four bytes per pixel, red first
};

// Image flags; the engine passes them through to the back end unchanged.
enum ImageFlags : int
{
    imageGenerateMipmaps = 1,
    imageRepeatX = 2,
    imageRepeatY = 4,
    imageFlipY = 8,
    imagePremultiplied = 16,
    imageNearest = 32,
    imageNoDelete = 65536 // the back end never deletes the underlying texture
};

// Text alignment flags (one horizontal and one vertical flag combined).
enum Align : int
{
    alignLeft = 1,
    alignCenter = 2,
    alignRight = 4,
    alignTop = 8,
    alignMiddle = 16,
    alignBottom = 32,
    alignBaseline = 64
};

//==============================================================================
// Colour channels in 0..1, not premultiplied.
struct Colour
{
    float r, g, b, a;
};

// A fill or stroke paint. What extent, radius and feather mean when shading
// is the back end's business; the constructors below fix their values.
struct Paint
{
    float transform[6]; // paint space to the space of the path it fills
    float extent[2];
    float radius;
    float feather;
    Colour innerColour;
    Colour outerColour;
    int image; // back-end image id; 0 = no image
};

// Blend factors (BlendFactor flags) for colour and alpha.
struct CompositeOperation
{
    int srcColour;
    int dstColour;
    int srcAlpha;
    int dstAlpha;
};

struct Scissor
{
    float transform[6]; // scissor space to back-end space
    float extent[2]; // half width, half height; extent[0] < 0 = no scissor
};

// One vertex handed to the back end. u runs across a strip (0.5 on fills and
// at the centre of round joins and caps); v is 1 except at the outer edge of
// a cap's antialias fringe, where it is 0.
struct Vertex
{
    float x, y, u, v;
};

// One flattened sub-path with its geometry. fill and stroke point into the
// context's shared vertex array and are valid until the next fill, stroke or
// text call.
struct Path
{
    int first; // index of its first point in the path cache
    int count; // number of points
    unsigned char closed;
    int bevelCount;
    Vertex* fill; // triangle fan
    int fillCount;
    Vertex* stroke; // triangle strip (stroke body or fill fringe)
    int strokeCount;
    int winding; // solid or hole
    int convex; // 1 when the path turns left at every point
};

// The back-end table, copied into the context at creation. Every operation
// gets userPtr as its first argument.
struct RenderParams
{
    void* userPtr;
    int edgeAntiAlias; // nonzero: fills and strokes get an antialias fringe

    int (*renderCreate) (void* userPtr); // nonzero on success
    // Returns an image id, 0 on failure; data may be null.
    int (*renderCreateTexture) (void* userPtr, int type, int width, int height, int imageFlags,
        const unsigned char* data);
    int (*renderDeleteTexture) (void* userPtr, int image);
    // data is the whole source image; only the rectangle is uploaded.
    int (*renderUpdateTexture) (void* userPtr, int image, int x, int y, int width, int height,
        const unsigned char* data);
    int (*renderGetTextureSize) (void* userPtr, int image, int* width, int* height);
    void (*renderViewport) (void* userPtr, float width, float height, float devicePixelRatio);
    void (*renderCancel) (void* userPtr);
    void (*renderFlush) (void* userPtr); // draws everything queued since the viewport call
    // bounds: min x, min y, max x, max y of the flattened paths.
    void (*renderFill) (void* userPtr, const Paint* paint, CompositeOperation op, const Scissor* scissor,
        float fringe, const float* bounds, const Path* paths, int pathCount);
    void (*renderStroke) (void* userPtr, const Paint* paint, CompositeOperation op, const Scissor* scissor,
        float fringe, float strokeWidth, const Path* paths, int pathCount);
    // A plain triangle list (text).
    void (*renderTriangles) (void* userPtr, const Paint* paint, CompositeOperation op, const Scissor* scissor,
        const Vertex* vertices, int vertexCount, float fringe);
    void (*renderDelete) (void* userPtr); // may be null
};

//==============================================================================
// Lifetime (render thread, with the back end's OpenGL context current).

// Creates a context on the given back end; null on any failure, after
// releasing whatever was created (the back end included).
Context* createInternal (const RenderParams* params);
// Releases everything, the back end last. A null context is ignored.
void deleteInternal (Context* ctx);

//==============================================================================
// Frames: beginFrame, then state, path and text calls, then endFrame.

// Window size in logical units; devicePixelRatio = device pixels per unit.
// Resets the state stack to one default state.
void beginFrame (Context* ctx, float windowWidth, float windowHeight, float devicePixelRatio);
// Drops everything queued since beginFrame without drawing it.
void cancelFrame (Context* ctx);
// Draws the frame and tidies the font textures.
void endFrame (Context* ctx);

//==============================================================================
// State stack: 1..32 states; save beyond 32 and restore of the last state do
// nothing.
void save (Context* ctx);
void restore (Context* ctx);
void reset (Context* ctx); // the current state back to the defaults

// Setters of the current state; values are stored unchanged.
void strokeWidth (Context* ctx, float width); // in current transform units
void lineCap (Context* ctx, int cap); // butt, round or square
void lineJoin (Context* ctx, int join); // miter, round or bevel
void globalAlpha (Context* ctx, float alpha); // multiplied into every paint, 0..1
void fillColour (Context* ctx, Colour colour);
void strokeColour (Context* ctx, Colour colour);
// The paint is taken relative to the current transform.
void fillPaint (Context* ctx, Paint paint);

//==============================================================================
// Transforms.

// Current transform := [a..f] followed by the current transform.
void transform (Context* ctx, float a, float b, float c, float d, float e, float f);
void translate (Context* ctx, float x, float y);

// t := the identity.
void transformIdentity (float* t);
// t := t followed by s.
void transformMultiply (float* t, const float* s);
// Returns 0 and writes the identity when |determinant| < 1e-6, else 1.
int transformInverse (float* inverse, const float* t);
void transformPoint (float* dx, float* dy, const float* t, float sx, float sy);
// Mean length of the transformed unit axes.
float averageScale (const float* t);

//==============================================================================
// Colours and paints (context-free; the ctx argument is not read).

Colour rgba (unsigned char r, unsigned char g, unsigned char b, unsigned char a);
Paint linearGradient (Context* ctx, float sx, float sy, float ex, float ey, Colour inner, Colour outer);
// Rounded rectangle (x, y, w, h) with corner radius r, blurred over feather f.
Paint boxGradient (Context* ctx, float x, float y, float w, float h, float r, float f, Colour inner,
    Colour outer);
Paint radialGradient (Context* ctx, float cx, float cy, float innerRadius, float outerRadius, Colour inner,
    Colour outer);
// angle in radians; alpha 0..1.
Paint imagePattern (Context* ctx, float ox, float oy, float width, float height, float angle, int image,
    float alpha);

//==============================================================================
// Scissor.

// Intersects the scissor with (x, y, w, h) in current transform space.
void intersectScissor (Context* ctx, float x, float y, float w, float h);
// The scissor as an axis-aligned rectangle in current transform space; the
// outputs are left untouched when no scissor is set.
void currentScissorRect (Context* ctx, float* x, float* y, float* w, float* h);

//==============================================================================
// Images.

// RGBA pixels (or null); returns the image id, 0 on failure.
int createImageRGBA (Context* ctx, int width, int height, int imageFlags, const unsigned char* data);
void deleteImage (Context* ctx, int image);

//==============================================================================
// Paths. Commands are transformed by the current transform when appended.

void beginPath (Context* ctx);
void moveTo (Context* ctx, float x, float y);
void lineTo (Context* ctx, float x, float y);
void bezierTo (Context* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y);
void quadTo (Context* ctx, float cx, float cy, float x, float y);
void closePath (Context* ctx);
void pathWinding (Context* ctx, int winding); // solid or hole, for the current sub-path
void rect (Context* ctx, float x, float y, float w, float h);

// Command codes of appendCommands: move and line take x, y; bezier takes two
// control points and the end point; close nothing; winding one value.
enum Command : int
{
    commandMoveTo = 0,
    commandLineTo = 1,
    commandBezierTo = 2,
    commandClose = 3,
    commandWinding = 4
};
// Appends a batch of encoded commands; values is transformed in place.
// The whole batch is dropped when the buffer cannot grow.
void appendCommands (Context* ctx, float* values, int count);

// Fill and stroke the current path with the current state. The path is
// flattened once, on the first of these calls after beginPath.
void fill (Context* ctx);
void stroke (Context* ctx);

//==============================================================================
// Text (fonts live in the context's font atlas).

// Registers a TrueType font held in memory (not copied; freed with the
// context when freeData is nonzero). Returns the font id, -1 on failure.
int createFontMem (Context* ctx, const char* name, unsigned char* data, int dataSize, int freeData);
void fontSize (Context* ctx, float size); // pixels in current transform units
void textAlign (Context* ctx, int align); // Align flags
// Selects the first font registered under name; -1 (no text) when none is.
void fontFace (Context* ctx, const char* name);
// Draws UTF-8 text up to end (or the NUL when end is null) with the fill
// paint; returns the pen x after the last glyph, in user space.
float text (Context* ctx, float x, float y, const char* string, const char* end);

} // namespace nanovg
