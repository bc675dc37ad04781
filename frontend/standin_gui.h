// Front-end services that the match's sub-step calls: the per-frame GUI
// update and the replay screen.
//
// Stand-in until the front end is built: the calls are counted. The update
// asks the input system whether input arrived (command 3) and re-arms its
// next fetch (command 4 with 0), as the front end does once per tick.
#pragma once

// The per-frame front-end update (-1: the current frame).
void GUI_Update(int frame);

class ReplayPanel {
 public:
  static ReplayPanel* Instance();
  void Enter();
  void Update();
  // The panel's hide switch (the flashes are not drawn while it is set).
  bool IsHidden() const;
};

struct GuiStandin {
  int updates = 0, replayPanelEnters = 0, replayPanelUpdates = 0;
  int inputTicks = 0;  // updates that found input arrived
  bool replayPanelHidden = false;
  void (*trace)(const char* name) = nullptr;
};
GuiStandin& GUI_standin();
void GUI_standinReset();
