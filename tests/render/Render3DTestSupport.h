#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>

#include "render/NanoVGGraphicsContext.h"
#include "render/Render3DManager.h"
#include "render/Renderer3D.h"
#include "render/nanovg/NanoVG.h"

namespace hw::test
{
/** Pumps the message loop until the condition holds or the time runs out; true when it held. */
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** A display that counts its callbacks and either fills everything it may touch with one colour
    or hands the graphics context to a paint function.
*/
class TestDisplay : public juce::Component,
                    public juce::Renderer3D
{
public:
    TestDisplay (juce::Render3DManager* m, juce::Colour c)
        : manager (m),
          colour (c)
    {
        setInterceptsMouseClicks (false, false);

        if (manager != nullptr)
            manager->register3DRenderer (this);
    }

    ~TestDisplay() override
    {
        if (manager != nullptr && unregisterWhenDeleted)
            manager->unregister3DRenderer (this);
    }

    void initialise3D() override { ++inits; }
    void release3D() override { ++releases; }

    void render3D() override
    {
        auto* g = manager->getOpenGLContext().getNanoVGGraphicsContext();
        scale = (float) manager->getOpenGLContext().getRenderingScale();

        if (paintFunction)
        {
            juce::Graphics graphics (*g);
            paintFunction (graphics);
        }
        else
        {
            // Far beyond the display's bounds: only the scissor keeps the colour inside.
            auto* e = g->getNanoVGContext();
            nanovg::beginPath (e);
            nanovg::rect (e, -1000.0f, -1000.0f, 3000.0f, 3000.0f);
            nanovg::fillColour (e, nanovg::rgba (colour.getRed(), colour.getGreen(), colour.getBlue(), 255));
            nanovg::fill (e);
        }

        ++renders;
    }

    juce::Render3DManager* manager; // read by render3D on the render thread
    bool unregisterWhenDeleted = true; // message thread
    juce::Colour colour;
    std::function<void (juce::Graphics&)> paintFunction; // set before registering
    std::atomic<int> inits { 0 }, releases { 0 }, renders { 0 };
    std::atomic<float> scale { 0.0f };
};

/** A borderless top-level window standing in for the editor, with its render manager. */
struct TestEditor
{
    TestEditor (juce::Rectangle<int> bounds, bool show = true)
    {
        editor.setBounds (bounds);
        editor.addToDesktop (0);
        editor.setVisible (show);
        manager = std::make_unique<juce::Render3DManager> (editor);
    }

    ~TestEditor()
    {
        manager.reset();
        editor.removeFromDesktop();
    }

    juce::Component editor;
    std::unique_ptr<juce::Render3DManager> manager;
};
} // namespace hw::test
