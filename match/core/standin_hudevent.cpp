/*
 * Stores HUD posts in a fixed array with a counter. Clearing resets only the counter, so old
 * entries stay in the array beyond the count until overwritten.
 */
#include "match/core/standin_hudevent.h"

namespace {
HudPost g_posts[HUDEVENT_COUNT];
int g_count = 0;
}  // namespace

int HUDEVENT_post(MatchPlayer* player, int32_t type, int32_t lifetime, float v1, float v2, float v3,
                  float v4) {
  if (g_count >= HUDEVENT_COUNT) return 0;
  g_posts[g_count++] = HudPost{player, type, lifetime, {v1, v2, v3, v4}};
  return 1;
}

int HUDEVENT_standinCount() { return g_count; }
const HudPost* HUDEVENT_standinPosts() { return g_posts; }
void HUDEVENT_standinClear() { g_count = 0; }
