// The survey's table: the figures football never lacks, named when a set of
// matches had none of them, and the goal shares of the two sides.
#include <gtest/gtest.h>

#include <string>

#include "tools/matchrun/survey.h"

namespace {

SurveyMatch Lively() {
  SurveyMatch m;
  m.goals[0] = 1, m.goals[1] = 3;
  m.corners[0] = 2, m.yellows[1] = 1, m.offsides[1] = 1, m.throwIns = 9;
  m.minutes = 8;
  return m;
}

std::string Missing(const SurveyTally& t) {
  char text[128];
  t.Missing(text, sizeof text);
  return text;
}

TEST(SurveyTally, NamesEveryFigureFootballNeverLacksThatTheSetHadNoneOf) {
  const struct {
    const char* what;
    void (*strip)(SurveyMatch*);
    const char* missing;
  } cases[] = {
      {"all there", [](SurveyMatch*) {}, ""},
      {"no offsides", [](SurveyMatch* m) { m->offsides[1] = 0; }, "offsides"},
      {"a red card is a card", [](SurveyMatch* m) { m->yellows[1] = 0, m->reds[0] = 1; }, ""},
      {"no corners nor throw-ins", [](SurveyMatch* m) { m->corners[0] = 0, m->throwIns = 0; }, "corners, throw-ins"},
      {"nothing", [](SurveyMatch* m) { *m = SurveyMatch{}; }, "corners, cards, throw-ins, offsides"},
  };
  for (const auto& c : cases) {
    SurveyTally t;
    SurveyMatch m = Lively();
    c.strip(&m);
    t.Add(m);
    t.Add(SurveyMatch{});  // a match without any of them hides nothing
    EXPECT_EQ(Missing(t), c.missing) << c.what;
  }
}

TEST(SurveyTally, GoalSharesOfTheHomeAndTheAwaySide) {
  SurveyTally t;
  EXPECT_EQ(t.HomeGoalShare(), 0.0);  // no goals yet
  EXPECT_EQ(t.HomeGoalShareError(), 0.0);
  EXPECT_EQ(t.HomeGoalShareZ(), 0.0);
  t.Add(Lively());                     // 1-3
  SurveyMatch swapped = Lively();
  swapped.goals[0] = 3, swapped.goals[1] = 3;
  t.Add(swapped);
  EXPECT_DOUBLE_EQ(t.HomeGoalShare(), 40.0);
  // 10 goals: an even coin's share errs by 100 * sqrt(0.25 / 10) points.
  EXPECT_NEAR(t.HomeGoalShareError(), 15.811, 0.001);
  EXPECT_NEAR(t.HomeGoalShareZ(), -0.632, 0.001);
  // 400 goals, 240 of them the home side's: 60% is 4 errors of 2.5 points.
  SurveyMatch lopsided = Lively();
  lopsided.goals[0] = 236, lopsided.goals[1] = 154;
  t.Add(lopsided);
  EXPECT_NEAR(t.HomeGoalShareError(), 2.5, 1e-9);
  EXPECT_NEAR(t.HomeGoalShareZ(), 4.0, 1e-9);
}

TEST(SurveyTally, GoalsByHalfAndByTheEndTheyWentInto) {
  // Home attacks -z first (attackDir 1): 2-0 at half-time, 3-4 at the end.
  SurveyMatch m = Lively();
  m.goals[0] = 3, m.goals[1] = 4;
  m.firstHalfGoals[0] = 2, m.firstHalfGoals[1] = 0;
  m.homeFirstAttackDir = 1;
  SurveyTally t;
  t.Add(m);
  EXPECT_EQ(t.GoalsInHalf(0), 2);
  EXPECT_EQ(t.GoalsInHalf(1), 5);
  EXPECT_EQ(t.GoalsIntoEnd(0), 2 + 4);  // home's first half, away's second
  EXPECT_EQ(t.GoalsIntoEnd(1), 1 + 0);  // home's second half, away's first
  // The same match with the home side attacking +z first swaps the ends.
  m.homeFirstAttackDir = 0;
  t.Add(m);
  EXPECT_EQ(t.GoalsIntoEnd(0), 6 + 1);
  EXPECT_EQ(t.GoalsIntoEnd(1), 1 + 6);
}

}  // namespace
