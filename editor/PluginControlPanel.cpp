/*
 * Implements the floating, picture-backed control panel. Its size comes once from the background
 * picture times the scale. Controls a product adds are owned in order and placed from their
 * strips' relative bounds. Mouse handling turns drags into new positions that the editor stores,
 * and turns right clicks or touch long presses into the product's context menu.
 */
#include "editor/PluginControlPanel.h"

#include "editor/PluginEditor.h"
#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"

namespace cmn
{
namespace
{
// Pop-up menus opened by a long press stay until a short while after the release.
constexpr int dismissMenusAfterTouchMs = 250;
} // namespace

PluginControlPanel::PluginControlPanel (PluginEditor& owner, int backgroundImageId, float panelScale)
    : editor (owner),
      scale (panelScale)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    background = BinResManager::getImage (backgroundImageId);
    pictureWidth = background.getWidth();
    pictureHeight = background.getHeight();
    // A 2140 x 530 picture at scale 0.4 gives 856 x 212; without a picture the panel is 0 x 0.
    setSize (juce::roundToInt ((float) pictureWidth * scale), juce::roundToInt ((float) pictureHeight * scale));
}

PluginControlPanel::~PluginControlPanel()
{
    while (! controls.empty())
        controls.pop_back();

    background = {};
    // Stopped so that a pending long press can't call showPopupMenu on a panel being destroyed.
    stopTimer();
}

ParamControlBase* PluginControlPanel::addControl (std::unique_ptr<ParamControlBase> control)
{
    // Taken before the move, which empties control.
    auto* added = control.get();
    controls.push_back (std::move (control));
    addAndMakeVisible (added);
    return added;
}

bool PluginControlPanel::isTouchInput()
{
    // Decided once, at the first press, drag or release on any control panel.
    static const bool touch = juce::Desktop::getInstance().getMainMouseSource().isTouch();
    return touch;
}

void PluginControlPanel::mouseDown (const juce::MouseEvent& e)
{
    toFront (true);
    // The drag moves this centre by the pointer's offset, so the panel follows the pointer without
    // jumping to where it was grabbed.
    centreAtPress = localPointToGlobal (getLocalBounds().getCentre());

    if (isTouchInput())
        startTimer (longPressMs);
    else if (e.mods.isRightButtonDown())
        showPopupMenu();
}

void PluginControlPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (isTouchInput() && e.getDistanceFromDragStart() > longPressSlopPixels)
        stopTimer();

    if (e.mods.isRightButtonDown())
        return;

    editor.moveControlPanelTo (centreAtPress + e.getOffsetFromDragStart());
}

void PluginControlPanel::mouseUp (const juce::MouseEvent&)
{
    if (! isTouchInput())
        return;

    stopTimer();
    juce::Timer::callAfterDelay (dismissMenusAfterTouchMs, [] { juce::PopupMenu::dismissAllActiveMenus(); });
}

void PluginControlPanel::timerCallback()
{
    stopTimer();
    showPopupMenu();
}

void PluginControlPanel::paint (juce::Graphics& g)
{
    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
    else
        g.fillAll (PluginLookAndFeel::getInstance()->frameColour);
}

juce::Rectangle<int> PluginControlPanel::boundsFor (juce::Rectangle<double> r, int width, int height)
{
    // With r (0.1, 0.2, 0.25, 0.5) in an 856 x 212 panel, the exact bounds 85.6, 42.4, 214 x 106
    // become (85, 42, 215, 107).
    return juce::Rectangle<double> (r.getX() * width, r.getY() * height, r.getWidth() * width, r.getHeight() * height)
        .getSmallestIntegerContainer();
}

void PluginControlPanel::resized()
{
    for (auto& control : controls)
    {
        const auto* strip = control->getImageStrip();
        control->setBounds (strip != nullptr ? boundsFor (strip->relativeBounds, getWidth(), getHeight())
                                             : juce::Rectangle<int>());
    }
}

} // namespace cmn
