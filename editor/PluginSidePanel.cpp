/*
 * Implements the sliding side panel and its dimming dismiss layer. The constructor builds the
 * title label and dismiss button, then registers the panel as a global mouse listener and as a
 * listener of the desktop animator. showOrHide computes the target bounds and either animates
 * towards them or jumps there; slideFinished then runs, either from the animator's change message
 * or directly, to update the dim layer, fire onPanelShowHide and hide the panel after a slide out.
 * The dim layer is a child of the panel's parent, not of the panel. It is attached when
 * parentHierarchyChanged sees a new parent and resizes itself whenever the panel moves.
 */
#include "editor/PluginSidePanel.h"

#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"

namespace cmn
{

namespace
{
// Resource id handed to BinResManager::createIconButton for the close icon.
constexpr int dismissIconId = 64012;
constexpr int dismissButtonSize = 26; // pixels
constexpr int iconInset = 7; // pixels between a button's edge and its icon
constexpr float titleFontHeight = 18.0f;
constexpr float shadowAlpha = 0.7f;
constexpr float dimAlpha = 0.5f;
} // namespace

PluginSidePanel::PluginSidePanel (juce::StringRef title, int width, bool positionOnLeft, juce::Component* newContent,
    bool deleteContent)
    : titleLabel ("titleLabel", title),
      onLeft (positionOnLeft),
      panelWidth (width)
{
    // JUCE does not call lookAndFeelChanged on construction, so the title font and justification
    // are applied here once.
    lookAndFeelChanged();
    addAndMakeVisible (titleLabel);

    dismissButton.reset (BinResManager::createIconButton (dismissIconId));
    dismissButton->setEdgeIndent (iconInset);
    dismissButton->onClick = [this] {
        showOrHide (false);
    };
    addAndMakeVisible (dismissButton.get());

    // No parent exists yet, so this only creates the dim layer; parentHierarchyChanged adds it to
    // the parent later.
    setShowDismissComponent (showDismissComponent);

    auto& desktop = juce::Desktop::getInstance();
    // The global listener lets mouseDrag and mouseUp see drags that begin outside the panel, which
    // the drag-to-close gesture needs.
    desktop.addGlobalMouseListener (this);
    desktop.getAnimator().addChangeListener (this);

    if (newContent != nullptr)
        setContent (newContent, deleteContent);

    // Escape reaches keyPressed only when the panel (or a child) has the focus.
    setWantsKeyboardFocus (true);
    setOpaque (false);
    // The panel stays invisible until the first showOrHide (true).
    setVisible (false);
    setAlwaysOnTop (true);
}

PluginSidePanel::~PluginSidePanel()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeGlobalMouseListener (this);
    desktop.getAnimator().removeChangeListener (this);

    if (parent != nullptr)
        parent->removeComponentListener (this);

    // The dim layer is deleted first because its destructor still calls removeComponentListener on
    // this panel.
    dismissComponent.reset();
    dismissButton.reset();
    content.reset();
    titleBarComponent.reset();
}

void PluginSidePanel::setContent (juce::Component* newContent, bool deleteWhenNoLongerNeeded)
{
    if (content.get() == newContent)
        return;

    // If the previous content was set as owned, it is deleted here.
    content.set (newContent, deleteWhenNoLongerNeeded);
    addAndMakeVisible (content.get());
    resized();
}

void PluginSidePanel::setTitleBarComponent (juce::Component* component, bool keepDismissButton,
    bool deleteWhenNoLongerNeeded)
{
    if (titleBarComponent.get() != component)
    {
        titleBarComponent.set (component, deleteWhenNoLongerNeeded);
        addAndMakeVisible (titleBarComponent.get());
        // The new title bar component was added after the button and would otherwise cover it.
        dismissButton->toFront (false);
        resized();
    }

    showDismissButton = keepDismissButton;
    dismissButton->setVisible (showDismissButton);
}

void PluginSidePanel::setShowDismissComponent (bool show)
{
    showDismissComponent = show;

    if (! show)
    {
        dismissComponent.reset();
        return;
    }

    if (dismissComponent != nullptr)
        return;

    // Made lazily; showOrHide and updateBounds size it only once it has a parent.
    dismissComponent = std::make_unique<DismissComponent> (*this);

    if (parent != nullptr)
    {
        parent->addAndMakeVisible (dismissComponent.get());
        dismissComponent->updateBounds();
        // Both components are always-on-top, so the panel must be brought back above the dim layer
        // that was just added.
        toFront (false);
    }
}

// Example with parent (0, 0, 800, 600) and width 250: on the left, shown is (0, 0, 250, 600) and
// hidden is (-250, 0, 250, 600). On the right, shown is (550, 0, 250, 600) and hidden is (800, 0,
// 250, 600). A parent narrower than the width gets a shown panel of its own width.
juce::Rectangle<int> PluginSidePanel::calculateBoundsInParent (juce::Rectangle<int> p, bool shown) const
{
    if (onLeft)
        return shown ? p.withWidth (juce::jmin (panelWidth, p.getWidth()))
                     : juce::Rectangle<int> (p.getX() - panelWidth, p.getY(), panelWidth, p.getHeight());

    return shown ? p.removeFromRight (juce::jmin (panelWidth, p.getWidth()))
                 : juce::Rectangle<int> (p.getRight(), p.getY(), panelWidth, p.getHeight());
}

void PluginSidePanel::showOrHide (bool show)
{
    if (parent == nullptr)
        return;

    showing = show;
    const auto target = calculateBoundsInParent (parent->getLocalBounds(), showing);

    // Slides over slideMs with the speed easing from 1 to 0, so the panel decelerates into place.
    if (animate)
        juce::Desktop::getInstance().getAnimator().animateComponent (this, target, 1.0f, slideMs, true, 1.0, 0.0);
    else
        setBounds (target);

    if (showing)
    {
        if (! isVisible())
        {
            // Taking the focus here lets Escape reach keyPressed.
            setVisible (true);
            grabKeyboardFocus();
        }

        // The dim layer covers the parent at once instead of waiting for the panel to move.
        if (dismissComponent != nullptr && dismissComponent->getParentComponent() != nullptr)
            dismissComponent->setBounds (dismissComponent->getParentComponent()->getLocalBounds());
    }

    // Without the animator no change message comes: the slide ends here.
    if (! animate)
        slideFinished();
}

void PluginSidePanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The animator broadcasts for every animated component, so this checks that this panel's own
    // slide has ended.
    if (! juce::Desktop::getInstance().getAnimator().isAnimating (this))
        slideFinished();
}

void PluginSidePanel::slideFinished()
{
    // A slide reversed before it ended leaves the panel where it started, without a move that
    // would tell the dismiss component.
    if (dismissComponent != nullptr)
        dismissComponent->updateBounds();

    if (onPanelShowHide != nullptr)
        onPanelShowHide (showing);

    // Hidden after sliding out so the off-screen panel takes no focus or events.
    if (isVisible() && ! showing)
        setVisible (false);
}

void PluginSidePanel::moved()
{
    if (onPanelMove != nullptr)
        onPanelMove();
}

void PluginSidePanel::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A parent resize re-places the panel in its current state without animating.
    if (wasResized && &component == parent)
        setBounds (calculateBoundsInParent (parent->getLocalBounds(), showing));
}

void PluginSidePanel::parentHierarchyChanged()
{
    auto* newParent = getParentComponent();

    // Removal (null parent) is ignored, so the old parent and its listener stay registered.
    if (newParent == nullptr || newParent == parent)
        return;

    if (parent != nullptr)
    {
        parent->removeComponentListener (this);

        if (dismissComponent != nullptr)
            parent->removeChildComponent (dismissComponent.get());
    }

    parent = newParent;
    parent->addComponentListener (this);

    if (dismissComponent != nullptr)
    {
        parent->addAndMakeVisible (dismissComponent.get());
        dismissComponent->updateBounds();
    }

    toFront (true);
}

void PluginSidePanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
    {
        const auto x = parent != nullptr ? parent->getLocalPoint (e.eventComponent, e.getPosition()).x
                                         : e.getScreenPosition().x;

        // Distance dragged towards the panel's outer edge. Example: a left panel spanning 0..250
        // with the pointer at x = 100 gives 150, so the panel moves to x = -150. Negative values
        // are clamped to 0, so the panel never moves inwards.
        amountMoved = onLeft ? startBounds.getRight() - x : x - startBounds.getX();
        const int offset = juce::jmax (0, amountMoved);
        setBounds (getBounds().withX (onLeft ? startBounds.getX() - offset : startBounds.getX() + offset));
    }
    else if (showing)
    {
        const auto downHere = getLocalPoint (e.eventComponent, e.getMouseDownPosition());
        const auto nowHere = getLocalPoint (e.eventComponent, e.getPosition());

        // A drag only starts when the press began outside the panel and the pointer has since
        // moved into it.
        if (! getLocalBounds().contains (downHere) && getLocalBounds().contains (nowHere))
        {
            dragging = true;
            startBounds = getBounds();
        }
    }
}

void PluginSidePanel::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    dragging = false;
    // Closes after dragging at least half the width, otherwise snaps back. With width 250, a drag
    // of 150 hides the panel and a drag of 100 restores it.
    showOrHide (amountMoved < panelWidth / 2);
    amountMoved = 0;
}

bool PluginSidePanel::keyPressed (const juce::KeyPress& key)
{
    // Only an unmodified Escape is handled. Closing is deferred, and the SafePointer skips it if
    // the panel has been deleted. Returning false still lets other handlers see the key.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && key.getModifiers() == juce::ModifierKeys())
    {
        juce::Component::SafePointer<PluginSidePanel> safeThis (this);
        juce::MessageManager::callAsync ([safeThis] {
            if (safeThis != nullptr)
                safeThis->showOrHide (false);
        });
    }

    return false;
}

void PluginSidePanel::resized()
{
    auto bounds = getLocalBounds();
    // The shadow lies on the edge that faces the parent's content.
    shadowArea = onLeft ? bounds.removeFromRight (shadowWidth) : bounds.removeFromLeft (shadowWidth);

    auto strip = bounds.removeFromTop (juce::jmin (bounds.getHeight(), titleBarHeight));

    // The button stays centred in a strip up to 37 pixels high, then keeps 4 pixels from its corner.
    const int stripHeight = strip.getHeight();
    // Examples: strips of 30 and 31 give d = 0, 34 gives 2, and 40 gives 4. The 26-pixel button
    // then sits 28 + d from the right edge, and the title label gives up d + 30 pixels on the
    // right.
    const int d = stripHeight <= 31 ? 0 : stripHeight <= 37 ? (stripHeight - 30) / 2
                                                            : 4;

    if (showDismissButton)
        dismissButton->setBounds (strip.getRight() - d - 28, strip.getY() + d + 2, dismissButtonSize, dismissButtonSize);

    if (titleBarComponent != nullptr)
        titleBarComponent->setBounds (strip);
    else
        titleLabel.setBounds (strip.withTrimmedRight (d + 30));

    if (content != nullptr)
        content->setBounds (bounds);
}

void PluginSidePanel::paint (juce::Graphics& g)
{
    if (! shadowArea.isEmpty())
    {
        const auto shadow = findColour (juce::SidePanel::shadowBaseColour);
        const auto inner = (onLeft ? shadowArea.getTopLeft() : shadowArea.getTopRight()).toFloat();
        const auto outer = (onLeft ? shadowArea.getTopRight() : shadowArea.getTopLeft()).toFloat();
        // The shadow is strongest (alpha 0.7) next to the panel and fades to transparent outwards.
        g.setGradientFill (juce::ColourGradient (shadow.withAlpha (shadowAlpha), inner, shadow.withAlpha (0.0f), outer, false));
        g.fillRect (shadowArea);
        // Excluding the shadow keeps the panel fill from painting over it; the panel is
        // non-opaque, so whatever lies behind shows through the shadow.
        g.excludeClipRegion (shadowArea);
    }

    g.fillAll (PluginLookAndFeel::getInstance()->panelColour);
}

void PluginSidePanel::lookAndFeelChanged()
{
    titleLabel.setFont (PluginLookAndFeel::getInstance()->boldFont.withHeight (titleFontHeight));
    titleLabel.setJustificationType (juce::Justification::centred);
}

std::unique_ptr<juce::AccessibilityHandler> PluginSidePanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
PluginSidePanel::DismissComponent::DismissComponent (PluginSidePanel& panel)
    : sidePanel (&panel)
{
    setOpaque (false);
    setAlwaysOnTop (true);
    // Following the panel's moves keeps the dim layer in step with each slide frame.
    sidePanel->addComponentListener (this);
}

PluginSidePanel::DismissComponent::~DismissComponent()
{
    sidePanel->removeComponentListener (this);
}

void PluginSidePanel::DismissComponent::mouseDown (const juce::MouseEvent&)
{
    sidePanel->showOrHide (false);
}

void PluginSidePanel::DismissComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (dimAlpha));
}

void PluginSidePanel::DismissComponent::updateBounds()
{
    auto* p = getParentComponent();

    // While the panel lies wholly outside the parent, the layer is empty, so presses pass through
    // to the parent's content.
    if (p != nullptr && p->getLocalBounds().intersects (sidePanel->getBounds()))
        setBounds (p->getLocalBounds());
    else
        setBounds ({});
}

void PluginSidePanel::DismissComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    updateBounds();
}

} // namespace cmn
