/*
 * Tests the plugin editor's sizing, control-panel placement, painting, main-menu rows and its
 * opening and closing on screen. Each test gets a fresh processor, and ScopedStandalone sets for
 * its scope whether the editor acts as the stand-alone program. openEditor repeats the product's
 * opening order of setting a size and then calling initialize(). Two table-driven suites check the
 * opening size with its limits and where the control panel lands for stored fractions. Other tests
 * check that size and fractions written back to the processor follow resizes and drags, and that a
 * chosen menu row runs later, never after its editor is gone.
 */
#include "EditorTestSupport.h"

#include "look/PluginLookAndFeel.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

using hw::test::makeProcessor;
using hw::test::ScopedStandalone;
using hw::test::TestPluginEditor;

namespace
{
class PluginEditorTest : public testing::Test
{
protected:
    void SetUp() override { hw::test::ignoreXErrors(); }

    // As the product's createEditor does: stored size or the default, then initialize().
    std::unique_ptr<TestPluginEditor> openEditor (bool withControlPanel)
    {
        auto editor = std::make_unique<TestPluginEditor> (*processor, withControlPanel);
        const auto stored = processor->editorSize;
        // A stored size of -1 by -1 means nothing was stored, so the editor's default is used; any
        // other pair is applied as stored, and the minimum is then enforced during initialize().
        const auto size = stored.width == -1 && stored.height == -1 ? editor->getDefaultSize()
                                                                    : juce::Point<int> (stored.width, stored.height);
        editor->setSize (size.x, size.y);
        editor->initialize();
        return editor;
    }

    // Each test gets a new processor, whose editorSize starts at -1 by -1.
    std::unique_ptr<HushwaveProcessor> processor = makeProcessor();
};

// A size case gives the stand-alone and control-panel settings, the stored size (-1 for none), and
// the expected opened size and minimum.
struct SizeCase
{
    const char* name;
    bool standalone;
    bool controlPanel;
    int storedWidth, storedHeight;
    int expectedWidth, expectedHeight;
    int expectedMinWidth, expectedMinHeight;
};

class EditorSize : public PluginEditorTest,
                   public testing::WithParamInterface<SizeCase>
{
};

// In a host the default is 120 rows lower than stand-alone and the minimum height is 412, while
// without the control panel the default width is 1024. Stored sizes below the 976 by 600 minimum
// are raised to it, and larger ones are kept.
const SizeCase sizeCases[] = {
    { "FirstStartStandalone", true, true, -1, -1, 976, 600, 976, 600 },
    { "FirstStartInAHost", false, true, -1, -1, 976, 480, 976, 412 },
    { "FirstStartWithoutControlPanel", true, false, -1, -1, 1024, 600, 1024, 600 },
    { "StoredBelowMinimumIsRaised", true, true, 800, 500, 976, 600, 976, 600 },
    { "StoredAboveMinimumIsKept", true, true, 1200, 700, 1200, 700, 976, 600 },
};

INSTANTIATE_TEST_SUITE_P (Table, EditorSize, testing::ValuesIn (sizeCases),
    [] (const auto& p) { return std::string (p.param.name); });

TEST_P (EditorSize, OpensAtStoredOrDefaultSizeRaisedToTheMinimum)
{
    const auto& c = GetParam();
    ScopedStandalone standalone (c.standalone);
    processor->editorSize = { c.storedWidth, c.storedHeight };

    auto editor = openEditor (c.controlPanel);

    EXPECT_EQ (editor->getWidth(), c.expectedWidth);
    EXPECT_EQ (editor->getHeight(), c.expectedHeight);
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), c.expectedMinWidth);
    EXPECT_EQ (limits->getMinimumHeight(), c.expectedMinHeight);
    // The maximum is 10000 on both axes in every case.
    EXPECT_EQ (limits->getMaximumWidth(), 10000);
    EXPECT_EQ (limits->getMaximumHeight(), 10000);

    // The raised size is written back only at the next resize, never before initialize() ends.
    EXPECT_EQ (processor->editorSize.width, c.storedWidth);
    EXPECT_EQ (processor->editorSize.height, c.storedHeight);
    // The first resize after initialize() writes the size back, here 10 wider and 20 taller than
    // opened.
    editor->setSize (c.expectedWidth + 10, c.expectedHeight + 20);
    EXPECT_EQ (processor->editorSize.width, c.expectedWidth + 10);
    EXPECT_EQ (processor->editorSize.height, c.expectedHeight + 20);
}

TEST_F (PluginEditorTest, SizeIsNotStoredBeforeInitialize)
{
    ScopedStandalone standalone (true);
    TestPluginEditor editor (*processor, true);
    editor.setSize (1300, 900);
    // A setSize before initialize() leaves the processor's -1 by -1 untouched.
    EXPECT_EQ (processor->editorSize.width, -1);
    EXPECT_EQ (processor->editorSize.height, -1);
}

struct PlacementCase
{
    const char* name;
    int editorWidth, editorHeight;
    // These are the stored centre of the control panel as fractions of the main panel's size, on
    // each axis.
    float fx, fy;
    juce::Rectangle<int> expected;
};

class ControlPanelPlacement : public PluginEditorTest,
                              public testing::WithParamInterface<PlacementCase>
{
};

// The main panel lies between the 30-pixel toolbar and the 30-pixel status bar; the control panel
// is 856 x 212.
const PlacementCase placementCases[] = {
    { "TopCentre", 976, 600, 0.5f, 0.0f, { 60, 30, 856, 212 } },
    { "Middle", 976, 600, 0.5f, 0.5f, { 60, 194, 856, 212 } },
    { "BottomRightCorner", 976, 600, 1.0f, 1.0f, { 120, 358, 856, 212 } },
    { "TopLeftCorner", 976, 600, 0.0f, 0.0f, { 0, 30, 856, 212 } },
    { "WideEditorKeepsTheCentre", 1976, 1000, 0.25f, 0.5f, { 66, 394, 856, 212 } },
    // Larger than the main panel: the right and bottom edges stay inside.
    { "PanelWiderThanMainPanel", 500, 300, 0.5f, 0.0f, { -356, 30, 856, 212 } },
    { "PanelTallerThanMainPanel", 1200, 250, 0.5f, 0.0f, { 172, 8, 856, 212 } },
};

INSTANTIATE_TEST_SUITE_P (Table, ControlPanelPlacement, testing::ValuesIn (placementCases),
    [] (const auto& p) { return std::string (p.param.name); });

TEST_P (ControlPanelPlacement, CentreAtStoredFractionsKeptInsideTheMainPanel)
{
    const auto& c = GetParam();
    ScopedStandalone standalone (true);
    processor->controlPanelPosition = { c.fx, c.fy };
    auto editor = openEditor (true);
    editor->setSize (c.editorWidth, c.editorHeight); // below the minimum on purpose in some rows

    ASSERT_NE (editor->getControlPanel(), nullptr);
    EXPECT_EQ (editor->getControlPanel()->getBounds(), c.expected);
}

TEST_F (PluginEditorTest, DraggingBeyondTheEdgesClampsTheStoredFractions)
{
    ScopedStandalone standalone (true);
    auto editor = openEditor (true);
    auto* panel = editor->getControlPanel();
    auto* main = editor->getMainPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (main, nullptr);

    // Each move sends the panel's centre to a point in the main panel, and the stored fractions
    // are that point over the main panel's size, clamped to 0 to 1. With the main panel at 976 by
    // 540, (244, 135) gives a quarter on each axis.
    const struct
    {
        juce::Point<int> pointInMainPanel;
        juce::Point<float> fractions;
    } moves[] = {
        { { 5000, 5000 }, { 1.0f, 1.0f } },
        { { -300, -40 }, { 0.0f, 0.0f } },
        { { 244, 135 }, { 0.25f, 0.25f } },
    };

    for (const auto& m : moves)
    {
        // moveControlPanelTo takes a screen position, so the point is converted from main-panel
        // coordinates.
        editor->moveControlPanelTo (main->localPointToGlobal (m.pointInMainPanel));
        EXPECT_FLOAT_EQ (processor->controlPanelPosition.x, m.fractions.x);
        EXPECT_FLOAT_EQ (processor->controlPanelPosition.y, m.fractions.y);
        // The panel must stay within the main panel unless it is wider than it.
        EXPECT_TRUE (main->getBounds().getUnion (panel->getBounds()) == main->getBounds() || panel->getWidth() > main->getWidth());
    }

    // Resizing keeps the relative centre.
    editor->setSize (1952, 1080);
    // At 1952 by 1080 the main panel is 1952 by 1020 from y 30, so a quarter puts the centre near
    // (488, 285), far enough in that no limit moves it; the 1-pixel tolerance covers rounding.
    const auto centre = panel->getBounds().getCentre();
    EXPECT_NEAR (centre.x, main->getX() + main->getWidth() / 4, 1);
    EXPECT_NEAR (centre.y, main->getY() + main->getHeight() / 4, 1);
}

TEST_F (PluginEditorTest, PaintsBackgroundAndToolbarBand)
{
    ScopedStandalone standalone (false);
    auto editor = openEditor (false);
    editor->setSize (1024, 600);
    // A host editor without a control panel is used, so the middle of the main panel shows the
    // bare panel colour.
    auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto* look = cmn::PluginLookAndFeel::getInstance();

    EXPECT_EQ (image.getPixelAt (200, 10).getARGB(), look->barColour.getARGB()); // toolbar band, left of the preset combo box
    EXPECT_EQ (image.getPixelAt (500, 590).getARGB(), look->barColour.getARGB()); // the status bar, right of the bypass switch
    EXPECT_EQ (image.getPixelAt (500, 300).getARGB(), look->panelColour.getARGB()); // the plain main panel
}

struct MenuCase
{
    bool standalone;
    std::vector<juce::String> rows;
};

TEST_F (PluginEditorTest, MainMenuRowsDependOnStandalone)
{
    // In a host the menu has four rows; stand-alone adds the audio and MIDI settings row first and
    // Quit last.
    const MenuCase cases[] = {
        { false, { "Reset to defaults", "Open preset folder...", "Check for latest update...", "About..." } },
        { true,
            { "Audio/MIDI Settings...", "Reset to defaults", "Open preset folder...", "Check for latest update...",
                "About...", "Quit" } },
    };

    for (const auto& c : cases)
    {
        ScopedStandalone standalone (c.standalone);
        TestPluginEditor editor (*processor, false);
        ASSERT_EQ (editor.getNumRows(), (int) c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ (editor.getMainMenuItems()[i].text, c.rows[i]);
    }
}

TEST_F (PluginEditorTest, MenuRowRunsOnALaterLoopTurnAndNotAfterTheEditorIsGone)
{
    int runs = 0;
    auto editor = std::make_unique<TestPluginEditor> (*processor, false);
    editor->getMainMenuItems().push_back ({ "Count", [&runs] {
                                               ++runs;
                                           } });
    // The added row is appended after the stock rows, so its index is the row count minus one.
    const int row = editor->getNumRows() - 1;

    editor->selectedRowsChanged (row);
    EXPECT_EQ (runs, 0); // posted, not run at once
    // No selection (-1) and an index past the end must post nothing, so the count ends at exactly
    // 1.
    editor->selectedRowsChanged (-1);
    editor->selectedRowsChanged (row + 5);
    // The wait's result is not checked; the count below shows whether the posted row ran.
    hw::test::waitUntil ([&] { return runs > 0; }, 2000);
    EXPECT_EQ (runs, 1);

    editor->selectedRowsChanged (row);
    // The editor is destroyed before the loop turns, so the posted row must not run at all.
    editor.reset();
    // Runs the message loop for up to 100 ms to give any leftover posted call its chance.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (runs, 1);
}

// Opening and closing the editor on screen while its render thread draws a display.
TEST_F (PluginEditorTest, OpenAndCloseFiftyTimesWhileRendering)
{
    ScopedStandalone standalone (true);

    for (int i = 0; i < 50; ++i)
    {
        // Each turn opens the editor on the desktop at a slightly shifted position and waits until
        // the display has rendered at least once.
        auto editor = openEditor (true);
        editor->setTopLeftPosition (10 + i, 10);
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The display is drawn through the editor's 3D render manager in red, and it counts its
        // renders atomically.
        auto display = std::make_unique<hw::test::TestDisplay> (&editor->getRender3DManager(), juce::Colours::red);
        display->setBounds (40, 40, 100, 60);
        editor->getMainPanel()->addAndMakeVisible (display.get());

        ASSERT_TRUE (hw::test::waitUntil ([&] { return display->renders.load() > 0; })) << "iteration " << i;
        display.reset(); // a display goes before its editor, as the editor's members do
        // The editor is destroyed at the end of each turn, after it leaves the desktop.
        editor->removeFromDesktop();
    }
}
} // namespace
