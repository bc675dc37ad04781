/*
 * Plays the part of the menus around a match. GUI_Start opens a pass and restarts its frame count;
 * while the mode is 0 and the front end runs, the frame and input functions decide when the pass
 * ends, by clearing the run flag or asking to quit. The controls and counters sit in one record
 * that FRONTEND_standin hands out for direct changes. GuiInitializeTolem turns settings and
 * database rows into a match set-up, and a small slot table holds preloaded files between
 * registering and taking them.
 */
#include "frontend/standin_fe.h"

#include "frontend/standin_3dplayer.h"
#include "frontend/standin_gui.h"
#include "frontend/standin_intro.h"
#include "match/core/matchapi.h"
#include "match/core/servicelog.h"
#include "match/core/teamsheet_db.h"
#include "platform/settings.h"
#include "render/feplayer/feplayer.h"
#include "render/sgr/frame.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"
#include "shell/diag.h"
#include "shell/feloop.h"
#include "shell/gamemain.h"
#include "shell/inputsys.h"
#include "shell/matchsetup.h"
#include "shell/matchstep.h"
#include "shell/standin_log.h"

namespace {

// Allocated once and never deleted, so the reference from FRONTEND_standin stays valid until the
// process ends.
FrontEndStandin* g_fe = new FrontEndStandin;

constexpr int kPreloadSlots = 8;
// A null entry marks a free slot. The table keeps bare pointers and frees none of them.
void* g_preloaded[kPreloadSlots] = {};

void OnMatchMenu(int id, const void*) {
  if (id == 175) {
    g_fe->matchMenuOpen = true;
    BE_pauseMatch();
  } else if (id == 176) {
    // Closing the menu only clears the flag; the match is not resumed from here.
    g_fe->matchMenuOpen = false;
  }
}

bool TeamExists(REDUX::Database* db, int teamId) {
  // Ids of 0 or less are refused without a query.
  return teamId > 0 && db->Select("teams").Where(DbIntEquals("teamid", teamId)).Count() > 0;
}

}  // namespace

bool gIsKoreanOrROA() { return false; }
bool gIsSlowMachine() { return FRONTEND_standin().slowMachine; }
const char* GUI_ChooseLoadingScreen() { return "loading"; }

void GUI_CloseDataFiles() { STANDIN_call("GUI_CloseDataFiles"); }
bool GUI_IsMatchMenuOpen() { return g_fe->matchMenuOpen; }
void GUI_LoadPreloadArchives() { STANDIN_call("GUI_LoadPreloadArchives"); }

int GUI_RegisterPreloadedFile(void* buffer, uint32_t) {
  for (int slot = 0; slot < kPreloadSlots; ++slot) {
    if (g_preloaded[slot] == nullptr) {
      g_preloaded[slot] = buffer;
      ++g_fe->preloadedFiles;
      return slot;
    }
  }
  return -1;
}

void* GUI_TakePreloadedFile(int slot) {
  if (slot < 0 || slot >= kPreloadSlots) return nullptr;
  void* buffer = g_preloaded[slot];
  // Emptying the slot hands the buffer out only once and lets a later registration reuse the slot.
  g_preloaded[slot] = nullptr;
  if (buffer) --g_fe->preloadedFiles;
  return buffer;
}

void GUI_Start(int mode) {
  STANDIN_call("GUI_Start");
  // The front end's movie loads the common files as it starts
  // (GuiLoadCmnFiles), which completes the match preload: the formations,
  // tactics and set plays a match from the front end plays on.
  if (mode == 0) BE_finishPreload();
  // The game opens with its intro movie.
  if (mode == 0) FE_standinPlayIntro();
  // The menus stand on the player screen: its 3-D player runs while the
  // front end does.
  if (mode == 0) GuiInit3DPlayer();
  g_fe->mode = mode;
  g_fe->frames = 0;
  if (mode == 0) ++g_fe->passes;
  // Without the key, the value already in playAfterFrames stays in force.
  if (mode == 0 && Settings_HasKey("STANDIN_FE_PLAY_FRAMES"))
    g_fe->playAfterFrames = Settings_GetInt("STANDIN_FE_PLAY_FRAMES");
}

void GUI_Shutdown() {
  STANDIN_call("GUI_Shutdown");
  GuiShutdown3DPlayer();
  g_fe->mode = -1;
}

void GUI_Render(int) {
  STANDIN_call("GUI_Render");
  // The movie is drawn through the scene renderer, whose frame handles the
  // window's messages.
  if (!SGR_isInFrame()) {
    // An empty frame is enough here, and it is begun only outside another frame, so the two never
    // nest.
    SGR_beginFrame(1);
    SGR_endFrame();
  }
}
void GUI_UpdateAndRender(int) { STANDIN_call("GUI_UpdateAndRender"); }

void GUI_GetMoviePoolSizes(int* first, int* second) {
  if (first) *first = g_fe->poolSizes[0];
  if (second) *second = g_fe->poolSizes[1];
}
void GUI_SetMoviePoolSizes(int first, int second) {
  g_fe->poolSizes[0] = first;
  g_fe->poolSizes[1] = second;
}

void GUI_SubscribeMatchMenu() {
  STANDIN_call("GUI_SubscribeMatchMenu");
  EVENT_subscribe(175, 20, OnMatchMenu);
  EVENT_subscribe(176, 20, OnMatchMenu);
}

int GUI_standinRefreshTeamSheets(int home, int away) {
  STANDIN_call("GUI_standinRefreshTeamSheets");
  STANDINCALLS_note("GUI_standinRefreshTeamSheets");
  int shortTeams = 0;
  const int teams[2] = {home, away};
  for (int i = 0; i < 2; ++i) {
    // Id 0 stands for no team; its bit stays 0.
    if (teams[i] == 0) continue;
    TEAMSHEET_readSetPieceTakers(teams[i]);
    TEAMSHEET_readCaptain(teams[i]);
    // Both teams short gives 3, the home team alone 1, the away team alone 2.
    if (TEAMSHEET_readUnavailable(teams[i])) shortTeams |= 1 << i;
  }
  g_fe->shortTeams = shortTeams;
  return shortTeams;
}

void GuiInitializeTolem() {
  STANDIN_call("GuiInitializeTolem");
  MatchSetup* setup = MatchSetup::Instance();
  REDUX::Database* db = DB_getMainDatabase();
  const int halfMinutes = Settings_GetInt("OPTIONS/HALF_LENGTH");
  if (db == nullptr) {
    // No database to build from (it is closed during a match).
    setup->state = 1;
  } else {
    int home = Settings_GetInt("HOME_TEAM");
    int away = Settings_GetInt("AWAY_TEAM");
    DbResultRef teams(db->Select("teams").Run());
    const int count = teams->GetRowCount();
    if (!TeamExists(db, home)) home = count > 0 ? teams->GetRow(0).GetInt("teamid") : 0;
    // Also replaced when both settings name the same team: with rows 5 and 9 and both settings at
    // 5, home stays 5 and away becomes 9. If no other team exists, away stays 0.
    if (!TeamExists(db, away) || away == home) {
      away = 0;
      for (int i = 0; i < count && away == 0; ++i) {
        const int id = teams->GetRow(i).GetInt("teamid");
        if (id != home) away = id;
      }
    }
    int stadium = Settings_HasKey("STADIUM") ? Settings_GetInt("STADIUM") : -1;
    // Any negative setting counts as unset. The value stays negative when the home team has no
    // row.
    if (stadium < 0 && count > 0) {
      DbResultRef homeRow(db->Select("teams").Where(DbIntEquals("teamid", home)).Run());
      if (homeRow->GetRowCount() > 0) stadium = homeRow->GetRow(0).GetInt("stadiumid");
    }
    if (home != 0 && away != 0) GUI_standinRefreshTeamSheets(home, away);
    setup->Build(home, away, stadium, false, home == 0 || away == 0);
  }
  // Minutes become seconds: 4 gives 240. A missing or negative setting passes 0, and this runs
  // with or without a database.
  setup->SetHalfLength(halfMinutes > 0 ? halfMinutes * 60 : 0);
}

MatchEndListener* MatchEndListener::Current() {
  static MatchEndListener listener;
  return &listener;
}
void MatchEndListener::AfterMatch() { STANDIN_call("MatchEndListener::AfterMatch"); }
void MatchEndListener::Leave() { STANDIN_call("MatchEndListener::Leave"); }

void GUI_standinFrontEndFrame() {
  if (g_fe->mode != 0 || !FE_isRunning()) return;
  ++g_fe->frames;
  // Quitting is tested before playing. With quitOnPass at 2, the first pass can start a match and
  // the second quits on its first frame, even if playAfterFrames is due.
  if (g_fe->quitOnPass > 0 && g_fe->passes >= g_fe->quitOnPass) {
    GAME_requestQuit();
  } else if (g_fe->playAfterFrames >= 0 && g_fe->frames > g_fe->playAfterFrames) {
    // The frame was counted before the test, so 0 starts the match on the first frame and 3 on the
    // fourth.
    FE_setRunning(false);
  }
}

void GUI_standinFrontEndInput() {
  if (g_fe->mode != 0 || !FE_isRunning()) return;
  INPUTSYS_collectActiveDevices();
  InputFrame frame;
  INPUTSYS_command(INPUTCMD_GETFRAME, frame.records[0].bytes);
  const ControllerRecord& record = frame.records[0];
  bool pressed = false;
  for (int d = 0; d < INPUT_ENTRIES; ++d) {
    const uint32_t word0 = record.Word0(d), word1 = record.Word1(d);
    // Releases get past this filter so that they are traced, but they cannot start a match.
    if (!(word0 & (ENTRY_DIRECTIONS | ENTRY_BUTTONS)) && !(word1 & ENTRY_RELEASED)) continue;
    DIAG_trace("FE_INPUT frame=%d entry=%d word0=%08x word1=%08x side=%d", g_fe->frames, d, word0, word1,
               INPUTSYS_getDeviceSide(0, d));
    // Pause is masked out, so pressing it alone starts nothing; directions do not either.
    if (word0 & ENTRY_BUTTONS & ~ENTRY_PAUSE) pressed = true;
  }
  if (pressed) {
    ++g_fe->buttonStarts;
    FE_setRunning(false);
  }
}

FrontEndStandin& FRONTEND_standin() { return *g_fe; }
// Assigns over the existing record, so references taken earlier stay valid, and empties the slots
// to agree with the file count of 0.
void FRONTEND_standinReset() {
  *g_fe = FrontEndStandin{};
  for (void*& slot : g_preloaded) slot = nullptr;
}
