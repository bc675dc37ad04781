// The main loop.
//
// Every phase of the game (the front end and the match) runs inside one loop
// object, a LoopState, driven by LoopState::Run. The loop decouples three
// rates: the wall clock, measured by the GameClock; fixed-rate simulation
// ticks, credited by a RateTimer, each split into a fixed number of
// simulation sub-steps; and renders, at most a few per iteration. Everything
// runs on the main thread.
//
// The clock source is the monotonic clock in microseconds (a 64-bit count
// that does not wrap); tests install their own with GameClock::SetSource.
// With the setting "LOOP_VIRTUAL_CLOCK" non-zero the source is virtual
// instead: it steps 1/60 second at every loop iteration (and by the front
// end's frame-limiter sleeps), so whole matches run unpaced and alike on
// every machine. The setting "LOOP_VIRTUAL_FPS" (10 to 1000) steps it at
// another frame rate instead: the match's ticks stay 60 a second.
#pragma once

#include <cstdint>

// Rates of one loop: each loop owns an offline and an online block and uses
// the online one while the link is connected.
struct LoopRateBlock {
  int32_t tickRate;         // simulation ticks per second
  int32_t subStepsPerTick;  // Simulate calls per tick
  int32_t catchUpCap;       // most ticks credited in one clock update
  int32_t subStepLimit;     // a new tick starts only below this many sub-steps in the iteration
  int32_t renderLimit;      // most renders per iteration
  uint8_t flags[4];         // one byte each, see below
};
// Flag bytes of a LoopRateBlock.
constexpr int LOOPFLAG_RENDER_AFTER_SUBSTEP = 0;  // render only after a sub-step
constexpr int LOOPFLAG_RENDER_BETWEEN = 1;        // render between sub-steps
constexpr int LOOPFLAG_NO_CREDIT_PENDING = 2;     // no new ticks while ticks are pending

// ---- loop statistics -------------------------------------------------------
// Six rows of 30 cells; cell 0 counts the current render.
enum LoopStatRow {
  LOOPSTAT_RENDER = 0,  // renders
  LOOPSTAT_INPUT = 1,   // input samples
  LOOPSTAT_OUTPUT = 2,  // ticks started
  LOOPSTAT_SIM = 3,     // sub-steps
  LOOPSTAT_AI = 4,      // match AI ticks
  LOOPSTAT_CHOREO = 5,  // in-match director steps
  LOOPSTAT_ROWS = 6
};
constexpr int LOOPSTAT_HISTORY = 30;

// Whether the setting "LOOP_VIRTUAL_CLOCK" asks for the virtual clock.
bool LOOP_isVirtualClock();

// Adds one to the current cell of a row.
void LOOPSTAT_count(int row);
// A cell of a row (0: the current render).
int LOOPSTAT_get(int row, int cell);
// Running totals of each row since LOOPSTAT_reset (the cells are emptied by
// the statistics display; the totals are not).
int64_t LOOPSTAT_total(int row);
void LOOPSTAT_reset();
// The main-loop statistics display, run inside every render: prints when the
// setting "DEBUG_MAINLOOP" is 1.
void LOOPSTAT_display();

// ---- game clock ------------------------------------------------------------
// Elapsed seconds on a 15-second wrap, advanced from the clock source at
// every loop iteration. Steps of a second or more are dropped, so the loop
// never catches up across a stall.
class GameClock {
 public:
  using SourceFn = uint64_t (*)();  // microseconds

  static GameClock* Instance();  // null while no loop exists
  static GameClock* Create();    // the existing clock when there is one
  static void Destroy();

  // Installs the clock source (microseconds); null restores the monotonic
  // clock. Returns the source it replaced (null for the monotonic clock).
  static SourceFn SetSource(SourceFn fn);
  // Reads the source now; its units per second.
  static uint64_t ReadSource();
  static uint64_t SourceFrequency();
  // The virtual source: on from the setting "LOOP_VIRTUAL_CLOCK" when a loop
  // is created; each Step adds 1/60 second, Advance the given microseconds.
  static bool IsVirtual();
  static void SetVirtual(bool on);
  static void StepVirtual();
  static void AdvanceVirtual(uint64_t micros);

  // Elapsed 0; the last reading now; every RateTimer due at once.
  void Reset();
  void Update();
  void Pause();
  void Resume();
  // Forgets the time since the last reading (the game stood still in the
  // focus check: that time is neither counted nor caught up).
  void Skip();

  float Elapsed() const { return elapsed_; }
  float WrapPeriod() const { return wrapPeriod_; }
  bool IsPaused() const { return paused_; }

 private:
  GameClock() = default;

  float wrapPeriod_ = 15.0f;
  float elapsed_ = 0.0f;
  uint64_t lastReading_ = 0;
  uint64_t minUnitsPerUpdate_ = 0;
  int32_t updateDivisor_ = 6000;
  bool paused_ = false;
};

// ---- game time -------------------------------------------------------------
// Seconds of game time, advanced before every render: stands still while the
// match is paused or suspended, and runs scaled in replays and highlights.
class GameTime {
 public:
  static GameTime* Instance();
  static GameTime* Create();
  static void Destroy();

  void Reset();
  void Update();

  float Seconds() const { return gameTime_; }
  float Delta() const { return delta_; }
  int SixtiethsCrossed() const { return sixtieths_; }

 private:
  GameTime() = default;

  float gameTime_ = 0.0f;
  float clockValue_ = 0.0f;  // the clock's elapsed value at the last update
  float delta_ = 0.0f;
  int32_t sixtieths_ = 0;
};

// ---- rate timer ------------------------------------------------------------
// A fixed-rate tick source on the GameClock's elapsed scale. Every live timer
// is in one list, newest first.
class RateTimer {
 public:
  RateTimer(int rate, int cap, bool restart);
  virtual ~RateTimer();
  // Returns true when the tick counts.
  virtual bool OnTick() = 0;

  void SetRate(int rate);
  int GetRate() const { return rate_; }
  // True when the next-due time is not later than the clock's elapsed time.
  bool IsDue() const;
  // Credits the whole periods due, at most the cap; returns how many count.
  // A backlog beyond the cap is dropped.
  int Credit();
  void RestartFromNow();

  float NextDue() const { return nextDue_; }
  void SetNextDue(float t) { nextDue_ = t; }
  float Period() const { return period_; }
  int Cap() const { return cap_; }

  static RateTimer* First();
  RateTimer* Next() const { return next_; }

 private:
  float nextDue_ = 0.0f;
  float period_ = 0.0f;
  int32_t rate_ = 0;
  int32_t cap_ = 0;
  bool restart_ = false;
  RateTimer* next_ = nullptr;
};

// ---- loop state ------------------------------------------------------------
class LoopState {
 public:
  // Copies both blocks; becomes the current loop; creates the GameClock and
  // the GameTime unless they exist; creates the loop's timer with the tick
  // rate and catch-up cap of the block that applies now.
  LoopState(const LoopRateBlock& offline, const LoopRateBlock& online);
  // Slot 0: deletes the timer, destroys the GameTime and the GameClock and
  // clears the current loop.
  virtual ~LoopState();

  // The virtual operations in slot order.
  virtual bool IsDone() = 0;
  virtual void Enter() {}
  virtual bool SkipIteration() { return false; }
  virtual bool EndIteration() { return false; }
  virtual int Exit() { return 0; }
  virtual void PreSimulate() {}
  virtual void Simulate() {}
  virtual void PreRender() {}
  virtual void Render() = 0;
  virtual void PostRender() {}
  virtual bool SkipRender() { return false; }
  virtual bool ResyncTimer() { return false; }

  // Runs the loop until IsDone; returns what Exit returns.
  int Run();
  // One tick: its sub-steps (and renders between them when the block asks).
  void StepTick();
  // One render.
  void RenderFrame();
  // Drops the credited ticks not yet run (an online game was disconnected).
  void ResetDueTicks() { dueTicks_ = 0; }

  // The online block while the link is connected, else the offline block.
  const LoopRateBlock& ActiveBlock() const;
  static LoopState* Current();

  int DueTicks() const { return dueTicks_; }
  int IterationSubSteps() const { return iterationSubSteps_; }
  int IterationRenders() const { return iterationRenders_; }
  int SubStepsSinceRender() const { return subStepsSinceRender_; }
  float FrameTime() const { return frameTime_; }
  RateTimer* Timer() const { return timer_; }

 private:
  void ResetClocks();

  LoopRateBlock offline_;
  LoopRateBlock online_;
  int32_t dueTicks_ = 0;
  int32_t iterationSubSteps_ = 0;
  int32_t iterationRenders_ = 0;
  int32_t subStepsSinceRender_ = 0;
  float frameTime_ = 0.0f;
  uint64_t lastRenderReading_ = 0;
  RateTimer* timer_ = nullptr;
};
