#pragma once

namespace juce
{

/** The render thread's scheduling: it and every thread the OpenGL driver starts from it (a
    software rasteriser's workers) run below the audio thread, so that drawing never delays an
    audio block. Linux keeps a nice value per thread, and a new thread inherits its creator's.

    JUCE's OpenGL context calls the program's prepareOpenGLRenderThread() (declared in
    juce_OpenGLContext.h, defined with the other hooks in NanoVGGraphicsContext.cpp) on its
    render thread before it creates a native context, and that applies this.
*/
struct RenderThreadPriority
{
    /** The nice value the render thread takes when it runs at a higher priority: a tenth of a
        normal thread's share of a busy core, with wake-ups that never pre-empt a normal one.
    */
    static constexpr int nice = 10;

    /** The calling thread's nice value (0 for a normal thread). */
    static int currentNice();

    /** Lowers the calling thread to `nice` when it runs higher (which needs no privilege); a
        thread already lower keeps its value.
    */
    static void applyToCurrentThread();
};

} // namespace juce
