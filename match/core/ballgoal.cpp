/*
 * Sweeps one predicted move of the ball, from the previous position to the new one, against the
 * goal frame, nets, corner flags, stanchions and stadium, and changes position and velocity at a
 * contact. BALL_calculateGoalFrame must have filled BALL_goalFrame first, since the frame and net
 * tests read their planes and radii from it. BALL_collideFrame keeps only the earliest contact of
 * the move, answers it, and on a net contact sets netMode to 2 with a part and an anchor.
 * BALL_stepNet then moves the ball under that state until it leaves the net, when netMode drops to
 * 1. The event ticks in the prediction hold the first tick of each kind, and goal detection
 * depends on them.
 */
#include "match/core/ballgoal.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

#include "match/core/ballflight.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchapi.h"
#include "match/core/matchstate.h"
#include "match/core/teams.h"
#include "match/players/playerquery.h"
#include "platform/math.h"

GoalFrame BALL_goalFrame;

namespace {

// In y a position is the ball's underside, in x and z its centre. That is why kR is added to y in
// the bar test, and why the roof seen from inside lies two radii below the bar's axis.
constexpr float kR = BALL_RADIUS;
// Just above 1, so that a contact at the very end of the move (t = 1) still beats the empty hit.
constexpr float kBestStart = 1.001f;
constexpr int kStateGoalKeeperRestart = 13;

enum Kind { kNone = 0, kPost = 1, kBar = 2, kRoofIn = 5, kSideIn = 6, kBackIn = 7, kRoofOut = 8, kSideOut = 9,
            kBackOut = 10, kFlag = 11, kStanchion = 12 };

struct Hit {
  float t = kBestStart;
  int kind = kNone;
  float centre[2] = {0, 0};  // the pole's or bar's axis in its plane
  int part = 0;
  float sz = 1;  // the goal's end
};

float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// The earliest t in [0, best) at which a point moving from a to b in a
// plane comes within radius of the centre, approaching it.
bool SweptCircle(const float* a, const float* b, const float* c, float radius, float best, float* t) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float ex = a[0] - c[0], ey = a[1] - c[1];
  const float qa = dx * dx + dy * dy;
  // No movement in this plane: without this the root would divide by zero.
  if (qa == 0) return false;
  const float qb = 2 * (dx * ex + dy * ey);
  if (qb >= 0) return false;  // moving away
  const float qc = ex * ex + ey * ey - radius * radius;
  const float disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return false;
  float root = (-qb - MATH_sqrt(disc)) / (2 * qa);
  // A start inside the circle has a negative smaller root, which the next test would reject and
  // let the ball pass through.
  if (qc < 0) root = 0;  // already touching: contact at once
  if (root < 0 || root >= best) return false;
  *t = root;
  return true;
}

// The time at which a move of `from` to `to` along a plane's normal
// crosses `plane`; rejected when the move is below 0.0001 or the ratio
// would exceed 32768 times it.
bool PlaneTime(float from, float to, float plane, float* t) {
  const float move = to - from;
  if (std::fabs(move) < 0.0001f) return false;
  const float dist = plane - from;
  // Bounds the quotient before the division. The range test below still decides whether the
  // crossing lies within this move.
  if (std::fabs(dist) > 32768.0f * std::fabs(move)) return false;
  const float r = dist / move;
  if (r < 0 || r > 1) return false;
  *t = r;
  return true;
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// The strict comparison keeps the earlier candidate on a tie, so the order of the tests in
// BALL_collideFrame decides equal times.
void Consider(Hit* best, float t, int kind, int part, float sz) {
  if (t >= 0 && t < best->t) {
    best->t = t;
    best->kind = kind;
    best->part = part;
    best->sz = sz;
  }
}

// Share of the velocity kept on hitting a net; faster balls lose more. Speed 10 or less keeps 0.4,
// speed 20 keeps 0.3, speed 30 or more keeps 0.2.
float NetFactor(const float* v) {
  float s = MATH_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  s = s < 10 ? 10 : (s > 30 ? 30 : s);
  return 0.5f - s * 0.01f;
}

// Mirrors the horizontal velocity about a normal that must have unit length, then scales it. A vz
// of 20 straight onto the normal (0, -1) gives d = -20, so vz becomes -20, and -10 with keep 0.5.
void ReflectPlanar(float* v, float nx, float nz, float keep, float keepY) {
  const float d = v[0] * nx + v[2] * nz;
  v[0] = (v[0] - 2 * d * nx) * keep;
  v[2] = (v[2] - 2 * d * nz) * keep;
  v[1] *= keepY;
}

// Records a goal at most once per prediction and returns 0 when it refuses. A stadium contact
// beforehand rules a goal out, and so does having been out of play for more than 10 ticks.
uint32_t DetectGoal(BallState* b, BallPrediction* p, int tick, float z) {
  if (p->eventTicks[BALLEV_GOAL] != -1 || p->eventTicks[BALLEV_STADIUM] != -1) return 0;
  const int out = p->eventTicks[BALLEV_OUT_OF_PLAY];
  if (out != -1 && tick - out > 10) return 0;
  p->eventTicks[BALLEV_GOAL] = static_cast<int16_t>(tick);
  if (b->lastKicker) {
    const int side = PLAYER_getSide(b->lastKicker);
    if (side >= 0 && AI_teams[side].attackDir != (z > 0 ? 1 : 0)) b->flags |= BALLF_GOAL_FOR_KICKER;
  }
  return BFL_OUT | BFL_GOAL;
}

void EnterNet(BallState* b, BallPrediction* p, int part, const float* anchor) {
  // A ball already held by a net keeps the position from before its first contact; only a fresh
  // entry overwrites it.
  if (p->netMode != 2) std::memcpy(p->netEntryPrevious, p->previousPosition, sizeof p->netEntryPrevious);
  p->netMode = 2;
  p->netPart = part;
  std::memcpy(p->netAnchor, anchor, sizeof p->netAnchor);
  // The anchor goes to the ball state as well as to the prediction, so the two must be written
  // together.
  std::memcpy(b->targetPosition, anchor, sizeof p->netAnchor);
}

// Clamps the size of v and gives it the caller's sign, so an anchor stays at the goal that was hit
// even if v has the other sign.
float ClampAbs(float v, float lo, float hi, float sign) {
  const float a = std::fabs(v);
  return sign * (a < lo ? lo : (a > hi ? hi : a));
}

// Between the goal line and the back net (its outer face), at this z.
bool InNetDepth(const GoalFrame& g, float z) {
  const float az = std::fabs(z);
  return az >= g.hl && az <= g.outerBackZ;
}

}  // namespace

// Must run again whenever FIELD_pitch changes, because the values are copied. Radii and planes
// already include the ball's radius, so the collision tests can treat the ball as a point.
void BALL_calculateGoalFrame() {
  const PitchRecord& f = FIELD_pitch;
  GoalFrame& g = BALL_goalFrame;
  g.hl = f.halfLength;
  g.hw = f.halfWidth;
  g.goalHeight = f.goalHeight;
  g.halfGoalWidth = f.halfGoalWidth;
  g.postThickness = f.postThickness;
  g.barThickness = f.crossbarThickness;
  g.netDepthGround = f.netDepthGround;
  g.netDepthBar = f.netDepthCrossbar;
  g.postX = f.halfGoalWidth + f.postThickness * 0.5f;
  g.postZ = f.halfLength - 4.8f;
  g.postRadius = f.postThickness * 0.5f + kR;
  g.barHeight = f.goalHeight + f.crossbarThickness * 0.5f;
  g.barRadius = f.crossbarThickness * 0.5f + kR;
  g.innerBackZ = f.halfLength + f.netDepthGround - kR;
  g.outerBackZ = f.halfLength + f.netDepthGround + kR;
  g.innerSideX = g.postX - kR;
  g.outerSideX = g.postX + kR;
  // The underside height at which the top of the ball reaches the bar's axis; from above, the
  // underside itself meets that height.
  g.innerRoofY = g.barHeight - 2 * kR;
  g.outerRoofY = g.barHeight;
}

// Clears the net state only; the event ticks in the prediction stay as they are.
void BALL_resetNet(BallPrediction* p) {
  p->netMode = p->netPart = p->netModeCounter = 0;
  std::memset(p->netAnchor, 0, sizeof p->netAnchor);
  std::memset(p->netEntryPrevious, 0, sizeof p->netEntryPrevious);
}

uint32_t BALL_collideFrame(BallState* b, BallPrediction* p, int tick, uint32_t) {
  // With frame collisions off, only a ball flagged as at feet is still tested.
  if (!BALL_frameCollisionsOn() && !(b->flags & BALLF_AT_FEET)) return 0;
  const GoalFrame& g = BALL_goalFrame;
  float* pos = p->position;
  const float* q = p->previousPosition;
  float* v = p->velocity;
  const float ax = std::fabs(pos[0]), az = std::fabs(pos[2]);
  const float aqx = std::fabs(q[0]), aqz = std::fabs(q[2]);
  Hit hit;
  uint32_t flags = 0;

  // Corner flags and stanchions: poles in the ground plane.
  if (az > g.hl - 32 && aqz > g.hl - 32 && ax > g.hw - 32 && aqx > g.hw - 32 && pos[1] < 80) {
    const float a[2] = {q[0], q[2]}, e[2] = {pos[0], pos[2]};
    const float c[2] = {Sign(pos[0]) * g.hw, Sign(pos[2]) * g.hl};
    float t;
    // Passing hit.t as the limit means a success is always earlier than the stored hit, so
    // Consider accepts it and the centre copied below belongs to the same contact.
    if (SweptCircle(a, e, c, 1.0f, hit.t, &t)) {
      Consider(&hit, t, kFlag, 0, Sign(pos[2]));
      std::memcpy(hit.centre, c, sizeof c);
    }
  }
  if (az > g.hl + 128 && aqz > g.hl + 128 && ax < 800 && aqx < 800 && pos[1] < 168) {
    const float a[2] = {q[0], q[2]}, e[2] = {pos[0], pos[2]};
    const float c[2] = {Sign(pos[0]) * 284.0f, Sign(pos[2]) * (g.hl + 234.4f)};
    float t;
    if (SweptCircle(a, e, c, kR + 4, hit.t, &t)) {
      Consider(&hit, t, kStanchion, 0, Sign(pos[2]));
      std::memcpy(hit.centre, c, sizeof c);
    }
  }

  // Picks the goal end from the sum of both z values, so start and end of the move share one sign.
  const float sz = Sign(pos[2] + q[2]);
  // While a net holds the ball, BALL_stepNet governs it; testing the frame and nets here as well
  // would catch it again each tick.
  if (p->netMode != 2) {
    // Posts and bar near a goal line.
    const float zLo = g.hl - (g.postThickness + kR) - 10, zHi = g.hl + kR + 10;
    const bool nearLine = (az >= zLo && az <= zHi) || (aqz >= zLo && aqz <= zHi);
    const bool nearPost = ax <= g.postX + kR + 10 || aqx <= g.postX + kR + 10;
    if (nearLine && nearPost) {
      const float xMin = g.halfGoalWidth - kR - 10;
      // The posts are tested as endless vertical poles, so the height limit here keeps a ball
      // above the bar from striking them.
      if ((ax >= xMin && pos[1] < g.barHeight - kR) || (aqx >= xMin && q[1] < g.barHeight - kR)) {
        for (float sx : {-1.0f, 1.0f}) {
          const float a[2] = {q[0], q[2]}, e[2] = {pos[0], pos[2]};
          const float c[2] = {sx * g.postX, sz * g.postZ};
          float t;
          if (SweptCircle(a, e, c, g.postRadius, hit.t, &t)) {
            Consider(&hit, t, kPost, 0, sz);
            std::memcpy(hit.centre, c, sizeof c);
          }
        }
      }
      const float yLo = g.goalHeight - kR - 10, yHi = g.goalHeight + g.barThickness + kR + 10;
      if (((pos[1] >= yLo && pos[1] <= yHi) || (q[1] >= yLo && q[1] <= yHi)) &&
          (ax <= g.postX + kR || aqx <= g.postX + kR)) {
        const float a[2] = {q[1] + kR, q[2]}, e[2] = {pos[1] + kR, pos[2]};
        // The bar is swept in the y-z plane, so the first coordinate of this centre is a height,
        // not an x. The sweep knows nothing of x, hence the check of the width at the contact
        // time.
        const float c[2] = {g.barHeight, sz * g.postZ};
        float t;
        if (SweptCircle(a, e, c, g.barRadius, hit.t, &t) && std::fabs(Lerp(q[0], pos[0], t)) <= g.postX + kR) {
          Consider(&hit, t, kBar, 0, sz);
          std::memcpy(hit.centre, c, sizeof c);
        }
      }
    }

    // The nets from inside, and the goal-line crossing.
    const bool sameX = Sign(pos[0]) == sz;
    if (aqx <= g.innerSideX && az >= g.hl) {
      float t;
      // A ball that starts more than a radius past the goal line meets the back net from inside
      // only if a goal was already recorded or the game is in state 13.
      if ((p->eventTicks[BALLEV_GOAL] != -1 || AI_getGameState() == kStateGoalKeeperRestart || aqz <= g.hl + kR) &&
          PlaneTime(aqz, az, g.innerBackZ, &t) && std::fabs(Lerp(q[0], pos[0], t)) <= g.innerSideX)
        Consider(&hit, t, kBackIn, 4, sz);
      // The side nets and the roof end at the back net: a ball behind the
      // goal (one that went over or round it) meets neither there.
      if (PlaneTime(aqx, ax, g.innerSideX, &t) && InNetDepth(g, Lerp(q[2], pos[2], t)) &&
          Lerp(q[1], pos[1], t) <= g.innerRoofY)
        Consider(&hit, t, kSideIn, sameX ? 2 : 3, sz);
      if (PlaneTime(q[1], pos[1], g.innerRoofY, &t) && pos[1] > q[1] && InNetDepth(g, Lerp(q[2], pos[2], t)) &&
          std::fabs(Lerp(q[0], pos[0], t)) <= g.innerSideX)
        Consider(&hit, t, kRoofIn, 1, sz);
      // The whole ball must pass the line, so the plane is one radius beyond it. A contact earlier
      // in the tests skips this; the inner net responses call DetectGoal themselves.
      if (aqz <= g.hl + kR && az > g.hl + kR && hit.kind == kNone) {
        float tl = 0;
        if (PlaneTime(aqz, az, g.hl + kR, &tl) && std::fabs(Lerp(q[0], pos[0], tl)) <= g.postX - kR && Lerp(q[1], pos[1], tl) <= g.barHeight - 2 * kR)
          flags |= DetectGoal(b, p, tick, pos[2]);
      }
    }

    // The nets from outside.
    const bool pitchSide = az < g.hl && aqz < g.hl;
    const bool beyond = az > g.outerBackZ && aqz > g.outerBackZ;
    const bool wide = ax > g.outerSideX && aqx > g.outerSideX;
    const bool above = pos[1] > g.outerRoofY && q[1] > g.outerRoofY;
    // Quick rejection: a move with both ends beyond the same outer face cannot cross the box
    // around the net.
    if (!pitchSide && !beyond && !wide && !above) {
      float t;
      // Each outer face is tested only when the move starts outside it, so a ball leaving the goal
      // from within is not caught here.
      if (aqx > g.outerSideX && PlaneTime(aqx, ax, g.outerSideX, &t)) {
        const float zt = std::fabs(Lerp(q[2], pos[2], t));
        if (zt >= g.hl && zt <= g.outerBackZ && Lerp(q[1], pos[1], t) <= g.outerRoofY)
          Consider(&hit, t, kSideOut, sameX ? 6 : 7, sz);
      }
      if (q[1] > g.outerRoofY && PlaneTime(q[1], pos[1], g.outerRoofY, &t)) {
        const float zt = std::fabs(Lerp(q[2], pos[2], t));
        if (zt >= g.hl && zt <= g.outerBackZ && std::fabs(Lerp(q[0], pos[0], t)) <= g.outerSideX)
          Consider(&hit, t, kRoofOut, 5, sz);
      }
      if (aqz > g.outerBackZ && PlaneTime(aqz, az, g.outerBackZ, &t)) {
        if (std::fabs(Lerp(q[0], pos[0], t)) <= g.outerSideX && Lerp(q[1], pos[1], t) <= g.outerRoofY)
          Consider(&hit, t, kBackOut, 8, sz);
      }
    }
  }

  if (hit.kind == kNone) return flags;

  // The response.
  for (int k = 0; k < 3; ++k) pos[k] = Lerp(q[k], pos[k], hit.t);
  if (p->eventTicks[BALLEV_FRAME] == -1) p->eventTicks[BALLEV_FRAME] = static_cast<int16_t>(tick);
  const float hsz = hit.sz;
  // Height 0 makes the default anchor draw the ball down the net to the ground. Only the outside
  // roof overrides it.
  float anchor[3] = {pos[0], 0, pos[2]};
  switch (hit.kind) {
    case kPost: {
      float nx = pos[0] - hit.centre[0], nz = pos[2] - hit.centre[1];
      const float l = MATH_sqrt(nx * nx + nz * nz);
      // A ball exactly on the axis has no normal; the zero vector then leaves the direction alone
      // and only the damping applies.
      if (l > 0) nx /= l, nz /= l;
      ReflectPlanar(v, nx, nz, 0.5f, 0.5f);
      p->curl = 0;
      flags |= BFL_POST;
      break;
    }
    case kBar: {
      float ny = pos[1] + kR - hit.centre[0], nz = pos[2] - hit.centre[1];
      const float l = MATH_sqrt(ny * ny + nz * nz);
      if (l > 0) ny /= l, nz /= l;
      const float d = v[1] * ny + v[2] * nz;
      v[1] = (v[1] - 2 * d * ny) * 0.5f;
      v[2] = (v[2] - 2 * d * nz) * 0.5f;
      // The speed along the bar is not reflected, only reduced.
      v[0] *= 0.75f;
      flags |= BFL_CROSSBAR;
      break;
    }
    case kFlag:
    case kStanchion: {
      float nx = pos[0] - hit.centre[0], nz = pos[2] - hit.centre[1];
      const float l = MATH_sqrt(nx * nx + nz * nz);
      if (l > 0) nx /= l, nz /= l;
      // A corner flag absorbs most of the horizontal speed, keeping 0.2, while a stanchion keeps
      // 0.6.
      ReflectPlanar(v, nx, nz, hit.kind == kFlag ? 0.2f : 0.6f, 0.5f);
      flags |= BFL_STADIUM;
      break;
    }
    case kRoofIn:
      flags |= DetectGoal(b, p, tick, pos[2]);
      EnterNet(b, p, 1, anchor);
      v[0] *= 0.5f, v[2] *= 0.5f;
      // Moves the ball one unit off the plane so that the next tick does not start on it; the
      // other nets do the same along their own normals.
      pos[1] -= 1;
      break;
    case kSideIn:
    case kSideOut: {
      if (hit.kind == kSideIn && std::fabs(pos[2]) <= g.innerBackZ) flags |= DetectGoal(b, p, tick, pos[2]);
      // Aims 7.5 ticks ahead along the net, held 2 units inside its ends. It has to be worked out
      // before the velocity is damped below.
      anchor[2] = ClampAbs(pos[2] + 7.5f * v[2], g.hl + 2, g.innerBackZ - 2, hsz);
      EnterNet(b, p, hit.part, anchor);
      const float f = NetFactor(v);
      for (int k = 0; k < 3; ++k) v[k] *= f;
      v[0] = -v[0];
      pos[0] += hit.kind == kSideIn ? -Sign(pos[0]) : Sign(pos[0]);
      break;
    }
    case kBackIn: {
      flags |= DetectGoal(b, p, tick, pos[2]);
      anchor[0] = pos[0] + 5 * v[0];
      // Keeps the anchor 16 units clear of the side nets, so a ball hitting near a corner is not
      // drawn into them.
      if (std::fabs(anchor[0]) > g.innerSideX - 16) anchor[0] = Sign(anchor[0]) * (g.innerSideX - 16);
      EnterNet(b, p, 4, anchor);
      const float f = NetFactor(v);
      for (int k = 0; k < 3; ++k) v[k] *= f;
      v[2] = -v[2];
      pos[2] -= hsz;
      break;
    }
    case kRoofOut:
      // The velocity is left unchanged here, because BALL_stepNet chooses between a bounce and a
      // sag from the speed on arrival.
      anchor[1] = pos[1] - 6;
      EnterNet(b, p, 5, anchor);
      break;
    case kBackOut: {
      anchor[2] = hsz * g.outerBackZ;
      EnterNet(b, p, 8, anchor);
      const float f = NetFactor(v);
      for (int k = 0; k < 3; ++k) v[k] *= f;
      v[2] = -v[2];
      pos[2] += hsz;
      break;
    }
  }
  // Parts 1 to 8 map to 0x10000 up to 0x800000; part 5, the outer roof, gives 0x100000. Posts,
  // bar, flags and stanchions have part 0 and set no part bit.
  if (hit.part) flags |= BFL_PART1 << (hit.part - 1);
  // The net from outside is out of play even where the ball's centre is
  // still within a radius of the goal line (a drop onto the roof just
  // behind the bar): the flight is out from here, so a roof that sags it
  // down and back in under the bar scores nothing.
  if ((hit.kind == kRoofOut || hit.kind == kSideOut || hit.kind == kBackOut) &&
      p->eventTicks[BALLEV_OUT_OF_PLAY] == -1)
    p->eventTicks[BALLEV_OUT_OF_PLAY] = static_cast<int16_t>(tick);
  // The position moved back to the contact, so the stored absolute values must follow it.
  p->absX = std::fabs(pos[0]), p->absZ = std::fabs(pos[2]);
  return flags;
}

void BALL_stepNet(BallPrediction* p) {
  const GoalFrame& g = BALL_goalFrame;
  float* pos = p->position;
  float* v = p->velocity;
  const int part = p->netPart;
  const float sx = Sign(pos[0]), sz = Sign(pos[2]);
  if (part >= 1 && part <= 4) {
    // Only outward motion is reversed, so a ball still beyond the plane on the next tick is not
    // turned outward again.
    if ((part == 1 || part == 4) && std::fabs(pos[0]) > g.innerSideX && v[0] * sx > 0) v[0] *= -0.25f;
    if ((part == 2 || part == 3) && pos[1] > g.innerRoofY && v[1] > 0) v[1] *= -0.25f;
    if (std::fabs(pos[2]) > g.innerBackZ && v[2] * sz > 0) v[2] *= -0.25f;
  }
  // Still against the net part's plane?
  bool touching;
  // Each plane has one radius of slack, so small swings do not release the ball. Part 5 also lets
  // go once the ball has slid past the goal line toward the pitch.
  switch (part) {
    case 1: touching = pos[1] >= g.innerRoofY - kR; break;
    case 2:
    case 3: touching = std::fabs(pos[0]) >= g.innerSideX - kR; break;
    case 4: touching = std::fabs(pos[2]) >= g.innerBackZ - kR; break;
    case 5: touching = pos[1] <= g.outerRoofY + kR && std::fabs(pos[2]) >= g.hl; break;
    case 6:
    case 7: touching = std::fabs(pos[0]) <= g.outerSideX + kR; break;
    default: touching = std::fabs(pos[2]) <= g.outerBackZ + kR; break;
  }
  if (!touching) {
    // Leaving mode 2 lets BALL_collideFrame test the posts, bar and nets again.
    p->netMode = 1;
    p->netModeCounter = 50;
    return;
  }
  if (part != 5) {
    const float oldSpeed = MATH_sqrt(v[0] * v[0] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k) v[k] *= 0.75f;
    float d[3];
    for (int k = 0; k < 3; ++k) d[k] = p->netAnchor[k] - pos[k];
    float l = MATH_sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The floor of 5 fades the pull near the anchor instead of letting it overshoot at full
    // strength: at distance 2 it is 0.8 * 2 / 5 = 0.32, and at the anchor it is 0 with no division
    // by zero.
    if (l < 5) l = 5;
    for (int k = 0; k < 3; ++k) v[k] += 0.8f * d[k] / l;
    const float speed = MATH_sqrt(v[0] * v[0] + v[2] * v[2]);
    // The limit of 16 applies only when the pull has sped the ball up, so a fast arrival slows by
    // damping alone.
    if (speed > oldSpeed && speed > 16) {
      v[0] *= 16 / speed;
      v[2] *= 16 / speed;
    }
    return;
  }
  // The roof: a fast falling ball bounces off it; a slow one sags the net
  // toward the goal line, and leaves over its edge when the sag is deep.
  const float hs = MATH_sqrt(v[0] * v[0] + v[2] * v[2]);
  const float depth = g.netDepthGround - g.netDepthBar;
  if (hs > 8 && v[1] < 0) {
    // The rebound is 0.3 of the falling speed, held between 3 and 5: a fall of 12 gives 3.6, a
    // fall of 5 gives 3.
    float up = -0.3f * v[1];
    up = up < 3 ? 3 : (up > 5 ? 5 : up);
    v[1] = up;
    v[0] *= 0.2f, v[2] *= 0.2f;
  } else {
    const float slope = std::fabs(depth) > 0.1f ? 0.1f : 0.05f;
    v[2] -= sz * slope;  // along the roof's slope, toward the goal line
    if (v[1] < -0.05f && pos[1] > g.goalHeight - 32) v[1] *= 0.8f;
    // Ends the sag 32 units below the goal height; above that level the line before only slows the
    // fall.
    if (v[1] < -0.25f && pos[1] < g.goalHeight - 32) v[1] = 0;
    // hs was measured before the slope's push, so a ball that arrived almost still stops
    // completely, with that push removed too.
    if (hs < 0.05f && std::fabs(v[1]) < 0.05f) v[0] = v[2] = v[1] = 0;
    if (std::fabs(pos[0]) > g.outerSideX && v[0] * sx > 0) v[0] = -v[0];
  }
}

// Moves the ball back to the contact and lets BALL_solveContact work out the rebound; if that
// returns false the old velocity stays. The tick recorded here also makes DetectGoal refuse later
// goals, which a corner flag or stanchion does not, although both return BFL_STADIUM.
uint32_t BALL_collideStadium(BallPrediction* p, int tick) {
  const MathVec3 from{p->previousPosition[0], p->previousPosition[1], p->previousPosition[2]};
  const MathVec3 to{p->position[0], p->position[1], p->position[2]};
  MathVec3 normal{0, 0, 0};
  const float t = FIELD_collideBall(from, to, kR, &normal);
  const float n[3] = {normal.x, normal.y, normal.z};
  if (t < 0 || t >= 1) return 0;
  for (int k = 0; k < 3; ++k) p->position[k] = Lerp(p->previousPosition[k], p->position[k], t);
  // A still surface: no motion, no heading, restitution 0.6, grip 0.8.
  BallContact wall{};
  std::memcpy(wall.normal, n, sizeof wall.normal);
  wall.direction[0] = 1;
  wall.restitution = 0.6f;
  wall.grip = 0.8f;
  float out[3], curl = 0;
  if (BALL_solveContact(p->position, p->velocity, 0, wall, out, &curl, 0, 1, false, false, 0, 0))
    std::memcpy(p->velocity, out, sizeof out);
  // The curl returned by the solver is discarded, so the ball flies on without any.
  p->curl = 0;
  if (p->eventTicks[BALLEV_STADIUM] == -1) p->eventTicks[BALLEV_STADIUM] = static_cast<int16_t>(tick);
  return BFL_STADIUM;
}
