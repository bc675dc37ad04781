#include "vorn/gfx/stageblock.h"

#include <gtest/gtest.h>

#include "vorn/gfx/memory.h"
#include "vorn/gfx/tar.h"
#include "vorn/gfx/tests/recording_target.h"

namespace {

using VORN::TextureStageBlock;

class StageBlockTest : public RecordingTargetTest {
 protected:
  uint32_t State(uint32_t stage, uint32_t state) {
    uint32_t v = 0;
    device_->GetTextureStageState(stage, state, &v);
    return v;
  }
};

TEST_F(StageBlockTest, ApplySendsChangesOnlyAndDisablesTheStagesAfterTheLast) {
  // The open reset the device to the defaults.
  EXPECT_EQ(State(0, gpu::TSS_COLOROP), 4u);
  EXPECT_EQ(State(1, gpu::TSS_COLOROP), 1u);
  EXPECT_EQ(State(3, gpu::TSS_TEXCOORDINDEX), 3u);

  TextureStageBlock block;
  block.SetDefaults();
  for (uint32_t s = 0; s < 8; ++s) {
    block.rows[0][s] = 4;  // MODULATE everywhere, past the last stage too
    block.rows[4][s] = 2;
    block.rows[13][s] = 0;
  }
  block.rows[16][5] = 2;
  block.lastStage = 1;
  rec_->ClearLog();
  TextureStageBlock::Apply(block);
  for (uint32_t s = 0; s < 8; ++s) {
    const bool used = s <= 1;
    EXPECT_EQ(State(s, gpu::TSS_COLOROP), used ? 4u : 1u) << s;
    EXPECT_EQ(State(s, gpu::TSS_ALPHAOP), used ? 2u : 1u) << s;
    EXPECT_EQ(State(s, gpu::TSS_TEXCOORDINDEX), used ? 0u : s) << s;
    EXPECT_EQ(State(s, gpu::TSS_TEXTURETRANSFORMFLAGS), 0u) << s;
  }
  // Stage 1's colour and alpha operations and coordinate index changed.
  EXPECT_EQ(rec_->Count(gpu::Call::kSetTextureStageState), 3u);
  rec_->ClearLog();
  TextureStageBlock::Apply(block);
  EXPECT_EQ(rec_->Count(gpu::Call::kSetTextureStageState), 0u);

  // With a pixel shader set nothing is applied.
  block.rows[0][0] = 7;
  VORN::SetPixelShader(0x10001);
  rec_->ClearLog();
  TextureStageBlock::Apply(block);
  EXPECT_EQ(rec_->Count(gpu::Call::kSetTextureStageState), 0u);
  VORN::ClearPixelShader();

  // A reset puts every stage back.
  TextureStageBlock::ResetDevice();
  EXPECT_EQ(State(1, gpu::TSS_COLOROP), 1u);
  EXPECT_EQ(State(0, gpu::TSS_TEXCOORDINDEX), 0u);
  EXPECT_EQ(TextureStageBlock::Cache().rows[0][0], 4u);
}

TEST_F(StageBlockTest, AStageThatSelectsTheDiffuseColourAloneLosesItsTexture) {
  struct Case {
    uint32_t op, arg1, arg2;
    bool unbound;
  };
  const Case cases[] = {
      {2, 0, 2, true},   // SELECTARG1 of DIFFUSE
      {3, 2, 0, true},   // SELECTARG2 of DIFFUSE
      {2, 2, 0, false},  // SELECTARG1 of the texture
      {3, 0, 2, false},  // SELECTARG2 of the texture
      {4, 0, 0, false},  // MODULATE reads no texture either, but keeps it
  };
  VORN::TAR* tar = VORN::TAR::CreateFromShape(nullptr);
  ASSERT_NE(tar, nullptr);
  for (const Case& c : cases) {
    TextureStageBlock::ResetDevice();
    for (uint32_t stage : {0u, 1u}) {
      tar->SetStage(stage);
      tar->Apply();
    }
    TextureStageBlock block;
    block.SetDefaults();
    block.lastStage = 1;
    block.rows[0][1] = c.op;
    block.rows[2][1] = c.arg1;
    block.rows[3][1] = c.arg2;
    TextureStageBlock::Apply(block);
    EXPECT_EQ(VORN::CachedStageTexture(1) == nullptr, c.unbound) << c.op << " " << c.arg1 << " " << c.arg2;
    gpu::Texture* bound = nullptr;
    device_->GetTexture(1, &bound);
    EXPECT_EQ(bound == nullptr, c.unbound);
    if (bound) bound->Release();
    EXPECT_NE(VORN::CachedStageTexture(0), nullptr);  // stage 0 is untouched
    // Bound again under an unchanged block, the texture stays.
    tar->Apply();
    TextureStageBlock::Apply(block);
    EXPECT_NE(VORN::CachedStageTexture(1), nullptr);
  }
  tar->Release();
  VORN::Free(tar, sizeof(VORN::TAR));
}

}  // namespace
