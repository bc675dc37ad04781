// Small measures the pass targeting modules share: planar distances and
// headings between points, the direction a team attacks, and tuning keys in
// the units the keys are given in (feet, degrees).
#pragma once

#include <cmath>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/aiaccess.h"
#include "match/core/geometry.h"
#include "match/core/matchteam.h"
#include "platform/math.h"
#include "platform/settings.h"

constexpr float PASS_FEET = 16.0f;  // pitch units a foot

inline float PASS_planar(const float* a, const float* b) { return MATH_distanceXZ(a, b); }
// 0 when the points coincide.
inline float PASS_headingTo(const float* from, const float* to) {
  const float dx = to[0] - from[0], dz = to[2] - from[2];
  return dx == 0.0f && dz == 0.0f ? 0.0f : MATH_atan2rev(dx, dz);
}
inline const float* PASS_pos(const MatchPlayer* p) { return AI_getPlayerPosition(p); }
// The heading his body turns or runs toward (0 without a body).
inline float PASS_targetHeading(const MatchPlayer* p) { return p->body ? p->body->GetTargetHeading() : 0.0f; }
// How far apart two headings are, 0 to 0.5 turn.
inline float PASS_turnBetween(float a, float b) { return std::fabs(Animation::WrapTurn(a - b)); }
// +1 for a team attacking +z, -1 for one attacking -z.
inline float PASS_attackSign(const MatchTeam* team) { return team && team->attackDir ? -1.0f : 1.0f; }
// The team's forward heading: 0 toward +z, 0.5 toward -z.
inline float PASS_forwardHeading(const MatchTeam* team) { return team && team->attackDir ? 0.5f : 0.0f; }

inline float PASS_key(const char* key) { return SettingsStore::Instance()->GetFloat(key); }
inline float PASS_keyFeet(const char* key) { return PASS_key(key) * PASS_FEET; }
inline float PASS_keyDegrees(const char* key) { return PASS_key(key) / 360.0f; }
