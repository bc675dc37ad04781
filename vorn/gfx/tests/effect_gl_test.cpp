// Effects on the GL device under a virtual X server: techniques the device
// cannot run (a bump-map stage, a vertex-shader program) fall back to the
// fixed-function one, which then draws.
#include <gtest/gtest.h>

#include <vector>

#include "os/gpu/readback.h"
#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/effect.h"
#include "vorn/gfx/primstate.h"
#include "vorn/gfx/statecache.h"
#include "vorn/testing/effect_builder.h"
#include "vorn/testing/gl_context_test.h"

namespace {

using VORN::TextureStageBlock;
using VORN::testing::EffectBuilder;

class EffectGlTest : public VORN::testing::GlContextTest<EffectGlTest> {};

// All three techniques share slot 0, and their order is their rank: the first valid one is
// selected. Techniques 0 and 1 are built to fail on this device, so index 2 must win and then
// really draw.
TEST_F(EffectGlTest, TechniquesTheDeviceCannotRunFallBackToTheFixedFunctionOne) {
  VORN::RenderTarget* t = OpenTarget(320, 240);
  ASSERT_NE(t, nullptr);

  TextureStageBlock bump;
  bump.SetDefaults();
  bump.lastStage = 1;
  bump.rows[0][0] = 22;  // BUMPENVMAP
  bump.rows[0][1] = 4;
  bump.rows[4][1] = 2;
  TextureStageBlock diffuse;  // the vertex colour alone
  diffuse.SetDefaults();
  // Operation 2 passes on the first argument, and argument 0 is the vertex colour. Rows 0 and 2 do
  // this for colour, rows 4 and 6 for alpha, so no texture is needed.
  diffuse.rows[0][0] = 2;
  diffuse.rows[2][0] = 0;
  diffuse.rows[4][0] = 2;
  diffuse.rows[6][0] = 0;
  constexpr uint32_t kFvf = gpu::FVF_XYZRHW | gpu::FVF_DIFFUSE;
  EffectBuilder e(1);
  e.Declaration({0x20000000u, 0x40020000u, 0x40040001u, 0xFFFFFFFFu});
  e.Technique(0);
  e.Pass().FixedFunction(kFvf).PixelShader({}).StageBlock(bump);
  e.Technique(0);
  e.Pass().VertexShader({0xFFFE0101u, 0x0000FFFFu}).PixelShader({}).StageBlock(diffuse);
  e.Technique(0);
  e.Pass().FixedFunction(kFvf).PixelShader({}).StageBlock(diffuse);
  const std::vector<uint32_t> words = e.Words();
  VORN::ETTObject* effect = VORN::ETTObject::Create(words.data(), static_cast<uint32_t>(words.size()));
  ASSERT_NE(effect, nullptr);
  EXPECT_FALSE(effect->IsTechniqueValid(0));
  EXPECT_FALSE(effect->IsTechniqueValid(1));
  EXPECT_TRUE(effect->IsTechniqueValid(2));
  EXPECT_EQ(effect->GetSelectedIndex(0), 2);

  VORN::ViewPort* vp = t->CreateViewPort();
  vp->SetRectangle(0, 0, 320, 240, 0, 1);
  vp->SetClearColour(0xFF000000u);
  t->BeginFrame();
  vp->Begin();
  vp->Clear(1 | 2);
  VORN::GeoPrimState state;
  // With culling off and the depth test always passing, neither winding nor stored depth can hide
  // the quad.
  state.SetCullEnable(false);
  state.SetDepthTestMethod(8);
  state.SetPrimitiveType(gpu::PT_TRIANGLESTRIP);
  // The order matters: the slot picks the technique, GetPassCount applies it, SetPass adds the
  // pass, and Apply sends the state before the draw.
  effect->SetCurrentSlot(0);
  ASSERT_EQ(effect->GetPassCount(nullptr, &state), 1u);
  effect->SetPass(0, &state);
  state.Apply();
  // The fields follow kFvf: a position already in screen space with its rhw, then the colour.
  struct V {
    float x, y, z, rhw;
    uint32_t colour;
  } quad[4] = {{40, 40, 0.5f, 1, 0xFFE04020u},
               {280, 40, 0.5f, 1, 0xFFE04020u},
               {40, 200, 0.5f, 1, 0xFFE04020u},
               {280, 200, 0.5f, 1, 0xFFE04020u}};
  EXPECT_EQ(VORN::DrawPrimitiveUP(4, quad, sizeof(V)), gpu::OK);
  vp->End();
  gpu::Picture p;
  // Read before Present, after which the back buffer's contents are no longer certain.
  ASSERT_EQ(gpu::ReadBackBuffer(t->GetGpuDevice(), &p), gpu::OK);
  // The point (160, 120) lies inside the quad, which spans 40 to 280 by 40 to 200, and (10, 10)
  // lies outside and keeps the clear colour.
  EXPECT_EQ(p.Argb(160, 120), 0xFFE04020u);
  EXPECT_EQ(p.Argb(10, 10), 0xFF000000u);
  t->Present();
  delete effect;
}

}  // namespace
