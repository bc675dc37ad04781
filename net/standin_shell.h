// Networking and online front-end services that the application shell, the
// focus check and the configuration load call (ONLINE_isConnected is in
// net/online.h).
//
// Stand-in until networking is built: no online front-end engine; the calls
// are recorded in ONLINE_shellStandin() and tests may show an engine
// through it.
#pragma once

#include "os/window.h"

// Marks that the window was deactivated during a connected game.
void ONLINE_flagFocusLost();
// The first time only, copies the online layer's texts (front-end entry).
void ONLINE_prepareTexts();
// The online front-end engine: its state (2 while a game is reported), the
// score submission, and the engine's window while it is shown (null when
// it is not).
int FrontEnd_IsActive();
void FrontEnd_SubmitScore();
os::WindowHandle FrontEnd_GetWindow();
// The comm glue's command entry (COMM_control) stands in
// net/standin_gamepackets.h.

namespace OptionsManager {
// Option change callbacks on the settings store; creates the audio option
// keys (CreateAudioKeys).
void BindSettings();

// The audio options: "OPTIONS/COMMENTARYVOLUME", "OPTIONS/GAMESFXVOLUME",
// "OPTIONS/MENUSFXVOLUME", "OPTIONS/MUSICVOLUME" and "OPTIONS/SFXMIX", in
// this slot order. The audio facade fills the slots with its speech volume,
// effects volume, (nothing), music volume and mix reload; until then a
// change of a key calls nothing.
constexpr int OPTIONS_AUDIOKEYS = 5;
extern const char* const OPTIONS_AUDIOKEYNAMES[OPTIONS_AUDIOKEYS];
using OptionsAudioFn = void (*)(int value);
// Creates each key as integer 0 when it is missing (a value the settings
// load gave is kept) and puts the slot dispatch on its change callback.
void CreateAudioKeys();
// Fills slot 0..4 (null empties it); other slots are ignored.
void SetAudioCallback(int slot, OptionsAudioFn fn);
// Keeps the options as they stand after the settings load.
void SaveStartSnapshot();
}  // namespace OptionsManager

// ---- stand-in controls (tests and tools) -----------------------------------
struct OnlineShellStandin {
  int frontEndState = 0;
  os::WindowHandle frontEndWindow = nullptr;
  int focusLostFlags = 0;
  int textPreparations = 0;
  int scoreSubmissions = 0;
  int bindSettings = 0;
  int startSnapshots = 0;
  void (*trace)(const char* name) = nullptr;
};
OnlineShellStandin& ONLINE_shellStandin();
void ONLINE_shellStandinReset();
