// Configuration loading: the fixed order of the sources over real files, the
// option bindings, the soak presets and the text language.
#include "shell/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apptest.h"
#include "match/core/matchoptions.h"
#include "os/glprobe.h"
#include "os/msgbox.h"
#include "platform/allocator.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "tools/kvbig/bigwriter.h"

namespace {

using apptest::AppShellTest;
using apptest::S;
using apptest::WriteFile;

// Writes real archives, ini files and registry text into a temporary folder, runs the loaders over
// them and compares the settings store with what the last source should leave. Whole loading runs
// happen in a child process, since they change the working folder, start memory and files and end
// in exit; Checks prints each mismatch there and the exit code carries the verdict back. The soak
// and language tests stay in the test process. WriteArchive returns nothing because ASSERT needs a
// void function, so a failure leaves only this helper.
void WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<kvbig::Member> list;
  for (const auto& [name, text] : members) {
    kvbig::Member m;
    m.name = name;
    m.data.assign(text.begin(), text.end());
    list.push_back(m);
  }
  kvbig::Bytes image;
  std::string error;
  ASSERT_TRUE(kvbig::WriteArchive(list, kvbig::Options{}, &image, &error)) << error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(kvbig::WriteFile(path, image));
}

// Stands in for the graphics probe: the record is zeroed first, so the fields not named here are
// 0, and start-up sees a null device with OpenGL 2.1 and 64 MB whatever the machine has.
bool NullDevice(os::GraphicsCaps* caps) {
  *caps = os::GraphicsCaps{};
  caps->kind = os::GRAPHICS_NULL;
  caps->glMajor = 2;
  caps->glMinor = 1;
  caps->videoMemoryMB = 64;
  return true;
}

// Each check prints its failure; the child's exit code says whether all held.
struct Checks {
  // Starts true and is only ever cleared by a check, so one run prints every mismatch instead of
  // ending at the first.
  bool ok = true;
  void Text(const char* key, const char* want) {
    // The store may give null for the key; that counts as a mismatch and is printed as "(none)".
    const char* got = S()->GetString(key);
    if (!got || std::strcmp(got, want) != 0) {
      std::fprintf(stderr, "%s: \"%s\", want \"%s\"\n", key, got ? got : "(none)", want);
      ok = false;
    }
  }
  void Int(const char* key, int want) {
    // Existence is asked first, so that a key never made cannot pass for a stored 0, as with
    // OPTIONS/RADAR below.
    if (!S()->Exists(key) || S()->GetInt(key) != want) {
      std::fprintf(stderr, "%s: %d, want %d\n", key, S()->GetInt(key), want);
      ok = false;
    }
  }
  void True(bool condition, const char* what) {
    if (!condition) {
      std::fprintf(stderr, "%s\n", what);
      ok = false;
    }
  }
};

class ConfigOrderTest : public AppShellTest {
 protected:
  void SetUp() override {
    // In this style the child runs the test program again from its start and does not go on from a
    // fork. It therefore repeats the set-up and writes its own sources in its own temporary
    // folder. The flag must be set before EXPECT_EXIT is reached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppShellTest::SetUp();
  }
  // The sources: every one sets PROBE and a key of its own; the ini
  // archives both set ARCHIVE, the ini files all set INIFILE.
  void WriteSources() {
    const std::string install = temp_ / "install";
    // The names are in mixed case here but are looked up as PROBE and FROM_REGISTRY, so loading
    // must not depend on case; the dword value has to arrive as the number 1.
    WriteFile(temp_ / "config/KV PLAY/registry.ini",
              "[KIVO 2005]\n\"Probe\"=\"registry\"\n\"From_Registry\"=dword:00000001\n"
              "\"Windowed\"=dword:00000001\n");
    WriteArchive(install + "/data/cmn/ini.big",
                 {{"common.ini", "PROBE = inibig\nARCHIVE = ini.big\nFROM_INIBIG = 1\n"},
                  {"readme.txt", "PROBE = not an ini member\nFROM_TXT = 1\n"}});
    WriteArchive(install + "/data/cmn/ini_pc.big",
                 {{"pc.ini", "PROBE = inipc\nARCHIVE = ini_pc.big\nFROM_INIPC = 1\n"}});
    WriteArchive(install + "/config.dat", {{"saved.ini", "PROBE = configdat\nFROM_CONFIGDAT = 1\n"}});
    for (const char* name : CONFIG_iniFiles) {
      std::string key = name;
      // The name up to its first dot, in capitals, forms the file's own key: career.ini gives
      // FROM_CAREER.
      key = key.substr(0, key.find('.'));
      // The cast to unsigned char is needed because toupper is undefined for negative values other
      // than EOF.
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      WriteFile(install + "/" + name,
                "PROBE = " + std::string(name) + "\nINIFILE = " + name + "\nFROM_" + key + " = 1\n");
    }
    // user.ini also sets an option bound to the match code.
    WriteFile(install + "/user.ini",
              "PROBE = user.ini\nINIFILE = user.ini\nFROM_USER = 1\n[OPTIONS]\nHALF_LENGTH = 6\n");
    // A run-time folder is expected to be open to its owner only, hence mode 0700.
    mkdir((temp_ / "run").c_str(), 0700);
  }
};

// Runs the whole order of the sources in this process and leaves with 0
// when every check held.
[[noreturn]] void RunTheOrder(const apptest::TempFolder& temp_) {
  setenv("XDG_RUNTIME_DIR", (temp_ / "run").c_str(), 1);
  // The sources are found from the working folder, so this must come before any loader runs.
  std::filesystem::current_path(temp_ / "install");
  os::SetMessageBoxHeadless(true);
  os::SetGraphicsProbe(NullDevice);
  // The count passed below is 3 and leaves out the closing null. "-probe=cmdline" stores a text,
  // while an argument without "=" is stored as 1; that holds for the program name too, which is
  // why "./KIVO2005" is among the keys checked.
  static const char* const argv[] = {"./kivo2005", "-probe=cmdline", "from_cmdline", nullptr};
  CONFIG_setCommandLine(3, argv);
  // Drops the store the fixture made, so that CONFIG_createStore starts from nothing.
  S()->Shutdown();
  CONFIG_createStore();
  APP_loadStartupSettings();
  CONFIG_storeHeapBudget();
  CONFIG_loadIniArchives();
  // Binding comes after the archives and before the ini files, so the HALF_LENGTH of user.ini
  // arrives through a live binding and must reach MATCH_options.
  OptionsManager::BindSettings();
  CONFIG_loadIniFiles();
  Checks before;
  before.Text("PROBE", "user.ini");  // the last ini file, until the second command-line pass
  APP_finishStartupSettings();
  CONFIG_applySoakPresets();
  CONFIG_setTextLanguage();

  Checks c;
  c.ok = before.ok;
  c.Text("PROBE", "cmdline");
  c.Text("ARCHIVE", "ini_pc.big");
  c.Text("INIFILE", "user.ini");
  // The shared keys show only which source came last; these keys, one for each source, show that
  // the earlier ones were read as well.
  for (const char* key : {"FROM_REGISTRY", "FROM_CMDLINE", "FROM_INIBIG", "FROM_INIPC", "FROM_CONFIGDAT",
                          "FROM_COMMON", "FROM_AI", "FROM_SKU", "FROM_PRODUCT", "FROM_LOCALE", "FROM_CAREER",
                          "FROM_PLAYER", "FROM_USER", "./KIVO2005"}) {
    c.Int(key, 1);
  }
  c.True(!S()->Exists("FROM_TXT"), "a member without .ini in its name was read");
  c.Int("MEM_TOTAL_ALLOC", static_cast<int>(APP_getHeapBudget()));
  c.True(APP_getHeapBudget() > 0, "no heap budget");
  c.True(NuvelMemory::Instance() != nullptr, "the platform did not start");
  // The bound options follow their keys.
  c.Int("OPTIONS/HALF_LENGTH", 6);
  c.True(MATCH_options.halfLength == 6, "the half length is not bound");
  // A second value tells a live binding from a copy made once: 6 came from user.ini, and 9 must
  // show in the match options at once.
  S()->SetInt("OPTIONS/HALF_LENGTH", 9);
  c.True(MATCH_options.halfLength == 9, "the binding does not follow");
  c.Int("OPTIONS/RADAR", 0);  // bound keys are made
  c.True(ONLINE_shellStandin().bindSettings == 1 && ONLINE_shellStandin().startSnapshots == 1,
         "the options manager was not called");
  c.Text("OPTIONS/TEXT_LANGUAGE", "eng");
  c.True(getmainwindow() != nullptr, "no main window");
  c.True(APP_systemInfo().physicalMB > 0, "no system information");
  std::exit(c.ok ? 0 : 2);
}

TEST_F(ConfigOrderTest, EverySourceInItsPlaceAndTheCommandLineWins) {
  WriteSources();
  EXPECT_EXIT(RunTheOrder(temp_), ::testing::ExitedWithCode(0), "");
}

TEST_F(AppShellTest, SoakPresets) {
  S()->SetInt("SOAK_LOOPING", 1);
  // Set before the presets run, to show that they fill in SIDE_SELECT only where it is missing;
  // the next case leaves it out and gets "--".
  S()->SetString("SIDE_SELECT", "01");
  CONFIG_applySoakPresets();
  EXPECT_EQ(S()->GetInt("SUPER_SOAK"), 1);
  EXPECT_EQ(S()->GetInt("AUTO_BUTTON_PRESSES"), 1);
  EXPECT_TRUE(S()->Exists("SGR_DISABLE_PERFORMANCE_STATS"));
  EXPECT_EQ(S()->GetInt("SUPER_SOAK_ALL_TEAMS_STADIUMS"), 1);
  EXPECT_STREQ(S()->GetString("SIDE_SELECT"), "01");  // kept

  // Emptying the store between cases keeps the presets of one case from satisfying, or spoiling,
  // the checks of the next.
  S()->Shutdown();
  S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  S()->SetInt("SOAK_LOOPING", 1);
  // A chosen home team rules out the run through all teams and stadiums, so that preset must stay
  // absent.
  S()->SetInt("SUPER_SOAK_HOME_TEAM", 4);
  S()->SetInt("SOAK_NEVERENDING_GAME", 1);  // only without SOAK_LOOPING
  CONFIG_applySoakPresets();
  EXPECT_FALSE(S()->Exists("SUPER_SOAK_ALL_TEAMS_STADIUMS"));
  EXPECT_STREQ(S()->GetString("SIDE_SELECT"), "--");
  EXPECT_FALSE(S()->Exists("NEVERENDING_GAME"));

  S()->Shutdown();
  S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // On its own this key sets up one fixed match, with the front end skipped and stadium and teams
  // chosen, and leaves SUPER_SOAK unset.
  S()->SetInt("SOAK_NEVERENDING_GAME", 1);
  CONFIG_applySoakPresets();
  EXPECT_EQ(S()->GetInt("SKIP_FE"), 1);
  EXPECT_EQ(S()->GetInt("STADIUM_MODEL"), 107);
  EXPECT_EQ(S()->GetInt("HOME_TEAM"), 1);
  EXPECT_EQ(S()->GetInt("AWAY_TEAM"), 11);
  EXPECT_STREQ(S()->GetString("SIDE_SELECT"), "--");
  EXPECT_EQ(S()->GetInt("NEVERENDING_GAME"), 1);
  EXPECT_FALSE(S()->Exists("SUPER_SOAK"));

  S()->Shutdown();
  S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // With neither soak key set, the call must leave the store without presets.
  CONFIG_applySoakPresets();
  EXPECT_FALSE(S()->Exists("AUTO_BUTTON_PRESSES"));
}

TEST_F(AppShellTest, TextLanguageFromTheDefaultOrEnglish) {
  CONFIG_setTextLanguage();
  EXPECT_STREQ(S()->GetString("OPTIONS/TEXT_LANGUAGE"), "eng");
  S()->SetString("OPTIONS/DEFAULT_TEXT_LANGUAGE", "ger");
  CONFIG_setTextLanguage();
  EXPECT_STREQ(S()->GetString("OPTIONS/TEXT_LANGUAGE"), "ger");
  // A number under the key gives no usable text, so the language must go back to "eng" and replace
  // the "ger" left by the call before.
  S()->SetInt("OPTIONS/DEFAULT_TEXT_LANGUAGE", 5);  // not a text
  CONFIG_setTextLanguage();
  EXPECT_STREQ(S()->GetString("OPTIONS/TEXT_LANGUAGE"), "eng");
}

// The shipped data set holds the PC archive and the ini files: loaded in the
// fixed order they give the data set's values.
TEST_F(AppShellTest, TheDataSetsIniSourcesLoad) {
  const char* built = std::getenv("KIVO_BINARY_DIR");
  // A missing data set skips the test and does not fail it, so the suite also runs where only the
  // code was built.
  if (!built) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
  if (!std::filesystem::exists(std::string(built) + "/data/cmn/ini_pc.big")) {
    GTEST_SKIP() << "the data set is not built (make data)";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child starts memory (64u << 20 bytes, or 64 MB) and then the file system by hand, because
  // it calls the two loaders directly, without the start-up steps that RunTheOrder goes through.
  EXPECT_EXIT(
      {
        std::filesystem::current_path(built);
        NuvelMemory::Startup(64u << 20);
        FILESYS_init(0, 0, 0);
        CONFIG_loadIniArchives();
        CONFIG_loadIniFiles();
        Checks c;
        c.Int("WINDOWED", 1);                      // ini_pc.big
        c.Int("OPTIONS/HALF_LENGTH", 4);           // ini.big
        c.Text("AVAILABLE_LANGS", "eng,fre,ger");  // product.ini
        c.Text("OPTIONS/DEFAULT_TEXT_LANGUAGE", "eng");
        std::exit(c.ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
