#include "match/players/kicktarget.h"

#include "match/players/clearance.h"

void PASS_adjustKickTarget(const MatchPlayer* player, int variant, float* target, int* ticks) {
  (void)player;  // the limits measure from the ball, whoever strikes it
  if (!target || !ticks || variant == PASS_TARGET_VARIANT_NONE) return;
  PASS_limitTouchDistance(variant, target, ticks);
  // A ball already at its target solves to no flight; it still leaves the
  // foot on the next tick.
  if (*ticks < 1) *ticks = 1;
}
