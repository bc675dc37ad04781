// The UI runtime's random generator as the input system draws from it.
//
// Stand-in until the UI runtime is built: a 32-bit linear congruential
// generator (x = x * 1664525 + 1013904223) whose state tests can set; every
// draw is counted.
#pragma once

#include <cstdint>

class JexRandom {
 public:
  // The next 32-bit output.
  static uint32_t Next();
};

struct JexRandomStandin {
  uint32_t state = 1;
  int draws = 0;
};
JexRandomStandin& JEX_randomStandin();
void JEX_randomStandinReset();
