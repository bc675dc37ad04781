// The data files a match reads, each found built in the data set (the build
// folder is the install folder, KIVO_BINARY_DIR): the members of the match
// archive dress0.big, the ball tables loose in the install folder, and the
// collision file of every stadium the database's teams play in. A member
// still shipped as the archive's placeholder counts as not built; those whose
// writers have not landed yet are listed, not failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/msgbox.h"
#include "platform/bigfile.h"
#include "platform/settings.h"
#include "shell/config.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbpredicate.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbresult.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the match archive's placeholders begin with (tools/data_be/dress0).
constexpr const char kPlaceholder[] = "KIVO 2005 placeholder member";

struct DataFile {
  const char* name;
  const char* builtBy;
  bool pending;  // its writer has not landed: listed when missing
};

// Members of data/cmn/be/dress0.big the match (or its preload) reads.
constexpr DataFile kArchived[] = {
    {"formdata.big", "tools/formgen", false},
    {"aicpu.big", "kvbig from tools/data_aicpu", false},
    {"animlist.bin", "tools/animbank", false},
    {"setplays.big", "the set plays' writer", true},
    {"setplays.bin", "the set plays' writer", true},
    {"savecat.bin", "the save categories' writer", true},
    {"balltab.bin", "tools/balltabgen", false},
    {"balltabr.bin", "tools/balltabgen", false},
    {"ai.ebo", "tools/animclip", false},
    {"skl.ebo", "tools/animskel", false},
    {"skin_skl.ebo", "tools/animskel", false},
};
// Loose in the install folder.
constexpr DataFile kLoose[] = {
    {"balltab.bin", "tools/balltabgen", false},
    {"balltabr.bin", "tools/balltabgen", false},
    {"data/cmn/be/flag.ebo", "tools/animclip", false},
};

bool Built(const uint8_t* data, size_t size) {
  return data != nullptr && size > 0 &&
         !(size >= sizeof kPlaceholder - 1 && std::equal(kPlaceholder, kPlaceholder + sizeof kPlaceholder - 1, data));
}

class MatchData : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* binary = std::getenv("KIVO_BINARY_DIR");
    if (!binary) GTEST_SKIP() << "KIVO_BINARY_DIR names the build tree";
    install_ = binary;
  }
  std::string install_;
};

TEST_F(MatchData, EveryFileTheMatchReadsIsBuilt) {
  const std::string dress = ReadFile(install_ + "/data/cmn/be/dress0.big");
  ASSERT_FALSE(dress.empty()) << "data/cmn/be/dress0.big is not built";
  std::string pending;
  for (const DataFile& f : kArchived) {
    uint32_t size = 0;
    const uint8_t* member = BIGFILE_member(dress.data(), dress.size(), f.name, &size);
    if (f.pending && !Built(member, size)) {
      pending += std::string(" ") + f.name;
      continue;
    }
    EXPECT_TRUE(Built(member, size)) << "dress0.big|" << f.name << " is not built by " << f.builtBy;
  }
  for (const DataFile& f : kLoose) {
    const std::string bytes = ReadFile(install_ + "/" + f.name);
    EXPECT_TRUE(Built(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
        << f.name << " is not built by " << f.builtBy;
  }
  if (!pending.empty()) std::printf("not built yet (their writers have not landed):%s\n", pending.c_str());
}

// The stadium of every team of the shipped database has its collision file
// in the stadium archive, under the name the match asks for.
TEST_F(MatchData, EveryTeamsStadiumHasItsCollisionFile) {
  const std::string coll = ReadFile(install_ + "/data/cmn/be/coll.big");
  ASSERT_FALSE(coll.empty()) << "data/cmn/be/coll.big is not built";
  SettingsStore* s = SettingsStore::Instance();
  s->Shutdown();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  os::SetMessageBoxHeadless(true);
  DATAFILE_initFolders();
  DATAFILE_setFolders((install_ + "/").c_str(), "", "");
  ASSERT_GT(s->LoadIniArchive("data/cmn/ini.big"), 0);
  s->LoadIniArchive("data/cmn/ini_pc.big");
  for (const char* file : CONFIG_iniFiles) s->LoadIniFile(file, nullptr);
  DB_startup();
  std::vector<int> stadiums;
  if (REDUX::Database* db = DB_getMainDatabase()) {
    DbResultRef rows(db->Select("teams").Run());
    for (int i = 0; i < rows->GetRowCount(); ++i) stadiums.push_back(rows->GetRow(i).GetInt("stadiumid"));
  }
  DB_shutdown();
  DATAFILE_setFolders("", "", "");
  s->Shutdown();
  ASSERT_FALSE(stadiums.empty()) << "the shipped database has no teams";
  std::sort(stadiums.begin(), stadiums.end());
  stadiums.erase(std::unique(stadiums.begin(), stadiums.end()), stadiums.end());
  for (int n : stadiums) {
    char name[32];
    std::snprintf(name, sizeof name, "coll%i.bin", n);
    uint32_t size = 0;
    const uint8_t* member = BIGFILE_member(coll.data(), coll.size(), name, &size);
    EXPECT_TRUE(Built(member, size)) << name;
  }
}

// Every graded tuning the match reads (PLAYER_getGradedTuning) is in the
// shipped settings at all four grades: a missing key reads as 0 without a
// word.
TEST_F(MatchData, EveryGradedTuningTheMatchReadsIsShipped) {
  const std::string ini = ReadFile(install_ + "/data/cmn/ini.big");
  ASSERT_FALSE(ini.empty()) << "data/cmn/ini.big is not built";
  SettingsStore* s = SettingsStore::Instance();
  s->Shutdown();
  s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  os::SetMessageBoxHeadless(true);
  DATAFILE_initFolders();
  DATAFILE_setFolders((install_ + "/").c_str(), "", "");
  ASSERT_GT(s->LoadIniArchive("data/cmn/ini.big"), 0);
  s->LoadIniArchive("data/cmn/ini_pc.big");
  for (const char* file : CONFIG_iniFiles) s->LoadIniFile(file, nullptr);
  for (const char* name : {"DRIBBLE_OFFSET", "TRAP_DIST", "TRAP_FAIL_RATE", "TRAP_FTSTAR_RATE", "TRAP_FTSTUMBLE_RATE",
                           "PTAVOIDDELAY", "PTSTUMBLEDELAY"}) {
    for (const char* grade : {"POOR", "AVG", "GOOD", "EX"}) {
      const std::string key = std::string(name) + "_" + grade;
      EXPECT_TRUE(s->Exists(key.c_str())) << key;
    }
  }
  DATAFILE_setFolders("", "", "");
  s->Shutdown();
}

}  // namespace
