/*
 * Works out a spot kick before it is struck: attributes and a power level or random draws give a
 * planned result, stick or aim gives a side, and those with the keeper's side index the dive table
 * for the outcome. The outcome then sets the ball's target and the kick animation. The deciding
 * helpers are plain functions of their arguments, while the shared record and the taker pointer
 * carry one kick's state between the taker's steps. The sides must be in the record before the
 * outcome is looked up, and the outcome before a target is computed.
 */
#include "match/rules/penalty.h"

#include <cmath>
#include <cstdio>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/controller.h"
#include "match/players/controller.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/powerup.h"
#include "platform/settings.h"

PenaltyRecord PENALTY_record{};

namespace {
// Held apart from the record, so clearing the record leaves the taker in place.
MatchPlayer* g_taker = nullptr;
}

void PENALTY_clearRecord() {
  PENALTY_record = PenaltyRecord{};
  // Zero is a real side, index and serial, so the unset ones need -1.
  PENALTY_record.takerSide = -1;
  PENALTY_record.diveIndex = -1;
  PENALTY_record.kickSerial = -1;
  PENALTY_record.reactionIndex = -1;
}

MatchPlayer* PENALTY_getRecordedTaker() { return g_taker; }
void PENALTY_setRecordedTaker(MatchPlayer* taker) { g_taker = taker; }
// The strike stores the ball's serial, which ends the hold even though the taker stays recorded
// until his follow-through is over.
MatchPlayer* PENALTY_getSpotHolder() { return PENALTY_record.kickSerial < 0 ? g_taker : nullptr; }

int PENALTY_diveIndex(int takerSide, int keeperSide, int plannedResult) {
  if (takerSide < 0 || takerSide > 4 || keeperSide < 0 || keeperSide > 4 || plannedResult < 0 || plannedResult > 3)
    return -1;
  // The plan varies fastest: sides 1 and 3 with plan 2 give (5 + 3) * 4 + 2 = 34, and the largest
  // index is 99.
  return (takerSide * 5 + keeperSide) * 4 + plannedResult;
}

int PENALTY_decideCpuResult(uint32_t r, uint32_t v, float f13, float f15, float f16) {
  // With f15 at 0.5 the limit is 93.5, so draws of 94 to 100 miss.
  if (static_cast<float>(r) > 10.0f * f15 + 88.5f) return 3;
  // With all three factors at 0.5 the bonus is 0.04: v = 45 gives 0.49, a weak kick, and v = 84
  // gives 0.88, a good one. A fine kick needs a bonus of about 0.11 or more.
  const float value = static_cast<float>(v) * 0.01f + (f15 + f16 - f13) * 0.08f;
  return value < 0.5f ? 0 : value < 0.95f ? 1 : 2;
}

int PENALTY_decideHumanResult(float p, float f13, float f15, float f16) {
  // More power is better until the bar is full, which sends the kick off target. With all factors
  // at 0.5 the steps fall at 0.85 and 0.955.
  if (p < 0.85f - (f15 - f13) * 0.1f) return 0;
  if (p < 0.97f - (f15 + f16 - f13) * 0.03f) return 1;
  if (p < 0.99999f) return 2;
  return 3;
}

int PENALTY_decideResult(MatchPlayer* taker) {
  if (Settings_HasKey("PK_RESULT")) {
    const int fixed = Settings_GetInt("PK_RESULT");
    // A fixed result is clamped to the table's range and uses up no random draws.
    return fixed < 0 ? 0 : fixed > 3 ? 3 : fixed;
  }
  const float f13 = PLAYER_getAttributeFactor(taker, 13);
  const float f15 = PLAYER_getAttributeFactor(taker, 15);
  const float f16 = PLAYER_getAttributeFactor(taker, 16);
  if (!PLAYER_hasController(taker)) {
    const uint32_t r = SIMRAND_next() % 101u;
    const uint32_t v = SIMRAND_next() % 85u;
    return PENALTY_decideCpuResult(r, v, f13, f15, f16);
  }
  return PENALTY_decideHumanResult(POWERUP_getLevel(taker->team->side), f13, f15, f16);
}

int PENALTY_stickSideFor(float heading, float magnitude) {
  if (!(magnitude >= 0.5f)) return 2;
  // Measured from a quarter turn, so the middle lies around 0 and half a turn. Heading 0.35 gives
  // 0.1, side 0; heading 0.6 gives 0.35, side 1; heading 0.1 gives -0.15, side 3.
  const float a = Animation::WrapTurn(heading - 0.25f);
  const float size = std::fabs(a);
  if (size < 0.05f || size > 0.45f) return 2;
  if (a > 0.25f) return 1;
  if (a > 0.0f) return 0;
  if (a >= -0.25f) return 3;
  return 4;
}

int PENALTY_aimSideFor(float x, float y, float goalZ) {
  constexpr float kMiddle = 0.25f;  // of the half goal width
  if (!(std::fabs(x) >= kMiddle * FIELD_pitch.halfGoalWidth)) return 2;
  // Sides 0 and 1 lie at +x for a goal at +z (see PENALTY_targetFor).
  const bool plusSide = (x > 0.0f) == (goalZ >= 0.0f);
  const bool high = y > FIELD_pitch.goalHeight * 0.5f;
  return plusSide ? (high ? 0 : 1) : (high ? 3 : 4);
}

int PENALTY_readStickSide(MatchPlayer* player) {
  const HumanController* c = player ? player->controller : nullptr;
  float heading = 0.0f, magnitude = 0.0f;
  if (!c || !CONTROLLER_readStick(c, &heading, &magnitude)) return 2;
  return PENALTY_stickSideFor(heading, magnitude);
}

bool PENALTY_isPressureKick(const MatchPlayer*, int task, uint32_t flags, int32_t period, int32_t seconds,
                            int32_t length, int32_t own, int32_t other) {
  if (task == 12) return (flags & 0x06u) != 0;  // a goal wins or a miss loses
  // Multiplied out to avoid a division: with a length of 2700 seconds, late starts after 1800.
  const bool late = (period == 0 && seconds * 3 > length * 2) || period >= 2;
  return late && (own == other || own + 1 == other);
}

int PENALTY_kickIndex(int foot, int side, bool soft) { return (foot & 1) + 2 * ((side & 1) + 2 * (soft ? 1 : 0)); }

int PENALTY_shootoutKickIndex(uint32_t draw, int foot, int side, bool soft, bool goal) {
  // Draw 6, foot 1, side 0, hard, goal gives 2 + 4 * 9 = 38, which is named
  // PK_HARD_LF_L_SMALL_GOAL_3.
  return static_cast<int>(draw & 3u) + 4 * ((foot & 1) + 2 * ((side & 1) + 2 * ((soft ? 1 : 0) + 2 * (goal ? 1 : 0))));
}

// Index bits, lowest first: foot (the mirror), side (L, R), soft (HARD,
// SOFT).
void PENALTY_kickName(int index, char* out) {
  const int side = (index >> 1) & 1, soft = (index >> 2) & 1;
  std::snprintf(out, 32, "PK_%s_LF_%s", soft ? "SOFT" : "HARD", side ? "R" : "L");
}

// The plain kick's name then _SMALL_, MISS or GOAL and the variant 1-4.
void PENALTY_shootoutKickName(int index, char* out) {
  const int variant = index & 3, rest = index >> 2;
  char plain[32];
  PENALTY_kickName(rest & 7, plain);
  std::snprintf(out, 48, "%s_SMALL_%s_%d", plain, (rest >> 3) & 1 ? "GOAL" : "MISS", variant + 1);
}

void PENALTY_chooseShootoutKick(int foot, int side, bool soft, bool goal, char* out) {
  for (int tries = 0; tries < 4; ++tries) {
    // Each try redraws just the variant, so the number of random draws used depends on what the
    // bank holds.
    PENALTY_shootoutKickName(PENALTY_shootoutKickIndex(SIMRAND_next(), foot, side, soft, goal), out);
    if (Animation::SequenceBank::FindByName(out)) return;
  }
  PENALTY_kickName(PENALTY_kickIndex(foot, side, soft), out);
}

void PENALTY_targetFor(int outcome, int takerSide, int plannedResult, float goalZ, uint32_t draw, float* out) {
  const float half = FIELD_pitch.halfGoalWidth;
  // Sides 0 and 1 lie at +x for a goal at +z, mirrored at the other end.
  const float mirror = goalZ >= 0.0f ? 1.0f : -1.0f;
  static const float kAcross[5] = {0.75f, 0.4f, 0.0f, -0.4f, -0.75f};
  // An unset side is treated as the middle, which keeps the table lookup in range.
  const int side = takerSide < 0 ? 2 : takerSide > 4 ? 4 : takerSide;
  out[2] = goalZ;
  if (outcome == PENALTY_OFF_TARGET) {
    // Side 2 has no post of its own and shares the one of sides 3 and 4.
    out[0] = mirror * (side <= 1 ? 1.0f : -1.0f) * (half + 32.0f);
    // The middle's miss goes over the bar and wide of the post as well:
    // over the middle it would drop onto the net and roll in.
    out[1] = side == 2 ? 160.0f : (side == 1 || side == 4) ? static_cast<float>(draw & 31u)
                                                            : 96.0f + static_cast<float>(draw % 80u);
    return;
  }
  out[0] = mirror * kAcross[side] * half;
  out[1] = 30.0f + ((side == 0 || side == 3) ? 80.0f : 0.0f);
  // A weak kick stays low and slow enough to be reached.
  if (outcome == PENALTY_SAVED && plannedResult == 0) out[1] = 20.0f;
}

PenaltyCounts PENALTY_counts{};

void PENALTY_reset() {
  PENALTY_clearRecord();
  PENALTY_counts = PenaltyCounts{};
  g_taker = nullptr;
}

// Reads the sides and plan from the record passed in and leaves storing the outcome to the caller.
int PENALTY_plannedOutcome(const PenaltyRecord& r) {
  return PENALTY_dive(PENALTY_diveIndex(r.takerSide, r.keeperSide, r.plannedResult)).outcome;
}

void PENALTY_planWithoutKeeper(float goalZ) {
  PenaltyRecord& r = PENALTY_record;
  r.outcome = PENALTY_plannedOutcome(r);
  PENALTY_targetFor(r.outcome, r.takerSide, r.plannedResult, goalZ, SIMRAND_next(), r.target);
  r.diveTick = AI_clock.matchTick;
  r.contactTick = r.diveTick + PENALTY_NO_KEEPER_TICKS;
  // Stands in for the keeper's dive: the shoot-out taker waits for this flag before his
  // follow-through and would otherwise never leave that step.
  r.keeperCommitted = 1;
}
