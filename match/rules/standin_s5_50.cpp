#include "match/rules/standin_s5_50.h"

#include <initializer_list>

#include "match/core/eventbus.h"
#include "match/core/standin_calls.h"
#include "match/rules/referee.h"
#include "match/rules/standin_referee.h"

namespace {
bool g_directorAnswerDue = false;

void DirectorNote(int, const void*) { g_directorAnswerDue = true; }
}  // namespace

void RULES_updateClock(int32_t ticks) {
  STANDINCALLS_note("RULES_updateClock");
  RULES_standinClock(ticks);
}

void RULES_resetClock() {
  STANDINCALLS_note("RULES_resetClock");
  RULES_standinClockReset();
  g_directorAnswerDue = false;
}

void RULES_decideResult(int32_t) { STANDINCALLS_note("RULES_decideResult"); }
void REFEREE_tick() { STANDINCALLS_note("REFEREE_tick"); }
void REFEREE_moveForRestart(int) { STANDINCALLS_note("REFEREE_moveForRestart"); }
void LINESMAN_placeForRestart() { STANDINCALLS_note("LINESMAN_placeForRestart"); }

bool SETPLAY_getZoneCentre(const float*, float*) {
  STANDINCALLS_note("SETPLAY_getZoneCentre");
  return false;
}

void REFEREE_addTime(int32_t ticks) {
  STANDINCALLS_note("REFEREE_addTime");
  RULES_record.addedTime += ticks;
  EVENT_post(44);
}

void DIRECTOR_standinRegister() {
  for (int id : {137, 5, 7}) EVENT_subscribe(id, 0, DirectorNote);
}

void DIRECTOR_standinTick() {
  if (!g_directorAnswerDue) return;
  STANDINCALLS_note("DIRECTOR_answerStoppage");
  g_directorAnswerDue = false;
  REFEREE_addTime(0);
}
