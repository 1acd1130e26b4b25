#include <gtest/gtest.h>

#include "Render3DTestSupport.h"
#include "tests/support/ScreenGrab.h"

namespace
{
using namespace juce;
using hw::test::TestDisplay;
using hw::test::TestEditor;
using hw::test::waitUntil;

bool near (Colour a, Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Waits until every display has drawn a few more frames, so that a screenshot shows a whole frame.
bool waitForFrames (std::initializer_list<TestDisplay*> displays, int frames = 3)
{
    std::vector<int> start;

    for (auto* d : displays)
        start.push_back (d->renders.load());

    return waitUntil ([&] {
        size_t i = 0;

        for (auto* d : displays)
            if (d->renders.load() < start[i++] + frames)
                return false;

        return true;
    });
}

struct ScaleCase
{
    float scale;
    Rectangle<int> redPixels, bluePixels; // expected pixel rectangles inside the window
};

class Render3DScreen : public ::testing::TestWithParam<ScaleCase>
{
protected:
    void TearDown() override { Desktop::getInstance().setGlobalScaleFactor (1.0f); }
};

// Two displays at (10, 10, 101, 51) and (130, 70, 60, 40) in a 240 x 150 editor. Each pixel
// rectangle runs from floor(x * s) to ceil((x + w) * s).
INSTANTIATE_TEST_SUITE_P (Scales, Render3DScreen,
    ::testing::Values (ScaleCase { 1.0f, { 10, 10, 101, 51 }, { 130, 70, 60, 40 } },
        ScaleCase { 1.5f, { 15, 15, 152, 77 }, { 195, 105, 90, 60 } },
        ScaleCase { 2.0f, { 20, 20, 202, 102 }, { 260, 140, 120, 80 } }),
    [] (const auto& testInfo) { return "x" + std::to_string ((int) (testInfo.param.scale * 10)); });

TEST_P (Render3DScreen, EachDisplayFillsExactlyItsPixelRectangle)
{
    const auto param = GetParam();
    Desktop::getInstance().setGlobalScaleFactor (param.scale);

    TestEditor window ({ 40, 40, 240, 150 });
    // Registered before being put into the editor, as displays do in their constructors.
    TestDisplay red (window.manager.get(), Colour (0xffff0000));
    TestDisplay blue (window.manager.get(), Colour (0xff0000ff));
    red.setBounds (10, 10, 101, 51);
    blue.setBounds (130, 70, 60, 40);
    window.editor.addAndMakeVisible (red);
    window.editor.addAndMakeVisible (blue);

    ASSERT_TRUE (waitForFrames ({ &red, &blue }, 5)) << "no frames under this display";
    ASSERT_FLOAT_EQ (red.scale.load(), param.scale);

    const auto windowPixels = (window.editor.getScreenBounds().toFloat() * param.scale).toNearestInt();
    const auto shot = hw::test::grabScreen (windowPixels);
    ASSERT_TRUE (shot.isValid());
    hw::test::savePng (shot, "Render3DManager-two-displays-x" + String ((int) (param.scale * 10)));

    const Colour background (Render3DManager::clearColourArgb);
    int wrong = 0;

    for (int y = 0; y < shot.getHeight(); ++y)
    {
        for (int x = 0; x < shot.getWidth(); ++x)
        {
            const auto expected = param.redPixels.contains (x, y) ? red.colour
                : param.bluePixels.contains (x, y)                ? blue.colour
                                                                  : background;

            if (! near (shot.getPixelAt (x, y), expected) && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << shot.getPixelAt (x, y).toDisplayString (true)
                              << ", expected " << expected.toDisplayString (true);
        }
    }

    EXPECT_EQ (wrong, 0);
}

TEST (Render3DManager, InitialiseAndReleaseBalanceAcrossHideShowAndDetach)
{
    auto window = std::make_unique<TestEditor> (Rectangle<int> (40, 40, 200, 120));
    TestDisplay display (window->manager.get(), Colours::green);
    TestDisplay outside (window->manager.get(), Colours::yellow); // never inside the editor
    display.setBounds (10, 10, 50, 50);
    window->editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitForFrames ({ &display }));
    EXPECT_EQ (display.inits.load(), 1);
    EXPECT_EQ (display.releases.load(), 0);

    display.setVisible (false); // released in the next pass
    ASSERT_TRUE (waitUntil ([&] { return display.releases.load() == 1; }));
    const auto rendersWhileHidden = display.renders.load();

    display.setVisible (true); // initialised again, then drawn
    ASSERT_TRUE (waitForFrames ({ &display }));
    EXPECT_EQ (display.inits.load(), 2);
    EXPECT_GT (display.renders.load(), rendersWhileHidden);

    window->editor.setVisible (false); // the context closes and releases every display
    ASSERT_TRUE (waitUntil ([&] { return display.releases.load() == 2; }));
    EXPECT_EQ (window->manager->getOpenGLContext().getNanoVGGraphicsContext(), nullptr)
        << "the graphics context must go with the render thread";

    window->editor.setVisible (true);
    ASSERT_TRUE (waitForFrames ({ &display }));
    EXPECT_EQ (display.inits.load(), 3);

    // The manager goes first here (frames may run until it is gone); the displays must not
    // unregister from it later.
    display.unregisterWhenDeleted = false;
    outside.unregisterWhenDeleted = false;
    window->manager.reset();

    EXPECT_EQ (display.releases.load(), 3);
    EXPECT_EQ (display.inits.load(), display.releases.load());
    EXPECT_EQ (outside.inits.load(), 0);
    EXPECT_EQ (outside.renders.load(), 0);
}

TEST (Render3DManager, RegisteringTwiceOrSomethingElseKeepsOneEntry)
{
    TestEditor window ({ 40, 40, 200, 120 });
    Component plain; // no Renderer3D: ignored
    window.manager->register3DRenderer (&plain);
    window.manager->register3DRenderer (nullptr);

    TestDisplay display (window.manager.get(), Colours::green);
    window.manager->register3DRenderer (&display);
    display.setBounds (0, 0, 20, 20);
    window.editor.addAndMakeVisible (display);

    ASSERT_TRUE (waitForFrames ({ &display }));
    EXPECT_EQ (display.inits.load(), 1);
    window.manager->unregister3DRenderer (nullptr);
}

TEST (Render3DManager, UnregisteringWhileFramesRunReturnsPromptlyAndEndsDrawing)
{
    TestEditor window ({ 40, 40, 200, 120 });
    auto display = std::make_unique<TestDisplay> (window.manager.get(), Colours::green);
    display->setBounds (10, 10, 50, 50);
    window.editor.addAndMakeVisible (*display);
    ASSERT_TRUE (waitForFrames ({ display.get() }));

    // The issue allows 2 s; a blocked render thread would make this wait forever.
    const auto start = Time::getMillisecondCounterHiRes();
    window.manager->unregister3DRenderer (display.get());
    const auto elapsed = Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (elapsed, 2000.0);

    EXPECT_EQ (display->releases.load(), 1) << "released by the pass the removal waited for";
    const auto renders = display->renders.load();
    MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (display->renders.load(), renders);

    display->unregisterWhenDeleted = false;
}

// A hidden editor has no running render thread: unregistering must not wait for one, and
// neither must deleting a display that is still registered.
TEST (Render3DManager, UnregisteringWithoutRunningContextDoesNotWait)
{
    TestEditor paused ({ 40, 40, 200, 120 });
    TestDisplay shown (paused.manager.get(), Colours::green);
    shown.setBounds (10, 10, 50, 50);
    paused.editor.addAndMakeVisible (shown);
    ASSERT_TRUE (waitForFrames ({ &shown }));
    paused.editor.setVisible (false);
    ASSERT_TRUE (waitUntil ([&] { return shown.releases.load() == 1; }));

    TestEditor neverShown ({ 40, 40, 200, 120 }, false);

    for (auto* manager : { paused.manager.get(), neverShown.manager.get() })
    {
        auto registered = std::make_unique<TestDisplay> (manager, Colours::red);
        auto* editor = manager == paused.manager.get() ? &paused.editor : &neverShown.editor;
        editor->addAndMakeVisible (*registered);

        const auto start = Time::getMillisecondCounterHiRes();
        registered.reset(); // unregisters
        EXPECT_LT (Time::getMillisecondCounterHiRes() - start, 2000.0);
    }

    EXPECT_EQ (neverShown.manager->getOpenGLContext().getNanoVGGraphicsContext(), nullptr);
}

// A display deleted without unregistering is removed by the manager's deletion callback.
TEST (Render3DManager, DeletingARegisteredComponentRemovesIt)
{
    TestEditor window ({ 40, 40, 200, 120 });
    auto display = std::make_unique<TestDisplay> (window.manager.get(), Colours::green);
    display->setBounds (10, 10, 50, 50);
    window.editor.addAndMakeVisible (*display);
    ASSERT_TRUE (waitForFrames ({ display.get() }));

    // Hidden first, so that no frame draws it while it is being destroyed.
    display->setVisible (false);
    ASSERT_TRUE (waitUntil ([&] { return display->releases.load() == 1; }));
    display->unregisterWhenDeleted = false;
    display.reset();
    MessageManager::getInstance()->runDispatchLoopUntil (200); // frames run on without it
}

TEST (Render3DManager, DetachingANeverInitialisedContextDeletesNothing)
{
    Component offScreen;
    offScreen.setSize (100, 100);
    OpenGLContext context;
    context.attachTo (offScreen); // not on the desktop: no render thread starts
    MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (context.getNanoVGGraphicsContext(), nullptr);
    context.detach();
    EXPECT_EQ (context.getNanoVGGraphicsContext(), nullptr);
}

// Displays come and go on the message thread while the render thread draws; meant to run under
// the address and thread sanitizers as well.
TEST (Render3DManager, RegistrationChurnDuring300Frames)
{
    TestEditor window ({ 40, 40, 300, 200 });
    TestDisplay steady (window.manager.get(), Colours::green);
    steady.setBounds (0, 0, 40, 40);
    window.editor.addAndMakeVisible (steady);
    ASSERT_TRUE (waitForFrames ({ &steady }, 1));

    std::vector<std::unique_ptr<TestDisplay>> churn;
    Random random (42);
    const auto firstFrame = steady.renders.load();

    while (steady.renders.load() < firstFrame + 300)
    {
        if (churn.size() < 6 || random.nextBool())
        {
            churn.push_back (std::make_unique<TestDisplay> (window.manager.get(), Colours::orange));
            churn.back()->setBounds (random.nextInt (250), random.nextInt (150), 30, 30);
            window.editor.addAndMakeVisible (*churn.back());
        }
        else
        {
            churn.erase (churn.begin() + random.nextInt ((int) churn.size()));
        }

        if (! churn.empty())
            churn[(size_t) random.nextInt ((int) churn.size())]->setTopLeftPosition (random.nextInt (250), random.nextInt (150));

        MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    churn.clear();
    EXPECT_GE (steady.renders.load(), firstFrame + 300);
}

} // namespace

namespace
{
// The rendering scale reaches the engine once: at scale 2 the antialiasing fringe is still one
// device pixel wide. A right edge at 10.25 pixels leaves a quarter of the coverage in the pixel
// whose centre lies 0.25 beyond it; with the scale applied twice the fringe would be half a
// pixel and that pixel would stay empty.
TEST (Render3DManager, AntialiasingFringeIsOneDevicePixelAtScale2)
{
    struct ScaleReset
    {
        ~ScaleReset() { Desktop::getInstance().setGlobalScaleFactor (1.0f); }
    } scaleReset;
    Desktop::getInstance().setGlobalScaleFactor (2.0f);

    struct EdgeDisplay : public TestDisplay
    {
        using TestDisplay::TestDisplay;

        // Unregistered here, before any part of it goes, as every display class must.
        ~EdgeDisplay() override
        {
            manager->unregister3DRenderer (this);
            unregisterWhenDeleted = false;
        }

        void render3D() override
        {
            auto* e = manager->getOpenGLContext().getNanoVGGraphicsContext()->getNanoVGContext();
            nanovg::beginPath (e);
            nanovg::rect (e, 0.0f, 0.0f, 5.125f, 20.0f); // right edge at 10.25 device pixels
            nanovg::fillColour (e, nanovg::rgba (255, 255, 255, 255));
            nanovg::fill (e);
            ++renders;
        }
    };

    TestEditor window ({ 40, 40, 60, 30 });
    EdgeDisplay display (window.manager.get(), {});
    display.setBounds (0, 0, 60, 30);
    window.editor.addAndMakeVisible (display);
    ASSERT_TRUE (waitForFrames ({ &display }, 5));

    const auto shot = hw::test::grabScreen ((window.editor.getScreenBounds().toFloat() * 2.0f).toNearestInt());
    const auto background = Colour (Render3DManager::clearColourArgb).getRed(); // 0x55
    const auto edgePixel = shot.getPixelAt (10, 20).getRed();
    const auto expected = background + (255 - background) / 4; // a quarter covered

    EXPECT_EQ (shot.getPixelAt (9, 20).getRed(), 255);
    EXPECT_NEAR (edgePixel, expected, 20) << "fringe narrower or wider than one device pixel";
    EXPECT_EQ (shot.getPixelAt (11, 20).getRed(), background);
}
} // namespace
