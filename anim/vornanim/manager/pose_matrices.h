// Bone matrices of a figure's pose record for the renderers and the match:
// local matrices from the bone records (scale ignored) or the rest pose,
// their combination along the skeleton, the body's placed matrices, the
// world transform of one bone, the head's look-at turn and the root-motion
// queries of body animations.
//
// Matrices are 16 floats row by row used with row vectors (v' = v x M):
// rows 0-2 the turned axes, row 3 the translation. Renderers take the
// skinning matrices transposed (ComputeBoneMatrices: column 3 holds the
// translation there); the body matrices are not transposed.
//
// Time arguments are controller frames (AI ticks, 50 a second); stored
// animations are keyed at 25 a second, hence the sampling at time x 0.5.
#pragma once

#include <cstdint>

#include "anim/vornanim/pose/pose_record.h"

namespace Animation {

// A bone of the rest pose: rotation quaternion (x, y, z, w), translation
// (x, y, z, w); 32 bytes, as the skeleton block's rest records.
struct RestBone {
  float rotation[4];
  float translation[4];
};
static_assert(sizeof(RestBone) == 32);

// Parents of the body bones 0-25 (-1 for the root).
extern const int8_t kBodyParents[kBodyBoneCount];

// out = a x b (row by column); out may be a or b.
void MultiplyMatrices(const float* a, const float* b, float* out);

// Local matrices: bones below nAnimated from the records' rotation and
// translation, the following ones up to nTotal from the rest bones.
void BuildLocalMatrices(int nAnimated, int nTotal, const BoneRecord* records, const RestBone* rest, float* out);

// Local matrices (as above), combined with their parents and the inverse
// binds of the skeleton (a VornAnim Skeleton_0 record) over the first
// nTotal bones (at most the skeleton's), each then transposed. Bones past
// the skeleton's count keep their local matrices, transposed.
void ComputeBoneMatrices(const void* skeleton, const RestBone* rest, const BoneRecord* records, float* out,
                         int nAnimated, int nTotal);

// The 26 body matrices: local matrices of bones 0-25, the position added
// to the root's translation, combined with the parents; not transposed.
void ComputeBodyMatrices(const void* skeleton, const BoneRecord* records, const float* position, float* out);

// The world placement of a body bone: the chain from the root (placed at
// rootPosition) down to the bone by the body parent table; outPoint gets
// the point (x, y, z) through it, outMatrix (when not null) the matrix. A
// bone outside 0-25 takes the root's chain.
void BoneWorldTransform(const BoneRecord* records, int bone, const float* rootPosition, const float* point,
                        float* outPoint, float* outMatrix);

// The head's look-at turn by yaw and pitch (turns): bone 5 (head) turns
// about X within 0.1 turns of its current angle, the rest passes down to
// bones 1 and 3; a pitch above -0.02 also tips the head about Y by the yaw;
// the pitch turns bone 5 about Z (half-angle within 0.025), the rest bone 4.
void LookAt(BoneRecord* records, float yaw, float pitch);
// The look of a figure's root (its two look-at words): LookAt while there
// is somewhere to look (either word not 0), nothing otherwise or when a
// word is not a number. The drawn figure and its replay records both turn
// the head through this.
void LookAtWords(BoneRecord* records, float yaw, float pitch);

// The facing of a root-motion track (RootAnim_0) at a controller time, in
// turns, negated when mirrored.
float RootFacingAt(const void* track, bool mirror, float time);
// The root's motion at a controller time: forward (-z) and lateral (x,
// negated when mirrored).
void RootMotionAt(const void* track, bool mirror, float time, float* forward, float* lateral);

// The root turn of a body evaluation: the track's facing at the time
// (negated when mirrored), wrapped into [-0.5, 0.5), plus the heading;
// bone 0's rotation and translation turn about the vertical axis by that
// angle. Without a track the facing is 0. The figure faces +z (x to its
// right), so a track facing 0 at heading h faces the figure along h.

void TurnBodyRoot(const void* track, bool mirror, float time, float heading, BoneRecord* root);

}  // namespace Animation
