/*
 * Tests how the processor saves and restores its state blob: the binary layout around the XML
 * text, full round trips, and how damaged, too deeply nested or out-of-range input is refused or
 * clamped while the processor keeps usable values. Helpers at the top build blobs either by
 * parsing XML and wrapping it with copyXmlToBinary, or by writing the header bytes directly when
 * the text cannot be parsed. They then hand the blobs to setStateInformation. Further tests cover
 * the preset-element hooks, a seeded mutation loop over a saved blob, and the per-user settings
 * file each processor opens.
 */
#include "NegatingProcessor.h"
#include "processor/XmlTextGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
void setParameter (cmn::PluginProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    // Parameters take normalized 0..1 values, so the plain value goes through the parameter's own
    // range first.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

float plainValue (cmn::PluginProcessor& processor, const juce::String& id)
{
    // Reads the raw value the value tree state keeps in plain units, not the normalized one.
    return processor.valueTreeState.getRawParameterValue (id)->load();
}

juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    auto xml = juce::parseXML (xmlText);
    // copyXmlToBinary writes four magic bytes, a four-byte length, the text and a terminating
    // zero, the layout the first test checks.
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

// A stored state as the device host would hand it back.
juce::MemoryBlock stateBlob (const juce::String& params, const juce::String& other = {})
{
    // Both parts go straight under a state root; callers pass the parameter tree first and any
    // otherState element second.
    return blobOf ("<state>" + params + other + "</state>");
}

void setLength (juce::MemoryBlock& blob, juce::uint32 length)
{
    // Overwrites bytes 4 to 7, the length field, least significant byte first: a length of 300
    // (0x12C) becomes 2C 01 00 00. The text is untouched, so the header can be made to disagree
    // with it.
    for (int i = 0; i < 4; ++i)
        blob[static_cast<size_t> (4 + i)] = static_cast<char> ((length >> (8 * i)) & 0xff);
}

void restore (cmn::PluginProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}
} // namespace

TEST (ProcessorState, BlobLayoutIsMagicLengthTextAndZero)
{
    NegatingProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    // Magic (4) plus length (4) plus terminator (1) is 9 bytes, so any text at all makes the blob
    // longer than 9.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The length counts only the text: the total minus those 9 bytes.
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // The text starts at offset 8 and is read for exactly the stored length, leaving the trailing
    // zero out.
    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (length)));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("state"));
    // Two children in this order: the parameter tree first, then the non-parameter state.
    ASSERT_EQ (xml->getNumChildElements(), 2);
    EXPECT_TRUE (xml->getChildElement (0)->hasTagName ("params"));
    EXPECT_EQ (xml->getChildElement (0)->getChildElement (0)->getStringAttribute ("id"), "in_level");
    const auto* other = xml->getChildElement (1);
    EXPECT_TRUE (other->hasTagName ("otherState"));
    EXPECT_EQ (other->getStringAttribute ("preset_uid"), cmn::PluginProcessor::getDefaultPresetUid());
    // 38 characters, a braced GUID like the one the round-trip test sets.
    EXPECT_EQ (other->getStringAttribute ("preset_uid").length(), 38);
    // -1 marks an editor size never set; the panel x starts in the middle of its 0..1 range.
    EXPECT_EQ (other->getIntAttribute ("wnd.x"), -1);
    EXPECT_EQ (other->getDoubleAttribute ("ctrl.x"), 0.5);
    EXPECT_FALSE (other->hasAttribute ("preset_md5")) << "written only for a preset file";
    EXPECT_FALSE (other->hasAttribute ("preset_name")) << "written only for a preset file";
    EXPECT_FALSE (other->hasAttribute ("preset_file")) << "written only for a preset file";
}

TEST (ProcessorState, EverythingRoundTripsAndCannotBeUndone)
{
    NegatingProcessor source;
    // Each of the parameters compared in the loop below is given a value here.
    setParameter (source, "in_level", 0.5f);
    setParameter (source, "bypass", 1.0f);
    setParameter (source, "out_level", 0.25f);
    setParameter (source, "mode", 1.0f);
    setParameter (source, "threshold", 17.0f);
    setParameter (source, "decay", 1234.0f);
    source.currentPresetUid = "{00000000-1111-2222-3333-444444444444}";
    source.currentPresetFingerprint = "0123456789abcdef0123456789abcdef";
    // The name mixes non-ASCII UTF-8 with quote, angle bracket and ampersand characters, which
    // must be escaped on save and unescaped on restore.
    source.currentPresetName = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f \"e\" <&>");
    source.currentPresetFile = juce::File ("/home/u/Documents/Zandrel/Plugin_Presets/Zandrel-Hushwave/User/x.hw_preset");
    source.editorSize = { 900, 700 };
    source.controlPanelPosition = { 0.25f, 0.75f };
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    NegatingProcessor target;
    // A transaction and a change before the restore give the undo manager something to undo, so
    // the canUndo check shows the restore clears that history.
    target.undoManager.beginNewTransaction();
    setParameter (target, "threshold", 99.0f);
    restore (target, blob);

    for (auto* parameter : source.getParameters())
    {
        // paramID lives on AudioProcessorParameterWithID, so each parameter is downcast to get the
        // id both processors are read by.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        EXPECT_EQ (plainValue (target, id), plainValue (source, id)) << id;
    }
    EXPECT_EQ (target.currentPresetUid, source.currentPresetUid);
    EXPECT_EQ (target.currentPresetFingerprint, source.currentPresetFingerprint);
    EXPECT_EQ (target.currentPresetName, source.currentPresetName);
    EXPECT_EQ (target.currentPresetFile, source.currentPresetFile);
    EXPECT_EQ (target.editorSize.width, 900);
    EXPECT_EQ (target.editorSize.height, 700);
    EXPECT_EQ (target.controlPanelPosition, source.controlPanelPosition);
    EXPECT_FALSE (target.undoManager.canUndo());
    EXPECT_FALSE (target.undoManager.canRedo());
    // The table already holds the restored values, before any message is delivered.
    EXPECT_EQ (target.findSmoothedParameter ("decay")->getTarget(), 1234.0f);
    EXPECT_EQ (target.findSmoothedParameter ("mode")->getTarget(), 1.0f);
}

TEST (ProcessorState, BadBlobsChangeNothing)
{
    // Every damaged blob starts from this one, whose only change is threshold 3; a blob that got
    // through would show 3 instead of the default 50.
    const auto good = stateBlob (R"(<params><PARAM id="threshold" value="3"/></params>)");
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto overlong = good;
    // The length is set to the whole blob size, 9 more than the text present, so it points past
    // the end.
    setLength (overlong, static_cast<juce::uint32> (good.getSize()));
    auto zeroLength = good;
    setLength (zeroLength, 0);
    juce::MemoryBlock notXml ("VC2!", 4);
    // Magic, a length of 5, five '<' characters and the terminator: a well-formed header around
    // text that is not XML.
    notXml.append ("\x05\0\0\0<<<<<\0", 10);

    struct Case
    {
        const char* name;
        juce::MemoryBlock blob;
    };
    // Each case spoils one thing: no bytes at all, a header with no text, the magic, a length past
    // the end or of zero, a root other than state, or text that is not XML.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock (good.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "overlong length", overlong },
        { "zero length", zeroLength },
        { "wrong root", blobOf (R"(<other><params><PARAM id="threshold" value="3"/></params></other>)") },
        { "not xml", notXml },
    };
    for (const auto& c : cases)
    {
        NegatingProcessor processor;
        // A non-default editor size shows whether a failed restore touched the non-parameter state
        // too.
        processor.editorSize = { 800, 600 };
        restore (processor, c.blob);
        EXPECT_EQ (plainValue (processor, "threshold"), 50.0f) << c.name;
        EXPECT_EQ (processor.editorSize.width, 800) << c.name;
        EXPECT_EQ (processor.currentPresetUid, cmn::PluginProcessor::getDefaultPresetUid()) << c.name;
    }
}

// A blob in copyXmlToBinary's layout around any text, even one too deep to parse here.
juce::MemoryBlock blobAround (const juce::String& text)
{
    // Built by hand because blobOf parses first and so cannot wrap text too deep for
    // juce::parseXML.
    juce::MemoryOutputStream out;
    // writeInt writes little-endian, so the int lands as the magic bytes in order.
    out.writeInt (0x21324356); // "VC2!"
    // The length is the UTF-8 byte count, not the character count.
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

TEST (ProcessorState, StatesNestedTooDeepAreNoStateAndLeaveTheDefaults)
{
    // Valid states that would change every kind of stored value, with elements nested
    // one level past the guard's limit or deep enough to run JUCE's reader out of stack.
    const juce::String params = R"(<params><PARAM id="threshold" value="3"/></params>)";
    const juce::String other = R"(<otherState preset_uid="x" wnd.x="700" wnd.y="500" ctrl.x="0.1"/>)";
    const auto nested = [] (int levels) {
        return juce::String::repeatedString ("<a>", levels) + juce::String::repeatedString ("</a>", levels);
    };
    // Two levels sit above the nested elements, so justOver elements bring the total to maxDepth +
    // 1, and justOver - 1 gives exactly maxDepth.
    const auto justOver = cmn::XmlTextGuard::maxDepth + 1 - 2; // below "state" and "otherState"
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] = {
        { "one level over the limit", "<state>" + params + other.replace ("/>", ">" + nested (justOver) + "</otherState>") + "</state>" },
        { "100000 levels", "<state>" + params + other + nested (100000) + "</state>" },
        { "100000 unclosed levels", "<state>" + params + other + juce::String::repeatedString ("<a>", 100000) },
    };

    // A refused blob must leave a saved state byte-identical to a fresh processor's, which checks
    // parameters and every non-parameter field at once.
    NegatingProcessor fresh;
    juce::MemoryBlock defaults;
    fresh.getStateInformation (defaults);

    for (const auto& c : cases)
    {
        NegatingProcessor processor;
        restore (processor, blobAround (c.text));
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        EXPECT_EQ (after, defaults) << c.what;
        EXPECT_EQ (plainValue (processor, "threshold"), 50.0f) << c.what;
    }

    // The same state at the limit is read.
    NegatingProcessor processor;
    // One level less puts the depth exactly at maxDepth; the whole state is then read, threshold
    // and editor width included.
    restore (processor, blobAround ("<state>" + params + other.replace ("/>", ">" + nested (justOver - 1) + "</otherState>") + "</state>"));
    EXPECT_EQ (plainValue (processor, "threshold"), 3.0f);
    EXPECT_EQ (processor.editorSize.width, 700);
}

TEST (ProcessorState, StoredValuesAreCheckedBeforeTheyReachParameters)
{
    NegatingProcessor processor;
    // decay starts at 400 so a skipped nan can be told apart from a reset to the default.
    setParameter (processor, "decay", 400.0f);
    restore (processor, stateBlob (R"(<params>)"
                                   R"(<PARAM id="threshold" value="250"/>)"
                                   R"(<PARAM id="in_level" value="-3"/>)"
                                   R"(<PARAM id="decay" value="nan"/>)"
                                   R"(<PARAM id="out_level" value="inf"/>)"
                                   R"(<PARAM id="mode" value="banana"/>)"
                                   R"(</params>)"));
    EXPECT_EQ (plainValue (processor, "threshold"), 100.0f); // clamped
    EXPECT_EQ (plainValue (processor, "in_level"), 0.0f); // clamped
    EXPECT_EQ (plainValue (processor, "decay"), 400.0f); // skipped: keeps its value
    // Infinity is not clamped the way 250 and -3 are; 0.7408182 is the same number
    // PresetElementHooks expects as the in_level default.
    EXPECT_NEAR (plainValue (processor, "out_level"), 0.7408182f, 1e-6f);
    // Text that is not a number at all ends as 0, unlike nan, which is skipped.
    EXPECT_EQ (plainValue (processor, "mode"), 0.0f);
    // Whatever path each value took, no parameter may hold a non-finite normalized value.
    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
}

TEST (ProcessorState, FirstChildMustBeTheParameterTree)
{
    NegatingProcessor processor;
    // The first child is an otherState carrying a PARAM instead of a params tree; the second is a
    // valid otherState.
    restore (processor, stateBlob (R"(<otherState preset_uid="x"><PARAM id="threshold" value="3"/></otherState>)", R"(<otherState preset_uid="y" wnd.x="700" wnd.y="500"/>)"));
    // The misplaced PARAM is ignored, and the parameter tree keeps its type and its six children
    // instead of being replaced.
    EXPECT_EQ (plainValue (processor, "threshold"), 50.0f);
    EXPECT_EQ (processor.valueTreeState.state.getType().toString(), "params");
    EXPECT_EQ (processor.valueTreeState.state.getNumChildren(), 6);
    // The non-parameter state is still read, and from the second child: its 'y', not the first
    // child's 'x'.
    EXPECT_EQ (processor.currentPresetUid, "y");
}

TEST (ProcessorState, OnlyAnMd5IsTakenAsThePresetFingerprint)
{
    const std::pair<const char*, const char*> cases[] = {
        { "0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef" },
        { "0123456789ABCDEF0123456789ABCDEF", "" }, // not as this program writes it
        { "0123456789abcdef", "" },
        { "../../etc/passwd", "" },
    };
    for (const auto& [stored, taken] : cases)
    {
        NegatingProcessor processor;
        // A value other than 32 lowercase hex digits clears the field instead of leaving this
        // prior value.
        processor.currentPresetFingerprint = "ffffffffffffffffffffffffffffffff";
        restore (processor, stateBlob ("<params/>", juce::String ("<otherState preset_uid=\"u\" preset_md5=\"") + stored + "\"/>"));
        EXPECT_EQ (processor.currentPresetFingerprint, taken) << stored;
    }
}

TEST (ProcessorState, ThePresetFileIsTakenOnlyAsAnAbsolutePathAndTheNameOnlyWithIt)
{
    // An absolute path is required: relative, home-relative and empty paths are refused, and a
    // name without an accepted file is dropped.
    const struct
    {
        const char* attributes;
        const char* file;
        const char* name;
    } cases[] = {
        { R"(preset_file="/p/User/A.hw_preset" preset_name="A")", "/p/User/A.hw_preset", "A" },
        { R"(preset_file="/p/User/A.hw_preset")", "/p/User/A.hw_preset", "" },
        { R"(preset_name="A")", "", "" },
        { R"(preset_file="User/A.hw_preset" preset_name="A")", "", "" },
        { R"(preset_file="~/A.hw_preset" preset_name="A")", "", "" },
        { R"(preset_file="" preset_name="A")", "", "" },
    };
    for (const auto& c : cases)
    {
        NegatingProcessor processor;
        // Prior values show that a refused or missing file clears both fields instead of keeping
        // them.
        processor.currentPresetName = "before";
        processor.currentPresetFile = juce::File ("/before.hw_preset");
        restore (processor, stateBlob ("<params/>", juce::String ("<otherState preset_uid=\"u\" ") + c.attributes + "/>"));
        EXPECT_EQ (processor.currentPresetFile.getFullPathName(), c.file) << c.attributes;
        EXPECT_EQ (processor.currentPresetName, c.name) << c.attributes;
    }
}

TEST (ProcessorState, EditorGeometryIsMadeUsable)
{
    struct Case
    {
        const char* other;
        int width, height;
        float x, y;
    };
    // No geometry keeps -1 and the prior panel position; a width without height is dropped; a
    // negative height drops the size while panel values are clamped to 0..1; large positive sizes
    // are cut to 10000; nan or inf panel values keep the prior position.
    const Case cases[] = {
        { R"(<otherState preset_uid="u"/>)", -1, -1, 0.3f, 0.6f },
        { R"(<otherState wnd.x="700"/>)", -1, -1, 0.3f, 0.6f },
        { R"(<otherState wnd.x="800" wnd.y="650" ctrl.x="0.1" ctrl.y="0.9"/>)", 800, 650, 0.1f, 0.9f },
        { R"(<otherState wnd.x="99999" wnd.y="-5" ctrl.x="7" ctrl.y="-2"/>)", -1, -1, 1.0f, 0.0f },
        { R"(<otherState wnd.x="20000" wnd.y="30000" ctrl.x="nan" ctrl.y="inf"/>)", 10000, 10000, 0.3f, 0.6f },
    };
    for (const auto& c : cases)
    {
        NegatingProcessor processor;
        // A non-default prior position shows which cases keep it.
        processor.controlPanelPosition = { 0.3f, 0.6f };
        restore (processor, stateBlob ("<params/>", c.other));
        EXPECT_EQ (processor.editorSize.width, c.width) << c.other;
        EXPECT_EQ (processor.editorSize.height, c.height) << c.other;
        EXPECT_FLOAT_EQ (processor.controlPanelPosition.x, c.x) << c.other;
        EXPECT_FLOAT_EQ (processor.controlPanelPosition.y, c.y) << c.other;
    }
}

TEST (ProcessorState, StartUpPlaysTheRestoredStateBeforeTheMessageLoopRuns)
{
    // Restored, then prepared at once, as the device host does before any message is delivered.
    NegatingProcessor processor;
    restore (processor, stateBlob (R"(<params><PARAM id="in_level" value="0.5"/><PARAM id="bypass" value="1"/>)"
                                   R"(<PARAM id="decay" value="30"/></params>)"));
    // Called straight after the restore with no message loop turn between, so what processBlock
    // uses must already hold the restored values.
    processor.prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    // A 1 kHz sine at amplitude 0.5 on both channels; at 48 kHz one cycle is 48 samples, so 256
    // samples hold about 5.3 cycles.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * static_cast<float> (i) / 48000.0f));
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // The expected peak of 0.2022 comes from the restored settings, not the defaults; the
    // tolerance is 1% of it.
    EXPECT_NEAR (buffer.getMagnitude (0, 0, 256), 0.2022f, 0.2022f * 0.01f);
    EXPECT_EQ (processor.findSmoothedParameter ("decay")->getTarget(), 30.0f);
}

TEST (ProcessorState, PresetElementHooks)
{
    NegatingProcessor processor;
    auto* defaults = processor.getDefaultState();
    EXPECT_EQ (defaults->getTagName(), "Zandrel-Hushwave");
    ASSERT_EQ (defaults->getNumAttributes(), 6);
    EXPECT_EQ (defaults->getAttributeName (0), "in_level");
    EXPECT_NEAR (defaults->getDoubleAttribute ("in_level"), 0.7408182, 1e-6);

    juce::XmlElement preset ("preset");
    processor.saveParametersToXml (preset);
    // A fresh save matches; moving threshold by 1 breaks the match.
    EXPECT_TRUE (processor.parametersMatchXml (preset));
    setParameter (processor, "threshold", 51.0f);
    EXPECT_FALSE (processor.parametersMatchXml (preset));
    preset.setAttribute ("extra", 1);
    // An unknown attribute is ignored by both load and match, so after the load restores threshold
    // the element matches again.
    processor.loadParametersFromXml (preset);
    EXPECT_TRUE (processor.parametersMatchXml (preset));
    preset.removeAttribute ("decay");
    // A missing parameter attribute counts as a mismatch, not a skip.
    EXPECT_FALSE (processor.parametersMatchXml (preset));

    juce::XmlElement damaged ("preset");
    damaged.setAttribute ("bypass", 1);
    damaged.setAttribute ("threshold", "nan");
    damaged.setAttribute ("decay", 7.5);
    // Only some attributes are present, and each is applied or refused on its own.
    processor.loadParametersFromXml (damaged);
    EXPECT_EQ (plainValue (processor, "bypass"), 1.0f);
    EXPECT_EQ (plainValue (processor, "threshold"), 50.0f); // not a number: unchanged
    EXPECT_EQ (plainValue (processor, "decay"), 2000.0f); // clamped to the top of the range
}

TEST (ProcessorState, RandomBlobsAreHandledSafely)
{
    // Mutations of a valid blob (most keep a valid header, so the XML reader and the
    // value checks see damaged text) and pure noise; CI runs this under ASan+UBSan.
    // HW_STATE_FUZZ_ROUNDS sets a longer run.
    const auto rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("HW_STATE_FUZZ_ROUNDS", "3000").getIntValue());
    // One processor serves all rounds, so each round starts from whatever the previous damaged
    // blob left.
    NegatingProcessor processor;
    setParameter (processor, "threshold", 12.0f);
    juce::MemoryBlock valid;
    processor.getStateInformation (valid);
    // A fixed seed makes every run replay the same mutations.
    std::mt19937 random (1234);
    for (int round = 0; round < rounds; ++round)
    {
        juce::MemoryBlock blob = valid;
        auto* bytes = static_cast<unsigned char*> (blob.getData());
        // Three rounds in four spare the first 8 bytes, so the damage reaches the text behind a
        // valid header; every fourth round may hit the header too.
        const auto keepHeader = round % 4 != 0;
        const size_t first = keepHeader ? 8 : 0;
        const auto flips = 1 + static_cast<int> (random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[first + random() % (blob.getSize() - first)] = static_cast<unsigned char> (random() % 2 == 0 ? random() : "<>\"=/ 0123456789.e-naif"[random() % 24]);
        if (round % 5 == 0)
        {
            // Every fifth round cuts the blob to a random length from 0 to full size; if the
            // header survives, its length is rewritten to match the cut text.
            blob.setSize (random() % (blob.getSize() + 1));
            if (keepHeader && blob.getSize() > 9)
                setLength (blob, static_cast<juce::uint32> (blob.getSize() - 9));
        }
        if (round % 7 == 0)
        {
            // Every seventh round replaces the blob with up to 63 random bytes.
            blob.setSize (random() % 64);
            for (size_t i = 0; i < blob.getSize(); ++i)
                blob[i] = static_cast<char> (random());
        }
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        // After each round the ranges any restore must keep are checked: normalized values in
        // 0..1, a width of -1 or 1 to 10000, and a panel x in 0..1.
        for (auto* parameter : processor.getParameters())
            ASSERT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << round;
        ASSERT_TRUE (processor.editorSize.width == -1 || (processor.editorSize.width >= 1 && processor.editorSize.width <= 10000));
        ASSERT_TRUE (processor.controlPanelPosition.x >= 0.0f && processor.controlPanelPosition.x <= 1.0f);
    }
}

TEST (ProcessorSettingsFile, ExistsAfterTheProcessorIsDestroyed)
{
    const auto file = juce::File ("~/.config/zandrel/Zandrel-Hushwave_plugin.cfg");
    // The home directory must be the test's own before any file under it is deleted.
    ASSERT_TRUE (juce::File ("~").getFullPathName().contains ("hw-test-home"));
    file.deleteFile();
    {
        // Creating and destroying a processor is enough to leave the settings file on disk.
        NegatingProcessor processor;
        ASSERT_NE (processor.pluginSettings, nullptr);
        EXPECT_EQ (processor.pluginSettings->getFile(), file);
    }
    EXPECT_TRUE (file.existsAsFile());

    {
        NegatingProcessor processor;
        // A value set here must be written when this processor is destroyed and read back by the
        // next.
        processor.pluginSettings->setValue ("pb", 42.0);
    }
    NegatingProcessor reopened;
    EXPECT_EQ (reopened.pluginSettings->getDoubleValue ("pb"), 42.0);
}

TEST (ProcessorSettingsFile, DeepFileIsSetAsideAndTheProcessorStarts)
{
    const auto file = juce::File ("~/.config/zandrel/Zandrel-Hushwave_plugin.cfg");
    // The refused file is expected under this sibling name, with '.bad' appended.
    const auto bad = file.getSiblingFile (file.getFileName() + ".bad");
    ASSERT_TRUE (juce::File ("~").getFullPathName().contains ("hw-test-home"));
    bad.deleteFile();
    const auto deep = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"pb\">" + juce::String::repeatedString ("<a>", 100000) + "</VALUE></PROPERTIES>\n";
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (deep, false, false, "\n"));
    {
        NegatingProcessor processor;
        ASSERT_NE (processor.pluginSettings, nullptr);
        // The processor still gets a settings object, but none of the deep file's content.
        EXPECT_FALSE (processor.pluginSettings->containsKey ("pb"));
    }
    // The original text is kept byte for byte beside a new file that passes the guard.
    EXPECT_EQ (bad.loadFileAsString(), deep);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (cmn::XmlTextGuard::isAcceptableFile (file));
    bad.deleteFile();
}
