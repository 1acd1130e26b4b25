#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
    PluginControlPanel(PluginEditor& editor, int backgroundImageId, float scale);
    ~PluginControlPanel() override;

    /** Called once by the editor right after the panel is made and before it is shown. */
    virtual bool initialize() = 0;
    /** A right-button press, or a touch press held still for longPressMs. */
    virtual void showPopupMenu() = 0;

    void mouseMove(const juce::MouseEvent&) override {}
    void mouseExit(const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    float getScale() const noexcept { return scale; }

    static constexpr int longPressMs = 750;
    static constexpr int longPressSlopPixels = 5; // movement that cancels a long press

protected:
    PluginEditor& editor;

private:
    void timerCallback() override;
    static bool isTouchInput();

    juce::Point<int> centreAtPress; // screen coordinates
    juce::Image background;
    int pictureWidth = 0;
    int pictureHeight = 0;
    const float scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginControlPanel)
};

} // namespace cmn
