// The team headers the AI frame reads, in one include. The player and team
// records are match/core/matchteam.h.
#pragma once

#include <cstdint>

#include "match/core/stats.h"

#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/players/playerquery.h"
#include "match/core/teamquery.h"

// Team positioning is match/core/positioning.h, the off-ball runs
// match/core/offball.h.
#include "match/core/offball.h"
