// The frame profiler: how much of each presented frame named parts of the
// program take, measured with the processor's cycle counter.
//
// Code opens a ProfileScope on a ProfileTimer around the part it measures;
// a scope opened inside another pauses the outer one, so each cycle is
// charged to the innermost open scope's timer only. RenderTarget::Present
// calls Profiler::FrameTick, which closes the books of the frame: every
// timer's cycles and share of the frame (40 = the whole frame) go into
// 32-frame histories. Two timers exist from start-up: "PROFILER" (the
// profiler's own per-frame work) and "UNPROFILED", whose scope is opened
// at start and stays open beneath all others.
//
// Cycle counts are the low 32 bits of the time-stamp counter; intervals are
// wrapping differences. Main thread only; nothing is allocated while timing.
#pragma once

#include <cstdint>

namespace VORN {

class ProfileTimer {
 public:
  static constexpr uint32_t kHistory = 32;

  // Cleared histories, idle count 32; pushed onto the timer list (newest
  // first). The name is kept, not copied.
  ProfileTimer(const char* name, uint32_t colour);
  // Unlinked from the list.
  ~ProfileTimer();
  ProfileTimer(const ProfileTimer&) = delete;
  ProfileTimer& operator=(const ProfileTimer&) = delete;

  // The newest timer; each timer's next.
  static ProfileTimer* First();
  ProfileTimer* Next() const { return next_; }

  // Takes the frame's count into the histories (frame cycles F) at the
  // history index.
  void Sample(uint32_t frameCycles, uint32_t index);

  float MeanShare() const { return shareSum / kHistory; }

  const char* name;
  float cycleHistory[kHistory];
  float cycleSum;
  float shareHistory[kHistory];
  float shareSum;
  uint32_t colour;
  uint32_t frameCycles;  // counted in the current frame
  uint32_t largest;      // largest per-frame count seen
  float peakShare;
  uint32_t idle;  // consecutive frames without cycles, up to 32

 private:
  ProfileTimer* next_ = nullptr;
};

class ProfileScope {
 public:
  ProfileScope() = default;
  // Begins at once; ends when it goes.
  explicit ProfileScope(ProfileTimer& timer) : timer_(&timer) { Begin(); }
  ~ProfileScope() {
    if (timer_) End();
  }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

  void SetTimer(ProfileTimer* timer) { timer_ = timer; }
  // Pauses the innermost open scope (unless it is the profiler's own),
  // links under it and starts counting.
  void Begin();
  // Charges the cycles since the start to the timer and resumes the
  // enclosing scope.
  void End();

  bool IsRunning() const { return running_; }
  ProfileTimer* Timer() const { return timer_; }

 private:
  ProfileTimer* timer_ = nullptr;
  ProfileScope* outer_ = nullptr;
  ProfileScope* inner_ = nullptr;
  uint32_t start_ = 0;
  bool running_ = false;
};

namespace Profiler {

// Once per presented frame (RenderTarget::Present): the first frame after
// start is not sampled; every timer's frame count then starts again at 0.
void FrameTick();

// The two start-up timers.
ProfileTimer& ProfilerTimer();
ProfileTimer& UnprofiledTimer();
// The innermost open scope (the start-up scope when no other is open).
ProfileScope* Innermost();
// The history slot the next frame is sampled into.
uint32_t HistoryIndex();

// The cycle counter: the time-stamp counter's low 32 bits unless a test
// sets its own (null: the counter again).
uint32_t Cycles();
using CycleSource = uint32_t (*)();
void SetCycleSource(CycleSource source);
// Tests: the first-frame skip set again and the frame start taken now.
void Restart();

}  // namespace Profiler
}  // namespace VORN
