/*
 * Runs the program from entry to exit. GAME_entry stores the arguments and calls GAME_main, which
 * brings up settings, loader, renderer and database, then the front end and match systems,
 * alternates front end and match until something ends the loop, tears down and leaves through
 * APP_exit. GAME_STEP is a comma expression: it reports the call's text to the hook, then yields
 * the call's own value, so a step can still initialise a variable. Order matters throughout, since
 * later steps use the settings store, the loader instance and the pools made by earlier ones.
 */
#include "shell/gamemain.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/standin_phase.h"
#include "career/standin_quicksim.h"
#include "frontend/standin_fe.h"
#include "match/core/matchapi.h"
#include "match/core/vibration.h"
#include "net/standin_flow.h"
#include "net/standin_gamepackets.h"
#include "net/standin_shell.h"
#include "platform/asyncfile.h"
#include "platform/asynchloader.h"
#include "platform/cpu.h"
#include "platform/exit.h"
#include "platform/file.h"
#include "platform/math.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "platform/shape.h"
#include "platform/ticks.h"
#include "presentation/standin_camera.h"
#include "render/rm/config.h"
#include "render/sgr/memory.h"
#include "render/font/scenefont.h"
#include "render/rm/manager.h"
#include "render/video/video.h"
#include "shell/app.h"
#include "shell/beloop.h"
#include "shell/config.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/diag.h"
#include "shell/display.h"
#include "shell/entry_seams.h"
#include "shell/feloop.h"
#include "shell/langchoice.h"
#include "shell/matchstep.h"

namespace {

int g_argc = 0;
char** g_argv = nullptr;
int g_gameNumber = 0;
// Null means that steps go unrecorded; GAME_noteStep tests it on each call.
GameStepHookFn g_stepHook = nullptr;

// Indexed by font (0 or 1). FE_startup fills a slot when the GUI accepts the file, and -1 marks a
// font that was not loaded or was refused.
int g_fontSlots[2] = {-1, -1};

// The shape module's allocations: tag "SGSM::SHAPE::" and the shape's name
// (at most 127 characters); a name that holds "::" is the tag itself.
void ShapeTag(char* tag, size_t size, const char* name) {
  if (name && std::strstr(name, "::"))
    std::snprintf(tag, size, "%s", name);
  else
    std::snprintf(tag, size, "SGSM::SHAPE::%s", name ? name : "");
}

// This hook and the aligned one take their blocks from the MEM allocator, which is why
// ShapeRelease gives them to MEM_free. The three have to change together.
void* ShapeAlloc(const char* name, size_t size, int flags) {
  char tag[128];
  ShapeTag(tag, sizeof tag, name);
  return MEM_alloc(tag, size, static_cast<uint32_t>(flags));
}

void* ShapeAllocAligned(const char* name, size_t size, int alignment, int offset, int flags) {
  char tag[128];
  ShapeTag(tag, sizeof tag, name);
  return MEM_allocaligned(tag, size, static_cast<size_t>(alignment), static_cast<size_t>(offset),
                          static_cast<uint32_t>(flags));
}

void ShapeRelease(void* block) { MEM_free(block); }

// The comm glue's window-focus callback: passes the focus state on.
void CommFocusCallback(int lost, int) { COMM_control(15, nullptr, lost); }

// Keeps the low 32 bits of the counter, the part that changes fastest, which suits a seed.
uint32_t ReadTsc32() { return static_cast<uint32_t>(TIMER_readtsc()); }

// "data/cl.bin": at most 256 bytes, terminated before the conversion.
void ReadChangelist() {
  if (!FILE_exists("data/cl.bin")) return;
  char text[257] = {};
  // Reading at most 256 bytes leaves the last of the 257 for the terminator, and a larger returned
  // count is held to 256 so that the write stays inside the buffer. A read of 6 bytes puts the
  // terminator at text[6].
  const uint32_t read = FILE_loadatquiet("data/cl.bin", text, 256);
  text[read <= 256 ? read : 256] = '\0';
  // strtol stops at the first character that is not part of the number, so a trailing newline does
  // no harm; text without a leading number stores 0. With no file the setting keeps whatever value
  // it had.
  Settings_SetInt("CHANGELIST_NUMBER", static_cast<int>(std::strtol(text, nullptr, 10)));
}

}  // namespace

// ---- recorded order ----------------------------------------------------------

void GAME_setStepHook(GameStepHookFn hook) { g_stepHook = hook; }
void GAME_noteStep(const char* step) {
  if (g_stepHook) g_stepHook(step);
}

// ---- entry -------------------------------------------------------------------

int GAME_entry(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  CONFIG_setCommandLine(argc, argv);
  // GAME_main is declared [[noreturn]], so control does not reach the end of this function and no
  // value is returned.
  GAME_main();
}

int GAME_argumentCount() { return g_argc; }
char** GAME_argumentVector() { return g_argv; }
int GAME_getGameNumber() { return g_gameNumber; }
int APP_getPatchVersion() { return Settings_GetInt("PATCH_VERSION"); }

void GAME_main() {
  GAME_startSystem();
  GAME_startup();
  GAME_runGames();
  GAME_shutdown();
  GAME_STEP(APP_exit());
}

// Releases none of what GAME_startup built, so GAME_main runs GAME_shutdown first. The last step
// must not return, because the function is declared [[noreturn]].
void APP_exit() {
  GAME_STEP(SYNCTASK_remove(APP_checkFocus));
  GAME_STEP(APP_removeWindowFocusCallback());
  GAME_STEP(APP_restoreSystemParameters());
  GAME_STEP(systemexit());
}

void GAME_startSystem() {
  // Numbers are formatted and parsed in the "C" locale.
  std::setlocale(LC_NUMERIC, "C");
  // Comes before the other settings steps: they and many later calls read or write settings, which
  // need the store.
  GAME_STEP(CONFIG_createStore());
  GAME_STEP(APP_loadStartupSettings());
  GAME_STEP(SHAPE_sethooks(ShapeAlloc, ShapeAllocAligned, ShapeRelease));
  GAME_STEP(SGR_createPools());
  GAME_STEP(CONFIG_storeHeapBudget());
  GAME_STEP(ASYNCFILE_init(20, 0));
  GAME_STEP(CONFIG_loadIniArchives());
  GAME_STEP(OptionsManager::BindSettings());
  GAME_STEP(CONFIG_loadIniFiles());
  // The instance has to exist before the next step, which calls InitFat through Instance() without
  // a null test.
  GAME_STEP(AsynchLoader::CreateInstance(nullptr, 500));
  GAME_STEP(AsynchLoader::Instance()->InitFat("data/kivo.fat", 500));
  GAME_STEP(AUTOEXIT_readSettings());
  GAME_STEP(NIGHTRUN_reset(TIMER_getfrequency()));
  GAME_STEP(APP_finishStartupSettings());
  // The two generators are seeded from separate counter reads, so their seeds normally differ from
  // each other and from run to run.
  GAME_STEP(MATH_seedrand(ReadTsc32()));
  GAME_STEP(SIMRAND_seed(static_cast<int32_t>(ReadTsc32())));
  GAME_STEP(RM_readProductID());
  GAME_STEP(RM_initRenderer());
  GAME_STEP(RMFONT_init());
  GAME_STEP(DB_startup());
  GAME_STEP(LANG_chooseTextLanguage());
  GAME_STEP(CONFIG_applySoakPresets());
  GAME_STEP(entryseam::LoaderInitRequests(100));
  GAME_STEP(CONFIG_setTextLanguage());
}

void GAME_startup() {
  GAME_STEP(NIGHTRUN_startLoad(1));
  GAME_STEP(APP_startup());
  // Requests the match resources before the front end starts; BE_finishPreload later completes the
  // loads. It needs the loader made in GAME_startSystem.
  GAME_STEP(BE_preloadResources());
  GAME_STEP(FE_startup());
  GAME_STEP(AICMD_allocFrameData());
  GAME_STEP(AICMD_reset());
  GAME_STEP(GAME_startMatchSystems());
  GAME_STEP(DB_setMemoryFlags(0));
  GAME_STEP(AUDIO_init());
  if (Settings_GetInt("LAUNCH_VELT") == 1) GAME_STEP(MM_applyFrontEndHandoff());
  GAME_STEP(entryseam::CreateSideTable());
}

// Each pass is one front end visit followed, unless skipped, by one match. Four things end the
// loop: a quit from FE_run, both skip settings together, a quit from BE_run, or the automatic end
// after a finished match.
void GAME_runGames() {
  for (;;) {
    ++g_gameNumber;
    PRINT_alert("\n*****\n* Entering Game: %i\n*****\n", g_gameNumber);
    GAME_STEP(FE_enter());
    const bool quitting = GAME_STEP(FE_run());
    GAME_STEP(NIGHTRUN_startLoad(2));
    // The front end is left even on a quit, so FE_enter and FE_leave stay paired; the quit itself
    // is acted on a few lines below.
    GAME_STEP(FE_leave());
    if (!quitting) GAME_STEP(PBP_captureMatchContext());
    if (Settings_GetInt("GUI_DEMO_FLOW") != 0) Settings_SetInt("DEMO_TO_SELL_SHEETS", 1);
    if (quitting) break;
    if (Settings_GetInt("SKIP_BE") != 0) {
      // Without a front end there is nothing that could end the games: one
      // game, then the program ends in order.
      if (Settings_GetInt("SKIP_FE") != 0) break;
      // With the match skipped but the front end present, the next pass goes straight back to the
      // front end, where the user can quit.
      continue;
    }
    GAME_STEP(BE_enter());
    GAME_STEP(JUKEBOX_closeImportLog());
    if (Settings_GetInt("DEMO_MODE") != 0) GAME_STEP(BE_noteDemoDevices());
    GAME_STEP(NIGHTRUN_markTime(2));
    if (Settings_GetInt("GENERATE_DUMP") == 1) GAME_STEP(DIAG_writeHeapDump(0, "STC_BE_ENTER.csv"));
    const bool quit = GAME_STEP(BE_run());
    GAME_STEP(DIAG_setPhase(DIAGPHASE_LOADING));
    GAME_STEP(NIGHTRUN_startLoad(3));
    // Runs before both exit tests, so a match that was entered is also left. The exit code is read
    // after this call, so BE_leave has to keep it intact.
    GAME_STEP(BE_leave());
    GAME_STEP(NIGHTRUN_rearmLoads());
    if (quit) break;
    if (BE_getExitCode() == BE_EXIT_FINISHED && AUTOEXIT_endAfterFinishedMatch()) break;
  }
}

// The front end goes first, since it frees its fonts while the font system and renderer still run.
// BE_freeResources goes last because it also shuts down the database and destroys the SGR pools
// created in GAME_startSystem.
void GAME_shutdown() {
  GAME_STEP(entryseam::FreeSideTable());
  GAME_STEP(FE_shutdown());
  GAME_STEP(GAME_stopMatchSystems());
  GAME_STEP(AUDIO_shutdown());
  GAME_STEP(AICMD_freeFrameData());
  GAME_STEP(BE_freeResources());
}

void GAME_startMatchSystems() {
  GAME_STEP(RM_selectActiveConfig());
  GAME_STEP(FORMATION_allocIndex());
  GAME_STEP(CAMERA_createCameraSets());
  GAME_STEP(CAMERA_createSystem());
}

void GAME_stopMatchSystems() {
  // Fonts, then renderer: the reverse of the order in which GAME_startSystem brought them up.
  GAME_STEP(RMFONT_shutdown());
  GAME_STEP(RM_shutdown());
  GAME_STEP(AUDIO_stopLoadingMusic());
  GAME_STEP(CAMERA_destroySystem());
  GAME_STEP(FORMATION_freeIndex());
}

// ---- front-end start-up and shutdown -----------------------------------------

int FE_getFontSlot(int font) { return font == 0 || font == 1 ? g_fontSlots[font] : -1; }

void FE_startup() {
  GAME_STEP(GUI_LoadPreloadArchives());
  const char* fonts[2] = {nullptr, nullptr};
  // The first branch sets one font, so the loop below leaves slot 1 at -1.
  if (gIsKoreanOrROA()) {
    fonts[0] = "data/gui/arial_kr.pfr";
  } else {
    fonts[0] = "data/gui/kv05_bod.ttf";
    fonts[1] = "data/gui/kv05_tit.ttf";
  }
  for (int i = 0; i < 2; ++i) {
    g_fontSlots[i] = -1;
    if (!fonts[i]) continue;
    uint32_t size = 0;
    void* file = DATAFILE_loadSized("GUI", fonts[i], 0, &size, true);
    // On success the GUI slot holds the block until FE_shutdown takes it back and frees it. A
    // negative slot means it was refused, and the block is then freed here, as nothing else would
    // hold it.
    if (file) g_fontSlots[i] = GUI_RegisterPreloadedFile(file, size);
    if (file && g_fontSlots[i] < 0) MEM_free(file);
  }
  if (Settings_GetInt("SUPER_SOAK") != 0) {
    Settings_SetInt("ATTRACT_DELAY_SEC", 10);
    // The delay above is forced, but these two are filled in when the key is missing, so a value
    // already configured, even 0, stands.
    if (!Settings_HasKey("ATTRACT_USE_RANDOM_TEAMS")) Settings_SetInt("ATTRACT_USE_RANDOM_TEAMS", 1);
    if (!Settings_HasKey("ATTRACT_USE_RANDOM_STADIUM")) Settings_SetInt("ATTRACT_USE_RANDOM_STADIUM", 1);
  }
  if (Settings_GetInt("ENABLE_ONLINE") != 0) GAME_STEP(ONLINE_init());
  GAME_STEP(APP_addFocusLostCallback(CommFocusCallback));
  GAME_STEP(APP_setLocaleOptions());
  GAME_STEP(RMFONT_resetSlots());
  for (int slot = 0; slot < 4; ++slot) RMFONT_load(nullptr, slot);
  GAME_STEP(RMFONT_freeUnlocked());
  GAME_STEP(entryseam::InputCommand(0, 0));
  GAME_STEP(SettingsStore::Instance()->LoadIniFile("gui.ini", nullptr));
  if (Settings_GetInt("VIDEO") != 0) GAME_STEP(SGSM::VIDEO_setEnabled(1));
  GAME_STEP(ReadChangelist());
  GAME_STEP(QuickSim_LoadData());
}

void FE_shutdown() {
  GAME_STEP(GUI_CloseDataFiles());
  GAME_STEP(entryseam::InputCommand(1, 0));
  GAME_STEP(ONLINE_shutdown());
  GAME_STEP(APP_removeFocusLostCallback(CommFocusCallback));
  GAME_STEP(RMFONT_freeAll());
  for (int i = 0; i < 2; ++i) {
    // Slots still at -1 have no block to take back. For the others, ownership returns from the GUI
    // to this function, which frees the file.
    if (g_fontSlots[i] >= 0) {
      MEM_free(GUI_TakePreloadedFile(g_fontSlots[i]));
      g_fontSlots[i] = 0;
    }
  }
}
