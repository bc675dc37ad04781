/*
 * Turns formation slots into finished runs for both teams, once per update. Formation points are
 * copied into each outfield player's RunRecord, then position swaps, the offside hold, the step-up
 * and the markers rewrite codes or targets, and PLAYER_updateRunTarget turns the result into a
 * target, speed, turn rate and look point. AI_offBall carries the team-wide measurements that
 * these steps share, and the marking flags in the run records tell later steps who is already
 * busy. The order of calls in AI_updateOffBallPositioning therefore matters, and
 * AI_resetOffBallState must run before the first update of a match.
 */
#include "match/core/offball.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/controlswitch.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/teamtactics.h"
#include "match/players/controller.h"
#include "match/players/playerquery.h"
#include "platform/math.h"
#include "platform/sort.h"
#include "shell/matchsetup.h"

OffBallState AI_offBall;

namespace {

constexpr int kJitterPeriod = 20;
constexpr float kMarkLimit = 720.0f;
constexpr float kNoReach = 10000.0f;

// The lane of each position code; the back line weighs its central players
// (lanes other than the wings 0 and 4) twice, and an interchange is between
// neighbouring lanes.
constexpr int8_t kLane[32] = {2, 2, 0, 0, 1, 2, 3, 4, 4, 0, 1, 2, 3, 4, 0, 0,
                              1, 2, 3, 4, 4, 0, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3};
int Lane(int code) { return code >= 0 && code < 32 ? kLane[code] : 2; }
bool IsWing(int code) { const int l = Lane(code); return l == 0 || l == 4; }

// Reaction delays after a change of possession, by the line of the position.
struct ReactionRow {
  int32_t inPossession, without;
};
// Until this many ticks have passed since the change, a run is capped at speed 3. A line-1 player
// whose team won the ball 60 ticks ago is still capped (60 < 100), while a line-3 player of that
// team was freed at 30.
constexpr ReactionRow kReaction[4] = {{0, 0}, {100, 8}, {30, 8}, {30, 100}};

// Marking distance (A) and the closing-speed lead (B) by marking grade.
constexpr float kMarkAhead[4] = {160.0f, 128.0f, 112.0f, 96.0f};
// Indexed by the same grade as the distances above: a higher grade stands closer to his man and
// projects the difference in velocity further ahead.
constexpr float kMarkLead[4] = {20.0f, 30.0f, 40.0f, 50.0f};

// Run speed with a marked opponent, by the distance to the target.
struct SpeedStep {
  float below, speed;
};
// The first step whose limit exceeds the distance wins, so the rows must stay in ascending order.
// From 320 units up no row matches and the caller's default of 9 stands.
constexpr SpeedStep kMarkingSpeed[] = {{32.0f, 1.5f}, {80.0f, 3.0f}, {160.0f, 7.0f}, {320.0f, 8.0f}};

const float* Pos(const MatchPlayer* p) { return p->body->GetPosition(); }
// Mirrors z so that it grows toward the goal the team attacks, whichever end that is: halfway is 0
// and the team's own goal line is -halfLength. A team with attackDir 1 attacks toward negative z.
float AttackZ(const MatchTeam* t, float z) { return t->attackDir == 1 ? -z : z; }
int Line(const MatchPlayer* p) { return POSITION_LINE(p->positionIndex); }
bool InPlay(const MatchPlayer* p) { return p && p->body && !p->excluded; }
bool Outfield(const MatchPlayer* p) { return InPlay(p) && p->positionIndex != 0; }

float HeadingTo(const float* from, const float* to) {
  return Animation::WrapTurn(MATH_atan2rev(to[0] - from[0], to[2] - from[2]));
}

void Copy3(float* out, const float* in) { std::memcpy(out, in, 3 * sizeof(float)); }

// r uniform in [0, 1], one draw masked to 16 bits.
float UnitDraw() { return static_cast<float>(SIMRAND_next() & 0xFFFF) / 65535.0f; }

template <typename F>
void ForEach(MatchTeam& t, F f) {
  for (int i = 0; i < t.playerCount && i < TEAM_PLAYERS; ++i)
    if (InPlay(t.players[i])) f(t.players[i], i);
}

void RefreshJitter(int tick) {
  // Ticks are compared by difference, so a late call still refreshes one player and restarts the
  // period from the present tick.
  if (tick - AI_offBall.lastJitterTick < kJitterPeriod) return;
  AI_offBall.lastJitterTick = tick;
  const int n = static_cast<int>(SIMRAND_range(0, 21));
  MatchTeam& t = AI_teams[n / TEAM_PLAYERS];
  const int i = n % TEAM_PLAYERS;
  // The draws are made whether or not the slot holds a player, so the
  // sequence does not depend on the line-up size.
  const float rs = UnitDraw(), rx = UnitDraw(), rz = UnitDraw();
  if (i >= t.playerCount || !t.players[i]) return;
  RunRecord& r = t.players[i]->run;
  // Gives a scale from 0.95 to 1.05, and the jitters below span -64 to 64 units: a draw of 0.25
  // shifts the target by -32. The values stay with the player until his slot is drawn again.
  r.speedScale = 1.0f + (rs - 0.5f) * 0.1f;
  r.jitterX = (rx - 0.5f) * 128.0f;
  r.jitterZ = (rz - 0.5f) * 128.0f;
}

// With two central players at -1000 and two wing players at -800 the back line is (-4000 - 1600) /
// 6 = -933, not the plain mean of -900. A line with nobody in play reads as depth 0, which also
// avoids dividing by zero.
void MeasureDepths(MatchTeam& d) {
  float back = 0.0f, mid = 0.0f;
  int backWeight = 0, midCount = 0;
  ForEach(d, [&](MatchPlayer* p, int) {
    const float z = AttackZ(&d, Pos(p)[2]);
    if (Line(p) == 1) {
      const int w = IsWing(p->positionIndex) ? 1 : 2;
      back += z * static_cast<float>(w);
      backWeight += w;
    } else if (Line(p) == 2) {
      mid += z;
      ++midCount;
    }
  });
  AI_offBall.backLineDepth = backWeight ? back / static_cast<float>(backWeight) : 0.0f;
  AI_offBall.midfieldDepth = midCount ? mid / static_cast<float>(midCount) : 0.0f;
  AI_offBall.gap = AI_offBall.midfieldDepth - AI_offBall.backLineDepth;
}

void ClearMarking(MatchTeam& d) {
  AI_offBall.channel10Held = 0;
  ForEach(d, [](MatchPlayer* p, int) {
    if (!Outfield(p)) return;
    RunRecord& r = p->run;
    // Last update's order has to be saved before it is wiped, because TEAM_chooseBallChaser
    // favours a player who already had one.
    r.previousMarkingState = r.markingState;
    r.markingState = 0;
    r.held = 0;
    r.steppedUp = 0;
    if (PLAYER_isInputChannel10HeldNoChord(p)) AI_offBall.channel10Held = 1;
  });
}

// The close-down and box orders belong to the team without the ball: once
// control passes to his team a player keeps none, or the old chaser would be
// sent at his own team's receiver every tick.
void DropOrders(MatchTeam& a) {
  ForEach(a, [](MatchPlayer* p, int) {
    if (Outfield(p)) p->run.markingState = 0;
  });
}

void CountGoalSide(MatchTeam& a, MatchTeam& d) {
  const float goalZ = d.attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  // A player counts when he is more than 320 units nearer to D's goal line than the ball is. With
  // the ball 2000 units out the limit is 1680; with the ball within 320 units it is negative and
  // nobody counts.
  const float limit = std::fabs(BALL_state.position[2] - goalZ) - 320.0f;
  MatchTeam* teams[2] = {&a, &d};
  for (int k = 0; k < 2; ++k) {
    int n = 0;
    ForEach(*teams[k], [&](MatchPlayer* p, int) {
      if (Outfield(p) && std::fabs(Pos(p)[2] - goalZ) < limit) ++n;
    });
    AI_offBall.nearCount[k] = n;
  }
}

// formationPoint stays as the plain reference for swaps and marking distances, while
// positioningTarget is the copy that later steps overwrite. A slot out of range falls back to slot
// 0.
void TakeFormationPoints(MatchTeam& t) {
  ForEach(t, [&](MatchPlayer* p, int) {
    if (!Outfield(p)) return;
    const int slot = p->formationSlot >= 0 && p->formationSlot < FORMATION_SLOTS ? p->formationSlot : 0;
    const MathVec3& v = TEAM_targets[t.side & 1].slot[slot];
    const float at[3] = {v.x, 0.0f, v.z};
    Copy3(p->run.formationPoint, at);
    Copy3(p->run.positioningTarget, at);
  });
}

// Restores a pair when both men are at least 800 units from the ball. Line-1 players return while
// their team has the ball, the others while it does not, so the change of places happens when that
// line is under less pressure. The second man of a restored pair no longer has a partner and
// returns at once.
void SwapBack(MatchPlayer* p, bool inPossession) {
  MatchPlayer* q = p->swapPartner;
  if (!q || !InPlay(q)) return;
  if (MATH_distanceXZ(Pos(p), BALL_state.position) < 800.0f || MATH_distanceXZ(Pos(q), BALL_state.position) < 800.0f)
    return;
  const bool back = Line(p) == 1 ? inPossession : !inPossession;
  if (back) PLAYER_swapPositions(p, q);
}

// Lets the ball owner trade positions with a team-mate whose place he has run into, if that
// team-mate is better placed to fill the owner's. At most one swap is made per call.
void Overlap(MatchTeam& a) {
  MatchPlayer* owner = BALL_state.owner;
  if (!owner || owner->team != &a || !Outfield(owner) || Line(owner) == 1) return;
  const float* ownerPoint = owner->run.formationPoint;
  const float ownerAway = MATH_distanceXZ(Pos(owner), ownerPoint);
  for (int i = 0; i < a.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* q = a.players[i];
    if (q == owner || !Outfield(q) || Line(q) == 1) continue;
    const float d1 = MATH_distanceXZ(Pos(owner), q->run.formationPoint);
    // The owner must be within 400 units of the other's point and at least 80 units nearer to it
    // than to his own, and the other man must have left his point by 400. An owner 700 from his
    // own point and 200 from the other's passes, since 700 >= 280.
    if (d1 > 400.0f || MATH_distanceXZ(Pos(q), q->run.formationPoint) < 400.0f || ownerAway < d1 + 80.0f) continue;
    if (MATH_distanceXZ(Pos(q), ownerPoint) + 320.0f > ownerAway) continue;
    const int lines = std::abs(Line(owner) - Line(q)), columns = std::abs(Lane(owner->positionIndex) - Lane(q->positionIndex));
    // Allows a neighbouring lane in the same line (0 + 2) or the same lane one line away (1 + 0),
    // but rejects a diagonal change (1 + 2 = 3).
    if (lines + 2 * columns >= 3) continue;
    if (PLAYER_swapPositions(owner, q)) return;
  }
}

// Swaps an inner player (code 6 or 4) with the wing beside him (7 or 3) when he has been drawn
// away and the wing is at least 80 units nearer to his point. It runs before D's points are taken
// again, so the distances use the points of D's previous update, while a swap made here already
// shapes this update's targets.
void DefensiveInterchange(MatchTeam& d) {
  for (int i = 0; i < d.playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = d.players[i];
    if (!Outfield(p) || (p->positionIndex != 6 && p->positionIndex != 4)) continue;
    const float* point = p->run.formationPoint;
    const float away = MATH_distanceXZ(Pos(p), point);
    // The ball must be close to the abandoned point in proportion to how far the player has
    // strayed: at 300 units away, within 600 units of it.
    if (away <= 240.0f || MATH_distanceXZ(BALL_state.position, point) > 2.0f * away) continue;
    const int cover = p->positionIndex == 6 ? 7 : 3;
    for (int j = 0; j < d.playerCount && j < TEAM_PLAYERS; ++j) {
      MatchPlayer* q = d.players[j];
      if (q == p || !Outfield(q) || q->positionIndex != cover) continue;
      if (MATH_distanceXZ(Pos(q), point) + 80.0f < away) PLAYER_swapPositions(p, q);
      break;
    }
  }
}

// w is the distance to the target, u the target's distance from the ball, and k the angle in turns
// between the run and the attacking direction. While the ball is held, w and k play no part and
// players slow down as their target lies further from it.
float DefenderSpeed(float w, float k, float ballOffset, float u) {
  if (BALL_state.holder) return u > 1600.0f ? 7.0f : u > 800.0f ? 8.0f : 9.0f;
  if (w < 80.0f) return 1.5f;
  if (k > 1.0f / 6.0f && w > 320.0f) return std::fabs(ballOffset) > 1440.0f ? 9.0f : 7.0f;
  return 4.5f;
}

float MidfielderSpeed(float w, float k, int t, float b, float u, float ballZ) {
  if (k > 1.0f / 6.0f && t < 50) {
    // Ticks are negative for the team without the ball, so this is false only during the first 49
    // ticks after losing it. The outer test of t < 50 holds at all times for that team.
    const bool settled = t >= 0 || t <= -50;
    if (b >= -80.0f) {
      // 0.19444 of a turn is 70 degrees: a midfielder with the ball well ahead of him who must
      // still run sideways or back goes at a moderate pace.
      if (b > 160.0f && k > 0.19444f) return 4.5f;
      if (u > 1280.0f || w < 80.0f) return w < 80.0f ? 1.5f : settled ? 8.0f : 7.0f;
      return settled ? 9.0f : 7.0f;
    }
    if (w < 80.0f) return 1.5f;
    // With six or more of D's players already well goal-side of the ball, a recovery run drops
    // from 9 to 8.
    return w <= 240.0f || AI_offBall.nearCount[1] >= 6 ? 8.0f : 9.0f;
  }
  // Reached by forward runs, or by any run from 50 ticks after winning the ball: with the ball
  // past the middle of the attacked half and the target well away from it, the player goes at full
  // speed.
  if (ballZ > FIELD_pitch.halfLength / 2.0f && u > 0.75f * FIELD_pitch.halfWidth && w > 160.0f) return 9.0f;
  return w > 640.0f ? 7.0f : w > 160.0f ? 3.0f : 1.5f;
}

// b is how far the ball is ahead of the player along the attack. Runs of 60 degrees or more off
// the attacking direction are handled first and stay slow. Otherwise the forward keeps pace with a
// ball level or ahead and eases off as it falls behind: at b = -1200 he runs at 4.5, but under the
// defensive tactic at 8 if his target is 700 units away.
float ForwardSpeed(float w, float k, int t, float b, float u, bool defensive) {
  if (k >= 1.0f / 6.0f) {
    if (t > -250 && t < 0) return 1.5f;
    return u < 320.0f ? 1.5f : 4.5f;
  }
  if (b > 320.0f) return 9.0f;
  if (b > -160.0f) return 8.0f;
  if (b < -1600.0f) return 1.5f;
  if (!defensive) {
    if (b < -1280.0f) return 3.0f;
    if (b < -1120.0f) return 4.5f;
    if (b < -960.0f) return 7.0f;
    if (w > 960.0f) return 8.0f;
  } else if (w > 640.0f) {
    return 8.0f;
  }
  if (w > 320.0f) return 7.0f;
  return w < 80.0f ? 1.5f : 4.5f;
}

void UpdateRuns(MatchTeam& t, int ticks) {
  ForEach(t, [&](MatchPlayer* p, int) {
    // The ball owner is skipped, so his record keeps the values of his last computed run.
    if (Outfield(p) && p != BALL_state.owner) PLAYER_updateRunTarget(p, ticks);
  });
}

bool OwnerHoldsOrKeeperRuns() {
  const MatchPlayer* o = BALL_state.owner;
  if (!o || o->positionIndex != 0) return false;
  return BALL_state.holder == o || o->task == 22;
}

}  // namespace

void AI_resetOffBallState() {
  // The match start has just handed out fresh position codes, so a partner
  // left from the last match is dropped rather than swapped back.
  for (MatchPlayer& p : AI_players) {
    p.run = RunRecord{};
    // The final run speed is multiplied by this, so 1 leaves speeds unchanged until a refresh
    // draws another scale.
    p.run.speedScale = 1.0f;
    p.swapPartner = nullptr;
    p.lookMode = p.lookCountdown = 0;
    p.lookPlayer = nullptr;
  }
  AI_offBall = OffBallState{};
  // Counting from the present tick puts the first refresh a full period after the reset.
  AI_offBall.lastJitterTick = AI_clock.matchTick;
}

// Each step relies on what earlier ones left behind. The measurements must precede the runs that
// read them; the flags must be cleared before the chaser is chosen; and the chaser and the step-up
// must precede the markers, which pass over players with either flag. D's targets must be final
// before its runs are computed.
void AI_updateOffBallPositioning() {
  const int a = TEAM_positioning.controllingTeam & 1;
  MatchTeam& A = AI_teams[a];
  MatchTeam& D = AI_teams[a ^ 1];
  const int since = AI_clock.matchTick - TEAM_positioning.controlChangeTick;
  RefreshJitter(AI_clock.matchTick);
  CPU_updateSupport(BALL_state.intendedReceiver);
  MeasureDepths(D);
  ClearMarking(D);
  DropOrders(A);
  CountGoalSide(A, D);
  // A's points are taken before its swaps, so a swap made below changes codes at once but moves
  // the two players' targets from the next update on.
  TakeFormationPoints(A);
  ForEach(A, [](MatchPlayer* p, int) { if (Outfield(p)) SwapBack(p, true); });
  Overlap(A);
  ForEach(D, [](MatchPlayer* p, int) { if (Outfield(p)) SwapBack(p, false); });
  if (since >= 16) DefensiveInterchange(D);
  TEAM_holdOffsideLine(&A, D.offsideLine);
  UpdateRuns(A, since);
  TakeFormationPoints(D);
  if (!OwnerHoldsOrKeeperRuns()) TEAM_chooseBallChaser(&D);
  if (MatchSetup::Instance()->teams[D.side & 1].offsideTrap) TEAM_stepUpDefenceLine(&D);
  TEAM_assignMarkers(&D);
  UpdateRuns(D, -since);
  // Coming after D's runs, these orders do not force this update's speeds to 4.5. They are still
  // visible through PLAYER_hasMarkingState, and the next clearing saves them as the previous
  // state, which earns the player the chaser's preference.
  TEAM_guardPenaltyBox(&D);
  CONTROLLER_autoSwitchTick();
}

void PLAYER_updateRunTarget(MatchPlayer* player, int ticks) {
  RunRecord& r = player->run;
  MatchTeam* team = player->team;
  const float* at = Pos(player);
  // A local copy takes the jitter and any detour, so positioningTarget itself stays as the team
  // steps set it.
  float target[3] = {r.positioningTarget[0] + r.jitterX, r.positioningTarget[1], r.positioningTarget[2] + r.jitterZ};
  const float w = MATH_distanceXZ(at, target);
  const float u = MATH_distanceXZ(target, BALL_state.position);
  const float forward = team->attackDir == 1 ? 0.5f : 0.0f;
  // 0 means running straight at the attacked goal and 0.5 straight back. The 1/6 tested by the
  // speed rules is 60 degrees.
  const float k = std::fabs(Animation::WrapTurn(HeadingTo(at, target) - forward));
  // Positive when the ball is further up the attack than the player, negative when he is ahead of
  // it.
  const float ballOffset = AttackZ(team, BALL_state.position[2]) - AttackZ(team, at[2]);
  const int line = Line(player);
  const bool inPossession = (team->side & 1) == (TEAM_positioning.controllingTeam & 1);

  float speed = 9.0f;
  if (player->markedOpponent) {
    for (const SpeedStep& s : kMarkingSpeed)
      if (w < s.below) { speed = s.speed; break; }
  } else if (line == 1) {
    speed = DefenderSpeed(w, k, ballOffset, u);
  } else if (line == 2) {
    speed = MidfielderSpeed(w, k, ticks, ballOffset, u, AttackZ(team, BALL_state.position[2]));
  } else if (line == 3) {
    speed = ForwardSpeed(w, k, ticks, ballOffset, u, TEAM_getAttackTactic(team->side) == 0);
  } else {
    speed = 7.0f;
  }

  // Pulls the back line level: a defender more than 128 units behind its mean depth slows by 15
  // percent and one as far in front speeds up by 10. Those within the band slow down when the
  // midfield is far ahead, to at most 4.5 beyond 864 units and 3 beyond 1200. The last cap is
  // needed because 9 x 1.1 would give 9.9.
  if (line == 1 && !inPossession) {
    const float z = AttackZ(team, at[2]);
    if (z < AI_offBall.backLineDepth - 128.0f) {
      speed *= 0.85f;
    } else if (z > AI_offBall.backLineDepth + 128.0f) {
      speed *= 1.1f;
    } else if (AI_offBall.gap > 1200.0f) {
      speed = std::fmin(speed, 3.0f);
    } else if (AI_offBall.gap > 864.0f) {
      speed = std::fmin(speed, 4.5f);
    }
    speed = std::fmin(speed, 9.0f);
  }

  const MatchPlayer* receiver = BALL_state.intendedReceiver;
  // May replace the target, but w and u keep their values from before the detour, so the choices
  // below still refer to the original destination.
  if (receiver && receiver != player && receiver->team == team) PLAYER_avoidBallPath(player, target, &speed);

  float turn = speed > 7.0f ? 0.4f : u > 1440.0f ? 0.08f : 0.24f;
  Copy3(r.lookPoint, BALL_state.position);
  // Near the play and slow, a player looks at the ball itself. Otherwise he looks 480 units along
  // a heading between his run and the ball, and the faster he goes the smaller the step toward the
  // ball: half a turn, then 45 degrees, then 22.5.
  if (u > 1280.0f || speed > 4.5f) {
    const float step = speed > 7.5f ? 0.0625f : speed > 4.5f ? 0.125f : 0.5f;
    const float h = Animation::TurnTowards(HeadingTo(at, target), HeadingTo(at, BALL_state.position), step);
    Animation::PointAtDistance(at, 480.0f, h, r.lookPoint);
  }

  // A player on his place far from the play stops rather than shuffles.
  if (speed <= 1.5f && w < 16.0f && u > 3200.0f) speed = 0.0f;

  const int delay = line >= 0 && line < 4 ? (inPossession ? kReaction[line].inPossession : kReaction[line].without) : 0;
  // The sign of ticks only tells the two teams apart, so its absolute value is the time since the
  // change. During the delay the energy limits below are not applied.
  if (std::abs(ticks) < delay) {
    speed = std::fmin(speed, 3.0f);
    turn = 0.08f;
  } else if (player->energy < 0.25f) {
    if (speed > 4.5f && speed <= 7.0f) speed = 4.5f;
  } else if (player->energy < 0.5f) {
    if (speed > 3.0f && speed <= 4.5f) speed = 3.0f;
    else if (speed > 4.5f && speed <= 8.0f) speed = 4.5f;
  }
  // Placed after the other limits so that a chaser goes at 4.5 whatever his line, reaction delay
  // or energy would have given.
  if (r.markingState != 0) speed = 4.5f;

  Copy3(r.runTarget, target);
  r.turnRate = turn;
  // The personal scale comes after all caps, so a run at 9 can end anywhere from 8.55 to 9.45.
  r.runSpeed = speed * r.speedScale;
  r.runValid = 1;
}

// Treats the space in front of the receiver as a circle and bends the run around it. The target is
// changed in x and z only, and the speed is raised only when the player starts inside the circle.
int PLAYER_avoidBallPath(MatchPlayer* player, float* target, float* speed) {
  const MatchPlayer* rcv = BALL_state.intendedReceiver;
  if (!rcv || rcv == player || !rcv->body || BALL_state.holder) return 0;
  const PlayerBody* rb = rcv->body;
  // The circle grows with the receiver's speed: half the tuned size when he stands still, the full
  // size at speed 10. It shrinks by 15 percent when the player is in the attacking third.
  float radius = AI_tuning.bpAvoidRadius * 16.0f * (rb->speed * 0.05f + 0.5f);
  if (AttackZ(player->team, Pos(player)[2]) > FIELD_pitch.length / 6.0f) radius *= 0.85f;
  float centre[3];
  Animation::PointAtDistance(rb->GetPosition(), std::fmax(rb->speed * 25.6f, 48.0f), rb->GetTargetHeading(),
                             centre);
  centre[1] = 0.0f;
  const float* at = Pos(player);
  float s = 0.0f, t = 0.0f;
  if (!MATH_intersectLineCircle(at, target, centre, radius, &s, &t)) return 0;
  // s and t are the fractions of the run at which it enters and leaves the circle. A circle that
  // begins beyond the target or lies wholly behind the player needs no detour.
  if (s > 1.0f || t < 0.0f) return 0;
  int kase;
  // Case 1 ends inside the circle and is cut short at its edge; case 2 passes right through and is
  // sent to the tangent point nearer the target. Cases 3 and 4 start inside it, so the player
  // steps aside. For example, s = 0.3 and t = 0.7 is case 2, while s = 0.3 and t = 1.4 is case 1.
  if (s > 0.0f) kase = t < 1.0f ? 2 : 1;
  else kase = t > 1.0f ? 4 : 3;
  if (kase == 1) {
    float entry[3];
    MATH_lerpXZ(at, target, s, entry);
    target[0] = entry[0];
    target[2] = entry[2];
  } else if (kase == 2) {
    float p1[3], p2[3];
    if (!MATH_tangentPointsToCircle(at, centre, radius, p1, p2)) return 0;
    const float* best = MATH_distanceXZ(p1, target) <= MATH_distanceXZ(p2, target) ? p1 : p2;
    target[0] = best[0];
    target[2] = best[2];
  } else {
    float side[3];
    MATH_perpendicularXZ(rb->GetPosition(), centre, side);
    // A negative dot product means the perpendicular points to the far side of the receiver's
    // path. Flipping it sends the player out on the side he is already on, not across the path.
    if ((at[0] - centre[0]) * side[0] + (at[2] - centre[2]) * side[2] < 0.0f) {
      side[0] = -side[0];
      side[2] = -side[2];
    }
    target[0] = at[0] + 480.0f * side[0];
    target[2] = at[2] + 480.0f * side[2];
    *speed = std::fmax(*speed, 4.5f);
  }
  return kase;
}

bool PLAYER_swapPositions(MatchPlayer* a, MatchPlayer* b) {
  if (!a || !b || a == b || a->positionIndex == 0 || b->positionIndex == 0) return false;
  if (a->swapPartner == b && b->swapPartner == a) {
    a->swapPartner = b->swapPartner = nullptr;
  } else {
    // Requiring both men on their base positions keeps a player in one pair at a time, so undoing
    // a pair puts both back where they began.
    if (a->positionIndex != a->basePosition || b->positionIndex != b->basePosition) return false;
    a->swapPartner = b;
    b->swapPartner = a;
  }
  // Code and slot must move together, since the code decides line and lane while the slot decides
  // the formation point. The points already stored in the run records are not exchanged.
  std::swap(a->positionIndex, b->positionIndex);
  std::swap(a->formationSlot, b->formationSlot);
  return true;
}

void TEAM_undoPositionSwaps(MatchTeam* team) {
  for (int i = 0; i < team->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = team->players[i];
    // The swap clears both partner links, so the other man of the pair is passed over later in the
    // loop and not swapped again.
    if (p && p->swapPartner) PLAYER_swapPositions(p, p->swapPartner);
  }
}

void TEAM_holdOffsideLine(MatchTeam* attacking, float line) {
  // Holds the target 32 units on the halfway side of the line: for a team attacking toward
  // negative z, a line at -2000 gives -1968.
  const float held = attacking->attackDir == 1 ? line + 32.0f : line - 32.0f;
  ForEach(*attacking, [&](MatchPlayer* p, int) {
    if (!Outfield(p) || AttackZ(attacking, Pos(p)[2]) <= 0.0f) return;
    if (std::fabs(p->run.positioningTarget[2]) > std::fabs(line)) p->run.positioningTarget[2] = held;
  });
}

// Deals with the attackers most dangerous to the goal first, giving each the free defender or
// midfielder whose formation point is nearest, within 720 units. Earlier attackers get first pick,
// and one for whom nobody qualifies is left unmarked.
void TEAM_assignMarkers(MatchTeam* d) {
  MatchTeam* a = d->opponent;
  if (!a) return;
  const float hl = FIELD_pitch.halfLength;
  int keys[TEAM_PLAYERS], order[TEAM_PLAYERS], n = 0;
  for (int i = 1; i < a->playerCount && i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* x = a->players[i];
    if (!InPlay(x) || x == BALL_state.intendedReceiver) continue;
    if (AttackZ(a, Pos(x)[2]) <= FIELD_pitch.length / 6.0f) continue;
    const float dz = std::fabs(Pos(x)[2]) - hl, dx = Pos(x)[0];
    // The key is the negated squared distance to the goal centre with depth counted double, so a
    // descending sort puts the nearest threat first. A man 600 out and 300 wide scores -810000 and
    // comes before one 400 out and 900 wide at -1130000.
    keys[n] = static_cast<int>(-(2.0f * dz * dz + dx * dx));
    order[n++] = i;
  }
  SORT_shellsortpairs(n, keys, order);
  for (int k = 0; k < n; ++k) {
    MatchPlayer* x = a->players[order[k]];
    const float* xp = Pos(x);
    MatchPlayer* marker = nullptr;
    float best = kMarkLimit;
    for (int j = 1; j < d->playerCount && j < TEAM_PLAYERS; ++j) {
      MatchPlayer* m = d->players[j];
      if (!InPlay(m) || m->task != 3 || m->markedOpponent || m->run.markingState != 0 || m->run.steppedUp) continue;
      const int line = Line(m);
      if (line == 3) continue;
      // A line-1 player takes on a man only within 1200 units of the goal line, and a line-2
      // player only one at least 80 units deeper than the midfield's mean. This keeps both lines
      // from being dragged out of shape.
      if (line == 1 && std::fabs(xp[2]) < hl - 1200.0f) continue;
      if (line == 2 && AttackZ(d, xp[2]) > AI_offBall.midfieldDepth - 80.0f) continue;
      // Measured from the marker's formation point rather than from where he stands, so marking
      // keeps players near their own area.
      const float dist = MATH_distanceXZ(m->run.formationPoint, xp);
      if (dist < best) {
        best = dist;
        marker = m;
      }
    }
    if (!marker) continue;
    const int g = PLAYER_getAttributeGrade(marker, 10) & 3;
    const float s = marker->team->attackDir == 1 ? 1.0f : -1.0f;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float vx[3], vm[3];
    Animation::PointAtDistance(zero, x->body->speed, x->body->GetTargetHeading(), vx);
    Animation::PointAtDistance(zero, marker->body->speed, marker->body->GetTargetHeading(), vm);
    float* mp = marker->run.positioningTarget;
    // Scaling x by 0.8 shifts the spot toward the middle of the pitch, and the offset in z puts it
    // on the marker's own goal side. At grade 3, an opponent moving 2 units a tick faster toward
    // that goal moves the spot another 100 units that way.
    mp[0] = 0.8f * xp[0] + kMarkLead[g] * (vx[0] - vm[0]);
    mp[1] = xp[1];
    mp[2] = xp[2] + s * kMarkAhead[g] + kMarkLead[g] * (vx[2] - vm[2]);
    x->markedBy = marker;
    marker->markedOpponent = x;
  }
}

void TEAM_stepUpDefenceLine(MatchTeam* d) {
  MatchTeam* a = d->opponent;
  const MatchPlayer* owner = BALL_state.owner;
  if (!a || !owner || owner->team != a || !a->advancedPlayer || !a->advancedPlayer->body) return;
  const float ol = d->offsideLine, za = Pos(a->advancedPlayer)[2];
  // How far the most advanced attacker is past the line toward D's goal. The step-up is tried from
  // 80 units short of it to 160 beyond, where moving the line can matter.
  const float r = d->attackDir == 1 ? za - ol : ol - za;
  if (r < -80.0f || r > 160.0f) return;
  const float bz = BALL_state.position[2];
  // The ball must be at least 640 units from the line and 960 from halfway, and the line itself
  // must lie in D's own third.
  if (std::fabs(bz - ol) < 640.0f || std::fabs(bz) < 960.0f) return;
  if (AttackZ(d, ol) >= -FIELD_pitch.length / 6.0f) return;
  const float up = d->attackDir == 1 ? ol - 320.0f : ol + 320.0f;
  for (int i = 1; i < d->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = d->players[i];
    if (!InPlay(p) || std::fabs(Pos(p)[2] - ol) > 64.0f) continue;
    // Keeping his present x makes the player run straight up the pitch. The flag set below stops
    // TEAM_assignMarkers from replacing this target.
    p->run.positioningTarget[0] = Pos(p)[0];
    p->run.positioningTarget[2] = up;
    p->run.steppedUp = 1;
  }
}

// When the intended receiver is in the penalty area he attacks, up to three unoccupied players of
// D who are in their own area and within 400 units of the ball get order 3, in list order.
void TEAM_guardPenaltyBox(MatchTeam* d) {
  const MatchPlayer* r = BALL_state.intendedReceiver;
  if (!r || !r->body || !r->team) return;
  const float* rp = Pos(r);
  if (!FIELD_isInPenaltyAreaAtEnd(r->team->attackDir == 1 ? 0 : 1, MathVec3{rp[0], rp[1], rp[2]})) return;
  const int ownEnd = d->attackDir == 1 ? 1 : 0;
  int guards = 0;
  for (int i = 0; i < d->playerCount && i < TEAM_PLAYERS && guards < 3; ++i) {
    MatchPlayer* p = d->players[i];
    if (!InPlay(p) || p->markedOpponent || p->run.markingState != 0) continue;
    if (MATH_distanceXZ(Pos(p), BALL_state.position) >= 400.0f) continue;
    if (!FIELD_isInPenaltyAreaAtEnd(ownEnd, MathVec3{Pos(p)[0], Pos(p)[1], Pos(p)[2]})) continue;
    p->run.markingState = 3;
    ++guards;
  }
}

namespace {

// A triangular bonus: max when the ball is at depth hl * at, falling evenly to 0 at hl * range to
// either side. With max 2, at 0, range 0.5 and hl 2400, a depth of 600 gives 2 - 600 x 2 / 1200 =
// 1. The early return also prevents a division by zero.
float LineBonus(int line, float depth) {
  const AiTuning& k = AI_tuning;
  float max = 0.0f, at = 0.0f, range = 0.0f;
  if (line == 1) max = k.fbiDefBonusMax, at = k.fbiDefBonusLine, range = k.fbiDefBonusRange;
  else if (line == 2) max = k.fbiMidBonusMax, at = k.fbiMidBonusLine, range = k.fbiMidBonusRange;
  else if (line == 3) max = k.fbiFwdBonusMax, at = k.fbiFwdBonusLine, range = k.fbiFwdBonusRange;
  const float hl = FIELD_pitch.halfLength;
  if (max <= 0.0f || range <= 0.0f) return 0.0f;
  return std::fmax(0.0f, max - std::fabs(depth - hl * at) * max / (hl * range));
}

}  // namespace

// Estimates how long each outfield player would need to cut off a run from the ball carrier or
// receiver toward D's goal, and sends the cheapest. A second man may follow, judged by the same
// stored cost plus a penalty for his angle of approach.
void TEAM_chooseBallChaser(MatchTeam* d) {
  const MatchPlayer* r = BALL_state.intendedReceiver ? BALL_state.intendedReceiver : BALL_state.owner;
  if (!r || !r->body || !r->team) return;
  const AiTuning& k = AI_tuning;
  float lead[3];
  Animation::PointAtDistance(Pos(r), k.fbiLead * r->body->speed, BALL_state.travelHeading, lead);
  const float goal[3] = {0.0f, 0.0f, d->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength};
  float run[3] = {goal[0] - lead[0], 0.0f, goal[2] - lead[2]};
  const float length = MATH_scaleToLengthXZ(run, 9.0f);
  const float chaseSpeed = k.fbiSpeedFactor * length + 9.01f;
  const float depth = AttackZ(d, BALL_state.position[2]);
  MatchPlayer* chaser = nullptr;
  float best = 0.0f;
  ForEach(*d, [&](MatchPlayer* p, int) {
    if (!Outfield(p)) return;
    float t = 0.0f;
    float cost = kNoReach;
    if (MATH_timeToReachRadius(lead, run, Pos(p), chaseSpeed, &t)) {
      cost = t;
      // Makes last update's choice cheaper, so the order does not flip between two players with
      // nearly equal times.
      if (p->run.previousMarkingState != 0) cost -= 50.0f * k.fbiHysteresisSeconds;
      cost -= k.fbiLineBonusMultiplier * LineBonus(Line(p), depth);
      // With the ball in the opponents' half, the central back-line players cost so much extra
      // that they are chosen when the alternatives are out of reach too.
      if (Line(p) == 1 && !IsWing(p->positionIndex) && depth > 0.0f) cost += kNoReach;
    }
    p->run.chaseCost = cost;
    if (!chaser || cost < best) {
      chaser = p;
      best = cost;
    }
  });
  if (!chaser) return;
  chaser->run.markingState = 1;
  if (!chaser->controller) chaser->run.held = static_cast<uint8_t>(AI_offBall.channel10Held);

  bool controlledInTask31 = false;
  ForEach(*d, [&](MatchPlayer* p, int) {
    if (p != chaser && p->controller && p->task == 31) controlledInTask31 = true;
  });
  const bool deep = AttackZ(r->team, Pos(r)[2]) > FIELD_pitch.length / 6.0f;
  // A second chaser is considered when the opponent is in his attacking third and no other
  // controlled player is in task 31, or whenever channel 10 is held.
  if (!((deep && !controlledInTask31) || AI_offBall.channel10Held)) return;
  MatchPlayer* second = nullptr;
  float secondCost = 0.0f;
  ForEach(*d, [&](MatchPlayer* p, int) {
    if (!Outfield(p) || p == chaser) return;
    const float a = std::fabs(MATH_headingDifference(BALL_state.position, Pos(chaser), Pos(p)));
    // Someone within 30 degrees of the chaser, seen from the ball, would only close the same side.
    // Beyond that the penalty falls with the cube of f: at 90 degrees it is an eighth of the tuned
    // value, and directly opposite it is nothing.
    if (a < 1.0f / 12.0f) return;
    const float f = 1.0f - 2.0f * a;
    const float cost = 50.0f * k.fbiAnglePenaltySeconds * f * f * f + p->run.chaseCost;
    if (!second || cost < secondCost) {
      second = p;
      secondCost = cost;
    }
  });
  if (!second) return;
  float threshold = k.fbiSecondMarkerThreshold;
  if (d->humanControllers > 0) threshold *= 0.5f;
  // Holding channel 10 sends the second man whatever his cost. Otherwise he must beat the
  // threshold, which is halved for a team with human controllers.
  if (!AI_offBall.channel10Held && !(secondCost < threshold)) return;
  second->run.markingState = 1;
  if (!second->controller) second->run.held = static_cast<uint8_t>(AI_offBall.channel10Held);
}

// ---- accessors -------------------------------------------------------------
void PLAYER_getRunTarget(const MatchPlayer* player, float* out) { Copy3(out, player->run.runTarget); }
void PLAYER_getLookPoint(const MatchPlayer* player, float* out) { Copy3(out, player->run.lookPoint); }
float PLAYER_getRunSpeed(const MatchPlayer* player) { return player->run.runSpeed; }
float PLAYER_getTurnRate(const MatchPlayer* player) { return player->run.turnRate; }
bool PLAYER_isRunValid(const MatchPlayer* player) { return player->run.runValid != 0; }
bool PLAYER_hasMarkingState(const MatchPlayer* player) { return player->run.markingState != 0; }
// Set by TEAM_chooseBallChaser for a chaser without a controller while a team-mate holds channel
// 10, and cleared for the defending side's outfield players at the start of each update.
bool PLAYER_isHeldByMarking(const MatchPlayer* player) { return player->run.held != 0; }
