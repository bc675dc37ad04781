/*
 * Both sorting paths go through Order, so a descending sort is the same code with the sign turned,
 * and pairs move whole within the caller's array.
 */
#include "match/core/sortpairs.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

constexpr ptrdiff_t kExchangeLimit = 1048577;

// -1, 0 or 1: where key b lies against key a in the requested order.
int Order(int32_t a, int32_t b, int direction) {
  // Two comparisons give the sign where a subtraction could overflow. Keys 3 and 5 give 1
  // ascending and -1 descending.
  const int sign = (b > a) - (b < a);
  return sign * (direction < 0 ? -1 : 1);
}

void ExchangeSort(SortPair* items, ptrdiff_t count, int direction) {
  for (ptrdiff_t length = count; length > 1; --length) {
    bool swapped = false;
    for (ptrdiff_t i = 0; i + 1 < length; ++i) {
      // Equal keys yield 0 and are not swapped, which keeps the sort stable.
      if (Order(items[i].key, items[i + 1].key, direction) < 0) {
        std::swap(items[i], items[i + 1]);
        swapped = true;
      }
    }
    // A pass without a swap proves the rest is in order.
    if (!swapped) return;
  }
}

}  // namespace

void SORT_pairsByKey(SortPair* items, SortPair* end, int direction) {
  const ptrdiff_t count = end - items;
  if (count <= kExchangeLimit) {
    ExchangeSort(items, count, direction);
    return;
  }
  const int32_t pivot = items[0].key;
  SortPair* equalBegin =
      std::stable_partition(items, end, [&](const SortPair& p) { return Order(p.key, pivot, direction) > 0; });
  SortPair* equalEnd =
      std::stable_partition(equalBegin, end, [&](const SortPair& p) { return p.key == pivot; });
  // The pivot itself stays in the middle part, so both outer parts are shorter than the input and
  // the recursion ends.
  SORT_pairsByKey(items, equalBegin, direction);
  SORT_pairsByKey(equalEnd, end, direction);
}
