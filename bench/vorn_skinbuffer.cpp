// The graphics library's skinning vertex buffer on the GL back end (llvmpipe
// under Xvfb in CI), 640x480: a frame of 64 skinned draws (25 vertices bent
// on the processor each) that take their regions through
// SkinningVertexBuffer::Reserve (no-overwrite locks after the frame's first)
// against the same frame whose draws each lock one dynamic buffer with
// DISCARD, in the same run. Both frames clear, draw through the library's
// caches and present. Allocations are counted over 600 frames after the
// first: the regions are made in the first frame and only reused after.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/summary.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/alloccount.h"
#include "platform/window.h"
#include "vorn/gfx/buffers.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr uint32_t kDraws = 64;
constexpr uint32_t kSide = 5;
constexpr uint32_t kVertices = kSide * kSide;
// Each grid cell gives two triangles: 4 * 4 * 2 = 32, hence 96 indices.
constexpr uint32_t kTriangles = (kSide - 1) * (kSide - 1) * 2;
constexpr uint32_t kFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE;

// The field order has to match kFvf: a transformed position of four floats, then the diffuse
// colour. The buffers are created with this struct's size as their stride.
struct Vertex {
  float x, y, z, rhw;
  uint32_t colour;
};

// Holds the display, the library objects and the two competing vertex buffers, so that both kinds
// of frame run on the same set-up. Pointers stay null until Start reaches them, which lets the
// destructor clean up after a start that stopped halfway.
struct Rig {
  ostest::XvfbDisplay xvfb;
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  VORN::ViewPort* viewPort = nullptr;
  VORN::SkinningVertexBuffer* skin = nullptr;
  VORN::VertexBuffer* dynamic = nullptr;
  VORN::IndexBuffer* indices = nullptr;
  VORN::GeoPrimState state;
  Vertex rest[kVertices] = {};
  uint16_t triangles[kTriangles * 3] = {};
  uint32_t frame = 0;
  std::string error;

  bool Start() {
    if (!xvfb.Start(&error)) return false;
    os::ShutdownVideo();
    // The comma operator stores the message and then returns false, so the caller finds the reason
    // in `error`.
    if (!os::InitVideo("x11")) return error = "no display opens", false;
    context = new VORN::Context;
    if (!context->Init()) return error = "no capability record", false;
    target = context->CreateRenderTarget();
    target->SetSize(640, 480);
    target->SetDepthBits(24);
    target->GetDevice().SetDisplayMode(1);
    target->SetVSync(0);
    if (!target->Open()) return error = "the display did not open", false;
    viewPort = target->CreateViewPort();
    viewPort->SetRectangle(0, 0, 640, 480, 0, 1);
    viewPort->SetClearColour(0xFF204060u);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) {
        // Dividing by 4, which is kSide - 1, spreads the grid over 0 to 1. Bend scales it to
        // pixels, so a change of kSide needs a change here too.
        rest[y * kSide + x] = Vertex{x / 4.0f, y / 4.0f, 0.5f, 1.0f, 0xFFFFFFFFu};
      }
    }
    uint32_t n = 0;
    for (uint32_t y = 0; y + 1 < kSide; ++y) {
      for (uint32_t x = 0; x + 1 < kSide; ++x) {
        const auto v = static_cast<uint16_t>(y * kSide + x);
        // Two triangles that share the cell's diagonal; for the first cell the indices are 0, 1, 5
        // and 1, 6, 5.
        for (uint32_t i : {0u, 1u, kSide, 1u, kSide + 1, kSide})
          triangles[n++] = static_cast<uint16_t>(v + i);
      }
    }
    skin = VORN::SkinningVertexBuffer::Create(1, sizeof rest, sizeof(Vertex), gpu::USAGE_WRITEONLY, kFvf,
                                              rest, VORN::kFixedFunctionPipeline, false);
    dynamic =
        VORN::VertexBuffer::Create(sizeof rest, sizeof(Vertex), gpu::USAGE_DYNAMIC | gpu::USAGE_WRITEONLY,
                                   kFvf, VORN::kFixedFunctionPipeline, 0);
    indices = VORN::IndexBuffer::CreateFilled(sizeof triangles, triangles, gpu::USAGE_WRITEONLY,
                                              VORN::kFixedFunctionPipeline);
    if (!skin || !dynamic || !indices) return error = "no buffers", false;
    state.SetCullEnable(false);
    state.SetDepthTestMethod(8);
    state.SetZWriteEnable(0);
    state.SetTextureEnable(false);
    state.SetPrimitiveType(gpu::PT_TRIANGLELIST);
    return true;
  }

  // The draw's bent grid into `out`.
  void Bend(Vertex* out, uint32_t draw) const {
    const float t = static_cast<float>(frame) / 30.0f, phase = static_cast<float>(draw) * 0.37f;
    // Places the 64 draws in 8 columns and 8 rows: draw 10 is in column 2, row 1, at (172, 76).
    // Draw 63 starts at (552, 412) and, with its 48-pixel size and its bend, still fits into
    // 640x480.
    const float ox = 20.0f + static_cast<float>(draw % 8) * 76.0f,
                oy = 20.0f + static_cast<float>(draw / 8) * 56.0f;
    for (uint32_t v = 0; v < kVertices; ++v) {
      const Vertex& p = rest[v];
      // The shift is multiplied by p.y below, so the top row stays put and the bottom row moves by
      // at most 0.12 * 48 = 5.76 pixels.
      const float bend = std::sin(t * 3.0f + phase + p.y * 3.0f) * 0.12f;
      // Adding the draw number changes only the blue byte: 0xC0 + 63 is 0xFF, so 64 draws are the
      // most that fit without a carry into green.
      out[v] = Vertex{ox + (p.x + bend * p.y) * 48.0f, oy + p.y * 48.0f, 0.5f, 1.0f, 0xFF80A0C0u + draw};
    }
  }

  // Both kinds of frame share everything except how a draw gets its vertex memory, so the
  // difference in time comes from the locking.
  void Frame(bool reserve) {
    target->BeginFrame();
    viewPort->Begin();
    viewPort->Clear(1 | 2);
    state.Apply();
    VORN::SetVertexShader(kFvf);
    gpu::Device* device = target->GetGpuDevice();
    device->SetTextureStageState(0, gpu::TSS_COLOROP, gpu::TOP_SELECTARG1);
    device->SetTextureStageState(0, gpu::TSS_COLORARG1, 0);
    VORN::SetPendingIndices(indices);
    for (uint32_t d = 0; d < kDraws; ++d) {
      uint8_t* locked = nullptr;
      uint32_t first = 0;
      if (reserve) {
        // Reserve returns the region's first vertex, which becomes the base vertex of the draw. A
        // negative result means there is no region, and the draw is left out.
        const int32_t at = skin->Reserve(&locked, rest, 0);
        if (at < 0) continue;
        first = static_cast<uint32_t>(at);
        Bend(reinterpret_cast<Vertex*>(locked), d);
        skin->Unlock();
        VORN::SetStreamSource(0, skin);
      } else {
        // Each lock starts at offset 0 and covers the whole buffer, so `first` stays 0 on this
        // path.
        if (dynamic->buffer->Lock(0, sizeof rest, &locked, gpu::LOCK_DISCARD) != gpu::OK) continue;
        Bend(reinterpret_cast<Vertex*>(locked), d);
        dynamic->buffer->Unlock();
        VORN::SetStreamSource(0, dynamic);
      }
      // The base vertex lets one index buffer serve every region: with a region at vertex 50,
      // indices 0 to 24 reach vertices 50 to 74. It has to be set before ApplyIndices.
      VORN::SetPendingBaseVertex(first);
      VORN::ApplyIndices();
      VORN::DrawIndexed(0, kVertices, 0, 0, kTriangles);
    }
    viewPort->End();
    target->Present();
    ++frame;
  }

  // The buffers go before the context, and video shuts down last. The X server outlives this body,
  // because the xvfb member is destroyed only after it.
  ~Rig() {
    if (skin) {
      // Release takes the address of a base-class pointer, and the address of `skin` does not
      // convert to that, so a copy of the base type is passed.
      VORN::VertexBuffer* vb = skin;
      VORN::VertexBuffer::Release(&vb, 0);
    }
    if (dynamic) VORN::VertexBuffer::Release(&dynamic, 0);
    if (indices) VORN::IndexBuffer::Release(&indices);
    if (context) {
      context->UnregisterSymbols();
      delete context;
    }
    WINDOW_resetstate();
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;  // made by the first benchmark, given back (with its X server) by main

// Builds the rig on the first call only. A failed Start prints its reason once and is not tried
// again.
Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    if (!g_rig->Start()) std::fprintf(stderr, "vorn_skinbuffer: %s\n", g_rig->error.c_str());
  }
  return g_rig->indices ? g_rig : nullptr;
}

void Run(benchmark::State& state, bool reserve) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  rig->Frame(reserve);  // the regions are made in the first frame
  const AllocCounts before = ALLOC_counts();
  for (auto _ : state) rig->Frame(reserve);
  const AllocCounts after = ALLOC_counts();
  // Adds up both allocation counters, over the timed frames only; the warm-up frame lies before
  // the first reading.
  state.counters["allocations"] =
      static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
  state.counters["regions"] = rig->skin->regions;
}

void BM_DiscardPerDraw(benchmark::State& state) { Run(state, false); }
void BM_SkinningReserve(benchmark::State& state) { Run(state, true); }

// The count is fixed at 600 because the printed report speaks of 600 frames. The DISCARD run comes
// first, as the reporter needs its time for the ratio.
BENCHMARK(BM_DiscardPerDraw)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinningReserve)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double ms = run.GetAdjustedRealTime();
      const auto allocations = run.counters.find("allocations");
      // -1 marks a run without the counter, which keeps it apart from a true count of 0.
      const double allocated = allocations == run.counters.end() ? -1 : allocations->second.value;
      if (run.benchmark_name().find("Discard") != std::string::npos) {
        discard_ = ms;
        discardAllocations_ = allocated;
      }
      // Without an earlier DISCARD time, for instance when a filter leaves that benchmark out, no
      // ratio is recorded.
      if (run.benchmark_name().find("Reserve") != std::string::npos && discard_ > 0) {
        benchsummary::Record("vorn_skinbuffer_reserve_vs_discard", ms / discard_, 1.1);
        std::printf(
            "64 skinned draws a frame at 640x480: %.3f ms through Reserve, %.3f ms with a DISCARD lock per "
            "draw, ratio %.3f; allocations over 600 frames: %.0f and %.0f\n",
            ms, discard_, ms / discard_, allocated, discardAllocations_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double discard_ = 0, discardAllocations_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The rig goes only after all the runs, since both benchmarks share it. If none of them ran, the
  // pointer is null and the delete does nothing.
  delete g_rig;
  g_rig = nullptr;
  return 0;
}
