/*
 * Scans the kicker's line-up once and keeps the team-mate with the shortest straight-line run to
 * the target, measured in ticks.
 */
#include "match/players/receiveratarget.h"

#include "anim/body.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "match/players/playerquery.h"

namespace {
constexpr float kGraceTicks = 8.0f;
}

MatchPlayer* TEAM_findReceiverAtTarget(const MatchPlayer* kicker, const float* target, int32_t ticks) {
  if (!kicker || !kicker->team || !target) return nullptr;
  MatchTeam* team = kicker->team;
  MatchPlayer* best = nullptr;
  // The deadline is the first time to beat: with ticks 40 the limit is 48, and a man needing
  // exactly 48 still qualifies while best is null.
  float bestTicks = static_cast<float>(ticks) + kGraceTicks;
  for (int i = 0; i < team->playerCount && i < TEAM_PLAYERS; ++i) {
    MatchPlayer* p = team->players[i];
    if (!p || p == kicker || !p->body || p->positionIndex == 0) continue;
    const float speed = PLAYER_getSprintSpeed(p);
    if (!(speed > 0.0f)) continue;
    const float need = MATH_distanceXZ(p->body->GetPosition(), target) / speed;
    if (need <= bestTicks) {
      if (best && need == bestTicks) continue;  // the earlier in the line-up keeps a tie
      best = p;
      bestTicks = need;
    }
  }
  return best;
}
