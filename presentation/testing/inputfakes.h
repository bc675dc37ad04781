// Input fakes for presentation tests: a human controller of the test's own
// whose channel 13 (the camera's button) and second stick read as the test
// says, through the real controller reads (CONTROLLER_readChannel, the
// stick axes behind port::CONTROLLER_readSecondStick).
#pragma once

#include "match/players/controller.h"

class FakeController {
 public:
  // A free controller on an analog input layout that has channel 13.
  FakeController();
  // Channel 13's raw word (its mapping kind turns it into the read value).
  void SetChannel13(int raw);
  // The second stick's axes (about -128..127).
  void SetSecondStick(int x, int y);
  int Layout() const { return layout_; }
  const HumanController* Get() const { return &controller_; }
  HumanController* Get() { return &controller_; }

 private:
  HumanController controller_{};
  int layout_ = -1;
};
