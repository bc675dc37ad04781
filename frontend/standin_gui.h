// Front-end services that the match's sub-step calls: the per-frame GUI
// update and the replay screen.
//
// Stand-in until the front end is built: the calls are counted.
#pragma once

// The per-frame front-end update (-1: the current frame).
void GUI_Update(int frame);

class ReplayPanel {
 public:
  static ReplayPanel* Instance();
  void Enter();
  void Update();
};

struct GuiStandin {
  int updates = 0, replayPanelEnters = 0, replayPanelUpdates = 0;
  void (*trace)(const char* name) = nullptr;
};
GuiStandin& GUI_standin();
void GUI_standinReset();
