// The display layer on the GL device under a virtual X server (Mesa's
// software rasteriser in CI): the real capability retrieval, frames read
// back, and a picture that survives device loss.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/gpu/readback.h"
#include "platform/window.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/display.h"
#include "vorn/testing/gl_context_test.h"

// SDL's X11 video keeps a D-Bus connection that only SDL_Quit gives back.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Each test opens its own windowed target on the fixture's context and draws through Frame, which
// returns the finished picture for comparison.
class DisplayGlTest : public VORN::testing::GlContextTest<DisplayGlTest> {
 protected:
  VORN::RenderTarget* OpenWindowed() {
    VORN::RenderTarget* t = context_->CreateRenderTarget();
    t->SetSize(640, 480);
    // 24 depth bits with the 8 stencil bits below lead to the D24S8 format that a later test
    // expects.
    t->SetDepthBits(24);
    t->GetDevice().SetStencilBits(8);
    t->GetDevice().SetDisplayMode(1);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(t->Open(), 1);
    return t;
  }
  // A frame of the library: clear, a screen quad when asked, read back.
  gpu::Picture Frame(VORN::RenderTarget* t, VORN::ViewPort* vp, bool quad) {
    t->BeginFrame();
    vp->Begin();
    vp->Clear(1 | 2);
    if (quad) {
      gpu::Device* d = t->GetGpuDevice();
      // The members must follow the vertex format set below: a position with rhw, then the colour,
      // 20 bytes in all. With rhw the positions are already in pixels, so no transform moves the
      // quad.
      struct V {
        float x, y, z, rhw;
        uint32_t colour;
      } v[4] = {{100, 80, 0.5f, 1, 0xFFE08020u},
                {400, 80, 0.5f, 1, 0xFF20A0E0u},
                {100, 360, 0.5f, 1, 0xFF40E040u},
                {400, 360, 0.5f, 1, 0xFFFFFFFFu}};
      // Set on every call, so the quad does not depend on the states an earlier frame or a device
      // reset left behind.
      d->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
      d->SetRenderState(gpu::RS_ALPHABLENDENABLE, 0);
      d->SetVertexShader(gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE);
      EXPECT_EQ(d->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(V)), gpu::OK);
    }
    vp->End();
    gpu::Picture p;
    // Read before Present, after which the back buffer's contents can no longer be counted on.
    EXPECT_EQ(gpu::ReadBackBuffer(t->GetGpuDevice(), &p), gpu::OK);
    t->Present();
    return p;
  }

};

TEST_F(DisplayGlTest, InitRetrievesTheCapabilitiesOfTheGlDevice) {
  const VORN::CapabilityRecord* r = VORN::GetDeviceCaps();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valid, 1u);
  EXPECT_NE(r->description[0], '\0');
  EXPECT_EQ(r->textureFormats[1], gpu::FMT_A8R8G8B8);
  EXPECT_EQ(r->textureFormats[24], gpu::FMT_DXT1);
  EXPECT_GT(r->modeCount, 0u);
  EXPECT_EQ(VORN::GetAdapter()->GetBackend(), gpu::Backend::kGl);
  EXPECT_EQ(VORN::GetMainWindow(), nullptr);  // the hidden window is gone
  // The retrieval's window is looked up by its title as well, since a null main window alone would
  // not show that it was destroyed.
  EXPECT_EQ(os::FindAppWindowByTitle("VORN PC Caps Retrieval"), nullptr);
}

TEST_F(DisplayGlTest, WindowedTargetPresentsThreeOpaqueBlackFrames) {
  VORN::RenderTarget* t = OpenWindowed();
  ASSERT_NE(t->GetGpuDevice(), nullptr);
  EXPECT_EQ(t->GetDepthStencilFormat(), gpu::FMT_D24S8);
  VORN::ViewPort* vp = t->CreateViewPort();
  vp->SetRectangle(0, 0, 640, 480, 0, 1);
  vp->SetClearColour(0xFF000000u);
  for (int frame = 0; frame < 3; ++frame) {
    gpu::Picture p = Frame(t, vp, false);
    ASSERT_EQ(p.width, 640u);
    uint32_t other = 0;
    // Every seventh pixel in both directions is enough for a plain frame: 92 by 69 samples at 640
    // by 480. The whole word is compared, so the alpha must be 0xFF too.
    for (uint32_t y = 0; y < p.height; y += 7) {
      for (uint32_t x = 0; x < p.width; x += 7) other += p.Argb(x, y) != 0xFF000000u;
    }
    EXPECT_EQ(other, 0u) << "frame " << frame;
  }
  // One count for each presented frame; the retrieval and the opening of the target have added
  // none.
  EXPECT_EQ(VORN::GetFrameCounter(), 3u);
}

// Outside the test so that the callback, a lambda that captures nothing, can reach it.
int g_restores = 0;

TEST_F(DisplayGlTest, APictureIsTheSameAfterTheDeviceWasLost) {
  VORN::RenderTarget* t = OpenWindowed();
  VORN::ViewPort* vp = t->CreateViewPort();
  vp->SetRectangle(0, 0, 640, 480, 0, 1);
  vp->SetClearColour(0xFF203040u);
  const gpu::Picture before = Frame(t, vp, true);
  // The centre of the quad, (100 + 400) / 2 and (80 + 360) / 2. It shows that the quad was drawn,
  // so the comparison below is not between two empty frames.
  EXPECT_EQ(before.Argb(250, 220) != 0xFF203040u, true);
  g_restores = 0;
  t->GetDevice().SetRestoredCallback([] { ++g_restores; });
  t->GetGpuDevice()->SimulateLoss(2);
  // The loss is noticed and repaired within this call, so the callback has run once by the time it
  // returns.
  t->Present();
  EXPECT_EQ(g_restores, 1);
  const gpu::Picture after = Frame(t, vp, true);
  ASSERT_EQ(after.bytes.size(), before.bytes.size());
  // EXPECT_TRUE on the comparison keeps a failure from printing both pictures byte by byte.
  EXPECT_TRUE(after.bytes == before.bytes);
}

// Vertex fog through the library's own projection, whose cameras look down
// -z: a black quad 15 units in front of the eye in white linear fog from 10
// to 20 is half grey, and one nearer than the start stays black.
TEST_F(DisplayGlTest, VertexFogThroughTheLibrarysProjectionGrowsWithDistance) {
  VORN::RenderTarget* t = OpenWindowed();
  VORN::ViewPort* vp = t->CreateViewPort();
  vp->SetRectangle(0, 0, 640, 480, 0, 1);
  vp->SetClearColour(0xFF000000u);
  vp->SetPerspective(90.0f, 4.0f / 3.0f, 1.0f, 100.0f);
  gpu::Device* d = t->GetGpuDevice();
  // Render states are 32-bit words, so a float is passed as its bit pattern; converting the value
  // would turn 10.0f into the integer 10.
  auto bits = [](float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
  };
  struct Case {
    float depth;
    int want;  // grey level at the centre
  };
  // Linear fog leaves (20 - depth) / (20 - 10) of the quad's own colour. At 15 that is 0.5, so
  // black becomes grey 128; at 5 it is limited to 1 and stays black; at 30 it is limited to 0 and
  // turns fully white.
  for (const Case& c : {Case{15.0f, 128}, Case{5.0f, 0}, Case{30.0f, 255}}) {
    t->BeginFrame();
    vp->Begin();
    vp->Clear(1 | 2);
    gpu::Matrix identity{}, projection{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    std::memcpy(projection.m, vp->Projection().m, sizeof projection.m);
    d->SetTransform(gpu::TS_WORLD, &identity);
    d->SetTransform(gpu::TS_VIEW, &identity);
    d->SetTransform(gpu::TS_PROJECTION, &projection);
    d->SetRenderState(gpu::RS_LIGHTING, 0);
    d->SetRenderState(gpu::RS_CULLMODE, gpu::CULL_NONE);
    d->SetRenderState(gpu::RS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gpu::RS_FOGENABLE, 1);
    d->SetRenderState(gpu::RS_FOGCOLOR, 0xFFFFFFFFu);
    // Table fog is off, so the vertex mode set next decides the result.
    d->SetRenderState(gpu::RS_FOGTABLEMODE, 0);
    d->SetRenderState(gpu::RS_FOGVERTEXMODE, 3);
    d->SetRenderState(gpu::RS_FOGSTART, bits(10.0f));
    d->SetRenderState(gpu::RS_FOGEND, bits(20.0f));
    // The quad grows with its distance, so it covers the same part of the picture each time: depth
    // 15 gives h = 7.5 and z = -15. All corners share one z and therefore one fog value.
    const float h = c.depth / 2, z = -c.depth;
    struct V {
      float x, y, z;
      uint32_t colour;
    } v[4] = {{-h, h, z, 0xFF000000u}, {h, h, z, 0xFF000000u}, {-h, -h, z, 0xFF000000u}, {h, -h, z, 0xFF000000u}};
    d->SetVertexShader(gpu::FVF_XYZ | gpu::FVF_DIFFUSE);
    EXPECT_EQ(d->DrawPrimitiveUP(gpu::PT_TRIANGLESTRIP, 2, v, sizeof(V)), gpu::OK);
    d->SetRenderState(gpu::RS_FOGENABLE, 0);
    vp->End();
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(d, &p), gpu::OK);
    t->Present();
    const uint32_t centre = p.Argb(320, 240);
    // Black mixed with white is grey, so the lowest channel alone gives the level; the margin of 3
    // allows for rounding.
    EXPECT_NEAR(static_cast<int>(centre & 0xFF), c.want, 3) << "depth " << c.depth << " " << std::hex << centre;
  }
}

}  // namespace
