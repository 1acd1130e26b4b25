#pragma once

#include "render/nanovg/NanoVG.h"

namespace nanovg
{

// Point flags.
enum PointFlags : unsigned char
{
    pointCorner = 1, // a vertex of the path as built, not a curve interior
    pointLeft = 2, // the path turns left here
    pointBevel = 4, // drawn as a bevel or round join
    pointInnerBevel = 8 // inner side needs a bevel: segments too short for the miter
};

// A flattened point, in back-end space.
struct Point
{
    float x, y;
    float dx, dy; // unit direction to the next point
    float length; // distance to the next point
    float dmx, dmy; // scaled average of the neighbouring segment normals
    unsigned char flags;
};

// Flattened paths and the scratch vertex array, owned by the context. All
// arrays only grow; beginPath empties them and keeps the capacity.
struct PathCache
{
    static constexpr int initialPoints = 128;
    static constexpr int initialPaths = 16;
    static constexpr int initialVertices = 256;
    static constexpr int vertexStep = 256; // vertex capacity grows in these steps

    Point* points;
    int pointCount;
    int pointCapacity;
    Path* paths;
    int pathCount;
    int pathCapacity;
    Vertex* vertices;
    int vertexCount;
    int vertexCapacity;
    float bounds[4]; // min x, min y, max x, max y of the flattened points
};

// Null when an allocation fails.
PathCache* createPathCache();
void deletePathCache (PathCache* cache);

// Makes room for n vertices in the scratch array and returns its start, or
// null when it cannot grow. The previous content is not kept meaningful:
// every fill, stroke and text call rewrites it.
Vertex* allocTempVerts (Context* ctx, int n);

// Flattens the command buffer into the path cache (once per beginPath).
void flattenPaths (Context* ctx);
// Builds fill fans and fringe strips; w = fringe width or 0 (no fringe).
// Returns false when the vertex array could not grow.
bool expandFill (Context* ctx, float w);
// Builds stroke strips for half width w and fringe aa (0 = no antialias).
// Returns false when the vertex array could not grow.
bool expandStroke (Context* ctx, float w, float aa, int lineCap, int lineJoin, float miterLimit);

} // namespace nanovg
