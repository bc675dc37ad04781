// Team positioning: reference points, the controlling team, the lattice
// recomputation and the special layouts of kick-offs, throw-ins, penalties,
// the shoot-out and the open-play stretch.
#include "match/core/positioning.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "match/core/ballpredict.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teams.h"
#include "match/core/teamtactics.h"
#include "match/players/pendingtouch.h"
#include "match/players/ballcontact.h"
#include "match/rules/setplayzone.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/smallmath.h"
#include "platform/sort.h"

// Carries over from update to update: the previous reference points and controlling team decide
// whether the targets are laid out again. Other modules read it directly.
TeamPositioningState TEAM_positioning;

namespace {

TeamPositioningState& S() { return TEAM_positioning; }

constexpr int8_t kLines[32] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                               2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3};

// Pull factors by line: toward the throw-in point, toward the centre spot in
// the shoot-out.
struct PullFactors {
  // Indexed by the result of POSITION_LINE, which stays within 0..3.
  float x[4], z[4];
};
constexpr PullFactors kThrowInPull = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.95f, 0.95f, 0.95f, 0.95f}};
constexpr PullFactors kShootOutPull = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};

// Penalty arcs outside the area, for a penalty at the +z end (mirrored in z
// for the -z end), ordered by descending x.
constexpr MathVec3 kArcDefending[6] = {{1107, 0, 2425}, {952, 0, 2324},   {430, 0, 2314},
                                       {-245, 0, 2209}, {-750, 0, 2324}, {-1107, 0, 2480}};
constexpr MathVec3 kArcAttacking[6] = {{1107, 0, 2325}, {1107, 0, 2050},  {530, 0, 2324},
                                       {-346, 0, 2227}, {-677, 0, 2324}, {-1089, 0, 2389}};

// The goalkeeper never ranks among the nearest at a throw-in.
constexpr int32_t kKeeperDistance = 900000000;
// In pitch units, measured against the last points that caused a new layout.
constexpr float kChangeLimit = 8.0f;
constexpr float kFarPoint = 1.0e6f;  // farther than any pitch from its centre

MathVec3* Targets(int side) { return TEAM_targets[side].slot; }
// Held to 0..FORMATION_SLOTS, so loops over it stay inside the target array.
int Count(int side) {
  const int n = AI_teams[side].playerCount;
  return n < 0 ? 0 : (n > FORMATION_SLOTS ? FORMATION_SLOTS : n);
}

// The player of the side's first eleven with that formation slot.
MatchPlayer* PlayerAtSlot(int side, int slot) {
  // Null when nobody holds the slot; with duplicates the first in the list wins.
  for (MatchPlayer* p : AI_teams[side].players)
    if (p && p->formationSlot == slot) return p;
  return nullptr;
}

// A factor of 1 leaves the coordinate alone and 0 moves it onto c. With z 0, c.z 2000 and 0.95,
// the result is -2000 * 0.95 + 2000 = 100.
void Pull(MathVec3* t, const MathVec3& c, float fx, float fz) {
  t->x = (t->x - c.x) * fx + c.x;
  t->z = (t->z - c.z) * fz + c.z;
  // Only x is limited, to 96 units inside the touchlines; z can still lie beyond a goal line.
  const float limit = FIELD_pitch.halfWidth - 96.0f;
  if (t->x < -limit) t->x = -limit;
  if (t->x > limit) t->x = limit;
}

// Pulls targets 0..count-1 of a side toward c with the factors of the line
// of the k-th player of the side's list.
void PullSide(int side, int count, const MathVec3& c, const PullFactors& f) {
  for (int k = 0; k < count; ++k) {
    const MatchPlayer* p = AI_teams[side].players[k];
    const int line = p ? POSITION_LINE(p->positionIndex) : 0;
    Pull(&Targets(side)[k], c, f.x[line], f.z[line]);
  }
}

MatchPlayer* Owner() { return BALL_getOwner(); }

bool KeeperHolds(const MatchPlayer* owner) {
  return owner && owner->positionIndex == 0 && (BALL_state.flags & BALLF_AT_FEET);
}

// The ball, or (x, 0, z) of its first predicted bounce when there is one.
MathVec3 BallOrBounce() {
  // With a bounce ahead the side forms up where the ball will land. Without one the ball's own
  // height is kept, where the bounce gives 0.
  if (const BallRingEntry* bounce = AI_getHistoryEntry()) return {bounce->position[0], 0.0f, bounce->position[2]};
  const float* b = BALL_state.position;
  return {b[0], b[1], b[2]};
}

// ---- layouts -----------------------------------------------------------------

void KickOffLayout() {
  for (int side = 0; side < 2; ++side) {
    // Kick-off places come straight from the formation rows, without a reference point; the
    // restarting team has a set of its own.
    const int offset = side == AI_state.restartTeam ? ROW_KICKOFF_OWN : ROW_KICKOFF_OTHER;
    for (int k = 0; k < FORMATION_SLOTS; ++k)
      FORMATION_rowPair(FORMATION_getTeamRow(side, k), offset, &Targets(side)[k].x, &Targets(side)[k].z);
  }
}

void ShootOutLayout() {
  const MathVec3 centre[2] = {{0, 0, 0}, {0, 0, 0}};
  // In these calls 0 marks the side with the ball and 1 the side without, as in
  // TEAM_updatePositioning.
  FORMATION_lookupBothTeams(0, 1, centre);
  for (int side = 0; side < 2; ++side) {
    PullSide(side, FORMATION_SLOTS, centre[0], kShootOutPull);
    for (int k = 0; k < FORMATION_SLOTS; ++k) {
      const MatchPlayer* p = AI_teams[side].players[k];
      // Goalkeepers go to the centre spot itself, the others halfway toward it.
      if (p && p->positionIndex == 0) Targets(side)[k].x = Targets(side)[k].z = 0.0f;
    }
  }
}

int32_t IntDistance(const MathVec3& a, const MathVec3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  const float sq = dx * dx + dz * dz;
  // Capped first, because converting a float beyond the unsigned range is undefined. The largest
  // result is therefore 65535.
  return static_cast<int32_t>(MATH_isqrt(sq >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(sq)));
}

// The `keep` slots of a side whose targets lie nearest T, ascending; a slot
// replaces a kept one only when strictly nearer (ties to the lower slot).
// Unfilled entries are -1. Returns how many were filled.
int NearestSlots(int side, const MathVec3& T, int keep, int* slots) {
  // Room for four, so keep must not exceed 4.
  int32_t best[4];
  int filled = 0;
  for (int s = 0; s < Count(side); ++s) {
    // Slot 0 gets a distance above anything IntDistance returns, so it is kept only when the other
    // slots cannot fill the list.
    const int32_t d = s == 0 ? kKeeperDistance : IntDistance(Targets(side)[s], T);
    int at = filled;
    while (at > 0 && d < best[at - 1]) --at;
    if (at >= keep) continue;
    // Makes room by moving farther entries back, and a full list drops its last. Keeping 200, 300,
    // 500, a new 250 goes in second and 500 falls out.
    for (int i = (filled < keep ? filled : keep - 1); i > at; --i) {
      best[i] = best[i - 1];
      slots[i] = slots[i - 1];
    }
    best[at] = d;
    slots[at] = s;
    if (filled < keep) ++filled;
  }
  for (int i = filled; i < keep; ++i) slots[i] = -1;
  return filled;
}

// Orders up to three slots by their target z, least first (stable), and
// exchanges the first and the last when `flip` is set.
void OrderByZ(int side, int* slots, int n, bool flip) {
  // An insertion sort that exchanges only on a strictly smaller z, which keeps equal ones in
  // order.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && Targets(side)[slots[j]].z < Targets(side)[slots[j - 1]].z; --j) {
      const int t = slots[j];
      slots[j] = slots[j - 1];
      slots[j - 1] = t;
    }
  // Exchanging the ends reverses the whole order for two or three slots, but would not for more.
  if (flip && n > 1) {
    const int t = slots[0];
    slots[0] = slots[n - 1];
    slots[n - 1] = t;
  }
}

void ThrowInLayout() {
  const float* out = BALL_state.outOfPlayPoint;
  const MathVec3 T = {out[0], out[1], out[2]};
  const int R = AI_state.restartTeam & 1, O = 1 - R;
  // Multiplying by dir turns "forward for the throwing team" into z: attackDir 0 attacks toward
  // +z.
  const float dir = AI_teams[R].attackDir == 0 ? 1.0f : -1.0f;
  // The sign of the touchline the ball went over; subtracting a multiple of it moves a point
  // infield.
  const float sx = T.x >= 0.0f ? 1.0f : -1.0f;
  const float hl = FIELD_pitch.halfLength;
  const MathVec3 refs[2] = {T, T};
  FORMATION_lookupBothTeams(R == 0 ? 0 : 1, R == 1 ? 0 : 1, refs);
  // The pull must follow the lookup, which supplies the targets, and precede NearestSlots, which
  // measures them.
  PullSide(0, Count(0), T, kThrowInPull);
  PullSide(1, Count(1), T, kThrowInPull);

  int near[4];
  const int found = NearestSlots(R, T, 4, near);
  if (found == 0) return;
  // The nearest man becomes the taker and stands on the throw-in point itself.
  Targets(R)[near[0]] = T;
  S().throwInTaker = PlayerAtSlot(R, near[0]);

  int support[3];
  const int supports = found - 1;
  for (int k = 0; k < supports; ++k) support[k] = near[k + 1];
  // Ascending z puts the deepest man first for a team attacking +z, so the order is turned round
  // to match the offsets below.
  OrderByZ(R, support, supports, dir > 0.0f);
  // Most advanced, middle, deepest: offsets across and along from T.
  constexpr float kAcross[3] = {288.0f, 960.0f, 336.0f};
  constexpr float kAlong[3] = {624.0f, 48.0f, -528.0f};
  for (int k = 0; k < supports; ++k) {
    MathVec3& t = Targets(R)[support[k]];
    // A throw at x 3000, z 0 with dir 1 puts the first man at 2712, 624.
    t = {T.x - kAcross[k] * sx, T.y, T.z + kAlong[k] * dir};
    // A place beyond the goal line comes back to 48 units inside it, and half the excess moves him
    // infield. With hl 5000 a z of 5224 becomes 4952 and x shifts by 112.
    const float over = std::fabs(t.z) - hl;
    if (over > 0.0f) {
      t.x -= over * 0.5f * sx;
      const float limit = hl - 48.0f;
      t.z = t.z > limit ? limit : (t.z < -limit ? -limit : t.z);
    }
    if (MatchPlayer* p = PlayerAtSlot(R, support[k])) S().throwInSupport[k] = p;
  }

  int marker[3];
  const int markers = NearestSlots(O, T, 3, marker);
  OrderByZ(O, marker, markers, AI_teams[O].attackDir == 0);
  // A point 144 units in front of the goal the throwing team attacks.
  const MathVec3 G = {0.0f, 0.0f, dir * (hl - 144.0f)};
  for (int k = 0; k < markers; ++k) {
    const MatchPlayer* sup = S().throwInSupport[k];
    if (!sup) continue;
    const MathVec3& from = Targets(R)[sup->formationSlot >= 0 && sup->formationSlot < FORMATION_SLOTS
                                          ? sup->formationSlot
                                          : 0];
    MathVec3 t = from;
    const int32_t d = IntDistance(from, G);
    // No direction exists when the man already stands at G, and the division would fail.
    if (d > 0) {
      // Moves the marker 144 units from his man toward G, so he stands goal-side. At d 2880 the
      // step is 0.05, taking an x of 2000 to 1900.
      const float step = 144.0f / static_cast<float>(d);
      t.x += (G.x - from.x) * step;
      t.z += (G.z - from.z) * step;
    }
    Targets(O)[marker[k]] = t;
    S().throwInMarkers[k] = PlayerAtSlot(O, marker[k]);
  }
}

// Places m arc positions and keeps the side's targets clear of the penalty
// area at the penalty's end (sgn +1 for the +z end).
void PenaltySide(int side, int m, float sgn) {
  const float hl = FIELD_pitch.halfLength;
  const float ballZ = BALL_state.position[2];
  // The side defends when its own goal is at the ball's end: attackDir 1 has its goal at +z.
  const bool defending = AI_teams[side].attackDir == (ballZ >= 0.0f ? 1 : 0);
  const MathVec3* arc = defending ? kArcDefending : kArcAttacking;
  MathVec3* t = Targets(side);
  const int count = Count(side);
  int keys[FORMATION_SLOTS], slots[FORMATION_SLOTS];
  int n = 0;
  // Starts at 1 to leave out the goalkeeper's slot.
  for (int s = 1; s < count; ++s) {
    // Larger means nearer the penalty's end. The sort puts large keys first, so the first m slots
    // are the men closest to it.
    keys[n] = static_cast<int>(t[s].z * sgn);
    slots[n++] = s;
  }
  SORT_shellsortpairs(n, keys, slots);
  if (m > n) m = n;
  // Sorted again by descending x to match the arc tables, so men keep their left to right order
  // when they take their places.
  for (int i = 0; i < m; ++i) keys[i] = static_cast<int>(t[slots[i]].x);
  SORT_shellsortpairs(m, keys, slots);
  // The tables are written for the +z end; sgn mirrors z and leaves x.
  for (int i = 0; i < m; ++i) t[slots[i]] = {arc[i].x, arc[i].y, arc[i].z * sgn};

  const MathVec3 spot = {0.0f, 0.0f, sgn * (hl - 576.0f)};
  // The arc places just set pass through this loop as well.
  for (int s = 1; s < count; ++s) {
    MathVec3& v = t[s];
    const int a = std::abs(static_cast<int>(v.x));
    const float dx = v.x - spot.x, dz = v.z - spot.z;
    const float r = std::sqrt(dx * dx + dz * dz);
    // A target near the middle and within 960 units of the spot moves back onto that circle, on
    // the side toward the halfway line. At x 0 it lands at hl - 576 - 960 = hl - 1536.
    if (a < 240 && r < 960.0f && static_cast<float>(a) < r)
      v.z = sgn * (hl - 576.0f - std::sqrt(960.0f * 960.0f - static_cast<float>(a * a)));
    // The area is widened by 16 at the sides and 32 in front. Targets inside go exactly to the
    // front edge, hl - 896, which the strict test counts as outside.
    if (v.z * sgn > 0.0f && std::fabs(v.x) < 1056.0f + 16.0f && std::fabs(v.z) > hl - 864.0f - 32.0f)
      v.z = sgn * (hl - 896.0f);
  }
}

void PenaltyLayout() {
  const float* b = BALL_state.position;
  const MathVec3 ball = {b[0], b[1], b[2]};
  const MathVec3 refs[2] = {ball, ball};
  // Both sides are looked up as the side without the ball.
  FORMATION_lookupBothTeams(1, 1, refs);
  const float sgn = ball.z < 0.0f ? -1.0f : 1.0f;
  // Six is the length of the arc tables, so m must not start higher.
  int m = 6;
  for (int side = 0; side < 2; ++side) {
    const int own = Count(side) - 4;
    // The limit carries over to the second side: 9 players give 5, and a full second side then
    // gets at most 5 too.
    if (own < m) m = own;
    // A side of fewer than four stops the layout here; if it is the second, the first has already
    // been placed.
    if (m < 0) return;
    PenaltySide(side, m, sgn);
  }
}

// A defending side that pushes up is remapped along z into the band from
// near its own goal to the line a sixth of the pitch from the centre.
void OpenPlayStretch() {
  const int D = 1 - S().controllingTeam;
  if (!TEAM_isDefencePushingUp(D)) return;
  MathVec3* t = Targets(D);
  const int count = Count(D);
  // Both ends start at 0, so the halfway line is part of the range even when all men stand on one
  // side of it.
  float zmax = 0.0f, zmin = 0.0f;
  for (int s = 1; s < count; ++s) {
    if (t[s].z > zmax) zmax = t[s].z;
    if (t[s].z < zmin) zmin = t[s].z;
  }
  // Equal ends leave nothing to remap (and would divide by zero).
  if (zmax == zmin) return;
  const float sixth = FIELD_pitch.length / 6.0f;
  // The side's own goal line, at +z for attackDir 1.
  const float g = AI_teams[D].attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float k = static_cast<float>(TEAM_getMentality(D) * 240);
  float A, B, fromA, fromB;
  if (g > 0.0f) {
    // A is the rear line, B the front one across halfway. With g 4800, mentality 1 and length 9600
    // they are 3696 and -1600.
    A = (g - 864.0f) - k, fromA = zmax;
    B = -sixth, fromB = zmin;
  } else {
    A = g + 864.0f + k, fromA = zmin;
    B = sixth, fromB = zmax;
  }
  // Linear, with fromA going to A and fromB to B. In that example, with men from 4000 to 0, a z of
  // 2000 lands midway at 1048. The goalkeeper's slot stays put.
  for (int s = 1; s < count; ++s) t[s].z = A + (t[s].z - fromA) * (B - A) / (fromB - fromA);
}

}  // namespace

int POSITION_LINE(int code) { return code >= 0 && code < 32 ? kLines[code] : 0; }

int POSITION_LANE(int code) {
  static constexpr int kLanes[32] = {2, 2, 0, 0, 1, 2, 3, 4, 4, 0, 1, 2, 3, 4, 0, 0,
                                     1, 2, 3, 4, 4, 0, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3};
  // Lanes run from 0 to 4, and an unknown code falls into the middle one.
  return code >= 0 && code < 32 ? kLanes[code] : 2;
}

// Leaves the targets and the throw-in players as they are; TEAM_startMatchPositioning clears
// those.
void TEAM_resetPositioning() {
  TeamPositioningState& s = S();
  // The previous points lie far off, so the first update lays the targets
  // out afresh: what the last match left there must not steer this one.
  for (int i = 0; i < 2; ++i) {
    s.refPoint[i] = MathVec3{0, 0, 0};
    s.prevRefPoint[i] = MathVec3{kFarPoint, 0, kFarPoint};
  }
  s.focusPlayer = nullptr;
  s.controlChangeTick = 0;
  s.controllingTeam = AI_state.restartTeam & 1;
  // Treated as a change from side 0, so side 1 gets the current tick where side 0 keeps 0.
  if (s.controllingTeam == 1) s.controlChangeTick = AI_clock.matchTick;
}

void TEAM_startMatchPositioning() {
  // Clearing comes first, because it would wipe the far-off previous points the reset puts in.
  S() = TeamPositioningState{};
  for (TeamTargets& t : TEAM_targets) t = TeamTargets{};
  TEAM_resetPositioning();
}

// The goalkeeper case comes first and so overrides the set-play states; each branch sets both
// reference points and the focus player.
void TEAM_updateReferencePoints(int32_t state) {
  TeamPositioningState& s = S();
  MatchPlayer* owner = Owner();
  const float hl = FIELD_pitch.halfLength;
  const float* ball = BALL_state.position;
  if (state == GAMESTATE_GOALKEEPER || (KeeperHolds(owner) || (owner && owner->positionIndex == 0 && owner->task == 22))) {
    s.focusPlayer = nullptr;
    // In the goalkeeper state there may be no owner, so the restart team is used. Otherwise the
    // condition above has proved owner non-null.
    const int t = state == GAMESTATE_GOALKEEPER ? (AI_state.restartTeam & 1) : (owner->team ? owner->team->side : 0);
    s.refPoint[0] = s.refPoint[1] = MathVec3{0, 0, 0};
    // With hl 5000 his own side is drawn up around a point 1000 units into its half, the other
    // around one 50 units beyond halfway in the opposite half.
    const float own = 0.2f * hl, other = 0.01f * hl;
    const bool towardPlusZ = AI_teams[t].attackDir == 1;  // his goal is at +z
    s.refPoint[t].z = towardPlusZ ? own : -own;
    s.refPoint[1 - t].z = towardPlusZ ? -other : other;
    return;
  }
  if (state == GAMESTATE_FREEKICK) {
    s.focusPlayer = nullptr;
    const int D = 1 - (AI_state.restartTeam & 1);
    const float* spot = BALL_state.restartSpot;
    const bool inDefendersHalf = (AI_teams[D].attackDir == 0 && spot[2] < 0.0f) ||
                                 (AI_teams[D].attackDir == 1 && spot[2] > 0.0f);
    // Close enough to the defenders' goal, both sides form up on the penalty spot at that end.
    if (inDefendersHalf && SETPLAY_isInZone(spot)) {
      s.refPoint[0] = s.refPoint[1] = FIELD_pitch.penaltySpots[spot[2] < 0.0f ? 0 : 1];
      return;
    }
    const bool towardMinusZ = AI_state.restartDirection == 1;
    // v is the distance left to the goal line ahead. Above 2880 the point lies 1280 beyond the
    // ball, else it rests 1600 short of the line. At v = 2880 both give the same place, so nothing
    // jumps.
    const float v = towardMinusZ ? ball[2] + hl : hl - ball[2];
    float z;
    if (!towardMinusZ)
      z = v > 2880.0f ? ball[2] + 1280.0f : hl - 1600.0f;
    else
      z = v > 2880.0f ? ball[2] - 1280.0f : 1600.0f - hl;
    // Keeps 0.3 of the ball's x, which draws the sides toward the middle of the pitch.
    s.refPoint[0] = s.refPoint[1] = MathVec3{0.3f * ball[0], 0.0f, z};
    return;
  }
  if (state == GAMESTATE_SETPLAY) {
    s.focusPlayer = nullptr;
    s.refPoint[0] = s.refPoint[1] = FIELD_pitch.penaltySpots[BALL_state.restartSpot[2] >= 0.0f ? 1 : 0];
    return;
  }
  MatchPlayer* toucher = nullptr;
  int32_t tick = 0;
  float touch[3] = {0, 0, 0};
  // A loose ball with a touch already pending is treated as being where that touch will happen,
  // with the toucher in focus.
  if (!owner && CONTACT_getPendingTouch(&toucher, &tick, touch) && toucher) {
    s.focusPlayer = toucher;
    s.refPoint[1] = {touch[0], touch[1], touch[2]};
  } else {
    s.focusPlayer = owner;
    s.refPoint[1] = BallOrBounce();
  }
  s.refPoint[0] = s.refPoint[1];
}

// Outside open play the restarting team counts as in control.
void TEAM_updateControllingTeam(int32_t state) {
  TeamPositioningState& s = S();
  int32_t c = AI_state.restartTeam & 1;
  if (state == GAMESTATE_INPLAY) {
    const MatchPlayer* p = Owner();
    // While a pass is on its way, the receiver's side already has control.
    if (!p) p = BALL_getIntendedReceiver();
    if (p && p->team) {
      c = p->team->side;
    } else {
      const float z = BallOrBounce().z;
      // With no one to go by, the ball in side 0's half counts for side 1, and otherwise for side
      // 0.
      c = AI_teams[0].attackDir == (z >= 0.0f ? 1 : 0) ? 1 : 0;
    }
  }
  // Compared before the new value is stored, so the tick marks real changes only.
  if (c != s.controllingTeam) s.controlChangeTick = AI_clock.matchTick;
  s.controllingTeam = c;
}

void TEAM_updatePositioning(int32_t state, int force) {
  TeamPositioningState& s = S();
  // Saved before the update below overwrites it, to tell whether control changed in this call.
  const int32_t c0 = s.controllingTeam;
  TEAM_updateReferencePoints(state);
  TEAM_updateControllingTeam(state);
  // While a goalkeeper has the ball at his feet, the layout is redone even if nothing moved.
  if (KeeperHolds(Owner())) force = 1;
  // This and the shoot-out are laid out on every call and leave the previous reference points
  // alone.
  if (state == GAMESTATE_KICKOFF) {
    KickOffLayout();
    return;
  }
  if (state == GAMESTATE_SHOOTOUT || AI_clock.periodType == PERIODTYPE_SHOOTOUT) {
    ShootOutLayout();
    return;
  }
  bool moved = false;
  for (int side = 0; side < 2; ++side) {
    const float dx = std::fabs(s.refPoint[side].x - s.prevRefPoint[side].x);
    const float dz = std::fabs(s.refPoint[side].z - s.prevRefPoint[side].z);
    // Approximates the distance as the longer side plus half the shorter. Moves of 6 and 4 give 8
    // and do not count; 6 and 5 give 8.5 and do.
    if (dx + dz - (dx < dz ? dx : dz) * 0.5f > kChangeLimit) moved = true;
  }
  // Returning here leaves the last targets standing, special layouts included.
  if (!moved && s.controllingTeam == c0 && !force) return;
  // Stored only when the layout is redone, so a slow drift adds up until it passes the limit.
  s.prevRefPoint[0] = s.refPoint[0];
  s.prevRefPoint[1] = s.refPoint[1];
  // Fills the plain targets first; the layouts below then change them or look them up afresh.
  FORMATION_lookupBothTeams(s.controllingTeam != 0 ? 1 : 0, s.controllingTeam == 0 ? 1 : 0, s.refPoint);
  if (state == GAMESTATE_THROWIN)
    ThrowInLayout();
  else if (state == GAMESTATE_PENALTY)
    PenaltyLayout();
  else if (state == GAMESTATE_INPLAY)
    OpenPlayStretch();
}

// Null for an index outside 0..2 as well as for an entry not filled.
MatchPlayer* TEAM_getThrowInSupport(int k) { return k >= 0 && k < 3 ? S().throwInSupport[k] : nullptr; }
MatchPlayer* TEAM_getThrowInMarker(int k) { return k >= 0 && k < 3 ? S().throwInMarkers[k] : nullptr; }
MatchPlayer* TEAM_getThrowInTaker() { return S().throwInTaker; }

MatchPlayer* BALL_getOwnerOrTaker() {
  MatchPlayer* owner = Owner();
  // In play a loose ball gives null; at a restart the taker stands in for the missing owner.
  if (owner || AI_state.gameState == GAMESTATE_INPLAY) return owner;
  return AI_state.restartTaker;
}

void TEAM_hashPositioning(StateHasher& h) {
  const TeamPositioningState& s = S();
  // Players go in as their index in AI_players, with -1 for none, so the hash does not depend on
  // addresses.
  auto player = [&](const MatchPlayer* p) { h.Int(p ? static_cast<int32_t>(p - AI_players) : -1); };
  h.Int(s.controllingTeam);
  h.Int(s.controlChangeTick);
  player(s.focusPlayer);
  for (int i = 0; i < 2; ++i)
    for (const MathVec3* v : {&s.refPoint[i], &s.prevRefPoint[i]}) {
      h.Float(v->x);
      h.Float(v->y);
      h.Float(v->z);
    }
  player(s.throwInTaker);
  for (int k = 0; k < 3; ++k) {
    player(s.throwInSupport[k]);
    player(s.throwInMarkers[k]);
  }
  // Covers all slots, including those beyond a short side's player count.
  for (const TeamTargets& t : TEAM_targets)
    for (const MathVec3& v : t.slot) {
      h.Float(v.x);
      h.Float(v.y);
      h.Float(v.z);
    }
}
