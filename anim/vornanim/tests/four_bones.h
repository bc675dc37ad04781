// A hand-built 4-bone figure, byte by byte at the stored offsets: bone 0 the
// root, 1 and 3 its children, 2 the child of 1.
//
// Runs: bone 0 carries nothing; bones 1-2 carry all three components, scale
// from the constants, rotation and translation from the pose; bone 3 carries
// rotation (pose) and translation (constants). Pose vectors: rotations of 1
// and 2 (0, 1), translations of 1 and 2 (2, 3), rotation of 3 (4).
// Constant vectors: scales of 1 and 2 (0, 1), translation of 3 (2).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/tests/record_bytes.h"

namespace animtest {

inline uint16_t RunWord(int bones, int components, int sources) {
  return static_cast<uint16_t>((bones << 6) | (components << 3) | sources);
}

// A rotation of angle turns about a unit axis.
inline std::vector<float> AxisTurn(float ax, float ay, float az, float turns) {
  const float h = 3.14159265f * turns;
  return {ax * std::sin(h), ay * std::sin(h), az * std::sin(h), std::cos(h)};
}

// A DofMask_0: blocks of runs {first, count, low bits}.
struct MaskRun {
  uint16_t first, count, low;
};
inline void WriteMask(Bytes& b, size_t at, const std::vector<std::vector<MaskRun>>& blocks) {
  b.U16(at, static_cast<uint32_t>(2 * blocks.size()));
  b.U16(at + 2, 0);
  size_t runs = at + 4 + 2 * blocks.size();
  uint32_t end = 0;
  for (size_t k = 0; k < blocks.size(); ++k) {
    for (const MaskRun& r : blocks[k]) {
      b.U16(runs, r.first);
      b.U16(runs + 2, static_cast<uint32_t>(r.count) * 128u + r.low);
      runs += 4;
    }
    end += static_cast<uint32_t>(blocks[k].size());
    b.U16(at + 4 + 2 * k, end);
  }
}

struct FourBones {
  static constexpr int kBones = 4;
  Bytes skeleton, layout, pose;
  std::vector<float> rot[kBones], trans[kBones], scale[kBones];
  float bind[kBones][16];

  // Offsets inside the layout block.
  static constexpr size_t kRunsAt = 32, kBonesAt = 40, kConstAt = 80, kMirrorAt = 128, kMaskAt = 144;

  explicit FourBones(bool withBinds = true) {
    rot[0] = {0, 0, 0, 1};
    rot[1] = AxisTurn(0, 0, 1, 0.125f);
    rot[2] = AxisTurn(1, 0, 0, -0.2f);
    rot[3] = AxisTurn(0, 0.6f, 0.8f, 0.3f);
    trans[0] = {0, 0, 0, 1};
    trans[1] = {1, 2, 3, 1};
    trans[2] = {0, 5, 0, 1};
    trans[3] = {-4, 0.5f, 2, 1};
    scale[0] = {1, 1, 1, 1};
    scale[1] = {2, 2, 2, 1};
    scale[2] = {1, 0.5f, 3, 1};
    scale[3] = {1, 1, 1, 1};

    // Skeleton: inverse binds at 64, parents after them (or at 64).
    const size_t parentsAt = withBinds ? 64 + 64 * kBones : 64;
    skeleton.Grow(0, parentsAt + 2 * kBones);
    skeleton.U16(10, kBones);
    skeleton.U32(12, Word(skeleton.P() + parentsAt));
    const int16_t parents[kBones] = {-1, 0, 1, 0};
    for (int i = 0; i < kBones; ++i) skeleton.U16(parentsAt + 2 * i, static_cast<uint16_t>(parents[i]));
    for (int i = 0; i < kBones; ++i)
      for (int k = 0; k < 16; ++k) {
        bind[i][k] = (k % 5 == 0 ? 1.0f : 0.0f) + (k == 12 ? -0.5f * i : 0.0f) + (k == 1 ? 0.25f * i : 0.0f);
        if (withBinds) skeleton.F32(64 + 64 * i + 4 * k, bind[i][k]);
      }

    layout.Grow(0, 256);
    layout.U16(4, 3);
    layout.U32(8, Word(layout.P() + kConstAt));
    layout.U32(12, Word(layout.P() + kBonesAt));
    layout.U32(16, Word(layout.P() + kMirrorAt));
    layout.U32(20, Word(layout.P() + kRunsAt));
    layout.U32(24, Word(layout.P() + kMaskAt));
    layout.U16(kRunsAt, RunWord(1, 0, 0));
    layout.U16(kRunsAt + 2, RunWord(2, 7, 1));
    layout.U16(kRunsAt + 4, RunWord(1, 6, 4));
    Bone(0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    Bone(1, 0x78, 0, 0, 8);
    Bone(2, 0x78, 4, 4, 12);
    Bone(3, 0x08, 0xFFFF, 16, 8);
    for (int k = 0; k < 4; ++k) {
      layout.F32(kConstAt + 4 * k, scale[1][k]);
      layout.F32(kConstAt + 16 + 4 * k, scale[2][k]);
      layout.F32(kConstAt + 32 + 4 * k, trans[3][k]);
    }
    for (int v = 0; v < 5; ++v) layout.U16(kMirrorAt + 2 * v, static_cast<uint32_t>(4 * v));
    // Default mask: the three rotations, the two translations.
    WriteMask(layout, kMaskAt, {{{0, 2, 0}, {16, 1, 0}}, {{8, 2, 7}}, {}});

    pose.Grow(0, 16 + 16 * 5);
    pose.U32(12, Word(layout.P()));
    SetPoseVector(0, rot[1]);
    SetPoseVector(1, rot[2]);
    SetPoseVector(2, trans[1]);
    SetPoseVector(3, trans[2]);
    SetPoseVector(4, rot[3]);
  }

  void Bone(int i, uint32_t flags, uint32_t s, uint32_t r, uint32_t t) {
    layout.U8(kBonesAt + 8 * i, flags);
    layout.U16(kBonesAt + 8 * i + 2, s);
    layout.U16(kBonesAt + 8 * i + 4, r);
    layout.U16(kBonesAt + 8 * i + 6, t);
  }
  void SetPoseVector(int v, const std::vector<float>& x) {
    for (int k = 0; k < 4; ++k) pose.F32(16 + 16 * v + 4 * k, x[k]);
  }

  VornAnim::Skeleton Skel() const { return VornAnim::Skeleton(skeleton.P()); }
  VornAnim::PoseLayout Layout() const { return VornAnim::PoseLayout(layout.P()); }
  VornAnim::Pose PoseView() { return VornAnim::Pose(pose.data.data()); }
  const uint8_t* DefaultMask() const { return layout.P() + kMaskAt; }
  // A second pose of the same layout (zeroed data).
  Bytes NewPose() const {
    Bytes b;
    b.Grow(0, pose.Size());
    b.U32(12, Word(layout.P()));
    return b;
  }
};

}  // namespace animtest
