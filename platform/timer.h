// The platform tick: a timer thread woken once per tick by a chain of
// one-shot events, each scheduling the next against a deadline accumulated
// in 16.16 milliseconds, so the average rate stays exact although every
// one-shot delay is a whole number of milliseconds. On every tick the thread
// advances the tick counters (platform/ticks.h) and runs up to 8 timer
// handlers. A late tick is followed by catch-up ticks 1 ms apart; a lag of
// more than 1000 ms drops the missed ticks.
//
// Also here: the event objects the timer, the window thread and the file
// device threads use, and the optional secondary timer thread.
#pragma once

#include <cstdint>

#include "os/sync.h"

constexpr int TIMER_MAXHANDLERS = 8;

using TimerHandlerFn = void (*)();

// Starts (or restarts) the tick; 0 means 100 Hz. Returns the frequency in
// use, or 0 on failure (after the fatal error, should its hook return).
int32_t TIMER_init(int32_t frequency);
// Stops the event chain and the timer thread. Safe on the timer thread
// itself (a handler that fails fatally ends the program through here).
void TIMER_shutdown();
void TIMER_hold();
int32_t TIMER_release();
// Adds a handler to the first free of the 8 slots; nothing when it is
// already there or no slot is free.
void TIMER_addhandler(TimerHandlerFn fn);
void TIMER_removehandler(TimerHandlerFn fn);

// The tick period in 16.16 milliseconds (65536000 / frequency).
uint32_t TIMER_getperiod();
// For tests on a fake clock: waits until the timer thread has handled every
// wake-up sent to it so far.
void TIMER_settle();

// An automatically resetting event.
struct EventObject {
  uintptr_t user;
  os::Event* handle;
};

bool EVENT_create(EventObject* event);
void EVENT_set(EventObject* event);
// True when it was signalled (consumes the signal); does not wait.
bool EVENT_test(EventObject* event);
void EVENT_wait(EventObject* event);
// True when signalled within ticks x 1000 / tick rate milliseconds (100 Hz
// when no timer runs).
bool EVENT_waitticks(EventObject* event, int32_t ticks);
void EVENT_close(EventObject* event);

// The secondary timer: a second group of 8 handlers run on the same ticks
// by a thread of its own. Nothing in the game starts it.
void wininittimer();
void winaddtimerhandler(TimerHandlerFn fn);
void winremovetimerhandler(TimerHandlerFn fn);
void winclosetimer();
void winsignaltimer();
