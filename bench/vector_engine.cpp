// Cost of the vector engine's tessellation for a spectrum-like display: a
// polyline of N points across 1200 x 300, closed to the bottom edge and filled
// with a linear gradient, then stroked open at width 1.5, antialiased.
//
// The back end only copies what it is given into grow-only arrays, as the
// OpenGL back end does before its single upload, and makes no GL calls.
// Same-run baseline: copying the same number of vertices with memcpy (the
// floor any tessellator pays to hand its output over).
//
// Allocations are counted by interposing the C allocator (the engine's
// arrays use malloc/realloc); after warm-up a frame must allocate nothing.

#include "render/nanovg/Context.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
}

namespace
{
std::atomic<long> allocations { 0 };
}

extern "C" void* malloc (size_t n)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    return __libc_malloc (n);
}
extern "C" void* calloc (size_t n, size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    return __libc_calloc (n, size);
}
extern "C" void* realloc (void* p, size_t n)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    return __libc_realloc (p, n);
}
extern "C" void free (void* p)
{
    __libc_free (p);
}

namespace
{
constexpr float areaWidth = 1200.0f;
constexpr float areaHeight = 300.0f;
constexpr int warmUpFrames = 3;

// Keeps what a batching back end keeps: per-path vertex runs copied into one
// grow-only vertex array, one record per call; counts reset at flush.
struct CopyingBackend
{
    std::vector<nanovg::Vertex> vertices;
    size_t vertexCount = 0;
    int calls = 0;
    size_t frameVertices = 0;
    int frameCalls = 0;

    void append (const nanovg::Vertex* v, int n)
    {
        if (n <= 0)
            return;
        if (vertexCount + (size_t) n > vertices.size())
            vertices.resize ((vertexCount + (size_t) n) * 3 / 2);
        std::memcpy (vertices.data() + vertexCount, v, sizeof (nanovg::Vertex) * (size_t) n);
        vertexCount += (size_t) n;
    }

    nanovg::RenderParams params()
    {
        nanovg::RenderParams p {};
        p.userPtr = this;
        p.edgeAntiAlias = 1;
        p.renderCreate = [] (void*) {
            return 1;
        };
        p.renderCreateTexture = [] (void*, int, int, int, int, const unsigned char*) {
            return 1;
        };
        p.renderDeleteTexture = [] (void*, int) {
            return 1;
        };
        p.renderUpdateTexture = [] (void*, int, int, int, int, int, const unsigned char*) {
            return 1;
        };
        p.renderGetTextureSize = [] (void*, int, int* w, int* h) {
            *w = *h = 512;
            return 1;
        };
        p.renderViewport = [] (void*, float, float, float) {
        };
        p.renderCancel = [] (void* u) {
            self (u)->reset();
        };
        p.renderFlush = [] (void* u) {
            auto* b = self (u);
            b->frameVertices = b->vertexCount;
            b->frameCalls = b->calls;
            b->reset();
        };
        p.renderFill = [] (void* u, const nanovg::Paint*, nanovg::CompositeOperation, const nanovg::Scissor*, float,
                           const float*, const nanovg::Path* paths, int n) {
            auto* b = self (u);
            ++b->calls;
            for (int i = 0; i < n; ++i)
            {
                b->append (paths[i].fill, paths[i].fillCount);
                b->append (paths[i].stroke, paths[i].strokeCount);
            }
        };
        p.renderStroke = [] (void* u, const nanovg::Paint*, nanovg::CompositeOperation, const nanovg::Scissor*,
                             float, float, const nanovg::Path* paths, int n) {
            auto* b = self (u);
            ++b->calls;
            for (int i = 0; i < n; ++i)
                b->append (paths[i].stroke, paths[i].strokeCount);
        };
        p.renderTriangles = [] (void* u, const nanovg::Paint*, nanovg::CompositeOperation, const nanovg::Scissor*,
                                const nanovg::Vertex* v, int n, float) {
            auto* b = self (u);
            ++b->calls;
            b->append (v, n);
        };
        p.renderDelete = nullptr;
        return p;
    }

    void reset()
    {
        vertexCount = 0;
        calls = 0;
    }

    static CopyingBackend* self (void* u) { return static_cast<CopyingBackend*> (u); }
};

// A deterministic spectrum: a falling slope, a few peaks and ragged noise, in
// y pixels (0 at the top).
std::vector<float> makeSpectrum (int n)
{
    std::vector<float> y ((size_t) n);
    unsigned state = 12345u;
    for (int i = 0; i < n; ++i)
    {
        state = state * 1664525u + 1013904223u;
        const float noise = (float) (state >> 8) / (float) (1u << 24);
        const float t = (float) i / (float) (n - 1);
        const float level = 0.75f - 0.5f * t + 0.15f * std::exp (-std::pow ((t - 0.2f) * 30.0f, 2.0f)) + 0.1f * std::exp (-std::pow ((t - 0.55f) * 50.0f, 2.0f)) + 0.08f * noise;
        y[(size_t) i] = areaHeight * (1.0f - std::fmin (1.0f, std::fmax (0.0f, level)));
    }
    return y;
}

void drawFrame (nanovg::Context* ctx, const std::vector<float>& ys)
{
    const int n = (int) ys.size();
    const float dx = areaWidth / (float) (n - 1);

    nanovg::beginFrame (ctx, areaWidth, areaHeight, 1.0f);

    nanovg::beginPath (ctx);
    nanovg::moveTo (ctx, 0.0f, areaHeight);
    for (int i = 0; i < n; ++i)
        nanovg::lineTo (ctx, (float) i * dx, ys[(size_t) i]);
    nanovg::lineTo (ctx, areaWidth, areaHeight);
    nanovg::closePath (ctx);
    nanovg::fillPaint (ctx, nanovg::linearGradient (ctx, 0, 0, 0, areaHeight, nanovg::rgba (80, 160, 255, 160), nanovg::rgba (80, 160, 255, 16)));
    nanovg::fill (ctx);

    nanovg::beginPath (ctx);
    nanovg::moveTo (ctx, 0.0f, ys[0]);
    for (int i = 1; i < n; ++i)
        nanovg::lineTo (ctx, (float) i * dx, ys[(size_t) i]);
    nanovg::strokeWidth (ctx, 1.5f);
    nanovg::strokeColour (ctx, nanovg::rgba (200, 230, 255, 255));
    nanovg::stroke (ctx);

    nanovg::endFrame (ctx);
}

// Thread CPU time in ns: robust against other processes loading the machine.
double cpuNowNs()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1e9 + (double) ts.tv_nsec;
}

// CPU nanoseconds to memcpy `vertices` vertices, mean over many runs.
double copyBaselineNs (size_t vertices)
{
    std::vector<nanovg::Vertex> src (vertices, nanovg::Vertex { 1, 2, 0.5f, 1 });
    std::vector<nanovg::Vertex> dst (vertices);
    constexpr int runs = 2000;
    const double start = cpuNowNs();
    for (int run = 0; run < runs; ++run)
    {
        std::memcpy (dst.data(), src.data(), vertices * sizeof (nanovg::Vertex));
        benchmark::DoNotOptimize (dst.data());
        benchmark::ClobberMemory();
    }
    return (cpuNowNs() - start) / runs;
}

void BM_SpectrumFrame (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto ys = makeSpectrum (n);

    CopyingBackend backend;
    auto params = backend.params();
    nanovg::Context* ctx = nanovg::createInternal (&params);
    if (ctx == nullptr)
    {
        state.SkipWithError ("engine creation failed");
        return;
    }

    for (int i = 0; i < warmUpFrames; ++i)
        drawFrame (ctx, ys);

    const long allocationsBefore = allocations.load();
    for (auto _ : state)
        drawFrame (ctx, ys);
    const long frameAllocations = allocations.load() - allocationsBefore;

    const double iterations = (double) state.iterations();
    state.counters["vertices/frame"] = (double) backend.frameVertices;
    state.counters["calls/frame"] = backend.frameCalls;
    state.counters["allocs/frame"] = (double) frameAllocations / iterations;

    // Same-run baseline: the bare copy of this frame's vertices.
    const double copyNs = copyBaselineNs (backend.frameVertices);
    state.counters["copy_ns"] = copyNs;
    // Frame CPU time measured beside the baseline (mean of 200 frames) for the ratio.
    constexpr int ratioFrames = 200;
    const double start = cpuNowNs();
    for (int i = 0; i < ratioFrames; ++i)
        drawFrame (ctx, ys);
    const double frameNs = (cpuNowNs() - start) / ratioFrames;
    state.counters["frame_cpu_us"] = frameNs / 1000.0;
    state.counters["ns/point"] = frameNs / n;
    state.counters["frame_vs_copy"] = frameNs / copyNs;

    if (frameAllocations != 0)
        state.SkipWithError ("a frame allocated after warm-up");

    nanovg::deleteInternal (ctx);
}
BENCHMARK (BM_SpectrumFrame)->Arg (512)->Arg (2048)->Arg (8192)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
