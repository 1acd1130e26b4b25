#include "app/StndlPluginHolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A device that only reports its buffer size and active channels.
class FakeDevice final : public juce::AudioIODevice
{
public:
    FakeDevice (int bufferSizeToUse, int ins, int outs)
        : juce::AudioIODevice ("fake", "fake"),
          bufferSize (bufferSizeToUse)
    {
        inputs.setRange (0, ins, true);
        outputs.setRange (0, outs, true);
    }
    juce::StringArray getOutputChannelNames() override { return {}; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int bufferSize;
    juce::BigInteger inputs, outputs;
};

// Records every block it receives, as offsets into the device's channel data.
class RecordingCallback final : public juce::AudioIODeviceCallback
{
public:
    struct Block
    {
        int numSamples, numInputs, numOutputs;
        std::vector<long> inputOffsets, outputOffsets;
    };

    const float* const* deviceInputs = nullptr;
    float* const* deviceOutputs = nullptr;
    std::vector<Block> blocks;
    int starts = 0, stops = 0;

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
        const juce::AudioIODeviceCallbackContext&) override
    {
        Block b { n, numIn, numOut, {}, {} };
        for (int ch = 0; ch < numIn; ++ch)
            b.inputOffsets.push_back (in[ch] - deviceInputs[ch]);
        for (int ch = 0; ch < numOut; ++ch)
            b.outputOffsets.push_back (out[ch] - deviceOutputs[ch]);
        blocks.push_back (b);
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override { ++starts; }
    void audioDeviceStopped() override { ++stops; }
};

struct SplitCase
{
    int bufferSize;
    int deviceBlock;
    std::vector<int> pieces;
};

class CallbackMaxSizeEnforcerTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (CallbackMaxSizeEnforcerTest, CutsDeviceBlocksIntoBufferSizedPiecesAtTheRightOffsets)
{
    const auto& c = GetParam();
    RecordingCallback inner;
    cmn::StndlPluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
    FakeDevice device (c.bufferSize, 2, 2);
    enforcer.audioDeviceAboutToStart (&device);
    EXPECT_EQ (inner.starts, 1);

    juce::AudioBuffer<float> in (2, c.deviceBlock), out (2, c.deviceBlock);
    inner.deviceInputs = in.getArrayOfReadPointers();
    inner.deviceOutputs = out.getArrayOfWritePointers();
    enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
        c.deviceBlock, {});

    ASSERT_EQ (inner.blocks.size(), c.pieces.size());
    long offset = 0;
    for (size_t i = 0; i < c.pieces.size(); ++i)
    {
        const auto& b = inner.blocks[i];
        EXPECT_EQ (b.numSamples, c.pieces[i]) << "piece " << i;
        EXPECT_EQ (b.numInputs, 2);
        EXPECT_EQ (b.numOutputs, 2);
        EXPECT_EQ (b.inputOffsets, std::vector<long> (2, offset)) << "piece " << i;
        EXPECT_EQ (b.outputOffsets, std::vector<long> (2, offset)) << "piece " << i;
        offset += c.pieces[i];
    }

    enforcer.audioDeviceStopped();
    EXPECT_EQ (inner.stops, 1);
}

INSTANTIATE_TEST_SUITE_P (Blocks, CallbackMaxSizeEnforcerTest,
    ::testing::Values (SplitCase { 256, 1000, { 256, 256, 256, 232 } },
        SplitCase { 256, 256, { 256 } },
        SplitCase { 256, 100, { 100 } },
        SplitCase { 256, 1024, { 256, 256, 256, 256 } },
        SplitCase { 1, 3, { 1, 1, 1 } }));

TEST (CallbackMaxSizeEnforcer, BeforeTheDeviceStartedPassesTheBlockOnWhole)
{
    RecordingCallback inner;
    cmn::StndlPluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
    // Never started: no channel tables and no maximum; must neither loop nor read channels.
    juce::AudioBuffer<float> in (2, 300), out (2, 300);
    enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
        300, {});
    ASSERT_EQ (inner.blocks.size(), 1u);
    EXPECT_EQ (inner.blocks[0].numSamples, 300);
    EXPECT_EQ (inner.blocks[0].numInputs, 0);
}

TEST (CallbackMaxSizeEnforcer, NeverReadsMoreChannelsThanTheDeviceGives)
{
    RecordingCallback inner;
    cmn::StndlPluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
    FakeDevice device (256, 2, 2);
    enforcer.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> in (1, 256), out (2, 256);
    inner.deviceInputs = in.getArrayOfReadPointers();
    inner.deviceOutputs = out.getArrayOfWritePointers();
    enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 1, out.getArrayOfWritePointers(), 2,
        256, {});
    ASSERT_EQ (inner.blocks.size(), 1u);
    EXPECT_EQ (inner.blocks[0].numInputs, 1);
    EXPECT_EQ (inner.blocks[0].numOutputs, 2);
}

TEST (StndlPluginHolderState, DecodesOnlyWellFormedStateText)
{
    juce::MemoryBlock original;
    for (int i = 0; i < 1000; ++i)
        original.append (&i, 1);
    const auto encoded = original.toBase64Encoding();

    juce::MemoryBlock decoded;
    ASSERT_TRUE (cmn::StndlPluginHolder::decodeStateText (encoded, decoded));
    EXPECT_EQ (decoded, original);

    const struct
    {
        const char* text;
        const char* why;
    } rejected[] = {
        { "", "empty" },
        { "abc", "no byte count" },
        { ".AAAA", "empty byte count" },
        { "-1.AAAA", "negative byte count" },
        { "+3.AAAA", "signed byte count" },
        { " 3.AAAA", "blank before the count" },
        { "99999999999.A", "count beyond an int" },
        { "2147483648.A", "count just beyond an int" },
        { "5.A", "more bytes than the text carries" },
        { "4.AAAAA", "one character short of four bytes" },
    };
    for (const auto& r : rejected)
    {
        juce::MemoryBlock untouched ("keep", 4);
        EXPECT_FALSE (cmn::StndlPluginHolder::decodeStateText (r.text, untouched)) << r.why;
        EXPECT_EQ (untouched, juce::MemoryBlock ("keep", 4)) << r.why;
    }

    juce::MemoryBlock empty ("x", 1);
    EXPECT_TRUE (cmn::StndlPluginHolder::decodeStateText ("0.", empty));
    EXPECT_EQ (empty.getSize(), 0u);
}
} // namespace

namespace
{
// The holder opens the default device first: never one of a JACK server that happens to run.
void keepAwayFromJackServers()
{
    setenv ("JACK_DEFAULT_SERVER", "hw-holder-test-none", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
}

TEST (StndlPluginHolderState, AStoredStateThatCannotBeUsedIsCopiedWithItsFileAndTold)
{
    keepAwayFromJackServers();
    const auto file = juce::File ("~/.config/zandrel/holder-test.cfg");
    const auto copy = file.getSiblingFile ("holder-test.cfg.bad");
    ASSERT_TRUE (juce::File ("~").getFullPathName().contains ("hw-test-home"));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    juce::MemoryBlock good;
    {
        cmn::StndlPluginHolder holder (nullptr, false, {}, nullptr, {}, false);
        holder.processor->getStateInformation (good);
    }
    const juce::MemoryBlock notAState ("hello", 5);
    const juce::String otherRoot = "<?xml version=\"1.0\"?><other/>";
    juce::MemoryBlock otherRootState;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (otherRoot), otherRootState);

    const struct
    {
        juce::String state;
        bool copied;
    } cases[] = {
        { good.toBase64Encoding(), false },
        { "", false }, // nothing stored
        { "abc", true },
        { "5.A", true },
        { notAState.toBase64Encoding(), true },
        { otherRootState.toBase64Encoding(), true },
    };
    for (const auto& c : cases)
    {
        copy.deleteFile();
        const auto text = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"posX\" val=\"5\"/><VALUE name=\"filterState\" val=\"" + c.state + "\"/></PROPERTIES>\n";
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
        juce::PropertiesFile settings (file, {});

        cmn::StndlPluginHolder holder (&settings, false, {}, nullptr, {}, false);
        if (c.copied)
        {
            ASSERT_EQ (holder.getStartNotices().size(), 1) << c.state;
            EXPECT_EQ (holder.getStartNotices()[0], "The stored plug-in state in " + file.getFullPathName() + " cannot be read; the file was copied to " + copy.getFullPathName() + " and the defaults are used.");
            EXPECT_EQ (copy.loadFileAsString(), text) << c.state;
        }
        else
        {
            EXPECT_TRUE (holder.getStartNotices().isEmpty()) << c.state;
            EXPECT_FALSE (copy.exists()) << c.state;
        }
        EXPECT_EQ (file.loadFileAsString(), text) << c.state;
    }
    file.getParentDirectory().deleteRecursively();
}
} // namespace
