// The top of the game program: the entry, the game's main function with its
// start-up sequence, the loop of games (front end, then match), the
// shutdown order and the exit path; the preload of the match resources from
// "data\cmn\be\dress0.big"; the front end's start-up and shutdown.
#pragma once

#include <cstdint>

// Calls GAME_main; never returns in practice (the program leaves through
// APP_exit). The arguments reach the settings through the command line.
int GAME_entry(int argc, char** argv);
// The argument count and vector GAME_entry was given (the program's path
// first), read by both command-line passes of the configuration load.
int GAME_argumentCount();
char** GAME_argumentVector();
[[noreturn]] void GAME_main();
// The orderly exit: removes the focus task and callbacks, restores the
// system settings and leaves through systemexit (exit code 0).
[[noreturn]] void APP_exit();

// The pieces of GAME_main, in the order it runs them.
void GAME_startSystem();
void GAME_startup();   // steps 2 to 11 after GAME_startSystem
void GAME_runGames();  // the loop of games
void GAME_shutdown();  // the shutdown before APP_exit

void BE_preloadResources();
void BE_freeResources();
// When the preload is pending: completes its loads, loads the formation
// index and clears the pending flag.
void BE_finishPreload();
bool BE_isPreloadPending();
void GAME_startMatchSystems();
void GAME_stopMatchSystems();
void FE_startup();
void FE_shutdown();
// The integer setting "PATCH_VERSION" (0 when missing).
int APP_getPatchVersion();
// The number of the game being played (0 before the first).
int GAME_getGameNumber();

// The preloaded members of "dress0.big", in the preload's order.
enum PreloadBlock {
  PRELOAD_AI_EBO = 0,
  PRELOAD_SKL_EBO,
  PRELOAD_SKIN_SKL_EBO,
  PRELOAD_AICPU_BIG,
  PRELOAD_CAMKICK_DAT,
  PRELOAD_PARTCLS_BIG,
  PRELOAD_FORMDATA_BIG,
  PRELOAD_KIVO00_BIN,
  PRELOAD_C_EXCITE_BIN,
  PRELOAD_TACICON_BIG,
  PRELOAD_SETPLAYS_BIN,
  PRELOAD_SETPLAYS_BIG,
  PRELOAD_COUNT
};
struct PreloadMember {
  const char* name;
  const char* tagPrefix;
  uint32_t flags;
};
const PreloadMember& BE_preloadMember(int which);
void* BE_getPreloadedBlock(int which);
uint32_t BE_getPreloadedSize(int which);
// The data-file handle of "dress0.big" (0 when it could not be opened).
int32_t BE_getPreloadArchive();

// The two-stage load of "data\cmn\be\dress0.big|animlist.bin": started by
// FE_leave (true when it started), completed by BE_enter, which starts it
// first when it was not; the block, or null. The block is the caller's
// (BE_enter hands it to AI_init, whose animation start frees it);
// BE_freeAnimList drops a load started and never completed.
bool BE_startAnimListLoad();
void* BE_completeAnimListLoad();
void BE_freeAnimList();

// The two UI font files held by the GUI's preload slots (-1 until filled).
int FE_getFontSlot(int font);

// Every step of the start-up, the loop of games and the shutdown is noted
// here by its call's text before it runs (a recorded order for tests and
// the start-up log).
using GameStepHookFn = void (*)(const char* step);
void GAME_setStepHook(GameStepHookFn hook);
void GAME_noteStep(const char* step);
#define GAME_STEP(call) (GAME_noteStep(#call), call)
