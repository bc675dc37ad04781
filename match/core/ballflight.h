// The ball's flight: one fixed step per AI tick, always run ahead inside the
// prediction ring (match/core/ballpredict.h), never on the live ball. The
// live ball consumes predicted ticks in BALL_update, and the flags the step
// wrote into each tick become match events when the ball reaches it:
// 57 out of play {player; position at byte 24}, 65/66 first goal-frame or
// net contact, 61/62 post/crossbar, 67 and 64 a bounce.
//
// The step: drag on both axes ("BALL_AIR_RESISTANCE_XZ", "_Y"), gravity
// ("BALL_GRAVITY"), curl turning the horizontal velocity in the air
// (0.152587890625 of the curl, decaying 0.976 a tick), the ground bounce by
// the weather set (squared factor above the non-linear speed, linear below,
// counted while vy^2 > 4.5 after it, backspin once at the first bounce),
// rolling friction, bumps of a fast roll ("BUMPY_GROUND_*"), rest, apex;
// the goal frame, nets, flags and stadium (match/core/ballgoal.h).
//
// Weather: "OPTIONS/WEATHER" 1 (rain) reads the "RAIN_" keys. A missing key
// reads 0. The closed forms for the kick solvers are rebuilt whenever the
// constants change; a value that would divide by zero or take the logarithm
// of zero or less is reported by name and its forms are 0.
//
// Main thread only; nothing allocates.
#pragma once

#include <cstdint>

struct BallState;
struct BallPrediction;

// Ring entry flags.
constexpr uint32_t BFL_OUT = 0x10;
constexpr uint32_t BFL_GOAL = 0x20;
constexpr uint32_t BFL_BOUNCE = 0x40;
constexpr uint32_t BFL_PENALTY_AREA = 0x80;
constexpr uint32_t BFL_GOAL_AREA = 0x100;
constexpr uint32_t BFL_DESCENDING = 0x200;
constexpr uint32_t BFL_CROSSING = 0x400;
constexpr uint32_t BFL_POST = 0x1000;
constexpr uint32_t BFL_CROSSBAR = 0x2000;
constexpr uint32_t BFL_STADIUM = 0x4000;
constexpr uint32_t BFL_PART1 = 0x10000;  // frame or net part n: 0x10000 << (n - 1)
constexpr uint32_t BFL_PARTS = 0xff0000;
constexpr uint32_t BFL_IN_NET = 0x1000000;
constexpr uint32_t BFL_APEX = 0x2000000;
constexpr uint32_t BFL_GROUND = 0x4000000;
constexpr uint32_t BFL_OUT_AFTER_GOAL = 0x8000000;
constexpr uint32_t BFL_BUMP = 0x10000000;
constexpr uint32_t BFL_BUMP_CARRY = 0x20000000;
constexpr uint32_t BFL_REST = 0x40000000;
constexpr uint32_t BFL_EVENTS = 0xfff000;
constexpr uint32_t BFL_OUT_PARTS = 0x700010;  // out of play, or parts 5 to 7

constexpr float BALL_REFERENCE_HEIGHT = 120.0f;
constexpr float BALL_CURL_SCALE = 0.152587890625f;
constexpr float BALL_CURL_DECAY = 0.976f;
constexpr int BALL_TICKS_PER_UPDATE = 15;

// Every key the flight reads, for the manifest of shipped keys.
extern const char* const BALL_FLIGHT_KEYS[];
extern const int BALL_FLIGHT_KEY_COUNT;

// Closed forms of v' = (1 - ry) v + g for the kick solvers.
struct BallFlightConstants {
  float logDecay;         // L = ln(1 - ry)
  float terminal;         // g / ry
  float inverseDrag;      // 1 / ry
  float gOverDrag2;       // g / ry^2
  float inverseGravity;   // 1 / g
  float dragOverGravity;  // ry / g
  float inverseLog;       // 1 / L
  float drag;             // ry
  float apexFactor;       // e^(L / ry) L / ry
  float apexHeight;       // -(1 / g) e^(L / ry) L
  float apexTime;         // -(ry / g) L
  float rollLog;          // ln(1 - k)
  float inverseRoll;      // 1 / k
  float inverseRollLog;   // 1 / ln(1 - k)
  float gravity;
  float roll;  // k
};
extern BallFlightConstants BALL_flight;
// The globals the flight keys bind.
extern float BALL_bumpyMinXZ, BALL_bumpyMaxUp, BALL_rotationBlend;

// Reads the five weather coefficients (rain: weather 1) into the ball and
// rebuilds the closed forms.
void BALL_loadWeatherCoefficients(int weather);
// Rebuilds the closed forms from ry, g and k = 1 - rolling coefficient,
// rounding to nearest. Each fault is printed with the key at fault; false
// when any form had to be 0.
bool BALL_computeFlightConstants(float ry, float g, float k);
// Override of the drag and gravity for flights from now until
// BALL_endFlightOverride, each flight only to its first event tick.
void BALL_overrideFlight(float airResistanceY, float airResistanceXZ, float gravity);
void BALL_loadFlightConstants();
// Reads the drag, gravity and ground keys without rebuilding the forms.
void BALL_readFlightKeys();
void BALL_endFlightOverride();
// Override state beside the ball.
extern uint8_t BALL_overrideActive, BALL_overrideWanted;
extern float BALL_overrideValues[3];  // y, xz, gravity

// Starts a flight from the live position: the ring reset, one SIMRAND_next
// draw, the pending unowned HUD event 10 cancelled; a still ball on the
// ground is at rest with an empty ring; otherwise `ticks` are simulated (25
// for -1, at most 480). kickerHeading < -1 means none.
void BALL_launch(float vx, float vy, float vz, float curl, float backspin, int ticks, float kickerHeading);
// A plain launch straight to the target, arriving after `ticks` (at least
// 1), without the kick solvers' correction: the launch velocity covers the
// distance in the air at the current drag with gravity cancelled at the
// target tick height.
void BALL_launchToTarget(const float* target, int ticks);

// One step of the simulator (the ring's next slot).
void BALL_stepFlight(BallState* ball, BallPrediction* prediction);
// Per AI step of n ticks: grow the ring by 15 n, consume n ticks and post
// their events.
void BALL_update(int n);
void BALL_updateOrientation();
