/*
 * Turns each side's power-up level into the values of its bar. While the level grows the bar
 * stands full; once it stops, the fill fades, and only when the fill is gone does the bar serve as
 * shooting-range indicator. The displays and last levels carry over between updates, and the fades
 * move a fixed step per call, so the call rate sets their speed.
 */
#include "match/core/aiaccess.h"
#include "match/core/hudevent.h"
#include "match/core/matchstate.h"
#include "match/core/matchapi.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/teams.h"
#include "match/players/powerup.h"

namespace {

PowerBarDisplay g_bars[2];
float g_lastLevel[2];

// The shooting-range indicator turns on nearer than this to the attacked
// goal line and off only beyond the wider distance, so it does not flicker.
constexpr float kRangeOn = 1680.0f;
constexpr float kRangeOff = 1824.0f;

struct KindRow {
  int kind;
  int32_t mode;
  float blink;
};
// A power-up kind without a row leaves the bar's mode and blink rate as they were.
constexpr KindRow kKinds[] = {{2, 2, 0.0f}, {1, 3, 0.0f}, {4, 1, 0.125f}};

float WatchedZ() {
  if (const MatchPlayer* owner = BALL_getOwner()) return AI_getPlayerPosition(owner)[2];
  if (const MatchPlayer* receiver = BALL_getIntendedReceiver()) return AI_getPlayerPosition(receiver)[2];
  return BALL_getState().position[2];
}

void UpdateSide(int side) {
  PowerBarDisplay& bar = g_bars[side];
  const MatchTeam& team = AI_teams[side];
  float level = POWERUP_getLevel(side);
  const float raw = level;
  // The bar stops at release: a level that no longer grows is not shown.
  if (level > 0.00001f && !(level > g_lastLevel[side])) level = 0.0f;
  // The raw level is stored, not the zeroed one. With a level held at 0.5, storing 0 would make
  // the next 0.5 look like growth and the bar would flicker.
  g_lastLevel[side] = raw;
  bar.hasHuman = team.humanControllers > 0 ? 1 : 0;
  bar.direction = team.attackDir;

  const float magnitude = level < 0.0f ? -level : level;
  bool showRange = false;
  if (magnitude > 0.0001f) {
    bar.value = level;
    bar.fillAlpha = 1.0f;
    const int kind = POWERUP_getKind(side);
    for (const KindRow& row : kKinds) {
      if (row.kind != kind) continue;
      bar.mode = row.mode;
      bar.blinkRate = row.blink;
    }
  } else {
    // About 100 updates take a full bar to nothing.
    bar.fillAlpha -= 0.01f;
    if (bar.fillAlpha < 0.0f) bar.fillAlpha = 0.0f;
    showRange = !(bar.fillAlpha >= 0.0001f);
  }
  if (showRange) {
    const float z = WatchedZ();
    const float absZ = z < 0.0f ? -z : z;
    const float distance = FIELD_pitch.halfLength - absZ;
    const MatchPlayer* owner = BALL_getOwner();
    // A nonzero direction attacks toward negative z, so the watched point must lie in that half.
    const bool attacking = team.humanControllers > 0 && owner != nullptr && owner->team == &team &&
                           AI_state.gameState == GAMESTATE_INPLAY && (z > 0.0f ? 1 : 0) != (bar.direction != 0 ? 1 : 0);
    // At a distance of 1750 the flag keeps whatever value it had.
    bar.rangeFlag = attacking && distance < (bar.rangeFlag ? kRangeOff : kRangeOn) ? 1 : 0;
    bar.mode = bar.rangeFlag ? 1 : 0;
    bar.blinkRate = bar.rangeFlag ? 0.125f : 0.0f;
  }
  if (bar.rangeFlag) {
    bar.rangeFade += 0.015f;
    if (bar.rangeFade > 1.0f) bar.rangeFade = 1.0f;
  } else {
    bar.rangeFade -= 0.015f;
    if (bar.rangeFade < 0.0f) bar.rangeFade = 0.0f;
  }
}

}  // namespace

PowerBarDisplay* POWERBAR_getDisplay(int side) { return &g_bars[side]; }

// Side facts are filled in again at once, so the display is right before the first update.
void POWERBAR_reset() {
  for (int side = 0; side < 2; ++side) {
    g_bars[side] = PowerBarDisplay{};
    g_bars[side].hasHuman = AI_teams[side].humanControllers > 0 ? 1 : 0;
    g_bars[side].direction = AI_teams[side].attackDir;
  }
}

void POWERBAR_update() {
  UpdateSide(0);
  UpdateSide(1);
}
