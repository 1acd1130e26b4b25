#pragma once

#include "render/Render3DManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace nanovg
{
struct Context;
}

namespace cmn
{

class PluginProcessor;

/** The plot of the live input and output spectra over a dB and frequency grid.

    The background and the two curves are drawn on the render thread through the vector engine
    (one frame shared with the other displays of its render manager); the grid lines and the
    legends are painted by JUCE on the message thread over that frame. The spectra come from the
    processor's analysers as paths, fetched only in frames after an analyser published new data.

    Construction, layout, painting and the curve setters: message thread. render3D: render thread.
    The processor and the render manager must outlive the display.
*/
class SpectrumComp : public juce::Component,
                     public juce::Renderer3D
{
public:
    /** A horizontal grid line. level: 0 for the main lines, deeper for finer subdivisions. */
    struct DbLine
    {
        int level = 0;
        double dB = 0.0;
        float y = 0.0f; // component coordinates
        juce::String label; // empty unless dB is an exact even number ("+12", "0", "-48")
        float alpha = 1.0f;
    };

    /** A vertical grid line. */
    struct FrequencyLine
    {
        int level = 0;
        float frequency = 0.0f; // Hz
        float x = 0.0f; // component coordinates
        float alpha = 1.0f;
    };

    /** Fill modes of a curve: 0 draws the line only; any other value closes the curve down to
        the bottom of the plot and fills it; with gradientFill that fill fades from fillColour at
        the top of the plot to transparent at its bottom.
    */
    enum FillMode
    {
        lineOnly = 0,
        gradientFill = 8,
        defaultFillMode = 10
    };

    struct Curve
    {
        juce::Path path; // plot coordinates (component coordinates)
        juce::Colour lineColour;
        juce::Colour fillColour;
        float lineWidth = 2.0f; // px
        int fillMode = defaultFillMode;
    };

    /** Registers with the render manager and reads the processor's analyser flags once. */
    SpectrumComp (juce::Render3DManager& renderManager, PluginProcessor& processor);

    /** Unregisters first: when that returns the render thread no longer draws this display. */
    ~SpectrumComp() override;

    //== Curves (message thread) ===============================================
    void setCurveColour (bool input, juce::Colour lineColour, juce::Colour fillColour);
    void setCurveLineWidth (bool input, float width);
    void setCurveFillMode (bool input, int fillMode);

    //== Grid (message thread) =================================================
    const std::vector<DbLine>& getDbLines() const noexcept { return dbLines; }
    const std::vector<FrequencyLine>& getFrequencyLines() const noexcept { return frequencyLines; }
    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }

    /** x of a frequency (Hz) in component coordinates: 20 Hz at the plot's left edge, 20 kHz at
        its right edge, on a logarithmic axis.
    */
    float getFrequencyX (float frequency) const noexcept;

    bool showsDbGrid() const noexcept { return showDbGrid; }
    bool showsFrequencyGrid() const noexcept { return showFrequencyGrid; }
    bool showsInputCurve() const noexcept { return showInputCurve; }
    bool showsOutputCurve() const noexcept { return showOutputCurve; }

    /** Space kept around the plot, px. */
    static constexpr int plotMargin = 3;

    //== juce::Component =======================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    //== juce::Renderer3D (render thread) ======================================
    void initialise3D() override {}
    void render3D() override;
    void release3D() override {}
    /** Message thread: true while an analyser has data the curves do not show yet. */
    bool advanceFrame() override;

private:
    float getDbY (double dB) const noexcept;
    void rebuildDbLines();
    void rebuildFrequencyLines();
    float addDbLine (double dB, int level, float alpha);
    void addFrequencyLines (float lo, float hi, int level, float alpha);
    Curve& getCurve (bool input) noexcept { return input ? inputCurve : outputCurve; }

    static void drawCurve (nanovg::Context* engine, const Curve& curve, juce::Rectangle<float> area);
    static void toNanoVGPath (nanovg::Context* engine, const juce::Path& path,
        juce::Rectangle<float> area, int fillMode);

    juce::Render3DManager& renderManager;
    PluginProcessor& processor;

    bool showLegends = true;
    float legendFontHeight = 20.0f; // px
    bool showDbGrid = false;
    bool showFrequencyGrid = false;
    bool showInputCurve = false;
    bool showOutputCurve = false;

    // Message thread only: built by resized(), read by paint() and the panel around the plot.
    std::vector<DbLine> dbLines;
    std::vector<FrequencyLine> frequencyLines;

    // Held by the render pass for its whole length and by everything on the message thread that
    // changes what the pass reads (layout, curve settings), so a pass never sees half a change.
    juce::CriticalSection renderLock;
    juce::Rectangle<int> plotArea; // local bounds less plotMargin on every side
    juce::Rectangle<int> localArea; // the local bounds, as the render pass may read them

    juce::Colour dbLineColour { 0xffc0c0c0 };
    float dbLineThickness = 1.0f; // px
    juce::Colour frequencyLineColour { 0xffc0c0c0 };
    float frequencyLineWidth = 1.0f; // px

    Curve inputCurve;
    Curve outputCurve;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComp)
};

} // namespace cmn
