// looprun: the match loop in real time on the monotonic clock, with the
// match frame (over its stand-ins) behind it.
//
//   looprun [--seconds N] [--stop-at S] [--stop-for T] [--check]
//
// The loop runs in a child process for N seconds (default 10). With
// --stop-for, the parent stops the child S seconds after the start
// (SIGSTOP) and lets it go on T seconds later (SIGCONT). The child prints the
// ticks, sub-steps, AI ticks and renders of every second and what followed
// the stop. With --check the exit code tells whether the figures hold:
// sub-steps twice the ticks, a plausible tick rate, and no burst of ticks
// after the stop (the loop drops a stall of a second or more).
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "match/core/matchoptions.h"
#include "match/core/matchapi.h"
#include "os/clock.h"
#include "platform/settings.h"
#include "shell/loop.h"
#include "shell/matchstep.h"
#include "tools/usage.h"

namespace {

struct Options {
  double seconds = 10.0;
  double stopAt = 0.0;
  double stopFor = 0.0;
  bool check = false;
};

double Now() { return static_cast<double>(os::MonotonicNanos()) / 1e9; }

void SleepSeconds(double s) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(s);
  ts.tv_nsec = static_cast<long>((s - static_cast<double>(ts.tv_sec)) * 1e9);
  while (nanosleep(&ts, &ts) != 0) {
  }
}

struct Second {
  int64_t ticks = 0, subSteps = 0, ai = 0, renders = 0;
};

// The match's offline rates: 30 ticks of 2 sub-steps a second, catch-up cap
// 6, at most 10 sub-steps and 2 renders an iteration, no new ticks while one
// is pending.
constexpr LoopRateBlock kOffline = {30, 2, 6, 10, 2, {0, 0, 1, 0}};
constexpr LoopRateBlock kOnline = {30, 2, 6, 10, 2, {1, 0, 0, 0}};

class RunLoop : public LoopState {
 public:
  explicit RunLoop(double seconds) : LoopState(kOffline, kOnline), seconds_(seconds) {}

  bool IsDone() override { return Now() - start_ >= seconds_; }
  void Enter() override {
    start_ = Now();
    lastIteration_ = start_;
  }
  bool SkipIteration() override {
    const double now = Now();
    if (now - lastIteration_ >= 0.5 && stallAt_ < 0.0) {
      stallAt_ = lastIteration_ - start_;
      stallLength_ = now - lastIteration_;
      ticksAtStall_ = LOOPSTAT_total(LOOPSTAT_OUTPUT);
      stallIteration_ = true;
    }
    lastIteration_ = now;
    ticksAtIteration_ = LOOPSTAT_total(LOOPSTAT_OUTPUT);
    return false;
  }
  bool EndIteration() override {
    const int64_t ticks = LOOPSTAT_total(LOOPSTAT_OUTPUT);
    if (stallIteration_) {
      ticksInStallIteration_ = ticks - ticksAtIteration_;
      stallIteration_ = false;
    }
    if (stallAt_ >= 0.0) {
      const double sinceResume = Now() - start_ - (stallAt_ + stallLength_);
      if (sinceResume <= 1.0) ticksInSecondAfter_ = ticks - ticksAtStall_;
      const int64_t inIteration = ticks - ticksAtIteration_;
      if (inIteration > mostAfterStall_) mostAfterStall_ = inIteration;
    }
    Sample();
    return false;
  }
  void PreSimulate() override { BE_perTickChecks(); }
  void Simulate() override { BE_simulate(); }
  void Render() override {
    // A frame's drawing takes a little time.
    SleepSeconds(0.001);
  }

  void Sample() {
    const size_t second = static_cast<size_t>(Now() - start_);
    while (seconds.size() <= second) seconds.push_back(Second{});
    Second& s = seconds[second];
    s.ticks += LOOPSTAT_total(LOOPSTAT_OUTPUT) - last_.ticks;
    s.subSteps += LOOPSTAT_total(LOOPSTAT_SIM) - last_.subSteps;
    s.ai += LOOPSTAT_total(LOOPSTAT_AI) - last_.ai;
    s.renders += LOOPSTAT_total(LOOPSTAT_RENDER) - last_.renders;
    last_ = {LOOPSTAT_total(LOOPSTAT_OUTPUT), LOOPSTAT_total(LOOPSTAT_SIM), LOOPSTAT_total(LOOPSTAT_AI),
             LOOPSTAT_total(LOOPSTAT_RENDER)};
  }

  std::vector<Second> seconds;
  double stallAt_ = -1.0, stallLength_ = 0.0;
  int64_t ticksInStallIteration_ = 0, ticksInSecondAfter_ = 0, mostAfterStall_ = 0;
  double start_ = 0.0;

 private:
  double seconds_;
  double lastIteration_ = 0.0;
  bool stallIteration_ = false;
  int64_t ticksAtStall_ = 0, ticksAtIteration_ = 0;
  Second last_;
};

int RunChild(const Options& o) {
  SettingsStore* settings = SettingsStore::Instance();
  settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  settings->SetInt("OPTIONS/GAME_SPEED", 1);  // the base tick rate
  MATCH_bindOptions();
  AICMD_allocFrameData();
  AICMD_reset();
  // The frame over empty records: the loop's timing is what is measured.
  AI_setHooks(nullptr, nullptr, nullptr);
  AI_controlReset();
  BE_resetReplayPlayback(BE_REPLAYBUFFERBYTES);
  BE_setUpMatchInput();
  BE_startMatch(false);
  BE_startPeriod();

  RunLoop loop(o.seconds);
  loop.Run();
  const double ran = Now() - loop.start_;

  int64_t ticks = 0, subSteps = 0, ai = 0, renders = 0;
  for (size_t i = 0; i < loop.seconds.size(); ++i) {
    const Second& s = loop.seconds[i];
    ticks += s.ticks;
    subSteps += s.subSteps;
    ai += s.ai;
    renders += s.renders;
    if (static_cast<double>(i) + 1.0 > ran + 0.5) continue;  // the last moment's sliver: in the totals only
    std::printf("second %2zu: ticks %3lld  sub-steps %3lld  AI ticks %3lld  renders %4lld\n", i + 1,
                static_cast<long long>(s.ticks), static_cast<long long>(s.subSteps),
                static_cast<long long>(s.ai), static_cast<long long>(s.renders));
  }
  const double running = ran - (loop.stallAt_ >= 0.0 ? loop.stallLength_ : 0.0);
  std::printf(
      "total: %.2f s run, %.2f s stopped; per running second: ticks %.2f  sub-steps %.2f  AI ticks %.2f"
      "  renders %.1f\n",
      ran, ran - running, static_cast<double>(ticks) / running, static_cast<double>(subSteps) / running,
      static_cast<double>(ai) / running, static_cast<double>(renders) / running);
  std::printf("match frame: %d tick entries, %d tick bodies, match tick %d\n", AI_control().ticksCalled,
              AI_control().ticksRun, static_cast<int>(AI_clock.matchTick));
  if (loop.stallAt_ >= 0.0)
    std::printf(
        "stop: %.3f s from %.3f s; ticks in the iteration after: %lld; in the second after: %lld; "
        "most in one iteration after: %lld\n",
        loop.stallLength_, loop.stallAt_, static_cast<long long>(loop.ticksInStallIteration_),
        static_cast<long long>(loop.ticksInSecondAfter_), static_cast<long long>(loop.mostAfterStall_));
  std::fflush(stdout);
  if (!o.check) return 0;

  bool ok = true;
  auto fail = [&](const char* what) {
    std::printf("FAIL: %s\n", what);
    ok = false;
  };
  if (subSteps != 2 * ticks) fail("sub-steps are not twice the ticks");
  if (AI_control().ticksRun != ai) fail("the frame ran other ticks than the stepper counted");
  const double rate = static_cast<double>(ticks) / running;
  if (rate < 15.0 || rate > 33.0) fail("tick rate far from 30 a second");
  if (o.stopFor > 0.0) {
    if (loop.stallAt_ < 0.0 || loop.stallLength_ < o.stopFor * 0.9) fail("the stop was not seen");
    if (loop.ticksInStallIteration_ > 1) fail("a burst of ticks right after the stop");
    if (loop.ticksInSecondAfter_ > 36) fail("too many ticks in the second after the stop");
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}

bool ParseNumber(const char* text, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!text[0] || *end || !(v >= 0.0) || v > 3600.0) return false;
  *out = v;
  return true;
}

}  // namespace

constexpr const char* kUsage = "usage: looprun [--seconds N] [--stop-at S] [--stop-for T] [--check]\n";

int main(int argc, char** argv) {
  if (kvtool::AnswerHelp(argc, argv, kUsage)) return 0;
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    double* target = nullptr;
    if (!std::strcmp(a, "--check")) {
      o.check = true;
      continue;
    }
    if (!std::strcmp(a, "--seconds")) target = &o.seconds;
    if (!std::strcmp(a, "--stop-at")) target = &o.stopAt;
    if (!std::strcmp(a, "--stop-for")) target = &o.stopFor;
    if (!target || i + 1 >= argc || !ParseNumber(argv[++i], target)) {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) _exit(RunChild(o));
  if (o.stopFor > 0.0) {
    SleepSeconds(o.stopAt);
    kill(child, SIGSTOP);
    SleepSeconds(o.stopFor);
    kill(child, SIGCONT);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 1;
}
