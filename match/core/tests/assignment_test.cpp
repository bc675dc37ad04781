/*
 * Checks MATH_solveAssignment, which gives each row of an n by n cost matrix its own column,
 * against known answers. Small random matrices are compared with an exhaustive minimum; larger or
 * cut-short runs are checked only for a valid permutation. The fixed generator seeds make each run
 * use the same matrices.
 */
#include "match/core/assignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// The least total cost by dynamic programming over the used columns.
int64_t BruteForceMinimum(const std::vector<int32_t>& c, int n) {
  std::vector<int64_t> best(size_t{1} << n, INT64_MAX);
  best[0] = 0;
  // Adding a column always gives a larger mask, so ascending order finalises best[used] before it
  // is read.
  for (uint32_t used = 0; used < best.size(); ++used) {
    if (best[used] == INT64_MAX) continue;
    // Rows are filled in order, so the count of used columns is the next row: mask 0b101 has
    // placed rows 0 and 1, and row 2 follows.
    const int row = __builtin_popcount(used);
    if (row == n) continue;
    for (int j = 0; j < n; ++j)
      if (!(used & (1u << j))) best[used | 1u << j] = std::min(best[used | 1u << j], best[used] + c[row * n + j]);
  }
  return best.back();
}

bool IsPermutation(const int32_t* r, int n) {
  std::vector<bool> seen(n);
  for (int i = 0; i < n; ++i) {
    if (r[i] < 0 || r[i] >= n || seen[r[i]]) return false;
    seen[r[i]] = true;
  }
  return true;
}

TEST(Assignment, DiagonalOfZeros) {
  for (int n : {1, 2, 5, 11}) {
    std::vector<int32_t> c(n * n, 1);
    for (int i = 0; i < n; ++i) c[i * n + i] = 0;
    int32_t r[MATH_ASSIGNMENT_MAX];
    ASSERT_TRUE(MATH_solveAssignment(c.data(), n, r, 5000));
    for (int i = 0; i < n; ++i) EXPECT_EQ(r[i], i);
  }
}

TEST(Assignment, RandomMatricesReachTheMinimum) {
  std::mt19937 rng(2005);
  for (int m = 0; m < 10000; ++m) {
    const int n = 1 + static_cast<int>(rng() % 8);
    // Small ranges make ties, which exercise the row reduction's hard paths;
    // wide ones with negative costs check the arithmetic.
    const int32_t span = m % 3 == 0 ? 4 : m % 3 == 1 ? 1000 : 2000000000;
    std::vector<int32_t> c(n * n);
    // The widest span gives -1000000000 to 999999999, which fits int32_t, but eight such costs do
    // not, hence the 64-bit totals.
    for (int32_t& v : c) v = static_cast<int32_t>(rng() % static_cast<uint32_t>(span)) - (m % 3 == 2 ? span / 2 : 0);
    int32_t r[MATH_ASSIGNMENT_MAX];
    MATH_solveAssignment(c.data(), n, r, 5000);
    ASSERT_TRUE(IsPermutation(r, n)) << "matrix " << m;
    int64_t total = 0;
    for (int i = 0; i < n; ++i) total += c[i * n + r[i]];
    ASSERT_EQ(total, BruteForceMinimum(c, n)) << "matrix " << m;
  }
}

TEST(Assignment, FiftyRowsGiveAPermutation) {
  std::mt19937 rng(50);
  // A table of 2^50 masks is out of reach, so the minimum is not compared here.
  std::vector<int32_t> c(50 * 50);
  for (int32_t& v : c) v = static_cast<int32_t>(rng() % 5000);
  int32_t r[MATH_ASSIGNMENT_MAX];
  EXPECT_TRUE(MATH_solveAssignment(c.data(), 50, r, 5000));
  EXPECT_TRUE(IsPermutation(r, 50));
}

TEST(Assignment, StepLimitReportsFalseButStillAssigns) {
  std::vector<int32_t> c(6 * 6, 7);
  int32_t r[MATH_ASSIGNMENT_MAX];
  EXPECT_FALSE(MATH_solveAssignment(c.data(), 6, r, 1));
  EXPECT_TRUE(IsPermutation(r, 6));
  // A size of 51 must be refused before any write to the output.
  int32_t untouched[1] = {-5};
  EXPECT_FALSE(MATH_solveAssignment(c.data(), 51, untouched, 5000));
  EXPECT_EQ(untouched[0], -5);
}

}  // namespace
