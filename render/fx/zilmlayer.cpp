/*
 * Turns one effect file, already in memory, into a placement, a layer record and a list of
 * emission points. ZILM_readMember fixes the node tree up in place, picks the node that holds the
 * items and looks each one up with FindData, which bounds it by the member's end. The layer is
 * copied out through ZilmLayerDef::Read and then checked by CountsInRange, while the placement and
 * the points stay pointers into the caller's block, so that block must outlive them.
 */
#include "render/fx/zilmlayer.h"

#include <cmath>
#include <cstring>

#include "platform/print.h"
#include "platform/relocnode.h"

namespace {

constexpr uint32_t kPart = 0x50415254;   // "PART"
constexpr uint32_t kWorld = 0x57524C44;  // "WRLD"
constexpr uint32_t kLayer = 0x44410000;  // "DA"
constexpr uint32_t kMesh = 0x4D455348;   // "MESH"
constexpr size_t kPlacementBytes = 22 * 4;

// Built from single bytes, so p needs no alignment and the host's byte order does not matter. Each
// byte is widened first, which keeps the shift by 24 off an int's sign bit.
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

struct Found {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The item's data and its size: the size word our writer stores, but never
// past the member's end.
Found FindData(RelocNode* node, uint32_t id, const uint8_t* end) {
  RelocItem* items = RelocNode::Items(node);
  if (!items) return {};
  RelocItem* item = RelocNode::FindItem(node, id);
  // FindItem answers a missing id with the position one past the last item, not with null.
  if (item == items + node->itemcount) return {};
  const uint8_t* data = static_cast<const uint8_t*>(RelocItem::Data(item));
  const size_t left = static_cast<size_t>(end - data);
  return {data, item->reserved < left ? item->reserved : left};
}

bool Refuse(const char* name, const char* why) {
  PRINT_channel(PRINT_GRAPHICS, "ZILM: effect %s skipped: %s\n", name ? name : "?", why);
  return false;
}

}  // namespace

bool ZilmLayerDef::Read(const uint8_t* p, size_t size) {
  if (!p || size < kFileSize) return false;
  flags = U32(p + 0x00);
  particleLife = F32(p + 0x04);
  emitterLife = F32(p + 0x08);
  speed = F32(p + 0x0c);
  for (int i = 0; i < 3; ++i) accel[i] = F32(p + 0x10 + 4 * i);
  spreadZ = F32(p + 0x1c);
  spreadX = F32(p + 0x20);
  startSize = F32(p + 0x24);
  endSize = F32(p + 0x28);
  angleOffset = F32(p + 0x2c);
  spin = F32(p + 0x30);
  unused34 = I32(p + 0x34);
  count = I32(p + 0x38);
  keyCount = I32(p + 0x3c);
  // All ten key slots are read whatever keyCount says, so a bad count cannot lead the loop astray:
  // 0x40 + 10 * 8 ends at 0x90, where lifeVar starts.
  for (int i = 0; i < kMaxKeys; ++i) {
    const uint8_t* k = p + 0x40 + 8 * i;
    keys[i] = {F32(k), k[4], k[5], k[6], k[7]};
  }
  lifeVar = F32(p + 0x90);
  speedVar = F32(p + 0x94);
  spinVar = F32(p + 0x98);
  brightnessVar = F32(p + 0x9c);
  angleVar = F32(p + 0xa0);
  windVar = F32(p + 0xa4);
  for (int i = 0; i < 3; ++i) jitter[i] = F32(p + 0xa8 + 4 * i);
  spawnChance = F32(p + 0xb4);
  sizeBoost = F32(p + 0xb8);
  sizeBoostThreshold = F32(p + 0xbc);
  extraCount = F32(p + 0xc0);
  extraCountThreshold = F32(p + 0xc4);
  frameCount = I32(p + 0xc8);
  for (int i = 0; i < kMaxFrames; ++i) {
    const uint8_t* f = p + 0xcc + 12 * i;
    frames[i] = {F32(f), F32(f + 4), F32(f + 8)};
  }
  for (int i = 0; i < 3; ++i) wind[i] = F32(p + 0x108 + 4 * i);
  windOn = p[0x114];
  alphaFactor = F32(p + 0x118);
  return true;
}

bool ZilmLayerDef::CountsInRange() const {
  return keyCount >= 1 && keyCount <= kMaxKeys && frameCount >= 1 && frameCount <= kMaxFrames;
}

bool ZILM_readMember(const char* name, void* data, size_t size, ZilmMember* out) {
  *out = ZilmMember{};
  RelocNode* root = RelocNode::Fixup(static_cast<RelocNode*>(data), 1, data, size);
  if (!root) return Refuse(name, "its tree is malformed");
  const uint8_t* end = static_cast<const uint8_t*>(data) + size;
  RelocNode* part = root;
  if (RelocNode* kids = RelocNode::Children(root)) {
    RelocNode* child = RelocNode::FindChild(root, kPart);
    if (child != kids + RelocNode::ChildCount(root)) part = child;
  }
  const Found world = FindData(part, kWorld, end);
  if (world.data) {
    if (world.size < kPlacementBytes || reinterpret_cast<uintptr_t>(world.data) % 4 != 0)
      return Refuse(name, "its placement is short");
    out->placement = reinterpret_cast<const float*>(world.data);
  }
  const Found layer = FindData(part, kLayer, end);
  // An empty layer item counts as no layer, whereas one that is present but short refuses the
  // whole member.
  if (layer.data && layer.size > 0) {
    if (!out->layer.Read(layer.data, layer.size)) return Refuse(name, "its layer is short");
    if (!out->layer.CountsInRange()) return Refuse(name, "its key or frame count is out of range");
    out->hasLayer = true;
  }
  const Found mesh = FindData(part, kMesh, end);
  if (mesh.data) {
    if (mesh.size < 4 || reinterpret_cast<uintptr_t>(mesh.data) % 4 != 0)
      return Refuse(name, "its emission points do not fit");
    // A 28-byte item holds (28 - 4) / 12 = 2 points, so a count of 3 is refused. The negated
    // comparison also catches NaN, and the upper bound is tested before the cast to int below.
    const float count = F32(mesh.data);
    // A count that is not a whole number of points fitting the item would
    // send the spawner past it.
    if (!(count >= 0.0f) || count != std::floor(count) || count > static_cast<float>((mesh.size - 4) / 12))
      return Refuse(name, "its emission points do not fit");
    // Points at the count itself, so the first point starts at index 1 and the second at index 4.
    out->points = reinterpret_cast<const float*>(mesh.data);
    out->pointCount = static_cast<int>(count);
  }
  return true;
}
