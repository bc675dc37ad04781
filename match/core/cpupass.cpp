// Passes to feet and into space, the receiver refinement, and the slots
// the passing families fill in the action choice.
#include "match/core/cpupass.h"

#include <algorithm>
#include <cmath>

#include "match/core/cpudribble.h"
#include "match/core/cpupass_internal.h"
#include "match/core/cpushot.h"
#include "match/core/passtarget.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/teamtactics.h"
#include "match/core/voronoi_query.h"
#include "match/players/onetwo.h"
#include "match/players/leadpass.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"
#include "match/players/ballcontact.h"
#include "match/players/firstrequest.h"
#include "platform/settings.h"

using namespace cpupass;

namespace {

constexpr int kTaskJostle = 37;
constexpr int kAttrPassing = 12;

bool OnPitch(const float* at) {
  return std::fabs(at[0]) <= FIELD_pitch.halfWidth && std::fabs(at[2]) <= FIELD_pitch.halfLength;
}

// A signed fraction of a turn, so limits such as 1/6 (60 degrees) need the absolute value first.
float TurnFromFacing(const MatchPlayer* p, const float* to) {
  return MATH_wrapTurn(PASS_headingTo(Pos(p), to) - p->body->GetHeading());
}

// The way a pass into space is judged: the value of the target, or false
// when it is no option at all.
bool ScoreThroughTarget(MatchPlayer* p, const MatchPlayer* r, const float* x, float h, float c, bool urgent,
                        const float* e, int* value) {
  const bool laneClear = CPU_situation.laneClear != 0;
  const int n = CPU_situation.laneCount;
  // With a clear lane c is the yes or no of the reach test, so 0 means the ball cannot be played
  // there at all.
  if (laneClear && c == 0.0f) return false;
  const float across = std::fabs(x[0] - e[0]);
  // The sideways room grows with the defenders in the lane: 400 with none, 800 with one, and 1200
  // (the next test) with two or more.
  if (n <= 1 && across > 400.0f * static_cast<float>(n) + 400.0f) return false;
  if (across > 1200.0f) return false;
  const float g = GoalLine(p);
  // Distance to the goal centre with the sideways part halved, so wide targets lose less: x 600 at
  // depth 400 counts as 500, not 721.
  const float l = std::sqrt(x[0] * x[0] / 4.0f + (g - x[2]) * (g - x[2]));
  const int max = Value(OV_MAX), minT = Value(OV_MIN_THROUGH), maxT = Value(OV_MAX_THROUGH);
  // Openness works through the divisor: c 1 gives the whole of max, 0.5 gives 0.4 of it and 0 a
  // quarter. Distance to goal and length of the pass are then taken off, which can make the result
  // negative.
  const int expression = Trunc(static_cast<float>(max) / (4.0f - 3.0f * c)) -
                         Trunc(static_cast<float>(Value(OV_THROUGH_FORWARD)) * l) -
                         Trunc(h * static_cast<float>(Value(OV_THROUGH_SAFE)));
  int v = 0;
  if (urgent) {
    if (!InOwnHalf(p) && static_cast<float>(minT / 2) < h && h < static_cast<float>(maxT / 2)) v = expression;
  } else if (!InOwnThird(p) && static_cast<float>(minT) < h && h < static_cast<float>(maxT)) {
    v = expression;
  } else if (h > static_cast<float>(maxT)) {
    // Beyond the longest range the value fades with distance instead of stopping. At h equal to
    // maxT it is half of max times the through-pass share; at twice that distance it is half as
    // much. The urgent case has no such tail.
    v = Trunc(static_cast<float>(maxT * (max / 2)) * (static_cast<float>(Tactics().throughPassPercent) / h) * 0.01f);
  }
  // The turn alone: the quartering by the opponent at the passer is the pass
  // to feet's.
  v = Trunc(static_cast<float>(v) * PASS_turnFactor(TurnFromFacing(p, x), nullptr, nullptr));
  // Positive values only: a factor below 1 would raise a negative one.
  if (v > 0) v = Trunc(static_cast<float>(v) * CPU_runSafetyFactor(x[0], x[2], r));
  if (laneClear) v /= 4;
  *value = v;
  return true;
}

// The three targets of a pass into space to r.
void ThroughTargets(const MatchPlayer* p, const MatchPlayer* r, bool urgent, const float* e, float (*out)[3]) {
  // The spots are the corner of the receiver's cell nearest the goal, two thirds of the way to it,
  // and two thirds of the way to the forwardmost corner. The second is measured from the untouched
  // corner in vertex, so lengthening the first run does not move it.
  MathVec3 nearest{}, forward{};
  VORONOI_getCellVertexNearestGoal(&nearest, r->siteCombined, p->team->attackDir);
  VORONOI_getForwardmostCellVertex(&forward, r->siteCombined, p->team->attackDir);
  const float* at = Pos(r);
  const float vertex[3] = {nearest.x, 0.0f, nearest.z};
  out[0][0] = nearest.x, out[0][1] = 0.0f, out[0][2] = nearest.z;
  // A ball still far off: the runner goes on as far as the ball has to come.
  if (!urgent && BALL_getExpectedTick() - AI_getCurrentTick() > 15) {
    const float h = PASS_headingTo(at, vertex), d = PASS_planar(Pos(p), e);
    out[0][0] += d * MATH_sinrev(h);
    out[0][2] += d * MATH_cosrev(h);
  }
  for (int k : {0, 2}) {
    out[1][k] = at[k] + (vertex[k] - at[k]) * 2.0f / 3.0f;
    out[2][k] = at[k] + ((k == 0 ? forward.x : forward.z) - at[k]) * 2.0f / 3.0f;
  }
  out[1][1] = out[2][1] = 0.0f;
  for (int i = 0; i < 3; ++i) FIELD_clampToPitchWithMargin(&out[i][0], &out[i][2], 400.0f);
}

// The generators see the situation of the player deciding: a table left by
// another decider is rebuilt first.
void EnsureSituation(MatchPlayer* p) {
  // The match is by player, not by tick. Every generator below calls this first, since the scoring
  // reads the situation table and the selected tactics directly.
  if (CPU_situation.player == p && TACTICS_records.currentTactics) return;
  CPU_selectTactics(p, p->team->side);
  CPU_analyseSituation(p);
}

int KeepAway(MatchPlayer* p, CpuOption* out, int room, float minDist, float maxDist, MatchPlayer* opponent) {
  EnsureSituation(p);
  return CPU_addPassToFeetOptions(p, out, room, minDist, maxDist, true, false, opponent);
}

// The distance limits and the opponent go unused here; the parameters are there because all
// generators share one signature in the table.
int Through(MatchPlayer* p, CpuOption* out, int room, float, float, MatchPlayer*) {
  EnsureSituation(p);
  return CPU_addThroughPassOptions(p, out, room, CPU_isUrgentEvaluation());
}

int Lob(MatchPlayer* p, CpuOption* out, int room, float, float, MatchPlayer*) {
  EnsureSituation(p);
  // CPU_addLobPassOption is not told the room and writes its option directly, so the check has to
  // be made here; Clearance does the same.
  return room > 0 ? CPU_addLobPassOption(p, out) : 0;
}

int Cross(MatchPlayer* p, CpuOption* out, int room, float, float, MatchPlayer*) {
  EnsureSituation(p);
  return CPU_addCrossOptions(p, out, room);
}

int Clearance(MatchPlayer* p, CpuOption* out, int room, float, float, MatchPlayer*) {
  EnsureSituation(p);
  if (room < 1) return 0;
  return CPU_isUrgentEvaluation() ? CPU_addUrgentClearance(p, out) : CPU_addClearance(p, out);
}

void Target(const CpuOption& o, float* t) { t[0] = o.target[0], t[1] = 0.0f, t[2] = o.target[2]; }

// The flag alone does not lift the ball: a choice at or under the minimum lob distance is played
// along the ground.
bool Lofted(const CpuOption& o) { return o.lofted && o.distance > static_cast<float>(Value(OV_MIN_LOB_PASS_DIST)); }

bool CarryPassToFeet(MatchPlayer* p, const CpuOption& o, bool) {
  float target[3];
  Target(o, target);
  MatchPlayer* r = o.receiver;
  if (Lofted(o)) {
    CPU_playLobPass(p, r, target[0], target[2]);
    p->team->deflector = r;
    return true;
  }
  int32_t ticks = o.ticks;
  // This call may swap the receiver and rewrites target and ticks, so the lead, the kick and the
  // run order below must use the new values. Without a receiver the carry-out returns false before
  // any kick has started.
  r = CPU_refineReceiver(p, r, PASS_headingTo(Pos(p), target), target, &ticks);
  if (!r) return false;
  bool spoiled = false;
  PASS_computeLeadingPass(p, r, target, &ticks, true, &spoiled);
  ONETWO_considerPass(p, r);
  PLAYER_startPass(p, target, ticks, r, 0.0f, 1);
  PLAYER_setPassFlag(p, spoiled ? 1 : 0);
  p->team->deflector = r;
  PLAYER_orderRunTo(r, target);
  return true;
}

bool CarryPassIntoSpace(MatchPlayer* p, const CpuOption& o, bool) {
  float target[3];
  Target(o, target);
  MatchPlayer* r = o.receiver;
  if (Lofted(o)) {
    CPU_playLobbedThroughPass(p, r, target[0], target[2]);
  } else {
    const float turn = std::fabs(TurnFromFacing(p, target));
    // Ground speed per tick: 22 when the ball has an owner, otherwise slower the farther the
    // passer has to turn. With no owner, 600 to cover and a turn of 0.2, 600 / 15 gives 40 ticks;
    // a planned 30 is raised to 40, a planned 50 stays.
    const float v = BALL_state.owner ? 22.0f : turn < 1.0f / 6.0f ? 19.0f : turn < 1.0f / 3.0f ? 15.0f : 12.0f;
    const int ticks = std::max(o.ticks, Trunc(PASS_planar(Pos(p), target) / v));
    PLAYER_startPass(p, target, ticks, r, 0.0f, 2);
  }
  p->team->deflector = r;
  if (r) PLAYER_orderRunTo(r, target);
  return true;
}

bool CarryLob(MatchPlayer* p, const CpuOption& o, bool) {
  p->team->deflector = o.receiver;
  CPU_playLobPassOption(p, o.receiver, Trunc(o.target[0]));
  return true;
}

bool CarryCross(MatchPlayer* p, const CpuOption& o, bool) {
  CPU_playCross(p, o.receiver);
  return true;
}

bool CarryClearance(MatchPlayer* p, const CpuOption&, bool) {
  CPU_startClearance(p);
  return true;
}

// A ball above 96 in urgent mode: passes are volleyed on at once, the
// clearance as usual; lobs, dribbles and crosses are not taken in the air.
bool CarryInTheAir(MatchPlayer* p, const CpuOption& o, bool urgent) {
  float target[3];
  Target(o, target);
  switch (o.kind) {
    case CPUOPT_SHOT:
      return CPU_tryShotInTheAir(p, urgent);
    case CPUOPT_CLEARANCE:
      return CarryClearance(p, o, urgent);
    case CPUOPT_DRIBBLE:
      // The player is steered along the heading in the first target word, and no kick is started
      // here.
      CPU_steerDribble(p, o.target[0]);
      return true;
    case CPUOPT_PASS_SPACE:
      // Over 1500 the decision counts as carried out although no ball is played. Shorter passes
      // share the code for passes to feet.
      if (o.distance > 1500.0f) return true;
      [[fallthrough]];
    case CPUOPT_PASS_FEET: {
      MatchPlayer* r = o.receiver;
      if (!r) return true;
      PLAYER_orderRunTo(r, target);
      if (o.kind == CPUOPT_PASS_FEET) p->team->deflector = r;
      p->body->SetFacingRequest(PASS_headingTo(Pos(p), target));
      // 20 per tick, and at least one tick: a target 10 away would otherwise truncate to 0.
      const int ticks = std::max(1, Trunc(PASS_planar(Pos(p), target) * 0.05f));
      PLAYER_startPass(p, target, ticks, r, 0.0f, o.kind == CPUOPT_PASS_FEET ? 1 : 2);
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

namespace cpupass {

// The opponent nearest to p, looked up on ground positions with height set to 0. Callers treat
// null as possible.
MatchPlayer* PositionOwner(const MatchPlayer* p) {
  VoronoiCandidate c[TEAM_PLAYERS];
  const MatchTeam* opp = p->team->opponent;
  int n = 0;
  for (int i = 0; i < opp->playerCount && i < TEAM_PLAYERS; ++i) {
    const float* q = Pos(opp->players[i]);
    c[n].position = MathVec3{q[0], 0.0f, q[2]};
    c[n++].player = opp->players[i];
  }
  const float* at = Pos(p);
  return VORONOI_findNearestOpponent(MathVec3{at[0], 0.0f, at[2]}, p->team->side, c, n);
}

float MinLob() { return static_cast<float>(Settings_GetInt("MIN_USER_LOB_DIST")) * PASS_FEET; }
float MaxLob() { return static_cast<float>(Settings_GetInt("MAX_USER_LOB_DIST")) * PASS_FEET; }
// The divisor is the maximum itself, not the span: with limits 500 and 2000, a distance of 1250
// gives 0.375 and 2000 gives 0.75. Below the minimum the power is negative, so CPU_playLobPass and
// CPU_playCross clamp the distance first.
float LobPower(float d) {
  const float maxD = MaxLob();
  return maxD == 0.0f ? 0.0f : (d - MinLob()) / maxD;
}

}  // namespace cpupass

// Applies under attack tactic 2 alone. Outer lanes 0 and 4 count for the listed flanks; anyone
// else, including an outer lane on another flank, must stand more than half way from the centre to
// the touchline.
bool CPU_isWingPlayer(const MatchPlayer* p, int flank) {
  if (TEAM_getAttackTactic(p->team->side) != 2) return false;
  const int lane = Lane(p);
  if (lane == 0 && (flank == 2 || flank == 3 || flank == 4)) return true;
  if (lane == 4 && (flank == 0 || flank == 3 || flank == 4)) return true;
  return std::fabs(Pos(p)[0]) > FIELD_pitch.halfWidth * 0.5f;
}

// A multiplier of 0, 0.5, 0.8 or 1 for a target, and the order of the tests decides. A defender in
// the lane gives 1 at once; with an empty lane, a first defender closer than a third of the pitch
// gives 0. A factor of 0 drops a pass into space, whose value must exceed 0, but a pass to feet
// can still win with 0 against negative scores.
float CPU_runSafetyFactor(float x, float z, const MatchPlayer* r) {
  const CpuSituation& s = CPU_situation;
  if (s.laneCount >= 1) return 1.0f;
  if (s.firstDefender && s.firstDefenderDistance < FIELD_pitch.length / 3.0f) return 0.0f;
  const float at[3] = {x, 0.0f, z};
  float polar[4] = {};
  int count = 0;
  if (!TEAM_findDefenderBehindPoint(r, at, polar, &count)) return 1.0f;
  if (count > 0) return 0.0f;
  return s.firstDefenderDistance > polar[0] ? 0.8f : 0.5f;
}

// Scores one candidate from ground gained, the marker's distance and the openness of the passing
// lane. A non-null opponent switches off the early rejections for angle, backward distance and
// length.
int CPU_scorePassToFeet(const PassCandidate& c, MatchPlayer* p, MatchPlayer* opponent, bool outnumbered, float minimum,
                        float maximum, MatchPlayer* owner) {
  const MatchPlayer* r = c.receiver;
  float e[3];
  BALL_getExpectedPosition(e);
  const float goal = GoalLine(p);
  const int max = Value(OV_MAX);
  // Ground gained from the expected ball to the target: g toward the goal line, s toward the
  // middle. With the goal line at -2500, a ball at z 1000 and a target at 400 give g 600; x 800 to
  // 300 gives s 500, later capped at 400.
  int g = Trunc(std::fabs(goal - e[2]) - std::fabs(goal - c.targetZ));
  int s = Trunc(std::fabs(e[0]) - std::fabs(c.targetX));
  const int m = std::min(Trunc(c.markerDistance), InOwnHalf(p) ? 800 : 400);
  float a = std::fmin(c.laneAngle, 1.0f / 12.0f);
  if (!opponent) {
    // Narrow lanes score just above -max, so they rank below sound passes but keep their order: an
    // angle of 0.03 gives 30 - max. Such a pass can still be picked when nothing better exists.
    // Inside the penalty area only the full 1/12 turn passes.
    if (a < 1.0f / 24.0f || (a < 1.0f / 18.0f && InOwnThird(r)) || (a < 1.0f / 12.0f && InPenaltyArea(r, Pos(r), false)))
      return Trunc(1024.0f * a) - max;
    // The longer a pass goes back, the lower it scores.
    if ((g < -800 && !outnumbered) || g < -1440) return -std::abs(g) - max / 2;
  }
  g = std::min(g, 800);
  s = std::min(s, 400);
  if (Lane(r) == 4) {
    g = Trunc(1.5f * static_cast<float>(g));
    s = 0;
  } else {
    s /= 2;
  }
  if (outnumbered && !InOwnThird(r))
    g = std::max(g, 192);
  else if (!outnumbered && g < 0)
    a = a / (1.0f + static_cast<float>(std::abs(g)) * 0.0025f);
  // Taken after the cut for backward passes, so that cut counts: g of -400 halves the angle. At
  // the cap of 1/12 turn, lane is 85.
  const int lane = Trunc(a * 1024.0f);
  // Exactly the starting value of the search in CPU_addPassToFeetOptions, which wants strictly
  // more, so a pass outside the limits is not chosen.
  if (!opponent && (c.distance <= minimum || c.distance >= maximum)) return -max;

  const int safe = Tactics().groundPassSafePercent, forward = 100 - safe;
  const int recvSafe = Value(OV_RECV_SAFE), passForward = Value(OV_PASS_FORWARD), passSafe = Value(OV_PASS_SAFE);
  const float held = static_cast<float>(recvSafe * safe * m);
  const float gained = static_cast<float>(passForward * forward * g);
  int v;
  // Each branch shifts the balance between marker distance, ground gained and lane. For the last
  // one: safe 60, recvSafe 1 and m 400 give 24000 * 0.04 = 960; passForward 2, forward 40 and g
  // 200 give 16000 * 0.02 = 320; passSafe 5 and lane 85 give 850; together 2130.
  if (outnumbered && !InOwnHalf(p) && g > -1440)
    v = Trunc(held * 0.04f) + Trunc(gained * 0.01f) + 3 * passSafe * lane;
  else if (InOwnThird(r) || Line(p) == 1)
    v = Trunc((held + gained) * 0.04f) + 2 * passSafe * lane;
  else if (InAttackingThird(p) || Line(p) == 3)
    v = Trunc((static_cast<float>((s + g) * passForward * forward) + held) * 0.02f) + 2 * passSafe * lane;
  else
    v = Trunc(held * 0.04f) + Trunc(gained * 0.02f) + 2 * passSafe * lane;

  if (g > -400 && a > 1.0f / 18.0f && CPU_isWingPlayer(r, TACTICS_records.flankOfAttack[p->team->side & 1]))
    v += 3000 * lane;
  if (IsKeeper(r)) v /= 4;
  if (IsKeeper(p)) v = a < 0.125f ? 0 : v / 4;
  // Outside the attacking third this makes an immediate return pass a last resort.
  if (r == BALL_state.previousOwner && !InAttackingThird(r)) v -= 100000;
  const float turn = MATH_wrapTurn(CPU_situation.team[Slot(r)].heading - p->body->GetHeading());
  v = Trunc(static_cast<float>(v) * PASS_turnFactor(turn, p, owner));
  if (v >= 1) v = Trunc(static_cast<float>(v) * CPU_runSafetyFactor(c.targetX, c.targetZ, r));
  if (Settings_GetInt("TEST_DRIBBLE") != 0 || AI_getCurrentTick() - BALL_state.possessionChangeTick < 50) v /= 2;
  return v;
}

// Gives the best pass to feet, or nothing. Teammates are filtered first, the rest measured
// together by PASS_fillCandidates, then scored one by one.
int CPU_addPassToFeetOptions(MatchPlayer* p, CpuOption* options, int room, float minimum, float maximum, bool halving,
                             bool /*unread*/, MatchPlayer* opponent) {
  if (room < 1) return 0;
  const bool outnumbered = CPU_isOutnumbered(p);
  MatchPlayer* owner = PositionOwner(p);
  float e[3];
  BALL_getExpectedPosition(e);
  PassCandidate cands[TEAM_PLAYERS];
  int n = 0;
  bool halved = false;
  for (int i = 0; i < p->team->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* r = p->team->players[i];
    if (r == p || IsKeeper(r) || !OnPitch(Pos(r)) || PLAYER_getOffsideMargin(r) > 0.0f) continue;
    // Drops long square balls: more than 1200 across with less than 400 of depth.
    if (std::fabs(Pos(r)[0] - e[0]) > 1200.0f && std::fabs(Pos(r)[2] - e[2]) < 400.0f) continue;
    const float d = CPU_situation.team[Slot(r)].distance;
    if (halving) {
      // Once a teammate stands in the box, shorter passes are fine for all.
      if (!halved && InPenaltyArea(p, Pos(r), true)) {
        // Changes the parameter itself, so the shorter limit holds from this teammate on in list
        // order and is also what CPU_scorePassToFeet receives.
        minimum /= 2.0f;
        halved = true;
      }
      if (!(d > minimum && d < maximum)) continue;
    } else if (!(d < maximum)) {
      continue;
    }
    cands[n] = PassCandidate{};
    cands[n++].receiver = r;
  }
  if (n == 0) return 0;
  PASS_fillCandidates(p, cands, n);
  const int max = Value(OV_MAX);
  int best = -max, at = -1;
  for (int i = 0; i < n; ++i) {
    const int v = CPU_scorePassToFeet(cands[i], p, opponent, outnumbered, minimum, maximum, owner);
    if (v > best) best = v, at = i;
  }
  if (at < 0) return 0;
  const PassCandidate& c = cands[at];
  const bool jostling = owner && owner->task == kTaskJostle;
  // An opponent jostling for the position makes releasing the ball pressing: a best of 5000
  // becomes 110000.
  if (jostling) best = 2 * best + 100000;
  const float target[3] = {c.targetX, 0.0f, c.targetZ};
  // A pass more than a third of a turn behind him is withheld when an opponent is jostling or
  // within 192, or when the episode is marked as a bad dribble.
  if (std::fabs(TurnFromFacing(p, target)) > 1.0f / 3.0f && owner &&
      (jostling || ApproxDistance(Pos(p), Pos(owner)) <= 192.0f || CPU_episode.badDribble))
    return 0;
  CpuOption& o = options[0];
  o = CpuOption{};
  o.kind = CPUOPT_PASS_FEET;
  o.target[0] = c.targetX, o.target[2] = c.targetZ;
  o.receiver = c.receiver;
  o.ticks = Trunc(c.receiverGap);
  o.distance = c.distance;
  // The minimum of 100 also lifts a negative best, so a chosen pass enters the tactics shares with
  // a positive score.
  o.score = Percent(std::max(3 * best, 100), Tactics().groundPassPercent, Tactics().passPercent);
  return 1;
}

int CPU_addThroughPassOptions(MatchPlayer* p, CpuOption* options, int room, bool urgent) {
  // Room is tested first, so a call without room makes no bad-pass roll.
  if (room < 1 || CPU_rollBadPass(p)) return 0;
  float e[3];
  BALL_getExpectedPosition(e);
  const float goal = GoalLine(p);
  const float line = p->team->opponent->offsideLine;
  const bool inBox = FIELD_isInPenaltyArea(MathVec3{Pos(p)[0], 0.0f, Pos(p)[2]});
  const int side = p->team->side & 1;
  const int passing = PLAYER_getAttribute(p, kAttrPassing, false);
  const bool greatPasser = PLAYER_getAttributeGrade(p, kAttrPassing) == 3;
  const int n = CPU_situation.laneCount;
  int best = 0;
  bool found = false;
  CpuOption chosen{};
  for (int i = 0; i < p->team->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* r = p->team->players[i];
    if (r == p || IsKeeper(r) || !InAttackingThird(r) || PLAYER_getOffsideMargin(r) > 0.0f) continue;
    // Must precede ThroughTargets, which hands siteCombined to both cell lookups.
    if (r->siteCombined == 255) continue;
    // A runner beyond the line runs on only when the tuning lets him.
    if (Depth(r, Pos(r)[2]) > Depth(r, line) && Settings_GetInt("CPURUNOFFSIDE") == 0) continue;
    float targets[3][3];
    ThroughTargets(p, r, urgent, e, targets);
    for (const float* x : targets) {
      if (inBox && !FIELD_isInPenaltyArea(MathVec3{x[0], 0.0f, x[2]})) continue;
      if (!(Depth(p, x[2]) > Depth(p, line))) continue;
      const float h = PASS_planar(e, x);
      // The time is the longer of the receiver's run and the ball at 30 per tick. For h 600 the
      // ball needs 20; a run of 35 sets t to 35, about 17 per tick. A run of 70 would need a ball
      // slower than 10 per tick and is refused.
      const float t = std::fmax(PLAYER_distanceFromProjected(r, x), h / 30.0f);
      if (t <= 1.0f || h < 50.0f || h / t < 10.0f) continue;
      float c;
      if (CPU_situation.laneClear)
        c = PASS_reachTest(p, x, (t + 10.0f) * 2.0f, 0.0f, false) ? 1.0f : 0.0f;
      else
        c = PASS_scoreOpenness(Pos(p), x, t + 10.0f, r, 0.06111111f);
      int v = 0;
      if (!ScoreThroughTarget(p, r, x, h, c, urgent, e, &v) || v <= best) continue;
      const bool attacking = TEAM_getAttackTactic(side) != 0 && !greatPasser;
      const float threshold = attacking ? 0.72f : 0.85f, loftFactor = attacking ? 0.88f : 2.0f;
      // Lofted when the lane is not open enough, except for passes under 800 with two or more
      // defenders in the lane. Under attack tactic 0, or with a passer of grade 3, c 0.8 at h 1000
      // is lofted and its value doubled.
      const bool lofted = !(threshold < c || (h < 800.0f && n > 1));
      if (lofted || c > 0.6f) {
        const float share = static_cast<float>(passing) / 100.0f;
        // Passing skill scales the value: 50 gives 0.75 and 80 gives 1.14, or 1.71 for grade 3.
        float f = share * share + 0.5f;
        if (greatPasser) f *= 1.5f;
        v = Trunc(static_cast<float>(v) * f);
        if (lofted) v = Trunc(static_cast<float>(v) * loftFactor);
      }
      if (c < 0.3f) v /= r == BALL_state.previousOwner ? 8 : 2;
      if (std::fabs(x[2] - goal) - std::fabs(Pos(p)[2] - goal) > 480.0f) v /= 4;
      if (CPU_isWingPlayer(p, TACTICS_records.flankOfAttack[side])) v /= 2;
      best = v;
      found = true;
      chosen = CpuOption{};
      chosen.kind = CPUOPT_PASS_SPACE;
      chosen.target[0] = x[0], chosen.target[2] = x[2];
      chosen.receiver = r;
      chosen.ticks = t <= 1.0f ? 10 : Trunc(t);
      chosen.run = 1;
      chosen.lofted = lofted ? 1 : 0;
      chosen.distance = h;
    }
  }
  if (!found || best <= 0) return 0;
  chosen.score = Percent(std::max(10 * best, 100), Tactics().throughPassPercent, Tactics().passPercent);
  options[0] = chosen;
  return 1;
}

// Both target and *ticks are read and written, and *ticks is written even when null is returned.
// With an owner the search uses speed 20 and the time is held to 21..25; without one, speed falls
// from 16 to 13 to 11 as the turn grows.
MatchPlayer* CPU_refineReceiver(MatchPlayer* p, MatchPlayer* receiver, float heading, float* target, int32_t* ticks) {
  float t = static_cast<float>(*ticks);
  MatchPlayer* r;
  if (BALL_state.owner) {
    r = PASS_findTarget(p, receiver, 0.06111111f, heading, 0.0f, 20.0f, target, &t);
    t = std::fmax(21.0f, std::fmin(25.0f, t));
  } else {
    const float turn = std::fabs(MATH_wrapTurn(heading - p->body->GetHeading()));
    const float spread = turn < 1.0f / 6.0f ? 2.0f : 1.0f;
    const float speed = turn < 1.0f / 6.0f ? 16.0f : turn < 1.0f / 3.0f ? 13.0f : 11.0f;
    r = PASS_findTarget(p, receiver, 0.06111111f, heading, spread, speed, target, &t);
  }
  *ticks = Trunc(t);
  return r;
}

// Generators are indexed by family and carry-outs by option kind. The one in-the-air handler
// serves every kind and sorts them itself.
void CPU_installPassGenerators() {
  CpuGenerators& g = CPU_generators();
  g.generate[CPUGEN_KEEPAWAY] = KeepAway;
  g.generate[CPUGEN_THROUGH] = Through;
  g.generate[CPUGEN_LOB] = Lob;
  g.generate[CPUGEN_CROSS] = Cross;
  g.generate[CPUGEN_CLEARANCE] = Clearance;
  g.carryOut[CPUOPT_PASS_FEET] = CarryPassToFeet;
  g.carryOut[CPUOPT_PASS_SPACE] = CarryPassIntoSpace;
  g.carryOut[CPUOPT_LOB] = CarryLob;
  g.carryOut[CPUOPT_CROSS] = CarryCross;
  g.carryOut[CPUOPT_CLEARANCE] = CarryClearance;
  g.airCarryOut = CarryInTheAir;
}
