// The GL back end's test fixture: a 320x240 device (X8R8G8B8 with D24S8)
// in a window on a virtual X server (Mesa's software rasteriser in CI),
// with lighting and culling off; a test skips when no display opens.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/gpu/readback.h"
#include "os/testing/gl_display.h"
#include "os/window.h"

namespace gputest {

// Gives GL tests a real device to draw on and read back. SetUp builds the window, the adapter and
// the device in that order, and TearDown gives them back in reverse, while the display is shared
// by the whole suite. A test calls Begin, draws with Quad or its own vertices, then takes the
// picture from End, which closes the scene before it reads. The vertex structs must match their
// format codes byte for byte, since draws take them as raw memory.
struct RhwVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
// 0x100 asks for one texture coordinate set, so a vertex is 16 + 4 + 8 = 28 bytes, the size of
// RhwVertex.
constexpr uint32_t kRhwFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE | 0x100;  // 0x144

struct XyzVertex {
  float x, y, z;
  uint32_t colour;
};
constexpr uint32_t kXyzFvf = gpu::FVF_XYZ | gpu::FVF_DIFFUSE;  // 0x42

class GpuGlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_.Start(); }
  static void TearDownTestSuite() { display_.Stop(); }
  // A skip or a failed assertion leaves the later pointers null, and TearDown still runs, hence
  // its null checks.
  void SetUp() override {
    if (!display_.reason().empty()) GTEST_SKIP() << display_.reason();
    window_ = os::CreateAppWindow("gpu test", 0, 0, 320, 240, os::WINDOW_OPENGL, os::DefaultWindowProc);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    adapter_ = gpu::Adapter::Create(gpu::SDK_VERSION);
    ASSERT_NE(adapter_, nullptr);
    pp_ = gpu::PresentParameters{320, 240, gpu::FMT_X8R8G8B8, 1, 0, gpu::SWAPEFFECT_DISCARD, window_, 1, 1,
                                 gpu::FMT_D24S8, 0, 0, 0};
    ASSERT_EQ(adapter_->CreateDevice(0, gpu::DEVTYPE_HAL, window_, gpu::CREATE_MIXED_VERTEXPROCESSING, &pp_, &device_),
              gpu::OK);
    device_->SetRenderState(gpu::RS_LIGHTING, 0);
    device_->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
  }
  void TearDown() override {
    if (device_) device_->Release();
    if (adapter_) adapter_->Release();
    if (window_) os::DestroyAppWindow(window_);
  }

  void Begin(uint32_t colour = 0xFF000000) {
    ASSERT_EQ(device_->Clear(0, nullptr, gpu::CLEAR_TARGET | gpu::CLEAR_ZBUFFER, colour, 1.0f, 0), gpu::OK);
    ASSERT_EQ(device_->BeginScene(), gpu::OK);
  }
  gpu::Picture End() {
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, so they only compile in
    // void functions.
    EXPECT_EQ(device_->EndScene(), gpu::OK);
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(device_, &p), gpu::OK);
    return p;
  }
  // A screen-space quad from (x0, y0) to (x1, y1), texture 0..1 across it.
  void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
    RhwVertex v[4] = {{x0, y0, z, 1, colour, 0, 0}, {x1, y0, z, 1, colour, 1, 0},
                      {x0, y1, z, 1, colour, 0, 1}, {x1, y1, z, 1, colour, 1, 1}};
    ASSERT_EQ(device_->SetVertexShader(kRhwFvf), gpu::OK);
    ASSERT_EQ(device_->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), gpu::OK);
  }
  gpu::Texture* MakeTexture(uint32_t size, uint32_t format, uint32_t pool, const std::vector<uint8_t>& bytes) {
    gpu::Texture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(size, size, 1, 0, format, pool, &t), gpu::OK);
    gpu::Surface* level = nullptr;
    t->GetSurfaceLevel(0, &level);
    // DXT1 packs 4x4 texels in a block, so a size of 8 has (8 + 3) / 4 = 2 rows of data; 32 bytes
    // then give a pitch of 16.
    uint32_t rows = format == gpu::FMT_DXT1 ? (size + 3) / 4 : size;
    EXPECT_EQ(gpu::LoadSurfaceFromMemory(level, bytes.data(), bytes.size(), format,
                                         static_cast<uint32_t>(bytes.size() / rows), nullptr),
              gpu::OK);
    level->Release();
    return t;
  }

  static inline ostest::GlDisplaySuite display_;
  os::WindowHandle window_ = nullptr;
  gpu::Adapter* adapter_ = nullptr;
  gpu::Device* device_ = nullptr;
  gpu::PresentParameters pp_{};
};


}  // namespace gputest
