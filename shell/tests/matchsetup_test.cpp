// The match set-up record: ratings, form levels, the man of the match,
// swaps, snapshots, event lists and the statistics file.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "shell/tests/setup_fixture.h"

namespace {

using MatchSetupRecord = SetupTest;

// A rating case: the player sits in home slot 3; the home team lost unless
// the case says otherwise.
struct RatingCase {
  // It also becomes the last part of the generated test name, so GoogleTest needs it unique within
  // its suite and made of letters, digits and underscores.
  const char* name;
  // In seconds. It decides how far counts are scaled before they score; 360 is the neutral length,
  // at which 10 passes count as 10.
  int halfLength;
  // Runs after the test has set its defaults, so a case can override them, as
  // substitute_no_minutes does with starter. It gets the team as well because the match result is
  // stored there and not on the player.
  std::function<void(MatchSetupPlayer&, MatchSetupTeam&)> prepare;
  // The raw rating, not the form level from 1 to 10 that GetFormLevel makes of it.
  int expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name when a test fails;
// without it the parameter would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const RatingCase& c) { return os << c.name; }

// Outfield and goalkeeper ratings have separate fixture classes because a parameterised suite is
// tied to its class, and each needs its own table of cases.
class OutfieldRating : public SetupTest, public ::testing::WithParamInterface<RatingCase> {};

TEST_P(OutfieldRating, FollowsTheTable) {
  const RatingCase& c = GetParam();
  Rec()->halfLength = c.halfLength;
  MatchSetupTeam& team = Rec()->teams[0];
  MatchSetupPlayer& p = team.players[3];
  p.playerId = 77;
  p.position = 9;
  p.starter = 1;
  // Must come after the defaults above, or starter = 1 would undo the case that clears it.
  c.prepare(p, team);
  EXPECT_EQ(p.GetOutfieldRating(), c.expected);
}

using P = MatchSetupPlayer;
using T = MatchSetupTeam;

// Cases sit in pairs on both sides of a limit. A starter of a losing team with no minutes gets 10
// + 15 = 25, a substitute 10 + 35 = 45. For a starter, 31 minutes make the 15 a 20, 46 make it 25,
// 76 make it 30 and 96 make it 40. Goals add 5, 125, 200 and 250, with 250 for more than four.
// Counts are scaled by half length and truncated: 7 pass attempts at 600 s are 4.2, so 4, and 25 +
// 4 = 29. At 60 s, 10 attempts count double, 25 + 20 = 45.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, OutfieldRating,
    ::testing::Values(
        RatingCase{"starter_no_minutes", 360, [](P&, T&) {}, 25},
        RatingCase{"substitute_no_minutes", 360, [](P& p, T&) { p.starter = 0; }, 45},
        RatingCase{"minutes_30", 360, [](P& p, T&) { p.minutesPlayed = 30; }, 25},
        RatingCase{"minutes_31", 360, [](P& p, T&) { p.minutesPlayed = 31; }, 30},
        RatingCase{"minutes_45", 360, [](P& p, T&) { p.minutesPlayed = 45; }, 30},
        RatingCase{"minutes_46", 360, [](P& p, T&) { p.minutesPlayed = 46; }, 35},
        RatingCase{"minutes_76", 360, [](P& p, T&) { p.minutesPlayed = 76; }, 40},
        RatingCase{"minutes_95", 360, [](P& p, T&) { p.minutesPlayed = 95; }, 40},
        RatingCase{"minutes_96", 360, [](P& p, T&) { p.minutesPlayed = 96; }, 50},
        RatingCase{"goals_1", 360, [](P& p, T&) { p.goals = 1; }, 30},
        RatingCase{"goals_2", 360, [](P& p, T&) { p.goals = 2; }, 150},
        RatingCase{"goals_3", 360, [](P& p, T&) { p.goals = 3; }, 225},
        RatingCase{"goals_4", 360, [](P& p, T&) { p.goals = 4; }, 275},
        RatingCase{"goals_7_as_4", 360, [](P& p, T&) { p.goals = 7; }, 275},
        RatingCase{"pass_attempts_60", 360, [](P& p, T&) { p.passAttempts = 60; }, 85},
        RatingCase{"pass_attempts_61", 360, [](P& p, T&) { p.passAttempts = 61; }, 91},
        RatingCase{"shots_missed_15", 360, [](P& p, T&) { p.shotAttempts = 15; }, 40},
        RatingCase{"shots_missed_16", 360, [](P& p, T&) { p.shotAttempts = 16; }, 41},
        RatingCase{"shots_on_goal_16", 360,
                   [](P& p, T&) {
                     p.shotAttempts = 16;
                     // Missed shots are attempts less shots on goal. Sixteen misses give 25 + 2 x
                     // 16 - 16 = 41. With all sixteen on goal nothing is taken off and each adds 5
                     // more: 25 + 32 + 80 = 137, which leaves 15 of the expected 152 that small
                     // counts do not earn.
                     p.shotsOnGoal = 16;
                   },
                   152},
        RatingCase{"tackle_attempts_16", 360, [](P& p, T&) { p.tackleAttempts = 16; }, 78},
        RatingCase{"fouls_15", 360, [](P& p, T&) { p.fouls = 15; }, 40},
        RatingCase{"fouls_16", 360, [](P& p, T&) { p.fouls = 16; }, 56},
        RatingCase{"passes_61", 360, [](P& p, T&) { p.passes = 61; }, 218},
        RatingCase{"passes_10_one_yellow", 360,
                   [](P& p, T&) {
                     p.passes = 10;
                     // 25 + 3 x 10 passes - 5 for the single yellow card = 50.
                     p.yellowCards = 1;
                   },
                   50},
        RatingCase{"passes_10_two_yellows", 360,
                   [](P& p, T&) {
                     p.passes = 10;
                     // The penalty table is not cumulative: a second yellow takes off nothing, so
                     // this is 25 + 30 = 55, above the case with one yellow.
                     p.yellowCards = 2;
                   },
                   55},
        // Beyond the penalty tables: the last entry, never a read past them.
        RatingCase{"passes_20_three_yellows", 360,
                   [](P& p, T&) {
                     p.passes = 20;
                     // Reads the same entry as two yellows, which takes off nothing: 25 + 3 x 20 =
                     // 85.
                     p.yellowCards = 3;
                   },
                   85},
        RatingCase{"passes_20_two_reds", 360,
                   [](P& p, T&) {
                     p.passes = 20;
                     // 25 + 60 - 35 = 50. The 20 passes keep the sum above the floor of 1, which
                     // would otherwise hide the size of the penalty, as it does in at_least_1.
                     p.redCards = 2;
                   },
                   50},
        RatingCase{"tackles_16", 360, [](P& p, T&) { p.tackles = 16; }, 115},
        RatingCase{"won", 360, [](P&, T& t) { t.stats[MATCHSTAT_RESULT] = MATCHRESULT_WON; }, 50},
        RatingCase{"drawn", 360, [](P&, T& t) { t.stats[MATCHSTAT_RESULT] = 2; }, 25},
        RatingCase{"at_least_1", 360, [](P& p, T&) { p.redCards = 1; }, 1},
        // Length factor: 240 s scales by 1.5, 600 s by 0.6 (truncated).
        RatingCase{"half_240_scales_1_5", 240, [](P& p, T&) { p.passAttempts = 10; }, 40},
        RatingCase{"half_600_truncates", 600, [](P& p, T&) { p.passAttempts = 7; }, 29},
        // Outside the table's 120..719 s: the nearest end.
        RatingCase{"half_60_as_120", 60, [](P& p, T&) { p.passAttempts = 10; }, 45},
        RatingCase{"half_900_as_600", 900, [](P& p, T&) { p.passAttempts = 10; }, 31}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares RatingCase with the outfield suite, but the expected values follow the goalkeeper's own
// scoring.
class GoalkeeperRating : public SetupTest, public ::testing::WithParamInterface<RatingCase> {};

TEST_P(GoalkeeperRating, FollowsTheTable) {
  const RatingCase& c = GetParam();
  Rec()->halfLength = c.halfLength;
  // The away team, where the outfield suite uses the home team, so the result lookup is exercised
  // for both sides of the record.
  MatchSetupTeam& team = Rec()->teams[1];
  MatchSetupPlayer& p = team.players[0];
  p.playerId = 5;
  c.prepare(p, team);
  EXPECT_EQ(p.GetGoalkeeperRating(), c.expected);
}

// A clean sheet in a lost match gives 45, and a win adds 20. Each save adds 4, and more than ten
// saves add another 20: 45 + 40 = 85 for ten, 45 + 44 + 20 = 109 for eleven. The limit applies to
// the scaled count: 8 saves at 240 s become 12, so 45 + 48 + 20 = 113.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, GoalkeeperRating,
    ::testing::Values(RatingCase{"clean_sheet_lost", 360, [](P&, T&) {}, 45},
                      RatingCase{"clean_sheet_won", 360, [](P&, T& t) { t.stats[MATCHSTAT_RESULT] = 0; }, 65},
                      RatingCase{"two_conceded_three_saves", 360,
                                 [](P& p, T&) {
                                   p.goalsConceded = 2;
                                   // The three saves are worth 12 of the 27, so conceding two
                                   // goals leaves 15 of the 45 that a clean sheet gives.
                                   p.saves = 3;
                                 },
                                 27},
                      RatingCase{"saves_10", 360, [](P& p, T&) { p.saves = 10; }, 85},
                      RatingCase{"saves_11", 360, [](P& p, T&) { p.saves = 11; }, 109},
                      RatingCase{"saves_8_half_240", 240, [](P& p, T&) { p.saves = 8; }, 113},
                      RatingCase{"at_least_1", 360, [](P& p, T&) { p.goalsConceded = 10; }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MatchSetupRecord, ResultFollowsTheTeamOfThePlayer) {
  Rec()->teams[0].players[2].playerId = 10;
  Rec()->teams[1].players[7].playerId = 20;
  // Stands outside the record with an id that neither team holds, so there is no team result to
  // read and GetResult gives 0, the same answer as for a draw.
  MatchSetupPlayer stranger;
  stranger.playerId = 30;
  Rec()->teams[0].stats[MATCHSTAT_RESULT] = MATCHRESULT_WON;
  Rec()->teams[1].stats[MATCHSTAT_RESULT] = MATCHRESULT_LOST;
  EXPECT_EQ(Rec()->teams[0].players[2].GetResult(), 1);
  EXPECT_EQ(Rec()->teams[1].players[7].GetResult(), -1);
  EXPECT_EQ(stranger.GetResult(), 0);
  // 2 is the stored value for a draw. The stored codes differ from what GetResult returns, which
  // is 1, -1 or 0 for won, lost or drawn.
  Rec()->teams[0].stats[MATCHSTAT_RESULT] = 2;
  Rec()->teams[1].stats[MATCHSTAT_RESULT] = 2;
  EXPECT_EQ(Rec()->teams[1].players[7].GetResult(), 0);
}

TEST_F(MatchSetupRecord, FormLevelIsTheFirstThresholdReached) {
  SetFormThresholds();
  // Raises just the goalkeepers' first threshold. A goalkeeper's 40 then stops at level 1, while
  // 51 passes it and goes on to level 6. A threshold belongs to the level below it: an outfield 10
  // is still level 1, and 11 is level 2.
  Settings()->SetInt("PLAYER/GOALIE_FORM_1", 50);
  struct {
    int rating;
    bool goalkeeper;
    int level;
  } cases[] = {{1, false, 1},   {10, false, 1},   {11, false, 2}, {90, false, 9},
               {91, false, 10}, {500, false, 10}, {40, true, 1},  {51, true, 6}};
  for (const auto& c : cases)
    EXPECT_EQ(MatchSetupPlayer::GetFormLevel(c.rating, c.goalkeeper), c.level)
        << c.rating << " " << c.goalkeeper;
  // Missing keys read 0: every positive rating is above them all.
  Settings()->Shutdown();
  // Starts the settings store again without the thresholds set above.
  Settings()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  EXPECT_EQ(MatchSetupPlayer::GetFormLevel(1, false), 10);
  // The comparison is strict: 0 is not above a threshold of 0, so the search stops at the first
  // level.
  EXPECT_EQ(MatchSetupPlayer::GetFormLevel(0, false), 1);
}

TEST_F(MatchSetupRecord, MatchRatingUsesTheGoalkeeperRatingForPosition0) {
  SetFormThresholds();
  Rec()->halfLength = 360;
  MatchSetupPlayer& keeper = Rec()->teams[0].players[0];
  keeper.playerId = 1;
  keeper.position = 0;
  EXPECT_EQ(keeper.GetMatchRating(), 5);  // 45 -> level 5
  MatchSetupPlayer& striker = Rec()->teams[0].players[9];
  striker.playerId = 2;
  striker.position = 26;
  striker.starter = 1;
  // Falls in the band from 76 to 95 minutes, worth 30 to a starter.
  striker.minutesPlayed = 90;
  EXPECT_EQ(striker.GetMatchRating(), 4);  // 10 + 30 -> level 4
}

// Fills both teams so that a test needs to raise just the players it cares about.
class ManOfTheMatch : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    SetFormThresholds();
    Rec()->halfLength = 360;
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
        MatchSetupPlayer& p = Rec()->teams[t].players[i];
        // The id tells team and slot: 1004 is home slot 4, 2008 is away slot 8.
        p.playerId = 1000 * (t + 1) + i;
        p.position = i < 11 ? (i == 0 ? 0 : 9) : 32;
        p.goalsConceded = 3;  // keepers low
      }
    Rec()->teams[0].teamId = 40;
    Rec()->teams[1].teamId = 41;
  }
};

TEST_F(ManOfTheMatch, ComesFromTheWinner) {
  Rec()->teams[1].stats[MATCHSTAT_RESULT] = MATCHRESULT_WON;
  // Worth at least 225, which is level 10. The away player's 20 passes reach level 10 as well, so
  // neither level nor slot order explains the pick: the losing team is left out of the search.
  Rec()->teams[0].players[5].goals = 3;  // best of the losers
  Rec()->teams[1].players[8].passes = 20;
  EXPECT_EQ(Rec()->GetTopRatedPlayer(), 2008);
}

TEST_F(ManOfTheMatch, DrawPicksByTheHomeTeamsIdParity) {
  // Both teams need the draw code, since each team stores its own result.
  Rec()->teams[0].stats[MATCHSTAT_RESULT] = 2;
  Rec()->teams[1].stats[MATCHSTAT_RESULT] = 2;
  Rec()->teams[0].players[4].passes = 30;
  Rec()->teams[1].players[6].passes = 30;
  EXPECT_EQ(Rec()->GetTopRatedPlayer(), 1004);  // 40 is even: home
  Rec()->teams[0].teamId = 41;
  EXPECT_EQ(Rec()->GetTopRatedPlayer(), 2006);  // odd: away
  // A negative id picks a team too.
  Rec()->teams[0].teamId = -3;
  // In C++ the remainder of -3 divided by 2 is -1, not 1, so it could not serve directly as a team
  // index. An odd negative id still means the away team.
  EXPECT_EQ(Rec()->GetTopRatedPlayer(), 2006);
}

TEST_F(ManOfTheMatch, LowerSlotWinsATie) {
  Rec()->teams[0].stats[MATCHSTAT_RESULT] = MATCHRESULT_WON;
  Rec()->teams[0].players[7].passes = 30;
  Rec()->teams[0].players[3].passes = 31;  // same level
  // Confirms the tie the test depends on: 30 and 31 passes both lift the rating above 90, and
  // level 10 is the highest there is.
  EXPECT_EQ(Rec()->teams[0].players[7].GetMatchRating(), Rec()->teams[0].players[3].GetMatchRating());
  EXPECT_EQ(Rec()->GetTopRatedPlayer(), 1003);
}

TEST_F(MatchSetupRecord, SubstituteTakesTheStrikersPlayingPosition) {
  MatchSetupTeam& team = Rec()->teams[0];
  // A reference to slot 9, not to the player. After the swap it would show the substitute, which
  // is why the checks below go through the team again.
  MatchSetupPlayer& striker = team.players[9];
  striker.playerId = 9;
  striker.name = "Striker";
  striker.position = 26;
  // With no current position set, the 26 that the substitute receives has to come from the
  // striker's set-up position.
  striker.currentPosition = MATCHSETUP_UNSET;
  striker.goals = 2;
  MatchSetupPlayer& sub = team.players[11];
  sub.playerId = 11;
  sub.name = "Substitute";
  sub.position = MATCHSETUP_BENCH;
  sub.currentPosition = MATCHSETUP_UNSET;
  // Takes a slot, whereas IsCaptain below takes a player id.
  team.SetCaptainIndex(9);

  // The arguments are player ids, which here equal the slot numbers before the swap. The assertion
  // is fatal because the checks below mean nothing if the swap was refused.
  ASSERT_TRUE(team.SwapPlayers(9, 11));
  EXPECT_EQ(team.players[9].playerId, 11);
  EXPECT_STREQ(team.players[9].name.Text(), "Substitute");
  EXPECT_EQ(team.players[9].currentPosition, 26);
  EXPECT_EQ(team.players[9].GetEffectivePosition(), 26);
  EXPECT_EQ(team.players[11].playerId, 9);
  // Match figures travel with the player; what the two exchange is the place on the pitch.
  EXPECT_EQ(team.players[11].goals, 2);
  EXPECT_EQ(team.players[11].currentPosition, MATCHSETUP_BENCH);
  // The captaincy stays with the slot.
  EXPECT_TRUE(team.IsCaptain(11));

  // Unknown players are refused; nothing moves.
  EXPECT_FALSE(team.SwapPlayers(11, 12345));
  EXPECT_EQ(team.players[9].playerId, 11);
  // Slot 0 is untouched: the failed lookup did not fall through to the first player.
  EXPECT_EQ(team.players[0].currentPosition, 0);
  EXPECT_EQ(team.FindPlayerIndex(12345), -1);
  EXPECT_EQ(team.FindPlayerSlot(12345), nullptr);
  EXPECT_EQ(team.FindPlayerSlot(9), &team.players[11]);
}

TEST_F(MatchSetupRecord, RestoreSnapshotReturnsToTheSetUp) {
  MatchSetupTeam& team = Rec()->teams[1];
  team.formationId = 12;
  team.tacticMode = 1;
  team.tacticValue[0] = 2;
  team.offsideTrap = 1;
  // Each taker's number is 100 plus its entry, so a restored value shows which entry it came from.
  for (int e = 0; e < 10; ++e) team.SetSetPieceTaker(e, 100 + e);
  MatchSetupPlayer& p = team.players[4];
  p.playerId = 104;
  p.fatigue = 20;
  p.morale = 60;
  // Set before the snapshot, so it belongs to the set-up; the card added later belongs to the
  // match and must go.
  p.redCards = 1;  // banned
  p.position = 5;
  p.currentPosition = MATCHSETUP_UNSET;
  // Everything changed from here on has to be undone by RestoreSnapshot.
  team.SaveSnapshot();

  team.SetTacticMode(2);
  team.SetTacticValue(1, 2);
  team.SetSetPieceTaker(3, 999);
  // Entry 9 is the last of the ten filled above, so this catches a copy that stops short.
  team.SetSetPieceTaker(9, 998);
  team.stats[MATCHSTAT_GOALS] = 3;
  team.stats[MATCHSTAT_RESULT] = MATCHRESULT_WON;
  p.fatigue = 70;
  p.morale = 10;
  p.injured = 1;
  p.injurySeverity = 2;
  p.goals = 2;
  p.minutesPlayed = 80;
  p.starter = 1;
  p.sentOff = 1;
  p.AddRedCard();
  p.currentPosition = 7;
  p.position = 33;
  team.events.AddType2(10, 104, 5);

  team.RestoreSnapshot();
  EXPECT_EQ(team.formationId, 12);
  EXPECT_EQ(team.tacticMode, 1);
  EXPECT_EQ(team.tacticValue[1], 0);
  EXPECT_EQ(team.GetSetPieceTaker(3), 103);
  EXPECT_EQ(team.GetSetPieceTaker(9), 109);
  EXPECT_EQ(team.stats[MATCHSTAT_GOALS], 0);
  // The result returns to its starting value, lost, and not to 0. The goalkeeper cases store 0 for
  // a win, so simply zeroing the statistics would restart the match as won.
  EXPECT_EQ(team.stats[MATCHSTAT_RESULT], MATCHRESULT_LOST);
  EXPECT_EQ(p.fatigue, 20);
  EXPECT_EQ(p.morale, 60);
  EXPECT_EQ(p.injured, 0);
  EXPECT_EQ(p.injurySeverity, 0);
  EXPECT_EQ(p.goals, 0);
  EXPECT_EQ(p.minutesPlayed, 0);
  EXPECT_EQ(p.starter, 0);
  EXPECT_EQ(p.sentOff, 0);
  EXPECT_EQ(p.position, 5);
  EXPECT_EQ(p.currentPosition, MATCHSETUP_UNSET);
  // The ban of the set-up stands after a restart.
  EXPECT_EQ(p.redCards, 1);
  // The ban rests on redCards alone: sentOff is already back to 0 here.
  EXPECT_TRUE(p.HasRedCard());
}

TEST_F(MatchSetupRecord, CardsAndAttributes) {
  MatchSetupPlayer p;
  EXPECT_FALSE(p.HasSingleYellow());
  p.AddYellowCard();
  EXPECT_TRUE(p.HasSingleYellow());
  p.AddYellowCard();
  // True for exactly one yellow card, so the second one turns it off again.
  EXPECT_FALSE(p.HasSingleYellow());
  p.AddRedCard();
  EXPECT_TRUE(p.HasRedCard());
  // AddRedCard also marks the player as sent off, whereas writing redCards directly, as the
  // snapshot test does for a ban, sets the count alone.
  EXPECT_EQ(p.sentOff, 1);
  // The highest valid index. Reads on either side of the range give 0 instead of touching
  // neighbouring memory.
  p.attributes[32] = 77;
  EXPECT_EQ(p.GetAttribute(32), 77);
  EXPECT_EQ(p.GetAttribute(33), 0);
  EXPECT_EQ(p.GetAttribute(-1), 0);
}

TEST_F(MatchSetupRecord, EventListKeepsSixteenEntries) {
  MatchEventList& events = Rec()->teams[0].events;
  events.AddType0(60, 7, 3, 1);
  events.AddType1(61, 8, 1);
  events.AddType2(62, 9, 4);
  // Seventeen more entries after the first three make twenty. The list is full once i reaches 15,
  // and the last four are dropped.
  for (int i = 3; i < 20; ++i) events.AddType1(100 + i, i, 0);
  EXPECT_EQ(events.count, 16);
  const MatchEvent* e0 = events.GetEntry(0);
  EXPECT_EQ(e0->type, 0);
  EXPECT_EQ(e0->time, 60);
  EXPECT_EQ(e0->player, 7);
  EXPECT_EQ(e0->valueA, 3);
  EXPECT_EQ(e0->flagA, 1);
  EXPECT_EQ(events.GetEntry(1)->flagB, 1);
  EXPECT_EQ(events.GetEntry(2)->valueB, 4);
  // Entry 15 holds i = 15, time 100 + 15, so a full list keeps its oldest entries and refuses new
  // ones.
  EXPECT_EQ(events.GetEntry(15)->time, 115);
  EXPECT_EQ(events.GetEntry(16), nullptr);
}

TEST_F(MatchSetupRecord, PositionGroups) {
  // Indexed by position, 0 to 35, giving groups 0 to 8. The groups are not contiguous: group 4,
  // for instance, covers 9 to 13, 16 to 18 and 21 to 25.
  const int expected[36] = {0, 1, 2, 2, 1, 1, 1, 3, 3, 4, 4, 4, 4, 4, 5, 5, 4, 4,
                            4, 6, 6, 4, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8};
  for (int p = 0; p < 36; ++p) EXPECT_EQ(MATCHSETUP_positionGroup(p), expected[p]) << p;
  EXPECT_EQ(MATCHSETUP_positionGroup(36), -1);
  EXPECT_EQ(MATCHSETUP_positionGroup(-1), -1);
}

TEST_F(MatchSetupRecord, StateAndFlags) {
  EXPECT_FALSE(Rec()->IsActive());
  Rec()->state = 1;
  EXPECT_TRUE(Rec()->IsPending());
  // Writing back ends the pending state but leaves the record active, so the two queries are not
  // opposites.
  Rec()->MarkWrittenBack();
  EXPECT_FALSE(Rec()->IsPending());
  EXPECT_TRUE(Rec()->IsActive());
  // Built outside the fixture to check what the constructor itself sets: both teams start as lost.
  MatchSetup fresh;
  EXPECT_EQ(fresh.teams[0].stats[MATCHSTAT_RESULT], MATCHRESULT_LOST);
  EXPECT_EQ(fresh.teams[1].stats[MATCHSTAT_RESULT], MATCHRESULT_LOST);
  EXPECT_EQ(fresh.competitionName.Length(), 0);
}

std::vector<std::string> Lines(const std::string& path) {
  // A file that cannot be opened gives an empty vector, which the caller's size check then
  // reports.
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST_F(MatchSetupRecord, GameStatsFile) {
  SetFormThresholds();
  // At 240 s counts are scaled by 1.5 before they score; the file itself still shows them
  // unscaled.
  Rec()->SetHalfLength(240);
  Rec()->SetGameTime(480);
  for (int t = 0; t < 2; ++t) {
    MatchSetupTeam& team = Rec()->teams[t];
    team.teamId = 30 + t;
    team.name = t == 0 ? "Harbour" : "Kestrel";
    for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
      MatchSetupPlayer& p = team.players[i];
      // Home ids run from 100 and away ids from 200, so P109 is home slot 9.
      p.playerId = 100 * (t + 1) + i;
      p.name = ("P" + std::to_string(p.playerId)).c_str();
      p.position = i == 0 ? 0 : (i < 11 ? 9 : 32);
      p.starter = i < 11;
    }
  }
  MatchSetupTeam& home = Rec()->teams[0];
  home.stats[MATCHSTAT_RESULT] = MATCHRESULT_WON;
  home.stats[MATCHSTAT_GOALS] = 2;
  home.stats[MATCHSTAT_CORNERS] = 5;
  home.stats[MATCHSTAT_GOALS_CONCEDED] = 1;
  MatchSetupPlayer& scorer = home.players[9];
  scorer.minutesPlayed = 90;
  scorer.shotAttempts = 4;
  scorer.shotsOnGoal = 3;
  scorer.goals = 2;
  scorer.passAttempts = 20;
  scorer.passes = 15;
  scorer.yellowCards = 1;
  scorer.injured = 1;

  // The process id keeps test processes that share the temporary folder from overwriting each
  // other's file.
  const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_gamestats_test.csv";
  ASSERT_TRUE(Rec()->WriteGameStatsTo(path.c_str()));
  const std::vector<std::string> lines = Lines(path);
  // Fatal, because the fixed indexes below would read past the end of a shorter file.
  ASSERT_GE(lines.size(), 60u);
  EXPECT_EQ(lines[0], "Harbour   vs.   Kestrel");
  EXPECT_EQ(lines[3], "Game Stats");
  EXPECT_EQ(lines[5], "Half Length,240");
  EXPECT_EQ(lines[6], "Game Time,480");
  EXPECT_EQ(lines[9], "Team Stats");
  EXPECT_EQ(
      lines[11],
      "Name,DB ID,Goals,Shots On Goal,Shot Attempts,Penalty Goals,Corners,Offsides,Pass Attempts,Passes,"
      "Fouls,Yellow Cards,Red Cards,Tackle Attempts,Tackles,Saves,Goals Conceded");
  // Team rows come from the team's own statistics, not from adding up its players: the scorer's
  // four shots leave both shot columns at 0 here.
  EXPECT_EQ(lines[12], "Harbour,30,2,0,0,0,5,0,0,0,0,0,0,0,0,0,1");
  EXPECT_EQ(lines[13], "Kestrel,31,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(lines[17], "Player Stats");
  EXPECT_EQ(lines[19], "Home: Harbour");
  EXPECT_EQ(
      lines[21],
      "Name,DB ID,Minutes Played,Shot Attempts,Shots On Goal,Goals,Pass Attempts,Passes,Fouls,Yellow Cards,"
      "Red Cards,Tackle Attempts,Tackles,Penalty Goals,Saves,Goals Conceded,Starter,Injuried,Man Of Match,"
      "Form");
  // 10 + 30 + 125 + 30 (a) + 12 (2b) + 20 (5c) - 1 + 3 x 22 - 5 + 25 = 312 -> level 10.
  EXPECT_EQ(lines[22 + 9], "P109,109,90,4,3,2,20,15,0,1,0,0,0,0,0,0,true,true,true,10");
  // A substitute without minutes has 45, and the win adds 25: 70 is level 7. Row indexes are 22
  // plus the slot.
  EXPECT_EQ(lines[22 + 11], "P111,111,0,0,0,0,0,0,0,0,0,0,0,0,0,0,false,false,false,7");
  EXPECT_EQ(lines[22 + 16], "");
  EXPECT_EQ(lines[22 + 18], "Away: Kestrel");
  std::remove(path.c_str());

  // The missing folder is not created; the call reports failure.
  EXPECT_FALSE(Rec()->WriteGameStatsTo("/nonexistent-folder/gamestats.csv"));
}

}  // namespace
