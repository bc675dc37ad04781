// Jostling, the side-by-side duel and settling: the geometric tests at their
// limits, the controller's speeds, the duel's delay, eagerness, lean and
// auto tackle, and the settling task's stumble, kept trap and stored run.
#include "match/players/jostle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/angle.h"
#include "anim/jostlectrl.h"
#include "anim/nodectrl.h"
#include "match/core/field.h"
#include "match/core/matchstats.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/teamtactics.h"
#include "match/players/avoid.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/jostle_internal.h"
#include "match/players/pendingtouch.h"
#include "match/players/tests/contact_fixture.h"
#include "platform/math.h"
#include "shell/matchsetup.h"

namespace contacttest {
namespace {

constexpr int kAttrMarking = 10, kAttrStrength = 18, kAttrTackling = 19;

class JostleTest : public ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    AI_state.gameState = GAMESTATE_INPLAY;
    Difficulty(9, 0);
    Difficulty(10, 100);
    Difficulty(12, 0);
    owner = P(0, 9);   // attacks +z
    player = P(1, 5);  // defends the +z goal
    JOSTLE_init();
  }
  void TearDown() override {
    JOSTLE_exit();
    ContactTest::TearDown();
  }
  static void Difficulty(int index, int value) {
    for (int row = 0; row < DIFFICULTY_ROWS; ++row) DIFFICULTY_table.rows[row][index] = value;
  }
  static void Attr(MatchPlayer* p, int index, int value) {
    MatchSetup::Instance()->teams[p->team->side].players[p->lineupIndex].attributes[index] =
        static_cast<uint8_t>(value);
  }
  static void StillBall(float x, float z) {
    SetStillFlight(x, 0.0f, z);
    BALL_state.velocity[0] = BALL_state.velocity[1] = BALL_state.velocity[2] = 0.0f;
    BALL_state.previousPosition[0] = x, BALL_state.previousPosition[2] = z;
  }
  // A ball that moved 2 along z in the last tick.
  static void MovingBall(float x, float z) {
    SetStillFlight(x, 0.0f, z);
    BALL_state.velocity[2] = 2.0f;
    BALL_state.previousPosition[0] = x, BALL_state.previousPosition[2] = z - 2.0f;
  }
  // A human at the controls of the player, his stick at the heading (no
  // heading: centred).
  static void Human(MatchPlayer* p, const float* heading) {
    p->controller = CONTROLLER_get(0);
    ASSERT_NE(p->controller, nullptr);
    p->team->humanControllers = 1;
    p->controller->stickMagnitude = heading ? 1.0f : 0.0f;
    p->controller->stickHeading = heading ? *heading : 0.0f;
  }
  // Task 31 with its controller, against the owner who is the receiver.
  void Jostling() {
    BALL_state.owner = BALL_state.intendedReceiver = owner;
    PLAYER_setTask(player, TASK_JOSTLE, 0, 0, 0);
    JOSTLE_scratch(player)->owner = static_cast<int32_t>(owner - AI_players);
    JOSTLE_ensureController(player);
    ASSERT_NE(jostle::JostleNode(player), nullptr);
  }
  MatchPlayer* owner = nullptr;
  MatchPlayer* player = nullptr;
};

TEST_F(JostleTest, BehindTheOwnerAtItsLimits) {
  struct Case {
    const char* what;
    float x, z, speed, ballSpeed;
    bool behind;
  } cases[] = {
      {"right behind", 0, -50, 0, 0, true},
      {"at the reach 62", 0, -62, 0, 0, true},
      {"beyond the reach", 0, -62.5f, 0, 0, false},
      {"moving at 4", 0, -50, 4.0f, 0, true},
      {"moving faster than 4", 0, -50, 4.1f, 0, false},
      {"the ball at 1", 0, -50, 0, 1.0f, true},
      {"the ball faster than 1", 0, -50, 0, 1.1f, false},
      {"in front of him", 10, 50, 0, 0, false},
  };
  for (const Case& c : cases) {
    Stand(owner, 0, 0, 0.0f, 0.0f);
    Stand(player, c.x, c.z, 0.0f, c.speed);
    StillBall(0, 10);
    BALL_state.velocity[2] = c.ballSpeed;
    EXPECT_EQ(JOSTLE_isBehindOwner(player, owner), c.behind) << c.what;
  }
  EXPECT_FALSE(JOSTLE_isBehindOwner(player, nullptr));
  // A human must push toward the owner (heading 0 from behind him).
  Stand(player, 0, -50, 0.0f, 0.0f);
  StillBall(0, 10);
  const float toward = 0.2f, away = 0.3f;
  Human(player, &toward);
  EXPECT_TRUE(JOSTLE_isBehindOwner(player, owner));
  Human(player, &away);
  EXPECT_FALSE(JOSTLE_isBehindOwner(player, owner));
  Human(player, nullptr);
  EXPECT_FALSE(JOSTLE_isBehindOwner(player, owner));
}

TEST_F(JostleTest, InFrontOfAtTheTurnAndDistanceLimits) {
  struct Case {
    const char* what;
    float turn, distance, ballZ;
    bool front;
  } cases[] = {
      {"straight ahead", 0.0f, 50, 100, true},
      {"0.06 turn off", 0.06f, 50, 100, true},
      {"0.062 turn off", 0.062f, 50, 100, false},
      {"79 away", 0.0f, 79, 100, true},
      {"80 away", 0.0f, 80, 100, false},
      {"farther from the ball", 0.0f, 50, 20, false},
  };
  for (const Case& c : cases) {
    Stand(player, 0, 0, 0.0f, 0.0f);
    float at[3];
    const float origin[3] = {0, 0, 0};
    Animation::PointAtDistance(origin, c.distance, c.turn, at);
    Stand(owner, at[0], at[2], 0.0f, 0.0f);
    StillBall(0, c.ballZ);
    EXPECT_EQ(JOSTLE_isInFrontOf(player, owner), c.front) << c.what;
  }
}

TEST_F(JostleTest, ShoulderTestForCpuAndHuman) {
  struct Case {
    const char* what;
    float x, z, ownerSpeed, targetTurn;
    bool moving, shoulder;
  } cases[] = {
      {"beside the running owner", 40, 0, 5, 0, true, true},
      {"the ball still", 40, 0, 5, 0, false, false},
      {"the owner slower than 4", 40, 0, 3.9f, 0, true, false},
      {"more than 62 apart", 63, 0, 5, 0, true, false},
      {"running another way", 40, 0, 5, 0.09f, true, false},
  };
  for (const Case& c : cases) {
    Stand(owner, 0, 0, 0.0f, c.ownerSpeed);
    Stand(player, c.x, c.z, c.targetTurn, 5.0f);
    if (c.moving)
      MovingBall(0, 10);
    else
      StillBall(0, 10);
    EXPECT_EQ(JOSTLE_canShoulder(player, owner, false, 0.0f), c.shoulder) << c.what;
  }
  EXPECT_FALSE(JOSTLE_canShoulder(player, nullptr, false, 0.0f));
  // A ball at the running owner's feet is placed with him each tick as a
  // flight at rest: it reads still between the placements ("the ball
  // still" above, but owned and at his feet) and goes at his speed.
  Stand(owner, 0, 0, 0.0f, 5.0f);
  Stand(player, 40, 0, 0.0f, 5.0f);
  StillBall(0, 10);
  BALL_state.owner = owner;
  BALL_state.flags |= BALLF_AT_FEET;
  EXPECT_TRUE(JOSTLE_canShoulder(player, owner, false, 0.0f));
  BALL_state.flags &= ~BALLF_AT_FEET;
  BALL_state.owner = nullptr;
  // Well behind the owner's way to the ball, he passes when his way to the
  // point 198 goal-side of the ball runs near his way to the owner: behind
  // an owner running at his goal, not behind one running away from it.
  Stand(owner, 0, 0, 0.0f, 5.0f);
  Stand(player, 10, -40, 0.0f, 5.0f);
  MovingBall(0, 10);
  EXPECT_TRUE(JOSTLE_canShoulder(player, owner, false, 0.0f));
  Stand(owner, 0, 0, 0.5f, 5.0f);
  Stand(player, 10, 40, 0.5f, 5.0f);
  MovingBall(0, -10);
  EXPECT_FALSE(JOSTLE_canShoulder(player, owner, false, 0.0f));
  // The duel's lean widens the tolerance: at the back of the shoulder of an
  // owner running away from his goal, the duellist of a fresh duel keeps
  // his side.
  Stand(player, -22.6f, 22.6f, 0.5f, 5.0f);
  EXPECT_TRUE(JOSTLE_canShoulder(player, owner, false, DUEL_START_LEAN));
  // A human: his stick within 0.375 turn of his heading to the owner
  // (-0.25 from the right), 1/72 more when he hurries; centred passes.
  Stand(owner, 0, 0, 0.0f, 5.0f);
  Stand(player, 40, 0, 0.0f, 5.0f);
  MovingBall(0, 10);
  const float inside = -0.25f + 0.37f, edge = -0.25f + 0.38f;
  Human(player, &inside);
  EXPECT_TRUE(JOSTLE_canShoulder(player, owner, false, 0.0f));
  Human(player, &edge);
  EXPECT_FALSE(JOSTLE_canShoulder(player, owner, false, 0.0f));
  EXPECT_TRUE(JOSTLE_canShoulder(player, owner, true, 0.0f));
  Human(player, nullptr);
  EXPECT_TRUE(JOSTLE_canShoulder(player, owner, false, 0.0f));
}

TEST_F(JostleTest, ControllerSpeedsByGradeTacticHurryAndPress) {
  struct Case {
    const char* what;
    int marking, scale, tactic;
    float z;  // the player's z (team 1's own half is z >= 0)
    uint8_t hurry, press;
    float approach, hold;
  } cases[] = {
      {"grade 0", 30, 100, 1, 100, 0, 0, 3.0f, 3.0f},
      {"grade 1", 45, 100, 1, 100, 0, 0, 3.2f, 3.2f},
      {"grade 2", 65, 100, 1, 100, 0, 0, 3.33f, 3.33f},
      {"grade 3", 85, 100, 1, 100, 0, 0, 3.5f, 3.5f},
      {"tactic 0 in the other half", 30, 100, 0, -100, 0, 0, 2.5f, 3.0f},
      {"tactic 2 in the other half", 30, 100, 2, -100, 0, 0, 3.5f, 3.0f},
      {"tactic 2 in his own half", 30, 100, 2, 100, 0, 0, 3.0f, 3.0f},
      {"scaled to 40%, far from the ball", 30, 40, 1, 1000, 0, 0, 1.5f, 2.0f},
      {"scaled to 40%, near the ball", 30, 40, 1, 100, 0, 0, 1.5f, 1.5f},
      {"hurry", 30, 100, 1, 100, 1, 0, 5.0f, 5.0f},
      {"press", 30, 100, 1, 100, 1, 1, 7.0f, 7.0f},
  };
  for (const Case& c : cases) {
    Attr(player, kAttrMarking, c.marking);
    Difficulty(10, c.scale);
    TEAM_tactics[1].defendStyle = c.tactic;
    Stand(owner, 0, 0, 0.0f, 0.0f);
    StillBall(0, 0);
    Jostling();
    Stand(player, 0, c.z, 0.0f, 0.0f);
    JostleScratch* s = JOSTLE_scratch(player);
    s->hurry = c.hurry;
    s->press = c.press;
    JOSTLE_setSpeeds(player);
    const Animation::Bank::AnimationControllerType13* node = jostle::JostleNode(player);
    ASSERT_NE(node, nullptr) << c.what;
    EXPECT_FLOAT_EQ(node->approachSpeed, c.approach) << c.what;
    EXPECT_FLOAT_EQ(node->sideSpeed, c.hold) << c.what;
    EXPECT_EQ(node->sprint, c.hurry || c.press) << c.what;
    EXPECT_EQ(node->opponent, owner) << c.what;
    EXPECT_FLOAT_EQ(node->goalSideDistance, JOSTLE_GOAL_SIDE_DISTANCE) << c.what;
  }
}

TEST_F(JostleTest, AJostlerWhoseTeamWinsTheBallGoesBackToFreePlay) {
  Stand(owner, 0, 0, 0.0f, 5.0f);
  Stand(player, 30, -30, 0.0f, 5.0f);
  MovingBall(0, 10);
  Jostling();
  BALL_state.owner = BALL_state.intendedReceiver = P(1, 6);
  JOSTLE_update(player);
  EXPECT_EQ(player->task, TASK_POSITIONING);
  EXPECT_EQ(owner->jostler, nullptr);  // the exit let go of him
  // The jostle controller handed over what it played: he runs on.
  EXPECT_EQ(jostle::JostleNode(player), nullptr);
  ASSERT_NE(player->body->GetCurrent(), nullptr);
  EXPECT_EQ(player->body->GetCurrent()->GetFamily(), Animation::ANIMFAMILY_LOCOMOTION);
}

TEST_F(JostleTest, StrikeAndChargeWaitForTheControllerToSettleGoalSide) {
  // The owner at the centre spot facing up +z, the ball at his feet; the
  // jostler's team defends the +z goal.
  const struct Case {
    const char* what;
    float x, z;
    bool strike, charge;
  } cases[] = {
      {"goal side within the reach", 0, 40, true, true},
      {"goal side beyond the reach", 0, 80, false, true},
      {"behind him within the reach", 0, -40, false, true},
      {"far off", 0, 200, false, false},
  };
  for (const Case& c : cases) {
    Stand(owner, 0, 0, 0.0f, 0.0f);
    Stand(player, c.x, c.z, 0.5f, 0.0f);
    StillBall(0, 10);
    Jostling();
    JOSTLE_setSpeeds(player);
    // A fresh controller has not settled.
    EXPECT_FALSE(JOSTLE_isReadyToStrike(player)) << c.what;
    EXPECT_FALSE(JOSTLE_isReadyToCharge(player)) << c.what;
    for (int tick = 0; tick < 6; ++tick) Animation::SplitAdvance(player->body, 1);
    ASSERT_NE(jostle::JostleNode(player), nullptr) << c.what;
    EXPECT_TRUE(jostle::JostleNode(player)->IsSettled()) << c.what;
    EXPECT_EQ(JOSTLE_isReadyToStrike(player), c.strike) << c.what;
    EXPECT_EQ(JOSTLE_isReadyToCharge(player), c.charge) << c.what;
    player->body->SetController(nullptr, 0.0f, 0.0f);
  }
}

TEST_F(JostleTest, HeBlocksOnlyAnOwnerWhoHasAllButStopped) {
  // The owner at the centre spot facing up +z with the ball 10 ahead; the
  // jostler stands 40 goal side of him (between him and the ball's way)
  // or 40 behind him.
  const struct Case {
    const char* what;
    float z, ownerSpeed;
    bool holding, blocking;
  } cases[] = {
      {"goal side of a standing owner, holding", 40, 0.0f, true, true},
      {"goal side of a standing owner, not holding", 40, 0.0f, false, false},
      {"goal side of an owner running at 5", 40, 5.0f, true, false},
      {"behind a standing owner", -40, 0.0f, true, false},
  };
  for (const Case& c : cases) {
    Stand(owner, 0, 0, 0.0f, c.ownerSpeed);
    Stand(player, 0, c.z, 0.5f, 0.0f);
    StillBall(0, 10);
    Jostling();
    JOSTLE_setSpeeds(player);
    Animation::SplitAdvance(player->body, 1);
    Stand(player, 0, c.z, 0.5f, 0.0f);
    EXPECT_EQ(JOSTLE_isBlocking(player, c.holding), c.blocking) << c.what;
    player->body->SetController(nullptr, 0.0f, 0.0f);
  }
}

TEST_F(JostleTest, TheControllerCarriesTheBody) {
  // Away to the owner's side and behind him, the jostler is steered goal
  // side; the body goes exactly where the controller goes, and its own
  // move target stands aside.
  Stand(owner, 0, 0, 0.0f, 0.0f);
  Stand(player, -150, -150, 0.0f, 0.0f);
  StillBall(0, 10);
  Jostling();
  JOSTLE_setSpeeds(player);
  const float away[3] = {-1000.0f, 0.0f, -1000.0f};
  float start[3] = {player->body->GetPosition()[0], 0.0f, player->body->GetPosition()[2]};
  for (int tick = 0; tick < 120; ++tick) {
    player->body->SetTargetPosition(away, 0);
    JOSTLE_setSpeeds(player);
    Animation::SplitAdvance(player->body, 1);
    ++AI_clock.matchTick;
    const Animation::Bank::AnimationControllerType13* c = jostle::JostleNode(player);
    ASSERT_NE(c, nullptr) << tick;
    EXPECT_FALSE(player->body->hasMoveTarget) << tick;
    const float* at = const_cast<Animation::Bank::AnimationControllerType13*>(c)->GetPosition();
    ASSERT_FLOAT_EQ(player->body->GetPosition()[0], at[0]) << tick;
    ASSERT_FLOAT_EQ(player->body->GetPosition()[2], at[2]) << tick;
    EXPECT_FLOAT_EQ(player->body->GetHeading(), Animation::WrapTurn(c->GetHeading())) << tick;
  }
  // He came in on the owner, toward his side of him.
  const float now[3] = {player->body->GetPosition()[0], 0.0f, player->body->GetPosition()[2]};
  const float owner0[3] = {0.0f, 0.0f, 0.0f};
  EXPECT_LT(MATH_distanceXZ(now, owner0), MATH_distanceXZ(start, owner0) - 100.0f);
}

TEST_F(JostleTest, ABodyPutElsewhereMidJostleStaysWhereItWasPut) {
  // Placed from outside (a restart's placing, a collision's push) while the
  // controller carries him, he steers on from the new place; he must not be
  // pulled back to where the controller last had him.
  Stand(owner, 0, 0, 0.0f, 0.0f);
  Stand(player, -150, -150, 0.0f, 0.0f);
  StillBall(0, 10);
  Jostling();
  for (int tick = 0; tick < 10; ++tick) {
    JOSTLE_setSpeeds(player);
    Animation::SplitAdvance(player->body, 1);
    ++AI_clock.matchTick;
  }
  ASSERT_NE(jostle::JostleNode(player), nullptr);
  const float put[3] = {600.0f, 0.0f, 900.0f};
  player->body->SetPosition(put);
  JOSTLE_setSpeeds(player);
  Animation::SplitAdvance(player->body, 1);
  const float now[3] = {player->body->GetPosition()[0], 0.0f, player->body->GetPosition()[2]};
  // One step's travel at most (the controller tops out below 10 a tick).
  EXPECT_LT(MATH_distanceXZ(now, put), 10.0f);
  const auto* c = jostle::JostleNode(player);
  ASSERT_NE(c, nullptr);
  const float* at = const_cast<Animation::Bank::AnimationControllerType13*>(c)->GetPosition();
  EXPECT_FLOAT_EQ(at[0], now[0]);
  EXPECT_FLOAT_EQ(at[2], now[2]);
}

TEST_F(JostleTest, DecisionDelayAndEagerByte) {
  Attr(player, kAttrTackling, 0);
  EXPECT_EQ(DUEL_decisionDelay(player), 20);
  Attr(player, kAttrTackling, 100);
  EXPECT_EQ(DUEL_decisionDelay(player), 80);
  // Tackling 0: the draw must come out at most (125 - 0) / 5 = 25.
  Attr(player, kAttrTackling, 0);
  StillBall(0, 0);
  for (int seed = 1; seed <= 20; ++seed) {
    SIMRAND_seed(seed);
    const bool expected = SIMRAND_range(0, 100) <= 25;
    SIMRAND_seed(seed);
    EXPECT_EQ(DUEL_isEager(player), expected) << seed;
  }
  // Tackling 100 always passes the draw when it is below 5: find a seed
  // that does, then clear the byte every other way.
  Attr(player, kAttrTackling, 100);
  int seed = 1;
  for (;; ++seed) {
    SIMRAND_seed(seed);
    if (SIMRAND_range(0, 100) <= 5) break;
  }
  struct Case {
    const char* what;
    float ballZ;
    bool booked;
    int fouls, cards;
    bool eager;
  } cases[] = {
      {"open play", 0, false, 0, 0, true},
      {"the ball in his own area", 2400, false, 0, 0, false},
      {"booked", 0, true, 0, 0, false},
      {"5 fouls and 3 bookings", 0, false, 5, 3, false},
      {"4 fouls and 3 bookings", 0, false, 4, 3, true},
      {"4 bookings", 0, false, 0, 4, false},
  };
  for (const Case& c : cases) {
    StillBall(0, c.ballZ);
    player->statsRow->flags = c.booked ? STATSF_BOOKED : 0;
    STATS_block.teams[1].fouls = c.fouls;
    STATS_block.teams[1].cards = c.cards;
    SIMRAND_seed(seed);
    EXPECT_EQ(DUEL_isEager(player), c.eager) << c.what;
  }
}

// The duel drill: seeded jostles of a marker on a receiver, the marker's
// match body carried by the jostle controller through the match's answers
// (JOSTLE_init), the receiver running his own run with the ball at his feet
// or meeting a pass; 150 ticks each. Reported: the share that ends goal
// side (the controller's narrow and wide flags), the farthest the marker
// stepped past a touch or goal line, and that nothing became a NaN.
class DuelDrill : public JostleTest {
 protected:
  void SetUp() override {
    JostleTest::SetUp();
    JOSTLE_init();
  }
  void TearDown() override {
    player->body->SetController(nullptr, 0.0f, 0.0f);
    JOSTLE_exit();
    JostleTest::TearDown();
  }
  // The classic 15-bit generator: the drill's own draws.
  struct Draws {
    uint32_t state;
    float Range(float lo, float hi) {
      state = state * 214013u + 2531011u;
      return lo + (hi - lo) * static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
    }
  };
};

TEST_F(DuelDrill, AThousandSeededJostlesEndGoalSideWithinTheLines) {
  using Jostler = Animation::Bank::AnimationControllerType13;
  const float hw = FIELD_pitch.halfWidth, hl = FIELD_pitch.halfLength;
  ASSERT_GT(hw, 0.0f);
  constexpr int kJostles = 1000, kTicks = 150;
  int narrow = 0, wide = 0, withOpponent = 0, carried = 0;
  float farthest = -1.0e9f;
  bool finite = true;
  for (int j = 0; j < kJostles; ++j) {
    Draws d{static_cast<uint32_t>(j) * 2654435761u ^ 0x9E37u};
    // The receiver attacks +z; the marker's team defends that goal.
    const float x = d.Range(-0.95f, 0.95f) * hw, z = d.Range(-0.5f, 0.5f) * hl;
    const float heading = d.Range(-0.25f, 0.25f);
    Stand(owner, x, z, heading, d.Range(0.0f, 6.0f));
    float run[3];
    Animation::PointAtDistance(owner->body->GetPosition(), d.Range(400.0f, 1200.0f), heading, run);
    run[0] = std::fmax(-hw + 20.0f, std::fmin(hw - 20.0f, run[0]));
    run[2] = std::fmax(-hl + 100.0f, std::fmin(hl - 100.0f, run[2]));
    const float pace = d.Range(2.0f, 8.0f);
    float at[3];
    Animation::PointAtDistance(owner->body->GetPosition(), d.Range(60.0f, 300.0f), d.Range(-0.5f, 0.5f), at);
    at[0] = std::fmax(-hw, std::fmin(hw, at[0]));
    at[2] = std::fmax(-hl, std::fmin(hl, at[2]));
    Stand(player, at[0], at[2], d.Range(-0.5f, 0.5f), 0.0f);
    // Every other jostle the ball comes to him as a pass, else he has it.
    const bool pass = j % 2 == 1;
    float ball[3];
    Animation::PointAtDistance(owner->body->GetPosition(), d.Range(300.0f, 600.0f), d.Range(-0.5f, 0.5f), ball);
    BALL_releasePossessionQuiet(BALL_state.owner);
    BALL_state.owner = nullptr;
    BALL_state.intendedReceiver = owner;
    if (!pass) BALL_takePossession(owner, true);
    Jostler* c = Jostler::Make(player, 0.0f, 0.0f, 0.0f, nullptr);
    ASSERT_NE(c, nullptr) << j;
    player->body->SetController(c, player->body->GetHeading(), 0.0f);
    bool scheduled = false;
    for (int t = 0; t < kTicks; ++t) {
      // He slows down to stop at the end of his run, inside the lines: at
      // full pace the animated body passes its target braking (and turns
      // round it at 0.02 a frame), which took him tens of units out of play.
      owner->body->SetTargetPosition(run, 1);
      owner->body->requestedSpeed = pace;
      Animation::SplitAdvance(owner->body, 1);
      const float* o = owner->body->GetPosition();
      float next[3];
      if (BALL_state.owner == owner) {
        Animation::PointAtDistance(o, 10.0f, owner->body->GetHeading(), next);
      } else {
        // The pass runs at 12 a tick to his feet and is his on arrival.
        const float dx = o[0] - ball[0], dz = o[2] - ball[2];
        const float left = std::sqrt(dx * dx + dz * dz);
        const float k = left > 12.0f ? 12.0f / left : 1.0f;
        next[0] = ball[0] + dx * k, next[1] = 0.0f, next[2] = ball[2] + dz * k;
        if (!scheduled && left < 12.0f * 8.0f) {
          // The receiver's turn and touch, as the contact plan tells them.
          c->ScheduleTurn(5, owner->body->GetHeading());
          c->ScheduleTouch(static_cast<int32_t>(left / 12.0f), o, owner->body->GetHeading());
          scheduled = true;
        }
        if (left <= 12.0f) BALL_takePossession(owner, true);
      }
      for (int k = 0; k < 3; ++k) BALL_state.previousPosition[k] = ball[k], ball[k] = next[k];
      SetStillFlight(ball[0], 0.0f, ball[2]);
      BALL_state.previousPosition[0] = BALL_state.position[0], BALL_state.previousPosition[2] = BALL_state.position[2];
      for (int k = 0; k < 3; ++k) BALL_state.position[k] = ball[k];
      c->opponent = BALL_state.owner;
      c->goalSideDistance = 220.0f;  // as the jostle task sets it
      c->approachSpeed = c->sideSpeed = 3.33f;
      c->sprint = false;
      Animation::SplitAdvance(player->body, 1);
      ++AI_clock.matchTick;
      ASSERT_EQ(player->body->GetCurrent(), c) << j << " tick " << t;
      const float* p = player->body->GetPosition();
      finite = finite && std::isfinite(p[0]) && std::isfinite(p[2]) && std::isfinite(player->body->GetHeading()) &&
               std::isfinite(player->body->speed);
      farthest = std::fmax(farthest, std::fmax(std::fabs(p[0]) - hw, std::fabs(p[2]) - hl));
    }
    carried += BALL_state.owner == owner;
    if (c->opponent) {
      ++withOpponent;
      // Goal side: nearer his own goal line than the man he marks.
      float goal[3];
      jostle::OwnGoalCentre(player, goal);
      narrow += std::fabs(goal[2] - player->body->GetPosition()[2]) < std::fabs(goal[2] - owner->body->GetPosition()[2]);
      wide += c->IsRoughlyGoalSide() || c->IsGoalSide();
    }
    player->body->SetController(nullptr, 0.0f, 0.0f);
    BALL_releasePossessionQuiet(owner);
  }
  const double share = withOpponent ? static_cast<double>(narrow) / withOpponent : 0.0;
  const double roughly = withOpponent ? static_cast<double>(wide) / withOpponent : 0.0;
  std::printf("duel drill: %d jostles (%d ending on the ball owner), goal side %.1f%% (the controller's flags "
              "%.1f%%), farthest past a line %.1f\n",
              kJostles, withOpponent, 100.0 * share, 100.0 * roughly, farthest);
  RecordProperty("goal_side_percent", static_cast<int>(100.0 * share + 0.5));
  EXPECT_TRUE(finite);
  EXPECT_EQ(withOpponent, kJostles);
  // Past a line he keeps no more of the outward run than 48 allow: one
  // stride of a sprint beyond that at most.
  EXPECT_LT(farthest, 48.0f + 10.0f);
  // A receiver running away at up to 8 outruns a marker held to his pace
  // (7 at most) from a start behind him in about half the jostles; the
  // share stood at 37% when the controller was first carried by the body.
  EXPECT_GT(share, 0.3);
  std::printf("duel drill: the receiver had the ball at the end of %d jostles\n", carried);
}

TEST_F(JostleTest, CloseContactLeanFallsByStrength) {
  struct Case {
    int duellist, dribbler, ticks;
  } cases[] = {{60, 60, 90}, {60, 40, 82}, {40, 60, 101}};
  for (const Case& c : cases) {
    Attr(player, kAttrStrength, c.duellist);
    Attr(owner, kAttrStrength, c.dribbler);
    float lean = DUEL_START_LEAN;
    int ticks = 0;
    while (lean >= 0.125f && ticks < 1000) {
      lean -= DUEL_leanStep(player, owner);
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks) << c.duellist << " against " << c.dribbler;
  }
}

// The duellist in close contact beside a dribbler who owns the ball.
class DuelTest : public JostleTest {
 protected:
  void Duel(float x, float z, float lean) {
    Stand(owner, 0, 0, 0.0f, 5.0f);
    Pace(owner, 5.0f);
    Stand(player, x, z, 0.0f, 5.0f);
    Pace(player, 5.0f);
    MovingBall(0, 10);
    BALL_takePossession(owner, true);
    BALL_state.intendedReceiver = owner;
    PLAYER_setTask(player, TASK_DUEL, 0, 0, 0);
    DuelScratch* s = DUEL_scratch(player);
    s->opponent = static_cast<int32_t>(owner - AI_players);
    s->lean = lean;
    s->aggressive = 1;
    s->delay = 1000;
    s->followUp = -1;
  }
  // The dribbler runs on up +z at 6.5 (set before the duel's update).
  void DribbleOn() {
    const float far[3] = {0.0f, 0.0f, 50000.0f};
    owner->body->SetTargetPosition(far, 0);
    owner->body->requestedSpeed = 6.5f;
  }
  // Both bodies step a tick and the ball stays 10 ahead of the dribbler.
  void StepBoth() {
    Animation::SplitAdvance(owner->body, 1);
    Animation::SplitAdvance(player->body, 1);
    BALL_state.previousPosition[0] = BALL_state.position[0];
    BALL_state.previousPosition[2] = BALL_state.position[2];
    BALL_state.position[0] = owner->body->GetPosition()[0];
    BALL_state.position[2] = owner->body->GetPosition()[2] + 10.0f;
    ++AI_clock.matchTick;
  }
};

TEST_F(DuelTest, TheAutoTackleTakesTheBallOnceTheLeanIsSpent) {
  // Ahead of him on his right, 0.05 turn off his way to the ball.
  Duel(10, 30, 0.126f);
  DUEL_update(player);
  EXPECT_EQ(BALL_state.owner, player);
  EXPECT_EQ(owner->task, 7);
  EXPECT_EQ(player->taskStep, 1);
  EXPECT_EQ(player->body->GetCurrentSequence()->name, std::string("JOSTLE_AUTO_TACKLE_RIGHT_EVEN"));
  const auto* move = dynamic_cast<const Animation::Bank::SequenceNodeController*>(player->body->GetCurrent());
  ASSERT_NE(move, nullptr);  // the bank's node
  EXPECT_TRUE(move->Mirrored());  // the right side of the dribbler: +1
  EXPECT_EQ(JOSTLE_counts().autoTackles >= 1, true);
  // At the end of the move he receives the ball.
  AI_clock.matchTick = DUEL_scratch(player)->endTick;
  DUEL_update(player);
  EXPECT_EQ(player->task, TASK_RECEIVE);
  EXPECT_EQ(BALL_state.owner, player);
}

TEST_F(DuelTest, NoAutoTackleWhileTheLeanHoldsOrTheDribblerFacesAway) {
  // A lean that stays at 0.125 or more after the tick's shrink.
  Duel(10, 30, 0.4f);
  DUEL_update(player);
  EXPECT_EQ(BALL_state.owner, owner);
  EXPECT_GE(DUEL_scratch(player)->lean, 0.125f);
  // The lean spent, but a quarter turn round the dribbler.
  Duel(30, 0, 0.126f);
  DUEL_update(player);
  EXPECT_EQ(BALL_state.owner, owner);
}

TEST_F(DuelTest, TheDuellistKeepsPaceBesideARunningDribbler) {
  // The dribbler runs up +z at 6.5 with the ball 10 ahead; the duellist
  // starts level with him at his left shoulder, where a lean of a quarter
  // turn holds him while it does not shrink (close contact, which a
  // dribbler on his own movement node gives at once, spends it and works
  // him forward along the dribbler's side).
  // The charge may leave him facing his man, or half round: he turns to
  // run along his course (run a quarter turn or more off his facing, he
  // went at a side step's pace and fell out of reach).
  for (const float facing : {0.0f, 0.25f, 0.4f}) {
    Duel(-32, 0, 0.25f);
    DUEL_scratch(player)->aggressive = 0;
    Pace(player, 6.5f);
    player->body->SetHeading(facing);  // his facing and its request; his course stays up +z
    Travel(player, 0.0f);
    player->body->facingRequest = facing;
    for (int tick = 0; tick < 40; ++tick) {
      DribbleOn();
      DUEL_update(player);
      ASSERT_EQ(player->task, TASK_DUEL) << "facing " << facing << " tick " << tick;
      StepBoth();
    }
    // Still at his point at the dribbler's shoulder, on the move.
    float point[3];
    DUEL_shoulderTarget(player, point);
    EXPECT_LT(MATH_distanceXZ(player->body->GetPosition(), point), 16.0f) << facing;
    EXPECT_LT(std::fabs(point[0] + 32.0f), 16.0f) << "the point lies on the dribbler's left; facing " << facing;
    EXPECT_GT(player->body->speed, 4.0f) << facing;
  }
}

TEST_F(DuelTest, ADuellistWideOfTheShoulderClosesInWithoutBreakingOff) {
  // The charge left him wide of the back of the dribbler's left shoulder:
  // the straight line to his point cuts in more than a twelfth of a turn
  // across the dribbler's course, which the duel does not survive.
  Duel(-52, -22, DUEL_START_LEAN);
  DUEL_scratch(player)->aggressive = 0;
  Pace(player, 6.5f);
  for (int tick = 0; tick < 30; ++tick) {
    DribbleOn();
    DUEL_update(player);
    ASSERT_EQ(player->task, TASK_DUEL) << tick;
    EXPECT_LE(std::fabs(Animation::WrapTurn(player->body->GetTargetHeading() - owner->body->GetTargetHeading())),
              0.0625f + 1e-5f)
        << tick;
    StepBoth();
  }
  // Closer in to his shoulder point than where he started.
  float point[3];
  DUEL_shoulderTarget(player, point);
  EXPECT_LT(MATH_distanceXZ(player->body->GetPosition(), point), 30.0f);
}

TEST_F(DuelTest, FromTheBackOfTheShoulderTheLeanWorksHimForwardToTheAutoTackle) {
  // The charge leaves him 32 behind the dribbler's left shoulder, 0.375 turn
  // round from the dribbler's way to the ball; the dribbler runs straight up
  // +z at 6.5. He keeps the duel while the lean carries him level and then
  // ahead, and takes the ball once it is spent.
  Attr(player, kAttrStrength, 60);
  Attr(owner, kAttrStrength, 60);
  const float back = -32.0f * std::sin(0.375f * 6.2831853f), behind = 32.0f * std::cos(0.375f * 6.2831853f);
  Duel(back, behind, DUEL_START_LEAN);
  Pace(player, 6.5f);
  const int before = JOSTLE_counts().autoTackles;
  int tick = 0;
  bool level = false;
  for (; tick < 200 && JOSTLE_counts().autoTackles == before; ++tick) {
    DribbleOn();
    DUEL_update(player);
    ASSERT_EQ(player->task, TASK_DUEL) << tick;
    if (std::fabs(player->body->GetPosition()[2] - owner->body->GetPosition()[2]) < 8.0f) level = true;
    StepBoth();
  }
  EXPECT_TRUE(level);
  EXPECT_EQ(JOSTLE_counts().autoTackles, before + 1);
  EXPECT_EQ(BALL_state.owner, player);
  // The lean falls 1/360 a tick between equals: about 90 ticks.
  EXPECT_GE(tick, 85);
  EXPECT_LE(tick, 100);
}

TEST_F(DuelTest, AStrongerDribblerPushesTheDuellistOff) {
  Attr(owner, kAttrStrength, 85);
  Attr(player, kAttrStrength, 45);
  Duel(30, 10, DUEL_START_LEAN);
  DUEL_update(player);
  EXPECT_EQ(player->task, 6);
  EXPECT_EQ(player->body->GetCurrentSequence()->name, std::string("JOSTLE_DRIBBLER_PUSH_RIGHT"));
  // One grade apart: no push.
  Attr(owner, kAttrStrength, 65);
  Duel(30, 10, DUEL_START_LEAN);
  DUEL_update(player);
  EXPECT_NE(player->task, 6);
}

TEST_F(DuelTest, SignedAnglesLetALargeNegativeDPass) {
  Attr(player, kAttrTackling, 0);
  EXPECT_TRUE(DUEL_isFacingDribbler(player, -0.4f));
  EXPECT_FALSE(DUEL_isFacingDribbler(player, 0.17f));
  // The clean pair: the ball where the tackle's contact event meets it.
  Duel(30, 10, DUEL_START_LEAN);
  DUEL_scratch(player)->side = -1;
  const Animation::Bank::Sequence* base = Animation::SequenceBank::FindByName("JOSTLE_AGGR_TACKLE_RIGHT");
  ASSERT_NE(base, nullptr);
  const Animation::SequenceEvent* e = base->FindEventType27();
  float contact[3];
  Animation::PointAtDistance(player->body->GetPosition(), e->distance,
                             player->body->GetTargetHeading() + e->angle, contact);
  SetStillFlight(contact[0], 0.0f, contact[2]);
  const Animation::Bank::Sequence *mine = nullptr, *his = nullptr;
  bool clean = false;
  ASSERT_TRUE(DUEL_chooseAggressiveTackle(player, -0.4f, &mine, &his, &clean));
  EXPECT_TRUE(clean);
  EXPECT_EQ(std::string(mine->name), "JOSTLE_AGGR_TACKLE_RIGHT");
  EXPECT_EQ(std::string(his->name), "JOSTLE_AGGR_TACKLE_RIGHT_2");
  // Beyond the tolerance: the foul pair, on the left side too.
  DUEL_scratch(player)->side = 1;
  ASSERT_TRUE(DUEL_chooseAggressiveTackle(player, 0.4f, &mine, &his, &clean));
  EXPECT_FALSE(clean);
  EXPECT_EQ(std::string(mine->name), "JOSTLE_AGGR_TACKLE_FOUL_LEFT");
  EXPECT_EQ(std::string(his->name), "JOSTLE_AGGR_TACKLE_FOUL_LEFT_2");
}

TEST_F(JostleTest, AJostledDribblerKeepsTheRunsPaceFacingHisMarker) {
  // Facing a duellist at his side or behind him, the dribbler travels a
  // quarter to a half turn off his facing; the ball carries him at 6.5, and
  // the shoulder test ends the duel below 4. Only the jostled set runs
  // there: the plain dribble keeps the quick step's 3 aside.
  const auto* jostled =
      static_cast<const Animation::Bank::DirectionBlendSet*>(Animation::SequenceBank::FindByName("DRIBBLE_JOSTLE_MG_05"));
  const auto* plain =
      static_cast<const Animation::Bank::DirectionBlendSet*>(Animation::SequenceBank::FindByName("DRIBBLE_MOVEGROUP_05"));
  ASSERT_NE(jostled, nullptr);
  ASSERT_NE(plain, nullptr);
  for (float turn : {0.25f, 0.375f, 0.5f, 0.625f, 0.75f}) {
    EXPECT_GE(jostled->MaxSpeed(turn), 6.5f) << turn;
    EXPECT_LE(jostled->MinSpeed(turn), 1.0f) << turn << ": he can still step slowly";
  }
  EXPECT_FLOAT_EQ(plain->MaxSpeed(0.25f), 3.0f);
}

TEST_F(DuelTest, ATackleFromTheShoulderMeetsTheBallOfADuelAtItsPace) {
  // The duellist runs 20 to the dribbler's side and 10 behind, the ball
  // rolling on up +z from 20 ahead of the dribbler: at the duel's paces
  // the shipped tackle's contact meets it; a ball standing at the feet or
  // knocked well on is out of its reach, and that tackle is the foul.
  Attr(player, kAttrTackling, 0);
  struct Case {
    float pace;
    bool clean;
  } cases[] = {{6.0f, true}, {7.0f, true}, {8.0f, true}, {0.0f, false}, {13.0f, false}};
  for (const Case& c : cases) {
    Duel(-20, -10, DUEL_START_LEAN);
    DUEL_scratch(player)->side = -1;
    const float pace = c.pace;
    SetFlight([pace](int n, float* out) { out[0] = 0.0f, out[1] = 0.0f, out[2] = 20.0f + pace * n; });
    const Animation::Bank::Sequence *mine = nullptr, *his = nullptr;
    bool clean = false;
    ASSERT_TRUE(DUEL_chooseAggressiveTackle(player, -0.4f, &mine, &his, &clean)) << c.pace;
    EXPECT_EQ(clean, c.clean) << c.pace;
  }
}

TEST_F(JostleTest, SettlingStumblesOnAFastCollision) {
  struct Case {
    const char* what;
    float speed, gap;
    bool collide, stumbles;
  } cases[] = {
      {"fast and close", 7.0f, 40, true, true},
      {"at speed 6", 6.0f, 40, true, false},
      {"48 away", 7.0f, 48, true, false},
      {"no collision byte", 7.0f, 40, false, false},
  };
  for (const Case& c : cases) {
    // Nothing the match played: his run is his own movement's (the body's
    // movement node comes back at the pace of its walk set, so he is set
    // running afterwards).
    owner->body->SetController(nullptr, 0.0f, 0.0f);
    Stand(owner, 0, 0, 0.0f, c.speed);
    Stand(player, 0, c.gap, 0.5f, 0.0f);
    StillBall(0, -200);
    SETTLE_start(owner, c.collide, nullptr);
    ASSERT_EQ(owner->task, TASK_SETTLE) << c.what;
    SETTLE_update(owner);
    EXPECT_EQ(owner->task == TASK_REACTION, c.stumbles) << c.what;
  }
}

TEST_F(JostleTest, SettlingReplaysAKeptTrapAndStartsAStoredRun) {
  const Animation::Bank::Sequence* trap = Animation::SequenceBank::FindByName("FT_0002_0SP_S0");
  ASSERT_NE(trap, nullptr);
  Stand(owner, 0, 0, 0.0f, 0.0f);
  StillBall(0, 10);
  owner->body->SetController(nullptr, 0.0f, 0.0f);
  SETTLE_start(owner, false, trap);
  EXPECT_EQ(SETTLE_scratch(owner)->animation, trap->Index());
  SETTLE_update(owner);  // the same kick serial: he walks back
  EXPECT_EQ(owner->task, TASK_SETTLE);
  ++BALL_state.kickSerial;
  SETTLE_update(owner);
  EXPECT_EQ(owner->task, TASK_POSITIONING);
  EXPECT_EQ(owner->body->GetCurrentSequence()->name, std::string("RECEIVE_SETTLE"));

  // A stored run waits 15 ticks, while a trap animation still plays.
  ASSERT_NE(Animation::PlayClip(owner->body, trap, 0.0f, 4.0f), nullptr);
  SETTLE_start(owner, false, nullptr);
  owner->positioning[POSWORD_RUN_REQUEST] = 1;
  owner->taskTimer = 14;
  SETTLE_update(owner);
  EXPECT_EQ(owner->task, TASK_SETTLE);
  owner->taskTimer = 15;
  SETTLE_update(owner);
  EXPECT_NE(owner->task, TASK_SETTLE);
  EXPECT_EQ(owner->positioning[POSWORD_RUN_REQUEST], 0);
}

}  // namespace
}  // namespace contacttest
