#include "frontend/standin_gui.h"

namespace {

GuiStandin* g_gui = new GuiStandin;

void Trace(const char* name) {
  if (g_gui->trace) g_gui->trace(name);
}

}  // namespace

void GUI_Update(int) {
  Trace("GUI_Update");
  ++g_gui->updates;
}

ReplayPanel* ReplayPanel::Instance() {
  static ReplayPanel panel;
  return &panel;
}
void ReplayPanel::Enter() {
  Trace("ReplayPanel::Enter");
  ++g_gui->replayPanelEnters;
}
void ReplayPanel::Update() {
  Trace("ReplayPanel::Update");
  ++g_gui->replayPanelUpdates;
}

GuiStandin& GUI_standin() { return *g_gui; }
void GUI_standinReset() { *g_gui = GuiStandin{}; }
