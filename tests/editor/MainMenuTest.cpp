/*
 * Checks the editor's slide-in main menu: the side panel the editor owns, the panel's header and
 * content (a list above a footer), the footer's drawing, and what choosing a row does. Each test
 * reaches these parts through the editor's side panel and casts its title-bar and content
 * components to the editor's nested menu types, so if the panel's contents change, those casts
 * fail first.
 */
#include "EditorFixture.h"

#include "editor/FullClientDialog.h"
#include "editor/PluginAboutBox.h"
#include "editor/PluginEditor.h"
#include "editor/PluginSidePanel.h"
#include "look/PluginLookAndFeel.h"

namespace
{
using Editor = cmn::PluginEditor;

class MainMenuTest : public hw::test::EditorFixture
{
protected:
    // The fixture holds the editor through a base pointer, and this cast assumes it was built as
    // the plugin's own editor type.
    Editor& ed() { return static_cast<Editor&> (*editor); }
};

TEST_F (MainMenuTest, SidePanelHoldsHeaderListAndFooter)
{
    auto& panel = *ed().getSidePanel();
    EXPECT_EQ (panel.getParentComponent(), &ed());
    EXPECT_EQ (panel.shadowWidth, 0);
    EXPECT_EQ (panel.titleBarHeight, 60);
    // With a 250-wide panel, a hidden panel sits one panel width left of the editor, at x = -250,
    // and spans the editor's full 700 height.
    ed().setSize (1100, 700);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (-250, 0, 250, 700)); // outside until shown

    auto* header = dynamic_cast<Editor::MainMenuHeader*> (panel.getTitleBarComponent());
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->getWidth(), 250);
    EXPECT_EQ (header->getHeight(), 60);

    auto* content = dynamic_cast<Editor::MainMenuContent*> (panel.getContent());
    ASSERT_NE (content, nullptr);
    content->setSize (250, 540);
    // Of the 540 rows of content, the footer takes the last 60 (480 to 540) and the list takes the
    // 480 above.
    EXPECT_EQ (content->getFooter().getBounds(), juce::Rectangle<int> (0, 480, 250, 60));
    EXPECT_EQ (content->getList().getBounds(), juce::Rectangle<int> (0, 0, 250, 480));
    EXPECT_EQ (content->getList().getRowHeight(), 44);
    // The editor itself is the list's model, so the row count checked below is the editor's.
    EXPECT_EQ (content->getList().getModel(), &ed());
    EXPECT_EQ (ed().getNumRows(), 4); // not the stand-alone program: no audio settings, no quit
}

TEST_F (MainMenuTest, FooterShowsNameVersionAndRenderer)
{
    auto& footer = dynamic_cast<Editor::MainMenuContent&> (*ed().getSidePanel()->getContent()).getFooter();
    footer.setSize (250, 60);
    // The snapshot is taken at scale 1 so its pixels match the reference image one to one.
    const auto drawn = footer.createComponentSnapshot (footer.getLocalBounds(), true, 1.0f);

    // The same texts drawn as the footer's contract gives them.
    const auto& look = *cmn::PluginLookAndFeel::getInstance();
    juce::Image expected (juce::Image::ARGB, 250, 60, true);
    {
        juce::Graphics g (expected);
        g.fillAll (look.menuColour);
        g.setColour (look.dimTextColour);
        // The name line uses the look's font at 1.15 times its height, in the first 22 rows,
        // starting 20 pixels in; the second line uses the plain font in rows 22 to 44.
        g.setFont (look.font.withHeight (look.font.getHeight() * 1.15f));
        g.drawText ("Zandrel Hushwave", 20, 0, 230, 22, juce::Justification::centredLeft, true);
        g.setFont (look.font);
        g.drawText ("Version 1.4.0, OGL", 20, 22, 230, 22, juce::Justification::centredLeft, true);
    }
    int differing = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 250; ++x)
            differing += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
    // Equality is exact, so any change of colour, font, text or position in the footer fails here.
    EXPECT_EQ (differing, 0);
}

TEST_F (MainMenuTest, ChoosingAboutHidesThePanelThenOpensTheAboutBox)
{
    auto& panel = *ed().getSidePanel();
    // Without animation, showOrHide takes effect at once, so isPanelShowing can be checked
    // straight away.
    panel.animate = false;
    panel.showOrHide (true);
    ASSERT_TRUE (panel.isPanelShowing());

    auto& list = dynamic_cast<Editor::MainMenuContent&> (*panel.getContent()).getList();
    list.selectRow (3); // "About..."
    // Selecting the row hides the panel and clears the selection before returning, but the dialog
    // comes later, so the test polls the editor's children for it.
    EXPECT_FALSE (panel.isPanelShowing());
    EXPECT_EQ (list.getNumSelectedRows(), 0);

    cmn::FullClientDialog* dialog = nullptr;
    ASSERT_TRUE (hw::test::waitUntil ([&] {
        for (auto* child : ed().getChildren())
            if ((dialog = dynamic_cast<cmn::FullClientDialog*> (child)) != nullptr)
                return true;
        return false;
    }));
    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_NE (dynamic_cast<cmn::PluginAboutBox*> (dialog->getContent()), nullptr);
    // Closes the dialog before the test ends.
    cmn::FullClientDialog::closeAllNow (ed());
}
} // namespace
