/*
 * Places the spectrum component in the panel and keeps a left strip for dB labels and a bottom
 * strip for frequency labels, each only while the component shows that grid. paint draws the
 * labels itself around the component, using the component's bounds, plot area and dB lines and the
 * processor's grid frequencies. The setters pass curve settings straight to the component.
 */
#include "editor/SpectrumPanel.h"

#include "look/PluginLookAndFeel.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdio>

namespace cmn
{
namespace
{
const juce::Colour labelColour { 0xffc0c0c0 };
constexpr float labelFontHeight = 14.0f;
constexpr int labelHeight = 14;
constexpr int dbLabelWidth = 22;
constexpr int frequencyLabelWidth = 50;
constexpr float curveFillAlpha = 0.75f;

// "20 Hz" ... "640 Hz", then "1.2 kHz" (one decimal, an exact tie to even, as C formats it).
juce::String frequencyLabel (float frequency)
{
    char text[32];
    // For example, 1500 prints as "1.5 kHz" and 2000 as "2.0 kHz".
    if (frequency < 1000.0f)
        std::snprintf (text, sizeof (text), "%g Hz", static_cast<double> (frequency));
    else
        std::snprintf (text, sizeof (text), "%.1f kHz", static_cast<double> (frequency) / 1000.0);
    return text;
}
} // namespace

SpectrumPanel::SpectrumPanel (PluginEditor& owner)
    : PluginPanel (owner),
      spectrum (std::make_unique<SpectrumComp> (owner.getRender3DManager(), owner.getPluginProcessor()))
{
    addAndMakeVisible (*spectrum);
}

SpectrumPanel::~SpectrumPanel() = default;

void SpectrumPanel::setCurveColour (const juce::Colour& colour, bool input)
{
    // The arguments are reordered here: the component takes the input flag first and a separate
    // fill colour.
    spectrum->setCurveColour (input, colour, colour.withAlpha (curveFillAlpha));
}

void SpectrumPanel::setCurveLineWidth (bool input, float width)
{
    spectrum->setCurveLineWidth (input, width);
}

void SpectrumPanel::setCurveFillMode (int fillMode, bool input)
{
    spectrum->setCurveFillMode (input, fillMode);
}

void SpectrumPanel::resized()
{
    auto area = getLocalBounds();
    // With neither grid shown, the spectrum fills the whole panel.
    if (spectrum->showsDbGrid())
        area.removeFromLeft (dbLabelStripWidth);
    if (spectrum->showsFrequencyGrid())
        area.removeFromBottom (frequencyLabelStripHeight);
    spectrum->setBounds (area);
}

void SpectrumPanel::paint (juce::Graphics& g)
{
    auto& look = *PluginLookAndFeel::getInstance();
    g.fillAll (look.panelColour);
    g.setFont (look.font.withHeight (labelFontHeight));
    g.setColour (labelColour);

    const auto bounds = spectrum->getBounds();
    const auto plot = spectrum->getPlotArea();

    if (spectrum->showsDbGrid())
    {
        const auto lowest = bounds.getY() + plot.getY();
        // Without a frequency strip, the bottom label must fit inside the plot, so the largest
        // allowed top moves up by one label height.
        const auto highest = bounds.getY() + plot.getBottom() - (spectrum->showsFrequencyGrid() ? 0 : labelHeight);
        for (const auto& line : spectrum->getDbLines())
        {
            if (line.label.isEmpty())
                continue;
            // Each label is centred on its line: at line.y = 100 its top is 93 below
            // bounds.getY(). jmax keeps the clamp range valid when the plot is shorter than a
            // label.
            const auto top = juce::jlimit (lowest, juce::jmax (lowest, highest),
                bounds.getY() + juce::roundToInt (line.y - labelHeight / 2.0f));
            // The box is 22 px wide inside the 24 px strip and right-aligned, which leaves 2 px
            // before the plot.
            g.drawFittedText (line.label, { bounds.getX() - dbLabelStripWidth, top, dbLabelWidth, labelHeight },
                juce::Justification::centredRight, 1);
        }
    }

    if (spectrum->showsFrequencyGrid())
    {
        const auto& frequencies = editor.getPluginProcessor().gridFrequencies;
        // i + 1 < size leaves the last grid frequency unlabelled, and it does nothing on an empty
        // list.
        for (size_t i = 0; i + 1 < frequencies.size(); ++i)
        {
            const auto centre = static_cast<float> (bounds.getX()) + spectrum->getFrequencyX (frequencies[i]);
            // Each label is centred on its frequency's x but never starts left of the spectrum's
            // edge.
            const auto x = juce::jmax (bounds.getX(), juce::roundToInt (centre - frequencyLabelWidth / 2.0f));
            g.drawFittedText (frequencyLabel (frequencies[i]), { x, bounds.getBottom(), frequencyLabelWidth, labelHeight },
                juce::Justification::centred, 1);
        }

        g.setColour (labelColour.withAlpha (0.5f));
        g.drawHorizontalLine (bounds.getBottom(), static_cast<float> (bounds.getX()),
            static_cast<float> (bounds.getRight()));
    }
}

} // namespace cmn
