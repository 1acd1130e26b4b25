/*
 * Tests the standalone holder in three areas: the enforcer that cuts device blocks to a maximum
 * size, the decoder of stored state text, and what happens at start when a stored state cannot be
 * used in full. A minimal device reports only a buffer size and its active channels. A recording
 * callback stores each block it receives as pointer offsets from the device's own channel arrays,
 * which shows where in the device block each piece began. The state tests build the holder over a
 * properties file, then check its start notices, the copied file and the threshold parameter.
 */
#include "app/StndlPluginHolder.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A device that only reports its buffer size and active channels.
class FakeDevice final : public juce::AudioIODevice
{
public:
    // setRange (0, n, true) sets bits 0 to n-1, so the first ins inputs and the first outs outputs
    // are reported active.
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
    // Every size query returns bufferSize, so whichever one the enforcer asks, the piece limit
    // equals it.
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

    // The test sets these to the arrays it hands to the enforcer so that offsets are measured from
    // the device block. Any callback that carries channels reads them.
    const float* const* deviceInputs = nullptr;
    float* const* deviceOutputs = nullptr;
    std::vector<Block> blocks;
    int starts = 0, stops = 0;

    // Subtracting pointers gives each piece's starting sample. When a 1000-sample block is cut at
    // 256, the channels of the third piece sit 512 samples in.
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

// One case: the device's buffer size, the size of the block handed in, and the piece sizes the
// inner callback must receive, in order.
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
    // The start is passed through to the inner callback, and it must come before any block because
    // it is what gives the enforcer its maximum.
    enforcer.audioDeviceAboutToStart (&device);
    EXPECT_EQ (inner.starts, 1);

    juce::AudioBuffer<float> in (2, c.deviceBlock), out (2, c.deviceBlock);
    inner.deviceInputs = in.getArrayOfReadPointers();
    inner.deviceOutputs = out.getArrayOfWritePointers();
    enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
        c.deviceBlock, {});

    ASSERT_EQ (inner.blocks.size(), c.pieces.size());
    long offset = 0;
    // Offsets add up, so each piece must begin exactly where the previous piece ended, on every
    // channel.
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

// 1000 at 256 gives three full pieces and 1000 - 768 = 232. A block at or under the size passes as
// one piece, 1024 splits exactly into four, and a size of 1 cuts 3 samples into three.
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
    // With no start there is no limit and no channel data, so the 300 samples must arrive as a
    // single block that carries no inputs.
    enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
        300, {});
    ASSERT_EQ (inner.blocks.size(), 1u);
    EXPECT_EQ (inner.blocks[0].numSamples, 300);
    EXPECT_EQ (inner.blocks[0].numInputs, 0);
}

// The device reports two active inputs but the block carries only one, so the inner callback must
// see one input, not the device's count.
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
    // Appending one byte of each i builds a 1000-byte block, whose base-64 text must decode back
    // to the same bytes.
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
    // The text form is a decimal byte count, a dot, then the encoded bytes. Each rejected text
    // breaks one part of that form, and a failed decode must leave the destination exactly as it
    // was.
    for (const auto& r : rejected)
    {
        juce::MemoryBlock untouched ("keep", 4);
        EXPECT_FALSE (cmn::StndlPluginHolder::decodeStateText (r.text, untouched)) << r.why;
        EXPECT_EQ (untouched, juce::MemoryBlock ("keep", 4)) << r.why;
    }

    juce::MemoryBlock empty ("x", 1);
    // A zero count followed by no data is valid and empties the block.
    EXPECT_TRUE (cmn::StndlPluginHolder::decodeStateText ("0.", empty));
    EXPECT_EQ (empty.getSize(), 0u);
}
} // namespace

namespace
{
// The holder opens the default device first: never one of a JACK server that happens to run.
void keepAwayFromJackServers()
{
    // Names a server that does not exist and forbids starting one, so that opening the default
    // device cannot attach to a JACK server that is running.
    setenv ("JACK_DEFAULT_SERVER", "hw-holder-test-none", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
}

// The stored text of a state blob around this XML.
juce::String storedState (const juce::String& xml)
{
    juce::MemoryBlock blob;
    // copyXmlToBinary wraps the XML in the processor's binary state format, and base-64 then gives
    // the same text the holder would find stored in the file.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
    return blob.toBase64Encoding();
}

TEST (StndlPluginHolderState, AStoredStateThatCannotBeUsedInFullIsCopiedWithItsFileAndTold)
{
    keepAwayFromJackServers();
    const auto file = juce::File ("~/.config/zandrel/holder-test.cfg");
    const auto copy = file.getSiblingFile ("holder-test.cfg.bad");
    // The test stops unless ~ resolves inside a test home, because it writes into ~/.config.
    ASSERT_TRUE (juce::File ("~").getFullPathName().contains ("hw-test-home"));
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    juce::MemoryBlock good;
    {
        cmn::StndlPluginHolder holder (nullptr, false, {}, nullptr, {}, false);
        // A holder with no settings supplies the current processor's own state, the case that must
        // load without any notice.
        holder.processor->getStateInformation (good);
    }
    const juce::MemoryBlock notAState ("hello", 5);
    const juce::String other = R"(<otherState preset_uid="u" wnd.x="-1" wnd.y="-1" ctrl.x="0.5" ctrl.y="0"/>)";
    // The single notice text for every case in which nothing can be used: the file is copied and
    // the defaults apply.
    const juce::String unreadable = "cannot be read; the file was copied to " + copy.getFullPathName() + " and the defaults are used.";

    // Empty states and an older version's smaller state load silently. Unknown ids or extra
    // elements beside usable values are named, the file is copied and the known values still
    // apply. A state with nothing usable falls back to the defaults. In the last case the first
    // name is cut after 32 characters with three dots, and names after the third are only counted,
    // so d becomes "and 1 more".
    const struct
    {
        const char* what;
        juce::String state;
        juce::String told; // after "The stored plug-in state in <file> "; empty: nothing told, no copy
        float threshold; // the threshold in force afterwards (its default is 50)
    } cases[] = {
        { "this version's state", good.toBase64Encoding(), {}, 50.0f },
        { "nothing stored", "", {}, 50.0f },
        { "an older version's: fewer parameters, no other state", storedState (R"(<state><params><PARAM id="threshold" value="30"/></params></state>)"), {}, 30.0f },
        { "nothing in it, nothing lost", storedState ("<state/>"), {}, 50.0f },
        { "an empty parameter tree and the other state", storedState ("<state><params/>" + other + "</state>"), {}, 50.0f },
        { "an element after an empty parameter tree and the other state", storedState ("<state><params/>" + other + "<futureState/></state>"),
            "holds values this version cannot use (<futureState>); the file was copied to " + copy.getFullPathName() + " and the other values are used.", 50.0f },
        { "not the text form", "abc", unreadable, 50.0f },
        { "a byte count larger than the text", "5.A", unreadable, 50.0f },
        { "not a state blob", notAState.toBase64Encoding(), unreadable, 50.0f },
        { "another root", storedState ("<other/>"), unreadable, 50.0f },
        { "a parameter tree of another tag", storedState (R"(<state><PARAMETERS><PARAM id="threshold" value="30"/></PARAMETERS>)" + other + "</state>"), unreadable, 50.0f },
        { "only unknown ids", storedState (R"(<state><params><PARAM id="gain" value="3"/><PARAM id="mix" value="1"/></params>)" + other + "</state>"), unreadable, 50.0f },
        { "no value that is a number", storedState (R"(<state><params><PARAM id="threshold" value="loud"/></params>)" + other + "</state>"), unreadable, 50.0f },
        { "a newer version's: an unknown parameter and element beside known ones",
            storedState (R"(<state><params><PARAM id="threshold" value="30"/><PARAM id="x_new" value="1"/><group/></params>)" + other + "<futureState/></state>"),
            "holds values this version cannot use (x_new, <group>, <futureState>); the file was copied to " + copy.getFullPathName() + " and the other values are used.", 30.0f },
        { "many unusable values are named briefly",
            storedState (R"(<state><params><PARAM id="threshold" value="30"/><PARAM id="a_very_long_parameter_identifier_of_a_later_version" value="1"/><PARAM id="b"/><PARAM id="c"/><PARAM id="d"/></params></state>)"),
            "holds values this version cannot use (a_very_long_parameter_identifier..., b, c, and 1 more); the file was copied to " + copy.getFullPathName() + " and the other values are used.", 30.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The copy is deleted first, so that a missing copy in a silent case proves this case made
        // none.
        copy.deleteFile();
        // The file holds an unrelated value besides the state, which lets the copy and the
        // untouched original both be compared with the whole text.
        const auto text = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"posX\" val=\"5\"/><VALUE name=\"filterState\" val=\"" + c.state + "\"/></PROPERTIES>\n";
        ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
        juce::PropertiesFile settings (file, {});

        // The notices are checked straight after construction, so the stored state is read and
        // judged while the holder is being built.
        cmn::StndlPluginHolder holder (&settings, false, {}, nullptr, {}, false);
        if (c.told.isNotEmpty())
        {
            ASSERT_EQ (holder.getStartNotices().size(), 1);
            EXPECT_EQ (holder.getStartNotices()[0], "The stored plug-in state in " + file.getFullPathName() + " " + c.told);
            EXPECT_EQ (copy.loadFileAsString(), text);
        }
        else
        {
            EXPECT_TRUE (holder.getStartNotices().isEmpty());
            EXPECT_FALSE (copy.exists());
        }
        // The original file is never rewritten or removed, whatever the state held.
        EXPECT_EQ (file.loadFileAsString(), text);
        auto* processor = dynamic_cast<cmn::PluginProcessor*> (holder.processor.get());
        // The cast gives null for any other processor type, so the test asserts before reading the
        // parameter.
        ASSERT_NE (processor, nullptr);
        // In the partly usable cases the known threshold of 30 is still applied, even though the
        // file was copied aside.
        EXPECT_EQ (processor->valueTreeState.getRawParameterValue ("threshold")->load(), c.threshold);
    }
    // Removes the settings folder and the .bad copy so later tests start clean.
    file.getParentDirectory().deleteRecursively();
}
} // namespace
