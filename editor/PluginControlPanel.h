#pragma once

#include "controls/ParamControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace cmn
{

class PluginEditor;

/** Base of a product's control panel: a picture-backed panel floating over the editor's main
    panel that holds the parameter controls, each placed at fixed fractions of the panel's size
    (its strip's relativeBounds), so the whole panel scales with its background picture. The
    user drags it around; the editor keeps its centre in the processor. A right click, or a touch
    press held 750 ms, asks the product for a context menu. Message thread only.
*/
class PluginControlPanel : public juce::Component,
                           public juce::Timer
{
public:
    /** Size = background picture size × scale (rounded), fixed from here on. */
    PluginControlPanel(PluginEditor& editor, int backgroundImageId, float scale);
    ~PluginControlPanel() override;

    void mouseMove(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    /** Each control gets the smallest integer rectangle holding its relative bounds. */
    void resized() override;
    void timerCallback() override;

    /** Called once by PluginEditor::initialize before the panel is shown: creates the controls. */
    virtual void initialize() = 0;
    /** Right-button press, or a touch press held still for longPressMs. */
    virtual void showPopupMenu() = 0;

    /** The controls in order of addition. */
    const std::vector<std::unique_ptr<ParamControlBase>>& getControls() const noexcept { return controls; }

    /** Bounds of a control with relative bounds r in a panel of the given size: left and top
        rounded down, right and bottom rounded up. */
    static juce::Rectangle<int> boundsFor(juce::Rectangle<double> r, int width, int height);

    static constexpr int longPressMs = 750;
    static constexpr int longPressSlopPx = 5; // movement that cancels a long press

protected:
    /** Takes ownership of control and adds it as a visible child; returns it. */
    ParamControlBase* addControl(std::unique_ptr<ParamControlBase> control);

    PluginEditor& editor;

private:
    static bool isTouchSource();

    juce::Point<int> centreAtPress;
    juce::Image background;
    int pictureWidth = 0;
    int pictureHeight = 0;
    float scale = 1.0f;
    std::vector<std::unique_ptr<ParamControlBase>> controls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginControlPanel)
};

} // namespace cmn
