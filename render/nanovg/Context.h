#pragma once

#include "render/nanovg/NanoVG.h"

namespace nanovg
{

struct FontAtlas;
struct PathCache;

// The drawing state; the context keeps a stack of them.
struct State
{
    CompositeOperation compositeOperation;
    int shapeAntiAlias; // 0 or 1
    Paint fill;
    Paint stroke;
    float strokeWidth; // current transform units
    float miterLimit;
    int lineJoin; // miter, round or bevel
    int lineCap; // butt, round or square
    float alpha; // 0..1, multiplied into every paint
    float transform[6]; // user space to back-end space
    Scissor scissor;
    float fontSize;
    float letterSpacing;
    float fontBlur;
    int textAlign; // Align flags
    int font; // font atlas index, -1 = none
};

// One engine context per OpenGL context; created, used and deleted on that
// context's render thread only. Zero-filled at creation; owns the command
// buffer, the path cache, the font atlas and the font textures.
struct Context
{
    static constexpr int maxStates = 32;
    static constexpr int maxFontTextures = 4;
    static constexpr int initialCommands = 256; // floats
    static constexpr int initialFontAtlasSize = 512; // pixels, square

    RenderParams params;

    float* commands;
    int commandCapacity; // floats
    int commandCount; // floats
    float commandX, commandY; // last command point, user space

    State states[maxStates];
    int stateCount; // 1..32 between creation and deletion

    PathCache* cache;

    float tessTol; // flatness tolerance of curves, back-end units
    float distTol; // points closer than this are merged
    float fringeWidth; // antialias fringe, back-end units
    float devicePixelRatio;

    FontAtlas* fontAtlas;
    int fontImages[maxFontTextures]; // alpha textures, 0 = empty slot
    int fontImageIndex; // slot that mirrors the atlas bitmap
};

// The current (top) state.
inline State* getState (Context* ctx)
{
    return &ctx->states[ctx->stateCount - 1];
}

} // namespace nanovg
