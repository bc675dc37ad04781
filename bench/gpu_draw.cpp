// The device layer's frame cost on the GL back end (llvmpipe under Xvfb in
// CI): a frame of 1,000 indexed draws of 100 triangles each at 640x480,
// against a frame that is only cleared and presented, both as a share of
// the 1/60 s budget. The drawn frame also reports the allocations it makes
// through new and the tagged heaps over 600 frames (0 is the contract).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "os/gpu/readback.h"
#include "os/window.h"
#include "platform/alloccount.h"

namespace {

struct Vertex {
  float x, y, z;
  uint32_t colour;
};

constexpr uint32_t kDraws = 1000;
constexpr uint32_t kTriangles = 100;

struct Rig : benchgl::Device {
  gpu::VertexBuffer* vertices = nullptr;
  gpu::IndexBuffer* indices = nullptr;

  bool Start() {
    if (!Open("gpu bench")) return false;
    // One mesh: a 10 x 5 grid of quads (100 triangles) 24 pixels wide.
    device->CreateVertexBuffer(11 * 6 * sizeof(Vertex), gpu::USAGE_WRITEONLY, 0x42, gpu::POOL_MANAGED, &vertices);
    device->CreateIndexBuffer(kTriangles * 3 * 2, gpu::USAGE_WRITEONLY, gpu::FMT_INDEX16, gpu::POOL_MANAGED, &indices);
    uint8_t* p = nullptr;
    vertices->Lock(0, 0, &p, 0);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 11; ++x) {
        Vertex v{x * 2.4f / 320.0f, -y * 2.4f / 240.0f, 0.5f, 0xFF000000u | (x * 23u << 16) | (y * 40u << 8) | 0x80u};
        std::memcpy(p + (y * 11 + x) * sizeof(Vertex), &v, sizeof(v));
      }
    }
    vertices->Unlock();
    indices->Lock(0, 0, &p, 0);
    uint16_t* i16 = reinterpret_cast<uint16_t*>(p);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 10; ++x) {
        uint16_t a = static_cast<uint16_t>(y * 11 + x), b = a + 1, c = a + 11, d = a + 12;
        uint16_t quad[6] = {a, b, c, b, d, c};
        std::memcpy(i16, quad, sizeof(quad));
        i16 += 6;
      }
    }
    indices->Unlock();
    device->SetRenderState(gpu::RS_LIGHTING, 0);
    device->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    return true;
  }

  void Frame(bool draw) {
    device->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF101820, 1.0f, 0);
    device->BeginScene();
    if (draw) {
      device->SetVertexShader(0x42);
      device->SetStreamSource(0, vertices, sizeof(Vertex));
      device->SetIndices(indices, 0);
      gpu::Matrix world{};
      for (int i = 0; i < 4; ++i) world.m[i][i] = 1.0f;
      for (uint32_t n = 0; n < kDraws; ++n) {
        // 40 x 25 positions over the screen.
        world.m[3][0] = -1.0f + (n % 40) * 0.05f;
        world.m[3][1] = 1.0f - (n / 40) * 0.08f;
        device->SetTransform(gpu::TS_WORLD, &world);
        device->DrawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 66, 0, kTriangles);
      }
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  ~Rig() {
    if (vertices) vertices->Release();
    if (indices) indices->Release();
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

void Run(benchmark::State& state, bool draw) {
  Rig* rig = TheRig();
  if (!rig) {
    state.SkipWithError("no GL display");
    return;
  }
  for (int i = 0; i < 10; ++i) rig->Frame(draw);  // programs, buffers, textures made
  AllocCounts before = ALLOC_counts();
  for (auto _ : state) rig->Frame(draw);
  AllocCounts after = ALLOC_counts();
  state.counters["allocations"] =
      static_cast<double>((after.news - before.news) + (after.memAllocs - before.memAllocs));
  if (draw) {
    state.counters["draws_per_frame"] = kDraws;
    state.counters["triangles_per_frame"] = kDraws * kTriangles;
  }
}

void BM_GpuEmptyFrame(benchmark::State& state) { Run(state, false); }
void BM_GpuDrawFrame(benchmark::State& state) { Run(state, true); }

// Fixed 600 frames each, so both rows time the same work and the allocation
// count covers 600 frames.
BENCHMARK(BM_GpuEmptyFrame)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GpuDrawFrame)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shares and the ratio, from the two rows of this run.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      double seconds = run.GetAdjustedRealTime() / 1e3;  // milliseconds unit
      if (run.benchmark_name().find("Empty") != std::string::npos) empty_ = seconds;
      if (run.benchmark_name().find("Draw") != std::string::npos) {
        benchsummary::Record("gpu_draw_frame_share_of_60hz", seconds * 60.0, 1.0);
        if (empty_ > 0) benchsummary::Record("gpu_draw_frame_vs_empty_frame", seconds / empty_, 50.0);
        std::printf("draw frame: %.2f ms, %.2f of 1/60 s, %.1fx the empty frame (%.2f ms, %.2f of 1/60 s)\n",
                    seconds * 1e3, seconds * 60.0, empty_ > 0 ? seconds / empty_ : 0.0, empty_ * 1e3, empty_ * 60.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double empty_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
