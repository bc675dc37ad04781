// Presentation's and audio's own generators: the classic 15-bit sequence,
// and drawing from them leaves the match's, the render side's and the
// platform's generators where they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/audrand.h"
#include "match/core/simrand.h"
#include "platform/math.h"
#include "presentation/presrand.h"
#include "render/rmrand.h"

namespace {

struct Generator {
  const char* name;
  void (*seed)(uint32_t);
  int (*next)();
};
const Generator kGenerators[] = {
    {"PRESRAND", PRESRAND_seed, PRESRAND_next},
    {"AUDRAND", AUDRAND_seed, AUDRAND_next},
};

TEST(PresRandTest, SeedOneGivesTheClassicSequence) {
  for (const Generator& g : kGenerators) {
    g.seed(1);
    EXPECT_EQ(g.next(), 41) << g.name;
    EXPECT_EQ(g.next(), 18467) << g.name;
    EXPECT_EQ(g.next(), 6334) << g.name;
    int low = 32767, high = 0;
    for (int i = 0; i < 10000; ++i) {
      const int v = g.next();
      low = v < low ? v : low;
      high = v > high ? v : high;
    }
    EXPECT_GE(low, 0) << g.name;
    EXPECT_LE(high, 32767) << g.name;
  }
}

TEST(PresRandTest, DrawingLeavesTheOtherGeneratorsAlone) {
  for (const Generator& g : kGenerators) {
    SIMRAND_seed(77);
    RMRAND_seed(5);
    MATH_seedrand(9);
    g.seed(1234);
    const SimRandState simBefore = SIMRAND_getState();
    const uint32_t mathSeedBefore = MATH_getseed();
    for (int i = 0; i < 1000; ++i) g.next();
    EXPECT_EQ(SIMRAND_getState(), simBefore) << g.name;
    EXPECT_EQ(MATH_getseed(), mathSeedBefore) << g.name;

    // The render side's and the platform's sequences go on as if nothing
    // had been drawn in between.
    std::vector<int> rm, math;
    for (int i = 0; i < 8; ++i) rm.push_back(RMRAND_next());
    for (int i = 0; i < 8; ++i) math.push_back(static_cast<int>(MATH_rand()));
    RMRAND_seed(5);
    MATH_seedrand(9);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(RMRAND_next(), rm[i]) << g.name;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(MATH_rand()), math[i]) << g.name;
  }
}

TEST(PresRandTest, PresentationAndAudioStreamsDifferFromOneMatchSeed) {
  // The back end seeds audio with the match seed xor 0x5A5A.
  const uint32_t seed = 20261218;
  PRESRAND_seed(seed);
  AUDRAND_seed(seed ^ AUDRAND_SEEDXOR);
  int same = 0;
  for (int i = 0; i < 32; ++i) same += PRESRAND_next() == AUDRAND_next();
  EXPECT_LT(same, 4);
}

}  // namespace
