// Bone matrices from poses, their combination along the skeleton, pose
// expansion and pose blending.
//
// A matrix is 16 floats row by row, used with row vectors (v' = v x M):
// rows 0-2 the transformed axes, row 3 the translation. Products are safe
// when the output is one of the inputs. Masks are DofMask_0 records: block 3
// lists bones (first, count) to combine, block 4 bones to build (first = run
// descriptor, low bits = first bone in the run, count), blocks 0-2 the pose
// vectors to blend (rotations; positions and scales with component flags 1
// x, 2 y, 4 z, 8 w in the low bits). Poses, skeletons and masks are checked
// records (records.h).
#pragma once

#include <cstdint>

#include "anim/vornanim/eval/records.h"

namespace VornAnim {

using Matrix44 = float[16];

void SetIdentity(float* m);
// out = a x b.
void Multiply(const float* a, const float* b, float* out);
// The inverse of a general matrix; false (out the identity) when singular.
bool Invert(const float* m, float* out);
// The rotation quaternion of a matrix whose rows may be scaled.
void QuaternionOfMatrix(const float* m, float* q);
// Scale from the lengths of rows 0-2, the rotation, row 3 as translation.
Sqt SqtOfMatrix(const float* m);

// The rotation matrix of q as stored (no normalisation) into rows 0-2.
void RotationRows(const float* q, float* m);
// The bone matrix of a run carrying the components c (1 scale, 2 rotation,
// 4 translation): identity, scale, rotation, scaled rotation, translation
// and their combinations. Components c does not carry are not read.
void BuildBoneMatrix(int c, const float* s, const float* q, const float* t, float* m);

// Pose transform modes: 1 combine with parents, 2 also apply the inverse
// binds (skipped for a skeleton without them); other values keep the local
// matrices. With a mask only the bones of block 4 are built and only those of
// block 3 combined.
void PoseToMatrices(Pose pose, Skeleton skeleton, int mode, const uint8_t* mask, float* matrices);

// M[i] = M[i] x M[parent] in index order (parents precede their bones).
void CombineWithParents(Skeleton skeleton, float* matrices);
void CombineWithParentsMasked(Skeleton skeleton, DofMask mask, float* matrices);
// M[i] = B[i] x M[i]; nothing for a skeleton without inverse binds.
void ApplyInverseBind(Skeleton skeleton, float* matrices);
void ApplyInverseBindMasked(Skeleton skeleton, DofMask mask, float* matrices);
// Matrix transform modes: 0 parents only, 1 inverse binds only, 2 both;
// other values do nothing.
void SkelMatrices(float* matrices, Skeleton skeleton, int mode, const uint8_t* mask);

// One Sqt a bone, the components a run does not carry at their defaults.
void ExpandPose(Pose pose, Sqt* out);
// Only the bones of the mask's block 4; the others are left alone.
void ExpandPoseMasked(Pose pose, DofMask mask, Sqt* out);

// Bone placements (the last step of the bone-position query): for each
// queried bone k, matrix[bone k] (times the inverse reference when one is
// given: relative placements) as an Sqt into out[k]. A queried bone outside
// the skeleton's bones leaves its Sqt alone.
void BonePlacements(const float* matrices, uint32_t boneCount, const BonePosQuery& query,
                    const float* inverseReference, Sqt* out);
// The inverse of the reference bone's matrix; false (identity) for a bone
// outside the skeleton or a singular matrix.
bool ReferenceInverse(const float* matrices, uint32_t boneCount, int referenceBone, float* out);

// Weighted sum of poses into out over the mask's blocks 0-2 (null mask: the
// output layout's default mask): the blended vectors are cleared (rotations
// to 0, others to (0, 0, 0, 1)), each rotation is added or, when it points
// away from the sum so far, subtracted; nothing is normalised. A source that
// is null or of another layout than the output is skipped.
void BlendPoses(int count, const Pose* poses, const float* weights, Pose out, const uint8_t* mask);
// The same over a source function: source(i) gives pose i (an evaluator
// runs there for BlendAnims).
template <typename Source>
void BlendPosesFrom(int count, Source source, const float* weights, Pose out, const uint8_t* mask);

// Internal steps of BlendPosesFrom.
namespace blend {
void Clear(Pose out, DofMask mask);
void Add(Pose source, float weight, Pose out, DofMask mask);
}  // namespace blend

template <typename Source>
void BlendPosesFrom(int count, Source source, const float* weights, Pose out, const uint8_t* mask) {
  const uint8_t* m = mask ? mask : out.Layout().DefaultMask();
  if (!m) return;
  blend::Clear(out, DofMask(m));
  for (int i = 0; i < count; ++i) blend::Add(source(i), weights[i], out, DofMask(m));
}

}  // namespace VornAnim
