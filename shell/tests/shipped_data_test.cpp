// The shipped data set as the game reads it: every settings key the shell
// and the match set-up read is shipped with its type (and the keys whose
// presence alone changes behaviour are not), each language database speaks
// its language, and the generated world has the shape of a football world.
// These tests need the build's data folder (KIVO_BINARY_DIR) and the source
// folder (KIVO_SOURCE_DIR, for the key list); they skip without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "career/career_services.h"
#include "os/msgbox.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbresult.h"
#include "shell/db/languagedb.h"
#include "shell/langchoice.h"

namespace {

namespace fs = std::filesystem;

std::string EnvFolder(const char* variable, const char* inside) {
  const char* root = std::getenv(variable);
  if (!root || !fs::exists(fs::path(root) / inside)) return "";
  return root;
}

// Settings and databases of <build> (the install folder) with a fresh store.
class Shipped : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = EnvFolder("KIVO_BINARY_DIR", "data/cmn/kivo.db");
    if (install_.empty()) GTEST_SKIP() << "no built data set (KIVO_BINARY_DIR/data/cmn)";
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    os::SetMessageBoxHeadless(true);
    TournamentManager::Current()->SetStandIn(0, false, 0);
    DATAFILE_initFolders();  // the settings loaders find files through these folders
    DATAFILE_setFolders((install_ + "/").c_str(), "", "");
  }
  void TearDown() override {
    if (started_) DB_shutdown();
    DbComputedField::SetHooks(nullptr, nullptr);
    DATAFILE_setFolders("", "", "");
    SettingsStore::Instance()->Shutdown();
  }
  // The ini sources in the start-up's order (the registry and the command
  // line hold nothing here).
  static void LoadShippedSettings() {
    SettingsStore* s = SettingsStore::Instance();
    ASSERT_GT(s->LoadIniArchive("data/cmn/ini.big"), 0);
    ASSERT_GT(s->LoadIniArchive("data/cmn/ini_pc.big"), 0);
    for (const char* file : CONFIG_iniFiles) s->LoadIniFile(file, nullptr);
  }
  void OpenDatabases() {
    LoadShippedSettings();
    DB_startup();
    started_ = true;
    ASSERT_EQ(DB_getState(), DB_STATE_FRONTEND);
  }
  static std::string Text(int id) { return LanguageDb::Instance()->GetString(id).Text(); }
  static REDUX::Database& Main() { return *DB_getMainDatabase(); }

  std::string install_;
  bool started_ = false;
};

struct ListedKey {
  std::string key;
  std::string type;
};

std::vector<ListedKey> ReadKeyList(const fs::path& path) {
  std::vector<ListedKey> keys;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    ListedKey k;
    words >> k.key >> k.type;
    keys.push_back(k);
  }
  return keys;
}

}  // namespace

TEST_F(Shipped, EveryKeyTheShellReadsIsShippedAndNoSwitchIs) {
  const std::string source = EnvFolder("KIVO_SOURCE_DIR", "tools/data/shipped_keys.txt");
  if (source.empty()) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR/tools/data)";
  const std::vector<ListedKey> keys = ReadKeyList(fs::path(source) / "tools/data/shipped_keys.txt");
  ASSERT_FALSE(keys.empty());
  LoadShippedSettings();
  SettingsStore* s = SettingsStore::Instance();
  const std::map<std::string, int> types = {{"int", SETTINGS_INT}, {"float", SETTINGS_FLOAT},
                                            {"string", SETTINGS_STRING}};
  for (const ListedKey& k : keys) {
    if (k.type == "absent") {
      EXPECT_FALSE(s->Exists(k.key.c_str())) << k.key << " must not be shipped";
      continue;
    }
    ASSERT_EQ(types.count(k.type), 1u) << "unknown type " << k.type << " of " << k.key;
    EXPECT_TRUE(s->Exists(k.key.c_str())) << k.key << " is not shipped";
    if (s->Exists(k.key.c_str())) {
      EXPECT_EQ(s->GetType(k.key.c_str()), types.at(k.type)) << k.key;
    }
  }
  // Form thresholds rise with the level, so every level can be reached.
  for (const char* prefix : {"PLAYER/PLAYER_FORM_", "PLAYER/GOALIE_FORM_"}) {
    for (int i = 2; i <= 9; ++i)
      EXPECT_LT(s->GetInt((prefix + std::to_string(i - 1)).c_str()), s->GetInt((prefix + std::to_string(i)).c_str()))
          << prefix << i;
  }
}

TEST_F(Shipped, EachLanguageDatabaseSpeaksItsLanguage) {
  OpenDatabases();
  const struct {
    const char* code;
    const char* friendlyCup;  // text 2402
    const char* may;          // text 153, the month name
  } cases[] = {{"eng", "Friendly Cup", "May"}, {"fre", "Coupe amicale", "mai"}, {"ger", "Freundschaftspokal", "Mai"}};
  for (const auto& c : cases) {
    // As the start-up does it with "TEXT_LANGUAGE_OVERRIDE" on the command line.
    SettingsStore::Instance()->SetString("TEXT_LANGUAGE_OVERRIDE", c.code);
    LANG_chooseTextLanguage();
    EXPECT_EQ(std::string(LanguageDb::Instance()->File().GetFileName()), std::string("data/cmn/fe/") + c.code + ".db");
    EXPECT_EQ(Text(2402), c.friendlyCup) << c.code;
    EXPECT_EQ(Text(153), c.may) << c.code;
    // Every club, league and stadium of the world has its name.
    DbResultRef teams(Main().Select("teams").Run());
    for (int i = 0; i < teams->GetRowCount(); ++i)
      EXPECT_FALSE(teams->GetRow(i).GetString("_teamname15").Length() == 0) << c.code << " team row " << i;
    DbResultRef leagues(Main().Select("leagues").Run());
    for (int i = 0; i < leagues->GetRowCount(); ++i)
      EXPECT_FALSE(leagues->GetRow(i).GetString("_leaguename15").Length() == 0) << c.code << " league row " << i;
  }
}

TEST_F(Shipped, TheWorldHasTheShapeOfAFootballWorld) {
  OpenDatabases();
  // Top leagues and second divisions of 16-20 clubs, squads of 22-30.
  DbQuery leagueQuery = Main().Select("leagues");
  leagueQuery.Where(DbAnd(DbIntGreaterEqual("level", 1), DbIntLessEqual("level", 2)));
  DbResultRef leagues(leagueQuery.Run());
  EXPECT_GE(leagues->GetRowCount(), 12);
  for (int l = 0; l < leagues->GetRowCount(); ++l) {
    const int leagueId = leagues->GetRow(l).GetInt("leagueid");
    DbQuery clubsQuery = Main().Select("leagueteamlinks");
    clubsQuery.Where(DbIntEquals("leagueid", leagueId));
    DbResultRef clubs(clubsQuery.Run());
    EXPECT_GE(clubs->GetRowCount(), 16) << "league " << leagueId;
    EXPECT_LE(clubs->GetRowCount(), 20) << "league " << leagueId;
    for (int c = 0; c < clubs->GetRowCount(); ++c) {
      const int teamId = clubs->GetRow(c).GetInt("teamid");
      const int squad = Main().Select("teamplayerlinks").Where(DbIntEquals("teamid", teamId)).Count();
      EXPECT_GE(squad, 22) << "team " << teamId;
      EXPECT_LE(squad, 30) << "team " << teamId;
    }
  }

  // Attributes follow the position: defenders tackle, forwards finish,
  // goalkeepers keep goal; ages lie in 17-38.
  struct Sums {
    double tackling = 0, shotaccuracy = 0, handling = 0;
    int count = 0;
  } byLine[4];
  DbResultRef players(Main().Select("players").LeftJoin("playerwrite").Run());
  for (int i = 0; i < players->GetRowCount(); ++i) {
    const DbRow p = players->GetRow(i);
    const int pos = p.GetInt("preferredposition1");
    Sums& s = byLine[pos == 0 ? 0 : pos <= 8 ? 1 : pos <= 25 ? 2 : 3];
    s.tackling += p.GetInt("tackling");
    s.shotaccuracy += p.GetInt("shotaccuracy");
    s.handling += p.GetInt("handling");
    ++s.count;
    const int age = p.GetInt("_age");
    EXPECT_TRUE(age >= 17 && age <= 38) << p.GetInt("playerid") << " aged " << age;
  }
  for (const Sums& s : byLine) ASSERT_GT(s.count, 0);
  auto mean = [](double sum, int count) { return sum / count; };
  EXPECT_GT(mean(byLine[1].tackling, byLine[1].count), mean(byLine[3].tackling, byLine[3].count) + 10);
  EXPECT_GT(mean(byLine[3].shotaccuracy, byLine[3].count), mean(byLine[1].shotaccuracy, byLine[1].count) + 10);
  EXPECT_GT(mean(byLine[0].handling, byLine[0].count), mean(byLine[2].handling, byLine[2].count) + 30);

  // A season in progress: some games played, some to come, and standings
  // that count them.
  const int played = Main().Select("fixtures").Where(DbIntGreaterEqual("home_score", 0)).Count();
  const int toCome = Main().Select("fixtures").Where(DbIntLess("home_score", 0)).Count();
  EXPECT_GT(played, 0);
  EXPECT_GT(toCome, played);
  EXPECT_GT(Main().Select("team_lookup").Where(DbIntGreater("num_wins", 0)).Count(), 0);
  // Small grounds exist beside the big ones.
  SettingsStore* s = SettingsStore::Instance();
  const int small = s->GetInt("SMALL_STADIUM_MAXCAPACITY");
  EXPECT_GT(Main().Select("stadiums").Where(DbIntLess("capacity", small)).Count(), 0);
  EXPECT_GT(Main().Select("stadiums").Where(DbIntGreaterEqual("capacity", small)).Count(), 0);
}
