// The completed passes of the statistics, booked to the receiver's task at
// the change of owner that counted them.
#include "tools/matchrun/passtakes.h"

#include <gtest/gtest.h>

#include "match/core/ballstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/players/playertask.h"

namespace {

constexpr int kEventOwner = 27, kEventRelease = 28;

TEST(PassTakes, EachCompletedPassGoesToTheNewOwnersTaskOnce) {
  STATS_block = MatchStatisticsBlock{};
  BALL_state = BallState{};
  STATS_block.teams[1].passesCompleted = 5;  // before the match: not booked
  PASSTAKES_start();
  MatchPlayer trapper{}, receiver{}, runner{};
  trapper.task = TASK_TRAP;
  receiver.task = TASK_RECEIVE;
  runner.task = 60;  // beyond the table
  const struct Step {
    const char* what;
    int id;
    int passesHome, passesAway;  // the statistics after the step
    MatchPlayer* owner;
    int trap, reception, other;  // booked so far
  } steps[] = {
      {"an owner change without a pass", kEventOwner, 0, 5, &trapper, 0, 0, 0},
      {"a trap takes a teammate's pass", kEventOwner, 1, 5, &trapper, 1, 0, 0},
      {"the same count seen again", kEventOwner, 1, 5, &trapper, 1, 0, 0},
      {"another event sees the rise", kEventRelease, 1, 6, &receiver, 1, 0, 0},
      {"the owner's event books it", kEventOwner, 1, 6, &receiver, 1, 1, 0},
      {"no owner", kEventOwner, 2, 6, nullptr, 1, 1, 1},
      {"a task beyond the table", kEventOwner, 3, 6, &runner, 1, 1, 2},
  };
  for (const Step& s : steps) {
    STATS_block.teams[0].passesCompleted = static_cast<uint16_t>(s.passesHome);
    STATS_block.teams[1].passesCompleted = static_cast<uint16_t>(s.passesAway);
    BALL_state.owner = s.owner;
    PASSTAKES_event(s.id);
    const PassTakes& t = PASSTAKES_match();
    EXPECT_EQ(t.byTask[TASK_TRAP], s.trap) << s.what;
    EXPECT_EQ(t.byTask[TASK_RECEIVE], s.reception) << s.what;
    EXPECT_EQ(t.other, s.other) << s.what;
    EXPECT_EQ(t.total, s.trap + s.reception + s.other) << s.what;
  }
  // The next match's statistics start again from nothing.
  STATS_block = MatchStatisticsBlock{};
  PASSTAKES_start();
  BALL_state.owner = &trapper;
  PASSTAKES_event(kEventOwner);
  EXPECT_EQ(PASSTAKES_match().total, 0);
  BALL_state = BallState{};
}

}  // namespace
