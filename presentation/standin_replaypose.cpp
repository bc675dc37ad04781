#include "presentation/standin_replaypose.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/vornanim/manager/manager.h"
#include "match/core/servicelog.h"

namespace {

float g_poseParameter = 0.02f;

// A rotation's quaternion (x, y, z, w) from the 3x3 part of a matrix used
// with row vectors, the form the pose records' matrices take (the rows are
// the turned axes).
void QuaternionOf(const float* m, float* q) {
  const float trace = m[0] + m[5] + m[10];
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q[3] = 0.25f * s;
    q[0] = (m[6] - m[9]) / s;
    q[1] = (m[8] - m[2]) / s;
    q[2] = (m[1] - m[4]) / s;
  } else if (m[0] > m[5] && m[0] > m[10]) {
    const float s = std::sqrt(1.0f + m[0] - m[5] - m[10]) * 2.0f;
    q[0] = 0.25f * s;
    q[3] = (m[6] - m[9]) / s;
    q[1] = (m[1] + m[4]) / s;
    q[2] = (m[8] + m[2]) / s;
  } else if (m[5] > m[10]) {
    const float s = std::sqrt(1.0f + m[5] - m[0] - m[10]) * 2.0f;
    q[1] = 0.25f * s;
    q[3] = (m[8] - m[2]) / s;
    q[0] = (m[1] + m[4]) / s;
    q[2] = (m[6] + m[9]) / s;
  } else {
    const float s = std::sqrt(1.0f + m[10] - m[0] - m[5]) * 2.0f;
    q[2] = 0.25f * s;
    q[3] = (m[1] - m[4]) / s;
    q[0] = (m[8] + m[2]) / s;
    q[1] = (m[6] + m[9]) / s;
  }
}

// child x inverse(parent) for rigid matrices (rows the turned axes, row 3
// the translation): the child's placement in its parent's frame.
void Relative(const float* child, const float* parent, float* out) {
  // inverse(parent): the transposed turn, the translation turned back.
  float inv[16] = {};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inv[4 * r + c] = parent[4 * c + r];
  for (int c = 0; c < 3; ++c)
    inv[12 + c] = -(parent[12] * inv[c] + parent[13] * inv[4 + c] + parent[14] * inv[8 + c]);
  inv[15] = 1.0f;
  Animation::MultiplyMatrices(child, inv, out);
}

void RestRecord(Animation::PoseRecord* record) {
  if (const Animation::AnimationManager* m = Animation::GetAnimationManager(); m && m->HasFigure()) {
    m->ResetBoneRecords(record);
    return;
  }
  for (Animation::BoneRecord& b : record->bones) b = Animation::BoneRecord{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
}

}  // namespace

void REPLAY_poseEntity(int, void* poseBuffer, PlayerBody* body, int full) {
  static bool noted = false;
  if (!noted) {
    noted = true;
    STANDINCALLS_note("REPLAY_poseEntity");
  }
  if (!poseBuffer) return;
  auto* record = static_cast<Animation::PoseRecord*>(poseBuffer);
  if (!body) {
    RestRecord(record);
    return;
  }
  BodyMatrix world[BODY_BONES];
  body->ViewPoseMatrices(world);
  for (int i = 0; i < BODY_BONES; ++i) {
    float local[16];
    const int parent = Animation::kBodyParents[i];
    if (parent >= 0) {
      Relative(world[i].m, world[parent].m, local);
    } else {
      std::memcpy(local, world[i].m, sizeof local);
      for (int k = 0; k < 3; ++k) local[12 + k] -= body->position[k];
    }
    Animation::BoneRecord& b = record->bones[i];
    for (float& s : b.scale) s = 1.0f;
    QuaternionOf(local, b.rotation);
    for (int k = 0; k < 3; ++k) b.translation[k] = local[12 + k];
    b.translation[3] = 1.0f;
  }
  if (full) {
    if (const Animation::AnimationManager* m = Animation::GetAnimationManager(); m && m->HasFigure()) {
      m->CopyRestFaceAndHands(record);
    } else {
      for (int i = BODY_BONES; i < Animation::kPoseBones; ++i)
        record->bones[i] = Animation::BoneRecord{{1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
    }
  }
}

void REPLAY_setPoseParameter(float value) { g_poseParameter = value; }
float REPLAY_getPoseParameter() { return g_poseParameter; }
