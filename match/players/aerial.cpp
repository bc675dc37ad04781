/*
 * Decides from ground distance and tick counts alone whether a player can get to a contact point
 * in time.
 */
#include "match/players/aerial.h"

#include "match/core/geometry.h"

bool AERIAL_canReach(const float* from, const float* to, int ticks, int contactTicks, bool challenged) {
  const float d = MATH_distanceXZ(from, to);
  // With no time left only a player already there reaches it.
  if (ticks <= 0) return d == 0.0f;
  // With ticks 20 and contactTicks 8: challenged 8 x 4 = 32, otherwise 12 x 5 + 8 x 2 = 76.
  const float allowed = challenged ? static_cast<float>(contactTicks) * 4.0f
                                   : static_cast<float>(ticks - contactTicks) * 5.0f +
                                         static_cast<float>(contactTicks) * 2.0f;
  if (d > allowed) return false;
  if (challenged) return true;
  return d / static_cast<float>(ticks) <= 5.0f;
}
