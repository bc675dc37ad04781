#include "match/core/hudevent.h"

#include <cstring>

#include "match/core/aiframe.h"
#include "match/core/teams.h"
#include "match/rules/setplaydeliver.h"

HudDisplays HUD_displays;

namespace {

HudEvent g_events[HUDEVENT_COUNT];
int g_cursor = 0;

// The player's slot, -1 for none or when the lookup knows no slot; false when
// a player was given but has no slot.
bool SlotOf(const MatchPlayer* player, int8_t* slot) {
  if (player == nullptr) {
    *slot = -1;
    return true;
  }
  const int s = AI_hooks.playerSlot ? AI_hooks.playerSlot(player->team ? player->team->side : 0, player->playerId) : -1;
  if (s < 0) return false;
  *slot = static_cast<int8_t>(s);
  return true;
}

int Post(MatchPlayer* player, int32_t type, int32_t lifetime, const HudValue (&values)[4]) {
  int8_t slot = -1;
  if (!SlotOf(player, &slot)) return 0;
  for (HudEvent& e : g_events) {
    if (e.lifetime != 0) continue;
    e.slot = slot;
    // Lifetimes are kept in 16 bits, as the presentation reads them.
    e.lifetime = static_cast<int16_t>(lifetime);
    e.initialLifetime = static_cast<int16_t>(lifetime);
    e.type = type;
    for (int i = 0; i < 4; ++i) e.value[i] = values[i];
    // An entry freed by a cancel or a reset may still carry the reader's
    // mark from its last life; the new event must show from this tick.
    e.consumed = 0;
    return 1;
  }
  return 0;
}

}  // namespace

int HUDEVENT_post(MatchPlayer* player, int32_t type, int32_t lifetime, float value1, float value2, float value3,
                  float value4) {
  HudValue v[4];
  v[0].f = value1;
  v[1].f = value2;
  v[2].f = value3;
  v[3].f = value4;
  return Post(player, type, lifetime, v);
}

int HUDEVENT_postWords(MatchPlayer* player, int32_t type, int32_t lifetime, int32_t value1, int32_t value2,
                       int32_t value3, int32_t value4) {
  HudValue v[4];
  v[0].i = value1;
  v[1].i = value2;
  v[2].i = value3;
  v[3].i = value4;
  return Post(player, type, lifetime, v);
}

int HUDEVENT_cancel(MatchPlayer* player, int32_t type) {
  int8_t slot = -1;
  if (!SlotOf(player, &slot)) return 0;
  for (HudEvent& e : g_events) {
    if (e.lifetime > 0 && e.slot == slot && e.type == type) {
      e.lifetime = 0;
      return 1;
    }
  }
  return 0;
}

void HUDEVENT_tick() {
  for (HudEvent& e : g_events) {
    if (e.lifetime > 0) {
      --e.lifetime;
      e.consumed = 0;
    }
  }
}

void HUDEVENT_rewind() { g_cursor = 0; }

HudEvent* HUDEVENT_next() {
  while (g_cursor < HUDEVENT_COUNT) {
    HudEvent& e = g_events[g_cursor++];
    if (e.lifetime >= 1 && e.consumed == 0) return &e;
  }
  return nullptr;
}

void HUDEVENT_consume(HudEvent* event) {
  if (event) event->consumed = 1;
}

void HUDEVENT_resetAll() {
  for (HudEvent& e : g_events) {
    e.lifetime = 0;
    e.consumed = 0;
  }
  g_cursor = 0;
  POWERBAR_reset();
  HUD_displays = HudDisplays{};
  // The set plays' countdown goes with the queue: a delivery abandoned by a
  // whistle would otherwise leave its timer on the screen.
  HudSetPlayCountdown = HudSetPlayCountdownRecord{};
}

const HudEvent* HUDEVENT_entries() { return g_events; }
