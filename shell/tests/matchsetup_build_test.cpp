// The match set-up from the shipped data set, and its write-back into the
// same database.
#include "shell/matchsetup_build.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "os/msgbox.h"
#include "shell/datafile.h"
#include "shell/db/dbcomputed.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbgetters.h"
#include "shell/db/languagedb.h"
#include "shell/tests/setup_fixture.h"

namespace {

// Fixture over the tests' world (<build>/testdata/data/cmn, made from
// tools/data/testdb), opened for each test, so that each starts from its
// committed contents.
class DataSet : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    Settings()->SetString("AVAILABLE_LANGS", "eng fre ger");
    Settings()->SetString("OPTIONS/DEFAULT_TEXT_LANGUAGE", "eng");
    const char* binary = std::getenv("KIVO_BINARY_DIR");
    const std::string root = std::string(binary ? binary : "..") + "/testdata/";
    DATAFILE_setFolders(root.c_str(), "", "");
    os::SetMessageBoxHeadless(true);
    DB_startup();
    ASSERT_NE(DB_getMainDatabase(), nullptr) << "data set under " << root;
  }

  void TearDown() override {
    // Closed before the file system ends; other tests of the program see the
    // engine without the game's fields.
    DB_shutdown();
    DbComputedField::SetHooks(nullptr, nullptr);
    SetupTest::TearDown();
  }

  static const REDUX::Database& Db() { return *DB_getMainDatabase(); }
  static int Stat(int playerId, const char* column) {
    DbQuery q = Db().Select("playerstats");
    q.Where(DbIntEquals("playerid", playerId));
    DbResultRef rows(q.Run());
    return rows->GetRow(0).GetInt(column);
  }
  static int PlayerInt(int playerId, const char* column) {
    DbQuery q = Db().Select("players");
    q.Where(DbIntEquals("playerid", playerId));
    DbResultRef rows(q.Run());
    return rows->GetRow(0).GetInt(column);
  }
  static MatchSetupTeam& Home() { return Rec()->teams[0]; }
  static MatchSetupTeam& Away() { return Rec()->teams[1]; }

  // The league of teams 1-4: stage group 0x01100100, two games per team;
  // game numbers of its six rounds.
  static constexpr int32_t kGroup = 0x01100100;
  static constexpr int32_t kRound1 = 157791232;
  static constexpr int32_t kRound4 = 157812742;  // 2 v 1, the second meeting
};

TEST_F(DataSet, FriendlyBetweenTwoTeams) {
  Settings()->SetInt("TIEMODE", 9);
  Rec()->Build(1, 2, 1, false, false);
  EXPECT_EQ(Rec()->state, 1);
  EXPECT_EQ(Rec()->friendly, 1);
  EXPECT_EQ(Settings()->GetInt("TIEMODE"), 3);
  EXPECT_EQ(Rec()->capacity, 41200);
  EXPECT_EQ(Rec()->smallStadium, 0);
  EXPECT_EQ(Rec()->adboardId, 18);
  EXPECT_EQ(Rec()->ballType, 2);
  EXPECT_EQ(Rec()->derby, 1);
  EXPECT_EQ(Rec()->gamesPerTeam, 1);
  EXPECT_EQ(Rec()->legNumber, 1);

  const MatchSetupTeam& home = Home();
  EXPECT_EQ(home.teamId, 1);
  EXPECT_STREQ(home.name.Text(), LANG_getTeamName15(1).Text());
  EXPECT_STREQ(home.shortName.Text(), LANG_getTeamName5(1).Text());
  EXPECT_GT(home.name.Length(), 0);
  EXPECT_EQ(home.leagueId, 1);
  EXPECT_EQ(home.formationId, 1);
  EXPECT_EQ(home.tacticValue[0], 53);
  EXPECT_EQ(home.tacticValue[1], 64);
  EXPECT_EQ(home.offsideTrap, 1);
  EXPECT_EQ(home.ownBanner, 1);
  EXPECT_EQ(home.wetKit, 1);
  EXPECT_EQ(home.genericKitId, 30);
  EXPECT_EQ(home.averageLevelHalf, DB_getTeamAverageOverall(1) / 2);
  EXPECT_EQ(home.GetCaptainIndex(), 4);
  EXPECT_TRUE(home.IsCaptain(1005));
  EXPECT_EQ(home.setPieceTakers[0], 1008);
  EXPECT_EQ(home.setPieceTakers[1], 1006);
  EXPECT_EQ(home.setPieceTakers[2], 1007);
  EXPECT_EQ(home.setPieceTakers[3], 1010);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(home.extraSetPiecePlayers[i], 1005 + i);
  EXPECT_EQ(home.snapshot[0], home.formationId);
  EXPECT_EQ(home.stats[MATCHSTAT_RESULT], MATCHRESULT_LOST);
  EXPECT_EQ(home.injuredCount, 1);    // 1003
  EXPECT_EQ(home.suspendedCount, 2);  // 1004, 1012

  // The injured 1003 and the suspended 1004 give way in the eleven to the
  // best available for their places (1013 from the bench and 1018 from
  // outside the squad, both in their natural position 5); 1012, suspended
  // too, leaves the bench; the last place takes the next squad row, 1003.
  const int32_t ids[MATCHSETUP_SLOTS] = {1001, 1002, 1013, 1018, 1005, 1006, 1007, 1008,
                                         1009, 1010, 1011, 1014, 1016, 1015, 1017, 1003};
  const int listed[11] = {0, 2, 5, 5, 8, 14, 16, 18, 20, 27, 29};
  for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
    const MatchSetupPlayer& p = home.players[i];
    EXPECT_EQ(p.playerId, ids[i]);
    EXPECT_EQ(p.position, i < 11 ? listed[i] : MATCHSETUP_BENCH) << i;
    EXPECT_EQ(p.currentPosition, MATCHSETUP_UNSET);
    EXPECT_EQ(p.savedPosition, p.position);
    EXPECT_EQ(p.attributes[3], 75);
    EXPECT_EQ(p.attributes[20], 75);
    for (int a = 0; a < MATCHSETUP_ATTRIBUTES; ++a) EXPECT_LE(p.attributes[a], 100);
    EXPECT_GT(p.name.Length(), 0) << i;
  }
  const MatchSetupPlayer& keeper = home.players[0];
  EXPECT_STREQ(keeper.surname.Text(), "Dalton");
  EXPECT_STREQ(keeper.dna.Text(), "C1098544DE3C907F5F683F1A");
  EXPECT_EQ(keeper.height, 182);
  EXPECT_EQ(keeper.weight, 62);
  EXPECT_EQ(keeper.specificFaceId, 17);
  EXPECT_EQ(keeper.hasSpecificFace, 1);
  EXPECT_EQ(keeper.morale, 79);
  EXPECT_EQ(keeper.fatigue, 8);
  EXPECT_EQ(keeper.attributes[MATCHATTR_FORM], 62);
  EXPECT_GT(keeper.age, 15);
  EXPECT_EQ(home.players[15].injured, 1);  // 1003
  // A suspended player's slot, built from his row.
  DbQuery q = Db().Select("teamplayerlinks");
  q.LeftJoin("players", "playerstats", "playerwrite", "dna")
      .Where(DbAnd(DbIntEquals("teamid", 1), DbIntEquals("playerid", 1004)));
  DbResultRef rows(q.Run());
  MatchSetupPlayer suspended;
  suspended.Build(3, rows->GetRow(0), false);
  EXPECT_EQ(suspended.suspended, 1);
  EXPECT_EQ(suspended.redCards, 1);
  EXPECT_EQ(suspended.savedRedCards, 1);

  EXPECT_EQ(Away().teamId, 2);
  EXPECT_EQ(Away().players[0].playerId, 2001);
  EXPECT_TRUE(Away().IsCaptain(2005));
}

TEST_F(DataSet, StadiumNotFoundAndSmallStadium) {
  Settings()->SetInt("SMALL_STADIUM_MAXCAPACITY", 30000);
  Rec()->Build(3, 4, 999, false, false);
  EXPECT_EQ(Rec()->capacity, 25897);
  EXPECT_EQ(Rec()->smallStadium, 1);
  EXPECT_EQ(Rec()->derby, 1);
  Rec()->Build(5, 2, 1, false, false);
  EXPECT_EQ(Rec()->capacity, 41200);
  EXPECT_EQ(Rec()->smallStadium, 0);
  EXPECT_EQ(Rec()->derby, 0);
}

TEST_F(DataSet, LeagueMeetingForTheSecondTime) {
  TournamentManager* t = TournamentManager::Current();
  t->SetStandIn(1, false, kRound4);
  t->currentRtsg = kGroup;
  Rec()->Build(2, 1, 2, false, false);
  EXPECT_EQ(Rec()->friendly, 0);
  EXPECT_EQ(Rec()->gamesPerTeam, 2);
  EXPECT_EQ(Rec()->legNumber, 2);
  EXPECT_STREQ(Rec()->competitionName.Text(), LANG_getLeagueName15(1).Text());
  EXPECT_EQ(Settings()->GetInt("TIEMODE"), 0);
  EXPECT_EQ(Home().firstMatchOfStage, 0);
  EXPECT_EQ(Away().firstMatchOfStage, 0);
  // Team 2: second of four teams level on points, 3 of its 6 games played.
  const int32_t* s = Home().standings;
  EXPECT_EQ(s[STANDING_TEAMS], 4);
  EXPECT_EQ(s[STANDING_POSITION], 1);
  EXPECT_EQ(s[STANDING_POINTS], 0);
  EXPECT_EQ(s[STANDING_BEST_IF_WON], 0);
  EXPECT_EQ(s[STANDING_WORST_IF_WON], 3);
  EXPECT_EQ(s[STANDING_WORST_IF_LOST], 3);
  EXPECT_EQ(s[STANDING_BEST_IF_LOST], 0);
}

TEST_F(DataSet, FirstLeagueGame) {
  TournamentManager::Current()->SetStandIn(2, false, kRound1);
  TournamentManager::Current()->currentRtsg = kGroup;
  Rec()->Build(1, 2, 1, false, false);
  EXPECT_EQ(Rec()->legNumber, 1);
  EXPECT_EQ(Home().firstMatchOfStage, 1);
  EXPECT_EQ(Away().firstMatchOfStage, 1);
  EXPECT_EQ(Rec()->friendly, 0);
}

TEST_F(DataSet, CupTieRules) {
  TournamentManager* t = TournamentManager::Current();
  t->SetStandIn(1, true, kRound1);
  t->currentRtsg = kGroup;
  t->currentGame.kind = 0;
  t->currentGame.stageType = 2;
  t->currentGame.round = 0;
  t->currentGame.decidingMode = 2;
  t->currentGame.carriedGoalsHome = 1;
  t->currentGame.carriedGoalsAway = 0;
  Rec()->Build(1, 2, 1, true, false);
  EXPECT_EQ(Rec()->final, 1);
  EXPECT_EQ(Rec()->international, 1);
  EXPECT_NE(career_standin::Get().flags & 0x40000, 0u);
  EXPECT_EQ(Settings()->GetInt("TIEMODE"), 4);
  EXPECT_EQ(Home().carriedGoals, 1);
  EXPECT_EQ(Away().carriedGoals, 0);

  t->currentGame.decidingMode = 0;
  t->currentGame.round = 1;
  Rec()->Build(1, 2, 1, true, false);
  EXPECT_EQ(Rec()->final, 0);
  EXPECT_EQ(Settings()->GetInt("TIEMODE"), 1);
  t->currentGame.decidingMode = 1;
  Rec()->Build(1, 2, 1, true, false);
  EXPECT_EQ(Settings()->GetInt("TIEMODE"), 0);

  // A league game: no carried goals unless both sides have them.
  t->currentGame.carriedGoalsAway = -1;
  Rec()->Build(1, 2, 1, false, false);
  EXPECT_EQ(Home().carriedGoals, 0);
  EXPECT_EQ(Away().carriedGoals, 0);
  EXPECT_EQ(Settings()->GetInt("TIEMODE"), 0);
}

TEST_F(DataSet, PreparedTwoLeggedTie) {
  Settings()->SetInt("TIEMODE", 7);
  Rec()->presetSetup = 1;
  Rec()->presetFriendly = 0;
  Rec()->presetDerby = 1;
  Rec()->presetLeg = 1;
  Rec()->presetGoalsHome = 2;
  Rec()->presetGoalsAway = 1;
  Rec()->Build(1, 5, 1, false, false);
  EXPECT_EQ(Rec()->friendly, 0);
  EXPECT_EQ(Rec()->derby, 1);
  EXPECT_EQ(Rec()->legNumber, 1);
  EXPECT_EQ(Rec()->gamesPerTeam, 2);
  EXPECT_EQ(Rec()->firstOfTwoLegs, 1);
  EXPECT_EQ(Home().carriedGoals, 2);
  EXPECT_EQ(Away().carriedGoals, 1);
  EXPECT_STREQ(Rec()->competitionName.Text(), "Friendly Cup");
  EXPECT_EQ(Settings()->GetInt("TIEMODE"), 7);
}

TEST_F(DataSet, NoDatabaseKeepsLooksAndSkipsTheCompetitionQueries) {
  TournamentManager::Current()->SetStandIn(1, false, kRound4);
  TournamentManager::Current()->currentRtsg = kGroup;
  Rec()->capacity = 1234;
  Home().name = "Kept";
  Home().players[0].name = "Kept too";
  Home().players[0].height = 1;
  Rec()->Build(2, 1, 2, false, true);
  EXPECT_EQ(Rec()->capacity, 1234);
  EXPECT_STREQ(Home().name.Text(), "Kept");
  EXPECT_STREQ(Home().players[0].name.Text(), "Kept too");
  EXPECT_EQ(Home().players[0].height, 1);
  EXPECT_EQ(Rec()->legNumber, 1);  // fixtures not read
  EXPECT_EQ(Home().standings[STANDING_TEAMS], 0);
  // Still filled: competition facts, condition, attributes, positions,
  // captain and tactics.
  EXPECT_EQ(Rec()->gamesPerTeam, 2);
  EXPECT_STREQ(Rec()->competitionName.Text(), LANG_getLeagueName15(1).Text());
  EXPECT_EQ(Home().players[0].playerId, 2001);
  EXPECT_EQ(Home().players[0].morale, Stat(2001, "morale"));
  EXPECT_EQ(Home().players[0].attributes[MATCHATTR_FORM], Stat(2001, "form"));
  EXPECT_EQ(Home().players[12].position, MATCHSETUP_BENCH);
  EXPECT_TRUE(Home().IsCaptain(2005));
  EXPECT_EQ(Home().formationId, 4);
}

TEST_F(DataSet, LineUpPlacesAndEmptiedSlots) {
  Rec()->Build(1, 2, 1, false, false);
  ASSERT_EQ(Home().players[15].playerId, 1003);
  Home().players[15].goals = 3;
  // Three substitutes leave the club: fifteen players for sixteen places.
  for (int32_t id : {1014, 1015, 1016})
    Db().Select("teamplayerlinks").Where(DbAnd(DbIntEquals("teamid", 1), DbIntEquals("playerid", id))).Delete();
  Rec()->Build(1, 2, 1, false, false);
  // A keeper listed outside the squad sits on the bench.
  EXPECT_EQ(Home().players[11].playerId, 1017);
  EXPECT_EQ(Home().players[11].position, MATCHSETUP_BENCH);
  // Listed outside the squad and picked for the eleven: his natural position.
  EXPECT_EQ(Home().players[3].playerId, 1018);
  EXPECT_EQ(Home().players[3].position, PlayerInt(1018, "preferredposition1"));
  // Slot 15 has nobody: the earlier match's player is gone from it.
  EXPECT_EQ(Home().players[15].playerId, 0);
  EXPECT_EQ(Home().players[15].goals, 0);
  EXPECT_EQ(Home().players[15].GetEffectivePosition(), MATCHSETUP_UNSET);

  // The emptied slot receives no statistics row.
  const int before = Db().Select("playerstats").Where(DbIntEquals("playerid", 0)).Count();
  Rec()->WriteBackAccomplishments();
  Rec()->WriteBackPlayerStats();
  EXPECT_EQ(Db().Select("playerstats").Where(DbIntEquals("playerid", 0)).Count(), before);
}

TEST_F(DataSet, CaptainFromTheSheetWhenHeIsNotPlaying) {
  // The captain (1005) and the penalty taker (1010) have left the club.
  for (int32_t id : {1005, 1010})
    Db().Select("teamplayerlinks").Where(DbAnd(DbIntEquals("teamid", 1), DbIntEquals("playerid", id))).Delete();
  Rec()->Build(1, 2, 1, false, false);
  int expected = 0;
  for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
    const MatchSetupPlayer& p = Home().players[i];
    if (p.GetEffectivePosition() != MATCHSETUP_BENCH && p.preferredPosition != 0) expected = i;
  }
  EXPECT_NE(expected, 0);
  EXPECT_EQ(Home().GetCaptainIndex(), expected);
  // His set-piece duties pass to a player on the pitch.
  for (int e = 0; e < 10; ++e) EXPECT_GT(Home().FindPlayerIndex(Home().GetSetPieceTaker(e)), -1) << e;
  EXPECT_EQ(Home().GetSetPieceTaker(3), Home().players[expected].playerId);
}

TEST_F(DataSet, WriteBackChangesTheStatisticsRows) {
  Rec()->Build(1, 2, 1, false, false);
  Rec()->SetHalfLength(360);
  Home().stats[MATCHSTAT_RESULT] = MATCHRESULT_WON;
  Away().stats[MATCHSTAT_RESULT] = MATCHRESULT_LOST;
  for (int i = 0; i < 11; ++i) Home().players[i].minutesPlayed = 90;
  Home().players[0].AddYellowCard();  // 1001 had 4
  Home().players[9].goals = 2;
  const int appearances = Stat(1010, "appearances");
  const int goals = Stat(1010, "goals");
  Settings()->SetInt("CAREER/MORALE_ADD_WON_GAME", 4);
  Rec()->WriteBackAccomplishments();
  Rec()->WriteBackPlayerStats();
  EXPECT_EQ(Stat(1001, "yellowcards"), 0);
  EXPECT_EQ(Stat(1001, "redcards"), 1);
  EXPECT_EQ(Stat(1004, "redcards"), 0);  // suspended at set-up: ban served
  EXPECT_EQ(Stat(1010, "appearances"), appearances + 1);
  EXPECT_EQ(Stat(1010, "goals"), goals + 2);
  EXPECT_EQ(Stat(1002, "morale"), std::min(99, 41 + 4));

  // The changes live in the overlays: they survive a match and are gone
  // after a reset.
  DB_closeForMatch();
  DB_openAll();
  EXPECT_EQ(Stat(1001, "redcards"), 1);
  DB_resetTables();
  EXPECT_EQ(Stat(1001, "redcards"), 0);
  EXPECT_EQ(Stat(1001, "yellowcards"), 4);
}

// ---------------------------------------------------------------------------

TEST(MatchSetupBuild, AttributesClampInsteadOfWrapping) {
  const struct {
    int32_t in, out;
  } cases[] = {{-300, 0},  {-1, 0},    {0, 0},     {55, 55},  {100, 100},
               {101, 100}, {255, 100}, {256, 100}, {300, 100}};
  for (const auto& c : cases) EXPECT_EQ(MATCHSETUP_clampAttribute(c.in), c.out) << c.in;
  int fixed = 0;
  for (int i = 0; i < MATCHSETUP_ATTRIBUTES; ++i) fixed += MATCHSETUP_attributeField(i) == nullptr;
  EXPECT_EQ(fixed, 10);
  EXPECT_STREQ(MATCHSETUP_attributeField(0), "_*overall");
  EXPECT_STREQ(MATCHSETUP_attributeField(21), "_form");
  EXPECT_STREQ(MATCHSETUP_attributeField(32), "_VAT*handling");
}

struct ProjectionCase {
  const char* name;
  std::vector<int32_t> points;  // teams 1.. in table order
  int team;
  int gamesLeft;
  int pointsNow;
  int worst;
  int best;
};

class Projection : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(Projection, PositionsAfterTheLastRound) {
  const ProjectionCase& c = GetParam();
  std::vector<int32_t> ids;
  for (size_t i = 0; i < c.points.size(); ++i) ids.push_back(static_cast<int32_t>(i + 1));
  int32_t worst = -1, best = -1;
  MATCHSETUP_projectStandings(ids.data(), c.points.data(), static_cast<int>(ids.size()), c.team, c.gamesLeft,
                              c.pointsNow, &worst, &best);
  EXPECT_EQ(worst, c.worst);
  EXPECT_EQ(best, c.best);
}

INSTANTIATE_TEST_SUITE_P(Cases, Projection,
                         ::testing::Values(
                             // The last team with one game left: a win takes it past the team
                             // above and level with the second (who keeps his place); a loss
                             // leaves it last. Read before the last round's sort, both would be 3.
                             ProjectionCase{"last_game_won", {9, 6, 4, 3}, 4, 1, 3, 3, 2},
                             ProjectionCase{"last_game_lost", {9, 6, 4, 3}, 4, 1, 0, 3, 3},
                             // Two leaders level on points: the first keeps the top with a win
                             // whatever the other does, and drops to second with a draw.
                             ProjectionCase{"leader_draws", {9, 9, 4, 3}, 1, 1, 1, 1, 0},
                             ProjectionCase{"leader_wins", {9, 9, 4, 3}, 1, 1, 3, 0, 0},
                             // Two games left: a team 6 behind can draw level with the leader.
                             ProjectionCase{"two_left", {6, 3, 0, 0}, 3, 2, 3, 3, 1},
                             ProjectionCase{"no_game_left", {6, 3, 0, 0}, 2, 0, 3, 0, 0},
                             ProjectionCase{"not_in_group", {6, 3}, 9, 2, 3, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MatchSetupBuild, ProjectionReadsAtMost32Teams) {
  std::vector<int32_t> ids(40), points(40, 0);
  for (int i = 0; i < 40; ++i) ids[i] = i + 1;
  int32_t worst = -1, best = -1;
  MATCHSETUP_projectStandings(ids.data(), points.data(), 40, 35, 3, 3, &worst, &best);
  EXPECT_EQ(worst, 0);
  EXPECT_EQ(best, 0);
  MATCHSETUP_projectStandings(ids.data(), points.data(), 40, 32, 3, 0, &worst, &best);
  EXPECT_EQ(worst, 31);
  EXPECT_EQ(best, 0);
}

}  // namespace

namespace {

using dbbuild::Table;

// A database whose values lie at the edges of their columns: positions and
// ids that name nothing, full cards, a group of 40 teams.
std::vector<Table> HostileTables() {
  Table teams{"teams",
              {IntCol("teamid"), PackedCol("assetid", 0, 300000), PackedCol("formationid", 0, 65535),
               PackedCol("withoutball", 0, 255), PackedCol("attack", 0, 255), PackedCol("balltype", 0, 255)},
              {{I(7), I(300000), I(65535), I(255), I(255), I(255)}}};
  Table special{"specialteamplayers",
                {IntCol("teamid"), PackedCol("captain", 0, 300000), PackedCol("penaltytakerid", 0, 300000)},
                {{I(7), I(299999), I(12345)}}};
  Table links{
      "teamplayerlinks",
      {IntCol("teamid"), IntCol("playerid"), PackedCol("jerseynumber", 0, 255), PackedCol("position", 0, 63)},
      {}};
  Table players{"players",
                {IntCol("playerid"), PackedCol("preferredposition1", 0, 63), PackedCol("tackling", 0, 255)},
                {}};
  Table stats{"playerstats",
              {IntCol("playerid"), PackedCol("redcards", 0, 15), PackedCol("injurydaysout", 0, 1023),
               PackedCol("morale", 0, 255), PackedCol("fatigue", 0, 255), PackedCol("form", 0, 255)},
              {}};
  for (int i = 0; i < 20; ++i) {
    links.rows.push_back({I(7), I(70 + i), I(255), I(63)});
    players.rows.push_back({I(70 + i), I(63), I(255)});
    stats.rows.push_back({I(70 + i), I(15), I(1023), I(255), I(255), I(255)});
  }
  Table lookup{"team_lookup", {IntCol("rtsgt"), IntCol("team_id"), PackedCol("num_wins", 0, 255)}, {}};
  for (int t = 0; t < 40; ++t) lookup.rows.push_back({I(0x01100100), I(t == 39 ? 7 : 100 + t), I(t % 5)});
  Table rtsg{"rtsg",
             {IntCol("rtsg"), PackedCol("num_games_per_team", 0, 15), PackedCol("asset_id", 0, 300000)},
             {{I(0x01100100), I(15), I(300000)}}};
  Table fixtures{"fixtures",
                 {IntCol("rtsg"), IntCol("game_number"), PackedCol("home_id", 0, 300000),
                  PackedCol("away_id", 0, 300000)},
                 {{I(0x01100100), I(5), I(7), I(7)}}};
  return {teams, special, links, players, stats, lookup, rtsg, fixtures};
}

TEST_F(DataSet, ValuesAtTheEdgesOfTheirColumns) {
  QueryDb hostile(HostileTables());
  DbTableRef stats = hostile.Overlay("playerstats");
  MATCHSETUP_overrideDatabase(&hostile.db());
  TournamentManager::Current()->SetStandIn(1, false, 100);
  TournamentManager::Current()->currentRtsg = 0x01100100;
  Rec()->Build(7, 7, 65535, true, false);
  const MatchSetupTeam& team = Home();
  EXPECT_EQ(Rec()->capacity, 25897);
  EXPECT_EQ(Rec()->gamesPerTeam, 15);
  EXPECT_EQ(team.standings[STANDING_TEAMS], 40);
  EXPECT_EQ(team.standings[STANDING_POSITION], 0);  // a group of 40 sorts its first 32 only
  for (const MatchSetupPlayer& p : team.players) {
    EXPECT_GE(p.playerId, 70);
    EXPECT_EQ(p.suspended, 1);
    EXPECT_EQ(p.injured, 1);
    for (uint8_t a : p.attributes) EXPECT_LE(a, 100);
  }
  // Listed at 63: starters play in their preferred position (63 too).
  EXPECT_EQ(team.players[0].position, 63);
  EXPECT_EQ(team.players[11].position, MATCHSETUP_BENCH);
  EXPECT_EQ(team.GetCaptainIndex(), 10);  // the named captain plays for nobody
  EXPECT_EQ(team.shortOfPlayers, 1);
  // Ratings, morale and the write-back stay inside their tables.
  Rec()->SetHalfLength(100000);
  Home().stats[MATCHSTAT_RESULT] = MATCHRESULT_WON;
  Home().players[1].yellowCards = 40;
  Home().players[1].redCards = 9;
  Home().players[1].goals = 99;
  Home().players[1].injurySeverity = 9;
  Home().players[1].minutesPlayed = 500;
  EXPECT_GE(Home().players[1].GetMatchRating(), 1);
  Rec()->WriteBackAccomplishments();
  Rec()->WriteBackPlayerStats();
  for (const MatchSetupPlayer& p : team.players) {
    EXPECT_GE(p.morale, 0);
    EXPECT_LE(p.morale, 99);
  }
  DbQuery row = hostile.db().Select("playerstats");
  row.Where(DbIntEquals("playerid", Home().players[1].playerId));
  DbResultRef rows(row.Run());
  EXPECT_EQ(rows->GetRow(0).GetInt("redcards"), 0);  // banned at set-up: the ban is served
  MATCHSETUP_overrideDatabase(nullptr);
}

}  // namespace
