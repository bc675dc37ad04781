// Player energy and condition.
//
// Energy (0..1) is the short-term measure: sprinting and first-time play
// drain it, walking and standing bring it back, and below 0.75 it slows the
// sprint (and below 0.5 two attributes). Condition (0.1..1) is the long-term
// one: it wears a little every second of play, faster the more tired the
// player is, caps how fast energy comes back, and lives in the player's
// statistics row so it outlasts a reset of his record.
//
// Every change goes through PLAYER_adjustEnergy, by kind:
//   0 recovery while slow     energy += condition x recoveryRate x 0.6
//   1 sprinting               wear, energy -= 0.0015 x energy
//   2 first-time reception    wear, energy -= 0.002 x energy
//   4 first-time play         wear, energy -= 0.003 x energy
//   5 end of a period         energy += 0.35 (periods 0 and 1), else 0.175
//   7 a knock                 condition -= 0.1, wear, energy halved
//   8 a second of play        condition -= 0.04 / D
// Wear takes 0.05 / D x (1 - energy) of the condition (0.66 of that for
// position codes 3 and 7) while energy is below 1; D is the first period's
// length in seconds of play, and a length of 0 wears nothing. Then the
// condition is held to 0.1..1, the energy to 0..1, and the condition is
// copied into the statistics row.
#pragma once

struct MatchPlayer;

enum EnergyKind {
  ENERGY_RECOVER = 0,
  ENERGY_SPRINT = 1,
  ENERGY_FIRSTTIME_RECEIVE = 2,
  ENERGY_FIRSTTIME_PLAY = 4,
  ENERGY_PERIOD_END = 5,
  ENERGY_KNOCK = 7,
  ENERGY_SECOND = 8,
};

// The per-tick update: the HUD status events, then one adjustment by how
// fast he runs (sprinting from 0.9 of his maximum speed, recovering at 4.5
// or slower) and whether he plays the ball first time.
void PLAYER_updateEnergy(MatchPlayer* player);
void PLAYER_adjustEnergy(MatchPlayer* player, int kind);
// The adjustment for each of the team's players in play, in list order.
void TEAM_adjustEnergy(int team, int kind);
// Condition from the statistics row; recovery rate from stamina.
void PLAYER_initStamina(MatchPlayer* player);
