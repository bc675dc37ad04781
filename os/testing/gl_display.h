// A GL test suite's display: a virtual X server (Mesa's software rasteriser
// in CI) with SDL's video started on it, once for the suite. When no display
// opens the reason is kept, and each test skips with it.
#pragma once

#include <SDL.h>

#include <string>

#include "os/testing/xvfb.h"
#include "os/window.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define KIVO_GL_DISPLAY_LEAKCHECK 1
#endif
#endif

namespace ostest {

class GlDisplaySuite {
 public:
  void Start() {
#ifdef KIVO_GL_DISPLAY_LEAKCHECK
    // Mesa's driver keeps blocks of its own past the context and is unloaded
    // before the leak check can name it; the device's own objects are
    // leak-checked by the recording tests, which share all but the GL calls.
    __lsan_disable();
#endif
    reason_.clear();
    xvfb_ = new XvfbDisplay;
    if (!xvfb_->Start(&reason_)) return;
    os::ShutdownVideo();
    if (!os::InitVideo("x11")) reason_ = std::string("no display opens: ") + SDL_GetError();
  }
  void Stop() {
    os::ShutdownVideo();
    delete xvfb_;
    xvfb_ = nullptr;
#ifdef KIVO_GL_DISPLAY_LEAKCHECK
    __lsan_enable();
#endif
  }
  // Empty when the display is up.
  const std::string& reason() const { return reason_; }

 private:
  XvfbDisplay* xvfb_ = nullptr;
  std::string reason_;
};

}  // namespace ostest
