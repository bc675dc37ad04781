// The 15-bit linear congruential generator that stands in for rand.
#include "platform/mathcrand.h"

namespace {

uint32_t g_state = 1;

}  // namespace

void CRAND_srand(uint32_t seed) { g_state = seed; }

int CRAND_rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}
