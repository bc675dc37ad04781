// Ticks, deadlines and sync tasks.
//
// The timer thread advances two counters at its rate (100 Hz unless started
// otherwise): the tick count, which TIMER_resetticks and TIMER_init set back
// to 0, and the sync tick count, which is never reset and schedules the sync
// tasks. Sync tasks are up to 16 callbacks run on the thread that calls
// SYNCTASK_run or one of the waits (the main thread); each has its own
// period in ticks. Waits run the due sync tasks while they wait.
#pragma once

#include <cstdint>

constexpr int SYNCTASK_MAX = 16;

// A sync task: (argument, ticks late) -> result.
using SyncTaskFn = int (*)(int arg, int late);

int32_t TIMER_getticks();
// Ticks since the previous call (the first counts from 0 or the last reset).
int32_t TIMER_getdelta();
void TIMER_resetticks();
int32_t TIMER_setdeadline(int32_t ticks);
bool TIMER_deadlinepassed();
// Runs the sync tasks and yields until the deadline has passed; returns how
// many ticks past the deadline it ended.
int32_t TIMER_waitdeadline();
// The same for n ticks after the call (the global deadline is left alone).
int32_t TIMER_wait(int32_t ticks);
// The tick rate in Hz; 0 while no timer runs.
int32_t TIMER_getfrequency();
int32_t SYNCTASK_getticks();

void SYNCTASK_init();
// Period -1: at every SYNCTASK_run; 0: at most once per tick. Adding a
// callback again replaces its entry. A full table is fatal.
void SYNCTASK_add(SyncTaskFn fn, int32_t period, int32_t delay);
void SYNCTASK_remove(SyncTaskFn fn);
// Runs the due tasks; returns the bitwise OR of their results.
int SYNCTASK_run(int arg);
int SYNCTASK_runfor(int32_t ticks);

// For the timer thread only.
void TICKS_advance();
void TICKS_resetcount();
void TICKS_setfrequency(int32_t hz);
// For tests: sets both counters (say, just below the wrap).
void TICKS_setcounts(int32_t ticks, int32_t syncTicks);
