// A 640x480 GL device of the device layer in a window on a virtual display
// of its own (llvmpipe under Xvfb), for the drawing benchmarks. Everything
// it opened is released in reverse order; a benchmark's own resources go
// first, in its destructor.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "os/gpu/device.h"
#include "os/testing/xvfb.h"
#include "os/window.h"

namespace benchgl {

struct Device {
  ostest::XvfbDisplay xvfb;
  os::WindowHandle window = nullptr;
  gpu::Adapter* adapter = nullptr;
  gpu::Device* device = nullptr;
  std::string error;

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // The display, the window and a windowed D24S8 device; on failure
  // `error` says which step failed.
  bool Open(const char* title) {
    if (!xvfb.Start(&error)) return false;
    os::ShutdownVideo();
    if (!os::InitVideo("x11")) return error = "no display opens", false;
    window = os::CreateAppWindow(title, 0, 0, 640, 480, os::WINDOW_OPENGL, os::DefaultWindowProc);
    adapter = window ? gpu::Adapter::Create(gpu::SDK_VERSION) : nullptr;
    gpu::PresentParameters pp{640, 480, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, window, 1, 1,
                              gpu::FMT_D24S8, 0, 0, 0};
    if (!adapter || adapter->CreateDevice(0, 1, window, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp, &device) != gpu::OK)
      return error = "no GL device", false;
    return true;
  }

  ~Device() {
    if (device) device->Release();
    if (adapter) adapter->Release();
    if (window) os::DestroyAppWindow(window);
    os::ShutdownVideo();
  }
};

// A library scene on its own display: opened and started by the first
// benchmark that asks (Get), given back with its X server by RunThenRelease.
// Get gives null when the display or the scene cannot start.
template <class Scene>
struct SceneRig {
  Device gl;
  Scene* scene = nullptr;
  ~SceneRig() { delete scene; }

  static SceneRig* Get(SceneRig*& rig, const char* title) {
    if (!rig) {
      rig = new SceneRig;
      if (rig->gl.Open(title)) {
        rig->scene = new Scene;
        if (!rig->scene->Start(rig->gl.device)) {
          delete rig->scene;
          rig->scene = nullptr;
        }
      }
    }
    return rig->scene ? rig : nullptr;
  }
};

// A drawing benchmark program's main: its rows through its own reporter,
// then its rig (and with it the X server) given back before the program ends.
template <class Rig>
int RunThenRelease(int argc, char** argv, benchmark::BenchmarkReporter* reporter, Rig*& rig) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(reporter);
  benchmark::Shutdown();
  delete rig;
  rig = nullptr;
  return 0;
}

}  // namespace benchgl
