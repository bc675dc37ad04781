// The sprint-dribble option: a run at speed toward one of sixteen points on
// the goal line P attacks, through the widest gap his opponents leave.
#include <algorithm>
#include <cmath>

#include "anim/body.h"
#include "match/core/cpudribble.h"
#include "match/core/cpupass.h"
#include "match/core/cpupass_internal.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"
#include "match/players/ballcontact.h"

using namespace cpupass;

namespace {

enum SprintValue { OV_DRIBBLE_BREAKAWAY = 9, OV_SPRINTDRIBBLE = 13, OV_SPRINT_NETDIST = 14, OV_SPRINT_SAFE = 15 };
constexpr int kTaskKeeperOut = 21;
constexpr int kTaskJostle = 37;
constexpr int kTargets = 16;
constexpr float kTwoPi = 6.28318530718f;

float Turn(float a, float b) { return std::fabs(MATH_wrapTurn(a - b)); }

float Planar(const float* a, const float* b) {
  const float dx = b[0] - a[0], dz = b[2] - a[2];
  return std::sqrt(dx * dx + dz * dz);
}

// Looks up a player's entry in the projected situation table; null in gives null out, so callers
// test the result instead of the player.
const CpuSituationEntry* Projected(const MatchPlayer* q) { return q ? &CPU_situation.projected[Slot(q)] : nullptr; }

// The smaller free angle either side of h that the outfield opponents
// nearer the reference point than `reach` leave, each closing an arc of
// 10.185916 / distance turns around his direction.
float Clearance(float h, float reach) {
  // Each side starts at a quarter turn, which caps the result at 0.25 even with no opponent in
  // reach.
  float plus = 0.25f, minus = 0.25f;
  const int n = std::min(CPU_situation.opponentCount, TEAM_PLAYERS);
  for (int k = 1; k < n; ++k) {
    const CpuSituationEntry& e = CPU_situation.opponents[k];
    if (!(e.distance < reach) || e.distance <= 0.0f) continue;
    // Nearer opponents close a wider arc. At distance 200 the arc is about 0.051 turns, so a man
    // 0.1 to one side leaves about 0.049 free there.
    const float arc = 10.185916f / e.distance;
    const float d = MATH_wrapTurn(e.heading - h);
    // An opponent whose arc covers h zeroes one side, which is enough: the minimum is then 0 and
    // later opponents cannot raise it.
    if (std::fabs(d) <= arc)
      plus = 0.0f;
    else if (d > 0.0f)
      plus = std::min(plus, d - arc);
    else
      minus = std::min(minus, -d - arc);
  }
  return std::min(plus, minus);
}

// The near look-ahead point beyond the pitch less 150 still counts when it
// brings the ball back toward the centre line or toward the middle.
bool OnPitch(const float* x, const float* e) {
  if (FIELD_isInsideWithMargin(x, 150.0f)) return true;
  // Each fallback relaxes one axis only: the other coordinate must still keep 150 from its line.
  if (std::fabs(x[2]) < std::fabs(e[2]) && std::fabs(x[0]) < FIELD_pitch.halfWidth - 150.0f) return true;
  return std::fabs(x[0]) < std::fabs(e[0]) && std::fabs(x[2]) < FIELD_pitch.halfLength - 150.0f;
}

}  // namespace

// Scores one run from the look-ahead point and c, the free angle in 1024ths of a turn. The result
// is truncated to an integer and may be negative, which the option builder later rejects.
int CPU_scoreDribbleTarget(const MatchPlayer* p, const float* point, int c, float heading, const MatchPlayer* owner,
                           int urgent) {
  const int sprint = Value(OV_SPRINTDRIBBLE), netDist = Value(OV_SPRINT_NETDIST), safe = Value(OV_SPRINT_SAFE);
  int score;
  if (CPU_situation.laneClear) {
    score = 2 * sprint - Trunc(static_cast<float>(netDist) * CPU_situation.firstDefenderDistance) + c * safe;
  } else {
    const int lane = Lane(p);
    const CpuSituationEntry* far = Projected(owner);
    if ((lane >= 1 && lane <= 3) || (far && far->distance > 800.0f) || InPenaltyArea(p, point, true)) {
      // Three floats are enough for TEAM_findDefenderBehindPoint, which fills distance and vector
      // to the goal. TEAM_analyseLane writes a fourth and would overrun this array.
      float polar[3] = {0, 0, 0};
      int count = 0;
      TEAM_findDefenderBehindPoint(p, point, polar, &count);
      const int net = Trunc(static_cast<float>(netDist) * polar[0]);
      // The sprint value doubles when no outfield opponent is nearer the goal than the point; the
      // distance still to cover is charged against it.
      score = (count > 0 ? sprint : 2 * sprint) - net + c * safe;
    } else {
      score = sprint + c * safe;
    }
  }
  // On the favoured flank the free angle dominates: c = 100 adds 100000, so the widest gap
  // decides.
  if (CPU_isWingPlayer(p, TACTICS_records.flankOfAttack[p->team->side & 1])) score += 1000 * c;
  const CpuSituationEntry* first = Projected(CPU_situation.firstDefender);
  if (CPU_situation.laneClear && first && first->distance > 400.0f) score += Value(OV_DRIBBLE_BREAKAWAY);
  // Outside urgent evaluation, a run off the body's heading is marked down: 30 degrees off halves
  // the score.
  if (urgent == 0)
    score = Trunc(DRIBBLE_turnFactor(heading - p->body->GetHeading()) * static_cast<float>(score));
  return score;
}

// Writes at most one option, into options[0], and returns how many were written.
int CPU_addSprintDribbleOption(MatchPlayer* p, CpuOption* options, int urgent) {
  MatchPlayer* owner = PositionOwner(p);
  if (owner && owner->task == kTaskJostle) return 0;
  if (PLAYER_isInReceivingAnimation(p)) return 0;
  const MatchTeam* opp = p->team->opponent;
  const MatchPlayer* keeper = opp->playerCount > 0 && IsKeeper(opp->players[0]) ? opp->players[0] : nullptr;
  if (keeper && Planar(Pos(p), Pos(keeper)) < (keeper->task == kTaskKeeperOut ? 720.0f : 384.0f)) return 0;

  float e[3];
  BALL_getExpectedPosition(e);
  const bool clear = CPU_situation.laneClear != 0;
  // Sixteen targets make fifteen steps, so the row spans the full pitch width by default. With a
  // clear lane it runs from -2 to +2 half goal widths, and in the box from -|x| to +|x| of the
  // expected ball.
  float start = -FIELD_pitch.halfWidth, step = FIELD_pitch.width / 15.0f;
  if (clear) {
    start = -2.0f * FIELD_pitch.halfGoalWidth;
    step = 0.26666668f * FIELD_pitch.halfGoalWidth;
  } else if (InAttackingThird(p) && InPenaltyArea(p, e, true)) {
    start = -std::fabs(e[0]);
    step = 0.13333334f * std::fabs(e[0]);
  }
  // The free angle a run needs, in degrees. Later tests override earlier ones, so the own-third 70
  // beats the lane values and urgent's 55 beats everything.
  float budget = 55.0f;
  if (clear)
    budget = 40.0f;
  else if (InAttackingThird(p))
    budget = TEAM_isOutnumbered(p) ? 55.0f : 40.0f;
  if (InOwnThird(p)) budget = 70.0f;
  if (urgent) budget = 55.0f;
  const float reach = urgent ? 600.0f : 800.0f, near = urgent ? 400.0f : 600.0f;
  // Normally the target must lie within 5 degrees of the body's heading; urgent or first-time play
  // allows 90.
  const float tolerance = urgent || PLAYER_isReceivingFirstTime(p) ? 0.25f : 1.0f / 72.0f;

  int best = -Value(OV_MAX);
  float bestHeading = 0.0f, bestPoint[3] = {0, 0, 0};
  bool found = false;
  const float g = GoalLine(p);
  for (int i = 0; i < kTargets; ++i) {
    const float target[3] = {start + static_cast<float>(i) * step, 0.0f, g};
    const float h = MATH_wrapTurn(PLAYER_getHeadingTo(p, target));
    if (Turn(h, p->body->GetHeading()) > tolerance) continue;
    const float c = Clearance(h, reach);
    // The angle budget is waived when laneCount is 0. A budget of 55 needs more than about 0.153
    // turns free on both sides.
    if (CPU_situation.laneCount > 0 && c <= budget / 360.0f) continue;
    const float point[3] = {Pos(p)[0] + near * std::sin(h * kTwoPi), 0.0f, Pos(p)[2] + near * std::cos(h * kTwoPi)};
    if (!OnPitch(point, e)) continue;
    const int v = CPU_scoreDribbleTarget(p, point, Trunc(c * 1024.0f), h, owner, urgent);
    // Strictly greater, so equal scores keep the earlier target.
    if (v > best) {
      best = v;
      bestHeading = h;
      for (int k = 0; k < 3; ++k) bestPoint[k] = point[k];
      found = true;
    }
  }
  if (!found || best <= 0) return 0;
  CpuOption o{};
  o.kind = CPUOPT_DRIBBLE;
  o.target[0] = bestHeading;
  o.target[1] = 1.0f;  // in stride
  const TeamTactics& t = Tactics();
  o.score = Percent(std::max(10 * best, 100), t.sprintDribblePercent, t.dribblePercent);
  const MatchPlayer* first = CPU_situation.firstDefender;
  if (clear && first) {
    // Close to him, or at a keeper coming out, the ball is controlled.
    const float d = Planar(bestPoint, Pos(first));
    // The gap between the look-ahead point and the first defender reshapes the score. A score of
    // 800 becomes 400 under 240 with stride dropped to 0, 200 from 240 up to 480, and 1600 from
    // there on. A keeper coming out gets the first case at any distance.
    if (d < 240.0f || (IsKeeper(first) && first->task == kTaskKeeperOut)) {
      o.target[1] = 0.0f;
      o.score /= 2;
    } else if (d >= 480.0f) {
      o.score *= 2;
    } else {
      o.score /= 4;
    }
  }
  options[0] = o;
  return 1;
}
