/*
 * Brings up the menus, runs them until the run flag is cleared, then settles the match conditions
 * and takes the menus down. FE_enter prepares the screen, sound and run flag, FE_run hands control
 * to a FeLoopState, and FE_leave works from the settings the menus have stored. Quit requests and
 * lost connections arrive as file-level flags, which the loop picks up at its own pace instead of
 * being interrupted. The online flow runs inside the loop's SkipIteration, so the menus stand
 * still until it returns.
 */
#include "shell/feloop.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "audio/standin_audio.h"
#include "audio/standin_phase.h"
#include "frontend/standin_fe.h"
#include "frontend/standin_gui.h"
#include "jex/standin_jex.h"
#include "match/core/matchapi.h"
#include "net/online.h"
#include "net/standin_flow.h"
#include "os/thread.h"
#include "platform/settings.h"
#include "platform/ticks.h"
#include "render/rm/kits.h"
#include "render/sgr/frame.h"
#include "render/sgr/immediate.h"
#include "render/font/scenefont.h"
#include "render/rm/manager.h"
#include "render/screentext.h"
#include "shell/app.h"
#include "shell/beloop.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/languagedb.h"
#include "shell/diag.h"
#include "shell/display.h"
#include "shell/entry_seams.h"
#include "shell/gamemain.h"
#include "shell/inputsys.h"
#include "shell/loop_input.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"

namespace {

// IsDone reads this flag, so clearing it is how a menu, the quit hook or FE_leave ends the loop.
// It starts set, and FE_enter sets it again for each game that shows the menus.
uint8_t g_feRunning = 1;
uint8_t g_quitting = 0;
uint8_t g_onlineFrontEnd = 0;
// Set by the online notification handler, which may run on the timer thread.
std::atomic<uint8_t> g_connectionLost{0};
// Indexed by side, 0 home and 1 away. FE_markHumanTeams rewrites both entries, and they keep their
// values until it runs again or the state is reset.
uint8_t g_humanTeams[2] = {0, 0};

// The frame limiter.
FeClockFn g_limiterClock = nullptr;
FeSleepFn g_limiterSleep = nullptr;
bool g_limiterStarted = false;
uint64_t g_limiterLast = 0;

// How long the online flow waits for the first complete input frame.
constexpr int kOnlineInputSeconds = 10;

// The clock and its frequency must come from the same source. A hooked clock counts microseconds,
// hence the fixed 1000000 below; otherwise both values come from GameClock.
uint64_t LimiterNow() { return g_limiterClock ? g_limiterClock() : GameClock::ReadSource(); }
uint64_t LimiterFrequency() { return g_limiterClock ? 1000000u : GameClock::SourceFrequency(); }
void LimiterSleep(uint32_t ms) {
  if (g_limiterSleep)
    g_limiterSleep(ms);
  else if (GameClock::IsVirtual())
    GameClock::AdvanceVirtual(static_cast<uint64_t>(ms) * 1000u);  // unpaced: the time passes at once
  else
    os::SleepMs(ms);
}

// Does no more than raise the flag, because it may run off the loop's thread. The disconnect and
// the script call wait until SkipIteration finds the flag set.
int OnConnectionLost(int) {
  g_connectionLost.store(1, std::memory_order_release);
  return 0;
}

// Both flags are needed: clearing the first ends the loop, and the second makes FE_run return
// true, which tells a quit from the start of a match.
void QuitHook() {
  g_feRunning = 0;
  g_quitting = 1;
}

// The quit request reaches the front end's flags through this hook.
struct InstallQuitHook {
  // Runs while globals are being constructed, so no start-up code has to register the hook.
  InstallQuitHook() { BE_setQuitHook(QuitHook); }
} g_installQuitHook;

LoopRateBlock MakeBlock(int rate, int subSteps, int catchUp, int subStepLimit, int renderLimit, uint8_t f0,
                        uint8_t f1, uint8_t f2) {
  return LoopRateBlock{rate, subSteps, catchUp, subStepLimit, renderLimit, {f0, f1, f2, 0}};
}

// FE_getRateBlocks reads the settings at each call, and FE_run builds a new FeLoopState each time.
// A changed video mode therefore takes effect the next time the menus run.
LoopRateBlock FeOffline() {
  LoopRateBlock offline, online;
  FE_getRateBlocks(&offline, &online);
  return offline;
}
LoopRateBlock FeOnline() {
  LoopRateBlock offline, online;
  FE_getRateBlocks(&offline, &online);
  return online;
}

// Samples input until the input frame is complete while the link stays
// connected, for at most kOnlineInputSeconds (a peer that never sends would
// otherwise hold the game here for ever; the link then counts as lost).
void WaitForFirstInputFrame() {
  const int32_t start = TIMER_getticks();
  // The limit is in timer ticks. If the timer reports no frequency, 100 a second is assumed, which
  // gives 10 * 100 = 1000 ticks.
  const int32_t limit = kOnlineInputSeconds * (TIMER_getfrequency() > 0 ? TIMER_getfrequency() : 100);
  while (ONLINE_isConnected()) {
    entryseam::InputCommand(2, 0);
    bool complete = entryseam::InputCommand(5, 0) != 0;
    while (!complete && ONLINE_isConnected() && TIMER_getticks() - start < limit) {
      // Keeps the synchronous tasks running while the loop itself is held up here.
      SYNCTASK_run(0);
      complete = entryseam::InputCommand(5, 0) != 0;
    }
    if (complete) return;
    // Reached with an incomplete frame, either because time ran out or because the link dropped.
    // Only the timeout sets the flag here; after a drop the outer condition ends the wait.
    if (TIMER_getticks() - start >= limit) {
      FE_setConnectionLost(true);
      return;
    }
  }
}

}  // namespace

// ---- phase flags -------------------------------------------------------------

bool FE_isRunning() { return g_feRunning != 0; }
void FE_setRunning(bool running) { g_feRunning = running ? 1 : 0; }
bool FE_isQuitting() { return g_quitting != 0; }
void FE_setQuitting(bool quitting) { g_quitting = quitting ? 1 : 0; }
bool FE_isOnlineFrontEnd() { return g_onlineFrontEnd != 0; }

bool FE_startOnlineFrontEnd() {
  if (FrontEndEngine_Create()) {
    g_onlineFrontEnd = 1;
    return true;
  }
  FrontEndEngine_Release();
  g_onlineFrontEnd = 0;
  return false;
}

void FE_armDisconnectHandler() {
  // Cleared before the callbacks go in, so that a loss reported right after installation is not
  // wiped out.
  FE_setConnectionLost(false);
  ONLINE_setCallback(OnConnectionLost);
  ONLINE_setCallback2(OnConnectionLost);
}

void FE_disarmDisconnectHandler() {
  ONLINE_clearCallback();
  ONLINE_clearCallback2();
}

bool FE_isConnectionLost() { return g_connectionLost.load(std::memory_order_acquire) != 0; }
void FE_setConnectionLost(bool lost) { g_connectionLost.store(lost ? 1 : 0, std::memory_order_release); }

// ---- rate blocks -------------------------------------------------------------

void FE_getRateBlocks(LoopRateBlock* offline, LoopRateBlock* online) {
  // Either pointer may be null when the caller wants one block only. The slower online block keeps
  // nearly the same number of sub-steps a second: 20 * 3 = 60, or 17 * 3 = 51 against 50 in the
  // other video mode.
  const bool video = Settings_GetInt("VIDEO_MODE") != 0;
  const LoopRateBlock full = MakeBlock(video ? 50 : 60, 1, 1, 1, 1, 0, 0, 0);
  if (offline) *offline = full;
  if (online)
    *online =
        Settings_GetInt("ONLINE/RUN_60_FPS_FE") != 0 ? full : MakeBlock(video ? 17 : 20, 3, 1, 3, 1, 0, 0, 0);
}

// ---- frame limiter -----------------------------------------------------------

void FE_limitFrameRate() {
  const uint64_t now = LimiterNow();
  if (!g_limiterStarted) {
    g_limiterStarted = true;
    g_limiterLast = now;
    return;
  }
  const uint64_t frequency = LimiterFrequency();
  const uint64_t frame = frequency / 30;
  const uint64_t passed = now - g_limiterLast;
  if (passed < frame) {
    // The rest of the frame in whole milliseconds, rounded up so that an
    // iteration never takes less than 1/30 second.
    const uint64_t rest = frame - passed;
    // With a microsecond clock a frame is 33333. If 20000 have passed, 13333 remain, and (13333000
    // + 999999) / 1000000 gives a sleep of 14 ms; plain division would give 13 and end the frame
    // early.
    const uint64_t ms = (rest * 1000 + frequency - 1) / frequency;
    LimiterSleep(static_cast<uint32_t>(ms));
  }
  // Read again after the sleep, so the next interval starts from the real wake-up time. A late
  // frame is not made up for by shortening the next one.
  g_limiterLast = LimiterNow();
}

void FE_resetFrameLimiter() {
  g_limiterStarted = false;
  g_limiterLast = 0;
}

void FE_setLimiterHooks(FeClockFn clock, FeSleepFn sleep) {
  g_limiterClock = clock;
  g_limiterSleep = sleep;
  // A time noted on the old clock means nothing on the new one, so the next call has to start
  // afresh.
  FE_resetFrameLimiter();
}

// ---- the loop ----------------------------------------------------------------

FeLoopState::FeLoopState() : LoopState(FeOffline(), FeOnline()) {}

bool FeLoopState::IsDone() { return g_feRunning == 0; }

// Serves as the hook for work done once per iteration; it returns false in every case, so no
// iteration is in fact skipped.
bool FeLoopState::SkipIteration() {
  // Repeats because FE_runOnlineFlow can set the online flag again to ask for another round.
  // Clearing the run flag also ends the repetition.
  while (g_feRunning && g_onlineFrontEnd) {
    FE_runOnlineFlow();
    DIAG_renderEnd();
  }
  if (FE_isConnectionLost()) {
    // Cleared before the handling starts, so one loss is dealt with once and a loss flagged
    // meanwhile is seen in the next iteration.
    FE_setConnectionLost(false);
    if (Settings_GetInt("IS_PC_LAN_GAME") != 0 && LanSession::IsActive()) LanSession::Destroy();
    ONLINE_disconnect();
    ResetDueTicks();
    JexRuntime::CallScriptFunction("LostDisconnect");
  }
  // Comes last so that it also counts the time spent above. At 60 ticks a second, one limited
  // iteration spans two ticks.
  FE_limitFrameRate();
  return false;
}

void FeLoopState::PreSimulate() { entryseam::RefreshSideTable(); }
void FeLoopState::Simulate() { GUI_Update(-1); }
void FeLoopState::Render() { GUI_Render(1); }

void FeLoopState::PostRender() {
  AUDIO_update(1);
  SYNCTASK_run(0);
  DIAG_renderEnd();
}

void FE_runOnlineFlow() {
  const bool created = FrontEndEngine_Create();
  // All online settings start from zero, so an attempt that fails or is abandoned leaves the game
  // set up for offline play.
  Settings_SetInt("IS_PC_ONLINE", 0);
  Settings_SetInt("IS_LAUNCH_VELT", 0);
  Settings_SetInt("IS_ONLINE_FLOW", 0);
  Settings_SetInt("IS_TOURNAMENT", 0);
  Settings_SetInt("TIEMODE", 0);
  if (created) {
    JexRuntime::LoadMovie("", "_level0");
    // The menus are shut down for as long as MM_connect runs and started again afterwards. The
    // online flag is raised over the same stretch, so FE_isOnlineFrontEnd answers true during the
    // call.
    GUI_Shutdown();
    g_onlineFrontEnd = 1;
    MM_connect();
    g_onlineFrontEnd = 0;
    GUI_Start(0);
    JexRuntime::LoadMovie("main", "_level0");
    // The waiting screen: text 5102, drawn into two frames.
    const SystemString waiting = LanguageDb::Instance()->GetString(5102);
    for (int i = 0; i < 2; ++i) {
      SGR_beginFrame(1);
      SGR_drawText(60.0f, 40.0f, waiting.Text(), 0xFFFFFFFFu);
      SGR_endFrame();
    }
    if (MM_getResultState() == 1) {
      Settings_SetInt("IS_PC_ONLINE", 1);
      Settings_SetInt("IS_LAUNCH_VELT", 1);
      Settings_SetInt("IS_ONLINE_FLOW", 1);
      // Installed before the handoff, so a connection lost while it runs is already noticed.
      ONLINE_setCallback(OnConnectionLost);
      ONLINE_setCallback2(OnConnectionLost);
      MM_applyFrontEndHandoff();
      // The state is read a second time because the handoff can change it. At 2 the flow is
      // finished and the callbacks stay installed for the connection; otherwise they are removed
      // and the raised flag makes SkipIteration run the flow again.
      if (MM_getResultState() == 2) {
        SettingsStore::Instance()->SetString("GUI/FE_RETURN_SCREEN", "SIDESELECT");
        FE_setConnectionLost(false);
        WaitForFirstInputFrame();
        return;
      }
      FE_disarmDisconnectHandler();
      g_onlineFrontEnd = 1;
      return;
    }
  }
  FE_disarmDisconnectHandler();
  SettingsStore::Instance()->SetString("GUI/FE_RETURN_SCREEN", "MAINMENU");
}

// ---- phase changes -----------------------------------------------------------

void FE_enter() {
  DIAG_trace("FE_ENTER game=%d", GAME_getGameNumber());
  COMM_setInMatch(0);
  DIAG_phaseLabel("FE_ENTER");
  DIAG_setPhase(DIAGPHASE_FE);
  APP_enterFrontEndPresentation();
  const bool skipFrontEnd = Settings_GetInt("SKIP_FE") != 0;
  if (skipFrontEnd) BE_finishPreload();
  DB_openAll();
  AUDIO_loadFESfxBank();
  if (!skipFrontEnd) {
    g_feRunning = 1;
    // -1 stands for no stadium. If it is still there on leaving, FE_chooseWeatherAndLighting sets
    // both weather and lighting to 0.
    Settings_SetInt("STADIUM", -1);
    GUI_Start(0);
    entryseam::ClearSideAssignments();
    entryseam::InputCommand(8, 0);
    APP_applyRenderConfig();
    JexRuntime::LoadMovie("main", "_level0");
    Settings_SetInt("PLAYING_SAVED_HIGHLIGHTS", 0);
    RM_loadColourTable();
    AUTOEXIT_enterFrontEnd();
    MatchEndListener::Current()->AfterMatch();
  } else {
    RM_loadColourTable();
    // Without menus there is nothing to loop over, so the phase is marked finished at once.
    g_feRunning = 0;
  }
}

bool FE_run() {
  if (Settings_GetInt("SKIP_FE") == 1) return false;
  COMM_setInMatch(1);
  ONLINE_waitForCheckPoint();
  {
    FeLoopState loop;
    loop.Run();
  }
  return g_quitting != 0;
}

void FE_markHumanTeams() {
  g_humanTeams[0] = g_humanTeams[1] = 0;
  // Devices without a team report some other side and are ignored, which also keeps the index
  // within the two entries.
  auto mark = [](int side) {
    if (side == 0 || side == 1) g_humanTeams[side] = 1;
  };
  LoopInput* input = LOOP_getInput();
  if (ONLINE_isConnected()) {
    // The plugged bit is the entry's "came" plug event, kept from tick to
    // tick while the device stays.
    InputFrame frame;
    // The command fills the records of all machines starting from the first one's bytes. Of these,
    // only entries on the host machine mark a team.
    INPUTSYS_command(INPUTCMD_GETFRAME, frame.records[0].bytes);
    const int host = ONLINE_getHostMachineId();
    for (int machine = 0; machine < INPUT_MACHINES; ++machine)
      for (int device = 0; device < INPUT_ENTRIES; ++device)
        if ((frame.records[machine].Word0(device) & ENTRY_PLUGCAME) && machine == host)
          mark(input->DeviceSide(device));
  } else {
    for (int device = 0; device < 8; ++device)
      if (input->DevicePresent(device)) mark(input->DeviceSide(device));
  }
}

bool FE_isHumanTeam(int side) { return side >= 0 && side < 2 && g_humanTeams[side] != 0; }

void FE_chooseWeatherAndLighting() {
  const int stadium = Settings_HasKey("STADIUM") ? Settings_GetInt("STADIUM") : -1;
  int lighting = Settings_GetInt("LIGHTING");
  int weather = Settings_GetInt("SYNCTEST_SOAK") != 0 ? 0 : Settings_GetInt("OPTIONS/WEATHER_RAW");
  if (Settings_GetInt("PRACTICE_MODE") != 0 || stadium == -1) {
    lighting = weather = 0;
  } else if (weather == 2) {
    char key[64];
    std::snprintf(key, sizeof key, "UNLOCK/STAD%d", stadium);
    const bool unlocked = Settings_GetInt(key) == 1;
    DbFile* meta = DB_getMetaDatabaseFile();
    const bool possible = meta->GetFieldById("stadiummodelmap", "overcastday", stadium) != -1;
    // Drawn once, before the cases split, so the generator advances by the same amount whichever
    // case applies.
    const uint32_t random = SIMRAND_next();
    if (Settings_GetInt("IS_ONLINE_FLOW") != 0) {
      // Online play leaves the unlock setting out, so a player's own unlocks cannot alter the
      // result.
      lighting = possible ? static_cast<int>(random & 1) : 0;
    } else if (possible) {
      lighting = unlocked ? static_cast<int>(random % 3) : static_cast<int>(random & 1);
    } else {
      // Lighting 1 needs the overcast model, so without it the choice is between 0 and 2. With an
      // overcast model and the stadium unlocked, a draw of 5 gives lighting 5 % 3 = 2 and weather
      // 5 & 1 = 1.
      lighting = unlocked ? static_cast<int>(random & 1) * 2 : 0;
    }
    weather = lighting != 0 ? static_cast<int>(random & 1) : 0;
  }
  Settings_SetInt("OPTIONS/WEATHER", weather);
  Settings_SetInt("LIGHTING", lighting);
}

void FE_applySideSelect(const char* text) {
  if (text == nullptr) return;
  int device = 1;
  // "h-a" puts device 1 on side 0, passes over device 2 and puts device 3 on side 1. An ignored
  // character such as a space uses up no device.
  for (const char* p = text; *p && device <= 7; ++p) {
    if (*p == 'a') {
      entryseam::AssignLocalDeviceSide(device, 1);
    } else if (*p == 'h') {
      entryseam::AssignLocalDeviceSide(device, 0);
    } else if (*p != '-') {
      continue;
    }
    ++device;
  }
}

void FE_leave() {
  FE_markHumanTeams();
  COMM_setInMatch(0);
  if (entryseam::LoaderRunning()) entryseam::LoaderFreeRequests();
  // Must come before the match reads "OPTIONS/WEATHER" and "LIGHTING", and after the menus have
  // stored the stadium.
  FE_chooseWeatherAndLighting();
  AUDIO_unloadFESfxBank();
  GUI_SubscribeMatchMenu();
  if (!g_quitting && !MatchSetup::Instance()->IsPending()) GuiInitializeTolem();
  if (Settings_GetInt("SKIP_FE") != 0) {
    GuiInitializeTolem();
    FE_applySideSelect(Settings_GetString("SIDE_SELECT"));
    APP_showCursor(false);
    // The steps below take down menus that FE_enter did not start in this case, and the run flag
    // is already clear.
    return;
  }
  APP_showCursor(false);
  SGR_flushShapeTextures();
  RMFONT_freeAll();
  AUDIO_stopMusic();
  BE_startAnimListLoad();
  JexRuntime::LoadMovie("", "_level0");
  g_feRunning = 0;
  GUI_Shutdown();
  MatchEndListener::Current()->Leave();
}

void FE_resetState() {
  g_feRunning = 1;
  g_quitting = 0;
  g_onlineFrontEnd = 0;
  FE_setConnectionLost(false);
  g_humanTeams[0] = g_humanTeams[1] = 0;
  FE_resetFrameLimiter();
}
