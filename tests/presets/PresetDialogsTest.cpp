// The prompts, the combo box and the preset commands in a real editor window under Xvfb.
// Pictures go to HW_TEST_OUTPUT_DIR.
#include "PresetTestSupport.h"

#include "editor/FullClientDialog.h"
#include "editor/HushwaveEditor.h"
#include "look/PluginLookAndFeel.h"
#include "presets/AskUserAboutDelete.h"
#include "presets/AskUserAboutPresetName.h"
#include "presets/AskUserAboutSaveChanges.h"
#include "presets/MessagePanel.h"
#include "presets/PluginPresetCombo.h"
#include "presets/PresetFile.h"
#include "tests/support/ScreenGrab.h"

#include <unistd.h>

using namespace presettest;
using Manager = cmn::PluginPresetManager;

namespace
{
// Registered as a global gtest environment, so its SetUp runs once before any test and X errors
// are routed to hw::test::ignoreXErrors for the whole run.
struct QuietXErrors : public ::testing::Environment
{
    void SetUp() override { hw::test::ignoreXErrors(); }
};
// The call is made during static initialization, and gtest takes ownership of the environment
// object; the pointer itself is never read.
const auto* const quietXErrors = ::testing::AddGlobalTestEnvironment (new QuietXErrors);

// The colours that snapshots are compared against are read from this shared instance, so the
// checks follow whatever values the look-and-feel holds.
cmn::PluginLookAndFeel& look()
{
    return *cmn::PluginLookAndFeel::getInstance();
}

// Compares red, green and blue only, ignoring alpha, and each channel may differ by up to
// tolerance: with the default 3, (100, 50, 0) matches (103, 47, 2) but not (104, 50, 0).
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Right and bottom edges are exclusive, so {70, 35, 1, 70} tests the single column x = 70 for y =
// 35 to 104; an empty area returns 0.
int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

juce::String attr (const juce::String& name, const juce::String& value)
{
    // The value is inserted unescaped, so it must not contain a double quote; the trailing blank
    // lets calls be concatenated into one attribute list.
    return name + "=\"" + value + "\" ";
}

// A preset file with every parameter at its default, some overridden.
juce::File writePreset (cmn::PluginProcessor& processor, const juce::File& file, const juce::String& uid,
    const juce::String& name, const juce::StringPairArray& values = {})
{
    // uid and preset_name come first, then one attribute per default-state entry, in the default
    // state's order.
    juce::String attributes = attr ("uid", uid) + attr ("preset_name", name);
    const auto* defaults = processor.getDefaultState();
    for (int i = 0; i < defaults->getNumAttributes(); ++i)
    {
        const auto id = defaults->getAttributeName (i);
        // Only ids in the default state are written, so a key in values that the defaults lack is
        // dropped; with values {depth: 0.9}, depth is written as 0.9 and every other parameter
        // keeps its default.
        attributes << attr (id, values.containsKey (id) ? values[id] : defaults->getAttributeValue (i));
    }
    return writeFile (file, presetText (attributes));
}

// Searches only the editor's direct children for a FullClientDialog whose content has type Content
// and returns the first match, so a null result means no such prompt is on show.
template <typename Content>
Content* findOverlayContent (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
            if (auto* content = dynamic_cast<Content*> (dialog->getContent()))
                return content;
    return nullptr;
}

// Walks every top-level desktop component and matches the alert's name, which holds its title,
// exactly; the first match is returned, or nullptr if none.
juce::AlertWindow* findAlert (const juce::String& title)
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            if (alert->getName() == title)
                return alert;
    return nullptr;
}

// Returns true as soon as condition holds, even on the first check with no pumping; otherwise it
// keeps calling pump (10) and gives up once the millisecond counter passes the deadline.
bool waitFor (const std::function<bool()>& condition, int milliseconds = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (! condition())
    {
        // The condition is checked again after each pump and before the deadline is tested, so a
        // condition that becomes true during the last pump still counts.
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pump (10);
    }
    return true;
}

void click (juce::Button& button)
{
    // Because the click's action runs later, the pump gives it time to happen before callers look
    // at its effects.
    button.triggerClick(); // posted, as a real click's action is
    pump (50);
}

// The product editor on the desktop, with its preset manager and combo box.
class EditorWindow
{
public:
    // The editor comes from HushwaveEditor::create through a dynamic_cast and is owned by the
    // unique_ptr below.
    explicit EditorWindow (CountingProcessor& p)
        : editor (dynamic_cast<HushwaveEditor*> (HushwaveEditor::create (p)))
    {
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        // Without this, a pop-up menu opened from the combo box would close at once.
        editor->toFront (true); // focus: without it a pop-up menu closes at once
        // Gives the new window time to show and paint before a test snapshots it or sends it
        // input.
        pump (200);
    }

    // Closes a "Write error!" alert that a test left open, with result 0, before the editor is
    // destroyed.
    ~EditorWindow()
    {
        if (auto* alert = findAlert ("Write error!"))
            alert->exitModalState (0);
        pump (50);
    }

    // Both accessors dereference without checks, and the combo box is reached only through the
    // preset manager.
    Manager& manager() { return *editor->getPresetManager(); }
    cmn::PluginPresetCombo& combo() { return *manager().getPresetCombo(); }

    // Destroying an EditorWindow deletes the editor; the overwrite test resets the window so that
    // editor and manager go away while a question is still open.
    std::unique_ptr<HushwaveEditor> editor;
};

// Chooses the preset in the combo box and changes "depth" on it, as a turn of a knob would.
void chooseAndChange (EditorWindow& window, cmn::PluginProcessor& processor, const juce::File& preset)
{
    // sendNotificationSync runs the combo box's change handling before setParameter, so the edit
    // lands on the newly loaded preset.
    window.combo().setSelectedId (idOf (window.manager(), preset), juce::sendNotificationSync);
    setParameter (processor, "depth", 0.9f);
    // ASSERT_TRUE inside a void helper returns only from this helper, not from the calling test;
    // waitFor allows its default 3000 ms.
    ASSERT_TRUE (waitFor ([&] { return window.combo().isModified(); }));
}
} // namespace

//==============================================================================
TEST_F (PresetTest, PromptsArePaintedAndLaidOutAsDrawn)
{
    CountingProcessor processor;
    writePreset (processor, userFolder().getChildFile ("Bass.hw_preset"), "{BASS}", "Bass");
    Manager manager (processor, nullptr);
    const auto background = look().backgroundColour;
    // The expected disc colour is the background blended toward a fixed colour, so it tracks any
    // change to the background colour.
    const auto badge = background.interpolatedWith (juce::Colour (0xff00b0b9), 102.0f / 255.0f);

    // Text is recognised as any pixel brighter than 0.8.
    auto bright = [] (juce::Colour c) {
        return c.getBrightness() > 0.8f;
    };
    // The snapshot is taken at scale 1, so the pixel coordinates checked below are the prompt's
    // own coordinates.
    auto checkMessagePanel = [&] (juce::Component& prompt, const juce::String& name) {
        const auto image = prompt.createComponentSnapshot (prompt.getLocalBounds(), true, 1.0f);
        hw::test::savePng (image, name);
        EXPECT_TRUE (near (image.getPixelAt (5, 5), background));
        // The badge: the 80 x 80 disc at (30, 30), "?" cut out of its middle.
        EXPECT_TRUE (near (image.getPixelAt (36, 70), badge)) << image.getPixelAt (36, 70).toDisplayString (true);
        EXPECT_TRUE (near (image.getPixelAt (104, 70), badge));
        EXPECT_TRUE (near (image.getPixelAt (32, 32), background)) << "outside the disc";
        // Column x = 70 from y = 35 over 70 rows runs down through the middle of the disc, so a
        // single background-coloured pixel there shows the glyph is cut out.
        EXPECT_GT (countPixels (image, { 70, 35, 1, 70 }, [&] (juce::Colour c) { return near (c, background); }), 0)
            << "the glyph is a hole in the disc";
        // The text starts right of the badge, in the text area only.
        EXPECT_GT (countPixels (image, { 130, 30, prompt.getWidth() - 140, 80 }, bright), 20);
        // The strip left of x = 130 holds only the margin and the badge, so any bright pixel there
        // means text has spilled out of the text area.
        EXPECT_EQ (countPixels (image, { 0, 0, 130, 140 }, bright), 0);
    };

    Manager::AskUserAboutSaveChanges save (nullptr, &manager, 2, false);
    // The save-changes prompt is 600 x 180, with three 114 x 24 buttons on y = 146 starting at x =
    // 86, 152 px apart: 86, 238 and 390.
    EXPECT_EQ (save.getBounds(), juce::Rectangle<int> (0, 0, 600, 180));
    EXPECT_EQ (save.getYesButton().getBounds(), juce::Rectangle<int> (86, 146, 114, 24));
    EXPECT_EQ (save.getNoButton().getBounds(), juce::Rectangle<int> (238, 146, 114, 24));
    EXPECT_EQ (save.getCancelButton().getBounds(), juce::Rectangle<int> (390, 146, 114, 24));
    checkMessagePanel (save, "prompt-save-changes");
    // Differs from the prompt above only in its last constructor flag; both variants get the same
    // checks and separate pictures.
    Manager::AskUserAboutSaveChanges saveNew (nullptr, &manager, 2, true);
    checkMessagePanel (saveNew, "prompt-save-changes-as-new");

    Manager::AskUserAboutDelete remove (nullptr, &manager, "{BASS}");
    // The delete prompt is 500 wide, with two 129 x 24 buttons at x = 96 and x = 268 on the same
    // row, y = 146.
    EXPECT_EQ (remove.getBounds(), juce::Rectangle<int> (0, 0, 500, 180));
    EXPECT_EQ (remove.getOkButton().getBounds(), juce::Rectangle<int> (96, 146, 129, 24));
    EXPECT_EQ (remove.getCancelButton().getBounds(), juce::Rectangle<int> (268, 146, 129, 24));
    checkMessagePanel (remove, "prompt-delete");

    // Label and name editor both span x = 10 to 389, at y = 30 and y = 70; the buttons match the
    // first two of the save-changes prompt.
    Manager::AskUserAboutPresetName name (&manager, "Bass(1)", nullptr);
    EXPECT_EQ (name.getBounds(), juce::Rectangle<int> (0, 0, 400, 180));
    EXPECT_EQ (name.getLabel().getBounds(), juce::Rectangle<int> (10, 30, 380, 27));
    EXPECT_EQ (name.getNameEditor().getBounds(), juce::Rectangle<int> (10, 70, 380, 27));
    EXPECT_EQ (name.getOkButton().getBounds(), juce::Rectangle<int> (86, 146, 114, 24));
    EXPECT_EQ (name.getCancelButton().getBounds(), juce::Rectangle<int> (238, 146, 114, 24));
    // The editor starts out holding the proposed name passed to the constructor.
    EXPECT_EQ (name.getNameEditor().getText(), "Bass(1)");
    const auto image = name.createComponentSnapshot (name.getLocalBounds(), true, 1.0f);
    hw::test::savePng (image, "prompt-save-as");
    EXPECT_TRUE (near (image.getPixelAt (5, 5), background));
    // (300, 72) lies inside the name editor but to the right of the short proposed text, so it
    // shows the field's own colour.
    EXPECT_TRUE (near (image.getPixelAt (300, 72), look().panelColour)) << "the name editor's field";
    // The proposed name is drawn in the editor's left 100 px.
    EXPECT_GT (countPixels (image, { 10, 70, 100, 27 }, bright), 10) << "the proposed name";
}

TEST_F (PresetTest, ComboBoxListsPresetsWithHeadingsAndShowsTheMark)
{
    CountingProcessor processor;
    const auto alpha = writePreset (processor, presetsFolder().getChildFile ("Alpha.hw_preset"), "{ALPHA}", "Alpha");
    // An empty preset_name is listed as "(Unnamed preset)", as the loop below checks.
    writePreset (processor, presetsFolder().getChildFile ("NoName.hw_preset"), "{NONAME}", "");
    writePreset (processor, userFolder().getChildFile ("B1.hw_preset"), "{B1}", "B1");
    writePreset (processor, userFolder().getChildFile ("B2.hw_preset"), "{B2}", "B2");
    // A folder that holds no presets must not get a heading in the list.
    presetsFolder().getChildFile ("Empty").createDirectory();
    EditorWindow window (processor);
    auto& combo = window.combo();

    // Items: every preset with its item id; a separator and a heading for the folder with presets.
    juce::StringArray shown;
    // Flattens the menu into strings: "---" for a separator, "[text]" for a heading, and the item
    // text for a preset, which is checked against the manager's info for its item id.
    for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            shown.add ("---");
        else if (item.isSectionHeader)
            shown.add ("[" + item.text + "]");
        else
        {
            shown.add (item.text);
            Manager::PresetInfo info;
            ASSERT_TRUE (window.manager().findPresetByItemId (item.itemID, info));
            EXPECT_EQ (info.presetName.isEmpty() ? juce::String ("(Unnamed preset)") : info.presetName, item.text);
        }
    }
    EXPECT_EQ (shown[0], "default");
    EXPECT_TRUE (shown.contains ("(Unnamed preset)"));
    const int heading = shown.indexOf ("[User]");
    // A heading index above 1 leaves room for at least one preset and then the separator checked
    // on the next line.
    ASSERT_GT (heading, 1);
    EXPECT_EQ (shown[heading - 1], "---");
    // The two items after the heading are B1 and B2 in either order; "B1,B2" and "B2,B1" both have
    // length 5.
    EXPECT_EQ (juce::StringArray (shown.begin() + heading + 1, 2).joinIntoString (",").length(), 5); // B1,B2 or B2,B1
    EXPECT_FALSE (shown.contains ("[Empty]"));
    // Item id 1 is the default preset, which is selected when the editor opens.
    EXPECT_EQ (combo.getSelectedId(), 1);
    EXPECT_EQ (combo.getText(), "default");

    // Choosing Alpha loads it; a change shows the mark after the asynchronous comparison.
    combo.setSelectedId (idOf (window.manager(), alpha), juce::sendNotificationSync);
    EXPECT_EQ (processor.currentPresetUid, "{ALPHA}");
    // Counts pixels within 40 per channel of the highlight colour in the mark's strip, which is
    // markWidth wide at the combo box's left edge.
    auto markPixels = [&] {
        const auto image = combo.createComponentSnapshot (combo.getLocalBounds(), true, 1.0f);
        return countPixels (image, { 0, 0, cmn::PluginPresetCombo::markWidth, combo.getHeight() },
            [] (juce::Colour c) { return near (c, look().highlightColour, 40); });
    };
    // Lets any pending comparison finish before checking that loading Alpha alone leaves no mark.
    pump (50);
    EXPECT_FALSE (combo.isModified());
    EXPECT_EQ (markPixels(), 0);

    // Restoring the original value later must clear the mark again, which shows the mark comes
    // from comparing values and does not stay once set.
    const auto before = parameter (processor, "threshold");
    setParameter (processor, "threshold", 0.9f);
    ASSERT_TRUE (waitFor ([&] { return combo.isModified(); }));
    EXPECT_GT (markPixels(), 3);
    hw::test::savePng (combo.createComponentSnapshot (combo.getLocalBounds(), true, 2.0f), "combo-modified");
    setParameter (processor, "threshold", before);
    ASSERT_TRUE (waitFor ([&] { return ! combo.isModified(); }));
    EXPECT_EQ (markPixels(), 0);

    // The pop-up opens inside the editor.
    combo.showPopup();
    // Gives the pop-up time to open; it is then the modal component.
    pump (300);
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr) << "the pop-up is open";
    // The menu's parent is the editor itself, not a separate desktop window.
    EXPECT_EQ (menu->getParentComponent(), window.editor.get());
    hw::test::savePng (window.editor->createComponentSnapshot (window.editor->getLocalBounds(), true, 1.0f), "combo-popup");
    // The screen grab records what is really on screen, in addition to the component snapshot.
    const auto screen = hw::test::grabScreen (window.editor->getScreenBounds());
    hw::test::savePng (screen, "combo-popup-screen");
    // Closes the menu so no modal component remains when the window is destroyed.
    juce::PopupMenu::dismissAllActiveMenus();
    pump (100);
}

TEST_F (PresetTest, YesKeepsTheEditsWhenTheSaveFailsAndSaysWhy)
{
    CountingProcessor processor;
    const auto mine = writePreset (processor, userFolder().getChildFile ("Mine.hw_preset"), "{MINE}", "Mine");
    const auto other = writePreset (processor, presetsFolder().getChildFile ("Other.hw_preset"), "{OTHER}", "Other");
    // Kept so the failed save can be shown to leave Mine's file byte for byte unchanged.
    const auto mineBytes = bytesOf (mine);
    EditorWindow window (processor);
    auto& manager = window.manager();
    window.combo().setSelectedId (idOf (manager, mine), juce::sendNotificationSync);
    setParameter (processor, "depth", 0.9f);
    pump (50);
    ASSERT_TRUE (manager.currentPresetHasChanges());

    renamesToFail = 2;
    // The current preset has changes, so this shows the save-changes prompt as an overlay in the
    // editor instead of loading Other.
    manager.selectPresetWithPrompt (idOf (manager, other));
    auto* prompt = findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor);
    ASSERT_NE (prompt, nullptr);
    hw::test::savePng (hw::test::grabScreen (window.editor->getScreenBounds()), "save-changes-overlay");
    click (prompt->getYesButton());
    ASSERT_TRUE (waitFor ([] { return findAlert ("Write error!") != nullptr; }));
    pump (200);
    hw::test::savePng (hw::test::grabScreen (findAlert ("Write error!")->getScreenBounds()), "write-error");

    // After the failed Yes, Mine stays loaded with its edit, its file is untouched, and no stray
    // file is left in the presets tree.
    EXPECT_EQ (processor.currentPresetUid, "{MINE}") << "the target was not loaded";
    EXPECT_FLOAT_EQ (parameter (processor, "depth"), 0.9f);
    EXPECT_TRUE (manager.currentPresetHasChanges());
    EXPECT_EQ (bytesOf (mine), mineBytes);
    EXPECT_EQ (filesBelow (presetsFolder()), juce::StringArray ({ "Other.hw_preset", "User/Mine.hw_preset" }));
    // The alert must be closed before the next prompt, or it would stay modal.
    findAlert ("Write error!")->exitModalState (0);
    pump (50);

    // Once the disk works again, Yes saves and then goes to the target.
    manager.selectPresetWithPrompt (idOf (manager, other));
    prompt = findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor);
    ASSERT_NE (prompt, nullptr);
    click (prompt->getYesButton());
    ASSERT_TRUE (waitFor ([&] { return processor.currentPresetUid == "{OTHER}"; }));
    // Yes saved the edited depth into Mine's file before Other was loaded.
    EXPECT_FLOAT_EQ (static_cast<float> (cmn::PresetFile::readRoot (mine)->getDoubleAttribute ("depth")), 0.9f);
    EXPECT_EQ (window.combo().getText(), "Other");
}

TEST_F (PresetTest, SaveAsFromTheDefaultPresetAsksForANameThenGoesOn)
{
    CountingProcessor processor;
    const auto other = writePreset (processor, presetsFolder().getChildFile ("Other.hw_preset"), "{OTHER}", "Other");
    EditorWindow window (processor);
    auto& manager = window.manager();
    setParameter (processor, "depth", 0.9f);
    // Changing a parameter while the default preset is loaded marks it as modified.
    ASSERT_TRUE (waitFor ([&] { return window.combo().isModified(); }));

    manager.selectPresetWithPrompt (idOf (manager, other));
    auto* prompt = findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor);
    ASSERT_NE (prompt, nullptr);
    // Yes from the default preset opens the name prompt, which proposes "default(1)".
    click (prompt->getYesButton());
    auto* name = findOverlayContent<Manager::AskUserAboutPresetName> (*window.editor);
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getNameEditor().getText(), "default(1)");
    // The second argument makes the editor send its change notification, as typing would.
    name->getNameEditor().setText ("Typed", true);
    pump (100);
    hw::test::savePng (hw::test::grabScreen (window.editor->getScreenBounds()), "save-as-overlay");
    click (name->getOkButton());

    const auto file = userFolder().getChildFile ("Typed.hw_preset");
    ASSERT_TRUE (waitFor ([&] { return processor.currentPresetUid == "{OTHER}"; }));
    const auto saved = cmn::PresetFile::readRoot (file);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getNumAttributes(), 14);
    // The uid is derived from the new file's full path by makePresetUid, not taken from the typed
    // name.
    EXPECT_EQ (saved->getStringAttribute ("uid"), Manager::makePresetUid (file.getFullPathName()));
    EXPECT_FLOAT_EQ (static_cast<float> (saved->getDoubleAttribute ("depth")), 0.9f);
    // After saving under the new name, the switch to Other still goes ahead and the combo box
    // shows it.
    EXPECT_EQ (window.combo().getText(), "Other");
}

TEST_F (PresetTest, TheOverwriteQuestionSurvivesTheEditorClosingMeanwhile)
{
    CountingProcessor processor;
    const auto taken = writePreset (processor, userFolder().getChildFile ("Taken.hw_preset"), "{TAKEN}", "Taken");
    const auto before = bytesOf (taken);
    auto window = std::make_unique<EditorWindow> (processor);
    auto& manager = window->manager();
    auto element = manager.createPresetXml ("{NEW}", "New");

    // While the question waits, the window closes (deleting editor and manager); then OK is pressed.
    bool asked = false;
    // Runs while writePresetFile waits for the answer to its question, since asked and the window
    // are checked only after that call returns.
    juce::MessageManager::callAsync ([&] {
        // The title must match exactly as shown, including the missing blank after the closing
        // quote.
        asked = findAlert (juce::String ("'Taken.hw_preset'already exists. Do you want to replace it?")) != nullptr;
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            pump (200); // let the question draw itself
            hw::test::savePng (hw::test::grabScreen (modal->getScreenBounds()), "overwrite-question");
            // The window, with its editor and manager, is deleted while writePresetFile is still
            // waiting; only then is the question answered with 1.
            window.reset();
            modal->exitModalState (1);
        }
    });
    // The write must report failure and leave Taken's bytes as they were.
    EXPECT_FALSE (manager.writePresetFile (element, taken, false));
    EXPECT_TRUE (asked);
    EXPECT_EQ (window, nullptr);
    EXPECT_EQ (bytesOf (taken), before);
}

TEST_F (PresetTest, DroppedFilesThatAreNoPresetsAreRefusedWithAMessage)
{
    CountingProcessor processor;
    // Neither file is a preset: one holds text that is not XML, the other a root element without
    // attributes.
    const auto garbage = writeFile (juce::File ("~/drops/garbage.hw_preset"), "not xml");
    const auto empty = writeFile (juce::File ("~/drops/empty.hw_preset"), "<Zandrel-Hushwave/>");
    // 100 MB, sparse: a preset with a long tail.
    const auto large = writeFile (juce::File ("~/drops/large.hw_preset"), presetText (attr ("in_level", "0.5")));
    // truncate extends the file to 100 * 1024 * 1024 = 104857600 bytes without writing data, so
    // its content is still a valid preset text followed by zero bytes.
    ASSERT_EQ (::truncate (large.getFullPathName().toRawUTF8(), 100 * 1024 * 1024), 0);
    EditorWindow window (processor);
    // The drag is accepted for garbage.hw_preset although its content is not XML, and refused for
    // a .txt file.
    EXPECT_TRUE (window.editor->isInterestedInFileDrag ({ garbage.getFullPathName() }));
    EXPECT_FALSE (window.editor->isInterestedInFileDrag ({ "/tmp/notes.txt" }));

    // All three files are dropped together, and one message panel names each of them with its own
    // reason.
    window.editor->filesDropped ({ garbage.getFullPathName(), empty.getFullPathName(), large.getFullPathName() }, 10, 10);
    auto* message = findOverlayContent<Manager::MessagePanel> (*window.editor);
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (message->getText().contains ("'garbage.hw_preset' is not a preset"));
    EXPECT_TRUE (message->getText().contains ("'empty.hw_preset' is not a preset"));
    EXPECT_TRUE (message->getText().contains ("'large.hw_preset' is too large for a preset")) << message->getText();
    pump (100);
    hw::test::savePng (hw::test::grabScreen (window.editor->getScreenBounds()), "drop-refused");
    // Nothing was imported: the user folder either does not exist or holds no files.
    EXPECT_FALSE (userFolder().exists() && ! filesBelow (userFolder()).isEmpty());
    EXPECT_EQ (window.manager().getPresetCount(), 1);
}

TEST_F (PresetTest, MenuOpensThePresetsFolderAndResetsToDefaults)
{
    // The documents folder has a blank in its name; a stand-in handler records its arguments.
    juce::File ("~/My Docs").createDirectory();
    // Points the documents folder at a directory whose name contains a blank, to check the path
    // reaches the handler as one argument.
    writeFile (juce::File ("~/.config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\n");
    const auto record = juce::File ("~/opened.txt");
    // The script writes its argument count and then each argument on its own line into a .part
    // file and then renames it, so the waiting test never reads a half-written record.
    const auto handler = writeFile (juce::File ("~/bin/xdg-open"), "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$HOME/opened.txt.part\"\n"
                                                                   "mv \"$HOME/opened.txt.part\" \"$HOME/opened.txt\"\n");
    ASSERT_TRUE (handler.setExecutePermission (true));
    // /usr/bin:/bin is used if PATH is unset; the handler's folder goes first so this xdg-open is
    // found before the system's.
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    ::setenv ("PATH", (handler.getParentDirectory().getFullPathName() + ":" + path).toRawUTF8(), 1);

    CountingProcessor processor;
    EditorWindow window (processor);
    // Runs the first main-menu item whose text matches exactly and returns true, or returns false
    // if none matches; the comma operator calls the action before returning.
    auto runItem = [&] (const juce::String& text) {
        for (auto& item : window.editor->getMainMenuItems())
            if (item.text == text)
                return item.action(), true;
        return false;
    };

    // With the folder gone, the menu item itself has to create it before opening it.
    presetsFolder().deleteRecursively(); // made again on demand
    ASSERT_TRUE (runItem ("Open preset folder..."));
    ASSERT_TRUE (waitFor ([&] { return record.existsAsFile(); }));
    EXPECT_TRUE (presetsFolder().isDirectory());
    // "1" then the path: the folder arrives as a single argument despite the blank in "My Docs".
    EXPECT_EQ (record.loadFileAsString(), "1\n" + presetsFolder().getFullPathName() + "\n");
    EXPECT_TRUE (presetsFolder().getFullPathName().contains ("My Docs"));
    ::setenv ("PATH", path.toRawUTF8(), 1);

    // Reset with unchanged defaults does nothing; with changes it asks, and "No" reloads them.
    ASSERT_TRUE (runItem ("Reset to defaults"));
    pump (50);
    // Reset with nothing changed shows no prompt.
    EXPECT_EQ (findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor), nullptr);
    const auto depth = parameter (processor, "depth");
    // The new value lies on the other side of 0.5, so it always differs from the default: a
    // default of 0.3 becomes 0.9, and 0.7 becomes 0.1.
    setParameter (processor, "depth", depth > 0.5f ? 0.1f : 0.9f);
    ASSERT_TRUE (waitFor ([&] { return window.combo().isModified(); }));
    ASSERT_TRUE (runItem ("Reset to defaults"));
    auto* prompt = findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor);
    ASSERT_NE (prompt, nullptr);
    click (prompt->getNoButton());
    // "No" discards the edit and reloads the defaults, so depth returns to exactly its old value
    // and the mark clears.
    ASSERT_TRUE (waitFor ([&] { return parameter (processor, "depth") == depth; }));
    ASSERT_TRUE (waitFor ([&] { return ! window.combo().isModified(); }));
    EXPECT_EQ (processor.currentPresetUid, cmn::PluginProcessor::getDefaultPresetUid());
}

TEST_F (PresetTest, DeleteAsksThenRemovesTheFileAndCancelChangesNothing)
{
    CountingProcessor processor;
    const auto first = writePreset (processor, userFolder().getChildFile ("First.hw_preset"), "{FIRST}", "First");
    const auto second = writePreset (processor, userFolder().getChildFile ("Second.hw_preset"), "{SECOND}", "Second");
    EditorWindow window (processor);
    auto& manager = window.manager();
    // Kept to check that cancelling leaves the combo box's selection on First.
    const int firstId = idOf (manager, first);

    // Cancel in the save-changes prompt: nothing changes, the combo box's selection included.
    chooseAndChange (window, processor, first);
    manager.selectPresetWithPrompt (idOf (manager, second));
    auto* ask = findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor);
    ASSERT_NE (ask, nullptr);
    click (ask->getCancelButton());
    pump (100);
    // After Cancel, the prompt is gone, First stays loaded with its edit, and the combo box has
    // not moved to Second.
    EXPECT_EQ (findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor), nullptr);
    EXPECT_EQ (processor.currentPresetUid, "{FIRST}");
    EXPECT_EQ (window.combo().getSelectedId(), firstId);
    EXPECT_FLOAT_EQ (parameter (processor, "depth"), 0.9f);

    // The delete prompt concerns the current preset, First, which Cancel must leave on disk.
    manager.askDelete();
    auto* prompt = findOverlayContent<Manager::AskUserAboutDelete> (*window.editor);
    ASSERT_NE (prompt, nullptr);
    pump (100);
    hw::test::savePng (hw::test::grabScreen (window.editor->getScreenBounds()), "delete-overlay");
    click (prompt->getCancelButton());
    EXPECT_TRUE (first.existsAsFile());

    manager.askDelete();
    prompt = findOverlayContent<Manager::AskUserAboutDelete> (*window.editor);
    ASSERT_NE (prompt, nullptr);
    click (prompt->getOkButton());
    // OK deletes First's file asynchronously, so the test waits for it to disappear.
    ASSERT_TRUE (waitFor ([&] { return ! first.existsAsFile(); }));
    EXPECT_TRUE (second.existsAsFile());
    Manager::PresetInfo current;
    // Another preset is current afterwards, and the manager and the combo box agree on two
    // remaining entries and on the name shown.
    ASSERT_TRUE (manager.findCurrentPreset (current));
    EXPECT_NE (current.uid, "{FIRST}");
    EXPECT_EQ (manager.getPresetCount(), 2);
    EXPECT_EQ (window.combo().getNumItems(), 2);
    EXPECT_EQ (window.combo().getText(), current.presetName);
}

TEST_F (PresetTest, ArrowKeysOnTheComboBoxAskAboutUnsavedChanges)
{
    CountingProcessor processor;
    const auto alpha = writePreset (processor, userFolder().getChildFile ("Alpha.hw_preset"), "{ALPHA}", "Alpha");
    const auto beta = writePreset (processor, userFolder().getChildFile ("Beta.hw_preset"), "{BETA}", "Beta");
    EditorWindow window (processor);
    auto& manager = window.manager();
    auto& combo = window.combo();
    chooseAndChange (window, processor, beta);

    // Up and left lead to the preset before Beta (default or Alpha, as the folder lists them):
    // each asks, and Cancel keeps Beta's edits.
    for (const int key : { juce::KeyPress::upKey, juce::KeyPress::leftKey })
    {
        combo.keyPressed (juce::KeyPress (key));
        ASSERT_TRUE (waitFor ([&] { return findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor) != nullptr; }));
        // While the prompt waits, the combo box still shows Beta.
        EXPECT_EQ (combo.getText(), "Beta");
        click (findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor)->getCancelButton());
        pump (100);
        EXPECT_EQ (processor.currentPresetUid, "{BETA}");
        EXPECT_FLOAT_EQ (parameter (processor, "depth"), 0.9f);
        EXPECT_EQ (combo.getText(), "Beta");
    }

    // "No" goes on to the neighbour the key led to.
    combo.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    ASSERT_TRUE (waitFor ([&] { return findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor) != nullptr; }));
    click (findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor)->getNoButton());
    ASSERT_TRUE (waitFor ([&] { return processor.currentPresetUid != "{BETA}"; }));
    // "No" loads the item just before Beta, whose item id is one less than Beta's.
    EXPECT_EQ (idOf (manager, beta) - 1, combo.getSelectedId());
    EXPECT_FALSE (manager.currentPresetHasChanges());
    // Declining to save Beta's changes deletes no file.
    EXPECT_TRUE (alpha.existsAsFile());

    // Choosing the preset the combo box already shows (as "Yes" on it does) leaves no approval
    // behind: after the list moved the box on unannounced (as Save as does), an arrow key back
    // onto that preset still asks.
    const int neighbour = combo.getSelectedId();
    // Selecting the preset that is already shown must not leave an approval that a later key press
    // could reuse.
    manager.selectPresetLater (neighbour);
    pump (100);
    // Beta is selected directly and the combo box is set without notification, moving the box on
    // without announcing it.
    ASSERT_TRUE (manager.selectPresetByItemId (idOf (manager, beta)));
    combo.setSelectedId (idOf (manager, beta), juce::dontSendNotification);
    setParameter (processor, "depth", 0.9f);
    ASSERT_TRUE (waitFor ([&] { return combo.isModified(); }));
    // The up key back onto the previous preset must still ask, and Cancel keeps Beta's edit.
    combo.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    ASSERT_TRUE (waitFor ([&] { return findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor) != nullptr; }));
    click (findOverlayContent<Manager::AskUserAboutSaveChanges> (*window.editor)->getCancelButton());
    pump (100);
    EXPECT_EQ (processor.currentPresetUid, "{BETA}");
    EXPECT_FLOAT_EQ (parameter (processor, "depth"), 0.9f);
}

TEST_F (PresetTest, NewPresetsGetVisibleFileNamesThatFitWhateverTheirName)
{
    CountingProcessor processor;
    EditorWindow window (processor);
    auto& manager = window.manager();
    const auto omegas = juce::String::repeatedString (juce::String::fromUTF8 ("\xce\xa9"), 127); // 254 bytes

    const std::pair<juce::String, juce::String> cases[] = {
        { "~Lead", "_Lead.hw_preset" }, // not the home folder of a user "Lead"
        { ".", "_.hw_preset" },
        { "..", "__.hw_preset" },
        { ".hidden", "_hidden.hw_preset" },
        { "???", "Preset.hw_preset" },
        { omegas, omegas.substring (0, 100) + ".hw_preset" }, // 200 bytes and the extension
    };
    for (const auto& [name, fileName] : cases)
    {
        SCOPED_TRACE (name);
        // Every case must save without failing, and the file keeps the name as typed in its
        // preset_name attribute.
        ASSERT_TRUE (manager.saveAsNewPreset (name));
        const auto file = userFolder().getChildFile (fileName);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (cmn::PresetFile::readRoot (file)->getStringAttribute ("preset_name"), name);
    }
    // None of the names caused a write error.
    EXPECT_EQ (findAlert ("Write error!"), nullptr);

    // A dropped preset named that way is imported as well.
    const auto dropped = writeFile (juce::File ("~/drops/tilde.hw_preset"),
        presetText (attr ("preset_name", "~Drop") + attr ("in_level", "0.5")));
    // The dropped preset's name starts with ~, so its import follows the same file-name rule as
    // Save as.
    window.editor->filesDropped ({ dropped.getFullPathName() }, 10, 10);
    EXPECT_EQ (findOverlayContent<Manager::MessagePanel> (*window.editor), nullptr);
    EXPECT_TRUE (userFolder().getChildFile ("_Drop.hw_preset").existsAsFile());
    EXPECT_FALSE (juce::File ("~Drop.hw_preset").exists());
}

TEST_F (PresetTest, AFolderThatIsAFileIsNamedInTheWriteError)
{
    CountingProcessor processor;
    const auto mine = writePreset (processor, userFolder().getChildFile ("Mine.hw_preset"), "{MINE}", "Mine");
    EditorWindow window (processor);
    auto& manager = window.manager();
    chooseAndChange (window, processor, mine);

    // Returns the text of the alert's first Label child, or an empty string when no alert is open.
    const auto errorText = [] {
        // The message box's text is its accessible label's.
        if (auto* alert = findAlert ("Write error!"))
            for (auto* child : alert->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return label->getText();
        return juce::String();
    };
    // Deletes the folder tree and writes a plain file at the same path, so the folder's path now
    // names a file.
    const auto replaceByFile = [] (const juce::File& folder) {
        EXPECT_TRUE (folder.deleteRecursively());
        writeFile (folder, "a file");
    };

    // User replaced by a file: Save as; the presets folder replaced by a file: Save.
    replaceByFile (userFolder());
    // Save as fails because the user folder is now a file, and the error names that path.
    EXPECT_FALSE (manager.saveAsNewPreset ("New"));
    ASSERT_TRUE (waitFor ([&] { return findAlert ("Write error!") != nullptr; }));
    EXPECT_TRUE (errorText().contains ("'" + userFolder().getFullPathName() + "' is a file, not a folder")) << errorText();
    // Closing the alert first lets the next findAlert see only the alert from the next save.
    findAlert ("Write error!")->exitModalState (0);
    pump (100);

    // Replacing the presets folder also removes the user folder beneath it.
    replaceByFile (presetsFolder());
    EXPECT_FALSE (manager.saveCurrentPreset());
    ASSERT_TRUE (waitFor ([&] { return findAlert ("Write error!") != nullptr; }));
    EXPECT_TRUE (errorText().contains ("'" + presetsFolder().getFullPathName() + "' is a file, not a folder")) << errorText();
    // The failed save leaves the file that now stands in the folder's place unchanged.
    EXPECT_EQ (presetsFolder().loadFileAsString(), "a file");
}
