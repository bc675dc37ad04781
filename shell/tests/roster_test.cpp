// The roster writer: free ids, a create, edit, move and delete cycle,
// created teams with their kits, and failures that must leave nothing
// behind.
#include "shell/db/roster.h"

#include <memory>
#include <string>
#include <vector>

#include "shell/tests/setup_fixture.h"

namespace {

using dbbuild::Table;

// Runs the roster functions against small databases built in memory and checks the resulting rows
// directly. Each test describes its players, links, teams, kits and league links as plain numbers,
// which become seven tables. The fixture puts writable overlays on those tables and installs the
// database as the one the roster code uses, so opening must come before any roster call. Checks
// then count rows or read a player's link back through the same database. Teardown uninstalls the
// database before freeing it.
const char* const kPlayerColumns[] = {
    "height",
    "weight",
    "preferredposition1",
    "preferredfoot",
    "facetypeid",
    "haircolorid",
    "hairtypeid",
    "facialhairstyleid",
    "specificfaceid",
    "legtypeid",
    "sleevelength",
    "accessoryid1",
    "accessorycolor1",
    "accessoryid2",
    "accessorycolor2",
    "accessoryid3",
    "accessorycolor3",
    "accessoryid4",
    "accessorycolor4",
    "accessoryid5",
    "accessorycolor5",
    "shoecolor",
    "consistency",
    "injuryprone",
    "acceleration",
    "aggression",
    "pace",
    "stamina",
    "strength",
    "balance",
    "marking",
    "tackling",
    "ballcontrol",
    "dribbling",
    "crossing",
    "heading",
    "passing",
    "longballs",
    "shotaccuracy",
    "shotpower",
    "anticipation",
    "awareness",
    "determination",
    "reflexes",
    "rushing",
    "handling",
    "gkpositioning",
    "creativity",
    "playercomposure",
};

// Builds one row per id with the id in column 0 and 50 in every other column. A test can therefore
// tell a written value from an untouched one, as long as it does not write 50.
Table PlayersTable(const std::vector<int>& ids) {
  Table t{"players", {IntCol("playerid")}, {}};
  // The packed columns share the range 0 to 255, so test values such as height 183 must stay
  // inside it.
  for (const char* c : kPlayerColumns) t.columns.push_back(PackedCol(c, 0, 255));
  for (int id : ids) {
    std::vector<dbbuild::Value> row(t.columns.size(), I(50));
    row[0] = I(id);
    t.rows.push_back(row);
  }
  return t;
}

// Tests fill this by position, so the order of the members matters: players, links, teams, kits,
// league links. An empty list gives a table without rows.
struct RosterData {
  std::vector<int> playerIds;
  // {team, player, jersey, position}
  std::vector<std::vector<int>> links;
  // {team, asset}
  std::vector<std::pair<int, int>> teams;
  // {kit owner, kit type}
  std::vector<std::pair<int, int>> kits;
  // {league, team}
  std::vector<std::pair<int, int>> leagueLinks;
};

// Turns the short description into tables. Each player id gets a row in both players and
// playerwrite, while links, teams and kits are taken as given, so a test can leave a player
// without a link.
std::vector<Table> RosterTables(const RosterData& d) {
  Table write{
      "playerwrite",
      {IntCol("playerid"), TextCol("firstname"), TextCol("surname"), PackedCol("birthdate", 0, 262143)},
      {}};
  for (int id : d.playerIds)
    write.rows.push_back({I(id), S("Real"), S(("Player" + std::to_string(id)).c_str()), I(150000)});
  Table links{
      "teamplayerlinks",
      {IntCol("teamid"), IntCol("playerid"), PackedCol("jerseynumber", 0, 255), PackedCol("position", 0, 63)},
      {}};
  for (const auto& l : d.links) links.rows.push_back({I(l[0]), I(l[1]), I(l[2]), I(l[3])});
  Table teams{"teams", {IntCol("teamid"), PackedCol("assetid", 0, 300000)}, {}};
  for (const auto& [team, asset] : d.teams) teams.rows.push_back({I(team), I(asset)});
  Table special{"specialteamplayers", {IntCol("teamid"), PackedCol("captain", 0, 300000)}, {}};
  // Each team gets its special players row here without the test asking, so deleting a team has a
  // row to remove in this table too.
  for (const auto& [team, asset] : d.teams) special.rows.push_back({I(team), I(0)});
  Table league{
      "leagueteamlinks", {IntCol("leagueid"), IntCol("teamid"), PackedCol("prevposition", 0, 63)}, {}};
  for (const auto& [l, team] : d.leagueLinks) league.rows.push_back({I(l), I(team), I(0)});
  // The teamid column holds the kit owner, which the tests match with a team's assetid and not its
  // teamid. Kits of owner 9005 thus belong to both teams whose asset is 9005.
  Table kits{"teamkits", {IntCol("teamid"), IntCol("kittype"), PackedCol("kitcolor1", 0, 16777215)}, {}};
  for (const auto& [owner, type] : d.kits) kits.rows.push_back({I(owner), I(type), I(0xFF0000)});
  return {PlayersTable(d.playerIds), write, links, teams, special, league, kits};
}

// Owns the database of one test and the overlay references into it. Open may be called again
// within a test and then starts over with fresh tables.
class Roster : public SetupTest {
 protected:
  // Builds the database with overlays on every table the writer changes
  // (none at all without overlays; no room in the full table's).
  void Open(const RosterData& d, bool overlays = true, const char* fullTable = "") {
    // The references to the old overlays go before the database they came from is replaced.
    overlays_.clear();
    db_ = std::make_unique<QueryDb>(RosterTables(d));
    for (const char* t : {"players", "playerwrite", "teamplayerlinks", "teams", "specialteamplayers",
                          "leagueteamlinks", "teamkits"}) {
      // Compares the text, not the pointers. The default empty name matches no table, so normally
      // every overlay has room.
      const bool full = std::string(t) == fullTable;
      if (overlays) overlays_.push_back(db_->Overlay(t, true, full ? 0 : 64, full ? 0 : 4096));
    }
    MATCHSETUP_overrideDatabase(&db_->db());
  }
  void TearDown() override {
    // The override is a plain pointer to the database, so it is cleared first, then the overlay
    // references go, and the database last.
    MATCHSETUP_overrideDatabase(nullptr);
    overlays_.clear();
    db_.reset();
    SetupTest::TearDown();
  }

  // Counts the rows whose integer column equals the value. A result of 1 proves both that the row
  // exists and that it was not duplicated.
  int Rows(const char* table, const char* column, int value) {
    return db_->db().Select(table).Where(DbIntEquals(column, value)).Count();
  }
  // Returns team, jersey number and position, or an empty list unless the player has exactly one
  // link. Comparing with three expected values therefore fails on a missing link as well as on a
  // second one.
  std::vector<int32_t> LinkOf(int playerId) {
    DbQuery q = db_->db().Select("teamplayerlinks");
    q.Where(DbIntEquals("playerid", playerId));
    DbResultRef rows(q.Run());
    if (rows->GetRowCount() != 1) return {};
    const DbRow r = rows->GetRow(0);
    return {r.GetInt("teamid"), r.GetInt("jerseynumber"), r.GetInt("position")};
  }

  std::unique_ptr<QueryDb> db_;
  // Declared after the database so that it is destroyed before it, members being destroyed in
  // reverse order.
  std::vector<DbTableRef> overlays_;
};

struct FreeIdCase {
  const char* name;
  std::vector<int> offsets;  // created ids as offsets from 200000
  int expected;              // offset, or -1
};

// Joins the database fixture with the case parameter, so each case opens its own tables.
class RosterFreeId : public Roster, public ::testing::WithParamInterface<FreeIdCase> {};

TEST_P(RosterFreeId, FindsAGap) {
  // Ids on both sides of the created range must not influence the search.
  std::vector<int> ids = {150, 151, 300000};  // real players and one beyond the range
  for (int o : GetParam().offsets) ids.push_back(ROSTER_FIRST_PLAYER_ID + o);
  Open({ids, {}, {}, {}, {}});
  // Keeps -1 as the answer for a full range and turns other offsets into ids: offset 2 becomes
  // 200002.
  const int expected = GetParam().expected < 0 ? -1 : ROSTER_FIRST_PLAYER_ID + GetParam().expected;
  EXPECT_EQ(ROSTER_findFreePlayerId(), expected);
  EXPECT_EQ(ROSTER_hasFreePlayerId(), expected != -1);
}

// Both ends are included, so Range(0, 483) gives 484 numbers. The list is empty when last is below
// first.
std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

// With only 5 and 6 used the expected answer is 4, the id just below the lowest used one, and not
// 0. The last three cases fill the range of 485 ids except for one end or completely. The case
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RosterFreeId,
                         ::testing::Values(FreeIdCase{"none", {}, 0}, FreeIdCase{"gap_at_2", {0, 1, 3}, 2},
                                           FreeIdCase{"only_5_and_6", {5, 6}, 4},
                                           FreeIdCase{"no_gap", {0, 1, 2}, 3},
                                           FreeIdCase{"all_but_last", Range(0, 483), 484},
                                           FreeIdCase{"all_but_first", Range(1, 484), 0},
                                           FreeIdCase{"all_used", Range(0, 484), -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The values differ from the 50 and the birthdate 150000 that the tables are filled with, so
// reading them back proves they were written. The player id and team id are left for the create
// call or the test to set.
PlayerEditRecord NewPlayer() {
  PlayerEditRecord r;
  r.firstName = "Oskar";
  r.surname = "Lindqvist-Aramburu";
  r.jerseyNumber = 17;
  r.position = 9;
  r.height = 183;
  r.weight = 78;
  r.birthdate = 147000;
  r.preferredPosition1 = 9;
  r.preferredFoot = 1;
  r.accessoryColor5 = 4;
  r.pace = 88;
  r.handling = 12;
  r.rushing = 33;
  r.playerComposure = 71;
  return r;
}

TEST_F(Roster, CreateEditMoveDelete) {
  // Id 200000 is taken, so the first created player must get 200001.
  Open({{101, 102, 200000},
        {{120002, 200000, 9, 5}, {120003, 101, 4, 3}},
        {{120002, 9005}, {120003, 9006}},
        {},
        {}});
  PlayerEditRecord record = NewPlayer();
  ASSERT_TRUE(ROSTER_createPlayer(120002, record));
  // The create call writes the new id and the team back into the caller's record, which the later
  // edits rely on.
  EXPECT_EQ(record.playerId, 200001);
  EXPECT_EQ(record.teamId, 120002);
  EXPECT_EQ(Rows("players", "playerid", 200001), 1);
  EXPECT_EQ(Rows("playerwrite", "playerid", 200001), 1);
  EXPECT_EQ(LinkOf(200001), (std::vector<int32_t>{120002, 17, 9}));
  // A number already worn in the team: one of the two steps on to the next free one.
  PlayerEditRecord second = NewPlayer();
  // Player 200000 already wears 9 in this team. The test accepts either player keeping it, but the
  // pair must end up with 9 and 10.
  second.jerseyNumber = 9;
  ASSERT_TRUE(ROSTER_createPlayer(120002, second));
  const int32_t worn[2] = {LinkOf(200000)[1], LinkOf(second.playerId)[1]};
  EXPECT_EQ(std::min(worn[0], worn[1]), 9);
  EXPECT_EQ(std::max(worn[0], worn[1]), 10);
  // Removes the extra player again, so that the link counts below cover only 200000 and 200001.
  ASSERT_TRUE(ROSTER_deletePlayer(second.playerId));

  PlayerEditRecord read;
  // Only the id is needed as input; the read fills the rest from the three player tables.
  read.playerId = 200001;
  ASSERT_TRUE(ROSTER_readPlayer(read));
  EXPECT_STREQ(read.firstName.Text(), "Oskar");
  EXPECT_STREQ(read.surname.Text(), "Lindqvist-Aramburu");
  EXPECT_EQ(read.birthdate, 147000);
  EXPECT_EQ(read.height, 183);
  EXPECT_EQ(read.pace, 88);
  EXPECT_EQ(read.accessoryColor5, 4);
  EXPECT_EQ(read.handling, 12);
  EXPECT_EQ(read.rushing, 33);
  EXPECT_EQ(read.playerComposure, 71);
  EXPECT_EQ(read.teamId, 120002);
  EXPECT_EQ(read.jerseyNumber, 17);
  EXPECT_EQ(read.position, 9);

  // Edit: a new jersey number changes the link in place.
  record.pace = 90;
  record.jerseyNumber = 23;
  ASSERT_TRUE(ROSTER_writePlayer(record));
  EXPECT_EQ(LinkOf(200001), (std::vector<int32_t>{120002, 23, 9}));
  // A link added instead of changed would make this 3.
  EXPECT_EQ(Rows("teamplayerlinks", "teamid", 120002), 2);

  // Move: the link is replaced by one on the new team.
  record.teamId = 120003;
  record.jerseyNumber = 8;
  record.position = 26;
  ASSERT_TRUE(ROSTER_writePlayer(record));
  EXPECT_EQ(LinkOf(200001), (std::vector<int32_t>{120003, 8, 26}));
  // Only 200000 is left in the old team, while the new one holds 101 and the moved player.
  EXPECT_EQ(Rows("teamplayerlinks", "teamid", 120002), 1);
  EXPECT_EQ(Rows("teamplayerlinks", "teamid", 120003), 2);
  // Starts from an empty record so that values from the earlier read cannot pass the checks.
  read = PlayerEditRecord();
  read.playerId = 200001;
  ASSERT_TRUE(ROSTER_readPlayer(read));
  EXPECT_EQ(read.pace, 90);
  EXPECT_EQ(read.teamId, 120003);

  ASSERT_TRUE(ROSTER_deletePlayer(200001));
  EXPECT_EQ(Rows("players", "playerid", 200001), 0);
  EXPECT_EQ(Rows("playerwrite", "playerid", 200001), 0);
  EXPECT_EQ(Rows("teamplayerlinks", "playerid", 200001), 0);
  // Deleting or reading a player who is already gone reports failure.
  EXPECT_FALSE(ROSTER_deletePlayer(200001));
  EXPECT_FALSE(ROSTER_readPlayer(read));
  // The other players stand.
  EXPECT_EQ(Rows("players", "playerid", 200000), 1);
  EXPECT_EQ(Rows("teamplayerlinks", "playerid", 101), 1);
}

// A changed image player moves to the overlay, which results list after the
// image: the free id must still be one nobody has.
TEST_F(Roster, FreeIdAfterAnImagePlayerWasChanged) {
  Open({{101, 200000, 200001}, {{120002, 200000, 1, 5}, {120002, 200001, 2, 6}}, {{120002, 9005}}, {}, {}});
  PlayerEditRecord edited = NewPlayer();
  edited.playerId = 200000;
  edited.teamId = 120002;
  edited.jerseyNumber = 1;
  // This write puts 200000 behind 200001 in the results, so the used ids are no longer listed in
  // rising order. The first id nobody has is still 200002.
  ASSERT_TRUE(ROSTER_writePlayer(edited));
  EXPECT_EQ(ROSTER_findFreePlayerId(), 200002);

  PlayerEditRecord created = NewPlayer();
  ASSERT_TRUE(ROSTER_createPlayer(120002, created));
  EXPECT_EQ(created.playerId, 200002);
  // A count of 1 also shows that the edited player does not appear twice, once from the image and
  // once from the overlay.
  for (int id : {200000, 200001, 200002}) EXPECT_EQ(Rows("players", "playerid", id), 1) << id;
}

TEST_F(Roster, ReadPlayerStopsAtAMissingRecord) {
  Open({{101}, {}, {}, {}, {}});
  PlayerEditRecord r;
  r.playerId = 101;
  // A marker no real team has, to show that the team is left alone when no link is found.
  r.teamId = -5;
  EXPECT_FALSE(ROSTER_readPlayer(r));  // no link
  // The fields of the records found before the missing one are already filled in, so a false
  // result does not mean an untouched record.
  EXPECT_STREQ(r.surname.Text(), "Player101");
  EXPECT_EQ(r.pace, 50);
  EXPECT_EQ(r.teamId, -5);
}

TEST_F(Roster, CreateWithoutAFreeIdInsertsNothing) {
  std::vector<int> ids = Range(ROSTER_FIRST_PLAYER_ID, ROSTER_LAST_PLAYER_ID);
  Open({ids, {}, {{120002, 9000}}, {}, {}});
  PlayerEditRecord record = NewPlayer();
  EXPECT_FALSE(ROSTER_createPlayer(120002, record));
  // Guards against the -1 of a failed id search being stored as a player id.
  EXPECT_EQ(Rows("players", "playerid", -1), 0);
  EXPECT_EQ(Rows("teamplayerlinks", "teamid", 120002), 0);
  EXPECT_EQ(db_->db().Select("players").Count(), static_cast<int>(ids.size()));
}

TEST_F(Roster, HalfFailedCreateLeavesNoRecords) {
  // No room for one of the three records: the others are taken back.
  for (const char* full : {"playerwrite", "teamplayerlinks"}) {
    // Each round opens fresh tables, so what the first failure leaves cannot affect the second.
    // With only player 101 present, the failed create would have used id 200000.
    Open({{101}, {}, {{120002, 9000}}, {}, {}}, true, full);
    PlayerEditRecord record = NewPlayer();
    EXPECT_FALSE(ROSTER_createPlayer(120002, record)) << full;
    EXPECT_EQ(Rows("players", "playerid", 200000), 0) << full;
    EXPECT_EQ(Rows("playerwrite", "playerid", 200000), 0) << full;
    EXPECT_EQ(Rows("teamplayerlinks", "playerid", 200000), 0) << full;
    EXPECT_EQ(db_->db().Select("players").Count(), 1) << full;
  }
}

TEST_F(Roster, DeleteTeamTakesCreatedPlayersAndUnlinksBorrowedOnes) {
  // Player 101 starts with two links, one to his own team 10 and one to the created team. Teams
  // 120002 and 120003 share kit asset 9005, and 120004 alone has 9006.
  Open({{101, 102, 200000, 200001, 200002},
        {{10, 101, 1, 0},
         {10, 102, 2, 1},
         {120002, 101, 7, 9},  // a real player borrowed by the created team
         {120002, 200000, 1, 0},
         {120002, 200001, 2, 1},
         {120003, 200002, 3, 2}},
        {{10, 50}, {120002, 9005}, {120003, 9005}, {120004, 9006}},
        {{9005, 0}, {9005, 1}, {9006, 0}, {9006, 1}, {50, 0}},
        {{1, 10}, {2000, 120002}, {2000, 120003}}});
  EXPECT_EQ(ROSTER_countTeamsOfLeague2000(), 2);

  // Only created teams can be deleted.
  EXPECT_FALSE(ROSTER_deleteTeam(10));
  EXPECT_EQ(Rows("teams", "teamid", 10), 1);
  EXPECT_EQ(Rows("teamplayerlinks", "teamid", 10), 2);

  ASSERT_TRUE(ROSTER_deleteTeam(120002));
  for (int id : {200000, 200001}) {
    EXPECT_EQ(Rows("players", "playerid", id), 0) << id;
    EXPECT_EQ(Rows("playerwrite", "playerid", id), 0) << id;
    EXPECT_EQ(Rows("teamplayerlinks", "playerid", id), 0) << id;
  }
  EXPECT_EQ(Rows("players", "playerid", 101), 1);
  EXPECT_EQ(Rows("playerwrite", "playerid", 101), 1);
  // A filled result means exactly one link is left, so the borrowed player lost only the one to
  // the deleted team.
  EXPECT_EQ(LinkOf(101), (std::vector<int32_t>{10, 1, 0}));
  EXPECT_EQ(Rows("teamplayerlinks", "teamid", 120002), 0);
  EXPECT_EQ(Rows("teams", "teamid", 120002), 0);
  EXPECT_EQ(Rows("specialteamplayers", "teamid", 120002), 0);
  EXPECT_EQ(Rows("leagueteamlinks", "teamid", 120002), 0);
  EXPECT_EQ(ROSTER_countTeamsOfLeague2000(), 1);
  // Team 120003 still wears kit 9005.
  EXPECT_TRUE(ROSTER_isKitAssetInUse(9005));
  EXPECT_EQ(Rows("teamkits", "teamid", 9005), 2);
  EXPECT_EQ(Rows("players", "playerid", 200002), 1);

  // The last team wearing 9005 goes, and its kits go with it; until then they had to stay. The
  // kits of 9006 are untouched because 120004 still exists.
  ASSERT_TRUE(ROSTER_deleteTeam(120003));
  EXPECT_FALSE(ROSTER_isKitAssetInUse(9005));
  EXPECT_EQ(Rows("teamkits", "teamid", 9005), 0);
  EXPECT_EQ(Rows("teamkits", "teamid", 9006), 2);
  EXPECT_EQ(Rows("players", "playerid", 200002), 0);
  EXPECT_EQ(Rows("teams", "teamid", 120004), 1);
}

TEST_F(Roster, KitAssets) {
  Open({{}, {}, {{10, 9003}, {120010, 9004}, {120030, 9007}}, {{9008, 0}, {9008, 2}, {9008, 5}}, {}});
  // No team here has asset 8999 or 9018, yet both must be reported as in use, unlike the free
  // numbers between them.
  EXPECT_TRUE(ROSTER_isKitAssetInUse(8999));
  EXPECT_TRUE(ROSTER_isKitAssetInUse(9018));
  EXPECT_TRUE(ROSTER_isKitAssetInUse(9004));
  EXPECT_FALSE(ROSTER_isKitAssetInUse(9003));  // only a real team uses it
  EXPECT_FALSE(ROSTER_isKitAssetInUse(9007));  // 120030 is not a created team
  // The kit types 0, 2 and 5 have gaps, so deletion must not stop at the first missing type.
  EXPECT_TRUE(ROSTER_deleteTeamKits(9008));
  EXPECT_EQ(Rows("teamkits", "teamid", 9008), 0);
}

TEST_F(Roster, DeleteKitsEndsOnATableThatCannotChange) {
  // Without its overlay the table cannot change: the loop still ends.
  Open({{}, {}, {}, {{9008, 0}, {9008, 2}}, {}}, false);
  // The result is true although both rows remain, so it does not tell a caller that the kits are
  // gone.
  EXPECT_TRUE(ROSTER_deleteTeamKits(9008));
  EXPECT_EQ(Rows("teamkits", "teamid", 9008), 2);
}

}  // namespace
