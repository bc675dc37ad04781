/*
 * Checks view ports on a recorded 640x480 target: how rectangles are clamped, how Begin and End
 * nest, when matrices and screen info reach their globals, and which spheres count as visible.
 * Ports come from the shared target, and Begin is the step that publishes a port's state to the
 * device and the globals. The last test stands apart from the fixture: it installs its own memory
 * hooks and follows a whole context from creation to deletion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/symbols.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

using VORN::ViewPort;

class ViewPortTest : public RecordingTargetTest {
 protected:
  ViewPort* Port(float x, float y, float w, float h) {
    ViewPort* vp = target_->CreateViewPort();
    vp->SetRectangle(x, y, w, h, 0, 1);
    return vp;
  }
};

TEST_F(ViewPortTest, RectanglesClampAndKeepTheirImage) {
  // The scale is the requested width over the visible width, and the offset is the distance
  // between the two centres in halves of the visible width. For x -100 and width 740 the centres
  // are 270 and 320, so the offset is -50 / 320 = -100 / 640.
  struct Case {
    float x, y, w, h;
    uint32_t X, Y, W, H;
    float scaleX, offsetX, ratioLeft, ratioRight;
  } cases[] = {
      {0, 0, 640, 480, 0, 0, 640, 480, 1, 0, 1, 1},
      {-100, 0, 740, 480, 0, 0, 640, 480, 740.0f / 640, -100.0f / 640, 270.0f / 370, 1},
      // A right edge of exactly the target's width stays inside it.
      {0, 0, 641, 480, 0, 0, 640, 480, 641.0f / 640, 1.0f / 640, 1, 319.5f / 320.5f},
      // Off the bottom-right corner: the visible part ends left of the centre.
      {600, 400, 100, 100, 600, 400, 40, 80, 100.0f / 40, 60.0f / 40, 1, -10.0f / 50},
  };
  for (const Case& c : cases) {
    ViewPort* vp = Port(c.x, c.y, c.w, c.h);
    const gpu::Viewport& r = vp->DeviceRectangle();
    EXPECT_EQ(r.x, c.X);
    EXPECT_EQ(r.y, c.Y);
    EXPECT_EQ(r.width, c.W) << c.w;
    EXPECT_EQ(r.height, c.H);
    float sx, sy, ox, oy, ratios[4];
    vp->GetProjectionScale(&sx, &sy);
    vp->GetProjectionOffset(&ox, &oy);
    // The ratios measure from the requested centre to each visible edge, over half the requested
    // width. In the last row the centre is 650 and the visible right edge 640, which gives -10 /
    // 50.
    vp->GetRatios(ratios);
    EXPECT_FLOAT_EQ(sx, c.scaleX) << c.x << "," << c.w;
    EXPECT_FLOAT_EQ(ox, c.offsetX) << c.x << "," << c.w;
    EXPECT_FLOAT_EQ(ratios[0], c.ratioLeft) << c.x << "," << c.w;
    EXPECT_FLOAT_EQ(ratios[1], c.ratioRight) << c.x << "," << c.w;
    target_->DestroyViewPort(vp);
  }
}

TEST_F(ViewPortTest, BeginsNestAndEndingResumesTheOuterPort) {
  ViewPort* a = Port(0, 0, 640, 480);
  ViewPort* b = Port(10, 10, 100, 100);
  ViewPort* c = Port(20, 20, 50, 50);
  a->Begin();
  b->Begin();
  // Beginning an inner port suspends the outer one, which counts as begun again only when the
  // inner one ends.
  EXPECT_FALSE(a->IsBegun());
  c->Begin();
  EXPECT_EQ(target_->GetCurrentViewPort(), c);
  c->End();
  EXPECT_EQ(target_->GetCurrentViewPort(), b);
  b->End();
  EXPECT_EQ(target_->GetCurrentViewPort(), a);  // three deep, the outermost comes back
  EXPECT_TRUE(a->IsBegun());
  gpu::Viewport dv;
  // Ending must also give the device the outer rectangle back, not just change the current
  // pointer.
  device_->GetViewport(&dv);
  EXPECT_EQ(dv.width, 640u);
  a->End();
  EXPECT_EQ(target_->GetCurrentViewPort(), nullptr);
  EXPECT_FALSE(a->IsBegun());
}

TEST_F(ViewPortTest, ViewMatrixRepublishesAtOnceProjectionWaitsForBegin) {
  ViewPort* vp = Port(0, 0, 640, 480);
  vp->SetPerspective(90, 4.0f / 3, 1, 100);
  vp->Begin();
  const float m22 = ViewPort::gpProjectionMatrix.m[2][2];
  // The depth term is far / (near - far), here with near 1 and far 100.
  EXPECT_FLOAT_EQ(m22, 100.0f / (1 - 100));
  VORN::Matrix44 view;
  view.MakeTranslation(0, 0, -5);
  vp->SetViewMatrix(view);
  EXPECT_FLOAT_EQ(ViewPort::gpViewMatrix.m[3][2], -5);
  // The view moves z by -5 and the projection takes w from -z, so this element is -5 x -1 = 5.
  EXPECT_FLOAT_EQ(ViewPort::gpViewProjectionMatrix.m[3][3], 5);  // view x projection
  vp->SetPerspective(60, 4.0f / 3, 2, 50);
  // The projection set inside Begin and End is kept in the port, while the global still holds the
  // old one until the next Begin.
  EXPECT_FLOAT_EQ(ViewPort::gpProjectionMatrix.m[2][2], m22);
  vp->End();
  vp->Begin();
  EXPECT_FLOAT_EQ(ViewPort::gpProjectionMatrix.m[2][2], 50.0f / (2 - 50));
  vp->End();

  // The matrices are in the pool under their names.
  int found = 0;
  EXPECT_EQ(VORN::gSymbolPool.FindSymbol("VORN::ViewPort::gpViewMatrix", &found), &ViewPort::gpViewMatrix);
  EXPECT_EQ(found, 1);
  // The pool matches names exactly, so the '&' belongs to this name while the matrix above is
  // registered without one.
  EXPECT_EQ(VORN::gSymbolPool.FindSymbol("&VORN::RenderMethodConstants::gScreenInfo", &found),
            VORN::RenderMethodConstants::gScreenInfo);
}

TEST_F(ViewPortTest, ScreenInfoIsRewrittenOnlyOnASizeChange) {
  ViewPort* full = Port(0, 0, 640, 480);
  ViewPort* small = Port(0, 0, 320, 240);
  full->Begin();
  full->End();
  float* info = VORN::RenderMethodConstants::gScreenInfo;
  // The four values are minus half the width, minus half the height, 2 / width and -2 / height.
  EXPECT_FLOAT_EQ(info[0], -320);
  EXPECT_FLOAT_EQ(info[3], -2.0f / 480);
  // A marker that a rewrite would replace with 2 / 640.
  info[2] = 99;  // stays while the size is the same
  full->Begin();
  full->End();
  EXPECT_EQ(info[2], 99);
  small->Begin();
  small->End();
  EXPECT_FLOAT_EQ(info[1], -120);
  EXPECT_FLOAT_EQ(info[2], 2.0f / 320);
}

TEST_F(ViewPortTest, SpheresAgainstTheSixPlanes) {
  ViewPort* vp = Port(0, 0, 480, 480);
  vp->SetPerspective(90, 1, 1, 100);  // side planes at 45 degrees
  vp->Begin();
  // At depth 10 a side plane lies 10 from the axis; a centre 2 beyond it is
  // 2 x cos 45 = 1.414 from the plane.
  struct Case {
    float x, y, z, r;
    bool visible;
  } cases[] = {
      {12, 0, -10, 1.3f, false},  {12, 0, -10, 1.5f, true},  {-12, 0, -10, 1.3f, false},
      {-12, 0, -10, 1.5f, true},  {0, 12, -10, 1.3f, false}, {0, 12, -10, 1.5f, true},
      {0, -12, -10, 1.3f, false}, {0, -12, -10, 1.5f, true}, {0, 0, -0.5f, 0.4f, false},
      {0, 0, -0.5f, 0.6f, true},  {0, 0, -102, 1.5f, false}, {0, 0, -102, 2.5f, true},
      {0, 0, -50, 0.1f, true},
  };
  // Most rows come in pairs, with a radius just below and just above the centre's distance from a
  // plane. At z -0.5 the near plane is 0.5 away, so 0.4 is hidden and 0.6 visible; at z -102 the
  // far plane is 2 away.
  for (const Case& c : cases) {
    const float centre[3] = {c.x, c.y, c.z};
    EXPECT_EQ(vp->SphereVisibility(centre, c.r), c.visible)
        << c.x << "," << c.y << "," << c.z << " r " << c.r;
  }
  vp->End();

  // Orthographic: near and far only.
  ViewPort* ortho = Port(0, 0, 640, 480);
  ortho->SetOrthographic(1, 100);
  ortho->Begin();
  // The first point is far outside the 640 wide port but between near and far, so it is visible.
  // The second is 6 units from the near plane at z -1, too far for a radius of 1.
  const float aside[3] = {5000, 0, -10}, behind[3] = {0, 0, 5};
  EXPECT_TRUE(ortho->SphereVisibility(aside, 1));
  EXPECT_FALSE(ortho->SphereVisibility(behind, 1));
  ortho->End();
  VORN::ViewPortHandle handle(ortho);
  EXPECT_EQ(handle.GetFar(), 100);
  EXPECT_EQ(handle.GetFov(), 0);
}

TEST_F(ViewPortTest, BeginFrameZeroesTheStatisticsAndTargetsAreTracked) {
  // Made non-zero first, so that the 0 below must come from BeginFrame.
  VORN::gDrawStatistics.drawCalls = 5;
  EXPECT_EQ(target_->BeginFrame(), 0);
  EXPECT_EQ(VORN::GetDrawCalls(), 0u);
  EXPECT_EQ(VORN::GetCurrentRenderTarget(), target_);
  VORN::RenderTarget* second = context_->CreateRenderTarget();
  // The newest target becomes the current one, and destroying it brings the earlier one back.
  EXPECT_EQ(VORN::GetCurrentRenderTarget(), second);
  context_->DestroyRenderTarget(second);
  EXPECT_EQ(VORN::GetCurrentRenderTarget(), target_);
  EXPECT_STREQ(target_->GetWindowName(), "VORN PC");
  ASSERT_NE(VORN::GetDeviceCaps(), nullptr);
}

}  // namespace

namespace {

// Points to a map local to the test, so the hooks may run only while that test has it set.
std::map<void*, uint32_t>* g_blocks = nullptr;
int g_wrongSizes = 0;
void* Allocate(uint32_t size, const char*) {
  void* p = std::malloc(size);
  (*g_blocks)[p] = size;
  return p;
}
void Release(void* p, uint32_t size) {
  auto it = g_blocks->find(p);
  // Counts both a pointer the hook never gave out and one returned with another size.
  if (it == g_blocks->end() || it->second != size) ++g_wrongSizes;
  if (it != g_blocks->end()) g_blocks->erase(it);
  std::free(p);
}

TEST(VornContextTest, EveryObjectGoesBackToTheHookWithItsSize) {
  std::map<void*, uint32_t> blocks;
  g_blocks = &blocks;
  g_wrongSizes = 0;
  // Installed before the context exists, since a block allocated earlier would be unknown to the
  // map when it is freed.
  VORN::SetAllocFunction(Allocate);
  VORN::SetFreeFunction(Release);
  ASSERT_TRUE(os::InitVideo("dummy"));
  gpu::AdapterFacts facts = gpu::DefaultFacts();
  VORN::UseRecordingAdapter(&facts);
  auto* context = new VORN::Context;
  EXPECT_TRUE(context->Init());
  VORN::RenderTarget* target = context->CreateRenderTarget();
  target->SetSize(64, 48);
  target->GetDevice().SetDisplayMode(1);
  EXPECT_EQ(target->Open(), 1);
  // This port is left for the context to clean up, while the next one is destroyed by hand, so
  // both ways of freeing are covered.
  target->CreateViewPort()->SetRectangle(0, 0, 64, 48, 0, 1);
  target->DestroyViewPort(target->CreateViewPort());
  EXPECT_FALSE(blocks.empty());
  context->UnregisterSymbols();
  // The current target is already cleared here, before the context and its target are deleted.
  EXPECT_EQ(VORN::GetCurrentRenderTarget(), nullptr);
  delete context;
  EXPECT_TRUE(blocks.empty());
  EXPECT_EQ(g_wrongSizes, 0);
  VORN::UseRecordingAdapter(nullptr);
  // The hooks go before the map pointer is cleared, because both of them dereference it.
  VORN::SetAllocFunction(nullptr);
  VORN::SetFreeFunction(nullptr);
  g_blocks = nullptr;
}

}  // namespace
