// Power-up: how long a human holds a powered button becomes a power level
// between 0 and 1.
//
// Each side keeps one PowerUpRecord (by team index). A hold handler of the
// action list (match/players/controlaction.h) runs every tick from the
// press with the button's value (nonzero while held): it counts the ticks,
// turns them into a level on a curve, stores the level in the side's record
// (the power bar shows it), may lock the player's heading while he charges,
// and fires the entry's action A on release or once the level reaches 1.
//
// Curves, as speed x elapsed ticks x 75/32768 held to 0..1:
// - standard: speed trunc("OPTIONS/POWERUPSPEED" x 36 / 100) + 12, for a
//   shot (action code 3) the shooter's speed from SHOT_getSpeedFor;
// - slow: trunc("OPTIONS/POWERUPSPEED" x 6 / 100) + 10, shots as above.
// "POWERUPHEADINGLOCK": 0 no lock, 2 a lock that creeps 0.003 turn a tick
// toward the stick, any other value a fixed lock. "FLAT_POWERUP" 0 gives
// first-time actions the delayed curve (nothing before 8 ticks). The
// penalty handler reads "PK_POWERUP_RATE", "PK_WIDTH_SCALAR" and
// "PK_HEIGHT_SCALAR". Keys are read at each call (0 when missing).
//
// Main thread, inside the tick; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct ControlActionEntry;
struct StateHasher;

// Kinds of the action being charged.
constexpr int POWERUP_KIND_LOB = 1;   // lob or cross
constexpr int POWERUP_KIND_PASS = 2;  // pass or through pass
constexpr int POWERUP_KIND_SHOT = 4;

struct PowerUpRecord {
  uint8_t complete;  // 1 once a level is set for the current action
  MatchPlayer* kicker;  // of the last release
  int32_t startTick;    // match tick of that release
  float level;
  float levelAtRelease;
  float displayLevel;
  uint8_t consumed;      // the power bar has taken the display level
  uint8_t clearPending;  // clear the display level after the next take
  int32_t kind;          // POWERUP_KIND_*
};

extern const char* const POWERUP_KEYS[];
extern const int POWERUP_KEY_COUNT;

// ---- the two records ---------------------------------------------------------
// Both sides: everything cleared, consumed 1; the kind stays.
void POWERUP_resetAll();
// Both records as at a match's start, their kind cleared too.
void POWERUP_startMatch();
// keep: only complete = 1. Otherwise complete and level 0, and the display
// level cleared at once when the bar has taken it, else on its next take.
void POWERUP_reset(int side, bool keep);
void POWERUP_setKind(int side, int kind);
int POWERUP_getKind(int side);  // 0 outside sides 0 and 1
// complete 1, level and display level = level, consumed 0.
void POWERUP_setLevel(int side, float level);
float POWERUP_getLevel(int side);  // 0 outside sides 0 and 1
// The display level, taken once a tick by the power bar.
float POWERUP_takeLevel(int side);
// Unless a throw-in is being taken: kicker, start tick and level at release.
void POWERUP_noteRelease(MatchPlayer* player);
const PowerUpRecord& POWERUP_get(int side);
void POWERUP_hashState(StateHasher& h);

// ---- curves ------------------------------------------------------------------
// level = speed x elapsed x 75/32768 (0..1); rate = trunc(accumulator /
// elapsed) / 255 (0..1), 0.5 at elapsed 0.
void POWERUP_standardLevel(const MatchPlayer* player, int32_t accumulator, int32_t elapsed, int code, float* level,
                           float* rate);
void POWERUP_slowLevel(const MatchPlayer* player, int32_t accumulator, int32_t elapsed, int code, float* level,
                       float* rate);

// ---- charging (true: finished) -------------------------------------------------
using PowerUpCurveFn = void (*)(const MatchPlayer*, int32_t, int32_t, int, float*, float*);
bool POWERUP_charge(ControlActionEntry* entry, int held, PowerUpCurveFn curve);
bool POWERUP_chargeDelayed(ControlActionEntry* entry, int value, int delay);
bool POWERUP_chargePenalty(ControlActionEntry* entry, int held);

// ---- hold handlers ---------------------------------------------------------------
bool POWERUP_holdStandard(ControlActionEntry* entry, int value);
bool POWERUP_holdSlow(ControlActionEntry* entry, int value);
// First tick: action B; then the standard charge, action C every tick it
// goes on.
bool POWERUP_holdShot(ControlActionEntry* entry, int value);
// A tap and a second press within 10 ticks fires action B instead.
bool POWERUP_holdCross(ControlActionEntry* entry, int value);
bool POWERUP_holdFirstTime(ControlActionEntry* entry, int value);
bool POWERUP_holdPenalty(ControlActionEntry* entry, int value);

// The aim the penalty handler last fired for the side (x across the goal
// from its centre, y up), read by ACTION_penaltyKick.
void POWERUP_getPenaltyAim(int side, float* x, float* y);
