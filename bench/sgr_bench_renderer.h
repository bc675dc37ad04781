// The scene renderer started at 640x480 on the GL device, on a virtual
// display of its own (llvmpipe under Xvfb), for the renderer's benchmarks:
// the display, the game heap and the renderer's pools, then the renderer;
// stopped in reverse. A benchmark's own resources go first, in its rig's
// destructor.
#pragma once

#include <string>

#include "os/testing/xvfb.h"
#include "os/window.h"
#include "platform/window.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/memory.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

namespace benchgl {

struct SgrRenderer {
  ostest::XvfbDisplay xvfb;
  std::string error;
  bool up = false;

  // `beforeMode` (when given) runs with the heap and pools up, before the
  // video mode is set: a bench's own set-up such as the card check. On
  // failure `error` says which step failed.
  bool Start(void (*beforeMode)() = nullptr) {
    if (!xvfb.Start(&error)) return false;
    os::ShutdownVideo();
    if (!os::InitVideo("x11")) return error = "no display opens", false;
    if (!VORN::UseGameHeap(96u << 20) || !SGR_createPools()) return error = "no game heap", false;
    if (beforeMode) beforeMode();
    SGR_setWindowed(1);
    SGR_setVideoMode(640, 480, 32, 32, 24, 1);
    SGR_init();
    if (!SGR_isInitialized() || !SGR_state().target->GetGpuDevice()) return error = "the renderer did not start", false;
    return up = true;
  }
  void Stop() {
    if (up) SGR_shutdown();
    up = false;
    WINDOW_resetstate();
    os::ShutdownVideo();
  }
};

}  // namespace benchgl
