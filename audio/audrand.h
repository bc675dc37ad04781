// Audio's own random generator: the sound events, mixes, chants, music and
// the commentary draw from it where their design draws from the platform's
// MATH_rand.
//
// The classic 15-bit contract: x = x * 214013 + 2531011, result
// (x >> 16) & 0x7FFF, state 1 until seeded. It is seeded at back-end entry
// from the match seed xor 0x5A5A (AUDRAND_SEEDXOR), so a seeded match sounds
// the same every time and its stream differs from presentation's. Its state
// is its own: no sound or commentary choice moves the match's generator
// (SIMRAND), the render side's (RMRAND) or MATH_rand. The sound library and
// the speech library keep generators of their own. Main thread only.
#pragma once

#include <cstdint>

constexpr int AUDRAND_MAX = 32767;
constexpr uint32_t AUDRAND_SEEDXOR = 0x5A5A;

// Restarts the sequence from `seed`.
void AUDRAND_seed(uint32_t seed);
// The next number, 0..AUDRAND_MAX.
int AUDRAND_next();
uint32_t AUDRAND_getState();
