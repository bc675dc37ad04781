/*
 * Resolves five locomotion groups into a -1 terminated list and answers membership queries against
 * it; before the build, every query is false.
 */
#include "match/rules/idlemoves.h"

#include "match/players/playerreset.h"

namespace {

int32_t g_groups[IDLE_MOVE_GROUPS] = {-1, -1, -1, -1, -1, -1};

constexpr MoveGroupId kIdleOrder[IDLE_MOVE_GROUPS - 1] = {MG_PHASE, MG_ARM_UP, MG_WALK, MG_INJURY_LOWER,
                                                          MG_INJURY_UPPER};

}  // namespace

void PLAYER_buildIdleMoveGroups() {
  // A missing group copies its -1 here, hiding the entries after it.
  for (int i = 0; i < IDLE_MOVE_GROUPS - 1; ++i) g_groups[i] = PLAYER_moveGroups[kIdleOrder[i]];
  g_groups[IDLE_MOVE_GROUPS - 1] = -1;
}

bool PLAYER_isIdleMoveGroup(int32_t id) {
  for (int i = 0; i < IDLE_MOVE_GROUPS && g_groups[i] != -1; ++i)
    if (g_groups[i] == id) return true;
  return false;
}
