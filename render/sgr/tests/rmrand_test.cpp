/*
 * Checks that the renderer's random generator repeats its sequence for a given seed, keeps within
 * 0 to RMRAND_MAX, and does not disturb the platform generator.
 */
#include <gtest/gtest.h>

#include "platform/mathcrand.h"
#include "render/rmrand.h"

namespace {

TEST(RenderRandom, GivesTheClassicSequenceAndLeavesThePlatformGeneratorAlone) {
  CRAND_srand(7);
  const int first = CRAND_rand();
  // Rewinds the platform generator, so that a draw taken from it by the RMRAND calls below would
  // make the last comparison with first fail.
  CRAND_srand(7);
  RMRAND_seed(1);
  EXPECT_EQ(RMRAND_next(), 41);
  EXPECT_EQ(RMRAND_next(), 18467);
  EXPECT_EQ(RMRAND_next(), 6334);
  EXPECT_EQ(CRAND_rand(), first);
  RMRAND_seed(1);
  EXPECT_EQ(RMRAND_next(), 41);  // the seed restarts the sequence
  RMRAND_seed(0xFFFFFFFFu);
  for (int i = 0; i < 1000; ++i) {
    const int v = RMRAND_next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, RMRAND_MAX);
  }
}

}  // namespace
