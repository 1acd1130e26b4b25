#pragma once

#include <cstdint>
#include <vector>

// An OpenGL 3.2 core context without any window or display (EGL on Mesa's
// surfaceless platform) rendering into a framebuffer object with an RGBA8
// colour buffer and a 24/8 depth-stencil buffer. JUCE's OpenGL function table
// (juce::gl) is loaded for it. One per test; the creating thread uses it.
class OffscreenGL
{
public:
    OffscreenGL (int width, int height);
    ~OffscreenGL();

    OffscreenGL (const OffscreenGL&) = delete;
    OffscreenGL& operator= (const OffscreenGL&) = delete;

    // False when no context could be made (the reason is in error()).
    bool isValid() const { return valid; }
    const char* error() const { return failure; }

    int width() const { return w; }
    int height() const { return h; }

    // Clears colour to (r, g, b, a) in 0..255, and stencil to 0.
    void clear (int r, int g, int b, int a);

    // Framebuffer contents, row 0 at the top: RGBA bytes / stencil bytes.
    std::vector<std::uint8_t> readRGBA() const;
    std::vector<std::uint8_t> readStencil() const;

    // Live OpenGL objects among the names 1..maxName (textures, buffers, programs, shaders, vertex arrays).
    struct LiveObjects
    {
        int textures = 0, buffers = 0, programs = 0, shaders = 0, vertexArrays = 0;
    };
    static LiveObjects countLiveObjects (unsigned maxName);

private:
    bool valid = false;
    const char* failure = "";
    int w, h;
    void* display = nullptr;
    void* context = nullptr;
    unsigned fbo = 0, colour = 0, depthStencil = 0;
};
