// Cost of drawing text through the engine's font atlas, with a back end that
// only copies the vertices it is handed.
//
// Baseline: copying the same number of vertices that the text produces (what
// any text path must at least do). Candidates: a line of text whose glyphs
// are cached (the steady state of a display), and the same line drawn into an
// emptied atlas (every glyph rasterised again). The ratios against the
// baseline are read from the ns_per_line counters of one run.

#include "render/EmbeddedFont.h"
#include "render/nanovg/Context.h"
#include "render/nanovg/FontAtlas.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
const char* const line = "-12.5 dB  Threshold  Attack 10 ms  Hold 50 ms  Decay 200 ms";

struct CopyingBackend
{
    std::vector<nanovg::Vertex> sink;
    int nextImage = 1;

    static CopyingBackend* self (void* u) { return static_cast<CopyingBackend*> (u); }

    nanovg::RenderParams params()
    {
        nanovg::RenderParams p {};
        p.userPtr = this;
        p.edgeAntiAlias = 1;
        p.renderCreate = [] (void*) {
            return 1;
        };
        p.renderCreateTexture = [] (void* u, int, int, int, int, const unsigned char*) {
            return self (u)->nextImage++;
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
        p.renderCancel = [] (void*) {
        };
        p.renderFlush = [] (void* u) {
            self (u)->sink.clear();
        };
        p.renderFill = [] (void*, const nanovg::Paint*, nanovg::CompositeOperation, const nanovg::Scissor*, float,
                           const float*, const nanovg::Path*, int) {
        };
        p.renderStroke = [] (void*, const nanovg::Paint*, nanovg::CompositeOperation, const nanovg::Scissor*, float,
                             float, const nanovg::Path*, int) {
        };
        p.renderTriangles = [] (void* u, const nanovg::Paint*, nanovg::CompositeOperation, const nanovg::Scissor*,
                                const nanovg::Vertex* v, int n, float) {
            auto& sink = self (u)->sink;
            sink.insert (sink.end(), v, v + n);
        };
        p.renderDelete = nullptr;
        return p;
    }
};

struct Engine
{
    CopyingBackend backend;
    nanovg::Context* ctx = nullptr;

    Engine()
    {
        backend.sink.reserve (1 << 16);
        auto p = backend.params();
        ctx = nanovg::createInternal (&p);
        const auto font = hw::robotoRegularFont();
        nanovg::createFontMem (ctx, "roboto", const_cast<unsigned char*> (font.data), font.size, 0);
    }
    ~Engine() { nanovg::deleteInternal (ctx); }

    void drawLine()
    {
        nanovg::beginFrame (ctx, 1200, 300, 1);
        nanovg::fontSize (ctx, 14);
        nanovg::text (ctx, 10, 20, line, nullptr);
    }
};

int verticesOfLine()
{
    Engine e;
    e.drawLine();
    return (int) e.backend.sink.size();
}

void BM_Baseline_CopyVertices (benchmark::State& state)
{
    const int n = verticesOfLine();
    std::vector<nanovg::Vertex> src ((size_t) n, nanovg::Vertex { 1, 2, 0.5f, 0.5f });
    std::vector<nanovg::Vertex> dst;
    dst.reserve ((size_t) n);
    for (auto _ : state)
    {
        dst.clear();
        dst.insert (dst.end(), src.begin(), src.end());
        benchmark::DoNotOptimize (dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = n;
    state.counters["ns_per_line"] = benchmark::Counter ((double) state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Text_CachedGlyphs (benchmark::State& state)
{
    Engine e;
    e.drawLine(); // warm the glyph cache
    nanovg::endFrame (e.ctx);
    for (auto _ : state)
    {
        e.drawLine();
        nanovg::endFrame (e.ctx);
    }
    state.counters["ns_per_line"] = benchmark::Counter ((double) state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Text_EmptiedAtlas (benchmark::State& state)
{
    Engine e;
    for (auto _ : state)
    {
        nanovg::atlasReset (e.ctx->fontAtlas, 512, 512); // every glyph is rasterised again
        e.drawLine();
        nanovg::endFrame (e.ctx);
    }
    state.counters["ns_per_line"] = benchmark::Counter ((double) state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BM_Baseline_CopyVertices);
BENCHMARK (BM_Text_CachedGlyphs);
BENCHMARK (BM_Text_EmptiedAtlas);
} // namespace

BENCHMARK_MAIN();
