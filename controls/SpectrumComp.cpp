/*
 * Draws the spectrum plot in two layers over the same area. render3D, on the render thread, fills
 * the background and draws the input and output curves through nanovg, taking new paths from the
 * processor only when hasNewAnalyserData reports some. paint, on the message thread, adds the
 * legends and the grid lines. resized sets the plot rectangle and rebuilds both grid-line lists,
 * splitting wide gaps recursively. advanceFrame only peeks at the analyser data, so it never
 * consumes what the render pass fetches.
 */
#include "controls/SpectrumComp.h"

#include "analysis/FftAnalyser.h"
#include "look/PluginLookAndFeel.h"
#include "processor/PluginProcessor.h"
#include "render/NanoVGGraphicsContext.h"
#include "render/nanovg/NanoVG.h"

#include <algorithm>
#include <cmath>

namespace cmn
{

namespace
{
constexpr double topDb = 12.0; // dB at the plot's top edge
constexpr double bottomDb = -96.0; // dB at the plot's bottom edge
constexpr float lowestFrequency = 20.0f; // Hz at the plot's left edge
constexpr float frequencyDecades = 1000.0f; // right edge / left edge
constexpr float maxDbLineGap = 40.0f; // px: wider gaps get a line in between
constexpr float maxFrequencyLineGap = 30.0f; // px
constexpr float subdivisionAlpha = 0.55f; // alpha factor per subdivision level
constexpr float frequencyLineAlpha = 0.3f;
constexpr float cornerRadius = 10.0f; // px, rounding of the spectrum paths

nanovg::Colour toEngineColour (juce::Colour c)
{
    return nanovg::rgba (c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}

// "+12", "0", "-48" for an exact even dB value; nothing otherwise, so that a fine subdivision
// (1.5 dB on very tall plots) is never labelled with a rounded neighbour's value.
juce::String dbLabel (double dB)
{
    // 13.5 fails the first test, 6 passes both ("+6"), and 3 is whole but odd, so it stays
    // unlabelled.
    if (dB != std::floor (dB) || std::fmod (dB, 2.0) != 0.0)
        return {};

    const auto value = static_cast<int> (dB);
    return value > 0 ? "+" + juce::String (value) : juce::String (value);
}
} // namespace

//==============================================================================
SpectrumComp::SpectrumComp (juce::Render3DManager& manager, PluginProcessor& p)
    : renderManager (manager),
      processor (p)
{
    inputCurve.lineColour = juce::Colour (0xff3e82a6);
    outputCurve.lineColour = juce::Colour (0xffffcc02);

    // Fills start as the line colour at half opacity.
    for (auto* curve : { &inputCurve, &outputCurve })
        curve->fillColour = curve->lineColour.withAlpha (0.5f);

    // The display flags are set only here. A curve needs the spectrum flag and an analyser on its
    // side; the dB grid needs any of the spectrum, RMS or peak flags.
    const auto flags = processor.getAnalyserFlags();
    const auto spectrum = (flags & FftAnalyser::spectrum) != 0;
    showInputCurve = spectrum && processor.hasAnalyser (true);
    showOutputCurve = spectrum && processor.hasAnalyser (false);
    showFrequencyGrid = spectrum;
    showDbGrid = (flags & (FftAnalyser::spectrum | FftAnalyser::rmsLevel | FftAnalyser::peakLevel)) != 0;

    // The render pass fills the whole area every frame, so the parents' painting may skip it.
    setOpaque (true);
    // Registered last, once the curves and flags are set, so no render pass can see them unset.
    renderManager.register3DRenderer (this);
}

SpectrumComp::~SpectrumComp()
{
    renderManager.unregister3DRenderer (this);
}

bool SpectrumComp::advanceFrame()
{
    // The render pass takes the data (hasNewAnalyserData); the clock only looks.
    return (showInputCurve || showOutputCurve) && processor.peekNewAnalyserData();
}

//==============================================================================
void SpectrumComp::setCurveColour (bool input, juce::Colour lineColour, juce::Colour fillColour)
{
    const juce::ScopedLock sl (renderLock);
    getCurve (input).lineColour = lineColour;
    getCurve (input).fillColour = fillColour;
    // The legends are painted in the line colours, so the message-thread layer is redrawn. Width
    // and fill mode reach only the render pass and need no repaint.
    repaint();
}

void SpectrumComp::setCurveLineWidth (bool input, float width)
{
    const juce::ScopedLock sl (renderLock);
    getCurve (input).lineWidth = width;
}

void SpectrumComp::setCurveFillMode (bool input, int fillMode)
{
    const juce::ScopedLock sl (renderLock);
    getCurve (input).fillMode = fillMode;
}

//==============================================================================
void SpectrumComp::resized()
{
    const juce::ScopedLock sl (renderLock);
    localArea = getLocalBounds();
    // Bounds of 200 x 100 give a plot of (3, 3, 194, 94).
    plotArea = localArea.reduced (plotMargin);
    rebuildDbLines();
    rebuildFrequencyLines();
}

float SpectrumComp::getDbY (double dB) const noexcept
{
    // Values at or below the bottom clamp to the bottom edge; values above topDb are not clamped
    // and land above the plot. With the plot at y 3 and height 94, 0 dB gives 3 + 94 * 12 / 108 =
    // 13.4.
    if (dB <= bottomDb)
        return static_cast<float> (plotArea.getBottom());

    return static_cast<float> (plotArea.getY() + plotArea.getHeight() * (topDb - dB) / (topDb - bottomDb));
}

float SpectrumComp::getFrequencyX (float frequency) const noexcept
{
    // Guards the logarithm against zero and negative input. 20 Hz maps to the left edge, 20 kHz to
    // the right, and 200 Hz to a third of the width; values between 0.01 and 20 Hz land left of
    // the plot.
    if (frequency <= 0.01f)
        return static_cast<float> (plotArea.getX());

    return static_cast<float> (plotArea.getX()) + static_cast<float> (plotArea.getWidth()) * std::log (frequency / lowestFrequency) / std::log (frequencyDecades);
}

void SpectrumComp::rebuildDbLines()
{
    dbLines.clear();

    if (plotArea.getWidth() < 1 || plotArea.getHeight() < 1)
        return;

    // The end lines bound the subdivision; the 0 dB line starts it.
    for (const auto dB : { topDb, bottomDb })
        dbLines.push_back ({ 0, dB, getDbY (dB), dbLabel (dB), 1.0f });

    // With the plot at y 3 and height 94, 0 dB sits 83.6 px above -96, so -48 is added (level 1,
    // alpha 0.55). -48 is still over 40 px from both 0 and -96, so -24 and -72 follow (level 2,
    // alpha 0.3025).
    addDbLine (0.0, 0, 1.0f);

    // Building needs the list in dB order. Afterwards the stable sort puts the level-0 lines first
    // and keeps dB order within each level, so paint draws the finer lines last.
    std::stable_sort (dbLines.begin(), dbLines.end(), [] (const auto& a, const auto& b) { return a.level < b.level; });
}

// Inserts a line at its dB place, then splits each gap to a neighbour wider than maxDbLineGap at
// the midpoint dB, one level deeper and with alpha times subdivisionAlpha, recursively. Returns
// the y of the last line inserted anywhere in the recursion, or this line's y when none was added.
float SpectrumComp::addDbLine (double dB, int level, float alpha)
{
    // A subdivision inserted above this line shifts it down, so its index is found again by its
    // exact dB value.
    const auto indexOf = [this] (double value) {
        const auto it = std::find_if (dbLines.begin(), dbLines.end(), [value] (const auto& l) { return l.dB == value; });
        return static_cast<size_t> (it - dbLines.begin());
    };

    // Ordered by dB, highest first.
    const auto insertAt = std::find_if (dbLines.begin(), dbLines.end(), [dB] (const auto& l) { return l.dB < dB; });
    const auto y = getDbY (dB);
    const auto inserted = dbLines.insert (insertAt, { level, dB, y, dbLabel (dB), alpha });
    auto index = static_cast<size_t> (inserted - dbLines.begin());
    auto position = y;

    if (index > 0 && y - dbLines[index - 1].y > maxDbLineGap)
    {
        position = addDbLine ((dbLines[index - 1].dB + dB) / 2.0, level + 1, alpha * subdivisionAlpha);
        index = indexOf (dB);
    }

    if (index + 1 < dbLines.size() && dbLines[index + 1].y - position > maxDbLineGap)
        position = addDbLine ((dB + dbLines[index + 1].dB) / 2.0, level + 1, alpha * subdivisionAlpha);

    return position;
}

void SpectrumComp::rebuildFrequencyLines()
{
    frequencyLines.clear();

    if (plotArea.getWidth() < 1 || plotArea.getHeight() < 1)
        return;

    // The processor's grid frequencies become the level-0 lines. With fewer than two of them
    // nothing is subdivided, and with none the list stays empty.
    const auto& grid = processor.gridFrequencies;

    for (const auto f : grid)
        frequencyLines.push_back ({ 0, f, getFrequencyX (f), frequencyLineAlpha });

    for (size_t i = 1; i < grid.size(); ++i)
        addFrequencyLines (grid[i - 1], grid[i], 1, frequencyLineAlpha * subdivisionAlpha);

    // As with the dB lines, level-0 lines come first, and the list is no longer in frequency
    // order.
    std::stable_sort (frequencyLines.begin(), frequencyLines.end(),
        [] (const auto& a, const auto& b) { return a.level < b.level; });
}

void SpectrumComp::addFrequencyLines (float lo, float hi, int level, float alpha)
{
    // The midpoint is arithmetic in Hz, so on the log axis it lies right of centre, and only the
    // narrower upper half is tested. On a 600 px plot, 100 to 1000 Hz puts 550 Hz 148 px from 100
    // Hz and 52 px from 1000 Hz, so both halves are split again.
    const auto mid = lo + (hi - lo) / 2.0f;
    frequencyLines.push_back ({ level, mid, getFrequencyX (mid), alpha });

    if (getFrequencyX (hi) - getFrequencyX (mid) > maxFrequencyLineGap)
    {
        addFrequencyLines (lo, mid, level + 1, alpha * subdivisionAlpha);
        addFrequencyLines (mid, hi, level + 1, alpha * subdivisionAlpha);
    }
}

//==============================================================================
void SpectrumComp::paint (juce::Graphics& g)
{
    auto* look = PluginLookAndFeel::getInstance();
    const auto plot = plotArea;

    // Without a look instance no legends are drawn. Output sits 20 px below Input, and jmax keeps
    // the boxes from going negative on small plots.
    if (showLegends && look != nullptr)
    {
        g.setFont (look->boldFont.withHeight (legendFontHeight));
        const auto legendArea = [&plot] (int top, int heightLess) {
            return juce::Rectangle<int> (plot.getX() + 8, plot.getY() + top, juce::jmax (0, plot.getWidth() - 16),
                juce::jmax (0, plot.getHeight() - heightLess));
        };

        if (showInputCurve)
        {
            g.setColour (inputCurve.lineColour);
            g.drawFittedText ("Input", legendArea (8, 16), juce::Justification::topRight, 1);
        }

        if (showOutputCurve)
        {
            g.setColour (outputCurve.lineColour);
            g.drawFittedText ("Output", legendArea (28, 56), juce::Justification::topRight, 1);
        }
    }

    if (showFrequencyGrid)
        for (const auto& line : frequencyLines)
        {
            g.setColour (frequencyLineColour.withMultipliedAlpha (line.alpha));
            g.fillRect (juce::Rectangle<float> (line.x, static_cast<float> (plot.getY()), frequencyLineWidth,
                static_cast<float> (plot.getHeight())));
        }

    if (showDbGrid)
        for (const auto& line : dbLines)
        {
            // dB lines use three quarters of their level's alpha.
            g.setColour (dbLineColour.withMultipliedAlpha (0.75f * line.alpha));
            g.fillRect (juce::Rectangle<float> (static_cast<float> (plot.getX()), line.y,
                static_cast<float> (plot.getWidth()), dbLineThickness));
        }
}

//==============================================================================
void SpectrumComp::render3D()
{
    auto* graphics = renderManager.getOpenGLContext().getNanoVGGraphicsContext();
    auto* engine = graphics != nullptr ? graphics->getNanoVGContext() : nullptr;

    // Without a vector context nothing is drawn, not even the background.
    if (engine == nullptr)
        return;

    const juce::ScopedLock sl (renderLock);

    // A frame that starts from the background colour already shows it here.
    const auto background = PluginLookAndFeel::getInstance()->backgroundColour;
    if (background != renderManager.getClearColour())
    {
        nanovg::beginPath (engine);
        nanovg::rect (engine, static_cast<float> (localArea.getX()), static_cast<float> (localArea.getY()),
            static_cast<float> (localArea.getWidth()), static_cast<float> (localArea.getHeight()));
        nanovg::fillColour (engine, toEngineColour (background));
        nanovg::fill (engine);
    }

    // The background is drawn even when no curve is shown.
    if (! showInputCurve && ! showOutputCurve)
        return;

    // Restore undoes the scissor set below, so it does not clip the other displays sharing the
    // frame.
    nanovg::save (engine);

    // Inside the plot less the widest line, which hides the closing edges of filled curves.
    const auto lineWidth = juce::jmax (inputCurve.lineWidth, outputCurve.lineWidth);
    // A 194 x 94 plot at (3, 3) with 2 px lines is clipped to (5, 5, 190, 90).
    const auto visible = plotArea.toFloat().reduced (juce::jmax (0.0f, lineWidth));
    nanovg::intersectScissor (engine, visible.getX(), visible.getY(), visible.getWidth(), visible.getHeight());

    // One call serves both curves, because it takes the new data. Without new data, the paths from
    // an earlier frame are drawn again.
    if (processor.hasNewAnalyserData())
    {
        if (showInputCurve)
            processor.getSpectrumPath (inputCurve.path, plotArea, true, cornerRadius);
        if (showOutputCurve)
            processor.getSpectrumPath (outputCurve.path, plotArea, false, cornerRadius);
    }

    if (showInputCurve)
        drawCurve (engine, inputCurve, plotArea.toFloat());
    if (showOutputCurve)
        drawCurve (engine, outputCurve, plotArea.toFloat());

    nanovg::restore (engine);
}

void SpectrumComp::drawCurve (nanovg::Context* engine, const Curve& curve, juce::Rectangle<float> area)
{
    if (curve.path.isEmpty() || (curve.lineColour.isTransparent() && curve.fillColour.isTransparent()))
        return;

    toNanoVGPath (engine, curve.path, area, curve.fillMode);

    if (curve.fillMode != lineOnly && ! curve.fillColour.isTransparent() && ! area.isEmpty())
    {
        // gradientFill is a bit, and the default mode 10 has it set (10 & 8 = 8), so curves get
        // the fading fill unless their mode is changed.
        if ((curve.fillMode & gradientFill) != 0)
            nanovg::fillPaint (engine, nanovg::linearGradient (engine, area.getCentreX(), area.getY(), area.getCentreX(), area.getBottom(), toEngineColour (curve.fillColour), toEngineColour (curve.fillColour.withAlpha (0.0f))));
        else
            nanovg::fillColour (engine, toEngineColour (curve.fillColour));

        nanovg::fill (engine);
    }

    // The stroke follows the same path as the fill, including the edges down to the plot bottom in
    // filled modes.
    if (curve.lineWidth > 0.0f && ! curve.lineColour.isTransparent())
    {
        nanovg::strokeColour (engine, toEngineColour (curve.lineColour));
        nanovg::strokeWidth (engine, curve.lineWidth);
        nanovg::pathWinding (engine, nanovg::solid);
        nanovg::stroke (engine);
    }
}

// In filled modes each open sub-path runs from the bottom of area up to its first point and from
// its last point back down. For example, move (10, 50), line (20, 30), line (30, 40) becomes (10,
// bottom), (10, 50), (20, 30), (30, 40), (30, bottom), closed. In line-only mode the points pass
// through unchanged.
void SpectrumComp::toNanoVGPath (nanovg::Context* engine, const juce::Path& path, juce::Rectangle<float> area,
    int fillMode)
{
    const auto filled = fillMode != lineOnly;
    const auto bottom = area.getBottom();
    auto open = false;
    auto lastX = 0.0f;
    auto solid = true;

    // A filled sub-path is closed down to the bottom of the plot.
    const auto closeToBottom = [&] {
        if (open && filled)
        {
            nanovg::lineTo (engine, lastX, bottom);
            nanovg::closePath (engine);
        }
        open = false;
    };

    nanovg::beginPath (engine);

    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                closeToBottom();
                if (filled)
                {
                    nanovg::moveTo (engine, it.x1, bottom);
                    nanovg::lineTo (engine, it.x1, it.y1);
                }
                else
                {
                    nanovg::moveTo (engine, it.x1, it.y1);
                }
                open = true;
                lastX = it.x1;
                break;

            case juce::Path::Iterator::lineTo:
                nanovg::lineTo (engine, it.x1, it.y1);
                lastX = it.x1;
                break;

            case juce::Path::Iterator::quadraticTo:
                nanovg::quadTo (engine, it.x1, it.y1, it.x2, it.y2);
                lastX = it.x2;
                break;

            case juce::Path::Iterator::cubicTo:
                nanovg::bezierTo (engine, it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                lastX = it.x3;
                break;

            // A sub-path the path closes itself is not extended to the bottom. Successive closed
            // sub-paths alternate solid and hole winding, starting with solid.
            case juce::Path::Iterator::closePath:
                nanovg::closePath (engine);
                nanovg::pathWinding (engine, solid ? nanovg::solid : nanovg::hole);
                solid = ! solid;
                open = false;
                break;

            default:
                break;
        }
    }

    // Closes the last sub-path when the path ends open.
    closeToBottom();
}

} // namespace cmn
