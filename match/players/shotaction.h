// The shot actions the action lists bind (match/players/controlaction.h):
// a charged shot (B on the press, C every charging tick, A on release),
// the fake shot, the first-time shot and the penalty kick.
//
// ACTION_shootWith turns the side's power level into the shot's roll,
// spread by a draw of "SHOT_POWERUP_RATE" x 0.85 per mille each way, and
// starts the kick (SHIELD_startKickFromShield); the flight is decided at
// the kick's contact frame (match/players/shot.h).
#pragma once

struct MatchPlayer;

void ACTION_shoot(MatchPlayer* player, int argument);
void ACTION_startShot(MatchPlayer* player, int argument);
void ACTION_chargeShot(MatchPlayer* player, int argument);
void ACTION_fakeShot(MatchPlayer* player, int argument);
void ACTION_firstTimeShot(MatchPlayer* player, int argument);
// argument: the side whose penalty aim (POWERUP_getPenaltyAim) is taken.
void ACTION_penaltyKick(MatchPlayer* player, int argument);
void ACTION_shootWith(bool unpowered, MatchPlayer* player);
// The level spread by one draw of the match generator, held to 0..1.
float SHOT_spreadPower(float level);

// The penalty aim stored on the taker (x across, y up).
void PENALTY_getTakerAim(const MatchPlayer* taker, float* x, float* y);
