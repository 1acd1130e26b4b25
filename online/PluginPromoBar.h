#pragma once

#include "editor/FullClientDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace cmn
{

/** A strip along the editor's bottom edge that shows the maker's banners one after the other
    (a cross-fade every bannerDurationMs), each opening its product page when clicked, and a
    cross with which the user dismisses the strip. The owner decides when to show it and
    deletes it when told through onDismiss, which is called on a later loop turn than the
    click. Message thread only.
*/
class PluginPromoBar : public juce::Component,
                       private juce::Timer,
                       private juce::ChangeListener
{
public:
    /** Time each banner is shown, and the length of the cross-fade to the next (ms). */
    static constexpr int bannerDurationMs = 5000;
    static constexpr int crossFadeMs = 1500;
    /** The bar's own height (pixels); the owner gives it its width. */
    static constexpr int barHeight = 60;

    /** One banner of the bar: its picture, scaled to fit and centred, and the page it opens. */
    class PromoComponent : public juce::Component
    {
    public:
        PromoComponent (PluginPromoBar* bar, int bannerId, const juce::URL& link);
        ~PromoComponent() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;
        void resized() override {}

        /** Where a banner of bannerSize is drawn in bounds: scaled to the full height keeping its
            proportions, or to the full width when that is too wide; centred.
        */
        static juce::Rectangle<int> placeBanner (juce::Point<int> bannerSize, juce::Rectangle<int> bounds);

        int getBannerId() const noexcept { return bannerId; }
        const juce::URL& getLink() const noexcept { return link; }

    private:
        PluginPromoBar* bar;
        const int bannerId;
        juce::Image banner;
        juce::URL link;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PromoComponent)
    };

    /** onDismiss is called when the user has clicked the cross (on a later loop turn); it may
        delete the bar.
    */
    explicit PluginPromoBar (std::function<void()> onDismiss);

    /** Settings key of the time (ms since 1970, as a double) the bar was last shown. */
    static constexpr const char* lastShownKey = "pb";
    /** Least time between two showings (hours). */
    static constexpr double showIntervalHours = 12.0;

    /** Whether an editor made at nowMs (ms since 1970) shows the bar; when it does, nowMs is
        stored as the new last showing. Never while settings have no last showing, which
        nothing in the program writes: only a value stored from outside turns the bar on.
    */
    static bool claimShowing (juce::PropertySet& settings, double nowMs);
    ~PluginPromoBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    int getNumItems() const noexcept { return items.size(); }
    PromoComponent* getItem (int index) const noexcept { return items[index]; }
    PromoComponent* getCurrentItem() const noexcept { return current; }
    PromoComponent* getNextItem() const noexcept { return next; }
    DismissButton& getDismissButton() noexcept { return dismissButton; }

    /** Starts the cross-fade to the next banner (the timer does so every bannerDurationMs);
        the next timed change comes bannerDurationMs later.
    */
    void showNextItem();

private:
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void finishChange();

    std::function<void()> onDismiss;
    DismissButton dismissButton;
    juce::OwnedArray<PromoComponent> items;
    PromoComponent* current = nullptr;
    PromoComponent* next = nullptr;
    juce::ComponentAnimator animator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPromoBar)
};

} // namespace cmn
