// The human pass, lob, cross and clearance actions and their geometry.
#include "match/players/firstrequest.h"
#include "match/players/passaction.h"

#include <gtest/gtest.h>

#include <cmath>

#include "match/core/aiframe.h"
#include "match/core/ballkick.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/core/voronoi.h"
#include "match/core/voronoi_query.h"
#include "match/players/pendingtouch.h"
#include "match/players/clearance.h"
#include "match/players/passactions.h"
#include "match/players/passmath.h"
#include "match/players/tests/pass_fixture.h"

namespace passtest {
namespace {

constexpr float kHalfLength = playertest::kLength / 2.0f;  // 2640

class PassActionTest : public PassPlayTest {
 protected:
  // Everyone on a loose grid in his own half, out of the way, so that the
  // cells can be built.
  static void Spread() {
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i)
        Stand(P(t, i), -1400.0f + 280.0f * static_cast<float>(i) + 37.0f * static_cast<float>(t),
              (t == 0 ? -1.0f : 1.0f) * (400.0f + 150.0f * static_cast<float>(i % 4)));
  }
  // Kick requests asked (stored, or asked of a player who could not take one).
  static int Kicks() { return FIRSTREQUEST_stats().stored + FIRSTREQUEST_stats().passedOn; }
  // A crosser (and the ball) at a point, the cross's length fixed in feet
  // and the stick's turn kept whole.
  static MatchPlayer* Crosser(int lengthFeet, float x, float z, float facing = 0.0f) {
    Set("MIN_USER_CROSS_DIST", lengthFeet);
    Set("MAX_USER_CROSS_DIST", lengthFeet);
    SetF("CROSS_ANGLE_SCALE", 1.0f);
    MatchPlayer* me = P(0, 7);
    Stand(me, x, z, 0.0f, facing);
    Ball(x, z);
    return me;
  }
  // The launch value a lob of that height gives from the ball to the target.
  static int LaunchFor(const float* target, float height) {
    const float from[3] = {BALL_state.position[0], 0.0f, BALL_state.position[2]};
    return BALL_solveKickSpeed(from, target, height);
  }
};

// ---- first-time window -------------------------------------------------------------

TEST_F(PassActionTest, FirstTimeWindowByWhoKickedLast) {
  MatchPlayer* me = P(0, 7);
  struct Case {
    MatchPlayer* kicker;
    int contactKind, receiverValue;
    bool owned;
    int window;
  } cases[] = {
      {nullptr, 0, 0, false, 0}, {P(0, 7), 0, 0, false, 0},  {P(0, 4), 0, 0, false, 10},
      {P(1, 0), 0, 0, false, 0}, {P(1, 5), 1, 0, false, 15}, {P(1, 5), 0, 1, false, 20},
      {P(1, 5), 0, 0, false, 25}, {P(1, 5), 0, 0, true, 0},
  };
  for (const Case& k : cases) {
    BALL_state.lastKicker = k.kicker;
    BALL_state.contactKind = k.contactKind;
    CONTACT_kickAnnotation.serial = BALL_state.kickSerial;
    CONTACT_kickAnnotation.kind = k.receiverValue;
    BALL_state.owner = k.owned ? P(1, 5) : nullptr;
    EXPECT_EQ(PASS_getFirstTimeWindow(me), k.window) << (k.kicker ? k.kicker - AI_players : -1);
  }
}

TEST_F(PassActionTest, SmartPassWaitsForTheTenthTickOfATeammatesPass) {
  MatchPlayer* me = P(0, 7);
  Stand(me, 0, 0);
  Ball(0, 0);
  BALL_state.lastKicker = P(0, 4);
  BALL_state.ticksSinceLaunch = 9;
  ACTION_smartPass(me, 0);
  EXPECT_EQ(Kicks(), 0);
  BALL_state.lastKicker = AI_state.restartTaker = P(0, 4);  // the restart taker's kick has no window
  ACTION_smartPass(me, 0);
  EXPECT_EQ(Kicks(), 1);
  AI_state.restartTaker = nullptr;
  BALL_state.ticksSinceLaunch = 10;
  ACTION_smartPass(me, 0);
  EXPECT_EQ(Kicks(), 2);
  me->actionTickStamp = AI_getCurrentTick() + 1;  // not ready yet: nothing
  ACTION_smartPass(me, 0);
  EXPECT_EQ(Kicks(), 2);
}

TEST_F(PassActionTest, ShotAndClearanceAdjustTheWindow) {
  MatchPlayer* me = P(0, 7);
  BALL_state.lastKicker = P(0, 4);  // a teammate: window 10
  Stand(me, 1500, 0);               // outside the shooting zone, nobody on the ball: +5
  BALL_state.ticksSinceLaunch = 14;
  EXPECT_TRUE(PASS_isTooEarlyToShoot(me));
  BALL_state.ticksSinceLaunch = 15;
  EXPECT_FALSE(PASS_isTooEarlyToShoot(me));
  CONTACT_kickAnnotation.serial = BALL_state.kickSerial;  // a recorded receiver: 20 from the table, +5, -5
  CONTACT_kickAnnotation.kind = 1;
  BALL_state.lastKicker = P(1, 5);
  BALL_state.ticksSinceLaunch = 29;
  EXPECT_TRUE(PASS_isTooEarlyToShoot(me));  // an opponent's: 20 + 10
  BALL_state.ticksSinceLaunch = 30;
  EXPECT_FALSE(PASS_isTooEarlyToShoot(me));
  BALL_state.owner = P(1, 5);  // an opponent on the ball blocks the shot far from goal
  EXPECT_TRUE(PASS_isTooEarlyToShoot(me));
  Stand(me, 0, kHalfLength - 300);
  EXPECT_FALSE(PASS_isTooEarlyToShoot(me));

  // The clearance: never in his own penalty area or with an opponent close.
  BALL_state.owner = nullptr;
  BALL_state.ticksSinceLaunch = 0;
  Stand(me, 0, -kHalfLength + 300);
  EXPECT_FALSE(PASS_isTooEarlyToClear(me));
  Stand(me, 1400, 0);
  EXPECT_TRUE(PASS_isTooEarlyToClear(me));  // 20 + 5
  Stand(P(1, 5), 1400, 300);  // the nearest opponent within 480
  EXPECT_FALSE(PASS_isTooEarlyToClear(me));
  Stand(P(1, 5), 1400, 800);  // 800 off in his own half: 20 + 5 still
  EXPECT_TRUE(PASS_isTooEarlyToClear(me));
  Stand(me, 1400, -1000);  // deep in his own half with him 960 or nearer: 20 - 10
  Stand(P(1, 5), 1400, -200);
  BALL_state.ticksSinceLaunch = 10;
  EXPECT_FALSE(PASS_isTooEarlyToClear(me));
  BALL_state.ticksSinceLaunch = 9;
  EXPECT_TRUE(PASS_isTooEarlyToClear(me));
}

TEST_F(PassActionTest, ZonesAtTheirEdges) {
  const MatchTeam* t = &AI_teams[0];  // attacks +z
  struct Case {
    float x, z;
    bool cross, far, box;
  } cases[] = {
      {897, kHalfLength - 1103, true, true, false},    // just inside both wing zones
      {896, kHalfLength - 1103, false, false, false},  // on the wing line
      {897, kHalfLength - 1104, false, true, false},   // past the near zone's depth
      {897, kHalfLength - 1440, false, false, false},  // past the far one's
      {1055, kHalfLength - 863, true, true, true},     // in the box and the wing zones
      {1056, kHalfLength - 863, true, true, false},    // on the box's side line
      {0, kHalfLength - 864, false, false, false},     // on the box's front line
      {897, -(kHalfLength - 500), false, false, false},  // his own half
  };
  MatchPlayer* me = P(0, 7);
  for (const Case& k : cases) {
    const float at[3] = {k.x, 0, k.z};
    Stand(me, k.x, k.z);
    EXPECT_EQ(PASS_isInCrossZone(t, at), k.cross) << k.x << " " << k.z;
    EXPECT_EQ(PASS_isInFarCrossZone(t, at), k.far) << k.x << " " << k.z;
    EXPECT_EQ(PLAYER_isInOpponentsBox(me), k.box) << k.x << " " << k.z;
  }
  AI_state.gameState = 5;  // out of play: no crossing zone
  const float wide[3] = {1000, 0, kHalfLength - 900};
  EXPECT_FALSE(PASS_isInCrossZone(t, wide));
}

// ---- lob and cross -------------------------------------------------------------------

TEST_F(PassActionTest, WeakLobHasItsHeightFloorInAndOutsideTheBox) {
  Set("MIN_USER_LOB_HEIGHT", 10);
  Set("MAX_USER_LOB_HEIGHT", 10);
  Set("MIN_USER_LOB_DIST", 20);
  Set("MAX_USER_LOB_DIST", 20);
  MatchPlayer* me = P(0, 7);
  float target[3];
  int flag = 0;
  Stand(me, 200, kHalfLength - 500);
  Ball(200, kHalfLength - 500);
  const int inBox = PASS_computeLob(me, 0.25f, 0.1f, target, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(inBox, LaunchFor(target, 192.0f));
  EXPECT_NE(inBox, LaunchFor(target, 160.0f));
  Stand(me, 200, -200);
  Ball(200, -200);
  const int outside = PASS_computePlainLob(me, 0.25f, 0.1f, target, &flag);
  EXPECT_EQ(outside, LaunchFor(target, 240.0f));
  Set("MIN_USER_LOB_HEIGHT", 20);  // above the floor: the keys' own height
  Set("MAX_USER_LOB_HEIGHT", 20);
  EXPECT_EQ(PASS_computePlainLob(me, 0.25f, 0.1f, target, &flag), LaunchFor(target, 320.0f));
}

TEST_F(PassActionTest, LobStopsFourHundredShortOfANearTeammate) {
  Set("MIN_USER_LOB_DIST", 60);  // 960 along +x
  Set("MAX_USER_LOB_DIST", 60);
  MatchPlayer* me = P(0, 7);
  Stand(me, 0, 0);
  Stand(P(0, 8), 960 + 500, 0);  // 500 beyond the target: pulled to 400 from him
  float target[3];
  int flag;
  PASS_computeLob(me, 0.25f, 0.5f, target, &flag);
  EXPECT_NEAR(target[0], 1060.0f, 0.5f);
  Stand(P(0, 8), 960 + 800, 0);  // too far to matter
  PASS_computeLob(me, 0.25f, 0.5f, target, &flag);
  EXPECT_NEAR(target[0], 960.0f, 0.5f);
}

TEST_F(PassActionTest, CrossBeyondTheGoalLineIsPulledInFourTimesInFive) {
  MatchPlayer* me = Crosser(60, -1500, kHalfLength - 300);
  SIMRAND_seed(1234);
  int pulled = 0;
  for (int i = 0; i < 1000; ++i) {
    float target[3];
    int flag;
    PASS_computeCross(me, 0.15f, 0.5f, target, &flag, 0);
    // Pulled to 96 inside, then 16 or 32 on along the kick: still inside.
    if (target[2] < kHalfLength) ++pulled;
  }
  EXPECT_GE(pulled, 760);
  EXPECT_LE(pulled, 840);
}

TEST_F(PassActionTest, CrossQualityHalvesFacingAwayFromGoal) {
  MatchPlayer* me = P(0, 7);
  Stand(me, -1400, kHalfLength - 700, 0.0f, 0.25f);  // facing across, toward the box
  const float facing = PASS_getCrossQuality(me);
  EXPECT_NEAR(facing, 0.6f, 1e-5f);  // crossing 60, nobody near
  const float goal[3] = {0, 0, kHalfLength};
  const float toGoal = PASS_headingTo(PASS_pos(me), goal);
  struct Case {
    float offset;  // from the line to goal
    bool halved;
  } cases[] = {{0.0f, false}, {0.3f, false}, {-0.37f, false}, {0.38f, true}, {-0.5f, true}};
  for (const Case& k : cases) {
    me->body->SetHeading(Animation::WrapTurn(toGoal + k.offset));
    EXPECT_NEAR(PASS_getCrossQuality(me), k.halved ? 0.3f : 0.6f, 1e-5f) << k.offset;
  }
  // An opponent close beside him cuts it to a third.
  me->body->SetHeading(0.25f);
  Stand(P(1, 4), -1300, kHalfLength - 700);
  EXPECT_NEAR(PASS_getCrossQuality(me), 0.6f * 0.33f, 1e-5f);
}

TEST_F(PassActionTest, CrossWithoutCellsKeepsItsRawTarget) {
  MatchPlayer* me = Crosser(40, -1400, kHalfLength - 700);
  const float raw[3] = {-1400.0f + 640.0f, 0.0f, kHalfLength - 700};
  EXPECT_EQ(PASS_findCrossMeeter(me, raw), nullptr);  // no Voronoi sets yet
  float target[3];
  int flag;
  PASS_computeCross(me, 0.25f, 0.5f, target, &flag, 0);
  // The raw point, moved on by 16 or 32 along the kick only.
  EXPECT_NEAR(target[2], raw[2], 0.5f);
  EXPECT_TRUE(std::fabs(target[0] - (raw[0] + 16)) < 0.5f || std::fabs(target[0] - (raw[0] + 32)) < 0.5f)
      << target[0];
}

TEST_F(PassActionTest, CrossDriftsTowardATeammateWhoMeetsIt) {
  VORONOI_init();
  Spread();
  MatchPlayer* me = Crosser(60, -1400, kHalfLength - 600, 0.25f);
  MatchPlayer* mate = P(0, 9);
  Stand(mate, -300, kHalfLength - 500);
  VORONOI_rebuild();
  ASSERT_EQ(VORONOI_findOwner(MathVec3{-440.0f, 0.0f, kHalfLength - 600}, 0), mate);
  const float raw[3] = {-440.0f, 0.0f, kHalfLength - 600};
  SIMRAND_seed(5);
  const SimRandState before = SIMRAND_getState();
  ASSERT_EQ(PASS_findCrossMeeter(me, raw), mate);
  SIMRAND_seed(5);
  ASSERT_EQ(SIMRAND_getState(), before);
  float target[3];
  int flag;
  PASS_computeCross(me, 0.25f, 0.5f, target, &flag, 0);
  // Quality 0.6 drags it up to 0.6 x 960 x 0.25 = 144 toward him (he
  // stands still: his position, as the goal-side vertex lies within reach).
  EXPECT_GT(target[2], raw[2] + 20.0f);
  VORONOI_exit();
}

// ---- power pass, curl and aim -----------------------------------------------------

TEST_F(PassActionTest, PowerPassTakesTheMostOpenCandidateFirstOnTies) {
  SetF("MAX_USER_PASS_DIST", 60.0f);  // 960 at full power
  SetF("MIN_USER_PASS_DIST", 0.0f);
  SetF("MAX_USER_PASS_TIME", 40.0f);
  SetF("MIN_USER_PASS_TIME", 10.0f);
  MatchPlayer* me = P(0, 7);
  Stand(me, 0, 0);
  // Nobody near any candidate: every score ties at the cap, the first wins.
  float target[3];
  int ticks = 0;
  PASS_choosePowerPassTarget(me, 0.0f, 0.5f, target, &ticks);
  const float first = std::trunc(0.46f * 960.0f);
  EXPECT_NEAR(target[2], first * std::cos(2.0f * 3.14159265f / 72.0f), 0.5f);
  EXPECT_LT(target[0], 0.0f);  // heading offset -1/72
  EXPECT_EQ(ticks, static_cast<int>(std::trunc(0.46f * 40.0f)) + 10);
  // An opponent on the fan's first candidate: openness is 0 within the
  // flight ticks of him and full 30 beyond, so the first candidate clear of
  // him lies on the right.
  Stand(P(1, 3), -38, 439);
  PASS_choosePowerPassTarget(me, 0.0f, 0.5f, target, &ticks);
  EXPECT_GT(target[0], 0.0f);
  const float straight[3] = {0, 0, std::trunc(0.5f * 960.0f)};
  EXPECT_GT(PASS_planar(target, PASS_pos(P(1, 3))), PASS_planar(straight, PASS_pos(P(1, 3))));
}

TEST_F(PassActionTest, LobCurlByTheTurnAcrossTheBall) {
  MatchPlayer* me = P(0, 7);
  Stand(me, 0, 0);
  Ball(0, 0);
  const float ahead[3] = {0, 0, 500};
  struct Case {
    float facing;
    float curl;
  } cases[] = {{0.0f, 0.0f}, {0.06f, 0.0f}, {0.1f, -0.045f}, {-0.1f, 0.045f}, {0.45f, 0.0f}};
  for (const Case& k : cases) {
    me->body->SetHeading(k.facing);
    EXPECT_FLOAT_EQ(PASS_lobCurl(me, ahead, 1), k.curl) << k.facing;
  }
  me->body->SetHeading(0.1f);
  EXPECT_FLOAT_EQ(PASS_lobCurl(me, ahead, 0), 0.0f);  // the solve asked for none
}

TEST_F(PassActionTest, HeadingOpennessDropsWithOpponentsAlongIt) {
  MatchPlayer* me = P(0, 7);
  Stand(me, 0, 0);
  EXPECT_FLOAT_EQ(PASS_getHeadingOpenness(me, 0.0f), 1.0f);
  Stand(P(1, 3), 0, 300);
  EXPECT_FLOAT_EQ(PASS_getHeadingOpenness(me, 0.0f), 0.0f);    // straight ahead
  EXPECT_NEAR(PASS_getHeadingOpenness(me, 0.25f), 1.0f, 1e-5f);  // square to him: cos 0.25 turn = 0
  Stand(P(1, 3), 0, 500);                                        // beyond 400
  EXPECT_FLOAT_EQ(PASS_getHeadingOpenness(me, 0.0f), 1.0f);
}

TEST_F(PassActionTest, ClampedTravelTicksByDistanceBand) {
  MatchPlayer* me = P(0, 7);
  Stand(me, 0, 0);
  struct Case {
    float distance, speed, clamped;
  } cases[] = {{800, 50, 25}, {800, 1, 15}, {1200, 50, 30}, {1200, 1, 20}, {2000, 50, 40}, {2000, 1, 25}};
  for (const Case& k : cases) {
    const float point[3] = {0, 0, k.distance};
    EXPECT_EQ(PASS_getClampedTravelTicks(me, point, k.speed), BALL_lookupTravelTicks(k.distance, k.clamped))
        << k.distance << " " << k.speed;
  }
}

// ---- actions end to end ----------------------------------------------------------------

TEST_F(PassActionTest, ActionsHandTheSolvedKickToTheContactShare) {
  Set("MIN_USER_LOB_DIST", 40);
  Set("MAX_USER_LOB_DIST", 100);
  Set("MIN_USER_CROSS_DIST", 60);
  Set("MAX_USER_CROSS_DIST", 60);
  Set("MIN_USER_CLEARANCE_DIST", 60);
  Set("MAX_USER_CLEARANCE_DIST", 100);
  MatchPlayer* me = P(0, 7);
  struct Case {
    void (*action)(MatchPlayer*, int);
    float x, z;
    float minDistance, maxDistance;  // of the target from him
  } cases[] = {
      {ACTION_powerLob, 0, 0, 640, 2240},
      {ACTION_cross, -1400, kHalfLength - 600, 400, 1200},
      {ACTION_crossAlternate, -1400, kHalfLength - 600, 1150, 1450},
      {ACTION_lobOrClearance, 0, -500, 640, 2240},
      {ACTION_clearance, 0, -kHalfLength + 600, 960 + 800, 960 + 1120},
  };
  int kicks = 0;
  for (const Case& k : cases) {
    Stand(me, k.x, k.z);
    Ball(k.x, k.z);
    BALL_state.owner = me;
    k.action(me, 0);
    ASSERT_EQ(Kicks(), ++kicks);
    const float d = PASS_planar(PASS_pos(me), FIRSTREQUEST_stats().lastTarget);
    EXPECT_GE(d, k.minDistance) << k.x << " " << k.z;
    EXPECT_LE(d, k.maxDistance) << k.x << " " << k.z;
    EXPECT_GE(static_cast<float>(FIRSTREQUEST_stats().lastTicks), 1.0f);  // the solved flight time
  }
}

}  // namespace
}  // namespace passtest
