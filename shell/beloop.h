// The match phase: its loop (BeLoopState) with the match's rate blocks,
// the phase changes BE_enter, BE_run and BE_leave, and the loading-screen
// refresh used while the match loads.
#pragma once

#include <cstdint>

#include "shell/loop.h"

// The match's blocks from the settings now: 30 ticks of 2 sub-steps a
// second (online with "IS_MODEM_GAME" 20 of 3), so the match always runs 60
// sub-steps a second.
void BE_getRateBlocks(LoopRateBlock* offline, LoopRateBlock* online);

class BeLoopState : public LoopState {
 public:
  BeLoopState();

  bool IsDone() override;
  void Enter() override;
  bool SkipIteration() override;
  int Exit() override;
  void PreSimulate() override;
  void Simulate() override;
  void PreRender() override;
  void Render() override;
  void PostRender() override;
  bool SkipRender() override;
  bool ResyncTimer() override;

  bool FirstRender() const { return firstRender_ != 0; }

 private:
  uint8_t firstRender_ = 1;
};
// The match loop running now (null outside the match loop).
BeLoopState* BE_currentLoop();

void BE_enter();
// True when the back-end exit code ends as 4 (quit the program).
bool BE_run();
void BE_leave();

// The loading screen's refresh: when 15 or more platform ticks passed since
// the last one, GUI_UpdateAndRender (150).
void BE_loadingScreenTick();
// The platform tick of the match entry (the demo's time limit counts from
// it).
int32_t BE_getEntryTicks();
// Notes the match entry's platform tick (the first step of BE_enter).
void BE_noteEntryTime();
