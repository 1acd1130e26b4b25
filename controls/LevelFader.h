#pragma once

#include "processor/LevelMeasurer.h"
#include "render/Render3DManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace cmn
{

/** A horizontal gain fader lying over a segmented peak meter of up to eight channels.

    Level law, shared with the processor's gains: a value v in 0..1 stands for 20 ln(v) + 6 dB,
    so exp(-0.3) is 0 dB and 1 is +6 dB; the meter uses the same law, so a bar for x dB ends where
    the thumb stands for x dB. The fader reads its measurer on each tick of its render manager's
    frame clock (30 a second) on the message thread; the bars are drawn on the render thread, the
    thumb by JUCE over them.

    Message thread: construction, destruction, setLevelMeasurer, updateLevels, advanceFrame,
    layout.
    Render thread: render3D and drawMeter. The render manager must outlive the fader.
*/
class LevelFader : public juce::Component,
                   public LevelMeasurer::Client,
                   public juce::Renderer3D
{
public:
    /** The fader's slider: a thumb picture, the level law's snapping and texts, double-click
        to 0 dB. Public so that its owner can bind it to a parameter.
    */
    class VolumeSlider : public juce::Slider
    {
    public:
        VolumeSlider();

        /** Value of 0 dB: exp(-0.3) in single precision. */
        static double zeroDbValue() noexcept;

        /** The thumb rectangle for the current value: the picture scaled to the slider's height,
            centred on the value's position.
        */
        juce::Rectangle<float> getThumbBounds() const;
        float getThumbWidth() const;

        void mouseDoubleClick (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        /** "+6.0 dB", "0 dB" (within 0.1 dB of it), "-7.9 dB", "-inf" (at or below -100 dB). */
        juce::String getTextFromValue (double value) override;
        /** Rounds to 0.1 dB; within 0.15 dB of 0 dB snaps to exactly 0 dB; -100 dB or less to 0. */
        double snapValue (double attemptedValue, juce::Slider::DragMode) override;

    private:
        juce::Image thumbImage;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSlider)
    };

    /** The range of the level parameters and faders: the identity on 0..1 with clamping. */
    template <typename T>
    static juce::NormalisableRange<T> getNormalisableRange();

    explicit LevelFader (juce::Render3DManager& renderManager);
    ~LevelFader() override;

    /** Attaches the fader to a measurer (mode 0: per-channel peaks), which it then reads on every
        tick of the frame clock, or detaches it (null): bars at zero, nothing read.
    */
    void setLevelMeasurer (LevelMeasurer::Ptr measurer, int mode);
    LevelMeasurer* getLevelMeasurer() const noexcept { return levelMeasurer.get(); }

    /** One meter tick (the frame clock calls it every 33 ms while attached): takes each channel's
        highest level since the last tick. The bar jumps to a louder level at once; otherwise it
        falls by 3 % a tick, and to 0 below 0.01. Returns true when a bar or a clip lamp changed.
        Message thread.
    */
    bool updateLevels();

    /** The bar of a channel as a value of the level law (0..1, above 1 drawn as 1). Any thread. */
    float getDisplayLevel (int channel) const noexcept;
    /** 1 after a level above about +5.6 dB, then falling by 3 % a tick. Any thread. */
    float getClipLevel (int channel) const noexcept;

    //== juce::Component =======================================================
    void paint (juce::Graphics&) override {}
    void resized() override;

    //== juce::Renderer3D (render thread) ======================================
    void initialise3D() override {}
    void render3D() override;
    void release3D() override {}
    /** Message thread: one meter tick while attached (updateLevels). */
    bool advanceFrame() override;

    /** Render thread: draws numChannels bars (top to bottom) of 32 cells each into area:
        19 green, 6 yellow, 7 red; a red lamp at the right end of a clipping channel.
    */
    virtual void drawMeter (juce::Graphics& g, int numChannels, juce::Rectangle<float> area);

    static constexpr int maxChannels = LevelMeasurer::maxChannels;
    static constexpr float fallPerTick = 0.97f;
    static constexpr int numCells = 32;
    static constexpr int numGreenCells = 19;
    static constexpr int numYellowCells = 6;

    std::unique_ptr<VolumeSlider> volumeSlider;

protected:
    /** Message thread (layout): the area filled before drawing and the bars area, as the render
        thread will use them.
    */
    void setRenderGeometry (juce::Rectangle<float> fillArea, juce::Rectangle<float> barsArea);
    /** The bars area over a slider area: less half a thumb on each side and 3 px top and bottom. */
    juce::Rectangle<float> getBarsArea (juce::Rectangle<int> sliderArea) const;
    /** Render thread: the bars at the stored geometry, when attached. */
    void renderMeter (juce::Graphics& g);
    /** Render thread: the graphics context of the render manager, null before it exists. */
    juce::LowLevelGraphicsContext* getRenderContext() const;
    juce::Rectangle<float> getFillArea() const;

    juce::Render3DManager& renderManager;

private:
    LevelMeasurer::Ptr levelMeasurer;
    std::atomic<bool> attached { false }; // a measurer is held; read by the render thread
    std::atomic<float> displayLevels[maxChannels] {};
    std::atomic<float> clipLevels[maxChannels] {};

    // Written by the layout, copied by the render pass.
    juce::SpinLock geometryLock;
    juce::Rectangle<float> fillArea, barsArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelFader)
};

template <typename T>
juce::NormalisableRange<T> LevelFader::getNormalisableRange()
{
    const auto clamp = [] (T start, T end, T value) {
        return value < start ? start : juce::jmin (end, value);
    };
    return juce::NormalisableRange<T> (T (0), T (1), clamp, clamp, clamp);
}

} // namespace cmn
