/*
 * Gives a test a controller whose raw input words it can set, on the first of layouts 0 to 8 that
 * the channel mapping accepts.
 */
#include "presentation/testing/inputfakes.h"

FakeController::FakeController() {
  controller_.index = 0;
  controller_.activeBlock = 0;
  controller_.actionContext = -1;
  for (int layout = 0; layout <= 8 && layout_ < 0; ++layout) {
    controller_.input[0].field[CONTROLLER_LAYOUT_CHANNEL] = static_cast<int16_t>(layout);
    const int button = CONTROLLER_getChannelKind(&controller_, 13);
    const int stick = CONTROLLER_getChannelKind(&controller_, 2);
    // Setting layout_ ends the loop, so the lowest match wins. Without one it stays -1 and the
    // controller falls back to layout 0.
    if (button != CHANNEL_ABSENT && (stick == CHANNEL_ANALOG_AXIS || stick == CHANNEL_PACKED_ANGLE)) layout_ = layout;
  }
  controller_.input[0].field[CONTROLLER_LAYOUT_CHANNEL] = static_cast<int16_t>(layout_ < 0 ? 0 : layout_);
}

void FakeController::SetChannel13(int raw) { controller_.input[0].field[13] = static_cast<int16_t>(raw); }

void FakeController::SetSecondStick(int x, int y) {
  controller_.input[0].field[3] = static_cast<int16_t>(x);
  controller_.input[0].field[2] = static_cast<int16_t>(y);
}
