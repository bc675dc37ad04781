#include "net/standin_shell.h"

namespace {

OnlineShellStandin g_standin;

void Trace(const char* name) {
  if (g_standin.trace) g_standin.trace(name);
}

}  // namespace

OnlineShellStandin& ONLINE_shellStandin() { return g_standin; }
void ONLINE_shellStandinReset() { g_standin = OnlineShellStandin{}; }

void ONLINE_flagFocusLost() {
  ++g_standin.focusLostFlags;
  Trace("ONLINE_flagFocusLost");
}

void ONLINE_prepareTexts() {
  ++g_standin.textPreparations;
  Trace("ONLINE_prepareTexts");
}

int FrontEnd_IsActive() { return g_standin.frontEndState; }

void FrontEnd_SubmitScore() {
  ++g_standin.scoreSubmissions;
  Trace("FrontEnd_SubmitScore");
}

os::WindowHandle FrontEnd_GetWindow() { return g_standin.frontEndWindow; }

namespace OptionsManager {

void BindSettings() {
  ++g_standin.bindSettings;
  Trace("OptionsManager::BindSettings");
}

void SaveStartSnapshot() {
  ++g_standin.startSnapshots;
  Trace("OptionsManager::SaveStartSnapshot");
}

}  // namespace OptionsManager
