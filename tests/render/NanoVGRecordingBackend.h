/*
 * Provides a fake render back end and a fixture for the engine tests. RecordingBackend::params
 * fills a RenderParams table with captureless lambdas that find the back end again through
 * userPtr. Each fill, stroke or triangles callback deep-copies its paint, scissor, fringe and
 * vertex arrays into a RecordedCall, so the data stays readable after the engine reuses its
 * buffers. Texture callbacks only keep id-to-size entries in a map and log events as strings.
 * EngineFixture builds a context on these params and begins a 1000 x 1000 frame, so tests can draw
 * at once and then inspect both backend.calls and the context's own cache.
 */
#pragma once

// A back end for engine tests: keeps every fill, stroke and triangles call
// with its paint, composite operation, scissor, fringe and vertices, and
// models textures as sizes only. No OpenGL.

#include "render/nanovg/Context.h"
#include "render/nanovg/PathCache.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nvgtest
{

// Owns copies of the engine's path data, so it stays valid after the engine's path cache is
// rebuilt or freed.
struct RecordedPath
{
    int count = 0;
    int closed = 0;
    int winding = 0;
    int convex = 0;
    std::vector<nanovg::Vertex> fill;
    std::vector<nanovg::Vertex> stroke;
};

struct RecordedCall
{
    enum Kind
    {
        fill,
        stroke,
        triangles
    } kind = fill;
    nanovg::Paint paint {};
    nanovg::CompositeOperation op {};
    nanovg::Scissor scissor {};
    float fringe = 0;
    float strokeWidth = 0;
    // Copied only by renderFill; stroke and triangles calls leave it zero.
    float bounds[4] {};
    std::vector<RecordedPath> paths;
    // Filled only for triangles calls; fill and stroke calls keep their vertices in paths.
    std::vector<nanovg::Vertex> vertices; // triangles
};

struct RecordingBackend
{
    std::vector<RecordedCall> calls;
    // Order of calls into the back end, so tests can check sequences such as texture creation and
    // deletion.
    std::vector<std::string> events; // "create", "texture+N", "texture-N", "delete", ...
    // Entries are erased by renderDeleteTexture; each value is (width, height) as passed at
    // creation.
    std::map<int, std::pair<int, int>> textures; // live textures: id -> size
    // Ids start at 1 and only increase, so a live id is never 0, the failure value of
    // renderCreateTexture, and is never reused.
    int nextTexture = 1;
    // Returned as-is by renderCreate.
    int createResult = 1;
    int failTextureCreation = 0; // nonzero: renderCreateTexture returns 0
    int updates = 0;
    bool deleted = false;

    // The lambdas capture nothing so they convert to the function pointers in RenderParams, and
    // each reaches this object only through userPtr. The back end must therefore stay at the same
    // address for as long as any context made from these params lives.
    nanovg::RenderParams params (bool antialias = true)
    {
        nanovg::RenderParams p {};
        p.userPtr = this;
        p.edgeAntiAlias = antialias ? 1 : 0;
        p.renderCreate = [] (void* u) {
            auto* b = self (u);
            b->events.push_back ("create");
            return b->createResult;
        };
        p.renderCreateTexture = [] (void* u, int type, int w, int h, int, const unsigned char*) {
            auto* b = self (u);
            if (b->failTextureCreation != 0)
                return 0;
            const int id = b->nextTexture++;
            b->textures[id] = { w, h };
            // Logged as "texture+<id>" followed by "a" for alpha textures and "rgba" otherwise.
            b->events.push_back ("texture+" + std::to_string (id) + (type == nanovg::textureAlpha ? "a" : "rgba"));
            return id;
        };
        p.renderDeleteTexture = [] (void* u, int image) {
            auto* b = self (u);
            b->events.push_back ("texture-" + std::to_string (image));
            // erase returns 1 for a live id and 0 otherwise, and that count is the callback's
            // result.
            return (int) b->textures.erase (image);
        };
        p.renderUpdateTexture = [] (void* u, int image, int, int, int, int, const unsigned char*) {
            auto* b = self (u);
            ++b->updates;
            // Counts every update attempt, but reports success only for live ids; the pixel data
            // is ignored.
            return (int) b->textures.count (image);
        };
        p.renderGetTextureSize = [] (void* u, int image, int* w, int* h) {
            auto* b = self (u);
            auto it = b->textures.find (image);
            // An unknown id returns 0 and leaves *w and *h untouched.
            if (it == b->textures.end())
                return 0;
            *w = it->second.first;
            *h = it->second.second;
            return 1;
        };
        p.renderViewport = [] (void* u, float, float, float) {
            self (u)->events.push_back ("viewport");
        };
        p.renderCancel = [] (void* u) {
            self (u)->events.push_back ("cancel");
        };
        p.renderFlush = [] (void* u) {
            self (u)->events.push_back ("flush");
        };
        p.renderFill = [] (void* u, const nanovg::Paint* paint, nanovg::CompositeOperation op,
                           const nanovg::Scissor* scissor, float fringe, const float* bounds,
                           const nanovg::Path* paths, int n) {
            RecordedCall c;
            c.kind = RecordedCall::fill;
            // Paint and scissor are copied by value because the pointers refer to the engine's
            // storage.
            c.paint = *paint;
            c.op = op;
            c.scissor = *scissor;
            c.fringe = fringe;
            for (int i = 0; i < 4; ++i)
                c.bounds[i] = bounds[i];
            c.paths = copyPaths (paths, n);
            self (u)->calls.push_back (std::move (c));
        };
        p.renderStroke = [] (void* u, const nanovg::Paint* paint, nanovg::CompositeOperation op,
                             const nanovg::Scissor* scissor, float fringe, float width, const nanovg::Path* paths,
                             int n) {
            RecordedCall c;
            c.kind = RecordedCall::stroke;
            c.paint = *paint;
            c.op = op;
            c.scissor = *scissor;
            c.fringe = fringe;
            c.strokeWidth = width;
            c.paths = copyPaths (paths, n);
            self (u)->calls.push_back (std::move (c));
        };
        p.renderTriangles = [] (void* u, const nanovg::Paint* paint, nanovg::CompositeOperation op,
                                const nanovg::Scissor* scissor, const nanovg::Vertex* v, int n, float fringe) {
            RecordedCall c;
            c.kind = RecordedCall::triangles;
            c.paint = *paint;
            c.op = op;
            c.scissor = *scissor;
            c.fringe = fringe;
            // Takes n vertices from v; with n = 0 the vector stays empty but the call is still
            // recorded.
            c.vertices.assign (v, v + n);
            self (u)->calls.push_back (std::move (c));
        };
        p.renderDelete = [] (void* u) {
            auto* b = self (u);
            b->events.push_back ("delete");
            b->deleted = true;
        };
        return p;
    }

private:
    static RecordingBackend* self (void* u) { return static_cast<RecordingBackend*> (u); }

    // A null fill or stroke pointer gives an empty vector, as for paths without a fringe.
    // Otherwise fillCount and strokeCount vertices are copied.
    static std::vector<RecordedPath> copyPaths (const nanovg::Path* paths, int n)
    {
        std::vector<RecordedPath> out;
        for (int i = 0; i < n; ++i)
        {
            RecordedPath r;
            r.count = paths[i].count;
            r.closed = paths[i].closed;
            r.winding = paths[i].winding;
            r.convex = paths[i].convex;
            if (paths[i].fill != nullptr)
                r.fill.assign (paths[i].fill, paths[i].fill + paths[i].fillCount);
            if (paths[i].stroke != nullptr)
                r.stroke.assign (paths[i].stroke, paths[i].stroke + paths[i].strokeCount);
            out.push_back (std::move (r));
        }
        return out;
    }
};

// A context on a recording back end inside one frame (1000 x 1000, ratio 1).
struct EngineFixture
{
    RecordingBackend backend;
    nanovg::Context* ctx = nullptr;

    // If createInternal returns null, ctx stays null and no frame is begun; tests then fail at
    // their first use of ctx.
    explicit EngineFixture (bool antialias = true, float ratio = 1.0f)
    {
        auto p = backend.params (antialias);
        ctx = nanovg::createInternal (&p);
        if (ctx != nullptr)
            nanovg::beginFrame (ctx, 1000.0f, 1000.0f, ratio);
    }
    // deleteInternal receives the pointer even when creation failed and it is null.
    ~EngineFixture() { nanovg::deleteInternal (ctx); }

    // Copies are forbidden: two fixtures would delete the same context, and the context's userPtr
    // names this fixture's back end.
    EngineFixture (const EngineFixture&) = delete;
    EngineFixture& operator= (const EngineFixture&) = delete;

    // Precondition: at least one call has been recorded; back() on an empty vector is undefined.
    const RecordedCall& last() const { return backend.calls.back(); }
};

} // namespace nvgtest
