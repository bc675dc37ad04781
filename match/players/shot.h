// Shot execution: one shot from its kick start to its launch.
//
// The kick start (SHIELD_startKickFromShield) sets the record up: the
// shooter, his shooting attributes, where he shoots from, his aim (a
// human's stick heading mapped onto the goal mouth with a forgiving curve,
// SHOT_adjustHumanAim), the distance to the attacked goal and an accuracy
// window. SHOT_getTypeFlags proposes the flag word of the kick animation;
// the chosen kick's word comes back at its contact frame, where
// SHOT_launch refreshes the record and strikes the ball.
//
// A roll between 0 and 1 (a human's power level, the CPU's own roll) is
// compared with the window: below it the shot is low and soft, inside it
// on target, above it high. The launch speed comes from a distance curve
// (SHOT_getSpeedRange) times a power factor; one of three solvers gives the
// velocity: driven (a human's flag 4), placed (button 10 held) or normal
// (with the curl). The launch then alerts the defending goalkeeper,
// predicts the flight 90 ticks ahead and records the shot in the
// statistics.
//
// Flag bits of the kick word: 2 placed, 4 driven/low, 8 a volley or a
// high ball, 0x10 the curl side agrees with the preferred foot, 0x20 and
// 0x40 curl out or in, 0x80 no curl, 0x200 a weak contact.
//
// Keys: "TUNE_SHOT_POWER" (only when it exists). One global record; main
// thread; nothing allocates.
#pragma once

#include <cstdint>

struct MatchPlayer;
struct StateHasher;

struct ShotState {
  MatchPlayer* shooter;  // null: no shot pending
  float accuracy;        // attribute 15 / 100 (a high ball: attribute 8 / 100 x 0.7)
  int32_t accuracyGrade;
  float power;  // attribute 16 / 100
  uint8_t elite;
  float runUpSpeed;
  int32_t powerUpSpeed;  // trunc(22 + 16 x pressure), half the pressure for composure grade 3
  float goalLineX;
  uint8_t closeShot;
  uint8_t curlSide;
  uint8_t curlOn;
  uint8_t kickKind;
  float aimOffset;
  float givenHeading;
  float roll;
  float origin[3];
  float aimHeading;
  float angleFactor;
  float windowLow;
  float windowHigh;
  float distance;  // planar, origin to the attacked goal line's centre
  float bodyAngle;
  float stickMagnitude;
  float pressure;
  uint8_t placed;
};

extern ShotState SHOT_state;

// How the launch solved a shot's flight: which solver and which of its
// branches (a straight strike along the aim, or a flight solved to a point).
enum ShotBranch : uint8_t {
  SHOTBRANCH_NONE,
  SHOTBRANCH_NORMAL_LOW,       // below the window, or close to the mouth: along the aim
  SHOTBRANCH_NORMAL_IN,        // inside the window: solved to the goal line
  SHOTBRANCH_NORMAL_IN_FAR,    // inside the window from far out: along the aim
  SHOTBRANCH_NORMAL_HIGH,      // above the window: solved to the goal line, high
  SHOTBRANCH_NORMAL_HIGH_FAR,  // above the window from far out: along the aim
  SHOTBRANCH_PLACED_LOW,       // along the aim
  SHOTBRANCH_PLACED_LOB,       // over the goalkeeper
  SHOTBRANCH_PLACED_HIGH,      // solved to the goal line
  SHOTBRANCH_PLACED_HIGH_FAR,  // along the aim
  SHOTBRANCH_DRIVEN,           // along the aim
  SHOTBRANCHES
};

// What the last launch decided and struck, for the tools that compare a
// shot's flight with what its shooter chose. Written at every launch,
// before the goalkeeper's alert; nothing in play reads it.
struct ShotLaunchNote {
  int32_t launches;  // launches so far (never cleared)
  int32_t serial;    // the ball's kick serial of the strike
  uint8_t branch;  // ShotBranch
  uint8_t kickKind;
  uint8_t forced;
  uint8_t toPoint;   // the flight was solved to `target` (else along the aim)
  float roll, windowLow, windowHigh;
  float speed;       // the horizontal speed the shot chose
  float aimHeading;  // turns
  float target[3];   // goal-line x, height (when solved to it), goal-line z
  float from[3];     // the ball at the strike
  float velocity[3];  // as struck
  float curl;
};
extern ShotLaunchNote SHOT_lastLaunch;

constexpr int SHOT_BASE_SPEED = 22;

extern const char* const SHOT_KEYS[];
extern const int SHOT_KEY_COUNT;

// ---- the record -------------------------------------------------------------
// Every field 0, stick magnitude 1.
void SHOT_initState();
bool SHOT_isShooter(const MatchPlayer* player);
// The shooter's power-up speed; 22 for everyone else.
int SHOT_getSpeedFor(const MatchPlayer* player);
void SHOT_getWindow(float* low, float* high);
void SHOT_hashState(StateHasher& h);

// ---- set-up and the kick's flags -------------------------------------------------
// `keepPlaced`: the shot asked again keeps the placed choice (and the
// stick's magnitude) its first asking made, whatever the modifier now.
void SHOT_setup(MatchPlayer* player, float heading, float runUpSpeed, int kickKind, bool keepPlaced = false);
// The proposed flag word (0 without a shooter).
int SHOT_getTypeFlags(float roll, int kickKind);
// Strikes the ball at the contact frame; true when a solver set a flight
// override. Nothing (false) without a shooter; the shooter is cleared.
bool SHOT_launch(float heading, int flags, float roll, float givenHeading);

// ---- the steps (exposed for the CPU shot and the tests) ----------------------------
void SHOT_refreshAtContact(int flags, float roll, float heading);
float SHOT_getPowerFactor(int flags, bool forced, float roll);
void SHOT_getSpeedRange(float distance, bool forced, float* low, float* high);
// The window-interpolated speed: high inside or above the window, below it
// low + (high - low) x roll / low.
float SHOT_getWindowSpeed(bool forced, float roll);
void SHOT_chooseCurlSide(bool forced, int kind);
float SHOT_getAngleFactor(int flags, float heading);
void SHOT_getAccuracyWindow(float distance, int flags, float* low, float* high);
float SHOT_adjustHumanAim(float heading, int kind);
// The aim's mapping of a goal-line crossing c (held to +-(hgw + 864)) onto
// the goal mouth with the spread g and the outer reach k.
float SHOT_mapAimX(float c, float g, float k);
float SHOT_getSpread(float distance);
float SHOT_getOuterReach(float distance);
bool SHOT_rollCloseShot(int kind, float distance, float goalLineX);
bool SHOT_rollPostAim(int flags, float roll);
float SHOT_getCurl(float speed, int flags, bool forced);
bool SHOT_isCurlFootSide(int flags, float curl);
void SHOT_solveDriven(float roll, float heading, float* velocity);
void SHOT_solvePlaced(float stickMagnitude, float roll, float heading, float* velocity);
void SHOT_solveNormal(float speed, float curl, float roll, float heading, int flags, bool forced, float* velocity);
float SHOT_degreesToTurns(float degrees);

// ---- geometry the steps share ---------------------------------------------------------
// z of the goal line the player's team attacks.
float SHOT_attackedGoalZ(const MatchPlayer* player);
// x where the line from (x, z) along the heading crosses the goal line the
// heading points at (headings within 0.001 of sideways use 0.251 turn).
float SHOT_goalLineCrossing(float x, float z, float heading);
// The shooter's preferred-side byte from his line-up slot (0 without one).
int SHOT_preferredSide(const MatchPlayer* player);
