/*
 * Answers false for every player, null included, and counts nothing.
 */
#include "match/players/standin_s6_55.h"

bool PLAYER_hasFakeShotFlag(const MatchPlayer*) { return false; }
