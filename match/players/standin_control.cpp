#include "match/players/standin_control.h"

#include "match/core/standin_calls.h"
#include "match/players/controlaction.h"

namespace {

ControlStandin g_control;

// Charges while held; on release fires A with the player and finishes.
bool Hold(const char* name, ControlActionEntry* entry, int value) {
  STANDINCALLS_note(name);
  if (value > 0) return false;
  if (entry->actionA) entry->actionA(entry->player, 0);
  return true;
}

}  // namespace

#define KIVO_STANDIN_ACTION(name) \
  void name(MatchPlayer*, int) { STANDINCALLS_note(#name); }
KIVO_STANDIN_ACTION(ACTION_shoot)
KIVO_STANDIN_ACTION(ACTION_startShot)
KIVO_STANDIN_ACTION(ACTION_chargeShot)
KIVO_STANDIN_ACTION(ACTION_firstTimeShot)
KIVO_STANDIN_ACTION(ACTION_penaltyKick)
KIVO_STANDIN_ACTION(GOALIE_distributeFirst)
KIVO_STANDIN_ACTION(GOALIE_distributeSecond)
KIVO_STANDIN_ACTION(GOALIE_distributeThird)
#undef KIVO_STANDIN_ACTION

void PLAYER_startTackle(MatchPlayer*) { STANDINCALLS_note("PLAYER_startTackle"); }

bool POWERUP_holdStandard(ControlActionEntry* e, int v) { return Hold("POWERUP_holdStandard", e, v); }
bool POWERUP_holdSlow(ControlActionEntry* e, int v) { return Hold("POWERUP_holdSlow", e, v); }
bool POWERUP_holdShot(ControlActionEntry* e, int v) { return Hold("POWERUP_holdShot", e, v); }
bool POWERUP_holdCross(ControlActionEntry* e, int v) { return Hold("POWERUP_holdCross", e, v); }
bool POWERUP_holdFirstTime(ControlActionEntry* e, int v) { return Hold("POWERUP_holdFirstTime", e, v); }
bool POWERUP_holdPenalty(ControlActionEntry* e, int v) { return Hold("POWERUP_holdPenalty", e, v); }

HumanController* GOALIE_getDirector(int side) {
  return side == 0 || side == 1 ? g_control.director[side] : nullptr;
}
void GOALIE_setDirector(int side, HumanController* c) {
  if (side == 0 || side == 1) g_control.director[side] = c;
}
void GOALIE_clearDirectors() { g_control.director[0] = g_control.director[1] = nullptr; }

ControlStandin& CONTROL_standin() { return g_control; }
void CONTROL_standinReset() { g_control = ControlStandin{}; }
