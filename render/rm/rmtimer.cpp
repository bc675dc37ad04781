/*
 * Gives animations a tick count from the platform timer, or one computed from the virtual clock's
 * microseconds.
 */
#include "render/rm/rmtimer.h"

#include "platform/ticks.h"
#include "shell/loop.h"

namespace {

constexpr int32_t kDefaultRate = 100;
constexpr uint64_t kMicrosPerSecond = 1000000u;

}  // namespace

int32_t RM_timerFrequency() {
  const int32_t rate = TIMER_getfrequency();
  return GameClock::IsVirtual() && rate <= 0 ? kDefaultRate : rate;
}

int32_t RM_timerTicks() {
  if (!GameClock::IsVirtual()) return TIMER_getticks();
  // At a rate of 100, 2,500,000 microseconds give 250 ticks.
  const uint64_t ticks = GameClock::ReadSource() * static_cast<uint64_t>(RM_timerFrequency()) / kMicrosPerSecond;
  return static_cast<int32_t>(static_cast<uint32_t>(ticks));
}
