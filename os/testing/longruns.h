// How much of a long run a test does. Tests labelled "long" (multi-match
// runs, 100,000-sample runs) loop over seeds; `make test` sets
// KIVO_LONG_SEEDS=2 so every such test still runs, on two seeds, and
// `make soak` leaves it unset so each runs its full count.
#pragma once

#include <cstdlib>

namespace ostest {

// The number of seeds to run of `full`: KIVO_LONG_SEEDS when it is a positive
// number below `full`, else `full`.
inline int LongRunSeeds(int full) {
  const char* text = std::getenv("KIVO_LONG_SEEDS");
  if (!text || !*text) return full;
  char* end = nullptr;
  long seeds = std::strtol(text, &end, 10);
  if (*end || seeds <= 0 || seeds >= full) return full;
  return static_cast<int>(seeds);
}

}  // namespace ostest
