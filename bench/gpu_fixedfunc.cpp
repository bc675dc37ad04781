// The fixed-function pipeline's cost on the GL back end (llvmpipe under
// Xvfb) at 640x480: a full-screen quad through all eight texture stages
// against one stage, and 1,000 small draws a frame with a state change
// before each (switching among cached programs, blend and texture-factor
// settings) against the same draws with none; each frame also as a share of
// the 1/60 s budget. After the first frames no program is generated and
// nothing is allocated (new and the tagged heaps) over 600 frames: both are
// counters of every row.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "os/gpu/readback.h"
#include "os/window.h"
#include "platform/alloccount.h"

namespace {

struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t kScreenFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE | 0x100;
constexpr uint32_t kDraws = 1000;

enum class Kind { kOneStage, kEightStages, kSteadyDraws, kChangingDraws };

struct Rig : benchgl::Device {
  gpu::Texture* textures[gpu::STAGE_COUNT] = {};

  bool Start() {
    if (!Open("gpu bench")) return false;
    // Eight 64x64 textures, each its own pattern.
    for (uint32_t s = 0; s < gpu::STAGE_COUNT; ++s) {
      device->CreateTexture(64, 64, 1, 0, gpu::FMT_A8R8G8B8, gpu::POOL_MANAGED, &textures[s]);
      gpu::LockedRect locked;
      textures[s]->LockRect(0, &locked, nullptr, 0);
      for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
          uint32_t c = 0xFF000000u | ((x * (s + 3)) & 0xFF) << 16 | ((y * (s + 5)) & 0xFF) << 8 | ((x ^ y) * 4 & 0xFF);
          std::memcpy(static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4, &c, 4);
        }
      }
      textures[s]->UnlockRect(0);
    }
    device->SetRenderState(gpu::RS_LIGHTING, 0);
    device->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    device->SetRenderState(gpu::RS_ZENABLE, 0);
    return true;
  }

  void Quad(float x0, float y0, float x1, float y1, float repeat) {
    const ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, 0xFFE0C0A0, 0, 0},
                               {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, 0xFFA0C0E0, repeat, 0},
                               {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, 0xFF80FF80, 0, repeat},
                               {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, 0xFFFFFFFF, repeat, repeat}};
    device->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
  }

  // Stages 0..count-1 in use: stage 0 modulates its texture by the diffuse
  // colour, later stages mix their texture into the current colour by
  // turns of operation.
  void Stages(uint32_t count) {
    static const uint32_t kOps[] = {4, 7, 5, 11, 8, 13, 26, 25};
    for (uint32_t s = 0; s < gpu::STAGE_COUNT; ++s) {
      bool on = s < count;
      device->SetTexture(s, on ? textures[s] : nullptr);
      device->SetTextureStageState(s, gpu::TSS_COLOROP, on ? (s == 0 ? 4 : kOps[s]) : 1);
      device->SetTextureStageState(s, gpu::TSS_COLORARG1, 2);
      device->SetTextureStageState(s, gpu::TSS_COLORARG2, s == 0 ? 0 : 1);
      device->SetTextureStageState(s, gpu::TSS_COLORARG0, 3);
      device->SetTextureStageState(s, gpu::TSS_ALPHAOP, on ? 2 : 1);
      device->SetTextureStageState(s, gpu::TSS_ALPHAARG1, s == 0 ? 2 : 1);
      device->SetTextureStageState(s, gpu::TSS_TEXCOORDINDEX, 0);
      device->SetTextureStageState(s, gpu::TSS_MINFILTER, gpu::TEXF_LINEAR);
      device->SetTextureStageState(s, gpu::TSS_MAGFILTER, gpu::TEXF_LINEAR);
    }
    device->SetRenderState(gpu::RS_TEXTUREFACTOR, 0x80604020);
  }

  void Frame(Kind kind) {
    device->Clear(0, nullptr, gpu::CLEAR_TARGET, 0xFF101820, 1.0f, 0);
    device->BeginScene();
    device->SetVertexShader(kScreenFvf);
    switch (kind) {
      case Kind::kOneStage:
      case Kind::kEightStages:
        Stages(kind == Kind::kOneStage ? 1 : 8);
        Quad(0, 0, 640, 480, 4);
        break;
      case Kind::kSteadyDraws:
      case Kind::kChangingDraws: {
        Stages(2);
        // 40 x 25 quads of 16 x 19 pixels; each changes one state before it
        // draws when the frame changes states: the second stage's operation
        // (four cached programs), the texture factor, or blending.
        static const uint32_t kOps[] = {7, 5, 11, 26};
        for (uint32_t n = 0; n < kDraws; ++n) {
          if (kind == Kind::kChangingDraws) {
            switch (n % 3) {
              case 0: device->SetTextureStageState(1, gpu::TSS_COLOROP, kOps[(n / 3) % 4]); break;
              case 1: device->SetRenderState(gpu::RS_TEXTUREFACTOR, 0xFF000000u | n * 2654435761u >> 8); break;
              default: device->SetRenderState(gpu::RS_ALPHABLENDENABLE, (n / 3) & 1); break;
            }
          }
          float x = static_cast<float>(n % 40) * 16, y = static_cast<float>(n / 40) * 19;
          Quad(x, y, x + 15, y + 18, 1);
        }
        device->SetRenderState(gpu::RS_ALPHABLENDENABLE, 0);
        break;
      }
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  ~Rig() {
    for (gpu::Texture* t : textures) {
      if (t) t->Release();
    }
  }
};

Rig* g_rig = nullptr;  // made at the first row, gone before the program ends (with its X server)

Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    g_rig->Start();
  }
  return g_rig->device ? g_rig : nullptr;
}

void Run(benchmark::State& state, Kind kind) {
  Rig* rig = TheRig();
  if (!rig) {
    state.SkipWithError("no GL display");
    return;
  }
  for (int i = 0; i < 10; ++i) rig->Frame(kind);  // programs, textures made
  uint64_t programs = rig->device->GetPipelineStats().programsMade;
  AllocCounts before = ALLOC_counts();
  for (auto _ : state) rig->Frame(kind);
  AllocCounts after = ALLOC_counts();
  state.counters["allocations"] =
      static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
  state.counters["programs_made"] = static_cast<double>(rig->device->GetPipelineStats().programsMade - programs);
  state.counters["draws_per_frame"] =
      kind == Kind::kSteadyDraws || kind == Kind::kChangingDraws ? static_cast<double>(kDraws) : 1.0;
}

void BM_FfpOneStage(benchmark::State& state) { Run(state, Kind::kOneStage); }
void BM_FfpEightStages(benchmark::State& state) { Run(state, Kind::kEightStages); }
void BM_FfpSteadyDraws(benchmark::State& state) { Run(state, Kind::kSteadyDraws); }
void BM_FfpStateChangingDraws(benchmark::State& state) { Run(state, Kind::kChangingDraws); }

// Fixed 600 frames each, so the counters cover 600 frames.
BENCHMARK(BM_FfpOneStage)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfpEightStages)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfpSteadyDraws)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfpStateChangingDraws)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ratios and shares, from the rows of this run.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      double seconds = run.GetAdjustedRealTime() / 1e3;  // milliseconds unit
      const std::string name = run.benchmark_name();
      if (name.find("OneStage") != std::string::npos) one_ = seconds;
      if (name.find("SteadyDraws") != std::string::npos) steady_ = seconds;
      if (name.find("EightStages") != std::string::npos && one_ > 0) {
        benchsummary::Record("gpu_ffp_eight_stages_vs_one", seconds / one_, 4.0);
        benchsummary::Record("gpu_ffp_eight_stage_frame_share_of_60hz", seconds * 60.0, 1.0);
        std::printf("eight stages: %.2f ms (%.2f of 1/60 s), %.2fx one stage (%.2f ms, %.2f of 1/60 s)\n",
                    seconds * 1e3, seconds * 60.0, seconds / one_, one_ * 1e3, one_ * 60.0);
      }
      if (name.find("StateChanging") != std::string::npos && steady_ > 0) {
        benchsummary::Record("gpu_ffp_state_changes_vs_none", seconds / steady_, 3.0);
        std::printf("1,000 draws with state changes: %.2f ms (%.2f of 1/60 s), %.2fx without (%.2f ms, %.2f of "
                    "1/60 s)\n",
                    seconds * 1e3, seconds * 60.0, seconds / steady_, steady_ * 1e3, steady_ * 60.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double one_ = 0, steady_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
