#include "analysis/RoundedPath.h"

#include <cmath>
#include <vector>

namespace cmn
{

namespace
{
using ElementType = juce::Path::Iterator::PathElementType;

struct Element
{
    ElementType type;
    float p[6];

    // The end point of a move, line, quadratic or cubic segment.
    float& endX() noexcept { return p[type == ElementType::quadraticTo ? 2 : type == ElementType::cubicTo ? 4
                                                                                                          : 0]; }
    float& endY() noexcept { return p[type == ElementType::quadraticTo ? 3 : type == ElementType::cubicTo ? 5
                                                                                                          : 1]; }
};

struct Point
{
    float x = 0.0f, y = 0.0f;
};

double lengthBetween (Point a, Point b) noexcept
{
    return std::hypot ((double) a.x - (double) b.x, (double) a.y - (double) b.y);
}

// Moves the end of the last output segment back from the corner join toward start.
void pullBack (std::vector<Element>& out, Point start, Point join, double radius) noexcept
{
    const double len = lengthBetween (start, join);
    if (len <= 0.0 || out.empty())
        return;

    const double prop = juce::jmin (0.5, radius / len);
    out.back().endX() = (float) (join.x - (join.x - start.x) * prop);
    out.back().endY() = (float) (join.y - (join.y - start.y) * prop);
}

// The point on the segment join → end where the rounding curve ends; false when the
// segment has no length.
bool curveEnd (Point join, Point end, double radius, Point& result) noexcept
{
    const double len = lengthBetween (end, join);
    if (len <= 0.0)
        return false;

    const double prop = juce::jmin (0.5, radius / len);
    result = { (float) (join.x + (end.x - join.x) * prop), (float) (join.y + (end.y - join.y) * prop) };
    return true;
}

void addElement (std::vector<Element>& list, ElementType type, float a = 0, float b = 0, float c = 0, float d = 0,
    float e = 0, float f = 0)
{
    list.push_back ({ type, { a, b, c, d, e, f } });
}

// Rounds the corner at join between start → join and join → end: the last output
// segment is shortened and the curve appended.
void roundCorner (std::vector<Element>& out, Point start, Point join, Point end, double radius)
{
    pullBack (out, start, join, radius);

    Point q;
    if (curveEnd (join, end, radius, q))
        addElement (out, ElementType::quadraticTo, join.x, join.y, q.x, q.y);
}
} // namespace

void createRoundedPath (juce::Path& path, int numPoints, float cornerRadius)
{
    // Per-thread scratch that only grows, so a steady caller stops allocating.
    thread_local std::vector<Element> in, out;
    in.clear();
    out.clear();

    for (juce::Path::Iterator it (path); it.next();)
        addElement (in, it.elementType, it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);

    const double radius = cornerRadius;
    size_t subPathStart = 0; // index in out of the current sub-path's move
    Point subStart, firstLineEnd, previous, last;
    bool firstPending = false, firstWasLine = false, lastWasLine = false;

    for (auto& e : in)
    {
        switch (e.type)
        {
            case ElementType::startNewSubPath:
                subPathStart = out.size();
                out.push_back (e);
                subStart = last = { e.p[0], e.p[1] };
                firstPending = true;
                firstWasLine = false;
                lastWasLine = false;
                break;

            case ElementType::lineTo:
            {
                const Point end { e.p[0], e.p[1] };

                if (firstPending)
                {
                    firstWasLine = true;
                    firstLineEnd = end;
                }

                if (lastWasLine)
                    roundCorner (out, previous, last, end, radius);

                out.push_back (e);
                lastWasLine = true;
                firstPending = false;
                previous = last;
                last = end;
                break;
            }

            case ElementType::quadraticTo:
            case ElementType::cubicTo:
                out.push_back (e);
                lastWasLine = false;
                firstPending = false;
                previous = last;
                last = { e.endX(), e.endY() };
                break;

            case ElementType::closePath:
            {
                // The closing segment runs from the last point back to the sub-path's start.
                if (lastWasLine)
                {
                    roundCorner (out, previous, last, subStart, radius);
                    addElement (out, ElementType::lineTo, subStart.x, subStart.y);
                }

                // The start corner, between the closing segment and the first line: the
                // sub-path now begins where that curve ends.
                if (firstWasLine)
                {
                    pullBack (out, last, subStart, radius);

                    Point q;
                    if (curveEnd (subStart, firstLineEnd, radius, q))
                    {
                        addElement (out, ElementType::quadraticTo, subStart.x, subStart.y, q.x, q.y);
                        out[subPathStart].p[0] = q.x;
                        out[subPathStart].p[1] = q.y;
                    }
                }

                addElement (out, ElementType::closePath);
                previous = last;
                last = subStart;
                lastWasLine = false;
                firstPending = false;
                firstWasLine = false;
                break;
            }
        }
    }

    path.clear();
    path.preallocateSpace (juce::jmax (5 * numPoints, 7 * (int) out.size()));

    for (auto& e : out)
    {
        switch (e.type)
        {
            case ElementType::startNewSubPath:
                path.startNewSubPath (e.p[0], e.p[1]);
                break;
            case ElementType::lineTo:
                path.lineTo (e.p[0], e.p[1]);
                break;
            case ElementType::quadraticTo:
                path.quadraticTo (e.p[0], e.p[1], e.p[2], e.p[3]);
                break;
            case ElementType::cubicTo:
                path.cubicTo (e.p[0], e.p[1], e.p[2], e.p[3], e.p[4], e.p[5]);
                break;
            case ElementType::closePath:
                path.closeSubPath();
                break;
        }
    }
}

} // namespace cmn
