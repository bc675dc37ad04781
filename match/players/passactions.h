// The pass, lob, cross and clearance actions a human controller's buttons
// start (bound by the action lists, match/players/controlaction.h). Each
// takes the player (the argument is unused) and ends by handing a target, a
// launch value and a curl to the contact share's kick start, which plays the
// kick and launches the ball at its contact frame.
//
// Every action but the power lob, the lob through pass and the clearance
// does nothing inside the first-time window (match/players/passaction.h);
// every action does nothing before the player's action-ready tick
// (MatchPlayer::actionTickStamp). User limits are read from the settings
// at every call; the power level comes from the side's power-up record.
#pragma once

struct MatchPlayer;

void ACTION_smartPass(MatchPlayer* player, int argument);
void ACTION_powerPass(MatchPlayer* player, int argument);
void ACTION_throughPass(MatchPlayer* player, int argument);
void ACTION_lobThroughPass(MatchPlayer* player, int argument);
void ACTION_powerLob(MatchPlayer* player, int argument);
void ACTION_cross(MatchPlayer* player, int argument);
void ACTION_crossAlternate(MatchPlayer* player, int argument);
void ACTION_lobOrClearance(MatchPlayer* player, int argument);
void ACTION_clearance(MatchPlayer* player, int argument);
void ACTION_firstTimeLob(MatchPlayer* player, int argument);
// The lob (cross false) or the cross of the given variant.
void ACTION_lobOrCross(MatchPlayer* player, bool cross, int variant);

// The power pass's 5 x 11 candidates (power offsets -0.04 .. 0.04 by 0.02,
// heading offsets -1/72 .. 1/72 turn by 1/360): the most open one by the
// openness score, the first generated on ties. Target and ticks out.
void PASS_choosePowerPassTarget(MatchPlayer* player, float aim, float power, float* target, int* ticks);
// The power lob's curl from the solve's flag and the heading it asks the
// body to kick across (0.045 against the turn, 0 when nearly straight or
// nearly backward), before any attribute scaling.
float PASS_lobCurl(const MatchPlayer* player, const float* target, int flag);
// The human aim: the stick's heading, the body's when centred (0.5 or 0
// by the team's direction for a player without controller).
float PASS_getAimHeading(const MatchPlayer* player);
