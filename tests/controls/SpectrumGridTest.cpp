/*
 * Checks the grid that the spectrum display works out for a plot of a given size: the dB lines
 * with their levels, labels and y positions, and the frequency lines with their x positions. The
 * fixture sets the component's bounds so that the plot inside it has exactly the size a test asks
 * for. byDb indexes the dB lines by value, so a test can look each one up. The processor's
 * analysers are made before the display is built. The last test releases them and builds a second
 * display, which must then show no curves but still show its dB grid.
 */
#include "controls/SpectrumComp.h"
#include "processor/HushwaveProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using DbLine = cmn::SpectrumComp::DbLine;

// A spectrum display of the product's processor in an editor that is never shown.
struct SpectrumGrid : ::testing::Test
{
    // The plot is the component less 3 px on every side.
    const cmn::SpectrumComp& plot (int plotWidth, int plotHeight)
    {
        // Six extra pixels in each direction leave exactly the requested plot inside the 3 px
        // inset. For example, a 600 x 300 plot needs a 606 x 306 component.
        spectrum.setBounds (0, 0, plotWidth + 6, plotHeight + 6);
        return spectrum;
    }

    HushwaveProcessor processor;
    // Members are built in declaration order, so this comma expression runs updateAnalysers before
    // spectrum is constructed. The bool only gives the call a place in that order.
    const bool analysersMade = (processor.updateAnalysers (false), true); // before the display reads them
    juce::Component editor;
    juce::Render3DManager manager { editor };
    // Declared last because it takes the manager and the processor by reference, so it is built
    // after them and destroyed before them.
    cmn::SpectrumComp spectrum { manager, processor };
};

// A duplicated dB value keeps only its last line, so comparing the map's size with the expected
// count also catches duplicates. The pointers point into lines, which must outlive the map.
std::map<double, const DbLine*> byDb (const std::vector<DbLine>& lines)
{
    std::map<double, const DbLine*> result;
    for (const auto& line : lines)
        result[line.dB] = &line;
    return result;
}

TEST_F (SpectrumGrid, PlotOf300PxGetsTenDbLinesAtTheirLevels)
{
    const auto lines = byDb (plot (600, 300).getDbLines());
    // Lines run from +12 to -96 dB in 12 dB steps, 108 dB in all. This gives ten lines, and each
    // one carries the level the display gives it.
    const std::map<double, int> expectedLevels { { 12, 0 }, { 0, 0 }, { -12, 3 }, { -24, 2 }, { -36, 3 },
        { -48, 1 }, { -60, 3 }, { -72, 2 }, { -84, 3 }, { -96, 0 } };
    ASSERT_EQ (lines.size(), expectedLevels.size());
    for (const auto& [dB, level] : expectedLevels)
    {
        ASSERT_EQ (lines.count (dB), 1u) << dB;
        EXPECT_EQ (lines.at (dB)->level, level) << dB;
        // Positive values get a "+" sign and the others do not: "+12", "0", "-12".
        EXPECT_EQ (lines.at (dB)->label, (dB > 0 ? "+" : "") + juce::String (static_cast<int> (dB))) << dB;
    }

    // The end lines lie on the plot's edges; 0 dB at 12/108 of the height.
    EXPECT_FLOAT_EQ (lines.at (12)->y, 3.0f);
    // y = 3 + height * (12 - dB) / 108. For 0 dB this is 3 + 300 * 12 / 108 = 36.333, and for -48
    // dB it is 3 + 300 * 60 / 108 = 169.667.
    EXPECT_NEAR (lines.at (0)->y, 36.333f, 1e-3f);
    EXPECT_NEAR (lines.at (-48)->y, 169.667f, 1e-3f);
    EXPECT_FLOAT_EQ (lines.at (-96)->y, 303.0f);
}

// Taller plots get evenly spaced finer lines; only exact even dB values carry a label
// (a 1.5 dB line must not borrow the label of the even number it rounds to).
TEST_F (SpectrumGrid, FinerLinesOnTallerPlotsAndOnlyEvenValuesLabelled)
{
    struct Case
    {
        int height;
        double step; // dB
    };
    for (const auto c : { Case { 450, 6.0 }, Case { 900, 3.0 }, Case { 1500, 1.5 } })
    {
        const auto lines = byDb (plot (600, c.height).getDbLines());
        // One line per step plus the end line. For example, 108 / 6 = 18 steps gives 19 lines, and
        // 108 / 1.5 = 72 steps gives 73 lines.
        const auto count = static_cast<size_t> (std::lround (108.0 / c.step)) + 1;
        ASSERT_EQ (lines.size(), count) << c.height;

        for (size_t k = 0; k < count; ++k)
        {
            // Multiples of 1.5 and 3 are exact in a double, so looking a line up by exact equality
            // finds the display's line.
            const auto dB = 12.0 - c.step * static_cast<double> (k);
            ASSERT_EQ (lines.count (dB), 1u) << c.height << " px: " << dB;
            // At 1.5 dB steps, -10.5 gets no label and -12 gets "-12". At 3 dB steps, -9 is odd,
            // so it gets no label either.
            const auto isEvenInteger = dB == std::floor (dB) && std::fmod (dB, 2.0) == 0.0;
            const auto expected = isEvenInteger ? (dB > 0 ? "+" : "") + juce::String (static_cast<int> (dB)) : juce::String();
            EXPECT_EQ (lines.at (dB)->label, expected) << c.height << " px: " << dB;
        }
    }
}

TEST_F (SpectrumGrid, PlotOf600PxGetsGridFrequenciesAndOneMidpointBetweenEachPair)
{
    const auto& lines = plot (600, 300).getFrequencyLines();
    // The first 11 lines are the level 0 grid frequencies, followed by the 10 level 1 midpoints.
    ASSERT_EQ (lines.size(), 21u);

    const float grid[] = { 20, 40, 80, 160, 320, 640, 1250, 2500, 5000, 10000, 20000 };
    const float midpoints[] = { 30, 60, 120, 240, 480, 945, 1875, 3750, 7500, 15000 };
    for (size_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ (lines[i].level, 0);
        EXPECT_EQ (lines[i].frequency, grid[i]);
        // x is logarithmic over 20 Hz to 20 kHz, a span of a factor of 1000. For 2500 Hz: 3 + 600
        // * ln(125) / ln(1000) = 3 + 600 * 0.699 = 422.4.
        EXPECT_NEAR (lines[i].x, 3.0f + 600.0f * std::log (grid[i] / 20.0f) / std::log (1000.0f), 1e-3f);
    }
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ (lines[11 + i].level, 1);
        EXPECT_EQ (lines[11 + i].frequency, midpoints[i]);
    }
    EXPECT_FLOAT_EQ (lines.front().x, 3.0f);
    // Index 10, the 20 kHz line, lies on the right edge, at 600 px plus the 3 px inset.
    EXPECT_FLOAT_EQ (lines[10].x, 603.0f);
}

TEST_F (SpectrumGrid, PlotUnderOnePixelGetsNoLines)
{
    for (const auto size : { juce::Point<int> (0, 300), juce::Point<int> (600, 0), juce::Point<int> (-3, 300),
             juce::Point<int> (600, -6) })
    {
        // Each case starts from a normal plot that has lines, so that an empty result comes from
        // the size under test.
        spectrum.setBounds (0, 0, 606, 306);
        // Component sizes come out from 0 to 6 px. For example, (-3, 300) gives a width of 3 and a
        // plot width of 0, and (600, -6) gives a height of 0.
        plot (size.x, size.y);
        EXPECT_TRUE (spectrum.getDbLines().empty()) << size.toString();
        EXPECT_TRUE (spectrum.getFrequencyLines().empty()) << size.toString();
    }
}

TEST_F (SpectrumGrid, CurvesAndGridsFollowTheAnalysers)
{
    EXPECT_TRUE (spectrum.showsInputCurve());
    EXPECT_TRUE (spectrum.showsOutputCurve());
    EXPECT_TRUE (spectrum.showsDbGrid());
    EXPECT_TRUE (spectrum.showsFrequencyGrid());

    processor.releaseAnalysers();
    // A second display on the same manager and processor, built after the release. The frequency
    // grid is not checked here.
    const cmn::SpectrumComp withoutAnalysers (manager, processor);
    EXPECT_FALSE (withoutAnalysers.showsInputCurve());
    EXPECT_FALSE (withoutAnalysers.showsOutputCurve());
    EXPECT_TRUE (withoutAnalysers.showsDbGrid());
}
} // namespace
