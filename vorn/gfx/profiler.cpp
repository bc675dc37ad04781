/*
 * Measures how processor cycles divide among named timers from one frame to the next. Opening a
 * scope charges the running one up to that moment and pauses it; closing it restarts the outer
 * one. Both work through g_innermost, the head of the chain of open scopes, so nested scopes need
 * to close innermost first. FrameTick takes the counts into each timer's history and then clears
 * them.
 */
#include "vorn/gfx/profiler.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif

namespace VORN {
namespace {

// Constant-initialised, so the start-up timers below may link themselves
// in whatever order static initialisation runs.
ProfileTimer* g_timers = nullptr;
ProfileScope* g_innermost = nullptr;
Profiler::CycleSource g_source = nullptr;
uint32_t g_frameStart = 0;
uint32_t g_index = 0;
bool g_skipFirst = true;

uint32_t ReadCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return static_cast<uint32_t>(__rdtsc());
#else
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace

// The start-up timers and the scope that stays open beneath all others
// (defined in this order: the scope needs its timer).
ProfileTimer gProfilerTimer("PROFILER", 0xFF00AAAAu);
ProfileTimer gUnprofiledTimer("UNPROFILED", 0xFFFFFF50u);
ProfileScope gUnprofiledScope(gUnprofiledTimer);

ProfileTimer::ProfileTimer(const char* timerName, uint32_t timerColour)
    : name(timerName),
      cycleHistory{},
      cycleSum(0),
      shareHistory{},
      shareSum(0),
      colour(timerColour),
      frameCycles(0),
      largest(0),
      peakShare(0),
      idle(kHistory),
      next_(g_timers) {
  g_timers = this;
}

ProfileTimer::~ProfileTimer() {
  // Walks the links rather than the timers, so unlinking the newest timer needs no separate case.
  for (ProfileTimer** p = &g_timers; *p; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      break;
    }
  }
}

ProfileTimer* ProfileTimer::First() { return g_timers; }

void ProfileTimer::Sample(uint32_t frame, uint32_t index) {
  const uint32_t c = frameCycles;
  float share = 0;
  if (c == 0) {
    if (idle < kHistory) ++idle;
  } else {
    if (c > largest) largest = c;
    idle = 0;
    // The scale makes the whole frame 40: 250 cycles of a 1000-cycle frame give 10. A zero-length
    // frame gives 0 instead of a division by zero.
    share = frame ? static_cast<float>(c) / static_cast<float>(frame) * 40.0f : 0.0f;
    if (share > peakShare) peakShare = share;
  }
  const uint32_t i = index % kHistory;
  // The sum trades the slot's old value for the new one, so it must change before the slot is
  // overwritten.
  cycleSum = cycleSum - cycleHistory[i] + static_cast<float>(c);
  cycleHistory[i] = static_cast<float>(c);
  shareSum = shareSum - shareHistory[i] + share;
  shareHistory[i] = share;
}

void ProfileScope::Begin() {
  inner_ = nullptr;
  running_ = false;
  ProfileScope* current = g_innermost;
  if (!(current && current->timer_ == &gProfilerTimer)) {
    outer_ = current;
    if (current && current != this) {
      current->inner_ = this;
      if (current->running_) {
        current->timer_->frameCycles += Profiler::Cycles() - current->start_;
        current->running_ = false;
      }
    }
  } else {
    outer_ = nullptr;
  }
  if (!running_) {
    g_innermost = this;
    start_ = Profiler::Cycles();
    running_ = true;
  }
}

void ProfileScope::End() {
  if (running_) {
    const uint32_t now = Profiler::Cycles();
    timer_->frameCycles += now - start_;
    running_ = false;
    if (g_innermost == this) g_innermost = outer_;
    if (outer_ && !outer_->running_) {
      g_innermost = outer_;
      // The outer scope restarts at the reading that closed this one, so no cycles fall between
      // the two.
      outer_->start_ = now;
      outer_->running_ = true;
    }
    if (outer_ && outer_->inner_ == this) outer_->inner_ = nullptr;
  } else if (inner_) {
    // Already paused, so its cycles were charged when the inner scope began; only the links are
    // cut.
    if (inner_->outer_ == this) inner_->outer_ = nullptr;
    inner_ = nullptr;
  }
}

namespace Profiler {

void FrameTick() {
  const uint32_t now = Cycles();
  const uint32_t frame = now - g_frameStart;
  g_frameStart = now;
  // Opening this scope charges the running one up to now, so its count is complete before
  // sampling.
  ProfileScope scope(gProfilerTimer);
  if (g_skipFirst) {
    g_skipFirst = false;
  } else {
    for (ProfileTimer* t = g_timers; t; t = t->Next()) t->Sample(frame, g_index);
    g_index = (g_index + 1) % ProfileTimer::kHistory;
  }
  for (ProfileTimer* t = g_timers; t; t = t->Next()) t->frameCycles = 0;
  // Closed after the reset, so the cost of this tick counts in the next frame. Clearing the timer
  // keeps the destructor from ending it twice.
  scope.End();
  scope.SetTimer(nullptr);
}

ProfileTimer& ProfilerTimer() { return gProfilerTimer; }
ProfileTimer& UnprofiledTimer() { return gUnprofiledTimer; }
ProfileScope* Innermost() { return g_innermost; }
uint32_t HistoryIndex() { return g_index; }

uint32_t Cycles() { return g_source ? g_source() : ReadCounter(); }

void SetCycleSource(CycleSource source) { g_source = source; }

void Restart() {
  g_skipFirst = true;
  g_frameStart = Cycles();
}

}  // namespace Profiler
}  // namespace VORN
