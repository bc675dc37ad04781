// The particle layer definition (one record of an effect file, and each
// emitter's own copy) and the reader of an effect archive's members.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZilmColourKey {
  float time;
  uint8_t r, g, b, a;
};

struct ZilmFrame {
  float u, v, extent;
};

struct ZilmLayerDef {
  static constexpr size_t kFileSize = 284;
  static constexpr uint32_t kRandomFrame = 0x02;
  static constexpr uint32_t kWorldZFades = 0x08;
  static constexpr uint32_t kEventOnly = 0x20;
  static constexpr uint32_t kOnePerFrame = 0x80;
  static constexpr int kMaxKeys = 10;
  static constexpr int kMaxFrames = 5;

  uint32_t flags = 0;
  float particleLife = 1.0f;
  float emitterLife = 1.0f;  // frames, truncated; 0 endless
  float speed = 15.0f;
  float accel[3] = {0.0f, -9.8f, 0.0f};
  float spreadZ = 5.0f;  // degrees
  float spreadX = 0.0f;
  float startSize = 2.0f;
  float endSize = 4.0f;
  float angleOffset = 0.0f;  // 1/255 turns
  float spin = 0.0f;
  int32_t unused34 = 2;
  int32_t count = 20;
  int32_t keyCount = 2;
  ZilmColourKey keys[kMaxKeys] = {{0.0f, 255, 255, 255, 255}, {1.0f, 255, 255, 255, 255}};
  float lifeVar = 0.0f;
  float speedVar = 0.0f;
  float spinVar = 0.0f;
  float brightnessVar = 0.0f;
  float angleVar = 1.0f;
  float windVar = 0.0f;
  // No defaults: an effect file always supplies these.
  float jitter[3] = {0.0f, 0.0f, 0.0f};
  float spawnChance = 0.0f;
  float sizeBoost = 0.0f;
  float sizeBoostThreshold = 0.0f;
  float extraCount = 0.0f;
  float extraCountThreshold = 0.0f;
  int32_t frameCount = 1;
  ZilmFrame frames[kMaxFrames] = {{0.0f, 0.0f, 1.0f}};
  float wind[3] = {0.0f, 0.0f, 0.0f};
  uint8_t windOn = 0;
  float alphaFactor = 0.0f;

  // Reads the record field by field from its 284 little-endian bytes
  // (false when fewer are given, the record left as it was).
  bool Read(const uint8_t* bytes, size_t size);
  // The counts a spawner indexes with: keys 1..10, frames 1..5.
  bool CountsInRange() const;
};

// One effect file of the archive, fixed up in place: its placement ("WRLD":
// position, rotation, a 4 x 4 matrix), its layer and its emission points
// ("MESH": a float count, then count points of 3 floats).
struct ZilmMember {
  const float* placement = nullptr;  // 22 floats, or none
  ZilmLayerDef layer;
  bool hasLayer = false;
  const float* points = nullptr;  // the "MESH" item: count, then the points
  int pointCount = 0;
};

// Reads one member of [data, data + size) (which must lie below 2 GiB, as
// the game heaps do): fixes its tree up, finds "PART" (the root or its
// child), then the three items. A member whose tree the fix-up refuses,
// whose layer item is shorter than the record, whose "MESH" count does not
// fit its item, or whose key or frame counts leave 1..10 and 1..5 is
// refused with one message naming it; false.
bool ZILM_readMember(const char* name, void* data, size_t size, ZilmMember* out);
