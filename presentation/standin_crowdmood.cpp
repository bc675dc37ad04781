#include "presentation/standin_crowdmood.h"

#include "match/core/eventbus.h"
#include "match/core/matchstats.h"
#include "match/core/matchstate.h"
#include "match/core/servicelog.h"

namespace {

constexpr int kCrowdMoodEvent = 138;

int32_t g_mood = -1;
int32_t g_goalsSeen = -1;  // -1: take the score at the next update
int32_t g_cheerUntil = 0;  // match tick

// The match's own count as it stands (a shoot-out's goals are kept apart
// from the score).
int32_t GoalsScored() {
  const MatchStatisticsBlock& b = STATS_block;
  return b.scores[0] + b.scores[1] + b.shootout.goals[0] + b.shootout.goals[1];
}

}  // namespace

void DIRECTOR_updateCrowdMood() {
  STANDINCALLS_note("DIRECTOR_updateCrowdMood");
  const int32_t goals = GoalsScored();
  const int32_t now = AI_clock.matchTick;
  if (g_goalsSeen < 0) {
    g_goalsSeen = goals;
  } else if (goals > g_goalsSeen) {
    g_goalsSeen = goals;
    g_cheerUntil = now + DIRECTOR_CHEER_TICKS;
  } else if (goals < g_goalsSeen) {
    // A new match under the same director: nothing to cheer.
    g_goalsSeen = goals;
    g_cheerUntil = now;
  }
  // A clock that went back (a new match) ends a cheer at once.
  if (g_cheerUntil - now > DIRECTOR_CHEER_TICKS) g_cheerUntil = now;
  const int32_t target = now < g_cheerUntil ? DIRECTOR_MOOD_CHEER : DIRECTOR_MOOD_IDLE;
  if (target == g_mood) return;
  g_mood = target;
  // Handed where it lies (size 0): the post then leaves the event bus's
  // shared payload buffer, which the match's own posts may read, untouched.
  const EventPresentationScope presentation;  // the crowd's mood is drawn, not played
  EVENT_post(kCrowdMoodEvent, &g_mood, 0);
}

void DIRECTOR_resetCrowdMood() {
  g_mood = -1;
  g_goalsSeen = -1;
  g_cheerUntil = 0;
}

int32_t DIRECTOR_getCrowdMood() { return g_mood; }
