/*
 * Takes a match from loading to teardown: BE_enter prepares it, BE_run plays it and BE_leave takes
 * it down. BE_run builds a new BeLoopState for each pass, and its methods supply the simulation,
 * rendering and end test of the shared loop. The parts meet in the exit code: any value other than
 * BE_EXIT_RUNNING ends the pass, and BE_run then chooses between another period, a restart and
 * returning to its caller. Settings keys select the special modes, such as saved highlights and
 * the demo, at many of these steps.
 */
#include "shell/beloop.h"

#include "audio/standin_pbp.h"
#include "audio/standin_phase.h"
#include "frontend/standin_fe.h"
#include "frontend/standin_gui.h"
#include "jex/standin_jex.h"
#include "match/core/aibank.h"
#include "match/core/matchapi.h"
#include "match/core/vibration.h"
#include "match/rules/setplaylib.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "presentation/standin_stoppageanswer.h"
#include "net/online.h"
#include "net/standin_flow.h"
#include "platform/file.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "presentation/standin_camera.h"
#include "presentation/standin_presentation.h"
#include "render/indicator/indicator.h"
#include "render/rm/appearance.h"
#include "render/rm/config.h"
#include "render/rm/kits.h"
#include "render/rm/particlefx.h"
#include "render/sketch/sketchpad.h"
#include "render/rm/manager.h"
#include "render/rm/sceneupdate.h"
#include "render/rm/worldview.h"
#include "shell/app.h"
#include "shell/db/dbfile.h"
#include "shell/diag.h"
#include "shell/display.h"
#include "shell/entry_seams.h"
#include "shell/feloop.h"
#include "shell/gamemain.h"
#include "shell/loop_input.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"
#include "shell/sysdevice.h"

namespace {

// Not an owner: it points at the loop on BE_run's stack and is null outside a pass.
BeLoopState* g_currentBeLoop = nullptr;
// Tick count of the last loading screen redraw.
int32_t g_loadingRefresh = 0;
int32_t g_entryTicks = 0;

// The demo's time limit in practice mode.
constexpr int kDemoPracticeSeconds = 240;

// f0 and f2 fill the first and third of the four flag bytes; the other two stay 0, and 6, 10 and 2
// are the same for every block.
LoopRateBlock MakeBlock(int rate, int subSteps, uint8_t f0, uint8_t f2) {
  return LoopRateBlock{rate, subSteps, 6, 10, 2, {f0, 0, f2, 0}};
}

// Lets the BeLoopState constructor hand its base one block as an expression; the other block is
// built and dropped.
LoopRateBlock BeOffline() {
  LoopRateBlock offline, online;
  BE_getRateBlocks(&offline, &online);
  return offline;
}
LoopRateBlock BeOnline() {
  LoopRateBlock offline, online;
  BE_getRateBlocks(&offline, &online);
  return online;
}

// The AI's presentation step: runs the presentation script player and
// answers whether it runs.
bool PresentationStep() {
  // The update comes first, so the answer describes the script after this step, including one that
  // has just ended.
  PRES_update();
  return PRES_isRunning();
}

}  // namespace

// Either pointer may be null when the caller wants only one block. Rate times sub-steps is 60 in
// every case: 30 x 2 normally, 20 x 3 for the online block of a modem game.
void BE_getRateBlocks(LoopRateBlock* offline, LoopRateBlock* online) {
  if (offline) *offline = MakeBlock(30, 2, 0, 1);
  if (online)
    *online = Settings_GetInt("IS_MODEM_GAME") != 0 ? MakeBlock(20, 3, 1, 0) : MakeBlock(30, 2, 1, 0);
}

// ---- the loop ----------------------------------------------------------------

BeLoopState::BeLoopState() : LoopState(BeOffline(), BeOnline()) { g_currentBeLoop = this; }

BeLoopState* BE_currentLoop() { return g_currentBeLoop; }

bool BeLoopState::IsDone() { return BE_getExitCode() != BE_EXIT_RUNNING; }

// The connection is tested after the wait, so a link lost by then still marks a match that began
// online as disconnected.
void BeLoopState::Enter() {
  firstRender_ = 1;
  RM_refreshPlayerAppearances();
  ONLINE_waitForCheckPoint();
  if (Settings_GetInt("STARTED_ONLINE_GAME") != 0 && !ONLINE_isConnected())
    Settings_SetInt("IS_DISCONNECTED", 1);
}

// Never skips: it answers false every time and serves as a hook for work done once per iteration.
bool BeLoopState::SkipIteration() {
  // The render configuration follows "OPTIONS/QUALITY" when it changes.
  if (RM_getRenderConfigIndex() != APP_renderConfigForQuality(Settings_GetInt("OPTIONS/QUALITY")))
    APP_loadRenderConfig();
  entryseam::ClearIterationFlag();
  return false;
}

// The code is read after the flow commands, so a change they make counts. In demo mode every
// ending except the next period turns into BE_EXIT_LEAVE, unless DEMO_ONE_GAME_ONLY is 0 and the
// player quit or restarted. BE_run reads the code again after the loop and so sees the
// replacement.
int BeLoopState::Exit() {
  firstRender_ = 1;
  BE_applyFlowCommands();
  if (Settings_GetInt("DEMO_MODE") != 0 && BE_getExitCode() != BE_EXIT_NEXT_PERIOD) {
    const int code = BE_getExitCode();
    const bool stays =
        Settings_GetInt("DEMO_ONE_GAME_ONLY") == 0 && (code == BE_EXIT_QUIT || code == BE_EXIT_RESTART);
    if (!stays) BE_setExitCode(BE_EXIT_LEAVE);
  }
  return BE_getExitCode();
}

void BeLoopState::PreSimulate() {
  entryseam::RefreshSideTable();
  BE_perTickChecks();
}

void BeLoopState::Simulate() { BE_simulate(); }

void BeLoopState::PreRender() {
  RM_setPlayerFrameFlag(0);
  RM_updateBEScene();
}

// Without focus nothing is drawn and firstRender_ keeps its value. While a presentation is busy or
// overrides the scene, each frame is drawn as a first one and the flag stays set, so the normal
// frame after it is too: busy, normal, normal passes true, true, false.
void BeLoopState::Render() {
  if (LOOP_isFocusLost()) return;
  if (!PRES_isBusy() && PRES_hasNoSceneOverrides()) {
    RM_renderBE(firstRender_ != 0);
    firstRender_ = 0;
  } else {
    RM_renderBE(true);
    firstRender_ = 1;
  }
}

void BeLoopState::PostRender() {
  APP_scoreSubmissionTick();
  AUTOEXIT_check();
  NIGHTRUN_frameHook();
  // The nil-nil soak is tested first and passes false even when RANDOM_INGAME_INPUT is set. With
  // none of these settings on, the random input state is left alone.
  if (Settings_GetInt("SUPER_SOAK") != 0 && Settings_GetInt("SUPER_SOAK_NIL_NIL") != 0)
    entryseam::SetRandomInput(false);
  else if (Settings_GetInt("SUPER_SOAK") != 0 || Settings_GetInt("RANDOM_INGAME_INPUT") != 0)
    entryseam::SetRandomInput(true);
  // The demo's time limit counts from the match entry.
  if (Settings_GetInt("DEMO_MODE") != 0 && Settings_GetInt("PRACTICE_MODE") != 0 &&
      static_cast<int64_t>(TIMER_getticks()) - g_entryTicks >
          static_cast<int64_t>(kDemoPracticeSeconds) * TIMER_getfrequency())
    BE_setExitCode(BE_EXIT_LEAVE);
}

// Offline frames are never skipped here.
bool BeLoopState::SkipRender() { return ONLINE_isConnected() && (PRES_isBusy() || AI_getGameState() == 5); }

bool BeLoopState::ResyncTimer() { return GUI_IsMatchMenuOpen(); }

// ---- phase changes -----------------------------------------------------------

void BE_loadingScreenTick() {
  // Limits redraws to one per 15 ticks, so loading code may call this as often as it likes. After
  // a redraw at tick 100, a call at 114 does nothing and one at 115 draws and becomes the new
  // reference.
  const int32_t now = TIMER_getticks();
  if (now - g_loadingRefresh >= 15) {
    GUI_UpdateAndRender(150);
    g_loadingRefresh = now;
  }
}

int32_t BE_getEntryTicks() { return g_entryTicks; }

void BE_noteEntryTime() { g_entryTicks = TIMER_getticks(); }

void BE_enter() {
  // Taken before any loading, so loading time counts towards the demo's practice limit.
  BE_noteEntryTime();
  // 1.
  DIAG_phaseLabel("BE_ENTER");
  DIAG_setPhase(DIAGPHASE_BE);
  // Remembers how the match began; BeLoopState::Enter compares it with the connection at that
  // later time.
  Settings_SetInt("STARTED_ONLINE_GAME", ONLINE_isConnected() ? 1 : 0);
  Settings_SetInt("LAST_GAME_WAS_ONLINE", ONLINE_isConnected() ? 1 : 0);
  COMM_setInMatch(0);
  Settings_SetInt("JUST_QUIT_ONLINE", 0);
  // 2. The animation list (handed to the AI's set-up in step 9).
  void* animationList = BE_completeAnimListLoad();
  BE_loadingScreenTick();
  // 3.
  AUDIO_startLoadingMusic();
  // 4.
  const bool savedHighlights = Settings_GetInt("PLAYING_SAVED_HIGHLIGHTS") != 0;
  // Saved highlights skip the kits and formation names here, and the match start in step 11.
  if (!savedHighlights) {
    RM_setupMatchKits();
    const KitRecord* kit = RM_vars.kit;
    DIAG_trace("BE_KITS home=%d/%d keeper=%d/%d away=%d/%d keeper=%d/%d referee=%d", kit[WV_KIT_HOME].kitID,
               kit[WV_KIT_HOME].kitType, kit[WV_KIT_HOMEGOALIE].kitID, kit[WV_KIT_HOMEGOALIE].kitType,
               kit[WV_KIT_AWAY].kitID, kit[WV_KIT_AWAY].kitType, kit[WV_KIT_AWAYGOALIE].kitID,
               kit[WV_KIT_AWAYGOALIE].kitType, kit[WV_KIT_REF].kitID);
    FORMATION_reloadNames();
  }
  BE_loadingScreenTick();
  // 5.
  DB_closeForMatch();
  APP_setupPresentation(1);
  int poolFirst = 0, poolSecond = 0;
  // The pool sizes are saved, replaced while the GUI starts and the loading movie is first drawn,
  // then put back.
  GUI_GetMoviePoolSizes(&poolFirst, &poolSecond);
  GUI_SetMoviePoolSizes(1280, 1280);
  GUI_Start(1);
  const char* movie = Settings_GetString("LOADING_SCREEN");
  JexRuntime::LoadMovie(movie && movie[0] ? movie : GUI_ChooseLoadingScreen(), "_level0");
  GUI_UpdateAndRender(100);
  GUI_SetMoviePoolSizes(poolFirst, poolSecond);
  // 6.
  entryseam::LoaderInitRequests(1999);
  // 7.
  if (Settings_GetInt("CHEAT_RANDOM_TEAMS") != 0) Settings_SetInt("SKIP_FE", 1);
  // 8.
  APP_enterMatchPresentation();
  APP_loadRenderConfig();
  EVENT_registerMatchHandlers();
  BE_loadingScreenTick();
  // 9.
  {
    // Lives until the closing brace, so the AI set-up and BE_resumeMatch run while it exists; a
    // call moved out of this block would not.
    SimFloatMode mode;
    AI_setHooks(PresentationStep, PBP_analyserTick, RM_findPlayerRecordByModel);
    // Zero means no override: a setting of 7 gives 7, while 0 gives the stadium model's number.
    const int adboard =
        Settings_GetInt("ADBOARD_FILE_NUM") != 0 ? Settings_GetInt("ADBOARD_FILE_NUM") : RM_getStadiumModel();
    const bool online = ONLINE_isConnected() || Settings_GetInt("FORCE_ONLINE_BE_MODE") != 0;
    // The adboard file number rides in the word the frame does not use and
    // names the stadium whose geometry the pitch loads.
    SETPLAY_usePreloadedFiles(BE_getPreloadedBlock(PRELOAD_SETPLAYS_BIN), BE_getPreloadedSize(PRELOAD_SETPLAYS_BIN),
                              BE_getPreloadedBlock(PRELOAD_SETPLAYS_BIG), BE_getPreloadedSize(PRELOAD_SETPLAYS_BIG));
    AI_init(BE_getPreloadedBlock(PRELOAD_AI_EBO), BE_getPreloadedBlock(PRELOAD_SKL_EBO),
            BE_getPreloadedBlock(PRELOAD_SKIN_SKL_EBO), adboard, adboard, 0, online, animationList);
    // A match cannot be played without its sequences: a bad or missing bank
    // stops the program here, in order.
    AI_requireSequenceBank("BE_enter");
    AI_setVibrationCallback(SYSDEVICE_rumble);
    // The director's answer at each stoppage lets the rules take the
    // kick-offs and restarts, so a match in the game is played, not a ball
    // left lying.
    DIRECTOR_setPlaying(true);
    BE_resumeMatch();
    BE_setPausedStepCount(0);
  }
  BE_loadingScreenTick();
  // 10.
  PRES_init();
  CAMERA_resetFromOptions();
  DIRECTOR_init();
  // 11.
  if (!savedHighlights) BE_startMatch(false);
  BE_loadingScreenTick();
  // 12.
  BE_setUpMatchInput();
  // 13.
  AUDIO_preInitMatch(BE_loadingScreenTick);
  WV_init();
  BE_loadingScreenTick();
  // 14.
  RM_enterBE();
  RM_clearMenuActive();
  // The loader is flushed before its requests are freed, with the loading screen tick passed along
  // as a callback.
  entryseam::LoaderFlush(BE_loadingScreenTick, false);
  entryseam::LoaderFreeRequests();
  RM_completeSceneLoad();
  AUDIO_initMatch();
  SketchPad::Create();
  ONLINE_waitForCheckPoint();
  AUDIO_stopLoadingMusic();
  // 15.
  RMPARTICLEFX_setup();
  GUI_UpdateAndRender(15);
  JexRuntime::LoadMovie("", "_level0");
  GUI_UpdateAndRender(100);
  g_loadingRefresh = 0;
  // 16.
  BE_resetReplayPlayback(BE_REPLAYBUFFERBYTES);
  // 17.
  if (Settings_HasKey("PRACTICE_MODE") && Settings_GetInt("PRACTICE_MODE") != 0)
    Settings_SetInt("PRACTICEMODEFIRSTTIME", 1);
  SettingsStore::Instance()->SetString("GUI/UNPLUG_RETURN_SCREEN", "MAINPAUSE");
  // 18.
  AUTOEXIT_enterMatch();
  ONLINE_waitForCheckPoint();
  RMINDICATOR_setupTeams();
}

// The inner loop repeats for each further period, the outer one for each restart. Codes of next
// period, restart, finished give two passes, a new match start, one more pass and a result of
// false; only BE_EXIT_QUIT returns true.
bool BE_run() {
  COMM_setInMatch(1);
  // Read once, so publishing depends on the value at entry, whereas the inner loop reads the
  // setting anew for each pass.
  const bool savedHighlights = Settings_GetInt("PLAYING_SAVED_HIGHLIGHTS") != 0;
  int exitCode = BE_EXIT_RUNNING;
  do {
    ONLINE_waitForCheckPoint();
    // Not taken the first time round, because BE_enter has already started the match.
    if (exitCode == BE_EXIT_RESTART) BE_startMatch(true);
    BE_setPlayMode(PLAYMODE_LIVE);
    do {
      // Without this reset the code left by the previous period would make IsDone true at once.
      BE_setExitCode(BE_EXIT_RUNNING);
      if (Settings_GetInt("JEX_GREMLINS") != 0 && Settings_GetInt("JEX_GREMLINS_BE") == 0)
        BE_setExitCode(BE_EXIT_LEAVE);
      if (Settings_GetInt("PLAYING_SAVED_HIGHLIGHTS") != 0) {
        RM_buildPlayerNameShapes(-1);
        BE_setPlayMode(PLAYMODE_SAVED_HIGHLIGHTS);
        REPLAY_reset();
        ReplayPanel::Instance()->Enter();
      } else {
        BE_startPeriod();
      }
      {
        BeLoopState loop;
        DIAG_traceMatchPassStart();
        loop.Run();
        exitCode = BE_getExitCode();
        DIAG_traceMatchPassEnd(exitCode);
        // Cleared while the loop object still exists, so BE_currentLoop never hands out a dead
        // pointer.
        g_currentBeLoop = nullptr;
      }
      REPLAY_stopPlayback(-1);
    } while (exitCode == BE_EXIT_NEXT_PERIOD);
    if (!savedHighlights) {
      STATS_publish();
      ONLINE_startFlow();
    }
  } while (exitCode == BE_EXIT_RESTART);
  ONLINE_endFlow();
  return exitCode == BE_EXIT_QUIT;
}

void BE_leave() {
  DIAG_phaseLabel("BE_LEAVE");
  Settings_SetInt("STARTED_ONLINE_GAME", 0);
  COMM_setInMatch(0);
  AUDIO_leaveBE();
  FILE_existsprio("bwahahahaha", 255);
  PRES_shutdown();
  REPLAY_clearHighlights();
  AI_exit();
  // Withdraws the preloaded blocks registered in BE_enter, once the AI has been shut down.
  SETPLAY_usePreloadedFiles(nullptr, 0, nullptr, 0);
  // Without a front end no competition takes the result: the headless run
  // leaves the published statistics of a match played to its end in
  // "gamestats.csv".
  if (Settings_GetInt("SKIP_FE") != 0 && BE_getExitCode() == BE_EXIT_FINISHED) MatchSetup::Instance()->WriteGameStats();
  EVENT_clearAll();
  BE_shutdownReplayPlayback();
  RM_clearMenuActive();
  RM_setInMatch(0);
  SketchPad::Destroy();
  RM_leaveBE();
  // The online front end is started only if the setting asks for it. When that fails, both online
  // settings are cleared and the disconnect handler is disarmed; on success they stay as they are.
  if (Settings_GetInt("IS_LAUNCH_VELT") != 0 && !FE_startOnlineFrontEnd()) {
    Settings_SetInt("IS_ONLINE_FLOW", 0);
    Settings_SetInt("IS_LAUNCH_VELT", 0);
    FE_disarmDisconnectHandler();
  }
  GUI_Shutdown();
}
