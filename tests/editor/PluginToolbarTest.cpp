/*
 * Tests the editor's toolbar: button layout at 976 wide and the input-muted indicator's slot, the
 * tooltips, undo and redo enablement that follows the processor's undo manager, and preset buttons
 * that follow the preset manager's current preset. The indicator's red rounded look is checked
 * too. changeParameter makes one undoable parameter change, waits for the undo manager to hold it,
 * then lets the toolbar update. Every check on enablement comes after runPending, since the
 * toolbar updates on a later loop turn.
 */
#include "EditorFixture.h"

#include "editor/PluginEditor.h"
#include "editor/PluginToolbar.h"
#include "presets/PluginPresetCombo.h"
#include "presets/PluginPresetManager.h"

namespace
{
class PluginToolbarTest : public hw::test::EditorFixture
{
protected:
    // The fixture's editor is a cmn::PluginEditor; the cast reaches its toolbar.
    cmn::PluginToolbar& toolbar() { return *static_cast<cmn::PluginEditor&> (*editor).getToolbar(); }

    /** Moves a parameter as one undoable step; true once the undo manager has it and the
        toolbar had its loop turn.
    */
    bool changeParameter (const juce::String& id)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        if (parameter == nullptr)
            return false;
        // A new transaction makes this change a single undo step, separate from anything before
        // it.
        processor.undoManager.beginNewTransaction();
        // The new value always crosses 0.5 so it truly changes: 0.3 becomes 0.8, and 0.9 becomes
        // 0.2.
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.2f : 0.8f);
        // The value reaches the state tree, and with it the undo manager, on a timer.
        const bool undoable = hw::test::waitUntil ([this] { return processor.undoManager.canUndo(); });
        // Lets the toolbar see the undo manager's new state before the caller checks buttons.
        runPending();
        // False when the id names no parameter or the change never reached the undo manager.
        return undoable;
    }
};

TEST_F (PluginToolbarTest, LayoutAt976Wide)
{
    auto& bar = toolbar();
    bar.setBounds (0, 0, 976, 30);

    const struct
    {
        juce::Component* part;
        juce::Rectangle<int> bounds;
        const char* what;
    } cases[] = {
        { bar.getMenuButton(), { 6, 2, 30, 26 }, "menu" },
        { bar.getSavePresetButton(), { 95, 2, 26, 26 }, "save" },
        { bar.getSavePresetAsButton(), { 147, 2, 26, 26 }, "save as" },
        { bar.getUndoButton(), { 199, 2, 26, 26 }, "undo" },
        { bar.getRedoButton(), { 238, 2, 26, 26 }, "redo" },
        { bar.getPreviousPresetButton(), { 324, 2, 30, 26 }, "previous" },
        { bar.getNextPresetButton(), { 622, 2, 30, 26 }, "next" },
        { bar.getDeletePresetButton(), { 678, 2, 26, 26 }, "delete" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.part->getBounds(), c.bounds) << c.what;
    // The combo spans 358..618, with 4-pixel gaps to the previous (324..354) and next (622..652)
    // buttons.
    EXPECT_EQ (bar.getPresetCombo().getBounds(), juce::Rectangle<int> (358, 2, 260, 26));

    // The indicator takes its place only while it is shown.
    auto* indicator = bar.getInputMutedButton();
    EXPECT_FALSE (indicator->isVisible());
    indicator->setVisible (true);
    // resized is called directly so the layout takes the now-visible indicator into account.
    bar.resized();
    EXPECT_EQ (indicator->getBounds(), juce::Rectangle<int> (837, 2, 26, 26));
}

TEST_F (PluginToolbarTest, ButtonsCarryTheirTooltips)
{
    auto& bar = toolbar();
    EXPECT_EQ (bar.getUndoButton()->getTooltip(), "Undo");
    EXPECT_EQ (bar.getRedoButton()->getTooltip(), "Redo");
    EXPECT_EQ (bar.getPreviousPresetButton()->getTooltip(), "Previous preset");
    EXPECT_EQ (bar.getNextPresetButton()->getTooltip(), "Next preset");
    EXPECT_EQ (bar.getDeletePresetButton()->getTooltip(), "Delete preset");
    EXPECT_EQ (bar.getSavePresetButton()->getTooltip(), "Save preset");
    EXPECT_EQ (bar.getSavePresetAsButton()->getTooltip(), "Save preset as");
    EXPECT_EQ (bar.getInputMutedButton()->getTooltip(), "Audio input is muted to avoid feedback loop...");
}

TEST_F (PluginToolbarTest, UndoAndRedoFollowTheUndoManagerOnTheNextLoopTurn)
{
    auto& bar = toolbar();
    auto& undoManager = processor.undoManager;
    // History starts empty, so neither Undo nor Redo may be enabled.
    undoManager.clearUndoHistory();
    runPending();
    EXPECT_FALSE (bar.getUndoButton()->isEnabled());
    EXPECT_FALSE (bar.getRedoButton()->isEnabled());
    // The default preset is first in the list and cannot be deleted, so Delete and Previous are
    // both off.
    EXPECT_FALSE (bar.getDeletePresetButton()->isEnabled()); // the default preset
    EXPECT_FALSE (bar.getPreviousPresetButton()->isEnabled());

    ASSERT_TRUE (changeParameter ("in_level"));
    EXPECT_TRUE (bar.getUndoButton()->isEnabled());
    EXPECT_FALSE (bar.getRedoButton()->isEnabled());

    bar.getUndoButton()->triggerClick();
    runPending();
    // After undoing the only step, Redo turns on.
    EXPECT_TRUE (bar.getRedoButton()->isEnabled());

    bar.getRedoButton()->triggerClick();
    runPending();
    // Redoing it swaps them back: Undo on, Redo off.
    EXPECT_TRUE (bar.getUndoButton()->isEnabled());
    EXPECT_FALSE (bar.getRedoButton()->isEnabled());
}

TEST_F (PluginToolbarTest, PresetButtonsFollowTheCurrentPreset)
{
    auto& bar = toolbar();
    auto& manager = *static_cast<cmn::PluginEditor&> (*editor).getPresetManager();
    runPending();

    // The default preset, first in the list and no user preset.
    EXPECT_FALSE (bar.getDeletePresetButton()->isEnabled());
    EXPECT_FALSE (bar.getSavePresetButton()->isEnabled());
    EXPECT_FALSE (bar.getPreviousPresetButton()->isEnabled());
    // Next is enabled only when another preset follows the default.
    EXPECT_EQ (bar.getNextPresetButton()->isEnabled(), manager.getPresetCount() > 1);

    // A user preset: it can be deleted, and saved once it has changes.
    ASSERT_TRUE (manager.saveAsNewPreset ("Toolbar test"));
    runPending();
    EXPECT_TRUE (bar.getDeletePresetButton()->isEnabled());
    EXPECT_FALSE (bar.getSavePresetButton()->isEnabled());
    EXPECT_TRUE (bar.getPreviousPresetButton()->isEnabled());

    ASSERT_TRUE (changeParameter ("out_level"));
    // Changing a parameter of a user preset enables Save.
    EXPECT_TRUE (bar.getSavePresetButton()->isEnabled());

    // Undoing back to the start leaves Redo, and with it Save preset, enabled.
    bar.getUndoButton()->triggerClick();
    runPending();
    EXPECT_TRUE (bar.getRedoButton()->isEnabled());
    EXPECT_TRUE (bar.getSavePresetButton()->isEnabled());
}

TEST_F (PluginToolbarTest, InputMutedLookIsRedWithEighthCorners)
{
    auto& indicator = *toolbar().getInputMutedButton();
    // Corners are an eighth of each side: 80 / 8 = 10 wide and 40 / 8 = 5 high.
    indicator.setBounds (0, 0, 80, 40); // corners 10 x 5
    // A separate look instance is used and drawDrawableButton is called directly, so only this
    // drawing code is tested.
    cmn::PluginToolbar::InputMutedButtonLF look;

    const struct
    {
        bool over, down;
        juce::Colour face;
    } cases[] = {
        { false, false, juce::Colour (0xffff0000) },
        { true, false, juce::Colour (0xffff0000).brighter (0.4f) },
        { true, true, juce::Colour (0xffff0000).darker (0.4f) },
    };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 80, 40, true);
        {
            juce::Graphics g (image);
            look.drawDrawableButton (g, indicator, c.over, c.down);
        }
        EXPECT_EQ (image.getPixelAt (40, 20), c.face) << c.over << c.down;
        EXPECT_EQ (image.getPixelAt (40, 0), c.face);
        EXPECT_EQ (image.getPixelAt (0, 20), c.face);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // rounded corner
        EXPECT_EQ (image.getPixelAt (79, 39).getAlpha(), 0);
        // x 11 on the top row lies past the 10-pixel corner, so it is already full face colour.
        EXPECT_EQ (image.getPixelAt (11, 0), c.face); // just past the 10-pixel corner
    }
}
} // namespace
