#include "match/core/simrand.h"

namespace {

constexpr uint32_t kSeedAdd[6] = {65, 114, 67, 97, 68, 101};

// Before any seed the state is that of seed 0, so a draw is never undefined.
SimRandState g_state = {{65, 114, 67, 97, 68, 101}};
uint32_t g_ownCopy = 0;
uint32_t* g_seedCopy = &g_ownCopy;

}  // namespace

void SIMRAND_seed(int32_t seed) {
  const uint32_t s = static_cast<uint32_t>(seed);
  for (int i = 0; i < 6; ++i) g_state.w[i] = s + kSeedAdd[i];
}

uint32_t SIMRAND_next() {
  uint32_t* w = g_state.w;
  const uint32_t s = w[4] + w[5];
  uint32_t c = s >> 16;
  uint32_t r = s & 0xFFFF;
  w[4] = r;
  for (int k = 3; k >= 0; --k) {
    const uint32_t t = r + w[k] + c;
    c = t >> 16;
    r = t & 0xFFFF;
    w[k] = r;
  }
  // The counter: a word that wrapped to 0 steps the one above it.
  w[5] = (w[5] + 1) & 0xFFFF;
  for (int k = 4; k >= 0 && w[k + 1] == 0; --k) w[k] = (w[k] + 1) & 0xFFFF;
  *g_seedCopy = w[0];
  return w[0];
}

uint32_t SIMRAND_range(uint32_t a, uint32_t b) {
  const uint32_t span = b - a + 1;
  const uint32_t v = SIMRAND_next();
  return span == 0 ? a + v : a + v % span;
}

uint32_t SIMRAND_last() { return *g_seedCopy; }

const SimRandState& SIMRAND_getState() { return g_state; }

void SIMRAND_setSeedCopy(uint32_t* word) { g_seedCopy = word ? word : &g_ownCopy; }
