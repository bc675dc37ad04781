// The set-play timer of the set plays: which of its three displays the head-
// up display shows (0 none, 1, 2 or 3) and each display's countdown in
// percent.
//
// Stand-in until the set plays' timer is built: nothing is shown (display
// 0); tests set the block. Main thread only.
#pragma once

#include <cstdint>

struct SetPlayTimerState {
  int32_t display = 0;
  float countdown[3] = {};
};

const SetPlayTimerState& SETPLAY_getTimer();
// Tests: the block to answer with.
SetPlayTimerState& SETPLAY_standinTimer();
