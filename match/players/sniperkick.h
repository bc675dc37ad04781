// The two kicks of sniper mode (match/players/sniper.h) and the lob-target
// solver they share with the lob through pass.
//
// In sniper mode the passer has steered a teammate's run; a through-pass or
// lob press then plays the ball to that teammate within the user limits of
// distance and flight time ("MAX/MIN_USER_PASS_DIST" and "_TIME" floats,
// "MAX/MIN_USER_LOB_DIST" integers; distances in feet) instead of through
// receiver scoring. A runner is led by 9 units a tick of flight, pulled
// back into his own Voronoi cell; a standing receiver gets the ball at his
// feet. A maximum distance of 0 (or missing) gives the minimum flight time
// and distance instead of dividing by it.
//
// The pass target player is the teammate a sniper kick led; it is cleared
// whenever a player takes possession. Nothing allocates.
#pragma once

struct MatchPlayer;

void PASS_playSniperPass(MatchPlayer* passer);
bool PASS_playSniperLob(MatchPlayer* passer);

// The lob over the receiver: where it lands and its launch speed. Back lobs
// (aimed away from the attacked goal) drop short of the receiver's stop
// point; sideways and forward ones search outward in 16-unit steps for a
// point 320 beyond him, 160 inside the touchlines and 320 inside the goal
// lines. The spoiled flag is written except on the back lob: callers set
// it first. Always true.
bool PASS_computeLobTarget(const MatchPlayer* passer, const MatchPlayer* receiver, float aim, float* target,
                           float* launchSpeed, bool* spoiled);

// Running at 4.5 or more, not facing the ball and not running back.
bool PLAYER_isMakingForwardRun(const MatchPlayer* player);
// Moves a target outside the player's own cell back toward him until it is
// inside (four halvings), at least `minimum` from him.
void PLAYER_pullTargetIntoOwnCell(const MatchPlayer* player, float* target, float minimum);
// Ticks x (level / 3 + 0.75) unless the side's power level lies within the
// passing attribute's thousandths of 0.75.
int PASS_scaleFlightTimeByPower(const MatchPlayer* passer, int ticks, float level);

MatchPlayer* PASS_getPassTargetPlayer();
void PASS_setPassTargetPlayer(MatchPlayer* player);
// The current sniper slot's player (null with the slot empty).
MatchPlayer* PASS_getSniperCandidate();
