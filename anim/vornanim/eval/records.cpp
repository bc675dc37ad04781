/*
 * Reads the packed skeleton, pose and layout records and checks that their tables stay inside the
 * data block. A bone entry gives an index for scale, rotation and translation, and its flags
 * decide whether the value comes from the pose's floats or from the layout's constants. The
 * accessors test no ranges, so a record must pass its check before they are used on it. The checks
 * go from the header to the run descriptors and then to the tables, since the sizes of the later
 * parts are worked out from the earlier ones.
 */
#include "anim/vornanim/eval/records.h"

#include <cstring>

namespace VornAnim {

namespace {

// Scale and translation have three flag bits, rotation has a single one for the whole quaternion.
constexpr uint32_t kScaleBits = 7;
constexpr uint32_t kRotationBit = 8;
constexpr uint32_t kTransBits = 0x70;

// Bytes from p to the block's end, and 0 for a pointer outside the block.
uint64_t Span(const RecordBytes& r, const uint8_t* p) {
  return p >= r.blockBegin && p <= r.blockEnd ? static_cast<uint64_t>(r.blockEnd - p) : 0;
}

// An array of bytes behind a pointer field lies in the block.
bool InBlock(const RecordBytes& r, const uint8_t* p, uint64_t bytes) {
  // The byte count is 64 bits wide, so products such as 8 times a 32-bit bone count cannot wrap
  // and pass as small.
  return p && p >= r.blockBegin && p <= r.blockEnd && bytes <= Span(r, p);
}

// The vector of a component (3 or 4 floats) from the pose or the constants,
// or the default.
void ReadVector(PoseLayout layout, const float* pose, bool animated, uint16_t index, int floats,
                const float* fallback, float* out) {
  // A missing component copies four floats whatever its width, so the fallback arrays are four
  // long. Three-float components read from data get 1 as their fourth value, which matches the
  // last element of kOne and kOrigin.
  if (index == kNoIndex) {
    std::memcpy(out, fallback, 4 * sizeof(float));
    return;
  }
  for (int k = 0; k < floats; ++k) out[k] = animated ? pose[index + k] : layout.Constant(index + k);
  if (floats == 3) out[3] = 1.0f;
}

constexpr float kOne[4] = {1, 1, 1, 1};
constexpr float kIdentityQ[4] = {0, 0, 0, 1};
constexpr float kOrigin[4] = {0, 0, 0, 1};

}  // namespace

// The matrices lie inside the skeleton record, 64 bytes a bone, so bone 2 starts 128 bytes after
// the first. Valid only when the skeleton has them and the bone is in range.
void Skeleton::InverseBind(int bone, float* out) const {
  for (int k = 0; k < 16; ++k) out[k] = detail::F32(p + kBindsAt + 64 * bone + 4 * k);
}

// The count is not stored but summed over the runs at each call, so the run descriptors must be
// known to lie in the block.
uint32_t PoseLayout::BoneCount() const {
  uint32_t n = 0;
  for (int r = 0; r < RunCount(); ++r) n += static_cast<uint32_t>(RunBones(Run(r)));
  return n;
}

// Counts vectors of four floats in the pose; ConstantVectors does the same for the constants.
// Multiply by 4 to compare with a bone's index.
uint32_t PoseLayout::PoseVectors() const {
  uint32_t n = 0;
  for (int r = 0; r < RunCount(); ++r) n += static_cast<uint32_t>(RunVectors(Run(r), false));
  return n;
}

uint32_t PoseLayout::ConstantVectors() const {
  uint32_t n = 0;
  for (int r = 0; r < RunCount(); ++r) n += static_cast<uint32_t>(RunVectors(Run(r), true));
  return n;
}

void Pose::SetLayout(const void* layout) {
  const uint32_t w = Ptr32<const void>(layout).word();
  std::memcpy(p + 12, &w, 4);
}

// The index is returned as stored, without a test for kNoIndex and without telling whether it
// refers to the pose or the constants. An unknown code gives 0, which is also a possible index.
uint32_t GetDofIndex(PoseLayout layout, int bone, int code) {
  const BoneEntry e = layout.Bone(bone);
  switch (code) {
    case kDofScaleX: return e.scale;
    case kDofScaleY: return e.scale + 1u;
    case kDofScaleZ: return e.scale + 2u;
    case kDofScale: return e.scale;
    case kDofRotation: return e.rotation;
    case kDofTransX: return e.translation;
    case kDofTransY: return e.translation + 1u;
    case kDofTransZ: return e.translation + 2u;
    case kDofTrans: return e.translation;
    default: return 0;
  }
}

// Writes one float for a single axis, three for a whole scale or translation and four for a
// rotation. The flags are not consulted: a present index is read from the constants, a missing one
// gives 1 for scale, 0 for translation and the identity rotation. An unknown code returns false
// and leaves out alone.
bool GetConstantDof(PoseLayout layout, int bone, int code, float* out) {
  const BoneEntry e = layout.Bone(bone);
  auto one = [&](uint16_t index, int k, float fallback) {
    out[0] = index == kNoIndex ? fallback : layout.Constant(index + static_cast<uint32_t>(k));
    return true;
  };
  auto three = [&](uint16_t index, float fallback) {
    for (int k = 0; k < 3; ++k) out[k] = index == kNoIndex ? fallback : layout.Constant(index + static_cast<uint32_t>(k));
    return true;
  };
  switch (code) {
    case kDofScaleX: return one(e.scale, 0, 1.0f);
    case kDofScaleY: return one(e.scale, 1, 1.0f);
    case kDofScaleZ: return one(e.scale, 2, 1.0f);
    case kDofScale: return three(e.scale, 1.0f);
    case kDofRotation:
      for (int k = 0; k < 4; ++k)
        out[k] = e.rotation == kNoIndex ? kIdentityQ[k] : layout.Constant(e.rotation + static_cast<uint32_t>(k));
      return true;
    case kDofTransX: return one(e.translation, 0, 0.0f);
    case kDofTransY: return one(e.translation, 1, 0.0f);
    case kDofTransZ: return one(e.translation, 2, 0.0f);
    case kDofTrans: return three(e.translation, 0.0f);
    default: return false;
  }
}

Sqt GetBoneSqt(PoseLayout layout, int bone, const float* pose) {
  const BoneEntry e = layout.Bone(bone);
  Sqt s;
  // Scale and translation come from the pose only when all three of their bits are set; a partly
  // animated one is read whole from the constants. Flags 0x78 take rotation and translation from
  // the pose and scale from the constants.
  ReadVector(layout, pose, (e.flags & kScaleBits) == kScaleBits, e.scale, 3, kOne, s.scale);
  ReadVector(layout, pose, (e.flags & kRotationBit) != 0, e.rotation, 4, kIdentityQ, s.rotation);
  ReadVector(layout, pose, (e.flags & kTransBits) == kTransBits, e.translation, 3, kOrigin, s.translation);
  return s;
}

void GetBoneRotation(Pose pose, int bone, float* out) {
  const PoseLayout layout = pose.Layout();
  const BoneEntry e = layout.Bone(bone);
  ReadVector(layout, pose.Data(), (e.flags & kRotationBit) != 0, e.rotation, 4, kIdentityQ, out);
}

void SetBoneRotation(Pose pose, int bone, const float* rotation) {
  const BoneEntry e = pose.Layout().Bone(bone);
  // A rotation that is not animated has no place in the pose, so the call does nothing; the
  // layout's constants stay unwritten.
  if (!(e.flags & kRotationBit) || e.rotation == kNoIndex) return;
  std::memcpy(pose.Data() + e.rotation, rotation, 4 * sizeof(float));
}

// ---- Checks

const char* CheckSkeleton(const RecordBytes& r) {
  if (r.size < 16) return "skeleton shorter than its header";
  const Skeleton s(r.record);
  const uint32_t n = s.BoneCount();
  if (n == 0) return "skeleton without bones";
  const uint8_t* parents = s.Parents();
  if (!InBlock(r, parents, 2ull * n)) return "parent table outside the block";
  // Parents before children let one forward pass build the bones. Bone 0 therefore passes only
  // with a negative parent.
  for (uint32_t i = 0; i < n; ++i)
    if (s.Parent(static_cast<int>(i)) >= static_cast<int>(i)) return "a parent does not precede its bone";
  // These matrices are part of the record itself, so they are measured from its start and not
  // through a pointer.
  if (s.HasInverseBinds() && r.size < Skeleton::kBindsAt + 64ull * n) return "inverse bind matrices past the object";
  return nullptr;
}

namespace {

// Every mask run of blocks 0-2 lies on whole vectors of the pose; block 3
// inside the bones; block 4 inside its descriptor's run.
const char* CheckMaskRuns(DofMask m, PoseLayout layout, uint32_t poseFloats, uint32_t bones) {
  for (int b = 0; b < m.Blocks() && b <= kMaskBuild; ++b) {
    for (int i = m.BlockBegin(b); i < m.BlockEnd(b); ++i) {
      const uint32_t first = m.RunFirst(i), count = m.RunCount(i), low = m.RunLow(i);
      if (b <= kMaskScales) {
        // Runs here are given in floats but must start on a vector: first 8 with count 3 covers
        // floats 8 to 19 and needs a pose of at least 20.
        if (first % 4 != 0 || first + 4ull * count > poseFloats) return "blend mask run outside the pose";
      } else if (b == kMaskCombine) {
        if (first + static_cast<uint64_t>(count) > bones) return "combine mask run outside the bones";
      } else {
        if (first >= layout.RunCount()) return "build mask run names no run";
        // In this block the first value names a run of the layout, and low and count pick bones
        // inside it: low 4 with count 4 needs a run of 8 bones.
        if (low + static_cast<uint64_t>(count) > static_cast<uint32_t>(RunBones(layout.Run(static_cast<int>(first)))))
          return "build mask run outside its run";
      }
    }
  }
  return nullptr;
}

}  // namespace

const char* CheckPoseLayout(const RecordBytes& r, uint32_t boneCount) {
  if (r.size < 28) return "pose layout shorter than its header";
  const PoseLayout l(r.record);
  if (!InBlock(r, l.Runs(), 2ull * l.RunCount())) return "run descriptors outside the block";
  // With any count allowed, the runs themselves set the number that the bone table is held to
  // below.
  if (boneCount == kAnyBoneCount) boneCount = l.BoneCount();
  if (l.BoneCount() != boneCount) return "runs do not cover the bones";
  if (!InBlock(r, l.BoneTable(), 8ull * boneCount)) return "bone table outside the block";
  const uint32_t poseFloats = 4 * l.PoseVectors();
  const uint32_t constFloats = 4 * l.ConstantVectors();
  if (constFloats && !InBlock(r, l.Constants(), 4ull * constFloats)) return "constants outside the block";
  // The mirror table has one 16-bit entry for each pose vector, holding the float index of a
  // vector. A pose of 40 floats has 10 entries in 20 bytes, with values from 0 to 36 in steps of
  // 4.
  if (poseFloats && !InBlock(r, l.Mirror(), 2ull * (poseFloats / 4))) return "mirror table outside the block";
  for (uint32_t v = 0; v < poseFloats / 4; ++v) {
    const uint32_t to = detail::U16(l.Mirror() + 2 * v);
    if (to % 4 != 0 || to >= poseFloats) return "mirror entry outside the pose";
  }
  for (uint32_t i = 0; i < boneCount; ++i) {
    const BoneEntry e = l.Bone(static_cast<int>(i));
    // Which streams an index must fit: a fully animated component the pose,
    // an unanimated one the constants, a partly animated one both (its
    // animated floats are in the pose, the whole vector is read from the
    // constants).
    const struct {
      uint16_t index;
      uint32_t bits, all, floats;
    } parts[3] = {{e.scale, e.flags & kScaleBits, kScaleBits, 3},
                  {e.rotation, e.flags & kRotationBit, kRotationBit, 4},
                  {e.translation, e.flags & kTransBits, kTransBits, 3}};
    for (const auto& c : parts) {
      // A component without an index reads its default, so there is nothing to bound.
      if (c.index == kNoIndex) continue;
      // In a pose of 40 floats a rotation may start at 36 but not at 37.
      if (c.bits != 0 && c.index + c.floats > poseFloats) return "bone index outside the pose";
      if (c.bits != c.all && c.index + c.floats > constFloats) return "bone index outside the constants";
    }
  }
  const uint8_t* mask = l.DefaultMask();
  if (mask) {
    // Span gives 0 for a pointer outside the block, so building this before the next test reads
    // nothing.
    const RecordBytes mr{mask, static_cast<uint32_t>(Span(r, mask)), r.blockBegin, r.blockEnd};
    if (!InBlock(r, mask, 4)) return "default mask outside the block";
    if (const char* why = CheckDofMask(mr)) return why;
    // The runs are walked only after CheckDofMask has passed the mask's own structure.
    if (const char* why = CheckMaskRuns(DofMask(mask), l, poseFloats, boneCount)) return why;
  }
  return nullptr;
}

const char* CheckMaskForSkeleton(const RecordBytes& mask, uint32_t bones) {
  if (const char* why = CheckDofMask(mask)) return why;
  const DofMask m(mask.record);
  // A mask with too few blocks to have a combine block has no bones to compare and passes.
  if (kMaskCombine >= m.Blocks()) return nullptr;
  for (int i = m.BlockBegin(kMaskCombine); i < m.BlockEnd(kMaskCombine); ++i)
    if (m.RunFirst(i) + static_cast<uint64_t>(m.RunCount(i)) > bones) return "combine mask run outside the bones";
  return nullptr;
}

const char* CheckMaskForLayout(const RecordBytes& mask, PoseLayout layout) {
  if (const char* why = CheckDofMask(mask)) return why;
  // The limits are computed from the layout's runs, so the layout must have passed CheckPoseLayout
  // first.
  return CheckMaskRuns(DofMask(mask.record), layout, 4 * layout.PoseVectors(), layout.BoneCount());
}

}  // namespace VornAnim
