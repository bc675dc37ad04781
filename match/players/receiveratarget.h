// Who gets a kick sent to a point without a named receiver: the team-mate
// best placed to take it there.
#pragma once

#include <cstdint>

struct MatchPlayer;

// The kicker's outfield team-mate (never the kicker himself, never a
// goalkeeper) who reaches the target first at his sprint speed, provided he
// gets there within the ticks (a sixth of a second's grace for the last
// step); null when none does.
MatchPlayer* TEAM_findReceiverAtTarget(const MatchPlayer* kicker, const float* target, int32_t ticks);
