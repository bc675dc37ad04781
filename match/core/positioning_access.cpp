/*
 * Finds the holder of a formation slot afresh on each call and answers from his run record when
 * that is valid, else from a fallback. Target, look point, speed and follow rate make the same
 * choice, so for one slot they agree as long as the run's validity does not change between the
 * calls. Nothing is kept here.
 */
#include "match/core/positioning_access.h"

#include "match/core/ballstate.h"
#include "match/core/formation.h"
#include "match/core/matchteam.h"
#include "match/core/offball.h"
#include "match/core/positioning.h"
#include "anim/body.h"
#include "match/players/playerquery.h"

namespace {

constexpr int kChasesBall = 1;

// A slot is not an index into the team's players, hence the search. The first holder wins; a bad
// side or an unheld slot gives null, which callers must expect.
const MatchPlayer* InSlot(int side, int slot) {
  if (side < 0 || side > 1) return nullptr;
  const MatchTeam& t = AI_teams[side];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (t.players[i] && t.players[i]->formationSlot == slot) return t.players[i];
  return nullptr;
}

// A side or slot out of range yields the origin instead of reading outside the table. The height
// is always written as 0.
void SlotTarget(int side, int slot, float* out) {
  const MathVec3 none{0.0f, 0.0f, 0.0f};
  const MathVec3& t = side >= 0 && side <= 1 && slot >= 0 && slot < FORMATION_SLOTS ? TEAM_targets[side].slot[slot] : none;
  out[0] = t.x, out[1] = 0.0f, out[2] = t.z;
}

}  // namespace

void TEAM_getPositioningTarget(int side, int slot, float* out) {
  if (const MatchPlayer* p = InSlot(side, slot); p && PLAYER_isRunValid(p))
    PLAYER_getRunTarget(p, out);
  else
    SlotTarget(side, slot, out);
}

void TEAM_getPositioningLookTarget(int side, int slot, float* out) {
  if (const MatchPlayer* p = InSlot(side, slot); p && PLAYER_isRunValid(p))
    PLAYER_getLookPoint(p, out);
  else
    for (int i = 0; i < 3; ++i) out[i] = BALL_state.position[i];
}

float TEAM_getPositioningSpeed(int side, int slot) {
  const MatchPlayer* p = InSlot(side, slot);
  if (!p) return 0.0f;
  // Before his first run he walks to his place as at a dead ball.
  return PLAYER_isRunValid(p) ? PLAYER_getRunSpeed(p) : PLAYER_getArrivalSpeed(p, p->body->topSpeed);
}

float TEAM_getPositioningFollowRate(int side, int slot) {
  const MatchPlayer* p = InSlot(side, slot);
  return p && PLAYER_isRunValid(p) ? PLAYER_getTurnRate(p) : 0.4f;
}

// Accepts null, so the slot lookup's result can be passed straight in.
bool TEAM_hasPositioningOrder(const MatchPlayer* player) { return player && player->run.markingState == kChasesBall; }

bool TEAMSHEET_hasFlaggedPlayer(int side, int slot) { return TEAM_hasPositioningOrder(InSlot(side, slot)); }

bool TEAM_isInOwnersWay(const MatchPlayer* player) {
  return BALL_state.owner && BALL_state.owner != player && PLAYER_isOnCollisionCourseWithOwner(player);
}
