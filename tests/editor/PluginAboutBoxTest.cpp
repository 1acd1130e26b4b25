/*
 * Checks the About box in two ways: the pure layout computeLayout returns with and without a logo,
 * then the built box's fixed size, its link and where its drawing lands. The drawing check scans a
 * snapshot row by row for pixels that differ from the look's background. It requires every run of
 * such rows to fall inside one expected band, and each band to hold some ink.
 */
#include "EditorFixture.h"

#include "editor/PluginAboutBox.h"
#include "editor/PluginEditor.h"
#include "look/PluginLookAndFeel.h"

#include <algorithm>

namespace
{
using Box = cmn::PluginAboutBox;
using hw::test::EditorFixture;

TEST (PluginAboutBoxLayout, WithAndWithoutLogo)
{
    const auto withLogo = Box::computeLayout (true);
    // With a logo, the 120-pixel square is centred in the 400-wide box ((400 - 120) / 2 = 140), 20
    // from the top; the name starts 10 below it at 150, and the version sits directly under the
    // name at 230.
    EXPECT_EQ (withLogo.logo, juce::Rectangle<int> (140, 20, 120, 120));
    EXPECT_EQ (withLogo.name, juce::Rectangle<int> (20, 150, 360, 80));
    EXPECT_EQ (withLogo.version, juce::Rectangle<int> (20, 230, 360, 26));

    // A missing logo reserves no space: the name starts at the top of the area.
    const auto without = Box::computeLayout (false);
    EXPECT_TRUE (without.logo.isEmpty());
    EXPECT_EQ (without.name, juce::Rectangle<int> (20, 20, 360, 80));
    EXPECT_EQ (without.version, juce::Rectangle<int> (20, 100, 360, 26));
}

class PluginAboutBoxTest : public EditorFixture
{
};

TEST_F (PluginAboutBoxTest, FixedSizeLinkAndDrawnParts)
{
    Box box (static_cast<cmn::PluginEditor&> (*editor));
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 400, 380));
    EXPECT_TRUE (box.isOpaque());
    // The link keeps the same 20-pixel side margins and ends 30 above the bottom of the 380-high
    // box.
    EXPECT_EQ (box.getLink().getBounds(), juce::Rectangle<int> (20, 320, 360, 30));
    EXPECT_EQ (box.getLink().getButtonText(), "Other software from Zandrel");

    const auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
    const auto background = cmn::PluginLookAndFeel::getInstance()->backgroundColour;

    // Rows that hold anything but the background, within a column range.
    const auto rowsWithInk = [&image, background] (int x0, int x1) {
        juce::SparseSet<int> rows;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                if (image.getPixelAt (x, y) != background)
                {
                    // Consecutive inked rows join into one range of the set.
                    rows.addRange ({ y, y + 1 });
                    break;
                }
        return rows;
    };

    // Logo, name, version and link each stay in their rows, and each draws something there.
    const juce::Range<int> bands[] = { { 20, 140 }, { 150, 230 }, { 230, 256 }, { 320, 350 } };
    const auto rows = rowsWithInk (0, 400);
    for (int i = 0; i < rows.getNumRanges(); ++i)
    {
        const auto r = rows.getRange (i);
        EXPECT_TRUE (std::any_of (std::begin (bands), std::end (bands), [r] (auto b) { return b.contains (r); }))
            << "ink in rows " << r.getStart() << ".." << r.getEnd();
    }
    for (const auto band : bands)
        EXPECT_TRUE (rows.overlapsRange (band)) << "nothing in rows " << band.getStart() << ".." << band.getEnd();
    // Only the columns left of the logo are scanned here, and their first ink must start no higher
    // than the name's top at 150.
    EXPECT_GE (rowsWithInk (0, 140).getRange (0).getStart(), 150); // nothing beside the logo
}
} // namespace
