/*
 * Builds bone matrices from poses, splits matrices into scale, rotation and translation, and
 * blends poses. WalkRuns steps a RunPlace through the layout's runs, and RunPlace::Read gathers
 * one bone's components from the pose floats or the layout's constants. PoseToMatrices builds
 * local matrices this way, then combines them with their parents and last applies the inverse
 * binds, all in one array, so the order of the steps matters. Blending works on raw pose vectors
 * instead: Clear must run before the first Add, which accumulates into the output.
 */
#include "anim/vornanim/eval/bonemath.h"

#include <cmath>
#include <cstring>

namespace VornAnim {

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kDefaultScale[4] = {1, 1, 1, 1};
constexpr float kDefaultRotation[4] = {0, 0, 0, 1};
constexpr float kDefaultTranslation[4] = {0, 0, 0, 1};

// The two streams a run reads: the pose floats and the layout's constants.
struct Streams {
  const float* pose;
  PoseLayout layout;
  void Read(bool constant, uint32_t vector, float* out) const {
    if (constant) {
      for (int k = 0; k < 4; ++k) out[k] = layout.Constant(4 * vector + static_cast<uint32_t>(k));
    } else {
      std::memcpy(out, pose + 4 * vector, 4 * sizeof(float));
    }
  }
};

// Where bone j of a run finds its components: the run's first vector in each
// stream; scales, then rotations, then translations, each n vectors long.
struct RunPlace {
  uint16_t d;
  // Counted in vectors, not floats. Read moves copies of these, so they stay at the run's start
  // until Advance.
  uint32_t poseAt, constAt;

  // Reads the components the run carries for bone j, defaults for the rest.
  void Read(const Streams& st, int j, float* s, float* q, float* t) const {
    const int c = RunComponents(d), src = RunSources(d), n = RunBones(d);
    // The constant flag picks which position a component uses and moves, so the two streams
    // advance independently. With n = 3 and j = 1, a constant scale followed by a rotation and
    // translation from the pose reads constAt + 1, then poseAt + 1, then poseAt + 4.
    uint32_t at[2] = {poseAt, constAt};
    float* outs[3] = {s, q, t};
    const float* defaults[3] = {kDefaultScale, kDefaultRotation, kDefaultTranslation};
    for (int k = 0; k < 3; ++k) {
      const bool constant = (src >> k) & 1;
      if ((c >> k) & 1) {
        st.Read(constant, at[constant] + static_cast<uint32_t>(j), outs[k]);
        at[constant] += static_cast<uint32_t>(n);
      } else {
        std::memcpy(outs[k], defaults[k], 4 * sizeof(float));
      }
    }
  }
  void Advance() {
    poseAt += static_cast<uint32_t>(RunVectors(d, false));
    constAt += static_cast<uint32_t>(RunVectors(d, true));
  }
};

// Calls f(run place, first bone of the run) for each run descriptor.
template <typename F>
void WalkRuns(PoseLayout layout, F f) {
  // Positions and bone numbers are sums over the preceding runs, so the walk goes through the runs
  // in order, and a run the callback ignores still moves them on.
  RunPlace place{0, 0, 0};
  int bone = 0;
  for (int r = 0; r < layout.RunCount(); ++r) {
    place.d = layout.Run(r);
    f(r, place, bone);
    bone += RunBones(place.d);
    place.Advance();
  }
}

// Calls f(bone) for the bones of a mask block of (first, count) runs.
template <typename F>
void ForMaskBones(DofMask mask, int block, F f) {
  if (block >= mask.Blocks()) return;
  for (int i = mask.BlockBegin(block); i < mask.BlockEnd(block); ++i)
    for (int k = 0; k < mask.RunCount(i); ++k) f(mask.RunFirst(i) + k);
}

// Calls f(first bone within the run, count) for the build runs (block 4)
// naming descriptor r.
template <typename F>
void ForBuildRuns(DofMask mask, int r, F f) {
  if (kMaskBuild >= mask.Blocks()) return;
  for (int i = mask.BlockBegin(kMaskBuild); i < mask.BlockEnd(kMaskBuild); ++i)
    if (mask.RunFirst(i) == r) f(static_cast<int>(mask.RunLow(i)), static_cast<int>(mask.RunCount(i)));
}

void BuildFromRun(const Streams& st, const RunPlace& place, int j, float* m) {
  float s[4], q[4], t[4];
  place.Read(st, j, s, q, t);
  BuildBoneMatrix(RunComponents(place.d), s, q, t, m);
}

}  // namespace

void SetIdentity(float* m) { std::memcpy(m, kIdentity, sizeof kIdentity); }

void Multiply(const float* a, const float* b, float* out) {
  // Collected locally because callers here pass an input as out; writing straight to it would
  // overwrite elements that later sums still read.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
  std::memcpy(out, r, sizeof r);
}

// Divides the cofactors by the determinant. The input is copied before out is written, so both may
// be the same matrix.
bool Invert(const float* m, float* out) {
  // Cofactors of the transposed layout (the classic expansion), in double.
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = m[i];
  double inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first row with the cofactors just computed. For a diagonal of 2, 2, 2, 1,
  // inv[0] is 4 and det is 8, so out[0] becomes 0.5.
  const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  if (det == 0 || !std::isfinite(det)) {
    SetIdentity(out);
    return false;
  }
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(inv[i] / det);
  return true;
}

void QuaternionOfMatrix(const float* m, float* q) {
  float r[9];
  for (int i = 0; i < 3; ++i) {
    const float len = std::sqrt(m[4 * i] * m[4 * i] + m[4 * i + 1] * m[4 * i + 1] + m[4 * i + 2] * m[4 * i + 2]);
    const float inv = len > 0 ? 1.0f / len : 0.0f;
    for (int j = 0; j < 3; ++j) r[3 * i + j] = m[4 * i + j] * inv;
  }
  // Rows as RotationRows writes them: r01 = 2(xy + zw), r10 = 2(xy - zw) ...
  const float trace = r[0] + r[4] + r[8];
  // The trace of a rotation is 4w^2 - 1, so a positive one means |w| is above one half and can be
  // divided by. The identity has trace 3, giving s = 4 and w = 1.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
    q[3] = 0.25f * s;
    q[0] = (r[5] - r[7]) / s;
    q[1] = (r[6] - r[2]) / s;
    q[2] = (r[1] - r[3]) / s;
  } else if (r[0] > r[4] && r[0] > r[8]) {
    // With w small, the largest diagonal element picks the divisor. A half turn about x has the
    // diagonal 1, -1, -1, so s = 4, x = 1 and the rest are 0.
    const float s = std::sqrt(1.0f + r[0] - r[4] - r[8]) * 2.0f;  // 4x
    q[0] = 0.25f * s;
    q[1] = (r[1] + r[3]) / s;
    q[2] = (r[2] + r[6]) / s;
    q[3] = (r[5] - r[7]) / s;
  } else if (r[4] > r[8]) {
    const float s = std::sqrt(1.0f + r[4] - r[0] - r[8]) * 2.0f;  // 4y
    q[0] = (r[1] + r[3]) / s;
    q[1] = 0.25f * s;
    q[2] = (r[5] + r[7]) / s;
    q[3] = (r[6] - r[2]) / s;
  } else {
    const float s = std::sqrt(1.0f + r[8] - r[0] - r[4]) * 2.0f;  // 4z
    q[0] = (r[2] + r[6]) / s;
    q[1] = (r[5] + r[7]) / s;
    q[2] = 0.25f * s;
    q[3] = (r[1] - r[3]) / s;
  }
}

Sqt SqtOfMatrix(const float* m) {
  Sqt s;
  for (int i = 0; i < 3; ++i)
    s.scale[i] = std::sqrt(m[4 * i] * m[4 * i] + m[4 * i + 1] * m[4 * i + 1] + m[4 * i + 2] * m[4 * i + 2]);
  QuaternionOfMatrix(m, s.rotation);
  for (int k = 0; k < 3; ++k) s.translation[k] = m[12 + k];
  return s;
}

// Leaves row 3 to the caller. A quarter turn about z, q = (0, 0, 0.7071, 0.7071), gives m[0] = 0
// and m[1] = 1: the x axis turns to y.
void RotationRows(const float* q, float* m) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y + z * w);
  m[2] = 2 * (x * z - y * w);
  m[3] = 0;
  m[4] = 2 * (x * y - z * w);
  m[5] = 1 - 2 * (x * x + z * z);
  m[6] = 2 * (y * z + x * w);
  m[7] = 0;
  m[8] = 2 * (x * z + y * w);
  m[9] = 2 * (y * z - x * w);
  m[10] = 1 - 2 * (x * x + y * y);
  m[11] = 0;
}

void BuildBoneMatrix(int c, const float* s, const float* q, const float* t, float* m) {
  SetIdentity(m);
  // Rotation must come before scale because RotationRows overwrites rows 0-2. Scaling a row
  // stretches the bone's own axis: with s = (2, 1, 1) and a quarter turn about z, row 0 goes from
  // (0, 1, 0) to (0, 2, 0).
  if (c & 2) RotationRows(q, m);
  if (c & 1)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[4 * i + j] *= s[i];
  if (c & 4) {
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
  }
}

// With a mask, the matrices of bones that are not built keep what the caller had in them. A
// combined bone reads its parent from the same array, so a parent the mask leaves out must already
// hold its combined matrix.
void PoseToMatrices(Pose pose, Skeleton skeleton, int mode, const uint8_t* mask, float* matrices) {
  const PoseLayout layout = pose.Layout();
  const Streams st{pose.Data(), layout};
  if (!mask) {
    WalkRuns(layout, [&](int, const RunPlace& place, int bone) {
      for (int j = 0; j < RunBones(place.d); ++j) BuildFromRun(st, place, j, matrices + 16 * (bone + j));
    });
  } else {
    const DofMask m(mask);
    WalkRuns(layout, [&](int r, const RunPlace& place, int bone) {
      ForBuildRuns(m, r, [&](int first, int count) {
        for (int j = first; j < first + count; ++j) BuildFromRun(st, place, j, matrices + 16 * (bone + j));
      });
    });
  }
  // The inverse binds come after the parent step, since children need their parent's matrix
  // without its bind multiplied in.
  if (mode != 1 && mode != 2) return;
  if (mask) {
    CombineWithParentsMasked(skeleton, DofMask(mask), matrices);
    if (mode == 2) ApplyInverseBindMasked(skeleton, DofMask(mask), matrices);
  } else {
    CombineWithParents(skeleton, matrices);
    if (mode == 2) ApplyInverseBind(skeleton, matrices);
  }
}

// Works in place, because a parent already holds the product of its whole chain when its child is
// reached. For a chain 0, 1, 2 with local matrices L: M1 = L1 x L0, then M2 = L2 x M1. A bone with
// a negative parent keeps its matrix.
void CombineWithParents(Skeleton skeleton, float* matrices) {
  for (int i = 0; i < skeleton.BoneCount(); ++i) {
    const int p = skeleton.Parent(i);
    if (p >= 0) Multiply(matrices + 16 * i, matrices + 16 * p, matrices + 16 * i);
  }
}

// Follows mask order, so the mask must list a parent before its children; a bone listed twice
// would be multiplied by its parent twice.
void CombineWithParentsMasked(Skeleton skeleton, DofMask mask, float* matrices) {
  ForMaskBones(mask, kMaskCombine, [&](int i) {
    const int p = skeleton.Parent(i);
    if (p >= 0) Multiply(matrices + 16 * i, matrices + 16 * p, matrices + 16 * i);
  });
}

// The bind stands on the left, so with row vectors it acts on a point before the bone's matrix
// does.
void ApplyInverseBind(Skeleton skeleton, float* matrices) {
  if (!skeleton.HasInverseBinds()) return;
  float b[16];
  for (int i = 0; i < skeleton.BoneCount(); ++i) {
    skeleton.InverseBind(i, b);
    Multiply(b, matrices + 16 * i, matrices + 16 * i);
  }
}

void ApplyInverseBindMasked(Skeleton skeleton, DofMask mask, float* matrices) {
  if (!skeleton.HasInverseBinds()) return;
  float b[16];
  ForMaskBones(mask, kMaskCombine, [&](int i) {
    skeleton.InverseBind(i, b);
    Multiply(b, matrices + 16 * i, matrices + 16 * i);
  });
}

// The mode numbers differ from PoseToMatrices: 1 means inverse binds alone here, but parents alone
// there.
void SkelMatrices(float* matrices, Skeleton skeleton, int mode, const uint8_t* mask) {
  const bool parents = mode == 0 || mode == 2;
  const bool binds = mode == 1 || mode == 2;
  if (parents) {
    if (mask)
      CombineWithParentsMasked(skeleton, DofMask(mask), matrices);
    else
      CombineWithParents(skeleton, matrices);
  }
  if (binds) {
    if (mask)
      ApplyInverseBindMasked(skeleton, DofMask(mask), matrices);
    else
      ApplyInverseBind(skeleton, matrices);
  }
}

void ExpandPose(Pose pose, Sqt* out) {
  const Streams st{pose.Data(), pose.Layout()};
  WalkRuns(pose.Layout(), [&](int, const RunPlace& place, int bone) {
    for (int j = 0; j < RunBones(place.d); ++j) {
      Sqt& s = out[bone + j];
      place.Read(st, j, s.scale, s.rotation, s.translation);
    }
  });
}

void ExpandPoseMasked(Pose pose, DofMask mask, Sqt* out) {
  const Streams st{pose.Data(), pose.Layout()};
  WalkRuns(pose.Layout(), [&](int r, const RunPlace& place, int bone) {
    ForBuildRuns(mask, r, [&](int first, int count) {
      for (int j = first; j < first + count; ++j) {
        Sqt& s = out[bone + j];
        place.Read(st, j, s.scale, s.rotation, s.translation);
      }
    });
  });
}

void BonePlacements(const float* matrices, uint32_t boneCount, const BonePosQuery& query,
                    const float* inverseReference, Sqt* out) {
  const int16_t* bones = query.bones.get();
  if (!bones) return;
  for (uint32_t k = 0; k < query.count; ++k) {
    const int bone = bones[k];
    // A skipped query still uses up its slot. With eight bones and the queries 4, -1, 7, results
    // go to out[0] and out[2].
    if (bone < 0 || static_cast<uint32_t>(bone) >= boneCount) continue;
    float m[16];
    // The inverse reference goes on the right, so the reference bone itself comes out as the
    // identity, up to rounding.
    if (inverseReference)
      Multiply(matrices + 16 * bone, inverseReference, m);
    else
      std::memcpy(m, matrices + 16 * bone, sizeof m);
    out[k] = SqtOfMatrix(m);
  }
}

bool ReferenceInverse(const float* matrices, uint32_t boneCount, int referenceBone, float* out) {
  if (referenceBone < 0 || static_cast<uint32_t>(referenceBone) >= boneCount) {
    SetIdentity(out);
    return false;
  }
  return Invert(matrices + 16 * referenceBone, out);
}

namespace blend {

void Clear(Pose out, DofMask mask) {
  float* d = out.Data();
  for (int b = kMaskRotations; b <= kMaskScales && b < mask.Blocks(); ++b) {
    const float* value = b == kMaskRotations ? kDefaultRotation : kDefaultTranslation;
    for (int i = mask.BlockBegin(b); i < mask.BlockEnd(b); ++i)
      for (int k = 0; k < mask.RunCount(i); ++k) {
        // In the blend blocks RunFirst is a float offset into the pose, not a bone number.
        float* v = d + mask.RunFirst(i) + 4 * k;
        std::memcpy(v, value, 4 * sizeof(float));
        // Rotations must start from a zero sum; a w of 1 left here would mix the identity into the
        // blend.
        if (b == kMaskRotations) v[3] = 0.0f;
      }
  }
}

void Add(Pose source, float weight, Pose out, DofMask mask) {
  // The mask's offsets are used on both poses, so they must share one layout; the pointers are
  // compared, not the contents.
  if (!source.p || source.Layout().p != out.Layout().p) return;
  const float* s = source.Data();
  float* d = out.Data();
  if (kMaskRotations < mask.Blocks()) {
    for (int i = mask.BlockBegin(kMaskRotations); i < mask.BlockEnd(kMaskRotations); ++i)
      for (int k = 0; k < mask.RunCount(i); ++k) {
        const uint32_t at = mask.RunFirst(i) + 4u * static_cast<uint32_t>(k);
        // q and -q are the same rotation, so a source on the far side is subtracted to keep the
        // two from cancelling. Onto a sum of (0, 0, 0, 0.5), a source of (0, 0, 0, -1) with weight
        // 0.5 has dot -0.5 and raises w to 1.
        const float dot = d[at] * s[at] + d[at + 1] * s[at + 1] + d[at + 2] * s[at + 2] + d[at + 3] * s[at + 3];
        const float w = dot >= 0 ? weight : -weight;
        for (int c = 0; c < 4; ++c) d[at + c] += w * s[at + c];
      }
  }
  for (int b = kMaskPositions; b <= kMaskScales && b < mask.Blocks(); ++b)
    for (int i = mask.BlockBegin(b); i < mask.BlockEnd(b); ++i) {
      const int flags = mask.RunLow(i);
      // Flags of 7 add x, y and z and leave w at the 1 Clear wrote.
      const int components = flags & 0xF;
      for (int k = 0; k < mask.RunCount(i); ++k) {
        const uint32_t at = mask.RunFirst(i) + 4u * static_cast<uint32_t>(k);
        for (int c = 0; c < 4; ++c)
          if ((components >> c) & 1) d[at + c] += weight * s[at + c];
      }
    }
}

}  // namespace blend

void BlendPoses(int count, const Pose* poses, const float* weights, Pose out, const uint8_t* mask) {
  BlendPosesFrom(count, [&](int i) { return poses[i]; }, weights, out, mask);
}

}  // namespace VornAnim
