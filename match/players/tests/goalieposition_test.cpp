// The goalkeeper's positioning queries on the ball's test stage: side 1's
// keeper keeps the +z goal, side 0's the -z goal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/body.h"
#include "match/core/aiframe.h"
#include "match/core/matchstate.h"
#include "match/core/tests/ball_testutil.h"
#include "match/core/matchstate.h"
#include "match/players/goalieposition.h"
#include "match/players/pendingtouch.h"
#include "platform/settings.h"

namespace {

using balltest::kHl;
using balltest::kHw;
using balltest::Player;

class GoaliePositionTest : public balltest::BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    saved_ = AI_tuning;
  }
  void TearDown() override {
    AI_tuning = saved_;
    for (const char* key : {"DEADZONE_X", "DEADZONE_Z"}) SettingsStore::Instance()->SetInt(key, 0);
    BallStage::TearDown();
  }
  static MatchPlayer* Keeper(int side) { return Player(side, 0); }
  static void PutBall(float x, float z) {
    BALL_state.position[0] = x;
    BALL_state.position[1] = 0.0f;
    BALL_state.position[2] = z;
  }
  AiTuning saved_;
};

TEST_F(GoaliePositionTest, GoalFrameKeepsOrMirrorsByTheEndHeKeeps) {
  const float p[3] = {100, 7, -300};
  float out[3];
  GOALIE_toGoalFrame(Keeper(1), p, out);  // his goal is already at +z
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[2], -300);
  GOALIE_toGoalFrame(Keeper(0), p, out);
  EXPECT_EQ(out[0], -100);
  EXPECT_EQ(out[1], 7);
  EXPECT_EQ(out[2], 300);
}

TEST_F(GoaliePositionTest, DeadZoneIsWideSharpAndInFrontOfTheLine) {
  SettingsStore::Instance()->SetInt("DEADZONE_X", 10);  // 160 units
  SettingsStore::Instance()->SetInt("DEADZONE_Z", 20);  // the corner's 320 units
  struct Case {
    float x, z;
    bool in;
  } cases[] = {
      {600, kHl - 50, true},    // sharp angle close to the line
      {-600, kHl - 50, true},   // either side
      {600, kHl, false},        // on the line
      {600, kHl + 40, false},   // behind it
      {160, kHl - 10, false},   // not wider than the dead-zone x
      {600, 0, false},          // far out in front
      {1700, kHl - 200, true},   // wide and sharper than the corner's angle
      {1700, kHl - 400, false},  // wide but not as sharp
  };
  for (const Case& c : cases) {
    const float p[3] = {c.x, 0, c.z};
    EXPECT_EQ(GOALIE_isInDeadZone(p), c.in) << c.x << "," << c.z;
  }
}

TEST_F(GoaliePositionTest, ChargeBoxBoundsAreOpen) {
  struct Case {
    int side;
    float x, z;
    bool in;
  } cases[] = {
      {1, 0, kHl - 100, true},   {1, 199, kHl - 100, true}, {1, 200, kHl - 100, false},
      {1, 0, kHl - 300, false},  {1, 0, -kHl + 100, false}, {0, -150, -kHl + 299, true},
      {0, 0, -kHl + 300, false}, {0, 0, kHl - 100, false},
  };
  for (const Case& c : cases) {
    const float p[3] = {c.x, 0, c.z};
    EXPECT_EQ(GOALIE_isInChargeBox(c.side, p, 400, 300), c.in) << c.side << " " << c.x << "," << c.z;
  }
}

TEST_F(GoaliePositionTest, DepthBandSplitsHisHalfsLastTwoThirds) {
  const float d = kHl / 3.0f;                // L/6
  const float first = d + (kHl - d) / 3.0f;  // end of the zone's first third
  struct Case {
    float z;  // in the frame of side 1's goal (+z)
    int band;
  } cases[] = {
      {-2000, 1},  // the other half reads as the centre
      {0, 1},      {d, 1}, {first - 1, 1}, {first, 3}, {kHl, 3},
      {kHl + 1, 0},  // beyond his goal line
  };
  for (const Case& c : cases) {
    PutBall(50, c.z);
    EXPECT_EQ(GOALIE_getBallDepthBand(Keeper(1)), c.band) << c.z;
    PutBall(50, -c.z);  // side 0 keeps the other end
    EXPECT_EQ(GOALIE_getBallDepthBand(Keeper(0)), c.band) << -c.z;
  }
}

TEST_F(GoaliePositionTest, ShotLineNeedsTheKeeperGoalSideAndWithinOneSeventySecondTurn) {
  MatchPlayer* attacker = Player(0, 1);
  Stand(attacker, 0, 1000);
  struct Case {
    float keeperX, keeperZ;
    bool nearer, onLine;
  } cases[] = {
      {0, 2600, false, true},
      {100, 2600, false, true},   // about 0.0099 turn off the line
      {300, 2600, false, false},  // about 0.0295 turn off
      {0, 900, true, false},      // the attacker is nearer the goal
  };
  for (const Case& c : cases) {
    Stand(Keeper(1), c.keeperX, c.keeperZ);
    EXPECT_EQ(GOALIE_isNearerOwnGoal(Keeper(1), attacker), c.nearer) << c.keeperX << "," << c.keeperZ;
    EXPECT_EQ(GOALIE_isOnShotLine(Keeper(1), attacker), c.onLine) << c.keeperX << "," << c.keeperZ;
  }
}

TEST_F(GoaliePositionTest, AnticipationLeadsByCappedVelocityOverTheTimeLeft) {
  AI_tuning.maxBallPredictTime = 4.0f;
  AI_tuning.ballPredictRange = 100;  // 1600 units
  PutBall(0, 0);
  BALL_state.velocity[0] = 10.0f;  // capped at 8
  BALL_state.velocity[2] = -6.0f;  // only the top is capped
  GoalieThreat threat{nullptr, {10, 0, 20}, 1};
  float out[3];
  Stand(Keeper(1), 0, 2000);  // out of range: the whole lead time
  GOALIE_anticipate(out, threat, Keeper(1), 15);
  EXPECT_FLOAT_EQ(out[0], 10 + 15 * 3 * 8 * 0.01f);
  EXPECT_FLOAT_EQ(out[2], 20 - 15 * 3 * 6 * 0.01f);
  Stand(Keeper(1), 0, 800);  // half the range: half the lead time
  GOALIE_anticipate(out, threat, Keeper(1), 15);
  EXPECT_FLOAT_EQ(out[0], 10 + 15 * 1 * 8 * 0.01f);
  threat.ticks = 2;  // no time left
  GOALIE_anticipate(out, threat, Keeper(1), 15);
  EXPECT_FLOAT_EQ(out[0], 10);
  GOALIE_anticipate(out, GoalieThreat{nullptr, {10, 0, 20}, 0}, Keeper(1), 0);
  EXPECT_FLOAT_EQ(out[0], 10);
}

TEST_F(GoaliePositionTest, AnchorShiftsTowardTheThreatsSideOnlyAtSharpAngles) {
  AI_tuning.anchorMaxBallAngle = 45.0f;  // 0.125 turn
  AI_tuning.anchorWidth = 30;            // a full shift of 240 units
  AI_tuning.targetAnticipation = 0;
  AI_tuning.anchorAnticipation = 0;
  const float x675 = 400.0f, dz675 = 400.0f * std::tan(3.14159265f * 67.5f / 180.0f);
  struct Case {
    float x, z;  // the threat, in the frame of side 1's goal
    float anchorX;
  } cases[] = {
      {0, 0, 0},                        // straight in front: the centre
      {1500, kHl - 300, 240},           // sharper than 45 degrees: the full shift
      {-1500, kHl - 300, -240},         // to the threat's side
      {-x675, kHl - dz675, -120},       // halfway from 45 to 90 degrees: half
  };
  for (const Case& c : cases) {
    for (int side = 0; side < 2; ++side) {
      const float sign = side == 1 ? 1.0f : -1.0f;
      GoalieThreat threat{nullptr, {c.x * sign, 0, c.z * sign}, 0};
      float out[3];
      GOALIE_anchorPoint(threat, Keeper(side), 0.0f, out);  // distance 0: the anchor itself
      EXPECT_NEAR(out[0], c.anchorX, 0.5f) << side << " " << c.x;
      EXPECT_FLOAT_EQ(out[2], kHl);
      GOALIE_anchorPoint(threat, Keeper(side), 100.0f, out);  // 100 units toward the threat
      EXPECT_NEAR(std::hypot(out[0] - c.anchorX, out[2] - kHl), 100.0f, 0.01f);
      EXPECT_LT(out[2], kHl);
    }
  }
}

// A right angle (or more) in the setting leaves no span for the shift: the
// angle is held below it, so every threat, behind the line too, gives a
// finite anchor no wider than the full shift.
TEST_F(GoaliePositionTest, AnchorIsFiniteForAnyAngleSetting) {
  AI_tuning.anchorWidth = 30;
  AI_tuning.targetAnticipation = 0;
  AI_tuning.anchorAnticipation = 0;
  const float threats[][2] = {{0, kHl}, {0, kHl + 200}, {300, kHl + 200}, {-1500, kHl}, {1500, kHl - 1}, {0, 0}};
  for (float angle : {90.0f, 135.0f, -10.0f}) {
    AI_tuning.anchorMaxBallAngle = angle;
    for (const auto& t : threats) {
      GoalieThreat threat{nullptr, {t[0], 0, t[1]}, 0};
      float out[3];
      GOALIE_anchorPoint(threat, Keeper(1), 0.0f, out);
      EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[2])) << angle << " " << t[0] << "," << t[1];
      EXPECT_LE(std::fabs(out[0]), 240.5f) << angle << " " << t[0] << "," << t[1];
    }
  }
}

// Out of the alert idle he wakes nearer the ball with a teammate on it; a
// moving keeper keeps his stance.
TEST_F(GoaliePositionTest, StandingKeeperWakesByDistanceToTheBall) {
  MatchPlayer* k = Keeper(1);
  Stand(k, 0, kHl - 100);
  struct Case {
    MatchPlayer* owner;
    float d, speed;
    uint8_t ready;
  } cases[] = {
      {Player(1, 1), 1199, 0, 1}, {Player(1, 1), 1201, 0, 0}, {nullptr, 2639, 0, 1},
      {nullptr, 2641, 0, 0},      {Player(0, 1), 2639, 0, 1}, {nullptr, 100, 3, 0},
  };
  for (const Case& c : cases) {
    k->readyStance = 0;
    k->body->speed = c.speed;
    BALL_state.owner = c.owner;
    PutBall(0, kHl - 100 - c.d);
    GOALIE_updateStance(k);
    EXPECT_EQ(k->readyStance, c.ready) << c.d << " " << c.speed;
  }
  BALL_state.owner = nullptr;
}

TEST_F(GoaliePositionTest, StanceLevelFollowsAnOpponentOwnersDepthOffTheShotLine) {
  MatchPlayer* k = Keeper(1);
  MatchPlayer* attacker = Player(0, 1);
  const float deep = kHl - 400;
  struct Case {
    MatchPlayer* owner;
    float keeperX, attackerX, ballZ;
    int gameState;
    uint8_t level;
  } cases[] = {
      {nullptr, -200, 600, deep, GAMESTATE_INPLAY, 0},       // a free ball
      {Player(1, 1), -200, 600, deep, GAMESTATE_INPLAY, 0},  // a teammate's
      {attacker, 0, 0, deep, GAMESTATE_INPLAY, 0},           // he is on the owner's shot line
      {attacker, -200, 600, deep, GAMESTATE_INPLAY, 3},      // deep and off the line
      {attacker, -200, 600, 900, GAMESTATE_INPLAY, 1},       // short of the zone
      {nullptr, -200, 600, 0, GAMESTATE_FREEKICK, 3},        // a free kick
  };
  for (const Case& c : cases) {
    Stand(k, c.keeperX, kHl - 50);
    k->body->speed = 0;
    Stand(attacker, c.attackerX, c.ballZ);
    BALL_state.owner = c.owner;
    PutBall(c.attackerX, c.ballZ);
    AI_state.gameState = c.gameState;
    GOALIE_updateStance(k);
    EXPECT_EQ(k->stanceLevel, c.level) << c.attackerX << "," << c.ballZ << " " << c.gameState;
  }
  BALL_state.owner = nullptr;
}

// A ground ball in front of side 1's keeper, kicked toward (0, 0, 2000).
TEST_F(GoaliePositionTest, ThreatIsTheOwnerElseAReservedTouchInHisViewElseTheBall) {
  MatchPlayer* k = Keeper(1);
  MatchPlayer* receiver = Player(0, 2);
  Stand(k, 0, kHl - 100);
  PutBall(0, 1000);
  BALL_state.apexHeight = 0;
  const float kickTarget[3] = {0, 0, 2000};
  std::memcpy(BALL_state.targetPosition, kickTarget, sizeof kickTarget);
  GoalieThreat t;

  BALL_state.owner = Player(0, 1);
  GOALIE_getThreat(k, &t);
  EXPECT_EQ(t.player, Player(0, 1));
  EXPECT_EQ(t.point[2], 1000);
  EXPECT_EQ(t.ticks, 0);
  BALL_state.owner = nullptr;

  GOALIE_getThreat(k, &t);  // nothing reserved: nobody at the ball
  EXPECT_EQ(t.player, nullptr);
  EXPECT_EQ(t.point[2], 1000);

  const int now = AI_getCurrentTick();
  const float near[3] = {300, 0, 1500};  // in front of him, like the ball
  CONTACT_setPendingTouch(receiver, now + 12, near);
  GOALIE_getThreat(k, &t);
  EXPECT_EQ(t.player, receiver);
  EXPECT_EQ(t.point[0], 300);
  EXPECT_EQ(t.ticks, 12);

  const float behind[3] = {0, 0, kHl + 100};  // behind him: half a turn off
  CONTACT_setPendingTouch(receiver, now + 12, behind);
  GOALIE_getThreat(k, &t);
  EXPECT_EQ(t.player, receiver);
  EXPECT_EQ(t.point[2], 2000);  // the kick's target instead, now
  EXPECT_EQ(t.ticks, 0);
  CONTACT_resetTouches();
}

// A lob over him: he judges a touch against where the ball comes down.
TEST_F(GoaliePositionTest, HighBallThreatIsJudgedByItsLandingPoint) {
  MatchPlayer* k = Keeper(1);
  Stand(k, 0, 0);
  const float at[3] = {0, 0, -200}, v[3] = {0, 14, 10};
  Launch(at, v);
  ASSERT_GT(AI_getMaxOfPair(), 120.0f);
  ASSERT_GT(BALL_getEventPosition(0)[2], 0.0f);  // it lands beyond him
  const float touch[3] = {0, 0, 600};           // half a turn from the ball, in line with its landing
  CONTACT_setPendingTouch(Player(0, 2), AI_getCurrentTick() + 30, touch);
  GoalieThreat t;
  GOALIE_getThreat(k, &t);
  EXPECT_EQ(t.point[2], 600);
  EXPECT_EQ(t.ticks, 30);
  CONTACT_resetTouches();
}

TEST_F(GoaliePositionTest, BetweenIncludesBothBounds) {
  EXPECT_TRUE(GOALIE_isBetween(1, 1, 2));
  EXPECT_TRUE(GOALIE_isBetween(2, 1, 2));
  EXPECT_FALSE(GOALIE_isBetween(2.001f, 1, 2));
  EXPECT_FALSE(GOALIE_isBetween(1, 2, 1));
}

}  // namespace
