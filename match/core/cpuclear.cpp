// CPU clearances: the urgent and the normal option and the carry-out.
#include <algorithm>
#include <cmath>

#include "match/core/cpupass.h"
#include "match/core/cpupass_internal.h"
#include "match/core/stats.h"
#include "match/players/clearance.h"
#include "match/players/ballcontact.h"
#include "match/players/firstrequest.h"

using namespace cpupass;

namespace {

constexpr float kWide = 1056.0f;  // beyond the penalty area's width a clearance is no option

// Distance along the pitch from P back to his team's deepest player.
float Depth(const MatchPlayer* p) {
  // Without a deepest player the depth is 0, so the scores below lose nothing for it.
  const MatchPlayer* deepest = p->team->deepestPlayer;
  return deepest ? std::fabs(Pos(p)[2] - Pos(deepest)[2]) : 0.0f;
}

// The target 1920 ahead only describes the option; CPU_startClearance works out its own point and
// speed when the kick is made.
void Fill(const MatchPlayer* p, CpuOption* option, int score) {
  CpuOption& o = *option;
  o = CpuOption{};
  o.kind = CPUOPT_CLEARANCE;
  o.target[0] = Pos(p)[0];
  o.target[2] = Pos(p)[2] + PASS_attackSign(p->team) * 1920.0f;
  o.ticks = 120;
  o.distance = 1920.0f;
  o.score = score;
}

}  // namespace

int CPU_addUrgentClearance(MatchPlayer* p, CpuOption* options) {
  const int max = Value(OV_MAX), weight = Value(OV_CLEARANCE);
  const MatchPlayer* owner = PositionOwner(p);
  int score = 0;
  if (owner && ApproxDistance(Pos(p), Pos(owner)) <= 200.0f)
    score = max - Trunc(Depth(p) * static_cast<float>(weight));
  if (IsKeeper(p)) score = std::max(score, max / 10);
  // The cap comes before the high-ball step, which may therefore exceed it. With max 1200 a keeper
  // gets at least 120, a low ball at most 300, and a ball above 96 in the penalty area 400.
  score = std::min(score, max / 4);
  if (CPU_ballHeight() > 96.0f) {
    if (InPenaltyArea(p, Pos(p), false))
      score = max / 3;
    else if (InOwnThird(p))
      score = std::max(score, max / 8);
  }
  // Taken off last, so no floor above can lift a wide player's clearance back; the option is still
  // added and counted.
  if (std::fabs(Pos(p)[0]) > kWide) score -= 100000;
  Fill(p, options, score);
  return 1;
}

int CPU_addClearance(MatchPlayer* p, CpuOption* options) {
  if (!InOwnHalf(p)) return 0;
  const int max = Value(OV_MAX), weight = Value(OV_CLEARANCE);
  const MatchPlayer* owner = PositionOwner(p);
  const float ownerDistance = owner ? CPU_situation.opponents[Slot(owner)].distance : 0.0f;
  // With max 1200 the deepest man himself starts from 600 + 150 and has no depth loss, so only the
  // opponent's distance times the weight comes off.
  const int v = max / 2 + (p->team->deepestPlayer == p ? max / 8 : 0) -
                Trunc((Depth(p) + ownerDistance) * static_cast<float>(weight));
  const TeamTactics& t = Tactics();
  int score;
  if (CPU_ballHeight() > 96.0f) {
    // The floor of 100 goes in before the tactics percentages, so they scale it too.
    score = Percent(std::max(20 * v, 100), t.clearancePercent, t.passPercent);
    if (InPenaltyArea(p, Pos(p), false))
      score += max / 3;
    else if (InOwnThird(p))
      score = std::max(score, max / 8);
  } else {
    score = std::max(0, Percent(std::max(10 * v, 100), t.clearancePercent, t.passPercent));
  }
  if (IsKeeper(p)) score += max;
  if (std::fabs(Pos(p)[0]) > kWide) score -= 100000;
  Fill(p, options, score);
  return 1;
}

void CPU_startClearance(MatchPlayer* p) {
  float target[3];
  int speed = 0;
  PASS_computeClearance(p, PASS_getForwardHeading(p), target, &speed);
  PLAYER_startKick(p, target, static_cast<float>(speed), 0.0f, nullptr, 0, 1);
  STATS_recordPass(p->team->side, p->playerId);
}
