/*
 * Draws every PNG picture and SVG icon from BinResManager onto one 1800 x 520 sheet in the
 * look-and-feel's colours, then writes it to contact-sheet.png in HW_TEST_OUTPUT_DIR for viewing
 * by eye. Flow places each labelled tile; film strips are cut into frames by frame size and
 * sampled. Icons drawn in black are recoloured to the text colour on a panel-coloured tile. The
 * test fails only if a resource will not load or the file cannot be written.
 */
#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
struct SheetPicture
{
    int id;
    int frameWidth; // 0: one picture
    int frameHeight;
    float scale; // drawn at this fraction of its size
};

// A strip's frame count is its image height over frameHeight: id 7 is 16891 / 133 = 127 frames, id
// 8 is 27264 / 426 = 64, and ids 3, 4, 5, 6, 9 and 64013 hold two frames each.
const SheetPicture pictures[] = {
    { 1, 0, 0, 0.4f },
    { 2, 0, 0, 0.25f },
    { 10, 133, 133, 0.5f },
    { 7, 133, 133, 0.5f },
    { 8, 137, 426, 0.25f },
    { 9, 100, 240, 0.25f },
    { 5, 35, 70, 0.7f },
    { 6, 248, 58, 0.5f },
    { 3, 55, 59, 0.7f },
    { 4, 55, 56, 0.7f },
    { 64013, 134, 64, 0.5f },
    { 64003, 0, 0, 1.0f },
    { 64031, 0, 0, 0.5f },
    { 64032, 0, 0, 0.5f },
    { 64033, 0, 0, 0.5f },
};

// The same ids as the icon list in the resource tests, plus 64002.
const int svgIds[] = { 64002, 64012, 64017, 64019, 64020, 64022, 64023, 64027, 64028, 64029, 64030 };

// Lays tiles out left to right, wrapping at the sheet's width.
struct Flow
{
    // width is the sheet's width; tiles keep a 10-pixel margin from its left and right edges.
    int width, x = 10, y = 10, rowHeight = 0;

    juce::Rectangle<int> place (int w, int h)
    {
        // Wraps when the tile would cross the right margin. The next row starts 24 below the
        // tallest tile and label of the current row.
        if (x + w > width - 10)
        {
            x = 10;
            y += rowHeight + 24;
            rowHeight = 0;
        }

        // The tile starts 16 below the row top, leaving room for the label drawn 15 above it.
        juce::Rectangle<int> r (x, y + 16, w, h);
        x += w + 16;
        // A row's height is its tallest tile plus the 16-pixel label band.
        rowHeight = juce::jmax (rowHeight, h + 16);
        return r;
    }
};

// The sheet shows each picture once, each strip's first, middle and last
// frames (both for two-frame strips), and every icon in the text colour.
TEST (ContactSheet, AllPicturesOnOneSheet)
{
    const auto* look = cmn::PluginLookAndFeel::getInstance();
    juce::Image sheet (juce::Image::RGB, 1800, 520, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (look->backgroundColour);
    g.setFont (12.0f);
    Flow flow { sheet.getWidth() };

    for (const auto& p : pictures)
    {
        const auto image = cmn::BinResManager::getImage (p.id);
        ASSERT_TRUE (image.isValid()) << p.id;

        std::vector<juce::Rectangle<int>> frames;

        if (p.frameWidth == 0)
        {
            frames.push_back (image.getBounds());
        }
        else
        {
            const int count = image.getHeight() / p.frameHeight;
            // Samples first, one third, two thirds and last: 127 frames give 0, 42, 84 and 126.
            // With 2 frames the picks are 0, 0, 1, 1, so only the first and last are kept.
            const int picks[] = { 0, count / 3, (2 * count) / 3, count - 1 };

            for (int i = 0; i < 4; ++i)
                if (count > 2 || i == 0 || i == 3)
                    frames.emplace_back (0, picks[i] * p.frameHeight, p.frameWidth, p.frameHeight);
        }

        for (size_t i = 0; i < frames.size(); ++i)
        {
            const auto& f = frames[i];
            const auto r = flow.place (juce::roundToInt ((float) f.getWidth() * p.scale),
                juce::roundToInt ((float) f.getHeight() * p.scale));
            g.setColour (look->dimTextColour);
            // Strips get a " #n" frame index from the frame's y over its height; jmax keeps the
            // divisor at least 1.
            g.drawText (juce::String (p.id) + (frames.size() > 1 ? " #" + juce::String (f.getY() / juce::jmax (1, f.getHeight())) : ""),
                r.getX(), r.getY() - 15, 200, 14, juce::Justification::left);
            // The frame is cut out of the strip and scaled into its tile.
            g.drawImage (image.getClippedImage (f), r.toFloat());
        }
    }

    for (const int id : svgIds)
    {
        auto drawable = cmn::BinResManager::getDrawable (id);
        ASSERT_NE (drawable, nullptr) << id;
        // Black is swapped for the text colour so the icons show up on the dark panel tiles.
        drawable->replaceColour (juce::Colours::black, look->textColour);
        const auto r = flow.place (72, 72);
        g.setColour (look->dimTextColour);
        g.drawText (juce::String (id), r.getX(), r.getY() - 15, 80, 14, juce::Justification::left);
        g.setColour (look->panelColour);
        g.fillRect (r);
        // The icon is fitted into the 72-pixel tile less 6 on each side, so 60 x 60.
        drawable->drawWithin (g, r.reduced (6).toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }

    const auto file = juce::File (HW_TEST_OUTPUT_DIR).getChildFile ("contact-sheet.png");
    // Deleting first ensures the size check below reflects this run's file.
    file.deleteFile();
    {
        // The stream is closed at the end of this scope, before the file's size is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
    }
    EXPECT_GT (file.getSize(), 0);
}

} // namespace
