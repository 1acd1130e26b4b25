/*
 * Provides createPluginFilter, the factory JUCE's wrappers call for the processor. It returns a
 * stereo-in, stereo-out processor with no MIDI and no saved state. Its editor only fills a fixed
 * area with one colour.
 */
#include <juce_audio_processors/juce_audio_processors.h>

// Placeholder product until the processor framework lands: passes audio through.
namespace
{
// A plain editor of a fixed size, so the window has a body to place and close.
class PassThroughEditor final : public juce::AudioProcessorEditor
{
public:
    explicit PassThroughEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) { setSize(700, 400); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(14, 22, 33)); }
};

class PassThroughProcessor final : public juce::AudioProcessor
{
public:
    PassThroughProcessor()
        : juce::AudioProcessor(BusesProperties()
                                   .withInput("Input", juce::AudioChannelSet::stereo())
                                   .withOutput("Output", juce::AudioChannelSet::stereo()))
    {
    }
    const juce::String getName() const override { return "Zandrel-Hushwave"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    // The buffer is left as it came in; with matching stereo input and output buses, the input is
    // what goes out.
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new PassThroughEditor(*this); }
    bool hasEditor() const override { return true; }
    // One program, since JUCE expects hosts to see at least one.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    // Nothing is written or read, so no setting survives a reload.
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};
} // namespace

juce::AudioProcessor* createPluginFilter()
{
    // The caller owns the returned processor.
    return new PassThroughProcessor();
}
