/*
 * Turns a collision between two players into balance ratings and a foul verdict, and picks a
 * reaction animation for a hit. CONTACT_assessChallenge rates both players with
 * CONTACT_rateImbalance, then settles the foul from the victim's rating, rolling through
 * TACKLE_rollFoul unless the fall is decisive. Ratings and rolls draw from the shared match
 * generator, so changing their number or order shifts later draws. CONTACT_chooseReaction stands
 * apart and makes no draw itself.
 */
#include "match/players/challenge.h"

#include <cmath>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/players/foulsources.h"
#include "match/players/playerquery.h"
#include "platform/math.h"
#include "platform/settings.h"

namespace {

constexpr float kHardSpeed = 7.5f;
constexpr float kMovingSpeed = 3.0f;

// The foul chances by tackling grade: from the side, from behind.
constexpr const char* kFoulChanceKeys[4][2] = {
    {"POOR_TACKLING_FOUL_SIDE_CHANCE", "POOR_TACKLING_FOUL_BEHIND_CHANCE"},
    {"AVERAGE_TACKLING_FOUL_SIDE_CHANCE", "AVERAGE_TACKLING_FOUL_BEHIND_CHANCE"},
    {"GOOD_TACKLING_FOUL_SIDE_CHANCE", "GOOD_TACKLING_FOUL_BEHIND_CHANCE"},
    {"VERY_GOOD_TACKLING_FOUL_SIDE_CHANCE", "VERY_GOOD_TACKLING_FOUL_BEHIND_CHANCE"},
};

bool Foulable(int kind) { return kind == 7 || kind == 8 || kind == 10 || kind == 11; }

// How fast the body goes over the ground: its own running and the timed
// offset that carries it. A body a timed offset slides has its running
// stopped, so its own speed alone would read 0.
float GroundSpeed(PlayerBody* body) {
  if (body->offsetTime <= 0.0f) return body->speed;
  const float* f = body->GetFacingVector();
  float v[3] = {f[0], f[1], f[2]};
  v[0] += body->offsetVelocity[0];
  v[2] += body->offsetVelocity[2];
  return MATH_sqrt(v[0] * v[0] + v[2] * v[2]);
}

}  // namespace

int CONTACT_rateImbalance(MatchPlayer* a, MatchPlayer* b) {
  const float k = 0.75f + 0.25f * PLAYER_getAttributeFactor(a, ATTR_BALANCE);
  const float alpha = Animation::WrapTurn(PLAYER_getHeadingToPlayer(a, b) - a->body->GetTargetHeading());
  const float beta = Animation::WrapTurn(PLAYER_getHeadingToPlayer(b, a) - b->body->GetTargetHeading());
  // m is 1 when both target headings lie along the line between the players, towards or away, and
  // 0 when both cross it at a quarter turn.
  const float m = (std::fabs(MATH_cosrev(alpha)) + std::fabs(MATH_cosrev(beta))) / 2.0f;
  const float r = static_cast<float>(SIMRAND_next() % 1000) * 0.001f;
  const float speed = GroundSpeed(a->body);
  // With k = 0.8, m = 0.9 and r = 0.5 the bar is 0.7, so at speed 5 he rates 2; r = 0.8 lifts it
  // to 0.85 and he rates 3.
  const bool steadier = k > (m + r) / 2.0f;
  if (speed > kHardSpeed) return k > m ? 2 : 3;
  if (speed > kMovingSpeed) return k > m ? (steadier ? 1 : 2) : (steadier ? 2 : 3);
  return 0;
}

bool TACKLE_rollFoul(MatchPlayer* challenger, bool fromBehind) {
  int grade = PLAYER_getAttributeGrade(challenger, ATTR_TACKLING);
  // The clamp keeps the grade inside the four rows of the key table.
  grade = grade < 0 ? 0 : (grade > 3 ? 3 : grade);
  const int chance = Settings_GetInt(kFoulChanceKeys[grade][fromBehind ? 1 : 0]);
  return static_cast<int>(SIMRAND_next() % 100) <= chance;
}

void CONTACT_assessChallenge(ChallengeAssessment* record, MatchPlayer* challenger, MatchPlayer* victim,
                             int kind, bool noFoul) {
  record->kind = kind;
  record->challenger = challenger;
  record->victim = victim;
  record->challengerRating = CONTACT_rateImbalance(challenger, victim);
  record->victimRating = CONTACT_rateImbalance(victim, challenger);
  record->foulable = Foulable(kind) ? 1 : 0;
  record->victimDown = record->victimRating == 2 || record->victimRating == 3 ? 1 : 0;
  // With the victim's body heading at 0.1 and the challenger at 0.5, the difference is 0.4, more
  // than a quarter turn, so the challenge is from behind.
  const float behind =
      Animation::WrapTurn(PLAYER_getHeadingToPlayer(victim, challenger) - victim->body->GetHeading());
  record->fromBehind = std::fabs(behind) > 0.25f ? 1 : 0;
  record->foul = 0;
  FoulSourceCounts& c = FOULSOURCES_counts;
  ++c.assessed;
  c.victimDown += record->victimDown;
  c.foulable += record->foulable;
  // Ratings, direction and the counters above are filled even with noFoul; leaving here keeps foul
  // at 0 and skips the third draw.
  if (!record->victimDown || !record->foulable || noFoul) return;
  const float* p = victim->body->GetPosition();
  const MathVec3 at{p[0], p[1], p[2]};
  // A hard fall inside a penalty area goes on to the roll, like a rating of 2.
  if (record->victimRating == 3 && !FIELD_isInPenaltyArea(at)) {
    record->foul = 1;
    ++c.heavyFouls;
    return;
  }
  record->foul = TACKLE_rollFoul(challenger, record->fromBehind != 0) ? 1 : 0;
  ++c.rolls;
  c.rollFouls += record->foul;
}

const Animation::Bank::Sequence* CONTACT_chooseReaction(int kind, int group, uint32_t mask, int category,
                                                  float heading, float hit, float speed, float speedLimit) {
  constexpr uint16_t kAngleEvent = 20;
  constexpr float kSpeedSlack = 0.5f;
  // A wrapped angle is at most half a turn, so starting at 1 lets the first sequence within
  // speedLimit through.
  float bestAngle = 1.0f, bestSpeed = speedLimit;
  const Animation::Bank::Sequence* best = nullptr;
  for (const Animation::Bank::Sequence* q = Animation::SequenceBank::FindFirst(
           Animation::SEQNODE_PLAIN, kind, group, mask ? static_cast<int32_t>(mask) : -1, mask != 0);
       q; q = Animation::SequenceBank::FindNext()) {
    if (category >= 0 && q->GetCategory() != category) continue;
    const Animation::SequenceEvent* e = q->FindEvent(kAngleEvent);
    if (!e) continue;
    const float angle = std::fabs(Animation::WrapTurn(heading + e->angle - hit));
    const float speedDiff = std::fabs(speed - q->GetSpeed());
    if (speedDiff > speedLimit || !(angle < bestAngle) || speedDiff > bestSpeed + kSpeedSlack) continue;
    bestAngle = angle;
    // The kept difference only falls, so it may come from an earlier choice than best. With 0.3
    // kept, a nearer sequence at 0.7 is taken but the bar stays at 0.8, and a still nearer one at
    // 0.9 is passed over.
    if (speedDiff < bestSpeed) bestSpeed = speedDiff;
    best = q;
  }
  return best;
}
