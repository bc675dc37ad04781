// The ball's future: every launch runs the flight model ahead of the live
// ball into a ring of 480 predicted ticks (9.6 s), and the live ball walks
// along the ring a tick at a time. The model is deterministic and only a new
// launch changes a flight, so the prediction stays exact until the next
// kick, touch, deflection or placing.
//
// Flight ticks count from the launch, 0-based; the entry of flight tick t
// lies in slot t mod 480. The head is the slot the live ball consumes next
// (one tick ahead); an event tick e lies (e - ticks since launch) entries
// after the head. Each entry carries the step flags of match/core/ballflight.h.
//
// Queries extend the ring on demand (at most to 480 ticks); nothing here
// allocates.
#pragma once

#include <cstdint>

constexpr int BALL_RING = 480;
constexpr int BALL_LIST = 20;  // entries of each tick list

// Event tick slots.
enum BallEventSlot {
  BALLEV_STADIUM = 0,
  BALLEV_RESERVED = 1,
  BALLEV_REST = 2,
  BALLEV_FIRST_BOUNCE = 3,
  BALLEV_OUT_OF_PLAY = 4,
  BALLEV_GOAL = 5,
  BALLEV_FRAME = 6,
  BALLEV_PENALTY_AREA = 7,
  BALLEV_GOAL_AREA = 8,
  BALLEV_ROLLING = 9,
  BALLEV_COUNT = 10
};

struct BallRingEntry {
  float position[3];
  uint32_t flags;
};

struct BallTickList {
  int16_t count;
  int16_t ticks[BALL_LIST];
};

struct BallPrediction {
  BallRingEntry entries[BALL_RING];
  int32_t head;  // slot of the next tick to consume
  int32_t tail;  // slot of the newest tick; -1 empty
  int32_t free;
  int32_t count;  // predicted and not consumed
  int32_t flightStartTick;  // AI tick of the launch
  int32_t simulatedTicks;
  int32_t firstEventTick;  // 1-based; -1 none
  int32_t netModeCounter;
  int32_t netMode;  // 0 none, 1 leaving the net, 2 in it
  int32_t netPart;
  float launchPosition[3];
  float launchVelocity[3];
  float launchCurl, launchBackspin;
  float netAnchor[3];
  float netEntryPrevious[3];
  float velocity[3];  // the simulator's
  float position[3];
  float previousPosition[3];
  float absX, absZ, absPreviousX, absPreviousZ;
  float curl, backspin;
  int32_t bouncesInFlight;
  int16_t eventTicks[BALLEV_COUNT];
  BallTickList crossings;  // of the 120-unit reference height
  BallTickList bounces;    // predicted, not consumed
  BallTickList apexes;     // predicted, not consumed
  int32_t atRest;
};

struct BallState;

// Simulates min(n, free) more ticks after the tail.
void BALL_simulateFlight(BallState* ball, BallPrediction* prediction, int n);
// The position (and flags) n ticks ahead: n = 0 the live ball and its step
// flags; n < 0 fails; beyond the ring it extends when allowed and n <= 480.
// 2 on success, 0 on failure (the live position is written then).
int BALL_predict(int n, bool mayExtend, float* outPosition, uint32_t* outFlags);
// The same with the resting clamp: no query extends past a ball at rest.
int BALL_predictPosition(int n, bool mayExtend, float* outPosition);
int BALL_predictPositionAndTime(int n, bool mayExtend, float* outPosition, uint32_t* outFlags);
// Position n minus position n - 1 (n = 0: the live velocity).
int BALL_predictVelocity(int n, bool mayExtend, float* outVelocity);
// Slot d entries after the head, or -1.
int BALL_getPredictionSlot(const BallPrediction* prediction, int d);
// Ticks ahead of the slot (1 for the head), or -1 beyond the predicted.
int BALL_ringTicksAhead(const BallPrediction* prediction, int slot);
// The entry of flight tick e; offset = e - ticks since launch. False for
// e = -1 or a tick already consumed.
bool BALL_getPredictedAtTick(int e, float* outPosition, int* outOffset, uint32_t* outFlags);
// Bounces consumed plus listed bounces before ticks since launch + n.
int BALL_countBouncesBefore(int n);
// Kind 0 the descent tick, kind 1 the target tick, grown by 15 ticks at a
// time while unknown; other kinds -1.
int BALL_getEventTick(int kind);
// After BALL_getEventTick: the target position (1), descent position (0).
const float* BALL_getEventPosition(int kind);
bool BALL_beginHeightScan(float height);
bool BALL_nextHeightCrossing(float* outPosition, int* outTicksAhead, uint32_t* outFlags);

// The goal and first out-of-play ticks when their entries are predicted;
// the entry of the first listed bounce (null without one).
bool AI_isHistoryEntryValidA();
bool AI_isHistoryEntryValidB();
const BallRingEntry* AI_getHistoryEntry();

// Restarts the ring empty (the launch's and the consumer's reset).
void BALL_resetRing(BallPrediction* prediction);
