// The scene renderer started on the recording device: a library context on
// a recording adapter with the test's facts, windowed in the library's own
// window (SDL's dummy video), the game heap under the library's objects.
#pragma once

#include <gtest/gtest.h>

#include "os/gpu/recording.h"
#include "os/window.h"
#include "render/sgr/debug.h"
#include "render/sgr/display.h"
#include "render/sgr/frame.h"
#include "render/sgr/quirks.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"

class RecordingRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(os::InitVideo("dummy"));
    ASSERT_TRUE(VORN::UseGameHeap(64u << 20));
    Start(gpu::DefaultFacts());
  }
  void TearDown() override { Stop(); }

  // Starts the renderer afresh on a recording adapter with `facts`; the
  // card flags and the renderer's state from their start values, then
  // `prepare` (settings made before SGR_init).
  void Start(const gpu::AdapterFacts& facts, void (*prepare)() = nullptr) {
    Stop();
    facts_ = facts;
    VORN::UseRecordingAdapter(&facts_);
    SGR_state() = SGRState{};
    SGR_resetCardFlags();
    SGR_resetDebugState();
    SGR_setWindowed(1);
    if (prepare) prepare();
    SGR_init();
    ASSERT_TRUE(SGR_isInitialized());
    rec_ = gpu::RecordingDevice::From(SGR_state().target->GetGpuDevice());
    ASSERT_NE(rec_, nullptr);
  }
  void Stop() {
    if (SGR_isInitialized()) SGR_shutdown();
    VORN::UseRecordingAdapter(nullptr);
    rec_ = nullptr;
  }
  uint32_t Count(gpu::Call kind) const { return rec_->Count(kind); }
  VORN::ViewPort* Port(int i) const { return SGR_state().viewPorts[i]; }

  gpu::AdapterFacts facts_;
  gpu::RecordingDevice* rec_ = nullptr;
};
