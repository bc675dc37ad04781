/*
 * Gives callers cheap distance estimates and null-tolerant reads of a player's position and speed.
 */
#include "match/core/aiaccess.h"

#include <cmath>

#include "anim/body.h"
#include "match/core/matchteam.h"

float AI_approxDistance(float dx, float dz) {
  const float ax = std::fabs(dx), az = std::fabs(dz);
  return ax > az ? ax + az * 0.5f : az + ax * 0.5f;
}

float AI_distanceToNearestInteger(float x) {
  float f = x - std::trunc(x);
  // Wraps the fraction towards the nearer integer: 2.75 leaves 0.75, which becomes -0.25 and
  // returns 0.25.
  if (f > 0.5f) f -= 1.0f;
  if (f < -0.5f) f += 1.0f;
  return std::fabs(f);
}

const float* AI_getPlayerPosition(const MatchPlayer* player) {
  static const float kOrigin[3] = {0, 0, 0};
  return player && player->body ? player->body->GetPosition() : kOrigin;
}

float AI_getPlayerSpeed(const MatchPlayer* player) {
  return player && player->body ? player->body->speed : 0.0f;
}

