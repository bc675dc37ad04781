/*
 * Tracks two fitness values: energy, which drops with effort and recovers, and condition, from
 * which the kinds here only subtract. PLAYER_updateEnergy picks at most one kind from task and
 * speed, and PLAYER_adjustEnergy applies it, clamps both values and copies condition to the stats
 * row. PLAYER_initStamina has to run first, as it sets the recovery rate.
 */
#include "match/players/playerenergy.h"

#include "anim/body.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/players/playerquery.h"
#include "match/players/playerstatus.h"
#include "match/players/playertask.h"
#include "match/players/receivequery.h"

namespace {

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The first period's length in seconds of play, as an unsigned count.
uint32_t WearDivisor() { return static_cast<uint32_t>(AI_periods[0].durationSeconds); }

void Wear(MatchPlayer* p) {
  const uint32_t D = WearDivisor();
  if (p->energy >= 1.0f || D == 0) return;
  float w = 0.05f / static_cast<float>(D) * (1.0f - p->energy);
  if (p->positionIndex == 3 || p->positionIndex == 7) w *= 0.66f;
  p->condition -= w * p->condition;
}

}  // namespace

// a is added outright, while c is the share of current energy lost: a knock at 0.8 leaves 0.4, a
// sprint step 0.7988.
void PLAYER_adjustEnergy(MatchPlayer* player, int kind) {
  float a = 0.0f, c = 0.0f;
  switch (kind) {
    case ENERGY_RECOVER:
      a = player->condition * player->recoveryRate * 0.6f;
      break;
    case ENERGY_SPRINT:
      Wear(player);
      c = 0.0015f;
      break;
    case ENERGY_FIRSTTIME_RECEIVE:
      Wear(player);
      c = 0.002f;
      break;
    case ENERGY_FIRSTTIME_PLAY:
      Wear(player);
      c = 0.003f;
      break;
    case ENERGY_PERIOD_END:
      a = AI_clock.currentPeriod <= 1 ? 0.35f : 0.175f;
      break;
    case ENERGY_KNOCK:
      player->condition -= 0.1f;
      Wear(player);
      c = 0.5f;
      break;
    case ENERGY_SECOND:
      // D such calls together take 0.04 off condition.
      if (const uint32_t D = WearDivisor()) player->condition -= 0.04f / static_cast<float>(D);
      break;
    default:
      break;
  }
  player->condition = Clamp(player->condition, 0.1f, 1.0f);
  player->energy = Clamp(a + player->energy - c * player->energy, 0.0f, 1.0f);
  if (player->statsRow) player->statsRow->condition = player->condition;
}

// The team index is not checked here; it must be 0 or 1.
void TEAM_adjustEnergy(int team, int kind) {
  const MatchTeam& t = AI_teams[team];
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) PLAYER_adjustEnergy(t.players[i], kind);
}

void PLAYER_initStamina(MatchPlayer* player) {
  if (player->statsRow) player->condition = player->statsRow->condition;
  // A factor of 1 gives 0.001, so at full condition each recovery step adds 0.0006 energy.
  player->recoveryRate = (PLAYER_getAttributeFactor(player, ATTR_STAMINA) + 1.0f) * 0.0005f;
}

void PLAYER_updateEnergy(MatchPlayer* player) {
  PLAYER_postStatusEvents(player);
  const float s = player->body->speed, M = player->body->topSpeed;
  // The order decides: a fast first-time reception counts as that even at sprint speed. With top
  // speed 20, running between 4.5 and 18 without a first-time action changes nothing.
  if (player->task == TASK_RECEIVE && PLAYER_isReceivingFirstTime(player) && s > 7.0f)
    PLAYER_adjustEnergy(player, ENERGY_FIRSTTIME_RECEIVE);
  else if (s >= 0.9f * M)
    PLAYER_adjustEnergy(player, ENERGY_SPRINT);
  else if (PLAYER_isPlayingBallFirstTime(player))
    PLAYER_adjustEnergy(player, ENERGY_FIRSTTIME_PLAY);
  else if (s <= 4.5f)
    PLAYER_adjustEnergy(player, ENERGY_RECOVER);
}
