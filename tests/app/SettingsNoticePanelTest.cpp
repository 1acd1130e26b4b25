#include "app/SettingsNoticePanel.h"

#include <gtest/gtest.h>

namespace
{
// A path wider than the panel is laid out over lines, every character inside the text area: a
// notice that cut it at its edge made two paths that differ only at their end read the same.
TEST (SettingsNoticePanel, ShowsEveryCharacterOfALongPathInsideThePanel)
{
    const auto path = "/home/someone/" + juce::String::repeatedString ("a-folder-with-a-long-name-", 8) + "end/.config/zandrel/Zandrel-Hushwave_app.cfg";
    const juce::StringArray lines { "The settings file " + path + " is not a regular file.", "Short line." };
    cmn::SettingsNoticePanel panel (lines);
    const auto& layout = panel.getLayout();

    int glyphs = 0;
    for (const auto& line : layout)
        for (const auto* run : line.runs)
            for (const auto& glyph : run->glyphs)
            {
                ++glyphs;
                EXPECT_LE (line.lineOrigin.x + glyph.anchor.x + glyph.width, static_cast<float> (cmn::SettingsNoticePanel::getTextWidth()) + 0.5f);
            }

    EXPECT_GE (glyphs, lines.joinIntoString ("").removeCharacters (" ").length()); // none left out
    EXPECT_GE (layout.getNumLines(), 5); // the path alone needs three lines
    EXPECT_GE (panel.getHeight(), static_cast<int> (layout.getHeight()));
}
} // namespace
