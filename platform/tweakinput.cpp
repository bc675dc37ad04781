/*
 * Steps a clamped pointer and derives button edges: Poll refreshes the source first, reads it,
 * then compares with the word kept from the previous poll.
 */
#include "platform/tweakinput.h"

#include <algorithm>

namespace {

int ClampStep(int position, int delta, int limit) {
  // In 64 bits: a wild step from the source must not overflow.
  const int64_t moved = static_cast<int64_t>(position) + delta;
  return static_cast<int>(std::clamp<int64_t>(moved, 0, limit - 1));
}

}  // namespace

TweakInput::TweakInput(int x, int y)
    : x_(std::clamp(x, 0, kScreenWidth - 1)), y_(std::clamp(y, 0, kScreenHeight - 1)) {}

TweakInput::~TweakInput() = default;

void TweakInput::Poll() {
  Refresh();
  const uint32_t now = ButtonWord();
  const int dx = DeltaX();
  const int dy = DeltaY();
  moved_ = dx != 0 || dy != 0;
  changed_ = now != buttons_ || moved_;
  x_ = ClampStep(x_, dx, kScreenWidth);
  y_ = ClampStep(y_, dy, kScreenHeight);
  // Held 0b011 followed by 0b110 gives pressed 0b100 and released 0b001; buttons_ must be
  // overwritten last.
  pressed_ = now & ~buttons_;
  released_ = buttons_ & ~now;
  buttons_ = now;
}
