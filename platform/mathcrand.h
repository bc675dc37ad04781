// The program's stand-in for the C library's rand, srand and random_shuffle.
//
// Code that draws "rand()" draws CRAND_rand() instead, so that every build and
// machine sees the same sequence: the classic 15-bit linear congruential
// generator x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF, seeded with 1
// until CRAND_srand is called. One global state, for the main thread.
#pragma once

#include <cstdint>
#include <iterator>
#include <utility>

constexpr int CRAND_MAX = 32767;

// One step of the generator on a state of the caller's: the next 15-bit value.
// Every generator of the classic contract in the program steps through here.
inline int CRAND_step(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return static_cast<int>((*state >> 16) & 0x7FFF);
}

void CRAND_srand(uint32_t seed);
int CRAND_rand();

// The classic shuffle: walking up from the second element, element i is
// swapped with the element at CRAND_rand() % (i + 1).
template <typename It>
void CRAND_shuffle(It first, It last) {
  const auto n = std::distance(first, last);
  for (decltype(+n) i = 1; i < n; ++i) {
    const auto j = static_cast<decltype(+n)>(CRAND_rand()) % (i + 1);
    using std::swap;
    swap(first[i], first[j]);
  }
}
