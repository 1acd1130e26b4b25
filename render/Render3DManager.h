#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <vector>

#include "render/Renderer3D.h"

namespace juce
{

/** Owns an editor's OpenGL context and draws every registered Renderer3D display in one shared
    vector-engine frame per OpenGL frame, before JUCE paints the editor's components over it.

    One per editor: build it in the editor's constructor and delete it last. Displays register
    from their constructors and unregister from their destructors; when unregister3DRenderer()
    returns, the render thread no longer touches the display.

    Locks: the list lock guards the list's structure, the render lock each entry's state, wanted
    flag and geometry. Only the render pass takes both (list lock first); release3D() runs with
    both held, initialise3D() and render3D() with neither.
*/
class Render3DManager : private ComponentListener,
                        private OpenGLRenderer
{
public:
    /** Message thread: sets up an OpenGL 3.2 core context (8-bit colour and alpha, 16-bit depth,
        8-bit stencil, no multisampling) with continuous repainting and component painting, and
        attaches it to the target.
    */
    explicit Render3DManager (Component& target);

    /** Message thread: detaches the context (which releases every initialised display). */
    ~Render3DManager() override;

    /** The owned context; displays reach the engine through its NanoVGGraphicsContext. */
    OpenGLContext& getOpenGLContext() noexcept { return context; }

    /** Message thread: adds a component that is also a Renderer3D. Null, a component that is no
        Renderer3D, or one already registered, is ignored.
    */
    void register3DRenderer (Component* component);

    /** Message thread: removes a display; while the render thread runs, blocks until a release
        pass has run there. Unknown or null renderers are ignored.
    */
    void unregister3DRenderer (Renderer3D* renderer);

    /** Message thread: with onDemand, a frame is drawn only when a component of the target
        repaints or a tick of the frame clock found a display whose picture changed (at most
        frameClockHz frames a second for the displays, none while the target is not showing);
        otherwise (the default) frames are drawn continuously, as fast as the context swaps.
    */
    void setFramesOnDemand (bool onDemand);

    /** Message thread: one tick of the frame clock (its timer calls this frameClockHz times a
        second): advances every wanted display and, with frames on demand, asks for one frame when
        any of them changed and the target is showing. Returns true when any display changed.
    */
    bool advanceFrame();

    /** Ticks of the frame clock a second: the displays' animation rate. */
    static constexpr int frameClockHz = 30;

    /** Colour the viewport is cleared to before the displays draw (ARGB), unless set otherwise. */
    static constexpr uint32 clearColourArgb = 0xff555555;

    /** Message thread: the colour each frame starts from. A display whose background is this
        colour need not fill it: a clear of the whole frame costs far less than shading a display's
        every pixel again.
    */
    void setClearColour (Colour colour) noexcept { clearColour = colour.getARGB(); }

    /** Any thread: the colour each frame starts from. */
    Colour getClearColour() const noexcept { return Colour (clearColour.load()); }

private:
    struct RendererEntry
    {
        Renderer3D* renderer = nullptr; // null once its component is being deleted
        Component* component = nullptr; // null while the entry is being removed
        int state = 0; // 1 once initialise3D() ran in the current context
        int wanted = 0; // 1 when the component is inside the target and visible
        // Taken on the message thread: the component's bounds in target coordinates and its
        // transform, so the render thread never reads live component geometry.
        Rectangle<int> areaInTarget;
        AffineTransform transform;
    };

    struct DrawItem
    {
        Renderer3D* renderer;
        Rectangle<int> areaInTarget;
        AffineTransform transform;
    };

    class GeometryWatcher;

    void componentVisibilityChanged (Component&) override;
    void componentParentHierarchyChanged (Component&) override;
    void componentBeingDeleted (Component&) override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Render thread (or the message thread while the context closes).
    void updateRenderers (bool contextClosing, bool render);

    // Message thread.
    void removeRenderer (Component& component, bool componentIsBeingDeleted);
    void updateWantedAndGeometry (Component& component);
    int indexOf (const Component* component) const;

    OpenGLContext context;
    std::atomic<bool> contextCreated { false };
    Rectangle<int> area;
    Component& target;
    CriticalSection renderLock;
    CriticalSection listLock;
    Array<RendererEntry> renderers;
    std::atomic<uint32> clearColour { clearColourArgb };

    // Render thread: reused every pass so a frame does not allocate once warm.
    std::vector<Renderer3D*> initialiseList;
    std::vector<DrawItem> drawList;

    // Message thread only.
    std::vector<std::unique_ptr<GeometryWatcher>> watchers;

    // Delivers X input that the render thread's last buffer swap read into Xlib's queue; a frame
    // can only ask for that before its swap (see QueuedXEvents).
    struct QueuedInputTimer : Timer
    {
        void timerCallback() override;
    };
    QueuedInputTimer queuedInputTimer;
    static constexpr int queuedInputCheckMs = 20; // the longest such input waits

    struct FrameClock : Timer
    {
        explicit FrameClock (Render3DManager& m)
            : manager (m)
        {
        }
        void timerCallback() override { manager.advanceFrame(); }
        Render3DManager& manager;
    };
    FrameClock frameClock { *this };
    bool framesOnDemand = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Render3DManager)
};

} // namespace juce
