// Controller hand-over and stick-chosen teammates.
//
// CONTROLLER_switchPlayer is the one place where a controller's link to a
// player changes during a match: both sides of the link, the action list
// reset and the stamps change together. CONTROLLER_switchFromPlayer answers
// the switch press: outside open play the teammate the stick points at (or
// the next throw-in candidate), in open play the switch scoring
// (match/core/controlswitch.h). PLAYER_findStickTeammate is the stick search
// the switch press, the passes and the run orders share.
#pragma once

struct MatchPlayer;

// Nothing for null players, different teams, a source without a controller,
// a target with one, or the same player. Cause -1 leaves the controller's
// switch tick and cause as they were.
void CONTROLLER_switchPlayer(MatchPlayer* from, MatchPlayer* to, int flag, int autoMark, int cause);
// 0 refused, 1 switched (without apply: a teammate found), 2 no teammate.
int CONTROLLER_switchFromPlayer(MatchPlayer* player, int apply);
// Search kinds: 0 in play, 5 set plays; null for other kinds or no match.
MatchPlayer* PLAYER_findStickTeammate(MatchPlayer* player, const float* origin, float heading, int kind,
                                      int value, int anyAngle);
MatchPlayer* PLAYER_nextThrowInCandidate(MatchPlayer* player);
void PLAYER_clearTeamReferences(MatchPlayer* player);
