// The match random generator: the only source of random draws inside the
// match tick. Every machine that replays or mirrors one command stream must
// draw the same values in the same order, so the state is six plain words
// stepped by 16-bit additions that give the same result on any build.
//
// A draw adds W4 + W5 and carries the sum up through W3..W0 (each word keeps
// 16 bits), then counts W5 up by one with a carry into W4..W0 when a word
// wraps; W0 is the value. The seed command of the command stream seeds it at
// match start; nothing else resets it.
#pragma once

#include <cstdint>

struct SimRandState {
  uint32_t w[6];
  bool operator==(const SimRandState&) const = default;
};

// W0..W5 = s + 65, 114, 67, 97, 68, 101 (32-bit sums).
void SIMRAND_seed(int32_t seed);
// The next value, 0 to 65535; also copied into the seed-copy word.
uint32_t SIMRAND_next();
// a + SIMRAND_next() mod (b - a + 1) in unsigned arithmetic: (0, 100) gives
// 0 to 100 inclusive. The full range (b - a + 1 wraps to 0) gives
// a + SIMRAND_next() instead of dividing by zero.
uint32_t SIMRAND_range(uint32_t a, uint32_t b);
// The last value drawn (the seed-copy word).
uint32_t SIMRAND_last();

// The six words, for the match state hash and for tests.
const SimRandState& SIMRAND_getState();
// Points the seed copy at a word of the match record (null: the generator's
// own word). The word is written at every draw.
void SIMRAND_setSeedCopy(uint32_t* word);
