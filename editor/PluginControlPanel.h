#pragma once

#include "controls/ParamControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace cmn
{

class PluginEditor;

/** Base of a product's control panel: a picture-backed panel floating over the editor's main
    panel, sized from its picture and scale (the size never follows the editor), dragged by the
    user; the editor keeps its centre as fractions of the main panel. A product creates its
    controls in initialize() and offers a context menu in showPopupMenu(). Message thread only.
*/
class PluginControlPanel : public juce::Component,
                           private juce::Timer
{
public:
    PluginControlPanel (PluginEditor& editor, int backgroundImageId, float scale);
    ~PluginControlPanel() override;

    /** Called once by the editor right after the panel is made and before it is shown. */
    virtual bool initialize() = 0;
    /** A right-button press, or a touch press held still for longPressMs. */
    virtual void showPopupMenu() = 0;

    void mouseMove (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    /** Each control gets the smallest integer rectangle holding its strip's relative bounds
        scaled to the panel's size; a control without a strip gets an empty rectangle. */
    void resized() override;

    /** The controls in order of addition. */
    const std::vector<std::unique_ptr<ParamControlBase>>& getControls() const noexcept { return controls; }

    /** Bounds in a width x height panel of a control with relative bounds r: left and top
        rounded down, right and bottom rounded up. */
    static juce::Rectangle<int> boundsFor (juce::Rectangle<double> r, int width, int height);

    float getScale() const noexcept { return scale; }

    static constexpr int longPressMs = 750;
    static constexpr int longPressSlopPixels = 5; // movement that cancels a long press

protected:
    /** Takes ownership of the control, adds it as a visible child and returns it. */
    ParamControlBase* addControl (std::unique_ptr<ParamControlBase> control);

    PluginEditor& editor;

private:
    void timerCallback() override;
    static bool isTouchInput();

    juce::Point<int> centreAtPress; // screen coordinates
    juce::Image background;
    int pictureWidth = 0;
    int pictureHeight = 0;
    const float scale;
    std::vector<std::unique_ptr<ParamControlBase>> controls; // deleted last added first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginControlPanel)
};

} // namespace cmn
