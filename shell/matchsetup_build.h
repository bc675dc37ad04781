// Helpers of the match set-up from the database.
#pragma once

#include <cstdint>

// An attribute value as the set-up stores it: 0..100 (values outside clamp,
// they never wrap).
int MATCHSETUP_clampAttribute(int32_t value);
// The computed field of attribute byte i; null for the fixed entries (75).
const char* MATCHSETUP_attributeField(int i);
// The worst and best 0-based positions the team can reach in its group
// (the first 32 rows, in their current order) with gamesLeft games to go,
// pointsNow from this match: every other team winning all their games, or
// the team winning all of its later ones and the others none. The positions
// are those after the last round's points are in and the table sorted (most
// points first, equal points keeping their order). 0 and 0 with no game
// left.
void MATCHSETUP_projectStandings(const int32_t* teamIds, const int32_t* points, int count, int teamId,
                                 int gamesLeft, int pointsNow, int32_t* outWorst, int32_t* outBest);
