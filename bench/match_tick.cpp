// The match tick against real time: whole headless matches of the data set's
// first two teams (CPU against CPU, the data set's period lengths), each AI
// tick timed. Reported per run: ticks per second as a multiple of real time
// by the thread's CPU time (a tick is 1/50 s of play; the goal is 1000x on
// one core: on a shared machine wall time counts the waits for a core, CPU
// time does not), the mean and the worst tick by CPU time, the same by wall
// time, and the share of the tick time spent in each profiled part
// (match/core/tickprofile.h): ball flight, Voronoi, CPU choice, save
// planning and the assignment solver. A part the match has not called is
// listed as absent (shares are of wall time, as the parts' clocks are).
// The summary rows are the mean CPU tick over 1/1000 of a real-time tick
// and the worst CPU tick over 2 ms (at most 1 meets each goal).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <time.h>

#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/matchstate.h"
#include "match/core/tickprofile.h"
#include "shell/matchstep.h"
#include "match_teams.h"
#include "summary.h"
#include "tools/matchrun/session/matchsession.h"

namespace {

constexpr double kRealTimeTick = 1.0 / 50.0;  // seconds of play per AI tick
constexpr double kGoalMultiple = 1000.0;
constexpr double kWorstTickGoal = 2e-3;  // seconds of CPU

using benchmatch::Teams;

struct TickTimes {
  int64_t ticks = 0;
  double total = 0;  // wall seconds inside AI_tick
  double worst = 0;
  double cpu = 0;  // the thread's CPU seconds inside AI_tick
  double worstCpu = 0;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One match of the given seed; every AI_tick timed.
void PlayMatch(const Teams& teams, int32_t seed, TickTimes* times) {
  using Clock = std::chrono::steady_clock;
  MATCHSESSION_initMatch(teams.home, teams.away, teams.stadium);
  AICMD_write(AICMD_SEED, &seed, sizeof seed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AI_startMatch();
  const int32_t frameStep = 60 * 0x10000 / AI_getTickRate();
  for (int period = 0; period < PERIOD_COUNT && BE_getExitCode() != BE_EXIT_FINISHED; ++period) {
    AI_startHalf();
    while (!(AI_clock.periodFlags & PERIODF_HALTED)) {
      const double c0 = ThreadCpuSeconds();
      const auto t0 = Clock::now();
      AI_tick(0x10000, frameStep);
      const auto t1 = Clock::now();
      const double c = ThreadCpuSeconds() - c0;
      const double t = std::chrono::duration<double>(t1 - t0).count();
      times->total += t;
      times->worst = std::max(times->worst, t);
      times->cpu += c;
      times->worstCpu = std::max(times->worstCpu, c);
      ++times->ticks;
    }
  }
  AI_exit();
}

void BM_MatchTick(benchmark::State& state) {
  const Teams& teams = benchmatch::SetUpOnce("bench_match_tick");
  if (!teams.ready) {
    state.SkipWithError("no data set (build the data target first)");
    return;
  }
  TickTimes times;
  TICKPROFILE_reset();
  TICKPROFILE_enable(true);
  int32_t seed = 1;
  for (auto _ : state) PlayMatch(teams, seed++, &times);
  TICKPROFILE_enable(false);
  if (times.ticks == 0) return;
  const double ticks = static_cast<double>(times.ticks);
  const double mean = times.total / ticks;
  const double meanCpu = times.cpu / ticks;
  const double multiple = kRealTimeTick / meanCpu;
  state.counters["x_realtime"] = multiple;
  state.counters["mean_tick_us"] = meanCpu * 1e6;
  state.counters["worst_tick_us"] = times.worstCpu * 1e6;
  state.counters["x_realtime_wall"] = kRealTimeTick / mean;
  state.counters["mean_tick_wall_us"] = mean * 1e6;
  state.counters["worst_tick_wall_us"] = times.worst * 1e6;
  state.counters["ticks"] = static_cast<double>(times.ticks);
  const TickProfile& profile = TICKPROFILE_get();
  std::string absent;
  for (int part = 0; part < TICKPART_COUNT; ++part) {
    std::string name = TICKPROFILE_partName(part);
    if (profile.calls[part] == 0) {
      absent += (absent.empty() ? "absent: " : ", ") + name;
      continue;
    }
    std::replace(name.begin(), name.end(), ' ', '_');
    state.counters["share_" + name] = static_cast<double>(profile.nanos[part]) * 1e-9 / times.total;
  }
  state.SetLabel(absent);
  benchsummary::Record("match CPU tick / (real-time tick / 1000)", kGoalMultiple / multiple, 1.0);
  benchsummary::Record("worst match CPU tick / 2 ms", times.worstCpu / kWorstTickGoal, 1.0);
}
BENCHMARK(BM_MatchTick)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
