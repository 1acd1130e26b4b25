#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{

/** Serves the pictures and icons compiled into the program by id.

    Never instantiated. Every operation may be called from any thread: it reads
    only constant data and returns newly made objects that the caller owns.
    Nothing is cached; decode a picture once when a component is built.
    Ids outside the shared set (64002..64035) and the product set (1..10), and
    ids the program does not carry, give false, -1, null, an invalid image or a
    button without images. */
class BinResManager
{
public:
    BinResManager() = delete;

    /** The resource's uncompressed bytes, replacing out's content (out is sized
        exactly). False for an unknown id (out untouched) or when a compressed
        entry does not inflate to its full size. */
    static bool getResource (int id, juce::MemoryBlock& out);

    /** Stored size in bytes, or -1 for an unknown id. */
    static int getStoredSize (int id);
    /** Stored bytes (a zlib stream when the stored size differs from the
        uncompressed size), or null for an unknown id. */
    static const void* getStoredData (int id);
    /** Uncompressed size in bytes, or -1 for an unknown id. */
    static int getUncompressedSize (int id);

    /** The resource decoded by JUCE's image formats; invalid when unknown or undecodable. */
    static juce::Image getImage (int id);

    /** The resource parsed as SVG; null on any failure (also for a PNG id). */
    static std::unique_ptr<juce::Drawable> getDrawable (int id);

    /** The parsed document when its root element is "svg"; null otherwise. */
    static std::unique_ptr<juce::XmlElement> getSvgXml (int id);

    /** An SVG drawable; an opacity other than 1 (NaN included) is set as
        "fill-opacity" on every direct child of the root, deeper elements untouched. */
    static std::unique_ptr<juce::Drawable> getSvgDrawable (int id, float opacity);

    /** The opacity rule of getSvgDrawable on a parsed document: sets "fill-opacity"
        on the root's direct children unless opacity is exactly 1. */
    static void applyFillOpacity (juce::XmlElement& svg, float opacity);

    /** A new button (caller owns it) showing the black icon recoloured for the
        states normal, over, down, disabled and normal-on. Without images when the
        id is no SVG. */
    static juce::DrawableButton* createDrawableButton (int id, juce::Colour normal, juce::Colour over,
        juce::Colour down, juce::Colour disabled,
        juce::Colour normalOn);

    /** createDrawableButton in the shared look's icon colours, not opaque. */
    static juce::DrawableButton* createIconButton (int id);
};

} // namespace cmn
