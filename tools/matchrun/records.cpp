#include "tools/matchrun/records.h"

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "anim/figure.h"
#include "anim/staterecord.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "match/core/matchteam.h"
#include "presentation/standin_replaypose.h"
#include "presentation/standin_replayplay.h"
#include "presentation/standin_replayring.h"
#include "render/rm/net.h"

namespace {

struct BodySlots {
  uint8_t slot[2][Animation::STATE_SLOT_BYTES];
  uint32_t bytes[2] = {0, 0};
  int current = 0;
};

BodySlots g_bodies[MATCH_PLAYERS];
// The replay's part caches, one set for every figure as a replay player
// keeps: the figures' evaluator pairs are few (the live bodies hold most).
Animation::Bank::PartCache g_caches[Animation::Bank::kPartCaches];
RecordsTally g_tally;
float g_matrices[BODY_BONES * 16];
BodyMatrix g_live[BODY_BONES];  // the live pose, as a drawn frame sees it

// A pose from a record and the live pose it was saved from agree to the
// last bits of their floats, looked at in the same place (LiveAtOrigin).
constexpr float kTolerance = 1e-4f;

// m = a's rigid inverse (rotation rows and translation row).
void RigidInverse(const float* a, float* m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[4 * r + c] = a[4 * c + r];
  for (int c = 0; c < 3; ++c) m[12 + c] = -(a[12] * m[c] + a[13] * m[4 + c] + a[14] * m[8 + c]);
  m[3] = m[7] = m[11] = 0.0f;
  m[15] = 1.0f;
}

void Multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[4 * r + k] * b[4 * k + c];
      out[4 * r + c] = s;
    }
}

// The largest difference between the bones of two poses, each bone taken
// relative to its pose's root (the record knows neither position nor the
// body's heading).
float Difference(const float* live, const float* posed) {
  float liveRoot[16], posedRoot[16], a[16], b[16];
  RigidInverse(live, liveRoot);
  RigidInverse(posed, posedRoot);
  float worst = 0.0f;
  for (int bone = 1; bone < BODY_BONES; ++bone) {
    Multiply(live + 16 * bone, liveRoot, a);
    Multiply(posed + 16 * bone, posedRoot, b);
    for (int k = 0; k < 16; ++k) {
      const float d = std::fabs(a[k] - b[k]) / (std::fabs(a[k]) > 1.0f ? std::fabs(a[k]) : 1.0f);
      if (!(d <= worst)) worst = d;
    }
  }
  return worst;
}

// The live pose as a drawn frame sees it, with the body standing at the
// origin for the look, as a record poses (records are position free). At
// its own place the pose is no fit measure: a float 4,000 units out holds
// its position to 2.4e-4 at best, so every bone there is rounded by more
// than the tolerance before it is taken relative to the root again. The
// position is put back bit for bit, and the look leaves the rest of the
// body as it was (ViewPoseMatrices): the match reads nothing changed.
void LiveAtOrigin(PlayerBody* body, BodyMatrix out[BODY_BONES]) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  body->ViewPoseMatricesAt(origin, out);
}

}  // namespace

void RECORDS_beginMatch() {
  constexpr int32_t kMasks[Animation::Bank::kPartCaches] = {1, 2, 4, 8};
  for (BodySlots& b : g_bodies) {
    b.bytes[0] = b.bytes[1] = 0;
    b.current = 0;
  }
  for (int i = 0; i < Animation::Bank::kPartCaches; ++i) g_caches[i].Init(kMasks[i]);
}

void RECORDS_endMatch() {
  for (Animation::Bank::PartCache& c : g_caches) c.Clear();
}

void RECORDS_tick(bool pose) {
  for (int i = 0; i < MATCH_PLAYERS; ++i) {
    PlayerBody* body = AI_players[i].body;
    if (!body || !body->Root()) continue;
    BodySlots& s = g_bodies[i];
    // The live pose as a drawn frame sees it: evaluated afresh (one the
    // match asked for earlier in the tick may predate the controllers'
    // step), and seen by nothing in the match.
    const bool compare = pose && Animation::BodiesUseFigure();
    if (compare) LiveAtOrigin(body, g_live);
    const BodyMatrix* live = compare ? g_live : nullptr;
    const int n = 1 - s.current;
    uint8_t* cursor = s.slot[n];
    const uint64_t trimmedBefore = Animation::StateRecordStats().trimmed;
    s.bytes[n] = body->SaveState(&cursor, nullptr, Animation::STATE_SLOT_BYTES);
    ++g_tally.saved;
    if (Animation::StateRecordStats().trimmed != trimmedBefore) ++g_tally.trimmed;
    if (s.bytes[n] > Animation::STATE_SLOT_BYTES) ++g_tally.oversize;
    if (s.bytes[n] > g_tally.largest) g_tally.largest = s.bytes[n];
    const bool previous = s.bytes[s.current] != 0;
    s.current = n;
    if (!compare) continue;
    for (Animation::Bank::PartCache& c : g_caches) c.Age(true);
    if (!Animation::PoseFromStateRecords(g_matrices, s.slot[n], s.bytes[n], previous ? s.slot[1 - n] : nullptr,
                                         previous ? s.bytes[1 - n] : 0, 0.0f, g_caches, 0, 0.05f))
      continue;
    ++g_tally.compared;
    const float d = Difference(live[0].m, g_matrices);
    if (!(d <= g_tally.worst)) g_tally.worst = d;
    if (!(d <= kTolerance)) ++g_tally.differing;
    // Half way from the previous tick: what a replay shows between frames.
    if (!previous) continue;
    for (Animation::Bank::PartCache& c : g_caches) c.Age(true);
    if (!Animation::PoseFromStateRecords(g_matrices, s.slot[1 - n], s.bytes[1 - n], s.slot[n], s.bytes[n], 0.5f,
                                         g_caches, 0, 0.05f))
      continue;
    ++g_tally.between;
    for (const float v : g_matrices)
      if (!std::isfinite(v)) {
        ++g_tally.broken;
        break;
      }
  }
}

void RECORDS_checkRing(int ticks) {
  RecordsTally& t = g_tally;
  ++t.ringMatches;
  t.ringBytes = REPLAY_ringBytes();
  const int held = REPLAY_ringFrames();
  bool wrong = held != (ticks < REPLAY_RINGTICKS ? ticks : REPLAY_RINGTICKS);
  for (int age = 1; age < held && !wrong; ++age)
    wrong = REPLAY_ringFrame(age)->tick != REPLAY_ringFrame(age - 1)->tick - 1;
  const ReplayRingFrame* newest = REPLAY_ringFrame(0);
  if (newest) {
    uint8_t net[RMNET_RECORDBYTES];
    RMNET_saveState(net);
    wrong = wrong || std::memcmp(net, newest->net, sizeof net) != 0;
  }
  if (wrong) ++t.ringWrong;
  if (!newest) return;
  PlayerBody* bodies[REPLAY_ENTITIES];
  REPLAY_entityBodies(bodies);
  const ReplayRingFrame* before = REPLAY_ringFrame(1);
  for (int e = 0; e < REPLAY_ENTITIES; ++e) {
    if (!newest->bytes[e]) continue;
    const bool previous = before && before->bytes[e];
    if (Animation::BodiesUseFigure() && bodies[e]) {
      for (Animation::Bank::PartCache& c : g_caches) c.Age(true);
      if (Animation::PoseFromStateRecords(g_matrices, newest->records[e], newest->bytes[e],
                                          previous ? before->records[e] : nullptr, previous ? before->bytes[e] : 0,
                                          0.0f, g_caches, 0, 0.05f)) {
        LiveAtOrigin(bodies[e], g_live);
        ++t.ringPosed;
        if (!(Difference(g_live[0].m, g_matrices) <= kTolerance)) ++t.ringDiffering;
      }
    }
  }
  // The newest frame as the replay after a goal shows it: each entity's
  // pose record from the replay's posing (REPLAY_poseEntity while the
  // frame is shown) against his live pose, both at the origin, with the
  // live evaluation's tolerance as the pose parameter (a replay passes a
  // finer one: its blends may keep a weight the live pose drops).
  if (Animation::BodiesUseFigure()) {
    const float parameter = REPLAY_getPoseParameter();
    REPLAY_setPoseParameter(0.05f);
    if (Animation::PoseRecord* shown = Animation::AllocPoseRecord()) {
      const float origin[3] = {0.0f, 0.0f, 0.0f};
      for (int e = 0; e < REPLAY_ENTITIES; ++e) {
        if (!bodies[e] || !newest->bytes[e]) continue;
        REPLAY_standinShowTick(static_cast<float>(newest->tick));
        REPLAY_poseEntity(e, shown, bodies[e], 0);
        REPLAY_standinShowTick(-1.0f);
        Animation::GetAnimationManager()->ComputeBodyPalette(shown, origin, g_matrices);
        LiveAtOrigin(bodies[e], g_live);
        ++t.ringShown;
        if (!(Difference(g_live[0].m, g_matrices) <= kTolerance)) ++t.ringShownDiffering;
      }
      Animation::FreePoseRecord(shown);
    }
    REPLAY_setPoseParameter(parameter);
  }
  // Every held frame half way to the next, as a replay shows them.
  for (int age = 1; age < held; ++age) {
    const ReplayRingFrame* a = REPLAY_ringFrame(age);
    const ReplayRingFrame* b = REPLAY_ringFrame(age - 1);
    for (int e = 0; e < REPLAY_ENTITIES; ++e) {
      if (!a->bytes[e] || !b->bytes[e]) continue;
      for (Animation::Bank::PartCache& c : g_caches) c.Age(true);
      if (!Animation::PoseFromStateRecords(g_matrices, a->records[e], a->bytes[e], b->records[e], b->bytes[e], 0.5f,
                                           g_caches, 0, 0.05f))
        continue;
      ++t.ringBetween;
      for (const float v : g_matrices)
        if (!std::isfinite(v)) {
          ++t.ringBroken;
          break;
        }
    }
  }
}

const RecordsTally& RECORDS_tally() { return g_tally; }

bool RECORDS_print(std::FILE* out) {
  const RecordsTally& t = g_tally;
  std::fprintf(out,
               "records: %lld saved, largest %u bytes (slot %u), past the slot %lld, cut to fit %lld; poses from "
               "records %lld, differing from the live pose %lld (largest difference %g); half way between ticks "
               "%lld, not numbers %lld\n",
               t.saved, t.largest, Animation::STATE_SLOT_BYTES, t.oversize, t.trimmed, t.compared, t.differing,
               static_cast<double>(t.worst), t.between, t.broken);
  std::fprintf(out,
               "replay ring: %u bytes (%d ticks); matches %lld, holding the wrong ticks %lld; newest frames' figures "
               "posed %lld, differing from the live pose %lld; shown as the replay shows them %lld, differing %lld; "
               "half way between frames %lld, not numbers %lld\n",
               t.ringBytes, REPLAY_RINGTICKS, t.ringMatches, t.ringWrong, t.ringPosed, t.ringDiffering, t.ringShown,
               t.ringShownDiffering, t.ringBetween, t.ringBroken);
  return t.differing == 0 && t.oversize == 0 && t.broken == 0 && t.ringWrong == 0 && t.ringDiffering == 0 &&
         t.ringShownDiffering == 0 && t.ringBroken == 0 && (t.ringMatches == 0 || (t.ringPosed > 0 && t.ringShown > 0));
}
