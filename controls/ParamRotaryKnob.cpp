/*
 * Builds a rotary parameter knob drawn from a film strip or with the stock slider look.
 * ParamRotaryKnob owns a KnobSlider that a slider attachment binds to the parameter. The slider's
 * look-and-feel styles and places the value text box, then lets the owner's adjustSliderLayout
 * hook change the layout. The slider picks a strip frame from its value, dims the picture while
 * hot, toggles two-valued parameters as one gesture and rejects non-numeric text. Knobs without a
 * text box show a value bubble instead: one static popup serves every knob, is replaced on each
 * press and deletes itself from its own timer.
 */
#include "controls/ParamRotaryKnob.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace cmn
{

// One popup for all knobs: a new press anywhere first deletes whichever one is showing.
std::unique_ptr<ParamRotaryKnob::PopupDisplayComponent> ParamRotaryKnob::sharedPopup;

namespace
{
// Fully transparent white marks a text colour the owner never set; it is compared by equality, not
// by alpha.
const juce::Colour unsetTextColour { 0x00ffffff };
const juce::Colour pictureTint { 0xffc0c0c0 }; // only its alpha matters: the strip is drawn at that opacity
constexpr float hotAlpha = 0.9f;
constexpr int popupDistance = 15; // px from the knob to the arrow tip
constexpr int popupArrowLength = 10; // px
constexpr int rightTextBoxSquareMargin = 30; // px the knob keeps left of a right-hand text box
constexpr int belowTextBoxKnobMinimum = 15; // px the knob keeps above a text box below it
const juce::Colour bubbleOutline { 226, 130, 52 };

} // namespace

//==============================================================================
juce::Font ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getLabelFont (juce::Label& label)
{
    // Keeps the font set on the label by createSliderTextBox instead of replacing it with a
    // look-wide font.
    return label.getFont();
}

juce::Label* ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V2::createSliderTextBox (slider);
    label->setFont (font);
    label->setBorderSize (juce::BorderSize<int> (0));
    // The outline is invisible except while the text is being edited.
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::outlineWhenEditingColourId, outlineColour);

    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&slider))
    {
        const auto& knob = knobSlider->owner;

        if (knob.valueTextColour != unsetTextColour)
            label->setColour (juce::Label::textColourId, knob.valueTextColour);

        if (knob.valueTextHeight > 0.0f)
            label->setFont (font.withHeight (knob.valueTextHeight));
    }

    label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return label;
}

juce::Slider::SliderLayout ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto position = slider.getTextBoxPosition();
    const int W = slider.getWidth(), H = slider.getHeight();
    juce::Slider::SliderLayout layout;

    if (position == juce::Slider::TextBoxRight)
    {
        // Example: W = 100, H = 40, text box 64 x 20: c = 64, width 64 x 0.75 x 0.75 = 36, height
        // 20, and the box lands at (52, 10), 12 px from each side of the strip right of the 40 x
        // 40 square.
        const int c = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), W - rightTextBoxSquareMargin));
        const int tbw = juce::roundToInt (juce::roundToInt (c * 0.75) * 0.75);
        const int tbh = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), H));
        layout.sliderBounds = { 0, 0, W, H };
        // Centred in the strip to the right of an H x H square.
        layout.textBoxBounds = { W - (W - H - tbw) / 2 - tbw, (H - tbh) / 2, tbw, tbh };
    }
    else if (position == juce::Slider::TextBoxBelow)
    {
        const int c = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), W));
        const int tbw = juce::roundToInt (c * 0.75);
        // The knob keeps at least 15 px of height. Example: 60 x 80 with a 60 x 20 box gives a 60
        // x 60 knob and the box at (7, 60) sized 45 x 20.
        const int tbh = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), H - belowTextBoxKnobMinimum));
        layout.sliderBounds = { 0, 0, W, H - juce::jmin (tbh, H) };
        layout.textBoxBounds = { (W - tbw) / 2, H - tbh, tbw, tbh };
    }
    else
    {
        layout = LookAndFeel_V2::getSliderLayout (slider);
    }

    // The owner's hook runs last and may rewrite either rectangle.
    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&slider))
        if (knobSlider->owner.adjustSliderLayout)
            knobSlider->owner.adjustSliderLayout (slider, layout);

    return layout;
}

//==============================================================================
ParamRotaryKnob::KnobSlider::KnobSlider (ParamRotaryKnob& o)
    : owner (o),
      lookAndFeel (std::make_unique<KnobSliderLookAndFeel>())
{
    setLookAndFeel (lookAndFeel.get());
}

ParamRotaryKnob::KnobSlider::~KnobSlider()
{
    // Detached here, because the lookAndFeel member is destroyed only after this body runs.
    setLookAndFeel (nullptr);
}

bool ParamRotaryKnob::KnobSlider::isTwoValued() const
{
    const auto interval = getInterval();
    // True when the range spans exactly one step, e.g. 0..1 with interval 1; a zero interval never
    // counts.
    return interval > 0.0 && juce::roundToInt ((getMaximum() - getMinimum()) / interval) == 1;
}

void ParamRotaryKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    // Any bubble, this knob's or another's, goes before the press is handled, so showValuePopup
    // below can create a fresh one.
    deleteSharedPopup();

    if (isEnabled() && e.getNumberOfClicks() <= 1 && isTwoValued())
    {
        // Toggled later, wrapped in drag notifications: the attachment records one gesture,
        // and so one undo transaction, instead of a drag.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Slider> (this)] {
            // The safe pointer yields null if the slider was deleted before the queued call runs.
            if (auto* s = safe.getComponent())
            {
                const juce::Slider::ScopedDragNotification drag (*s);
                // Off goes to maximum, anything other than the minimum goes to minimum.
                s->setValue (s->getValue() != s->getMinimum() ? s->getMinimum() : s->getMaximum(),
                    juce::sendNotificationSync);
            }
        });
    }
    else
    {
        Slider::mouseDown (e);
    }

    owner.showValuePopup();

    if (sharedPopup != nullptr)
        sharedPopup->stopTimer(); // stays while the button is held
}

void ParamRotaryKnob::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    Slider::mouseUp (e);

    // The hide countdown starts only on release, with the owner's popupHideDelay.
    if (sharedPopup != nullptr)
        sharedPopup->startTimer (owner.popupHideDelay);
}

void ParamRotaryKnob::KnobSlider::mouseExit (const juce::MouseEvent& e)
{
    Slider::mouseExit (e);
}

int ParamRotaryKnob::KnobSlider::getFrameIndex (int numFrames) const
{
    const auto span = getMaximum() - getMinimum();
    const auto fraction = span > 0.0 ? (getValue() - getMinimum()) / span : 0.0;
    // Rounded up: with range 0..10 and 65 frames, value 2.5 gives frame 16 and 2.6 gives 16.64, so
    // frame 17. A zero span always gives frame 0.
    return (int) std::ceil (fraction * (numFrames - 1));
}

float ParamRotaryKnob::KnobSlider::getPictureAlpha() const
{
    if (! isEnabled())
        return 1.0f;

    // Hot means under a mouse pointer or under any source that is dragging; a disabled knob is
    // never dimmed.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getComponentUnderMouse() == this && (source.isDragging() || source.isMouse()))
            return hotAlpha;

    return 1.0f;
}

void ParamRotaryKnob::KnobSlider::paint (juce::Graphics& g)
{
    if (owner.hasValidPicture())
    {
        const auto* strip = owner.getImageStrip();
        // Only the tint's alpha reaches the strip: 0.9 while hot, otherwise opaque.
        g.setColour (pictureTint.withAlpha (getPictureAlpha()));
        strip->draw (g, getFrameIndex (strip->getNumFrames()), getLocalBounds().toFloat());
        return;
    }

    Slider::paint (g);
}

double ParamRotaryKnob::KnobSlider::getValueFromText (const juce::String& text)
{
    // The parameters read their text as a number; NaN would pass their range unchanged and
    // reach the processing, the state and presets.
    const auto number = text.getDoubleValue();

    if (std::isnan (number))
        return getValue();

    // Infinite text goes to the nearer end instead of through the range conversion.
    if (std::isinf (number))
        return number > 0.0 ? getMaximum() : getMinimum();

    const auto value = Slider::getValueFromText (text);

    if (std::isnan (value))
        return getValue();

    // Clamped, so typed values outside the range land on its ends.
    return juce::jlimit (getMinimum(), getMaximum(), value);
}

//==============================================================================
ParamRotaryKnob::ParamRotaryKnob (PluginProcessor& p, juce::RangedAudioParameter& parameter, ControlImageStrip* strip,
    int textBoxPosition)
    : ParamControlBase (p, strip)
{
    if (imageStrip != nullptr && textBoxPosition == 0)
    {
        const auto& picture = imageStrip->pictureRect;
        // With a strip and position 0, the picture offset decides: (0, 12) or (0, 0) puts the box
        // below, (20, 0) puts it to the right.
        textBoxPosition = std::abs (picture.getX()) <= std::abs (picture.getY()) ? juce::Slider::TextBoxBelow
                                                                                 : juce::Slider::TextBoxRight;
    }

    slider = std::make_unique<KnobSlider> (*this);
    slider->setName (parameter.paramID); // as the switch's button: found by its parameter
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle ((juce::Slider::TextEntryBoxPosition) textBoxPosition, false, slider->getTextBoxWidth(),
        slider->getTextBoxHeight());
    slider->setOpaque (false);
    slider->setMouseCursor (juce::MouseCursor::PointingHandCursor);

    const auto& range = parameter.getNormalisableRange();
    slider->setRange (range.start, range.end, range.interval);

    // Ranges ending above 10, such as 0..20000, show whole numbers.
    if (juce::roundToInt (range.end) > 10)
        slider->setNumDecimalPlacesToDisplay (0);

    // Double-click stays off here; the attachment switches it on with the same value. Alt is
    // the single-click modifier, so Alt-click resets too.
    slider->setDoubleClickReturnValue (false, range.convertFrom0to1 (parameter.getDefaultValue()),
        juce::ModifierKeys::altModifier);
    // Shows the parameter's current value without notifying, before the attachment exists.
    slider->setValue (range.convertFrom0to1 (parameter.getValue()), juce::dontSendNotification);
    // The slider's own bubble stays off; showValuePopup provides the knob's bubble.
    slider->setPopupDisplayEnabled (false, false, nullptr, 2000);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.valueTreeState, parameter.paramID, *slider);

    addAndMakeVisible (*slider, 0);
    slider->addListener (this);
}

ParamRotaryKnob::~ParamRotaryKnob()
{
    // The popup refers back to this knob, so it goes first; the hook is cleared because the
    // look-and-feel calls it during layout.
    deleteSharedPopup();
    slider->removeListener (this);
    slider->setLookAndFeel (nullptr);
    adjustSliderLayout = nullptr;
    // The attachment goes before the slider it is bound to.
    attachment.reset();
    slider.reset();
}

void ParamRotaryKnob::resized()
{
    slider->setBounds (getLocalBounds());
}

void ParamRotaryKnob::sliderValueChanged (juce::Slider* changed)
{
    // Refreshes the bubble only when it belongs to this knob.
    if (changed == slider.get() && sharedPopup != nullptr && &sharedPopup->owner == this)
        sharedPopup->updateText();
}

void ParamRotaryKnob::deleteSharedPopup()
{
    sharedPopup.reset();
}

void ParamRotaryKnob::showValuePopup()
{
    // At most one bubble at a time, and only for knobs that have no text box.
    if (sharedPopup != nullptr || slider == nullptr || slider->getTextBoxPosition() != juce::Slider::NoTextBox)
        return;

    auto popup = std::make_unique<PopupDisplayComponent> (*this);
    auto* parent = getParentComponent();

    if (parent == nullptr)
        popup->setTransform (juce::AffineTransform::scale (juce::Component::getApproximateScaleFactorForComponent (this)));

    auto* shown = popup.get();
    // The static pointer owns the bubble; the parent or desktop only shows it.
    sharedPopup = std::move (popup);

    if (parent != nullptr)
        parent->addChildComponent (shown);
    else
        shown->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIgnoresMouseClicks);

    shown->updateText();
    shown->setVisible (true);
}

//==============================================================================
ParamRotaryKnob::PopupDisplayComponent::PopupDisplayComponent (ParamRotaryKnob& o)
    : owner (o),
      font (PluginLookAndFeel::getInstance()->boldFont)
{
    // Clicks go to the value label, not to the bubble body.
    setInterceptsMouseClicks (false, true);
    setAlwaysOnTop (true);
    setAllowedPlacement (juce::BubbleComponent::above);
    setLookAndFeel (&popupLookAndFeel);

    valueLabel.setBorderSize (juce::BorderSize<int> (0));
    valueLabel.setFont (font);
    // Edits start on a single click; losing focus keeps the typed text.
    valueLabel.setEditable (true, false, false);
    valueLabel.setJustificationType (juce::Justification::centred);

    valueLabel.onEditorShow = [this] {
        // The bubble stays while its editor is open and restarts its countdown when the editor
        // closes.
        stopTimer();

        if (auto* editor = valueLabel.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->applyFontToAllText (font);
            editor->setBorder (juce::BorderSize<int> (0));
            editor->setIndents (2, 0);
        }
    };
    valueLabel.onEditorHide = [this] {
        startTimer (owner.popupHideDelay);
    };
    valueLabel.onTextChange = [this] {
        if (auto* s = owner.slider.get())
            s->setValue (s->getValueFromText (valueLabel.getText()), juce::sendNotificationAsync);
    };

    addAndMakeVisible (valueLabel);
}

ParamRotaryKnob::PopupDisplayComponent::~PopupDisplayComponent()
{
    stopTimer();
    // Detached before the popupLookAndFeel member is destroyed.
    setLookAndFeel (nullptr);
}

void ParamRotaryKnob::PopupDisplayComponent::updateText()
{
    text = owner.slider->getTextFromValue (owner.slider->getValue());
    valueLabel.setText (text, juce::dontSendNotification);
    // Placed 15 px from the knob with a 10 px arrow, re-placed on each update because the text
    // width changes.
    setPosition (&owner, popupDistance, popupArrowLength);
    repaint();
}

void ParamRotaryKnob::PopupDisplayComponent::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    valueLabel.showEditor();
}

void ParamRotaryKnob::PopupDisplayComponent::resized()
{
    int w = 0, h = 0;
    getContentSize (w, h);
    // The label sits inside the content area, inset 4 px on each side.
    valueLabel.setBounds ((getWidth() - w) / 2 + 4, (getHeight() - h) / 2 + 4, juce::jmax (w - 8, 0),
        juce::jmax (h - 8, 0));
    valueLabel.toFront (false);
}

bool ParamRotaryKnob::PopupDisplayComponent::canModalEventBeSentToComponent (const juce::Component* target)
{
    // While another component is modal, only labels may receive this bubble's events, so the value
    // editor keeps working.
    return dynamic_cast<const juce::Label*> (target) != nullptr;
}

void ParamRotaryKnob::PopupDisplayComponent::getContentSize (int& width, int& height)
{
    const auto suffix = owner.slider != nullptr ? owner.slider->getTextValueSuffix() : juce::String();
    // Wide enough for a five-digit value plus the suffix, 40 px of margin, and the suffix's width
    // once more when there is one; height is twice the font height.
    width = font.getStringWidth ("20000" + suffix) + 40 + (suffix.isEmpty() ? 0 : font.getStringWidth (suffix));
    height = (int) (font.getHeight() * 2.0f);
}

void ParamRotaryKnob::PopupDisplayComponent::timerCallback()
{
    // Stopped first, since the reset below destroys this timer.
    stopTimer();
    // Deletes this object: nothing may touch it afterwards.
    sharedPopup.reset();
}

void ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&,
    const juce::Point<float>& tip,
    const juce::Rectangle<float>& body)
{
    const juce::Rectangle<float> tipArea (tip.x, tip.y, 1.0f, 1.0f);
    const auto area = body.reduced (0.5f); // never below zero size
    const auto maximumArea = body.isEmpty() ? tipArea : body.getUnion (tipArea);
    // Arrow base at most 15 px and 20 % of the body's sides: a 100 x 40 body gives 8 px.
    const auto arrowBase = juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f);

    juce::Path path;
    path.addBubble (area, maximumArea, tip, 5.0f, arrowBase);

    g.setColour (panelColour);
    g.fillPath (path);
    g.setColour (bubbleOutline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

} // namespace cmn
