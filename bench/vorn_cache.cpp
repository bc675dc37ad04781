// The graphics library's device state cache on the GL back end (llvmpipe
// under Xvfb in CI): a frame of 10,000 setter calls that repeat the states
// already set (stream, vertex shader, pixel shader, texture factor and the
// index binding, 2,000 of each) and one draw, through the cache against the
// same calls made directly on the device, in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/statecache.h"

namespace {

// Sixteen bytes with no padding, in the order kFvf declares; the stride and the 48-byte buffer
// both come from this size.
struct Vertex {
  float x, y, z;
  uint32_t colour;
};
constexpr uint32_t kFvf = 0x42;  // position, diffuse
constexpr uint32_t kRounds = 2000;

// Holds everything both frames draw with. Start fills it step by step and the destructor takes it
// down, testing the pointers because Start may have stopped halfway.
struct Rig {
  ostest::XvfbDisplay xvfb;
  os::WindowHandle window = nullptr;
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  gpu::Device* device = nullptr;
  VORN::VertexBuffer vertices;
  VORN::IndexBuffer indices;
  std::string error;

  // Each step needs the one before: X server, video on that display, window, context, target,
  // device. On failure the comma expression stores the message in error and yields false. The
  // device pointer is fetched only after the target has opened, which is what TheRig relies on.
  bool Start() {
    if (!xvfb.Start(&error)) return false;
    os::ShutdownVideo();
    if (!os::InitVideo("x11")) return error = "no display opens", false;
    window =
        os::CreateAppWindow("vorn cache bench", 0, 0, 640, 480, os::WINDOW_OPENGL, os::DefaultWindowProc);
    if (!window) return error = "no window", false;
    context = new VORN::Context;
    if (!context->Init()) return error = "no adapter", false;
    target = context->CreateRenderTarget();
    target->SetSize(640, 480);
    target->GetDevice().SetExternalWindow(&window);
    target->GetDevice().SetDisplayMode(3);
    if (!target->Open()) return error = "no GL device", false;
    device = target->GetGpuDevice();
    device->CreateVertexBuffer(3 * sizeof(Vertex), gpu::USAGE_WRITEONLY, kFvf, gpu::POOL_MANAGED,
                               &vertices.buffer);
    vertices.stride = sizeof(Vertex);
    device->CreateIndexBuffer(3 * 2, gpu::USAGE_WRITEONLY, gpu::FMT_INDEX16, gpu::POOL_MANAGED,
                              &indices.buffer);
    const Vertex tri[3] = {
        {-0.5f, -0.5f, 0.5f, 0xFFFF0000u}, {0.5f, -0.5f, 0.5f, 0xFF00FF00u}, {0.0f, 0.5f, 0.5f, 0xFF0000FFu}};
    const uint16_t index[3] = {0, 1, 2};
    uint8_t* p = nullptr;
    vertices.buffer->Lock(0, 0, &p, 0);
    std::memcpy(p, tri, sizeof tri);
    vertices.buffer->Unlock();
    indices.buffer->Lock(0, 0, &p, 0);
    std::memcpy(p, index, sizeof index);
    indices.buffer->Unlock();
    device->SetRenderState(gpu::RS_LIGHTING, 0);
    return true;
  }

  // Each round sets five states; the pending indices and their apply step together make up the
  // index binding, so 2,000 rounds give the 10,000 calls. The single draw at the end uses whatever
  // the cache holds by then.
  void CachedFrame() {
    device->BeginScene();
    for (uint32_t n = 0; n < kRounds; ++n) {
      VORN::SetStreamSource(0, &vertices);
      VORN::SetVertexShader(kFvf);
      VORN::SetPixelShader(0);
      VORN::SetTextureFactor(0xFFFFFFFFu);
      VORN::SetPendingIndices(&indices);
      VORN::ApplyIndices();
    }
    VORN::SetPrimitiveType(gpu::PT_TRIANGLELIST);
    VORN::DrawIndexed(0, 3, 0, 0, 1);
    device->EndScene();
  }

  // Sets the same five values as CachedFrame but goes straight to the device, so 2,000 rounds make
  // 10,000 device calls. Scene and draw match too, which leaves the route of the setters as the
  // difference being timed.
  void DirectFrame() {
    device->BeginScene();
    for (uint32_t n = 0; n < kRounds; ++n) {
      device->SetStreamSource(0, vertices.buffer, vertices.stride);
      device->SetVertexShader(kFvf);
      device->SetPixelShader(0);
      device->SetRenderState(gpu::RS_TEXTUREFACTOR, 0xFFFFFFFFu);
      device->SetIndices(indices.buffer, 0);
    }
    device->DrawIndexedPrimitive(gpu::PT_TRIANGLELIST, 0, 3, 0, 1);
    device->EndScene();
  }

  // The library forgets its bindings and the device is unbound before the buffers are released, so
  // neither still refers to them. The context goes before its window, and the window before video.
  // The xvfb member is destroyed after this body, so the X server outlasts all of these calls.
  ~Rig() {
    VORN::ForgetStreams();
    VORN::ForgetIndices();
    if (device) {
      device->SetStreamSource(0, nullptr, 0);
      device->SetIndices(nullptr, 0);
    }
    if (vertices.buffer) vertices.buffer->Release();
    if (indices.buffer) indices.buffer->Release();
    if (context) {
      context->UnregisterSymbols();
      delete context;
    }
    if (window) os::DestroyAppWindow(window);
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;  // made by the first benchmark, given back (with its X server) by main

// Start is tried once. If it fails, g_rig stays set with a null device, so each later call returns
// null at once and its benchmark is skipped.
Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    g_rig->Start();
  }
  return g_rig->device ? g_rig : nullptr;
}

void BM_VornCachedSetters(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  for (auto _ : state) rig->CachedFrame();
  state.counters["device_calls_per_frame"] = 0;
}

void BM_DeviceDirectSetters(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  for (auto _ : state) rig->DirectFrame();
  // Counts the setters alone, 2,000 x 5 = 10,000; the draw is left out.
  state.counters["device_calls_per_frame"] = kRounds * 5;
}

// The direct benchmark has to be registered first, because the reporter needs its time before it
// can form the ratio for the cached one.
BENCHMARK(BM_DeviceDirectSetters)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VornCachedSetters)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  // The direct time is kept in direct_ across calls, since the two benchmarks may be reported
  // separately. With 500 us direct and 100 us cached the ratio is 0.2, inside the goal of 0.5. If
  // a filter leaves out the direct benchmark, direct_ stays 0 and no row is recorded.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double seconds = run.GetAdjustedRealTime() / 1e6;  // microseconds unit
      if (run.benchmark_name().find("Direct") != std::string::npos) direct_ = seconds;
      if (run.benchmark_name().find("Cached") != std::string::npos && direct_ > 0) {
        benchsummary::Record("vorn_cached_setters_vs_device_calls", seconds / direct_, 0.5);
        std::printf("10,000 repeated setter calls: %.1f us cached, %.1f us direct, ratio %.3f\n",
                    seconds * 1e6, direct_ * 1e6, seconds / direct_);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  double direct_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return benchgl::RunThenRelease(argc, argv, &reporter, g_rig);
}
