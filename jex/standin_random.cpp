/*
 * Keeps the one generator state behind the draws, which tests can read, seed or set back.
 */
#include "jex/standin_random.h"

namespace {

JexRandomStandin g_random;

}  // namespace

uint32_t JexRandom::Next() {
  ++g_random.draws;
  g_random.state = g_random.state * 1664525u + 1013904223u;
  return g_random.state;
}

JexRandomStandin& JEX_randomStandin() { return g_random; }
void JEX_randomStandinReset() { g_random = JexRandomStandin{}; }
