// The CPU tactics records from the default, style, team and player files.
#include "match/core/tactics.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/alloccount.h"
#include "platform/tests/big_fixture.h"
#include "shell/datafile.h"
#include "match/players/shot.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

namespace fs = std::filesystem;

// The two option values stand before any section and belong to no mentality. The [NORMAL] section
// fills record 2 and [ATTACK] record 3; keys and sections left out here read as zero.
const char kDefault[] =
    "MAX_OPTION_VALUE = 1000\nOPTION_VALUE_WALLPASS = 7\n"
    "[NORMAL]\nCPU_DRIBBLE_PERCENT = 60\nCPU_PASS_PERCENT = 50\nCPU_LOBPASS_PERCENT = 10\n"
    "CPU_THROUGHPASS_PERCENT = 5\nCPU_CLEARANCE_PERCENT = 20\n"
    "[ATTACK]\nCPU_SHOT_DIST = 1500\nCPU_DRIBBLE_PERCENT = 30\n";

// Each test gets an archive in memory for the default and style files and an empty temporary
// folder for the team and player files. Both are detached again afterwards, because the tactics
// module keeps its state between tests.
class TacticsTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // The process id keeps test processes running side by side out of each other's folder, and the
    // removal clears what an aborted run may have left.
    root_ = fs::temp_directory_path() / ("kivo_tactics_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    DATAFILE_setFolders((root_.string() + "/").c_str(), "", "");
    UseArchive({{"default.ini", kDefault},
                {"dribble.ini", "[NORMAL]\nCPU_DRIBBLE_PERCENT = 70\n"},
                {"longball.ini", "[NORMAL]\nCPU_DRIBBLE_PERCENT = 5\n"},
                {"pass.ini", "[NORMAL]\nCPU_DRIBBLE_PERCENT = 15\n"}});
    MatchSetup::Instance()->teams[0].teamId = 77;
    // Without a style file the plain defaults show through, so a test that wants a style must set
    // this value itself.
    MatchSetup::Instance()->teams[0].tacticValue[1] = 9;  // no style file
    StartMatch();
    CPU_resetState();
  }
  void TearDown() override {
    CPU_resetState();
    TACTICS_setArchive(nullptr, 0);
    DATAFILE_setFolders("", "", "");
    fs::remove_all(root_);
    PlayerTest::TearDown();
  }
  void UseArchive(const std::vector<bigtest::Member>& members) {
    // The image is kept in a member so that the pointer handed over stays valid after this call.
    // Assigning a new image ends the use of the old bytes, so the new pointer must be passed on at
    // once.
    image_ = bigtest::Archive(2, '4', members);
    TACTICS_setArchive(image_.data(), image_.size());
  }
  // The temporary stream closes at the end of the statement, so the text is complete on disk
  // before the next read.
  void Write(const char* name, const char* text) { std::ofstream(root_ / name) << text; }

  static const TeamTactics& Team(int m) { return TACTICS_records.team[0][m]; }
  static const TeamTactics& Player(int j, int m) { return TACTICS_records.player[j][0][m]; }
  // Works on a copy, so the stored record keeps its owner. It lets a player record, owned by a
  // player id, be compared with the team record, owned by the team id.
  static TeamTactics WithOwner(TeamTactics t, int32_t owner) {
    t.owner = owner;
    return t;
  }
  // Compares every byte, so a difference in a field that no test names is noticed too.
  static bool Same(const TeamTactics& a, const TeamTactics& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  fs::path root_;
  bigtest::Bytes image_;
};

TEST_F(TacticsTest, DefaultsAloneGiveEqualTeamAndPlayerRecords) {
  SHOT_state.shooter = P(0, 9);  // a shot pending from before: the read starts the record anew
  SHOT_state.stickMagnitude = 0.25f;
  TACTICS_readOptionValues(0);
  EXPECT_EQ(SHOT_state.shooter, nullptr);
  EXPECT_EQ(SHOT_state.stickMagnitude, 1.0f);
  const TeamTactics& normal = Team(2);
  EXPECT_EQ(normal.owner, 77);
  // 100 less 60 for the dribble and 50 for the pass gives -10; the value is not clamped at zero.
  EXPECT_EQ(normal.remainingPercent, -10);  // nothing checks that they add up
  EXPECT_EQ(normal.groundPassPercent, 65);
  EXPECT_EQ(Team(0).remainingPercent, 100);  // an absent section: zeros
  EXPECT_EQ(Team(3).shotDistance, 1500);
  for (int j = 0; j < TACTICS_SLOTS; ++j)
    for (int m = 0; m < MENTALITY_COUNT; ++m) {
      EXPECT_EQ(Player(j, m).owner, P(0, j)->playerId);
      // With no team or player file, the owner is all that may differ between the two kinds of
      // record.
      EXPECT_TRUE(Same(WithOwner(Player(j, m), 77), Team(m))) << j << " " << m;
    }
  EXPECT_EQ(TACTICS_records.options[0].values[0], 1000);
  EXPECT_EQ(TACTICS_records.options[0].values[32], 7);
  EXPECT_EQ(TACTICS_records.currentOptionValues, &TACTICS_records.options[0]);
  EXPECT_EQ(TACTICS_records.flankOfAttack[0], 3);
}

// Settings 0, 1 and 2 pick dribble.ini, longball.ini and pass.ini, whose dribble value replaces
// the default 60. Other values, such as 3 and -1, leave the default, and returning to 60 after 15
// shows that nothing of the last style stays behind.
TEST_F(TacticsTest, StyleFileByAttackSetting) {
  struct Case {
    int32_t attack, dribble;
  } cases[] = {{0, 70}, {1, 5}, {2, 15}, {3, 60}, {-1, 60}};
  for (const Case& c : cases) {
    MatchSetup::Instance()->teams[0].tacticValue[1] = c.attack;
    TACTICS_loadFiles(0, 77);
    EXPECT_EQ(Team(2).dribblePercent, c.dribble) << c.attack;
    EXPECT_EQ(Player(4, 2).dribblePercent, c.dribble) << c.attack;
  }
}

// The files are layered: defaults, then team, then player. The player ids are 1000 plus the slot,
// so pl1003.ini belongs to slot 3 and pl1010.ini to slot 10, the last one.
TEST_F(TacticsTest, TeamAndPlayerFilesOverrideTheirOwnRecords) {
  Write("tm77.ini", "[NORMAL]\nCPU_PASS_PERCENT = 40\n");
  Write("pl1003.ini", "[ATTACK]\nCPU_SHOT_DIST = 900\n");
  Write("pl1010.ini", "OPTION_VALUE_WALLPASS = 55\n[ATTACK]\nCPU_SHOT_DIST = 2000\n");
  TACTICS_readOptionValues(0);
  EXPECT_EQ(Team(2).passPercent, 40);
  EXPECT_EQ(Team(3).shotDistance, 1500);
  EXPECT_EQ(Player(3, 3).shotDistance, 900);
  EXPECT_EQ(Player(3, 2).passPercent, 40);  // the team file reaches every player
  EXPECT_EQ(Player(4, 3).shotDistance, 1500);  // restored between players
  EXPECT_EQ(Player(10, 3).shotDistance, 2000);
  // The last player's files leave the option values.
  EXPECT_EQ(TACTICS_records.options[0].values[32], 55);

  // Texts are read once: gone from disk, a re-read still has them, and it
  // allocates nothing.
  fs::remove(root_ / "pl1003.ini");
  // The counts are taken after the file is removed, so only the second read lies between them.
  const AllocCounts before = ALLOC_counts();
  TACTICS_readOptionValues(0);
  const AllocCounts after = ALLOC_counts();
  EXPECT_EQ(after.mallocs, before.mallocs);
  EXPECT_EQ(after.memAllocs, before.memAllocs);
  EXPECT_EQ(Player(3, 3).shotDistance, 900);
  // The next match start reads the files anew.
  CPU_resetState();
  TACTICS_readOptionValues(0);
  // With the stored texts dropped and the file gone, slot 3 falls back to the 1500 of the default
  // [ATTACK] section.
  EXPECT_EQ(Player(3, 3).shotDistance, 1500);
}

// A player record serves only the player whose id it was read for. Id 1003 in slot 3 gets the 900
// from his file; once the slot holds 1013, the team's 1500 applies.
TEST_F(TacticsTest, SelectionServesASubstituteTheTeamRecord) {
  Write("pl1003.ini", "[ATTACK]\nCPU_SHOT_DIST = 900\n");
  TACTICS_readOptionValues(0);
  TACTICS_selectRecords(P(0, 3), 3);
  ASSERT_EQ(TACTICS_records.currentTactics, &Player(3, 3));
  EXPECT_EQ(TACTICS_records.currentTactics->shotDistance, 900);
  EXPECT_EQ(TACTICS_records.currentOptionValues, &TACTICS_records.options[0]);
  // A substitute in slot 3: the team record of the mentality, his id kept out.
  P(0, 3)->playerId = 1013;
  TACTICS_selectRecords(P(0, 3), 3);
  EXPECT_TRUE(Same(*TACTICS_records.currentTactics, Team(3)));
}

TEST_F(TacticsTest, NoDefaultFileGivesZeroRecords) {
  TACTICS_readOptionValues(0);
  // Makes sure the records hold something first, as the zeros checked below would otherwise prove
  // nothing.
  ASSERT_EQ(Team(2).dribblePercent, 60);
  for (const std::vector<bigtest::Member>& members :
       {std::vector<bigtest::Member>{{"pass.ini", "[NORMAL]\nCPU_DRIBBLE_PERCENT = 15\n"}},
        std::vector<bigtest::Member>{}}) {
    TACTICS_readOptionValues(0);
    UseArchive(members);
    TACTICS_loadFiles(0, 77);
    // The comparison covers the owner too, so even the team id 77 must be absent from the record.
    EXPECT_TRUE(Same(Team(2), TeamTactics{}));
    EXPECT_TRUE(Same(Player(5, 3), TeamTactics{}));
    // Restores the defaults so that the read opening the next pass has a default file to work
    // from.
    UseArchive({{"default.ini", kDefault}});
  }
  TACTICS_setArchive(nullptr, 0);  // no preload either
  TACTICS_loadFiles(0, 77);
  EXPECT_TRUE(Same(Team(2), TeamTactics{}));
}

// The value 99 marks an untouched record: mentalities 5 and -1 must leave it, while 2 reads the 5
// stored under NORMAL.
TEST_F(TacticsTest, ReadMentalityRefusesOtherValues) {
  Settings_SetInt("NORMAL/CPU_SHOT_DIST", 5);
  TeamTactics t{};
  t.shotDistance = 99;
  TACTICS_readMentality(&t, 1, 5);
  TACTICS_readMentality(&t, 1, -1);
  EXPECT_EQ(t.shotDistance, 99);
  TACTICS_readMentality(&t, 1, 2);
  EXPECT_EQ(t.shotDistance, 5);
}

}  // namespace
}  // namespace playertest
