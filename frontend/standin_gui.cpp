#include "frontend/standin_gui.h"

#include "frontend/standin_fe.h"
#include "shell/inputsys.h"

namespace {

GuiStandin* g_gui = new GuiStandin;

void Trace(const char* name) {
  if (g_gui->trace) g_gui->trace(name);
}

}  // namespace

void GUI_Update(int) {
  Trace("GUI_Update");
  ++g_gui->updates;
  // Whether input arrived, then both words cleared: this re-arms the input
  // system's next fetch, so every tick sees its own frame.
  const bool arrived = INPUTSYS_command(INPUTCMD_ARRIVED) != 0;
  INPUTSYS_command(INPUTCMD_SETREADY, nullptr, 0);
  if (arrived) {
    ++g_gui->inputTicks;
    GUI_standinFrontEndInput();
  }
  GUI_standinFrontEndFrame();
}

ReplayPanel* ReplayPanel::Instance() {
  static ReplayPanel panel;
  return &panel;
}
void ReplayPanel::Enter() {
  Trace("ReplayPanel::Enter");
  ++g_gui->replayPanelEnters;
}
bool ReplayPanel::IsHidden() const { return g_gui->replayPanelHidden; }
void ReplayPanel::Update() {
  Trace("ReplayPanel::Update");
  ++g_gui->replayPanelUpdates;
}

GuiStandin& GUI_standin() { return *g_gui; }
void GUI_standinReset() { *g_gui = GuiStandin{}; }
