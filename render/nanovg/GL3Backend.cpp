#include "render/nanovg/GL3Backend.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace nanovg
{
namespace
{
using namespace juce::gl;

constexpr int minCalls = 128, minPaths = 128, minUniforms = 128, minVerts = 4096;
constexpr int logSize = 512; // bytes of a shader or program log that are printed

const char* const shaderHeader = "#version 150 core\n"
                                 "#define NANOVG_GL3 1\n"
                                 "#define USE_UNIFORMBUFFER 1\n"
                                 "\n";

// The paint record both stages may read (GL3FragUniforms).
const char* const uniformBlock = R"(
layout (std140) uniform frag
{
    mat3 scissorMat;
    mat3 paintMat;
    vec4 innerCol;
    vec4 outerCol;
    vec2 scissorExt;
    vec2 scissorScale;
    vec2 extent;
    float radius;
    float feather;
    float strokeMult;
    float strokeThr;
    int texType;
    int type;
};
)";

const char* const vertexShader = R"(
uniform vec2 viewSize;
in vec2 vertex;
in vec2 tcoord;
out vec2 ftcoord;
out vec2 fpos;

#ifdef PAINT_LINEAR
out float gradientT;
#endif

void main (void)
{
    ftcoord = tcoord;
    fpos = vertex;
#ifdef PAINT_LINEAR
    // Where the point lies along a linear gradient, before its ends clamp it: over the view the
    // box's edge along y is the nearest, never crossed (see isLinearGradient), so the rounded-box
    // distance is |p.y| less the box's half height, an affine function of the position that the
    // rasteriser interpolates exactly.
    vec2 p = (paintMat * vec3 (vertex, 1.0)).xy;
    float d = abs (p.y) - (extent.y - radius);
    float distance = min (d, 0.0) + length (vec2 (0.0, max (d, 0.0))) - radius;
    gradientT = (distance + feather * 0.5) / feather;
#endif
    // Pixels, origin at the top left, y down.
    gl_Position = vec4 (2.0 * vertex.x / viewSize.x - 1.0, 1.0 - 2.0 * vertex.y / viewSize.y, 0.0, 1.0);
}
)";

const char* const fragmentShader = R"(
uniform sampler2D tex;
in vec2 ftcoord;
in vec2 fpos;
out vec4 outColour;

// Signed distance from a rounded rectangle centred on the origin.
float roundedRectDistance (vec2 p, vec2 halfSize, float r)
{
    vec2 inner = halfSize - vec2 (r, r);
    vec2 d = abs (p) - inner;
    return min (max (d.x, d.y), 0.0) + length (max (d, 0.0)) - r;
}

float scissorFactor (vec2 p)
{
    vec2 q = (scissorMat * vec3 (p, 1.0)).xy;
    vec2 s = vec2 (0.5, 0.5) - (abs (q) - scissorExt) * scissorScale;
    return clamp (s.x, 0.0, 1.0) * clamp (s.y, 0.0, 1.0);
}

vec4 sampleTexture (vec2 uv)
{
    vec4 c = texture (tex, uv);
    if (texType == 1)
        c = vec4 (c.rgb * c.a, c.a);
    else if (texType == 2)
        c = vec4 (c.r, c.r, c.r, c.r);
    return c;
}

// Without a PAINT_ definition the paint is chosen at run time by `type`, the scissor's edges fade
// and, with EDGE_AA, so do the fringes; a variant defines its paint, SOFT_SCISSOR and FRINGE as
// its pass needs them and leaves out the rest.
#ifdef PAINT_LINEAR
in float gradientT;
#endif
#if ! defined (PAINT_SOLID) && ! defined (PAINT_GRADIENT) && ! defined (PAINT_LINEAR) && ! defined (PAINT_IMAGE) && ! defined (PAINT_STENCIL) && ! defined (PAINT_TRIANGLES)
#define PAINT_ANY 1
#define SOFT_SCISSOR 1
#ifdef EDGE_AA
#define FRINGE 1
#endif
#endif

vec4 gradient (float alpha)
{
    vec2 p = (paintMat * vec3 (fpos, 1.0)).xy;
    float t = clamp ((roundedRectDistance (p, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
    return mix (innerCol, outerCol, t) * alpha;
}

vec4 image (float alpha)
{
    vec2 p = (paintMat * vec3 (fpos, 1.0)).xy / extent;
    return sampleTexture (p) * innerCol * alpha;
}

void main (void)
{
#ifdef SOFT_SCISSOR
    float scissor = scissorFactor (fpos);
#else
    float scissor = 1.0;
#endif
#ifdef FRINGE
    // Coverage across the strip (u) and along a cap's fringe (v).
    float strokeAlpha = min (1.0, (1.0 - abs (ftcoord.x * 2.0 - 1.0)) * strokeMult) * min (1.0, ftcoord.y);
#ifdef STROKE_DISCARD
    if (strokeAlpha < strokeThr)
        discard;
#endif
#else
    float strokeAlpha = 1.0;
#endif
    vec4 colour;
#if defined (PAINT_SOLID)
    colour = innerCol * (strokeAlpha * scissor);
#elif defined (PAINT_GRADIENT)
    colour = gradient (strokeAlpha * scissor);
#elif defined (PAINT_LINEAR)
    colour = mix (innerCol, outerCol, clamp (gradientT, 0.0, 1.0)) * (strokeAlpha * scissor);
#elif defined (PAINT_IMAGE)
    colour = image (strokeAlpha * scissor);
#elif defined (PAINT_STENCIL)
    colour = vec4 (1.0, 1.0, 1.0, 1.0);
#elif defined (PAINT_TRIANGLES)
    colour = sampleTexture (ftcoord) * scissor * innerCol;
#else
    if (type == 0)
        colour = gradient (strokeAlpha * scissor);
    else if (type == 1)
        colour = image (strokeAlpha * scissor);
    else if (type == 2)
        colour = vec4 (1.0, 1.0, 1.0, 1.0);
    else
        colour = sampleTexture (ftcoord) * scissor * innerCol;
#endif
    outColour = colour;
}
)";

GL3Backend* backendOf (void* userPtr)
{
    return static_cast<GL3Backend*> (userPtr);
}

void checkError (const GL3Backend& gl, const char* step)
{
    if ((gl.flags & debug) == 0)
        return;
    const GLenum err = glGetError();
    if (err != GL_NO_ERROR)
        std::printf ("Error %08x after %s\n", (unsigned) err, step);
}

void printShaderLog (GLuint shader, const char* stage)
{
    GLchar log[logSize + 1] {};
    GLsizei length = 0;
    glGetShaderInfoLog (shader, logSize, &length, log);
    log[std::clamp (length, 0, logSize)] = '\0';
    std::printf ("Shader %s/%s error:\n%s\n", "shader", stage, log);
}

void printProgramLog (GLuint program)
{
    GLchar log[logSize + 1] {};
    GLsizei length = 0;
    glGetProgramInfoLog (program, logSize, &length, log);
    log[std::clamp (length, 0, logSize)] = '\0';
    std::printf ("Program %s error:\n%s\n", "shader", log);
}

// Grows v to hold `needed` elements (max(needed, minimum) + half the old
// capacity); false when memory runs out.
template <typename T>
bool reserveFor (std::vector<T>& v, size_t needed, size_t minimum)
{
    if (needed <= v.capacity())
        return true;
    try
    {
        v.reserve (std::max (needed, minimum) + v.capacity() / 2);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

bool createShader (GL3Shader& shader, const char* options)
{
    std::memset (&shader, 0, sizeof (shader));
    const GLuint program = glCreateProgram();
    const GLuint vert = glCreateShader (GL_VERTEX_SHADER);
    const GLuint frag = glCreateShader (GL_FRAGMENT_SHADER);
    const GLchar* vertTexts[4] = { shaderHeader, options, uniformBlock, vertexShader };
    const GLchar* fragTexts[4] = { shaderHeader, options, uniformBlock, fragmentShader };
    glShaderSource (vert, 4, vertTexts, nullptr);
    glShaderSource (frag, 4, fragTexts, nullptr);

    auto fail = [&] {
        glDeleteShader (vert);
        glDeleteShader (frag);
        glDeleteProgram (program);
        return false;
    };

    GLint status = 0;
    glCompileShader (vert);
    glGetShaderiv (vert, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE)
    {
        printShaderLog (vert, "vert");
        return fail();
    }
    glCompileShader (frag);
    glGetShaderiv (frag, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE)
    {
        printShaderLog (frag, "frag");
        return fail();
    }

    glAttachShader (program, vert);
    glAttachShader (program, frag);
    glBindAttribLocation (program, 0, "vertex");
    glBindAttribLocation (program, 1, "tcoord");
    glLinkProgram (program);
    glGetProgramiv (program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE)
    {
        printProgramLog (program);
        return fail();
    }

    shader.program = program;
    shader.vertex = vert;
    shader.fragment = frag;
    return true;
}

// Locations and bindings of a built program; "tex" always samples unit 0.
void bindShader (GL3Shader& shader)
{
    shader.viewSizeLocation = glGetUniformLocation (shader.program, "viewSize");
    shader.texLocation = glGetUniformLocation (shader.program, "tex");
    shader.fragBlockIndex = glGetUniformBlockIndex (shader.program, "frag");
    glUniformBlockBinding (shader.program, shader.fragBlockIndex, 0);
    glUseProgram (shader.program);
    glUniform1i (shader.texLocation, 0);
    glUseProgram (0);
}

void deleteShader (GL3Shader& shader)
{
    if (shader.program != 0)
        glDeleteProgram (shader.program);
    if (shader.vertex != 0)
        glDeleteShader (shader.vertex);
    if (shader.fragment != 0)
        glDeleteShader (shader.fragment);
    shader = {};
}

GL3Texture* findTexture (GL3Backend& gl, int id)
{
    if (id == 0)
        return nullptr;
    for (auto& t : gl.textures)
        if (t.id == id)
            return &t;
    return nullptr;
}

// --- State cache --------------------------------------------------------------

void bindTexture (GL3Backend& gl, GLuint tex)
{
    if (gl.boundTexture != tex)
    {
        gl.boundTexture = tex;
        glBindTexture (GL_TEXTURE_2D, tex);
    }
}

void setStencilMask (GL3Backend& gl, GLuint mask)
{
    if (gl.stencilMask != mask)
    {
        gl.stencilMask = mask;
        glStencilMask (mask);
    }
}

void setStencilFunc (GL3Backend& gl, GLenum func, GLint ref, GLuint mask)
{
    if (gl.stencilFunc != func || gl.stencilFuncRef != ref || gl.stencilFuncMask != mask)
    {
        gl.stencilFunc = func;
        gl.stencilFuncRef = ref;
        gl.stencilFuncMask = mask;
        glStencilFunc (func, ref, mask);
    }
}

void useProgram (GL3Backend& gl, GL3Shader& shader)
{
    if (gl.program != shader.program)
    {
        gl.program = shader.program;
        glUseProgram (shader.program);
    }
    if (shader.viewSize[0] != gl.view[0] || shader.viewSize[1] != gl.view[1])
    {
        shader.viewSize[0] = gl.view[0];
        shader.viewSize[1] = gl.view[1];
        glUniform2fv (shader.viewSizeLocation, 1, gl.view);
    }
}

void setScissorBox (GL3Backend& gl, const int* box)
{
    if (! std::equal (box, box + 4, gl.scissorBox))
    {
        std::copy (box, box + 4, gl.scissorBox);
        glScissor (gl.viewportOrigin[0] + box[0], gl.viewportOrigin[1] + box[1], box[2], box[3]);
    }
}

void setBlend (GL3Backend& gl, const GL3Blend& blend)
{
    if (gl.blendFunc.srcRGB != blend.srcRGB || gl.blendFunc.dstRGB != blend.dstRGB || gl.blendFunc.srcAlpha != blend.srcAlpha || gl.blendFunc.dstAlpha != blend.dstAlpha)
    {
        gl.blendFunc = blend;
        glBlendFuncSeparate (blend.srcRGB, blend.dstRGB, blend.srcAlpha, blend.dstAlpha);
    }
}

// --- Paints -------------------------------------------------------------------

GLenum convertBlendFactor (int factor)
{
    switch (factor)
    {
        case blendZero:
            return GL_ZERO;
        case blendOne:
            return GL_ONE;
        case blendSrcColour:
            return GL_SRC_COLOR;
        case blendOneMinusSrcColour:
            return GL_ONE_MINUS_SRC_COLOR;
        case blendDstColour:
            return GL_DST_COLOR;
        case blendOneMinusDstColour:
            return GL_ONE_MINUS_DST_COLOR;
        case blendSrcAlpha:
            return GL_SRC_ALPHA;
        case blendOneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case blendDstAlpha:
            return GL_DST_ALPHA;
        case blendOneMinusDstAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case blendSrcAlphaSaturate:
            return GL_SRC_ALPHA_SATURATE;
        default:
            return GL_INVALID_ENUM;
    }
}

GL3Blend blendCompositeOperation (CompositeOperation op)
{
    GL3Blend blend { convertBlendFactor (op.srcColour), convertBlendFactor (op.dstColour),
        convertBlendFactor (op.srcAlpha), convertBlendFactor (op.dstAlpha) };
    if (blend.srcRGB == GL_INVALID_ENUM || blend.dstRGB == GL_INVALID_ENUM || blend.srcAlpha == GL_INVALID_ENUM || blend.dstAlpha == GL_INVALID_ENUM)
        blend = { GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA }; // premultiplied source-over
    return blend;
}

Colour premultiplied (Colour c)
{
    return { c.r * c.a, c.g * c.a, c.b * c.a, c.a };
}

// 2 x 3 transform as the three vec4 columns of a std140 mat3.
void transformToMat3x4 (float* m, const float* t)
{
    const float cols[12] = { t[0], t[1], 0.0f, 0.0f, t[2], t[3], 0.0f, 0.0f, t[4], t[5], 1.0f, 0.0f };
    std::memcpy (m, cols, sizeof (cols));
}

// The pixels a scissor lets a call change, for OpenGL's scissor test (x, y from the view's bottom
// left, width, height), within the view. Returns true when the shader must still fade the
// scissor's edges: false without a scissor, and for an axis-aligned scissor whose edges lie on
// whole pixels (with a fringe of at most a pixel its factor is then exactly 1 on every pixel
// inside and 0 outside, so the box alone is the scissor). Otherwise the box is the scissor's
// bounding box widened by the half fringe over which the factor fades (and a pixel for rounding).
bool scissorBoxOf (const GL3Backend& gl, const Scissor& scissor, float fringe, int* box)
{
    const float viewW = gl.view[0], viewH = gl.view[1];
    float minX = 0.0f, minY = 0.0f, maxX = viewW, maxY = viewH;
    bool soft = false;

    if (scissor.extent[0] >= -0.5f && scissor.extent[1] >= -0.5f)
    {
        const float* t = scissor.transform;
        const float ex = scissor.extent[0], ey = scissor.extent[1];
        const float halfW = std::abs (t[0]) * ex + std::abs (t[2]) * ey;
        const float halfH = std::abs (t[1]) * ex + std::abs (t[3]) * ey;
        const float edges[4] = { t[4] - halfW, t[5] - halfH, t[4] + halfW, t[5] + halfH };
        const auto onWholePixel = [] (float v) {
            return std::abs (v - std::round (v)) <= 1.0e-3f;
        };
        soft = t[1] != 0.0f || t[2] != 0.0f || fringe > 1.0f || ! std::all_of (edges, edges + 4, onWholePixel);
        const float margin = soft ? 0.5f * fringe + 1.0f : 0.0f;
        const auto snap = [soft] (float v) {
            return soft ? v : std::round (v);
        };
        minX = std::max (minX, snap (edges[0] - margin));
        minY = std::max (minY, snap (edges[1] - margin));
        maxX = std::min (maxX, snap (edges[2] + margin));
        maxY = std::min (maxY, snap (edges[3] + margin));
    }

    const int left = (int) std::floor (minX), right = (int) std::ceil (maxX);
    const int top = (int) std::floor (minY), bottom = (int) std::ceil (maxY);
    box[0] = left;
    box[1] = (int) std::ceil (viewH) - bottom;
    box[2] = std::max (0, right - left);
    box[3] = std::max (0, bottom - top);
    return soft;
}

// True when, over the whole view, the paint's box lies so far away along its y axis that the
// distance to its edge along x stays far below the distance to its edge along y: what a linear
// gradient builds (a box of half a million pixels, the view at its far end). Checked at the
// view's corners, since paint space is an affine image of the view.
bool isLinearGradient (const GL3Backend& gl, const Paint& paint)
{
    constexpr float far = 1.0e4f; // pixels: beyond any view
    const float ex = paint.extent[0], ey = paint.extent[1];
    if (paint.radius != 0.0f || ex < 4.0f * far || ey < ex || ey - ex > far || gl.view[0] > far || gl.view[1] > far)
        return false;

    float inverse[6];
    if (transformInverse (inverse, paint.transform) == 0)
        return false;
    for (const auto& corner : { std::pair { 0.0f, 0.0f }, { gl.view[0], 0.0f }, { 0.0f, gl.view[1] }, { gl.view[0], gl.view[1] } })
    {
        float x = 0.0f, y = 0.0f;
        transformPoint (&x, &y, inverse, corner.first, corner.second);
        // |p.x| - ex <= -2 far and |p.y| - ey >= -far - (ey - ex) >= -2 far, strictly above it.
        if (std::abs (x) > ex - 2.0f * far || std::abs (y) < ex - far)
            return false;
    }
    return true;
}

// A gradient whose two colours are one.
bool isSolid (const Paint& paint)
{
    const Colour& c = paint.innerColour;
    const Colour& o = paint.outerColour;
    return c.r == o.r && c.g == o.g && c.b == o.b && c.a == o.a;
}

// The paint's kind as the shader variants see it.
int paintKindOf (const GL3Backend& gl, const Paint& paint)
{
    if (paint.image != 0)
        return paintImage;
    if (isSolid (paint))
        return paintSolid;
    return isLinearGradient (gl, paint) ? paintLinear : paintGradient;
}

bool isOpaque (const Paint& paint)
{
    return paint.image == 0 && paint.innerColour.a == 1.0f && paint.outerColour.a == 1.0f;
}

void convertPaint (GL3Backend& gl, GL3FragUniforms& frag, const Paint& paint, const Scissor& scissor, float width,
    float fringe, float strokeThr)
{
    frag = {};
    frag.innerCol = premultiplied (paint.innerColour);
    frag.outerCol = premultiplied (paint.outerColour);

    if (scissor.extent[0] < -0.5f || scissor.extent[1] < -0.5f)
    {
        frag.scissorExt[0] = frag.scissorExt[1] = 1.0f;
        frag.scissorScale[0] = frag.scissorScale[1] = 1.0f;
    }
    else
    {
        float inverse[6];
        transformInverse (inverse, scissor.transform);
        transformToMat3x4 (frag.scissorMat, inverse);
        const float* t = scissor.transform;
        frag.scissorExt[0] = scissor.extent[0];
        frag.scissorExt[1] = scissor.extent[1];
        frag.scissorScale[0] = std::sqrt (t[0] * t[0] + t[2] * t[2]) / fringe;
        frag.scissorScale[1] = std::sqrt (t[1] * t[1] + t[3] * t[3]) / fringe;
    }

    frag.extent[0] = paint.extent[0];
    frag.extent[1] = paint.extent[1];
    frag.strokeMult = (width * 0.5f + fringe * 0.5f) / fringe;
    frag.strokeThr = strokeThr;

    float inverse[6];
    if (paint.image != 0)
    {
        const GL3Texture* tex = findTexture (gl, paint.image);
        if (tex == nullptr)
        {
            // The image is gone: shade the paint's colours (a zero feather
            // would divide by zero in the shader).
            frag.feather = 1.0f;
            return;
        }
        if ((tex->flags & imageFlipY) != 0)
        {
            // Mirror about the middle of the extent, then the paint transform.
            float m1[6] = { 1, 0, 0, 1, 0, -frag.extent[1] * 0.5f };
            const float flip[6] = { 1, 0, 0, -1, 0, 0 };
            const float back[6] = { 1, 0, 0, 1, 0, frag.extent[1] * 0.5f };
            transformMultiply (m1, flip);
            transformMultiply (m1, back);
            transformMultiply (m1, paint.transform);
            transformInverse (inverse, m1);
        }
        else
        {
            transformInverse (inverse, paint.transform);
        }
        frag.type = 1;
        if (tex->type == textureRGBA)
            frag.texType = (tex->flags & imagePremultiplied) != 0 ? 0 : 1;
        else
            frag.texType = 2;
    }
    else
    {
        frag.type = 0;
        frag.radius = paint.radius;
        frag.feather = paint.feather;
        transformInverse (inverse, paint.transform);
    }
    transformToMat3x4 (frag.paintMat, inverse);
}

GL3FragUniforms* fragAt (GL3Backend& gl, int byteOffset)
{
    return reinterpret_cast<GL3FragUniforms*> (gl.uniforms.data() + byteOffset);
}

// Appends n zeroed uniform records; returns the byte offset of the first, or -1.
int allocFragUniforms (GL3Backend& gl, int n)
{
    const size_t needed = (size_t) (gl.nuniforms + n) * (size_t) gl.fragSize;
    if (needed > gl.uniforms.size())
    {
        const size_t records = std::max ((size_t) (gl.nuniforms + n), (size_t) minUniforms) + gl.uniforms.size() / (size_t) gl.fragSize / 2;
        try
        {
            gl.uniforms.resize (records * (size_t) gl.fragSize);
        }
        catch (const std::bad_alloc&)
        {
            return -1;
        }
    }
    const int offset = gl.nuniforms * gl.fragSize;
    std::memset (gl.uniforms.data() + offset, 0, (size_t) n * (size_t) gl.fragSize);
    gl.nuniforms += n;
    return offset;
}

// Starts a new call; null when memory runs out.
GL3Call* allocCall (GL3Backend& gl)
{
    if (! reserveFor (gl.calls, gl.calls.size() + 1, minCalls))
        return nullptr;
    gl.calls.push_back ({});
    return &gl.calls.back();
}

// Appends a path's stroke vertices, and its fill vertices when withFill, to the frame's
// vertex buffer, and its record to the frame's paths (room reserved by the caller).
void appendPath (GL3Backend& gl, const Path& path, bool withFill)
{
    GL3Path copy {};
    if (withFill && path.fillCount > 0)
    {
        copy.fillOffset = (int) gl.verts.size();
        copy.fillCount = path.fillCount;
        gl.verts.insert (gl.verts.end(), path.fill, path.fill + path.fillCount);
    }
    if (path.strokeCount > 0)
    {
        copy.strokeOffset = (int) gl.verts.size();
        copy.strokeCount = path.strokeCount;
        gl.verts.insert (gl.verts.end(), path.stroke, path.stroke + path.strokeCount);
    }
    gl.paths.push_back (copy);
}

// Drops the call just appended after a failed allocation, with everything it added.
void dropCall (GL3Backend& gl, size_t paths, size_t verts, int uniforms)
{
    gl.calls.pop_back();
    gl.paths.resize (paths);
    gl.verts.resize (verts);
    gl.nuniforms = uniforms;
}

void setUniforms (GL3Backend& gl, int uniformOffset, int image)
{
    glBindBufferRange (GL_UNIFORM_BUFFER, 0, gl.fragBuf, uniformOffset, sizeof (GL3FragUniforms));
    const GL3Texture* tex = findTexture (gl, image);
    if (tex == nullptr)
        tex = findTexture (gl, gl.dummyTex);
    bindTexture (gl, tex != nullptr ? tex->tex : 0);
    checkError (gl, "tex paint tex");
}

// Makes the variant current (building it on first use) for a pass: the paint it shades, whether
// the scissor's edges fade, whether the fringe's coverage counts (only with antialiasing) and
// whether it discards.
void useVariant (GL3Backend& gl, int paint, bool softScissor, bool fringe, bool discardBelow = false)
{
    if (! gl.shaderVariants)
        paint = paintAny, softScissor = true, fringe = true;
    fringe = fringe && (gl.flags & antialias) != 0;
    const int index = paint * 8 + (softScissor ? variantSoftScissor : 0) + (fringe ? variantFringe : 0) + (discardBelow && fringe ? variantDiscard : 0);
    GL3Shader& variant = gl.variants[index];

    if (variant.program == 0 && ! gl.variantFailed[index])
    {
        static const char* const paintDefines[] = { "#define PAINT_GRADIENT 1\n", "#define PAINT_IMAGE 1\n",
            "#define PAINT_STENCIL 1\n", "#define PAINT_TRIANGLES 1\n", "#define PAINT_SOLID 1\n",
            "#define PAINT_LINEAR 1\n", "" };
        std::string options = (gl.flags & antialias) != 0 ? "#define EDGE_AA 1\n" : "";
        options += paintDefines[paint];
        options += softScissor ? "#define SOFT_SCISSOR 1\n" : "";
        options += fringe ? "#define FRINGE 1\n" : "";
        options += (index & variantDiscard) != 0 ? "#define STROKE_DISCARD 1\n" : "";
        if (createShader (variant, options.c_str()))
            bindShader (variant);
        else
            gl.variantFailed[index] = true; // the same text as the shader that built: not expected
    }

    useProgram (gl, variant.program != 0 ? variant : gl.shader);
}

// --- Drawing the calls ----------------------------------------------------------

void drawFill (GL3Backend& gl, const GL3Call& call)
{
    const GL3Path* paths = gl.paths.data() + call.pathOffset;
    const bool soft = call.softScissor != 0;

    // Winding counts into the stencil buffer, colour off: the trapezoids of every path's edges,
    // each counted up or down by the direction of its edge.
    glEnable (GL_STENCIL_TEST);
    setStencilMask (gl, 0xff);
    setStencilFunc (gl, GL_ALWAYS, 0, 0xff);
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    useVariant (gl, paintStencil, false, false);
    setUniforms (gl, call.uniformOffset, 0);
    checkError (gl, "fill simple");
    glStencilOpSeparate (GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilOpSeparate (GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    glDisable (GL_CULL_FACE);
    glDrawArrays (GL_TRIANGLES, call.triangleOffset, call.triangleCount);

    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setUniforms (gl, call.uniformOffset + gl.fragSize, call.image);
    checkError (gl, "fill fill");

    if ((gl.flags & antialias) != 0)
    {
        // Fringes only outside the filled area.
        glEnable (GL_CULL_FACE);
        useVariant (gl, call.paint, soft, true);
        setStencilFunc (gl, GL_EQUAL, 0, 0xff);
        glStencilOp (GL_KEEP, GL_KEEP, GL_KEEP);
        for (int i = 0; i < call.pathCount; ++i)
            glDrawArrays (GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
        glDisable (GL_CULL_FACE);
    }

    // Cover where the winding is nonzero and clear the stencil on the way (appendCoverQuads);
    // the quads' vertices have a coverage of 1 (u 0.5, v 1).
    useVariant (gl, call.paint, soft, false);
    setStencilFunc (gl, GL_NOTEQUAL, 0, 0xff);
    glStencilOp (GL_ZERO, GL_ZERO, GL_ZERO);
    glDrawArrays (GL_TRIANGLES, call.coverOffset, call.coverCount);
    glEnable (GL_CULL_FACE);
    glDisable (GL_STENCIL_TEST);
}

void drawConvexFill (GL3Backend& gl, const GL3Call& call)
{
    const GL3Path* paths = gl.paths.data() + call.pathOffset;
    // One variant for the fan and its fringe: the fan's vertices have a coverage of 1 (u 0.5,
    // v 1) either way, and a convex fill is most often small, where switching shaders between the
    // two would cost more than it saves.
    useVariant (gl, call.paint, call.softScissor != 0, true);
    setUniforms (gl, call.uniformOffset, call.image);
    checkError (gl, "convex fill");
    for (int i = 0; i < call.pathCount; ++i)
    {
        glDrawArrays (GL_TRIANGLE_FAN, paths[i].fillOffset, paths[i].fillCount);
        if (paths[i].strokeCount > 0)
            glDrawArrays (GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
    }
}

void drawStroke (GL3Backend& gl, const GL3Call& call)
{
    const GL3Path* paths = gl.paths.data() + call.pathOffset;
    const bool soft = call.softScissor != 0;
    auto drawStrips = [&] {
        for (int i = 0; i < call.pathCount; ++i)
            glDrawArrays (GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
    };

    if (call.stencilStroke == 0)
    {
        useVariant (gl, call.paint, soft, true);
        setUniforms (gl, call.uniformOffset, call.image);
        checkError (gl, "stroke fill");
        drawStrips();
        return;
    }

    glEnable (GL_STENCIL_TEST);
    setStencilMask (gl, 0xff);

    // The solid body, each pixel once.
    setStencilFunc (gl, GL_EQUAL, 0, 0xff);
    glStencilOp (GL_KEEP, GL_KEEP, GL_INCR);
    useVariant (gl, call.paint, soft, true, true);
    setUniforms (gl, call.uniformOffset + gl.fragSize, call.image);
    checkError (gl, "stroke fill 0");
    drawStrips();

    // The antialiased fringe where the body did not reach.
    useVariant (gl, call.paint, soft, true);
    setUniforms (gl, call.uniformOffset, call.image);
    setStencilFunc (gl, GL_EQUAL, 0, 0xff);
    glStencilOp (GL_KEEP, GL_KEEP, GL_KEEP);
    drawStrips();

    // Clear the stencil.
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    useVariant (gl, paintStencil, false, false);
    setStencilFunc (gl, GL_ALWAYS, 0, 0xff);
    glStencilOp (GL_ZERO, GL_ZERO, GL_ZERO);
    checkError (gl, "stroke fill 1");
    drawStrips();
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable (GL_STENCIL_TEST);
}

void drawTriangles (GL3Backend& gl, const GL3Call& call)
{
    useVariant (gl, paintTriangles, call.softScissor != 0, false);
    setUniforms (gl, call.uniformOffset, call.image);
    checkError (gl, "triangles fill");
    glDrawArrays (GL_TRIANGLES, call.triangleOffset, call.triangleCount);
}

void drawClear (GL3Backend& gl, const GL3Call& call)
{
    // The call's scissor box is the rectangle; its record holds the opaque colour.
    const Colour& c = fragAt (gl, call.uniformOffset)->innerCol;
    glClearColor (c.r, c.g, c.b, c.a);
    glClear (GL_COLOR_BUFFER_BIT);
}

// --- The table's operations ---------------------------------------------------

int renderCreateTexture (void* userPtr, int type, int w, int h, int imageFlags, const unsigned char* data);

int renderCreate (void* userPtr)
{
    GL3Backend& gl = *backendOf (userPtr);
    checkError (gl, "init");

    if (! createShader (gl.shader, (gl.flags & antialias) != 0 ? "#define EDGE_AA 1\n" : ""))
        return 0;

    checkError (gl, "uniform locations");
    bindShader (gl.shader);

    glGenVertexArrays (1, &gl.vertArr);
    glGenBuffers (1, &gl.vertBuf);
    glGenBuffers (1, &gl.fragBuf);

    // glBindBufferRange needs offsets on this alignment.
    GLint align = 4;
    glGetIntegerv (GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    align = std::max (align, 1);
    const int size = (int) sizeof (GL3FragUniforms);
    gl.fragSize = size + align - size % align;

    gl.dummyTex = renderCreateTexture (userPtr, textureAlpha, 1, 1, 0, nullptr);

    checkError (gl, "create done");
    glFinish();
    return 1;
}

int renderCreateTexture (void* userPtr, int type, int w, int h, int imageFlags, const unsigned char* data)
{
    GL3Backend& gl = *backendOf (userPtr);
    if (w <= 0 || h <= 0 || (type != textureAlpha && type != textureRGBA))
        return 0; // OpenGL would refuse it; report the failure instead of a dead id

    GL3Texture* tex = nullptr;
    for (auto& t : gl.textures)
        if (t.id == 0)
        {
            tex = &t;
            break;
        }
    if (tex == nullptr)
    {
        const size_t needed = gl.textures.size() + 1;
        if (needed > gl.textures.capacity())
        {
            try
            {
                gl.textures.reserve (std::max (needed, (size_t) 4) + gl.textures.capacity() / 2);
            }
            catch (const std::bad_alloc&)
            {
                return 0;
            }
        }
        gl.textures.push_back ({});
        tex = &gl.textures.back();
    }

    *tex = {};
    tex->id = ++gl.textureId;
    glGenTextures (1, &tex->tex);
    tex->width = w;
    tex->height = h;
    tex->type = type;
    tex->flags = imageFlags;
    bindTexture (gl, tex->tex);

    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, tex->width);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, 0);

    const GLenum format = type == textureRGBA ? GL_RGBA : GL_RED;
    glTexImage2D (GL_TEXTURE_2D, 0, (GLint) format, w, h, 0, format, GL_UNSIGNED_BYTE, data);

    const bool nearest = (imageFlags & imageNearest) != 0;
    if ((imageFlags & imageGenerateMipmaps) != 0)
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    else
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (imageFlags & imageRepeatX) != 0 ? (GLint) GL_REPEAT : (GLint) GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (imageFlags & imageRepeatY) != 0 ? (GLint) GL_REPEAT : (GLint) GL_CLAMP_TO_EDGE);

    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, 0);

    if ((imageFlags & imageGenerateMipmaps) != 0)
        glGenerateMipmap (GL_TEXTURE_2D);

    checkError (gl, "create tex");
    bindTexture (gl, 0);
    return tex->id;
}

int renderDeleteTexture (void* userPtr, int image)
{
    GL3Backend& gl = *backendOf (userPtr);
    GL3Texture* tex = findTexture (gl, image);
    if (tex == nullptr)
        return 0;
    if (tex->tex != 0 && (tex->flags & imageNoDelete) == 0)
    {
        if (gl.boundTexture == tex->tex)
            gl.boundTexture = 0; // the name may be handed out again
        glDeleteTextures (1, &tex->tex);
    }
    *tex = {};
    return 1;
}

int renderUpdateTexture (void* userPtr, int image, int x, int y, int w, int h, const unsigned char* data)
{
    GL3Backend& gl = *backendOf (userPtr);
    const GL3Texture* tex = findTexture (gl, image);
    if (tex == nullptr)
        return 0;
    bindTexture (gl, tex->tex);

    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, tex->width);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, x);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, y);

    const GLenum format = tex->type == textureRGBA ? GL_RGBA : GL_RED;
    glTexSubImage2D (GL_TEXTURE_2D, 0, x, y, w, h, format, GL_UNSIGNED_BYTE, data);

    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, 0);

    bindTexture (gl, 0);
    return 1;
}

int renderGetTextureSize (void* userPtr, int image, int* w, int* h)
{
    GL3Backend& gl = *backendOf (userPtr);
    const GL3Texture* tex = findTexture (gl, image);
    if (tex == nullptr)
        return 0;
    *w = tex->width;
    *h = tex->height;
    return 1;
}

void renderViewport (void* userPtr, float width, float height, float /*devicePixelRatio*/)
{
    GL3Backend& gl = *backendOf (userPtr);
    gl.view[0] = width;
    gl.view[1] = height;
}

void resetCounts (GL3Backend& gl)
{
    gl.verts.clear();
    gl.paths.clear();
    gl.calls.clear();
    gl.nuniforms = 0;
}

void renderCancel (void* userPtr)
{
    resetCounts (*backendOf (userPtr));
}

void renderFlush (void* userPtr)
{
    GL3Backend& gl = *backendOf (userPtr);
    if (! gl.calls.empty())
    {
        GLint viewport[4] {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        gl.viewportOrigin[0] = viewport[0];
        gl.viewportOrigin[1] = viewport[1];

        glEnable (GL_CULL_FACE);
        glCullFace (GL_BACK);
        glFrontFace (GL_CCW);
        glEnable (GL_BLEND);
        glDisable (GL_DEPTH_TEST);
        glEnable (GL_SCISSOR_TEST);
        gl.scissorBox[0] = gl.scissorBox[1] = gl.scissorBox[2] = gl.scissorBox[3] = -1;
        glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilMask (0xffffffff);
        glStencilOp (GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilFunc (GL_ALWAYS, 0, 0xffffffff);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, 0);
        gl.boundTexture = 0;
        gl.stencilMask = 0xffffffff;
        gl.stencilFunc = GL_ALWAYS;
        gl.stencilFuncRef = 0;
        gl.stencilFuncMask = 0xffffffff;
        gl.blendFunc = { GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM };

        glBindBuffer (GL_UNIFORM_BUFFER, gl.fragBuf);
        glBufferData (GL_UNIFORM_BUFFER, (GLsizeiptr) gl.nuniforms * gl.fragSize, gl.uniforms.data(), GL_STREAM_DRAW);

        glBindVertexArray (gl.vertArr);
        glBindBuffer (GL_ARRAY_BUFFER, gl.vertBuf);
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (gl.verts.size() * sizeof (Vertex)), gl.verts.data(),
            GL_STREAM_DRAW);
        glEnableVertexAttribArray (0);
        glEnableVertexAttribArray (1);
        glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, sizeof (Vertex), reinterpret_cast<const void*> (0));
        glVertexAttribPointer (1, 2, GL_FLOAT, GL_FALSE, sizeof (Vertex),
            reinterpret_cast<const void*> (2 * sizeof (float)));

        gl.program = 0; // the first pass makes its variant current
        glBindBuffer (GL_UNIFORM_BUFFER, gl.fragBuf);

        for (const auto& call : gl.calls)
        {
            setBlend (gl, call.blend);
            setScissorBox (gl, call.scissorBox);
            switch (call.type)
            {
                case callClear:
                    drawClear (gl, call);
                    break;
                case callFill:
                    drawFill (gl, call);
                    break;
                case callConvexFill:
                    drawConvexFill (gl, call);
                    break;
                case callStroke:
                    drawStroke (gl, call);
                    break;
                case callTriangles:
                    drawTriangles (gl, call);
                    break;
                default:
                    break;
            }
        }

        glDisableVertexAttribArray (0);
        glDisableVertexAttribArray (1);
        glBindVertexArray (0);
        glDisable (GL_CULL_FACE);
        glDisable (GL_SCISSOR_TEST);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glUseProgram (0);
        gl.program = 0;
        bindTexture (gl, 0);
    }
    resetCounts (gl);
}

// One edge's trapezoid down (or up) to the horizontal line y = base, as two triangles that turn
// as the edge runs; the edge must not cross the line.
void appendTrapezoid (GL3Backend& gl, const Vertex& a, const Vertex& b, float base)
{
    const Vertex baseA { a.x, base, 0.5f, 1.0f }, baseB { b.x, base, 0.5f, 1.0f };
    gl.verts.insert (gl.verts.end(), { a, b, baseB, a, baseB, baseA });
}

// The lines a concave fill's trapezoids reach to. The fill's width is cut into pieces about
// pieceWidth pixels wide, each with its own line: the lowest outline point in the piece above the
// outline's lowest points (or those, when the piece has no other). Any lines give the right
// winding numbers (see appendTrapezoids); these keep thin triangles, what a software rasteriser
// pays most for block by block, to the band an outline moves in within each piece. The area
// under a spectrum is then thin trapezoids across its jagged top only and one wide trapezoid a
// piece below it, however far the curve climbs or falls across the plot.
struct TrapezoidBases
{
    static constexpr float pieceWidth = 32.0f; // pixels
    static constexpr int maxPieces = 128; // wider fills get wider pieces

    float left = 0.0f, width = 1.0f; // the first piece's left edge and every piece's width
    int count = 1;
    float y[maxPieces] {};
    // What the outline covers of each piece from top to bottom, as appendTrapezoids finds it: the
    // cover pass need not go beyond.
    float top[maxPieces] {}, bottom[maxPieces] {};

    int pieceOf (float x) const { return std::clamp ((int) ((x - left) / width), 0, count - 1); }
    float boundary (int piece) const { return left + width * (float) piece; } // left edge of a piece
};

TrapezoidBases trapezoidBases (const Path* paths, int npaths)
{
    TrapezoidBases bases;
    float minX = 1.0e30f, maxX = -1.0e30f, lowest = -1.0e30f;
    for (int i = 0; i < npaths; ++i)
        for (int j = 0; j < paths[i].fillCount; ++j)
        {
            const Vertex& v = paths[i].fill[j];
            minX = std::min (minX, v.x), maxX = std::max (maxX, v.x), lowest = std::max (lowest, v.y);
        }
    if (maxX <= minX)
        return bases;

    bases.count = std::clamp ((int) std::ceil ((maxX - minX) / TrapezoidBases::pieceWidth), 1, TrapezoidBases::maxPieces);
    bases.left = minX;
    bases.width = (maxX - minX) / (float) bases.count;
    std::fill (bases.y, bases.y + bases.count, -1.0e30f);
    for (int i = 0; i < npaths; ++i)
        for (int j = 0; j < paths[i].fillCount; ++j)
        {
            const Vertex& v = paths[i].fill[j];
            if (v.y < lowest - 0.5f)
            {
                float& base = bases.y[bases.pieceOf (v.x)];
                base = std::max (base, v.y);
            }
        }
    for (int k = 0; k < bases.count; ++k)
    {
        if (bases.y[k] < -1.0e29f)
            bases.y[k] = lowest;
        bases.top[k] = 1.0e30f;
        bases.bottom[k] = -1.0e30f;
    }
    return bases;
}

// An edge's trapezoid to the line y = base, split where the edge crosses the line.
void appendTrapezoidsTo (GL3Backend& gl, const Vertex& a, const Vertex& b, float base)
{
    if ((a.y < base && b.y > base) || (a.y > base && b.y < base))
    {
        const float t = (base - a.y) / (b.y - a.y);
        const Vertex crossing { a.x + t * (b.x - a.x), base, 0.5f, 1.0f };
        appendTrapezoid (gl, a, crossing, base);
        appendTrapezoid (gl, crossing, b, base);
    }
    else
    {
        appendTrapezoid (gl, a, b, base);
    }
}

// Vertices appendTrapezoids adds at most: two trapezoids (a crossing of the line) of six vertices
// for each piece an edge spans.
size_t trapezoidVertexCount (const Vertex* outline, int count, const TrapezoidBases& bases)
{
    size_t pieces = 0;
    for (int i = 0; i < count; ++i)
        pieces += (size_t) std::abs (bases.pieceOf (outline[i + 1 < count ? i + 1 : 0].x) - bases.pieceOf (outline[i].x)) + 1;
    return pieces * 12;
}

// The cover of a concave fill: a quad over each piece, from the highest to the lowest point of
// the outline in it. A pixel with a winding number other than 0 has an edge above and one below
// it, so it lies in its piece's quad; the pieces do not overlap, so each such pixel is shaded
// once, while the stencil test turns away the rest of the quad before any shading.
void appendCoverQuads (GL3Backend& gl, const TrapezoidBases& bases)
{
    for (int k = 0; k < bases.count; ++k)
    {
        if (bases.top[k] >= bases.bottom[k])
            continue;
        const float left = bases.boundary (k), right = bases.boundary (k + 1);
        const Vertex a { left, bases.top[k], 0.5f, 1.0f }, b { right, bases.top[k], 0.5f, 1.0f };
        const Vertex c { left, bases.bottom[k], 0.5f, 1.0f }, d { right, bases.bottom[k], 0.5f, 1.0f };
        gl.verts.insert (gl.verts.end(), { a, b, d, a, d, c });
    }
}

// The trapezoids between each edge of a fill run (a closed outline) and the line of each piece
// the edge crosses (TrapezoidBases), as a triangle list; a vertical edge has none. Counted up for
// one turn and down for the other they give every pixel the outline's winding number: on each
// vertical line the edges above a pixel count it from its piece's line down, those below it count
// it negatively from the line up, and a closed outline's crossings of any vertical line sum to 0.
// They reach only from each edge to its line, where a fan from one corner sweeps across
// everything between that corner and each edge.
void appendTrapezoids (GL3Backend& gl, const Vertex* outline, int count, TrapezoidBases& bases)
{
    for (int i = 0; i < count; ++i)
    {
        const Vertex& a = outline[i];
        const Vertex& b = outline[i + 1 < count ? i + 1 : 0];
        if (a.x == b.x)
            continue;

        const int step = b.x > a.x ? 1 : -1;
        const int last = bases.pieceOf (b.x);
        Vertex from = a;
        for (int piece = bases.pieceOf (a.x);; piece += step)
        {
            Vertex to = b;
            if (piece != last)
            {
                // Where the edge leaves this piece; exactly on the boundary, which the next piece's
                // part starts from.
                const float x = bases.boundary (step > 0 ? piece + 1 : piece);
                const float t = (x - a.x) / (b.x - a.x);
                to = { x, a.y + t * (b.y - a.y), 0.5f, 1.0f };
            }
            appendTrapezoidsTo (gl, from, to, bases.y[piece]);
            bases.top[piece] = std::min ({ bases.top[piece], from.y, to.y });
            bases.bottom[piece] = std::max ({ bases.bottom[piece], from.y, to.y });
            if (piece == last)
                break;
            from = to;
        }
    }
}

// True when a single path fills an opaque solid colour over a rectangle whose edges lie on whole
// pixels: every pixel it touches becomes the colour exactly (the antialias fringe of such edges
// covers no pixel centre outside and fully covers those inside), which a clear of its pixels gives
// without shading them. Sets rect to the rectangle (left, top, right, bottom).
bool isOpaquePixelRectangle (const Paint& paint, const GL3Blend& blend, float fringe, const Path& path, int* rect)
{
    const bool sourceOver = blend.srcRGB == GL_ONE && blend.dstRGB == GL_ONE_MINUS_SRC_ALPHA && blend.srcAlpha == GL_ONE && blend.dstAlpha == GL_ONE_MINUS_SRC_ALPHA;
    if (! sourceOver || ! isOpaque (paint) || ! isSolid (paint) || path.fillCount != 4 || fringe > 1.0f)
        return false;

    // The fill run of a rectangle: its four corners, moved half a fringe inwards with a fringe.
    float minX = path.fill[0].x, maxX = minX, minY = path.fill[0].y, maxY = minY;
    for (int i = 1; i < 4; ++i)
    {
        minX = std::min (minX, path.fill[i].x), maxX = std::max (maxX, path.fill[i].x);
        minY = std::min (minY, path.fill[i].y), maxY = std::max (maxY, path.fill[i].y);
    }
    for (int i = 0; i < 4; ++i)
        if ((path.fill[i].x != minX && path.fill[i].x != maxX) || (path.fill[i].y != minY && path.fill[i].y != maxY))
            return false;
    const float inset = path.strokeCount > 0 ? 0.5f * fringe : 0.0f;
    const float edges[4] = { minX - inset, minY - inset, maxX + inset, maxY + inset };
    for (int i = 0; i < 4; ++i)
    {
        if (std::abs (edges[i] - std::round (edges[i])) > 1.0e-3f)
            return false;
        rect[i] = (int) std::round (edges[i]);
    }
    return true;
}

void renderFill (void* userPtr, const Paint* paint, CompositeOperation op, const Scissor* scissor, float fringe,
    const float* bounds, const Path* paths, int npaths)
{
    GL3Backend& gl = *backendOf (userPtr);
    const size_t pathMark = gl.paths.size(), vertMark = gl.verts.size();
    const int uniformMark = gl.nuniforms;
    (void) bounds; // the trapezoids' own extent limits the cover pass

    GL3Call* call = allocCall (gl);
    if (call == nullptr)
        return;

    call->type = callFill;
    call->pathOffset = (int) gl.paths.size();
    call->pathCount = npaths;
    call->image = paint->image;
    call->blend = blendCompositeOperation (op);
    call->paint = paintKindOf (gl, *paint);
    call->softScissor = scissorBoxOf (gl, *scissor, fringe, call->scissorBox) ? 1 : 0;

    int rect[4] {};
    if (npaths == 1 && paths[0].convex != 0)
    {
        call->type = callConvexFill;
        // Within a scissor box that is exactly the scissor, the clear is the rectangle's part in it.
        if (call->softScissor == 0 && isOpaquePixelRectangle (*paint, call->blend, fringe, paths[0], rect))
        {
            int* box = call->scissorBox;
            const int viewH = (int) std::ceil (gl.view[1]);
            const int left = std::max (rect[0], box[0]), right = std::min (rect[2], box[0] + box[2]);
            const int top = std::max (rect[1], viewH - box[1] - box[3]), bottom = std::min (rect[3], viewH - box[1]);
            call->type = callClear;
            call->pathCount = 0;
            box[0] = left;
            box[1] = viewH - std::max (top, bottom);
            box[2] = std::max (0, right - left);
            box[3] = std::max (0, bottom - top);
        }
    }

    TrapezoidBases bases = call->type == callFill ? trapezoidBases (paths, npaths) : TrapezoidBases {};
    size_t maxVerts = 0;
    for (int i = 0; i < npaths; ++i)
        maxVerts += (size_t) paths[i].strokeCount + (call->type == callFill ? trapezoidVertexCount (paths[i].fill, paths[i].fillCount, bases) : (size_t) paths[i].fillCount);
    if (call->type == callFill)
        maxVerts += (size_t) bases.count * 6;
    if (call->type == callClear)
        maxVerts = 0;
    if (! reserveFor (gl.paths, gl.paths.size() + (size_t) npaths, minPaths) || ! reserveFor (gl.verts, gl.verts.size() + maxVerts, minVerts))
    {
        dropCall (gl, pathMark, vertMark, uniformMark);
        return;
    }

    if (call->type == callConvexFill)
    {
        for (int i = 0; i < npaths; ++i)
            appendPath (gl, paths[i], true);
    }
    else if (call->type == callFill)
    {
        // The fringes path by path, then the trapezoids of all paths as one run: the stencil and
        // the cover pass each draw it at once.
        for (int i = 0; i < npaths; ++i)
            appendPath (gl, paths[i], false);
        call->triangleOffset = (int) gl.verts.size();
        for (int i = 0; i < npaths; ++i)
        {
            GL3Path& copy = gl.paths[(size_t) (call->pathOffset + i)];
            copy.fillOffset = (int) gl.verts.size();
            appendTrapezoids (gl, paths[i].fill, paths[i].fillCount, bases);
            copy.fillCount = (int) gl.verts.size() - copy.fillOffset;
        }
        call->triangleCount = (int) gl.verts.size() - call->triangleOffset;
        call->coverOffset = (int) gl.verts.size();
        appendCoverQuads (gl, bases);
        call->coverCount = (int) gl.verts.size() - call->coverOffset;
    }

    if (call->type == callFill)
    {
        const int offset = allocFragUniforms (gl, 2);
        if (offset == -1)
        {
            dropCall (gl, pathMark, vertMark, uniformMark);
            return;
        }
        call->uniformOffset = offset;
        GL3FragUniforms* stencilOnly = fragAt (gl, offset);
        *stencilOnly = {};
        stencilOnly->strokeThr = -1.0f;
        stencilOnly->type = 2;
        convertPaint (gl, *fragAt (gl, offset + gl.fragSize), *paint, *scissor, fringe, fringe, -1.0f);
    }
    else
    {
        const int offset = allocFragUniforms (gl, 1);
        if (offset == -1)
        {
            dropCall (gl, pathMark, vertMark, uniformMark);
            return;
        }
        call->uniformOffset = offset;
        convertPaint (gl, *fragAt (gl, offset), *paint, *scissor, fringe, fringe, -1.0f);
    }
}

void renderStroke (void* userPtr, const Paint* paint, CompositeOperation op, const Scissor* scissor, float fringe,
    float strokeWidth, const Path* paths, int npaths)
{
    GL3Backend& gl = *backendOf (userPtr);
    const size_t pathMark = gl.paths.size(), vertMark = gl.verts.size();
    const int uniformMark = gl.nuniforms;

    GL3Call* call = allocCall (gl);
    if (call == nullptr)
        return;

    call->type = callStroke;
    call->pathOffset = (int) gl.paths.size();
    call->pathCount = npaths;
    call->image = paint->image;
    call->blend = blendCompositeOperation (op);
    call->paint = paintKindOf (gl, *paint);
    call->softScissor = scissorBoxOf (gl, *scissor, fringe, call->scissorBox) ? 1 : 0;
    // An opaque colour drawn twice over itself is the same colour, and where a fringe overlaps
    // the body the body's colour stays: only a translucent or image paint needs the stencil to
    // cover each pixel of its body once.
    call->stencilStroke = (gl.flags & stencilStrokes) != 0 && ! isOpaque (*paint) ? 1 : 0;

    size_t maxVerts = 0;
    for (int i = 0; i < npaths; ++i)
        maxVerts += (size_t) paths[i].strokeCount;
    if (! reserveFor (gl.paths, gl.paths.size() + (size_t) npaths, minPaths) || ! reserveFor (gl.verts, gl.verts.size() + maxVerts, minVerts))
    {
        dropCall (gl, pathMark, vertMark, uniformMark);
        return;
    }

    for (int i = 0; i < npaths; ++i)
        appendPath (gl, paths[i], false);

    const bool stencil = call->stencilStroke != 0;
    const int offset = allocFragUniforms (gl, stencil ? 2 : 1);
    if (offset == -1)
    {
        dropCall (gl, pathMark, vertMark, uniformMark);
        return;
    }
    call->uniformOffset = offset;
    convertPaint (gl, *fragAt (gl, offset), *paint, *scissor, strokeWidth, fringe, -1.0f);
    if (stencil)
        convertPaint (gl, *fragAt (gl, offset + gl.fragSize), *paint, *scissor, strokeWidth, fringe,
            1.0f - 0.5f / 255.0f);
}

void renderTriangles (void* userPtr, const Paint* paint, CompositeOperation op, const Scissor* scissor,
    const Vertex* verts, int nverts, float fringe)
{
    GL3Backend& gl = *backendOf (userPtr);
    const size_t pathMark = gl.paths.size(), vertMark = gl.verts.size();
    const int uniformMark = gl.nuniforms;

    GL3Call* call = allocCall (gl);
    if (call == nullptr)
        return;

    call->type = callTriangles;
    call->image = paint->image;
    call->blend = blendCompositeOperation (op);
    call->paint = paintTriangles;
    call->softScissor = scissorBoxOf (gl, *scissor, fringe, call->scissorBox) ? 1 : 0;

    if (! reserveFor (gl.verts, gl.verts.size() + (size_t) std::max (nverts, 0), minVerts))
    {
        dropCall (gl, pathMark, vertMark, uniformMark);
        return;
    }
    call->triangleOffset = (int) gl.verts.size();
    call->triangleCount = std::max (nverts, 0);
    if (nverts > 0)
        gl.verts.insert (gl.verts.end(), verts, verts + nverts);

    const int offset = allocFragUniforms (gl, 1);
    if (offset == -1)
    {
        dropCall (gl, pathMark, vertMark, uniformMark);
        return;
    }
    call->uniformOffset = offset;
    GL3FragUniforms* frag = fragAt (gl, offset);
    convertPaint (gl, *frag, *paint, *scissor, 1.0f, fringe, -1.0f);
    frag->type = 3;
}

void renderDelete (void* userPtr)
{
    GL3Backend* gl = backendOf (userPtr);
    if (gl == nullptr)
        return;

    deleteShader (gl->shader);
    for (auto& variant : gl->variants)
        deleteShader (variant);
    if (gl->fragBuf != 0)
        glDeleteBuffers (1, &gl->fragBuf);
    if (gl->vertArr != 0)
        glDeleteVertexArrays (1, &gl->vertArr);
    if (gl->vertBuf != 0)
        glDeleteBuffers (1, &gl->vertBuf);
    for (auto& t : gl->textures)
        if (t.tex != 0 && (t.flags & imageNoDelete) == 0)
            glDeleteTextures (1, &t.tex);

    if (gl->releasedFlag != nullptr)
        *gl->releasedFlag = true;
    delete gl;
}
} // namespace

Context* createGL3 (int flags)
{
    auto* gl = new (std::nothrow) GL3Backend();
    if (gl == nullptr)
        return nullptr;
    gl->flags = flags;

    RenderParams params {};
    params.userPtr = gl;
    params.edgeAntiAlias = (flags & antialias) != 0 ? 1 : 0;
    params.renderCreate = renderCreate;
    params.renderCreateTexture = renderCreateTexture;
    params.renderDeleteTexture = renderDeleteTexture;
    params.renderUpdateTexture = renderUpdateTexture;
    params.renderGetTextureSize = renderGetTextureSize;
    params.renderViewport = renderViewport;
    params.renderCancel = renderCancel;
    params.renderFlush = renderFlush;
    params.renderFill = renderFill;
    params.renderStroke = renderStroke;
    params.renderTriangles = renderTriangles;
    params.renderDelete = renderDelete;

    // A failing engine creation normally releases the back end through
    // renderDelete; when it failed before it could (no memory for the context
    // itself), the back end is released here.
    bool released = false;
    gl->releasedFlag = &released;
    Context* ctx = createInternal (&params);
    if (ctx == nullptr)
    {
        if (! released)
            renderDelete (gl);
        return nullptr;
    }
    gl->releasedFlag = nullptr;
    return ctx;
}

} // namespace nanovg
