/*
 * Sends texture-stage states to the device through one cache block, which Set compares against and
 * updates. Apply sends the differences for the stages in use and switches off the rest, while
 * ForceApply sends without comparing. The cache starts zeroed, so ResetDevice has to run on an
 * open device before the comparisons in Apply mean anything.
 */
#include "vorn/gfx/stageblock.h"

#include <algorithm>

#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace VORN {

const uint32_t TextureStageBlock::kRowState[kRows] = {
    gpu::TSS_COLOROP,       gpu::TSS_COLORARG0,     gpu::TSS_COLORARG1,     gpu::TSS_COLORARG2,
    gpu::TSS_ALPHAOP,       gpu::TSS_ALPHAARG0,     gpu::TSS_ALPHAARG1,     gpu::TSS_ALPHAARG2,
    gpu::TSS_RESULTARG,     gpu::TSS_BUMPENVMAT00,  gpu::TSS_BUMPENVMAT01,  gpu::TSS_BUMPENVMAT10,
    gpu::TSS_BUMPENVMAT11,  gpu::TSS_TEXCOORDINDEX, gpu::TSS_BUMPENVLSCALE, gpu::TSS_BUMPENVLOFFSET,
    gpu::TSS_TEXTURETRANSFORMFLAGS};

namespace {

// Positions in kRowState, which must move together with that table: entry 13 there is
// TEXCOORDINDEX and entry 16 TEXTURETRANSFORMFLAGS.
enum Row : uint32_t {
  kColorOp = 0,
  kColorArg1 = 2,
  kColorArg2 = 3,
  kAlphaOp = 4,
  kTexCoordIndex = 13,
  kTransformFlags = 16
};
constexpr uint32_t kDisable = 1, kSelectArg1 = 2, kSelectArg2 = 3, kModulate = 4, kDiffuse = 0, kCurrent = 1,
                   kTexture = 2;

TextureStageBlock g_cache;

// The stages the device blends (at most 8).
uint32_t DeviceStages(gpu::Device* device) {
  // Zeroed first, so a query that fills in nothing yields 0 stages.
  gpu::Caps caps{};
  device->GetDeviceCaps(&caps);
  return std::min<uint32_t>(caps.maxTextureBlendStages, TextureStageBlock::kStages);
}

void Set(gpu::Device* device, uint32_t stage, uint32_t row, uint32_t value, bool force) {
  if (!force && g_cache.rows[row][stage] == value) return;
  g_cache.rows[row][stage] = value;
  device->SetTextureStageState(stage, TextureStageBlock::kRowState[row], value);
}

// Does nothing when first is 8, as after a block that uses all the stages.
void DisableFrom(gpu::Device* device, uint32_t first, bool force, bool transform) {
  for (uint32_t s = first; s < TextureStageBlock::kStages; ++s) {
    Set(device, s, kColorOp, kDisable, force);
    Set(device, s, kAlphaOp, kDisable, force);
    if (transform) Set(device, s, kTransformFlags, 0, force);
    Set(device, s, kTexCoordIndex, s, force);
  }
}

}  // namespace

void TextureStageBlock::SetDefaults() {
  for (uint32_t s = 0; s < kStages; ++s) {
    // The values stand in the order of kRowState.
    const uint32_t row[kRows] = {s == 0 ? kModulate : kDisable,
                                 kCurrent,
                                 kTexture,
                                 kCurrent,
                                 s == 0 ? kSelectArg1 : kDisable,
                                 kCurrent,
                                 kTexture,
                                 kCurrent,
                                 kCurrent,
                                 0,
                                 0,
                                 0,
                                 0,
                                 s,
                                 0,
                                 0,
                                 0};
    for (uint32_t r = 0; r < kRows; ++r) rows[r][s] = row[r];
  }
  lastStage = 0;
}

void TextureStageBlock::Apply(const TextureStageBlock& block) {
  gpu::Device* device = GetDevice();
  // The cache is left alone here too, so it still describes the device and a later Apply finds the
  // same differences.
  if (!device || GetPixelShader() != 0) return;
  // A last stage above 7 would read past the end of the rows.
  const uint32_t last = std::min<uint32_t>(block.lastStage, kStages - 1);
  for (uint32_t s = 0; s <= last; ++s) {
    // Read before the loop, because Set overwrites the cached operation with the new one.
    const uint32_t oldOp = g_cache.rows[kColorOp][s];
    for (uint32_t r = 0; r < kRows; ++r) Set(device, s, r, block.rows[r][s], false);
    const uint32_t op = block.rows[kColorOp][s];
    if (op != oldOp && ((op == kSelectArg1 && block.rows[kColorArg1][s] == kDiffuse) ||
                        (op == kSelectArg2 && block.rows[kColorArg2][s] == kDiffuse))) {
      UnbindStageTexture(s);
    }
  }
  DisableFrom(device, last + 1, false, true);
}

void TextureStageBlock::ForceApply(const TextureStageBlock& block) {
  gpu::Device* device = GetDevice();
  if (!device) return;
  const uint32_t stages = DeviceStages(device);
  for (uint32_t s = 0; s < stages; ++s) {
    for (uint32_t r = 0; r < kRows; ++r) Set(device, s, r, block.rows[r][s], true);
  }
  // Copied before the disabling pass, so that the entries this pass writes for the later stages
  // stand. On a device with 4 stages, 0 to 3 hold the block's states and 4 to 7 end up disabled in
  // both device and cache; the other order would put the block's values back into the cache.
  g_cache = block;
  DisableFrom(device, stages, true, false);
}

void TextureStageBlock::ResetDevice() {
  TextureStageBlock defaults;
  defaults.SetDefaults();
  // Without a device ForceApply returns at once, and this line alone brings the cache to the
  // defaults.
  g_cache = defaults;
  ForceApply(defaults);
}

const TextureStageBlock& TextureStageBlock::Cache() { return g_cache; }

}  // namespace VORN
