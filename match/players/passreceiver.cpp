/*
 * Scores teammates as receivers for an aimed pass and returns the best one's lineup index, or -1.
 * Begin marks every slot excluded and readmits the eligible teammates with their distance and
 * heading from the passer. The smart or through pass scorer then drops those outside its cone or
 * range and fills the angle and distance scores. ScoreSurroundings adds the open, free and lane
 * scores from the opponents' positions, and PASS_pickBestReceiver weighs all five. Scores are
 * indexed by slot in the team's player list throughout, and become a lineup index only at the end.
 */
#include "match/players/passreceiver.h"

#include <cmath>
#include <cstdio>

#include "anim/angle.h"
#include "match/core/field.h"
#include "match/players/passmath.h"
#include "match/players/contactgeom.h"
#include "match/players/ballcontact.h"

// These names must agree letter for letter with the ones the scorers read, since a missing key
// reads 0. The free, open and block names are put together from a prefix in ReadRadii, so a search
// for the full key will not find that reader. The score weight keys are not in this list.
const char* const PASS_RECEIVER_KEYS[] = {
    "SMARTPASS_PERFECT_AMING_ANGLE",
    "SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV0",
    "SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV1",
    "SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV2",
    "SMARTPASS_SAFE_DIST_TO_SIDELINE",
    "SMARTPASS_SAFE_DIST_TO_ENDLINE",
    "SMARTPASS_ASSIST_DIST_FAR",
    "SMARTPASS_ASSIST_IDEAL_DIST_NEAR",
    "SMARTPASS_ASSIST_IDEAL_DIST_FAR",
    "SMARTPASS_FREE_CRITERION_DIST_LV0",
    "SMARTPASS_FREE_CRITERION_DIST_LV1",
    "SMARTPASS_OPEN_CRITERION_DIST_X_LV0",
    "SMARTPASS_OPEN_CRITERION_DIST_Z_LV0",
    "SMARTPASS_OPEN_CRITERION_DIST_X_LV1",
    "SMARTPASS_OPEN_CRITERION_DIST_Z_LV1",
    "SMARTPASS_BLOCK_CRITERION_DIST",
    "THROUGHPASS_ACCEPTABLE_AMING_ANGLE",
    "THROUGHPASS_ASSIST_DIST_NEAR",
    "THROUGHPASS_ASSIST_DIST_MID",
    "THROUGHPASS_ASSIST_DIST_FAR",
    "THROUGHPASS_FREE_CRITERION_DIST_LV0",
    "THROUGHPASS_FREE_CRITERION_DIST_LV1",
    "THROUGHPASS_OPEN_CRITERION_DIST_X_LV0",
    "THROUGHPASS_OPEN_CRITERION_DIST_Z_LV0",
    "THROUGHPASS_OPEN_CRITERION_DIST_X_LV1",
    "THROUGHPASS_OPEN_CRITERION_DIST_Z_LV1",
    "THROUGHPASS_BLOCK_CRITERION_DIST",
};
const int PASS_RECEIVER_KEY_COUNT = sizeof PASS_RECEIVER_KEYS / sizeof PASS_RECEIVER_KEYS[0];

namespace {

// 30 degrees; it takes the place of the cones from the settings in both scorers.
constexpr float kInBoxCone = 1.0f / 12.0f;     // aiming at goal from the box
constexpr float kShadowCone = 1.0f / 36.0f;    // a nearer teammate hides him
constexpr float kShadowPenalty = 0.2f;
constexpr float kWideAim = 0.125f;             // through pass: off the forward heading
constexpr float kWideNear = 640.0f;            // a wide aim leads a teammate nearer than this
constexpr float kWideLead = 160.0f;
constexpr float kFarExtra = 480.0f;            // through pass: beyond FAR + this he is out
constexpr float kLaneKeep = 0.9f;
constexpr float kGoalAreaHalfWidth = 480.0f;

// The passer's team, his record and every entry's distance and heading from
// him, after the exclusions both scorers share.
struct Scoring {
  const MatchTeam* team = nullptr;
  const MatchPlayer* passer = nullptr;
  int count = 0;
  // Both arrays use the same slot index as the scores. Excluded entries keep 0, so test the
  // exclusion before reading them. The through pass scorer overwrites h with the heading to a led
  // point.
  float d[TEAM_PLAYERS] = {};
  float h[TEAM_PLAYERS] = {};
};

// Tasks 29 and 34 rule a teammate out only from lineup index 9 up; index 8 stays eligible.
bool ExcludedByTask(const MatchPlayer* p) {
  switch (p->task) {
    case 33: case 36: case 44: case 6: case 7:
      return true;
    case 29: case 34:
      return p->lineupIndex > 8;
    default:
      return false;
  }
}

bool Begin(int side, int passerIndex, PassReceiverScore* scores, Scoring* s) {
  // Done before any test can fail: on a bad side or an unknown passer every slot is left excluded,
  // and the picker then returns -1 instead of reading stale scores.
  for (int k = 0; k < TEAM_PLAYERS; ++k) scores[k] = PassReceiverScore{0, 0, 0, 0, 0, 1};
  if (side != 0 && side != 1) return false;
  s->team = &AI_teams[side];
  s->count = s->team->playerCount < TEAM_PLAYERS ? s->team->playerCount : TEAM_PLAYERS;
  // The passer needs a pass of his own over the list, because the distances below are measured
  // from him and he may stand in any slot.
  for (int k = 0; k < s->count; ++k) {
    const MatchPlayer* p = s->team->players[k];
    if (p && p->lineupIndex == passerIndex) s->passer = p;
  }
  if (!s->passer) return false;
  const float* from = PASS_pos(s->passer);
  for (int k = 0; k < s->count; ++k) {
    const MatchPlayer* p = s->team->players[k];
    if (!p || p == s->passer || ExcludedByTask(p)) continue;
    scores[k].excluded = 0;
    s->d[k] = PASS_planar(from, PASS_pos(p));
    s->h[k] = PASS_headingTo(from, PASS_pos(p));
  }
  return true;
}

// The passer stands in the penalty area of the end his team attacks and
// aims between the goal-area corners of that goal.
bool AimingAtGoalFromBox(const MatchPlayer* passer, float aim) {
  const float* at = PASS_pos(passer);
  const MathVec3 point = {at[0], at[1], at[2]};
  // End 1 lies at +z and end 0 at -z, in step with PASS_attackSign.
  const int end = passer->team && passer->team->attackDir ? 0 : 1;
  return FIELD_isInPenaltyAreaAtEnd(end, point) && PASS_isAimingAtAttackedGoal(passer, aim);
}

struct Radii {
  float free0, free1, openX0, openZ0, openX1, openZ1, block;
};

Radii ReadRadii(const char* prefix) {
  char key[64];
  auto feet = [&](const char* name) {
    std::snprintf(key, sizeof key, "%s%s", prefix, name);
    return PASS_keyFeet(key);
  };
  // The values must follow the field order of Radii: X before Z, level 0 before level 1. All are
  // floats, so a swap would compile silently.
  return Radii{feet("FREE_CRITERION_DIST_LV0"),   feet("FREE_CRITERION_DIST_LV1"),
               feet("OPEN_CRITERION_DIST_X_LV0"), feet("OPEN_CRITERION_DIST_Z_LV0"),
               feet("OPEN_CRITERION_DIST_X_LV1"), feet("OPEN_CRITERION_DIST_Z_LV1"),
               feet("BLOCK_CRITERION_DIST")};
}

// Open, free and lane scores of every candidate still in, against every
// entry of the other team's list; each clamped to at least 0.
void ScoreSurroundings(const Scoring& s, const Radii& r, PassReceiverScore* scores) {
  const MatchTeam* other = s.team->opponent ? s.team->opponent : &AI_teams[1 - s.team->side];
  const int others = other->playerCount < TEAM_PLAYERS ? other->playerCount : TEAM_PLAYERS;
  const float sign = PASS_attackSign(s.team);
  const float* from = PASS_pos(s.passer);
  for (int k = 0; k < s.count; ++k) {
    PassReceiverScore& c = scores[k];
    if (c.excluded) continue;
    const float* at = PASS_pos(s.team->players[k]);
    c.open = c.free = c.lane = 1.0f;
    for (int j = 0; j < others; ++j) {
      const MatchPlayer* o = other->players[j];
      if (!o) continue;
      const float* op = PASS_pos(o);
      const float dx = std::fabs(op[0] - at[0]), dz = std::fabs(op[2] - at[2]);
      // A square around the teammate, not a circle, and an opponent counts for the inner or the
      // outer one, not both. One opponent in the inner square and two in the outer leave 1 - 0.5 -
      // 0.2 = 0.3.
      if (dx < r.free0 && dz < r.free0)
        c.free -= 0.5f;
      else if (dx < r.free1 && dz < r.free1)
        c.free -= 0.1f;
      // Only opponents on the attacked goal's side of the teammate cost him openness; one level
      // with him or behind can still lower the free score.
      if ((op[2] - at[2]) * sign > 0.0f) {
        if (dz < r.openZ0 && dx < r.openX0)
          c.open -= 0.5f;
        else if (dz < r.openZ1 && dx < r.openX1)
          c.open -= 0.1f;
      }
      float t, distance;
      MATH_projectOntoSegmentXZ(from, at, op, &t, &distance);
      // The nearer an opponent stands to the passing line, the more he takes: with a block radius
      // of 96, one at 24 takes 0.75 and one at 72 takes 0.25. A radius of 0 fails the distance
      // test, so the division is never reached.
      if (t >= 0.0f && t <= 1.0f && distance < r.block) c.lane -= 1.0f - distance / r.block;
    }
    if (c.open < 0.0f) c.open = 0.0f;
    if (c.free < 0.0f) c.free = 0.0f;
    if (c.lane < 0.0f) c.lane = 0.0f;
  }
}

}  // namespace

bool MATH_isAngleBetween(float a, float b, float c) {
  const float arc = PASS_turnBetween(c, b);
  return PASS_turnBetween(b, a) <= arc && PASS_turnBetween(c, a) <= arc;
}

namespace {
// The sector is seen from the player and widens as he nears the goal. From 960 in front of its
// centre the corners lie about 0.074 turn to each side, so an aim 0.05 off passes and one 0.1 off
// fails.
bool AimingAtGoalLine(const MatchPlayer* player, float aim, float goalZ) {
  const float* at = PASS_pos(player);
  const float left[3] = {kGoalAreaHalfWidth, 0.0f, goalZ}, right[3] = {-kGoalAreaHalfWidth, 0.0f, goalZ};
  return MATH_isAngleBetween(aim, PASS_headingTo(at, left), PASS_headingTo(at, right));
}
}  // namespace

bool PASS_isAimingAtAttackedGoal(const MatchPlayer* player, float aim) {
  return AimingAtGoalLine(player, aim, FIELD_pitch.halfLength * PASS_attackSign(player->team));
}

bool PASS_isAimingAtOwnGoal(const MatchPlayer* player, float heading) {
  return AimingAtGoalLine(player, heading, -FIELD_pitch.halfLength * PASS_attackSign(player->team));
}

void PASS_scoreSmartPassReceivers(int side, int passerIndex, float aim, PassReceiverScore* scores) {
  Scoring s;
  if (!Begin(side, passerIndex, scores, &s)) return;
  const float perfect = PASS_keyDegrees("SMARTPASS_PERFECT_AMING_ANGLE");
  float cone[3] = {PASS_keyDegrees("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV0"),
                   PASS_keyDegrees("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV1"),
                   PASS_keyDegrees("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV2")};
  const float* at = PASS_pos(s.passer);
  const bool nearLine =
      std::fabs(at[0]) > FIELD_pitch.halfWidth - PASS_keyFeet("SMARTPASS_SAFE_DIST_TO_SIDELINE") ||
      std::fabs(at[2]) > FIELD_pitch.halfLength - PASS_keyFeet("SMARTPASS_SAFE_DIST_TO_ENDLINE");
  // Near a touchline or goal line only the narrowest cone is tried, so a loose aim there finds
  // nobody sooner than it would in midfield.
  int levels = nearLine ? 1 : 3;
  if (AimingAtGoalFromBox(s.passer, aim)) {
    levels = 1;
    cone[0] = kInBoxCone;
  }
  bool inCone[TEAM_PLAYERS] = {};
  // The cone widens only while it is empty; the first level that catches someone settles the angle
  // scores. Each level rewrites angle and inCone for all candidates, so nothing is left over from
  // a narrower try.
  for (int level = 0; level < levels; ++level) {
    bool any = false;
    for (int k = 0; k < s.count; ++k) {
      PassReceiverScore& c = scores[k];
      if (c.excluded) continue;
      const float e = PASS_turnBetween(s.h[k], aim);
      inCone[k] = true;
      // The fall is divided by the whole cone, not by the part beyond the perfect angle. With
      // perfect 5 and cone 30 degrees, 20 degrees off scores 1 - 15 / 30 = 0.5, and the edge still
      // scores about 0.17 before dropping out.
      if (e < perfect)
        c.angle = 1.0f;
      else if (e < cone[level])
        c.angle = 1.0f - (e - perfect) / cone[level];
      else
        c.angle = 0.0f, inCone[k] = false;
      any = any || inCone[k];
    }
    if (any) break;
  }
  const float far = PASS_keyFeet("SMARTPASS_ASSIST_DIST_FAR");
  int order[TEAM_PLAYERS], n = 0;
  for (int k = 0; k < s.count; ++k) {
    if (scores[k].excluded) continue;
    if (!inCone[k] || s.d[k] > far)
      scores[k].excluded = 1;
    else
      order[n++] = k;
  }
  // Nearest first by exchanges; equal distances are never exchanged directly.
  for (int i = 0; i + 1 < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (s.d[order[i]] > s.d[order[j]]) {
        const int t = order[i];
        order[i] = order[j];
        order[j] = t;
      }
  const float near = PASS_keyFeet("SMARTPASS_ASSIST_IDEAL_DIST_NEAR");
  const float idealFar = PASS_keyFeet("SMARTPASS_ASSIST_IDEAL_DIST_FAR");
  for (int i = 0; i < n; ++i) {
    const int k = order[i];
    const float d = s.d[k];
    // Rises to 0.8 just short of the near distance, is 1 in the ideal band and falls to 0 at the
    // far limit. With near 160, ideal far 800 and far 1600, a teammate at 80 scores 0.4 and one at
    // 1200 scores 0.5. The shadow penalties come off afterwards without a floor, so the result can
    // be negative.
    float score = d < near ? 0.8f * d / near : d > idealFar ? (far - d) / (far - idealFar) : 1.0f;
    // The teammate just before him is not compared: only positions 0 .. i - 2.
    for (int j = 0; j + 1 < i; ++j)
      if (PASS_turnBetween(s.h[order[j]], s.h[k]) < kShadowCone) score -= kShadowPenalty;
    scores[k].distance = score;
  }
  ScoreSurroundings(s, ReadRadii("SMARTPASS_"), scores);
}

void PASS_scoreThroughPassReceivers(int side, int passerIndex, float aim, PassReceiverScore* scores) {
  Scoring s;
  if (!Begin(side, passerIndex, scores, &s)) return;
  const bool wide = PASS_turnBetween(aim, PASS_forwardHeading(s.team)) > kWideAim;
  const float sign = PASS_attackSign(s.team);
  const float* from = PASS_pos(s.passer);
  float effective[TEAM_PLAYERS] = {};
  for (int k = 0; k < s.count; ++k) {
    if (scores[k].excluded) continue;
    const float* at = PASS_pos(s.team->players[k]);
    const float dx = std::fabs(from[0] - at[0]), dz = std::fabs(from[2] - at[2]);
    // Depth counts for more than width: a teammate 800 straight ahead has an effective distance of
    // 800, one 800 square only 600. It feeds the distance score alone; the tests below use the
    // true distance.
    effective[k] = (0.5f * dx + s.d[k] + dz) * 0.5f;
    float aimPoint[3] = {at[0], at[1], at[2]};
    // With an aim more than 45 degrees off forward, a close teammate is judged by a point 160
    // nearer the attacked goal, so the aim has to match the space ahead of him.
    if (wide && s.d[k] < kWideNear) aimPoint[2] += kWideLead * sign;
    s.h[k] = PASS_headingTo(from, aimPoint);
  }
  const float cone = AimingAtGoalFromBox(s.passer, aim) ? kInBoxCone
                                                        : PASS_keyDegrees("THROUGHPASS_ACCEPTABLE_AMING_ANGLE");
  for (int k = 0; k < s.count; ++k) {
    if (scores[k].excluded) continue;
    const float e = PASS_turnBetween(s.h[k], aim);
    if (e < cone)
      scores[k].angle = 1.0f - e / cone;
    else
      scores[k].excluded = 1;
  }
  const float near = PASS_keyFeet("THROUGHPASS_ASSIST_DIST_NEAR");
  const float mid = PASS_keyFeet("THROUGHPASS_ASSIST_DIST_MID");
  const float far = PASS_keyFeet("THROUGHPASS_ASSIST_DIST_FAR");
  for (int j = 0; j + 1 < s.count; ++j)
    for (int k = 0; k < s.count; ++k) {
      if (j == k || scores[j].excluded || scores[k].excluded) continue;
      const float ej = Animation::WrapTurn(s.h[j] - aim), ek = Animation::WrapTurn(s.h[k] - aim);
      // A teammate beyond the near distance hides a farther one on the same side of the aim when
      // he is closer to it. With the aim at 0, one at distance 300 and 0.02 turn removes one at
      // 500 and 0.05, but not one at 500 and -0.05.
      if (s.d[j] < s.d[k] && s.d[j] > near && std::fabs(ej) < std::fabs(ek) && ej * ek > 0.0f)
        scores[k].excluded = 1;
    }
  for (int k = 0; k < s.count; ++k) {
    if (scores[k].excluded) continue;
    const float e = effective[k];
    float score;
    // From far to far + 480 a teammate scores 0 but stays in; beyond that he is out. The check for
    // the outer limit has to come before the last two branches, which would otherwise keep him.
    if (e < near)
      score = e / near;
    else if (e < mid)
      score = 1.0f;
    else if (e > far + kFarExtra)
      score = 0.0f, scores[k].excluded = 1;
    else if (e < far)
      score = 1.0f - (e - mid) / (far - mid);
    else
      score = 0.0f;
    scores[k].distance = score;
  }
  ScoreSurroundings(s, ReadRadii("THROUGHPASS_"), scores);
  // Must follow ScoreSurroundings, which fills the lane score. A teammate with no distance score
  // survives only with a nearly clear lane: an opponent at 0.95 of the block radius leaves 0.95
  // and keeps him, one at 0.8 leaves 0.8 and drops him.
  for (int k = 0; k < s.count; ++k)
    if (!scores[k].excluded && scores[k].lane < kLaneKeep && scores[k].distance == 0.0f) scores[k].excluded = 1;
}

int PASS_pickBestReceiver(int side, const PassReceiverScore* scores, const PassScoreWeights& w) {
  if (side != 0 && side != 1) return -1;
  const MatchTeam& team = AI_teams[side];
  const int count = team.playerCount < TEAM_PLAYERS ? team.playerCount : TEAM_PLAYERS;
  float best = -1.0f;
  int result = -1;
  for (int k = 0; k < count; ++k) {
    const PassReceiverScore& c = scores[k];
    if (c.excluded || !team.players[k]) continue;
    // With weights 1, 0.7, 0.2, 0.2, 0.2 and scores 0.5, 1, 0.5, 1, 1 the sum is 0.5 + 0.7 + 0.1 +
    // 0.2 + 0.2 = 1.7. Equal sums keep the earlier slot, and a sum of -1 or less is not picked.
    const float score =
        w.angle * c.angle + w.distance * c.distance + w.open * c.open + w.free * c.free + w.block * c.lane;
    if (score > best) {
      best = score;
      result = team.players[k]->lineupIndex;
    }
  }
  return result;
}

int PASS_chooseSmartPassReceiver(int side, int passerIndex, float aim, const PassScoreWeights& weights) {
  PassReceiverScore scores[TEAM_PLAYERS];
  PASS_scoreSmartPassReceivers(side, passerIndex, aim, scores);
  return PASS_pickBestReceiver(side, scores, weights);
}

int PASS_chooseThroughPassReceiver(int side, int passerIndex, float aim, const PassScoreWeights& weights) {
  PassReceiverScore scores[TEAM_PLAYERS];
  PASS_scoreThroughPassReceivers(side, passerIndex, aim, scores);
  return PASS_pickBestReceiver(side, scores, weights);
}

// The prefix brings its own trailing underscore. If every weight reads 0, all sums are 0 and the
// first slot still in wins, because the picker starts from -1.
PassScoreWeights PASS_readScoreWeights(const char* prefix) {
  char key[64];
  auto weight = [&](const char* name) {
    std::snprintf(key, sizeof key, "%s%s_SCORE_WEIGHT", prefix, name);
    return PASS_key(key);
  };
  return PassScoreWeights{weight("ANGLE"), weight("DIST"), weight("OPEN"), weight("FREE"), weight("BLOCK")};
}
