#include "anim/headingsmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "anim/angle.h"

using Animation::HeadingDebouncer;
using Animation::HeadingSmoother;

namespace {

HeadingSmoother Standard() {
  HeadingSmoother s;
  Animation::Triple::Set(&s, 0.1f, 0.05f, -0.05f);
  return s;
}

}  // namespace

TEST(HeadingSmoother, ZeroWeightsNeverCorrectWhateverTheError) {
  HeadingSmoother s;
  for (float target : {0.3f, -0.49f, 0.0f, 0.25f})
    EXPECT_EQ(s.Update(0.1f, target, 1.0f), 0.0f) << target;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&s) % 16, 0u);
}

TEST(HeadingSmoother, FirstStepMixesErrorSmoothedErrorAndChange) {
  HeadingSmoother s = Standard();
  // e = 0.1, s = 0.02, d = 0.1: 0.01 + 0.001 - 0.005.
  EXPECT_NEAR(s.Update(0.0f, 0.1f, 1.0f), 0.006f, 1e-6f);
  // The same request next frame: the change term has gone.
  // s = (0.08 + 0.1) x 0.2 = 0.036, d = 0.
  EXPECT_NEAR(s.Update(0.0f, 0.1f, 1.0f), 0.01f + 0.0018f, 1e-6f);
}

TEST(HeadingSmoother, CorrectionIsClampedAndTakesTheShortWayAcrossTheHalfTurn) {
  HeadingSmoother s = Standard();
  Animation::Triple::Set(&s, 1.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(s.Update(0.0f, 0.3f, 0.02f), 0.02f);
  Animation::SmootherReset(&s);
  // From 0.45 to -0.45 is +0.1 the short way.
  EXPECT_NEAR(s.Update(0.45f, -0.45f, 1.0f), 0.1f, 1e-5f);
  EXPECT_FLOAT_EQ(s.Update(-0.45f, 0.45f, 0.05f), -0.05f);
}

TEST(HeadingSmoother, SteeringWithStandardWeightsSettlesOnTheTarget) {
  for (float target : {0.4f, -0.3f, 0.49f}) {
    HeadingSmoother s = Standard();
    float h = -0.2f;
    for (int frame = 0; frame < 400; ++frame)
      h = Animation::WrapTurn(h + s.Update(h, target, 0.02f));
    EXPECT_LT(std::fabs(Animation::WrapTurn(h - target)), 1e-3f) << target;
  }
}

TEST(HeadingSmoother, ResetClearsStateButKeepsWeights) {
  HeadingSmoother s = Standard();
  s.Update(0.0f, 0.2f, 1.0f);
  Animation::SmootherReset(&s);
  EXPECT_EQ(s.smoothed, 0.0f);
  EXPECT_EQ(s.change, 0.0f);
  EXPECT_EQ(s.previous, 0.0f);
  EXPECT_FLOAT_EQ(s.w0, 0.1f);
  EXPECT_FLOAT_EQ(s.w2, -0.05f);
}

TEST(HeadingDebouncer, Scripts) {
  struct Case {
    const char* what;
    int settleFrames;  // frames of a steady 0 heading before the script
    std::vector<float> inputs;
    std::vector<int> results;
  };
  const Case cases[] = {
      // Fresh from reset: a quarter-turn jump is refused, then passes once
      // the short counter has run down two frames later.
      {"jump from reset", 0, {0.25f, 0.25f, 0.25f, 0.25f}, {0, 0, 1, 1}},
      // Steady long enough for the long counter to reach 0: a jump passes.
      {"jump after settling", 6, {0.25f, 0.25f}, {1, 1}},
      // Small wobble from reset passes as soon as a counter is down.
      {"small steps", 0, {0.01f, 0.02f, 0.01f}, {0, 1, 1}},
      // A heading that keeps jumping is held back until the long counter
      // runs out.
      {"keeps jumping", 0, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.1f}, {0, 0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    HeadingDebouncer d;
    for (int i = 0; i < c.settleFrames; ++i) d.Update(0.0f);
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      EXPECT_EQ(d.Update(c.inputs[i]), c.results[i] != 0) << c.what << " frame " << i;
      EXPECT_EQ(d.result, c.results[i]) << c.what << " frame " << i;
    }
  }
}

TEST(HeadingDebouncer, ResetState) {
  HeadingDebouncer d;
  d.Update(0.3f);
  d.Reset();
  EXPECT_EQ(d.last, 0.0f);
  EXPECT_EQ(d.shortCount, 2);
  EXPECT_EQ(d.longCount, 5);
  EXPECT_EQ(d.result, 1);
}
