#include "match/core/simrand.h"

#include <gtest/gtest.h>

namespace {

TEST(Simrand, SeedZeroWorkedExample) {
  SIMRAND_seed(0);
  EXPECT_EQ(SIMRAND_next(), 512u);
  EXPECT_EQ(SIMRAND_getState(), (SimRandState{{512, 447, 333, 266, 169, 102}}));
  EXPECT_EQ(SIMRAND_last(), 512u);
}

TEST(Simrand, CounterCarriesWhenLowWordsWrap) {
  // Seed -101 puts W5 at 0 and W4 at -33 (a 32-bit word): the first draw
  // leaves W4 = (W4 + W5) & 0xFFFF = 0xFFDF, and W5 counts 0 -> 1.
  SIMRAND_seed(-101);
  SIMRAND_next();
  EXPECT_EQ(SIMRAND_getState().w[5], 1u);
  // Seed 0xFFFF - 101 puts W5 at 0xFFFF: the counter wraps and steps W4.
  SIMRAND_seed(0xFFFF - 101);
  const uint32_t w4 = ((0xFFFFu - 101 + 68) + 0xFFFFu) & 0xFFFF;
  SIMRAND_next();
  EXPECT_EQ(SIMRAND_getState().w[5], 0u);
  EXPECT_EQ(SIMRAND_getState().w[4], (w4 + 1) & 0xFFFF);
}

TEST(Simrand, SameSeedSameSequenceAllSixteenBit) {
  uint32_t a[500], b[500];
  SIMRAND_seed(99);
  for (uint32_t& v : a) v = SIMRAND_next();
  SIMRAND_seed(99);
  for (uint32_t& v : b) v = SIMRAND_next();
  for (int i = 0; i < 500; ++i) {
    EXPECT_EQ(a[i], b[i]);
    EXPECT_LE(a[i], 0xFFFFu);
  }
}

TEST(Simrand, RangeBoundsAndFullSpan) {
  SIMRAND_seed(7);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(SIMRAND_range(5, 5), 5u);
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 5000; ++i) {
    const uint32_t v = SIMRAND_range(0, 100);
    EXPECT_LE(v, 100u);
    sawLow |= v == 0;
    sawHigh |= v == 100;
  }
  EXPECT_TRUE(sawLow && sawHigh);
  // The whole unsigned range would divide by zero; it gives the draw.
  SIMRAND_seed(0);
  EXPECT_EQ(SIMRAND_range(0, 0xFFFFFFFFu), 512u);
  SIMRAND_seed(0);
  EXPECT_EQ(SIMRAND_range(10, 9), 522u);
}

TEST(Simrand, SeedCopyFollowsTheBoundWord) {
  uint32_t copy = 0;
  SIMRAND_setSeedCopy(&copy);
  SIMRAND_seed(0);
  SIMRAND_next();
  EXPECT_EQ(copy, 512u);
  EXPECT_EQ(SIMRAND_last(), 512u);
  SIMRAND_setSeedCopy(nullptr);
  SIMRAND_next();
  EXPECT_EQ(copy, 512u);
  EXPECT_EQ(SIMRAND_last(), SIMRAND_getState().w[0]);
}

}  // namespace
