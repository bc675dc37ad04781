#include "match/core/sortpairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

std::vector<SortPair> Sorted(std::vector<SortPair> v, int direction) {
  SORT_pairsByKey(v.data(), v.data() + v.size(), direction);
  return v;
}

TEST(SortPairs, StableInBothDirectionsOverTheFullRange) {
  const std::vector<SortPair> in = {{3, 0}, {INT_MIN, 1}, {3, 2}, {INT_MAX, 3}, {-1, 4}, {INT_MIN, 5}, {3, 6}};
  // Subtracting these keys would overflow and misorder them.
  EXPECT_EQ(Sorted(in, 1), (std::vector<SortPair>{{INT_MIN, 1}, {INT_MIN, 5}, {-1, 4}, {3, 0}, {3, 2}, {3, 6},
                                                  {INT_MAX, 3}}));
  EXPECT_EQ(Sorted(in, -1), (std::vector<SortPair>{{INT_MAX, 3}, {3, 0}, {3, 2}, {3, 6}, {-1, 4}, {INT_MIN, 1},
                                                   {INT_MIN, 5}}));
  EXPECT_TRUE(Sorted({}, 1).empty());
}

TEST(SortPairs, LargeInputsSplitAndStayStable) {
  // Keys above the first key interleaved with keys below it and with copies
  // of it: only the split brings them together (each part is then in order,
  // so the exchange passes end after one sweep).
  std::vector<SortPair> v(1048600);
  for (int32_t i = 0; i < static_cast<int32_t>(v.size()); ++i)
    v[i] = {i % 1000 == 0 ? 0 : i % 2 ? 2000000 - i : -i, i};
  std::vector<SortPair> expected = v;
  std::stable_sort(expected.begin(), expected.end(), [](const SortPair& a, const SortPair& b) { return a.key > b.key; });
  EXPECT_TRUE(Sorted(v, -1) == expected);
}

}  // namespace
