#pragma once

#include "controls/SpectrumComp.h"
#include "editor/PluginEditor.h"

#include <memory>

namespace cmn
{

/** The main panel of a product that shows spectra: the spectrum plot with its dB labels on the
    left and its frequency labels below. Message thread only.
*/
class SpectrumPanel : public PluginPanel
{
public:
    explicit SpectrumPanel (PluginEditor& editor);
    ~SpectrumPanel() override;

    /** The curve's line colour; its fill is the same colour at alpha 0.75. */
    void setCurveColour (const juce::Colour& colour, bool input);
    void setCurveLineWidth (bool input, float width);
    /** SpectrumComp::FillMode bits. */
    void setCurveFillMode (int fillMode, bool input);

    SpectrumComp& getSpectrum() noexcept { return *spectrum; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Widths of the label strips (pixels). */
    static constexpr int dbLabelStripWidth = 24;
    static constexpr int frequencyLabelStripHeight = 20;

private:
    std::unique_ptr<SpectrumComp> spectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumPanel)
};

} // namespace cmn
