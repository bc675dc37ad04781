#include "match/core/tacticalfoul.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/cpusupport.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/hashstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/teamquery.h"
#include "match/core/teamtactics.h"
#include "match/players/foulsources.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/tackle.h"

namespace {

constexpr int kTackleTask = 36;
constexpr float kLowBall = 16.0f;
constexpr float kDefenderReach = 2000.0f;
constexpr float kSlideReach = 150.0f;  // the defender's farthest from the ball
constexpr float kWideLine = 1056.0f;  // the penalty area's half-width
constexpr int kNever = -1000000;

int32_t g_lastFoulTick = kNever;
// The tick of the last consideration: every player in free play asks for
// the foul in his positioning step, but the decision is the defending
// side's, on the one owner, and it is taken once a tick.
int32_t g_askedTick = kNever;

bool InPlayOutfield(const MatchTeam& team, int i) {
  const MatchPlayer* p = team.players[i];
  return p && p->body && p->positionIndex != 0 && !p->excluded;
}

// The card and foul budget of the side by the fraction of the match played.
bool CardsAllow(const TeamMatchStats& s, float m) {
  const int F = s.cards, I = s.fouls;
  if (m < 0.45f && (I > 1 || F > 0)) return false;
  if (m < 0.7f && (F + I > 2 || F > 1)) return false;
  return F + I <= 3 && F <= 2;
}

// The larger axis plus half the smaller.
float ApproxDistance(const float* a, const float* b) {
  const float dx = std::fabs(a[0] - b[0]), dz = std::fabs(a[2] - b[2]);
  return dx > dz ? dx + dz * 0.5f : dz + dx * 0.5f;
}

// Where the defender's own attacking third begins, along his attack.
bool InOwnAttackingThird(const MatchPlayer* p) {
  return CPU_attackDepth(p, p->body->GetPosition()[2]) > FIELD_pitch.length / 6.0f;
}

}  // namespace

void CPU_countGoalSide(const MatchPlayer* owner, const float* ball, int* defenders, int* attackers) {
  const MatchTeam& own = *owner->team;
  const MatchTeam& def = *own.opponent;
  // A side with attackDir 1 attacks -z, so it defends the +z goal line.
  const float line = def.attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float ballGap = std::fabs(line - ball[2]);
  int counts[2] = {0, 0};
  const MatchTeam* sides[2] = {&def, &own};
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < sides[s]->playerCount; ++i)
      if (InPlayOutfield(*sides[s], i) &&
          std::fabs(line - sides[s]->players[i]->body->GetPosition()[2]) < ballGap)
        ++counts[s];
  *defenders = counts[0];
  *attackers = counts[1];
}

bool CPU_considerTacticalFoul() {
  const int32_t now = AI_getCurrentTick();
  // Asked again by the next player in the same tick, it would draw again:
  // the chance of a foul a tick grew with the players in free play (up to
  // twenty), the aggression gate's 15-25% became a near certainty, and the
  // card and foul budget alone set the fouls (2.5 times football's rate a
  // minute of play).
  if (now == g_askedTick) return false;
  g_askedTick = now;
  if (now - g_lastFoulTick <= TACTICALFOUL_SPACING - 1) return false;
  MatchPlayer* A = BALL_state.owner;
  if (!A || !A->team || !A->team->opponent || !A->body || A->positionIndex == 0) return false;
  if (BALL_state.position[1] > kLowBall) return false;

  MatchTeam& T = *A->team->opponent;
  const int lead = STATS_block.scores[T.side] - STATS_block.scores[A->team->side];
  if (T.humanControllers > 0 || lead >= 3 || lead <= -3 || T.playerCount <= 9) return false;
  const float m = TEAM_getFractionPlayed();
  if (m < 0.3f || !CardsAllow(STATS_block.teams[T.side], m)) return false;

  // One draw decides the foul. The aggression gate below passes its top
  // draws (r >= 100 - u, u 15..25), so the rarer gates before it count
  // their share from the top too: a breakaway is stopped on the keenest 31
  // draws (the keenest 6 before the last fifth of the match) and a booked
  // defender risks it on the keenest 6. Counted from the bottom (r <= 30,
  // r <= 5) neither could ever reach the aggression gate: a player clear
  // through was never fouled, nor by a booked defender anywhere.
  const int r = static_cast<int>(SIMRAND_range(0, 100));
  const int keen = 100 - r;
  if (PLAYER_isNearerGoalThanDefence(A) && !((lead == 0 || lead == 1) && keen <= 30 && (m >= 0.8f || keen <= 5)))
    return false;

  float expected[3];
  BALL_getExpectedPosition(expected);
  float reach = 0.0f;
  MatchPlayer* D = TEAM_findNearestPlayer(expected, T.side, 0, &reach);
  if (!D || !D->body || D->positionIndex == 0 || reach > kDefenderReach) return false;
  if (STATS_isPlayerBooked(D->statsRow) && keen > 5) return false;
  const int u = PLAYER_getAttribute(D, 2, false) * 10 / 100 + 15;
  if (r < 100 - u) return false;

  const float* ball = BALL_state.position;
  const float* a = A->body->GetPosition();
  const float* d = D->body->GetPosition();
  int defenders = 0, attackers = 0;
  CPU_countGoalSide(A, ball, &defenders, &attackers);
  bool planned = false;
  if (defenders <= attackers) {
    const MathVec3 at = {a[0], a[1], a[2]};
    const int end = T.attackDir == 1 ? 1 : 0;
    const float gap = ApproxDistance(d, ball);
    if (!InOwnAttackingThird(D) && !FIELD_isInPenaltyAreaAtEnd(end, at) && gap >= 100.0f && gap <= kSlideReach)
      planned = true;
  }
  // The close-in way is the keener half of the draws that passed the
  // aggression gate: taken as r < u / 2 it could never follow r >= 100 - u
  // (u is at most 25), and no defender ever fouled from between the ball
  // and its owner. It also keeps to the first way's reach of the ball: from
  // farther the slide meets nobody.
  if (r - (100 - u) < u / 2) {
    const float ad = MATH_distanceXZ(a, d), db = MATH_distanceXZ(d, ball), ab = MATH_distanceXZ(a, ball);
    if (1.2f * ad > ab + db && ad > db && ab < ad && ApproxDistance(d, ball) <= kSlideReach) planned = true;
  }
  if (std::fabs(d[2]) < std::fabs(a[2]) + 20.0f && std::fabs(a[0]) > kWideLine && r > 15) return false;
  if (!planned || !TACKLE_isFacingBall(D)) return false;

  D->challengeTarget = A;
  g_lastFoulTick = now;
  ++FOULSOURCES_counts.tacticalFouls;
  PLAYER_setTask(D, kTackleTask, 1, 0, 0);
  return true;
}

void CPU_resetTacticalFoul() { g_lastFoulTick = g_askedTick = kNever; }
int32_t CPU_getLastTacticalFoulTick() { return g_lastFoulTick; }
void CPU_hashTacticalFoul(StateHasher& h) {
  h.Int(g_lastFoulTick);
  h.Int(g_askedTick);
}
