/*
 * Checks that MessageText predicts the width of a message box exactly as the plugin's look builds
 * it, and that its fitting keeps the box within a given width. A table of boxes covers a short
 * error, a question, a long word, a long title, single letters and a very long message. Each test
 * builds the real alert window from the look and compares its width with MessageText's measure or
 * fit.
 */
#include "editor/MessageText.h"

#include "look/PluginLookAndFeel.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

using cmn::MessageText;

namespace
{
// One table row holds a label for the trace, the box's title and message, and its button texts in
// order.
struct Box
{
    const char* what;
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
    bool brokenWordsFit = true; // false: its words are short, its length alone makes it wide
};

// This is one word with no break points: a folder path followed by a single character repeated 127
// times, so word breaking has to cut inside it.
const juce::String longPath = "/home/someone/Documents/Zandrel/Plugin_Presets/Zandrel-Hushwave/User/" + juce::String::repeatedString (juce::String::fromUTF8 ("\xce\xa9"), 127) + ".hw_preset";

const Box boxes[] = {
    { "short error", "Write error!", "Unable to write file 'Mine.hw_preset'\n(Input/output error)", { "OK" } },
    { "question", "'Taken.hw_preset'already exists. Do you want to replace it?",
        "A file or folder with the same name already exists. Replacing it will overwrite its current contents.", { "OK", "Cancel" } },
    { "long word", "Write error!", "Unable to write file '" + longPath + "'\n('" + longPath + "' is a file, not a folder)", { "OK" } },
    { "long title", "'" + longPath + "' was changed by another program. Do you want to replace it?", "Short.", { "OK", "Cancel" } },
    { "one letter", "!", "x", { "OK" } },
    { "very long message", "Write error!", juce::String::repeatedString ("word ", 600), { "OK", "Cancel" }, false },
};

// The box the look builds (a window on the desktop), as the message boxes do.
std::unique_ptr<juce::AlertWindow> build (const Box& box, const juce::String& title, const juce::String& message)
{
    auto& look = *cmn::PluginLookAndFeel::getInstance();
    // Only the first two button texts are passed, which covers every table row, since each has one
    // or two buttons.
    return std::unique_ptr<juce::AlertWindow> (look.createAlertWindow (title, message, box.buttons[0], box.buttons[1], {},
        juce::MessageBoxIconType::WarningIcon, box.buttons.size(), nullptr));
}

int screenWidthOf (const juce::Component& c)
{
    // Returns the width of the usable area of the display holding the component, so the measure is
    // given the same screen width as the built window.
    return juce::Desktop::getInstance().getDisplays().getDisplayForRect (c.getScreenBounds())->userArea.getWidth();
}
} // namespace

TEST (MessageText, AMessageBoxIsMeasuredAsWideAsTheLookBuildsIt)
{
    hw::test::ignoreXErrors();
    auto& look = *cmn::PluginLookAndFeel::getInstance();
    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.what);
        // As given, and with the long words broken at the widths a fitting tries.
        for (const int width : { 0, 976, 600, 200 })
        {
            SCOPED_TRACE (width);
            // Title and message are broken with their own fonts, because the look draws them in
            // different fonts; width 0 leaves the texts unbroken.
            const auto title = width > 0 ? MessageText::breakLongWords (box.title, look.getAlertWindowTitleFont(), static_cast<float> (width)) : box.title;
            const auto message = width > 0 ? MessageText::breakLongWords (box.message, look.getAlertWindowMessageFont(), static_cast<float> (width)) : box.message;
            const auto built = build (box, title, message);
            // The predicted width must equal the built window's width for every box and every
            // breaking width.
            EXPECT_EQ (MessageText::messageBoxWidth (title, message, box.buttons, look, screenWidthOf (*built)), built->getWidth());
        }
    }
}

TEST (MessageText, AFittedMessageBoxStaysInsideTheRoomGiven)
{
    hw::test::ignoreXErrors();
    auto& look = *cmn::PluginLookAndFeel::getInstance();
    const int screenWidth = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea.getWidth();
    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.what);
        // Breaking words cannot narrow this box, so its fitting is not checked.
        if (! box.brokenWordsFit)
            continue;
        for (const int room : { 976, 850 })
        {
            // The whole primary screen width is passed as the screen limit, while the room is the
            // bound the fitted box must meet.
            const auto fitted = MessageText::fitMessageBox (box.title, box.message, box.buttons, look, room, screenWidth);
            EXPECT_LE (build (box, fitted.title, fitted.message)->getWidth(), room) << room;
            // Only line breaks were added.
            EXPECT_EQ (fitted.title.removeCharacters ("\n"), box.title.removeCharacters ("\n"));
            // Newlines are stripped from both sides because some originals, such as the short
            // error, already contain one.
            EXPECT_EQ (fitted.message.removeCharacters ("\n"), box.message.removeCharacters ("\n"));
        }
    }
}
