// The hurt-player module's move-group list: the groups a hurt player's
// tasks play (phase, arm up, walk, lower and upper injury), ended by -1.
//
// Stand-in until the rules' injury handling lands: the list is kept for
// tests to read.
#pragma once

#include <cstdint>

constexpr int HURT_GROUPS = 6;  // five groups and the -1 end
void HURT_setMoveGroups(const int32_t* list);
const int32_t* HURT_getMoveGroups();
