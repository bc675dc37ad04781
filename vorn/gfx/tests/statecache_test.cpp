/*
 * Runs the state-caching wrappers against a device that logs its calls, comparing what a wrapper
 * returns, what the statistics say and which calls reached the device. The fixture hands each test
 * an open scene, zeroed statistics and an empty log. Within a test the counts run on until they
 * are cleared, so an added call can shift later expectations.
 */
#include "vorn/gfx/statecache.h"

#include <gtest/gtest.h>

#include "vorn/gfx/tests/recording_target.h"

namespace {

using gpu::Call;

class StateCacheTest : public RecordingTargetTest {
 protected:
  // Statistics and log are cleared last, so the setup calls leave no trace in the counts. The
  // stride of 16 is three position floats plus a four-byte colour.
  void SetUp() override {
    RecordingTargetTest::SetUp();
    ASSERT_EQ(device_->CreateVertexBuffer(16 * 64, 0, gpu::FVF_XYZ | gpu::FVF_DIFFUSE, gpu::POOL_MANAGED,
                                          &vb_.buffer),
              gpu::OK);
    vb_.stride = 16;
    VORN::SetVertexShader(gpu::FVF_XYZ | gpu::FVF_DIFFUSE);
    device_->BeginScene();
    VORN::ResetDrawStatistics();
    rec_->ClearLog();
  }
  void TearDown() override {
    device_->EndScene();
    // The device call below bypasses the wrapper, so the wrapper's cache is dropped too, both
    // before the buffer is released.
    VORN::ForgetStreams();
    device_->SetStreamSource(0, nullptr, 0);
    vb_.buffer->Release();
    RecordingTargetTest::TearDown();
  }
  VORN::VertexBuffer vb_;
  // Holds 16 vertices of 16 bytes; the largest draw here takes 7.
  float vertices_[16 * 4] = {};
};

TEST_F(StateCacheTest, RepeatedStreamReachesTheDeviceOnceUntilADrawFromMemory) {
  EXPECT_EQ(VORN::SetStreamSource(0, &vb_), 1u);
  EXPECT_EQ(VORN::SetStreamSource(0, &vb_), 0u);
  EXPECT_EQ(rec_->Count(Call::kSetStreamSource), 1u);
  EXPECT_EQ(VORN::GetStreamChanges(), 1u);

  VORN::SetPrimitiveType(gpu::PT_TRIANGLELIST);
  EXPECT_EQ(VORN::DrawPrimitiveUP(3, vertices_, 16), gpu::OK);
  // The device unbound stream 0: the same buffer goes to it again.
  rec_->ClearLog();
  // The result is 2 because this is the second change since the statistics were reset, and
  // ClearLog does not touch those; an unchanged stream gives 0.
  EXPECT_EQ(VORN::SetStreamSource(0, &vb_), 2u);
  ASSERT_EQ(rec_->Count(Call::kSetStreamSource), 1u);
  EXPECT_EQ(rec_->Log().back().args[1], reinterpret_cast<uintptr_t>(vb_.buffer));
}

TEST_F(StateCacheTest, PrimitiveCountsFromVertexCounts) {
  // Lists drop leftover vertices: 7 / 3 gives 2 triangles and 7 / 2 gives 3 lines. Triangle strips
  // and fans give 7 - 2 = 5, yet the vertex statistic still counts all 7.
  struct Case {
    uint32_t type, vertices, primitives;
  } cases[] = {{gpu::PT_TRIANGLELIST, 7, 2}, {gpu::PT_TRIANGLESTRIP, 7, 5}, {gpu::PT_TRIANGLEFAN, 7, 5},
               {gpu::PT_LINELIST, 7, 3},     {gpu::PT_LINESTRIP, 7, 6},     {gpu::PT_POINTLIST, 7, 7}};
  for (const Case& c : cases) {
    VORN::ResetDrawStatistics();
    VORN::SetPrimitiveType(c.type);
    EXPECT_EQ(VORN::DrawPrimitiveUP(c.vertices, vertices_, 16), gpu::OK) << c.type;
    EXPECT_EQ(VORN::GetPrimitivesDrawn(), c.primitives) << c.type;
    EXPECT_EQ(VORN::GetVerticesDrawn(), 7u);
    EXPECT_EQ(VORN::GetDrawCalls(), 1u);
    EXPECT_EQ(rec_->Log().back().args[1], c.primitives) << c.type;
  }
  // Too few vertices for one triangle must give 0; a plain unsigned 1 - 2 would wrap to a huge
  // count.
  EXPECT_EQ(VORN::PrimitiveCount(gpu::PT_TRIANGLESTRIP, 1), 0u);
}

TEST_F(StateCacheTest, LostDeviceDrawsNothingAndCountsNothing) {
  gpu::IndexBuffer* ib = nullptr;
  ASSERT_EQ(device_->CreateIndexBuffer(12, 0, gpu::FMT_INDEX16, gpu::POOL_MANAGED, &ib), gpu::OK);
  VORN::IndexBuffer indices;
  indices.buffer = ib;
  VORN::SetStreamSource(0, &vb_);
  VORN::SetPendingIndices(&indices);
  VORN::ApplyIndices();
  VORN::ApplyIndices();  // nothing changed: no device call
  EXPECT_EQ(rec_->Count(Call::kSetIndices), 1u);
  VORN::SetPrimitiveType(gpu::PT_TRIANGLELIST);
  EXPECT_EQ(VORN::DrawIndexed(0, 3, 0, 0, 1), gpu::OK);
  EXPECT_EQ(VORN::GetDrawCalls(), 1u);

  // The two draws fail with different codes, and neither may move the statistics or reach the log,
  // so the totals stay at the one successful draw.
  device_->SimulateLoss(1);
  EXPECT_EQ(VORN::DrawIndexed(0, 3, 0, 0, 1), gpu::ERR_DEVICELOST);
  EXPECT_EQ(VORN::DrawIndexed(0, 3, 0, 0, 1), gpu::ERR_DEVICENOTRESET);
  EXPECT_EQ(VORN::GetDrawCalls(), 1u);
  EXPECT_EQ(VORN::GetVerticesDrawn(), 3u);
  EXPECT_EQ(rec_->Count(Call::kDrawIndexedPrimitive), 1u);
  VORN::ForgetIndices();
  device_->SetIndices(nullptr, 0);
  ib->Release();
}

TEST_F(StateCacheTest, SoftwareProcessingSwitchResetsTheStreamCaches) {
  VORN::SetStreamSource(0, &vb_);
  VORN::SetSoftwareVertexProcessing(true);
  VORN::SetSoftwareVertexProcessing(true);            // unchanged: nothing reset
  EXPECT_EQ(rec_->Count(Call::kSetRenderState), 2u);  // texture factor, software processing
  EXPECT_EQ(VORN::SetStreamSource(0, &vb_), 2u);
  EXPECT_EQ(rec_->Count(Call::kSetStreamSource), 2u);

  // Shaders and the texture factor are cached too.
  VORN::SetPixelShader(5);
  VORN::SetPixelShader(5);
  EXPECT_EQ(VORN::GetPixelShaderChanges(), 1u);
  VORN::ClearPixelShader();
  EXPECT_EQ(VORN::GetPixelShader(), 0u);
  VORN::SetTextureFactor(0x12345678);
  VORN::SetTextureFactor(0x12345678);
  // Two from the switch above plus one for the factor, whose repeat is not sent.
  EXPECT_EQ(rec_->Count(Call::kSetRenderState), 3u);
}

TEST_F(StateCacheTest, TargetSettingsReachTheDevice) {
  // Open left the shared z-write cache unknown: the first setting goes out.
  EXPECT_TRUE(target_->SetZWriteEnable(0));
  EXPECT_TRUE(target_->SetZWriteEnable(0));
  EXPECT_EQ(rec_->Count(Call::kSetRenderState), 1u);
  EXPECT_EQ(target_->GetZWriteEnable(), 0);
  EXPECT_TRUE(target_->GetDevice().SetStencilRef(9));
  uint32_t v = 0;
  device_->GetRenderState(gpu::RS_STENCILREF, &v);
  EXPECT_EQ(v, 9u);
  // Colour write masking only with the capability bit.
  const bool canMask = (facts_.caps.primitiveMiscCaps & 0x80) != 0;
  // Comparing with the capability bit lets the test hold whether or not the device can mask.
  EXPECT_EQ(target_->GetDevice().SetColourWriteEnable(7), canMask);
}

}  // namespace
