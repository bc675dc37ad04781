// The first-time shot: its request (SHIELD_startKickFromShield), the shot
// class that keys the shot table (SHOT_classify) and the chooser's shot
// branch (FIRSTTIME_chooseShot, the bicycle, flair, volley and header
// records after it). A shot asked of a player with the ball at his feet is
// stored the same way and struck from the feet (FIRSTTIME_startFootKick).
// Main thread only; nothing allocates.
#pragma once

struct MatchPlayer;
struct FirstTimeWork;

// The shot request (action 4): the shot is set up (SHOT_setup with the
// body's speed, kick kind 1 when played first time), look mode 1, target on
// the attacked goal line at height 48 where the heading crosses it, the
// kick heading, the power (percent) and the roll (the power until
// PLAYER_setPendingKickPower gives the CPU's roll). A started request is
// left alone. shot and again are the shield's flags (a player in the
// shielding task leaves it first).
void SHIELD_startKickFromShield(MatchPlayer* player, float heading, float power, int shot, int again);
// The shot class: the shot's proposed flag word for the power, as a volley
// (kick kind 1) when played first time.
int SHOT_classify(float power, bool firstTime);
// The shot table (match/players/firstchoice.h) over the bank, at the side
// of the class's side sign; the sign goes into the working record.
bool FIRSTTIME_chooseShot(MatchPlayer* player, FirstTimeWork* work);
// The whole shot branch of the chooser: the table, then the named records
// by standing, area, twist and the kick's random value.
bool FIRSTTIME_chooseShotKick(MatchPlayer* player, FirstTimeWork* work, int twist, float pressure, float goal);
