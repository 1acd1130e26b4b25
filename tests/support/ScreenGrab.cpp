/*
 * Captures part of the X screen, makes X errors non-fatal, and saves images as PNG files for
 * tests. grabScreen opens its own X connection for each call and closes it before returning.
 */
#include "tests/support/ScreenGrab.h"

// Xlib's macros (None, Bool, Status...) must not reach JUCE's headers: it comes last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace hw::test
{
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    // Makes sure every request of other connections (the GL swap included) has reached the screen.
    XSync (display, False);
    auto* ximage = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
        (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    juce::Image result;

    if (ximage != nullptr)
    {
        result = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                result.setPixelAt (x, y, juce::Colour ((juce::uint32) (0xff000000u | (XGetPixel (ximage, x, y) & 0xffffffu))));

        XDestroyImage (ximage);
    }

    // The result is an empty, invalid image if XGetImage returned nothing.
    XCloseDisplay (display);
    return result;
}

void ignoreXErrors()
{
    // Returning 0 from the handler stops Xlib's default handler, which would end the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    const auto dirName = juce::SystemStats::getEnvironmentVariable ("HW_TEST_OUTPUT_DIR", {});
    const auto dir = dirName.isNotEmpty() ? juce::File (dirName) : juce::File::getCurrentWorkingDirectory();
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    // A JUCE FileOutputStream writes after any existing content, so an old PNG would otherwise
    // stay at the front of the file.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (out.openedOk())
        png.writeImageToStream (image, out);

    // The file is returned even if it could not be opened for writing.
    return file;
}
} // namespace hw::test
