/*
 * Keeps half the length given to FIELD_init; a length of zero or less falls back to 5250.
 */
#include "match/core/standin_field.h"

#include "match/core/standin_calls.h"

namespace {
float g_halfLength = 5250.0f;
}

void FIELD_init(float, float length, int32_t) {
  STANDINCALLS_note("FIELD_init");
  g_halfLength = length > 0.0f ? length * 0.5f : 5250.0f;
}

void FIELD_releaseCollisionGeometry() { STANDINCALLS_note("FIELD_releaseCollisionGeometry"); }

float FIELD_halfLength() { return g_halfLength; }
