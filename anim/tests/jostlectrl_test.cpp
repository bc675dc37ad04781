// The jostle controller over a hand-made world (a ball, a marker and the
// opponent he jostles, two locomotion sets): the marking side's margin, the
// goal-side tolerances and their hysteresis, the speed it asks for, the
// touch-line limit, the countdowns, the set switch at 448 and the turn
// scheduled only near the target.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/angle.h"
#include "anim/jostlectrl.h"
#include "anim/tests/blend_fixture.h"
#include "anim/tests/root_tracks.h"

namespace jostletest {

using namespace Animation::Bank;
using Animation::SequenceInstancePool;
using blendfixture::Member;

// Two players the world tells apart by address.
char g_markerTag, g_opponentTag;
const MatchPlayer* const kMarker = reinterpret_cast<const MatchPlayer*>(&g_markerTag);
const MatchPlayer* const kOpponent = reinterpret_cast<const MatchPlayer*>(&g_opponentTag);

struct Scene {
  JostleBall ball;
  JostleBody marker, opponent;
  bool automatic = true, human = false, stickOn = false;
  float stick = 0.0f;
  float headingToBall = 0.0f;
} g_scene;

JostleWorld MakeWorld(const DirectionBlendSet* marking, const DirectionBlendSet* run) {
  JostleWorld w;
  w.ball = [](JostleBall* out) { *out = g_scene.ball; };
  w.body = [](const MatchPlayer* p, JostleBody* out) { *out = p == kOpponent ? g_scene.opponent : g_scene.marker; };
  w.halfWidth = 1680.0f;
  w.halfLength = 2640.0f;
  w.onPitch = [](const float* p) { return std::fabs(p[0]) <= 1680.0f && std::fabs(p[2]) <= 2640.0f; };
  w.automatic = [](const MatchPlayer*) { return g_scene.automatic; };
  w.hasHuman = [](const MatchPlayer*) { return g_scene.human; };
  w.stick = [](const MatchPlayer*, float* h) {
    *h = g_scene.stick;
    return g_scene.stickOn;
  };
  w.sprintSpeed = [](const MatchPlayer*) { return 9.0f; };
  w.grade = [](const MatchPlayer*, int) { return 1; };
  w.headingToBall = [](const MatchPlayer*) { return g_scene.headingToBall; };
  w.defendedGoalZ = [](const MatchPlayer*) { return -2640.0f; };
  w.markingSet = marking;
  w.runSet = run;
  return w;
}

class JostleSteering : public ::testing::Test {
 protected:
  void SetUp() override {
    SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, Animation::ANIMPOOL_BLOCKBYTES);
    entries_[0] = blendfixture::SpeedOf(slow_, 0.0f);
    entries_[1] = blendfixture::SpeedOf(fast_, 10.0f);
    speeds_.entries = entries_;
    speeds_.entryCount = 2;
    directions_[0] = blendfixture::DirectionOf(&speeds_, 0.0f, 10.0f);
    directions_[1] = blendfixture::DirectionOf(&speeds_, 1.0f, 10.0f);
    marking_.entries = run_.entries = directions_;
    marking_.entryCount = run_.entryCount = 2;
    marking_.id = 4u << 16 | 1;
    run_.id = 4u << 16 | 2;
    world_ = MakeWorld(&marking_, &run_);
    SetJostleWorld(&world_);
    g_scene = Scene{};
  }
  void TearDown() override {
    SetJostleWorld(nullptr);
    EXPECT_EQ(SequenceInstancePool::Instance().InUseCount(), 0);
  }

  // A marker at the position facing +z, started there.
  AnimationControllerType13* Marker(float x, float z) {
    g_scene.marker.position[0] = x;
    g_scene.marker.position[2] = z;
    AnimationControllerType13* c = AnimationControllerType13::Make(kMarker, 0.0f, 0.0f, 0.0f, nullptr);
    Animation::AddRef(c);
    if (c) {
      const float at[3] = {x, 0.0f, z};
      c->Start(at, 0.0f);
    }
    return c;
  }

  Member slow_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member fast_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  SpeedEntry entries_[2];
  SpeedBlendSet speeds_;
  DirectionEntry directions_[2];
  DirectionBlendSet marking_, run_;
  JostleWorld world_;
};

TEST(JostleSide, ChangesOnlyWithTheMargin) {
  const struct {
    int32_t current;
    float d1, d2, d3;
    int32_t side;
  } rows[] = {
      {1, 100.0f, 90.0f, 95.0f, 1},  // nothing 16 nearer
      {1, 100.0f, 78.0f, 95.0f, 2},
      {1, 100.0f, 80.0f, 95.0f, 1},  // 96 is not below 95
      {1, 100.0f, 90.0f, 80.0f, 1},  // the front is 20 nearer than side 1, but not 16 nearer than side 2
      {1, 100.0f, 99.0f, 80.0f, 3},
      {2, 50.0f, 70.0f, 80.0f, 1},
      {2, 60.0f, 70.0f, 50.0f, 2},
      {3, 60.0f, 80.0f, 90.0f, 1},  // the columns go left to right: side 1 first
      {3, 80.0f, 60.0f, 90.0f, 2},
      {0, 10.0f, 20.0f, 30.0f, 1},  // from none: the nearest, no margin
      {0, 20.0f, 10.0f, 30.0f, 2},
      {0, 20.0f, 20.0f, 30.0f, 3},  // a tie of the sides goes to the front
  };
  for (const auto& r : rows)
    EXPECT_EQ(ChooseJostleSide(r.current, r.d1, r.d2, r.d3), r.side) << r.current << " " << r.d1 << " " << r.d2 << " " << r.d3;
}

TEST(JostleGoalSide, TolerancesFallWithDistanceAndFlagsKeepTheirHysteresis) {
  const float g = 220.0f;
  EXPECT_FLOAT_EQ(JostleNarrowTolerance(32.0f, g), 0.125f);
  EXPECT_FLOAT_EQ(JostleNarrowTolerance(126.0f, g), 0.125f - 0.5f * 0.055555556f);
  EXPECT_FLOAT_EQ(JostleNarrowTolerance(g, g), 0.06944445f);
  EXPECT_FLOAT_EQ(JostleNarrowTolerance(500.0f, g), 0.06944445f);
  EXPECT_EQ(JostleNarrowTolerance(31.9f, g), 0.0f);
  EXPECT_EQ(JostleWideTolerance(31.9f), 0.0f);
  EXPECT_FLOAT_EQ(JostleWideTolerance(32.0f), 0.16666667f);
  // Below 32 a set flag survives within 1/72 only, and a clear one cannot
  // be raised.
  EXPECT_TRUE(JostleGoalSideFlag(true, 0.01f, 0.0f));
  EXPECT_FALSE(JostleGoalSideFlag(true, 0.0139f, 0.0f));
  EXPECT_FALSE(JostleGoalSideFlag(false, 0.0f, 0.0f));
  // Between the two bounds the flag keeps its state.
  EXPECT_TRUE(JostleGoalSideFlag(true, 0.13f, 0.125f));
  EXPECT_FALSE(JostleGoalSideFlag(false, 0.12f, 0.125f));
  EXPECT_TRUE(JostleGoalSideFlag(false, 0.11f, 0.125f));
}

TEST(JostleTouchLine, TheOutwardComponentFadesOverFortyEightUnits) {
  const float half = 1680.0f;
  const struct {
    float p, v, scale;
  } rows[] = {
      {half + 10.0f, 20.0f, 0.375f},   // one frame ends 30 beyond
      {half + 10.0f, 38.0f, 0.0f},     // 48 beyond
      {half + 10.0f, 60.0f, 0.0f},
      {-half - 10.0f, -20.0f, 0.375f},  // the other line
      {half + 10.0f, -5.0f, 1.0f},      // coming back
      {half - 10.0f, 20.0f, 1.0f},      // still on the pitch
  };
  for (const auto& r : rows) EXPECT_FLOAT_EQ(JostleOutwardScale(r.p, r.v, r.scale > 0 ? half : half), r.scale) << r.p << " " << r.v;

  // Off the pitch: heading on outward stops him; heading back in keeps the
  // speed; along the line inside the inward limit keeps what is left.
  const float at[3] = {half + 10.0f, 0.0f, 0.0f};
  float speed = 20.0f, heading = 0.25f;
  JostleLimitAtTouchLines(at, half, 2640.0f, &speed, &heading);
  EXPECT_EQ(speed, 0.0f);
  speed = 6.0f, heading = -0.25f;
  JostleLimitAtTouchLines(at, half, 2640.0f, &speed, &heading);
  EXPECT_FLOAT_EQ(speed, 6.0f);
  EXPECT_FLOAT_EQ(heading, -0.25f);
}

TEST_F(JostleSteering, ComposeSpeedHasAFloorWhenEveryTermIsZero) {
  AnimationControllerType13* c = Marker(0.0f, 0.0f);
  ASSERT_NE(c, nullptr);
  for (const bool sprint : {false, true}) {
    c->sprint = sprint;
    c->approachSpeed = 0.0f;
    c->ComposeSpeed();
    EXPECT_FLOAT_EQ(c->TargetSpeed(), sprint ? 3.0f : 1.5f);
  }
  Animation::Release(c);
}

TEST_F(JostleSteering, ACentredStickAsksForNoSpeedAndKeepsTheHeadings) {
  g_scene.automatic = false;
  g_scene.human = true;
  AnimationControllerType13* c = Marker(0.0f, 0.0f);
  ASSERT_NE(c, nullptr);
  c->SetHeading(0.2f);
  c->SteerByStick();
  EXPECT_EQ(c->TargetSpeed(), 0.0f);
  EXPECT_EQ(c->TargetFacing(), 0.2f);
  EXPECT_EQ(c->TargetTravelHeading(), c->GetTravelHeading());
  // Off centre and near the target he is guided: speed toward the stick.
  g_scene.stickOn = true;
  g_scene.stick = 0.26f;  // rounds to 0.25
  c->SteerByStick();
  EXPECT_FLOAT_EQ(c->TargetTravelHeading(), 0.25f);
  EXPECT_NEAR(c->TargetSpeed(), 0.67f * 7.0f, 1e-4f);
  Animation::Release(c);
}

TEST_F(JostleSteering, CountdownsMoveOnceAPositiveStepAndTheTargetsEveryStep) {
  // The ball 100 ahead, no receiver: the target is the ball.
  g_scene.ball.position[2] = 100.0f;
  AnimationControllerType13* c = Marker(0.0f, 0.0f);
  ASSERT_NE(c, nullptr);
  c->ScheduleTurn(20, 0.1f);
  const int32_t turn = c->TurnCountdown(), guidance = c->GuidanceCountdown(), settle = c->SettleCountdown();
  EXPECT_EQ(turn, 21);
  g_scene.ball.position[2] = 200.0f;
  c->Update(0.0f);
  EXPECT_EQ(c->TurnCountdown(), turn);
  EXPECT_EQ(c->GuidanceCountdown(), guidance);
  EXPECT_EQ(c->SettleCountdown(), settle);
  EXPECT_FLOAT_EQ(c->Target()[2], 200.0f);  // the targets still follow
  EXPECT_FLOAT_EQ(c->DistanceToTarget(), 200.0f);
  c->Update(2.5f);
  EXPECT_EQ(c->TurnCountdown(), turn - 1);
  EXPECT_EQ(c->GuidanceCountdown(), guidance - 1);
  EXPECT_EQ(c->SettleCountdown(), settle - 1);
  EXPECT_EQ(c->TouchCountdown(), -2);
  EXPECT_EQ(c->MoveCountdown(), -2);
  Animation::Release(c);
}

TEST_F(JostleSteering, TheSetFollowsTheDistanceToTheTarget) {
  // Built from the ball's distance from the player: 300 is near.
  g_scene.ball.position[2] = 300.0f;
  AnimationControllerType13* c = Marker(0.0f, 0.0f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->LocomotionSet(), &marking_);
  // Exactly 448 away is far: the run, cross-faded in over 8 frames, at the
  // stride's speed and phase.
  c->Inner()->SetSpeed(4.0f);
  c->Inner()->SetPhase(0.4f);
  g_scene.ball.position[2] = 448.0f;
  c->Update(0.0f);
  EXPECT_EQ(c->LocomotionSet(), &run_);
  ASSERT_NE(c->Inner(), nullptr);
  EXPECT_EQ(c->Inner()->GetBlendSet(), &run_);
  EXPECT_FLOAT_EQ(c->Inner()->InitialSpeed(), 4.0f);
  EXPECT_FLOAT_EQ(c->Inner()->InitialPhase(), 0.4f);
  EXPECT_FLOAT_EQ(c->Root()->GetBlendRemaining(), 8.0f);
  g_scene.ball.position[2] = 447.0f;
  c->Update(0.0f);
  EXPECT_EQ(c->LocomotionSet(), &marking_);
  Animation::Release(c);

  // A ball far from where he stands (not from the origin) builds him on the run.
  g_scene.ball.position[0] = 5000.0f;
  g_scene.ball.position[2] = 0.0f;
  c = Marker(5000.0f - 100.0f, 0.0f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->LocomotionSet(), &marking_);
  Animation::Release(c);
}

TEST_F(JostleSteering, ATurnIsScheduledOnlyWithinReachOfTheTarget) {
  const struct {
    float ball;
    bool set;
  } rows[] = {{359.0f, true}, {360.0f, false}, {600.0f, false}};
  for (const auto& r : rows) {
    g_scene.ball.position[2] = r.ball;
    AnimationControllerType13* c = Marker(0.0f, 0.0f);
    ASSERT_NE(c, nullptr);
    c->ScheduleTurn(10, 0.3f);
    EXPECT_TRUE(c->TurnScheduled());
    EXPECT_EQ(c->TurnCountdown(), r.set ? 11 : -1) << r.ball;
    EXPECT_EQ(c->ScheduledHeading(), r.set ? 0.3f : 0.0f) << r.ball;
    EXPECT_FALSE(c->IsIdle());
    Animation::Release(c);
  }
}

TEST_F(JostleSteering, GoalSideBehindTheOpponentAndReleasedMovementGoesOn) {
  // The opponent at (0, 100) with the ball ahead of him at (0, 300); the
  // marker's team defends z = -2640, so goal side is straight behind him.
  g_scene.opponent.position[2] = 100.0f;
  g_scene.ball.position[2] = 300.0f;
  g_scene.ball.kickSerial = g_scene.ball.contactSerial = 1;
  AnimationControllerType13* c = Marker(0.0f, 0.0f);
  ASSERT_NE(c, nullptr);
  c->opponent = kOpponent;
  c->goalSideDistance = 220.0f;
  for (int i = 0; i < 3; ++i) c->Update(1.0f);
  EXPECT_TRUE(c->IsGoalSide());
  EXPECT_TRUE(c->IsRoughlyGoalSide());
  // Out to the side, 100 off the line at 100 away: neither.
  const float aside[3] = {100.0f, 0.0f, 100.0f};
  c->SetPosition(aside);
  c->Update(1.0f);
  EXPECT_FALSE(c->IsGoalSide());
  EXPECT_FALSE(c->IsRoughlyGoalSide());
  // Without an opponent the flags drop.
  c->opponent = nullptr;
  c->Update(1.0f);
  EXPECT_FALSE(c->IsGoalSide());

  Animation::AnimationController* next = c->ReleaseMovement(nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  EXPECT_EQ(next->GetPosition()[0], c->position[0]);
  Animation::Release(next);
  Animation::Release(c);
}

TEST_F(JostleSteering, APlannedTouchMovePlaysAndItsEndHandsBackToTheStride) {
  // The ball 100 ahead of him, to be touched toward +x; he runs sideways
  // (travel a quarter turn off his facing), so no first-touch turn fits
  // and the touch move whose follow-up heads for the point beyond the
  // touch is prepared.
  g_scene.ball.position[2] = 100.0f;
  const float q[3] = {240.0f, 0.0f, 100.0f};
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  Animation::TurnItem item;
  item.sequence = &slow_.sequence;
  item.turn = 0.25f;
  item.followTurnOffset = Animation::HeadingBetween(origin, q);
  world_.touchSet.items = &item;
  world_.touchSet.count = 1;
  g_scene.marker.position[0] = g_scene.marker.position[2] = 0.0f;
  AnimationControllerType13* c = AnimationControllerType13::Make(kMarker, 0.25f, 0.0f, 0.0f, nullptr);
  ASSERT_NE(c, nullptr);
  Animation::AddRef(c);
  c->Start(origin, 0.0f);
  c->ScheduleTurn(10, 0.0f);
  const float touch[3] = {100.0f, 0.0f, 100.0f};
  c->ScheduleTouch(20, touch, 0.0f);
  EXPECT_FALSE(c->TurnScheduled());
  EXPECT_EQ(c->MoveCountdown(), 8 - 1);  // less his grade
  // He faces the way the follow-up leaves, and travels the item's turn
  // off it.
  EXPECT_NEAR(c->TargetFacing(), 0.0f, 1e-6f);
  EXPECT_NEAR(c->TargetTravelHeading(), 0.25f, 1e-6f);
  for (int i = 0; i < 7; ++i) c->Update(1.0f);
  ASSERT_NE(c->RunningMove(), nullptr);
  EXPECT_EQ(c->Inner(), nullptr);
  const int32_t settle = c->SettleCountdown();
  int frames = 0;
  while (c->RunningMove() && frames < 100) {
    c->Update(1.0f);
    ++frames;
  }
  EXPECT_LT(frames, 100);
  ASSERT_NE(c->Inner(), nullptr);
  EXPECT_EQ(c->TurnCountdown(), 0);
  EXPECT_EQ(c->SettleCountdown(), settle - frames);  // a touch move sets no settle time
  EXPECT_EQ(c->Inner()->InitialPhase(), c->GetPhase());
  EXPECT_TRUE(c->IsIdle());
  Animation::Release(c);
}

}  // namespace jostletest
