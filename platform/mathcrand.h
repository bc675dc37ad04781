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
