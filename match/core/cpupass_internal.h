// Measures the CPU pass generators share (match/core/cpupass*.cpp): the
// option values and tactics percentages of the decision, the zones of the
// pitch along the attack, the position tables.
#pragma once

#include <cmath>

#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/tactics.h"
#include "match/players/passaction.h"
#include "match/players/passmath.h"

namespace cpupass {

// Option value indices (match/core/tactics.cpp's key table).
enum OptionValue {
  OV_MAX = 0,
  OV_CLEARANCE = 4,
  OV_CROSS = 5,
  OV_45DEGREE_CROSS = 16,
  OV_LONGPASS_KILLTIME = 17,
  OV_MIN_LOB_PASS_DIST = 20,
  OV_PASS_FORWARD = 22,
  OV_PASS_SAFE = 23,
  OV_RECV_SAFE = 24,
  OV_MIN_PASS_DIST = 25,
  OV_MAX_PASS_DIST = 27,
  OV_THROUGH_FORWARD = 28,
  OV_THROUGH_SAFE = 29,
  OV_MIN_THROUGH = 30,
  OV_MAX_THROUGH = 31,
};

inline int Value(int index) {
  const OptionValues* v = TACTICS_records.currentOptionValues;
  return v ? v->values[index] : 0;
}
inline const TeamTactics& Tactics() {
  static const TeamTactics kNone{};
  return TACTICS_records.currentTactics ? *TACTICS_records.currentTactics : kNone;
}
// a x (b x c / 100) / 100, integer steps.
inline int Percent(int a, int b, int c) { return a * (b * c / 100) / 100; }
// Truncates a float product toward zero.
inline int Trunc(float v) { return static_cast<int>(v); }

inline const float* Pos(const MatchPlayer* p) { return PASS_pos(p); }
inline float Depth(const MatchPlayer* p, float z) { return CPU_attackDepth(p, z); }
inline bool InOwnHalf(const MatchPlayer* p) { return Depth(p, Pos(p)[2]) < 0.0f; }
inline bool InOwnThird(const MatchPlayer* p) { return Depth(p, Pos(p)[2]) < -FIELD_pitch.length / 6.0f; }
inline bool InAttackingThird(const MatchPlayer* p) { return Depth(p, Pos(p)[2]) > FIELD_pitch.length / 6.0f; }
// The z of the goal line the player attacks.
inline float GoalLine(const MatchPlayer* p) { return PASS_attackedGoalLine(p->team); }
// The penalty area at the team's own end (0) or the attacked end (1).
inline bool InPenaltyArea(const MatchPlayer* p, const float* at, bool attacked) {
  const bool plusEnd = (p->team->attackDir == 0) == attacked;
  return FIELD_isInPenaltyAreaAtEnd(plusEnd ? 1 : 0, MathVec3{at[0], 0.0f, at[2]});
}
inline float ApproxDistance(const float* a, const float* b) {
  const float dx = std::fabs(b[0] - a[0]), dz = std::fabs(b[2] - a[2]);
  return dx > dz ? dx + dz * 0.5f : dz + dx * 0.5f;
}
inline int Slot(const MatchPlayer* p) { return p->lineupIndex >= 0 && p->lineupIndex < TEAM_PLAYERS ? p->lineupIndex : 0; }

constexpr int kPositionLine[32] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                   2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3};
constexpr int kPositionLane[32] = {2, 2, 0, 0, 1, 2, 3, 4, 4, 0, 1, 2, 3, 4, 0, 0,
                                   1, 2, 3, 4, 4, 0, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3};
inline int Line(const MatchPlayer* p) {
  return p->positionIndex >= 0 && p->positionIndex < 32 ? kPositionLine[p->positionIndex] : 2;
}
inline int Lane(const MatchPlayer* p) {
  return p->positionIndex >= 0 && p->positionIndex < 32 ? kPositionLane[p->positionIndex] : 2;
}
inline bool IsKeeper(const MatchPlayer* p) { return p->positionIndex == 0; }

// The opponent owning the player's position (his cell, else the nearest).
MatchPlayer* PositionOwner(const MatchPlayer* p);
// The lob limits in units: "MIN_USER_LOB_DIST" and "MAX_USER_LOB_DIST".
float MinLob();
float MaxLob();
// (d - minD) / maxD, 0 when maxD is 0.
float LobPower(float d);

}  // namespace cpupass
