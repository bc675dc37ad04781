// The statistics module: the recorders' edges, a scripted match published
// into a set-up and its "gamestats.csv", the replay of a joined match, and
// random recorder sequences.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "match/core/stats.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchapi.h"
#include "match/core/teamsheet.h"
#include "match/players/playerquery.h"
#include "match/core/tests/team_setup.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "platform/settings.h"
#include "anim/body.h"

namespace {

// Shared ground for the statistics tests. The recorders write into global state (STATS_block,
// AI_teams, AI_clock, AI_state and the MatchSetup singleton), so each test starts from a rebuilt
// match and takes it down afterwards. Tests move the clock by hand with Minute and address a
// player by team and slot through P, Id and Row.
class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    AI_resetRecords();
    BALL_clearState();
    teamsetup::StartTeams();
    TEAM_resetSubstitutions();
    RULES_flags = 0;
    FIELD_pitch.length = 6000.0f;  // thirds at 1000
    AI_periods[0] = PeriodEntry{90, 0, 90, 0, 0};
    AI_clock.currentPeriod = 0;
    AI_clock.periodType = 0;
    // Ninety clock seconds make the whole 90 minutes, so Minute(m) can store m directly and the
    // expected results read as match minutes.
    AI_clock.periodDurationSeconds = 90;
    AI_state.gameState = GAMESTATE_INPLAY;
  }
  // Takes things down in reverse: players first, then the records, and the settings store last, so
  // that the next SetUp can initialise the singleton again.
  void TearDown() override {
    TEAM_exitPlayers();
    AI_resetRecords();
    SettingsStore::Instance()->Shutdown();
  }
  // The match clock at a whole minute (one clock second a match minute).
  static void Minute(int m) { AI_clock.periodSeconds = m; }
  static MatchPlayer* P(int team, int slot) { return AI_teams[team].players[slot]; }
  // Team 0 slot 9 is 1009 and team 1 slot 5 is 2005. The same ids appear literally in the expected
  // CSV rows, so changing this formula means changing those too.
  static int32_t Id(int team, int slot) { return 1000 * (team + 1) + slot; }
  static PlayerMatchStats& Row(int team, int slot) { return STATS_block.teams[team].players[slot]; }
  static void Place(MatchPlayer* p, float x, float z) {
    const float at[3] = {x, 0, z};
    p->body->SetPosition(at);
  }
  static void Goal(int team, int slot, bool penalty) {
    // The scorer is also passed through AI_state, as a player pointer, so it has to be set before
    // the event is recorded and must agree with the id given.
    AI_state.scorer = P(team, slot);
    STATS_recordPlayerEvent(team, Id(team, slot), false, penalty, 60, false);
  }
};

TEST_F(StatsTest, FullListsDropTheOldestAndSubstitutionsStopAtTen) {
  for (int i = 0; i < 41; ++i) {
    Minute(i);
    Goal(0, 9, false);
  }
  // The score goes on to 41 while the list stays at 40 entries, each holding the running score at
  // its goal. With the first one dropped, entry 0 shows 2 and entry 39 shows 41.
  EXPECT_EQ(STATS_block.goalCount, STATS_GOALS);
  EXPECT_EQ(STATS_block.scores[0], 41);
  EXPECT_EQ(STATS_block.goalList[0].score[0], 2);  // the first goal is gone
  EXPECT_EQ(STATS_block.goalList[39].score[0], 41);
  // Unlike goals, a full substitution list refuses new entries: players off are 2000 to 2010, and
  // the tenth entry remains 2009, so it is the eleventh that is lost.
  for (int i = 0; i < 11; ++i) STATS_recordSubstitution(1, Id(1, 11), 2000 + i);
  EXPECT_EQ(STATS_block.substitutionCount, STATS_SUBSTITUTIONS);
  EXPECT_EQ(STATS_block.substitutionList[9].playerOff, 2009);
}

TEST_F(StatsTest, CardsBookAndSendOff) {
  STATS_recordCard(0, Id(0, 5), 1);
  EXPECT_TRUE(STATS_isPlayerBooked(&Row(0, 5)));
  STATS_recordCard(0, Id(0, 5), 1);  // the second yellow
  // The second yellow replaces the booked flag with the sent-off flag rather than adding to it,
  // which is why the player no longer counts as booked.
  EXPECT_EQ(Row(0, 5).flags & (STATSF_BOOKED | STATSF_SENT_OFF), STATSF_SENT_OFF);
  EXPECT_FALSE(STATS_isPlayerBooked(&Row(0, 5)));
  EXPECT_TRUE(STATS_isSendingOffPending());
  const MatchSetupPlayer& s = MatchSetup::Instance()->teams[0].players[5];
  // In the set-up a second yellow is stored as a red: one yellow and one red, not two yellows.
  EXPECT_EQ(s.yellowCards, 1);
  EXPECT_EQ(s.redCards, 1);
  STATS_recordCard(0, Id(0, 6), 3);  // no such card
  STATS_recordCard(0, 99999, 2);     // an id the team does not hold touches no row
  // The on-pitch flag is masked out because starters may carry it already. Row 0 is checked
  // because a failed id lookup that fell back to the first slot would show up there.
  EXPECT_EQ(Row(0, 6).flags & ~STATSF_ON_PITCH, 0);
  EXPECT_EQ(Row(0, 0).flags & ~STATSF_ON_PITCH, 0);
}

TEST_F(StatsTest, PossessionThirdsAndPercentages) {
  EXPECT_EQ(STATS_getPossessionPercentages(0) + STATS_getPossessionPercentages(1), 0);
  // With a pitch length of 6000 the middle third runs from -1000 to 1000, both ends included. Side
  // 0 attacks +z and side 1, with attackDir 1, attacks -z, so z 1001 is attack for the first and
  // defence for the second.
  struct Case {
    int side, attackDir, z;
    int32_t TeamMatchStats::*counter;
  } cases[] = {
      {0, 0, 1000, &TeamMatchStats::possessionMiddle},   {0, 0, -1000, &TeamMatchStats::possessionMiddle},
      {0, 0, 1001, &TeamMatchStats::possessionAttack},   {0, 0, -1001, &TeamMatchStats::possessionDefence},
      {1, 1, 1001, &TeamMatchStats::possessionDefence},  {1, 1, -2000, &TeamMatchStats::possessionAttack},
  };
  for (const Case& c : cases) {
    STATS_reset();
    AI_teams[c.side].attackDir = c.attackDir;
    STATS_countPossession(3, c.side, Id(c.side, 8), c.z);
    EXPECT_EQ(STATS_block.teams[c.side].*c.counter, 3) << c.z;
    // The same count goes to the player's own row, in one of its three thirds, so their sum must
    // equal the 3 that were added.
    EXPECT_EQ(Row(c.side, 8).possessionAttack + Row(c.side, 8).possessionMiddle + Row(c.side, 8).possessionDefence,
              3);
  }
  STATS_reset();
  STATS_countPossession(5, 2, 0, 0);  // nobody has had the ball
  // Possession counts only in open play here: the 5 added during the kick-off leaves both
  // percentages at 0.
  AI_state.gameState = GAMESTATE_KICKOFF;
  STATS_countPossession(5, 0, Id(0, 8), 0);
  AI_state.gameState = GAMESTATE_INPLAY;
  EXPECT_EQ(STATS_getPossessionPercentages(0) + STATS_getPossessionPercentages(1), 0);
  STATS_countPossession(1, 0, Id(0, 8), 0);
  STATS_countPossession(2, 1, Id(1, 8), 0);
  // One part in three against two. Truncating both would give 33 and 66, a total of 99; side 0
  // gets 34 so that the pair makes 100.
  EXPECT_EQ(STATS_getPossessionPercentages(0), 34);
  EXPECT_EQ(STATS_getPossessionPercentages(1), 66);
}

TEST_F(StatsTest, ShootoutGoalIsListedOnly) {
  AI_clock.periodType = PERIODTYPE_SHOOTOUT;
  Goal(1, 9, false);
  // The count-only event adds no list entry, so the goal count below stays at 1.
  STATS_recordPlayerEvent(1, Id(1, 9), false, false, 60, true);  // count only
  EXPECT_EQ(STATS_block.scores[1], 0);
  ASSERT_EQ(STATS_block.goalCount, 1);
  // Bit 0x08 marks the shootout goal and the lowest bit holds the side, here 1.
  EXPECT_EQ(STATS_block.goalList[0].flags, 0x08 | 1);
  EXPECT_EQ(Row(1, 9).goalsScored, 0);
  EXPECT_EQ(Row(0, 0).goalsConceded, 0);
  AI_state.gameState = GAMESTATE_SHOOTOUT;
  STATS_recordShot(1, Id(1, 9), true);
  EXPECT_EQ(STATS_block.shotCount, 0);
}

TEST_F(StatsTest, MinutesPlayed) {
  Minute(30);
  // The player coming on is named before the one going off: slot 11 enters at 30 and plays 60
  // minutes, slot 7 leaves with 30.
  STATS_recordSubstitution(0, Id(0, 11), Id(0, 7));
  Minute(70);
  STATS_recordFoul(1, Id(1, 4), true, 4200, true);
  STATS_recordCard(1, Id(1, 4), 2);
  // Once the entry is marked, the sending-off is no longer pending. The player sent off at 70 is
  // credited with 70 minutes, while his team-mate in slot 5 gets the full 90.
  STATS_markLastHistoryEntry();
  EXPECT_FALSE(STATS_isSendingOffPending());
  Minute(90);
  STATS_finish();
  Minute(10);  // the final seconds hold once the match is over
  EXPECT_EQ(STATS_getMinutesPlayed(0, Id(0, 11)), 60);
  EXPECT_EQ(STATS_getMinutesPlayed(0, Id(0, 7)), 30);
  EXPECT_EQ(STATS_getMinutesPlayed(1, Id(1, 4)), 70);
  EXPECT_EQ(STATS_getMinutesPlayed(1, Id(1, 5)), 90);
}

// A player taken off inside a minute and his substitute add up to the
// match's minutes: each end counts the clock's whole minutes.
TEST_F(StatsTest, MinutesOfAPlayerAndHisSubstituteAddUp) {
  Minute(61);
  AI_clock.subSecondTicks = 25;  // 61:30
  STATS_recordSubstitution(0, Id(0, 11), Id(0, 7));
  AI_clock.subSecondTicks = 0;
  Minute(90);
  STATS_finish();
  // A change at 61:30 counts as minute 61 for both men: 61 for the one leaving and 90 - 61 = 29
  // for the one entering. Rounding just one of them up would make the total 91 or 89.
  EXPECT_EQ(STATS_getMinutesPlayed(0, Id(0, 7)), 61);
  EXPECT_EQ(STATS_getMinutesPlayed(0, Id(0, 11)), 29);
}

// Every kick is a record, two from one spot too; a goal's position in the
// second half reads, like the shot it adds, as if team 0 attacked the same
// end all match.
TEST_F(StatsTest, KickHistoryAndSecondHalfGoalPositions) {
  Place(P(0, 9), 100, 2000);
  STATS_recordKick(P(0, 9), 1);
  STATS_recordKick(P(0, 9), 1);
  EXPECT_EQ(STATS_block.kickCount, 2);
  // Kind 4 is a shot and kind 1 a pass. The player never moves from (100, 2000), so any change of
  // sign in the recorded position comes from the period alone: the second half gives (-100,
  // -2000).
  for (const int32_t kind : {4, 1}) {
    for (const int period : {0, 1}) {
      STATS_reset();
      AI_clock.currentPeriod = period;
      STATS_recordKick(P(0, 9), kind);
      Goal(0, 9, false);
      ASSERT_EQ(STATS_block.goalCount, 1);
      const float flip = period ? -1.0f : 1.0f;
      const GoalRecord& g = STATS_block.goalList[0];
      EXPECT_EQ(g.position[0], 100 * flip) << kind << " " << period;
      EXPECT_EQ(g.position[2], 2000 * flip) << kind << " " << period;
      if (kind == 1) {  // a pass that went in: the shot it counts lies where the goal does
        ASSERT_EQ(STATS_block.shotCount, 1);
        EXPECT_EQ(STATS_block.shotList[0].position[2], g.position[2]) << period;
      }
    }
  }
}

// The length is rounded up to an even number and held between 2 and 10, because settings exist
// just for those lengths: 1 gives 2, 3 gives 4, 9 gives 10 and 45 also gives 10.
TEST_F(StatsTest, MultiplierKeyByHalfLength) {
  struct Case {
    int minutes;
    const char* key;
  } cases[] = {{1, "CAREER/BE_GAME_MULTIPLIER_FOR_2_MIN"}, {2, "CAREER/BE_GAME_MULTIPLIER_FOR_2_MIN"},
               {3, "CAREER/BE_GAME_MULTIPLIER_FOR_4_MIN"}, {5, "CAREER/BE_GAME_MULTIPLIER_FOR_6_MIN"},
               {8, "CAREER/BE_GAME_MULTIPLIER_FOR_8_MIN"}, {9, "CAREER/BE_GAME_MULTIPLIER_FOR_10_MIN"},
               {45, "CAREER/BE_GAME_MULTIPLIER_FOR_10_MIN"}};
  for (const Case& c : cases) {
    char key[64];
    STATS_multiplierKey(c.minutes, key, sizeof key);
    EXPECT_STREQ(key, c.key) << c.minutes;
  }
}

// A scripted match: a shot goal, a penalty after a pass, an own goal, cards,
// a substitution, an injury and counters, published with 4-minute halves.
class StatsPublishTest : public StatsTest {
 protected:
  // Each test of this fixture calls this itself; SetUp does not. The expected CSV and the set-up
  // figures are worked out from these exact calls, so a change to one of them shifts several
  // totals.
  void Play() {
    SettingsStore* s = SettingsStore::Instance();
    // The half length picks which multiplier key is read, so the two settings must match: 4
    // minutes selects the 1.5 set on the next line.
    s->SetInt("OPTIONS/HALF_LENGTH", 4);
    s->SetFloat("CAREER/BE_GAME_MULTIPLIER_FOR_4_MIN", 1.5f);
    MatchSetup::Instance()->teams[0].name.Assign("Home");
    MatchSetup::Instance()->teams[1].name.Assign("Away");
    Place(P(0, 9), 100, 2000);
    // The kick comes before the goal because the goal takes its position from the scorer's
    // recorded kick.
    STATS_recordKick(P(0, 9), 4);
    Minute(10);
    Goal(0, 9, false);  // 1-0 from the shot
    Place(P(1, 10), -50, -2500);
    STATS_recordKick(P(1, 10), 1);
    Minute(30);
    Goal(1, 10, true);  // 1-1, a penalty: the shot on target is counted too
    Minute(50);
    // For an own goal the team and id passed in are those of the side that gains it, while this
    // pointer names the player at fault. It is cleared straight after the event so that it cannot
    // mark a later one.
    AI_state.ownGoalPlayer = P(0, 4);
    AI_state.scorer = P(1, 9);
    STATS_recordPlayerEvent(1, Id(1, 9), true, false, 3000, false);  // 1-2
    AI_state.ownGoalPlayer = nullptr;
    STATS_recordCard(0, Id(0, 5), 1);
    STATS_recordFoul(0, Id(0, 5), false, 3000, false);
    Minute(60);
    STATS_recordSubstitution(0, Id(0, 11), Id(0, 7));
    Row(0, 11).playerId = Id(0, 11);
    // Severity 3 given here is read back as 2 from the set-up after publishing.
    STATS_recordInjury(P(1, 2), 3, 3600);
    STATS_recordCard(1, Id(1, 3), 2);
    STATS_recordFoul(1, Id(1, 3), true, 3600, true);
    // Three completed passes and a failed one make 4 attempts and 3 passes in the player's row.
    // The team figures become 4 * 1.5 = 6 and 3 * 1.5 = 4.5, cut to 4.
    for (int i = 0; i < 3; ++i) STATS_recordPassCompleted(0, Id(0, 8));
    STATS_recordPassFailed(0, Id(0, 8));
    STATS_recordShot(0, Id(0, 8), false);
    STATS_recordTackleAttempt(1, Id(1, 6));
    STATS_recordTackle(1, Id(1, 6), true);
    STATS_recordFoulCommitted(P(1, 6), P(0, 8));
    STATS_recordOffside(P(0, 9));
    Row(1, 0).saves = 3;
    STATS_countPossession(2, 0, Id(0, 8), 0);
    STATS_countPossession(1, 1, Id(1, 8), 0);
    Minute(90);
    // Finishing at minute 90 fixes the final time, from which the published minutes are taken;
    // publishing then copies the block into the set-up, so it has to come last.
    STATS_finish();
    STATS_block.shootout.winningSide = 1;
    STATS_publish();
  }
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's file. EXPECT is used because gtest's fatal ASSERT macros cannot stand in a function
  // that returns a value.
  static std::string Csv() {
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_stats_gamestats.csv";
    EXPECT_TRUE(MatchSetup::Instance()->WriteGameStatsTo(path.c_str()));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    return text.str();
  }
};

TEST_F(StatsPublishTest, ScriptedMatchIntoTheSetup) {
  Play();
  const MatchStatisticsBlock& b = STATS_block;
  ASSERT_EQ(b.goalCount, 3);
  EXPECT_EQ(b.goalList[0].position[2], 2000);  // the shot's spot, no extra shot
  EXPECT_EQ(b.goalList[1].flags, 0x04 | 1);
  EXPECT_EQ(b.goalList[1].position[2], -2500);
  // The entry names the own-goal player and his side 0, although the goal counts for side 1. The
  // side bit is therefore not the side that scored.
  EXPECT_EQ(b.goalList[2].flags, 0x02);  // the own-goal player's side 0
  EXPECT_EQ(b.goalList[2].playerId, Id(0, 4));
  const MatchSetup* setup = MatchSetup::Instance();
  EXPECT_EQ(setup->halfLength, 90);
  // 90 minutes in seconds: 90 * 60 = 5400.
  EXPECT_EQ(setup->gameTime, 5400);
  EXPECT_EQ(setup->extraTime, 0);
  EXPECT_EQ(setup->penalties, 0);
  EXPECT_EQ(setup->teams[0].players[0].fatigue, 0);
  EXPECT_EQ(setup->teams[1].players[2].injurySeverity, 2);
  // Possession was counted 2 to 1, so side 1 has 33 and side 0 gets the remaining 67.
  EXPECT_EQ(setup->teams[0].stats[MATCHSTAT_POSSESSION], 67);
  EXPECT_EQ(setup->teams[0].stats[MATCHSTAT_RESULT], MATCHRESULT_LOST);
  EXPECT_EQ(setup->teams[1].stats[MATCHSTAT_RESULT], MATCHRESULT_WON);
  const std::string csv = Csv();
  // Shots, passes and saves scaled by 1.5 and truncated; the rows up to
  // their injury column.
  const char* const expected[] = {
      "Home,0,1,0,1,0,0,1,6,4,0,1,0,0,0,0,2\n",
      "Away,0,2,1,1,0,0,0,0,0,1,0,1,1,1,4,1\n",
      ",1000,90,0,0,0,0,0,0,0,0,0,0,0,0,2,true,false,",
      ",1005,90,0,0,0,0,0,0,1,0,0,0,0,0,0,true,false,",
      ",1007,60,0,0,0,0,0,0,0,0,0,0,0,0,0,true,false,",
      ",1008,90,1,0,0,4,3,0,0,0,0,0,0,0,0,true,false,",
      ",1009,90,0,0,1,0,0,0,0,0,0,0,0,0,0,true,false,",
      ",1011,30,0,0,0,0,0,0,0,0,0,0,0,0,0,false,false,",
      ",2000,90,0,0,0,0,0,0,0,0,0,0,0,3,1,true,false,",
      ",2002,90,0,0,0,0,0,0,0,0,0,0,0,0,0,true,true,",
      ",2003,90,0,0,0,0,0,0,0,1,0,0,0,0,0,true,false,",
      ",2006,90,0,0,0,0,0,1,0,0,1,1,0,0,0,true,false,",
      ",2010,90,1,1,1,0,0,0,0,0,0,0,1,0,0,true,false,",
  };
  // Rows are looked up as substrings, so their order in the file is not tested. Player rows keep
  // plain counts where the team rows are scaled: the keeper in row 2000 shows 3 saves, his team 4.
  for (const char* line : expected) EXPECT_NE(csv.find(line), std::string::npos) << line << "\n" << csv;
}

// The team figures of the set-up agree with its player rows: the sums of
// the rows, times the multiplier (1.5, truncated) for the multiplied ones.
TEST_F(StatsPublishTest, TeamFiguresAreTheRowsSums) {
  Play();
  const float m = 1.5f;
  for (int team = 0; team < 2; ++team) {
    const MatchSetupTeam& t = MatchSetup::Instance()->teams[team];
    int32_t shots = 0, onGoal = 0, attempts = 0, passes = 0, saves = 0, fouls = 0, tackles = 0, tries = 0;
    for (const MatchSetupPlayer& p : t.players) {
      // An id of 0 marks an unused slot.
      if (!p.playerId) continue;
      shots += p.shotAttempts, onGoal += p.shotsOnGoal, attempts += p.passAttempts, passes += p.passes;
      saves += p.saves, fouls += p.fouls, tackles += p.tackles, tries += p.tackleAttempts;
    }
    // The sum is scaled, not each row. Two players with one shot each give 2 * 1.5 = 3, while
    // scaling the rows first would give 1 + 1 = 2. Fouls, tackles and tackle attempts are compared
    // unscaled.
    const auto scaled = [m](int32_t n) { return static_cast<int32_t>(static_cast<float>(n) * m); };
    EXPECT_EQ(t.stats[MATCHSTAT_SHOT_ATTEMPTS], scaled(shots)) << team;
    EXPECT_EQ(t.stats[MATCHSTAT_SHOTS_ON_GOAL], scaled(onGoal)) << team;
    EXPECT_EQ(t.stats[MATCHSTAT_PASS_ATTEMPTS], scaled(attempts)) << team;
    EXPECT_EQ(t.stats[MATCHSTAT_PASSES], scaled(passes)) << team;
    EXPECT_EQ(t.stats[MATCHSTAT_SAVES], scaled(saves)) << team;
    EXPECT_EQ(t.stats[MATCHSTAT_FOULS], fouls) << team;
    EXPECT_EQ(t.stats[MATCHSTAT_TACKLES], tackles) << team;
    EXPECT_EQ(t.stats[MATCHSTAT_TACKLE_ATTEMPTS], tries) << team;
  }
}

TEST_F(StatsPublishTest, ForfeitClearsGoals) {
  Play();
  STATS_recordForfeit(1);
  // Play has already published 1-2, so the set-up must be written again to show the forfeit: 2-0
  // for the other side, with the scorers and the goal list emptied.
  STATS_publish();
  const MatchSetup* setup = MatchSetup::Instance();
  EXPECT_EQ(setup->teams[0].stats[MATCHSTAT_GOALS], 2);
  EXPECT_EQ(setup->teams[1].stats[MATCHSTAT_GOALS], 0);
  EXPECT_EQ(setup->teams[0].players[9].goals, 0);
  EXPECT_EQ(STATS_block.goalCount, 0);
  EXPECT_TRUE(TEAM_hasForfeited(1));
  EXPECT_FALSE(TEAM_hasForfeited(0));
}

TEST_F(StatsTest, JoinedMatchReplaysTheFirstPart) {
  MatchSetup* setup = MatchSetup::Instance();
  for (MatchSetupTeam& t : setup->teams)
    for (int slot = 0; slot < MATCHSETUP_STARTERS; ++slot) t.players[slot].starter = 1;
  MatchSetupTeam& home = setup->teams[0];
  home.players[9].shotAttempts = 3;
  home.players[9].goals = 1;
  home.players[0].goalsConceded = 1;
  home.events.AddType1(600, Id(0, 9), 0);             // goal
  home.events.AddType1(1200, Id(0, 10), 1);           // penalty goal
  home.events.AddType2(1300, Id(0, 5), 0);            // yellow
  home.events.AddType2(1500, Id(0, 5), 0);            // second yellow
  home.events.AddType2(1600, Id(0, 3), 1);            // red
  // The order here is player off, then player on, the reverse of STATS_recordSubstitution.
  home.events.AddType0(2000, Id(0, 7), Id(0, 11), 1);  // injured, replaced
  // Read within its 16 records; unknown kinds are skipped.
  home.events.count = 99;
  // The six real events fill entries 0 to 5; the rest get a kind the replay does not know, so that
  // reading up to the limit adds nothing.
  for (int i = 6; i < MATCHSETUP_EVENTS; ++i) home.events.entries[i].type = 7;
  home.stats[MATCHSTAT_CORNERS] = 4;
  home.stats[MATCHSTAT_PASS_ATTEMPTS] = 50;
  home.stats[MATCHSTAT_PASSES] = 40;
  home.stats[MATCHSTAT_POSSESSION] = 55;
  setup->teams[1].events.AddType1(700, Id(1, 13), 0);  // by a player no longer among the 11
  // A fixed seed makes the replay repeatable. The injury's severity is still checked below as a
  // range, 1 to 3, so the test does not depend on a particular draw.
  MATH_seedrand(5);
  STATS_applyJoinedMatch();

  const MatchStatisticsBlock& b = STATS_block;
  EXPECT_EQ(b.scores[0], 2);
  EXPECT_EQ(b.scores[1], 1);
  // The replay goes team by team, not by time: the away goal at 700 is listed after the home
  // penalty at 1200.
  ASSERT_EQ(b.goalCount, 3);
  EXPECT_EQ(b.goalList[0].playerId, Id(0, 9));
  EXPECT_EQ(b.goalList[0].flags, 0);
  EXPECT_EQ(b.goalList[1].flags, 0x04);
  EXPECT_EQ(b.goalList[1].time, 1200);
  // The scorer is not in the eleven, yet his goal still counts and keeps his id.
  EXPECT_EQ(b.goalList[2].playerId, Id(1, 13));
  EXPECT_EQ(b.goalList[2].flags, 1);
  ASSERT_EQ(b.bookingCount, 3);
  EXPECT_EQ(b.bookingList[2].flags, 0x02 | 0x04);
  EXPECT_EQ(b.teams[0].cards, 3);
  // The sent-off player is out of the eleven; the injured one was replaced.
  EXPECT_EQ(AI_teams[0].playerCount, 10);
  EXPECT_EQ(home.players[3].position, MATCHSETUP_UNSET);
  const MatchPlayer* on = TEAM_findPlayerById(0, Id(0, 11));
  ASSERT_NE(on, nullptr);
  // The substitute takes over a place in the line-up, and the set-up must name the same position
  // as the player now on the pitch.
  EXPECT_EQ(home.players[11].currentPosition, on->positionIndex);
  EXPECT_TRUE(Row(0, 5).flags & STATSF_SENT_OFF);
  EXPECT_TRUE(Row(0, 3).flags & STATSF_SENT_OFF);
  EXPECT_EQ(home.players[5].yellowCards, 1);
  EXPECT_EQ(home.players[5].redCards, 1);
  ASSERT_EQ(b.substitutionCount, 1);
  EXPECT_EQ(b.substitutionList[0].timeAndSide, 2000u);
  EXPECT_EQ(b.substitutionList[0].playerOn, Id(0, 11));
  ASSERT_EQ(b.injuryCount, 1);
  EXPECT_EQ(b.injuryList[0].playerId, Id(0, 7));
  EXPECT_GE(b.injuryList[0].severity, 1);
  EXPECT_LE(b.injuryList[0].severity, 3);
  // The stored totals and rows.
  EXPECT_EQ(b.teams[0].corners, 4);
  EXPECT_EQ(b.teams[0].passAttempts, 50);
  EXPECT_EQ(b.teams[0].passesCompleted, 40);
  // The set-up holds one possession figure per team with no split by third, so the whole 55 goes
  // into the attacking third and the others stay at 0.
  EXPECT_EQ(b.teams[0].possessionAttack, 55);
  EXPECT_EQ(b.teams[0].possessionMiddle, 0);
  EXPECT_EQ(Row(0, 9).shotAttempts, 3);
  EXPECT_EQ(Row(0, 9).goalsScored, 1);
  EXPECT_EQ(Row(0, 0).goalsConceded, 1);
  EXPECT_EQ(Row(0, 11).playerId, Id(0, 11));
  EXPECT_EQ(Row(0, 12).playerId, 0);
  // After a replay the booked flag stands beside the sent-off ones, whereas a second yellow during
  // play clears it.
  EXPECT_EQ(Row(0, 5).flags & (STATSF_BOOKED | STATSF_SENT_OFF_BEFORE), STATSF_BOOKED | STATSF_SENT_OFF_BEFORE);
}

TEST_F(StatsTest, RandomSequencesStayWithinTheLists) {
  // The fixed seed lets a failing sequence be run again with the same build.
  std::mt19937 rng(7);
  for (int seq = 0; seq < 10000; ++seq) {
    STATS_reset();
    const int calls = static_cast<int>(rng() % 60);
    for (int c = 0; c < calls; ++c) {
      const int team = static_cast<int>(rng() % 2), slot = static_cast<int>(rng() % 16);
      // About one id in eight is 77, which neither team holds, so the recorders' handling of
      // unknown ids is exercised too.
      const int32_t id = rng() % 8 ? Id(team, slot) : 77;
      Minute(static_cast<int>(rng() % 90));
      AI_clock.periodType = rng() % 10 ? 0 : PERIODTYPE_SHOOTOUT;
      switch (rng() % 9) {
        // Slots run to 15 to include substitutes' ids, but the player pointers are taken modulo 11
        // because the line-up has eleven.
        case 0: AI_state.scorer = P(team, slot % 11);
          STATS_recordPlayerEvent(team, id, false, rng() % 2, 100, rng() % 4 == 0); break;
        case 1: STATS_recordCard(team, id, static_cast<int>(rng() % 3));
          STATS_recordFoul(team, id, rng() % 2, 100, rng() % 2); break;
        case 2: STATS_recordShot(team, id, rng() % 2); break;
        case 3: STATS_recordPass(team, id); break;
        case 4: STATS_recordInjury(P(team, slot % 11), 1 + static_cast<int>(rng() % 3), 100); break;
        case 5: STATS_recordKick(P(team, slot % 11), static_cast<int>(rng() % 8)); break;
        case 6: STATS_recordSubstitution(team, id, Id(team, (slot + 1) % 16)); break;
        // Side 2 means nobody has the ball, and z covers -3000 to 3000, both goal lines included.
        case 7: STATS_countPossession(static_cast<int32_t>(rng() % 4), static_cast<int32_t>(rng() % 3), id,
                                      static_cast<int32_t>(rng() % 6001) - 3000); break;
        // Forfeits are kept rare because one empties the goal list, which would otherwise seldom
        // grow.
        default: if (rng() % 20 == 0) STATS_recordForfeit(team); break;
      }
    }
    const MatchStatisticsBlock& b = STATS_block;
    ASSERT_LE(b.goalCount, STATS_GOALS);
    ASSERT_LE(b.bookingCount, STATS_BOOKINGS);
    ASSERT_LE(b.shotCount, STATS_SHOTS);
    ASSERT_LE(b.injuryCount, STATS_INJURIES);
    ASSERT_LE(b.kickCount, STATS_KICKS);
    ASSERT_LE(b.substitutionCount, STATS_SUBSTITUTIONS);
    const int p0 = STATS_getPossessionPercentages(0), p1 = STATS_getPossessionPercentages(1);
    // Either nothing was counted and both are 0, or the two shares make exactly 100, whatever the
    // rounding.
    ASSERT_TRUE(p0 + p1 == 100 || (p0 == 0 && p1 == 0)) << p0 << " " << p1;
  }
}

}  // namespace
