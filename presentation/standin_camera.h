// Match presentation services that the start-up, the shutdown, the match
// entry and the on-screen prompt call: the camera system's life and
// options, and the keyboard pad input source.
//
// Stand-in until match presentation is built: the calls are counted in the
// shared stand-in log (shell/standin_log.h).
#pragma once

#include <cstdint>
#include <deque>

#include "platform/tweakinput.h"

void CAMERA_createCameraSets();
// Creates the CameraSystem object (once).
void CAMERA_createSystem();
void CAMERA_destroySystem();
void CAMERA_resetFromOptions();

// The keyboard and mouse as a TweakInput source (button bits: 0x1 Enter or
// Space, 0x2 B, C, Escape or Backspace, ...). The stand-in reads no device:
// it takes its button words from a script (KEYBOARDPAD_script); with an
// empty script it reports Enter pressed and then let go, so a prompt that
// nobody can see passes at once.
class KeyboardPad : public TweakInput {
 public:
  // The pointer at the screen's centre; the window that is active now.
  KeyboardPad();

 protected:
  void Refresh() override;
  uint32_t ButtonWord() override { return buttons_; }
  int DeltaX() override { return 0; }
  int DeltaY() override { return 0; }

 private:
  uint32_t buttons_ = 0;
  int emptyPolls_ = 0;
};

// Button words the pads report, one per refresh (tests).
std::deque<uint32_t>& KEYBOARDPAD_script();
