/*
 * Answers null for every player.
 */
#include "match/core/standin_teamquery.h"

MatchPlayer* PLAYER_getStickTeammate(const MatchPlayer*) { return nullptr; }
