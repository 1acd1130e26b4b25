/*
 * Shows rotating banners in a bar, one PromoComponent per entry of promotions, each covering the
 * whole bar. Only the current banner is visible. Every bannerDurationMs the timer calls
 * showNextItem(), which asks the ComponentAnimator to fade the next banner in and the current one
 * out. When the animator broadcasts that all fades ended, finishChange() hides the old banner and
 * makes the next one current. The dismiss button defers onDismiss to a later loop turn, and
 * claimShowing() spaces showings using a time stored in the settings.
 */
#include "online/PluginPromoBar.h"

#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"
#include "online/OnlineUtils.h"

namespace cmn
{
namespace
{
// A banner's resource id and the page it opens.
struct Promotion
{
    int bannerId;
    const char* link;
};

// Shown in this order.
constexpr Promotion promotions[] = {
    { 64031, "https://www.zandrel.example/products/quietroom" },
    { 64033, "https://www.zandrel.example/products/clearline" },
    { 64032, "https://www.zandrel.example/products/deverb" },
};

constexpr int dismissButtonSize = 20;
constexpr int dismissButtonInset = 2; // from the bar's top and right edges
} // namespace

//==============================================================================
PluginPromoBar::PromoComponent::PromoComponent (PluginPromoBar* owner, int id, const juce::URL& url)
    : bar (owner),
      bannerId (id),
      banner (BinResManager::getImage (id)),
      link (url)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PluginPromoBar::PromoComponent::~PromoComponent() = default;

void PluginPromoBar::PromoComponent::mouseDown (const juce::MouseEvent&)
{
    // Opens the page on mouse press, with the link's parameters left out.
    OnlineUtils::openInWebBrowser (link.toString (false));
}

juce::Rectangle<int> PluginPromoBar::PromoComponent::placeBanner (juce::Point<int> bannerSize,
    juce::Rectangle<int> bounds)
{
    // Example: a 300×60 banner in 400×60 bounds scales to 300×60 at x = 50. A 600×60 banner is too
    // wide, so it becomes 400×40 at y = 10. Callers must pass a non-zero size.
    const double bw = bannerSize.x;
    const double bh = bannerSize.y;
    const double w = bounds.getWidth();
    const double h = bounds.getHeight();
    double sw = bw * h / bh;
    double sh = h;

    if (sw > w)
    {
        sw = w;
        sh = bh * w / bw;
    }

    return { juce::roundToInt ((w - sw) / 2 + bounds.getX()), juce::roundToInt ((h - sh) / 2 + bounds.getY()),
        juce::roundToInt (sw), juce::roundToInt (sh) };
}

void PluginPromoBar::PromoComponent::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);

    // Missing or empty images are skipped, which also keeps placeBanner() from dividing by zero.
    if (banner.isValid() && banner.getWidth() > 0 && banner.getHeight() > 0)
        g.drawImage (banner, placeBanner ({ banner.getWidth(), banner.getHeight() }, getLocalBounds()).toFloat());
}

//==============================================================================
PluginPromoBar::PluginPromoBar (std::function<void()> dismissAction)
    : onDismiss (std::move (dismissAction))
{
    setOpaque (true);

    for (const auto& promotion : promotions)
        items.add (new PromoComponent (this, promotion.bannerId, juce::URL (promotion.link)));

    for (auto* item : items)
    {
        // Only the first banner starts opaque and visible; addChildComponent() leaves the others
        // hidden.
        item->setAlpha (item == items.getFirst() ? 1.0f : 0.0f);
        addChildComponent (item);
    }

    dismissButton.setTooltip ("Close");
    dismissButton.onClick = [this] {
        // The owner deletes the bar: never inside the button's own click handler.
        juce::MessageManager::callAsync ([safe = SafePointer<PluginPromoBar> (this)] {
            if (safe != nullptr && safe->onDismiss)
                safe->onDismiss();
        });
    };
    addAndMakeVisible (dismissButton);

    animator.addChangeListener (this);

    current = items.getFirst();
    current->setVisible (true);

    // 400 px wide until the owner sets the width.
    setSize (400, barHeight);
    startTimer (bannerDurationMs);
}

bool PluginPromoBar::claimShowing (juce::PropertySet& settings, double nowMs)
{
    constexpr double msPerHour = 3600.0 * 1000.0;
    // A missing key defaults to nowMs, so the elapsed time is 0 and the bar is not shown. Example:
    // a last showing 10 h ago gives false, 13 h ago gives true and stores nowMs. A stored time in
    // the future always gives false.
    const double last = settings.getDoubleValue (lastShownKey, nowMs);

    if ((nowMs - last) / msPerHour < showIntervalHours)
        return false;

    settings.setValue (lastShownKey, nowMs);
    return true;
}

PluginPromoBar::~PluginPromoBar()
{
    stopTimer();
    // Stops listening before the cancel, so no change callback reaches a bar being destroyed.
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
}

void PluginPromoBar::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);
}

void PluginPromoBar::resized()
{
    // A fade under way jumps to its end, so the new size is applied to the final state.
    if (animator.isAnimating())
        animator.cancelAllAnimations (true);

    // Only the current and next banners need bounds; the rest get theirs in showNextItem() before
    // they are shown.
    for (auto* item : { current, next })
        if (item != nullptr)
            item->setBounds (getLocalBounds());

    dismissButton.setBounds (getWidth() - dismissButtonSize - dismissButtonInset, dismissButtonInset,
        dismissButtonSize, dismissButtonSize);
}

void PluginPromoBar::timerCallback()
{
    showNextItem();
}

void PluginPromoBar::showNextItem()
{
    // An earlier change still under way ends now, before its posted end message arrives.
    animator.cancelAllAnimations (true);
    finishChange();
    startTimer (bannerDurationMs); // each banner gets its full time, however its change began

    const int index = items.indexOf (current);
    // Wraps from the last banner to the first: with 3 banners, index 2 gives banner 0. With a
    // single banner next equals current, and no fade starts.
    next = (index < 0 || index == items.size() - 1) ? items.getFirst() : items[index + 1];

    if (next == nullptr || next == current)
    {
        next = nullptr;
        return;
    }

    // From transparent: an item faded out earlier kept its alpha (its proxy faded), and the
    // animator would not fade in an item that is already visible and opaque.
    next->setAlpha (0.0f);
    next->setBounds (getLocalBounds());
    next->setVisible (true);
    // The incoming banner covers the outgoing one, and the dismiss button is raised above both.
    next->toFront (false);
    dismissButton.toFront (false);

    animator.fadeIn (next, crossFadeMs);
    animator.fadeOut (current, crossFadeMs);
}

void PluginPromoBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Acts only once every fade has ended, not on each broadcast.
    if (source == &animator && ! animator.isAnimating())
        finishChange();
}

void PluginPromoBar::finishChange()
{
    // Does nothing without a pending change, so calls from both showNextItem() and the listener
    // are harmless.
    if (next == nullptr)
        return;

    if (current != nullptr)
        current->setVisible (false);
    current = next;
    next = nullptr;
}

} // namespace cmn
