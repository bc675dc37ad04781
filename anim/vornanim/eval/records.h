// The evaluators' in-place records: skeleton, pose layout, pose, pose array,
// Sqt and bone-position query, with the bone component queries.
//
// Skeleton_0 (data): 10 u16 bone count; 12 pointer to the parent table (one
// s16 per bone, negative for a root, a parent before its children); from 64,
// 64 bytes a bone, the inverse bind matrices, present only when the parent
// table does not itself start at 64.
//
// PoseDofMap_0 (data), the pose layout: 4 u16 R run descriptors; 8 pointer
// to the constant vectors; 12 pointer to the bone table (8 bytes a bone: u8
// flags, u8 reserved, u16 scale, rotation and translation float indices); 16
// pointer to the mirror table (u16 a pose vector); 20 pointer to the R run
// descriptors (u16); 24 pointer to the default blend mask (DofMask_0).
// Bone flags: bits 0-2 scale x, y, z animated, bit 3 rotation, bits 4-6
// translation x, y, z. An index names a pose float when the component is
// animated, a constant float otherwise; 0xFFFF is the default.
// A run descriptor: bits 0-2 the source of the run's scale, rotation and
// translation vectors (set: the constants, clear: the pose); bits 3-5 which
// of scale (1), rotation (2), translation (4) the run carries; bits 6-15 its
// bone count. Runs cover the bones in order; in each run and source the
// vectors lie component-major (the run's scales, then rotations, then
// translations).
//
// Pose_0: 12 pointer to the layout, from 16 the pose floats (4-float
// vectors). PoseArray_0: pointer words to poses. Sqt_0: scale (x, y, z, 1),
// rotation (x, y, z, w), translation (x, y, z, 1). BonePosQuery_0: s16
// reference bone, u16 count, pointer to count s16 bones.
//
// Pointer fields are 32-bit addresses (fixed up in data, Ptr32 in memory).
// Data records are checked when first bound (CheckSkeleton,
// CheckPoseLayout, CheckMaskForLayout); the views and queries assume a
// checked record.
#pragma once

#include <cstdint>

#include "anim/vornanim/channels.h"
#include "anim/vornanim/checks.h"
#include "platform/ptr32.h"

namespace VornAnim {

struct Sqt {
  float scale[4] = {1, 1, 1, 1};
  float rotation[4] = {0, 0, 0, 1};
  float translation[4] = {0, 0, 0, 1};
};
static_assert(sizeof(Sqt) == 48);

struct BonePosQuery {
  int16_t referenceBone = 0;
  uint16_t count = 0;
  Ptr32<const int16_t> bones;
};
static_assert(sizeof(BonePosQuery) == 8);

// Run descriptor fields.
inline int RunBones(uint16_t d) { return d >> 6; }
inline int RunComponents(uint16_t d) { return (d >> 3) & 7; }
inline int RunSources(uint16_t d) { return d & 7; }
// Vectors a run takes from the pose (constants: false) stream.
inline int RunVectors(uint16_t d, bool constants) {
  const int c = RunComponents(d) & (constants ? RunSources(d) : ~RunSources(d));
  return RunBones(d) * ((c & 1) + ((c >> 1) & 1) + ((c >> 2) & 1));
}

// Component codes of GetDofIndex and GetConstantDof.
enum DofCode : int {
  kDofScaleX = 1,
  kDofScaleY = 2,
  kDofScaleZ = 4,
  kDofScale = 7,
  kDofRotation = 8,
  kDofTransX = 16,
  kDofTransY = 32,
  kDofTransZ = 64,
  kDofTrans = 112,
};

constexpr uint16_t kNoIndex = 0xFFFF;

struct Skeleton {
  explicit Skeleton(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  uint16_t BoneCount() const { return detail::U16(p + 10); }
  const uint8_t* Parents() const { return detail::Address(detail::U32(p + 12)); }
  int16_t Parent(int bone) const { return detail::S16(Parents() + 2 * bone); }
  bool HasInverseBinds() const { return Parents() != p + kBindsAt; }
  // The inverse bind matrix of a bone (16 floats, row by row).
  void InverseBind(int bone, float* out) const;
  static constexpr uint32_t kBindsAt = 64;
  const uint8_t* p;
};

struct BoneEntry {
  uint8_t flags;
  uint16_t scale, rotation, translation;
};

struct PoseLayout {
  explicit PoseLayout(const void* record = nullptr) : p(static_cast<const uint8_t*>(record)) {}
  uint16_t RunCount() const { return detail::U16(p + 4); }
  const uint8_t* Constants() const { return detail::Address(detail::U32(p + 8)); }
  const uint8_t* BoneTable() const { return detail::Address(detail::U32(p + 12)); }
  const uint8_t* Mirror() const { return detail::Address(detail::U32(p + 16)); }
  const uint8_t* Runs() const { return detail::Address(detail::U32(p + 20)); }
  const uint8_t* DefaultMask() const { return detail::Address(detail::U32(p + 24)); }
  uint16_t Run(int r) const { return detail::U16(Runs() + 2 * r); }
  float Constant(uint32_t floatIndex) const { return detail::F32(Constants() + 4 * floatIndex); }
  BoneEntry Bone(int bone) const {
    const uint8_t* e = BoneTable() + 8 * bone;
    return {e[0], detail::U16(e + 2), detail::U16(e + 4), detail::U16(e + 6)};
  }
  // Bones the runs cover, and the vectors of each stream.
  uint32_t BoneCount() const;
  uint32_t PoseVectors() const;
  uint32_t ConstantVectors() const;
  const uint8_t* p;
};

// A pose as the game holds it (memory it allocated, PoseBytes of the
// layout).
struct Pose {
  explicit Pose(void* record = nullptr) : p(static_cast<uint8_t*>(record)) {}
  PoseLayout Layout() const { return PoseLayout(detail::Address(detail::U32(p + 12))); }
  float* Data() const { return reinterpret_cast<float*>(p + 16); }
  static uint32_t Bytes(PoseLayout layout) { return 16 + 16 * layout.PoseVectors(); }
  // Writes the layout pointer word (the first 12 bytes are the owner's).
  void SetLayout(const void* layout);
  uint8_t* p;
};

// Pose i of a PoseArray_0.
inline Pose PoseAt(const void* array, int i) {
  return Pose(const_cast<uint8_t*>(detail::Address(detail::U32(static_cast<const uint8_t*>(array) + 4 * i))));
}

// ---- Bone component queries

// Float index of a component (codes above); 0 for other codes.
uint32_t GetDofIndex(PoseLayout layout, int bone, int code);
// A component from the constants (defaults where the index is 0xFFFF);
// writes 1, 3 or 4 floats. False for other codes.
bool GetConstantDof(PoseLayout layout, int bone, int code, float* out);
// The bone's placement from the pose floats and constants.
Sqt GetBoneSqt(PoseLayout layout, int bone, const float* pose);
void GetBoneRotation(Pose pose, int bone, float* out);
// Writes only an animated rotation (a constant one has no pose vector).
void SetBoneRotation(Pose pose, int bone, const float* rotation);

// ---- Checks on first bind (null: usable; else a short reason)

const char* CheckSkeleton(const RecordBytes& r);
// The layout against the skeleton's bone count: runs cover exactly the
// bones, the bone table, constants and mirror table lie in the block, every
// index names a float of its stream, the default mask's runs lie in the pose.
// kAnyBoneCount: as many bones as the runs cover.
constexpr uint32_t kAnyBoneCount = 0xFFFFFFFF;
const char* CheckPoseLayout(const RecordBytes& r, uint32_t boneCount);
// The combine runs (block 3) of a mask inside the bones.
const char* CheckMaskForSkeleton(const RecordBytes& mask, uint32_t bones);
// A bound mask against a checked layout: build runs (block 4) inside their
// descriptors, combine runs (block 3) inside the bones, blend runs (blocks
// 0-2) on whole pose vectors.
const char* CheckMaskForLayout(const RecordBytes& mask, PoseLayout layout);

}  // namespace VornAnim
