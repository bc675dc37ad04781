#include "match/core/standin_formation.h"

#include "match/core/field.h"
#include "match/core/matchteam.h"

namespace {

struct SlotSpot {
  int32_t code;
  float x;      // fraction of the half width
  float depth;  // fraction of the half length from the own goal line
};

// Slot 0 is the goalkeeper.
constexpr SlotSpot kSlots[FORMATION_MAXOUTFIELD + 1] = {
    {0, 0.0f, 0.05f}, {3, -0.7f, 0.3f},   {4, -0.25f, 0.25f},  {6, 0.25f, 0.25f},
    {7, 0.7f, 0.3f},  {14, -0.7f, 0.6f},  {16, -0.25f, 0.55f}, {18, 0.25f, 0.55f},
    {20, 0.7f, 0.6f}, {26, -0.2f, 0.85f}, {28, 0.2f, 0.85f},
};

FormationStandin g_standin;

}  // namespace

FormationStandin& FORMATION_standin() { return g_standin; }

int FORMATION_getOutfieldCodes(int32_t, int32_t* codes) {
  if (g_standin.count > 0) {
    for (int i = 0; i < g_standin.count; ++i) codes[i] = g_standin.codes[i];
    return g_standin.count;
  }
  for (int i = 0; i < FORMATION_MAXOUTFIELD; ++i) codes[i] = kSlots[i + 1].code;
  return FORMATION_MAXOUTFIELD;
}

void FORMATION_getPlayerTarget(int, const MatchPlayer* player, float* out) {
  int slot = player->formationSlot;
  if (slot < 0 || slot > FORMATION_MAXOUTFIELD) slot = 0;
  const float hl = FIELD_pitch.halfLength;
  // A team attacking -z (flag 1) defends the +z goal.
  const float ownGoal = player->team && player->team->attackDir == 1 ? hl : -hl;
  const float forward = ownGoal > 0.0f ? -1.0f : 1.0f;
  out[0] = kSlots[slot].x * FIELD_pitch.halfWidth * forward;
  out[1] = 0.0f;
  out[2] = ownGoal + forward * kSlots[slot].depth * hl;
}
