// The shipped data set as the game reads it: every settings key the shell
// and the match set-up read is shipped with its type (and the keys whose
// presence alone changes behaviour are not), each language database speaks
// its language and has words for every text the game draws, the generated
// world has the shape of a football world, and every team's kits tell the
// sides, and the goalkeepers, apart.
// These tests need the build's data folder (KIVO_BINARY_DIR) and the source
// folder (KIVO_SOURCE_DIR, for the key list); they skip without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "career/career_services.h"
#include "os/msgbox.h"
#include "platform/settings.h"
#include "render/indicator/hudtexts.h"
#include "shell/config.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbresult.h"
#include "shell/db/languagedb.h"
#include "shell/langchoice.h"
#include "shell/sysmsg.h"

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

namespace {

struct DrawnText {
  int32_t id;
  const char* where;
};

// Every language text the built game can put on the screen or in a
// message, by where it appears. The HUD's come from its own tables.
std::vector<DrawnText> DrawnTexts() {
  std::vector<DrawnText> ids;
  for (int32_t id : RMINDICATOR_WATERMARK_TEXTS) ids.push_back({id, "watermark"});
  for (int32_t id : RMINDICATOR_INSTRUCTION_GROUPS) ids.push_back({id, "team-instruction heading"});
  for (const auto& group : RMINDICATOR_INSTRUCTION_CHOICES)
    for (int32_t id : group) ids.push_back({id, "team-instruction choice"});
  // The set-play panel's plays (the option texts of the set-play zones).
  for (int32_t id : {5074, 5075, 5077, 5078, 5079, 5080, 5081, 5082, 5083, 5084, 5085, 5086, 5087, 5088, 5089, 5090,
                     5091, 5092, 5093, 5094, 5095, 5096})
    ids.push_back({id, "set-play panel"});
  for (int32_t id : SYSMSG_textIds) ids.push_back({id, "system message"});
  ids.push_back({147, "date pattern"});
  for (int m = 1; m <= 12; ++m) {
    ids.push_back({148 + m, "month"});
    ids.push_back({167 + m, "short month"});
  }
  for (int32_t p = 600; p <= 632; ++p) ids.push_back({p, "playing position"});
  for (int32_t id : {1542, 1543, 1544, 1545, 1546, 2299}) ids.push_back({id, "career news"});
  // Injury names: minor, moderate and severe kinds.
  for (int32_t kind = 0; kind < 42; ++kind)
    if (kind < 8 || (kind >= 18 && kind < 26) || kind >= 38) ids.push_back({5712 + kind, "injury name"});
  ids.push_back({2402, "friendly's competition"});
  ids.push_back({5102, "online waiting screen"});
  ids.push_back({5778, "front-end figure's shirt name"});
  return ids;
}

// A text that only says which text it stands for: a generated
// "Match text 2127", "Spieltext 76", "Injury 44" or one ending in its own
// number.
bool IsPlaceholder(const std::string& text, int32_t id) {
  for (const char* word : {"Match text ", "Texte de match ", "Spieltext ", "Menu text ", "Texte de menu ", "Menütext ",
                           "Injury ", "Blessure ", "Verletzung "})
    if (text.rfind(word, 0) == 0 && text.find_first_not_of("0123456789", std::string(word).size()) == std::string::npos)
      return true;
  const std::string number = " " + std::to_string(id);
  return text.size() >= number.size() && text.compare(text.size() - number.size(), number.size(), number) == 0;
}

TEST(ShippedTextsRule, PlaceholdersAreToldFromTexts) {
  const struct {
    const char* text;
    int32_t id;
    bool placeholder;
  } cases[] = {
      {"Match text 2127", 2127, true}, {"Spieltext 76", 76, true},    {"Injury 44", 5756, true},
      {"Menütext 12", 12, true},       {"Tempo 5759", 5759, true},    {"LIVE", 2127, false},
      {"Injury time", 5000, false},    {"Top 10", 5010, false},       {"", 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlaceholder(c.text, c.id), c.placeholder) << c.text;
}

TEST_F(Shipped, EveryTextTheGameDrawsHasWordsInEveryLanguage) {
  OpenDatabases();
  LanguageDb* lang = LanguageDb::Instance();
  for (const char* code : {"eng", "fre", "ger"}) {
    ASSERT_TRUE(lang->SetLanguage(code));
    for (const DrawnText& t : DrawnTexts()) {
      const std::string text = lang->GetString(t.id).Text();
      EXPECT_FALSE(text.empty()) << code << " text " << t.id << " (" << t.where << ") is missing";
      EXPECT_FALSE(IsPlaceholder(text, t.id)) << code << " text " << t.id << " (" << t.where << ") reads \"" << text
                                              << "\"";
    }
  }
}

TEST_F(Shipped, EveryInjuryTheWorldHoldsHasAName) {
  OpenDatabases();
  ASSERT_TRUE(LanguageDb::Instance()->SetLanguage("eng"));
  DbQuery q = Main().Select("playerstats");
  q.Where(DbIntGreater("injurytype", 0));
  DbResultRef rows(q.Run());
  ASSERT_GT(rows->GetRowCount(), 0);
  for (int i = 0; i < rows->GetRowCount(); ++i) {
    const int32_t type = rows->GetRow(i).GetInt("injurytype");
    const std::string name = LanguageDb::Instance()->GetString(5712 + type).Text();
    EXPECT_TRUE(!name.empty() && !IsPlaceholder(name, 5712 + type)) << "injury type " << type << ": \"" << name << "\"";
  }
}

// ---- kits ----------------------------------------------------------------------------

struct Hsv {
  double h, s, v;  // radians, 0..1, 0..1
};

Hsv ToHsv(int r, int g, int b) {
  const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
  const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
  Hsv out{0.0, mx > 0.0 ? (mx - mn) / mx : 0.0, mx};
  if (mx > mn) {
    double h = mx == R ? (G - B) / (mx - mn) : mx == G ? 2.0 + (B - R) / (mx - mn) : 4.0 + (R - G) / (mx - mn);
    h /= 6.0;
    if (h < 0.0) h += 1.0;
    out.h = h * 2.0 * M_PI;
  }
  return out;
}

// The front end's kit distance in the HSV cone.
double Distance(const Hsv& a, const Hsv& b) {
  return std::sqrt((b.v - a.v) * (b.v - a.v) + std::pow(b.s * std::cos(b.h) - a.s * std::cos(a.h), 2) +
                   std::pow(b.s * std::sin(b.h) - a.s * std::sin(a.h), 2));
}

constexpr double kClash = 0.23;
// A goalkeeper's shirt keeps this far from the faces' skin colours.
constexpr double kSkinClearance = 0.3;
// The faces' skin colours.
const Hsv kSkin[] = {ToHsv(0xE6, 0xBA, 0x98), ToHsv(0x7C, 0x52, 0x36), ToHsv(0xC0, 0x8A, 0x62),
                     ToHsv(0xD6, 0xA6, 0x7E), ToHsv(0xE0, 0xB4, 0x92)};

TEST(ShippedKitsRule, DistanceAndSkinTell) {
  // Team 102's keeper once wore colour 10 head to toe: a skin tone.
  const Hsv flesh = ToHsv(255, 198, 140);
  double nearest = 1e9;
  for (const Hsv& s : kSkin) nearest = std::min(nearest, Distance(flesh, s));
  EXPECT_LE(nearest, kSkinClearance);
  nearest = 1e9;  // a dark brown shirt reads as skin too
  for (const Hsv& s : kSkin) nearest = std::min(nearest, Distance(ToHsv(89, 54, 18), s));
  EXPECT_LE(nearest, kSkinClearance);
  EXPECT_GT(Distance(ToHsv(255, 0, 0), ToHsv(0, 0, 255)), kClash);
  EXPECT_NEAR(Distance(ToHsv(255, 255, 255), ToHsv(0, 0, 0)), 1.0, 1e-9);
  EXPECT_NEAR(Distance(ToHsv(10, 200, 30), ToHsv(10, 200, 30)), 0.0, 1e-9);
}

TEST_F(Shipped, EveryTeamsKitsTellTheSidesAndTheKeeperApart) {
  OpenDatabases();
  std::map<int, Hsv> colour;
  {
    DbResultRef rows(Main().Select("coloridtorgb").Run());
    for (int i = 0; i < rows->GetRowCount(); ++i) {
      const DbRow r = rows->GetRow(i);
      colour[r.GetInt("colorid")] = ToHsv(r.GetInt("red"), r.GetInt("green"), r.GetInt("blue"));
    }
  }
  DbResultRef teams(Main().Select("teams").Run());
  ASSERT_EQ(teams->GetRowCount(), 214);
  for (int t = 0; t < teams->GetRowCount(); ++t) {
    const int team = teams->GetRow(t).GetInt("teamid");
    DbQuery q = Main().Select("teamkits");
    q.Where(DbIntEquals("teamid", team));
    DbResultRef kits(q.Run());
    ASSERT_EQ(kits->GetRowCount(), 3) << "team " << team;
    Hsv shirt[3], stored[3];
    int shirtId[3] = {}, shortsId[3] = {};
    for (int k = 0; k < 3; ++k) {
      const DbRow r = kits->GetRow(k);
      const int type = r.GetInt("kittype");
      ASSERT_TRUE(type >= 0 && type <= 2) << "team " << team;
      for (const char* field : {"jerseycolor1", "jerseycolor2", "shortcolor1", "sockcolor1", "numbercolor"}) {
        const int id = r.GetInt(field);
        ASSERT_TRUE(id >= 1 && id <= 63 && colour.count(id)) << "team " << team << " kit " << type << " " << field;
      }
      shirtId[type] = r.GetInt("jerseycolor1");
      shortsId[type] = r.GetInt("shortcolor1");
      shirt[type] = colour[shirtId[type]];
      stored[type] = {r.GetInt("kitclashavrhsv_h") * 0.01, r.GetInt("kitclashavrhsv_s") * 0.01,
                      r.GetInt("kitclashavrhsv_v") * 0.01};
      // The clash test reads the stored average; it is the shirt's colour.
      EXPECT_NEAR(stored[type].h, shirt[type].h, 0.011) << "team " << team << " kit " << type;
      EXPECT_NEAR(stored[type].s, shirt[type].s, 0.011) << "team " << team << " kit " << type;
      EXPECT_NEAR(stored[type].v, shirt[type].v, 0.011) << "team " << team << " kit " << type;
    }
    // A side whose first kit meets the other's changes into its second:
    // that must look different from its first.
    EXPECT_GT(Distance(stored[0], stored[1]), kClash) << "team " << team << ": first and second kits alike";
    for (int outfield = 0; outfield < 2; ++outfield)
      EXPECT_GT(Distance(stored[2], stored[outfield]), kClash)
          << "team " << team << ": goalkeeper dressed like kit " << outfield;
    for (const Hsv& s : kSkin)
      EXPECT_GT(Distance(shirt[2], s), kSkinClearance) << "team " << team << ": goalkeeper's shirt " << shirtId[2]
                                               << " is a skin tone";
    EXPECT_NE(shortsId[2], shirtId[2]) << "team " << team << ": goalkeeper one colour head to toe";
  }
}

}  // namespace
