#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace cmn
{

/** A panel that slides in from the left or right edge of its parent (250 ms), with a title strip
    and one content component; the editor's main menu. While it is shown, a dismiss component
    dims the rest of the parent and swallows the presses there, closing the panel; Escape and a
    drag towards the edge close it as well.

    Add it to its parent, then showOrHide(true). The panel listens to the parent's resizes and to
    every mouse event on the desktop. Message thread only.
*/
class PluginSidePanel : public juce::Component,
                        private juce::ComponentListener,
                        private juce::ChangeListener
{
public:
    /** Width in pixels; content (may be null) is owned when deleteContent is set. */
    PluginSidePanel (juce::StringRef title, int width, bool positionOnLeft, juce::Component* content,
        bool deleteContent);
    ~PluginSidePanel() override;

    /** Called whenever the panel moves (also during the slide). */
    std::function<void()> onPanelMove;
    /** Called with the showing state once a slide has finished. */
    std::function<void (bool)> onPanelShowHide;

    /** Adds the content visibly below the title strip; nothing when it already is the content. */
    void setContent (juce::Component* newContent, bool deleteWhenNoLongerNeeded);
    /** Puts a component in the title strip (the dismiss button, when kept, lies over its right end). */
    void setTitleBarComponent (juce::Component* component, bool keepDismissButton, bool deleteWhenNoLongerNeeded);
    /** Creates or deletes the component that dims the parent while the panel is in it. */
    void setShowDismissComponent (bool show);
    /** Slides the panel in (true) or out; nothing without a parent. */
    void showOrHide (bool show);

    bool isPanelShowing() const noexcept { return showing; }
    juce::Component* getContent() const noexcept { return content.get(); }
    juce::Component* getTitleBarComponent() const noexcept { return titleBarComponent.get(); }
    juce::DrawableButton* getDismissButton() const noexcept { return dismissButton.get(); }
    juce::Component* getDismissComponent() const noexcept { return dismissComponent.get(); }

    /** The panel's bounds in a parent with the given local bounds, shown or hidden. */
    juce::Rectangle<int> calculateBoundsInParent (juce::Rectangle<int> parentBounds, bool shown) const;

    // Set directly by the owner before the panel is first shown.
    int shadowWidth = 15; // pixels
    int titleBarHeight = 30; // pixels
    bool animate = true;

    //== juce::Component =======================================================
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void moved() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The dimming, click-away area over the whole parent. */
    class DismissComponent : public juce::Component,
                             private juce::ComponentListener
    {
    public:
        explicit DismissComponent (PluginSidePanel& panel);
        ~DismissComponent() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        /** Covers the parent while any part of the panel lies inside it, else empty. */
        void updateBounds();

    private:
        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

        PluginSidePanel* sidePanel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissComponent)
    };

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void slideFinished();

    static constexpr int slideMs = 250;

    juce::Component* parent = nullptr;
    juce::OptionalScopedPointer<juce::Component> titleBarComponent;
    juce::OptionalScopedPointer<juce::Component> content;
    juce::Label titleLabel;
    std::unique_ptr<juce::DrawableButton> dismissButton;
    juce::Rectangle<int> shadowArea;
    bool onLeft;
    bool showing = false;
    int panelWidth;
    bool dragging = false;
    juce::Rectangle<int> startBounds;
    int amountMoved = 0;
    bool showDismissButton = true;
    bool showDismissComponent = true;
    std::unique_ptr<DismissComponent> dismissComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSidePanel)
};

} // namespace cmn
