#pragma once

#include "render/nanovg/NanoVG.h"

#include <cstdint>
#include <vector>

// The OpenGL 3.2 core-profile back end of the vector engine. It records every
// fill, stroke and triangle list of a frame as a call and issues all OpenGL
// commands at once when the engine flushes the frame: one shader (built in
// variants, see GL3Backend), one uniform buffer of per-call paint records, one
// vertex buffer and a table of textures.
//
// Software rasterisers (Mesa's llvmpipe) pay for every pixel a shader runs on,
// and most for thin triangles, block by block; so a flush shades as little as
// it can without changing a pixel:
//   - each call is limited by OpenGL's scissor test to the pixels its scissor
//     can reach, and a scissor on whole pixels needs nothing more in the shader;
//   - an opaque solid rectangle on whole pixels is a clear;
//   - a concave fill is counted into the stencil and covered by trapezoids
//     reaching from each edge only to a line just below the outline in each
//     piece of its width, not by a fan from one corner and a bounding quad;
//   - an opaque stroke is drawn in one pass (covering a pixel twice with the
//     same opaque colour changes nothing), only a translucent one through the
//     stencil;
//   - each pass runs a variant of the shader with only the paint and features
//     it needs, and only a stencilled stroke's body pass has `discard`.
//
// Render thread only: every operation, creation and deletion included, runs
// on the thread whose OpenGL context is current, and the engine context must
// be deleted (nanovg::deleteInternal) while that OpenGL context is still
// current. OpenGL is reached through JUCE's loaded function table (juce::gl).

namespace nanovg
{

// Creation flags of createGL3.
enum CreateFlags : int
{
    antialias = 1, // geometry gets an antialias fringe; fills draw their fringes
    stencilStrokes = 2, // overlapping parts of one stroke are covered once
    debug = 4 // OpenGL errors are read and printed after each step
};

// The engine on a new OpenGL 3 back end, or null when the shader does not
// build or memory runs out (nothing is leaked then).
Context* createGL3 (int flags);

//==============================================================================
// The back end's records, exposed for tests and diagnostics.

struct GL3Shader
{
    std::uint32_t program, fragment, vertex; // OpenGL names
    int viewSizeLocation, texLocation; // uniforms "viewSize", "tex"
    std::uint32_t fragBlockIndex; // uniform block "frag"
    float viewSize[2]; // the value "viewSize" holds
};

// What a paint record shades, as the shader variants know it.
enum GL3Paint : int
{
    paintGradient = 0,
    paintImage = 1,
    paintStencil = 2, // writes only the stencil
    paintTriangles = 3, // textured triangles (text)
    paintSolid = 4, // a gradient of one colour
    paintLinear = 5, // a linear gradient (a box gradient whose box reaches far beyond the view), whose
    // position along the gradient is affine: worked out at the vertices
    paintAny = 6 // any of them, chosen at run time by the record's type
};

// A shader variant is a paint and what its pass needs of these.
enum GL3VariantFlags : int
{
    variantSoftScissor = 1, // the scissor's edges fade over a fringe (else OpenGL's scissor test suffices)
    variantFringe = 2, // coverage from the antialias fringe (u, v); without it coverage is 1
    variantDiscard = 4 // fragments below the stroke threshold are discarded
};
constexpr int gl3VariantCount = 7 * 8;

struct GL3Texture
{
    int id; // image id; 0 marks a free record
    std::uint32_t tex; // OpenGL texture name
    int width, height;
    int type; // TextureType
    int flags; // ImageFlags
};

// OpenGL blend factors.
struct GL3Blend
{
    std::uint32_t srcRGB, dstRGB, srcAlpha, dstAlpha;
};

enum GL3CallType : int
{
    callNone = 0,
    callFill = 1,
    callConvexFill = 2,
    callStroke = 3,
    callTriangles = 4,
    callClear = 5 // an opaque solid rectangle on whole pixels: its scissor box cleared to its colour
};

struct GL3Call
{
    int type; // GL3CallType
    int image;
    int pathOffset, pathCount; // into the path array
    int triangleOffset, triangleCount; // into the vertex array
    int coverOffset, coverCount; // a concave fill's cover: a quad over each piece of its outline
    int uniformOffset; // bytes into the uniform array
    GL3Blend blend;
    int paint; // GL3Paint of its (main) paint record
    int softScissor; // 1: its scissor's edges fade; 0: the scissor box is exactly what it lets through
    int stencilStroke; // 1: a stroke covered once through the stencil (a translucent or image paint)
    // The pixels the call may change, for OpenGL's scissor test: x, y (from the view's bottom
    // left), width, height. Outside it the paint's scissor factor is 0.
    int scissorBox[4];
};

// Vertex runs of one path in the vertex array. A concave fill's fill run is a triangle list of
// trapezoids (see renderFill), a convex fill's a fan.
struct GL3Path
{
    int fillOffset, fillCount;
    int strokeOffset, strokeCount;
};

// The record the fragment stage reads: std140 block "frag", 176 bytes.
struct GL3FragUniforms
{
    float scissorMat[12]; // 2 x 3 transform as three vec4 columns
    float paintMat[12];
    Colour innerCol; // premultiplied
    Colour outerCol; // premultiplied
    float scissorExt[2];
    float scissorScale[2];
    float extent[2];
    float radius;
    float feather;
    float strokeMult;
    float strokeThr;
    int texType; // 0 premultiplied RGBA, 1 RGBA to premultiply, 2 alpha
    int type; // 0 gradient, 1 image, 2 stencil only, 3 textured triangles
};
static_assert (sizeof (GL3FragUniforms) == 176, "std140 layout of the uniform block");

struct GL3Backend
{
    // Any paint, chosen at run time, with every feature but discarding: built with the back end,
    // and what a pass uses when its variant cannot be built.
    GL3Shader shader {};
    // The variants, indexed by paint * 8 + GL3VariantFlags, each built on first use: a pass
    // shades only what it needs, and only the one pass that needs `discard` (which keeps a
    // software rasteriser from testing the stencil before shading) has it.
    GL3Shader variants[gl3VariantCount] {};
    bool variantFailed[gl3VariantCount] {};
    // False: every pass shades with the shader of any paint, fading scissor and fringe (plus
    // discarding where that is needed), as a reference the variants must match pixel for pixel.
    bool shaderVariants = true;
    std::vector<GL3Texture> textures; // records in use (free ones have id 0)
    float view[2] {}; // viewport width, height
    int textureId = 0; // last image id handed out; ids are never reused
    std::uint32_t vertBuf = 0, vertArr = 0, fragBuf = 0;
    int fragSize = 0; // uniform stride in bytes, aligned for glBindBufferRange
    int flags = 0; // CreateFlags

    std::vector<GL3Call> calls;
    std::vector<GL3Path> paths;
    std::vector<Vertex> verts;
    std::vector<unsigned char> uniforms; // fragSize bytes per record
    int nuniforms = 0; // records in use

    // Cached OpenGL state, so that a flush only issues changes.
    std::uint32_t boundTexture = 0;
    std::uint32_t stencilMask = 0;
    std::uint32_t stencilFunc = 0;
    int stencilFuncRef = 0;
    std::uint32_t stencilFuncMask = 0;
    GL3Blend blendFunc {};
    std::uint32_t program = 0;
    int scissorBox[4] {};
    int viewportOrigin[2] {}; // read at each flush: scissor boxes are in window coordinates

    int dummyTex = 0; // 1 x 1 alpha texture bound when a call has no image

    bool* releasedFlag = nullptr; // set to true when the back end is deleted (creation only)
};

} // namespace nanovg
