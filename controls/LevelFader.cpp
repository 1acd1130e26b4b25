/*
 * Pairs a horizontal gain slider with a segmented peak meter drawn behind it on the render thread.
 * On each frame-clock tick, advanceFrame calls updateLevels. updateLevels takes each channel's
 * peak from the attached measurer, turns it with the level law into a bar value and a decaying
 * clip value, and stores both in atomics. resized writes the bars rectangle under a spin lock; the
 * render thread copies it and drawMeter paints bars and clip lamps from those atomics.
 * setLevelMeasurer clears the attached flag before swapping measurers, so neither thread reads one
 * that is being replaced.
 */
#include "controls/LevelFader.h"

#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"
#include "render/NanoVGGraphicsContext.h"

#include <cmath>

namespace cmn
{

namespace
{
constexpr int thumbImageId = 64003;
constexpr int popupHoverTimeoutMs = 2000;
constexpr float clipGain = 0.98f; // a bar value above this marks the channel as clipping
constexpr float lowestDisplayLevel = 0.01f;
constexpr float silenceDb = -100.0f; // at or below: nothing to show
constexpr float barMargin = 3.0f; // px above and below the bars
constexpr float clipLampWidth = 4.0f; // px
constexpr float clipLampThreshold = 0.5f; // clip value above which the lamp is lit

const juce::Colour greenCell { 59, 208, 12 };
const juce::Colour yellowCell { 255, 206, 1 };
const juce::Colour redCell { 255, 63, 43 };
const juce::Colour clipLampColour { 0xffff0000 };

// The level law: value 1 is +6 dB.
float decibelsToValue (float dB)
{
    // Inverse of 20 ln(v) + 6: 0 dB gives exp(-0.3) ≈ 0.741, -14 dB gives exp(-1) ≈ 0.368, and +6
    // dB gives 1.
    return std::exp ((dB - 6.0f) * 0.05f);
}
} // namespace

//==============================================================================
LevelFader::VolumeSlider::VolumeSlider()
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox),
      thumbImage (BinResManager::getImage (thumbImageId))
{
    // Without a decodable picture these properties stay unset and getThumbWidth returns 0, so the
    // bars take the whole width.
    if (thumbImage.isValid())
    {
        // Read by the look to give the slider a thumb radius of half the scaled picture.
        getProperties().set (PluginLookAndFeel::thumbPictureWidthProperty, thumbImage.getWidth());
        getProperties().set (PluginLookAndFeel::thumbPictureHeightProperty, thumbImage.getHeight());
    }

    setOpaque (false);
    setPopupDisplayEnabled (true, true, nullptr, popupHoverTimeoutMs);
    setTextValueSuffix (" dB");
    setNumDecimalPlacesToDisplay (0);
    setScrollWheelEnabled (true);
    // Clamping identity on 0..1, so a value from outside the range lands on the nearer end.
    setNormalisableRange (getNormalisableRange<double>());
    // Starts at 0 dB without notifying, so no listener sees a change before the slider is bound.
    setValue (zeroDbValue(), juce::dontSendNotification);
}

double LevelFader::VolumeSlider::zeroDbValue() noexcept
{
    // Computed in single precision like the rest of the level law: 20 ln(exp(-0.3)) + 6 = 0.
    return static_cast<double> (std::exp (-0.3f));
}

float LevelFader::VolumeSlider::getThumbWidth() const
{
    if (! thumbImage.isValid() || thumbImage.getHeight() <= 0)
        return 0.0f;

    // Picture width scaled by slider height over picture height: a 20 x 40 picture in a 20 px
    // slider gives a 10 px thumb.
    return static_cast<float> (thumbImage.getWidth()) * static_cast<float> (getHeight()) / static_cast<float> (thumbImage.getHeight());
}

juce::Rectangle<float> LevelFader::VolumeSlider::getThumbBounds() const
{
    const auto height = static_cast<float> (getHeight());
    const auto centre = static_cast<float> (getPositionOfValue (getValue()));
    return { centre - getThumbWidth() / 2.0f, 0.0f, getThumbWidth(), height };
}

void LevelFader::VolumeSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Sent asynchronously, so listeners hear of the reset after the click handling has finished.
    setValue (zeroDbValue(), juce::sendNotificationAsync);
}

void LevelFader::VolumeSlider::paint (juce::Graphics& g)
{
    // Only the thumb is painted here; the meter drawn on the render thread takes the place of a
    // track.
    if (thumbImage.isValid())
        g.drawImage (thumbImage, getThumbBounds(), juce::RectanglePlacement::stretchToFit);
}

juce::String LevelFader::VolumeSlider::getTextFromValue (double value)
{
    const auto v = static_cast<float> (value);
    // v = 1 gives +6 dB; zero or negative values become silenceDb, which prints as -inf.
    const auto dB = v > 0.0f ? 20.0f * std::log (v) + 6.0f : silenceDb;

    // Values near 0 dB print as plain 0 dB rather than as a signed 0.0.
    if (v > 0.0f && std::abs (dB) < 0.1f)
        return "0 dB";
    if (dB <= silenceDb)
        return "-inf";

    // For example, 0.5 gives 20 ln 0.5 + 6 ≈ -7.86, shown as -7.9 dB; non-negative values get a
    // plus sign, as in +6.0 dB.
    return (dB >= 0.0f ? "+" : "") + juce::String (static_cast<double> (dB), 1) + " dB";
}

double LevelFader::VolumeSlider::snapValue (double attemptedValue, juce::Slider::DragMode)
{
    const auto v = static_cast<float> (attemptedValue);

    if (v <= 0.0f)
        return 0.0;

    // Tenths of a dB, ties to even (the default rounding mode).
    const auto dB = std::nearbyint ((20.0f * std::log (v) + 6.0f) * 10.0f) / 10.0f;

    // The rounded values -0.1, 0.0 and +0.1 all land exactly on zeroDbValue. Example: 0.5 rounds
    // to -7.9 dB and returns exp(-0.695) ≈ 0.499.
    if (dB >= -0.15f && dB <= 0.15f)
        return zeroDbValue();
    if (dB > silenceDb)
        return static_cast<double> (decibelsToValue (dB));

    return 0.0;
}

//==============================================================================
LevelFader::LevelFader (juce::Render3DManager& manager)
    : renderManager (manager)
{
    // The render manager must outlive the fader; the destructor unregisters before anything else.
    renderManager.register3DRenderer (this);
    setOpaque (true);
    // The fader ignores clicks itself but passes them to the slider child.
    setInterceptsMouseClicks (false, true);

    volumeSlider = std::make_unique<VolumeSlider>();
    addAndMakeVisible (*volumeSlider);
}

LevelFader::~LevelFader()
{
    // Before anything the render thread reads goes; a no-op when a derived class did it already.
    renderManager.unregister3DRenderer (this);

    if (levelMeasurer != nullptr)
        levelMeasurer->removeClient (this);

    volumeSlider.reset();
    levelMeasurer = nullptr;
}

void LevelFader::setLevelMeasurer (LevelMeasurer::Ptr measurer, int mode)
{
    // Cleared first, so advanceFrame and renderMeter stop reading levels while the measurer is
    // swapped.
    attached = false;

    if (levelMeasurer != nullptr)
        levelMeasurer->removeClient (this);

    LevelMeasurer::Client::reset();

    for (auto& level : displayLevels)
        level.store (0.0f);
    for (auto& clip : clipLevels)
        clip.store (0.0f);

    if (measurer == nullptr)
    {
        levelMeasurer = nullptr;
        repaint();
        return;
    }

    levelMeasurer = measurer;

    // A measurer in another mode is reset before its mode changes; one already in the requested
    // mode keeps its state.
    if (levelMeasurer->mode != mode)
    {
        levelMeasurer->reset();
        levelMeasurer->mode = mode;
    }

    levelMeasurer->addClient (this);
    // Set only after addClient, so no tick reads a measurer this fader has not joined.
    attached = true;
    repaint();
}

bool LevelFader::advanceFrame()
{
    return attached.load() && updateLevels();
}

bool LevelFader::updateLevels()
{
    const auto n = numChannels.load (std::memory_order_relaxed);

    auto changed = false;

    for (int i = 0; i < maxChannels; ++i)
    {
        // Channels the measurer does not have (all of them before its first block) show nothing.
        if (i >= n)
        {
            // A channel beyond the measurer's count is zeroed, and counts as a change only if it
            // was showing something.
            changed = displayLevels[i].exchange (0.0f, std::memory_order_relaxed) != 0.0f || changed;
            continue;
        }

        const auto old = displayLevels[i].load (std::memory_order_relaxed);
        const auto level = takeLevel (i);
        // Decays by 3 % a tick: from 1 it drops below the lamp threshold of 0.5 after 23 ticks,
        // about 0.77 s at 30 ticks a second.
        auto clip = clipLevels[i].load (std::memory_order_relaxed) * fallPerTick;
        auto value = 0.0f;

        if (level > silenceDb)
        {
            value = decibelsToValue (level);
            if (value > clipGain)
                clip = 1.0f;
        }

        // The bar never drops below a level measured in this tick: a steady tone holds it still,
        // instead of alternating between its level and 97 % of it.
        const auto fallen = old > lowestDisplayLevel ? old * fallPerTick : 0.0f;
        // Example: with old 0.5, a new 0.4 shows 0.485 and a new 0.6 shows 0.6 at once; an old
        // 0.009 drops to 0 unless a new level holds it.
        const auto shown = juce::jmax (value, fallen);
        const auto oldClip = clipLevels[i].exchange (clip, std::memory_order_relaxed);
        displayLevels[i].store (shown, std::memory_order_relaxed);
        // Only the lamp crossing 0.5 counts as a change, not its decay, since the lamp is the only
        // thing drawn from it.
        changed = changed || shown != old || (clip > clipLampThreshold) != (oldClip > clipLampThreshold);
    }

    return changed;
}

float LevelFader::getDisplayLevel (int channel) const noexcept
{
    // Out-of-range channels read as 0 rather than indexing past the arrays.
    return juce::isPositiveAndBelow (channel, maxChannels) ? displayLevels[channel].load (std::memory_order_relaxed)
                                                           : 0.0f;
}

float LevelFader::getClipLevel (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, maxChannels) ? clipLevels[channel].load (std::memory_order_relaxed)
                                                           : 0.0f;
}

//==============================================================================
void LevelFader::resized()
{
    volumeSlider->setBounds (getLocalBounds());
    // Example: a 200 x 20 component with a 10 px thumb gets bars at (5, 3) sized 190 x 14.
    setRenderGeometry (getLocalBounds().toFloat(), getBarsArea (getLocalBounds()));
}

juce::Rectangle<float> LevelFader::getBarsArea (juce::Rectangle<int> sliderArea) const
{
    const auto area = sliderArea.toFloat();
    // Can run before the slider exists; no thumb room is taken then.
    const auto thumbWidth = volumeSlider != nullptr ? volumeSlider->getThumbWidth() : 0.0f;
    return { area.getX() + thumbWidth / 2.0f, area.getY() + barMargin, juce::jmax (area.getWidth() - thumbWidth, 0.0f),
        juce::jmax (area.getHeight() - 2.0f * barMargin, 0.0f) };
}

void LevelFader::setRenderGeometry (juce::Rectangle<float> fill, juce::Rectangle<float> bars)
{
    // Both rectangles change under one lock, so the render thread never pairs a new fill area with
    // an old bars area.
    const juce::SpinLock::ScopedLockType sl (geometryLock);
    fillArea = fill;
    barsArea = bars;
}

juce::Rectangle<float> LevelFader::getFillArea() const
{
    const juce::SpinLock::ScopedLockType sl (geometryLock);
    return fillArea;
}

juce::LowLevelGraphicsContext* LevelFader::getRenderContext() const
{
    return renderManager.getOpenGLContext().getNanoVGGraphicsContext();
}

void LevelFader::render3D()
{
    if (auto* context = getRenderContext())
    {
        juce::Graphics g (*context);
        renderMeter (g);
    }
}

void LevelFader::renderMeter (juce::Graphics& g)
{
    if (! attached.load())
        return;

    juce::Rectangle<float> bars;
    {
        const juce::SpinLock::ScopedLockType sl (geometryLock);
        // Copied under the lock and drawn outside it, so layout never waits through a whole draw.
        bars = barsArea;
    }

    drawMeter (g, numChannels.load (std::memory_order_relaxed), bars);
}

void LevelFader::drawMeter (juce::Graphics& g, int n, juce::Rectangle<float> area)
{
    if (n < 1)
        return;

    // Example with 2 channels in 30 px: unit = 30 / 2.75 ≈ 10.9, so three gaps of about 2.7 px and
    // two bars of 10.9 px fill the height exactly.
    n = juce::jmin (n, maxChannels);
    // n bars with a quarter bar of space above, between and below them.
    const auto unit = area.getHeight() / (static_cast<float> (1 + n) * 0.25f + static_cast<float> (n));
    const auto track = PluginLookAndFeel::getInstance()->barColour.brighter (0.25f);

    for (int i = 0; i < n; ++i)
    {
        area.removeFromTop (unit * 0.25f);
        const auto bar = area.removeFromTop (unit);

        g.setColour (track);
        g.fillRect (bar);

        // Value clamped to 1, scaled to the bar's width, less 1 px; nothing is lit at or below
        // zero.
        const auto lit = juce::jmin (getDisplayLevel (i), 1.0f) * bar.getWidth() - 1.0f;

        if (lit > 0.0f && bar.getHeight() > 0.0f)
        {
            // 32 cells of a 32nd of the bar each: 5/6 lit, 1/6 gap.
            const auto step = bar.getWidth() * (1.0f / numCells) / 6.0f;
            auto run = juce::Rectangle<float> (bar.getX(), bar.getY(), lit, bar.getHeight());

            for (int cell = 0; cell < numCells && ! run.isEmpty(); ++cell)
            {
                // Cells 0-18 green, 19-24 yellow, 25-31 red. In a 192 px bar the step is 1, so
                // each cell is 5 px lit and 1 px gap; a value of 0.5 lights 95 px, sixteen green
                // cells.
                g.setColour (cell < numGreenCells               ? greenCell
                        : cell < numGreenCells + numYellowCells ? yellowCell
                                                                : redCell);
                g.fillRect (run.removeFromLeft (5.0f * step));
                run.removeFromLeft (step);
            }
        }

        // At the bar's right end, where it can be seen whatever the bar's length.
        if (getClipLevel (i) > clipLampThreshold && bar.getHeight() > 0.0f)
        {
            g.setColour (clipLampColour);
            // 4 px wide, or the whole bar when the bar is narrower.
            g.fillRect (bar.withLeft (juce::jmax (bar.getX(), bar.getRight() - clipLampWidth)));
        }
    }
}

} // namespace cmn
