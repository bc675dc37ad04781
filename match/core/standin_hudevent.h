// The HUD event queue as the player code posts to it.
//
// Stand-in until the HUD event queue lands: HUDEVENT_post keeps the posts of
// the current tick in a fixed list (70 entries, as the queue holds) for tests
// to read; HUDEVENT_standinClear empties it.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int HUDEVENT_COUNT = 70;

struct HudPost {
  const MatchPlayer* player;
  int32_t type;
  int32_t lifetime;
  float value[4];
};

// 1 when stored, 0 when the list is full.
int HUDEVENT_post(MatchPlayer* player, int32_t type, int32_t lifetime, float value1 = 0.0f,
                  float value2 = 0.0f, float value3 = 0.0f, float value4 = 0.0f);
int HUDEVENT_standinCount();
const HudPost* HUDEVENT_standinPosts();
void HUDEVENT_standinClear();
