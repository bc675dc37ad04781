/*
 * Keeps a private generator state and advances it with CRAND_step.
 */
#include "render/rmrand.h"

#include "platform/mathcrand.h"

namespace {
uint32_t g_rmrandState = 1;
}  // namespace

void RMRAND_seed(uint32_t seed) { g_rmrandState = seed; }

int RMRAND_next() { return CRAND_step(&g_rmrandState); }
