// The throw-in taker (task 10): he stands on the touch line with the ball
// in his hands facing into the pitch, his three receivers and their markers
// take their places, a CPU thrower picks a receiver (a human waits for a
// receiver's request or the deadline), and he throws the ball over the line
// toward where the receiver will be. The ball back inside the lines puts it
// in play.
//
// The task keeps its state in the player's task step, task timer and task
// scratch (ThrowInScratch, players kept as slot indices so the scratch
// hashes alike in every process); nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int TASK_THROWIN = 10;
constexpr int EVENT_THROWIN_READY = 93;  // EventPlayerRecord: the ball's owner
constexpr int EVENT_THROWIN_DONE = 94;   // EventPlayerRecord: the thrower

// The sequences the thrower plays; the bank must hold both.
constexpr const char* THROWIN_SEQUENCE_NAMES[] = {"THROW_IN_COMP", "KI_THROW_IN"};

// Throw distances: a shorter throw is thrown as if this near, a longer one
// as if this far.
constexpr float THROWIN_MIN_DISTANCE = 240.0f;
constexpr float THROWIN_MAX_DISTANCE = 1440.0f;
// Ticks after a throw during which no offside position is marked.
constexpr int32_t THROWIN_GRACE_TICKS = 50;

struct ThrowInScratch {
  int8_t receivers[3];  // slot indices in his team, -1 none
  int8_t markers[3];    // slot indices in the opposing team, -1 none
  int8_t receiver;      // the chosen receiver's place 0-2, -1 none yet
  int8_t longThrow;
  int32_t kind;         // 0 short, 1 middle, 2 long
  float aimOffset;      // smoothed turn from his facing toward the receiver
  int32_t releaseTick;  // AI tick of the release
  int32_t waitTicks;    // CPU: ticks to hold once the receiver is picked
  int32_t deadline;     // period second at which a human thrower throws anyway
  int32_t flightTicks;
  float target[3];
};

// The throw kind for a draw 0-99: in his own half short half the time,
// middle 35 %, long 15 %; in the opponents' half 70 %, 25 %, 5 %.
int THROWIN_kindForDraw(bool ownHalf, uint32_t draw);
// The throw's flight ticks for a distance (already limited).
int32_t THROWIN_getFlightTicks(float distance);
// Moves the target along the throw's line so that it lies 240 to 1440 from
// the thrower.
void THROWIN_limitTarget(const float* from, const float* target, float* out);
// The receiver's predicted place after the ticks, by his current run.
void THROWIN_predictTarget(const MatchPlayer* receiver, int32_t ticks, float* out);
// The receiver a CPU thrower picks: the requested one, else the one the
// throw kind names among the receivers ordered by distance (short: the
// nearest); -1 with none.
int THROWIN_chooseReceiver(MatchPlayer* thrower);
// The largest sideways error of a throw to a receiver running at the speed.
float THROWIN_sidewaysErrorLimit(float receiverSpeed);

// No offside position is marked while the grace runs: the 50 ticks from
// the moment the thrower picks his receiver.
void THROWIN_startGrace();
bool THROWIN_isGraceRunning();
// Throws the task made since the match began (headless runs print them).
extern int32_t THROWIN_taken;
// Forgets the last match's grace and count; run at every rules reset.
void THROWIN_reset();
// The grace's last tick, for the state hash.
int32_t THROWIN_graceEnd();

void THROWIN_task(MatchPlayer* player);
ThrowInScratch* THROWIN_scratch(MatchPlayer* player);
