/*
 * Settles the order in which animations for a first-time kick are tried, from its arguments alone
 * and with no state kept between calls. The ball's approach is reduced to two codes, these fold
 * into one level, and a level picks the bank side or marks the attempts. The shot and header walks
 * offer candidates to a callback and stop at the first it accepts, so order is preference.
 */
#include "match/players/firstchoice.h"

#include <cmath>

namespace {

constexpr float kFromFront = 0.375f;
constexpr float kStraightOn = 1.0f / 12.0f;
constexpr float kSoftPass = 18.0f;  // kick speeds below this may be played on with a touch
constexpr float kHardPress = 0.3f;
constexpr float kNearGoal = 800.0f;
constexpr float kFallbackRange = 576.0f;

struct ShotRow {
  int key;
  int kinds[4];
  int count;
  bool fallback;
};
constexpr ShotRow kShotTable[] = {
    {0x2, {0x104, 0x4}, 2, false},         {0x6, {0x104, 0x4}, 2, false},
    {0x8, {0x88, 0x28, 0x8}, 3, true},     {0x40, {0x208, 0x28, 0x8}, 3, true},
    {0x44, {0x308, 0x208, 0x28, 0x8}, 4, true}, {0x4, {0x28, 0x8}, 2, true},
    {0x0, {0x28, 0x8}, 2, true},
};

}  // namespace

BallApproach FIRSTTIME_classifyApproach(float d, float ballSpeed, float bodySpeed) {
  BallApproach r{0, 2};
  // A ball slower than the body, or outside this front sector, keeps A = 0 and B = 2, which is
  // level 0. With a fast enough ball, d = 0.05 gives A = 2, B = 1 and d = 0.2 gives A = 2, B = 2,
  // both level 2.
  if (std::fabs(d) < kFromFront && ballSpeed >= bodySpeed) {
    r.a = d < 0.0f ? 1 : 2;
    if (std::fabs(d) < kStraightOn) r.b = d >= 0.0f ? 1 : 0;
  }
  return r;
}

int FIRSTTIME_level(const BallApproach& approach) {
  if (approach.a == 1 || approach.b == 0) return 1;
  if (approach.a == 2 || approach.b == 1) return 2;
  return 0;
}

int FIRSTTIME_kindSide(int level, float relativeHeading, bool leftFooted) {
  if (level == 1) return 0;
  if (level == 2) return 1;
  // The added sixteenth of a turn centres the octants on their headings: -0.05 and 0.05 both fall
  // in octant 0. For -0.25 the floor gives -2, which the second modulo lifts to 6.
  const float turns = relativeHeading + 0.0625f;
  const int octant = ((static_cast<int>(std::floor(turns * 8.0f)) % 8) + 8) % 8;
  if (octant == 0 || octant == 4) return leftFooted ? 1 : 0;
  return octant >= 5 ? 1 : 0;
}

int FIRSTTIME_actionBits(int action, float goalDistance, float pressure, bool inOwnBox) {
  if (action == 1) return goalDistance < kNearGoal && pressure == 0.0f && !inOwnBox ? 0x104 : 0x4;
  if (action == 4) return 0x8;
  return 0x2;
}

int FIRSTTIME_kindAttempts(int bits, bool pass, float kickSpeed, bool lowSkill, bool firstTouch, float pressure,
                           int level, KindAttempt* out) {
  int n = 0;
  if (pass && kickSpeed < kSoftPass && !lowSkill) out[n++] = {firstTouch ? 0x502 : 0x102, level};
  out[n++] = {lowSkill ? bits | 0x20 : bits, level};
  out[n++] = {lowSkill ? bits : bits | 0x20, level};
  if (pressure > kHardPress) {
    if (!pass && firstTouch && bits == 0x4) {
      out[n++] = {0x1118, 0};
    } else {
      // Pressed kinds go in at level 0 whatever level came in. A pressed pass with bits 0x2 ends
      // with 0x112 and 0x1112.
      out[n++] = {bits | 0x110, 0};
      out[n++] = {bits | 0x1110, 0};
    }
  }
  return n;
}

float FIRSTTIME_shotSideSign(int shotClass) {
  return ((shotClass & 0x10) != 0) != ((shotClass & 0x80) != 0) ? 1.0f : -1.0f;
}

bool FIRSTTIME_walkShotTable(int shotClass, const ShotWalk& walk, ShotKindTry tryKind, void* context) {
  // Side and modifier bits are dropped before the lookup, so class 0x98 uses the row of key 0x8.
  const int key = shotClass & ~0x1B0;
  const ShotRow* row = nullptr;
  for (const ShotRow& r : kShotTable)
    if (r.key == key) row = &r;
  if (!row) return false;
  const bool moving = walk.speed >= 2.0f;
  for (int i = 0; i < row->count; ++i) {
    const int kind = row->kinds[i];
    const bool goesOn = (kind & 0x80) != 0;
    if (goesOn && moving && walk.highBall) continue;
    if (tryKind(context, kind, walk.speed)) return true;
    if (walk.speed > 5.0f && walk.speed < 6.5f && tryKind(context, kind, 3.0f)) return true;
    if (row->fallback && walk.ballToTarget < kFallbackRange) {
      if (tryKind(context, 0x118, walk.speed)) return true;
      if (walk.firstTouch && tryKind(context, 0x1118, walk.speed)) return true;
    }
    // Only a kind with 0x80 lets the walk go on: in row 0x8 a failed 0x88 leads to 0x28, and a
    // failed 0x28 ends it.
    if (!goesOn) return false;
  }
  return false;
}

bool FIRSTTIME_walkHeaderChoice(const HeaderWalk& w, RecordTry tryRecord, void* context) {
  if (w.touches > 0) return false;
  if (w.twist >= 1 && w.twist <= 3) return tryRecord(context, 24 + 2 * w.twist, -1);
  if (!w.allowed) return false;
  bool fits = false;
  if (w.pass) {
    fits = tryRecord(context, 11, -1);
  } else if (std::fabs(w.relativeHeading) < 0.1875f) {
    fits = tryRecord(context, 12, -1);
  } else if (w.travelOffTarget > kStraightOn || w.ballSpeed < 1.0f) {
    fits = tryRecord(context, 13, 14);
  }
  if (fits) return true;
  return w.bodySpeed < 7.0f && tryRecord(context, w.pass ? 4 : 5, -1);
}
