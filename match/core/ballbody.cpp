#include "match/core/ballbody.h"

#include <cfloat>
#include <cstdint>

#include "anim/body.h"
#include "anim/angle.h"
#include "anim/runupplay.h"
#include "match/core/ballflight.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/bodycontact.h"
#include "match/core/eventbus.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/stats.h"
#include "match/players/goaliestate.h"
#include "match/players/lookat.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/stumble.h"
#include "match/players/ballcontact.h"
#include "match/players/traptask.h"
#include "platform/math.h"
#include "platform/ptr32.h"

namespace {

constexpr float kReachHeight = 72.0f;  // bone 3 of a standing player
constexpr float kMaxReach = 144.0f;
constexpr float kMinReach = 48.0f;
constexpr float kOverlapGap = 0.5f;  // an overlapping ball is put this far outside
constexpr float kSweptGap = 1.0f;    // a swept entry may lie this far outside the capsule
constexpr float kBoxSlack = 2.0f;
constexpr float kContactRestitution = 0.8f, kContactGrip = 0.8f;
constexpr float kBlockedShotSpeed = 15.0f;
constexpr float kUpwardLimit = 10.0f, kUpwardKept = 15.0f;
constexpr float kTrapSpeed = 25.0f;
constexpr int kResponseTicks = 10;
constexpr int kDeflectionTag = 1;
constexpr int32_t kContactOutfield = 0x80;
constexpr int kTaskFree = 3;
constexpr int kTaskJostle = 31;

constexpr int kEventKeeperHit = 124;
constexpr int kEventDeflection = 74;
constexpr int kEventBlockedShot = 125;
constexpr int kEventLyingHit = 126;

// {player; a word; the last kick kind; zeros}.
struct BodyHitPayload {
  Ptr32<MatchPlayer> player;
  int32_t unused;
  int32_t kickKind;
  int32_t rest[7];
};
static_assert(sizeof(BodyHitPayload) == 40);

struct V {
  float x, y, z;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V operator-(V a) { return {-a.x, -a.y, -a.z}; }
V operator*(V a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(V a) { return MATH_sqrt(Dot(a, a)); }
// The unit vector, or zero for a zero vector.
V Unit(V a) {
  const float l = Length(a);
  return l > 0.0f ? V{a.x / l, a.y / l, a.z / l} : V{0, 0, 0};
}
V Load(const float* p) { return {p[0], p[1], p[2]}; }
void Store(V v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
V Min(V a, V b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z}; }
V Max(V a, V b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z}; }
bool InBox(V p, V lo, V hi) {
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// One capsule in the current pose and, when there is one, the previous.
struct Capsule {
  V a, b;
  V ap, bp;
  bool hasPrevious;
  float reach;  // capsule radius plus the ball's
};

// The ball's centre against the capsule's axis: the nearest point k of the
// axis line, which must fall on the segment or within a ball radius past
// its ends, and lie nearer than r. Coinciding bones are a sphere about a.
bool NearAxis(const Capsule& c, V q, float r, V* k) {
  const V ab = c.b - c.a;
  const float l2 = Dot(ab, ab);
  if (l2 == 0.0f) {
    *k = c.a;
    return Length(q - c.a) < r;
  }
  const float l = MATH_sqrt(l2);
  const float t = Dot(q - c.a, ab) / l2;
  if (t < -BALL_RADIUS / l || t > 1.0f + BALL_RADIUS / l) return false;
  *k = c.a + ab * t;
  return Length(q - *k) < r;
}

// Where the previous pose had the axis point as far from a as p is.
V PreviousAxisPoint(const Capsule& c, V p) {
  const float l = Length(c.b - c.a);
  const float k = l > 0.0f ? Length(p - c.a) / l : 0.0f;
  return c.ap + (c.bp - c.ap) * k;
}

// The contact at the resolved centre: the ball's new position (never under
// the grass) and the surface's motion; with check, only when the ball moves
// into the surface. Nothing is written when it fails.
bool Finish(const Capsule& c, V centre, V normal, bool check, float* contact, float* motion) {
  V at = centre;
  at.y -= BALL_RADIUS;
  if (at.y < 0.0f) at.y = 0.0f;
  V m = Load(motion);
  if (c.hasPrevious) {
    const float l = Length(c.b - c.a);
    const float f = l > 0.0f ? Length(at - c.a) / l : 0.0f;
    m = (c.a - c.ap) * (1.0f - f) + (c.b - c.bp) * f;
  }
  if (check) {
    float n[3], mm[3];
    Store(normal, n);
    Store(m, mm);
    if (!BALL_testBodyContact(n, mm)) return false;
  }
  Store(at, contact);
  Store(m, motion);
  return true;
}

bool Swept(const Capsule& c, V q0, V q1, V lo, V hi, float* contact, float* normal, float* motion) {
  V d = q1 - q0;
  const float travelled = Length(d);
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = {0.0f, 0.0f, 0.1f};
  const V u = Unit(d), w = Unit(c.b - c.a);
  float o[3], uu[3], aa[3], ww[3], nIn[3], nOut[3];
  Store(q0, o), Store(u, uu), Store(c.a, aa), Store(w, ww);
  float tIn = 0.0f, tOut = 0.0f, tMid = 0.0f;
  if (!MATH_intersectRayCylinder(o, uu, aa, ww, c.reach, &tIn, &tOut, &tMid, nIn, nOut)) return false;
  V entry = q0 + u * tIn;
  const V exit = q0 + u * tOut, mid = q0 + u * tMid;
  const V slack = {kBoxSlack, kBoxSlack, kBoxSlack};
  if (!InBox(entry, lo - slack, hi + slack) && !InBox(exit, lo - slack, hi + slack)) return false;
  V n = Load(nIn);
  if (c.hasPrevious) {
    // The limb came at the ball from the exit side: the exit is the contact.
    const V g = q0 - PreviousAxisPoint(c, mid);
    if (Dot(Load(nOut), g) > 0.0f && Dot(Load(nIn), g) < 0.0f) {
      entry = exit;
      n = Load(nOut);
    }
  }
  const float s = Dot(entry - q1, u);
  const float gap = Length(entry - q1);
  const bool entered = travelled > c.reach && Dot(n, u) < 0.0f && gap < travelled;
  if (s < 0.0f && !entered) return false;
  if (s > 0.0f && !(gap <= travelled)) return false;
  V k;
  if (!NearAxis(c, entry, c.reach + kSweptGap, &k)) return false;
  if (!Finish(c, entry, n, true, contact, motion)) return false;
  Store(n, normal);
  return true;
}

bool Overlap(const Capsule& c, V q0, V q1, float* contact, float* normal, float* motion) {
  V k;
  if (!NearAxis(c, q1, c.reach, &k)) return false;
  V n = Unit(q1 - k);
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
    // On the axis: out against the ball's motion, up when it is still.
    n = Unit(-Load(BALL_state.velocity));
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) n = {0.0f, 1.0f, 0.0f};
  }
  V centre = k + n * (c.reach + kOverlapGap);
  if (c.hasPrevious && Dot(q0 - PreviousAxisPoint(c, k), n) < 0.0f) {
    // The ball's previous centre lay on the other side: the limb swept
    // through it and carries it along.
    centre = k - n * (c.reach + kOverlapGap);
    n = -n;
  }
  Finish(c, centre, n, false, contact, motion);
  Store(n, normal);
  return true;
}

// Owner, else previous owner, else last kicker, of the other team than p.
bool OpponentPlayedIt(const MatchPlayer* p) {
  const MatchPlayer* ref = BALL_getLastPlayer();
  return ref && ref->team != p->team;
}

void PostHit(int id, MatchPlayer* p) {
  BodyHitPayload e{};
  e.player = p;
  e.kickKind = BALL_state.lastKickKind;
  EVENT_post(id, &e, sizeof e);
}

// A ball placed for a restart and not yet played: still on its spot, at
// rest, nobody's, in one of the restart states.
bool RestingOnRestartSpot(const BallState& b) {
  const int s = AI_getGameState();
  return s >= GAMESTATE_KICKOFF && s <= GAMESTATE_SHOOTOUT && !b.owner && b.horizontalSpeed == 0.0f &&
         b.velocity[1] == 0.0f && b.position[0] == b.restartSpot[0] && b.position[2] == b.restartSpot[2];
}

bool Eligible(const MatchPlayer* p, const MatchPlayer* owner, int32_t now) {
  if (AI_getGameState() != GAMESTATE_WHISTLE && owner) {
    if (p == owner) return false;
    if (p->task != kTaskJostle && p->contactCountdown == 0) return false;
  }
  return p->touchSerial != BALL_state.kickSerial && now > p->ballBlockTick;
}

}  // namespace

bool BALL_testBodyContact(const float* normal, const float* motion) {
  const BallContact c = BALL_surfaceContact(normal, motion, kContactRestitution, kContactGrip);
  BallState& b = BALL_state;
  float velocity[3], curl = b.curl;
  if (!BALL_solveContact(b.position, b.velocity, b.curl, c, velocity, &curl, 0.0f, 1.0f, false, false, 0.0f, 0.0f))
    return false;
  b.curl = curl;
  return true;
}

bool BALL_testBodyCapsule(const BodyMatrix* pose, const BodyMatrix* previous, int boneA, int boneB, float radius,
                          float* contact, float* normal, float* motion) {
  Capsule c{};
  c.a = Load(pose[boneA].m + 12);
  c.b = Load(pose[boneB].m + 12);
  c.hasPrevious = previous != nullptr;
  if (previous) {
    c.ap = Load(previous[boneA].m + 12);
    c.bp = Load(previous[boneB].m + 12);
  }
  c.reach = radius + BALL_RADIUS;
  const V lift = {0.0f, BALL_RADIUS, 0.0f};
  const V q0 = Load(BALL_state.previousPosition) + lift;
  const V q1 = Load(BALL_state.position) + lift;
  const V r = {c.reach, c.reach, c.reach};
  const V lo = Min(c.a, c.b) - r, hi = Max(c.a, c.b) + r;
  if ((q0.x < lo.x && q1.x < lo.x) || (q0.x > hi.x && q1.x > hi.x) || (q0.y < lo.y && q1.y < lo.y) ||
      (q0.y > hi.y && q1.y > hi.y) || (q0.z < lo.z && q1.z < lo.z) || (q0.z > hi.z && q1.z > hi.z))
    return false;
  const bool point = c.a.x == c.b.x && c.a.y == c.b.y && c.a.z == c.b.z;
  if (!point && Swept(c, q0, q1, lo, hi, contact, normal, motion)) return true;
  return Overlap(c, q0, q1, contact, normal, motion);
}

bool BALL_testBodyParts(MatchPlayer* player, float* normal, float* motion, int* part) {
  PlayerBody* body = player->body;
  BallState& b = BALL_state;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  float bodyMotion[3];
  Animation::PointAtDistance(origin, body->speed, body->GetTargetHeading(), bodyMotion);
  bodyMotion[1] = 0.0f;
  const BodyMatrix* pose = Animation::BodyPose(body);
  const BodyMatrix* previous = Animation::BodyPreviousPose(body);
  const V ball = Load(b.position), velocity = Load(b.velocity);
  const float speed = Length(velocity);
  int kept = BODY_PART_NONE;
  float best = -FLT_MAX;
  float keptContact[3] = {0, 0, 0}, keptNormal[3] = {0, 0, 0}, keptMotion[3] = {0, 0, 0};
  for (int i = 0; i < BODY_CAPSULE_COUNT; ++i) {
    const BodyCapsule& cap = BODY_CAPSULES[i];
    float c[3], n[3], m[3] = {bodyMotion[0], bodyMotion[1], bodyMotion[2]};
    if (!BALL_testBodyCapsule(pose, previous, cap.boneA, cap.boneB, cap.radius, c, n, m)) continue;
    // The contact met first along the relative motion of ball and limb.
    const V along = Length(Load(m)) >= speed ? Unit(Load(m)) : Unit(-velocity);
    const float measure = Dot(Load(c) - ball, along);
    if (measure > best) {
      best = measure;
      kept = i;
      for (int k = 0; k < 3; ++k) keptContact[k] = c[k], keptNormal[k] = n[k], keptMotion[k] = m[k];
    }
  }
  if (kept != BODY_PART_NONE) {
    for (int k = 0; k < 3; ++k) b.position[k] = keptContact[k];
    for (int k = 0; k < 3; ++k) normal[k] = keptNormal[k], motion[k] = keptMotion[k];
  }
  *part = kept;
  return kept != BODY_PART_NONE;
}

float BALL_getBodyReach(const MatchPlayer* player, float height) {
  if (player->positionIndex == 0) return kMaxReach;
  float x = height / kReachHeight;
  x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
  const float reach = kMaxReach * MATH_sqrt(1.0f - x * x);  // 144 sin(arccos x)
  return reach < kMinReach ? kMinReach : reach;
}

bool BALL_isGoalAreaEntryPredicted() {
  const BallState& b = BALL_state;
  const int tick = b.prediction.eventTicks[BALLEV_GOAL_AREA];
  return tick != -1 && BALL_getPredictionSlot(&b.prediction, tick - b.ticksSinceLaunch) != -1;
}

bool BALL_collideWithPlayer(MatchPlayer* player, bool respond) {
  const int32_t now = AI_getCurrentTick();
  if (player->bodyTestTick >= now) return player->bodyHitTick == now;
  PlayerBody* body = player->body;
  BallState& b = BALL_state;
  if (!body) return false;
  const float dx = b.position[0] - body->GetPosition()[0], dz = b.position[2] - body->GetPosition()[2];
  const float distance = MATH_sqrt(dx * dx + dz * dz);
  if (!(distance <= BALL_BODY_TEST_DISTANCE) || b.position[1] > BALL_BODY_TACKLE_HEIGHT || player->ballPassesThrough)
    return false;
  float height = kReachHeight;
  if (!Animation::AsRunUp(body->GetCurrent())) {
    float bone[3];
    body->GetBonePosition(BODY_BONE_REACH, nullptr, bone);
    height = bone[1];
  }
  if (distance > BALL_getBodyReach(player, height)) return false;
  float normal[3], motion[3];
  int part = BODY_PART_NONE;
  const bool hit = BALL_testBodyParts(player, normal, motion, &part);
  player->bodyTestTick = now;
  if (!hit) return false;

  player->bodyHitTick = now;
  for (int k = 0; k < 3; ++k) player->bodyHitMotion[k] = motion[k];
  player->lastBodyPartHit = part;
  AI_teams[0].deflector = AI_teams[1].deflector = nullptr;
  AI_state.deflection = nullptr;
  const bool keeper = player->positionIndex == 0;
  BALL_takePossession(player, false);
  BALL_releasePossession(player, !keeper, false);
  if (!respond) return true;

  const float fallSpeed = b.velocity[1];
  if (!BALL_deflect(player, normal, BODY_CAPSULES[part].restitution, kDeflectionTag, motion)) {
    // Already leaving the surface: it goes on with this tick's step, at
    // least as fast as it ran.
    V step = Load(b.position) - Load(b.previousPosition);
    const float length = Length(step);
    const float wanted = length > b.horizontalSpeed ? length : b.horizontalSpeed;
    if (length > 0.0f) step = step * (wanted / length);
    BALL_launch(step.x, step.y, step.z, b.curl, b.backspin, kResponseTicks, -2.0f);
  }
  if (b.velocity[1] > kUpwardLimit) {
    const float up = fallSpeed < kUpwardKept ? fallSpeed : kUpwardKept;
    BALL_launch(b.velocity[0], up, b.velocity[2], b.curl, b.backspin, kResponseTicks, -2.0f);
  }
  BALL_setContactType(keeper ? BALL_getContactType() : kContactOutfield);
  if (b.horizontalSpeed < kTrapSpeed && player->task == kTaskFree && !b.owner) TRAP_chooseStandAnimation(player, 0);
  return true;
}

bool BALL_collidePlayers() {
  BallState& b = BALL_state;
  MatchPlayer* owner = b.owner;
  const int32_t now = AI_getCurrentTick();
  if ((AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED) || (owner && owner->positionIndex == 0) ||
      b.position[1] > BALL_BODY_TEST_HEIGHT || now < BALL_bodyTestResume)
    return false;
  // The players walking to their places pass a ball set on its restart
  // spot: knocked off it, it was trapped and kept by whoever walked through
  // (a penalty's spot lies on the way out of the box), and the restart's
  // taker waited for a ball that never came back.
  if (RestingOnRestartSpot(b)) return false;
  for (MatchTeam& team : AI_teams) {
    for (int i = 0; i < team.playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = team.players[i];
      if (!p || !Eligible(p, owner, now)) continue;
      if (p->positionIndex == 0) {
        // Judged on the ball as it came: after the touch he is its last
        // player and no goal is predicted any more.
        MatchPlayer* shooter = BALL_getLastPlayer();
        const bool save = OpponentPlayedIt(p) && AI_isHistoryEntryValidA();
        bool shotOnTarget = false;
        const bool shot = STATS_isShotInFlight(p, &shotOnTarget);
        if (!BALL_collideWithPlayer(p, true)) continue;
        PostHit(kEventKeeperHit, p);
        if (save && !AI_isHistoryEntryValidA() && AI_clock.periodType != PERIODTYPE_SHOOTOUT && p->team) {
          // A counted shot is not counted again; a ball bound for the net
          // that no shot sent (a deflection, a header) is one on target.
          // The rows count them too: the published team figures are the
          // rows' sums (saves) or agree with them (shot attempts).
          if (!shot) {
            TeamMatchStats& t = STATS_block.teams[1 - p->team->side];
            ++t.shotAttempts;
            ++t.shotsOnGoal;
            if (shooter && shooter->statsRow) ++shooter->statsRow->shotAttempts, ++shooter->statsRow->shotsOnGoal;
          }
          if (!shot || shotOnTarget) {
            STATS_recordSave(p);
          }
        }
        return true;
      }
      const float* v = b.velocity;
      const bool blockedShot = OpponentPlayedIt(p) && BALL_isGoalAreaEntryPredicted() &&
                               b.horizontalSpeed > kBlockedShotSpeed && (v[2] > 0.0f) == (b.position[2] > 0.0f);
      if (!BALL_collideWithPlayer(p, true)) continue;
      PostHit(PLAYER_isLyingInTask6(p) ? (blockedShot ? kEventBlockedShot : kEventLyingHit) : kEventDeflection, p);
      return true;
    }
  }
  return false;
}
