#include "render/rmrand.h"

namespace {
uint32_t g_rmrandState = 1;
}  // namespace

void RMRAND_seed(uint32_t seed) { g_rmrandState = seed; }

int RMRAND_next() {
  g_rmrandState = g_rmrandState * 214013u + 2531011u;
  return static_cast<int>((g_rmrandState >> 16) & 0x7FFF);
}
