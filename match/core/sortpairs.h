// The stable pair sort of the match and the database result sets: {key,
// value} pairs ordered by key, ascending for direction +1 and descending for
// -1, equal keys keeping their order.
#pragma once

#include <cstdint>

struct SortPair {
  int32_t key;
  int32_t value;
  bool operator==(const SortPair&) const = default;
};

// Sorts [items, end). An exchange sort (adjacent pairs swap when out of
// order, each pass one item shorter); above 1,048,577 items the range is
// first split into keys before, equal to and after the first key, each part
// keeping its order, and the outer parts are sorted the same way. Keys are
// compared, never subtracted, so the full int32 range orders correctly.
void SORT_pairsByKey(SortPair* items, SortPair* end, int direction);
