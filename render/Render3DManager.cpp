#include "render/Render3DManager.h"

#include <cmath>
#include <limits>

#include "render/NanoVGGraphicsContext.h"
#include "render/QueuedXEvents.h"
#include "render/nanovg/NanoVG.h"

namespace juce
{

namespace
{
int toPixelEdge (double value)
{
    constexpr auto lowest = (double) std::numeric_limits<int>::min();
    constexpr auto highest = (double) std::numeric_limits<int>::max();
    return (int) jlimit (lowest, highest, value);
}
} // namespace

//==============================================================================
// Follows moves and resizes of a display and of every component above it, so that the
// geometry handed to the render thread stays current.
class Render3DManager::GeometryWatcher : public ComponentMovementWatcher
{
public:
    GeometryWatcher (Component& c, Render3DManager& m)
        : ComponentMovementWatcher (&c),
          owner (m)
    {
    }

    Component* getWatched() const { return getComponent(); }

    using ComponentMovementWatcher::componentMovedOrResized;
    using ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override
    {
        if (auto* c = getComponent())
            owner.updateWantedAndGeometry (*c);
    }

    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

private:
    Render3DManager& owner;
};

//==============================================================================
Render3DManager::Render3DManager (Component& targetComponent)
    : target (targetComponent)
{
    context.setOpenGLVersionRequired (OpenGLContext::openGL3_2);

    OpenGLPixelFormat format;
    format.redBits = 8;
    format.greenBits = 8;
    format.blueBits = 8;
    format.alphaBits = 8;
    format.depthBufferBits = 16;
    format.stencilBufferBits = 8;
    format.accumulationBufferRedBits = 0;
    format.accumulationBufferGreenBits = 0;
    format.accumulationBufferBlueBits = 0;
    format.accumulationBufferAlphaBits = 0;
    format.multisamplingLevel = 0;
    context.setPixelFormat (format);

    context.setRenderer (this);
    context.setContinuousRepainting (true);
    context.setComponentPaintingEnabled (true);
    context.attachTo (target);
    queuedInputTimer.startTimer (queuedInputCheckMs);
    frameClock.startTimerHz (frameClockHz);
}

void Render3DManager::QueuedInputTimer::timerCallback()
{
    QueuedXEvents::deliverQueued();
}

Render3DManager::~Render3DManager()
{
    {
        const ScopedLock sl (listLock);

        for (auto& e : renderers)
            if (e.component != nullptr)
                e.component->removeComponentListener (this);
    }

    frameClock.stopTimer();
    watchers.clear();

    // Stops the render thread; the closing callback releases every initialised display first.
    context.detach();
    context.setRenderer (nullptr);
}

void Render3DManager::setFramesOnDemand (bool onDemand)
{
    framesOnDemand = onDemand;
    context.setContinuousRepainting (! onDemand);
}

bool Render3DManager::advanceFrame()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Only this thread changes the list's structure, so it is walked without the list lock; by
    // index, in case a display's advance changes it after all.
    auto changed = false;

    for (int i = 0; i < renderers.size(); ++i)
    {
        const auto& e = renderers.getReference (i);

        if (e.renderer != nullptr && e.component != nullptr && e.wanted == 1)
            changed = e.renderer->advanceFrame() || changed;
    }

    // Every display advances whether or not it can be seen (a meter keeps falling); a hidden or
    // minimised window only draws no frames. Only the displays changed, so the frame need not
    // hold the message thread to repaint components while it draws.
    if (changed && framesOnDemand && target.isShowing())
        context.triggerRendererRepaint();

    return changed;
}

//==============================================================================
int Render3DManager::indexOf (const Component* component) const
{
    const ScopedLock sl (listLock);

    for (int i = 0; i < renderers.size(); ++i)
        if (renderers.getReference (i).component == component)
            return i;

    return -1;
}

void Render3DManager::register3DRenderer (Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* renderer = dynamic_cast<Renderer3D*> (component);

    if (renderer == nullptr || indexOf (component) >= 0)
        return;

    RendererEntry entry;
    entry.renderer = renderer;
    entry.component = component;
    entry.wanted = target.isParentOf (component) ? 1 : 0;
    entry.areaInTarget = target.getLocalArea (component, component->getLocalBounds());
    entry.transform = component->getTransform();

    {
        const ScopedLock sl (listLock);
        renderers.add (entry);
    }

    component->addComponentListener (this);
    watchers.push_back (std::make_unique<GeometryWatcher> (*component, *this));
}

void Render3DManager::unregister3DRenderer (Renderer3D* renderer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* component = dynamic_cast<Component*> (renderer))
        if (indexOf (component) >= 0)
            removeRenderer (*component, false);
}

void Render3DManager::componentBeingDeleted (Component& component)
{
    if (indexOf (&component) >= 0)
        removeRenderer (component, true);
}

void Render3DManager::removeRenderer (Component& component, bool componentIsBeingDeleted)
{
    {
        const auto index = indexOf (&component); // list lock, released before the render lock
        const ScopedLock sl (renderLock);
        auto& e = renderers.getReference (index);
        e.wanted = 0;

        // Its Renderer3D part is already destroyed: the release pass must not call into it.
        if (componentIsBeingDeleted)
            e.renderer = nullptr;
    }

    component.removeComponentListener (this);
    watchers.erase (std::remove_if (watchers.begin(), watchers.end(),
                        [&] (const auto& w) { return w->getWatched() == &component; }),
        watchers.end());

    const auto removeEntry = [this, &component] {
        const auto index = indexOf (&component);
        renderers.getReference (index).component = nullptr;
        renderers.remove (index);
    };

    {
        // The flag is set under the list lock before the first pass of a new context, so when it
        // reads false here no pass can pick this entry up any more.
        const ScopedLock sl (listLock);

        if (! contextCreated)
        {
            removeEntry();
            return;
        }
    }

    // Only a running render thread can run the release pass; a paused or never initialised
    // context has contextCreated false and is handled above, so this wait always ends.
    context.executeOnGLThread ([this] (OpenGLContext&) { updateRenderers (false, false); }, true);

    const ScopedLock sl (listLock);
    removeEntry();
}

void Render3DManager::componentVisibilityChanged (Component& component)
{
    updateWantedAndGeometry (component);
}

void Render3DManager::componentParentHierarchyChanged (Component& component)
{
    updateWantedAndGeometry (component);
}

void Render3DManager::updateWantedAndGeometry (Component& component)
{
    const auto index = indexOf (&component);

    if (index < 0)
        return;

    const auto wanted = target.isParentOf (&component) && component.isVisible() ? 1 : 0;
    const auto areaInTarget = target.getLocalArea (&component, component.getLocalBounds());
    const auto transform = component.getTransform();

    const ScopedLock sl (renderLock);
    auto& e = renderers.getReference (index);
    e.wanted = wanted;
    e.areaInTarget = areaInTarget;
    e.transform = transform;
}

//==============================================================================
void Render3DManager::newOpenGLContextCreated()
{
    {
        const ScopedLock sl (listLock);
        contextCreated = true;
    }

    updateRenderers (false, false);
}

void Render3DManager::openGLContextClosing()
{
    updateRenderers (true, false);
    contextCreated = false;
}

void Render3DManager::renderOpenGL()
{
    using namespace ::juce::gl;

    area = context.getCurrentArea();

    if (context.isAttached())
    {
        glViewport (area.getX(), area.getY(), area.getWidth(), area.getHeight());
        const auto colour = getClearColour();
        glClearColor (colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha());
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    auto* g = context.getNanoVGGraphicsContext();
    auto* engine = g != nullptr ? g->getNanoVGContext() : nullptr;

    if (engine == nullptr)
    {
        // Without an engine nothing can be drawn; displays are still initialised and released
        // as they come and go.
        updateRenderers (false, false);
        return;
    }

    if (g->frameDepth == 0)
    {
        g->resetFillAndFont();
        // The frame is laid out in device pixels; the rendering scale is applied once, by the
        // transform of each display's pass, so the engine's own pixel ratio stays 1.
        nanovg::beginFrame (engine, (float) area.getWidth(), (float) area.getHeight(), 1.0f);
    }

    ++g->frameDepth;
    updateRenderers (false, true);

    if (--g->frameDepth == 0)
        nanovg::endFrame (engine);

    QueuedXEvents::afterFrame();
}

void Render3DManager::updateRenderers (bool contextClosing, bool render)
{
    initialiseList.clear();
    drawList.clear();

    {
        const ScopedLock listLocked (listLock);
        const ScopedLock renderLocked (renderLock);

        for (auto& e : renderers)
        {
            if (e.component == nullptr)
                continue;

            if (e.renderer == nullptr)
            {
                e.state = 0;
                continue;
            }

            if (contextClosing)
            {
                if (e.state == 1)
                    e.renderer->release3D();

                e.state = 0;
            }
            else if (e.state == 0)
            {
                if (e.wanted == 1)
                    initialiseList.push_back (e.renderer);

                e.state = e.wanted;
            }
            else if (e.wanted == 1)
            {
                drawList.push_back ({ e.renderer, e.areaInTarget, e.transform });
            }
            else
            {
                e.renderer->release3D();
                e.state = 0;
            }
        }
    }

    for (auto* r : initialiseList)
        r->initialise3D();

    if (! render || drawList.empty())
        return;

    auto* g = context.getNanoVGGraphicsContext();

    if (g == nullptr || g->getNanoVGContext() == nullptr)
        return;

    const auto s = (float) context.getRenderingScale();

    for (const auto& item : drawList)
    {
        const auto a = item.areaInTarget.toDouble();
        const auto left = toPixelEdge (std::floor (a.getX() * s));
        const auto top = toPixelEdge (std::floor (a.getY() * s));
        const auto right = toPixelEdge (std::ceil (a.getX() * s + a.getWidth() * s));
        const auto bottom = toPixelEdge (std::ceil (a.getY() * s + a.getHeight() * s));

        g->saveState();
        g->clipToRectangle ({ left, top, right - left, bottom - top });
        g->addTransform (item.transform.translated ((float) left, (float) top));
        g->addTransform (AffineTransform::scale (s));
        item.renderer->render3D();
        g->restoreState();
    }
}

} // namespace juce
