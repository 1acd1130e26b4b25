/*
 * Tests cmn::PluginSidePanel inside a real desktop window. The checks cover its computed bounds on
 * each side, the timed slide and the dimming overlay that takes presses meant for the button
 * beneath, deferred Escape handling, drag-to-close, and the title strip layout. makePanel sends
 * every onPanelShowHide report into finished. slideEnded waits until the newest report matches and
 * the desktop animator has left the panel alone. So each test calls showOrHide or a mouse handler,
 * then waits on slideEnded before it reads any bounds.
 */
#include "EditorFixture.h"

#include "editor/PluginSidePanel.h"

#include "tests/support/ScreenGrab.h"

namespace
{
using Panel = cmn::PluginSidePanel;

using hw::test::waitUntil;

// A 976 x 600 window with a button below where the panel and its dimming go.
class PluginSidePanelTest : public ::testing::Test
{
protected:
    PluginSidePanelTest()
    {
        hw::test::ignoreXErrors();
        parent.setSize (976, 600);
        // The button spans x 500..700 and y 200..300, so the point (600, 250) used by later tests
        // lies on it and outside a 250-wide left panel.
        below.setBounds (500, 200, 200, 100);
        below.onClick = [this] {
            ++clicksBelow;
        };
        parent.addAndMakeVisible (below);
        parent.addToDesktop (0);
        parent.setVisible (true);
    }

    std::unique_ptr<Panel> makePanel (bool onLeft)
    {
        // Each panel is 250 wide with a fresh content component. Adding it to parent is what the
        // later checks rely on when they expect the dismiss component to share that parent.
        auto panel = std::make_unique<Panel> ("Panel", 250, onLeft, new juce::Component(), true);
        panel->onPanelShowHide = [this] (bool shown) {
            // Reports pile up in order; only the last one is read, so stale entries from earlier
            // slides stay until a test clears them.
            finished.add (shown);
        };
        parent.addAndMakeVisible (panel.get());
        return panel;
    }

    bool slideEnded (Panel& panel, bool shown)
    {
        // Both conditions must hold: the newest report equals shown and the animator no longer
        // moves this panel. It returns false if waitUntil gives up first.
        return waitUntil ([&] { return ! finished.isEmpty() && finished.getLast() == shown && ! juce::Desktop::getInstance().getAnimator().isAnimating (&panel); });
    }

    // Builds a drag event relative to component: the current position is now, the press was at
    // down, both share one timestamp, the click count is 1 and the dragged flag is set.
    static juce::MouseEvent dragEvent (juce::Component& component, juce::Point<int> down, juce::Point<int> now)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto time = juce::Time::getCurrentTime();
        return { source, now.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, time,
            down.toFloat(), time, 1, true };
    }

    juce::Component parent;
    juce::TextButton below;
    int clicksBelow = 0;
    juce::Array<bool> finished;
};

// Hidden panels sit just off their edge: x -250 on the left, x 976 on the right. A right panel
// that is shown sits at 976 - 250 = 726. In the 200-wide parent the panel shrinks to the parent's
// width at x 0 on either side.
TEST_F (PluginSidePanelTest, BoundsShownAndHiddenOnEitherSide)
{
    const juce::Rectangle<int> p (0, 0, 976, 600);
    const juce::Rectangle<int> narrow (0, 0, 200, 600);
    const struct
    {
        bool left, shown;
        juce::Rectangle<int> parentBounds, expected;
    } cases[] = {
        { true, true, p, { 0, 0, 250, 600 } },
        { true, false, p, { -250, 0, 250, 600 } },
        { false, true, p, { 726, 0, 250, 600 } },
        { false, false, p, { 976, 0, 250, 600 } },
        { true, true, narrow, { 0, 0, 200, 600 } },
        { false, true, narrow, { 0, 0, 200, 600 } },
    };
    for (const auto& c : cases)
    {
        // Built with no content and never attached, so calculateBoundsInParent is checked as a
        // pure function of its arguments.
        Panel panel ("Panel", 250, c.left, nullptr, false);
        EXPECT_EQ (panel.calculateBoundsInParent (c.parentBounds, c.shown), c.expected) << c.left << c.shown;
    }
}

TEST_F (PluginSidePanelTest, SlidesInDimsSwallowsAPressAndSlidesOut)
{
    auto panel = makePanel (true);
    auto* dimming = panel->getDismissComponent();
    ASSERT_NE (dimming, nullptr);
    EXPECT_EQ (dimming->getParentComponent(), &parent);
    // Before the first show the panel lies wholly outside the parent and the dimming covers
    // nothing.
    EXPECT_FALSE (panel->getBounds().intersects (parent.getLocalBounds()));
    EXPECT_TRUE (dimming->getBounds().isEmpty());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    panel->showOrHide (true);
    ASSERT_TRUE (slideEnded (*panel, true));
    // The slide is expected to take about 250 ms; the 240 ms floor leaves room for timer
    // granularity.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 240.0); // a 250 ms slide
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 250, 600));
    EXPECT_EQ (dimming->getBounds(), parent.getLocalBounds());

    // A press on the dimmed area goes to the dimming, not to the button below it.
    EXPECT_EQ (parent.getComponentAt (600, 250), dimming);
    // Inside the panel the content is hit first, so the panel lies above the dimming.
    EXPECT_EQ (parent.getComponentAt (100, 250), panel->getContent());
    const auto image = parent.createComponentSnapshot ({ 600, 100, 1, 1 });
    // Fully transparent black means nothing was painted there. (600, 100) is outside the panel and
    // above the button, so any other value comes from the dimming.
    const auto undimmed = juce::Colours::black.withAlpha (0.0f);
    EXPECT_NE (image.getPixelAt (0, 0), undimmed);

    // The press is delivered straight to the dimming. It alone should start the hide, and
    // clicksBelow must stay 0.
    dimming->mouseDown (dragEvent (*dimming, { 600, 250 }, { 600, 250 }));
    ASSERT_TRUE (slideEnded (*panel, false));
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (-250, 0, 250, 600));
    EXPECT_TRUE (dimming->getBounds().isEmpty());
    // Once the dimming shrinks back to empty, hit testing at the same point reaches the button
    // again.
    EXPECT_EQ (parent.getComponentAt (600, 250), &below);
    EXPECT_EQ (clicksBelow, 0);
}

TEST_F (PluginSidePanelTest, EscapeHidesOnTheNextLoopTurnWithoutConsumingTheKey)
{
    auto panel = makePanel (false);
    panel->showOrHide (true);
    ASSERT_TRUE (slideEnded (*panel, true));

    // Escape is not consumed, so other key listeners still see it. Right after the call the panel
    // still reports showing, because the hide runs on a later loop turn.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (panel->isPanelShowing());
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    // The wait lets the deferred hide run. The right panel then ends at x 976, just past the
    // parent's right edge.
    ASSERT_TRUE (slideEnded (*panel, false));
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (976, 0, 250, 600));
}

TEST_F (PluginSidePanelTest, ReversedSlideLeavesNoDimming)
{
    auto panel = makePanel (true);
    panel->showOrHide (true);
    // The hide is requested while the show slide is still under way. It must still end hidden with
    // an empty dimming.
    panel->showOrHide (false);
    ASSERT_TRUE (slideEnded (*panel, false));
    EXPECT_FALSE (panel->isVisible());
    EXPECT_TRUE (panel->getDismissComponent()->getBounds().isEmpty());
    EXPECT_EQ (parent.getComponentAt (600, 250), &below);
}

TEST_F (PluginSidePanelTest, DragTowardsTheEdgeClosesPastHalfTheWidth)
{
    const struct
    {
        int releaseX; // where the drag ends, in the parent
        bool staysShown;
    } cases[] = { { 200, true }, { 130, true }, { 120, false }, { 10, false } };

    for (const auto& c : cases)
    {
        auto panel = makePanel (true);
        panel->showOrHide (true);
        ASSERT_TRUE (slideEnded (*panel, true));

        // The gesture starts when a drag that began outside the panel comes inside it.
        panel->mouseDrag (dragEvent (parent, { 600, 300 }, { 240, 300 }));
        panel->mouseDrag (dragEvent (parent, { 600, 300 }, { c.releaseX, 300 }));
        // The panel's right edge follows the pointer: releasing at 130 puts x at -120, leaving 130
        // of 250 pixels on screen.
        EXPECT_EQ (panel->getX(), -(250 - c.releaseX)) << c.releaseX;
        // Release decides the result. With 130 visible (more than half of 250) the panel slides
        // back to 0. With 120 visible it closes to -250, so the threshold lies between 120 and
        // 130.
        panel->mouseUp (dragEvent (parent, { 600, 300 }, { c.releaseX, 300 }));
        ASSERT_TRUE (slideEnded (*panel, c.staysShown)) << c.releaseX;
        EXPECT_EQ (panel->getX(), c.staysShown ? 0 : -250) << c.releaseX;
        // Without clearing, the next case's slideEnded(true) could be satisfied by this case's old
        // entry.
        finished.clear();
    }
}

TEST_F (PluginSidePanelTest, TitleStripPlacesTheDismissButton)
{
    const struct
    {
        int stripHeight;
        juce::Rectangle<int> button;
    } cases[] = {
        { 30, { 222, 2, 26, 26 } }, // d = 0
        { 34, { 220, 4, 26, 26 } }, // d = (34 - 30) / 2
        { 60, { 218, 6, 26, 26 } }, // d = 4
    };
    for (const auto& c : cases)
    {
        auto panel = makePanel (true);
        // With no shadow, the header, button and content are laid out against the full 250-pixel
        // width starting at x 0.
        panel->shadowWidth = 0;
        panel->titleBarHeight = c.stripHeight;
        auto* header = new juce::Component();
        panel->setTitleBarComponent (header, true, true);
        panel->setBounds (0, 0, 250, 600);
        EXPECT_EQ (panel->getDismissButton()->getBounds(), c.button) << c.stripHeight;
        EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, 0, 250, c.stripHeight));
        // The content fills what the strip leaves: at strip height 60 that is y 60 with height
        // 540.
        EXPECT_EQ (panel->getContent()->getBounds(), juce::Rectangle<int> (0, c.stripHeight, 250, 600 - c.stripHeight));
    }
}
} // namespace
