#pragma once

namespace juce
{

/** Keeps X input flowing while an OpenGL render thread shares the X connection with the message
    thread. GLX calls on the render thread (a buffer swap, for one) can read the message thread's
    input events into Xlib's queue; the connection then does not become readable again, so JUCE's
    event loop, which waits for it to be readable, would leave those events (pointer moves, clicks,
    keys) undelivered until something else arrives, and when frames are drawn only on demand
    nothing else may arrive.
*/
class QueuedXEvents
{
public:
    /** Render thread, with the context current: remembers the context's X connection and, when
        Xlib already holds undelivered events, asks the message thread to deliver them (at most
        one request outstanding). Never blocks.
    */
    static void afterFrame();

    /** Message thread: delivers the events Xlib holds for the remembered connection, if any;
        for a timer that catches what a frame's buffer swap read after afterFrame() ran.
    */
    static void deliverQueued();
};

} // namespace juce
