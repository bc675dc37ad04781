// The "buffers" scene on a virtual X server: the plain technique is the one
// the GL device runs, the meshes cover the grid, and a frame drawn again
// after a device loss (buffers released, made again, refilled) reads back
// identical to the one before.
#include "vorn/gfx/buffers.h"

#include <gtest/gtest.h>

#include "os/gpu/readback.h"
#include "tools/vorndemo/buffers_scene.h"
#include "vorn/gfx/context.h"
#include "vorn/testing/gl_context_test.h"

namespace {

class BuffersSceneTest : public VORN::testing::GlContextTest<BuffersSceneTest> {
 protected:
  gpu::Picture Frame(VORN::RenderTarget* t, vorndemo::BuffersScene* scene, uint32_t frame) {
    EXPECT_TRUE(scene->Draw(frame));
    gpu::Picture p;
    EXPECT_EQ(gpu::ReadBackBuffer(t->GetGpuDevice(), &p), gpu::OK);
    t->Present();
    return p;
  }

};

int g_restores = 0;

TEST_F(BuffersSceneTest, AFrameReadsBackTheSameAfterTheDeviceWasLost) {
  VORN::RenderTarget* t = OpenTarget(320, 240);
  ASSERT_NE(t, nullptr);
  vorndemo::BuffersScene scene;
  ASSERT_TRUE(scene.Create(t));
  EXPECT_EQ(scene.Technique(), 2);  // no shaders, no bump maps on this device

  const gpu::Picture before = Frame(t, &scene, 29);
  uint32_t covered = 0;
  for (uint32_t y = 0; y < before.height; ++y) {
    for (uint32_t x = 0; x < before.width; ++x) covered += before.Argb(x, y) != vorndemo::kBuffersBackground;
  }
  // 100 meshes of about 0.8 x 24 pixels square on 320 x 240.
  EXPECT_GT(covered, 100u * 200u);
  EXPECT_LT(covered, 320u * 240u / 2);
  EXPECT_EQ(scene.Draws(), 100u);
  const gpu::Picture next = Frame(t, &scene, 30);
  EXPECT_FALSE(next.bytes == before.bytes);  // the meshes move

  g_restores = 0;
  t->GetDevice().SetRestoredCallback([] { ++g_restores; });
  t->GetGpuDevice()->SimulateLoss(2);
  t->Present();
  ASSERT_EQ(g_restores, 1);
  EXPECT_EQ(VORN::BufferManager::LiveVertexBuffers(), 1u);
  const gpu::Picture after = Frame(t, &scene, 29);
  ASSERT_EQ(after.bytes.size(), before.bytes.size());
  EXPECT_TRUE(after.bytes == before.bytes);
}

}  // namespace
