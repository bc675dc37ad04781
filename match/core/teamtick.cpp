// The per-tick team steps: the key players on the team's parity tick, the
// counters and the offside-position flag every tick, the attacking-phase
// judgement that the positioning reads, and the per-player steps (tasks with
// the practice limits, look-at and idle move groups).
#include <cmath>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamsheet.h"
#include "match/core/teamquery.h"
#include "match/players/playerquery.h"
#include "match/players/playerreset.h"
#include "match/players/playertask.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "platform/math.h"

namespace {

constexpr float kHighBall = 120.0f;
// Compared with the distance between the old and the new nearest player, not with either one's
// distance to the ball.
constexpr float kStickyHysteresis = 128.0f;
constexpr float kPressureNearBox = 192.0f;
constexpr float kPressureNearThird = 96.0f;

const float* At(const MatchPlayer* p) { return p->body->GetPosition(); }

float Approx(const float* a, const float* b) {
  float out[3];
  MATH_approxDistanceXZ(a, b, out);
  return out[0];
}

// +1 when the team attacks +z.
float Forward(const MatchTeam& t) { return t.attackDir == 1 ? -1.0f : 1.0f; }

// Multiplying by the direction makes larger values lie further forward for both teams. A z of
// exactly 0 is in neither half.
bool InAttackingHalf(const MatchTeam& t, float z) { return Forward(t) * z > 0; }
bool InOwnHalf(const MatchTeam& t, float z) { return Forward(t) * z < 0; }
bool InAttackingThird(const MatchTeam& t, float z) {
  return Forward(t) * z > FIELD_pitch.defensiveThirdLines[1];
}
bool InDefensiveThird(const MatchTeam& t, float z) {
  return Forward(t) * z < -FIELD_pitch.defensiveThirdLines[1];
}
// The test takes only a point and doesn't say whose area it is, so callers pair it with a half
// test.
bool InPenaltyArea(const MatchPlayer* p) {
  MathVec3 v;
  v.x = At(p)[0], v.y = At(p)[1], v.z = At(p)[2];
  return FIELD_isInPenaltyArea(v);
}

// The last kick's target, or where a high ball first comes down while it
// is still in the first half of its way there.
void TargetPoint(float* out) {
  const BallState& b = BALL_state;
  const float height = b.position[1] > b.apexHeight ? b.position[1] : b.apexHeight;
  const int landing = b.prediction.eventTicks[BALLEV_FIRST_BOUNCE];
  int offset = 0;
  // With a first bounce at tick 60 the landing point is used up to tick 29. If the lookup fails,
  // the kick's target is written over whatever is in out.
  if (height > kHighBall && landing > 0 && b.ticksSinceLaunch < landing / 2 &&
      BALL_getPredictedAtTick(landing, out, &offset, nullptr))
    return;
  out[0] = b.targetPosition[0], out[1] = b.targetPosition[1], out[2] = b.targetPosition[2];
}

// Refreshes the team's key players. The order matters: the focus needs the presser and the sticky
// player, and the phase judgement at the end reads both the sticky player and the focus.
void HeavyStep(MatchTeam& t) {
  const int side = t.side;
  const float ownLine = FIELD_pitch.goalLines[t.attackDir];
  const float attackLine = FIELD_pitch.goalLines[1 - t.attackDir];
  t.deepestPlayer = TEAM_findNearestAlongZ(ownLine, side, 255);
  t.advancedPlayer = TEAM_findNearestAlongZ(attackLine, side, 255);
  t.offsideLine = TEAM_computeOffsideLine(side);
  const float ownGoal[3] = {0, 0, ownLine};
  TEAM_findNearestPlayer(ownGoal, side, 0, &t.goalDistance);

  float target[3];
  TargetPoint(target);
  t.nearestAvailable = TEAM_findNearestAvailable(target, side, 255);
  // When nobody is available, injured players count too, so that the team still has a nearest
  // player if one can be found.
  if (!t.nearestAvailable) t.nearestAvailable = TEAM_findNearestIncludingInjured(target, side, 255, nullptr);

  MatchPlayer* candidate = TEAM_findNearestAvailable(target, side, 0);
  if (!candidate) candidate = t.nearestAvailable;
  if (!t.stickyNearest)
    t.stickyNearest = candidate;
  else if (candidate && candidate != t.stickyNearest && Approx(At(candidate), At(t.stickyNearest)) > kStickyHysteresis)
    t.stickyNearest = candidate;

  MatchPlayer* presser = TEAM_findPresser(side, 0);
  if (!presser) presser = TEAM_findNearestIncludingInjured(target, side, 0, nullptr);
  if (presser) t.presser = presser;  // nobody found keeps the old one

  // Own ball: the owner. Opponent's ball: the presser. Loose ball: the sticky nearest player.
  const MatchPlayer* owner = BALL_state.owner;
  if (owner && owner->team == &t)
    t.focusPlayer = BALL_state.owner;
  else if (owner)
    t.focusPlayer = t.presser;
  else
    t.focusPlayer = t.stickyNearest;

  // The opponents' key players read here date from their own last heavy step, not from this one.
  t.lineState = TEAM_evaluateAttackPhase(side);
}

}  // namespace

// Returns 1 when the team should count as attacking, else 0. If an opponent owns the ball every
// path ends in 0, so the pressure tests matter only for the team's own possession; without an
// owner the last touch and the distances to the target decide.
int TEAM_evaluateAttackPhase(int team) {
  const MatchTeam& t = AI_teams[team];
  const MatchTeam& o = AI_teams[1 - team];
  if (!t.stickyNearest || !o.stickyNearest) return 0;
  const BallState& b = BALL_state;
  const MatchPlayer* owner = b.owner;
  if (owner) {
    const MatchTeam& ot = *owner->team;
    const float z = At(owner)[2];
    if (AI_state.gameState == GAMESTATE_INPLAY && owner->team == &t && owner->controller) {
      if (InAttackingThird(t, z) && std::fabs(At(owner)[0]) > FIELD_pitch.penaltyAreaHalfWidth) return 1;
      if (!o.deepestPlayer) return 1;
    }
    float v[3];
    MATH_vectorAndDistanceXZ(At(o.stickyNearest), b.position, v);
    // Possession doesn't count as attack under pressure: an opponent within 192 of the ball when
    // the owner is in his own penalty area, or within 96 elsewhere in his defensive third.
    if (InOwnHalf(ot, z) && InPenaltyArea(owner) && v[0] < kPressureNearBox) return 0;
    if (InDefensiveThird(ot, z) && v[0] < kPressureNearThird) return 0;
    return owner->team == &t;
  }
  const float* target = b.targetPosition;
  // Positive when this team's focus player is closer to the target; a missing focus player counts
  // as distance 0. With 300 against 180 the result is 120, enough for the more than 96 asked in
  // the own third. In the middle a tie is enough.
  const float diff = (o.focusPlayer ? Approx(At(o.focusPlayer), target) : 0) -
                     (t.focusPlayer ? Approx(At(t.focusPlayer), target) : 0);
  if (const MatchPlayer* prev = b.previousOwner) {
    const MatchTeam& p = *prev->team;
    if (&p == &t && p.deflector) {
      const MatchPlayer* x = p.deflector;
      // Gives 0 only when all of these hold: the deflector is in a penalty area and not in the
      // attacking half, and the opponents' most advanced player exists and is in their attacking
      // third.
      return !o.advancedPlayer || InAttackingHalf(t, At(x)[2]) || !InPenaltyArea(x) ||
             !InAttackingThird(o, At(o.advancedPlayer)[2]);
    }
    if (&p != &t && p.deflector) return 0;
  }
  if (InDefensiveThird(t, target[2])) return diff > 96;
  if (InAttackingThird(t, target[2])) return 1;
  return diff >= 0;
}

void TEAM_tick(int team) {
  MatchTeam& t = AI_teams[team];
  if (t.playerCount <= 0) return;
  // The parity bit picks one team for the heavy step, so the two share its cost over ticks of
  // different parity.
  if (team == (AI_state.tickParity & 1)) HeavyStep(t);
  // Fills in a missing player on the team's light ticks as well, without waiting for its next
  // heavy step.
  if (!t.advancedPlayer) t.advancedPlayer = TEAM_findNearestAlongZ(FIELD_pitch.goalLines[1 - t.attackDir], team, 255);
  if (!t.deepestPlayer) t.deepestPlayer = TEAM_findNearestAlongZ(FIELD_pitch.goalLines[t.attackDir], team, 255);
  const int32_t n = AI_clock.ticksThisStep;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    p->taskTimer += n;
    p->contactCountdown = p->contactCountdown > n ? p->contactCountdown - n : 0;
    // A goalkeeper holding the ball becomes the focus at once, even on a tick without the heavy
    // step.
    if (p->positionIndex == 0 && BALL_state.owner == p) t.focusPlayer = p;
  }
  // Cleared before the check, so a flag from an earlier tick doesn't linger.
  t.offsidePosition = 0;
  TEAM_checkOffsidePosition(team);
}

void TEAM_tickPlayers(int team) {
  MatchTeam& t = AI_teams[team];
  t.positioningWord = 0;  // the shoot-out's scratch word lasts one tick
  const int mode = AI_state.practiceMode;
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = t.players[i];
    // Position 0 gets only the task and energy step, and is exempt from the practice limits.
    if (p->positionIndex == 0) {
      PLAYER_stepTaskAndEnergy(p);
      continue;
    }
    if (mode == 1 || mode == 2) {
      // Practice fields only the first few players; the rest leave (when
      // the list closes up, the same index is looked at again).
      const bool human = t.humanControllers > 0;
      const int limit = human ? AI_state.practicePlayers : AI_state.practicePlayersCpu;
      // Compares the list index, so a limit of 3 keeps indices 0 to 3.
      if (i > limit) {
        if (human || AI_state.practicePlayersCpu != 0) {
          TEAM_removePlayer(team, p->playerId);
          if (i < t.playerCount && t.players[i] != p) --i;
          continue;
        }
        // Reached only for a CPU team with limit 0: its players stay in the list, are parked off
        // the pitch and still get their tick.
        PLAYER_parkOffPitch(p);
      }
    }
    PLAYER_tick(p);
  }
}

// Covers every listed player, position 0 included, with the look-at updated before the idle move
// group.
void TEAM_updateIdleMoves(int team) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
    PLAYER_updateLookAt(t.players[i]);
    PLAYER_updateIdleMoveGroup(t.players[i]);
  }
}
