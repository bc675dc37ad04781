/*
 * Moves a human controller from one player to a teammate and picks who that teammate is.
 * CONTROLLER_switchFromPlayer chooses a search by game state: by stick direction, through the
 * throw-in candidates, or nearest to the centre as a fallback. CONTROLLER_switchPlayer then makes
 * the change and keeps the links between controller and player matched in both directions.
 */
#include "match/players/handover.h"

#include <cmath>
#include <cstdint>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/controlswitch.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/matchapi.h"
#include "match/players/playerquery.h"
#include "match/core/teamquery.h"
#include "match/players/controller.h"
#include "match/rules/setplaystate.h"
#include "platform/math.h"

namespace {

// Distances are in field units and tolerance is in turns: 0.125 allows 45 degrees to either side.
struct StickSearchRow {
  float preferred, minimum, maximum, tolerance;
  int shift;
};
constexpr StickSearchRow kInPlay = {512.0f, 96.0f, 2400.0f, 0.22222222f, 4};
constexpr StickSearchRow kSetPlay = {400.0f, 32.0f, 16000.0f, 0.125f, 3};

const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }
bool IsKeeper(const MatchPlayer* p) { return p->positionIndex == 0; }

// Ties keep the first in list order, so every peer picks the same player.
MatchPlayer* NearestToCentre(MatchPlayer* player) {
  if (AI_state.gameState == 5) return nullptr;
  MatchTeam* team = player->team;
  MatchPlayer* best = nullptr;
  float bestDistance = 0.0f;
  for (int i = 0; i < team->playerCount; ++i) {
    MatchPlayer* q = team->players[i];
    // A teammate who already has a controller is passed over, as CONTROLLER_switchPlayer would
    // refuse him.
    if (!q || q == player || IsKeeper(q) || q->controller) continue;
    const float d = MATH_sqrt(Pos(q)[0] * Pos(q)[0] + Pos(q)[2] * Pos(q)[2]);
    if (!best || d < bestDistance) {
      best = q;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

// Does nothing unless both players share a team, from has a controller and to has none, so no
// controller is overwritten. Cause -1 keeps the controller's previous switch tick and cause.
void CONTROLLER_switchPlayer(MatchPlayer* from, MatchPlayer* to, int, int autoMark, int cause) {
  if (!from || !to || from == to || from->team != to->team || !from->controller || to->controller) return;
  HumanController* c = from->controller;
  to->controller = c;
  CONTROLLER_setPlayer(c, to);
  if (cause != -1) {
    c->switchTick = AI_clock.matchTick;
    c->switchCause = cause;
  }
  from->controller = nullptr;
  CONTROLLER_resetActionList(c);
  to->controllerTick = AI_clock.matchTick;
  to->autoSwitchMark = autoMark & 0xFF;
}

// Returns 0 when no switch applies, 1 when one is available and 2 when the search ends without
// another player. With apply 0 it only answers.
int CONTROLLER_switchFromPlayer(MatchPlayer* player, int apply) {
  if (!player || !player->team) return 0;
  const int state = AI_state.gameState;
  if (BALL_getOwner() == player) return 0;
  if (state == 3 && IsKeeper(player)) return 0;
  HumanController* c = player->controller;
  MatchPlayer* q = nullptr;
  float heading = 0.0f;
  if (AI_state.restartTaker && (state == 2 || state == 3 || state == 5)) {
    const bool stick = CONTROLLER_getHeading(c, &heading);
    if (!stick) heading = player->body->GetHeading();
    q = PLAYER_findStickTeammate(player, Pos(player), heading, 5, 0, stick ? 0 : 1);
  } else if (state == 1) {
    q = PLAYER_nextThrowInCandidate(player);
  } else {
    MatchPlayer* owner = BALL_getOwner();
    if (owner && owner->team == player->team && CONTROLLER_getHeading(c, &heading)) {
      q = PLAYER_findStickTeammate(player, Pos(owner), heading, 0, 0, 0);
    }
  }
  if (q == player) return 2;
  if (!q) {
    // In play the answer comes from the candidate search alone; apply is not looked at on this
    // path.
    if (state == GAMESTATE_INPLAY) return CONTROLLER_findSwitchCandidate(player, false, 1.0f) ? 1 : 0;
    q = NearestToCentre(player);
    if (!q) return 2;
  }
  if (apply) {
    MatchPlayer* requested = THROWIN_getRequestedReceiver();
    // A requested receiver keeps his controller: q becomes the player himself, and
    // CONTROLLER_switchPlayer ignores a switch to the same man.
    if (requested && requested == player) q = requested;
    CONTROLLER_switchPlayer(player, q, 1, 0, -1);
  }
  return 1;
}

MatchPlayer* PLAYER_findStickTeammate(MatchPlayer* player, const float* origin, float heading, int kind, int,
                                      int anyAngle) {
  if (!player || !player->team || (kind != 0 && kind != 5)) return nullptr;
  const StickSearchRow& row = kind == 0 ? kInPlay : kSetPlay;
  MatchTeam* team = player->team;
  MatchPlayer* best = nullptr;
  float bestScore = 2097152.0f;
  for (int i = 0; i < team->playerCount; ++i) {
    MatchPlayer* q = team->players[i];
    if (!q || q->excluded || q->positionIndex == player->positionIndex) continue;
    if (IsKeeper(q) && kind != 0) continue;
    const float dx = Pos(q)[0] - origin[0], dz = Pos(q)[2] - origin[2];
    const float ax = std::fabs(dx), az = std::fabs(dz);
    // Distance without a square root: the longer side plus half the shorter. Offsets 300 and 400
    // give 550, where the true length is 500.
    const float h = ax + az - std::fmin(ax, az) * 0.5f;
    if (h > row.maximum || h < row.minimum) continue;
    const float e = std::fabs(CONTROLLER_wrapHeading(MATH_atan2rev(dx, dz) - heading));
    if (e > row.tolerance && !anyAngle) continue;
    // The shifted distance is a whole number and the angle a fraction of a turn, so distance leads
    // and angle mostly decides within a band. In play, distance 700 scores 188 >> 4 = 11 and
    // distance 520 scores 0.
    float score = e + static_cast<float>(static_cast<int32_t>(std::fabs(h - row.preferred)) >> row.shift);
    if (IsKeeper(q)) score *= 1.5f;
    if (score < bestScore) {
      best = q;
      bestScore = score;
    }
  }
  return best;
}

MatchPlayer* PLAYER_nextThrowInCandidate(MatchPlayer* player) {
  MatchPlayer* taker = THROWIN_getTaker();
  if (!taker || !player || !player->team) return player;
  const int side = player->team->side;
  int place = -1;
  for (int i = 0; i < 3; ++i)
    if (THROWIN_getCandidate(side, i) == player) place = i;
  for (int step = 0; step < 3; ++step) {
    // Starts after the player's own place and wraps: from place 2 it tries 0, then 1, and stops on
    // returning to 2. A player outside the list tries 0, 1, 2.
    const int i = place >= 0 ? (place + 1 + step) % 3 : step;
    if (place >= 0 && i == place) break;
    MatchPlayer* q = THROWIN_getCandidate(side, i);
    if (q && !q->controller) return q;
  }
  const int key = taker->team == player->team ? taker->positionIndex : 255;
  MatchPlayer* nearest = TEAM_findNearestPlayerOrFallback(BALL_getState().position, side, key);
  // Returning the player himself means nobody else was found, which CONTROLLER_switchFromPlayer
  // reports as 2.
  return nearest ? nearest : player;
}

// Clears each reference only if it names this player, leaving another player's entry alone.
void PLAYER_clearTeamReferences(MatchPlayer* player) {
  if (!player) return;
  if (player->team && player->team->deflector == player) player->team->deflector = nullptr;
  if (AI_state.lastOwner == player) AI_state.lastOwner = nullptr;
}
