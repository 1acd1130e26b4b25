/*
 * A level meter with a text label on its left. A strip 1.25 times the label's width in the bold
 * font is cut from the left of the bounds, and the rest holds the volume slider and the rendered
 * bars. The render pass fills getFillArea with the look's bar colour before the meter is drawn.
 */
#include "controls/VUMeter.h"

#include "look/PluginLookAndFeel.h"

namespace cmn
{

namespace
{
constexpr int popupHoverTimeoutMs = 2000;
constexpr float labelWidthFactor = 1.25f;
constexpr int labelInset = 2; // px on each side of the label box
} // namespace

VUMeter::VUMeter (juce::Render3DManager& manager, const juce::String& labelText, juce::Colour labelColour,
    juce::Component* popupParent)
    : LevelFader (manager),
      label (labelText),
      colour (labelColour)
{
    // Shows the value pop-up while dragging and on hover, hiding it 2000 ms after the hover.
    volumeSlider->setPopupDisplayEnabled (true, true, popupParent, popupHoverTimeoutMs);
}

VUMeter::~VUMeter()
{
    // Unregistered here, before the members go, so the render thread stops calling render3D first.
    renderManager.unregister3DRenderer (this);
}

juce::Rectangle<int> VUMeter::getLabelArea (juce::Rectangle<int>& area) const
{
    const auto& font = PluginLookAndFeel::getInstance()->boldFont;
    // A 40 px label gives a 50 px strip and a 46 px box starting 2 px in.
    const auto labelWidth = juce::roundToInt (font.getStringWidthFloat (label) * labelWidthFactor);
    const auto cut = juce::jmin (area.getWidth(), labelWidth);
    const auto strip = area.removeFromLeft (cut);
    return { strip.getX() + labelInset, strip.getY(), juce::jmax (cut - 2 * labelInset, 0),
        juce::jmax (strip.getHeight(), 0) };
}

void VUMeter::paint (juce::Graphics& g)
{
    if (label.isEmpty() || colour.isTransparent())
        return;

    auto area = getLocalBounds();
    g.setFont (PluginLookAndFeel::getInstance()->boldFont);
    g.setColour (colour);
    g.drawText (label, getLabelArea (area), juce::Justification::centredRight, true);
}

void VUMeter::resized()
{
    auto area = getLocalBounds();
    // Called only for the cut it makes in area.
    getLabelArea (area);
    volumeSlider->setBounds (area);
    setRenderGeometry (getLocalBounds().toFloat(), getBarsArea (area));
}

void VUMeter::render3D()
{
    auto* context = getRenderContext();

    if (context == nullptr)
        return;

    juce::Graphics g (*context);
    g.setColour (PluginLookAndFeel::getInstance()->barColour);
    g.fillRect (getFillArea());
    renderMeter (g);
}

} // namespace cmn
