/*
 * Keeps a copy of a move-group list, up to six entries or its first -1.
 */
#include "match/rules/standin_hurt.h"

namespace {
int32_t g_groups[HURT_GROUPS] = {-1, -1, -1, -1, -1, -1};
}

void HURT_setMoveGroups(const int32_t* list) {
  for (int i = 0; i < HURT_GROUPS; ++i) {
    g_groups[i] = list[i];
    if (list[i] == -1) break;
  }
}

const int32_t* HURT_getMoveGroups() { return g_groups; }
