/*
 * Builds modal overlays drawn inside a parent component, and the cross button of their title
 * strips. show() wraps a new FullClientDialog in a modal-manager Callback that owns it. The dialog
 * adds itself to the parent, centres the content it owns, and keeps the dismiss button, frame path
 * and cached shadow in step whenever its own bounds or the content's bounds change. Outside
 * clicks, Escape and the dismiss button all lead to a posted close command, which
 * handleCommandMessage turns into the end of the modal state; the manager then deletes the
 * callback, and with it the overlay and its content. closeAllNow instead deletes the contents at
 * once.
 */
#include "editor/FullClientDialog.h"

#include "editor/PluginEditor.h"
#include "look/PluginLookAndFeel.h"

namespace cmn
{
namespace
{
// Width of each diagonal of the cross in the unit square it is built in; the filled path is scaled
// to the button when painted.
constexpr float crossThickness = 0.15f; // of the unit square
// Dismiss button width in header heights: a 22 px header gives round (39.6) = 40 px.
constexpr float buttonWidthPerHeader = 1.8f;
// Title strip height in bold-font heights: a 16 px font gives round (22.4) = 22 px.
constexpr float headerPerFontHeight = 1.4f;
constexpr float borderAroundContent = 4.5f; // the frame path's distance from content and title strip
constexpr float frameCornerSize = 9.0f;
constexpr float frameStrokeWidth = 2.0f;
// The dim is this fixed alpha; Options::backgroundAlpha only decides whether it is drawn at all
// (see paint).
constexpr float dimmingAlpha = 0.25f;
const juce::Colour dimmingColour { 0xff808080 };
// Any on-screen amount larger than a component keeps it entirely inside its parent.
constexpr int wholeComponentOnScreen = 0x10000;

// Dereferenced without a null check, so the look-and-feel instance must exist whenever an overlay
// or button is built or painted.
PluginLookAndFeel& look()
{
    return *PluginLookAndFeel::getInstance();
}
} // namespace

//==============================================================================
DismissButton::DismissButton()
    : juce::Button ("dismiss_btn")
{
    // Each diagonal is stroked into an outline and added to cross, so the cross is a filled shape
    // that scales with the fill transform in paintButton.
    const juce::PathStrokeType stroke (crossThickness);
    juce::Path line, segment;
    segment.startNewSubPath (0.0f, 0.0f);
    segment.lineTo (1.0f, 1.0f);
    stroke.createStrokedPath (line, segment);
    cross.addPath (line);

    // Cleared so the second stroke holds only the other diagonal.
    segment.clear();
    segment.startNewSubPath (1.0f, 0.0f);
    segment.lineTo (0.0f, 1.0f);
    stroke.createStrokedPath (line, segment);
    cross.addPath (line);
}

// Drops the hover or pressed state right after a click and repaints, so the next paint uses the
// plain frame colour and dim text.
void DismissButton::clicked()
{
    setState (juce::Button::buttonNormal);
    repaint();
}

void DismissButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    auto& lf = look();
    g.fillAll (isMouseOverButton ? lf.frameOverColour : lf.frameColour);

    auto colour = isMouseOverButton ? lf.textColour : lf.dimTextColour;
    // Pressed or disabled: the chosen text colour at pressedAlpha (60 %).
    if (isButtonDown || ! isEnabled())
        colour = colour.withAlpha (pressedAlpha);

    // The cross sits in the middle 40 % of a square of the button's height, centred horizontally.
    const float h = juce::jmax (0.0f, (float) getHeight());
    // Example: a 40 x 22 button gives inset 6.6 and squareX 9, so the cross fits the 8.8 px square
    // at (15.6, 6.6).
    const float inset = 0.3f * h;
    const float squareX = ((float) getWidth() - h) * 0.5f;
    const juce::Rectangle<float> area (squareX + inset, inset, h - 2.0f * inset, h - 2.0f * inset);

    g.setColour (colour);
    // Proportions are kept, so the unit-square cross stays square inside area.
    g.fillPath (cross, cross.getTransformToScaleToFit (area, true));
}

//==============================================================================
class FullClientDialog::Callback : public juce::ModalComponentManager::Callback
{
public:
    // The dialog is a member, so it is built with the callback and deleted with it.
    Callback (juce::Component* parent, const juce::String& title, juce::Component* content, const Options& options)
        : dialog (parent, title, content, options)
    {
    }

    // Nothing to do here: the overlay goes when the manager deletes this callback, and with it the
    // dialog member.
    void modalStateFinished (int) override {}

    FullClientDialog dialog;
};

juce::Component::SafePointer<FullClientDialog> FullClientDialog::show (juce::Component* parent,
    const juce::String& title,
    juce::Component* content,
    bool showDismissButton,
    bool dismissOnClickOutside,
    float backgroundAlpha)
{
    // A null parent asserts in debug builds; with either pointer null nothing is created and an
    // empty pointer is returned.
    jassert (parent != nullptr);
    if (content == nullptr || parent == nullptr)
        return {};

    Options options;
    options.showDismissButton = showDismissButton;
    options.dismissOnClickOutside = dismissOnClickOutside;
    options.backgroundAlpha = backgroundAlpha;

    // A second overlay over the same parent does not darken it further.
    for (auto* child : parent->getChildren())
        if (dynamic_cast<FullClientDialog*> (child) != nullptr)
            options.backgroundAlpha = 0.0f;

    auto* callback = new Callback (parent, title, content, options); // owned by the modal manager below
    auto& dialog = callback->dialog;

    content->setVisible (true);
    dialog.setVisible (true);
    content->grabKeyboardFocus();
    dialog.setBounds (parent->getLocalBounds());
    // The last argument is deleteWhenDismissed = false: the overlay itself is not deleted on
    // dismissal, only through the callback that owns it.
    dialog.enterModalState (true, callback, false);

    // The SafePointer turns null once the callback, and so the dialog, is deleted.
    return &dialog;
}

void FullClientDialog::closeAllNow (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* dialog = dynamic_cast<FullClientDialog*> (child))
        {
            // Ending the modal state leaves the overlay's deletion to the manager; until then it
            // is hidden and holds no content, so its paint and resized return early.
            dialog->exitModalState (0);
            dialog->setVisible (false);
            // The content may use what the parent's owner is about to delete (the audio settings use
            // the device manager): it goes now, the empty overlay later with its modal callback.
            std::unique_ptr<juce::Component> ownedContent (dialog->content);
            dialog->content = nullptr;
        }
    }
}

// Looks up the nearest enclosing overlay and posts the close, so a content's own click handler can
// ask for it and return before anything is deleted.
void FullClientDialog::closeEnclosingDialog (juce::Component* component)
{
    if (component == nullptr)
        return;

    if (auto* dialog = component->findParentComponentOfClass<FullClientDialog>())
        dialog->postCommandMessage (closeCommandId);
}

FullClientDialog::FullClientDialog (juce::Component* parentComponent, const juce::String& title,
    juce::Component* contentComponent, const Options& dialogOptions)
    : juce::Component (title),
      parent (parentComponent),
      content (contentComponent),
      options (dialogOptions)
{
    setOpaque (false);
    constrainer.setMinimumOnscreenAmounts (wholeComponentOnScreen, wholeComponentOnScreen, wholeComponentOnScreen,
        wholeComponentOnScreen);

    headerHeight = juce::roundToInt (look().boldFont.getHeight() * headerPerFontHeight);

    // The parent must be non-null here; show() checks it.
    parent->addChildComponent (this);

    if (options.showDismissButton)
    {
        dismissButton = std::make_unique<DismissButton>();
        dismissButton->setTooltip ("Dismiss");
        dismissButton->setWantsKeyboardFocus (false);
        // Posted rather than closing at once, so the button's own click handling ends before the
        // overlay is torn down.
        dismissButton->onClick = [this] {
            postCommandMessage (closeCommandId);
        };
        addAndMakeVisible (dismissButton.get());
    }

    // The content becomes the overlay's child: its bounds are in overlay coordinates, and each
    // move or resize of it reaches childBoundsChanged.
    addAndMakeVisible (content);
    // Covers the whole parent in its own coordinates, so any click over the parent lands on the
    // overlay or its children.
    setBounds (0, 0, parent->getWidth(), parent->getHeight());
    centreContent();

    // Keeps the overlay in front of the parent's other children that are not always on top.
    setAlwaysOnTop (true);
    setVisible (true);
    content->grabKeyboardFocus();
    content->repaint();
}

FullClientDialog::~FullClientDialog()
{
    // Focus is released and the overlay detached before the button and the content are deleted.
    giveAwayKeyboardFocus();
    setVisible (false);

    if (auto* p = getParentComponent())
        p->removeChildComponent (this);

    dismissButton.reset();
    // content is nulled before the unique_ptr deletes it at the end of scope, so
    // childBoundsChanged and paint, if reached meanwhile, see no content.
    std::unique_ptr<juce::Component> ownedContent (content);
    content = nullptr;
}

juce::Rectangle<int> FullClientDialog::getFrameRect() const
{
    if (content == nullptr)
        return {};

    // Example: content at (100, 80) sized 200 x 120 with a 22 px header gives the frame (80, 38,
    // 240, 182).
    const auto c = content->getBounds();
    return { c.getX() - margin, c.getY() - margin - headerHeight, c.getWidth() + 2 * margin,
        c.getHeight() + headerHeight + 2 * margin };
}

void FullClientDialog::centreContent()
{
    // Centring first and then clamping pins a content wider or taller than the overlay at (20, 20)
    // instead of a negative position.
    content->setCentrePosition (getLocalBounds().getCentre());
    placeContentAtLeastAtMargin();
}

void FullClientDialog::placeContentAtLeastAtMargin()
{
    const auto c = content->getBounds();
    // Only the top-left is bounded; the right and bottom edges may still run past the overlay.
    const juce::Point<int> topLeft (juce::jmax (margin, c.getX()), juce::jmax (margin, c.getY()));

    if (topLeft != c.getPosition())
        content->setTopLeftPosition (topLeft); // comes back through childBoundsChanged
}

void FullClientDialog::placeDismissButton()
{
    if (dismissButton == nullptr)
        return;

    const auto c = content->getBounds();
    // The button sits in the title strip at the content's right edge and is b wide even over a
    // narrower content, which then starts it at the content's left edge, overhanging to the right.
    const int b = juce::roundToInt ((float) headerHeight * buttonWidthPerHeader);
    const int h = juce::jmin (headerHeight, c.getHeight() + headerHeight);
    dismissButton->setBounds (c.getRight() - juce::jmin (c.getWidth(), b), c.getY() - headerHeight, b, h);
}

void FullClientDialog::updateFramePath()
{
    const auto frame = getFrameRect();
    // Only a size change drops the cached shadow; a move reuses it, as it is drawn at frameRect's
    // position.
    if (frame.getWidth() != frameRect.getWidth() || frame.getHeight() != frameRect.getHeight())
        shadowImage = {}; // rendered again at the new size by the next paint
    frameRect = frame;

    const auto c = content->getBounds().toFloat();
    const auto h = (float) headerHeight;
    framePath.clear();
    // Widths are clamped at zero so an empty content still gives a valid rounded rectangle.
    framePath.addRoundedRectangle (c.getX() - borderAroundContent, c.getY() - h - borderAroundContent,
        juce::jmax (0.0f, c.getWidth() + 2.0f * borderAroundContent),
        juce::jmax (0.0f, c.getHeight() + h + 2.0f * borderAroundContent),
        frameCornerSize);
    repaint();
}

void FullClientDialog::resized()
{
    if (content == nullptr)
        return;

    // Recentres only when the overlay's own bounds really changed, so a repeated resized call does
    // not undo a drag of the content.
    if (getLocalBounds() != lastBounds)
    {
        lastBounds = getLocalBounds();
        centreContent();
    }

    placeDismissButton();
    updateFramePath();
}

void FullClientDialog::childBoundsChanged (juce::Component* child)
{
    if (child != content || content == nullptr)
        return;

    // A drag or a resize by the content lands here; if the clamp moves the content, this runs once
    // more with bounds that then pass unchanged.
    placeContentAtLeastAtMargin();
    placeDismissButton();
    updateFramePath();
}

void FullClientDialog::parentSizeChanged()
{
    // The new bounds reach resized, which recentres the content when they differ.
    if (auto* p = getParentComponent())
        setBounds (0, 0, p->getWidth(), p->getHeight());
}

void FullClientDialog::renderShadow()
{
    // The image has the frame's size, at least 1 x 1; the box is inset 10 px for the 10 px shadow
    // radius, so a 240 x 182 frame gives a 220 x 162 box.
    shadowImage = juce::Image (juce::Image::ARGB, juce::jmax (1, frameRect.getWidth()),
        juce::jmax (1, frameRect.getHeight()), true);
    juce::Graphics g (shadowImage);
    juce::Path box;
    box.addRoundedRectangle (10.0f, 10.0f, (float) frameRect.getWidth() - 20.0f, (float) frameRect.getHeight() - 20.0f,
        12.0f);
    juce::DropShadow (juce::Colours::black.withAlpha (0.5f), 10, { 0, 2 }).drawForPath (g, box);
}

void FullClientDialog::paint (juce::Graphics& g)
{
    if (content == nullptr)
        return;

    auto& lf = look();

    if (options.backgroundAlpha > 0.0f)
        g.fillAll (dimmingColour.withAlpha (dimmingAlpha));

    // Rendered lazily after updateFramePath has dropped it for a new size.
    if (shadowImage.isNull())
        renderShadow();
    g.drawImageAt (shadowImage, frameRect.getX(), frameRect.getY());

    g.setColour (lf.panelColour);
    g.fillPath (framePath);

    // The title strip spans the content's width above it, ending where the dismiss button starts.
    const auto c = content->getBounds();
    int stripRight = c.getRight();
    if (dismissButton != nullptr)
        stripRight = dismissButton->getX();
    const juce::Rectangle<int> strip (c.getX(), c.getY() - headerHeight, juce::jmax (0, stripRight - c.getX()),
        headerHeight);
    g.setColour (lf.textColour);
    g.setFont (lf.font);
    g.drawFittedText (getName(), strip, juce::Justification::centred, 1);

    // Stroked last so the outline lies over the panel fill.
    g.setColour (lf.outlineColour);
    g.strokePath (framePath, juce::PathStrokeType (frameStrokeWidth));
}

void FullClientDialog::closeOrBringToFront()
{
    // Closing on an outside click needs both options; otherwise the modal components are brought
    // to the front instead.
    if (options.showDismissButton && options.dismissOnClickOutside)
        postCommandMessage (closeCommandId);
    else
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront (true);
}

void FullClientDialog::mouseDown (const juce::MouseEvent& e)
{
    // A press in the frame, title strip and margin included, drags the content; the overlay itself
    // stays over the whole parent.
    if (content != nullptr && getFrameRect().contains (e.getPosition()))
    {
        dragger.startDraggingComponent (content, e.getEventRelativeTo (content));
        dragging = true;
        return;
    }

    closeOrBringToFront();
}

void FullClientDialog::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging && content != nullptr)
        dragger.dragComponent (content, e.getEventRelativeTo (content), &constrainer);
}

void FullClientDialog::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void FullClientDialog::mouseExit (const juce::MouseEvent&)
{
    // Leaving the overlay ends the drag too, so later drag events without a new press do nothing.
    dragging = false;
}

bool FullClientDialog::keyPressed (const juce::KeyPress& key)
{
    // Other keys return false and go on to other handlers; Escape acts like an outside click.
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;

    inputAttemptWhenModal();
    return true;
}

void FullClientDialog::inputAttemptWhenModal()
{
    closeOrBringToFront();
}

// Targets for which this returns true still get input while the overlay is modal: alert windows,
// and the editor only when outside clicks close the overlay.
bool FullClientDialog::canModalEventBeSentToComponent (const juce::Component* target)
{
    if (target == nullptr)
        return false;

    // JUCE's message boxes opened while an overlay is modal must stay answerable.
    if (dynamic_cast<const juce::AlertWindow*> (target) != nullptr || target->findParentComponentOfClass<juce::AlertWindow>() != nullptr)
        return true;

    return options.showDismissButton && options.dismissOnClickOutside && dynamic_cast<const PluginEditor*> (target) != nullptr;
}

void FullClientDialog::handleCommandMessage (int commandId)
{
    if (commandId != closeCommandId)
        return;

    // A second posted close finds the modal state already over and only hides again.
    exitModalState (0);
    // Deletion is left to the modal manager through the callback.
    setVisible (false);
}

// Example: bounds (0, 0, 300, 120) give a = 60, s = 60, textWidth 220 and m = 10, so the badge is
// (20, 20, 40, 40) and the text area (70, 30, 220, 20).
void FullClientDialog::paintMessagePanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text,
    int maximumLines, float minimumHorizontalScale)
{
    auto& lf = look();
    g.setColour (lf.backgroundColour);
    g.fillRect (bounds);

    const int x = bounds.getX();
    const int y = bounds.getY();
    const int w = bounds.getWidth();
    const int h = bounds.getHeight();
    int textWidth = juce::jmax (0, w - 20);
    juce::Rectangle<int> badge (x + 10, y + 10, 0, 0);
    // Without room for a badge the badge stays empty and the text area has zero height.
    juce::Rectangle<int> textArea (x + 10, y + 30, textWidth, 0);

    // The badge is a square of the height left after 30 px above and below; m is its inset.
    if (const int a = h - 60; h >= 40 && a > 0)
    {
        const int s = juce::jmin (a, textWidth);
        textWidth -= s;
        const int m = a / 6;
        badge = { x + 10 + m, y + 10 + m, juce::jmax (0, s - 2 * m), juce::jmax (0, a - 2 * m) };
        textArea = { x + 10 + s, y + 30, textWidth, juce::jmax (0, h - 100) };
    }

    if (! badge.isEmpty())
    {
        juce::Path path;
        path.addEllipse (badge.toFloat());
        juce::GlyphArrangement glyphs;
        // The "?" is fitted at 90 % of the badge height and centred in it.
        glyphs.addFittedText (lf.boldFont.withHeight (0.9f * static_cast<float> (badge.getHeight())), "?",
            static_cast<float> (badge.getX()), static_cast<float> (badge.getY()),
            static_cast<float> (badge.getWidth()), static_cast<float> (badge.getHeight()),
            juce::Justification::centred, 1);
        glyphs.createPath (path);
        path.setUsingNonZeroWinding (false); // the glyph is cut out of the disc
        // Alpha 102 of 255, that is 40 %.
        g.setColour (juce::Colour (0xff00b0b9).withAlpha (static_cast<juce::uint8> (102)));
        g.fillPath (path);
    }

    g.setColour (lf.textColour);
    g.setFont (lf.font);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, maximumLines, minimumHorizontalScale);
}

} // namespace cmn
