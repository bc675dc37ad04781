#include "anim/ctrl_jostle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Animation;

struct Stage {
  PlayerBody jostler, owner;
  AnimController* c = nullptr;
  Stage() {
    SequenceInstancePool::Reset();
    c = JostleCreate(SequenceInstancePool::Alloc(nullptr, -1), &jostler, 0.0f, 0.0f, 0.0f);
    jostler.SetController(c, 0.0f, 8.0f);
  }
  void Place(float jx, float jz, float ox, float oz) {
    const float j[3] = {jx, 0, jz}, o[3] = {ox, 0, oz};
    jostler.SetPosition(j);
    owner.SetPosition(o);
  }
};

TEST(JostleController, StatesFollowTheAimPointAndTheHoldingFlag) {
  Stage s;
  ASSERT_NE(s.c, nullptr);
  EXPECT_EQ(s.c->type, ANIMCTRL_JOSTLE);
  struct Case {
    const char* what;
    float z;
    bool holding;
    int state;
    float speed;  // the body's requested speed
  } cases[] = {
      {"beyond the distance", -300, true, JOSTLE_APPROACH, 4.0f},
      {"inside it, holding off", -100, false, JOSTLE_HOLD_OFF, 2.0f},
      {"inside it, going in", -100, true, JOSTLE_CLOSING, 2.0f},
      {"within the reach", -50, true, JOSTLE_HOLD_BESIDE, 2.0f},
  };
  for (const Case& c : cases) {
    s.Place(0, c.z, 0, 0);
    JostleSetup(s.c, c.holding, 4.0f, &s.owner, 2.0f, JOSTLE_DISTANCE);
    JostleDrive(s.c);
    EXPECT_EQ(JostleGetState(s.c), c.state) << c.what;
    EXPECT_FLOAT_EQ(s.jostler.requestedSpeed, c.speed) << c.what;
    EXPECT_EQ(JostleIsHolding(s.c), c.state == JOSTLE_HOLD_OFF || c.state == JOSTLE_HOLD_BESIDE) << c.what;
  }
  // A touch notice moves the aim to its target.
  const float target[3] = {100, 0, 50};
  JostleNotify(s.c, 2, 10, target, 0.0f);
  float aim[3];
  ASSERT_TRUE(JostleGetAimPoint(s.c, aim));
  EXPECT_FLOAT_EQ(aim[0], 100.0f);
  JostleReset(s.c);
  ASSERT_TRUE(JostleGetAimPoint(s.c, aim));
  EXPECT_FLOAT_EQ(aim[0], 0.0f);  // the owner again
  EXPECT_FALSE(JostleGetAimPoint(nullptr, aim));
}

TEST(JostleController, ReadyToChargeThenToStrikeBesideTheOwner) {
  Stage s;
  s.Place(0, -50, 0, 0);
  JostleSetup(s.c, true, 4.0f, &s.owner, 2.0f, JOSTLE_DISTANCE);
  int charge = -1, strike = -1;
  for (int tick = 1; tick <= 10; ++tick) {
    JostleDrive(s.c);
    if (charge < 0 && JostleReadyToCharge(s.c)) charge = tick;
    if (strike < 0 && JostleReadyToStrike(s.c)) strike = tick;
  }
  EXPECT_EQ(charge, 4);
  EXPECT_EQ(strike, 8);
  // Another owner starts the count over; so does stepping out of reach.
  PlayerBody other;
  JostleSetup(s.c, true, 4.0f, &other, 2.0f, JOSTLE_DISTANCE);
  EXPECT_FALSE(JostleReadyToCharge(s.c));
  EXPECT_FALSE(JostleReadyToStrike(s.c));
  JostleSetup(s.c, true, 4.0f, &s.owner, 2.0f, JOSTLE_DISTANCE);
  for (int tick = 0; tick < 8; ++tick) JostleDrive(s.c);
  ASSERT_TRUE(JostleReadyToStrike(s.c));
  s.Place(0, -200, 0, 0);
  JostleDrive(s.c);
  EXPECT_FALSE(JostleReadyToStrike(s.c));
}

TEST(JostleController, BlockingNeedsAnOwnerTheFlagAndTheBallSide) {
  Stage s;
  s.Place(10, 50, 0, 0);  // between the owner and the ball
  const float ball[3] = {0, 0, 100};
  EXPECT_FALSE(JostleIsBlocking(s.c, ball));  // no owner yet
  JostleSetup(s.c, true, 4.0f, &s.owner, 2.0f, JOSTLE_DISTANCE);
  EXPECT_TRUE(JostleIsBlocking(s.c, ball));
  JostleSetup(s.c, false, 4.0f, &s.owner, 2.0f, JOSTLE_DISTANCE);
  EXPECT_FALSE(JostleIsBlocking(s.c, ball));
  JostleSetup(s.c, true, 4.0f, &s.owner, 2.0f, JOSTLE_DISTANCE);
  s.Place(-40, -40, 0, 0);  // 3/8 turn off the owner's way to the ball
  EXPECT_FALSE(JostleIsBlocking(s.c, ball));
}

// The turn to the target facing is taken the short way round, from the
// body's heading to the facing the last drive steered for.
TEST(JostleController, TurnToTargetWrapsTheTurnToTheSteeredFacing) {
  Stage s;
  EXPECT_FLOAT_EQ(JostleTurnToTarget(s.c), 0.0f);  // not yet driven: its own heading
  const float turn = 2.0f * static_cast<float>(M_PI) * 0.45f;
  struct Case {
    const char* what;
    float x, z, heading;  // the jostler 300 from the owner, who stands at the origin
    float turn;
  } cases[] = {
      {"facing the owner", 0, -300, 0.0f, 0.0f},
      {"a quarter turn off", 0, -300, 0.25f, -0.25f},
      {"across the half turn", -300 * std::sin(turn), -300 * std::cos(turn), -0.45f, -0.1f},
  };
  for (const Case& c : cases) {
    s.Place(c.x, c.z, 0, 0);
    s.jostler.SetHeading(c.heading);
    JostleSetup(s.c, false, 4.0f, &s.owner, 2.0f, JOSTLE_DISTANCE);
    JostleDrive(s.c);
    EXPECT_NEAR(JostleTurnToTarget(s.c), c.turn, 1e-4f) << c.what;
  }
  // Beside the owner he turns to the owner's heading.
  s.Place(0, -50, 0, 0);
  s.owner.SetHeading(0.25f);
  s.jostler.SetHeading(0.0f);
  JostleSetup(s.c, true, 4.0f, &s.owner, 2.0f, JOSTLE_DISTANCE);
  const float side = 2.0f * static_cast<float>(M_PI) * 0.625f;  // 3/8 turn off his heading
  const float shoulder[3] = {32 * std::sin(side), 0, 32 * std::cos(side)};
  s.jostler.SetPosition(shoulder);
  JostleDrive(s.c);
  EXPECT_NEAR(JostleTurnToTarget(s.c), 0.25f, 1e-4f);
  // Another controller has no target.
  AnimController* other = SequenceInstancePool::Alloc(nullptr, -1);
  EXPECT_FLOAT_EQ(JostleTurnToTarget(other), 0.0f);
  EXPECT_FLOAT_EQ(JostleTurnToTarget(nullptr), 0.0f);
}

}  // namespace
