// Path building: the analyser's one-point-per-column curve and the corner rounding,
// checked against JUCE's own rounded-corner construction.
#include "analysis/FftAnalyser.h"
#include "analysis/RoundedPath.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
// The path maps fMin to fMax logarithmically across the rectangle's width and dbMin to dbMax from
// its bottom edge to its top.
constexpr float fMin = 20.0f, fMax = 20000.0f;
constexpr double dbMin = -96.0, dbMax = 12.0;
constexpr int allFlags = 7;

// One path element flattened into a plain record; numValues says how many of the six values mean
// anything for its type.
struct Element
{
    juce::Path::Iterator::PathElementType type;
    float v[6];
};

// Every element is copied, startNewSubPath and closePath included, so two paths compare equal only
// if their structure matches too.
std::vector<Element> elementsOf (const juce::Path& p)
{
    std::vector<Element> out;
    for (juce::Path::Iterator it (p); it.next();)
        out.push_back ({ it.elementType, { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 } });
    return out;
}

// Coordinates carried per element type: one point for a move or line, control and end point for a
// quadratic, two controls and an end for a cubic, none for a close.
int numValues (juce::Path::Iterator::PathElementType t)
{
    switch (t)
    {
        case juce::Path::Iterator::startNewSubPath:
        case juce::Path::Iterator::lineTo:
            return 2;
        case juce::Path::Iterator::quadraticTo:
            return 4;
        case juce::Path::Iterator::cubicTo:
            return 6;
        case juce::Path::Iterator::closePath:
            return 0;
    }
    return 0;
}

::testing::AssertionResult samePath (const juce::Path& a, const juce::Path& b, float tol = 1e-3f)
{
    // The first mismatch in count, type or value fails the comparison. The tolerance is absolute,
    // so a tol of 0 demands bit-identical coordinates.
    const auto ea = elementsOf (a), eb = elementsOf (b);
    if (ea.size() != eb.size())
        return ::testing::AssertionFailure() << "element counts " << ea.size() << " vs " << eb.size();

    for (size_t i = 0; i < ea.size(); ++i)
    {
        if (ea[i].type != eb[i].type)
            return ::testing::AssertionFailure() << "element " << i << " types differ";
        // Only the meaningful slots are compared, so leftover values in unused slots cannot fail a
        // match.
        for (int k = 0; k < numValues (ea[i].type); ++k)
            if (std::abs (ea[i].v[k] - eb[i].v[k]) > tol)
                return ::testing::AssertionFailure() << "element " << i << " value " << k << ": " << ea[i].v[k]
                                                     << " vs " << eb[i].v[k];
    }
    return ::testing::AssertionSuccess();
}

juce::Path zigzag()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 100.0f);
    p.lineTo (0.0f, 40.0f);
    p.lineTo (30.0f, 40.0f);
    p.lineTo (31.0f, 80.0f); // short first leg: the 0.5 limit applies
    p.lineTo (90.0f, 10.0f);
    p.lineTo (200.0f, 12.0f);
    return p;
}

// A closed path puts a corner where the closing segment meets the first point, which an open path
// never has.
juce::Path closedPolygon()
{
    juce::Path p;
    p.startNewSubPath (10.0f, 10.0f);
    p.lineTo (110.0f, 10.0f);
    p.lineTo (110.0f, 60.0f);
    p.lineTo (10.0f, 60.0f);
    p.closeSubPath();
    return p;
}

// Straight segments next to curves, and a second closed subpath, so the comparison covers corners
// beside curve segments and the switch to a new subpath.
juce::Path withCurvesAndTwoSubPaths()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (50.0f, 0.0f);
    p.lineTo (50.0f, 50.0f);
    p.quadraticTo (70.0f, 70.0f, 90.0f, 50.0f);
    p.lineTo (120.0f, 50.0f);
    p.lineTo (120.0f, 0.0f);
    p.cubicTo (130.0f, -10.0f, 140.0f, 10.0f, 150.0f, 0.0f);
    p.lineTo (160.0f, 30.0f);
    p.startNewSubPath (300.0f, 300.0f);
    p.lineTo (340.0f, 300.0f);
    p.lineTo (340.0f, 340.0f);
    p.closeSubPath();
    return p;
}

// Two hundred legs one unit apart in x, with y jumping by up to 40 each step, so nearly every leg
// is short and steep and larger radii are limited by leg length.
juce::Path randomWalk (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-40.0f, 40.0f);
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    float x = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        x += 1.0f;
        p.lineTo (x, d (rng));
    }
    return p;
}

// A radius of 60 is longer than most legs of every shape here, so at that size the limit, not the
// radius, sets every corner.
TEST (RoundedPath, MatchesJuceRoundedCorners)
{
    const juce::Path shapes[] = { zigzag(), closedPolygon(), withCurvesAndTwoSubPaths(), randomWalk (7u) };

    for (float radius : { 1.0f, 3.0f, 10.0f, 60.0f })
    {
        int index = 0;
        for (const auto& shape : shapes)
        {
            juce::Path ours (shape);
            cmn::createRoundedPath (ours, 16, radius);
            EXPECT_TRUE (samePath (ours, shape.createPathWithRoundedCorners (radius)))
                << "shape " << index << " radius " << radius;
            ++index;
        }
    }
}

// zigzag has six points and therefore four interior corners, each of which must become one
// quadraticTo.
TEST (RoundedPath, SmallRadiusStillRoundsUnlikeJuce)
{
    // JUCE returns the path unchanged at or below 0.01; this function has no such limit.
    juce::Path p = zigzag();
    cmn::createRoundedPath (p, 6, 0.005f);
    int curves = 0;
    for (auto& e : elementsOf (p))
        curves += e.type == juce::Path::Iterator::quadraticTo ? 1 : 0;
    EXPECT_EQ (curves, 4);
}

// An analyser with some steady broadband content, ready to draw.
class AnalyserPath : public ::testing::Test
{
protected:
    // A block of 30 seconds makes the stale time far longer than the test, so the analyser never
    // mixes in silence. With 3n samples, frames complete at n, 1.5n, 2n, 2.5n and 3n; the first is
    // dropped, so four reach the mean.
    void startWithNoise (double rate)
    {
        analyser = std::make_unique<cmn::FftAnalyser> (allFlags, rate);
        analyser->prepare ((int) rate * 30, rate);
        const int n = analyser->getFftSize();
        std::mt19937 rng (3u);
        std::uniform_real_distribution<float> d (-0.5f, 0.5f);
        juce::AudioBuffer<float> b (1, 3 * n);
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, d (rng));
        analyser->pushSamples (b, 0, 1);

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        // Both waits share one deadline. The first waits for any spectrum; the second waits until
        // less than a frame is queued, meaning the thread has taken every complete frame.
        while (! analyser->testAndClearNewData() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        while (analyser->getNumQueuedSamples() >= n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));

        // The last frame may still be on its way into the mean: let the thread finish it
        // and stop, so every path of a test sees the same spectrum.
        analyser->stopThread (10000);
    }

    juce::Path path (juce::Rectangle<float> r, float radius) const
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 5.0f, 5.0f); // whatever was there is replaced
        analyser->createPath (p, r, radius, fMin, fMax, dbMin, dbMax);
        return p;
    }

    std::unique_ptr<cmn::FftAnalyser> analyser;
};

// The two rates give the analyser's two frame lengths. With width 640 there are at most 641
// columns (0..640), plus the start point and the rise at the left edge, hence the width + 3 bound.
TEST_F (AnalyserPath, OnePointPerPixelColumnFromTheBottomLeft)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        startWithNoise (rate);
        const juce::Rectangle<float> r (12.0f, 30.0f, 640.0f, 200.0f);
        const auto e = elementsOf (path (r, 0.0f));

        ASSERT_GE (e.size(), 3u);
        EXPECT_EQ (e[0].type, juce::Path::Iterator::startNewSubPath);
        EXPECT_EQ (e[0].v[0], r.getX());
        EXPECT_EQ (e[0].v[1], r.getBottom());
        EXPECT_EQ (e[1].v[0], r.getX()) << "rises at the left edge";
        EXPECT_EQ (e[1].v[1], e[2].v[1]) << "to the first level";
        EXPECT_LE (e.size(), (size_t) r.getWidth() + 3) << "at most width + 3 points";

        float lastX = -1.0f;
        for (size_t i = 2; i < e.size(); ++i)
        {
            ASSERT_EQ (e[i].type, juce::Path::Iterator::lineTo);
            const float column = e[i].v[0] - r.getX();
            EXPECT_EQ (column, std::round (column)) << "whole pixel columns";
            EXPECT_GT (column, lastX) << "one point per column";
            EXPECT_LE (column, r.getWidth());
            EXPECT_LT (e[i].v[1], r.getBottom()) << "noise is above dbMin everywhere below Nyquist";
            lastX = column;
        }
        EXPECT_GE (lastX, r.getWidth() - 1.0f) << "reaches 20 kHz";
        EXPECT_GT (e.size(), (size_t) (r.getWidth() * 0.5f)) << "most columns are used";
    }
}

// With no width, only the start, the rise at the left edge and the first level point remain.
TEST_F (AnalyserPath, ZeroWidthGivesStartAndFirstTwoPoints)
{
    startWithNoise (48000.0);
    const auto e = elementsOf (path ({ 5.0f, 5.0f, 0.0f, 100.0f }, 0.0f));
    ASSERT_EQ (e.size(), 3u);
    EXPECT_EQ (e[0].type, juce::Path::Iterator::startNewSubPath);
    EXPECT_EQ (e[1].v[0], 5.0f);
    EXPECT_EQ (e[2].v[0], 5.0f);
}

// Below a radius of 1 the path must match the sharp one exactly, hence the zero tolerance.
TEST_F (AnalyserPath, RadiusBelowOneKeepsSharpCornersAndAboveRoundsLikeJuce)
{
    startWithNoise (48000.0);
    const juce::Rectangle<float> r (0.0f, 0.0f, 800.0f, 300.0f);
    const auto sharp = path (r, 0.0f);
    EXPECT_TRUE (samePath (path (r, 0.99f), sharp, 0.0f));
    EXPECT_TRUE (samePath (path (r, 10.0f), sharp.createPathWithRoundedCorners (10.0f)));
}

TEST_F (AnalyserPath, BinsAboveNyquistAreDrawnAtDbMin)
{
    // At 32 kHz Nyquist is 16 kHz, at column 1000·ln(800)/ln(1000) ≈ 967.7, rounded to 968.
    // Columns past 969 up to 1000 leave about 31 points, comfortably above the 20 required.
    const double rate = 32000.0;
    startWithNoise (rate);
    const juce::Rectangle<float> r (0.0f, 0.0f, 1000.0f, 300.0f);
    const float nyquistColumn = (float) juce::roundToInt (1000.0 * std::log (16000.0 / fMin) / std::log (fMax / fMin));
    int above = 0;

    for (auto& e : elementsOf (path (r, 0.0f)))
    {
        // The extra column skips the point that straddles Nyquist, which may still carry energy
        // from the last real bin.
        if (e.type == juce::Path::Iterator::lineTo && e.v[0] > nyquistColumn + 1.0f)
        {
            EXPECT_EQ (e.v[1], r.getBottom()) << "column " << e.v[0];
            ++above;
        }
    }
    EXPECT_GT (above, 20);
}
} // namespace
