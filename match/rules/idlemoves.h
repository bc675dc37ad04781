// The locomotion move groups a player in free play may be playing without
// being sent back to the running cycle: phase, arm up, walk and the two
// injury limps. Built once at AI init from the bank indices the attribute
// binding resolved (PLAYER_bindAttributeThresholds), in that order, closed
// by -1; a group the bank lacks (-1) ends the list early.
#pragma once

#include <cstdint>

constexpr int IDLE_MOVE_GROUPS = 6;  // five groups and the -1 end

void PLAYER_buildIdleMoveGroups();
// True when the id is in the list (the search stops at -1, so -1 never is).
bool PLAYER_isIdleMoveGroup(int32_t id);
