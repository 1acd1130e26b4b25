#pragma once

#include <juce_core/juce_core.h>

/** The SVG icons as text. Every icon except the new-version picture draws in
    black only (explicit "#000000" or the SVG default), because icon buttons
    recolour exactly that black to their state colours. */
namespace resgen
{
juce::String newVersionPicture(); // 512 x 512, several colours and gradients
juce::String closeIcon(); // diagonal cross, view box 0 0 512 512
juce::String deletePresetIcon(); // view box 0 0 10240 10240
juce::String inputMutedIcon(); // plug with its cable, view box 0 0 100 100
juce::String menuIcon(); // three bars, view box 0 0 512 512
juce::String previousPresetIcon(); // view box 0 0 10240 10240
juce::String nextPresetIcon();
juce::String redoIcon();
juce::String savePresetIcon();
juce::String savePresetAsIcon();
juce::String undoIcon();
} // namespace resgen
