#pragma once

#include <juce_graphics/juce_graphics.h>

namespace cmn
{

/** Replaces path, in place, by the same outline with each corner between two straight
    segments rounded: the first segment stops min(0.5, cornerRadius / its length) of its
    length before the corner and a quadratic curve, with the corner as control point,
    joins the point min(0.5, cornerRadius / length) along the next segment. A closed
    sub-path that starts with a line also rounds its starting corner. Curves are kept
    unchanged and end a run of lines.

    Same construction as juce::Path::createPathWithRoundedCorners, without its lower
    limit on the radius. numPoints only sizes the path's storage (room for 5 × numPoints
    values). Any thread; allocates only until its per-thread scratch has grown to the
    largest path seen.
*/
void createRoundedPath (juce::Path& path, int numPoints, float cornerRadius);

} // namespace cmn
