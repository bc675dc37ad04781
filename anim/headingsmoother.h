// Steering filters of the player body: the heading smoother that eases a
// heading towards a request, and the debouncer that keeps a turn-or-run
// transition from starting while the wanted travel heading still wanders.
#pragma once

#include <cstdint>

namespace Animation {

// Three weights, then the smoothed error, the error change and the previous
// error. The weights start at 0 (a smoother that never corrects); every
// creator of a body sets them with Triple::Set to the standard
// (0.1, 0.05, -0.05).
struct alignas(16) HeadingSmoother {
  float w0 = 0.0f, w1 = 0.0f, w2 = 0.0f;
  float smoothed = 0.0f, change = 0.0f, previous = 0.0f;

  static constexpr float kStandardWeights[3] = {0.1f, 0.05f, -0.05f};

  // The heading correction for this frame, within [-limit, +limit] and
  // wrapped.
  float Update(float current, float target, float limit);
};
static_assert(sizeof(HeadingSmoother) == 24 + 8, "six floats, padded to the 16-byte alignment");

// The three weights of a smoother.
struct Triple {
  static void Set(HeadingSmoother* s, float w0, float w1, float w2);
};
// Clears the smoothed error, the change and the previous error; the weights
// stay.
void SmootherReset(HeadingSmoother* s);

// Result 1 lets a transition start. A small step (under 1/36 turn) passes
// once either counter has run down; a larger jump passes only when the long
// counter has. Each refusal rearms a counter: a small step the long one (5
// frames), a jump the short one (2 frames).
struct HeadingDebouncer {
  float last = 0.0f;
  int32_t shortCount = 2;
  int32_t longCount = 5;
  uint8_t result = 1;

  void Reset() { *this = HeadingDebouncer{}; }
  bool Update(float v);
};

}  // namespace Animation
