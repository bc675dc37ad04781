// Front-end services that the phase changes, the start-up and the shutdown
// call: the GUI's start and end, its per-frame render and the loading
// screen, the preloaded archives and fonts, the match set-up from the
// settings, the in-match menu subscription and the match-end listener.
//
// Stand-in until the front end is built: every call is counted in the
// shared stand-in log (shell/standin_log.h). Its first start plays the
// intro movie (frontend/standin_intro.h); no menu movie runs: the stand-in
// menu waits for a person, as the side-selection screen does, and plays a
// match when a device presses a button (it clears the FE run flag, as the
// menu's start button does); unattended runs ask it to start the match by
// itself after a number of front-end frames; on its quitOnPass-th entry it
// quits instead (GAME_requestQuit), so that a game started without
// arguments plays one match and ends in order. The window's close button
// quits at any time. Its menus act as the side-selection screen: a device
// pressing left or right moves towards the home or the away side
// (INPUTSYS_collectActiveDevices). The setting "STANDIN_FE_PLAY_FRAMES"
// (ours: tests and unattended runs) replaces playAfterFrames at each
// front-end start.
#pragma once

#include <cstdint>

bool gIsKoreanOrROA();
// Whether the machine is too slow to draw the match under an in-game menu
// (the stand-in answers FRONTEND_standin().slowMachine, false at start).
bool gIsSlowMachine();
// A loading movie's name.
const char* GUI_ChooseLoadingScreen();
// Closes every data file the GUI holds open and empties its table.
void GUI_CloseDataFiles();
bool GUI_IsMatchMenuOpen();
void GUI_LoadPreloadArchives();
// Hands a whole file to the GUI's preload table; its slot (-1 when full).
int GUI_RegisterPreloadedFile(void* buffer, uint32_t size);
// Takes a file back out of its slot (null for an empty slot).
void* GUI_TakePreloadedFile(int slot);
// 0 the front end, 1 the loading screen.
void GUI_Start(int mode);
void GUI_Shutdown();
void GUI_Render(int flag);
void GUI_UpdateAndRender(int milliseconds);
// The movie pools' sizes; BE_enter raises them for the loading screen.
void GUI_GetMoviePoolSizes(int* first, int* second);
void GUI_SetMoviePoolSizes(int first, int second);
// Subscribes the in-match menu handler to match events 175 and 176 (20-byte
// payloads): 175 sets the menu flag and pauses the match, 176 clears it.
void GUI_SubscribeMatchMenu();
// Builds the match set-up from the settings and the database: the teams
// "HOME_TEAM" and "AWAY_TEAM" (the database's first two teams when missing
// or unknown), the stadium "STADIUM" (the home team's when -1 or missing),
// halves of "OPTIONS/HALF_LENGTH" minutes.
void GuiInitializeTolem();
// The two teams' sheets as the front end leaves them before a match (run by
// GuiInitializeTolem and by matchrun's set-up): each team's set-piece takers
// kept in its starting eleven and its captain in its squad, as the roster
// screens redo them after every change (TEAMSHEET_readSetPieceTakers,
// TEAMSHEET_readCaptain), and whether each team is short of players once
// its injured and suspended players are left out (TEAMSHEET_readUnavailable:
// bit 0 the home team, bit 1 the away team), which a competition forfeits
// and a friendly plays. Kept in FRONTEND_standin().shortTeams.
int GUI_standinRefreshTeamSheets(int home, int away);

class MatchEndListener {
 public:
  static MatchEndListener* Current();
  // Runs at front-end entry.
  void AfterMatch();
  // Runs at front-end leave.
  void Leave();
};

// The stand-in front end's frame (from GUI_Update while the front end runs).
void GUI_standinFrontEndFrame();
// The input of a front-end tick (from GUI_Update when input arrived).
void GUI_standinFrontEndInput();

// ---- stand-in controls (tests and tools) -----------------------------------
struct FrontEndStandin {
  int playAfterFrames = -1;  // frames of a front-end pass before it plays by itself (-1: never)
  int quitOnPass = 2;         // the front-end entry that quits (0: never)
  int mode = -1;              // -1 not started, 0 front end, 1 loading screen
  int passes = 0;             // GUI_Start (0) calls
  int frames = 0;             // front-end frames of this pass
  int buttonStarts = 0;       // matches started by a button press
  bool matchMenuOpen = false;
  int poolSizes[2] = {512, 512};
  int preloadedFiles = 0;
  int shortTeams = 0;  // of the last GUI_standinRefreshTeamSheets
  bool slowMachine = false;
};
FrontEndStandin& FRONTEND_standin();
void FRONTEND_standinReset();
