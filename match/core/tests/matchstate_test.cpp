// Game state, period table and match clock.
#include "match/core/matchstate.h"

#include <gtest/gtest.h>

#include "match/core/matchapi.h"
#include "match/core/ballstate.h"
#include "match/core/servicelog.h"
#include "match/core/teams.h"
#include "match/core/tests/team_setup.h"
#include "platform/settings.h"

namespace {

class MatchStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::ClearMatch();
    for (PeriodEntry& e : AI_periods) e = PeriodEntry{};
    AI_nextPeriod = 0;
    teamsetup::StartTeams();
  }
  void TearDown() override { SettingsStore::Instance()->Shutdown(); }
  static void Set(const char* key, int value) { SettingsStore::Instance()->SetInt(key, value); }
};

TEST_F(MatchStateTest, HalfLengthAndMatchTime) {
  Set("OPTIONS/HALF_LENGTH", 5);
  AI_setupPeriods(0);
  EXPECT_EQ(AI_periods[0].durationSeconds, 300);
  EXPECT_EQ(AI_periods[1].durationSeconds, 300);
  EXPECT_EQ(AI_periods[0].matchMinutes, 45);
  EXPECT_EQ(AI_periods[2].durationSeconds, 100);  // extra time: 20 s per minute of half length

  struct Case {
    int period, duration, seconds, ticks;
    int32_t shown, stoppage;
  };
  const Case cases[] = {
      {0, 300, 0, 0, 0, 0},
      {0, 300, 150, 25, 1354, 0},  // 45 x (150 x 60 + 30) / 300
      {0, 300, 300, 0, 2700, 0},
      {0, 300, 320, 0, 2700, 180},  // past the end: the excess is stoppage
      {1, 300, 150, 0, 2700 + 1350, 0},
      {0, 0, 150, 0, 0, 0},  // no duration: the period's start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.period << " " << c.seconds << " " << c.ticks);
    AI_clock.currentPeriod = c.period;
    AI_clock.periodDurationSeconds = c.duration;
    AI_clock.periodSeconds = c.seconds;
    AI_clock.subSecondTicks = c.ticks;
    int32_t shown = -1, stoppage = -1;
    AI_getMatchTime(&shown, &stoppage);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(stoppage, c.stoppage);
  }
}

TEST_F(MatchStateTest, PeriodTypesByTieMode) {
  struct Case {
    const char* key;  // the league-game key set, or null
    int tieMode;
    int32_t types[7];
  };
  const Case cases[] = {
      {nullptr, 0, {0, 1, 1, 1, 4, 4, 4}}, {nullptr, 1, {0, 2, 0, 2, 4, 4, 4}}, {nullptr, 2, {0, 4, 4, 4, 4, 4, 4}},
      {nullptr, 3, {0, 2, 0, 2, 4, 4, 4}}, {nullptr, 4, {0, 2, 0, 2, 4, 4, 4}}, {nullptr, 5, {0, 1, 1, 1, 4, 4, 4}},
      {nullptr, 6, {0, 2, 0, 2, 4, 4, 4}}, {nullptr, 7, {0, 2, 0, 2, 4, 4, 4}}, {"MLSGAME", 2, {0, 2, 3, 3, 4, 4, 4}},
      {"OPTIONS/MLSGAME", 0, {0, 2, 3, 3, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.key ? c.key : "-") << " tie mode " << c.tieMode);
    SettingsStore::Instance()->Shutdown();
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    Set("TIEMODE", c.tieMode);
    if (c.key) Set(c.key, 1);
    AI_setupPeriods(0);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(AI_periods[i].periodType, c.types[i]) << i;
  }
  // The league game wins over every tie mode, in either spelling of its key.
  for (const char* key : {"MLSGAME", "OPTIONS/MLSGAME"}) {
    for (int tieMode = 0; tieMode <= 7; ++tieMode) {
      SettingsStore::Instance()->Shutdown();
      SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
      Set("TIEMODE", tieMode);
      Set(key, 1);
      AI_setupPeriods(0);
      EXPECT_EQ(AI_periods[1].periodType, 2) << key << " " << tieMode;
      EXPECT_EQ(AI_periods[2].periodType, 3) << key << " " << tieMode;
      EXPECT_EQ(AI_periods[3].periodType, 3) << key << " " << tieMode;
    }
  }
}

TEST_F(MatchStateTest, LeagueGameLengthsTakenInDouble) {
  Set("OPTIONS/MLSGAME", 1);
  Set("OPTIONS/HALF_LENGTH", 3);
  Set("OPTIONS/MLSFINALGAME", 1);
  AI_setupPeriods(0);
  const int32_t minutes[7] = {45, 45, 5, 5, 10, 10, 0};
  const int32_t seconds[7] = {180, 180, 19, 19, 39, 39, 0};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(AI_periods[i].matchMinutes, minutes[i]) << i;
    EXPECT_EQ(AI_periods[i].durationSeconds, seconds[i]) << i;
    EXPECT_EQ(AI_periods[i].homeDirection, i < 6 && i % 2 == 0 ? 1 : 0) << i;
  }
  EXPECT_EQ(AI_periods[4].periodType, 3);
}

TEST_F(MatchStateTest, DrawsAndShortenings) {
  // One generator draw per table build; the draw alternates by period.
  SIMRAND_seed(0);
  AI_setupPeriods(0);
  EXPECT_EQ(AI_periods[0].kickOffDraw, 1);  // the first draw after seed 0 is 512: even
  EXPECT_EQ(AI_periods[1].kickOffDraw, 0);
  EXPECT_EQ(AI_periods[6].kickOffDraw, 1);
  SIMRAND_seed(0);
  SIMRAND_next();
  const uint32_t second = SIMRAND_next();
  SIMRAND_seed(0);
  AI_setupPeriods(0);
  EXPECT_EQ(SIMRAND_next(), second);

  // Practice mode 2: one short period, no draw.
  AI_state.practiceMode = 2;
  SIMRAND_seed(0);
  AI_setupPeriods(0);
  EXPECT_EQ(AI_periods[0].durationSeconds, 240);
  EXPECT_EQ(SIMRAND_next(), 512u);
  AI_state.practiceMode = 0;

  // "HALF_SECONDS" sets every duration, never under 5.
  for (const auto& [value, expected] : {std::pair{3, 5}, std::pair{42, 42}}) {
    Set("HALF_SECONDS", value);
    AI_setupPeriods(0);
    for (const PeriodEntry& e : AI_periods) EXPECT_EQ(e.durationSeconds, expected);
  }

  // "AUTOSMOKE_90MIN" clears the tie mode for later builds, not this one.
  Set("TIEMODE", 2);
  Set("AUTOSMOKE_90MIN", 1);
  AI_setupPeriods(0);
  EXPECT_EQ(AI_periods[1].periodType, 4);
  EXPECT_EQ(Settings_GetInt("TIEMODE"), 0);
}

TEST_F(MatchStateTest, ShootOutAppendAndPeriodSequence) {
  AI_setupPeriods(0);
  // An append at a full table does nothing.
  AI_nextPeriod = 7;
  const PeriodEntry before = AI_periods[6];
  AI_setupPeriods(2);
  EXPECT_EQ(AI_periods[6].periodType, before.periodType);

  // After AI_setCurrentPeriod(4) and an append, the shoot-out starts at one
  // index however often a period starts.
  AI_setCurrentPeriod(4);
  EXPECT_EQ(AI_periods[2].matchMinutes, 0);
  EXPECT_EQ(AI_periods[3].matchMinutes, 0);
  AI_setupPeriods(2);
  EXPECT_EQ(AI_nextPeriodEntry().periodType, PERIODTYPE_SHOOTOUT);
  EXPECT_EQ(AI_nextPeriodEntry().kickOffDraw, 1);
  for (int start = 0; start < 2; ++start) {
    AI_advancePeriod(AI_nextPeriodEntry().periodType);
    EXPECT_EQ(AI_nextPeriod, 4);
  }
  AI_nextPeriod = 1;
  AI_advancePeriod(AI_periods[1].periodType);
  EXPECT_EQ(AI_nextPeriod, 2);
  // Past the table the last entry is loaded, never memory beyond it.
  AI_nextPeriod = 40;
  EXPECT_EQ(&AI_nextPeriodEntry(), &AI_periods[6]);
}

TEST_F(MatchStateTest, GameStateChanges) {
  MatchPlayer* owner = &AI_players[5];
  AI_teams[1].attackDir = 1;
  AI_teams[0].advantageFlag = 1;
  AI_clock.matchTick = 77;

  AI_state.flags = MATCHF_SETPLAY_ACTIVE;
  for (MatchPlayer& p : AI_players) p.setPlayFlag = 1;
  AI_setGameState(GAMESTATE_INPLAY, 1);
  EXPECT_EQ(AI_state.restartTeam, 1);
  EXPECT_EQ(AI_state.restartDirection, 1);
  EXPECT_EQ(AI_state.stateTick, 77);
  EXPECT_EQ(AI_state.flags, 0u);
  for (int team = 0; team < 2; ++team)
    for (int i = 0; i < AI_teams[team].playerCount; ++i) EXPECT_EQ(AI_teams[team].players[i]->setPlayFlag, 0);
  EXPECT_EQ(AI_teams[0].advantageFlag, 1);  // kept in play

  // Leaving play with the ball in a goalkeeper's hands keeps it.
  BALL_state.owner = owner;
  BALL_state.holder = owner;
  AI_setGameState(GAMESTATE_WHISTLE, 7);  // any other team is team 0
  EXPECT_EQ(AI_state.restartTeam, 0);
  EXPECT_EQ(AI_state.previousGameState, GAMESTATE_INPLAY);
  EXPECT_EQ(BALL_state.owner, owner);
  EXPECT_EQ(AI_teams[0].advantageFlag, 0);

  // At a player's feet it is released; a throw-in forgets the last owner.
  BALL_state.holder = nullptr;
  AI_setGameState(GAMESTATE_INPLAY, 0);
  AI_state.lastOwner = owner;
  AI_setGameState(GAMESTATE_THROWIN, 0);
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(AI_state.lastOwner, nullptr);
  // Both teams were given their restart roles: outfield players to the
  // throw-in's task 1, but for the restarting side's thrower (task 10).
  int throwers = 0;
  for (const MatchTeam& t : AI_teams)
    for (int i = 1; i < t.playerCount; ++i) {
      const int task = t.players[i]->task;
      throwers += task == 10;
      EXPECT_TRUE(task == 1 || (task == 10 && t.side == 0)) << t.side << " " << i << " task " << task;
    }
  EXPECT_EQ(throwers, 1);
}

}  // namespace
