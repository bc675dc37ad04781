// Texture-stage blocks: the unit in which texture-stage states are set, 17
// states for each of the 8 stages and the last stage in use. One cache block
// mirrors the device, so Apply sends only the states that change.
#pragma once

#include <cstdint>

namespace VORN {

struct TextureStageBlock {
  static constexpr uint32_t kRows = 17;
  static constexpr uint32_t kStages = 8;
  // The block's size in words (17 rows of 8, then the last stage).
  static constexpr uint32_t kWords = kRows * kStages + 1;

  // The states of the rows, in order: COLOROP, COLORARG0..2, ALPHAOP,
  // ALPHAARG0..2, RESULTARG, BUMPENVMAT00/01/10/11, TEXCOORDINDEX,
  // BUMPENVLSCALE, BUMPENVLOFFSET, TEXTURETRANSFORMFLAGS.
  static const uint32_t kRowState[kRows];

  uint32_t rows[kRows][kStages];
  uint32_t lastStage;

  // Stage 0 modulates the texture with its alpha selected, the others are
  // disabled, each reads its own coordinates; last stage 0.
  void SetDefaults();

  // Nothing while a pixel shader is set. Otherwise the states of stages 0 to
  // the last that differ from the cache; a stage whose colour selects the
  // diffuse colour alone has its texture unbound; the stages after the last
  // are disabled, untransformed and read their own coordinates.
  static void Apply(const TextureStageBlock& block);
  // Every state of the stages the device has, then the later stages
  // disabled, whatever the cache holds.
  static void ForceApply(const TextureStageBlock& block);
  // The cache and the device back to the defaults (at open, reset and after
  // an effect's validation).
  static void ResetDevice();
  // The block the device holds.
  static const TextureStageBlock& Cache();
};
static_assert(sizeof(TextureStageBlock) == TextureStageBlock::kWords * 4, "the block is a word layout");

}  // namespace VORN
