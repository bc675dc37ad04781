// The HUD event queue and the power-bar displays: what the match asks the
// on-screen presentation to show.
//
// The queue is a fixed array of 70 short-lived events (a marker over a
// player, a pop-up, a pass-target ring, a set-play menu). A poster names the
// player (or none), a type, a lifetime in ticks and four values; every AI
// tick entry counts each live event down once and frees it when its
// lifetime is spent, so most posters re-post every tick with a lifetime of 1
// or 2. The renderer rewinds a read cursor once per frame, walks the live
// events with HUDEVENT_next and may consume some to hide them for the rest
// of the tick. Lifetimes are stored in 16 bits (999999 becomes 16959).
//
// Beside the queue: one PowerBarDisplay per side (filled every tick by
// POWERBAR_update, read by the renderer) and four small display records
// that other modules fill; HUDEVENT_resetAll clears them all.
//
// Match thread only; no allocation.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int HUDEVENT_COUNT = 70;

union HudValue {
  float f;
  int32_t i;
};

struct HudEvent {
  int8_t slot;       // presentation slot 0-21, -1 for none
  uint8_t consumed;  // hidden for the rest of this tick
  int16_t lifetime;  // remaining ticks; 0 marks a free entry
  int16_t initialLifetime;
  int32_t type;
  HudValue value[4];
};

// Stores the event in the first free entry. 0 when the queue is full or the
// player has no presentation slot (the player-slot hook answers -1).
int HUDEVENT_post(MatchPlayer* player, int32_t type, int32_t lifetime, float value1 = 0.0f, float value2 = 0.0f,
                  float value3 = 0.0f, float value4 = 0.0f);
// The same with integer values (script words).
int HUDEVENT_postWords(MatchPlayer* player, int32_t type, int32_t lifetime, int32_t value1, int32_t value2 = 0,
                       int32_t value3 = 0, int32_t value4 = 0);
// Frees the first live event of the player's slot (or of no player) and
// type: 1 when one was removed.
int HUDEVENT_cancel(MatchPlayer* player, int32_t type);
// Counts every live event down and clears its consumed mark.
void HUDEVENT_tick();
void HUDEVENT_rewind();
// The next live, unconsumed event from the cursor on; null at the end (and
// until the next rewind).
HudEvent* HUDEVENT_next();
void HUDEVENT_consume(HudEvent* event);
// Frees every event, rewinds, resets the power bars and clears the display
// records.
void HUDEVENT_resetAll();
// The queue, for the renderer's own scans and for tests.
const HudEvent* HUDEVENT_entries();

// ---- display records other modules fill ------------------------------------
struct HudDisplays {
  int32_t setPlayTaker[16];
  int32_t restartFlags[11];
  int32_t setPlayReceivers[7];
  int32_t setPlayMenu[3];
};
extern HudDisplays HUD_displays;

// ---- power bars ------------------------------------------------------------
struct PowerBarDisplay {
  float fillAlpha;  // opacity of the kick-power fill
  float rangeFade;  // 0..1, the shooting-range indicator's fade
  float value;      // the power level shown
  float blinkRate;
  int32_t mode;  // 0 off, 1-3 by the kind of kick
  int32_t hasHuman;
  int32_t direction;  // the side's attacking-direction flag
  int32_t rangeFlag;  // the shooting-range indicator is on
};

// Side 0 or 1; no bound check (callers pass a team's side).
PowerBarDisplay* POWERBAR_getDisplay(int side);
// Both records zero but for hasHuman and direction, taken from the teams.
void POWERBAR_reset();
// The per-tick update of both sides: the kick power being built, its fade
// after release and the shooting-range indicator with its hysteresis (on
// nearer than 1680 from the attacked goal line, off beyond 1824).
void POWERBAR_update();
