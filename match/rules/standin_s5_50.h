// Services of the match clock, the referee's body and the linesmen, and the
// director's answer to a stoppage, that the rules call before those
// modules exist. Each counts its calls in the stand-in log
// (match/core/standin_calls.h).
//
// - RULES_updateClock(ticks): the frame's clock (RULES_standinClock in
//   match/rules/standin_referee.h);
// - RULES_resetClock: the stand-in clock's counters;
// - RULES_decideResult: nothing;
// - REFEREE_tick, REFEREE_moveForRestart, LINESMAN_placeForRestart: nothing;
// - REFEREE_addTime(ticks): adds to the rules' added time and posts event 44;
// - SETPLAY_getZoneCentre: no zone holds the point (false);
// - the director: a stoppage ready (137), a substitution stoppage (5) or
//   substitutions done (7) is answered with REFEREE_addTime(0) on the next
//   tick (DIRECTOR_standinTick), never inside the post.
#pragma once

#include <cstdint>

void RULES_updateClock(int32_t ticks);
void RULES_resetClock();
void RULES_decideResult(int32_t t);
void REFEREE_tick();
void REFEREE_moveForRestart(int kind);
void REFEREE_addTime(int32_t ticks);
void LINESMAN_placeForRestart();
bool SETPLAY_getZoneCentre(const float* point, float* centre);

// Subscribes the director's stand-in to 137, 5 and 7.
void DIRECTOR_standinRegister();
// Answers the stoppage noted on an earlier tick.
void DIRECTOR_standinTick();
