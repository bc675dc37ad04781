/*
 * Reseeds with 0 before each measurement, so the value and the state left behind can be compared
 * with those of a known single draw.
 */
#include "frontend/gui_simrand.h"

#include <gtest/gtest.h>

#include "match/core/simrand.h"

namespace {

TEST(GuiSimRand, OneDrawScaledToTheUnitRange) {
  SIMRAND_seed(0);
  // The factor is about 1/65535, so 512 becomes roughly 0.0078.
  EXPECT_EQ(GuiGetSimRand(), 512 * 0.0000152590219f);
  SIMRAND_seed(0);
  SIMRAND_next();
  const SimRandState afterOne = SIMRAND_getState();
  SIMRAND_seed(0);
  GuiGetSimRand();
  EXPECT_EQ(SIMRAND_getState(), afterOne);  // exactly one draw
  for (int i = 0; i < 1000; ++i) {
    const float v = GuiGetSimRand();
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

}  // namespace
