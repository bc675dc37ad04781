// The out-of-play follower: the last touch before the ball crossed a line,
// booked to the restart taken, and the shots that met a defending outfield
// body on their way.
#include "tools/matchrun/outofplay.h"

#include <gtest/gtest.h>

#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/rules/restarts.h"

namespace {

constexpr int kEventDeflection = 74;
constexpr int kKickKindPass = 2;
constexpr int kKickKindShot = 4;
constexpr int kKeeperAlertKind = 0x2000;  // the keeper's alert kicks the shot again under this kind

class OutOfPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BALL_state = BallState{};
    STATS_block = MatchStatisticsBlock{};
    RULES_restartCounts = RulesRestartCounts{};
    AI_state.gameState = GAMESTATE_INPLAY;
    home.side = 0, away.side = 1;
    shooter.team = mate.team = &home;
    defender.team = &away;
    shooter.positionIndex = 9, mate.positionIndex = 7, defender.positionIndex = 4;
    OUTOFPLAY_start();
  }
  void TearDown() override { BALL_state = BallState{}; }

  // A kick of the player in this tick; a shot adds to his side's shots.
  void Kick(MatchPlayer* p, int kind, bool shot) {
    ++BALL_state.kickSerial;
    BALL_state.lastKicker = p;
    BALL_state.lastKickKind = kind;
    if (shot) ++STATS_block.teams[p->team->side].shotAttempts;
    OUTOFPLAY_tick();
  }
  // A body meets the ball: his touch makes him its last player.
  void Hit(MatchPlayer* p) {
    BALL_state.previousOwner = p;
    OUTOFPLAY_event(kEventDeflection);
    OUTOFPLAY_tick();
  }
  // The ball crosses the goal line and the goal kick is taken.
  void GoalKick() {
    BALL_state.flags |= BALLF_OUT_OF_PLAY;
    OUTOFPLAY_tick();
    ++RULES_restartCounts.taken[GAMESTATE_GOALKEEPER];
    AI_state.gameState = GAMESTATE_GOALKEEPER;
    OUTOFPLAY_tick();
    BALL_state.flags &= ~BALLF_OUT_OF_PLAY;
    BALL_state.previousOwner = nullptr;
    AI_state.gameState = GAMESTATE_INPLAY;
    OUTOFPLAY_tick();  // back in play before the next kick
  }

  MatchTeam home{}, away{};
  MatchPlayer shooter{}, mate{}, defender{};
};

// The goalkeeper's alert re-aims a shot in its own tick by kicking it again
// under its own kind: the shot is still a shot, for the restart it leads to
// and for the bodies it meets.
TEST_F(OutOfPlayTest, ShotsAreBookedAsShotsWhateverKindTheirLastKickCarries) {
  const struct {
    const char* what;
    int kind;
    bool shot;
    OutTouch booked;
  } cases[] = {
      {"a shot", kKickKindShot, true, OUTTOUCH_SHOT},
      {"a shot the keeper's alert kicked again", kKeeperAlertKind, true, OUTTOUCH_SHOT},
      {"a pass", kKickKindPass, false, OUTTOUCH_PASS},
  };
  // The run's counts are kept over the matches (and tests) of the program.
  const int runShots = OUTOFPLAY_run().shots;
  int shots = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = OUTOFPLAY_match().byTouch[OUTRESTART_GOALKICK][c.booked];
    Kick(&shooter, c.kind, c.shot);
    GoalKick();
    EXPECT_EQ(OUTOFPLAY_match().byTouch[OUTRESTART_GOALKICK][c.booked], before + 1);
    shots += c.shot;
    EXPECT_EQ(OUTOFPLAY_match().shots, shots);
  }
  EXPECT_EQ(OUTOFPLAY_run().shots, runShots + shots);
}

// A shot met by a defending outfield body counts once, whichever kind its
// last kick carries; a team-mate's body, or a body meeting a pass, does not.
TEST_F(OutOfPlayTest, AShotMetByADefendingBodyCountsOnce) {
  Kick(&shooter, kKeeperAlertKind, true);
  Hit(&defender);
  Hit(&defender);  // the deflection is no shot any more
  EXPECT_EQ(OUTOFPLAY_match().shotsMet, 1);
  Kick(&shooter, kKickKindShot, true);
  Hit(&mate);
  Kick(&shooter, kKickKindPass, false);
  Hit(&defender);
  EXPECT_EQ(OUTOFPLAY_match().shots, 2);
  EXPECT_EQ(OUTOFPLAY_match().shotsMet, 1);
  EXPECT_EQ(OUTOFPLAY_match().bodyHits[0], 4);
}

}  // namespace
