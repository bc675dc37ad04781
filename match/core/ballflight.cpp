/*
 * Moves the ball by simulating its flight ahead of time and then playing it back. BALL_launch
 * resets the prediction and starts a new flight; BALL_stepFlight works out one future tick (move,
 * ground, frame, drag, curl) and stores position and flags in a ring. BALL_update then takes
 * entries off that ring into the live ball and posts the events their flags call for. Both halves
 * share BALL_state, whose air values and weather coefficients must be loaded before a launch,
 * since the steps read them directly and BALL_flight is derived from them.
 */
#include "match/core/ballflight.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "match/core/ballgoal.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/matchapi.h"
#include "match/core/teams.h"
#include "match/players/controller.h"
#include "match/players/standin_ballplayers.h"
#include "match/players/standin_seats.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/referee.h"
#include "match/core/eventbus.h"
#include "platform/math.h"
#include "platform/ptr32.h"
#include "platform/settings.h"

BallFlightConstants BALL_flight;
float BALL_bumpyMinXZ, BALL_bumpyMaxUp, BALL_rotationBlend;
// The two flags may differ: an event or bounce ends the active override while it stays wanted, and
// BALL_launch brings them back into step.
uint8_t BALL_overrideActive, BALL_overrideWanted;
float BALL_overrideValues[3];

const char* const BALL_FLIGHT_KEYS[] = {
    "BALL_AIR_RESISTANCE_XZ", "BALL_AIR_RESISTANCE_Y", "BALL_GRAVITY", "BUMPY_GROUND_MIN_XZ_VEL",
    "BUMPY_GROUND_MAX_VEL_UP", "BALL_ROTATION_BLENDRATE_WITH_GROUND", "MAX_BALL_VELOCITY_XZ",
    "MAX_BALL_VELOCITY_Y", "BALL_ROTATION_BACKSPIN_ADDITION_ON_MIN_KICK", "BALL_BOUNCE_COEFF_XZ",
    "BALL_ROLLING_COEFF", "BALL_BOUNCE_DAMPING", "BALL_NL_BOUNCE_DAMPING_SPEED", "BALL_L_BOUNCE_DAMPING",
    "RAIN_BALL_BOUNCE_COEFF_XZ", "RAIN_BALL_ROLLING_COEFF", "RAIN_BALL_BOUNCE_DAMPING",
    "RAIN_BALL_NL_BOUNCE_DAMPING_SPEED", "RAIN_BALL_L_BOUNCE_DAMPING",
};
const int BALL_FLIGHT_KEY_COUNT = sizeof BALL_FLIGHT_KEYS / sizeof BALL_FLIGHT_KEYS[0];

namespace {

constexpr float kGroundContactSpeed = 0.1f;
// Compared with the square of the rebound speed, so a rebound above about 2.12 per tick is a full
// bounce.
constexpr float kBounceEnergy = 4.5f;
constexpr float kVerticalStop = 0.05f;
constexpr float kCurlCutOff = 0.000001f;
constexpr float kBumpFactor = 0.33333334f;
constexpr int kNetLeaveTicks = 50;

// Indices into BALL_state.weather; the order must match the key lists in
// BALL_loadWeatherCoefficients, which fills the array by position.
enum Weather { kBounceXZ, kRolling, kBounceDamping, kNonLinearSpeed, kLinearDamping };

// Stadium and frame tests stay off during the first prediction of a kick
// of kind 0x2000.
bool g_frameOn = true;

// A full list drops further ticks silently, so the earliest ones are those kept.
void Append(BallTickList* list, int tick) {
  if (list->count < BALL_LIST) list->ticks[list->count++] = static_cast<int16_t>(tick);
}

// Keeps ticks[0] the next event still ahead; ConsumeOne calls it when the live ball reaches the
// one listed first.
void PopFront(BallTickList* list) {
  if (list->count <= 0) return;
  std::memmove(list->ticks, list->ticks + 1, (list->count - 1) * sizeof(int16_t));
  --list->count;
}

void RecordOnce(BallPrediction* p, int slot, int tick) {
  if (p->eventTicks[slot] == -1) p->eventTicks[slot] = static_cast<int16_t>(tick);
}

// Both components must be small and the speed below 0.1 before the ball stops: (0.06, 0.06) gives
// 0.0072 and stops, (0.08, 0.08) gives 0.0128 and rolls on. Without the cut the speed would shrink
// for a long time without reaching the exact zero that the rest test needs.
void RollingFriction(float* v, float coefficient) {
  v[0] *= coefficient;
  v[2] *= coefficient;
  if (std::fabs(v[0]) < 0.1f && std::fabs(v[2]) < 0.1f && v[0] * v[0] + v[2] * v[2] < 0.01f) v[0] = v[2] = 0;
}

// A bounce (or the first soft landing) of the flight: counted, and the first
// one marks the target unless the kick keeps its own.
void NoteBounce(BallState* b, BallPrediction* p, int tick) {
  // Counted before the list's limit is checked, so a full list cannot make a later bounce look
  // like the first.
  ++p->bouncesInFlight;
  if (p->bounces.count >= BALL_LIST) return;
  if (p->bouncesInFlight == 1) {
    RecordOnce(p, BALLEV_FIRST_BOUNCE, tick);
    if (!(b->flags & BALLF_KEEP_TARGET)) {
      b->targetPosition[0] = p->position[0];
      b->targetPosition[1] = 0;
      b->targetPosition[2] = p->position[2];
      b->targetTick = tick;
      MATH_approxDistanceXZ(b->position, b->targetPosition, b->bounceOffset);
    }
  }
  Append(&p->bounces, tick);
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Restores the rounding mode on leaving.
struct RoundToNearest {
  // The member initialiser runs before the constructor's body, so this holds the caller's mode and
  // not the new one.
  int saved = std::fegetround();
  RoundToNearest() { std::fesetround(FE_TONEAREST); }
  ~RoundToNearest() { std::fesetround(saved); }
};

}  // namespace

// Derives the closed-form constants from vertical drag ry, signed gravity g and k, the share of
// speed lost per tick of rolling. A degenerate input prints a message and returns false, but the
// rest is still filled in and whatever would need the bad division or logarithm stays 0.
bool BALL_computeFlightConstants(float ry, float g, float k) {
  RoundToNearest rounding;
  BallFlightConstants& c = BALL_flight;
  std::memset(&c, 0, sizeof c);
  bool sound = true;
  c.drag = ry;
  c.gravity = g;
  c.roll = k;
  if (ry != 0) {
    c.inverseDrag = 1.0f / ry;
    // The speed at which the step v - v * ry + g no longer changes v: with g -0.5 and ry 0.01 that
    // is -50.
    c.terminal = g / ry;
    c.gOverDrag2 = g / (ry * ry);
  } else {
    std::printf("BALL_computeFlightConstants - BALL_AIR_RESISTANCE_Y IS 0\n");
    sound = false;
  }
  if (1.0f - ry > 0 && ry != 0) {
    c.logDecay = std::log(1.0f - ry);
    c.inverseLog = 1.0f / c.logDecay;
    const float e = std::exp(c.logDecay / ry);
    c.apexFactor = e * c.logDecay / ry;
    if (g != 0) c.apexHeight = -(1.0f / g) * e * c.logDecay;
    if (g != 0) c.apexTime = -(ry / g) * c.logDecay;
  } else if (ry != 0) {
    std::printf("BALL_computeFlightConstants - BALL_AIR_RESISTANCE_Y OF 1 OR MORE\n");
    sound = false;
  }
  if (g != 0) {
    c.inverseGravity = 1.0f / g;
    c.dragOverGravity = ry / g;
  } else {
    std::printf("BALL_computeFlightConstants - BALL_GRAVITY IS 0\n");
    sound = false;
  }
  if (k != 0) {
    c.inverseRoll = 1.0f / k;
  } else {
    // k is 1 minus the rolling coefficient, so a k of 0 means a coefficient of 1, a ball that
    // never slows on the grass.
    std::printf("BALL_computeFlightConstants - BALL_ROLLING_COEFF OF 1\n");
    sound = false;
  }
  if (1.0f - k > 0 && k != 0) {
    c.rollLog = std::log(1.0f - k);
    c.inverseRollLog = 1.0f / c.rollLog;
  } else if (k != 0) {
    std::printf("BALL_computeFlightConstants - BALL_ROLLING_COEFF OF 0 OR LESS\n");
    sound = false;
  }
  return sound;
}

// Only weather 1 takes the rain keys; every other value takes the dry ones. The constants are
// recomputed because roll depends on the rolling coefficient, and from the air values now in
// BALL_state, so an active override survives a change of weather.
void BALL_loadWeatherCoefficients(int weather) {
  static const char* const kDry[5] = {"BALL_BOUNCE_COEFF_XZ", "BALL_ROLLING_COEFF", "BALL_BOUNCE_DAMPING",
                                      "BALL_NL_BOUNCE_DAMPING_SPEED", "BALL_L_BOUNCE_DAMPING"};
  static const char* const kRain[5] = {"RAIN_BALL_BOUNCE_COEFF_XZ", "RAIN_BALL_ROLLING_COEFF",
                                       "RAIN_BALL_BOUNCE_DAMPING", "RAIN_BALL_NL_BOUNCE_DAMPING_SPEED",
                                       "RAIN_BALL_L_BOUNCE_DAMPING"};
  SettingsStore* s = SettingsStore::Instance();
  const char* const* keys = weather == 1 ? kRain : kDry;
  for (int i = 0; i < 5; ++i) BALL_state.weather[i] = s->GetFloat(keys[i]);
  BALL_computeFlightConstants(BALL_state.airResistanceY, BALL_state.gravity, 1.0f - BALL_state.weather[kRolling]);
}

// The values are kept apart from BALL_state as well, because BALL_loadFlightConstants overwrites
// the live ones at the first event or bounce and the next launch needs them to set the override
// again. Note the order: vertical drag comes before horizontal.
void BALL_overrideFlight(float airResistanceY, float airResistanceXZ, float gravity) {
  BALL_overrideValues[0] = airResistanceY;
  BALL_overrideValues[1] = airResistanceXZ;
  BALL_overrideValues[2] = gravity;
  BALL_state.airResistanceY = airResistanceY;
  BALL_state.airResistanceXZ = airResistanceXZ;
  BALL_state.gravity = gravity;
  BALL_computeFlightConstants(airResistanceY, gravity, 1.0f - BALL_state.weather[kRolling]);
  BALL_overrideWanted = 1;
  BALL_overrideActive = 1;
}

void BALL_readFlightKeys() {
  SettingsStore* s = SettingsStore::Instance();
  BALL_state.airResistanceXZ = s->GetFloat("BALL_AIR_RESISTANCE_XZ");
  BALL_state.airResistanceY = s->GetFloat("BALL_AIR_RESISTANCE_Y");
  BALL_state.gravity = s->GetFloat("BALL_GRAVITY");
  BALL_bumpyMinXZ = s->GetFloat("BUMPY_GROUND_MIN_XZ_VEL");
  BALL_bumpyMaxUp = s->GetFloat("BUMPY_GROUND_MAX_VEL_UP");
  BALL_rotationBlend = s->GetFloat("BALL_ROTATION_BLENDRATE_WITH_GROUND");
}

// Clears only the active flag. An override that is still wanted therefore returns at the next
// launch.
void BALL_loadFlightConstants() {
  BALL_readFlightKeys();
  BALL_computeFlightConstants(BALL_state.airResistanceY, BALL_state.gravity, 1.0f - BALL_state.weather[kRolling]);
  BALL_overrideActive = 0;
}

// Leaves the live values alone; the settings come back at the next launch, or earlier at an event
// or bounce.
void BALL_endFlightOverride() { BALL_overrideWanted = 0; }

// Switching it off lasts through the next launch at most, since BALL_launch turns it on again once
// its own prediction is done.
void BALL_setFrameCollisions(bool on) { g_frameOn = on; }
bool BALL_frameCollisionsOn() { return g_frameOn; }

// ---- the step --------------------------------------------------------------

void BALL_stepFlight(BallState* b, BallPrediction* p) {
  // Ticks here count from the launch, not from the match clock; every tick put into the lists and
  // eventTicks is of this kind.
  const int tick = p->simulatedTicks;
  const int slot = (p->tail + 1) % BALL_RING;
  float* pos = p->position;
  float* prev = p->previousPosition;
  float* v = p->velocity;
  uint32_t flags = 0;
  const bool airborneBefore = pos[1] > 0 || v[1] != 0;
  if (airborneBefore && slot != 0 && p->tail >= 0 && (p->entries[p->tail].flags & BFL_BUMP_CARRY))
    flags |= BFL_BUMP_CARRY;

  // The ball moves by the velocity the last step left, and drag, friction and gravity change it
  // only afterwards. BALL_launchToTarget relies on this order: the first tick covers the full
  // launch velocity.
  std::memcpy(prev, pos, 3 * sizeof(float));
  for (int k = 0; k < 3; ++k) pos[k] += v[k];
  p->absX = std::fabs(pos[0]), p->absZ = std::fabs(pos[2]);
  p->absPreviousX = std::fabs(prev[0]), p->absPreviousZ = std::fabs(prev[2]);

  // Crossings of the reference height; the first or second one downward is
  // the descent the headers wait for.
  if ((prev[1] < BALL_REFERENCE_HEIGHT && BALL_REFERENCE_HEIGHT <= pos[1]) ||
      (prev[1] > BALL_REFERENCE_HEIGHT && BALL_REFERENCE_HEIGHT >= pos[1])) {
    flags |= BFL_CROSSING;
    Append(&p->crossings, tick);
    // A flight from below the height crosses it upward first and downward second, one from above
    // crosses downward first. The limit of two covers both and ignores the descents after later
    // bounces.
    if (p->crossings.count <= 2 && prev[1] > pos[1]) {
      b->descentTick = tick;
      std::memcpy(b->descentPosition, pos, 3 * sizeof(float));
    }
  }

  // The ground.
  if (pos[1] < 0) {
    pos[1] = 0;
    const float s = std::fabs(v[1]);
    float k;
    // A hard impact keeps (s / (s + damping)) squared of its speed: with a damping of 2, a speed
    // of 10 keeps 0.69 and one of 30 keeps 0.88. Slower impacts keep a fixed share instead.
    if (s > b->weather[kNonLinearSpeed]) {
      k = s / (s + b->weather[kBounceDamping]);
      k = k * k;
    } else {
      k = b->weather[kLinearDamping];
    }
    v[1] = -v[1] * k;
    if (v[1] < kVerticalStop) v[1] = 0;
    // Tested on the speed after damping. Only a full bounce costs horizontal speed, and it also
    // uses up the backspin: 0.2 takes a further fifth of the speed once, then the flight has none
    // left.
    if (v[1] * v[1] > kBounceEnergy) {
      v[0] *= b->weather[kBounceXZ];
      v[2] *= b->weather[kBounceXZ];
      if (p->backspin != 0) {
        v[0] -= v[0] * p->backspin;
        v[2] -= v[2] * p->backspin;
        p->backspin = 0;
      }
      flags |= BFL_BOUNCE;
      NoteBounce(b, p, tick);
    } else if (p->bouncesInFlight == 0 && std::fabs(v[1]) > 0) {
      flags |= BFL_BOUNCE;
      NoteBounce(b, p, tick);
    }
  }

  // Frame, nets, flags and stadium; then out of play and the areas.
  flags |= BALL_collideFrame(b, p, tick, flags);
  const float hl = FIELD_pitch.halfLength, hw = FIELD_pitch.halfWidth;
  // Out means the whole ball is past the line, hence the added radius. The test is made again
  // after the stadium collision because that may have moved the ball.
  if (p->absZ > hl + BALL_RADIUS || p->absX > hw + BALL_RADIUS) {
    if (g_frameOn) flags |= BALL_collideStadium(p, tick);
    p->absX = std::fabs(pos[0]), p->absZ = std::fabs(pos[2]);
    if (p->absZ > hl + BALL_RADIUS || p->absX > hw + BALL_RADIUS) {
      flags |= BFL_OUT;
      if (p->eventTicks[BALLEV_GOAL] != -1 && p->absZ > hl + BALL_RADIUS) flags |= BFL_OUT_AFTER_GOAL;
      RecordOnce(p, BALLEV_OUT_OF_PLAY, tick);
    }
  }
  // There is no upper limit along the length, so a ball behind the goal line but within this width
  // still counts as in the area.
  if (p->absZ > hl - 864.0f && p->absX < 1056.0f) {
    flags |= BFL_PENALTY_AREA;
    RecordOnce(p, BALLEV_PENALTY_AREA, tick);
  }
  if (p->absZ > hl - 288.0f && p->absX < 480.0f) {
    flags |= BFL_GOAL_AREA;
    RecordOnce(p, BALLEV_GOAL_AREA, tick);
  }
  // Part numbers start at 1 and become single bits: part 3 sets BFL_PART1 << 2. This comes before
  // the net counter runs down, so the last tick of a contact is still marked.
  if ((p->netMode == 1 || p->netMode == 2) && p->netPart > 0) {
    flags |= BFL_PART1 << (p->netPart - 1);
    if (p->netMode == 2) flags |= BFL_IN_NET;
  }

  if (p->netMode == 2) {
    BALL_stepNet(p);
  } else if (p->netMode == 1 && --p->netModeCounter <= 0) {
    p->netMode = 0;
    p->netModeCounter = 0;
  }

  // Air or ground.
  const float vyBefore = v[1];
  const float ry = b->airResistanceY, rxz = b->airResistanceXZ, g = b->gravity;
  if (pos[1] > 0 || std::fabs(v[1]) > kGroundContactSpeed) {
    // With negative gravity the left side is the squared speed the ball would have on reaching the
    // grass, leaving drag aside. At g -0.5, height 1 and speed 0.5 it is 1.25; with a bump limit
    // of 1 that is below 2, so the ball still counts as rolling. Without this the small hops over
    // bumpy ground would escape friction.
    if (v[1] * v[1] - 2 * g * pos[1] < 2 * BALL_bumpyMaxUp * BALL_bumpyMaxUp) {
      flags |= BFL_GROUND;
      RollingFriction(v, b->weather[kRolling]);
      p->curl = 0;
    } else {
      v[0] -= v[0] * rxz;
      v[2] -= v[2] * rxz;
      if (std::fabs(p->curl) > kCurlCutOff) {
        const float k = p->curl * BALL_CURL_SCALE;
        // Turns the direction of travel. The second line uses the x just changed, which keeps the
        // speed from building up: k 0.1 turns (0, 10) into (1, 9.9), while using both old values
        // would give (1, 10), longer than before.
        v[0] = v[0] + k * v[2];
        v[2] = v[2] - k * v[0];
        p->curl *= BALL_CURL_DECAY;
      } else {
        p->curl = 0;
      }
    }
    // Gravity is signed and added, so it must be negative to pull down. Low hops treated as ground
    // go through here too, or they would never land.
    v[1] = v[1] - v[1] * ry + g;
  } else {
    flags |= BFL_GROUND;
    if (v[0] == 0 && v[2] == 0) {
      flags |= BFL_REST;
      RecordOnce(p, BALLEV_REST, tick);
      if (p->netMode == 0) p->atRest = 1;
    } else {
      RecordOnce(p, BALLEV_ROLLING, tick);
      RollingFriction(v, b->weather[kRolling]);
      // The sum of both components, not the true speed: (3, 4) counts as 7, so a diagonal ball
      // starts to hop sooner. The hop is a third of the true speed up to the limit, and gives the
      // next step a ball that leaves the grass.
      if (std::fabs(v[0]) + std::fabs(v[2]) > BALL_bumpyMinXZ) {
        const float up = MATH_sqrt(v[0] * v[0] + v[2] * v[2]) * kBumpFactor;
        v[1] = up < BALL_bumpyMaxUp ? up : BALL_bumpyMaxUp;
        flags |= BFL_BUMP | BFL_BUMP_CARRY;
      }
    }
  }

  // vyBefore was read after the bounce and the nets but before gravity, so an apex is a rise ended
  // by this tick's air step and not by a contact.
  if (v[1] <= 0) {
    flags |= BFL_DESCENDING;
    if (vyBefore > 0) {
      flags |= BFL_APEX;
      Append(&p->apexes, tick);
      // Filled only while negative, as the launch leaves it, so the flight's first apex is kept;
      // ConsumeOne moves it on to later ones.
      if (b->apexHeight < 0) b->apexHeight = pos[1];
    }
  }

  // The slot is written without a look at free, so the caller must make sure there is room, or
  // entries not yet consumed are lost.
  BallRingEntry& e = p->entries[slot];
  std::memcpy(e.position, pos, sizeof e.position);
  e.flags = flags;
  p->tail = slot;
  ++p->count;
  --p->free;
  ++p->simulatedTicks;
  // Clearing aimSerial here, before the check at the end, stops an aimed kick from being solved
  // again once the ball has met something.
  if (flags & BFL_EVENTS) {
    if (p->firstEventTick == -1) p->firstEventTick = tick + 1;
    b->aimSerial = 0;
  }
  if (BALL_overrideActive && (flags & (BFL_EVENTS | BFL_BOUNCE))) BALL_loadFlightConstants();
  // An aimed kick is re-solved at its bounce to still arrive on its tick.
  const int done = tick + 1;
  // Only the aim of the current kick counts, and only once, at its first bounce. The arrival tick
  // must lie ahead so that the solver gets at least one tick: aimTick 40 with 25 done leaves 15.
  if ((flags & BFL_BOUNCE) && b->aimSerial == b->kickSerial && b->aimSerial != 0 && b->aimTick > done) {
    b->aimSerial = 0;
    BALL_solveArrival(pos, b->aimTarget, 0, b->aimTick - done, v);
  }
}

// ---- launch ----------------------------------------------------------------

void BALL_launch(float vx, float vy, float vz, float curl, float backspin, int ticks, float kickerHeading) {
  BallState& b = BALL_state;
  BallPrediction& p = b.prediction;
  // Settles the override before anything is simulated, because the steps below read the air values
  // straight from BALL_state.
  if (!BALL_overrideWanted && BALL_overrideActive) {
    BALL_loadFlightConstants();
  } else if (BALL_overrideWanted && !BALL_overrideActive) {
    BALL_overrideFlight(BALL_overrideValues[0], BALL_overrideValues[1], BALL_overrideValues[2]);
  }
  // A new serial makes the aim of any earlier kick stale, since BALL_stepFlight compares the two.
  ++b.kickSerial;
  b.launchRandom = static_cast<int32_t>(SIMRAND_next());
  HUDEVENT_cancel(10, nullptr);
  b.ticksSinceLaunch = 0;
  b.apexHeight = -1;
  b.bounceCounter = 0;
  b.flags &= ~BALLF_GOAL_FOR_KICKER;
  b.targetTick = b.descentTick = -1;
  std::memcpy(p.launchPosition, b.position, sizeof p.launchPosition);
  std::memcpy(p.position, b.position, sizeof p.position);
  std::memcpy(p.previousPosition, b.position, sizeof p.previousPosition);
  const float v[3] = {vx, vy, vz};
  std::memcpy(p.launchVelocity, v, sizeof v);
  std::memcpy(p.velocity, v, sizeof v);
  std::memcpy(b.velocity, v, sizeof v);
  b.horizontalSpeed = MATH_sqrt(vx * vx + vz * vz);
  b.curl = p.curl = p.launchCurl = curl;
  b.backspin = p.backspin = p.launchBackspin = backspin;
  p.flightStartTick = AI_getCurrentTick();
  p.simulatedTicks = 0;
  p.firstEventTick = -1;
  p.netMode = p.netPart = p.netModeCounter = 0;
  p.bouncesInFlight = 0;
  p.crossings.count = p.bounces.count = p.apexes.count = 0;
  // The old flight's entries must go before the new one is simulated, or BALL_update would first
  // play back positions of the previous kick.
  BALL_resetRing(&p);
  for (int16_t& t : p.eventTicks) t = -1;

  // The visual spin of the new flight.
  if (vy > 0) {
    float side = curl * -4.3690667f;
    // Without curl the tilt comes from the angle between travel and the kicker's heading, in
    // revolutions: travel 0.25 and heading 0.05 give 0.2 * -0.04 = -0.008. A heading below -1,
    // such as the -2 BALL_launchToTarget passes, means there is none.
    if (side == 0 && kickerHeading >= -1.0f) {
      float d = MATH_atan2rev(vx, vz) - kickerHeading;
      if (d > 0.5f) d -= 1.0f;
      side = d * -0.04f;
    }
    side = Clamp(side, -0.25f, 0.25f);
    const float h = MATH_sqrt(vx * vx + vz * vz);
    // Horizontal and square to the travel; a ball sent straight up has no direction, so it keeps
    // the x axis.
    float axis[3] = {1, 0, 0};
    if (h > 0) axis[0] = vz / h, axis[2] = -vx / h;
    // Tilt the axis about the direction of travel by the side angle.
    const float c = MATH_cosrev(side), s = MATH_sinrev(side);
    float tilted[3] = {axis[0] * c, s, axis[2] * c};
    // The setting is the least spin and curl and backspin add at most 0.4: curl 0.1 and backspin 1
    // add 0.2 + 0.16 = 0.36.
    const float angle =
        SettingsStore::Instance()->GetFloat("BALL_ROTATION_BACKSPIN_ADDITION_ON_MIN_KICK") +
        Clamp(std::fabs(2 * curl) + Clamp(backspin * 0.16f, 0, 0.7f), 0, 0.4f);
    MATH_quaternionFromAxisAngle(tilted, angle, b.spinRotation);
  } else {
    MATH_identityQuaternion(b.spinRotation);
  }

  // A ball set down still on the grass needs no flight: the ring stays empty and it is at rest at
  // once.
  if (vx == 0 && vy == 0 && vz == 0 && b.position[1] == 0) {
    p.atRest = 1;
  } else {
    p.atRest = 0;
    if (ticks == -1) ticks = 25;
    if (ticks > BALL_RING) ticks = BALL_RING;
    BALL_simulateFlight(&b, &p, ticks);
  }
  g_frameOn = true;
}

// Solves for the launch velocity that reaches the target after the given ticks, assuming free
// flight without bounce or curl.
void BALL_launchToTarget(const float* target, int ticks) {
  const BallState& b = BALL_state;
  if (ticks < 1) ticks = 1;
  // Horizontal: sum of (1 - rxz)^i over the ticks covers the distance.
  const float axz = 1.0f - b.airResistanceXZ, ay = 1.0f - b.airResistanceY;
  // Each tick's share of the launch speed is summed: with drag 0.1, three ticks give 1 + 0.9 +
  // 0.81 = 2.71, so a distance of 27.1 needs a speed of 10.
  float sxz = 0, sy = 0, pxz = 1, py = 1;
  for (int i = 0; i < ticks; ++i) sxz += pxz, pxz *= axz, sy += py, py *= ay;
  const float ry = b.airResistanceY, g = b.gravity;
  // The height gravity alone adds, starting from no vertical speed. The first tick moves before
  // gravity acts, hence ticks - 1: without drag, g -1 over 3 ticks gives 0 - 1 - 2 = -3.
  const float fall = ry != 0 ? g / ry * (static_cast<float>(ticks) - sy) : g * ticks * (ticks - 1) * 0.5f;
  const float vx = (target[0] - b.position[0]) / sxz, vz = (target[2] - b.position[2]) / sxz;
  float vy = (target[1] - b.position[1] - fall) / sy;
  // A downward launch is not allowed, so a target that would need one is passed above.
  if (vy < 0) vy = 0;
  BALL_launch(vx, vy, vz, 0, 0, -1, -2.0f);
}

// ---- the live ball ---------------------------------------------------------

namespace {

struct OutPayload {  // 57
  Ptr32<MatchPlayer> player;
  uint8_t pad[20];
  float position[3];
};
static_assert(offsetof(OutPayload, position) == 24);
struct FramePayload {  // 65
  float velocity[3];
  float position[3];
  int32_t part;
};
struct SpeedPayload {  // 66
  float speed;
  float position[3];
};
struct WoodworkPayload {  // 61, 62
  float speed;
  float position[3];
  int32_t side;
  int32_t attackDir;
};
struct BouncePayload {  // 67
  float velocity[3];
  float position[3];
};
struct GroundPayload {  // 64
  uint8_t pad[36];
  float speed;
  float position[3];
  uint8_t owned;
};
static_assert(offsetof(GroundPayload, speed) == 36 && offsetof(GroundPayload, position) == 40 &&
              offsetof(GroundPayload, owned) == 52);

// Event ticks count from the launch while the ring lookup counts from now: tick 40 with 30 elapsed
// asks for 10 ahead.
bool ListedInRange(int tick) {
  return tick != -1 && BALL_getPredictionSlot(&BALL_state.prediction, tick - BALL_state.ticksSinceLaunch) != -1;
}

void Woodwork(uint32_t flags, float speed, const float* start) {
  BallState& b = BALL_state;
  if (!ListedInRange(b.prediction.eventTicks[BALLEV_GOAL]) && AI_getPeriodType() != 4) BALL_setContactType(64);
  WoodworkPayload e{};
  e.speed = speed;
  std::memcpy(e.position, start, sizeof e.position);
  // Stays -1, with attackDir 0, when neither side has possession or the kicker has no side.
  e.side = -1;
  const int side = b.possessingSide;
  if (side == 0 || side == 1) {
    MatchPlayer* kicker = b.lastKickerBySide[side];
    const int kickerSide = kicker ? PLAYER_getSide(kicker) : -1;
    if (kickerSide >= 0) {
      e.side = kickerSide;
      e.attackDir = AI_teams[kickerSide].attackDir;
    }
  }
  if (flags & BFL_POST) EVENT_post(61, &e, sizeof e);
  if (flags & BFL_CROSSBAR) EVENT_post(62, &e, sizeof e);
  const int gs = AI_getGameState();
  if (gs == 6 || gs == 7 || gs == 9) {
    int level = 2;
    // Speed sets the level: 28 gives 5 and 16 gives 4, while 10 gives 3 only after more than 30
    // ticks of flight and otherwise 2.
    if (speed > 25) {
      level = 5;
    } else if (speed > 15) {
      level = 4;
    } else if (b.ticksSinceLaunch > 30 && speed > 5) {
      level = 3;
    }
    CONTROLLER_rumbleAll(level, b.travelHeading, 15);
  }
}

// Sets the practice situation up again once a bounce shows the ball has left the area the mode is
// about. The first 150 ticks after the set-play kick are left out so that the kick itself does not
// trigger it.
void PracticeAfterBounce() {
  const int mode = AI_state.practiceMode;
  if (mode < 3 || mode > 16) return;
  if (AI_getCurrentTick() - RULES_record.setPlayKickTick <= 150) return;
  const float* p = BALL_state.position;
  const float hl = FIELD_pitch.halfLength;
  const float az = std::fabs(p[2]), ax = std::fabs(p[0]);
  if (mode <= 4) {
    if (az < hl - 864.0f && !(BALL_state.flags & BALLF_OUT_OF_PLAY) && AI_isHistoryEntryValidA())
      RULES_setupPracticeKick(1);
  } else if (mode <= 10) {
    if (az < hl - 288.0f || ax > 480.0f) RULES_setupPracticeSetPiece(1);
  } else if (az < hl - 864.0f) {
    RULES_setupPracticeSetPiece(1);
  }
}

// Moves the live ball on by one stored tick and acts on its flags. The start values were taken
// before the whole update, so contact events report the speed of approach and not the speed after
// the rebound.
void ConsumeOne(const float* startVelocity, float startSpeed, const float* startPosition) {
  BallState& b = BALL_state;
  BallPrediction& r = b.prediction;
  if (r.count <= 0) {
    BALL_resetRing(&r);
    return;
  }
  const BallRingEntry& e = r.entries[r.head];
  r.head = (r.head + 1) % BALL_RING;
  --r.count;
  ++r.free;
  std::memcpy(b.previousPosition, b.position, sizeof b.position);
  std::memcpy(b.position, e.position, sizeof b.position);
  // Taken from the distance really moved, so a contact that shifted the ball shows in it.
  for (int k = 0; k < 3; ++k) b.velocity[k] = b.position[k] - b.previousPosition[k];
  b.horizontalSpeed = MATH_sqrt(b.velocity[0] * b.velocity[0] + b.velocity[2] * b.velocity[2]);
  const uint32_t flags = b.stepFlags = e.flags;
  const int gs = AI_getGameState();

  if (flags & BFL_OUT_PARTS) {
    // The flag lets the event go out once, on the first step outside; a later step back inside
    // clears it and arms the event again.
    if ((gs == 9 || gs == 5 || AI_getPeriodType() == 4) && !(b.flags & BALLF_OUT_OF_PLAY)) {
      AI_teams[0].deflector = AI_teams[1].deflector = nullptr;
      b.flags &= ~BALLF_AT_FEET;
      b.flags |= BALLF_OUT_OF_PLAY;
      b.outOfPlayPoint[0] = b.position[0];
      b.outOfPlayPoint[1] = b.position[1];
      b.outOfPlayPoint[2] = b.position[2] + (b.position[2] < 0 ? -1.0f : 1.0f);
      if (r.eventTicks[BALLEV_GOAL] != -1) b.flags |= BALLF_GOAL;
      OutPayload o{};
      MatchPlayer* who = b.previousOwner;
      if (!who) {
        const PlayerSeat* keeper = SEATS_at(0, 0);
        who = keeper ? keeper->player : nullptr;
      }
      o.player = who;
      std::memcpy(o.position, b.position, sizeof o.position);
      EVENT_post(57, &o, sizeof o);
    }
  } else {
    b.flags &= ~BALLF_OUT_OF_PLAY;
  }

  if (flags & BFL_PARTS) {
    // Finds the lowest part bit; the enclosing test ensures that one is set, or the loop would not
    // end.
    int part = 1;
    while (!(flags & (BFL_PART1 << (part - 1)))) ++part;
    b.framePart = part;
    // Only the first step of a contact posts events and ends possession. The state is nonzero
    // while contact lasts and returns to 0 on the first step without a part.
    if (b.frameContactState == 0) {
      FramePayload f{};
      std::memcpy(f.velocity, startVelocity, sizeof f.velocity);
      std::memcpy(f.position, b.position, sizeof f.position);
      f.part = part;
      EVENT_post(65, &f, sizeof f);
      SpeedPayload s{};
      s.speed = startSpeed;
      std::memcpy(s.position, startPosition, sizeof s.position);
      EVENT_post(66, &s, sizeof s);
      b.holder = nullptr;
      BALL_releasePossessionQuiet(b.owner);
    }
    b.frameContactState = (flags & BFL_IN_NET) ? 2 : 1;
  } else {
    b.frameContactState = b.framePart = 0;
  }

  if (flags & (BFL_POST | BFL_CROSSBAR)) Woodwork(flags, startSpeed, startPosition);

  if (flags & BFL_APEX) {
    PopFront(&r.apexes);
    if (r.apexes.count > 0) {
      float at[3];
      if (ListedInRange(r.apexes.ticks[0]) && BALL_getPredictedAtTick(r.apexes.ticks[0], at, nullptr, nullptr))
        b.apexHeight = at[1];
    }
  }

  if (flags & BFL_BOUNCE) {
    BouncePayload bp{};
    std::memcpy(bp.velocity, b.velocity, sizeof bp.velocity);
    std::memcpy(bp.position, b.position, sizeof bp.position);
    EVENT_post(67, &bp, sizeof bp);
    GroundPayload gp{};
    gp.speed = b.horizontalSpeed;
    std::memcpy(gp.position, b.position, sizeof gp.position);
    gp.owned = b.owner ? 1 : 0;
    EVENT_post(64, &gp, sizeof gp);
    PracticeAfterBounce();
    // The bounce just played must be removed first, so that ticks[0] below is the next one and the
    // target moves ahead of the ball.
    PopFront(&r.bounces);
    if (!(b.flags & BALLF_KEEP_TARGET) && r.bounces.count > 0) {
      float at[3];
      if (BALL_getPredictedAtTick(r.bounces.ticks[0], at, nullptr, nullptr)) {
        b.targetPosition[0] = at[0], b.targetPosition[1] = 0, b.targetPosition[2] = at[2];
        b.targetTick = r.bounces.ticks[0];
      }
    }
    ++b.bounceCounter;
  }

  if (flags & BFL_GROUND) b.apexHeight = 0;
}

}  // namespace

void BALL_update(int n) {
  BallState& b = BALL_state;
  // A held ball consumes nothing and its flight clock stands still, so the stored prediction stays
  // as it was.
  if (BALL_heldThisTick) {
    BALL_carrier = b.holder;
    return;
  }
  BALL_carrier = nullptr;
  BALL_simulateFlight(&b, &b.prediction, BALL_TICKS_PER_UPDATE * n);
  const float startVelocity[3] = {b.velocity[0], b.velocity[1], b.velocity[2]};
  const float startPosition[3] = {b.position[0], b.position[1], b.position[2]};
  const float startSpeed = b.horizontalSpeed;
  for (int i = 0; i < n; ++i) ConsumeOne(startVelocity, startSpeed, startPosition);
  // Added after the steps, so tick lookups inside ConsumeOne count from the start of the update.
  b.ticksSinceLaunch += n;
  // Once the target tick has passed the target follows the ball; with no bounce known targetTick
  // is -1 and this holds from the start.
  if (b.ticksSinceLaunch > b.targetTick) std::memcpy(b.targetPosition, b.position, sizeof b.position);
  BALL_updateOrientation();
  // A ball at rest or moving only up and down keeps its last heading.
  if (b.velocity[0] != 0 || b.velocity[2] != 0) b.travelHeading = MATH_atan2rev(b.velocity[0], b.velocity[2]);
}

void BALL_updateOrientation() {
  BallState& b = BALL_state;
  float* spin = b.spinRotation;
  const float* v = b.velocity;
  const float speed = b.horizontalSpeed;
  if (b.flags & BALLF_AT_FEET) {
    MATH_identityQuaternion(spin);
  } else if (speed == 0) {
    MATH_identityQuaternion(spin);
  } else {
    float axis[3] = {v[2] / speed, 0, -v[0] / speed};  // horizontal, across the travel
    float rolling[4];
    if (b.position[1] < 2.0f || (b.stepFlags & BFL_IN_NET)) {
      float angle = speed * BALL_rollingAngleFactor * 0.5f;
      angle *= -1.0f / MATH_TWOPI;
      MATH_quaternionFromAxisAngle(axis, angle, rolling);
      // On the grass or in a net the spin is drawn towards that of a rolling ball bit by bit, so a
      // landing does not change it at a stroke.
      const float blend = (b.stepFlags & BFL_IN_NET) ? 0.2f : BALL_rotationBlend;
      MATH_slerpQuaternion(blend, spin, rolling, spin);
    } else if (b.stepFlags & (BFL_POST | BFL_CROSSBAR)) {
      float next[3];
      // The velocity still holds the move up to the woodwork, so the axis is taken from the next
      // predicted position to fit the rebound.
      if (BALL_predict(1, false, next, nullptr) == 2) {
        const float dx = next[0] - b.position[0], dz = next[2] - b.position[2];
        const float h = MATH_sqrt(dx * dx + dz * dz);
        if (h > 0) axis[0] = dz / h, axis[2] = -dx / h;
      }
      MATH_quaternionFromAxisAngle(axis, -0.05f, spin);
    } else if (spin[3] > 0.9994f) {
      float extra[4], out[4];
      MATH_quaternionFromAxisAngle(axis, -0.0003f, extra);
      MATH_multiplyQuaternion(spin, extra, out);
      std::memcpy(spin, out, sizeof out);
    }
    if (b.stepFlags & BFL_BUMP) {
      float angle = speed * BALL_rollingAngleFactor * -0.5f / MATH_TWOPI;
      float rolling[4];
      MATH_quaternionFromAxisAngle(axis, angle, rolling);
      // The added 0.01 keeps the division defined when the bump limit is 0.
      MATH_slerpQuaternion(v[1] / (BALL_bumpyMaxUp + 0.01f) * 0.5f, spin, rolling, spin);
    }
  }
  float out[4];
  MATH_multiplyQuaternion(b.orientation, spin, out);
  // Repeated products gather rounding errors, and without this the orientation would slowly stop
  // being a pure rotation.
  MATH_normaliseQuaternion(out);
  std::memcpy(b.orientation, out, sizeof out);
}
