#pragma once

namespace juce
{

/** A display that draws itself with the vector engine on the render thread of its editor's
    OpenGL context, inside the shared frame of a Render3DManager.

    A class implementing this must also be a juce::Component; it registers with the editor's
    Render3DManager (usually in its constructor) and unregisters in the destructor of its most
    derived class, before any part of it is destroyed, since the render thread may call it until
    unregistration returns. Use it for displays that repaint every frame; ordinary components
    paint through JUCE as usual.
*/
class Renderer3D
{
public:
    virtual ~Renderer3D() = default;

    /** Render thread, no manager lock held: called once before the first render3D() in a
        context, and again after each release3D() when the display is wanted again.
    */
    virtual void initialise3D() = 0;

    /** Render thread, no manager lock held, inside the engine frame: the engine state is saved,
        the scissor is the display's pixel rectangle and the transform maps the display's own
        coordinates to pixels. Whatever state it changes is restored after it returns.
    */
    virtual void render3D() = 0;

    /** Render thread (or the message thread while the context shuts down), with the manager's
        locks held: the display stops being drawn. Must not register or unregister displays.
    */
    virtual void release3D() = 0;

    /** Message thread, on the manager's frame clock (Render3DManager::frameClockHz ticks a
        second) while the display is wanted: advance whatever the display animates and return
        true when its picture changed since the last tick. The manager draws one frame for all
        displays after a tick in which any of them changed, so displays never ask for frames on
        clocks of their own.
    */
    virtual bool advanceFrame() { return false; }
};

} // namespace juce
