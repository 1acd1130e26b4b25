/*
 * Tests the standalone holder's audio settings panel against a fake eight-channel device type, so
 * no audio hardware is needed. The fixture sets JACK environment variables before the holder is
 * constructed. It then registers the fake type and makes it the current one. makePanel builds a
 * SettingsComponent from the holder's channel limits and sizes it. The tests check those limits,
 * the panel layout measured in selector item heights, the stereo-pair cap in the channel lists,
 * and that the mute toggle follows holder.shouldMuteInput.
 */
#include "app/StndlPluginHolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
// A device type with one device of eight inputs and eight outputs that opens without hardware.
class EightChannelType final : public juce::AudioIODeviceType
{
public:
    EightChannelType()
        : juce::AudioIODeviceType ("Eight")
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "eight" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // There is only one device, so any non-null device is index 0 and null gives -1.
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    // False means the single name "eight" serves as both the input and the output device.
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new Device(); }

    class Device final : public juce::AudioIODevice
    {
    public:
        Device()
            : juce::AudioIODevice ("eight", "Eight")
        {
        }
        ~Device() override { close(); }

        juce::StringArray getOutputChannelNames() override { return names(); }
        juce::StringArray getInputChannelNames() override { return names(); }
        juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
        int getDefaultBufferSize() override { return 256; }
        // Records the channel masks the device manager asks for; getActive*Channels report them
        // back, so the channel-list test counts bits in exactly what was requested. An empty
        // string means success, so opening never fails.
        juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double, int) override
        {
            activeIns = ins;
            activeOuts = outs;
            opened = true;
            return {};
        }
        void close() override { opened = false; }
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return false; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return 256; }
        double getCurrentSampleRate() override { return 48000.0; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
        juce::BigInteger getActiveInputChannels() const override { return activeIns; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        // Eight names give eight channels each way, which the channel lists show as four stereo
        // pairs.
        static juce::StringArray names() { return { "a", "b", "c", "d", "e", "f", "g", "h" }; }
        juce::BigInteger activeIns, activeOuts;
        bool opened = false;
    };
};

// Depth-first walk over all descendants. It recurses into every child whatever its type, so lists
// nested inside the device selector are still found.
template <typename T>
void forEachChild (juce::Component& root, const std::function<void (T&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        if (auto* c = dynamic_cast<T*> (child))
            visit (*c);
        forEachChild<T> (*child, visit);
    }
}

// The holder opens the default device first: never one of a JACK server that happens to run.
void keepAwayFromJackServers()
{
    // The third argument 1 overwrites any value already in the environment.
    setenv ("JACK_DEFAULT_SERVER", "hw-audio-setup-test-none", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
}

// A holder without settings, switched to the eight-channel device.
class AudioSetupTest : public ::testing::Test
{
protected:
    // The comma operator runs keepAwayFromJackServers before the holder's constructor, which opens
    // the default device, and then passes nullptr as its first argument.
    AudioSetupTest()
        : holder ((keepAwayFromJackServers(), nullptr), false, {}, nullptr, {}, false)
    {
        holder.deviceManager.addAudioDeviceType (std::make_unique<EightChannelType>());
        // True treats the fake device as the chosen one, so the holder switches from whatever it
        // opened at construction.
        holder.deviceManager.setCurrentAudioDeviceType ("Eight", true);
    }

    std::unique_ptr<cmn::StndlPluginHolder::SettingsComponent> makePanel()
    {
        auto panel = std::make_unique<cmn::StndlPluginHolder::SettingsComponent> (
            holder, holder.deviceManager, holder.getMaxSettingsChannels (true), holder.getMaxSettingsChannels (false));
        panel->setSize (500, 550);
        // setSize comes first so the selector is laid out at a width of 500 before the recommended
        // height is taken from it.
        panel->setToRecommendedSize();
        return panel;
    }

    cmn::StndlPluginHolder holder;
};

TEST_F (AudioSetupTest, ChannelLimitsAreTheProcessorsStereoBuses)
{
    EXPECT_EQ (holder.getMaxSettingsChannels (true), 2);
    EXPECT_EQ (holder.getMaxSettingsChannels (false), 2);
    EXPECT_TRUE (holder.processorHasPotentialFeedbackLoop);
}

TEST_F (AudioSetupTest, PanelIs500WideAndAsHighAsTheSelectorPlusTheMuteRow)
{
    auto panel = makePanel();
    auto& selector = panel->getDeviceSelector();
    const int item = selector.getItemHeight();

    EXPECT_EQ (panel->getWidth(), 500);
    EXPECT_GT (selector.getHeight(), item);
    // Example with an item height of 24: the mute row takes 24 plus a 12 gap above it, so the
    // panel is the selector's height plus 36. The selector then starts at y 36, as the next check
    // expects.
    EXPECT_EQ (panel->getHeight(), selector.getHeight() + item + item / 2);
    EXPECT_EQ (selector.getBounds(), juce::Rectangle<int> (0, item + item / 2, 500, selector.getHeight()));
    EXPECT_EQ (panel->getMuteToggle().getBounds(), juce::Rectangle<int> (175, item / 2, 300, item));
    EXPECT_EQ (panel->getMuteLabel().getText(), "Feedback Loop:");
    EXPECT_EQ (panel->getMuteLabel().getName(), "feedback_mute");

    // The panel follows the selector when its rows change: a narrower selector has taller rows.
    const int before = selector.getHeight();
    selector.setItemHeight (item + 10);
    EXPECT_NE (selector.getHeight(), before);
    EXPECT_EQ (panel->getHeight(), selector.getHeight() + (item + 10) + (item + 10) / 2);
}

TEST_F (AudioSetupTest, OffersNoMidiAndAtMostOneStereoPairEachWay)
{
    auto panel = makePanel();

    forEachChild<juce::Label> (*panel, [] (juce::Label& label) {
        EXPECT_FALSE (label.getText().containsIgnoreCase ("MIDI")) << label.getText();
    });

    // Ticking every row of both channel lists leaves at most two channels active each way.
    int lists = 0;
    forEachChild<juce::ListBox> (*panel, [&lists] (juce::ListBox& list) {
        ++lists;
        auto* model = list.getModel();
        ASSERT_NE (model, nullptr);
        // Each row is a stereo pair, so eight channels give four rows in each list.
        EXPECT_EQ (model->getNumRows(), 4); // eight channels as pairs
        // Pressing return on every row tries to enable every pair. The panel must refuse any pair
        // beyond the first.
        for (int row = 0; row < model->getNumRows(); ++row)
            model->returnKeyPressed (row);
    });
    EXPECT_EQ (lists, 2);

    auto* device = holder.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_LE (device->getActiveInputChannels().countNumberOfSetBits(), 2);
    EXPECT_LE (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    // At least one output channel must stay active after all the toggling.
    EXPECT_GT (device->getActiveOutputChannels().countNumberOfSetBits(), 0);
}

TEST_F (AudioSetupTest, MuteToggleIsTheHoldersInputMuteValue)
{
    holder.shouldMuteInput = true;
    auto panel = makePanel();
    auto& toggle = panel->getMuteToggle();
    EXPECT_TRUE (toggle.getToggleState());

    toggle.triggerClick();
    // Running the message loop for 50 ms lets any queued update from the click reach the value
    // before it is checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_FALSE (static_cast<bool> (holder.shouldMuteInput.getValue()));

    // A new panel shows the present state.
    panel.reset();
    auto again = makePanel();
    EXPECT_FALSE (again->getMuteToggle().getToggleState());
    holder.shouldMuteInput = true;
    // Changing the value after the panel exists updates the toggle, so the toggle is bound to the
    // value rather than reading it once at construction.
    EXPECT_TRUE (again->getMuteToggle().getToggleState());
}
} // namespace
