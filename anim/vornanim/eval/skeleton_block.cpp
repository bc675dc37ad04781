/*
 * Finds the five records a block exports for a skeleton, checks them against the block and each
 * other, and writes their rest pose into a pose. RecordBytesIn supplies the bounds that the checks
 * in FindSkeletonRecords work from. FillRestPose tests no bounds itself, so it must only be given
 * records that FindSkeletonRecords accepted.
 */
#include "anim/vornanim/eval/skeleton_block.h"

#include <cstring>

#include "anim/vornanim/eval/records.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/interned.h"

namespace VornAnim {

// Walks the objects from the first, stepping by the size word at byte 16 of each. The size
// returned runs from the record to its object's end: a record at 120 in an object spanning 100 to
// 164 gets 44 bytes.
RecordBytes RecordBytesIn(const VORN::EboFile* block, const void* record) {
  RecordBytes r;
  const uint8_t* base = block->Bytes();
  const uint8_t* p = static_cast<const uint8_t*>(record);
  r.blockBegin = base;
  r.blockEnd = base + block->size;
  if (p < base || p >= r.blockEnd) return r;
  uint32_t at = block->objects;
  for (uint32_t o = 0; o < block->objectCount; ++o) {
    if (at + 20 > block->size) break;
    const uint32_t size = detail::U32(base + at + 16);
    // A zero size would keep the walk in place; comparing with the bytes left avoids a sum that
    // could wrap.
    if (size == 0 || size > block->size - at) break;
    if (p >= base + at && p < base + at + size) {
      r.record = p;
      r.size = static_cast<uint32_t>(base + at + size - p);
      return r;
    }
    at += size;
  }
  return r;
}

std::string FindSkeletonRecords(const VORN::EboFile* block, SkeletonRecords* out, const char* name) {
  *out = SkeletonRecords();
  const auto find = [&](const char* suffix) {
    const std::string full = std::string(name) + suffix;
    return static_cast<const uint8_t*>(const_cast<VORN::EboFile*>(block)->FindExport(VORN::String(full.c_str())));
  };
  const uint8_t* skeleton = find("");
  const uint8_t* layout = find(".layout");
  const uint8_t* mask = find(".mask");
  const uint8_t* rest = find(".rest");
  const uint8_t* names = find(".names");
  if (!skeleton || !layout || !mask || !rest || !names) return "a skeleton record is missing";
  // The skeleton goes first because its bone count bounds every later check.
  if (const char* why = CheckSkeleton(RecordBytesIn(block, skeleton))) return std::string("Skeleton: ") + why;
  const uint32_t bones = Skeleton(skeleton).BoneCount();
  if (const char* why = CheckPoseLayout(RecordBytesIn(block, layout), bones))
    return std::string("Skeleton.layout: ") + why;
  if (PoseLayout(layout).DefaultMask() != mask) return "Skeleton.layout: its default mask is not Skeleton.mask";
  if (const char* why = CheckMaskForLayout(RecordBytesIn(block, mask), PoseLayout(layout)))
    return std::string("Skeleton.mask: ") + why;
  if (RecordBytesIn(block, rest).size < 32u * bones) return "Skeleton.rest: fewer records than bones";
  if (RecordBytesIn(block, names).size < 8u * bones) return "Skeleton.names: fewer records than bones";
  for (uint32_t i = 0; i < bones; ++i) {
    // Read unsigned, a partner of -1 becomes 65535 and fails the same upper bound test.
    const uint16_t m = detail::U16(names + 8 * i + 4);
    if (m >= bones) return "Skeleton.names: a mirror partner outside the bones";
  }
  *out = {skeleton, layout, mask, rest, names};
  return "";
}

void FillRestPose(const SkeletonRecords& r, void* pose) {
  const PoseLayout layout(r.layout);
  float* data = reinterpret_cast<float*>(static_cast<uint8_t*>(pose) + 16);
  const int n = Skeleton(r.skeleton).BoneCount();
  for (int i = 0; i < n; ++i) {
    const BoneEntry e = layout.Bone(i);
    // A checked layout holds every animated index with its floats inside
    // the pose; a component without an index has none.
    if ((e.flags & 0x08) && e.rotation != kNoIndex) std::memcpy(data + e.rotation, r.rest + 32 * i, 16);
    for (int k = 0; k < 3; ++k) {
      // Flags 0x10, 0x20 and 0x40 select x, y and z; an unflagged component keeps what the pose
      // already held. For bone 2, y comes from byte 84 of the rest records.
      if ((e.flags & (0x10 << k)) && e.translation != kNoIndex)
        std::memcpy(data + e.translation + k, r.rest + 32 * i + 16 + 4 * k, 4);
      if ((e.flags & (0x01 << k)) && e.scale != kNoIndex) data[e.scale + k] = 1.0f;
    }
  }
}

}  // namespace VornAnim
