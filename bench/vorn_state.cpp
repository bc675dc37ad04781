// The graphics library's texture-stage and primitive-state caches on the GL
// back end (llvmpipe under Xvfb in CI): a frame of 2,000 small draws, each
// applying one of 10 GeoPrimStates and one of 10 TARs in turn, with the
// caches as they work against the same frame with both caches reset before
// every draw (every state set again), in the same run. Device calls per draw
// are counted on the recording device for both frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <new>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "os/gpu/recording.h"
#include "platform/memory.h"
#include "platform/shape.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace {

constexpr uint32_t kDraws = 2000;
constexpr int kKinds = 10;

struct Vertex {
  float x, y, z, rhw, u, v;
};
constexpr uint32_t kFvf = gpu::FVF_XYZRHW | (1u << gpu::FVF_TEXCOUNT_SHIFT);

// A library target on a device, 10 TARs over 10 small shapes and 10 states.
struct Scene {
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  gpu::Device* device = nullptr;
  NuvelShape::Shape* shapes[kKinds] = {};
  VORN::TAR* tars[kKinds] = {};
  VORN::GeoPrimState states[kKinds];

  bool Start(gpu::Device* on) {
    device = on;
    context = new VORN::Context;
    context->Init();
    target = context->CreateRenderTarget();
    if (!target->Attach(device)) return false;
    for (int i = 0; i < kKinds; ++i) {
      shapes[i] = SHAPE_create(16, 16, i % 2 ? 565 : 8888, 0, 0, 0, 0, 0);
      void* block = MEM_alloc("state bench TAR", sizeof(VORN::TAR), 0);
      if (!shapes[i] || !block) return false;
      tars[i] = new (block) VORN::TAR(shapes[i]);
      tars[i]->filter = i % 3 ? VORN::FM_BILINEAR : VORN::FM_POINT;
      tars[i]->addressU = i % 2 ? VORN::CM_CLAMP : VORN::CM_WRAP;
      states[i].SetAlphaBlendMode(i % 4);
      states[i].SetTransparencyMethod(i % 4 ? 1 : 0);
      states[i].SetCullEnable(i % 2 == 0);
      states[i].SetDepthTestMethod(i % 3 ? 4 : 8);
      states[i].SetAlphaCompareValue(16 * (i % 2));
    }
    return true;
  }

  void Frame(bool resetEveryDraw) {
    static const Vertex quad[4] = {
        {10, 10, 0.5f, 1, 0, 0}, {30, 10, 0.5f, 1, 1, 0}, {10, 30, 0.5f, 1, 0, 1}, {30, 30, 0.5f, 1, 1, 1}};
    device->BeginScene();
    VORN::SetVertexShader(kFvf);
    for (uint32_t n = 0; n < kDraws; ++n) {
      if (resetEveryDraw) {
        VORN::ResetTextureStageCache();
        VORN::ResetPrimStateCache();
      }
      // Draws come in runs of 20 with one state and one texture, as a model's
      // parts do; the run's neighbours differ.
      const uint32_t k = (n / 20) % kKinds;
      states[k].SetPrimitiveType(gpu::PT_TRIANGLESTRIP);
      states[k].Apply();
      tars[k]->Apply();
      VORN::DrawPrimitiveUP(4, quad, sizeof(Vertex));
    }
    device->EndScene();
  }

  ~Scene() {
    for (int i = 0; i < kKinds; ++i) {
      if (tars[i]) {
        tars[i]->Release();
        MEM_free(tars[i]);
      }
      SHAPE_free(shapes[i]);
    }
    if (context) {
      context->UnregisterSymbols();
      delete context;
    }
  }
};

// Device calls of one frame, counted on the recording device.
double CallsPerDraw(bool resetEveryDraw) {
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  VORN::UseRecordingAdapter(&facts);
  gpu::Adapter* adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, facts);
  gpu::PresentParameters pp{640, 480, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, nullptr, 1, 1,
                            gpu::FMT_D24S8, 0, 0, 0};
  gpu::Device* device = nullptr;
  double calls = 0;
  if (adapter->CreateDevice(0, 1, nullptr, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device) == gpu::OK) {
    {
      Scene scene;
      if (scene.Start(device)) {
        scene.Frame(resetEveryDraw);  // the first frame sets what the caches do not know
        gpu::RecordingDevice* rec = gpu::RecordingDevice::From(device);
        rec->ClearLog();
        scene.Frame(resetEveryDraw);
        for (gpu::Call kind : {gpu::Call::kSetTexture, gpu::Call::kSetTextureStageState, gpu::Call::kSetRenderState,
                               gpu::Call::kSetCurrentTexturePalette}) {
          calls += rec->Count(kind);
        }
      }
    }
    device->Release();
  }
  adapter->Release();
  VORN::UseRecordingAdapter(nullptr);
  return calls / kDraws;
}

// Counted before the GL scene exists: the counting scene has a library
// context and target of its own.
double g_callsCached = 0, g_callsReset = 0;

void StartHeap() {
  VORN::UseGameHeap(64u << 20);
  SHAPE_sethooks(nullptr, nullptr, nullptr);
}

using Rig = benchgl::SceneRig<Scene>;
Rig* g_rig = nullptr;  // made by the first benchmark, given back (with its X server) by main

Rig* TheRig() { return Rig::Get(g_rig, "vorn state bench"); }

void Run(benchmark::State& state, bool reset) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  for (auto _ : state) rig->scene->Frame(reset);
  state.counters["device_calls_per_draw"] = reset ? g_callsReset : g_callsCached;
}

void BM_StateResetEveryDraw(benchmark::State& state) { Run(state, true); }
void BM_StateCached(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_StateResetEveryDraw)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StateCached)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // millisecond unit
      const auto calls = run.counters.find("device_calls_per_draw");
      const double perDraw = calls == run.counters.end() ? 0 : calls->second.value;
      if (run.benchmark_name().find("Reset") != std::string::npos) {
        reset_ = seconds;
        resetCalls_ = perDraw;
      }
      if (run.benchmark_name().find("Cached") != std::string::npos && reset_ > 0) {
        benchsummary::Record("vorn_state_cached_vs_reset_every_draw", seconds / reset_, 0.9);
        std::printf("2,000 draws over 10 TARs and 10 states: %.2f us/draw and %.1f device calls/draw cached, "
                    "%.2f us/draw and %.1f calls/draw reset every draw, time ratio %.3f\n",
                    seconds / kDraws * 1e6, perDraw, reset_ / kDraws * 1e6, resetCalls_, seconds / reset_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double reset_ = 0, resetCalls_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  StartHeap();
  g_callsCached = CallsPerDraw(false);
  g_callsReset = CallsPerDraw(true);
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
