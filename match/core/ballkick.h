// Kicks and launch solving: every change of the ball's flight other than
// the flight itself. Callers give a target and an arrival tick, or a target
// and a speed; the solvers invert the flight exactly (the vertical motion in
// closed form through the Lambert W tables, the horizontal through the
// distance table, the curl through the curl table, match/core/balltables.h)
// and fill a velocity. Solvers are pure and never give inf or NaN: a tick
// count outside 0 … 479 or a zero denominator gives a zero velocity and a
// failure result (true). Kicks place the ball first (the kick serial
// advances), record the kicker and launch; none allocates.
//
// Keys: "AUTO_BACKSPIN_MULTIPLIER", "AUTO_BACKSPIN_LIMITER",
// "SPIN_EFFECT_MULTIPLIER", "SPIN_CREATION_MULTIPLIER",
// "MAX_BALL_VELOCITY_XZ", "MAX_BALL_VELOCITY_Y".
#pragma once

#include <cstdint>

struct MatchPlayer;

constexpr int BALL_KICK_PASS = 2;
constexpr int BALL_KICK_NO_COLLISIONS = 0x2000;
constexpr int BALL_LAMBERT_SAMPLES = 512;

extern const char* const BALL_KICK_KEYS[];
extern const int BALL_KICK_KEY_COUNT;

// A surface the ball strikes or is struck by.
struct BallContact {
  uint8_t hasHeading;
  float heading;     // turns
  float normal[3];
  float direction[3];  // of the surface's motion, unit
  float speed;
  float restitution;
  float grip;  // share of the tangential relative velocity kept
};

// Lambert W at x_j = -(513 + j)/(1024 e): principal and lower branch.
const float* BALL_lambertW0();
const float* BALL_lambertWm1();
// The lower branch alone; false outside its table.
bool BALL_lambertLower(float x, float* out);
// Both branches, clamped to the table ends; false when it had to clamp.
bool BALL_lambertBoth(float x, float* w0, float* wm1);

// Closed forms of the flight (vertical, rolling, drag).
float BALL_verticalSpeedAfter(float vS, float t);
float BALL_launchSpeedBetween(float y0, float y1, float n);
float BALL_launchSpeedToApex(float t);
// Ticks from the start to an apex dh above it; false when unsolvable.
bool BALL_riseTime(float dh, float* out);
// The two ticks (earlier first) at which a flight from y0 launched at vS is
// at y1; false when the read had to clamp.
bool BALL_heightTimes(float y0, float vS, float y1, float* first, float* second);
float BALL_rollingLaunchSpeed(float d, float n);
float BALL_dragLaunchSpeed(float d, float n);

bool BALL_solveArrival(const float* from, const float* to, float curl, int n, float* out);
bool BALL_solveLaunchFromBall(const float* to, float curl, int n, float* out);
int BALL_solveLaunch(const float* from, const float* to, float curl, float speed, float verticalLimit, float* out);
bool BALL_solveLaunchInTicks(const float* from, const float* to, int n, float curl, float* out);
bool BALL_solveGroundPass(const float* from, const float* to, int n, float limit, float* out);
bool BALL_solveLob(const float* from, const float* to, float curl, float apex, bool descending, float hMax,
                   float vMax, float* out);
int BALL_solveKickSpeed(const float* from, const float* to, float apex);
bool BALL_solveContact(const float* position, const float* velocity, float curl, const BallContact& contact,
                       float* outVelocity, float* outCurl, float contactHeading, float speedScale, bool mirror,
                       bool align, float alignHeading, float secondHeading);
bool BALL_solveSpinLaunch(const BallContact& contact, float* outVelocity, float* outCurl, float contactHeading,
                          float speedScale, bool mirror, bool align, float alignHeading, float secondHeading);
float BALL_getKickSpeedTo(const float* target, int n);
int BALL_getTravelTicks(const float* from, const float* to, float speed);
int BALL_lookupTravelTicks(float distance, float speed);
float BALL_apexOfArrival(float y0, float y1, int n);
void BALL_setAutoBackspin(float vy, float h);
// The one-bounce planner of aimed kicks: a velocity that meets the target's
// height n ticks after the kick, bouncing once; false when no search finds
// one.
bool BALL_planBouncingArrival(const float* from, const float* to, int n, float* out);

void BALL_kick(MatchPlayer* kicker, const float* target, int n, float curl, int kind, bool aimed, bool correct);
void BALL_kickToTarget(MatchPlayer* kicker, const float* target, int n, int kind);
void BALL_kickToArriveAt(MatchPlayer* kicker, const float* target, int n, float curl, int kind);
void BALL_kickWithSpeed(MatchPlayer* kicker, const float* target, float speed, float curl, int kind);
void BALL_kickWithVelocity(MatchPlayer* kicker, const float* velocity, float curl, float backspin, int tag, int kind);
void BALL_sendToPointInTicks(MatchPlayer* kicker, float vy, const float* target, int n, int kind);
bool BALL_kickWithSpin(MatchPlayer* kicker, const BallContact& contact, float contactHeading, float speedScale,
                       bool mirror, bool align, float alignHeading);
// A surface of that normal moving by `motion` a tick (direction (1, 0, 0)
// and speed 0 when it is still), without a heading.
BallContact BALL_surfaceContact(const float* normal, const float* motion, float restitution, float grip);
bool BALL_deflect(MatchPlayer* player, const float* normal, float restitution, int tag, const float* motion);
void BALL_bounceOffBody(MatchPlayer* player, const BallContact& contact, float heading, float speedScale);

// The ball ignores the players' bodies for the next `ticks` ticks.
void BALL_suspendBodyTests(int ticks);
extern int32_t BALL_bodyTestResume;  // AI tick at which the tests resume
