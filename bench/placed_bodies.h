// Player bodies for benchmarks that only place players and read where they
// stand: built once, in static blocks, on the walk and run sets of whatever
// bank is loaded at the first call (none: they have no movement sets).
#pragma once

#include <new>

#include "anim/body.h"

namespace benchbodies {

constexpr int kBodies = 32;

// Body i (0 to kBodies - 1), the same body on every call.
inline PlayerBody* Body(int i) {
  alignas(16) static unsigned char blocks[kBodies][sizeof(PlayerBody)];
  static PlayerBody* bodies[kBodies] = {};
  if (!bodies[i]) bodies[i] = Animation::ConstructMatchBody(blocks[i]);
  return bodies[i];
}

}  // namespace benchbodies
