// The career stand-ins the commentary's match context reads: the news
// flags and the current game's kind and stage, each noted in the stand-in
// log.
#include <gtest/gtest.h>

#include "career/career_services.h"
#include "shell/standin_log.h"

namespace {

// Puts each record through all seven queries, so a row checks the answers that must be false as
// well as those that must be true.
TEST(CareerStandinTest, KindAndStageOfTheCurrentGame) {
  struct Case {
    // Printed when an expectation fails, to tell which row it was.
    const char* what;
    int32_t kind, stageType, round;
    bool cup, league, final_, semi, quarter, last16, later;
  };
  // The cup group game has round 0 outside a knockout stage and must not pass as a final. Round 4
  // is the first knockout round past the later stages.
  const Case cases[] = {
      {"league game", 1, 0, 5, false, true, false, false, false, false, false},
      {"cup group game", 0, 1, 0, true, false, false, false, false, false, false},
      {"cup final", 0, 2, 0, true, false, true, false, false, false, true},
      {"semi-final", 0, 2, 1, true, false, false, true, false, false, true},
      {"quarter-final", 0, 2, 2, true, false, false, false, true, false, true},
      {"round of 16", 0, 2, 3, true, false, false, false, false, true, true},
      {"an early knockout round", 0, 2, 4, true, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    TournamentGame g;
    g.kind = c.kind;
    g.stageType = c.stageType;
    g.round = c.round;
    EXPECT_EQ(g.IsCupGame(), c.cup) << c.what;
    EXPECT_EQ(g.IsLeagueGame(), c.league) << c.what;
    EXPECT_EQ(g.IsFinal(), c.final_) << c.what;
    EXPECT_EQ(g.IsSemiFinal(), c.semi) << c.what;
    EXPECT_EQ(g.IsQuarterFinal(), c.quarter) << c.what;
    EXPECT_EQ(g.IsRoundOf16(), c.last16) << c.what;
    EXPECT_EQ(g.IsLaterStage(), c.later) << c.what;
  }
}

TEST(CareerStandinTest, NewsFlagsAreNoneAndEveryQueryNotesItself) {
  // The log is shared and the other test calls the same queries, so the counts of 1 below need a
  // fresh log.
  STANDIN_reset();
  EXPECT_EQ(CAREER_getNewsFlags(), 0u);
  TournamentGame g;
  // The answers are ignored here; only the log entries matter.
  g.IsCupGame();
  g.IsLaterStage();
  EXPECT_EQ(STANDIN_log().Count("CAREER_getNewsFlags"), 1);
  EXPECT_EQ(STANDIN_log().Count("TournamentGame::IsCupGame"), 1);
  EXPECT_EQ(STANDIN_log().Count("TournamentGame::IsLaterStage"), 1);
}

}  // namespace
