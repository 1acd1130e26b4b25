#pragma once

#include <juce_graphics/juce_graphics.h>

namespace hw::test
{
/** Copies an area of the X screen (physical pixels) into an opaque ARGB image; an invalid image
    when the display cannot be opened. Any thread.
*/
juce::Image grabScreen (juce::Rectangle<int> area);

/** Makes X protocol errors non-fatal, as JUCE does in a stand-alone program (a test binary is
    none): without a window manager JUCE sets properties with atoms the server does not know.
*/
void ignoreXErrors();

/** Writes an image as PNG into the directory named by HW_TEST_OUTPUT_DIR (or the working
    directory) and returns the file.
*/
juce::File savePng (const juce::Image& image, const juce::String& name);
} // namespace hw::test
