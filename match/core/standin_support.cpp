/*
 * Clamps a point to the pitch less a margin and rolls the chance of a CPU player's bad pass.
 */
#include "match/core/standin_support.h"

#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/standin_calls.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"

namespace {

constexpr int kAttributePassing = 12;
constexpr int kBadPassValue = 2;  // difficulty value index

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void FIELD_clampToPitchWithMargin(float* x, float* z, float margin) {
  STANDINCALLS_note("FIELD_clampToPitchWithMargin");
  // With a half width of 34 and a margin of 2, x ends in -32..32.
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  *x = Clamp(*x, margin - hw, hw - margin);
  *z = Clamp(*z, margin - hl, hl - margin);
}

bool CPU_rollBadPass(const MatchPlayer* player) {
  STANDINCALLS_note("CPU_rollBadPass");
  // These exits come before the draw, so players who cannot fail this way do not advance the
  // random sequence.
  if (player == nullptr || player->controller != nullptr || player->positionIndex == 0 || !player->team) return false;
  const int excellent = PLAYER_getAttributeGrade(player, kAttributePassing) == 3 ? 1 : 0;
  const int v = DIFFICULTY_getValue(kBadPassValue, player->team->side);
  // With a value of 40, an excellent passer fails on draws below 10 and others on draws below 40.
  return static_cast<int>(SIMRAND_range(0, 100)) < v - 30 * excellent;
}
