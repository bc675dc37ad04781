/*
 * Holds presents to a 60 Hz rhythm on the steady clock. PresentDue picks the release time;
 * SGR_pacePresent sleeps until it, while SGR_presentSlackNanos reports the wait left without
 * sleeping. Both depend on g_lastPresent, which is -1 until a paced present has been made.
 */
#include "render/sgr/pacing.h"

#include <chrono>
#include <thread>

#include "render/sgr/state.h"

namespace {

constexpr int64_t kPeriod = 1000000000 / SGR_PACEDHZ;

bool g_pace = false;
int64_t g_lastPresent = -1;

int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// When a paced present made at `now` is let through.
int64_t PresentDue(int64_t now, bool vsync) {
  // Next multiple of the period strictly after now: with 16666666 ns, now = 40000000 gives 3 *
  // 16666666 = 49999998.
  if (vsync) return (now / kPeriod + 1) * kPeriod;
  if (g_lastPresent >= 0) return g_lastPresent + kPeriod;
  return now;
}

}  // namespace

void SGR_setPresentPacing(int on) {
  g_pace = on != 0;
  g_lastPresent = -1;
}

int64_t SGR_presentSlackNanos() {
  if (!g_pace) return -1;
  const int64_t now = NowNanos();
  const int64_t due = PresentDue(now, SGR_state().vsync != 0);
  if (due == now) return kPeriod;
  return due > now ? due - now : 0;
}

void SGR_pacePresent() {
  SGRState& s = SGR_state();
  ++s.framesPresented;
  if (s.vsync) ++s.vsyncPresents;
  if (!g_pace) return;
  const int64_t now = NowNanos();
  const int64_t due = PresentDue(now, s.vsync != 0);
  if (due > now) std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
  // Read again after the sleep, so the next period counts from the actual release.
  g_lastPresent = NowNanos();
}
