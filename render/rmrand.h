// The render side's random generator: every visual random draw (particles,
// grain, rain, crowd flags, front-end idles) takes its numbers from here.
//
// The classic 15-bit contract: x = x * 214013 + 2531011, result
// (x >> 16) & 0x7FFF, state 1 until seeded. Its state is its own: drawing
// never touches the platform's CRAND_rand sequence nor the match's
// generator, so nothing drawn can change what the match does. Main thread
// only.
#pragma once

#include <cstdint>

constexpr int RMRAND_MAX = 32767;

// Restarts the sequence from `seed`.
void RMRAND_seed(uint32_t seed);
// The next number, 0..RMRAND_MAX.
int RMRAND_next();
