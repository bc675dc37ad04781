/*
 * Measures the match ticks since the human's last switch.
 */
#include "match/players/standin_s6_52.h"

#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/servicelog.h"
#include "match/players/controller.h"

namespace {
constexpr int kSwitchTicks = 10;
}

bool CONTROLLER_isStickFollowingAuto(const MatchPlayer* player) {
  STANDINCALLS_note("CONTROLLER_isStickFollowingAuto");
  const HumanController* c = player ? player->controller : nullptr;
  // A switch at tick 100 counts through tick 109; a player without a controller gives false.
  return c && AI_clock.matchTick - c->switchTick < kSwitchTicks;
}
