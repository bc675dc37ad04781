// Settings from ini files and ini archives read through the file system.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/datapath.h"
#include "platform/file.h"
#include "platform/lzpack.h"
#include "platform/settings.h"
#include "platform/tests/big_fixture.h"
#include "platform/tests/file_fixture.h"

namespace {

using bigtest::Archive;
using bigtest::Bytes;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The store is a singleton, so settings outlive a test unless they are dropped here. SetUp shuts
// it down before Init to start from an empty store, and TearDown closes it before the file system
// goes away.
class IniFiles : public filetest::FileSystemTest {
 protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    S()->Shutdown();
    S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  }
  void TearDown() override {
    S()->Shutdown();
    FileSystemTest::TearDown();
  }
  static SettingsStore* S() { return SettingsStore::Instance(); }
};

TEST_F(IniFiles, EveryIniMemberOfAnArchiveInDirectoryOrder) {
  const std::string path = Write("ini.big", Archive(2, 0,
                                                    {{"common.ini", "[A]\nX = 1\nY = 2\n"},
                                                     {"readme.txt", "[A]\nZ = 9\n"},
                                                     {"x.ini.bak", "[A]\nX = 3\n"},
                                                     {"X.INI", "[A]\nW = 4\n"},
                                                     {"bom.ini", "\xEF\xBB\xBFV = 5\n"}}));
  // The result counts settings read, not members or distinct keys: two from common.ini, one from
  // x.ini.bak and one from bom.ini make 4, although the second X replaces the first. x.ini.bak
  // takes part because ".ini" may stand anywhere in the name.
  EXPECT_EQ(S()->LoadIniArchive(path.c_str()), 4);
  EXPECT_EQ(S()->GetInt("A/X"), 3);  // the later member wins
  EXPECT_EQ(S()->GetInt("A/Y"), 2);
  EXPECT_EQ(S()->GetInt("A/Z"), 0);  // not an ini member
  EXPECT_EQ(S()->GetInt("A/W"), 0);  // ".INI" is not ".ini"
  // Members get no byte-order-mark treatment: the mark joins the key.
  EXPECT_EQ(S()->GetInt("V"), 0);
  EXPECT_EQ(S()->GetInt("\xEF\xBB\xBFV"), 5);

  EXPECT_EQ(S()->LoadIniArchive(Path("missing.big").c_str()), 0);
  // A directory cut short loads the members it still holds whole.
  Bytes cut = Archive(2, 0, {{"a.ini", "Q = 1\n"}, {"b.ini", "R = 2\n"}});
  // The three bytes lost are the end of b.ini's data. Its directory entry still gives six bytes,
  // so the member no longer fits in the file and is skipped whole, leaving the one setting of
  // a.ini.
  cut.resize(cut.size() - 3);
  EXPECT_EQ(S()->LoadIniArchive(Write("cut.big", cut).c_str()), 1);
  EXPECT_EQ(S()->GetInt("Q"), 1);
  EXPECT_EQ(S()->LoadIniArchive(Write("junk.big", B("no archive")).c_str()), 0);
}

TEST_F(IniFiles, IniFilesWithMarkPrefixAndPacking) {
  const std::string text = "[Options]\nHalf_Length = 4 // minutes\n";
  // Unlike an archive member, a plain file has its mark removed; otherwise the first line would
  // not start with "[" and the section would be lost.
  EXPECT_EQ(S()->LoadIniFile(Write("bom.ini", B("\xEF\xBB\xBF" + text)).c_str(), nullptr), 1);
  EXPECT_EQ(S()->GetInt("OPTIONS/HALF_LENGTH"), 4);
  EXPECT_EQ(S()->LoadIniFile(Write("gui.ini", B(text)).c_str(), "GUI"), 1);
  // The prefix goes in front of the section, so this key does not collide with the one loaded
  // above.
  EXPECT_EQ(S()->GetInt("GUI/OPTIONS/HALF_LENGTH"), 4);
  const std::string packed = "[P]\nK = " + std::string(200, 'k') + "\n";
  EXPECT_EQ(S()->LoadIniFile(Write("packed.ini", LZ_pack(packed.data(), packed.size())).c_str(), nullptr), 1);
  EXPECT_EQ(std::string(S()->GetString("P/K")), std::string(200, 'k'));
  EXPECT_EQ(S()->LoadIniFile(Path("missing.ini").c_str(), nullptr), 0);
  EXPECT_EQ(S()->LoadIniFile(Write("empty.ini", {}).c_str(), nullptr), 0);
  // Missing and empty files count as zero settings and must not report an error.
  EXPECT_TRUE(filetest::Errors().empty());
}

// The ini loader finds its file through the data-path hooks the game's
// data-path layer installs (a name resolved into a search folder).
std::string g_folder;
// The buffer is both the name and the result, so the full path is built aside before it is
// overwritten. The length includes the terminator: a 12-character path needs 13. A path that is
// too long leaves the buffer as it was, but one that fits is written even when the file does not
// exist.
bool ResolveInFolder(char* buffer, int length) {
  const std::string full = g_folder + "/" + buffer;
  if (static_cast<int>(full.size()) >= length) return false;
  std::snprintf(buffer, static_cast<size_t>(length), "%s", full.c_str());
  return FILE_exists(buffer) != 0;
}
bool ExistsInFolder(const char* name) { return FILE_exists((g_folder + "/" + name).c_str()) != 0; }
uint32_t SizeInFolder(const char* name) { return FILE_sizequiet((g_folder + "/" + name).c_str()); }
uint32_t LoadFromFolder(const char* name, void* buffer, uint32_t size) {
  return FILE_loadatquiet((g_folder + "/" + name).c_str(), buffer, static_cast<int32_t>(size));
}

TEST_F(IniFiles, IniFilesAreFoundThroughTheDataPaths) {
  const std::string path = Write("user.ini", B("[User]\nLevel = 7\n"));
  g_folder = path.substr(0, path.rfind('/'));
  EXPECT_EQ(S()->LoadIniFile("user.ini", nullptr), 0);  // not in the working folder
  const DataPathHooks hooks = {ExistsInFolder, SizeInFolder, LoadFromFolder, ResolveInFolder};
  // The hooks stay installed beyond this call, so they are removed at the end of the test; later
  // loads would otherwise search this folder too.
  DATAPATH_sethooks(&hooks);
  EXPECT_EQ(S()->LoadIniFile("user.ini", nullptr), 1);
  EXPECT_EQ(S()->GetInt("USER/LEVEL"), 7);
  EXPECT_EQ(S()->LoadIniFile("other.ini", nullptr), 0);
  DATAPATH_sethooks(nullptr);
}

}  // namespace
