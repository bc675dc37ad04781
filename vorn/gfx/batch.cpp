#include "vorn/gfx/batch.h"

#include <cstring>

#include "vorn/gfx/caps.h"
#include "vorn/gfx/context.h"
#include "vorn/gfx/memory.h"
#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/statecache.h"
#include "vorn/gfx/tar.h"

namespace VORN {

namespace {

// Texture-stage operations and arguments (the device's numbers).
constexpr uint32_t kSelectArg1 = 2, kModulate = 4;
constexpr uint32_t kArgDiffuse = 0, kArgTexture = 2;
// Rows of the texture-stage block.
constexpr uint32_t kColourOp = 0, kColourArg1 = 2, kColourArg2 = 3, kAlphaOp = 4, kAlphaArg1 = 6, kAlphaArg2 = 7;

uint32_t FloatWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

}  // namespace

ImmediateBatch::ImmediateBatch() {
  world_.SetIdentity();
  stages_.SetDefaults();
}

bool ImmediateBatch::InitMemory(uint32_t stride, uint32_t format) {
  if (initialised_) return true;
  const uint32_t bytes = kCapacity * stride;
  memory_ = static_cast<uint8_t*>(Alloc(bytes, "VORN::ImmediateBatch vertices"));
  if (!memory_) return false;
  bytes_ = bytes;
  stride_ = stride;
  format_ = format;
  count_ = 0;
  world_.SetIdentity();
  state_.SetCullEnable(false);
  state_.SetShading(1);
  state_.SetPrimitiveType(static_cast<int32_t>(type_));
  stages_.SetDefaults();
  initialised_ = 1;
  return true;
}

bool ImmediateBatch::InitTextured() {
  if (!InitMemory(kTexturedStride, kTexturedFormat)) return false;
  state_.SetTextureEnable(true);
  state_.SetAlphaBlendMode(ABM_OFF);
  stages_.rows[kColourOp][0] = kModulate;  // colour: texture x diffuse
  stages_.rows[kColourArg1][0] = kArgTexture;
  stages_.rows[kColourArg2][0] = kArgDiffuse;
  stages_.rows[kAlphaOp][0] = kModulate;  // alpha: texture x diffuse
  stages_.rows[kAlphaArg1][0] = kArgTexture;
  stages_.rows[kAlphaArg2][0] = kArgDiffuse;
  return true;
}

bool ColourBatch::Init() {
  if (colourInitialised_) return true;
  if (!InitMemory(kStride, kFormat)) return false;
  state_.SetTextureEnable(false);
  state_.SetAlphaBlendMode(ABM_BLEND);
  stages_.rows[kColourOp][0] = kSelectArg1;  // colour: the diffuse colour alone
  stages_.rows[kColourArg1][0] = kArgDiffuse;
  stages_.rows[kAlphaOp][0] = kSelectArg1;  // alpha: likewise
  stages_.rows[kAlphaArg1][0] = kArgDiffuse;
  colourInitialised_ = 1;
  return true;
}

const float* ImmediateBatch::Vertex(uint32_t i) const {
  return memory_ && i < count_ ? reinterpret_cast<const float*>(memory_ + size_t{i} * stride_) : nullptr;
}

void ImmediateBatch::AddVertex(float x, float y, float z, float w, uint32_t colour) {
  if (!memory_ || count_ >= kCapacity) return;
  uint32_t* v = reinterpret_cast<uint32_t*>(memory_ + size_t{count_} * stride_);
  v[0] = FloatWord(x / w);
  v[1] = FloatWord(y / w);
  v[2] = FloatWord(z / w);
  v[3] = colour;
  ++count_;
  Overflow(false);
}

void ImmediateBatch::AddTexturedVertex(float x, float y, float z, float w, uint32_t colour, float u, float v,
                                       float q) {
  if (!memory_ || count_ >= kCapacity || stride_ != kTexturedStride) return;
  uint32_t* p = reinterpret_cast<uint32_t*>(memory_ + size_t{count_} * stride_);
  p[0] = FloatWord(x / w);
  p[1] = FloatWord(y / w);
  p[2] = FloatWord(z / w);
  p[3] = colour;
  p[4] = FloatWord(u / q);
  p[5] = FloatWord(v / q);
  ++count_;
  Overflow(true);
}

// After vertex n has been stored: draw before the memory runs out, at a
// primitive boundary, and carry over what a strip or fan shares.
void ImmediateBatch::Overflow(bool textured) {
  const uint32_t n = count_;
  if (n + 3 <= kCapacity) return;
  if (type_ == 4) {  // triangle list
    if (n % 3 == 0) Draw(textured);
    return;
  }
  if (type_ == 2) {  // line list
    if (n + 2 > kCapacity && n % 2 == 0) Draw(textured);
    return;
  }
  if (n + 1 <= kCapacity) return;
  // Full: the carried vertices are copied out before the draw empties the
  // batch, then added again as they were stored (w = q = 1).
  uint8_t carried[2][kTexturedStride];
  uint32_t carry = 0;
  auto keep = [&](uint32_t index) { std::memcpy(carried[carry++], memory_ + size_t{index} * stride_, stride_); };
  switch (type_) {
    case 3:  // line strip: the last vertex
      keep(n - 1);
      break;
    case 5:  // triangle strip: the last two
      keep(n - 2);
      keep(n - 1);
      break;
    case 6:  // triangle fan: the centre and the last
      keep(0);
      keep(n - 1);
      break;
    default:
      break;
  }
  Draw(textured);
  textured = stride_ == kTexturedStride;
  for (uint32_t i = 0; i < carry; ++i) {
    float f[6];
    std::memcpy(f, carried[i], stride_);
    uint32_t colour;
    std::memcpy(&colour, &f[3], 4);
    if (textured) {
      AddTexturedVertex(f[0], f[1], f[2], 1.0f, colour, f[4], f[5], 1.0f);
    } else {
      AddVertex(f[0], f[1], f[2], 1.0f, colour);
    }
  }
}

void ImmediateBatch::SetPrimitiveType(uint32_t type) {
  if (type == type_) return;
  Flush();
  type_ = type;
  state_.SetPrimitiveType(static_cast<int32_t>(type));
}

void ImmediateBatch::SetPrimitiveTypeTextured(uint32_t type) {
  if (type == type_) return;
  FlushTextured();
  type_ = type;
  state_.SetPrimitiveType(static_cast<int32_t>(type));
}

void ImmediateBatch::FlushIfFull() {
  if (count_ + 3 > kCapacity || type_ == 2 || type_ == 3 || type_ == 5 || type_ == 6) Flush();
}

void ImmediateBatch::FlushIfFullTextured() {
  if (count_ + 3 > kCapacity || type_ == 3 || type_ == 5 || type_ == 6) FlushTextured();
}

void ImmediateBatch::SetGeoPrimState(const GeoPrimState& state) {
  state_.CopyFrom(state);
  state_.primitiveType = static_cast<int32_t>(type_);
}

void ImmediateBatch::SetTexture(TAR* tar) {
  FlushTextured();
  tar_ = tar;
}

void ImmediateBatch::Flush() { Draw(false); }
void ImmediateBatch::FlushTextured() { Draw(true); }

// The batch's own format decides what is drawn, whichever flush asked.
void ImmediateBatch::Draw(bool) {
  if (count_ == 0) return;
  const bool textured = stride_ == kTexturedStride;
  gpu::Device* device = GetDevice();
  if (device) {
    // The batch draws through the fixed function either way.
    SetSoftwareVertexProcessing(!HasHardwareTnL());
    SetLightingAndFogOff();
    SetVertexShader(format_);
    ClearPixelShader();
    state_.Apply();
    TextureStageBlock::Apply(stages_);
    if (textured && tar_) {
      tar_->SetStage(0);
      tar_->Apply();
    }
    VORN::SetPrimitiveType(type_);
    device->SetTransform(gpu::TS_WORLD, reinterpret_cast<const gpu::Matrix*>(&world_));
    device->SetTransform(gpu::TS_VIEW, reinterpret_cast<const gpu::Matrix*>(&ViewPort::gpViewMatrix));
    device->SetTransform(gpu::TS_PROJECTION, reinterpret_cast<const gpu::Matrix*>(&ViewPort::gpProjectionMatrix));
    gPcode.identity = 0;  // the methods' transforms must be set again
    DrawPrimitiveUP(count_, memory_, stride_);
  }
  count_ = 0;
}

void ImmediateBatch::Release() {
  if (memory_) Free(memory_, bytes_);
  memory_ = nullptr;
  bytes_ = 0;
  count_ = 0;
  initialised_ = 0;
}

void ColourBatch::Release() {
  ImmediateBatch::Release();
  model_.Release();
  colourInitialised_ = 0;
}

}  // namespace VORN
