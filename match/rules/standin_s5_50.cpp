/*
 * Events 137, 5 and 7 only raise a flag; the next tick lowers it and adds zero time. Several
 * events before one tick therefore get a single answer.
 */
#include "match/rules/standin_s5_50.h"

#include <initializer_list>

#include "match/core/eventbus.h"
#include "match/core/standin_calls.h"
#include "match/rules/officials.h"

namespace {
bool g_directorAnswerDue = false;

void DirectorNote(int, const void*) { g_directorAnswerDue = true; }
}  // namespace

void DIRECTOR_standinRegister() {
  for (int id : {137, 5, 7}) EVENT_subscribe(id, 0, DirectorNote);
}

void DIRECTOR_standinReset() { g_directorAnswerDue = false; }

void DIRECTOR_standinTick() {
  if (!g_directorAnswerDue) return;
  STANDINCALLS_note("DIRECTOR_answerStoppage");
  // Lowered before the call, so an event posted from inside it is kept for the next tick.
  g_directorAnswerDue = false;
  REFEREE_addTime(0);
}
