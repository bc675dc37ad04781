// Presentation's own random generator: camera sway, replay programs, script
// selection and figure casting draw from it.
//
// The classic 15-bit contract: x = x * 214013 + 2531011, result
// (x >> 16) & 0x7FFF, state 1 until seeded. It is seeded at back-end entry
// from the match seed, so both machines of an online match and every rerun
// of a seeded match draw the same numbers; its state is its own, so
// presentation never moves the match's generator (SIMRAND), the render
// side's (RMRAND, drawn per drawn frame) or the platform's MATH_rand.
// The director's CPU set-play option is not presentation's choice but a
// match input: it keeps drawing SIMRAND_next() % 3. Main thread only.
#pragma once

#include <cstdint>

constexpr int PRESRAND_MAX = 32767;

// Restarts the sequence from `seed`.
void PRESRAND_seed(uint32_t seed);
// The next number, 0..PRESRAND_MAX.
int PRESRAND_next();
// The state word, for tests and the presentation hash harness.
uint32_t PRESRAND_getState();
