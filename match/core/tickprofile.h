// Where a match tick spends its time: wall time summed per named part of the
// tick, for the tick benchmark (bench/match_tick.cpp) and profiling runs.
//
// A part is marked by a TickPartScope at the top of the function that does
// it; the scope reads the monotonic clock on entry and exit only while
// profiling is switched on (TICKPROFILE_enable), so in a match it costs one
// test of a flag. A part that runs inside another part's scope counts in
// both (the shares are inclusive), and a part re-entered from itself counts
// once. Nothing of this enters the match state: profiling never changes a
// match. Main thread only; nothing allocates.
//
// Parts marked: the ball's flight steps (BALL_simulateFlight), the Voronoi
// set rebuilds, the assignment solver, the CPU action choice
// (CPU_chooseAction) and the goalkeeper's save planning (GOALIE_planSave).
#pragma once

#include <cstdint>

enum TickPart : int {
  TICKPART_BALL_FLIGHT = 0,
  TICKPART_VORONOI,
  TICKPART_CPU_CHOICE,
  TICKPART_SAVE_PLANNING,
  TICKPART_ASSIGNMENT,
  TICKPART_COUNT
};

struct TickProfile {
  int64_t nanos[TICKPART_COUNT];  // wall time inside each part
  int64_t calls[TICKPART_COUNT];  // outermost entries into each part
};

// The part's name as reports print it ("ball flight", "Voronoi", ...).
const char* TICKPROFILE_partName(int part);
// Switches the clock readings on or off; the totals are kept.
void TICKPROFILE_enable(bool on);
// Clears the totals.
void TICKPROFILE_reset();
const TickProfile& TICKPROFILE_get();

namespace tickprofile_detail {
extern bool g_on;
extern int g_depth[TICKPART_COUNT];
int64_t Now();
void Add(int part, int64_t start);
}  // namespace tickprofile_detail

class TickPartScope {
 public:
  explicit TickPartScope(TickPart part) : part_(part) {
    if (!tickprofile_detail::g_on) return;
    entered_ = true;
    if (tickprofile_detail::g_depth[part]++ == 0) start_ = tickprofile_detail::Now();
  }
  ~TickPartScope() {
    if (entered_ && --tickprofile_detail::g_depth[part_] == 0 && start_ != 0) tickprofile_detail::Add(part_, start_);
  }
  TickPartScope(const TickPartScope&) = delete;
  TickPartScope& operator=(const TickPartScope&) = delete;

 private:
  TickPart part_;
  bool entered_ = false;
  int64_t start_ = 0;
};
