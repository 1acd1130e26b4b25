#pragma once

#include "controls/LevelFader.h"

namespace cmn
{

/** A level fader with a coloured label at its left ("INP", "OUT"), over a bar-coloured ground.
    Message thread, except render3D (render thread).
*/
class VUMeter : public LevelFader
{
public:
    /** popupParent: where the slider's value pop-up appears (the editor); null puts it on the
        desktop. It must outlive the meter.
    */
    VUMeter (juce::Render3DManager& renderManager, const juce::String& label, juce::Colour colour,
        juce::Component* popupParent = nullptr);

    /** Unregisters first: the render thread may draw this meter until that returns. */
    ~VUMeter() override;

    /** Cuts the label strip (the label's bold width × 1.25) off the left of area and returns the
        box the label is drawn in: the strip less 2 px on each side.
    */
    juce::Rectangle<int> getLabelArea (juce::Rectangle<int>& area) const;

    const juce::String& getLabel() const noexcept { return label; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void render3D() override;

private:
    const juce::String label;
    const juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};

} // namespace cmn
