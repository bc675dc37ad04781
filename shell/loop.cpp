/*
 * Turns elapsed time into fixed-rate simulation ticks and a bounded number of renders. In each
 * pass of LoopState::Run that is not skipped, the GameClock advances, the loop's RateTimer turns
 * due periods into pending ticks, StepTick spends them, and RenderFrame moves GameTime on from the
 * clock before drawing. The clock, the game time, the timer list, the virtual source and the
 * statistics are file-level state shared by all of these. The virtual source must be chosen before
 * the clock is created, because creating it takes a first reading. Timer due times lie on the
 * clock's own scale, so a clock reset or wrap has to adjust every listed timer.
 */
#include "shell/loop.h"

#include <cstring>
#include <limits>

#include "match/core/matchapi.h"
#include "net/online.h"
#include "os/clock.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "render/sgr/debug.h"
#include "shell/loop_input.h"
#include "shell/matchstep.h"

namespace {

LoopState* g_currentLoop = nullptr;
GameClock* g_clock = nullptr;
GameTime* g_gameTime = nullptr;
RateTimer* g_timers = nullptr;  // newest first

uint64_t MonotonicMicros() { return os::MonotonicNanos() / 1000; }
GameClock::SourceFn g_source = nullptr;
bool g_virtual = false;
uint64_t g_virtualSteps = 0;  // frames at the virtual rate since it was set
uint64_t g_virtualRate = 60;  // frames a second
uint64_t g_virtualBase = 0;   // microseconds counted at earlier rates
uint64_t g_virtualExtra = 0;  // microseconds added by AdvanceVirtual
// Multiplying the whole step count before dividing keeps rounding from piling up: at 60 a second
// one step reads 16666, but three read exactly 50000.
uint64_t VirtualMicros() { return g_virtualBase + g_virtualSteps * 1000000u / g_virtualRate + g_virtualExtra; }
// "LOOP_VIRTUAL_FPS" (ours): the virtual clock's frames a second, 60 when
// missing or outside 10..1000.
void SetVirtualRate() {
  const int fps = Settings_GetInt("LOOP_VIRTUAL_FPS");
  const uint64_t rate = fps >= 10 && fps <= 1000 ? static_cast<uint64_t>(fps) : 60u;
  if (rate == g_virtualRate) return;
  // Time counted at the old rate is banked before the switch, so the reading does not jump. After
  // 120 steps at 60 the base gains 2000000, and later steps count from there at the new rate.
  g_virtualBase += g_virtualSteps * 1000000u / g_virtualRate;
  g_virtualSteps = 0;
  g_virtualRate = rate;
}

// Timers and GameTime read 0 while no clock exists, so they can be used without a null check.
float ClockElapsed() { return g_clock ? g_clock->Elapsed() : 0.0f; }

// ---- statistics ----
constexpr const char* kStatNames[LOOPSTAT_ROWS] = {"RENDER     ", "INPUT RATE ", "OUTPUT RATE",
                                                   "SIM RATE   ", "AI RATE    ", "CHOREO     "};
int32_t g_stats[LOOPSTAT_ROWS][LOOPSTAT_HISTORY];
int64_t g_statTotals[LOOPSTAT_ROWS];
uint64_t g_intervals[LOOPSTAT_HISTORY];  // clock units between displays, newest first
uint64_t g_lastDisplay = 0;
bool g_displayStarted = false;

// The loop's own timer: a credited period counts only when an input sample
// was taken for it.
class LoopTimer : public RateTimer {
 public:
  using RateTimer::RateTimer;
  bool OnTick() override {
    // Credit has already moved the due time on when this runs, so a refused period is used up and
    // not retried later.
    if (LOOP_isFocusLost() || ONLINE_linkHealth()) return false;
    LOOPSTAT_count(LOOPSTAT_INPUT);
    return LOOP_getInput()->SampleTick();
  }
};

}  // namespace

// ---- loop statistics -------------------------------------------------------

void LOOPSTAT_count(int row) {
  if (row < 0 || row >= LOOPSTAT_ROWS) return;
  // Cells count without bound while no display empties them; wrap, never trap.
  g_stats[row][0] = static_cast<int32_t>(static_cast<uint32_t>(g_stats[row][0]) + 1u);
  ++g_statTotals[row];
}

int LOOPSTAT_get(int row, int cell) {
  if (row < 0 || row >= LOOPSTAT_ROWS || cell < 0 || cell >= LOOPSTAT_HISTORY) return 0;
  return g_stats[row][cell];
}

int64_t LOOPSTAT_total(int row) { return row >= 0 && row < LOOPSTAT_ROWS ? g_statTotals[row] : 0; }

void LOOPSTAT_reset() {
  std::memset(g_stats, 0, sizeof g_stats);
  std::memset(g_statTotals, 0, sizeof g_statTotals);
  std::memset(g_intervals, 0, sizeof g_intervals);
  g_lastDisplay = 0;
  g_displayStarted = false;
}

void LOOPSTAT_display() {
  if (Settings_GetInt("DEBUG_MAINLOOP") != 1) return;
  const uint64_t now = GameClock::ReadSource();
  // The first call only records a starting point: the difference below is then 0 and it returns.
  // Printing begins with a later call, once the source has moved.
  if (!g_displayStarted) {
    g_displayStarted = true;
    g_lastDisplay = now;
  }
  if (now - g_lastDisplay < 1) return;
  std::memmove(g_intervals + 1, g_intervals, sizeof g_intervals - sizeof g_intervals[0]);
  g_intervals[0] = now - g_lastDisplay;
  g_lastDisplay = now;

  uint64_t windowUnits = 0;
  for (uint64_t v : g_intervals) windowUnits += v;
  const double windowSeconds =
      static_cast<double>(windowUnits) / static_cast<double>(GameClock::SourceFrequency());
  const double lastSeconds =
      static_cast<double>(g_intervals[0]) / static_cast<double>(GameClock::SourceFrequency());

  float y = 20.0f;
  constexpr float kX = 20.0f, kLine = 12.0f;
  for (int row = 0; row < LOOPSTAT_ROWS; ++row) {
    const int32_t* cells = g_stats[row];
    int64_t total = 0;
    int32_t lo = cells[0], hi = cells[0];
    bool zero = false, positive = false;
    for (int i = 0; i < LOOPSTAT_HISTORY; ++i) {
      total += cells[i];
      if (cells[i] < lo) lo = cells[i];
      if (cells[i] > hi) hi = cells[i];
      if (cells[i] == 0) zero = true;
      if (cells[i] > 0) positive = true;
    }
    // The average always divides by all 30 cells, while the rate divides by the time really
    // covered. Five displays 20000 units apart with 2 counts each give a total of 10: average
    // 0.33, rate 100 a second.
    const double average = static_cast<double>(total) / LOOPSTAT_HISTORY;
    const double rate = windowSeconds > 0.0 ? static_cast<double>(total) / windowSeconds : 0.0;
    const int shownTotal = static_cast<int>(total > 999 ? 999 : total);
    if (positive)
      SGR_printf(kX, y, "%s %6.2f  ave%6.2f (%3d ) min%6.2f  max%6.2f", kStatNames[row], rate, average,
                 shownTotal, static_cast<double>(lo), static_cast<double>(hi));
    else
      SGR_printf(kX, y, "%s    .    ave%6.2f (%3d ) min   .    max   ", kStatNames[row], average, shownTotal);
    y += kLine;
    char bar[11];
    // The bar holds ten stars and the final zero byte, so the count is clamped to 0..10. The lower
    // bound matters because a wrapped cell can be negative.
    const int stars = cells[0] < 0 ? 0 : (cells[0] > 10 ? 10 : cells[0]);
    std::memset(bar, '*', static_cast<size_t>(stars));
    bar[stars] = '\0';
    const double single = lastSeconds > 0.0 ? cells[0] / lastSeconds : 0.0;
    SGR_printf(kX, y, "%s : %d (min %2d) (max %2d) (single %4.2f): %s", kStatNames[row], cells[0], lo, hi,
               single, bar);
    y += kLine;
    // The row of plus signs marks a statistic that had at least one empty cell in the history.
    if (zero) {
      SGR_printf(kX, y, "++++++");
      y += kLine;
    }
  }
  // Ages every row by one cell and drops the oldest, leaving cell 0 empty for the counts up to the
  // next display.
  for (auto& row : g_stats) {
    std::memmove(row + 1, row, sizeof row - sizeof row[0]);
    row[0] = 0;
  }
}

// ---- game clock ------------------------------------------------------------

GameClock* GameClock::Instance() { return g_clock; }

GameClock* GameClock::Create() {
  if (!g_clock) {
    g_clock = new GameClock;
    g_clock->Reset();
  }
  return g_clock;
}

void GameClock::Destroy() {
  delete g_clock;
  g_clock = nullptr;
}

GameClock::SourceFn GameClock::SetSource(SourceFn fn) {
  SourceFn old = g_source;
  g_source = fn;
  return old;
}

uint64_t GameClock::ReadSource() {
  // An installed source wins even while the virtual clock is switched on.
  if (g_source) return g_source();
  return g_virtual ? VirtualMicros() : MonotonicMicros();
}

bool GameClock::IsVirtual() { return g_virtual; }
void GameClock::SetVirtual(bool on) { g_virtual = on; }
void GameClock::StepVirtual() { ++g_virtualSteps; }
void GameClock::AdvanceVirtual(uint64_t micros) { g_virtualExtra += micros; }

bool LOOP_isVirtualClock() { return Settings_GetInt("LOOP_VIRTUAL_CLOCK") != 0; }

uint64_t GameClock::SourceFrequency() { return 1000000; }

void GameClock::Reset() {
  lastReading_ = ReadSource();
  elapsed_ = 0.0f;
  // With the divisor at 6000 this is 1000000 / 6000 = 166 units, the step that Update must exceed
  // before it advances.
  minUnitsPerUpdate_ = SourceFrequency() / static_cast<uint64_t>(updateDivisor_);
  for (RateTimer* t = g_timers; t; t = t->Next()) t->SetNextDue(0.0f);
}

void GameClock::Update() {
  const uint64_t now = ReadSource();
  const uint64_t d = now - lastReading_;
  // Returning without storing the reading lets tiny steps add up until they pass the minimum, so
  // their time is not lost.
  if (d <= minUnitsPerUpdate_) return;
  if (!paused_) {
    const float s = static_cast<float>(static_cast<double>(d) / static_cast<double>(SourceFrequency()));
    if (s < 1.0f) {
      elapsed_ += s;
      if (elapsed_ > wrapPeriod_) {
        elapsed_ -= wrapPeriod_;
        // Due times move back with the clock, so waiting times are kept: elapsed 15.01 with a
        // timer due at 15.02 becomes 0.01 and 0.02. Otherwise that timer would wait almost a whole
        // wrap more. One subtraction is enough because an accepted step is below one second.
        for (RateTimer* t = g_timers; t; t = t->Next()) t->SetNextDue(t->NextDue() - wrapPeriod_);
      }
    }
  }
  // The reading moves on even when the step was paused or too long, so that time is not added by a
  // later update.
  lastReading_ = now;
}

void GameClock::Pause() { paused_ = true; }
void GameClock::Skip() { lastReading_ = ReadSource(); }
void GameClock::Resume() { paused_ = false; }

// ---- game time -------------------------------------------------------------

GameTime* GameTime::Instance() { return g_gameTime; }

GameTime* GameTime::Create() {
  if (!g_gameTime) g_gameTime = new GameTime;
  return g_gameTime;
}

void GameTime::Destroy() {
  delete g_gameTime;
  g_gameTime = nullptr;
}

void GameTime::Reset() {
  gameTime_ = 0.0f;
  // Starting from the clock's present value keeps earlier clock time out of the next delta.
  clockValue_ = ClockElapsed();
  delta_ = 0.0f;
  sixtieths_ = 0;
}

void GameTime::Update() {
  const float now = ClockElapsed();
  float delta = now - clockValue_;
  clockValue_ = now;
  const float previous = gameTime_;
  if (!(delta > 0.0f)) {
    delta = 0.0f;  // the clock wrapped or stood still
  } else if (BE_isReplayPlaybackRunning() || BE_getPlayMode() == PLAYMODE_SAVED_HIGHLIGHTS ||
             BE_getPlayMode() == PLAYMODE_REPLAY) {
    // The scale is in 65536ths: 32768 is half speed, so a delta of 0.02 adds 0.01. Replay mode
    // without running playback uses normal speed.
    int32_t scale = BE_getGameTimeScale();
    if (BE_getPlayMode() == PLAYMODE_REPLAY && !BE_isReplayPlaybackRunning()) scale = 65536;
    gameTime_ += delta * static_cast<float>(scale) / 65536.0f;
  } else if (BE_isMatchPaused() || (AI_state.flags & MATCHF_SUSPENDED)) {
    delta = 0.0f;
  } else {
    gameTime_ += delta;
  }
  // In the replay and highlight branch this is the unscaled clock step, although the game time
  // advanced by the scaled one.
  delta_ = delta;
  // Counts the sixtieth-second marks passed, not the rounded delta: going from 0.99 to 1.03
  // seconds takes the whole sixtieths from 59 to 61, which gives 2.
  sixtieths_ = static_cast<int32_t>(gameTime_ * 60.0f) - static_cast<int32_t>(previous * 60.0f);
}

// ---- rate timer ------------------------------------------------------------

RateTimer::RateTimer(int rate, int cap, bool restart) : cap_(cap), restart_(restart) {
  SetRate(rate);
  next_ = g_timers;
  g_timers = this;
}

RateTimer::~RateTimer() {
  // Walking the links rather than the timers removes the head and a middle entry the same way. A
  // deleted timer must leave the list because the clock's Reset and Update write to every entry.
  for (RateTimer** link = &g_timers; *link; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

RateTimer* RateTimer::First() { return g_timers; }

void RateTimer::SetRate(int rate) {
  rate_ = rate;
  // A rate of 0 or less never falls due.
  period_ = rate > 0 ? 1.0f / static_cast<float>(rate) : std::numeric_limits<float>::infinity();
}

bool RateTimer::IsDue() const { return nextDue_ <= ClockElapsed(); }

int RateTimer::Credit() {
  int count = 0;
  int i = 0;
  const float elapsed = ClockElapsed();
  while (nextDue_ <= elapsed && i < cap_) {
    nextDue_ += period_;
    // The cap limits periods used, not ticks counted, so periods refused by OnTick also use it up.
    ++i;
    if (OnTick()) ++count;
  }
  // Below the cap the part period is kept. At 60 a second, with the timer due at 0 and 0.040
  // elapsed, three periods are used and the next is due at 0.050. With a cap of 2 the loop stops
  // early, and the next is due at about 0.057, which discards the backlog.
  if (restart_ || i == cap_) nextDue_ = elapsed + period_;
  return count;
}

void RateTimer::RestartFromNow() { nextDue_ = ClockElapsed(); }

// ---- loop state ------------------------------------------------------------

LoopState::LoopState(const LoopRateBlock& offline, const LoopRateBlock& online)
    : offline_(offline), online_(online) {
  g_currentLoop = this;
  // Must come before GameClock::Create, whose Reset reads the source; a later switch would leave a
  // first reading from the other time scale.
  GameClock::SetVirtual(LOOP_isVirtualClock());
  if (GameClock::IsVirtual()) SetVirtualRate();
  GameClock::Create();
  GameTime::Create();
  const LoopRateBlock& block = ActiveBlock();
  timer_ = new LoopTimer(block.tickRate, block.catchUpCap, false);
  lastRenderReading_ = GameClock::ReadSource();
}

LoopState::~LoopState() {
  delete timer_;
  GameTime::Destroy();
  GameClock::Destroy();
  // A loop created later may have taken over as the current one, and then its entry is left alone.
  if (g_currentLoop == this) g_currentLoop = nullptr;
}

LoopState* LoopState::Current() { return g_currentLoop; }

// The link is asked at each call, so the answer can change within one iteration; the returned
// reference stays valid as long as the loop object.
const LoopRateBlock& LoopState::ActiveBlock() const { return ONLINE_isConnected() ? online_ : offline_; }

void LoopState::ResetClocks() {
  // The clock goes first because GameTime::Reset copies its elapsed value.
  GameClock::Instance()->Reset();
  GameTime::Instance()->Reset();
}

int LoopState::Run() {
  ResetClocks();
  Enter();
  // The second reset discards the time spent in Enter, so a slow start is neither simulated nor
  // added to the game time.
  ResetClocks();
  do {
    if (GameClock::IsVirtual()) GameClock::StepVirtual();
    iterationSubSteps_ = 0;
    iterationRenders_ = 0;
    // The link may have come up or gone down since the last iteration, so the timer follows the
    // rate of the block in force.
    if (timer_->GetRate() != ActiveBlock().tickRate) timer_->SetRate(ActiveBlock().tickRate);
    // Here continue jumps to the IsDone test at the bottom. A skipped iteration still steps the
    // virtual clock but updates no GameClock, credits nothing and does not call EndIteration.
    if (SkipIteration()) continue;
    GameClock::Instance()->Update();

    // Crediting: with "no new ticks while ticks are pending" only when none
    // is pending, unless the loop asks for a resync (then a due timer
    // restarts from now, so exactly one tick is credited).
    const bool resync = ResyncTimer();
    if (!ActiveBlock().flags[LOOPFLAG_NO_CREDIT_PENDING] || resync || dueTicks_ == 0) {
      if (resync && timer_->IsDue()) timer_->RestartFromNow();
      dueTicks_ += timer_->Credit();
    }

    SYNCTASK_run(0);

    // The limit is tested only between ticks, so a started tick may pass it: with a limit of 4 and
    // 3 sub-steps per tick, a second tick starts at 3 and ends at 6. Ticks left over stay in
    // dueTicks_ for the next iteration.
    while (!IsDone() && iterationSubSteps_ < ActiveBlock().subStepLimit && dueTicks_ > 0 &&
           LOOP_getInput()->FrameComplete()) {
      LOOPSTAT_count(LOOPSTAT_OUTPUT);
      StepTick();
    }

    if (!IsDone() && iterationRenders_ < ActiveBlock().renderLimit &&
        (iterationSubSteps_ > 0 || !ActiveBlock().flags[LOOPFLAG_RENDER_AFTER_SUBSTEP]))
      RenderFrame();

    EndIteration();
  } while (!IsDone());
  return Exit();
}

void LoopState::StepTick() {
  --dueTicks_;
  PreSimulate();
  // IsDone is asked before each sub-step, so a tick can end early when the loop finishes inside
  // it.
  for (int i = 0; i < ActiveBlock().subStepsPerTick && !IsDone(); ++i) {
    LOOPSTAT_count(LOOPSTAT_SIM);
    ++iterationSubSteps_;
    ++subStepsSinceRender_;
    Simulate();
    const LoopRateBlock& block = ActiveBlock();
    // One render is held back for the end of the iteration: a limit of 2 allows one between
    // sub-steps, a limit of 1 none. A skipped render uses up the allowance as a drawn one does.
    if (block.flags[LOOPFLAG_RENDER_BETWEEN] && iterationRenders_ < block.renderLimit - 1) {
      if (SkipRender())
        ++iterationRenders_;
      else
        RenderFrame();
    }
  }
}

void LoopState::RenderFrame() {
  // Game time moves first so that PreRender and Render work with this frame's values.
  GameTime::Instance()->Update();
  PreRender();
  // Counted before the display runs, so the printed cell 0 includes this render.
  LOOPSTAT_count(LOOPSTAT_RENDER);
  LOOPSTAT_display();
  Render();
  PostRender();
  ++iterationRenders_;
  subStepsSinceRender_ = 0;
  const uint64_t now = GameClock::ReadSource();
  // Measures from the end of the previous render to the end of this one, ticks in between
  // included. It uses the raw source, so the GameClock's pauses, wraps and dropped steps do not
  // affect it.
  frameTime_ = static_cast<float>(static_cast<double>(now - lastRenderReading_) /
                                  static_cast<double>(GameClock::SourceFrequency()));
  lastRenderReading_ = now;
}
