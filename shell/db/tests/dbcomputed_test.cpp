// Computed fields, result sorting, day numbers, level scales and the
// single-row look-ups.
#include "shell/db/dbcomputed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "career/career_services.h"
#include "platform/settings.h"
#include "shell/db/dbdate.h"
#include "shell/db/dbgetters.h"
#include "shell/db/tests/dbdataset.h"
#include "shell/db/tests/dbquerytestutil.h"

namespace {

// Builds the five small tables behind the ComputedFields tests. Players 1 to 3 have "playerstats"
// rows and 4 to 6 have none, which is how the tests reach the defaults for missing stats.
std::vector<dbbuild::Table> Squad() {
  dbbuild::Table players{
      "players",
      {IntCol("playerid"), PackedCol("preferredposition1", 0, 31), PackedCol("tackling", 0, 99),
       PackedCol("marking", 0, 99), PackedCol("heading", 0, 99), PackedCol("ballcontrol", 0, 99),
       PackedCol("passing", 0, 99), PackedCol("strength", 0, 99), PackedCol("handling", 0, 99),
       PackedCol("reflexes", 0, 99), PackedCol("gkpositioning", 0, 99), PackedCol("current", 0, 99)},
      {}};
  // Values go in by position and must follow the column order above. The five attributes from
  // marking to strength are fixed at 50, so a rating can be worked out by hand from the few that
  // vary.
  auto player = [&](int id, int pos, int tackling, int handling, int reflexes, int gk, int current) {
    players.rows.push_back({I(id), I(pos), I(tackling), I(50), I(50), I(50), I(50), I(50), I(handling),
                            I(reflexes), I(gk), I(current)});
  };
  player(1, 0, 20, 80, 90, 70, 0);
  player(2, 5, 95, 10, 10, 10, 66);
  player(3, 5, 3, 10, 10, 10, 0);
  player(4, 27, 40, 10, 10, 10, 0);
  player(5, 27, 40, 10, 10, 10, 0);
  player(6, 27, 40, 10, 10, 10, 0);
  dbbuild::Table write{
      "playerwrite",
      {IntCol("playerid"), TextCol("firstname"), TextCol("surname"), PackedCol("birthdate", 0, 262143)},
      {}};
  int born = DbDate(1984, 9, 2).Day();
  // Everyone is born on the same day, so a single date decides all ages. The first names include
  // an initial that takes two bytes in UTF-8 and a plain "0".
  write.rows = {{I(1), S("Aldo"), S("Brandt"), I(born)},    {I(2), S("Bram"), S("Okafor"), I(born)},
                {I(3), S("Cato"), S("Lindqvist"), I(born)}, {I(4), S("Élio"), S("Varric"), I(born)},
                {I(5), S(""), S("Tormann"), I(born)},       {I(6), S("0"), S("Selby"), I(born)}};
  dbbuild::Table stats{"playerstats",
                       {IntCol("playerid"), PackedCol("morale", 0, 255), PackedCol("fatigue", 0, 255),
                        PackedCol("form", 0, 127), PackedCol("redcards", 0, 15),
                        PackedCol("redcardsinternational", 0, 15), PackedCol("injurydaysout", 0, 1023)},
                       {}};
  stats.rows = {{I(1), I(60), I(20), I(70), I(0), I(0), I(0)},
                {I(2), I(95), I(10), I(80), I(1), I(0), I(12)},
                {I(3), I(30), I(60), I(50), I(0), I(2), I(0)}};
  dbbuild::Table standings{"standings",
                           {IntCol("team_id"), PackedCol("num_wins", 0, 255), PackedCol("num_draws", 0, 255),
                            PackedCol("num_losses", 0, 255), PackedCol("num_goals_for", 0, 1023),
                            PackedCol("num_goals_against", 0, 1023)},
                           {}};
  // Points are three per win and one per draw. Team 12 leads on points with the worst goal
  // difference, and teams 11 and 15 are identical, so the order of the two sort keys and the
  // handling of ties both show.
  standings.rows = {{I(10), I(2), I(0), I(1), I(1), I(5)},   // 6 points, -4
                    {I(11), I(2), I(0), I(1), I(2), I(3)},   // 6 points, -1
                    {I(12), I(2), I(1), I(0), I(0), I(5)},   // 7 points, -5
                    {I(13), I(2), I(0), I(1), I(3), I(3)},   // 6 points, 0
                    {I(14), I(2), I(0), I(1), I(20), I(0)},  // 6 points, +20
                    {I(15), I(2), I(0), I(1), I(2), I(3)}};  // as 11
  dbbuild::Table misc{"misc", {IntCol("id"), IntCol("value"), FloatCol("ratio")}, {{I(1), I(-7), F(0.5f)}}};
  return {players, write, stats, standings, misc};
}

class ComputedFields : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore* s = SettingsStore::Instance();
    // Some expectations count on keys that are not set, such as CAREER/MORALE_ATTRIB_5, so the
    // store is restarted before each test.
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    DBCOMPUTED_install();
    TournamentManager::Current()->SetStandIn(0, false, 0);
  }
  void TearDown() override {
    // The hooks and singletons outlive the fixture, so they are put back here and do not carry
    // over into later tests of the same program.
    DbComputedField::SetHooks(nullptr, nullptr);
    TournamentManager::Current()->SetStandIn(0, false, 0);
    SettingsStore::Instance()->Shutdown();
  }

  // Reads a field of one player (players left-joined with playerwrite and
  // playerstats).
  int32_t Int(int player, const char* field) {
    DbQuery q = db_.db().Select("players");
    // The left join keeps players 4 to 6 in the result although they have no "playerstats" row; an
    // inner join would lose them.
    q.LeftJoin("playerwrite", "playerstats").Where(DbIntEquals("playerid", player));
    DbResultRef rows(q.Run());
    EXPECT_EQ(rows->GetRowCount(), 1);
    return rows->GetRow(0).GetInt(field);
  }
  std::string Text(int player, const char* field) {
    DbQuery q = db_.db().Select("players");
    q.LeftJoin("playerwrite", "playerstats").Where(DbIntEquals("playerid", player));
    DbResultRef rows(q.Run());
    // The text is copied into a std::string here, before the result it was read from goes out of
    // scope.
    return rows->GetRow(0).GetString(field).Text();
  }

  QueryDb db_{Squad()};
};

}  // namespace

TEST_F(ComputedFields, RatingsAndAttributes) {
  EXPECT_EQ(Int(1, "_overall"), 81);  // 0.3 x 80 + 0.4 x 90 + 0.3 x 70
  EXPECT_EQ(Int(1, "_*overall"), 81);
  EXPECT_EQ(Int(3, "_VATtackling"), 10);  // 3, raised to the floor
  EXPECT_EQ(Int(2, "_VATtackling"), 95);
  EXPECT_EQ(Text(3, "_VATtackling"), "10");
  EXPECT_EQ(Int(1, "_defense"),
            41);  // no defender: position 5, 0.3 x 20 + 0.3 x 50 + 0.2 x 50 + 0.1 x 50 + 0.1 x 50
  EXPECT_EQ(Text(1, "_overall"), "81");

  // In a career: "current" / 33 on every attribute, and for the starred
  // forms the morale and fatigue modifiers the settings switch on.
  TournamentManager::Current()->SetStandIn(2, false, DbDate(2004, 9, 1).Day() << 10);
  SettingsStore::Instance()->SetInt("CAREER/MORALE_AFFECTS_TACKLING", 1);
  // "current" is 66 for this player, so 66 / 33 adds 2 to both forms of the field. Only the
  // starred form adds the further 2 for morale.
  EXPECT_EQ(Int(2, "_VAT*tackling"), 99);  // 95 + 2 + 2 (CAREER/MORALE_ATTRIB_5 missing: 2)
  EXPECT_EQ(Int(2, "_VATtackling"), 97);
  SettingsStore::Instance()->SetInt("CAREER/MORALE_ATTRIB_2", -4);
  SettingsStore::Instance()->SetInt("CAREER/FATIGUE_AFFECTS_TACKLING", 1);
  // Morale 30 falls in band 2, the key set above. The sum is -1, which the floor raises to 10.
  EXPECT_EQ(Int(3, "_VAT*tackling"), 10);  // 3 - 4 (morale 30) + 0 (fatigue 60): floor
  SettingsStore::Instance()->SetInt("CAREER/FATIGUE_ATTRIB_3", 50);
  // Fatigue 60 reads band 3, which counted as 0 until this key was set; the sum now clears the
  // floor.
  EXPECT_EQ(Int(3, "_VAT*tackling"), 49);  // 3 - 4 + 50
  // Settings pile up through the test, so both the morale and the fatigue switch are still on.
  // "current" is 0 here and adds nothing, which leaves 39.
  EXPECT_EQ(Int(5, "_VAT*tackling"),
            40 + 1 - 2);  // missing stats: morale 75 (band 4: 1), fatigue 5 (band 1: -2)
}

TEST_F(ComputedFields, ConditionAndCardsWithTheirDefaults) {
  // Player 5 has no stats row, so these five values are the defaults and not stored data.
  EXPECT_EQ(Int(5, "_fatigue"), 5);
  EXPECT_EQ(Int(5, "_morale"), 75);
  EXPECT_EQ(Int(5, "_form"), 75);
  EXPECT_EQ(Int(5, "_red"), 0);
  EXPECT_EQ(Int(5, "_injury"), 0);
  EXPECT_EQ(Int(2, "_fatigue"), 10);
  EXPECT_EQ(Int(2, "_injury"), 12);
  EXPECT_EQ(Int(2, "_red"), 1);
  EXPECT_EQ(Int(3, "_red"), 0);
  // With true as the second argument the cards come from "redcardsinternational". Players 2 and 3
  // have cards in opposite columns, so both results change.
  TournamentManager::Current()->SetStandIn(1, true, 0);
  EXPECT_EQ(Int(2, "_red"), 0);
  EXPECT_EQ(Int(3, "_red"), 2);
  EXPECT_EQ(Int(2, "_contractstatus"), 0);
  // An unknown computed field reads as 0 or as empty text and is not an error.
  EXPECT_EQ(Int(2, "_nosuchfield"), 0);
  EXPECT_EQ(Text(2, "_nosuchfield"), "");
}

TEST_F(ComputedFields, AgesAndNames) {
  EXPECT_EQ(Int(4, "_age"), 19);  // born 2 September 1984, on 1 September 2004
  EXPECT_EQ(Text(4, "_age"), "19");
  TournamentManager::Current()->SetStandIn(2, false, DbDate(2004, 9, 2).Day() << 10);
  EXPECT_EQ(Int(4, "_age"), 20);
  // The initial has to be a whole character: cutting after the first byte of "É" would leave
  // broken UTF-8.
  EXPECT_EQ(Text(4, "_name"), "É. Varric");
  EXPECT_EQ(Text(4, "_fullname"), "Élio Varric");
  EXPECT_EQ(Text(1, "_name"), "A. Brandt");
  EXPECT_EQ(Text(5, "_name"), "Tormann");
  EXPECT_EQ(Text(5, "_fullname"), "Tormann");
  // A first name of "0" is dropped from the full name, yet the short form still uses it as an
  // initial.
  EXPECT_EQ(Text(6, "_fullname"), "Selby");
  EXPECT_EQ(Text(6, "_name"), "0. Selby");
}

TEST_F(ComputedFields, ColumnsAsText) {
  DbResultRef rows(db_.db().Select("misc").Run());
  EXPECT_EQ(std::string(rows->GetRow(0).GetString("value").Text()), "-7");
  EXPECT_EQ(std::string(rows->GetRow(0).GetString("ratio").Text()), "0.5");
  EXPECT_EQ(std::string(rows->GetRow(0).GetString("nosuchcolumn").Text()), "");
  EXPECT_EQ(std::string(rows->GetRow(5).GetString("value").Text()), "");  // past the end
}

TEST_F(ComputedFields, RankingOrdersPointsThenGoalDifference) {
  DbResultRef rows(db_.db().Select("standings").Run());
  // Sorts the result in place, so the row numbers used below refer to the new order.
  rows->SortByField("_ranking");
  std::vector<int32_t> order;
  for (int i = 0; i < rows->GetRowCount(); ++i) order.push_back(rows->GetRow(i).GetInt("team_id"));
  // 7 points first whatever the goals; level on points: +20, 0, then the
  // smaller deficits; equal rows keep their order.
  EXPECT_EQ(order, (std::vector<int32_t>{12, 14, 13, 11, 15, 10}));
  EXPECT_EQ(rows->GetRow(0).GetInt("_num_points"), 7);
  EXPECT_EQ(rows->GetRow(0).GetInt("_totalgamesplayed"), 3);
  EXPECT_EQ(rows->GetRow(1).GetInt("_aggregate_ranking"), (20 << 2) | 2);

  // A plain column sorts from high to low as well: 20 goals come first and 0 last.
  rows->SortByField("num_goals_for");
  EXPECT_EQ(rows->GetRow(0).GetInt("team_id"), 14);
  EXPECT_EQ(rows->GetRow(5).GetInt("team_id"), 12);
}

TEST(DbDate, RoundTripsFrom1582To2100) {
  // Day 1 is the first day of the Gregorian calendar.
  EXPECT_EQ(DbDate(1582, 10, 15).Day(), 1);
  // 2451545 is the Julian day number of 1 January 2000 and 2299160 that of the day before day 1,
  // so the result is 152385.
  EXPECT_EQ(DbDate(2000, 1, 1).Day(), 2451545 - 2299160);
  // Twenty years with five leap days make 7305 days, and the later date is one day short of the
  // full twenty years.
  EXPECT_EQ(DbDate(2004, 9, 1) - DbDate(1984, 9, 2), 7304);
  const int32_t last = DbDate(2100, 12, 31).Day();
  // Starts on the day before day 1, so the first pass of the loop meets the same successor test as
  // the others.
  int32_t py = 1582, pm = 10, pd = 14;
  for (int32_t day = 1; day <= last; ++day) {
    int32_t y, m, d;
    DbDate(day).GetYMD(&y, &m, &d);
    ASSERT_EQ(DbDate(y, m, d).Day(), day);
    // Each day follows the one before in the calendar.
    bool next = (y == py && m == pm && d == pd + 1) || (y == py && m == pm + 1 && d == 1 && pd >= 28) ||
                (y == py + 1 && m == 1 && d == 1 && pm == 12 && pd == 31);
    ASSERT_TRUE(next) << y << "-" << m << "-" << d;
    py = y, pm = m, pd = d;
  }
  EXPECT_EQ(py, 2100);
  int32_t y, m, d;
  // The loop accepts a new month after any day from the 28th on, so it cannot tell whether
  // February has a 29th. These two checks settle it: 2000 is a leap year and 2100 is not. Month
  // and day are packed as m * 100 + d, so 229 is 29 February.
  DbDate(DbDate(2000, 2, 28).Day() + 1).GetYMD(&y, &m, &d);
  EXPECT_EQ(m * 100 + d, 229);
  DbDate(DbDate(2100, 2, 28).Day() + 1).GetYMD(&y, &m, &d);
  EXPECT_EQ(m * 100 + d, 301);
}

TEST(DbLevels, OverallToLevelAndStars) {
  // The cases sit on both sides of the steps. Levels rise every five points from 50 and stop at 10
  // from 90 on; stars run one behind from 50 up and reach 10 only at 95.
  struct Case {
    int overall, level, stars;
  } cases[] = {{0, 1, 1},  {49, 1, 1}, {50, 2, 1},  {54, 2, 1},  {55, 3, 2},   {59, 3, 2},   {60, 4, 3},
               {85, 9, 8}, {89, 9, 8}, {90, 10, 9}, {94, 10, 9}, {95, 10, 10}, {120, 10, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(DB_overallToLevel(c.overall), c.level) << c.overall;
    EXPECT_EQ(DB_overallToStars(c.overall), c.stars) << c.overall;
  }
}

// ------------------------------------------------ over the shipped data set

using DbGetters = DataSetTest;

// Ids 555 and 999999 stand for rows that do not exist, where the look-ups give 0 or false.
TEST_F(DbGetters, SingleRowLookups) {
  EXPECT_EQ(DB_getTeamStadium(3), 3);
  EXPECT_EQ(DB_getHomeStadium(101), 9);
  EXPECT_EQ(DB_getHomeStadium(555), 0);
  EXPECT_EQ(DB_getTeamOpponent(3), 4);
  EXPECT_TRUE(DB_isTeamLeagueLevel5(101));
  EXPECT_FALSE(DB_isTeamLeagueLevel5(1));
  EXPECT_FALSE(DB_isTeamLeagueLevel5(555));
  EXPECT_EQ(std::string(DB_getLeagueName15(2).Text()), "Norvania Div 1");
  int stars = DB_getPlayerStars(1001);
  // Only the range is checked, so the test does not depend on the exact ratings in the data set.
  EXPECT_GE(stars, 1);
  EXPECT_LE(stars, 10);
  EXPECT_EQ(DB_getPlayerStars(999999), 0);
  int level = DB_getTeamAverageOverall(1);
  EXPECT_GE(level, 1);
  EXPECT_LE(level, 10);
  EXPECT_EQ(DB_getTeamAverageOverall(555), 0);
  EXPECT_EQ(DB_getCurrentDate(), DbDate(2004, 9, 1));

  DbQuery q = Main().Select("playerwrite");
  q.Where(DbIntEquals("playerid", 1001));
  DbResultRef rows(q.Run());
  // Age and name are computed from "playerwrite" alone here, without a join to "players".
  EXPECT_EQ(rows->GetRow(0).GetInt("_age"), 19);
  std::string name = DB_getPlayerName(1001).Text();
  EXPECT_EQ(name, rows->GetRow(0).GetString("_name").Text());
  EXPECT_NE(name.find(". "), std::string::npos);

  DbQuery teams = Main().Select("teams");
  teams.Join("specialteamplayers").Where(DbIntEquals("teamid", 5));
  DbResultRef team(teams.Run());
  EXPECT_EQ(std::string(team->GetRow(0).GetString("_teamname15").Text()), "Osthaven City");
  EXPECT_EQ(std::string(team->GetRow(0).GetString("_teamname5").Text()), "OST");
  EXPECT_EQ(std::string(team->GetRow(0).GetString("_stadiumname").Text()), "Osthaven Quay");

  // The group table sorts by the ranking key; prestige follows the team.
  DbQuery group = Main().Select("team_lookup");
  group.Where(DbIntEquals("rtsgt", 0x01100100));
  DbResultRef table(group.Run());
  // An ASSERT, because the lines below read row 0 and would mean nothing without it.
  ASSERT_EQ(table->GetRowCount(), 4);
  table->SortByField("_ranking");
  EXPECT_EQ(table->GetRow(0).GetInt("_prestige_from_team_id"),
            DB_getTeamAverageOverall(table->GetRow(0).GetInt("team_id")));
}

// The ids are ones that give real answers in the test above, so the zeros and the empty name come
// from the closed database and not from missing rows.
TEST_F(DbGetters, LookupsDuringAMatchGiveNothing) {
  DB_closeForMatch();
  EXPECT_EQ(DB_getTeamStadium(3), 0);
  EXPECT_EQ(DB_getHomeStadium(101), 0);
  EXPECT_EQ(DB_getTeamOpponent(3), 0);
  EXPECT_FALSE(DB_isTeamLeagueLevel5(101));
  EXPECT_EQ(std::string(DB_getPlayerName(1001).Text()), "");
  EXPECT_EQ(DB_getPlayerStars(1001), 0);
  EXPECT_EQ(DB_getTeamAverageOverall(1), 0);
}
