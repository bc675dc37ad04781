// Drawing through the graphics library on the GL back end (llvmpipe under
// Xvfb in CI) at 640x480, against a frame that only clears and presents, in
// the same run:
//   - vorndemo's models scene with 25 figures (each a model with a hidden
//     group and two children), a morphed block, a floor, a colour batch of
//     lines and a textured batch quad: frame time as a share of 1/60 s and
//     draw calls per frame;
//   - a colour batch taking 4 x 16384 triangle-list vertices a frame, drawn
//     in flushes of 16384: vertices per second.
// Every frame clears and presents (the present waits for the drawing). The
// drawing frames also report the allocations they make (0 is the contract).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "platform/alloccount.h"
#include "tools/vorndemo/models_scene.h"
#include "vorn/gfx/batch.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr int kBatchVertices = 4 * 16384;

struct Scene {
  gpu::Device* device = nullptr;
  std::unique_ptr<vorndemo::Scene> models;
  VORN::ColourBatch* batch = nullptr;
  VORN::RenderTarget* target = nullptr;
  VORN::ViewPort* port = nullptr;  // the batch frame's, on the models scene's target
  uint32_t draws = 0;

  bool Start(gpu::Device* on) {
    device = on;
    models.reset(vorndemo::MakeModelsScene(25));
    if (!models->Create(device)) return false;
    void* block = VORN::Alloc(sizeof(VORN::ColourBatch), "bench colour batch");
    if (!block) return false;
    batch = new (block) VORN::ColourBatch;
    if (!batch->Init()) return false;
    VORN::GeoPrimState s;
    s.SetCullEnable(false);
    s.SetTextureEnable(false);
    s.SetDepthTestMethod(8);
    batch->SetGeoPrimState(s);
    target = VORN::GetCurrentRenderTarget();
    if (!target) return false;
    port = target->CreateViewPort();
    port->SetRectangle(0, 0, 640, 480, 0, 1);
    port->SetPerspective(60.0f, 640.0f / 480.0f, 0.5f, 50.0f);
    VORN::Matrix44 view;
    view.MakeTranslation(0.0f, -1.0f, -8.0f);
    port->SetViewMatrix(view);
    port->SetClearColour(0xFF101820u);
    return true;
  }

  void Clear() {
    device->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF101820u, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  void Models() {
    models->Draw(device, 0);
    draws = VORN::GetDrawCalls();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // Small triangles over the picture.
  void Batch() {
    target->BeginFrame();
    port->Begin();
    port->Clear(1 | 2);
    batch->SetPrimitiveType(gpu::PT_TRIANGLELIST);
    for (int i = 0; i < kBatchVertices; ++i) {
      const float x = static_cast<float>(i / 3 % 64) * 0.2f - 6.4f, y = static_cast<float>(i / 192 % 64) * 0.1f - 3.0f;
      const int corner = i % 3;
      batch->AddVertex(x + (corner == 1 ? 0.15f : 0.0f), y + (corner == 2 ? 0.08f : 0.0f), 0.0f, 1.0f,
                       0xFF000000u | (static_cast<uint32_t>(i) * 2654435761u >> 8));
    }
    batch->Flush();
    draws = VORN::GetDrawCalls();
    port->End();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  ~Scene() {
    if (batch) {
      batch->Release();
      batch->~ColourBatch();
      VORN::Free(batch, sizeof(VORN::ColourBatch));
    }
    models.reset();
  }
};

using Rig = benchgl::SceneRig<Scene>;
Rig* g_rig = nullptr;  // made by the first benchmark, given back (with its X server) by main

Rig* TheRig() { return Rig::Get(g_rig, "vorn draw bench"); }

enum Kind { kClear, kModels, kBatch };

void Run(benchmark::State& state, Kind kind) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  auto frame = [&] {
    if (kind == kClear) rig->scene->Clear();
    if (kind == kModels) rig->scene->Models();
    if (kind == kBatch) rig->scene->Batch();
  };
  for (int i = 0; i < 10; ++i) frame();  // programs and buffers made
  const AllocCounts before = ALLOC_counts();
  for (auto _ : state) frame();
  const AllocCounts after = ALLOC_counts();
  if (kind != kClear) {
    state.counters["allocations"] =
        static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
    state.counters["draws_per_frame"] = rig->scene->draws;
  }
  if (kind == kBatch) state.SetItemsProcessed(state.iterations() * kBatchVertices);
}

void BM_ClearAndPresent(benchmark::State& state) { Run(state, kClear); }
void BM_Models25AndBatches(benchmark::State& state) { Run(state, kModels); }
void BM_ColourBatch65536Vertices(benchmark::State& state) { Run(state, kBatch); }

BENCHMARK(BM_ClearAndPresent)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Models25AndBatches)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ColourBatch65536Vertices)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // millisecond unit
      const std::string name = run.benchmark_name();
      if (name.find("ClearAndPresent") != std::string::npos) clear_ = seconds;
      if (clear_ <= 0) continue;
      if (name.find("Models25") != std::string::npos) {
        benchsummary::Record("vorn_draw_models_vs_clear_present", seconds / clear_, 6.0);
        std::printf("25 models and batches: %.3f ms a frame (%.0f draws), clear and present %.3f ms, ratio %.2f; "
                    "%.2f of 1/60 s\n",
                    seconds * 1e3, run.counters.count("draws_per_frame") ? run.counters.at("draws_per_frame").value : 0.0,
                    clear_ * 1e3, seconds / clear_, seconds * 60.0);
      }
      if (name.find("ColourBatch") != std::string::npos) {
        benchsummary::Record("vorn_draw_batch_vs_clear_present", seconds / clear_, 6.0);
        std::printf("colour batch: %.3f ms a frame for %d vertices (%.1f million a second), ratio %.2f to clear "
                    "and present; %.2f of 1/60 s\n",
                    seconds * 1e3, kBatchVertices, kBatchVertices / seconds / 1e6, seconds / clear_, seconds * 60.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double clear_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  VORN::UseGameHeap(64u << 20);
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
