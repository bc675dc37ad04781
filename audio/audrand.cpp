/*
 * Holds audio's single random state; each draw passes its address to CRAND_step.
 */
#include "audio/audrand.h"

#include "platform/mathcrand.h"

namespace {
uint32_t g_audrandState = 1;
}  // namespace

void AUDRAND_seed(uint32_t seed) { g_audrandState = seed; }

int AUDRAND_next() { return CRAND_step(&g_audrandState); }

uint32_t AUDRAND_getState() { return g_audrandState; }
