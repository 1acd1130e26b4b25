// hw-drawfloor: the floor that tools/drawcost.sh holds the program's drawing cost against. A
// minimal OpenGL 3.2 core program with the program's window size and layout that draws the
// same content at 30 frames a second with one trivial shader (a vertex colour times a texture
// sample: a white texel for the geometry, the components' picture for the composite), on the
// program's kind of context (8-bit colour and alpha, 16-bit depth, 8-bit stencil):
//   - a clear in the plot's colour (of all three buffers, as the program must clear its stencil);
//   - the input spectrum filled down to the plot's bottom with its vertical gradient and its 1 px
//     line, and the output spectrum's 2 px line, antialiased as the program's are (a pixel of
//     fringe fading to transparent along each edge, as vertex colours);
//   - the two level meters (two bars of 32 cells each);
//   - one blended quad over the whole window, standing for the editor's other components.
// The spectra and levels come from the same signal the program is played, computed here
// (4096-point FFT, Hann window, one point per pixel column), so the curves have the program's
// shapes and sizes.
//
//   hw-drawfloor <signal> <seconds> [aliased]
//       aliased: no fringes (a lower floor, whose picture is not the program's)
//       <signal>: sine:<Hz>:<amplitude> | silence | file:<mono 32-bit floats at 48 kHz, looped>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <fftw3.h>

#include "../jackio/TestSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int windowWidth = 976, windowHeight = 600;
constexpr int toolbarHeight = 30, statusHeight = 30, dbStrip = 24, frequencyStrip = 20, plotMargin = 3;
constexpr int plotX = dbStrip + plotMargin, plotY = toolbarHeight + plotMargin;
constexpr int plotW = windowWidth - dbStrip - 2 * plotMargin;
constexpr int plotH = windowHeight - toolbarHeight - statusHeight - frequencyStrip - 2 * plotMargin;
constexpr int panelX = 68, panelY = 35, panelW = 840, panelH = 200; // the control panel's place
constexpr int meterW = 180, meterLabel = 45;
constexpr double sampleRate = 48000.0;
constexpr int fftSize = 4096;
constexpr double framesPerSecond = 30.0;
constexpr float topDb = 12.0f, bottomDb = -96.0f;

struct Rgba
{
    float r, g, b, a;
};

Rgba rgb (int r, int g, int b, float a = 1.0f)
{
    return { r / 255.0f * a, g / 255.0f * a, b / 255.0f * a, a }; // premultiplied
}

//==============================================================================
// OpenGL 3 entry points, loaded at run time as the program's loader does.
#define HW_GL_FUNCTIONS(X)                                          \
    X (PFNGLCREATESHADERPROC, glCreateShader)                       \
    X (PFNGLSHADERSOURCEPROC, glShaderSource)                       \
    X (PFNGLCOMPILESHADERPROC, glCompileShader)                     \
    X (PFNGLCREATEPROGRAMPROC, glCreateProgram)                     \
    X (PFNGLATTACHSHADERPROC, glAttachShader)                       \
    X (PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)           \
    X (PFNGLLINKPROGRAMPROC, glLinkProgram)                         \
    X (PFNGLGETPROGRAMIVPROC, glGetProgramiv)                       \
    X (PFNGLUSEPROGRAMPROC, glUseProgram)                           \
    X (PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)           \
    X (PFNGLUNIFORM2FPROC, glUniform2f)                             \
    X (PFNGLUNIFORM1IPROC, glUniform1i)                             \
    X (PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                 \
    X (PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                 \
    X (PFNGLGENBUFFERSPROC, glGenBuffers)                           \
    X (PFNGLBINDBUFFERPROC, glBindBuffer)                           \
    X (PFNGLBUFFERDATAPROC, glBufferData)                           \
    X (PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    X (PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)

#define HW_GL_DECLARE(type, name) type name = nullptr;
HW_GL_FUNCTIONS (HW_GL_DECLARE)

bool loadGl()
{
    bool ok = true;
#define HW_GL_LOAD(type, name)                                                                       \
    name = reinterpret_cast<type> (glXGetProcAddressARB (reinterpret_cast<const GLubyte*> (#name))); \
    ok = ok && name != nullptr;
    HW_GL_FUNCTIONS (HW_GL_LOAD)
    return ok;
}

//==============================================================================
// A signal's sample n at the program's rate (silence: 0).
float sampleAt (const TestSignal& signal, long long n)
{
    switch (signal.kind)
    {
        case TestSignal::Kind::sine:
            return (float) (signal.amplitude * std::sin (2.0 * M_PI * signal.frequency * (double) n / sampleRate));
        case TestSignal::Kind::file:
            return signal.samples[(size_t) (n % (long long) signal.samples.size())];
        case TestSignal::Kind::silence:
            break;
    }
    return 0.0f;
}

//==============================================================================
// The spectrum of the latest fftSize samples, averaged over frames as a display does.
class Spectrum
{
public:
    Spectrum()
        : in (fftwf_alloc_real (fftSize)),
          out (fftwf_alloc_complex (fftSize / 2 + 1)),
          plan (fftwf_plan_dft_r2c_1d (fftSize, in, out, FFTW_ESTIMATE)),
          window (fftSize),
          mean (fftSize / 2 + 1, 0.0f)
    {
        double sum = 0.0;
        for (int i = 0; i < fftSize; ++i)
        {
            window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / (fftSize - 1)));
            sum += window[(size_t) i];
        }
        scale = (float) (2.0 / sum);
    }

    ~Spectrum()
    {
        fftwf_destroy_plan (plan);
        fftwf_free (in);
        fftwf_free (out);
    }

    void update (const TestSignal& signal, long long end)
    {
        for (int i = 0; i < fftSize; ++i)
            in[i] = sampleAt (signal, end - fftSize + i) * window[(size_t) i];
        fftwf_execute (plan);
        for (size_t k = 0; k < mean.size(); ++k)
        {
            const float m = std::hypot (out[k][0], out[k][1]) * scale;
            mean[k] = 0.5f * mean[k] + 0.5f * m;
        }
    }

    // One point per pixel column of the plot (the first bin in each), as y in window pixels.
    void points (std::vector<float>& xs, std::vector<float>& ys) const
    {
        xs.clear();
        ys.clear();
        int lastColumn = -1;
        for (size_t k = 1; k < mean.size(); ++k)
        {
            const double f = (double) k * sampleRate / fftSize;
            if (f < 20.0)
                continue;
            if (f > 20000.0)
                break;
            const int column = (int) std::lround (plotW * std::log (f / 20.0) / std::log (1000.0));
            if (column <= lastColumn)
                continue;
            lastColumn = column;
            const float db = mean[k] > 0.0f ? std::max (20.0f * std::log10 (mean[k]), bottomDb) : bottomDb;
            const float y = (float) plotY + (float) plotH * (topDb - db) / (topDb - bottomDb);
            if (xs.empty()) // the curve starts at the plot's left edge
            {
                xs.push_back ((float) plotX);
                ys.push_back (y);
            }
            xs.push_back ((float) (plotX + column));
            ys.push_back (y);
        }
    }

private:
    float* in;
    fftwf_complex* out;
    fftwf_plan plan;
    std::vector<float> window;
    std::vector<float> mean;
    float scale = 1.0f;
};

//==============================================================================
struct Vertex
{
    float x, y;
    Rgba c;
    float u = 0.5f, v = 0.5f; // texture position: any on the white texture
};

GLuint buildProgram (const char* vertexText, const char* fragmentText)
{
    const GLuint program = glCreateProgram();
    for (const auto& [type, text] : { std::pair { GL_VERTEX_SHADER, vertexText }, std::pair { GL_FRAGMENT_SHADER, fragmentText } })
    {
        const GLuint shader = glCreateShader (type);
        glShaderSource (shader, 1, &text, nullptr);
        glCompileShader (shader);
        glAttachShader (program, shader);
    }
    glBindAttribLocation (program, 0, "position");
    glBindAttribLocation (program, 1, "colourIn");
    glBindAttribLocation (program, 2, "uvIn");
    glLinkProgram (program);
    GLint linked = 0;
    glGetProgramiv (program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE ? program : 0;
}

const char* const vertexShader = R"(#version 150 core
uniform vec2 viewSize;
in vec2 position;
in vec4 colourIn;
in vec2 uvIn;
out vec4 colour;
out vec2 uv;
void main() { colour = colourIn; uv = uvIn; gl_Position = vec4 (2.0 * position.x / viewSize.x - 1.0, 1.0 - 2.0 * position.y / viewSize.y, 0.0, 1.0); }
)";
const char* const fragmentShader = R"(#version 150 core
uniform sampler2D tex;
in vec4 colour;
in vec2 uv;
out vec4 outColour;
void main() { outColour = colour * texture (tex, uv); }
)";

// Triangles of one frame.
class ColourBatch
{
public:
    void clear() { vertices.clear(); }

    void rect (float x, float y, float w, float h, Rgba c)
    {
        const Vertex a { x, y, c }, b { x + w, y, c }, d { x, y + h, c }, e { x + w, y + h, c };
        vertices.insert (vertices.end(), { a, b, d, b, e, d });
    }

    // The area under a curve down to the plot's bottom, fading from top colour at the plot's
    // top to transparent at its bottom, with a pixel of antialiasing fringe along the curve.
    void areaUnder (const std::vector<float>& xs, const std::vector<float>& ys, Rgba top, bool fringe)
    {
        const float bottom = (float) (plotY + plotH);
        const auto at = [&] (float y) {
            const float t = std::clamp ((bottom - y) / (float) plotH, 0.0f, 1.0f);
            return Rgba { top.r * t, top.g * t, top.b * t, top.a * t };
        };
        for (size_t i = 1; i < xs.size(); ++i)
        {
            const Vertex a { xs[i - 1], ys[i - 1], at (ys[i - 1]) }, b { xs[i], ys[i], at (ys[i]) };
            const Vertex c { xs[i - 1], bottom, {} }, d { xs[i], bottom, {} };
            vertices.insert (vertices.end(), { a, b, c, b, d, c });
            if (fringe)
            {
                const Vertex fa { xs[i - 1], ys[i - 1] - 1.0f, {} }, fb { xs[i], ys[i] - 1.0f, {} };
                vertices.insert (vertices.end(), { fa, fb, a, fb, b, a });
            }
        }
    }

    // A polyline of the given width, each segment a quad along its normal with a pixel of
    // antialiasing fringe (fading to transparent) on either side.
    void line (const std::vector<float>& xs, const std::vector<float>& ys, float width, Rgba c, bool fringe)
    {
        for (size_t i = 1; i < xs.size(); ++i)
        {
            const float dx = xs[i] - xs[i - 1], dy = ys[i] - ys[i - 1];
            const float length = std::max (std::hypot (dx, dy), 1e-3f);
            const float ux = -dy / length, uy = dx / length; // unit normal
            const auto at = [&] (size_t k, float offset, Rgba colour) {
                return Vertex { xs[k] + ux * offset, ys[k] + uy * offset, colour };
            };
            const float half = width * 0.5f;
            for (const auto& [inner, outer] : { std::pair { half, half + 1.0f }, std::pair { -half, -half - 1.0f } })
            {
                if (! fringe)
                    break;
                const Vertex a = at (i - 1, inner, c), b = at (i, inner, c), d = at (i - 1, outer, {}), e = at (i, outer, {});
                vertices.insert (vertices.end(), { a, b, d, b, e, d });
            }
            const Vertex a = at (i - 1, half, c), b = at (i, half, c), d = at (i - 1, -half, c), e = at (i, -half, c);
            vertices.insert (vertices.end(), { a, b, d, b, e, d });
        }
    }

    std::vector<Vertex> vertices;
};

// Two bars of 32 cells (19 green, 6 yellow, 7 red) lit up to a value of the level law.
void meter (ColourBatch& batch, float x, float value)
{
    const float y = (float) (windowHeight - statusHeight);
    batch.rect (x, y, meterW, statusHeight, rgb (0x17, 0x21, 0x2b));
    const float barsX = x + meterLabel, barsW = meterW - meterLabel - 16.0f, unit = (statusHeight - 6) / 2.75f;
    for (int channel = 0; channel < 2; ++channel)
    {
        const float barY = y + 3.0f + unit * 0.25f + (float) channel * unit * 1.25f;
        batch.rect (barsX, barY, barsW, unit, rgb (0x2a, 0x36, 0x42));
        const float lit = std::min (value, 1.0f) * barsW, cell = barsW / 32.0f;
        for (int i = 0; i < 32 && (float) i * cell < lit; ++i)
            batch.rect (barsX + (float) i * cell, barY, std::min (cell * 5.0f / 6.0f, lit - (float) i * cell), unit,
                i < 19 ? rgb (59, 208, 12) : i < 25 ? rgb (255, 206, 1)
                                                    : rgb (255, 63, 43));
    }
}

// The editor's components as JUCE composites them: opaque bars and control panel, the plot and
// the meters' bars left clear.
std::vector<unsigned char> componentsImage()
{
    std::vector<unsigned char> pixels ((size_t) windowWidth * windowHeight * 4, 0);
    const auto fill = [&] (int x, int y, int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        for (int row = y; row < y + h; ++row)
            for (int column = x; column < x + w; ++column)
            {
                auto* p = &pixels[((size_t) row * windowWidth + (size_t) column) * 4];
                p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            }
    };
    fill (0, 0, windowWidth, toolbarHeight, 0x17, 0x21, 0x2b, 255);
    fill (0, 0, dbStrip, windowHeight, 0x17, 0x21, 0x2b, 255);
    fill (0, windowHeight - statusHeight - frequencyStrip, windowWidth, frequencyStrip, 0x17, 0x21, 0x2b, 255);
    fill (meterW, windowHeight - statusHeight, windowWidth - 2 * meterW, statusHeight, 0x17, 0x21, 0x2b, 255);
    fill (panelX, panelY, panelW, panelH, 0x1d, 0x2a, 0x39, 255);
    return pixels;
}

float peakValue (const TestSignal& signal, long long end, int count)
{
    float peak = 0.0f;
    for (long long n = end - count; n < end; ++n)
        peak = std::max (peak, std::abs (sampleAt (signal, n)));
    // The meters' level law: 1 is +6 dB.
    return peak > 0.0f ? std::exp ((20.0f * std::log10 (peak) - 6.0f) * 0.05f) : 0.0f;
}
} // namespace

int main (int argc, char** argv)
{
    TestSignal signal;
    if (argc < 3 || argc > 4 || ! TestSignal::parse (argv[1], signal) || (argc == 4 && std::string (argv[3]) != "aliased"))
    {
        std::fprintf (stderr, "usage: hw-drawfloor <sine:<Hz>:<amplitude> | silence | file:<path>> <seconds> [aliased]\n");
        return 2;
    }
    const double seconds = std::atof (argv[2]);
    const bool antialiased = argc < 4;

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "hw-drawfloor: no X display\n");
        return 1;
    }
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_DOUBLEBUFFER, True,
        GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None };
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig (display, DefaultScreen (display), attributes, &count);
    if (configs == nullptr || count == 0)
    {
        std::fprintf (stderr, "hw-drawfloor: no frame buffer configuration\n");
        return 1;
    }
    XVisualInfo* visual = glXGetVisualFromFBConfig (display, configs[0]);
    XSetWindowAttributes windowAttributes {};
    windowAttributes.colormap = XCreateColormap (display, RootWindow (display, visual->screen), visual->visual, AllocNone);
    const Window window = XCreateWindow (display, RootWindow (display, visual->screen), 0, 0, windowWidth, windowHeight, 0,
        visual->depth, InputOutput, visual->visual, CWColormap, &windowAttributes);
    XStoreName (display, window, "hw-drawfloor");
    XMapWindow (display, window);

    using CreateContext = GLXContext (*) (Display*, GLXFBConfig, GLXContext, Bool, const int*);
    const auto createContext = reinterpret_cast<CreateContext> (
        glXGetProcAddressARB (reinterpret_cast<const GLubyte*> ("glXCreateContextAttribsARB")));
    const int contextAttributes[] = { GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 2,
        GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None };
    GLXContext context = createContext != nullptr ? createContext (display, configs[0], nullptr, True, contextAttributes) : nullptr;
    if (context == nullptr || ! glXMakeCurrent (display, window, context) || ! loadGl())
    {
        std::fprintf (stderr, "hw-drawfloor: no OpenGL 3.2 core context\n");
        return 1;
    }

    const GLuint program = buildProgram (vertexShader, fragmentShader);
    if (program == 0)
    {
        std::fprintf (stderr, "hw-drawfloor: the shaders do not build\n");
        return 1;
    }

    GLuint arrays = 0, buffer = 0, textures[2] {};
    glGenVertexArrays (1, &arrays);
    glBindVertexArray (arrays);
    glGenBuffers (1, &buffer);
    glGenTextures (2, textures);
    const unsigned char white[4] = { 255, 255, 255, 255 };
    const auto image = componentsImage();
    for (const auto texture : textures)
    {
        glBindTexture (GL_TEXTURE_2D, texture);
        if (texture == textures[0])
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        else
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, windowWidth, windowHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glUseProgram (program);
    glUniform2f (glGetUniformLocation (program, "viewSize"), windowWidth, windowHeight);
    glUniform1i (glGetUniformLocation (program, "tex"), 0);
    const Rgba opaque { 1.0f, 1.0f, 1.0f, 1.0f };
    const Vertex quad[] = { { 0, 0, opaque, 0, 0 }, { windowWidth, 0, opaque, 1, 0 }, { 0, windowHeight, opaque, 0, 1 },
        { windowWidth, windowHeight, opaque, 1, 1 } };
    glBindBuffer (GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray (0);
    glEnableVertexAttribArray (1);
    glEnableVertexAttribArray (2);
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, sizeof (Vertex), nullptr);
    glVertexAttribPointer (1, 4, GL_FLOAT, GL_FALSE, sizeof (Vertex), reinterpret_cast<const void*> (2 * sizeof (float)));
    glVertexAttribPointer (2, 2, GL_FLOAT, GL_FALSE, sizeof (Vertex), reinterpret_cast<const void*> (6 * sizeof (float)));

    glEnable (GL_BLEND);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport (0, 0, windowWidth, windowHeight);

    const Rgba background = rgb (0x0e, 0x16, 0x21);
    const Rgba inputFill = rgb (0x3e, 0x82, 0xa6, 0.75f), inputLine = rgb (0x3e, 0x82, 0xa6);
    const Rgba outputLine = rgb (0xff, 0xcc, 0x02);
    Spectrum spectrum;
    ColourBatch batch;
    std::vector<float> xs, ys;

    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration<double> (1.0 / framesPerSecond);
    for (long frame = 0;; ++frame)
    {
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (period * (double) frame);
        std::this_thread::sleep_until (due);
        const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        if (elapsed >= seconds)
            break;

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }

        const auto now = (long long) (elapsed * sampleRate) + fftSize;
        spectrum.update (signal, now);
        spectrum.points (xs, ys);

        glClearColor (background.r, background.g, background.b, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

        batch.clear();
        batch.areaUnder (xs, ys, inputFill, antialiased);
        batch.line (xs, ys, 1.0f, inputLine, antialiased);
        batch.line (xs, ys, 2.0f, outputLine, antialiased);
        const float level = peakValue (signal, now, (int) (sampleRate / framesPerSecond));
        meter (batch, 0.0f, level);
        meter (batch, (float) (windowWidth - statusHeight - meterW), level);

        // The geometry on the white texel, then the components' picture over the whole window.
        batch.vertices.insert (batch.vertices.end(), { quad[0], quad[1], quad[2], quad[1], quad[3], quad[2] });
        const auto geometry = (GLsizei) batch.vertices.size() - 6;
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (batch.vertices.size() * sizeof (Vertex)), batch.vertices.data(), GL_STREAM_DRAW);
        glBindTexture (GL_TEXTURE_2D, textures[0]);
        glDrawArrays (GL_TRIANGLES, 0, geometry);
        glBindTexture (GL_TEXTURE_2D, textures[1]);
        glDrawArrays (GL_TRIANGLES, geometry, 6);

        glXSwapBuffers (display, window);
    }

    glXMakeCurrent (display, None, nullptr);
    glXDestroyContext (display, context);
    XDestroyWindow (display, window);
    XCloseDisplay (display);
    return 0;
}
