/*
 * Checks that JUCE's Graphics::strokePath on a software image draws exactly the pixels obtained by
 * building the stroke outline with PathStrokeType::createStrokedPath and filling it. It also
 * checks that a stroke function set on the low-level context takes over the call. starPath
 * supplies a shape with both a closed star and an open curve. countOpaque guards the comparison
 * against two blank images, and samePixels compares images pixel by pixel. Each drawing runs in
 * its own scope, so its Graphics object is gone before the images are compared.
 */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace
{
using namespace juce;

Path starPath()
{
    Path p;
    // The closed star exercises joins, and the open quadratic sub-path after it exercises end
    // caps.
    p.addStar ({ 40.0f, 40.0f }, 5, 12.0f, 30.0f, 0.3f);
    p.startNewSubPath (5.0f, 70.0f);
    p.quadraticTo (30.0f, 50.0f, 75.0f, 72.0f);
    return p;
}

bool samePixels (const Image& a, const Image& b)
{
    // Walks only a's dimensions, so callers must pass images of equal size.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

int countOpaque (const Image& image)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return n;
}

// A software context with no stroke function strokes exactly as JUCE builds and fills the outline.
TEST (JuceStroke, SoftwareContextStrokesTheOutlineItself)
{
    const PathStrokeType types[] = {
        PathStrokeType (1.0f),
        PathStrokeType (4.5f, PathStrokeType::beveled, PathStrokeType::square),
        PathStrokeType (7.0f, PathStrokeType::curved, PathStrokeType::rounded),
    };
    // Identity, plus a rotation about the star's centre followed by a 1.2 scale, so the transform
    // argument is covered.
    const AffineTransform transforms[] = { {}, AffineTransform::rotation (0.3f, 40.0f, 40.0f).scaled (1.2f) };

    for (const auto& type : types)
    {
        for (const auto& transform : transforms)
        {
            Image viaGraphics (Image::ARGB, 96, 96, true, SoftwareImageType());
            Image byHand (Image::ARGB, 96, 96, true, SoftwareImageType());

            {
                Graphics g (viaGraphics);
                // Without a stroke function the software context handles strokePath itself, which
                // is the path this comparison pins down.
                EXPECT_FALSE (g.getInternalContext().strokePathFunction);
                g.setColour (Colours::orange);
                g.strokePath (starPath(), type, transform);
            }
            {
                Graphics g (byHand);
                Path outline;
                // The transform goes into the outline here and the fill uses none; 1.0f is the
                // extra-accuracy argument.
                type.createStrokedPath (outline, starPath(), transform, 1.0f);
                g.setColour (Colours::orange);
                g.fillPath (outline);
            }

            // Without this check, two blank images would make samePixels pass trivially.
            EXPECT_GT (countOpaque (viaGraphics), 100);
            // The streamed thickness identifies which stroke type failed.
            EXPECT_TRUE (samePixels (viaGraphics, byHand)) << "thickness " << type.getStrokeThickness();
        }
    }
}

// With a stroke function set, Graphics::strokePath hands over its arguments untouched and draws
// nothing itself.
TEST (JuceStroke, SetFunctionIsCalledOnceWithUnchangedArguments)
{
    Image image (Image::ARGB, 64, 64, true, SoftwareImageType());
    LowLevelGraphicsSoftwareRenderer context (image);

    int calls = 0;
    Path seenPath;
    PathStrokeType seenType (0.0f);
    AffineTransform seenTransform;

    context.strokePathFunction = [&] (const Path& p, const PathStrokeType& t, const AffineTransform& a) {
        ++calls;
        seenPath = p;
        seenType = t;
        seenTransform = a;
    };

    const auto path = starPath();
    const PathStrokeType type (3.25f, PathStrokeType::beveled, PathStrokeType::rounded);
    const auto transform = AffineTransform::translation (3.0f, -2.0f).scaled (1.5f, 0.5f);

    Graphics g (context);
    g.setColour (Colours::white);
    g.strokePath (path, type, transform);

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (seenPath, path);
    EXPECT_TRUE (seenType == type);
    EXPECT_EQ (seenTransform, transform);
    EXPECT_EQ (countOpaque (image), 0);
}

} // namespace
