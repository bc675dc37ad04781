/*
 * Tests posed bodies for touching capsules and moves players apart and clear of their
 * surroundings. The foul tests walk lists of part numbers and ask BODY_capsulesTouch, which
 * measures between bone positions of the current poses. TEAM_updateCollisions drives the rest:
 * PLAYER_separateBodies finds the close pairs, PLAYER_pivotAwayFrom works out the new places, and
 * the separationTick kept on each player marks who has had his turn in the tick.
 */
#include "match/core/bodycontact.h"

#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/matchstate.h"
#include "match/core/offball.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "platform/math.h"

// The part lists below and the part BODY_testLegContact reports are indices into this table, so
// its order is fixed. The feet come right before left, unlike the other limbs.
const BodyCapsule BODY_CAPSULES[BODY_CAPSULE_COUNT] = {
    {0.3f, 5, 4, 6.336f},     // head
    {0.075f, 4, 2, 10.368f},  // chest
    {0.075f, 2, 1, 10.368f},  // belly
    {0.075f, 7, 9, 4.032f},   // left upper arm
    {0.075f, 9, 11, 3.456f},  // left forearm
    {0.075f, 13, 15, 4.032f},  // right upper arm
    {0.075f, 15, 17, 3.456f},  // right forearm
    {0.15f, 1, 18, 6.336f},   // left hip
    {0.25f, 18, 19, 5.184f},  // left thigh
    {0.2f, 19, 20, 5.184f},   // left shin
    {0.15f, 1, 22, 6.336f},   // right hip
    {0.3f, 22, 23, 5.184f},   // right thigh
    {0.2f, 23, 24, 5.184f},   // right shin
    {0.2f, 25, 24, 4.032f},   // right foot
    {0.2f, 21, 20, 4.032f},   // left foot
};

namespace {

constexpr float kSeparation = 36.0f;
constexpr float kNearNeighbour = 144.0f;
constexpr int kSearchEvery = 5;
constexpr float kPivotMin = 3.0f, kPivotMax = 11.0f;

constexpr int kLimbParts[] = {1, 2, 7, 8, 9, 10, 11, 12, 13, 14};
constexpr int kLimbVictimParts[] = {12, 9, 13, 14};
constexpr int kLegParts[] = {8, 9, 11, 12, 13, 14};
constexpr int kLegVictimParts[] = {11, 8, 12, 9, 13, 14};

const float* BonePoint(const BodyMatrix* pose, int bone) { return pose[bone].m + 12; }

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Squared distance of the closest points of segments p1-q1 and p2-q2.
float SegmentDistance2(const float* p1, const float* q1, const float* p2, const float* q2) {
  // The points are p1 + s*d1 and p2 + t*d2 with s and t in 0..1. Segments of no length (a or e of
  // 0) take their own branches because the general case divides by both.
  float d1[3], d2[3], r[3];
  for (int k = 0; k < 3; ++k) d1[k] = q1[k] - p1[k], d2[k] = q2[k] - p2[k], r[k] = p1[k] - p2[k];
  const float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
  float s = 0.0f, t = 0.0f;
  if (a == 0.0f && e == 0.0f) {
  } else if (a == 0.0f) {
    t = Clamp01(f / e);
  } else {
    const float c = Dot(d1, r);
    if (e == 0.0f) {
      s = Clamp01(-c / a);
    } else {
      const float b = Dot(d1, d2);
      const float denom = a * e - b * b;
      s = denom != 0.0f ? Clamp01((b * f - c * e) / denom) : 0.0f;
      t = (b * s + f) / e;
      // A t off the second segment is pinned to the end it passed; s was worked out for the free
      // t, so it is projected anew for that end.
      if (t < 0.0f) {
        t = 0.0f;
        s = Clamp01(-c / a);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = Clamp01((b - c) / a);
      }
    }
  }
  float gap[3];
  for (int k = 0; k < 3; ++k) gap[k] = (p1[k] + d1[k] * s) - (p2[k] + d2[k] * t);
  return Dot(gap, gap);
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

bool BODY_capsulesTouch(MatchPlayer* attacker, int i, MatchPlayer* victim, int j) {
  if (!attacker || !victim || !attacker->body || !victim->body) return false;
  const BodyMatrix* a = Animation::BodyPose(attacker->body);
  const BodyMatrix* v = Animation::BodyPose(victim->body);
  const BodyCapsule& ci = BODY_CAPSULES[i];
  const BodyCapsule& cj = BODY_CAPSULES[j];
  // Comparing squares spares the root: two shins reach 5.184 + 5.184 = 10.368 and touch up to a
  // squared distance of about 107.5.
  const float reach = ci.radius + cj.radius;
  return SegmentDistance2(BonePoint(a, ci.boneA), BonePoint(a, ci.boneB), BonePoint(v, cj.boneA),
                          BonePoint(v, cj.boneB)) <= reach * reach;
}

bool BODY_testLimbContact(MatchPlayer* attacker, MatchPlayer* victim) {
  for (int i : kLimbParts)
    for (int j : kLimbVictimParts)
      if (BODY_capsulesTouch(attacker, i, victim, j)) return true;
  return false;
}

// The attacker's part is the outer loop, so with several touching pairs the earliest in kLegParts
// decides, then the order of kLegVictimParts picks the part reported.
bool BODY_testLegContact(MatchPlayer* attacker, MatchPlayer* victim, int* victimPart) {
  for (int i : kLegParts)
    for (int j : kLegVictimParts)
      if (BODY_capsulesTouch(attacker, i, victim, j)) {
        if (victimPart) *victimPart = j;
        return true;
      }
  return false;
}

void PLAYER_pivotAwayFrom(MatchPlayer* x, MatchPlayer* y, int s, float d, float* out) {
  const PlayerBody* bx = x->body;
  const PlayerBody* by = y->body;
  float rho = kPivotMax;
  if (y->bodySeparation) rho = bx->speed < kPivotMin ? kPivotMin : (bx->speed > kPivotMax ? kPivotMax : bx->speed);
  float pivot[3];
  Animation::PointAtDistance(bx->GetPosition(), -rho, bx->GetTargetHeading(), pivot);
  const float dx = by->GetPosition()[0] - pivot[0], dz = by->GetPosition()[2] - pivot[2];
  const float e = MATH_sqrt(dx * dx + dz * dz);
  // With Y on the pivot no angle closes the triangle: half a turn, as when D
  // is out of reach.
  float theta = 0.5f;
  if (e > 0.0f && d < rho + e) {
    // Law of cosines with d opposite the angle at the pivot: for rho 11, e 41 and d 36, c is 506 /
    // 902 = 0.561 and theta about 0.155 turns. If d is shorter than the difference of e and rho, c
    // passes 1 and the clamp makes theta 0.
    float c = (e * e + rho * rho - d * d) / (2.0f * rho * e);
    c = c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c);
    theta = std::fabs(MATH_atan2rev(MATH_sqrt(1.0f - c * c), c));  // arccos in turns
  }
  float psi = MATH_atan2rev(dx, dz) + static_cast<float>(s) * theta;
  // Brings the sum back into -0.5..0.5 turns: 0.45 + 0.155 = 0.605 becomes -0.395.
  psi -= std::trunc(psi);
  if (psi >= 0.5f) psi -= 1.0f;
  if (psi < -0.5f) psi += 1.0f;
  Animation::PointAtDistance(pivot, rho, psi, out);
}

void PLAYER_separateBodies(MatchPlayer* p) {
  if (!p->body) return;
  if (!p->bodySeparation) {
    // Zero counts as near, so the search runs at once when the player's task asks for separation
    // again.
    p->neighbourDistance = 0.0f;
    return;
  }
  const int32_t now = AI_getCurrentTick();
  if (!(p->neighbourDistance <= kNearNeighbour || p->separationTick + kSearchEvery <= now)) return;
  MatchPlayer* near[MATCH_PLAYERS];
  int count = 0;
  p->neighbourDistance = PLAYER_findNeighbours(p->body, kSeparation, near, nullptr, &count, MATCH_PLAYERS);
  for (int i = 0; i < count; ++i) {
    MatchPlayer* q = near[i];
    // separationTick is set only after the loop, so p can deal with several neighbours in one
    // pass; a q whose pass came earlier in this tick has already handled the pair.
    if (p->separationTick == now || q->separationTick == now) continue;
    const float dx = q->body->GetPosition()[0] - p->body->GetPosition()[0];
    const float dz = q->body->GetPosition()[2] - p->body->GetPosition()[2];
    const float d2 = dx * dx + dz * dz;
    if (!(d2 < kSeparation * kSeparation)) continue;
    const float delta = MATH_sqrt(d2);
    const float bP = Animation::WrapTurn(p->body->GetTargetHeading() - PLAYER_getHeadingToPlayer(p, q));
    const float bQ = Animation::WrapTurn(q->body->GetTargetHeading() - PLAYER_getHeadingToPlayer(q, p));
    const bool both = q->bodySeparation != 0;
    // At 30 apart a lone mover goes to 36, while two movers each aim for 33 from the other's old
    // place; hence both points are computed before either body moves.
    const float target = both ? delta + (kSeparation - delta) / 2.0f : kSeparation;
    float pNew[3], qNew[3];
    PLAYER_pivotAwayFrom(p, q, static_cast<int>(Sign(bP)), target, pNew);
    if (both) PLAYER_pivotAwayFrom(q, p, static_cast<int>(Sign(bQ)), target, qNew);
    p->body->SetPosition(pNew);
    if (both) q->body->SetPosition(qNew);
  }
  p->separationTick = now;
}

void TEAM_updateCollisions(int team) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    if (!p || !p->body) continue;
    PLAYER_separateBodies(p);
    int keeperGoal = -1;
    const float* ball = BALL_state.position;
    if (p->positionIndex == 0 && GOALIE_hasBallInHands(p) &&
        FIELD_isInPenaltyAreaAtEnd(t.attackDir, MathVec3{ball[0], ball[1], ball[2]}))
      keeperGoal = t.attackDir;
    // Comes after the separation, so that a pivot into the surroundings is still corrected in the
    // same tick.
    MathVec3 at = {p->body->GetPosition()[0], p->body->GetPosition()[1], p->body->GetPosition()[2]};
    AI_pushPlayerFromEnvironment(&at, keeperGoal);
    if (at.x != p->body->GetPosition()[0] || at.z != p->body->GetPosition()[2]) {
      const float moved[3] = {at.x, at.y, at.z};
      p->body->SetPosition(moved);
    }
  }
}
