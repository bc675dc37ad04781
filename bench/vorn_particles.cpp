// Particle systems of the graphics library:
//   - expiry: ParticleSystem::Update with 10,000 live particles on the
//     timing wheel, lifetimes spread over 0 to 5 s and renewed by the expiry
//     function (so the count stays), a frame's step of 1/60 s each; against,
//     in the same run, the same particles' expiries kept in an array and
//     scanned whole every frame (the renewals done alike). Ratio wheel /
//     scan.
//   - drawing: vorndemo's particles scene with its pool filled to 3,000
//     puffs, on the GL back end (llvmpipe under Xvfb in CI) at 640x480, a
//     frame = update, clear, the chimneys, the particles, present; against a
//     frame that only clears and presents. Frame time as a share of 1/60 s,
//     draw calls per frame (2 for the particles, 1 for the chimneys).
// The particle frames also report the allocations they make (0 is the
// contract).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "platform/alloccount.h"
#include "tools/vorndemo/particles_scene.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/particles.h"
#include "vorn/gfx/statecache.h"

namespace {

constexpr uint32_t kLive = 10000;
constexpr uint32_t kPuffs = 3000;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kFrames = 600;  // ten seconds of frames a pass: two whole lifetimes and more

// Lifetime of particle k: spread over (0, 5] s.
float Lifetime(uint32_t k) { return 5.0f * static_cast<float>(k % 997 + 1) / 997.0f; }

// The expiry function: each particle lives on with the same lifetime,
// counted.
uint64_t g_renewals = 0;
float RenewSame(VORN::ParticleOwnerData* copy, VORN::ParticleSystem*) {
  ++g_renewals;
  return copy->owner[0].f;
}

void BM_ExpiryOnTheWheel(benchmark::State& state) {
  auto system = std::make_unique<VORN::ParticleSystem>(1);
  VORN::ParticleSystemExtension* x = system->Extension();
  if (!x || !x->Init(kLive)) return state.SkipWithError("no pool");
  system->SetExpiryFunction(RenewSame);
  for (uint32_t k = 0; k < kLive; ++k) {
    const int32_t i = x->Emit(Lifetime(k));
    x->Particles()[i].owner[0].f = Lifetime(k);
  }
  g_renewals = 0;
  const AllocCounts before = ALLOC_counts();
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) system->Update(kStep);
  }
  const AllocCounts after = ALLOC_counts();
  if (x->LiveCount() != kLive) return state.SkipWithError("particles were lost");
  state.counters["renewals_per_frame"] = static_cast<double>(g_renewals) / (state.iterations() * kFrames);
  state.counters["allocations"] = static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
  state.SetItemsProcessed(state.iterations() * kFrames);
}

// The baseline: every particle's expiry looked at every frame.
void BM_ExpiryByScanningAll(benchmark::State& state) {
  struct Entry {
    float expiry, lifetime, birth;
  };
  std::vector<Entry> entries(kLive);
  float clock = 0.0f;
  for (uint32_t k = 0; k < kLive; ++k) entries[k] = {Lifetime(k), Lifetime(k), 0.0f};
  uint64_t renewals = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      clock += kStep;
      for (Entry& e : entries) {
        if (e.expiry <= clock) {
          ++renewals;
          e.birth = clock;
          e.expiry = clock + e.lifetime;
        }
      }
      benchmark::DoNotOptimize(entries.data());
    }
  }
  state.counters["renewals_per_frame"] = static_cast<double>(renewals) / (state.iterations() * kFrames);
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_ExpiryByScanningAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpiryOnTheWheel)->Unit(benchmark::kMillisecond);

// ---- Drawing ----

struct Scene {
  gpu::Device* device = nullptr;
  std::unique_ptr<vorndemo::Scene> smoke;
  uint32_t draws = 0;
  uint32_t frame = 0;

  bool Start(gpu::Device* on) {
    device = on;
    smoke.reset(vorndemo::MakeParticlesScene(kPuffs));
    if (!smoke->Create(device)) return false;
    vorndemo::FillParticles(smoke.get());
    return vorndemo::ParticlesOf(smoke.get())->Extension()->LiveCount() == kPuffs;
  }

  void Clear() {
    device->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, vorndemo::kSmokeClear, 1.0f, 0);
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  void Particles() {
    smoke->Draw(device, frame++);
    draws = VORN::GetDrawCalls();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  ~Scene() { smoke.reset(); }
};

using Rig = benchgl::SceneRig<Scene>;
Rig* g_rig = nullptr;  // made by the first benchmark, given back (with its X server) by main

Rig* TheRig() { return Rig::Get(g_rig, "vorn particles bench"); }

void Run(benchmark::State& state, bool particles) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  auto frame = [&] { particles ? rig->scene->Particles() : rig->scene->Clear(); };
  for (int i = 0; i < 10; ++i) frame();  // programs and buffers made
  const AllocCounts before = ALLOC_counts();
  for (auto _ : state) frame();
  const AllocCounts after = ALLOC_counts();
  if (particles) {
    state.counters["allocations"] =
        static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
    state.counters["draws_per_frame"] = rig->scene->draws;
    state.counters["particle_draws"] = vorndemo::ParticlesOf(rig->scene->smoke.get())->Extension()->DrawsMade();
  }
}

void BM_ClearAndPresent(benchmark::State& state) { Run(state, false); }
void BM_Particles3000(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_ClearAndPresent)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Particles3000)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds = run.GetAdjustedRealTime() / 1e3;  // millisecond unit
      const std::string name = run.benchmark_name();
      if (name.find("ScanningAll") != std::string::npos) scan_ = run.GetAdjustedCPUTime();
      if (name.find("OnTheWheel") != std::string::npos && scan_ > 0) {
        const double wheel = run.GetAdjustedCPUTime();
        benchsummary::Record("vorn_particles_wheel_vs_scan", wheel / scan_, 0.5);
        std::printf("10,000 particles, %d frames: %.3f ms on the wheel, %.3f ms scanning every expiry, ratio %.3f\n",
                    kFrames, wheel, scan_, wheel / scan_);
      }
      if (name.find("ClearAndPresent") != std::string::npos) clear_ = seconds;
      if (name.find("Particles3000") != std::string::npos && clear_ > 0) {
        benchsummary::Record("vorn_particles_3000_vs_clear_present", seconds / clear_, 6.0);
        std::printf("3,000 particles: %.3f ms a frame (%.0f draws, %.0f of them particles), clear and present "
                    "%.3f ms, ratio %.2f; %.2f of 1/60 s\n",
                    seconds * 1e3, run.counters.count("draws_per_frame") ? run.counters.at("draws_per_frame").value : 0.0,
                    run.counters.count("particle_draws") ? run.counters.at("particle_draws").value : 0.0, clear_ * 1e3,
                    seconds / clear_, seconds * 60.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double scan_ = 0;
  double clear_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  VORN::UseGameHeap(64u << 20);
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
