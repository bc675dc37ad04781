/*
 * Keeps one private state word that seeding overwrites and each draw advances through CRAND_step.
 */
#include "presentation/presrand.h"

#include "platform/mathcrand.h"

namespace {
uint32_t g_presrandState = 1;
}  // namespace

void PRESRAND_seed(uint32_t seed) { g_presrandState = seed; }

int PRESRAND_next() { return CRAND_step(&g_presrandState); }

uint32_t PRESRAND_getState() { return g_presrandState; }
