// Lofted CPU passes: the lob pass option and its carry-out, the lofted pass
// into space, and crosses with their carry-out.
#include <algorithm>
#include <cmath>

#include "match/core/cpupass.h"
#include "match/core/cpupass_internal.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/teamtactics.h"
#include "match/core/voronoi_query.h"
#include "match/players/passaction.h"
#include "match/players/passactions.h"
#include "match/players/playerquery.h"
#include "match/players/receivequery.h"
#include "match/players/sniperkick.h"
#include "match/players/ballcontact.h"
#include "match/players/firstrequest.h"

using namespace cpupass;

namespace {

constexpr int kAttrHeading = 8;

// Central and within a third of the length of the goal he attacks. (The
// support query of that name answers for the player on the ball only.)
bool CentralNearGoal(const MatchPlayer* r) {
  return std::fabs(Pos(r)[0]) < FIELD_pitch.penaltyAreaHalfWidth &&
         std::fabs(Pos(r)[2] - GoalLine(r)) < FIELD_pitch.length / 3.0f;
}

// The lower bound is applied last, so it wins if the settings put MinLob above MaxLob.
float ClampLob(float d) { return std::fmax(MinLob(), std::fmin(MaxLob(), d)); }

}  // namespace

int CPU_scoreLobReceiver(const MatchPlayer* p, const MatchPlayer* r) {
  if (Line(r) != 3 || CPU_situation.team[Slot(r)].distance < static_cast<float>(Value(OV_MIN_LOB_PASS_DIST))) return 0;
  const float g = GoalLine(p);
  if (std::fabs(Pos(p)[2] - g) - std::fabs(Pos(r)[2] - g) < 1500.0f) return 0;
  const int lob = Tactics().lobPassPercent;
  int w;
  if (PLAYER_isInMiddleHalf(p)) {
    w = lob * (CentralNearGoal(r) ? 3 : 2);
  } else {
    // Outside the middle half the value of the ball depends on winning it in the air, so a heading
    // attribute of 33 or less rules the receiver out.
    if (PLAYER_getAttribute(r, kAttrHeading, false) <= 33) return 0;
    w = InOwnThird(p) ? lob / 4 : lob;
  }
  w = std::min(w, 100);
  const int v = Value(OV_45DEGREE_CROSS);
  switch (TEAM_getMentality(p->team->side)) {
    case 4: return 2 * w * v / 100;
    case 3: return w * v / 100;
    default: return w * v / 100 / 2;
  }
}

// Offers at most one lob, to the best scored teammate. The first of equal scores is kept, because
// a later one has to be strictly higher.
int CPU_addLobPassOption(MatchPlayer* p, CpuOption* option) {
  if (InAttackingThird(p)) return 0;
  int best = 0;
  MatchPlayer* receiver = nullptr;
  for (int i = 0; i < p->team->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* r = p->team->players[i];
    if (r == p) continue;
    const int v = CPU_scoreLobReceiver(p, r);
    if (v > best) best = v, receiver = r;
  }
  const int floor = TEAM_getMentality(p->team->side) == 0 ? Value(OV_LONGPASS_KILLTIME) : 0;
  int mode = 1;
  // The floor changes the mode but not the receiver: when no teammate scored above 0, receiver is
  // still null and no option is written, however high the floor.
  if (floor > best) best = floor, mode = 2;
  if (best == 0 || !receiver) return 0;
  const float turn = MATH_wrapTurn(CPU_situation.team[Slot(receiver)].heading - p->body->GetHeading());
  // Truncation comes before the scaling, so the steps are of 20: best 25 with turn factor 0.5
  // gives 12, then 240. Products below 5 end at the minimum of 100.
  const int f = std::max(Trunc(PASS_turnFactor(turn, nullptr, nullptr) * static_cast<float>(best)) * 20, 100);
  CpuOption& o = *option;
  o = CpuOption{};
  o.kind = CPUOPT_LOB;
  o.receiver = receiver;
  // For a lob the first target word holds the mode, not a coordinate; CarryLob reads it back as an
  // integer.
  o.target[0] = static_cast<float>(mode);
  o.score = Percent(f, Tactics().lobPassPercent, Tactics().passPercent);
  return 1;
}

void CPU_playLobPassOption(MatchPlayer* p, MatchPlayer* r, int mode) {
  if (!r) return;
  const float L = FIELD_pitch.length, g = GoalLine(p);
  float t[3] = {0.0f, 0.0f, 0.0f};
  float c;
  if (mode == 2) {
    // The safe floor won: the ball goes long down the flank to kill time.
    t[0] = 0.8f * FIELD_pitch.width;
    t[2] = 0.8f * g;
    c = 40.0f;
  } else {
    MathVec3 v{};
    if (CentralNearGoal(r)) {
      VORONOI_getCellVertexNearestGoal(&v, r->siteCombined, r->team->attackDir);
      t[0] = v.x, t[2] = v.z;
    } else {
      const float a = std::fabs(Pos(r)[0]), w = std::fabs(Pos(r)[2] - g);
      if (w < L / 6.0f) {
        VORONOI_getForwardmostCellVertex(&v, p->siteCombined, p->team->attackDir);
        t[0] = v.x, t[2] = v.z;
      } else {
        t[0] = a * L / (6.0f * w);
        t[2] = (g < 0.0f ? -1.0f : 1.0f) * L / 6.0f;
      }
    }
    // The ticks the receiver needs to reach the spot, plus 20 in hand. If he needs 50, c is 70,
    // and a flight of 60 ticks makes the test below aim at where he stands, provided he is farther
    // than MinLob from the passer.
    c = static_cast<float>(Trunc(PLAYER_distanceFromProjected(r, t)) + 20);
  }
  const float h = PASS_headingTo(Pos(p), t), d = PASS_planar(Pos(p), t);
  int flag = 0;
  const int ticks = PASS_computeLob(p, h, LobPower(d), t, &flag);
  if (static_cast<float>(ticks) < c && ApproxDistance(Pos(r), Pos(p)) > MinLob())
    t[0] = Pos(r)[0], t[2] = Pos(r)[2];
  // Clamped before the hand-over, because CPU_playLobPass works out heading, power and flight
  // again from these two coordinates.
  FIELD_clampToPitchWithMargin(&t[0], &t[2], 200.0f);
  CPU_playLobPass(p, r, t[0], t[2]);
}

void CPU_playLobPass(MatchPlayer* p, MatchPlayer* r, float x, float z) {
  float t[3] = {x, 0.0f, z};
  const float h = PASS_headingTo(Pos(p), t);
  const float d = ClampLob(PASS_planar(Pos(p), t));
  int flag = 0;
  const int ticks = PASS_computeLob(p, h, LobPower(d), t, &flag);
  if (r) {
    // A lob he cannot run onto in its flight comes down nearer him.
    const float reach = 6.5f * static_cast<float>(ticks), gap = PASS_planar(Pos(r), t);
    // He is credited with 6.5 per tick of flight. With 60 ticks his reach is 390; a target 780
    // away is pulled back to the halfway point on the line from him to it.
    if (gap > reach) {
      t[0] = Pos(r)[0] + (t[0] - Pos(r)[0]) * reach / gap;
      t[2] = Pos(r)[2] + (t[2] - Pos(r)[2]) * reach / gap;
    }
  }
  PLAYER_startKick(p, t, static_cast<float>(ticks), 0.0f, r, 0, 0);
}

void CPU_playLobbedThroughPass(MatchPlayer* p, MatchPlayer* r, float x, float z) {
  const float to[3] = {x, 0.0f, z};
  float t[3] = {x, 0.0f, z}, launch = 0.0f;
  bool spoiled = false;
  PASS_computeLobTarget(p, r, PASS_headingTo(Pos(p), to), t, &launch, &spoiled);
  PLAYER_startKick(p, t, launch, 0.0f, r, 1, 0);
  PLAYER_setPassFlag(p, spoiled ? 1 : 0);
}

// True when the receiver is running deeper and is level with a ball that is near the goal line and
// past the deepest defender. The random draw stands last, so it is made only when every other
// condition holds; moving it up would change how many draws are used.
bool CPU_isCrossChance(const MatchPlayer* p, const MatchPlayer* r) {
  const float* ball = BALL_state.position;
  const float rz = Pos(r)[2];
  if (!r->body || r->body->speed < 4.0f || std::fabs(r->body->targetPosition[2]) < std::fabs(rz)) return false;
  if (std::fabs(ball[2]) < FIELD_pitch.halfLength - 576.0f || std::fabs(ball[2] - rz) > 288.0f) return false;
  // Without a deepest defender there is no depth to beat.
  const MatchPlayer* deepest = p->team->opponent->deepestPlayer;
  if (deepest && std::fabs(ball[2]) < std::fabs(Pos(deepest)[2]) + 48.0f) return false;
  return static_cast<int>(SIMRAND_range(0, 100)) < 21;
}

void CPU_playCross(MatchPlayer* p, MatchPlayer* r) {
  if (!r) return;
  float t[3] = {Pos(r)[0], 0.0f, Pos(r)[2]};
  // A receiver short of 2600 gets the ball ahead of him, between 2700 and 2850 on his own side of
  // halfway: z -2300 with a draw of 40 becomes -2740. Deeper receivers are aimed at where they
  // stand, without a draw.
  if (std::fabs(t[2]) < 2600.0f)
    t[2] = (t[2] < 0.0f ? -1.0f : 1.0f) * (2700.0f + static_cast<float>(SIMRAND_range(0, 150)));
  const float h = PASS_headingTo(Pos(p), t);
  int flag = 0, ticks;
  if (CPU_isCrossChance(p, r)) {
    ticks = PASS_computeCross(p, h, 1.0f, t, &flag, 1);
  } else {
    const float d = ClampLob(PASS_planar(Pos(p), t));
    ticks = PASS_computeLob(p, h, std::fmax(LobPower(d), 0.33f), t, &flag);
  }
  float curl = PASS_lobCurl(p, t, flag);
  if (PASS_isCrossCurlZone(p, t)) curl *= 2.0f;
  PLAYER_startKick(p, t, static_cast<float>(ticks), curl, r, 0, 0);
  PLAYER_orderRunTo(r, t);
}

// Writes one option per suitable teammate, up to room, unlike the pass generators that give only
// their best. The crosser must be wide, near the goal line and without a clear lane.
int CPU_addCrossOptions(MatchPlayer* p, CpuOption* options, int room) {
  const float* at = Pos(p);
  if (std::fabs(at[2] - GoalLine(p)) >= 0.4f * FIELD_pitch.halfLength || std::fabs(at[0]) <= 912.0f ||
      CPU_situation.laneClear)
    return 0;
  const MatchTeam* opp = p->team->opponent;
  const MatchPlayer* keeper = opp->playerCount > 0 ? opp->players[0] : nullptr;
  const float mine = keeper ? PASS_planar(at, Pos(keeper)) : 0.0f;
  const float post = FIELD_pitch.goalWidth / 2.0f;
  int n = 0;
  for (int i = 0; i < p->team->playerCount && i < TEAM_PLAYERS && n < room; ++i) {
    MatchPlayer* r = p->team->players[i];
    // Keeps teammates strictly nearer than the crosser to the opponent at index 0. With no
    // opponents listed this test is dropped.
    if (r == p || (keeper && !(PASS_planar(Pos(r), Pos(keeper)) < mine))) continue;
    const float d = PASS_planar(at, Pos(r));
    if (d <= 720.0f || std::fabs(Pos(r)[2]) <= 2100.0f) continue;
    CpuOption& o = options[n++];
    o = CpuOption{};
    o.kind = CPUOPT_CROSS;
    o.receiver = r;
    // The spot is held between the posts, but CarryCross hands on the receiver alone, and
    // CPU_playCross aims from where he stands at that moment.
    o.target[0] = std::fmax(-post, std::fmin(post, Pos(r)[0]));
    o.target[1] = 96.0f;
    o.target[2] = Pos(r)[2];
    o.ticks = Trunc(d * 0.05f);
    o.distance = d;
    // Falls in proportion to distance and may go below zero; no minimum or tactics share is
    // applied. With MAX 10000 and CROSS 2, a receiver 1000 away scores 5000 - 2000 = 3000.
    o.score = Value(OV_MAX) / 2 - Trunc(static_cast<float>(Value(OV_CROSS)) * d);
  }
  return n;
}
