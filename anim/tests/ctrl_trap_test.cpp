/*
 * Checks the trap controllers by their arithmetic and by what they do to a body. The blend's tick
 * count is tested first as a plain function, then through a controller stepped to its end. The run
 * is never stepped: its target and speed are changed while it is on the body, and the body's own
 * fields are read back. Both playing tests reset the sequence pool first and take the controller
 * off the body afterwards.
 */
#include "anim/ctrl_trap.h"

#include <gtest/gtest.h>

#include "anim/seqbank.h"

namespace {

TEST(TrapControllers, BlendTicksByTheMeanSpeed) {
  const float from[3] = {0, 0, 0};
  struct Case {
    float to, start, end;
    // 0 means no blend is possible, which keeps it distinct from 1, the shortest real blend.
    int ticks;
  } cases[] = {
      {90, 3, 6, 20},        // 90 over a mean of 4.5
      {10, 0, 0, 7},         // a walk at least: 10 / 1.5
      {0, 0, 0, 1},          // at least a tick
      {100, 9.5f, 9.5f, 0},  // a mean above 9 cannot be blended
      {2000, 3, 3, 0},       // more than 120 ticks
  };
  for (const Case& c : cases) {
    const float to[3] = {0, 0, c.to};
    EXPECT_EQ(Animation::BlendTicks(from, c.start, to, c.end), c.ticks) << c.to << " " << c.start;
  }
}

// The blend passes back the pointer it was given, here the test's own counter.
void Ended(void* count) { ++*static_cast<int*>(count); }

TEST(TrapControllers, BlendRunsTheBodyAndEndsOnce) {
  Animation::SequenceInstancePool::Reset();
  PlayerBody body;
  const float point[3] = {0, 0, 60};
  int ended = 0;
  Animation::AnimController* c = Animation::BlendController(
      Animation::SequenceInstancePool::Alloc(nullptr, -1), nullptr, &body, point, 0.0f, 0.0f, Ended, &ended);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, Animation::ANIMCTRL_BLEND);
  const int ticks = Animation::BlendResult(c);
  EXPECT_EQ(ticks, 40);  // 60 at a walk
  Animation::PlayTrapController(&body, c, 0.0f, 6.0f);
  // Five ticks beyond the 40 planned, so a second end call would show up in the count.
  for (int t = 0; t < ticks + 5; ++t) Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(ended, 1);
  EXPECT_GT(body.position[2], 30.0f);
  EXPECT_FLOAT_EQ(Animation::RemainingTime(c, &body), 0.0f);
  // Taken off here because ended is destroyed before body, and the controller was given its
  // address.
  body.SetController(nullptr, 0.0f, 0.0f);
}

TEST(TrapControllers, RunRemainingTimeAndItsSettersReachTheBody) {
  Animation::SequenceInstancePool::Reset();
  PlayerBody body;
  const float point[3] = {0, 0, 300};
  Animation::AnimController* c = Animation::RunController(Animation::SequenceInstancePool::Alloc(nullptr, -1),
                                                          nullptr, &body, point, 6.0f, false);
  ASSERT_NE(c, nullptr);
  Animation::PlayTrapController(&body, c, 0.0f, 6.0f);
  EXPECT_TRUE(body.hasMoveTarget);
  EXPECT_FLOAT_EQ(body.requestedSpeed, 6.0f);
  // 300 at 6 a tick; the body has not moved yet.
  EXPECT_FLOAT_EQ(Animation::RemainingTime(c, &body), 50.0f);
  const float other[3] = {0, 0, -120};
  Animation::RunSetTarget(c, other);
  Animation::RunSetSpeed(c, 4.0f);
  float got[3];
  ASSERT_TRUE(Animation::RunGetTarget(c, got));
  EXPECT_FLOAT_EQ(got[2], -120.0f);
  EXPECT_FLOAT_EQ(body.moveTarget[2], -120.0f);
  // 120 at 4 a tick: the distance counts, not the sign of z.
  EXPECT_FLOAT_EQ(Animation::RemainingTime(c, &body), 30.0f);
  Animation::RunSetSpeed(c, 0.0f);  // a run at 0 has no end and no target
  EXPECT_FALSE(body.hasMoveTarget);
  EXPECT_GT(Animation::RemainingTime(c, &body), 1.0e8f);
  // A block used for another kind is no run any more.
  body.SetController(nullptr, 0.0f, 0.0f);
  Animation::AnimController* contest =
      Animation::ContestController(Animation::SequenceInstancePool::Alloc(nullptr, -1), nullptr, 0.25f, 5.0f);
  ASSERT_NE(contest, nullptr);
  EXPECT_FALSE(Animation::RunGetTarget(contest, got));
  EXPECT_FLOAT_EQ(Animation::ContestGetHeading(contest), 0.25f);
  Animation::ContestSetHeading(contest, -0.25f);
  EXPECT_FLOAT_EQ(Animation::ContestGetHeading(contest), -0.25f);
  // The contest was never put on a body, so the test releases it itself.
  Animation::Release(contest);
}

}  // namespace
