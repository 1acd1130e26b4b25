#include "controls/SpectrumComp.h"
#include "controls/VUMeter.h"
#include "look/PluginLookAndFeel.h"
#include "processor/HushwaveProcessor.h"
#include "tests/render/Render3DTestSupport.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using hw::test::TestEditor;
using hw::test::waitUntil;

struct QuietXErrors : public ::testing::Environment
{
    void SetUp() override { hw::test::ignoreXErrors(); }
};

const auto* const quietXErrors = ::testing::AddGlobalTestEnvironment (new QuietXErrors);

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Stands in for the audio device: a block of a sine (or of white noise of 0.3) every 10 ms into
// the processor, or into a measurer alone.
class AudioFeed : public juce::Thread
{
public:
    AudioFeed (cmn::PluginProcessor* p, cmn::LevelMeasurer* m, float frequencyHz, float amplitude, bool whiteNoise = false)
        : juce::Thread ("audio feed"),
          processor (p),
          measurer (m),
          frequency (frequencyHz),
          peak (amplitude),
          noise (whiteNoise)
    {
        startThread();
    }

    ~AudioFeed() override { stopThread (2000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const auto step = juce::MathConstants<double>::twoPi * frequency / sampleRate;

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i, phase += step)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, noise ? 0.6f * random.nextFloat() - 0.3f : peak * static_cast<float> (std::sin (phase)));
            if (processor != nullptr)
                processor->processBlock (buffer, midi);
            if (measurer != nullptr)
                measurer->measure (buffer, 0, blockSize);
            wait (10);
        }
    }

private:
    cmn::PluginProcessor* processor;
    cmn::LevelMeasurer* measurer;
    const double frequency;
    const float peak;
    const bool noise;
    juce::Random random { 3 };
};

struct ProductProcessor
{
    ProductProcessor()
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        processor.updateAnalysers (false); // as the editor does when it opens
    }

    ~ProductProcessor()
    {
        processor.releaseAnalysers();
        processor.releaseResources();
    }

    HushwaveProcessor processor;
};

// The product's curves: input a 1 px blue line over a gradient, output a 2 px yellow line.
void setProductCurves (cmn::SpectrumComp& spectrum)
{
    spectrum.setCurveColour (true, juce::Colour (0xff3e82a6), juce::Colour (0xff3e82a6).withAlpha (0.75f));
    spectrum.setCurveLineWidth (true, 1.0f);
    spectrum.setCurveFillMode (true, cmn::SpectrumComp::defaultFillMode);
    spectrum.setCurveColour (false, juce::Colour (0xffffcc02), juce::Colour (0xffffcc02).withAlpha (0.75f));
    spectrum.setCurveLineWidth (false, 2.0f);
    spectrum.setCurveFillMode (false, cmn::SpectrumComp::lineOnly);
}

// The topmost row of a column inside the plot that shows the colour, or -1.
int topmostRowOf (const juce::Image& shot, int x, juce::Rectangle<int> plot, juce::Colour colour)
{
    for (int y = plot.getY(); y < plot.getBottom(); ++y)
        if (near (shot.getPixelAt (x, y), colour, 12))
            return y;
    return -1;
}

TEST (SpectrumOnScreen, BackgroundAndTheOutputCurvePeakingAtTheTone)
{
    ProductProcessor product;
    TestEditor window ({ 40, 40, 620, 320 });
    cmn::SpectrumComp spectrum (*window.manager, product.processor);
    setProductCurves (spectrum);
    spectrum.setBounds (0, 0, 620, 320);
    window.editor.addAndMakeVisible (spectrum);
    AudioFeed feed (&product.processor, nullptr, 1000.0, 0.25f);

    const auto plot = spectrum.getPlotArea();
    const juce::Colour output (0xffffcc02);
    const auto x1k = juce::roundToInt (spectrum.getFrequencyX (1000.0f));
    juce::Image shot;
    const auto shown = waitUntil ([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        shot = hw::test::grabScreen (window.editor.getScreenBounds());
        return shot.isValid() && topmostRowOf (shot, x1k, plot, output) >= 0;
    });
    hw::test::savePng (shot, "spectrum-1kHz");
    ASSERT_TRUE (shown) << "no output curve at x(1 kHz) = " << x1k;

    // The margin around the plot shows the look's background.
    const auto background = cmn::PluginLookAndFeel::getInstance()->backgroundColour;
    EXPECT_TRUE (near (shot.getPixelAt (1, 1), background)) << shot.getPixelAt (1, 1).toDisplayString (true);
    EXPECT_TRUE (near (shot.getPixelAt (618, 318), background)) << shot.getPixelAt (618, 318).toDisplayString (true);

    // The tone's peak stands well above the curve two octaves below and above it.
    const auto peakRow = topmostRowOf (shot, x1k, plot, output);
    for (const auto f : { 250.0f, 4000.0f })
    {
        const auto row = topmostRowOf (shot, juce::roundToInt (spectrum.getFrequencyX (f)), plot, output);
        EXPECT_TRUE (row < 0 || row > peakRow + 40) << f << " Hz at row " << row << ", 1 kHz at row " << peakRow;
    }
}

struct MeterCase
{
    float peak; // linear peak of the fed sine
    int litCells; // cells lit whole (the first lies under the thumb and is not checked)
    bool partCell; // the next cell lit in part
};

class MeterOnScreen : public ::testing::TestWithParam<MeterCase>
{
};

// 0 dB: 0.7408 of the bar, 23 cells and most of the 24th; +6 dB and more: all 32.
INSTANTIATE_TEST_SUITE_P (Levels, MeterOnScreen,
    ::testing::Values (MeterCase { 1.0f, 23, true }, MeterCase { 2.5f, 32, false }),
    [] (const auto& testInfo) { return testInfo.param.peak < 2.0f ? "ZeroDb" : "AboveSixDb"; });

TEST_P (MeterOnScreen, CellsLitToTheMeasuredLevel)
{
    const auto param = GetParam();
    TestEditor window ({ 40, 40, 640, 30 });
    cmn::VUMeter meter (*window.manager, "OUT", juce::Colour (255, 204, 2));
    meter.volumeSlider->setLookAndFeel (cmn::PluginLookAndFeel::getInstance());
    meter.volumeSlider->setValue (0.0); // the thumb at the left end, over the first cell
    meter.setBounds (0, 0, 640, 30);
    window.editor.addAndMakeVisible (meter);

    cmn::LevelMeasurer::Ptr measurer (new cmn::LevelMeasurer());
    meter.setLevelMeasurer (measurer, 0);
    AudioFeed feed (nullptr, measurer.get(), 1000.0, param.peak);

    // Bars area: after the label strip, less half a thumb on each side, 3 px top and bottom;
    // two bars (the feed is stereo) of h / 2.75 after a gap of a quarter bar; 32 cells of W / 32,
    // 5/6 lit. The first bar is checked.
    auto rest = meter.getLocalBounds();
    meter.getLabelArea (rest);
    const auto thumb = meter.volumeSlider->getThumbWidth();
    const auto barX = static_cast<float> (rest.getX()) + thumb / 2.0f;
    const auto barWidth = static_cast<float> (rest.getWidth()) - thumb;
    const auto barHeight = 24.0f / 2.75f;
    const auto y = juce::roundToInt (3.0f + barHeight * 0.25f + barHeight / 2.0f);
    const auto cellX = [&] (int k, float fraction) {
        return juce::roundToInt (barX + barWidth * (k + fraction * 5.0f / 6.0f) / 32.0f);
    };

    const juce::Colour green (59, 208, 12), yellow (255, 206, 1), red (255, 63, 43);
    const auto colourOf = [&] (int k) {
        return k < 19 ? green : k < 25 ? yellow
                                       : red;
    };
    const auto track = cmn::PluginLookAndFeel::getInstance()->barColour.brighter (0.25f);

    // A slow feed (a sanitizer build) can miss a meter tick, and the bar then falls by 3 % for a
    // moment: wait for a picture whose highest expected cell is lit, then check every cell of it.
    const auto highest = param.partCell ? param.litCells : param.litCells - 1;
    juce::Image shot;
    const auto lit = waitUntil ([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        shot = hw::test::grabScreen (window.editor.getScreenBounds());
        return shot.isValid() && near (shot.getPixelAt (cellX (highest, 0.3f), y), colourOf (highest));
    });
    hw::test::savePng (shot, juce::String ("meter-") + (param.partCell ? "0dB" : "6dB"));
    ASSERT_TRUE (lit);

    for (int k = 1; k < 32; ++k)
    {
        const auto pixel = shot.getPixelAt (cellX (k, 0.3f), y);
        const auto expected = k < param.litCells || (k == param.litCells && param.partCell) ? colourOf (k) : track;
        EXPECT_TRUE (near (pixel, expected)) << "cell " << k + 1 << ": " << pixel.toDisplayString (true);
    }
    if (param.partCell)
    {
        EXPECT_TRUE (near (shot.getPixelAt (cellX (param.litCells, 0.95f), y), track)) << "only part of the cell is lit";
    }

    meter.volumeSlider->setLookAndFeel (nullptr);
}

// Displays and whole editors come and go, and the window is resized, while the render thread
// draws and an audio thread feeds the processor: meant for the address and thread sanitizers.
TEST (DisplaysOnScreen, OpenCloseAndResizeWhileRendering)
{
    ProductProcessor product;
    AudioFeed feed (&product.processor, nullptr, 1000.0, 0.25f);
    juce::Random random (7);

    for (int editorRound = 0; editorRound < 3; ++editorRound)
    {
        TestEditor window ({ 40, 40, 500, 300 });

        for (int round = 0; round < 8; ++round)
        {
            auto spectrum = std::make_unique<cmn::SpectrumComp> (*window.manager, product.processor);
            auto input = std::make_unique<cmn::VUMeter> (*window.manager, "INP", juce::Colour (62, 130, 166));
            auto output = std::make_unique<cmn::VUMeter> (*window.manager, "OUT", juce::Colour (255, 204, 2));
            input->setLevelMeasurer (product.processor.inputLevelMeasurer, 0);
            output->setLevelMeasurer (product.processor.outputLevelMeasurer, 0);

            for (auto* c : std::initializer_list<juce::Component*> { spectrum.get(), input.get(), output.get() })
                window.editor.addAndMakeVisible (c);

            for (int step = 0; step < 5; ++step)
            {
                const auto w = 200 + random.nextInt (400), h = 150 + random.nextInt (250);
                window.editor.setSize (w, h);
                spectrum->setBounds (0, 0, w, h - 60);
                input->setBounds (0, h - 60, w / 2, 30);
                output->setBounds (w / 2, h - 60, w - w / 2, 30);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (15);
            }

            if (round % 2 == 0)
                spectrum->setVisible (false);
            spectrum.reset();
            output.reset();
            input.reset();
        }
    }

    SUCCEED();
}
} // namespace

namespace
{
// With frames on demand the render thread draws only when a display's picture changed: a meter
// with nothing to show asks for no frames, a falling meter asks for one per tick.
TEST (DisplaysOnScreen, FramesOnDemandOnlyWhileAMeterChanges)
{
    TestEditor window ({ 40, 40, 400, 60 });
    window.manager->setFramesOnDemand (true);
    hw::test::TestDisplay counter (window.manager.get(), juce::Colours::black);
    counter.setBounds (0, 40, 10, 10);
    cmn::VUMeter meter (*window.manager, "INP", juce::Colour (62, 130, 166));
    meter.setBounds (0, 0, 400, 30);
    cmn::LevelMeasurer::Ptr measurer (new cmn::LevelMeasurer());
    meter.setLevelMeasurer (measurer, 0);
    window.editor.addAndMakeVisible (counter);
    window.editor.addAndMakeVisible (meter);
    ASSERT_TRUE (waitUntil ([&] { return counter.renders.load() > 0; }));

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300); // the first frames settle
    const auto idleStart = counter.renders.load();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_LE (counter.renders.load() - idleStart, 1) << "frames drawn while nothing changed";

    {
        AudioFeed feed (nullptr, measurer.get(), 1000.0, 0.5f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    // After the tone the bars fall by 3 % every tick of 33 ms: each tick is a change.
    const auto fallStart = counter.renders.load();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    EXPECT_GE (counter.renders.load() - fallStart, 5) << "a falling meter must ask for frames";
}
} // namespace

namespace
{
// A spectrum and two meters that all change at once share one frame clock: the render thread
// draws at most one frame a tick, however many displays changed in it.
TEST (DisplaysOnScreen, ChangingDisplaysShareOneFramePerTick)
{
    ProductProcessor product;
    TestEditor window ({ 40, 40, 500, 300 });
    window.manager->setFramesOnDemand (true);
    hw::test::TestDisplay counter (window.manager.get(), juce::Colours::black);
    counter.setBounds (0, 290, 10, 10);
    cmn::SpectrumComp spectrum (*window.manager, product.processor);
    spectrum.setBounds (0, 0, 500, 250);
    cmn::VUMeter input (*window.manager, "INP", juce::Colour (62, 130, 166));
    cmn::VUMeter output (*window.manager, "OUT", juce::Colour (255, 204, 2));
    input.setBounds (0, 250, 250, 30);
    output.setBounds (250, 250, 250, 30);
    input.setLevelMeasurer (product.processor.inputLevelMeasurer, 0);
    output.setLevelMeasurer (product.processor.outputLevelMeasurer, 0);
    for (auto* c : std::initializer_list<juce::Component*> { &counter, &spectrum, &input, &output })
        window.editor.addAndMakeVisible (c);

    // Noise keeps the meters moving on every tick and the analysers publishing.
    AudioFeed feed (&product.processor, nullptr, 0.0, 0.0f, true);
    ASSERT_TRUE (waitUntil ([&] { return counter.renders.load() > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const auto start = counter.renders.load();
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    const auto frames = counter.renders.load() - start;
    EXPECT_LE (frames, juce::Render3DManager::frameClockHz * seconds + 2) << frames << " frames in " << seconds << " s";
    EXPECT_GE (frames, 5) << "changing displays must be drawn";
}
} // namespace
