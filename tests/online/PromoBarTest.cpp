/*
 * Tests the promotion bar at three levels. The first is the twelve-hour showing rule, kept in a
 * settings value under "pb". The second is the banner placement arithmetic. The third is the live
 * component: its banners rotate on a timer with a 1.5 s cross-fade, a click opens a link through
 * the stubbed desktop handler, and an editor shows it below its status bar until it is dismissed.
 * waitUntil with a predicate that never holds serves as a timed pump of the message loop, so
 * timers and animations can run.
 */
#include "StubDesktopHandler.h"

#include "look/PluginLookAndFeel.h"
#include "online/PluginPromoBar.h"
#include "processor/PluginProcessor.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

namespace
{
using cmn::PluginPromoBar;
using hw::test::waitUntil;

// Milliseconds per hour, since the stored times are in milliseconds.
constexpr double hourMs = 3600.0 * 1000.0;

TEST (PromoBarRule, ShownAtMostEveryTwelveHoursAndNeverWithoutAStoredTime)
{
    // A fixed current time in milliseconds, so each case's stored time is exact.
    const double now = 1.8e12;
    const struct
    {
        const char* name;
        bool stored;
        double hoursAgo;
        bool shown;
    } cases[] = {
        { "missing", false, 0.0, false },
        { "13 h", true, 13.0, true },
        { "12 h", true, 12.0, true },
        { "11 h", true, 11.0, false },
        { "just now", true, 0.0, false },
        { "in the future", true, -30.0, false },
    };

    // claimShowing returns true only when a time is stored and is at least twelve hours old. On
    // true it stores now; otherwise it leaves the value as it was. It never creates the key when
    // it is missing.
    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.stored)
            settings.setValue ("pb", now - c.hoursAgo * hourMs);
        const auto before = settings.getValue ("pb");

        EXPECT_EQ (PluginPromoBar::claimShowing (settings, now), c.shown) << c.name;
        if (c.shown)
        {
            EXPECT_DOUBLE_EQ (settings.getDoubleValue ("pb", 0.0), now) << c.name;
        }
        else
        {
            EXPECT_EQ (settings.getValue ("pb"), before) << c.name;
        }
        EXPECT_EQ (settings.containsKey ("pb"), c.stored) << c.name;
    }
}

TEST (PromoBanner, ScaledToFitKeepingItsProportionsAndCentred)
{
    using Item = PluginPromoBar::PromoComponent;
    const juce::Point<int> banner { 728, 90 };
    // The scale is the smaller of 600 / 728 and 60 / 90, which is 2/3, so the 728 × 90 banner
    // becomes about 485 × 60, centred at x ≈ (600 − 485) / 2 ≈ 57.
    EXPECT_EQ (Item::placeBanner (banner, { 0, 0, 600, 60 }), juce::Rectangle<int> (57, 0, 485, 60));
    // Here the width limits the scale: 400 / 728 ≈ 0.55 gives 400 × 49, centred at y ≈ (60 − 49) /
    // 2 ≈ 5.
    EXPECT_EQ (Item::placeBanner (banner, { 0, 0, 400, 60 }), juce::Rectangle<int> (0, 5, 400, 49));
    EXPECT_EQ (Item::placeBanner (banner, { 0, 0, 728, 90 }), juce::Rectangle<int> (0, 0, 728, 90));
    // An offset area keeps its origin: 10 + (1000 − 485) / 2 ≈ 267.
    EXPECT_EQ (Item::placeBanner (banner, { 10, 20, 1000, 60 }), juce::Rectangle<int> (267, 20, 485, 60));
}

class PromoBarTest : public testing::Test
{
protected:
    void SetUp() override { hw::test::ignoreXErrors(); }

    // getNextItem stays non-null while a cross-fade runs and turns null when it ends, which is
    // what fadeEnded tests.
    static int currentId (PluginPromoBar& bar) { return bar.getCurrentItem()->getBannerId(); }

    static bool fadeEnded (PluginPromoBar& bar) { return bar.getNextItem() == nullptr; }

    int dismissals = 0;
};

TEST_F (PromoBarTest, BannersDrawnScaledIntoTheBar)
{
    PluginPromoBar bar ([] {});
    const auto background = cmn::PluginLookAndFeel::getInstance()->backgroundColour.getARGB();

    const struct
    {
        int width;
        juce::Rectangle<int> banner;
    } cases[] = { { 600, { 57, 0, 485, 60 } }, { 400, { 0, 5, 400, 49 } } };

    for (const auto& c : cases)
    {
        bar.setSize (c.width, 60);
        const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
        hw::test::savePng (image, "promo_bar_" + juce::String (c.width));

        // Outside the banner: the background; inside it, along its middle row, the picture.
        int bannerPixels = 0;
        // Scans row 30. Pixels outside the expected banner rectangle must equal the background
        // exactly, and over half of those inside must differ, so the banner sits where placeBanner
        // puts it.
        for (int x = 0; x < c.width; ++x)
        {
            const bool inside = c.banner.contains (x, 30);
            if (! inside)
            {
                EXPECT_EQ (image.getPixelAt (x, 30).getARGB(), background) << "x " << x;
            }
            else
            {
                bannerPixels += image.getPixelAt (x, 30).getARGB() != background ? 1 : 0;
            }
        }
        EXPECT_GT (bannerPixels, c.banner.getWidth() / 2) << c.width;
        // Only when the banner leaves a top margin: row 1 above it must then be background too.
        if (c.banner.getY() > 1)
        {
            EXPECT_EQ (image.getPixelAt (c.width / 3, 1).getARGB(), background);
        }
    }
}

TEST_F (PromoBarTest, BannersFollowInTheirOrderCrossFading)
{
    PluginPromoBar bar ([] {});
    bar.setSize (600, 60);
    bar.addToDesktop (0); // showing: the fading-out banner is drawn by the animator's proxy
    bar.setVisible (true);
    ASSERT_EQ (bar.getNumItems(), 3);
    EXPECT_EQ (bar.getItem (0)->getBannerId(), 64031);
    EXPECT_EQ (bar.getItem (1)->getBannerId(), 64033);
    EXPECT_EQ (bar.getItem (2)->getBannerId(), 64032);
    EXPECT_EQ (currentId (bar), 64031);
    EXPECT_TRUE (bar.getItem (0)->isVisible());
    EXPECT_FALSE (bar.getItem (1)->isVisible());
    // The 20 × 20 dismiss cross sits 2 px from the top and right edges: 600 − 20 − 2 = 578.
    EXPECT_EQ (bar.getDismissButton().getBounds(), juce::Rectangle<int> (578, 2, 20, 20));

    // The order runs through items 1, 2 and 0, then wraps round to 1 again.
    for (const int expected : { 64033, 64032, 64031, 64033 })
    {
        bar.showNextItem();
        ASSERT_NE (bar.getNextItem(), nullptr);
        EXPECT_EQ (bar.getNextItem()->getBannerId(), expected);
        EXPECT_EQ (bar.getChildren().getLast(), &bar.getDismissButton()); // the cross stays on top

        // The cross-fade takes 1.5 s.
        waitUntil ([] { return false; }, 1000);
        // One second into the 1.5 s fade it must still be running, and it must finish within three
        // more seconds.
        EXPECT_FALSE (fadeEnded (bar)) << expected;
        ASSERT_TRUE (waitUntil ([&] { return fadeEnded (bar); }, 3000)) << expected;
        EXPECT_EQ (currentId (bar), expected);

        int visible = 0;
        for (int i = 0; i < bar.getNumItems(); ++i)
            visible += bar.getItem (i)->isVisible() ? 1 : 0;
        // After each fade exactly one banner is visible, the new one, at full opacity.
        EXPECT_EQ (visible, 1);
        EXPECT_FLOAT_EQ (bar.getCurrentItem()->getAlpha(), 1.0f);
    }
}

TEST_F (PromoBarTest, TheTimerChangesTheBannerEveryFiveSeconds)
{
    PluginPromoBar bar ([] {});
    bar.setSize (600, 60);

    // Four seconds in, no change has begun; the next one must begin within three more seconds,
    // around the five-second mark.
    waitUntil ([] { return false; }, 4000);
    EXPECT_EQ (currentId (bar), 64031);
    EXPECT_EQ (bar.getNextItem(), nullptr);
    ASSERT_TRUE (waitUntil ([&] { return bar.getNextItem() != nullptr; }, 3000));
    ASSERT_TRUE (waitUntil ([&] { return fadeEnded (bar); }, 3000));
    EXPECT_EQ (currentId (bar), 64033);
}

TEST_F (PromoBarTest, ResizingDuringACrossFadeEndsItAtOnce)
{
    PluginPromoBar bar ([] {});
    bar.setSize (600, 60);
    bar.showNextItem();
    waitUntil ([] { return false; }, 300);

    // Resizing 300 ms into a fade ends it within 200 ms: the incoming banner takes the new full
    // bounds at full alpha, and the old one is hidden.
    bar.setSize (450, 60);
    ASSERT_TRUE (waitUntil ([&] { return fadeEnded (bar); }, 200));
    EXPECT_EQ (currentId (bar), 64033);
    EXPECT_EQ (bar.getCurrentItem()->getBounds(), juce::Rectangle<int> (0, 0, 450, 60));
    EXPECT_FLOAT_EQ (bar.getCurrentItem()->getAlpha(), 1.0f);
    EXPECT_FALSE (bar.getItem (0)->isVisible());
}

TEST_F (PromoBarTest, ABannerClickOpensItsPageAndTheBarStays)
{
    hw::test::StubDesktopHandler handler;
    PluginPromoBar bar ([] {});
    bar.setSize (600, 60);

    auto* item = bar.getCurrentItem();
    // A synthetic press in the middle of the banner; the stub logs the link and then the end
    // marker, and the current banner is unchanged afterwards.
    item->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 30.0f },
        juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, item, item,
        juce::Time::getCurrentTime(), { 300.0f, 30.0f }, juce::Time::getCurrentTime(), 1,
        false));
    ASSERT_TRUE (handler.waitForCalls (1));
    EXPECT_EQ (handler.calls(), (juce::StringArray { item->getLink().toString (false), "--end--" }));
    EXPECT_TRUE (item->getLink().toString (false).startsWith ("https://"));
    EXPECT_EQ (bar.getCurrentItem(), item);
}

class PromoBarInEditor : public PromoBarTest
{
protected:
    // Each call builds and initialises a new editor on the same processor, so each one applies the
    // showing rule to the same settings.
    std::unique_ptr<hw::test::TestPluginEditor> openEditor()
    {
        auto editor = std::make_unique<hw::test::TestPluginEditor> (*processor, false);
        editor->setSize (1024, 600);
        editor->initialize();
        return editor;
    }

    std::unique_ptr<HushwaveProcessor> processor = hw::test::makeProcessor();
};

TEST_F (PromoBarInEditor, ShownBelowTheStatusBarUntilDismissed)
{
    auto& settings = *processor->pluginSettings;
    settings.removeValue ("pb");
    // With no stored time there is no bar, and the key is not written either.
    EXPECT_EQ (openEditor()->getPromoBar(), nullptr);
    EXPECT_FALSE (settings.containsKey ("pb"));

    settings.setValue ("pb", (double) juce::Time::currentTimeMillis() - 11.0 * hourMs);
    EXPECT_EQ (openEditor()->getPromoBar(), nullptr);

    const double before = (double) juce::Time::currentTimeMillis();
    settings.setValue ("pb", before - 13.0 * hourMs);
    auto editor = openEditor();
    ASSERT_NE (editor->getPromoBar(), nullptr);
    EXPECT_GE (settings.getDoubleValue ("pb", 0.0), before);
    EXPECT_EQ (openEditor()->getPromoBar(), nullptr); // stored: not again for 12 hours

    // The bar fills the bottom 60 px (600 − 60 = 540); the main panel ends at 510, above the 30 px
    // status bar.
    EXPECT_EQ (editor->getPromoBar()->getBounds(), juce::Rectangle<int> (0, 540, 1024, 60));
    EXPECT_EQ (editor->getMainPanel()->getBounds(), juce::Rectangle<int> (0, 30, 1024, 480)); // status bar: 510..540

    editor->addToDesktop (0);
    editor->setVisible (true);
    waitUntil ([] { return false; }, 300);
    hw::test::savePng (editor->createComponentSnapshot (editor->getLocalBounds()), "editor_with_promo_bar");

    editor->getPromoBar()->getDismissButton().onClick(); // as a click does
    EXPECT_NE (editor->getPromoBar(), nullptr); // never inside the click handler
    // Removal comes later from the message loop; once the bar is gone the panel gains its 60 px,
    // growing from 480 to 540 high.
    ASSERT_TRUE (waitUntil ([&] { return editor->getPromoBar() == nullptr; }, 2000));
    EXPECT_EQ (editor->getMainPanel()->getBounds(), juce::Rectangle<int> (0, 30, 1024, 540)); // status bar at the bottom
    editor->removeFromDesktop();
}
} // namespace
