#include "presentation/standin_replaypose.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/staterecord.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "match/core/servicelog.h"
#include "platform/byteorder.h"
#include "presentation/standin_replayplay.h"
#include "presentation/standin_replayring.h"

namespace {

float g_poseParameter = 0.02f;

// A heading difference the short way round, in turns.
float WrapHeading(float d) { return d - std::round(d); }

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

// A root state that plays nothing (look-at words, then -1, size 8, -2):
// the live figure stands at rest turned to his heading, which the record
// does not hold.
bool PosesNothing(const uint8_t* record, uint32_t bytes) {
  return bytes == Animation::STATE_LOOKAT_BYTES + 12 &&
         static_cast<int32_t>(BYTES_getle32(record + 8)) == Animation::STATE_CROSSFADE &&
         BYTES_getle32(record + 12) == 8;
}

// During the replay after a goal: the entity from his records in the two
// frames about the playback time. False when the frames hold none for him.
bool PoseFromReplay(int entity, Animation::PoseRecord* record, int full) {
  const ReplayRingFrame *a, *b;
  float f;
  if (entity < 0 || entity >= REPLAY_ENTITIES || !REPLAY_playbackFrames(&a, &b, &f) || !a->bytes[entity])
    return false;
  Animation::Bank::PartCache* caches = REPLAY_playbackCaches();
  if (!caches) return false;
  for (int i = 0; i < Animation::Bank::kPartCaches; ++i) caches[i].Age(true);
  const bool second = b && b->bytes[entity];
  if (!Animation::PoseRecordFromStateRecords(record, a->records[entity], a->bytes[entity],
                                             second ? b->records[entity] : nullptr, second ? b->bytes[entity] : 0,
                                             f, caches, full ? 1u : 0u, g_poseParameter))
    return false;
  if (PosesNothing(a->records[entity], a->bytes[entity]))
    Animation::TurnRoot(record, second ? a->headings[entity] + f * WrapHeading(b->headings[entity] -
                                                                                a->headings[entity])
                                       : a->headings[entity]);
  return true;
}

}  // namespace

void REPLAY_poseEntity(int entity, void* poseBuffer, PlayerBody* body, int full) {
  static bool noted = false;
  if (!noted) {
    noted = true;
    STANDINCALLS_note("REPLAY_poseEntity");
  }
  if (!poseBuffer) return;
  auto* record = static_cast<Animation::PoseRecord*>(poseBuffer);
  if (REPLAY_standinPlaying()) {
    if (!PoseFromReplay(entity, record, full)) RestRecord(record);
    return;
  }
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
      for (int k = 0; k < 3; ++k) local[12 + k] -= body->GetPosition()[k];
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
