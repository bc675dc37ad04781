/*
 * Gets the ball from the keeper's hands back into play by punt, throw, roll or drop. The hold task
 * moves him about and decides when to act, or an action is called directly; the action picks a
 * target, stores it in his record with the distribution kind, and starts an animation under the
 * distribution task. That task waits for the animation's release event, reads the stored kind and
 * target back, and kicks the ball. The kind therefore has to match the animation chosen, since it
 * sets speed, lift and travel time. An action asked for too far from the goal line is queued while
 * he walks back.
 */
#include "match/players/goaliedistribute.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aiaccess.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/ballwinner.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/passtarget.h"
#include "match/core/simrand.h"
#include "match/core/teamquery.h"
#include "match/core/voronoi.h"
#include "match/core/voronoi_query.h"
#include "match/players/ballcontact.h"
#include "match/players/clearance.h"
#include "match/players/controller.h"
#include "match/players/goaliecharge.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/passaction.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/sniperkick.h"
#include "match/players/tackle.h"
#include "match/players/traptask.h"
#include "platform/math.h"
#include "platform/ptr32.h"
#include "platform/settings.h"

static_assert(sizeof(DistributionTarget) <= GOALIE_TARGET_BYTES, "the target record has 40 bytes");

namespace {

constexpr int kDropEventA = 1;     // the ball's point as the foot meets it
constexpr int kDropEventB = 0;     // the ball's point as it leaves the hands
constexpr int kReleaseEvent = 12;  // the hands let the ball go
constexpr int kReleaseFallback = 1;
constexpr int kDropEvent = 18;
constexpr int kDropEventLast = 25;
constexpr int kCombinedWithKeepers = 5;
constexpr int kKeeperContactKind = 30;
constexpr float kBlend = 8.0f;

float Setting(const char* key) { return static_cast<float>(Settings_GetInt(key)); }

// +1 when he keeps the +z goal.
float OwnEnd(const MatchPlayer* k) { return k->team && k->team->attackDir == 1 ? 1.0f : -1.0f; }

float HalfLength() { return FIELD_pitch.halfLength; }

float Width() { return 2.0f * FIELD_pitch.halfWidth; }

// (r mod (W/2) - W/4, 0, z): the CPU's aim at the middle of the pitch.
void MiddleAim(float z, float* out) {
  // Half the pitch width is the modulus, so x covers the middle half: with a width of 2400 it runs
  // from -600 to 599. A width of zero skips the modulo, which would divide by zero.
  const uint32_t half = static_cast<uint32_t>(Width() / 2.0f);
  const uint32_t r = SIMRAND_next();
  out[0] = static_cast<float>(half ? r % half : 0u) - Width() / 4.0f;
  out[1] = 0.0f;
  out[2] = z;
}

bool PracticeWithoutCpu() {
  return (AI_state.practiceMode == 1 && AI_state.practicePlayersCpu == 0) || AI_state.practiceMode == 2;
}

bool TeamHasHuman(const MatchPlayer* k) { return k->team && k->team->humanControllers > 0; }

// Walks him back to the box rule's point and keeps the request.
void WalkBack(MatchPlayer* k, int32_t queued) {
  // The point is 720 units from his goal line, 48 inside the 768 that
  // GOALIE_isInsideDistributionBox asks for, so the queued action passes that test once he is
  // there. His x is kept.
  const float at[3] = {k->body->GetPosition()[0], 0.0f, OwnEnd(k) * (HalfLength() - 720.0f)};
  k->body->SetTargetPosition(at, 0);
  GOALIE_record(k).queuedDistribution = queued;
}

// The record keeps the target in a block of its own size, larger than the
// target: both ways go through a whole block.
DistributionTarget LoadTarget(const MatchPlayer* k) {
  static_assert(sizeof(DistributionTarget) <= GOALIE_TARGET_BYTES);
  uint8_t bytes[GOALIE_TARGET_BYTES];
  GOALIE_loadDistributionTarget(k, bytes);
  DistributionTarget t{};
  std::memcpy(&t, bytes, sizeof t);
  return t;
}

void StoreTarget(MatchPlayer* k, const DistributionTarget& t) {
  uint8_t bytes[GOALIE_TARGET_BYTES] = {};
  std::memcpy(bytes, &t, sizeof t);
  GOALIE_storeDistributionTarget(k, bytes);
}

// Plays the distribution facing so that the animation's own turn up to its
// release brings him round to the heading; false when the bank lacks it.
bool PlayDistribution(MatchPlayer* k, const char* name, float heading, intptr_t second) {
  const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(name);
  if (!s) return false;
  const float release = static_cast<float>(GOALIE_getReleaseEventTime(s));
  // For a wanted heading of 0.25 and a sequence that turns 0.10 before its release, he starts at
  // 0.15. If the animation cannot be played, the old heading is put back.
  const float h = Animation::WrapTurn(heading - Animation::Bank::Sequence::TurnBetween(s, 0.0f, release, false));
  const float before = k->body->GetHeading();
  k->body->SetHeading(h);
  if (!GOALIE_playNode(k, name, kBlend, GOALIE_onActionEnd)) {
    k->body->SetHeading(before);
    return false;
  }
  k->body->StopMovement();
  // The starting heading travels as a whole number of 1/1024 turns, 0.25 as 256, and the
  // distribution task divides it back.
  PLAYER_setTask(k, TASK_KEEPER_DISTRIBUTE, 0, static_cast<intptr_t>(h * 1024.0f), second);
  return true;
}

}  // namespace

// Chooses the animation and the matching kind: 0 to 2 for a far throw, 3 to 5 for a low one, 6 to
// 8 for a roll. Within each three, the first two turn to a side and the third goes straight. More
// than 672 units from the goal line just kinds 2 and 8 are used.
const char* GOALIE_chooseThrowAnimation(const MatchPlayer* k, const float* T, const DistributionTarget& t, int32_t* kind) {
  const float* K = k->body->GetPosition();
  const float threshold = 16.0f * Setting("GOALIE_THROW_THRESHOLD");
  const bool far = threshold <= t.distance;
  if (std::fabs(K[2]) >= HalfLength() - 672.0f) {
    const float dx = T[0] - K[0], dz = T[2] - K[2];
    const float a = K[2] > 0.0f ? -dx : dx;
    if (std::fabs(dz) < std::fabs(a)) {
      static const char* const kLeft[3] = {"KEEPER_TURN_RIGHT_THROW_FWD", "KEEPER_TURN_LEFT_THROW_LOW",
                                           "KEEPER_TURN_LEFT_ROLL_FWD"};
      static const char* const kRight[3] = {"KEEPER_TURN_RIGHT_THROW_FWD", "KEEPER_TURN_RIGHT_THROW_LOW",
                                            "KEEPER_TURN_RIGHT_ROLL_FWD"};
      const int row = far ? 0 : (t.ownChoice == 0 ? 1 : 2);
      // In this branch a is larger than dz in size, so the comparison comes down to the sign of a:
      // negative gives left. The kind follows from row and side, so row 1 on the right is 3 * 1 +
      // 1 = 4.
      const bool left = a <= dz;
      *kind = 3 * row + (left ? 0 : 1);
      return left ? kLeft[row] : kRight[row];
    }
    if (far) return *kind = 2, "KEEPER_THROW_FWD";
    if (t.ownChoice == 0) return *kind = 5, "KEEPER_THROW_FWD_LOW";
    return *kind = 8, "KEEPER_ROLL_FWD";
  }
  if (far) return *kind = 2, "KEEPER_THROW_HIGH_NO_TRANSLATION";
  return *kind = 8, "KEEPER_THROW_FWD_LOW_TOP_OF_BOX";
}

// Gives the horizontal speed v and the upward speed y for a kind. The tests run upward, so each
// range relies on the ones before it. A punt draws from the match's random sequence, so an extra
// call would shift later draws.
void GOALIE_getDistributionLaunch(int32_t kind, float* v, float* y) {
  if (kind <= 2) {
    *v = Setting("GOALIE_THROW_SPEED"), *y = 0.66f * Setting("GOALIE_OVERHEAD_THROW_YV");
  } else if (kind <= 5) {
    *v = Setting("GOALIE_THROW_SPEED"), *y = Setting("GOALIE_THROW_YV");
  } else if (kind <= 8) {
    *v = Setting("GOALIE_ROLL_SPEED"), *y = 0.0f;
  } else if (kind == 9) {
    *v = Setting("GOALIE_DROP_KICK_SPEED"), *y = Setting("GOALIE_DROP_KICK_YV");
  } else if (kind == GOALIE_KIND_PUNT) {
    *v = Setting("GOALIE_PUNT_SPEED") - static_cast<float>(SIMRAND_range(0, 3)), *y = Setting("GOALIE_PUNT_YV");
  } else if (kind == GOALIE_KIND_CLEARANCE) {
    *v = Setting("GOALIE_PUNT_SPEED"), *y = Setting("GOALIE_PUNT_YV");
  } else {
    *v = Setting("GOALIE_THROW_SPEED"), *y = Setting("GOALIE_OVERHEAD_THROW_YV");
  }
}

namespace {

// Where the released ball goes.
void ReleaseTarget(MatchPlayer* k, int32_t kind, float* p) {
  const float* K = k->body->GetPosition();
  const DistributionTarget t = LoadTarget(k);
  // A human's keeper aims at where the receiver stands now, or at the stick's point without one.
  // The CPU uses the point stored when the action began, which for a punt already includes his
  // error.
  if (k->controller) {
    if (t.receiver) {
      p[0] = t.receiver->body->GetPosition()[0], p[2] = t.receiver->body->GetPosition()[2];
    } else {
      PLAYER_getStickTargetPoint(k, p);
    }
    // A target on his own spot gives no direction, so it is moved a tenth of the way toward the
    // halfway line: z 1800 becomes 1620.
    if (p[0] == K[0] && p[2] == K[2]) p[0] = K[0], p[2] = 0.9f * K[2];
  } else if (kind == GOALIE_KIND_CLEARANCE || kind == GOALIE_KIND_OVERHEAD) {
    // These kicks follow his body's root angle. When it is more than an eighth of a turn off the
    // forward heading, it is turned one eighth toward it: 0.3 off leaves 0.175, while 0.1 off is
    // left alone. The target lies 2880 or 720 units along the result.
    float h = k->body->GetRootAngle();
    const float d = Animation::WrapTurn(PASS_getForwardHeading(k) - h);
    if (std::fabs(d) > 0.125f) h += d > 0.0f ? 0.125f : -0.125f;
    Animation::PointAtDistance(K, kind == GOALIE_KIND_CLEARANCE ? 2880.0f : 720.0f, Animation::WrapTurn(h), p);
  } else if (t.receiver) {
    p[0] = t.x, p[2] = t.z;
  } else {
    MiddleAim(0.0f, p);
  }
  p[1] = 0.0f;
}

struct KeeperEvent {
  Ptr32<MatchPlayer> keeper;
  int32_t value;
};

}  // namespace

bool GOALIE_isInsideDistributionBox(const MatchPlayer* keeper) {
  return std::fabs(keeper->body->GetPosition()[2]) >= HalfLength() - 768.0f;
}

bool GOALIE_isNearAreaEdge(const MatchPlayer* keeper) {
  const float* K = keeper->body->GetPosition();
  if ((K[2] > 0.0f) != (keeper->team && keeper->team->attackDir == 1)) return false;
  if (!FIELD_isInPenaltyArea(MathVec3{K[0], 0.0f, K[2]})) return false;
  const float az = std::fabs(K[2]), hl = HalfLength();
  // True within 32 units of the area's front, of the goal line or of the sides. The area is 864
  // deep and 2112 wide, so the side strip begins at |x| = 1056 - 32 = 1024.
  return az < hl - (864.0f - 32.0f) || az > hl - 32.0f || std::fabs(K[0]) > 2112.0f / 2.0f - 32.0f;
}

int GOALIE_getReleaseEventTime(const Animation::Bank::Sequence* s) {
  if (!s) return 0;
  const Animation::SequenceEvent* e = s->FindEvent(kReleaseEvent);
  if (!e) e = s->FindEvent(kReleaseFallback);
  return e ? e->time : 0;
}

int GOALIE_getDropEventTime(const Animation::Bank::Sequence* s) {
  if (!s) return 0;
  for (int type : {kDropEvent, 0, kDropEventLast})
    if (const Animation::SequenceEvent* e = s->FindEvent(static_cast<uint16_t>(type))) return e->time;
  return 0;
}

// Needed beside GOALIE_getDropEventTime, whose 0 can mean either a drop on the first tick or no
// drop event. It looks for the same three event types.
bool GOALIE_hasDropEvent(const Animation::Bank::Sequence* s) {
  return s && (s->FindEvent(kDropEvent) || s->FindEvent(0) || s->FindEvent(kDropEventLast));
}

// Measures the ball's way from the hands to the foot as the vector between the points of two
// events, and returns the ticks between them: times 12 and 20 give 8. A mirrored sequence negates
// the angles. The speed output carries the foot event's height, which the distribution task uses
// as the height of its target. With an event lacking, the outputs and the result are 0.
int GOALIE_getDropVector(const Animation::Bank::Sequence* s, bool mirror, float* distance, float* heading, float* speed) {
  *distance = *heading = *speed = 0.0f;
  const Animation::SequenceEvent* a = s ? s->FindEvent(kDropEventA) : nullptr;
  const Animation::SequenceEvent* b = s ? s->FindEvent(kDropEventB) : nullptr;
  if (!a || !b) return 0;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  float pa[3], pb[3];
  Animation::PointAtDistance(origin, a->distance, mirror ? -a->angle : a->angle, pa);
  Animation::PointAtDistance(origin, b->distance, mirror ? -b->angle : b->angle, pb);
  const float dx = pa[0] - pb[0], dz = pa[2] - pb[2];
  *distance = MATH_sqrt(dx * dx + dz * dz);
  *heading = *distance > 0.0f ? MATH_headingTo(pb, pa) : 0.0f;
  *speed = static_cast<float>(a->height);
  return static_cast<int>(a->time) - static_cast<int>(b->time);
}

// An opponent within 160 units sets level 2; one further upfield than the keeper, less than 160
// across and 320 along, gives 1 at once. The punt asks just whether the result is 0. Excluded
// players do not press him.
int GOALIE_getPressureLevel(const MatchPlayer* keeper) {
  const MatchTeam* them = keeper->team ? keeper->team->opponent : nullptr;
  if (!them) return 0;
  const float* K = keeper->body->GetPosition();
  const float goal = OwnEnd(keeper) * HalfLength();
  int level = 0;
  for (int i = 0; i < them->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* o = them->players[i];
    if (!o || o->excluded) continue;
    const float* P = o->body->GetPosition();
    const float dx = P[0] - K[0], dy = P[1] - K[1], dz = P[2] - K[2];
    if (dx * dx + dy * dy + dz * dz < 160.0f * 160.0f) {
      level = 2;
    } else if (std::fabs(dx) < 160.0f && std::fabs(dz) < 320.0f &&
               std::fabs(P[2] - goal) > std::fabs(K[2] - goal)) {
      return 1;
    }
  }
  return level;
}

void GOALIE_spoilTarget(const MatchPlayer* keeper, float* out, const float* point) {
  // The mean of attributes 3 and 9 sets the chance of an exact ball: a mean of 50 gives 20 + 30,
  // so draws below 50 go straight to the point. Otherwise he misses in a random direction by up to
  // (100 - a) percent of a tenth of the distance, here 50 units at a range of 1000.
  const int a = (PLAYER_getAttribute(keeper, 3, false) + PLAYER_getAttribute(keeper, 9, false)) / 2;
  const uint32_t r = SIMRAND_range(0, 100);
  if (static_cast<int>(r) < 20 + static_cast<int>(0.6f * static_cast<float>(a))) {
    out[0] = point[0], out[1] = point[1], out[2] = point[2];
    return;
  }
  const uint32_t spread = a < 100 ? static_cast<uint32_t>(100 - a) : 0u;
  const float miss = static_cast<float>(SIMRAND_range(0, spread)) * 0.01f * 0.1f *
                     MATH_distanceXZ(keeper->body->GetPosition(), point);
  const float heading = static_cast<float>(SIMRAND_range(0, 100)) * 0.01f;
  Animation::PointAtDistance(point, miss, heading, out);
  out[1] = point[1];
}

// Looks through the keeper's neighbours in the Voronoi set for teammates upfield of him and
// between dmin and dmax away, and takes the one whose nearest opponent is furthest off. Distances
// are compared squared, and on a tie the first found stays. When nobody qualifies the result is
// false and out is left untouched.
bool GOALIE_findThrowReceiver(MatchPlayer* keeper, DistributionTarget* out, float dmin, float dmax, float free) {
  const VoronoiSet* set = VORONOI_getSet(kCombinedWithKeepers);
  const MatchTeam* team = keeper->team;
  if (!set || !team) return false;
  const int site = keeper->siteCombined;
  if (site < 0 || site >= set->siteCount) return false;
  VoronoiCandidate rivals[TEAM_PLAYERS];
  int count = 0;
  if (const MatchTeam* them = team->opponent)
    for (int i = 0; i < them->playerCount && i < TEAM_PLAYERS; ++i) {
      MatchPlayer* o = them->players[i];
      const float* P = o->body->GetPosition();
      rivals[count++] = VoronoiCandidate{MathVec3{P[0], P[1], P[2]}, o};
    }
  const float* K = keeper->body->GetPosition();
  const float up = team->attackDir == 1 ? -1.0f : 1.0f;
  MatchPlayer* best = nullptr;
  MatchPlayer* bestRival = nullptr;
  float bestFree = -1.0f, bestD2 = 0.0f;
  VoronoiEdgeWalk walk{};
  for (int e = VORONOI_firstNeighbour(&walk, set, site); e != VORONOI_NONE; e = VORONOI_nextNeighbour(&walk)) {
    if (e >= set->edgeCount) break;
    MatchPlayer* s = VORONOI_neighbourOwner(set, e);
    if (!s || s == keeper || s->team != team) continue;
    const float* S = s->body->GetPosition();
    if (!((S[2] - K[2]) * up > 0.0f)) continue;
    const float dx = S[0] - K[0], dz = S[2] - K[2], d2 = dx * dx + dz * dz;
    if (d2 < dmin * dmin || d2 > dmax * dmax) continue;
    MatchPlayer* rival = VORONOI_findNearestOpponent(MathVec3{S[0], S[1], S[2]}, team->side & 1, rivals, count);
    float f = 999999.0f;
    if (rival) {
      const float* R = rival->body->GetPosition();
      f = (R[0] - S[0]) * (R[0] - S[0]) + (R[2] - S[2]) * (R[2] - S[2]);
    }
    if (f > bestFree) best = s, bestRival = rival, bestFree = f, bestD2 = d2;
  }
  // The chosen mate needs the caller's free distance and also 720 units to his nearest opponent.
  // With the throw's free of 160 the second test is the stricter one. No other mate is tried, as
  // the others have no more room than he has.
  if (!best || bestFree < free * free) return false;
  const float* S = best->body->GetPosition();
  if (bestRival) {
    const float* R = bestRival->body->GetPosition();
    if (AI_approxDistance(R[0] - S[0], R[2] - S[2]) < 720.0f) return false;
  }
  *out = DistributionTarget{};
  out->ownChoice = 1;
  out->receiver = best;
  out->x = S[0], out->z = S[2];
  out->distance = MATH_sqrt(bestD2);
  return true;
}

// Aims at the halfway line, moves the aim to the teammate nearest that point and spoils it by the
// keeper's skill. The target is stored before the wait under pressure, so a later call chooses and
// spoils it anew.
void GOALIE_actionPunt(MatchPlayer* keeper, int) {
  if (PracticeWithoutCpu() && !TeamHasHuman(keeper)) {
    GOALIE_actionThrow(keeper, 0);
    return;
  }
  if (!GOALIE_isInsideDistributionBox(keeper)) {
    WalkBack(keeper, GOALIE_QUEUED_PUNT);
    return;
  }
  if (GOALIE_isBodyBusy(keeper) || keeper->task == TASK_KEEPER_DISTRIBUTE) return;
  const float* K = keeper->body->GetPosition();
  float A[3];
  if (keeper->controller) {
    float S[3];
    PLAYER_getStickTargetPoint(keeper, S);
    float dx = S[0] - K[0], dz = S[2] - K[2];
    // A stick pushed more across than along is bent to 45 degrees upfield. At the +z goal, dx 300
    // and dz 50 become 300 and -300. The line is then followed to z = 0 and the crossing clamped
    // to the pitch; without a crossing a random middle point serves.
    if (std::fabs(dx) > std::fabs(dz)) dz = -OwnEnd(keeper) * std::fabs(dx);
    const float through[3] = {K[0] + dx, 0.0f, K[2] + dz};
    const float a[3] = {-1.0f, 0.0f, 0.0f}, b[3] = {1.0f, 0.0f, 0.0f};
    if (!GOALIE_intersectLines(K, through, a, b, A)) MiddleAim(0.0f, A);
    MathVec3 v{A[0], 0.0f, A[2]};
    FIELD_clampToPitch(&v);
    A[0] = v.x, A[1] = 0.0f, A[2] = v.z;
  } else {
    MiddleAim(0.0f, A);
  }
  DistributionTarget t{};
  MatchPlayer* receiver = keeper->team ? TEAM_findNearestPlayer(A, keeper->team->side & 1, 0, nullptr) : nullptr;
  float target[3] = {A[0], 0.0f, A[2]};
  if (receiver) target[0] = receiver->body->GetPosition()[0], target[2] = receiver->body->GetPosition()[2];
  float spoiled[3];
  GOALIE_spoilTarget(keeper, spoiled, target);
  t.receiver = receiver;
  t.x = spoiled[0], t.z = spoiled[2];
  t.distance = MATH_distanceXZ(K, spoiled);
  StoreTarget(keeper, t);
  // Under pressure he holds on until the timer reaches the setting, unless he is flamboyant.
  // Nothing is queued here, so the punt has to be asked for again.
  if (!GOALIE_isFlamboyant(keeper) && GOALIE_getPressureLevel(keeper) != 0 &&
      keeper->taskTimer < Settings_GetInt("GOALIE_TIME_BEFORE_USER_KICK"))
    return;
  GOALIE_record(keeper).distributionKind = GOALIE_KIND_PUNT;
  intptr_t jog = 0;
  const char* name = "KEEPER_STAND_SIDE_PUNT_FWD_HARD";
  if (std::fabs(K[2]) < HalfLength() - 672.0f) {
    name = "KEEPER_STAND_TOP_OF_18_SIDE_PUNT_FWD_HARD";
  } else if (keeper->body->speed > 3.0f) {
    name = "KEEPER_JOG_PUNT_FWD_HARD";
    jog = 1;
  }
  const float heading = MATH_headingTo(K, spoiled);
  if (!PlayDistribution(keeper, name, heading, jog)) return;
  if (BALL_state.owner == keeper) BALL_markHeldByOwner(keeper);
}

// Finds a receiver by the stick, by the practice rule or by the Voronoi search, stores him, and
// lets his distance and bearing choose the animation. The stored target is cleared first, so a
// human's throw that finds nobody leaves no old target behind.
void GOALIE_actionThrow(MatchPlayer* keeper, int) {
  if (GOALIE_isBodyBusy(keeper) || keeper->task == TASK_KEEPER_DISTRIBUTE) return;
  if (!GOALIE_isInsideDistributionBox(keeper)) {
    WalkBack(keeper, GOALIE_QUEUED_THROW);
    return;
  }
  StoreTarget(keeper, DistributionTarget{});
  const float* K = keeper->body->GetPosition();
  DistributionTarget t{};
  if (HumanController* c = keeper->controller) {
    float heading = keeper->body->GetHeading();
    if (!CONTROLLER_isAnalogChannel(c, 0)) heading = CONTROLLER_getAimHeading(c);
    else if (!CONTROLLER_getHeading(c, &heading))
      heading = keeper->body->GetHeading();
    PassCandidate pick{};
    if (!PASS_chooseThrowTarget(keeper, &pick, heading)) return;
    t.ownChoice = pick.laneWide;
    t.receiver = pick.receiver;
    t.x = pick.targetX, t.z = pick.targetZ;
    t.distance = pick.distance;
  } else if (PracticeWithoutCpu() && !TeamHasHuman(keeper)) {
    float at[3];
    MiddleAim(0.5f * K[2], at);
    MatchPlayer* other =
        keeper->team && keeper->team->opponent ? TEAM_findNearestPlayer(at, keeper->team->opponent->side & 1, 255, nullptr) : nullptr;
    t.receiver = other ? other : keeper;
    t.x = t.receiver->body->GetPosition()[0], t.z = t.receiver->body->GetPosition()[2];
    t.distance = MATH_distanceXZ(K, t.receiver->body->GetPosition());
  } else if (!GOALIE_findThrowReceiver(keeper, &t, 192.0f, 1280.0f, 160.0f)) {
    GOALIE_actionPunt(keeper, 0);
    return;
  }
  StoreTarget(keeper, t);
  const int mode = AI_state.practiceMode;
  float T[3] = {t.x, 0.0f, t.z};
  if (t.receiver && !(mode == 2 || (mode == 1 && AI_state.practicePlayersCpu != 0)))
    T[0] = t.receiver->body->GetPosition()[0], T[2] = t.receiver->body->GetPosition()[2];
  int32_t kind = 0;
  const char* name = GOALIE_chooseThrowAnimation(keeper, T, t, &kind);
  GOALIE_record(keeper).distributionKind = kind;
  // Without the animation the throw is called off; the CPU punts instead.
  if (!PlayDistribution(keeper, name, MATH_headingTo(K, T), 0) && !keeper->controller) GOALIE_actionPunt(keeper, 0);
}

// Starts the drop animation and works out when and where the ball leaves the hands, but does not
// release it. He stays on the holding task, which performs the drop when dropTick comes.
// dropPending also blocks a second drop in the meantime.
void GOALIE_actionDrop(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  if (GOALIE_isBodyBusy(keeper) || keeper->task != TASK_KEEPER_HOLDING || r.dropPending) return;
  if (!GOALIE_isInsideDistributionBox(keeper)) {
    WalkBack(keeper, GOALIE_QUEUED_DROP);
    return;
  }
  const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName("KEEPER_DROP_BALL_TO_FEET");
  if (!s || !GOALIE_playNode(keeper, s->name, kBlend, GOALIE_onActionEnd)) return;
  const int now = AI_getCurrentTick();
  const Animation::SequenceEvent* hands = s->FindEvent(Animation::SEQEVENT_HANDS_FROM);
  if (!hands) hands = s->FindEvent(Animation::SEQEVENT_HANDS_UNTIL);
  // The ball goes at the hands-from event, or at the hands-until event without it, or at once when
  // the sequence has neither.
  r.dropTick = now + (hands ? hands->time : 0);
  // Without a contact event the ball drops at his feet in one tick.
  const Animation::SequenceEvent* contact = s->FindEventType27();
  r.dropTravelTicks = contact && contact->time > 0 ? contact->time : 1;
  const float distance = contact ? static_cast<float>(contact->distance) : 0.0f;
  const float heading = keeper->body->GetHeading() + (contact ? contact->angle : 0.0f);
  Animation::PointAtDistance(keeper->body->GetPosition(), distance, heading, r.dropPoint);
  r.dropPoint[1] = 0.0f;
  r.dropPending = 1;
  keeper->body->StopMovement();
}

void GOALIE_actionDropControl(MatchPlayer* keeper, int) { GOALIE_actionDrop(keeper); }

namespace {

// Hands a ball at the keeper's feet to the ball-at-feet control when his
// body plays a play-sequence controller: its sequence, speed, phase and
// rate; true when it did.
bool BallAtFeet(MatchPlayer* keeper) {
  const Animation::AnimationController* c = keeper->body->GetPlaySequence();
  if (!c || !c->GetSequence()) return false;
  const float phase = c->GetPhase();
  const ContactPlayRequest request{c->GetSequence(), c->GetSpeed(), phase < 0.0f ? 0.0f : phase, c->GetRate(), nullptr,
                                   keeper};
  CONTACT_startFootControl(&request);
  return true;
}

}  // namespace

// Runs while he holds the ball, and the order of its steps matters. A pending drop suspends the
// rest, then a queued action is tried again, then he must still be on this task and own the ball.
// After that come movement, by stick for a human, and the time limits that make him distribute.
void GOALIE_taskHoldBall(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  PlayerBody* body = keeper->body;
  const float hl = HalfLength(), end = OwnEnd(keeper);
  if (r.dropPending) {
    // Until the hands let go nothing else may happen. Then possession is released before the kick,
    // and the ball travels to dropPoint in the ticks taken from the animation.
    if (AI_getCurrentTick() < r.dropTick) return;
    r.dropPending = 0;
    BALL_releasePossessionQuiet(keeper);
    BALL_kick(keeper, r.dropPoint, r.dropTravelTicks, 0.0f, 0, false, false);
    r.ballInHands = 0;
    TRAP_chooseStandAnimation(keeper, 0);
    return;
  }
  // A request left from an earlier hold is discarded on the first ticks. A later one is cleared
  // before its action runs, because the action may queue itself again when he is still too far
  // out.
  if (keeper->taskTimer <= 1) r.queuedDistribution = 0;
  if (const int32_t queued = r.queuedDistribution) {
    r.queuedDistribution = 0;
    if (queued == GOALIE_QUEUED_PUNT) GOALIE_actionPunt(keeper, 0);
    else if (queued == GOALIE_QUEUED_DROP) GOALIE_actionDrop(keeper);
    else GOALIE_actionThrow(keeper, 0);
  }
  if (keeper->task != TASK_KEEPER_HOLDING) return;
  keeper->actionWords[0] = 0;
  // The ball taken from him: positioning again.
  if (BALL_state.owner != keeper) {
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
    return;
  }
  // The ball at his feet while his body plays a sequence: the ball-at-feet
  // control takes over with that sequence.
  if (!r.ballInHands && BallAtFeet(keeper)) return;
  if (AI_clock.periodType == 4) {
    GOALIE_actionDrop(keeper);
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
    return;
  }
  const int state = AI_state.gameState;
  if (state != GAMESTATE_INPLAY && state != GAMESTATE_CLOCKSTOP) {
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
    body->SetFacingRequest(body->GetPosition()[2] > 0.0f ? 0.5f : 0.0f);
  }
  float target[3] = {body->GetPosition()[0], 0.0f, body->GetPosition()[2]};
  float speed = 0.0f;
  if (keeper->controller) {
    PLAYER_getStickTargetPoint(keeper, target);
    // Keeps the stick's target 112 units inside the area's sides and front. z is the depth toward
    // his own goal: with a half length of 1800 and the -z goal, a target at -500 has depth 500, is
    // raised to the front limit of 1048 and becomes -1048. A target in the other half is negative
    // and ends there too.
    const float xl = 1056.0f - 112.0f;
    target[0] = std::fmax(-xl, std::fmin(xl, target[0]));
    const float front = hl - 864.0f + 112.0f;
    const float z = std::fabs(target[2]) * (target[2] * end >= 0.0f ? 1.0f : -1.0f);
    target[2] = end * std::fmax(front, std::fmin(hl, z));
    target[1] = 0.0f;
    speed = 8.0f;
  } else if (keeper->taskTimer <= Settings_GetInt("GOALIE_TIME_BEFORE_CPU_KICK")) {
    if (GOALIE_isFlamboyant(keeper) && keeper->taskTimer > 44) target[2] = end * (hl - 864.0f + 192.0f);
  } else if (!GOALIE_isBodyBusy(keeper)) {
    // Once the CPU's wait is over, the players between the halfway line and his area decide by
    // lot: n mates and h opponents give n chances in n + h for a throw. With 3 mates and 2
    // opponents, remainders 0 to 2 throw and 3 or 4 punt. An empty zone means a punt and avoids a
    // modulo by zero.
    int n = 0, h = 0;
    const float halfArea = hl - 864.0f;
    for (int side = 0; side < 2; ++side) {
      const MatchTeam& t = AI_teams[side];
      for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i) {
        const MatchPlayer* p = t.players[i];
        if (!p || p == keeper) continue;
        const float depth = end * p->body->GetPosition()[2];
        if (!(depth > 0.0f && depth < halfArea)) continue;
        if (&t == keeper->team) ++n;
        else ++h;
      }
    }
    if (n + h > 0 && static_cast<int>(SIMRAND_next() % static_cast<uint32_t>(n + h)) < n) GOALIE_actionThrow(keeper, 0);
    else GOALIE_actionPunt(keeper, 0);
    return;
  }
  // Close to the area's edge this overrides the target chosen above, a human's too, and sends him
  // to the middle, 576 units out from his goal line.
  if (GOALIE_isNearAreaEdge(keeper)) {
    target[0] = 0.0f, target[2] = end * (hl - 576.0f);
    body->SetFacingRequest(MATH_headingTo(body->GetPosition(), target));
  }
  // The last limit holds for human and CPU alike: a ball kept longer than this setting is punted
  // as soon as his body is free.
  if (!GOALIE_isBodyBusy(keeper) && keeper->taskTimer > Settings_GetInt("GOALIE_TIME_BEFORE_USER_KICK")) {
    GOALIE_actionPunt(keeper, 0);
    return;
  }
  if (speed > 0.0f) body->requestedSpeed = std::fmin(speed, body->topSpeed);
  if (MATH_distanceXZ(body->GetPosition(), target) > 1.0f)
    body->SetTargetPosition(target, 0);
  else body->StopMovement();
}

bool GOALIE_isDistributing(const MatchPlayer* player) {
  return player && player->positionIndex == 0 && player->task == TASK_KEEPER_DISTRIBUTE;
}

// Follows the animation by taskTimer: a drop event before the release sends the ball from hands to
// foot, and the release event sends it on its way. Until the release it returns early on each
// tick. At the release the stored kind decides speed, target, travel time and the type of kick,
// and he goes back to positioning.
void GOALIE_taskDistribute(MatchPlayer* keeper) {
  GoalkeeperState& r = GOALIE_record(keeper);
  PlayerBody* body = keeper->body;
  const int state = AI_state.gameState;
  if (state != GAMESTATE_INPLAY && state != GAMESTATE_CLOCKSTOP) {
    PLAYER_setTask(keeper, TASK_KEEPER_POSITIONING, 0, 0, 0);
  }
  // The distribution the match plays on him (on the bank's node).
  const Animation::AnimationController* c = body->GetPlayed();
  const Animation::Bank::Sequence* s = c ? c->GetSequence() : nullptr;
  const int E = GOALIE_getReleaseEventTime(s);
  const int D = GOALIE_hasDropEvent(s) ? GOALIE_getDropEventTime(s) : -1;
  const float base = static_cast<float>(keeper->taskParam1) / 1024.0f;
  // taskStep bit 0: the drop before the punt is done.
  if (D >= 0 && D < E && keeper->taskTimer >= D && !(keeper->taskStep & 1)) {
    // The timer stays past D on later ticks, so the bit is set to keep the drop from being
    // repeated. The drop starts at the ball's present place, with the event heading added to the
    // heading he began with.
    keeper->taskStep |= 1;
    float distance, heading, height;
    const int ticks = GOALIE_getDropVector(s, false, &distance, &heading, &height);
    float point[3];
    Animation::PointAtDistance(BALL_state.position, distance, Animation::WrapTurn(base + heading), point);
    point[1] = height;
    BALL_kick(keeper, point, ticks > 0 ? ticks : 1, 0.0f, static_cast<int>(keeper->taskParam2), false, false);
    r.ballInHands = 0;
  }
  if (keeper->taskTimer < E) return;
  // The ball taken from him before the release (a clearance kick starts
  // from a ball he owns too): nothing to let go.
  if (BALL_state.owner != keeper) {
    r.ballInHands = 0;
    PLAYER_setTask(keeper, TASK_POSITIONING, 0, 0, 0);
    return;
  }
  const int32_t kind = r.distributionKind;
  float v, y;
  GOALIE_getDistributionLaunch(kind, &v, &y);
  float p[3];
  ReleaseTarget(keeper, kind, p);
  const float* K = body->GetPosition();
  float dx = p[0] - K[0], dz = p[2] - K[2];
  const float len = MATH_sqrt(dx * dx + dz * dz);
  if (len > 0.0f) dx /= len, dz /= len;
  else dx = 0.0f, dz = -OwnEnd(keeper);
  const float along = std::fabs(p[2] - K[2]);
  // Less than 864 units along the pitch the speed shrinks in proportion, with a floor of 20: speed
  // 40 over 432 units becomes 20, and over 216 it would be 10 but is held at 20. A ball thrown
  // straight across therefore gets the floor.
  if (along < 864.0f) v = v * along / 864.0f;
  if (v < 20.0f) v = 20.0f;
  const float launch[3] = {v * dx, y, v * dz};

  r.ballInHands = 0;
  BALL_releasePossession(keeper, false, true);
  BALL_setContactType(kKeeperContactKind);

  const int mode = AI_state.practiceMode;
  // He counts as his own receiver until a teammate near the landing point is found, and the kick
  // below treats J equal to keeper as having nobody to pass to.
  MatchPlayer* J = keeper;
  if ((mode == 0 || (mode == 1 && AI_state.practicePlayers != 0)) && keeper->team)
    if (MatchPlayer* m = TEAM_findNearestPlayer(p, keeper->team->side & 1, 0, nullptr)) J = m;

  const KeeperEvent payload{keeper, 99};
  EVENT_post(82, &payload, sizeof payload);
  EVENT_post(85);
  BALL_suspendBodyTests(3);

  // Travel time follows from the speed, and throws, which go through the air, get 10 or 20 ticks
  // more. Clearance and overhead kicks replace it by distance over 30 or 20, about 2880 / 30 = 96
  // and 720 / 20 = 36 ticks.
  int ticks = PASS_getClampedTravelTicks(keeper, p, v);
  int passMode = 1;
  if (kind <= 2) {
    ticks += 20;
  } else if (kind <= 5) {
    ticks += 10;
  } else if (kind <= 8) {
    passMode = 2;
  } else if (kind == GOALIE_KIND_CLEARANCE || kind == GOALIE_KIND_OVERHEAD) {
    ticks = static_cast<int>(AI_approxDistance(dx * len, dz * len) / (kind == GOALIE_KIND_CLEARANCE ? 30.0f : 20.0f));
    if (MatchPlayer* mate = TEAM_findNearestTeammateTo(keeper, p, false)) J = mate;
    if (kind == GOALIE_KIND_CLEARANCE) {
      ++GOALIE_chargeStats().clearanceReleases;
      if (J != keeper) ++GOALIE_chargeStats().clearanceToPlayer;
    }
  } else {
    ticks += 20;
  }
  if (ticks < 1) ticks = 1;

  // The punt is launched by velocity, so the ticks and the receiver do not shape its flight. The
  // other kinds are kicked to reach p after the given ticks, through the receiver when there is
  // one.
  if (kind == GOALIE_KIND_PUNT) {
    BALL_kickWithVelocity(keeper, launch, 0.0f, 0.5f, 0, 1);
  } else if (!J || J == keeper) {
    BALL_kick(keeper, p, ticks, 0.0f, passMode, false, false);
  } else {
    // passToTeammate is raised just around this call, for the throws and rolls, and lowered
    // straight after so that it does not mark a later kick.
    if (kind <= 8) r.passToTeammate = 1;
    CONTACT_kickToReceiver(keeper, p, ticks, J, kind >= 6 && kind <= 8 ? 2 : 1);
    r.passToTeammate = 0;
  }
  PASS_setPassTargetPlayer(J);
  // His own distribution is not a ball for him to collect.
  r.handledKickSerial = BALL_state.kickSerial;
  PLAYER_setTask(keeper, TASK_POSITIONING, 1, 0, 0);
}
