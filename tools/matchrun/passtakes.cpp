/*
 * Credits each rise in completed passes, seen when the ball changes owner, to the new owner's
 * task.
 */
#include "tools/matchrun/passtakes.h"

#include "match/core/ballstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"

namespace {

constexpr int kEventOwner = 27;

PassTakes g_takes{};
int g_completedSeen = 0;  // the statistics' completed passes at the last event looked at

int CompletedPasses() { return STATS_block.teams[0].passesCompleted + STATS_block.teams[1].passesCompleted; }

}  // namespace

void PASSTAKES_start() {
  g_takes = PassTakes{};
  g_completedSeen = CompletedPasses();
}

void PASSTAKES_event(int id) {
  if (id != kEventOwner) return;
  const int now = CompletedPasses();
  const int added = now - g_completedSeen;
  // Stored before the early return, so a count that fell becomes the new baseline. A rise from 11
  // to 12 with the owner in task 27 adds one to byTask[27] and to total.
  g_completedSeen = now;
  if (added <= 0) return;
  const MatchPlayer* owner = BALL_state.owner;
  if (owner && owner->task >= 0 && owner->task < PASSTAKES_TASKS)
    g_takes.byTask[owner->task] += added;
  else
    g_takes.other += added;
  g_takes.total += added;
}

const PassTakes& PASSTAKES_match() { return g_takes; }
