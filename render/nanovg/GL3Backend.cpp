#include "render/nanovg/GL3Backend.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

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

const char* const vertexShader = R"(
uniform vec2 viewSize;
in vec2 vertex;
in vec2 tcoord;
out vec2 ftcoord;
out vec2 fpos;

void main (void)
{
    ftcoord = tcoord;
    fpos = vertex;
    // Pixels, origin at the top left, y down.
    gl_Position = vec4 (2.0 * vertex.x / viewSize.x - 1.0, 1.0 - 2.0 * vertex.y / viewSize.y, 0.0, 1.0);
}
)";

const char* const fragmentShader = R"(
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

void main (void)
{
    float scissor = scissorFactor (fpos);
#ifdef EDGE_AA
    // Coverage across the strip (u) and along a cap's fringe (v).
    float strokeAlpha = min (1.0, (1.0 - abs (ftcoord.x * 2.0 - 1.0)) * strokeMult) * min (1.0, ftcoord.y);
    if (strokeAlpha < strokeThr)
        discard;
#else
    float strokeAlpha = 1.0;
#endif
    vec4 colour;
    if (type == 0)
    {
        vec2 p = (paintMat * vec3 (fpos, 1.0)).xy;
        float t = clamp ((roundedRectDistance (p, extent, radius) + feather * 0.5) / feather, 0.0, 1.0);
        colour = mix (innerCol, outerCol, t) * (strokeAlpha * scissor);
    }
    else if (type == 1)
    {
        vec2 p = (paintMat * vec3 (fpos, 1.0)).xy / extent;
        colour = sampleTexture (p) * innerCol * (strokeAlpha * scissor);
    }
    else if (type == 2)
    {
        colour = vec4 (1.0, 1.0, 1.0, 1.0);
    }
    else
    {
        colour = sampleTexture (ftcoord) * scissor * innerCol;
    }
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
    const GLchar* vertTexts[3] = { shaderHeader, options, vertexShader };
    const GLchar* fragTexts[3] = { shaderHeader, options, fragmentShader };
    glShaderSource (vert, 3, vertTexts, nullptr);
    glShaderSource (frag, 3, fragTexts, nullptr);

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

int maxVertCount (const Path* paths, int npaths)
{
    int count = 0;
    for (int i = 0; i < npaths; ++i)
        count += paths[i].fillCount + paths[i].strokeCount;
    return count;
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

// --- Drawing the calls ----------------------------------------------------------

void drawFill (GL3Backend& gl, const GL3Call& call)
{
    const GL3Path* paths = gl.paths.data() + call.pathOffset;

    // Winding counts into the stencil buffer, colour off.
    glEnable (GL_STENCIL_TEST);
    setStencilMask (gl, 0xff);
    setStencilFunc (gl, GL_ALWAYS, 0, 0xff);
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setUniforms (gl, call.uniformOffset, 0);
    checkError (gl, "fill simple");
    glStencilOpSeparate (GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    glStencilOpSeparate (GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    glDisable (GL_CULL_FACE);
    for (int i = 0; i < call.pathCount; ++i)
        glDrawArrays (GL_TRIANGLE_FAN, paths[i].fillOffset, paths[i].fillCount);
    glEnable (GL_CULL_FACE);

    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    setUniforms (gl, call.uniformOffset + gl.fragSize, call.image);
    checkError (gl, "fill fill");

    if ((gl.flags & antialias) != 0)
    {
        // Fringes only outside the filled area.
        setStencilFunc (gl, GL_EQUAL, 0, 0xff);
        glStencilOp (GL_KEEP, GL_KEEP, GL_KEEP);
        for (int i = 0; i < call.pathCount; ++i)
            glDrawArrays (GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
    }

    // Cover the bounds where the winding is nonzero and clear the stencil on the way.
    setStencilFunc (gl, GL_NOTEQUAL, 0, 0xff);
    glStencilOp (GL_ZERO, GL_ZERO, GL_ZERO);
    glDrawArrays (GL_TRIANGLE_STRIP, call.triangleOffset, call.triangleCount);
    glDisable (GL_STENCIL_TEST);
}

void drawConvexFill (GL3Backend& gl, const GL3Call& call)
{
    const GL3Path* paths = gl.paths.data() + call.pathOffset;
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
    auto drawStrips = [&] {
        for (int i = 0; i < call.pathCount; ++i)
            glDrawArrays (GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
    };

    if ((gl.flags & stencilStrokes) == 0)
    {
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
    setUniforms (gl, call.uniformOffset + gl.fragSize, call.image);
    checkError (gl, "stroke fill 0");
    drawStrips();

    // The antialiased fringe where the body did not reach.
    setUniforms (gl, call.uniformOffset, call.image);
    setStencilFunc (gl, GL_EQUAL, 0, 0xff);
    glStencilOp (GL_KEEP, GL_KEEP, GL_KEEP);
    drawStrips();

    // Clear the stencil.
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    setStencilFunc (gl, GL_ALWAYS, 0, 0xff);
    glStencilOp (GL_ZERO, GL_ZERO, GL_ZERO);
    checkError (gl, "stroke fill 1");
    drawStrips();
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable (GL_STENCIL_TEST);
}

void drawTriangles (GL3Backend& gl, const GL3Call& call)
{
    setUniforms (gl, call.uniformOffset, call.image);
    checkError (gl, "triangles fill");
    glDrawArrays (GL_TRIANGLES, call.triangleOffset, call.triangleCount);
}

// --- The table's operations ---------------------------------------------------

int renderCreateTexture (void* userPtr, int type, int w, int h, int imageFlags, const unsigned char* data);

int renderCreate (void* userPtr)
{
    GL3Backend& gl = *backendOf (userPtr);
    checkError (gl, "init");

    const char* options = (gl.flags & antialias) != 0 ? "#define EDGE_AA 1\n" : "";
    if (! createShader (gl.shader, options))
        return 0;

    checkError (gl, "uniform locations");
    gl.shader.viewSizeLocation = glGetUniformLocation (gl.shader.program, "viewSize");
    gl.shader.texLocation = glGetUniformLocation (gl.shader.program, "tex");
    gl.shader.fragBlockIndex = glGetUniformBlockIndex (gl.shader.program, "frag");

    glGenVertexArrays (1, &gl.vertArr);
    glGenBuffers (1, &gl.vertBuf);
    glUniformBlockBinding (gl.shader.program, gl.shader.fragBlockIndex, 0);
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
        glUseProgram (gl.shader.program);

        glEnable (GL_CULL_FACE);
        glCullFace (GL_BACK);
        glFrontFace (GL_CCW);
        glEnable (GL_BLEND);
        glDisable (GL_DEPTH_TEST);
        glDisable (GL_SCISSOR_TEST);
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

        glUniform1i (gl.shader.texLocation, 0);
        glUniform2fv (gl.shader.viewSizeLocation, 1, gl.view);
        glBindBuffer (GL_UNIFORM_BUFFER, gl.fragBuf);

        for (const auto& call : gl.calls)
        {
            setBlend (gl, call.blend);
            switch (call.type)
            {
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
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glUseProgram (0);
        bindTexture (gl, 0);
    }
    resetCounts (gl);
}

void renderFill (void* userPtr, const Paint* paint, CompositeOperation op, const Scissor* scissor, float fringe,
    const float* bounds, const Path* paths, int npaths)
{
    GL3Backend& gl = *backendOf (userPtr);
    const size_t pathMark = gl.paths.size(), vertMark = gl.verts.size();
    const int uniformMark = gl.nuniforms;

    GL3Call* call = allocCall (gl);
    if (call == nullptr)
        return;

    call->type = callFill;
    call->triangleCount = 4;
    call->pathOffset = (int) gl.paths.size();
    call->pathCount = npaths;
    call->image = paint->image;
    call->blend = blendCompositeOperation (op);
    if (npaths == 1 && paths[0].convex != 0)
    {
        call->type = callConvexFill;
        call->triangleCount = 0; // bounding quad only needed for the stencil cover
    }

    const size_t maxVerts = (size_t) maxVertCount (paths, npaths) + (size_t) call->triangleCount;
    if (! reserveFor (gl.paths, gl.paths.size() + (size_t) npaths, minPaths) || ! reserveFor (gl.verts, gl.verts.size() + maxVerts, minVerts))
    {
        dropCall (gl, pathMark, vertMark, uniformMark);
        return;
    }

    for (int i = 0; i < npaths; ++i)
        appendPath (gl, paths[i], true);

    if (call->type == callFill)
    {
        // Quad over the bounds for the stencilled cover pass.
        call->triangleOffset = (int) gl.verts.size();
        gl.verts.push_back ({ bounds[2], bounds[3], 0.5f, 1.0f });
        gl.verts.push_back ({ bounds[2], bounds[1], 0.5f, 1.0f });
        gl.verts.push_back ({ bounds[0], bounds[3], 0.5f, 1.0f });
        gl.verts.push_back ({ bounds[0], bounds[1], 0.5f, 1.0f });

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

    const bool stencil = (gl.flags & stencilStrokes) != 0;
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
