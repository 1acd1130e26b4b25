/*
 * Sets up a headless OpenGL 3.2 core context through EGL's surfaceless platform and draws into its
 * own framebuffer object, so render tests run without a window. The constructor stops at the first
 * failed step, leaving valid false and a reason in failure; every handle it obtained before that
 * point is still freed by the destructor. After construction the context stays current on the
 * creating thread, and clear, the readers and countLiveObjects all act on that current context.
 */
#include "OffscreenGL.h"

#include <juce_opengl/juce_opengl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

using namespace juce::gl;

OffscreenGL::OffscreenGL (int width, int height)
    : w (width),
      h (height)
{
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC> (
        eglGetProcAddress ("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
    {
        failure = "no eglGetPlatformDisplayEXT";
        return;
    }
    // Every later step needs this display, and the destructor terminates it even if a later step
    // fails.
    EGLDisplay dpy = getPlatformDisplay (EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY || eglInitialize (dpy, nullptr, nullptr) != EGL_TRUE)
    {
        failure = "no surfaceless EGL display";
        return;
    }
    display = dpy;
    if (eglBindAPI (EGL_OPENGL_API) != EGL_TRUE)
    {
        failure = "no desktop OpenGL on EGL";
        return;
    }

    // Rendering goes to a framebuffer object, so any config will do; without
    // one, a context without config (EGL_KHR_no_config_context).
    const EGLint configAttribs[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
    EGLConfig config = EGL_NO_CONFIG_KHR;
    EGLint numConfigs = 0;
    // If no config matches, config falls back to no config at all, which eglCreateContext accepts
    // only when the no-config extension is available.
    if (eglChooseConfig (dpy, configAttribs, &config, 1, &numConfigs) != EGL_TRUE || numConfigs < 1)
        config = EGL_NO_CONFIG_KHR;
    const EGLint contextAttribs[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE };
    EGLContext ctx = eglCreateContext (dpy, config, EGL_NO_CONTEXT, contextAttribs);
    if (ctx == EGL_NO_CONTEXT)
    {
        failure = "no OpenGL 3.2 core context";
        return;
    }
    context = ctx;
    // Surfaceless: no draw or read surface is bound, so every pixel must come from the framebuffer
    // object made below.
    if (eglMakeCurrent (dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx) != EGL_TRUE)
    {
        failure = "cannot make the context current";
        return;
    }

    juce::gl::loadFunctions();
    // glGenFramebuffers serves as a probe for the whole function table, since the set-up below
    // needs it first.
    if (juce::gl::glGenFramebuffers == nullptr)
    {
        failure = "OpenGL functions not loaded";
        return;
    }

    glGenFramebuffers (1, &fbo);
    glBindFramebuffer (GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers (1, &colour);
    glBindRenderbuffer (GL_RENDERBUFFER, colour);
    glRenderbufferStorage (GL_RENDERBUFFER, GL_RGBA8, w, h);
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers (1, &depthStencil);
    glBindRenderbuffer (GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    if (glCheckFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        failure = "framebuffer incomplete";
        return;
    }
    glViewport (0, 0, w, h);
    // glGetError reports any error left by the calls above, for example renderbuffer storage that
    // is too large.
    valid = glGetError() == GL_NO_ERROR;
    if (! valid)
        failure = "OpenGL error during set-up";
}

OffscreenGL::~OffscreenGL()
{
    if (context != nullptr)
    {
        // fbo is non-zero only if set-up got as far as creating it; colour and depthStencil are
        // then deleted as well, and deleting a zero name does nothing.
        if (fbo != 0)
        {
            glDeleteFramebuffers (1, &fbo);
            glDeleteRenderbuffers (1, &colour);
            glDeleteRenderbuffers (1, &depthStencil);
        }
        // The context is released from this thread before it is destroyed.
        eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext (display, context);
    }
    if (display != nullptr)
        eglTerminate (display);
}

void OffscreenGL::clear (int r, int g, int b, int a)
{
    // Each 0..255 component maps to 0..1; for example 255 gives 1.0 and 51 gives 0.2.
    glClearColor ((float) r / 255.0f, (float) g / 255.0f, (float) b / 255.0f, (float) a / 255.0f);
    // A full stencil write mask, so that a mask left narrower by earlier drawing cannot stop the
    // clear from reaching every stencil bit.
    glStencilMask (0xff);
    glClearStencil (0);
    glClear (GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::vector<std::uint8_t> OffscreenGL::readRGBA() const
{
    std::vector<std::uint8_t> bottomUp ((size_t) (w * h * 4));
    // Tightly packed rows; with the default alignment of 4, a stencil read 5 pixels wide would pad
    // each row to 8 bytes and overrun the buffer.
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown (bottomUp.size());
    // OpenGL returns the bottom row first; with h = 3, output row 0 is taken from row 2 of the
    // read.
    for (int row = 0; row < h; ++row)
        std::copy_n (&bottomUp[(size_t) ((h - 1 - row) * w * 4)], w * 4, &topDown[(size_t) (row * w * 4)]);
    return topDown;
}

std::vector<std::uint8_t> OffscreenGL::readStencil() const
{
    std::vector<std::uint8_t> bottomUp ((size_t) (w * h));
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (0, 0, w, h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown (bottomUp.size());
    for (int row = 0; row < h; ++row)
        std::copy_n (&bottomUp[(size_t) ((h - 1 - row) * w)], w, &topDown[(size_t) (row * w)]);
    return topDown;
}

OffscreenGL::LiveObjects OffscreenGL::countLiveObjects (unsigned maxName)
{
    LiveObjects live;
    // A name counts once for each kind it belongs to; a maxName of 0 returns all zeros.
    for (GLuint name = 1; name <= maxName; ++name)
    {
        live.textures += glIsTexture (name) == GL_TRUE ? 1 : 0;
        live.buffers += glIsBuffer (name) == GL_TRUE ? 1 : 0;
        live.programs += glIsProgram (name) == GL_TRUE ? 1 : 0;
        live.shaders += glIsShader (name) == GL_TRUE ? 1 : 0;
        live.vertexArrays += glIsVertexArray (name) == GL_TRUE ? 1 : 0;
    }
    return live;
}
