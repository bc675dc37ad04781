// Render methods' Pcode interpreter. On the recording (null) device: a
// 64-op section run by VORN::RenderMethod::Run against the same device calls
// made directly, the two in turn in the same run (ratio of processor times
// per section). On GL
// (llvmpipe under Xvfb): a frame of 500 geoprims at 640x480 (dynamic
// vertices and indices, a world matrix and a state each), as a share of the
// 1/60 s budget, with draw calls per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "os/gpu/recording.h"
#include "platform/memory.h"
#include "vorn/gfx/buffers.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/statecache.h"

namespace {

using VORN::OpWord;

// A block on the game heap behind its size word.
uint32_t* Block(const std::vector<uint32_t>& words) {
  auto* b = static_cast<uint32_t*>(MEM_alloc("pcode bench block", (words.size() + 1) * 4, 0));
  b[0] = static_cast<uint32_t>((words.size() + 1) * 4);
  for (size_t i = 0; i < words.size(); ++i) b[i + 1] = words[i];
  return b + 1;
}

struct Geoprim64 {
  VORN::Geoprim head;
  VORN::RenderVariable variables[64];
};

// Statics: below 2 GiB, as geoprim words need.
gpu::Matrix g_matrix;
float g_factor[4] = {1.0f, 0.5f, 0.25f, 1.0f};
VORN::GeoPrimState g_state;
VORN::DrawParameters g_params = {3, 3, 1, 0};
Geoprim64 g_section;
const Ptr32<const char> g_names[] = {"Parameters", "World", "View", "Projection", "Factor", Ptr32<const char>()};

// The 64-op section: the header, 62 ops naming variables 1 to 4 in turn
// (world, view, projection transforms and the texture factor), the draw.
std::vector<uint32_t> SectionWords() {
  std::vector<uint32_t> w = {OpWord(VORN::PC_SECTION, 2), 1};
  const uint32_t ops[4] = {VORN::PC_WORLD, VORN::PC_VIEW, VORN::PC_PROJECTION, VORN::PC_TEXTUREFACTOR};
  for (uint32_t i = 0; i < 62; ++i) w.insert(w.end(), {OpWord(ops[i % 4], 2), 1 + i % 4});
  w.insert(w.end(), {OpWord(VORN::PC_DRAW, 1), 0, 0});
  return w;
}

// The same device calls, made directly.
void DirectSection(gpu::Device* device) {
  VORN::SetSoftwareVertexProcessing(!VORN::HasHardwareTnL());
  for (uint32_t i = 0; i < 62; ++i) {
    switch (i % 4) {
      case 0: device->SetTransform(gpu::TS_WORLD, &g_matrix); break;
      case 1: device->SetTransform(gpu::TS_VIEW, &g_matrix); break;
      case 2: device->SetTransform(gpu::TS_PROJECTION, &g_matrix); break;
      default: VORN::SetTextureFactor(0xFFFF7F3Fu); break;
    }
  }
  g_state.Apply();
  VORN::DrawPrimitive(0, 3, 1);
}

// A library target on a device.
struct Target {
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  VORN::ViewPort* port = nullptr;
  bool Start(gpu::Device* device) {
    context = new VORN::Context;
    context->Init();
    target = context->CreateRenderTarget();
    if (!target->Attach(device)) return false;
    port = target->CreateViewPort();
    port->SetRectangle(0, 0, 640, 480, 0, 1);
    port->SetPerspective(60, 640.0f / 480, 1, 100);
    return true;
  }
  ~Target() {
    if (context) {
      context->UnregisterSymbols();
      delete context;
    }
  }
};

struct NullRig {
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  gpu::Adapter* adapter = nullptr;
  gpu::Device* device = nullptr;
  Target* target = new Target;
  VORN::RenderMethod* method = nullptr;
  bool ok = false;
  NullRig() {
    VORN::UseRecordingAdapter(&facts);
    adapter = gpu::Adapter::CreateRecording(gpu::SDK_VERSION, facts);
    gpu::PresentParameters pp{640, 480, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, nullptr, 1, 1,
                              gpu::FMT_D24S8, 0, 0, 0};
    if (adapter->CreateDevice(0, 1, nullptr, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device) != gpu::OK) return;
    if (!target->Start(device)) return;
    void* at = MEM_alloc("pcode bench method", sizeof(VORN::RenderMethod), 0);
    method = new (at) VORN::RenderMethod(Block(SectionWords()), nullptr, nullptr, g_names, 1, "Bench");
    VORN::RenderMethod::Prepare(method, nullptr);
    g_section.head.method = method;
    g_section.variables[0] = {1, &g_params};
    for (int i = 1; i < 4; ++i) g_section.variables[i] = {1, &g_matrix};
    g_section.variables[4] = {1, g_factor};
    g_state.SetPrimitiveType(gpu::PT_TRIANGLELIST);
    target->port->Begin();
    ok = method->Section(0) != nullptr;
  }
  ~NullRig() {
    if (method) {
      target->port->End();
      VORN::RenderMethod::Release(method);
      VORN::RenderMethod::Unlist(method);
    }
    delete target;
    if (device) device->Release();
    adapter->Release();
    VORN::UseRecordingAdapter(nullptr);
  }
};
NullRig* g_null = nullptr;

void Section(benchmark::State& state, bool interpreted) {
  if (!g_null) g_null = new NullRig;
  if (!g_null->ok) return state.SkipWithError("no recording device");
  gpu::RecordingDevice* rec = gpu::RecordingDevice::From(g_null->device);
  VORN::gPcode.state = &g_state;
  for (auto _ : state) {
    if (interpreted) {
      VORN::RenderMethod::Run(&g_section.head);
    } else {
      DirectSection(g_null->device);
    }
    rec->ClearLog();
  }
  state.counters["ops_per_second"] = benchmark::Counter(64.0 * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
}
void BM_SectionDirect(benchmark::State& state) { Section(state, false); }
void BM_SectionRun(benchmark::State& state) { Section(state, true); }
BENCHMARK(BM_SectionDirect)->MinTime(0.5);
BENCHMARK(BM_SectionRun)->MinTime(0.5);

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The ratio: both forms in turn, 256 sections each a round, so that the
// machine's load weighs on both alike.
void BM_SectionRunAgainstDirect(benchmark::State& state) {
  if (!g_null) g_null = new NullRig;
  if (!g_null->ok) return state.SkipWithError("no recording device");
  gpu::RecordingDevice* rec = gpu::RecordingDevice::From(g_null->device);
  VORN::gPcode.state = &g_state;
  double direct = 0, run = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < 256; ++i) {
      DirectSection(g_null->device);
      rec->ClearLog();
    }
    const double t1 = ThreadSeconds();
    for (int i = 0; i < 256; ++i) {
      VORN::RenderMethod::Run(&g_section.head);
      rec->ClearLog();
    }
    run += ThreadSeconds() - t1;
    direct += t1 - t0;
  }
  state.counters["run_ns"] = 1e9 * run / (256.0 * static_cast<double>(state.iterations()));
  state.counters["direct_ns"] = 1e9 * direct / (256.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SectionRunAgainstDirect)->MinTime(1.0);

// 500 geoprims a frame through GL.
constexpr int kGeoprims = 500;
struct Vertex {
  float x, y, z;
  uint32_t colour;
};
struct Geoprim5 {
  VORN::Geoprim head;
  VORN::RenderVariable variables[5];
};
Vertex g_quad[4] = {{-0.1f, -0.1f, 0, 0xFFC08040u}, {0.1f, -0.1f, 0, 0xFFC08040u},
                    {-0.1f, 0.1f, 0, 0xFF4080C0u}, {0.1f, 0.1f, 0, 0xFF4080C0u}};
uint16_t g_indices[6] = {0, 1, 2, 2, 1, 3};
VORN::Matrix44 g_worlds[kGeoprims];
VORN::DrawParameters g_quadParams = {6, 4, 2, 0};
VORN::GeoPrimState g_quadState;
Geoprim5 g_prims[kGeoprims];
const Ptr32<const char> g_quadNames[] = {"Parameters", "WVP", "State", "Vertices", "Indices", Ptr32<const char>()};

struct GlRig {
  benchgl::Device gl;
  Target target;
  VORN::RenderMethod* method = nullptr;
  bool ok = false;
  bool Start() {
    if (!gl.Open("vorn pcode bench") || !target.Start(gl.device)) return false;
    // Header, a no-op, the world-screen matrix, the state, the vertices and
    // indices, the indexed draw.
    const std::vector<uint32_t> words = {OpWord(VORN::PC_SECTION, 2), 1, OpWord(VORN::PC_NOP, 1),
                                         OpWord(VORN::PC_WORLDSCREEN, 2), 1, OpWord(VORN::PC_STATE, 1),
                                         OpWord(VORN::PC_DYNAMICSTREAM, 6), 0, 16, 0x42, 0xFFFFFFFFu, 0,
                                         OpWord(VORN::PC_DYNAMICINDICES, 3), 2, 0xFFFFFFFFu,
                                         OpWord(VORN::PC_DRAWINDEXED, 1), 0, 0};
    void* at = MEM_alloc("pcode bench method", sizeof(VORN::RenderMethod), 0);
    method = new (at) VORN::RenderMethod(Block(words), nullptr, nullptr, g_quadNames, 1, "BenchQuad");
    VORN::RenderMethod::Prepare(method, nullptr);
    g_quadState.SetPrimitiveType(gpu::PT_TRIANGLELIST);
    g_quadState.SetCullEnable(false);
    for (int i = 0; i < kGeoprims; ++i) {
      g_worlds[i].MakeTranslation(-0.95f + 0.075f * (i % 26), -0.9f + 0.095f * (i / 26), 0.5f);
      g_prims[i].head.method = method;
      g_prims[i].variables[0] = {1, &g_quadParams};
      g_prims[i].variables[1] = {1, &g_worlds[i]};
      g_prims[i].variables[2] = {1, &g_quadState};
      g_prims[i].variables[3] = {4, g_quad};
      g_prims[i].variables[4] = {6, g_indices};
    }
    return ok = method->Section(0) != nullptr;
  }
  void Frame() {
    target.target->BeginFrame();
    target.port->Begin();
    target.port->Clear(gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER);
    VORN::SetVertexShader(0x42u);
    for (Geoprim5& g : g_prims) VORN::RenderMethod::Run(&g.head);
    target.port->End();
    target.target->Present();
  }
};
GlRig* g_gl = nullptr;

void BM_FrameOf500Geoprims(benchmark::State& state) {
  if (!g_gl) {
    delete g_null;  // one library context at a time
    g_null = nullptr;
    g_gl = new GlRig;
    // The first frames build the GL programs (llvmpipe compiles each shader
    // it meets): not timed, the budget is for frames after them.
    if (g_gl->Start()) {
      for (int i = 0; i < 10; ++i) g_gl->Frame();
    }
  }
  if (!g_gl->ok) return state.SkipWithError("no GL display");
  uint32_t draws = 0;
  for (auto _ : state) {
    g_gl->Frame();
    draws = VORN::GetDrawCalls();
  }
  state.counters["draw_calls_per_frame"] = draws;
}
BENCHMARK(BM_FrameOf500Geoprims)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      // The sections by the thread's processor time, taken in turns (the
      // recording device never waits); the GL frame by real time.
      const double t = run.GetAdjustedRealTime();
      if (name.find("SectionRunAgainstDirect") != std::string::npos) {
        const auto r = run.counters.find("run_ns"), d = run.counters.find("direct_ns");
        if (r != run.counters.end() && d != run.counters.end() && d->second.value > 0) {
          const double ratio = r->second.value / d->second.value;
          benchsummary::Record("vorn_pcode_run_vs_direct_calls", ratio, 1.5);
          std::printf("64-op section: %.0f ns run, %.0f ns as direct calls, ratio %.3f\n", r->second.value,
                      d->second.value, ratio);
        }
      }
      if (name.find("500Geoprims") != std::string::npos) {
        const auto d = run.counters.find("draw_calls_per_frame");
        const double share = t / (1000.0 / 60);  // milliseconds
        benchsummary::Record("vorn_pcode_500_geoprims_share_of_frame", share, 1.0);
        std::printf("500 geoprims at 640x480: %.2f ms a frame, %.2f of the 1/60 s budget, %.0f draw calls\n", t,
                    share, d == run.counters.end() ? 0.0 : d->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

};

}  // namespace

int main(int argc, char** argv) {
  VORN::UseGameHeap(64u << 20);
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_gl);
}
