#pragma once

#include "controls/ParamControlBase.h"
#include "look/PluginLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace cmn
{

/** A knob (or fader) bound to one ranged parameter through the parameter tree's slider
    attachment, so every change goes through the processor, its undo manager and the preset
    tracking. Draws the frame of its strip that matches the value; without a strip it is a plain
    framework slider. A knob without a text box shows its value in the shared pop-up bubble while
    it is pressed and for popupHideDelay ms after; the value there can be typed in.

    A knob whose range holds exactly two values toggles on a single click (one undo transaction)
    instead of being dragged. Double-click or Alt-click returns to the parameter's default.
    Typed text that reads as NaN is refused (the value stays); infinite and out-of-range values
    are clamped to the range. Message thread only. */
class ParamRotaryKnob : public ParamControlBase,
                        public juce::Slider::Listener
{
public:
    class PopupDisplayComponent;

    /** The knob's slider, named with the parameter identifier: draws the strip, handles the
        two-valued click and the pop-up. */
    class KnobSlider : public juce::Slider
    {
    public:
        /** Text box, layout and label font of the knob's slider. */
        class KnobSliderLookAndFeel : public PluginLookAndFeel
        {
        public:
            juce::Font getLabelFont (juce::Label& label) override;
            juce::Label* createSliderTextBox (juce::Slider& slider) override;
            juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
        };

        explicit KnobSlider (ParamRotaryKnob& owner);
        ~KnobSlider() override;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        /** The parameter's reading of text, refused when it is NaN (the current value is
            returned) and clamped to the range otherwise. */
        double getValueFromText (const juce::String& text) override;

        /** True when the range holds exactly two legal values. */
        bool isTwoValued() const;

        /** Strip frame for the current value: ceil(fraction * (frames - 1)), so any value above
            the minimum shows at least frame 1. */
        int getFrameIndex (int numFrames) const;

        /** Opacity of the picture: 0.9 while the mouse is over (or, for touch and pen, dragging)
            the enabled slider, 1 otherwise. */
        float getPictureAlpha() const;

        ParamRotaryKnob& owner;

    private:
        std::unique_ptr<KnobSliderLookAndFeel> lookAndFeel;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
    };

    /** textBoxPosition: a juce::Slider::TextEntryBoxPosition; 0 lets the knob choose from the
        strip's picture rectangle (below when |x| <= |y|, else right). Takes ownership of strip. */
    ParamRotaryKnob (PluginProcessor& processor, juce::RangedAudioParameter& parameter, ControlImageStrip* strip,
        int textBoxPosition);
    ~ParamRotaryKnob() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}

    /** Shows the shared pop-up for this knob, unless one exists or the slider has a text box. */
    void showValuePopup();

    /** Deletes the shared pop-up, whichever knob it belongs to. */
    static void deleteSharedPopup();

    /** The shared pop-up, or null. */
    static PopupDisplayComponent* getSharedPopup() noexcept { return sharedPopup.get(); }

    std::unique_ptr<KnobSlider> slider;
    /** Value text colour of the text box; 0x00ffffff means "not set". Call lookAndFeelChanged()
        on the slider after changing it. */
    juce::Colour valueTextColour { 0x00ffffff };
    /** Font height of the text box in px; -1 means "not set". Same rule as valueTextColour. */
    float valueTextHeight = -1.0f;
    /** ms from mouse-up (or the end of typing) until the pop-up goes. */
    int popupHideDelay = 2000;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    /** May move the slider and text-box rectangles after the look computed them. */
    std::function<void (juce::Slider&, juce::Slider::SliderLayout&)> adjustSliderLayout;

private:
    static std::unique_ptr<PopupDisplayComponent> sharedPopup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamRotaryKnob)
};

/** The value bubble shared by all knobs: points at its knob from above, shows the value text
    and lets it be typed in; deletes itself (through the knob's static pointer) when its timer
    runs out. */
class ParamRotaryKnob::PopupDisplayComponent : public juce::BubbleComponent,
                                               public juce::Timer
{
public:
    /** Draws the bubble in the panel colour with an orange outline, and no text-editor outline. */
    class PopupLookAndFeel : public PluginLookAndFeel
    {
    public:
        void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
        void drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
            const juce::Rectangle<float>& body) override;
    };

    explicit PopupDisplayComponent (ParamRotaryKnob& owner);
    ~PopupDisplayComponent() override;

    /** Sets the value text of the owner's slider and points at the owner. */
    void updateText();

    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int, int) override {}
    void timerCallback() override;

    juce::Label valueLabel;
    ParamRotaryKnob& owner;
    const juce::Font font;
    juce::String text;

private:
    PopupLookAndFeel popupLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDisplayComponent)
};

} // namespace cmn
