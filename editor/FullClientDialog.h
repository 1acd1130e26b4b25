#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{

/** The small cross button of an overlay's title strip (and of the promotion bar). Its owner sets
    the tooltip, the position and onClick. Message thread only.
*/
class DismissButton : public juce::Button
{
public:
    DismissButton();

    void clicked() override;
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Path cross; // in the unit square
    const float pressedAlpha = 0.6f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissButton)
};

/** A modal overlay over the whole of a parent component (as a rule the editor): dims the parent,
    draws a framed, draggable box with a title strip around one content component it owns, and
    closes only through a posted command, so a content may ask for the close from inside its own
    event handlers. Open one with show(); close it from its content with closeEnclosingDialog().

    Use it for every dialog inside the window; a dialog that must outlive the editor or stand
    beside it is a desktop window instead. Message thread only.
*/
class FullClientDialog : public juce::Component
{
public:
    struct Options
    {
        float backgroundAlpha = 0.25f; // above 0: the parent is dimmed (always by the same fill)
        bool showDismissButton = true;
        bool dismissOnClickOutside = true; // with the button: a click outside and Escape close
    };

    /** Shows the content (taking ownership) in a new overlay over the parent and makes it modal.
        A null content shows nothing and gives a null pointer; the pointer turns null once the
        overlay is deleted. Only the first overlay on a parent dims it.
    */
    static juce::Component::SafePointer<FullClientDialog> show (juce::Component* parent, const juce::String& title,
        juce::Component* content, bool showDismissButton = true,
        bool dismissOnClickOutside = true,
        float backgroundAlpha = 0.25f);

    /** Posts the close command to the first overlay above the component's parent; nothing when
        there is none.
    */
    static void closeEnclosingDialog (juce::Component* component);

    /** Ends every overlay over the parent at once and deletes their contents now; the overlays
        themselves go later with their modal callbacks. For a parent about to be deleted.
    */
    static void closeAllNow (juce::Component& parent);

    /** Paints a message content in bounds: the background, a "?" badge left of the text and the
        text fitted into at most maximumLines lines. Shared by the preset prompts and the update
        check's messages. Message thread (paint) only.
    */
    static void paintMessagePanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text,
        int maximumLines, float minimumHorizontalScale);

    /** Command that closes an overlay; always posted, never handled synchronously. */
    static constexpr int closeCommandId = 0x3e93fe4b;

    /** Used only by show(). */
    FullClientDialog (juce::Component* parent, const juce::String& title, juce::Component* content,
        const Options& options);
    ~FullClientDialog() override;

    juce::Component* getContent() const noexcept { return content; }
    DismissButton* getDismissButton() const noexcept { return dismissButton.get(); }
    const Options& getOptions() const noexcept { return options; }
    int getHeaderHeight() const noexcept { return headerHeight; }
    /** The outer frame: the content with a 20-pixel margin and the title strip above it. */
    juce::Rectangle<int> getFrameRect() const;

    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void parentSizeChanged() override;
    void handleCommandMessage (int commandId) override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void inputAttemptWhenModal() override;

    /** Owns the overlay: JUCE's modal manager deletes the callback, and with it the overlay,
        once the modal state has ended.
    */
    class Callback;

private:
    static constexpr int margin = 20; // pixels around the content, and its least top-left corner

    void placeContentAtLeastAtMargin();
    void centreContent();
    void placeDismissButton();
    void updateFramePath();
    void closeOrBringToFront();
    void renderShadow();

    juce::Component* parent = nullptr;
    juce::Component* content = nullptr; // owned; deleted by the destructor
    juce::Rectangle<int> frameRect;
    juce::Rectangle<int> lastBounds;
    std::unique_ptr<DismissButton> dismissButton;
    const Options options;
    int headerHeight = 22;
    juce::Path framePath;
    juce::Image shadowImage;
    bool dragging = false;
    juce::ComponentDragger dragger;
    juce::ComponentBoundsConstrainer constrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullClientDialog)
};

} // namespace cmn
