/*
 * Turns the state of a human-controlled player into up to two HUD events per call, first a marker
 * and then a panel. Three gates decide what goes out: a restart filter, the controller test and
 * ShowsPanel. Match and ball state are only read here, never changed.
 */
#include "match/players/playerstatus.h"

#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/ballstate.h"
#include "match/players/sniper.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/controller.h"

namespace {

constexpr int HUD_STATUS = 0;
constexpr int HUD_MARKER = 2;
constexpr int HUD_MARKER_BALL = 3;

// With several humans on a side, the panel belongs to one of them.
bool ShowsPanel(const MatchPlayer* player) {
  const MatchTeam* team = player->team;
  if (team->humanControllers <= 1) return true;
  // The first non-null of the three decides alone: an owner from the other side is not replaced by
  // a receiver from this one, and the choice then passes to this side's last kicker.
  const MatchPlayer* ref = BALL_getOwner();
  if (!ref) ref = BALL_getIntendedReceiver();
  if (!ref) ref = BALL_getLastPlayer();
  if (ref && ref->team == team) return ref == player;
  const MatchPlayer* kicker = BALL_getState().lastKickerBySide[team->side];
  return !kicker || kicker == player;
}

}  // namespace

void PLAYER_postStatusEvents(MatchPlayer* player) {
  const MatchTeam* team = player->team;
  const int s = AI_state.gameState;
  if (team->humanControllers > 1 &&
      (s == GAMESTATE_PENALTY || s == GAMESTATE_SHOOTOUT || s == GAMESTATE_CLOCKSTOP) &&
      player != AI_state.restartTaker && player->positionIndex != 0)
    return;
  if (!player->controller) return;
  // A sniper target loses only the marker; his panel is still considered below.
  if (!(PASS_isSniperMode() && PASS_isSniperTarget(player))) {
    const bool onBall = BALL_getOwner() == player || BALL_getIntendedReceiver() == player;
    HUDEVENT_post(player, onBall ? HUD_MARKER_BALL : HUD_MARKER, 1,
                  static_cast<float>(CONTROLLER_getNumber(player->controller)), player->energy * 100.0f);
  }
  if (!ShowsPanel(player)) return;
  HUDEVENT_post(player, HUD_STATUS, 1, player->energy, STATS_isPlayerBooked(player->statsRow) ? 1.0f : 0.0f,
                player->injured ? 1.0f : 0.0f, player->condition);
}
