// A pad for whole-match tests: controller 0's state for the coming AI tick,
// written to the command stream as the input system writes it (layout 4,
// both halves of the input block): the stick's axes, one channel held and
// the modifier channel (10).
#pragma once

#include <cstdint>

#include "match/core/aicmd.h"
#include "match/players/controller.h"
#include "platform/byteorder.h"

namespace padinput {

constexpr int kModifierChannel = 10;

inline void Write(int stickX, int stickY, int button, bool held, bool modifier) {
  int16_t fields[CONTROLLER_CHANNELS] = {};
  fields[CONTROLLER_LAYOUT_CHANNEL] = 4;
  fields[0] = static_cast<int16_t>(stickY), fields[1] = static_cast<int16_t>(stickX);
  if (held) fields[button] = 1;
  if (modifier) fields[kModifierChannel] = 1;
  uint8_t payload[AICMD_INPUTBYTES];
  for (int half = 0; half < 2; ++half)
    for (int f = 0; f < CONTROLLER_CHANNELS; ++f)
      BYTES_putle16(payload + 48 * half + 2 * f, static_cast<uint16_t>(fields[f]));
  AICMD_write(0, payload, sizeof payload);
}

}  // namespace padinput
