// The run-up on a match body: the body goes where the run-up takes it, its
// end callback runs once as it arrives, and the body then strides on in
// what the run-up makes next (running on its way when it arrived moving).
#include "anim/runupplay.h"

#include <gtest/gtest.h>

#include <string>

#include "anim/locomotion.h"
#include "anim/tests/bank_text.h"
#include "anim/matchbody.h"

namespace {

// The run set the match's run-ups play: forward from standing to a sprint.
bool LoadRunSet() {
  std::string error;
  const bool ok = banktext::Load(
      "seq RUN_STAND kind=60 duration=32\n"
      "event 39 0 value=0\n"
      "event 40 0 value=0\n"
      "seq RUN_SPRINT kind=60 duration=12 speed=10.0\n"
      "event 39 0 value=10\n"
      "seq RUN_FORWARD node=7 kind=60 duration=32 set=speed\n"
      "entry RUN_STAND\n"
      "entry RUN_SPRINT\n"
      "seq LOCO_PHASE_DS node=7 kind=60 duration=32 set=direction\n"
      "entry RUN_FORWARD\n",
      &error);
  EXPECT_TRUE(ok) << error;
  return ok;
}

void Ended(void* count) { ++*static_cast<int*>(count); }

TEST(RunUpOnABody, TheBodyFollowsItArrivesOnceAndStridesOn) {
  Animation::SequenceInstancePool::Reset();
  ASSERT_TRUE(LoadRunSet());
  struct Case {
    const char* what;
    float endSpeed;
    bool runsOn;
  };
  for (const Case& c : {Case{"arriving at rest", 0.0f, false}, Case{"arriving on the move", 5.0f, true}}) {
    Animation::MatchBody holder;
    PlayerBody& body = *holder;
    const float point[3] = {30.0f, 0.0f, 90.0f};
    Animation::Bank::AnimationControllerType6* r = Animation::RunUpTo(&body, point, 0.25f, c.endSpeed);
    ASSERT_NE(r, nullptr) << c.what;
    const int ticks = Animation::RunUpResult(r);
    ASSERT_GT(ticks, 10) << c.what;
    int ended = 0;
    Animation::PlayRunUp(&body, r, 0.0f, Ended, &ended);
    EXPECT_FALSE(body.hasMoveTarget);
    for (int t = 0; t < ticks - 2; ++t) {
      Animation::SplitAdvance(&body, 1);
      EXPECT_FLOAT_EQ(body.GetPosition()[0], r->position[0]) << c.what << " tick " << t;
      EXPECT_FLOAT_EQ(body.GetPosition()[2], r->position[2]) << c.what << " tick " << t;
      EXPECT_FLOAT_EQ(body.speed, r->GetSpeed()) << c.what << " tick " << t;
    }
    EXPECT_EQ(ended, 0) << c.what;
    EXPECT_GT(Animation::RunUpTimeLeft(r), 0.0f) << c.what;
    Animation::SplitAdvance(&body, 4);
    EXPECT_EQ(ended, 1) << c.what;
    EXPECT_NEAR(body.GetPosition()[0], 30.0f, 1.0f + 4.0f * c.endSpeed) << c.what;
    EXPECT_NEAR(body.GetPosition()[2], 90.0f, 1.0f + 4.0f * c.endSpeed) << c.what;
    ASSERT_NE(body.GetCurrent(), nullptr);
    EXPECT_EQ(body.GetCurrent()->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE) << c.what;
    EXPECT_EQ(body.hasMoveTarget, c.runsOn) << c.what;
    if (c.runsOn) EXPECT_FLOAT_EQ(body.requestedSpeed, c.endSpeed) << c.what;
    if (!c.runsOn) {
      // At rest he keeps facing where the run-up turned him, not the way he
      // came.
      const float facing = body.GetHeading();
      EXPECT_NEAR(facing, 0.25f, 0.01f) << c.what;
      Animation::SplitAdvance(&body, 20);
      EXPECT_FLOAT_EQ(body.GetHeading(), facing) << c.what;
      EXPECT_FLOAT_EQ(body.facingRequest, facing) << c.what;
    }
    body.SetController(nullptr, 0.0f, 0.0f);
  }
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
}

TEST(RunUpOnABody, TicksAreTheRunUpsArrivalRoundedUp) {
  ASSERT_TRUE(LoadRunSet());
  const float from[3] = {0.0f, 0.0f, 0.0f}, to[3] = {0.0f, 0.0f, 300.0f};
  const int untimed = Animation::RunUpTicks(from, 0.0f, 0.0f, to, 0.0f, 0.0f);
  // From rest to rest: up to a sprint of 10 at 0.4 a tick (25 ticks, 125
  // units), 50 at the sprint and back down.
  EXPECT_EQ(untimed, 25 + 5 + 25);
  EXPECT_EQ(Animation::RunUpTicks(from, 0.0f, 0.0f, to, 0.0f, 0.0f, 90.0f), 90);
  // Twice as fast as a sprint allows is no run-up.
  EXPECT_EQ(Animation::RunUpTicks(from, 0.0f, 0.0f, to, 0.0f, 0.0f, 30.0f), 0);
  EXPECT_EQ(Animation::RunUpResult(nullptr), 0);
}

}  // namespace
