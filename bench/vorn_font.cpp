// The graphics library's font host on the GL back end (llvmpipe under Xvfb
// in CI): a frame with one 1,024-glyph run of the built-in font (begin, a
// glyph call per glyph, one indexed draw from memory) against a frame with
// the same 1,024 quads, made once beforehand, drawn as one plain textured
// draw from memory with the same states and texture, in the same run. Both
// frames are cleared and presented (the present waits for the drawing).
// The run frame also reports the allocations its runs make (0 is the
// contract) and its draws per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "platform/alloccount.h"
#include "platform/font.h"
#include "platform/shape.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/font.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr int kGlyphs = 1024;
constexpr int kColumns = 64;

struct Scene {
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  VORN::ViewPort* port = nullptr;
  gpu::Device* device = nullptr;
  NuvelFont::Font* font = nullptr;
  const NuvelFont::Glyph* glyphs[kGlyphs] = {};
  std::vector<VORN::FontVertex> quads;  // the same quads as a plain triangle list
  uint32_t draws = 0;

  bool Start(gpu::Device* on) {
    device = on;
    context = new VORN::Context;
    context->Init();
    target = context->CreateRenderTarget();
    if (!target->Attach(device)) return false;
    port = target->CreateViewPort();
    port->SetRectangle(0, 0, 640, 480, 0, 1);
    port->SetOrthographic(0, 1);
    port->SetClearColour(0xFF203040u);
    FONT_sethostcallbacks(VORN::Font::HostCallbacks());
    font = FONT_hostregister(FONT_builtin());
    if (!VORN::Font::TextureOf(font)) return false;
    font->SetColour(0xFFFFFFFFu);
    font->SetTexel(0.5f, 0.5f);
    for (int i = 0; i < kGlyphs; ++i) glyphs[i] = FONT_findglyph(font, 33 + i % 94);
    // The plain draw's quads: the run's own vertices, collected once.
    VORN::Font::BeginDraw(font);
    for (int i = 0; i < kGlyphs; ++i) VORN::Font::DrawGlyph(font, glyphs[i], X(i), Y(i));
    const VORN::FontVertex* v = VORN::Font::VertexArray();
    const uint16_t* idx = VORN::Font::IndexArray();
    for (uint32_t k = 0; k < VORN::Font::CollectedIndices(); ++k) quads.push_back(v[idx[k]]);
    VORN::Font::EndDraw();
    return true;
  }

  static float X(int i) { return static_cast<float>(8 + (i % kColumns) * 9); }
  static float Y(int i) { return static_cast<float>(8 + (i / kColumns) * 12); }

  void Frame(bool run) {
    target->BeginFrame();
    port->Begin();
    port->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
    if (run) {
      VORN::Font::BeginDraw(font);
      for (int i = 0; i < kGlyphs; ++i) VORN::Font::DrawGlyph(font, glyphs[i], X(i), Y(i));
      VORN::Font::EndDraw();
    } else {
      // The same states, shader and texture as a run, then one plain draw.
      VORN::Font::BeginDraw(font);
      VORN::DrawPrimitiveUP(static_cast<uint32_t>(quads.size()), quads.data(), sizeof(VORN::FontVertex));
    }
    draws = VORN::GetDrawCalls();
    port->End();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  ~Scene() {
    if (font) FONT_hostunregister(font);
    FONT_sethostcallbacks(nullptr);
    if (context) {
      context->UnregisterSymbols();
      delete context;
    }
  }
};

using Rig = benchgl::SceneRig<Scene>;
Rig* g_rig = nullptr;  // made by the first benchmark, given back (with its X server) by main

Rig* TheRig() { return Rig::Get(g_rig, "vorn font bench"); }

void Run(benchmark::State& state, bool run) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  for (int i = 0; i < 10; ++i) rig->scene->Frame(run);  // programs and textures made
  const AllocCounts before = ALLOC_counts();
  for (auto _ : state) rig->scene->Frame(run);
  const AllocCounts after = ALLOC_counts();
  state.counters["allocations"] = static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
  state.counters["draws_per_frame"] = rig->scene->draws;
}

void BM_FontPlainTexturedDraw(benchmark::State& state) { Run(state, false); }
void BM_FontRun1024Glyphs(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_FontPlainTexturedDraw)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FontRun1024Glyphs)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // millisecond unit
      if (run.benchmark_name().find("Plain") != std::string::npos) plain_ = seconds;
      if (run.benchmark_name().find("Run1024") != std::string::npos && plain_ > 0) {
        benchsummary::Record("vorn_font_run_vs_plain_textured_draw", seconds / plain_, 1.5);
        std::printf("1,024 glyphs: %.3f ms a frame through the font host, %.3f ms as one plain textured draw, "
                    "ratio %.3f; %.2f of 1/60 s\n",
                    seconds * 1e3, plain_ * 1e3, seconds / plain_, seconds * 60.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double plain_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  VORN::UseGameHeap(64u << 20);
  SHAPE_sethooks(nullptr, nullptr, nullptr);
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
