#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's pictures, drawn by code on JUCE's software renderer.
    Film strips stack their frames one under the other. Text uses the Roboto
    typeface handed to setTypefaces, so the pictures are the same on every run. */
namespace resgen
{
void setTypefaces (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold);

juce::Image drawPanelBackground(); // 2139 x 529
juce::Image drawLogo(); // 512 x 512
juce::Image drawArcKnobStrip(); // 127 frames of 133 x 133
juce::Image drawTickKnobStrip(); // 127 frames of 133 x 133
juce::Image drawFaderStrip(); // 64 frames of 137 x 426
juce::Image drawLeverSwitchStrip (int frameWidth, int frameHeight); // 2 frames: off, on
juce::Image drawModeSwitchStrip(); // 2 frames of 248 x 58: Adv, Easy
juce::Image drawLampStrip (int frameWidth, int frameHeight, int litFrame); // 2 frames
juce::Image drawLevelThumb(); // 63 x 74
juce::Image drawBypassSwitch(); // 2 frames of 134 x 64: off, on
juce::Image drawBanner (int variant); // 728 x 90
} // namespace resgen
