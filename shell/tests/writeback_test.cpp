// The post-match write-back: the morale rules, the card limits, the form
// formula, and the changed "playerstats" rows of a database made here.
#include "shell/writeback.h"

#include <string>
#include <vector>

#include "frontend/standin_gui.h"
#include "platform/print.h"
#include "shell/tests/setup_fixture.h"

namespace {

// ---------------------------------------------------------------------------
// The rules on their own

struct BandCase {
  // A fatigue value or a streak, depending on the suite that uses the case.
  int value;
  // An empty string stands for "no key", since the streak function may return null.
  const char* key;
};

class FatigueBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(FatigueBand, PicksTheKey) {
  EXPECT_STREQ(WRITEBACK_fatigueBandKey(GetParam().value), GetParam().key) << GetParam().value;
}

// A band includes its upper bound and not its lower one: 5 is still 0_5 and 6 is the first value
// of 5_10. Values below 0 fall in the first band and values above 100 in the last, so each number
// has a key.
INSTANTIATE_TEST_SUITE_P(
    Bands, FatigueBand,
    ::testing::Values(
        BandCase{-4, "CAREER/MORALE_ADD_FATIGUE_0_5"}, BandCase{0, "CAREER/MORALE_ADD_FATIGUE_0_5"},
        BandCase{5, "CAREER/MORALE_ADD_FATIGUE_0_5"}, BandCase{6, "CAREER/MORALE_ADD_FATIGUE_5_10"},
        BandCase{10, "CAREER/MORALE_ADD_FATIGUE_5_10"}, BandCase{11, "CAREER/MORALE_ADD_FATIGUE_10_20"},
        BandCase{20, "CAREER/MORALE_ADD_FATIGUE_10_20"}, BandCase{21, "CAREER/MORALE_ADD_FATIGUE_20_30"},
        BandCase{50, "CAREER/MORALE_ADD_FATIGUE_40_50"}, BandCase{51, "CAREER/MORALE_ADD_FATIGUE_50_60"},
        BandCase{89, "CAREER/MORALE_ADD_FATIGUE_80_90"}, BandCase{90, "CAREER/MORALE_ADD_FATIGUE_80_90"},
        BandCase{91, "CAREER/MORALE_ADD_FATIGUE_90_100"}, BandCase{250, "CAREER/MORALE_ADD_FATIGUE_90_100"}));

class StreakBand : public ::testing::TestWithParam<BandCase> {};

TEST_P(StreakBand, PicksTheKey) {
  const char* key = WRITEBACK_streakKey(GetParam().value);
  EXPECT_STREQ(key ? key : "", GetParam().key) << GetParam().value;
}

// Wins count up and losses count down. A streak needs at least three games: 2 and -2 give no key
// although the first band is named 2_5. The last band starts at 20, because 19 still belongs to
// 10_19.
INSTANTIATE_TEST_SUITE_P(Bands, StreakBand,
                         ::testing::Values(BandCase{-2, ""}, BandCase{0, ""}, BandCase{2, ""},
                                           BandCase{3, "CAREER/MORALE_ADD_WIN_STREAK_2_5"},
                                           BandCase{5, "CAREER/MORALE_ADD_WIN_STREAK_2_5"},
                                           BandCase{6, "CAREER/MORALE_ADD_WIN_STREAK_5_10"},
                                           BandCase{10, "CAREER/MORALE_ADD_WIN_STREAK_5_10"},
                                           BandCase{11, "CAREER/MORALE_ADD_WIN_STREAK_10_19"},
                                           BandCase{19, "CAREER/MORALE_ADD_WIN_STREAK_10_19"},
                                           BandCase{20, "CAREER/MORALE_ADD_WIN_STREAK_19_MORE"},
                                           BandCase{-3, "CAREER/MORALE_ADD_LOSE_STREAK_2_5"},
                                           BandCase{-5, "CAREER/MORALE_ADD_LOSE_STREAK_2_5"},
                                           BandCase{-6, "CAREER/MORALE_ADD_LOSE_STREAK_5_10"},
                                           BandCase{-10, "CAREER/MORALE_ADD_LOSE_STREAK_5_10"},
                                           BandCase{-11, "CAREER/MORALE_ADD_LOSE_STREAK_10_19"},
                                           BandCase{-19, "CAREER/MORALE_ADD_LOSE_STREAK_10_19"},
                                           BandCase{-20, "CAREER/MORALE_ADD_LOSE_STREAK_19_MORE"}));

struct CardCase {
  // The yellow cards he brought into the match, the cards he got in it, and the number of yellows
  // that bans.
  int earlier, yellows, reds, limit;
  // The yellow count to store, and 1 if he misses the next match.
  int newYellow, ban;
};

// In these cases yellows ban a player who came in one short of the limit: 4 earlier with one or
// two more goes to 0 and a ban, while 3 earlier with two more is stored as 5 without one. A red
// card bans by itself and leaves the yellow count as it is.
class CardLimit : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardLimit, FollowsTheLimit) {
  const CardCase& c = GetParam();
  const WritebackCards r = WRITEBACK_cards(c.earlier, c.yellows, c.reds, c.limit);
  EXPECT_EQ(r.yellow, c.newYellow);
  EXPECT_EQ(r.ban, c.ban);
}

INSTANTIATE_TEST_SUITE_P(LeagueAndInternational, CardLimit,
                         ::testing::Values(
                             // League, limit 5.
                             CardCase{4, 1, 0, 5, 0, 1},  // the fifth yellow bans
                             CardCase{4, 2, 0, 5, 0, 1},  // two more also reach it
                             CardCase{3, 2, 0, 5, 5, 0},  // past the limit without landing on it
                             CardCase{3, 1, 0, 5, 4, 0}, CardCase{4, 0, 0, 5, 4, 0},
                             CardCase{0, 2, 1, 5, 2, 1},  // sent off: his red card is the ban
                             // International, limit 3.
                             CardCase{2, 1, 0, 3, 0, 1}, CardCase{1, 1, 0, 3, 2, 0},
                             CardCase{2, 0, 1, 3, 2, 1}));

// The last argument is the percentage of the old form that is kept; the rating, scaled by 10,
// fills the rest. For 70, 1 and 80 that is (70 x 80 + 1 x 20 x 10) / 100 = 58. A weight of 0 takes
// the rating alone, and 100 ignores it.
TEST(WritebackForm, Formula) {
  EXPECT_EQ(WRITEBACK_newForm(70, 9, 80), 74);
  EXPECT_EQ(WRITEBACK_newForm(70, 1, 80), 58);
  EXPECT_EQ(WRITEBACK_newForm(0, 10, 0), 100);
  EXPECT_EQ(WRITEBACK_newForm(50, 5, 100), 50);
}

// ---------------------------------------------------------------------------
// Morale of one player

class PlayerMorale : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    SetFormThresholds();
    Rec()->halfLength = 360;
    Rec()->state = 1;
    // Every key a distinct value, so the sum names the keys that were added.
    Set("CAREER/MORALE_ADD_NOT_PLAYED_LAST_GAME", 1);
    // These steps are too large for the 0..99 range of morale, so a test that reaches a form level
    // first gives its key a small value.
    for (int level = 1; level <= 10; ++level)
      Set(("CAREER/MORALE_ADD_FORM_" + std::to_string(level)).c_str(), 100 * level);
    Set("CAREER/MORALE_ADD_PLAYS_PREFERRED_POSITION", 2);
    Set("CAREER/MORALE_ADD_NOT_PLAYS_PREFERRED_POSITION", -2);
    Set("CAREER/MORALE_ADD_PLAYED_LAST_GAME", 3);
    Set("CAREER/MORALE_ADD_IN_STARTING_LINE_UP", 5);
    Set("CAREER/MORALE_ADD_WON_GAME", 10);
    Set("CAREER/MORALE_ADD_LOST_GAME", -10);
    Set("CAREER/MORALE_ADD_DRAW_GAME", 20);
    // The two outer fatigue bands get values that overshoot on purpose, so that the clamp test
    // reaches both ends.
    Set("CAREER/MORALE_ADD_FATIGUE_0_5", 1000);
    Set("CAREER/MORALE_ADD_FATIGUE_90_100", -1000);
    Set("CAREER/MORALE_ADD_WIN_STREAK_2_5", 8);
    Set("CAREER/MORALE_ADD_LOSE_STREAK_19_MORE", -30);
    Set("CAREER/MORALE_ADD_INJURY_SEVERITY_2", -7);
    p().playerId = 11;
    p().position = 9;
    p().preferredPosition = 10;  // same group
    p().currentPosition = MATCHSETUP_UNSET;
    p().starter = 1;
    // 50 falls in the 40_50 band, whose key is not set here, so fatigue adds nothing until a test
    // changes it.
    p().fatigue = 50;
  }
  static void Set(const char* key, int v) { Settings()->SetInt(key, v); }
  static MatchSetupPlayer& p() { return Rec()->teams[0].players[4]; }
  // The change of morale from 50 (sums stay inside the 0..99 clamp).
  int RawSum(int streak) {
    // Morale is reset on each call, so calls in one test do not add up. The difference is the true
    // sum only from -50 to 49; beyond that the clamp would hide part of it.
    p().morale = 50;
    p().UpdateMorale(streak, 1);
    return p().morale - 50;
  }
};

// Without minutes the form, position and line-up keys are left out. The sum is 1 for not playing,
// 20 for the draw, 4 for fatigue 3 and 8 for a streak of 3, together 33.
TEST_F(PlayerMorale, NotPlayedAddsOnlyResultFatigueAndStreak) {
  p().minutesPlayed = 0;
  p().fatigue = 3;
  // Replaces the fixture's 1000, which would run into the clamp.
  Set("CAREER/MORALE_ADD_FATIGUE_0_5", 4);
  Rec()->teams[0].stats[MATCHSTAT_RESULT] = 2;  // drawn
  EXPECT_EQ(RawSum(3), 1 + 20 + 4 + 8);
}

// First call: form level 4 gives 4, the preferred position 2, the full match 5, the defeat -10 and
// fatigue 95 gives 6, together 7. Second call: one minute less swaps the 5 for 3, and a preferred
// position in another group turns 2 into -2, together 1. A streak of -2 is too short to count.
TEST_F(PlayerMorale, PlayedAddsFormPositionAndTime) {
  p().minutesPlayed = 90;  // 10 + 30 = 40: level 4; lost
  p().fatigue = 95;
  Set("CAREER/MORALE_ADD_FORM_4", 4);
  Set("CAREER/MORALE_ADD_FATIGUE_90_100", 6);
  EXPECT_EQ(RawSum(0), 4 + 2 + 5 - 10 + 6);
  p().minutesPlayed = 89;  // still level 4; only "played last game"
  p().preferredPosition = 26;
  EXPECT_EQ(RawSum(-2), 4 - 2 + 3 - 10 + 6);
}

// The sums leave the range here, so morale is set by hand instead of through RawSum: 40 + 1 - 10 +
// 1000 - 7 ends at 99, and 40 + 1 - 10 - 1000 - 30 - 7 ends at 0. The last call has no fatigue key
// and shows the plain sum, 24.
TEST_F(PlayerMorale, InjuryAndClamp) {
  p().minutesPlayed = 0;
  p().fatigue = 0;  // +1000
  p().injured = 1;
  p().injurySeverity = 2;
  p().morale = 40;
  p().UpdateMorale(0, 1);
  EXPECT_EQ(p().morale, 99);
  p().fatigue = 91;  // -1000
  p().morale = 40;
  p().UpdateMorale(-25, 1);
  EXPECT_EQ(p().morale, 0);
  p().fatigue = 50;  // no key
  p().morale = 40;
  p().UpdateMorale(0, 1);
  EXPECT_EQ(p().morale, 40 + 1 - 10 - 7);
}

// ---------------------------------------------------------------------------
// The write-back against a database

using dbbuild::Table;

// The column ranges bound what a test may store: up to 1023 for the totals and 15 for the current
// card counts.
Table PlayerStatsTable() {
  Table t;
  t.name = "playerstats";
  t.columns = {IntCol("playerid")};
  for (const char* c :
       {"form", "fatigue", "morale", "injurytype", "injurydaysout", "appearances", "appearancescup", "goals",
        "goalscup", "cleansheets", "manofmatch", "totalyellowcards", "totalredcards"})
    t.columns.push_back(PackedCol(c, 0, 1023));
  for (const char* c : {"yellowcards", "redcards", "yellowcardsinternational", "redcardsinternational"})
    t.columns.push_back(PackedCol(c, 0, 15));
  return t;
}

// Values of a "playerstats" row by column name (every other column 0).
std::vector<dbbuild::Value> StatsRow(const Table& t, int playerId,
                                     std::initializer_list<std::pair<const char*, int>> values) {
  std::vector<dbbuild::Value> row(t.columns.size(), I(0));
  // Relies on "playerid" being the first column of the table.
  row[0] = I(playerId);
  // A name that matches no column is passed over in silence and its value is lost, so a misspelt
  // name shows up as a 0 in the row.
  for (const auto& [name, v] : values)
    for (size_t c = 0; c < t.columns.size(); ++c)
      if (t.columns[c].name == name) row[c] = I(v);
  return row;
}

// A player's id is his team's id times 10 plus his slot plus 1: home players are 101 to 117, away
// players 201 to 216. The tests use these numbers directly.
constexpr int kHome = 10;
constexpr int kAway = 20;

std::vector<Table> WritebackTables() {
  Table stats = PlayerStatsTable();
  Table links{
      "teamplayerlinks",
      {IntCol("teamid"), IntCol("playerid"), PackedCol("jerseynumber", 0, 99), PackedCol("position", 0, 63)},
      {}};
  Table players{"players", {IntCol("playerid"), PackedCol("preferredposition1", 0, 31)}, {}};
  for (int team : {kHome, kAway}) {
    // 16 squad players and, for the home team, a reserve (slot 16).
    const int count = team == kHome ? 17 : 16;
    for (int i = 0; i < count; ++i) {
      const int id = team * 10 + i + 1;
      links.rows.push_back({I(team), I(id), I(i + 1), I(i < 11 ? i : 32)});
      players.rows.push_back({I(id), I(i == 0 ? 0 : 9)});
      // Player 216, the away team's slot 15, is left out so that the tests can see a row being
      // created, or not.
      if (id == 216) continue;  // no statistics row yet
      stats.rows.push_back(StatsRow(stats, id, {{"form", 50}, {"morale", 50}}));
    }
  }
  // Card histories of a few home players.
  auto setStat = [&](int id, const char* column, int v) {
    // Finds the row by player id and the column by name; if either is unknown nothing changes, so
    // a player needs his row before this is called.
    for (auto& row : stats.rows)
      if (row[0].i == id)
        for (size_t c = 0; c < stats.columns.size(); ++c)
          if (stats.columns[c].name == column) row[c] = I(v);
  };
  // 102 is one yellow short of the league limit of 5 and 103 is two short; 106, further down, is
  // one short of the international limit of 3.
  setStat(102, "yellowcards", 4);
  setStat(103, "yellowcards", 3);
  setStat(104, "redcards", 1);  // banned
  setStat(105, "form", 70);
  setStat(105, "fatigue", 10);
  setStat(106, "yellowcardsinternational", 2);
  setStat(117, "morale", 40);
  // Just the home team has a row. Its attack is far ahead of its defence, 900 against 100, with
  // midfield and goalkeepers between them at 500, for the line upgrade test.
  Table manager{"team_manager",
                {IntCol("team_id"), PackedCol("upgrade_str", 0, 4095), PackedCol("upgrade_mid", 0, 4095),
                 PackedCol("upgrade_def", 0, 4095), PackedCol("upgrade_gk", 0, 4095)},
                {{I(kHome), I(900), I(500), I(100), I(500)}}};
  // Ties accomplishment 1 to the settings key that is set when it is reached.
  Table accomp{"accomp", {IntCol("accompid"), TextCol("varname")}, {{I(1), S("ACCOMP/5GAME")}}};
  return {stats, links, players, manager, accomp};
}

// Pairs a small database with a match record about the same players. The tests change a few slots
// of the record, run the write-back and read the rows again with Stat. No morale key is set here,
// so morale moves only through the keys a test sets and through fixed amounts.
class Writeback : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    SetFormThresholds();
    db_ = std::make_unique<QueryDb>(WritebackTables());
    // Changed and new rows go into the overlay's reserve. Its size comes from a member so that a
    // derived fixture can choose a full one.
    stats_ = db_->Overlay("playerstats", true, statsReserve_);
    // From here on the match record reads and writes this database, so it has to exist already.
    MATCHSETUP_overrideDatabase(&db_->db());
    // The set-up after a 2-1 home win in a league match of 6-minute halves.
    Rec()->state = 1;
    Rec()->halfLength = 360;
    for (int t = 0; t < 2; ++t) {
      MatchSetupTeam& team = Rec()->teams[t];
      team.teamId = t == 0 ? kHome : kAway;
      team.stats[MATCHSTAT_RESULT] = t == 0 ? MATCHRESULT_WON : MATCHRESULT_LOST;
      for (int i = 0; i < MATCHSETUP_SLOTS; ++i) {
        MatchSetupPlayer& p = team.players[i];
        // Must follow the same numbering as WritebackTables, or the write-back would look for
        // players without rows.
        p.playerId = team.teamId * 10 + i + 1;
        p.position = i < 11 ? (i == 0 ? 0 : 9) : 32;
        // 32 marks a player on the bench, who has no place on the field to prefer, so he gets 9 as
        // in the "players" table.
        p.preferredPosition = p.position == 32 ? 9 : p.position;
        p.currentPosition = MATCHSETUP_UNSET;
        p.starter = i < 11;
        p.minutesPlayed = i < 11 ? 90 : 0;
        p.morale = 50;
        p.fatigue = 30;
      }
    }
    // The goals of the 2-1 are booked on the two goalkeepers, so neither of them earns a clean
    // sheet.
    Home(0).goalsConceded = 1;
    Away(0).goalsConceded = 2;
  }
  void TearDown() override {
    // The order matters: first the match record lets go of the database, then the table reference
    // is dropped, and only then is the database itself destroyed.
    MATCHSETUP_overrideDatabase(nullptr);
    stats_ = DbTableRef();
    db_.reset();
    SetupTest::TearDown();
  }

  static MatchSetupPlayer& Home(int slot) { return Rec()->teams[0].players[slot]; }
  static MatchSetupPlayer& Away(int slot) { return Rec()->teams[1].players[slot]; }

  // Reads the value back through a query rather than from the record, and expects one row for the
  // player, so a duplicate row is noticed too.
  int Stat(int playerId, const char* column) {
    DbQuery q = db_->db().Select("playerstats");
    q.Where(DbIntEquals("playerid", playerId));
    DbResultRef rows(q.Run());
    EXPECT_EQ(rows->GetRowCount(), 1) << playerId;
    return rows->GetRow(0).GetInt(column);
  }
  int StatsRows() { return db_->db().Select("playerstats").Count(); }

  std::unique_ptr<QueryDb> db_;
  DbTableRef stats_;
  int statsReserve_ = 64;
};

TEST_F(Writeback, LeagueCardsBansAndTotals) {
  Home(1).AddYellowCard();  // 102: 4 earlier -> banned
  Home(2).AddYellowCard();  // 103: 3 earlier + 2
  Home(2).AddYellowCard();
  // The red card he carries here is the ban from an earlier match, not a card of this one. Sitting
  // it out clears "redcards" and adds nothing to "totalredcards".
  Home(3).suspended = 1;  // 104: banned at set-up, did not play
  Home(3).redCards = 1;
  Home(3).minutesPlayed = 0;
  Home(5).AddRedCard();  // 106: sent off
  // Moves the record from state 1 to 2; the player rows are written by the separate call after it.
  Rec()->WriteBackAccomplishments();
  EXPECT_EQ(Rec()->state, 2);
  Rec()->WriteBackPlayerStats();

  // 4 + 1 reaches 5, so the count starts again at 0 and the ban is stored as a red card, which
  // also counts in the total of reds. The yellow itself still counts in its own total.
  EXPECT_EQ(Stat(102, "yellowcards"), 0);
  EXPECT_EQ(Stat(102, "redcards"), 1);
  EXPECT_EQ(Stat(102, "totalredcards"), 1);
  EXPECT_EQ(Stat(102, "totalyellowcards"), 1);
  EXPECT_EQ(Stat(103, "yellowcards"), 5);
  EXPECT_EQ(Stat(103, "redcards"), 0);
  EXPECT_EQ(Stat(103, "totalyellowcards"), 2);
  EXPECT_EQ(Stat(104, "redcards"), 0);  // ban served
  EXPECT_EQ(Stat(104, "totalredcards"), 0);
  EXPECT_EQ(Stat(106, "redcards"), 1);
  EXPECT_EQ(Stat(106, "yellowcardsinternational"), 2);  // league match: untouched
  // Every slot gets the appearance; goals and the clean sheet as counted.
  EXPECT_EQ(Stat(116, "appearances"), 1);
  EXPECT_EQ(Stat(116, "appearancescup"), 0);
  EXPECT_EQ(Stat(201, "cleansheets"), 0);
  EXPECT_EQ(Stat(201, "appearances"), 1);
}

TEST_F(Writeback, InternationalCardsUseTheirOwnColumnsAndLimit) {
  Rec()->international = 1;
  // The two flags work on different columns: "international" picks the card columns and their
  // limit, "cupMatch" sends goals and appearances to the cup totals.
  Rec()->cupMatch = 1;
  Home(5).AddYellowCard();  // 106: 2 earlier international yellows, limit 3
  Home(9).goals = 2;
  Rec()->WriteBackAccomplishments();
  Rec()->WriteBackPlayerStats();
  EXPECT_EQ(Stat(106, "yellowcardsinternational"), 0);
  EXPECT_EQ(Stat(106, "redcardsinternational"), 1);
  EXPECT_EQ(Stat(106, "yellowcards"), 0);
  EXPECT_EQ(Stat(110, "goalscup"), 2);
  EXPECT_EQ(Stat(110, "goals"), 0);
  EXPECT_EQ(Stat(110, "appearancescup"), 1);
}

TEST_F(Writeback, OutsideACareerFormAndFatigueStay) {
  // The passes lift player 105 above his equally placed team-mates, so man of the match does not
  // hang on a tie.
  Home(4).passes = 40;
  Rec()->WriteBackAccomplishments();
  Rec()->WriteBackPlayerStats();
  // The record holds fatigue 30 for him, but outside a career it is not stored: the 70 and 10 put
  // in the table remain.
  EXPECT_EQ(Stat(105, "form"), 70);
  EXPECT_EQ(Stat(105, "fatigue"), 10);
  EXPECT_EQ(Stat(105, "appearances"), 1);
  // Man of the match: 105 has the best rating of the winners.
  EXPECT_EQ(Stat(105, "manofmatch"), 1);
  EXPECT_EQ(Stat(106, "manofmatch"), 0);
  EXPECT_EQ(Stat(101, "cleansheets"), 0);  // conceded one
  // No morale keys set: morale stays, and is written.
  EXPECT_EQ(Stat(105, "morale"), 50);
}

TEST_F(Writeback, FormInACareer) {
  TournamentManager::Current()->SetStandIn(2, false, 0);
  // Widens level 9 so that the 125 points worked out below fall inside it and not in level 10.
  Settings()->SetInt("PLAYER/PLAYER_FORM_9", 500);  // 9 for ratings 81..500
  Home(4).passes = 20;                              // 10 + 30 + 60 + 25 = 125 -> level 9
  Home(4).fatigue = 44;
  ASSERT_EQ(Home(4).GetMatchRating(), 9);
  Rec()->WriteBackAccomplishments();
  Rec()->WriteBackPlayerStats();
  EXPECT_EQ(Stat(105, "form"), 74);  // (70 x 80 + 9 x 20 x 10) / 100
  EXPECT_EQ(Stat(105, "fatigue"), 44);
  // A substitute who did not play keeps his form and fatigue.
  EXPECT_EQ(Stat(112, "form"), 50);
  // 0 is the value from the table; the 30 in the record would show here if substitutes without
  // minutes were written.
  EXPECT_EQ(Stat(112, "fatigue"), 0);
}

TEST_F(Writeback, CareerInjuryOfTheUserTeam) {
  TournamentManager::Current()->SetStandIn(2, false, 1000 << 10);
  career_standin::Get().injuryDays = {30};
  Home(6).injured = 1;
  Home(6).injurySeverity = 2;
  Home(6).fatigue = 50;
  // The news takes the player's name from the match record; the tables made here hold no names.
  Home(6).name = "Tomas Velde";
  Rec()->WriteBackAccomplishments();
  Rec()->WriteBackPlayerStats();
  EXPECT_EQ(Stat(107, "injurydaysout"), 30);
  // Together with the base 5712 of the injury names this points at language text 5750.
  EXPECT_EQ(Stat(107, "injurytype"), 38);
  EXPECT_EQ(Stat(107, "fatigue"), 70);  // 140 x 50 / 100
  EXPECT_EQ(Home(6).injury[2], 30);
  ASSERT_EQ(career_standin::Get().news.size(), 1u);
  EXPECT_EQ(career_standin::Get().news[0].kind, 5);
  ASSERT_EQ(career_standin::Get().injuryNews.size(), 1u);
  EXPECT_EQ(career_standin::Get().injuryNews[0].playerName, "Tomas Velde");
  EXPECT_EQ(career_standin::Get().injuryNews[0].daysOut, 30);
}

TEST_F(Writeback, ReservesOfTheCareerTeam) {
  TournamentManager::Current()->SetStandIn(2, false, 0);
  Settings()->SetInt("CAREER/MORALE_ADD_WON_GAME_FOR_RESERVE", 2);
  // This call alone stores the reserves' morale; WriteBackPlayerStats, which goes through the
  // slots of the match, is not needed for it.
  Rec()->WriteBackAccomplishments();
  // The reserve started at 40 and ends at 36: 6 are taken off and the key for a won game gives 2
  // back.
  EXPECT_EQ(Stat(117, "morale"), 40 - 6 + 2);
  // Squad players are not reserves; the away team is not the user's.
  EXPECT_EQ(Stat(101, "morale"), 50);
  EXPECT_EQ(Stat(201, "morale"), 50);
}

TEST_F(Writeback, StreakAccomplishmentAndLineUpgrade) {
  TournamentManager::Current()->SetStandIn(2, false, 0);
  // Six wins in a row are enough for the accomplishment, which sets its own key and the flag for a
  // new one.
  career_standin::Get().streaks = {{kHome, 6}};
  Settings()->SetInt("CAREER/MORALE_ADD_LINE_UPGRADE_DIFFERENCE", -5);
  // The trigger counts in hundreds of upgrade points, so 3 means a gap of more than 300 to the
  // best line.
  Settings()->SetInt("CAREER/MORALE_ADD_LINE_UPGRADE_DIFF_TRIGGER_DELTA", 3);
  Rec()->WriteBackAccomplishments();
  EXPECT_EQ(Settings()->GetInt("ACCOMP/5GAME"), 1);
  EXPECT_EQ(Settings()->GetInt("GUI/NEW_ACCOMP"), 1);
  // Defenders (upgrade 100) trail the attack (900) by more than 300; the
  // midfield (500) and the goalkeepers (500) by no more than 400.
  career_standin::Get().upgradeEmails.clear();
  // The e-mails are cleared just above, so the one counted below comes from this player's update
  // and not from the write-back before it. His gap is 900 - 100 = 800, and he loses 5.
  MatchSetupPlayer defender;
  defender.playerId = 999;
  defender.position = 3;
  // While this is unset, "position" decides which line he belongs to, and that is what the cases
  // below vary.
  defender.currentPosition = MATCHSETUP_UNSET;
  defender.minutesPlayed = 0;
  defender.morale = 50;
  defender.UpdateMorale(0, kHome);
  EXPECT_EQ(defender.morale, 45);
  ASSERT_EQ(career_standin::Get().upgradeEmails.size(), 1u);
  EXPECT_EQ(career_standin::Get().upgradeEmails[0], 1);
  // The copy is taken after the defender's update and carries his 45, so morale goes back to 50
  // before each new case.
  MatchSetupPlayer keeper = defender;
  keeper.position = 0;
  keeper.morale = 50;
  keeper.UpdateMorale(0, kHome);
  EXPECT_EQ(keeper.morale, 45);  // 900 - 500 > 300
  MatchSetupPlayer forward = defender;
  // The forwards are the best line themselves, so there is no gap and nothing is taken off.
  forward.position = 27;
  forward.morale = 50;
  forward.UpdateMorale(0, kHome);
  EXPECT_EQ(forward.morale, 50);
  forward.morale = 50;
  forward.UpdateMorale(0, kAway);  // not the user's team: no check
  EXPECT_EQ(forward.morale, 50);
}

TEST_F(Writeback, MissingStatisticsRowIsCreated) {
  const int before = StatsRows();
  // A goal for a player without a row: the new row has to carry this match's figures and not
  // merely exist.
  Away(15).goals = 1;  // 216 has no row
  Rec()->WriteBackAccomplishments();
  Rec()->WriteBackPlayerStats();
  EXPECT_EQ(StatsRows(), before + 1);
  EXPECT_EQ(Stat(216, "appearances"), 1);
  EXPECT_EQ(Stat(216, "goals"), 1);
}

TEST_F(Writeback, EmptySlotsWriteNothing) {
  const int before = StatsRows();
  // An id of 0 marks an empty slot. Slot 15 is the telling choice, because its player has no row
  // and a write for him would raise the count.
  Away(15).playerId = 0;
  Rec()->WriteBackPlayerStats();
  EXPECT_EQ(StatsRows(), before);
}

class WritebackFullReserve : public Writeback {
 protected:
  void SetUp() override {
    // Has to come before the base SetUp, which reads it when it creates the overlay.
    statsReserve_ = 0;
    Writeback::SetUp();
  }
};

TEST_F(WritebackFullReserve, ReportsAStatisticsRowThatFindsNoRoom) {
  std::string alerts;
  // The print device takes a plain function, so the lambda cannot capture the local string and
  // reaches it through this static pointer instead.
  static std::string* sink = nullptr;
  sink = &alerts;
  PRINT_setdevice(6, "capture", [](int, const char* text) { *sink += text; });
  PRINT_setdeviceon(6, 1);
  // The console's state is kept and restored, since the print devices outlast this test; meanwhile
  // the expected alerts stay off the screen.
  const int console = PRINT_isdeviceon(PRINTDEV_CONSOLE);
  PRINT_setdeviceon(PRINTDEV_CONSOLE, 0);
  // Player 216 would need a new row and 102 a changed copy of an existing one. Both take room in
  // the reserve, so both fail, each with its own message.
  const bool stored = Away(15).WriteBackStats();
  // A row of the image cannot be copied into a full reserve either.
  const bool changed = Home(1).WriteBackStats();
  // The devices are put back before the first check, and the capture is taken off before the
  // string it writes to goes out of scope.
  PRINT_setdeviceon(PRINTDEV_CONSOLE, console);
  PRINT_setdeviceon(6, 0);
  PRINT_setdevice(6, nullptr, nullptr);
  EXPECT_FALSE(stored);
  EXPECT_NE(alerts.find("MatchSetupPlayer::WriteBackStats - NO ROOM FOR THE STATISTICS OF PLAYER 216"),
            std::string::npos);
  EXPECT_FALSE(changed);
  EXPECT_NE(alerts.find("STATISTICS OF PLAYER 102 NOT ALL STORED"), std::string::npos);
}

}  // namespace
