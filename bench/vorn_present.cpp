// The graphics library's display layer on the GL back end (llvmpipe under
// Xvfb in CI): a 640x480 frame of begin, clear and present through the
// library's target against the device layer's own clear and present on the
// same device, in the same run; and the cost of one capability retrieval
// (a throw-away device in a hidden window).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/gl_bench_device.h"
#include "bench/summary.h"
#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/window.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"

namespace {

// Three benchmarks share one display, opened by whichever runs first and kept in g_rig, so the
// library's frame and the bare device's frame are timed on the same device. Each asks TheRig for
// it and skips with an error if the display could not be opened. The reporter keeps the device
// frame's time and divides the library frame's by it, so the device benchmark has to report before
// the library one.
struct Rig {
  ostest::XvfbDisplay xvfb;
  VORN::Context* context = nullptr;
  VORN::RenderTarget* target = nullptr;
  VORN::ViewPort* viewPort = nullptr;
  gpu::Device* device = nullptr;
  std::string error;

  bool Start() {
    if (!xvfb.Start(&error)) return false;
    os::ShutdownVideo();
    // The comma operator stores the message and still returns false; TheRig prints it.
    if (!os::InitVideo("x11")) return error = "no display opens", false;
    context = new VORN::Context;
    if (!context->Init()) return error = "no capability record", false;
    target = context->CreateRenderTarget();
    target->SetSize(640, 480);
    target->SetDepthBits(24);
    target->GetDevice().SetStencilBits(8);
    target->GetDevice().SetDisplayMode(1);
    if (!target->Open()) return error = "the display did not open", false;
    viewPort = target->CreateViewPort();
    viewPort->SetRectangle(0, 0, 640, 480, 0, 1);
    viewPort->SetClearColour(0xFF204060u);
    // Set last, so a non-null device means that every step before it succeeded; TheRig relies on
    // this.
    device = target->GetGpuDevice();
    return true;
  }

  void LibraryFrame() {
    target->BeginFrame();
    viewPort->Begin();
    viewPort->Clear(1 | 2);
    viewPort->End();
    target->Present();
  }

  // Clears to the same colour as the view port's, around an empty scene, so that the two frames
  // differ in the library's own work.
  void DeviceFrame() {
    device->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, 0xFF204060u, 1.0f, 0);
    device->BeginScene();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // Also runs after a Start that failed early, hence the null check. The X server is a member, so
  // it is destroyed after this body, once the context and the video layer are gone.
  ~Rig() {
    if (context) {
      context->UnregisterSymbols();
      delete context;
    }
    WINDOW_resetstate();
    os::ShutdownVideo();
  }
};

Rig* g_rig = nullptr;  // made by the first benchmark, given back (with its X server) by main

// A rig that failed to start is kept and not tried again: the error is printed once and later
// callers get null.
Rig* TheRig() {
  if (!g_rig) {
    g_rig = new Rig;
    if (!g_rig->Start()) std::fprintf(stderr, "vorn_present: %s\n", g_rig->error.c_str());
  }
  return g_rig->device ? g_rig : nullptr;
}

void BM_DeviceClearPresent(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  for (auto _ : state) rig->DeviceFrame();
}

void BM_LibraryClearPresent(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  for (auto _ : state) rig->LibraryFrame();
}

void BM_RetrieveCaps(benchmark::State& state) {
  Rig* rig = TheRig();
  if (!rig) return state.SkipWithError("no GL display");
  for (auto _ : state) {
    if (!VORN::RetrieveCaps(false)) return state.SkipWithError("the retrieval failed");
  }
}

// Registration order is run order, which puts the device's time ahead of the library's.
BENCHMARK(BM_DeviceClearPresent)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LibraryClearPresent)->Iterations(300)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RetrieveCaps)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (name.find("Device") != std::string::npos) direct_ = run.GetAdjustedRealTime();
      // With the device benchmark filtered out, direct_ stays 0 and no ratio is recorded. For
      // example, 220 us over 200 us gives 1.1.
      if (name.find("Library") != std::string::npos && direct_ > 0) {
        const double library = run.GetAdjustedRealTime();
        benchsummary::Record("vorn_clear_present_vs_device", library / direct_, 1.2);
        std::printf("640x480 clear and present: %.1f us through the library, %.1f us on the device, ratio %.3f\n",
                    library, direct_, library / direct_);
      }
      // Times arrive in the unit each benchmark was registered with, milliseconds here and
      // microseconds above, so the printed labels depend on those registrations.
      if (name.find("RetrieveCaps") != std::string::npos) {
        std::printf("capability retrieval: %.1f ms\n", run.GetAdjustedRealTime());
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
