// The off-ball module's queries for other modules: the goal-side counts,
// the push-up test, neighbours, the collision course with the owner, the
// challenge roll, and the run records' share of the state hash.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/offball.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/teamtactics.h"
#include "match/players/challengeclass.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"
#include "match/players/ballcontact.h"
#include "platform/math.h"

namespace {

// Flips z so that a larger value is further up the pitch for the team: with attackDir 1 a man at z
// 3000 gives -3000, which is deep in his own half.
float AttackZ(const MatchTeam* t, float z) { return t->attackDir == 1 ? -z : z; }
// The pointer must point into AI_players, since the index is a pointer difference; null gives -1.
int RecordIndex(const MatchPlayer* p) { return p ? static_cast<int>(p - AI_players) : -1; }

}  // namespace

void TEAM_countPlayersNearBallDepth(int* first, int* second) {
  *first = AI_offBall.nearCount[0];
  *second = AI_offBall.nearCount[1];
}

bool TEAM_isDefencePushingUp(int side) {
  // False for the side in control and for a defender on a tactic other than 0; after that the
  // ball's depth decides.
  const int c = TEAM_positioning.controllingTeam & 1;
  if (side == c || TEAM_getDefendTactic(side) != 0) return false;
  // Along the controlling team's attack: its own third lies below -L/6.
  return AttackZ(&AI_teams[c], BALL_state.position[2]) < -FIELD_pitch.length / 6.0f;
}

float PLAYER_findNeighbours(const PlayerBody* body, float radius, MatchPlayer** players, float* distances,
                            int* count, int capacity) {
  // Results are appended from *count on, so the caller sets it beforehand. They come in team
  // order, not by distance, and PLAYER_NEIGHBOUR_LIMIT comes back when nothing nearer was added.
  float nearest = PLAYER_NEIGHBOUR_LIMIT;
  if (!body) return nearest;
  for (const MatchTeam& team : AI_teams)
    for (int i = 0; i < team.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* q = team.players[i];
      if (!q || !q->body || q->body == body) continue;
      const float dx = q->body->GetPosition()[0] - body->GetPosition()[0],
                  dz = q->body->GetPosition()[2] - body->GetPosition()[2];
      const float d2 = dx * dx + dz * dz;
      // Men skipped because the arrays are full do not count toward the nearest distance either.
      if (!(d2 < radius * radius) || *count >= capacity) continue;
      const float d = MATH_sqrt(d2);
      players[*count] = q;
      if (distances) distances[*count] = d;
      ++*count;
      if (d < nearest) nearest = d;
    }
  return nearest;
}

bool PLAYER_isOnCollisionCourseWithOwner(const MatchPlayer* player) {
  const MatchPlayer* o = BALL_state.owner;
  if (!o || o == player || !o->body || !player->body) return false;
  const float* vo = o->body->GetFacingVector();
  const float* vp = player->body->GetFacingVector();
  const float dx = player->body->GetPosition()[0] - o->body->GetPosition()[0];
  const float dz = player->body->GetPosition()[2] - o->body->GetPosition()[2];
  // The owner is treated as standing still: w is the player's movement relative to him, d the
  // offset between them.
  const float wx = vp[0] - vo[0], wz = vp[2] - vo[2];
  const float now = dx * dx + dz * dz;
  const float w2 = wx * wx + wz * wz;
  // Gives up beyond 640 units (640 squared is 409600). Equal vectors leave the gap constant and
  // would divide by zero below.
  if (now > 409600.0f || w2 <= 0.0f) return false;
  // Time at which d + w * t is shortest. With dx 300 and wx -10, tc is 3000 / 100 = 30; zero or
  // less means they are already drawing apart.
  const float tc = -(dx * wx + dz * wz) / w2;
  if (!(tc > 0.0f && tc < 200.0f)) return false;
  const float cx = dx + wx * tc, cz = dz + wz * tc;
  if (!(cx * cx + cz * cz < 25600.0f)) return false;
  // The pair must also be within 160 units by time 25. From 600 units at -10 the paths do meet at
  // 60, but at 25 the gap is still 350, so the answer is false.
  const float t25 = std::fmin(tc, 25.0f);
  const float sx = dx + wx * t25, sz = dz + wz * t25;
  return sx * sx + sz * sz <= 25600.0f;
}

bool PLAYER_rollChallenge(MatchPlayer* player, MatchPlayer* opponent, bool cpuOnly) {
  if (!player || !opponent || !player->team || !player->body || !opponent->body) return false;
  MatchTeam* team = player->team;
  if (cpuOnly && team->humanControllers > 0) return false;
  const bool ownThird = AttackZ(team, player->body->GetPosition()[2]) < -FIELD_pitch.length / 6.0f;
  const MatchPlayer* owner = BALL_state.owner;
  const MatchPlayer* before = BALL_state.previousOwner;
  // After the ball changes teams, challenges wait 120 ticks, or 30 in the own third: a change at
  // tick 1000 blocks them until 1120 further up the pitch.
  if (owner && before && owner->team != before->team &&
      AI_getCurrentTick() - BALL_state.possessionChangeTick < (ownThird ? 30 : 120))
    return false;
  const int p = DIFFICULTY_getValue(9, team->side);
  const int r = static_cast<int>(SIMRAND_range(0, 100));
  // A higher difficulty value means fewer challenges here: at 30, draws below 30 refuse.
  if (r < p) return false;
  switch (CONTACT_getChallengeOutcome(player, opponent, 0, 0)) {
    case 0:
      return true;
    case 1: {
      int32_t& last = AI_offBall.foulCheckTick[RecordIndex(player) % MATCH_PLAYERS];
      const int now = AI_getCurrentTick();
      // Zero stands for no earlier check. The tick is stored before the rolls below, so a refused
      // roll also starts the player's 100 tick pause.
      if (last != 0 && now - last < 100) return false;
      last = now;
      const int roll = static_cast<int>(SIMRAND_range(0, 100));
      const int aggression = PLAYER_getAttribute(player, 2, false);
      const float* op = opponent->body->GetPosition();
      const int ownEnd = team->attackDir == 1 ? 1 : 0;
      // With the opponent inside the area the player defends, a roll of 0 to 3 is needed to go on.
      if (FIELD_isInPenaltyAreaAtEnd(ownEnd, MathVec3{op[0], op[1], op[2]}) && roll > 3) return false;
      // A booked player with aggression 80 goes on up to a roll of 80 * 25 / 100 + 5 = 25.
      if (player->statsRow && STATS_isPlayerBooked(player->statsRow) && (aggression * 25) / 100 + 5 < roll)
        return false;
      // The risk is worth taking when the man has a clear way to goal.
      return CPU_isLaneClear();
    }
    case 2:
      // The draw stands before the ownThird test, so it is taken even where the result must be
      // false.
      return static_cast<int>(SIMRAND_range(0, 100)) < p && !ownThird;
    default:
      return false;
  }
}

void OFFBALL_hashState(StateHasher& h) {
  // Field order is part of the hash, so states compare equal only when hashed in the same order.
  for (const MatchPlayer& p : AI_players) {
    const RunRecord& r = p.run;
    for (const float* v : {r.runTarget, r.lookPoint, r.positioningTarget, r.formationPoint})
      for (int i = 0; i < 3; ++i) h.Float(v[i]);
    for (float f : {r.jitterX, r.jitterZ, r.speedScale, r.runSpeed, r.turnRate, r.chaseCost}) h.Float(f);
    h.Int(r.markingState);
    h.Int(r.previousMarkingState);
    // Packs three flags into one word: held and runValid set with steppedUp clear gives 1 + 256 =
    // 257.
    h.Int(r.held | r.runValid << 8 | r.steppedUp << 16);
    // Players are hashed by index because addresses can differ between processes.
    h.Int(RecordIndex(p.swapPartner));
    h.Int(RecordIndex(p.markedBy));
    h.Int(p.lookMode);
    h.Int(p.lookCountdown);
    h.Int(RecordIndex(p.lookPlayer));
  }
  h.Int(AI_offBall.nearCount[0]);
  h.Int(AI_offBall.nearCount[1]);
  h.Int(AI_offBall.channel10Held);
  h.Int(AI_offBall.lastJitterTick);
  // These ticks decide later calls of PLAYER_rollChallenge, so they belong to the state.
  for (int32_t t : AI_offBall.foulCheckTick) h.Int(t);
}
