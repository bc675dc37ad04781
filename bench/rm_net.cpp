// The goal nets' frame at 640x480 on the GL device (llvmpipe under Xvfb in
// CI): one step of the full net while it moves after a contact (assembly,
// the conjugate-gradient solve, integration), the rewrite of its 768 draw
// vertices and the draws at both goals, inside a frame of its own, against
// one sparse block product of the same net (the solve's inner operation) in
// the same run. The frame is reported as a share of the 1/60 s budget with
// the solve's iterations per step (mean and maximum) and the nets drawn;
// the ratio's goal holds the net's whole frame (mostly the rasteriser's
// clear, draws and present) to three thousand block products.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/sgr_bench_renderer.h"
#include "bench/summary.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "platform/settings.h"
#include "render/net/netmesh.h"
#include "render/net/springnet.h"
#include "render/rm/net.h"
#include "render/sgr/drawarray.h"
#include "render/sgr/frame.h"
#include "vorn/gfx/matrix.h"
#include "vorn/gfx/context.h"

namespace {

constexpr double kBudgetUs = 1e6 / 60.0;
// A contact every this many frames keeps the net moving.
constexpr int kContactEvery = 120;

struct Contact {
  float velocity[3];
  float position[3];
  int32_t kind;
};

struct Rig {
  benchgl::SgrRenderer renderer;
  std::string& error = renderer.error;
  bool started = false;
  Vector3N v, y;

  bool Start() {
    if (!renderer.Start()) return false;
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    EVENT_clearAll();
    FIELD_clearRecord();
    FIELD_pitch.halfLength = 2760.0f;
    FIELD_pitch.postThickness = 9.6f;
    RMNET_init(nullptr, nullptr);
    if (!RMNET_getState().model) return error = "no net model", false;
    if (!v.Create(NETMESH_PARTICLES, 0) || !y.Create(NETMESH_PARTICLES, 0)) return error = "no vectors", false;
    for (int k = 0; k < 3 * NETMESH_PARTICLES; ++k) v.data[k] = static_cast<float>(k % 7) - 3.0f;
    return started = true;
  }
  ~Rig() {
    v.Destroy();
    y.Destroy();
    RMNET_purge(nullptr, nullptr);
    SGRDA_freeAll();
    renderer.Stop();
  }
};

Rig* g_rig = nullptr;

Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    if (!g_rig->Start()) std::fprintf(stderr, "rm_net: %s\n", g_rig->error.c_str());
  }
  return g_rig->started ? g_rig : nullptr;
}

void Push(int frame) {
  const float side = (frame / kContactEvery) % 2 ? -1.0f : 1.0f;
  const float d = RMNET_goalDistance();
  Contact c{{0.0f, 0.0f, side * 45.0f}, {side * 40.0f, 64.0f, side * (d + 110.0f)}, 4};
  EVENT_post(RMNET_CONTACTEVENT, &c, sizeof c);
}

// A camera high behind the -z goal looking down the pitch: both goals in
// view (right-handed view space, row vectors: the camera looks down -z).
void LookDownThePitch() {
  const float eye[3] = {0.0f, 1500.0f, -4500.0f}, at[3] = {0.0f, 0.0f, 0.0f};
  float z[3] = {eye[0] - at[0], eye[1] - at[1], eye[2] - at[2]};
  const float zl = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
  for (float& c : z) c /= zl;
  float x[3] = {z[2], 0.0f, -z[0]};  // up (0, 1, 0) x z
  const float xl = std::sqrt(x[0] * x[0] + x[2] * x[2]);
  for (float& c : x) c /= xl;
  const float y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
  VORN::Matrix44 view;
  view.SetIdentity();
  for (int r = 0; r < 3; ++r) {
    view.m[r][0] = x[r];
    view.m[r][1] = y[r];
    view.m[r][2] = z[r];
  }
  view.m[3][0] = -(x[0] * eye[0] + x[1] * eye[1] + x[2] * eye[2]);
  view.m[3][1] = -(y[0] * eye[0] + y[1] * eye[1] + y[2] * eye[2]);
  view.m[3][2] = -(z[0] * eye[0] + z[1] * eye[1] + z[2] * eye[2]);
  SGR_setPerspective(60.0f, 10.0f, 20000.0f);
  SGR_setViewMatrix(view);
}

int g_iterationsMax = 0;
double g_iterationsMean = 0;
int g_netsDrawn = 0;

void BM_NetFrame(benchmark::State& state) {
  if (!TheRig()) return state.SkipWithError("no GL display");
  int frame = 0;
  long iterations = 0, steps = 0;
  int most = 0, drawn = 0;
  for (auto _ : state) {
    if (frame % kContactEvery == 0) Push(frame);
    AI_clock.matchTick = frame;
    SGR_beginFrame(true);
    LookDownThePitch();
    RMNET_render(nullptr, nullptr);
    SGR_endFrame();
    const int n = RMNET_getState().model->LastIterations();
    iterations += n;
    ++steps;
    most = std::max(most, n);
    drawn = std::max(drawn, RMNET_getState().netsDrawn);
    ++frame;
  }
  g_iterationsMax = most;
  g_iterationsMean = steps ? static_cast<double>(iterations) / static_cast<double>(steps) : 0.0;
  g_netsDrawn = drawn;
  state.counters["cg_mean"] = g_iterationsMean;
  state.counters["cg_max"] = most;
  state.counters["nets"] = drawn;
}

void BM_BlockProduct(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  const Springnet& net = *RMNET_getState().model;
  for (auto _ : state) {
    net.MultiplyPositionJacobian(rig->v, &rig->y);
    benchmark::DoNotOptimize(rig->y.data[0]);
  }
}

// Pairs, interleaved, so that a change of the machine's load weighs on both;
// each row's fastest run counts.
BENCHMARK(BM_BlockProduct)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NetFrame)->Iterations(240)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BlockProduct)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NetFrame)->Iterations(240)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.benchmark_name();
      const double t = run.GetAdjustedRealTime();
      double& best = name.find("BlockProduct") != std::string::npos ? product_ : frame_;
      if (best == 0 || t < best) best = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (product_ <= 0 || frame_ <= 0) return;
    benchsummary::Record("rm_net_frame_vs_block_product", frame_ / product_, 3000.0);
    std::printf(
        "640x480 frame of the moving goal nets (step, rewrite, %d net draws): %.1f us (%.1f%% of 1/60 s); "
        "solve iterations per step mean %.1f, max %d; one block product %.2f us; ratio %.1f\n",
        g_netsDrawn, frame_, 100.0 * frame_ / kBudgetUs, g_iterationsMean, g_iterationsMax, product_,
        frame_ / product_);
  }

 private:
  double product_ = 0, frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
