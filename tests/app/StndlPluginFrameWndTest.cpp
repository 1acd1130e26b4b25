#include "app/StndlPluginFrameWnd.h"

#include <gtest/gtest.h>

namespace
{
TEST (StndlPluginFrameWnd, StoredPositionIsPulledIntoTheUserArea)
{
    const juce::Rectangle<int> screen { 0, 0, 1920, 1080 };
    const juce::Rectangle<int> panelled { 0, 30, 1920, 1050 }; // a 30-pixel panel on top
    const juce::Rectangle<int> window { 0, 0, 700, 400 };

    const struct
    {
        juce::Point<int> stored;
        juce::Rectangle<int> area;
        juce::Point<int> expected;
    } cases[] = {
        { { 5000, 100 }, screen, { 1220, 100 } }, // past the right edge
        { { -300, 50 }, screen, { 0, 50 } }, // left of the area
        { { 200, 3000 }, screen, { 200, 680 } }, // below the bottom
        { { 100, 0 }, panelled, { 100, 30 } }, // under the panel
        { { 123, 77 }, screen, { 123, 77 } }, // inside: unchanged
        { { 50, 50 }, { 0, 0, 500, 300 }, { 0, 0 } }, // area smaller than the window: its top-left
    };
    for (const auto& c : cases)
        EXPECT_EQ (cmn::StndlPluginFrameWnd::constrainToArea (c.stored, window, c.area), c.expected)
            << c.stored.toString() << " in " << c.area.toString();
}
} // namespace
