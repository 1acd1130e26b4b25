/*
 * Checks FullClientDialog, a modal overlay that covers its parent and centres a content component
 * under a title strip, with an optional dismiss button. The fixture puts a 976 x 600 parent on the
 * desktop and opens dialogs through show with CountedContent, so each test can count how often the
 * content was deleted. Tests drive mouse, key and command input directly. Closing happens on later
 * message loop turns, so tests pump the loop or wait until the SafePointer that show returned
 * becomes null.
 */
#include "editor/FullClientDialog.h"

#include "tests/render/Render3DTestSupport.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

using cmn::FullClientDialog;

namespace
{
/** A content that counts its own deletion. */
struct CountedContent : juce::Component
{
    CountedContent (int w, int h, int* deletions)
        : deleted (deletions)
    {
        setSize (w, h);
        setWantsKeyboardFocus (true);
    }

    ~CountedContent() override
    {
        // A null counter lets the content be built without counting.
        if (deleted != nullptr)
            ++*deleted;
    }

    int* deleted;
};

/** A 976 x 600 parent on the desktop: an overlay's modal state ends when its parent stops showing. */
class FullClientDialogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        hw::test::ignoreXErrors();
        parent = std::make_unique<juce::Component>();
        parent->setBounds (0, 0, 976, 600);
        parent->addToDesktop (0);
        parent->setVisible (true);
    }

    void TearDown() override
    {
        // The parent may already be gone, as it is after ParentDeletedUnderAnOpenOverlay.
        if (parent != nullptr)
            parent->removeFromDesktop();
        parent.reset();
        // Lets overlays that are still pending deletion go before the next test starts.
        pump (100);
    }

    static void pump (int ms = 50) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    static juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto p = position.toFloat();
        // A synthetic event with c as both the event component and the originator. The press
        // position equals the current position, with one click and no drag.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1,
            false);
    }

    juce::Component::SafePointer<FullClientDialog> open (int w, int h, bool dismiss = true, bool clickOutside = true)
    {
        // The content is passed as a raw new pointer. The deletion counts in the tests show that
        // the dialog deletes it exactly once. The last argument is the background alpha, which
        // OnlyTheFirstOverlayDimsTheParent reads back.
        return FullClientDialog::show (parent.get(), "Title", new CountedContent (w, h, &deletions), dismiss,
            clickOutside, 0.25f);
    }

    std::unique_ptr<juce::Component> parent;
    int deletions = 0;
};

TEST_F (FullClientDialogTest, GeometryOfAnAboutBoxSizedContent)
{
    auto dialog = open (400, 380);
    ASSERT_NE (dialog, nullptr);

    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 976, 600));
    EXPECT_EQ (dialog->getHeaderHeight(), 22);
    // The content is centred: (976 - 400) / 2 = 288 and (600 - 380) / 2 = 110. The frame adds a 20
    // px margin on each side and the 22 px header above, giving 268, 68, 440 and 442.
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (288, 110, 400, 380));
    EXPECT_EQ (dialog->getFrameRect(), juce::Rectangle<int> (268, 68, 440, 442));
    ASSERT_NE (dialog->getDismissButton(), nullptr);
    // The button's right edge, 688, is the content's right edge, and its top, 88, is 22 px above
    // the content.
    EXPECT_EQ (dialog->getDismissButton()->getBounds(), juce::Rectangle<int> (648, 88, 40, 22));
    EXPECT_EQ (dialog->getDismissButton()->getTooltip(), "Dismiss");
    EXPECT_TRUE (dialog->isCurrentlyModal());
}

TEST_F (FullClientDialogTest, ContentLargerThanTheParentStartsAtTheMargin)
{
    auto dialog = open (1200, 900);
    ASSERT_NE (dialog, nullptr);
    // Content larger than the parent is not centred at negative offsets; it starts at the 20 px
    // margin.
    EXPECT_EQ (dialog->getContent()->getPosition(), juce::Point<int> (20, 20));
}

TEST_F (FullClientDialogTest, NullContentShowsNothing)
{
    EXPECT_EQ (FullClientDialog::show (parent.get(), "Nothing", nullptr, true, true, 0.25f), nullptr);
    // Null content returns null and adds nothing to the parent.
    EXPECT_EQ (parent->getNumChildComponents(), 0);
}

TEST_F (FullClientDialogTest, OnlyTheFirstOverlayDimsTheParent)
{
    auto first = open (300, 200);
    auto second = open (200, 100);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_FLOAT_EQ (first->getOptions().backgroundAlpha, 0.25f);
    // Only the first overlay on a parent gets the requested dimming. A later overlay gets 0, so a
    // stack of overlays never darkens the parent twice.
    EXPECT_FLOAT_EQ (second->getOptions().backgroundAlpha, 0.0f);

    // Painted: the first darkens the parent's white, the second leaves it alone.
    parent->setOpaque (true);
    struct White : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    };
    const auto corner = [&] (FullClientDialog& d) {
        // The pre-filled white image stands in for the parent. Pixel (2, 2) lies outside both
        // frames, for example the 300 x 200 frame starts at x = 318.
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        d.paintEntireComponent (g, false);
        return image.getPixelAt (2, 2);
    };
    EXPECT_LT (corner (*first).getBrightness(), 0.95f);
    EXPECT_EQ (corner (*second).getARGB(), juce::Colours::white.getARGB());
}

TEST_F (FullClientDialogTest, CloseTwiceClosesOnceAndDeletesTheContent)
{
    auto dialog = open (300, 200);
    ASSERT_NE (dialog, nullptr);
    // Two close commands are queued. Only one close happens and the content is deleted once, while
    // the unknown id is ignored.
    dialog->postCommandMessage (FullClientDialog::closeCommandId);
    dialog->postCommandMessage (FullClientDialog::closeCommandId);
    dialog->postCommandMessage (12345); // ignored

    ASSERT_TRUE (hw::test::waitUntil ([&] { return dialog == nullptr; }, 2000));
    pump();
    EXPECT_EQ (deletions, 1);
    EXPECT_EQ (parent->getNumChildComponents(), 0);
}

TEST_F (FullClientDialogTest, CloseEnclosingDialogFromInsideTheContent)
{
    juce::TextButton button ("OK");
    auto dialog = open (300, 200);
    ASSERT_NE (dialog, nullptr);
    dialog->getContent()->addAndMakeVisible (button);

    // The search starts above the given component: the overlay itself finds nothing above it.
    FullClientDialog::closeEnclosingDialog (dialog.getComponent());
    FullClientDialog::closeEnclosingDialog (parent.get());
    FullClientDialog::closeEnclosingDialog (nullptr);
    pump (200);
    // The overlay is still open after the pump.
    ASSERT_NE (dialog, nullptr);

    // The button sits inside the content, so the search upward from it reaches the overlay.
    FullClientDialog::closeEnclosingDialog (&button);
    ASSERT_TRUE (hw::test::waitUntil ([&] { return dialog == nullptr; }, 2000));
}

struct DismissCase
{
    const char* name;
    bool showDismissButton;
    bool dismissOnClickOutside;
    bool closesOnOutsideInput; // click outside the frame, Escape, input aimed at a blocked component
};

class FullClientDialogDismiss : public FullClientDialogTest,
                                public testing::WithParamInterface<DismissCase>
{
};

// Outside input closes the overlay only when both the button and click-outside are set. Either
// flag alone leaves the overlay open.
const DismissCase dismissCases[] = {
    { "ButtonAndClickOutside", true, true, true },
    { "ButtonOnly", true, false, false },
    { "ContentOnly", false, true, false },
};

INSTANTIATE_TEST_SUITE_P (Flags, FullClientDialogDismiss, testing::ValuesIn (dismissCases),
    [] (const auto& p) { return std::string (p.param.name); });

TEST_P (FullClientDialogDismiss, OutsideInputFollowsTheFlags)
{
    const auto& c = GetParam();
    // Three kinds of outside input. The click at (5, 5) is outside the 300 x 200 frame, which
    // starts at (318, 138).
    const std::function<void (FullClientDialog&)> inputs[] = {
        [this] (FullClientDialog& d) { d.mouseDown (mouseEventAt (d, { 5, 5 })); },
        [] (FullClientDialog& d) { d.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
        [] (FullClientDialog& d) { d.inputAttemptWhenModal(); },
    };

    for (const auto& input : inputs)
    {
        auto dialog = open (300, 200, c.showDismissButton, c.dismissOnClickOutside);
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getDismissButton() != nullptr, c.showDismissButton);
        input (*dialog);
        pump (200);
        // Each input gets a fresh overlay, so one input's result does not hide another's.
        EXPECT_EQ (dialog == nullptr, c.closesOnOutsideInput);

        if (dialog != nullptr)
        {
            // Other keys are not consumed; the content can always close its overlay.
            EXPECT_FALSE (dialog->keyPressed (juce::KeyPress ('a')));
            // Closed through the content so that the next input starts with no leftover overlay on
            // the parent.
            FullClientDialog::closeEnclosingDialog (dialog->getContent());
            ASSERT_TRUE (hw::test::waitUntil ([&] { return dialog == nullptr; }, 2000));
        }
    }
}

TEST_F (FullClientDialogTest, DismissButtonCloses)
{
    auto dialog = open (300, 200);
    ASSERT_NE (dialog, nullptr);
    dialog->getDismissButton()->triggerClick();
    ASSERT_TRUE (hw::test::waitUntil ([&] { return dialog == nullptr; }, 2000));
}

TEST_F (FullClientDialogTest, DraggingKeepsTheContentInsideAndResizeRecentres)
{
    auto dialog = open (400, 380);
    ASSERT_NE (dialog, nullptr);
    auto* content = dialog->getContent();
    // For 400 x 380 content, the frame starts at y 68 and the content at y 110. So y 95 is in the
    // strip above the content, and x 400 is within 268 to 708.
    const juce::Point<int> titleStrip (400, 95); // inside the frame, above the content

    // Drags far past the bottom right and past the top left, then a small move. The content must
    // stay clamped to the margin and the overlay each time.
    const juce::Point<int> targets[] = { { 5000, 5000 }, { -5000, -5000 }, { 450, 95 } };
    for (auto target : targets)
    {
        dialog->mouseDown (mouseEventAt (*dialog, titleStrip));
        auto drag = mouseEventAt (*dialog, target);
        dialog->mouseDrag (drag.withNewPosition (target.toFloat()));
        dialog->mouseUp (drag);

        const auto b = content->getBounds();
        EXPECT_GE (b.getX(), 20);
        EXPECT_GE (b.getY(), 20);
        EXPECT_LE (b.getRight(), dialog->getWidth());
        EXPECT_LE (b.getBottom(), dialog->getHeight());
        // The dismiss button follows the dragged content and stays on its top-right corner.
        EXPECT_EQ (dialog->getDismissButton()->getRight(), b.getRight());
        EXPECT_EQ (dialog->getDismissButton()->getY(), b.getY() - 22);
    }
    EXPECT_NE (content->getPosition(), juce::Point<int> (288, 110));

    parent->setSize (1000, 700);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    // A resize re-centres the content, dropping the dragged position: (1000 - 400) / 2 = 300 and
    // (700 - 380) / 2 = 160.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (300, 160, 400, 380));
}

TEST_F (FullClientDialogTest, ParentDeletedUnderAnOpenOverlay)
{
    auto dialog = open (300, 200);
    ASSERT_NE (dialog, nullptr);
    parent->removeFromDesktop();
    parent.reset();
    // Deleting the parent makes the overlay close itself and delete its content.
    ASSERT_TRUE (hw::test::waitUntil ([&] { return dialog == nullptr; }, 2000));
    EXPECT_EQ (deletions, 1);
}

TEST_F (FullClientDialogTest, CloseAllNowDeletesContentsAtOnce)
{
    auto first = open (300, 200);
    auto second = open (200, 100);
    // Deletes both contents and ends modal state at once. The overlay components themselves
    // disappear only on later loop turns, hence the wait.
    FullClientDialog::closeAllNow (*parent);
    EXPECT_EQ (deletions, 2); // before any loop turn
    EXPECT_FALSE (first->isCurrentlyModal());
    EXPECT_FALSE (second->isCurrentlyModal());
    ASSERT_TRUE (hw::test::waitUntil ([&] { return first == nullptr && second == nullptr; }, 2000));
}
} // namespace
