// The 15-bit linear congruential generator that stands in for rand.
#include "platform/mathcrand.h"

namespace {

uint32_t g_state = 1;

}  // namespace

void CRAND_srand(uint32_t seed) { g_state = seed; }

int CRAND_rand() { return CRAND_step(&g_state); }
