/*
 * Builds each icon as SVG source text: the anonymous helpers wrap a body of shapes in a square svg
 * element, and each public function supplies one body. The 512-unit icons pass their grid straight
 * to svg, while the large ones go through svgOn512GridIn10240, so they are drawn on the same 512
 * grid but scaled up. Shapes with no fill attribute use the SVG default fill, and later shapes
 * paint over earlier ones.
 */
#include "Icons.h"

namespace resgen
{

namespace
{
// Width, height and view box all take the same number, so one unit is one pixel at native size;
// svg (512, body) gives width="512" height="512" viewBox="0 0 512 512".
juce::String svg (int viewBoxSize, const juce::String& body)
{
    const juce::String size (viewBoxSize);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + " " + size + "\">\n" + body + "</svg>\n";
}

// The large icons are designed on a 512 grid and scaled to their 10240 view box.
juce::String svgOn512GridIn10240 (const juce::String& body)
{
    // Twenty times 512 is 10240, so a grid point at 256 lands at 5120, the centre of the view box.
    return svg (10240, "<g transform=\"scale(20)\">\n" + body + "</g>\n");
}
} // namespace

juce::String newVersionPicture()
{
    // The circles shrink from radius 240 to 216 to 160, each painted over the last, leaving a
    // 24-unit gradient ring and a 56-unit gradient band around the dark centre before the arrow
    // goes on top.
    return svg (512,
        "<defs>\n"
        "<linearGradient id=\"disc\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
        "<stop offset=\"0\" stop-color=\"#6ab2f2\"/>\n"
        "<stop offset=\"1\" stop-color=\"#276899\"/>\n"
        "</linearGradient>\n"
        "<linearGradient id=\"ring\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">\n"
        "<stop offset=\"0\" stop-color=\"#fcfcfc\"/>\n"
        "<stop offset=\"1\" stop-color=\"#708499\"/>\n"
        "</linearGradient>\n"
        "</defs>\n"
        "<circle cx=\"256\" cy=\"256\" r=\"240\" fill=\"url(#ring)\"/>\n"
        "<circle cx=\"256\" cy=\"256\" r=\"216\" fill=\"url(#disc)\"/>\n"
        "<circle cx=\"256\" cy=\"256\" r=\"160\" fill=\"#17212b\"/>\n"
        "<path d=\"M256 128 L368 248 L296 248 L296 384 L216 384 L216 248 L144 248 Z\" fill=\"#fcfcfc\"/>\n");
}

juce::String closeIcon()
{
    return svg (512, "<path d=\"M96 140 L140 96 L256 212 L372 96 L416 140 L300 256 L416 372 L372 416 "
                     "L256 300 L140 416 L96 372 L212 256 Z\"/>\n");
}

juce::String menuIcon()
{
    return svg (512, "<rect x=\"64\" y=\"100\" width=\"384\" height=\"56\" rx=\"28\"/>\n"
                     "<rect x=\"64\" y=\"228\" width=\"384\" height=\"56\" rx=\"28\"/>\n"
                     "<rect x=\"64\" y=\"356\" width=\"384\" height=\"56\" rx=\"28\"/>\n");
}

juce::String inputMutedIcon()
{
    // The cable is an open path, so it needs fill none and an explicit black stroke; with the
    // default fill it would be filled as a shape instead of drawn as a line.
    return svg (100, "<path d=\"M34 6 h8 v18 h-8 Z M58 6 h8 v18 h-8 Z\"/>\n"
                     "<path d=\"M22 24 h56 v16 c0 14 -10 24 -22 26 v10 h-12 v-10 c-12 -2 -22 -12 -22 -26 Z\"/>\n"
                     "<path d=\"M50 76 v6 c0 8 -8 12 -16 12 h-24\" fill=\"none\" stroke=\"#000000\" "
                     "stroke-width=\"7\" stroke-linecap=\"round\"/>\n");
}

juce::String deletePresetIcon()
{
    // Under evenodd the two inner rectangles become slots cut through the bin body.
    return svgOn512GridIn10240 ("<path d=\"M192 48 h128 v40 h112 v56 H80 V88 h112 Z\"/>\n"
                                "<path d=\"M112 176 h288 l-24 288 H136 Z M184 224 v192 h40 V224 Z "
                                "M288 224 v192 h40 V224 Z\" fill-rule=\"evenodd\"/>\n");
}

juce::String previousPresetIcon()
{
    return svgOn512GridIn10240 ("<path d=\"M96 96 h64 v320 h-64 Z\"/>\n"
                                "<path d=\"M416 96 V416 L184 256 Z\"/>\n");
}

juce::String nextPresetIcon()
{
    return svgOn512GridIn10240 ("<path d=\"M352 96 h64 v320 h-64 Z\"/>\n"
                                "<path d=\"M96 96 V416 L328 256 Z\"/>\n");
}

juce::String undoIcon()
{
    return svgOn512GridIn10240 ("<path d=\"M64 208 L208 80 V160 C352 160 448 240 448 432 C400 320 320 280 208 280 "
                                "V352 Z\"/>\n");
}

juce::String redoIcon()
{
    return svgOn512GridIn10240 ("<path d=\"M448 208 L304 80 V160 C160 160 64 240 64 432 C112 320 192 280 304 280 "
                                "V352 Z\"/>\n");
}

juce::String savePresetIcon()
{
    // The circle is an arc ending 0.1 to the right of where it starts, because SVG skips an arc
    // whose end point equals its start point; evenodd turns it and the inner rectangle into holes.
    return svgOn512GridIn10240 ("<path d=\"M64 64 H368 L448 144 V448 H64 Z M128 96 V208 H352 V96 Z "
                                "M256 280 A64 64 0 1 0 256.1 280 Z\" fill-rule=\"evenodd\"/>\n");
}

juce::String savePresetAsIcon()
{
    return svgOn512GridIn10240 ("<path d=\"M48 64 H320 L392 136 V240 H296 V336 H200 V432 H48 Z "
                                "M104 96 V192 H296 V96 Z\" fill-rule=\"evenodd\"/>\n"
                                "<path d=\"M360 272 h48 v72 h72 v48 h-72 v72 h-48 v-72 h-72 v-48 h72 Z\"/>\n");
}

} // namespace resgen
