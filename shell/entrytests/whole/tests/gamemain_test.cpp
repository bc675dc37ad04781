// The whole program in a child process: the start-up, two games (the first
// match played to its end, the second ended by the auto-exit) and the
// shutdown, recorded step by step and compared with the order the game main
// runs them in.
#include "shell/gamemain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "match/core/aiframe.h"
#include "shell/db/dbfile.h"
#include "shell/matchstep.h"

namespace {

std::FILE* g_trace = nullptr;

// One line a step: the step, the game, the database state, whether the main
// database is open, the back-end exit code at that moment, and whether the
// match AI was handed the preloaded animation block and animation list.
void RecordStep(const char* step) {
  const AiFrameControl& init = AI_control();
  std::fprintf(g_trace, "%s|%d|%d|%d|%d|%d\n", step, GAME_getGameNumber(), DB_getState(),
               DB_getMainDatabase() != nullptr ? 1 : 0, BE_getExitCode(),
               init.animation != nullptr && init.animationList != nullptr ? 1 : 0);
  std::fflush(g_trace);
}

struct Step {
  std::string name;
  int game, dbState, mainOpen, exitCode, preloaded;
};

std::vector<Step> ReadTrace(const std::string& path) {
  std::vector<Step> steps;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    Step s;
    const size_t a = line.find('|');
    s.name = line.substr(0, a);
    std::sscanf(line.c_str() + a + 1, "%d|%d|%d|%d|%d", &s.game, &s.dbState, &s.mainOpen, &s.exitCode,
                &s.preloaded);
    steps.push_back(s);
  }
  return steps;
}

// The start-up (GAME_startSystem, then the rest of GAME_main's start-up).
const char* const kStartup[] = {
    "CONFIG_createStore()",
    "APP_loadStartupSettings()",
    "SHAPE_sethooks(ShapeAlloc, ShapeAllocAligned, ShapeRelease)",
    "SGR_createPools()",
    "CONFIG_storeHeapBudget()",
    "ASYNCFILE_init(20, 0)",
    "CONFIG_loadIniArchives()",
    "OptionsManager::BindSettings()",
    "CONFIG_loadIniFiles()",
    "AsynchLoader::CreateInstance(nullptr, 500)",
    "AsynchLoader::Instance()->InitFat(\"data/kivo.fat\", 500)",
    "AUTOEXIT_readSettings()",
    "NIGHTRUN_reset(TIMER_getfrequency())",
    "APP_finishStartupSettings()",
    "MATH_seedrand(ReadTsc32())",
    "SIMRAND_seed(static_cast<int32_t>(ReadTsc32()))",
    "RM_readProductID()",
    "RM_initRenderer()",
    "RMFONT_init()",
    "DB_startup()",
    "LANG_chooseTextLanguage()",
    "CONFIG_applySoakPresets()",
    "entryseam::LoaderInitRequests(100)",
    "CONFIG_setTextLanguage()",
    "NIGHTRUN_startLoad(1)",
    "APP_startup()",
    "BE_preloadResources()",
    "FE_startup()",
    "GUI_LoadPreloadArchives()",
    "APP_addFocusLostCallback(CommFocusCallback)",
    "APP_setLocaleOptions()",
    "RMFONT_resetSlots()",
    "RMFONT_freeUnlocked()",
    "entryseam::InputCommand(0, 0)",
    "SettingsStore::Instance()->LoadIniFile(\"gui.ini\", nullptr)",
    "ReadChangelist()",
    "QuickSim_LoadData()",
    "AICMD_allocFrameData()",
    "AICMD_reset()",
    "GAME_startMatchSystems()",
    "RM_selectActiveConfig()",
    "FORMATION_allocIndex()",
    "CAMERA_createCameraSets()",
    "CAMERA_createSystem()",
    "DB_setMemoryFlags(0)",
    "AUDIO_init()",
    "entryseam::CreateSideTable()",
};

// One game with a match.
const char* const kGame[] = {
    "FE_enter()",
    "FE_run()",
    "NIGHTRUN_startLoad(2)",
    "FE_leave()",
    "PBP_captureMatchContext()",
    "BE_enter()",
    "JUKEBOX_closeImportLog()",
    "NIGHTRUN_markTime(2)",
    "DIAG_writeHeapDump(0, \"STC_BE_ENTER.csv\")",
    "BE_run()",
    "DIAG_setPhase(DIAGPHASE_LOADING)",
    "NIGHTRUN_startLoad(3)",
    "BE_leave()",
    "NIGHTRUN_rearmLoads()",
};

// The shutdown and the exit path.
const char* const kShutdown[] = {
    "entryseam::FreeSideTable()",
    "FE_shutdown()",
    "GUI_CloseDataFiles()",
    "entryseam::InputCommand(1, 0)",
    "ONLINE_shutdown()",
    "APP_removeFocusLostCallback(CommFocusCallback)",
    "RMFONT_freeAll()",
    "GAME_stopMatchSystems()",
    "RMFONT_shutdown()",
    "RM_shutdown()",
    "AUDIO_stopLoadingMusic()",
    "CAMERA_destroySystem()",
    "FORMATION_freeIndex()",
    "AUDIO_shutdown()",
    "AICMD_freeFrameData()",
    "BE_freeResources()",
    "APP_exit()",
    "SYNCTASK_remove(APP_checkFocus)",
    "APP_removeWindowFocusCallback()",
    "APP_restoreSystemParameters()",
    "systemexit()",
};

// The child: the demonstration run of the program in the scratch folder.
void RunGame(const std::filesystem::path& folder, const std::string& trace) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  // Folders of its own: no other game's single-instance lock, nothing
  // written into the user's folders.
  for (const char* sub : {"run", "share", "config"}) std::filesystem::create_directories(folder / sub);
  std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder / "share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  ::dup2(2, 1);  // the alert channel's lines reach the parent's check
  std::filesystem::current_path(folder);
  g_trace = std::fopen(trace.c_str(), "w");
  GAME_setStepHook(RecordStep);
  static char program[] = "kivo2005";
  static char a1[] = "-skip_fe=1", a2[] = "AUTO_EXIT_ENABLED=1", a3[] = "AUTO_EXIT_BE_PASSES=2",
              a4[] = "AUTO_EXIT_TIMEOUT_IN_FRAMES=30", a5[] = "OPTIONS/HALF_LENGTH=1",
              a6[] = "GENERATE_DUMP=1", a7[] = "LOOP_VIRTUAL_CLOCK=1";
  static char* argv[] = {program, a1, a2, a3, a4, a5, a6, a7, nullptr};
  GAME_entry(8, argv);
}

TEST(GameMainTest, TwoGamesRunInOrderAndEndThroughTheExitPath) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* binary = KIVO_TEST_BINARY_DIR;
  // A folder of a fixed name: the death test's child runs this body again
  // up to the run itself.
  const std::filesystem::path folder = std::filesystem::current_path() / "gamemain_run";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::create_directory_symlink(std::filesystem::path(binary) / "data", folder / "data");
  const std::string trace = (folder / "steps.txt").string();

  EXPECT_EXIT(RunGame(folder, trace), ::testing::ExitedWithCode(0),
              "\n\\*\\*\\*\\*\\*\n\\* Entering Game: 1\n\\*\\*\\*\\*\\*\n");

  const std::vector<Step> steps = ReadTrace(trace);
  std::vector<std::string> expected(std::begin(kStartup), std::end(kStartup));
  for (int game = 0; game < 2; ++game) expected.insert(expected.end(), std::begin(kGame), std::end(kGame));
  expected.insert(expected.end(), std::begin(kShutdown), std::end(kShutdown));
  std::vector<std::string> got;
  for (const Step& s : steps) got.push_back(s.name);
  EXPECT_EQ(got, expected);

  // The facts along the way.
  int matchesLeft = 0;
  for (const Step& s : steps) {
    if (s.name == "JUKEBOX_closeImportLog()") {
      // Inside the match: the main database is closed.
      EXPECT_EQ(s.dbState, DB_STATE_MATCH) << s.game;
      EXPECT_EQ(s.mainOpen, 0) << s.game;
      // The match AI got the blocks preloaded from "dress0.big".
      EXPECT_EQ(s.preloaded, 1) << s.game;
    } else if (s.name == "FE_run()") {
      // Every front-end entry opens the databases again.
      EXPECT_EQ(s.dbState, DB_STATE_FRONTEND) << s.game;
      EXPECT_EQ(s.mainOpen, 1) << s.game;
    } else if (s.name == "DIAG_setPhase(DIAGPHASE_LOADING)") {
      // The first match ends played to its end, the second by the quit.
      EXPECT_EQ(s.exitCode, s.game == 1 ? BE_EXIT_FINISHED : BE_EXIT_QUIT) << s.game;
      ++matchesLeft;
    }
  }
  EXPECT_EQ(matchesLeft, 2);
  EXPECT_TRUE(std::filesystem::exists(folder / "finished.txt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "STC_BE_ENTER.csv"));
  std::filesystem::remove_all(folder);
}

}  // namespace
