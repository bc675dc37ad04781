// The team headers the AI frame reads, in one include; the services that
// stood in here have all landed in their own modules.
// The player and team records are match/core/matchteam.h.
#pragma once

#include <cstdint>

#include "match/core/stats.h"

#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/standin_teamquery.h"
#include "match/core/teamquery.h"

// Team positioning is match/core/positioning.h, the off-ball runs
// match/core/offball.h.
#include "match/core/offball.h"
