// A GL test suite with a graphics library context: the suite's display (a
// virtual X server, started once) and, for each test, a fresh context on the
// real device. Each test skips with the display's reason when none opens.
// The suite type is the template argument, so every suite has its own display.
#pragma once

#include <gtest/gtest.h>

#include "os/testing/gl_display.h"
#include "platform/window.h"
#include "vorn/gfx/context.h"

namespace VORN::testing {

template <class Suite>
class GlContextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_.Start(); }
  static void TearDownTestSuite() { display_.Stop(); }
  void SetUp() override {
    if (!display_.reason().empty()) GTEST_SKIP() << display_.reason();
    VORN::UseRecordingAdapter(nullptr);
    context_ = new VORN::Context;
    ASSERT_TRUE(context_->Init());
  }
  void TearDown() override {
    if (context_) {
      context_->UnregisterSymbols();
      delete context_;
      context_ = nullptr;
    }
    os::FlushWindowMessages();
    WINDOW_resetstate();
  }

  // A render target of `width` x `height` with a 24-bit depth buffer, opened
  // windowed, and, when `port` is given, a view port over the whole of it.
  // Null, with the test failed, when the target does not open.
  VORN::RenderTarget* OpenTarget(int width, int height, VORN::ViewPort** port = nullptr) {
    VORN::RenderTarget* t = context_->CreateRenderTarget();
    t->SetSize(width, height);
    t->SetDepthBits(24);
    t->GetDevice().SetDisplayMode(1);
    if (t->Open() != 1) {
      ADD_FAILURE() << "the " << width << " x " << height << " render target did not open";
      return nullptr;
    }
    if (port) {
      *port = t->CreateViewPort();
      (*port)->SetRectangle(0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1);
    }
    return t;
  }

  static inline ostest::GlDisplaySuite display_;
  VORN::Context* context_ = nullptr;
};

}  // namespace VORN::testing
