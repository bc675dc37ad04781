// The classification of a challenge: by P's contact animation (flags 0x20
// and 0x40, a high ball at the strike), else by his planned poke (the past
// touch, 80 and 110 degrees, 24 units, the ball's side), and without P or Q;
// the CPU's decision on a risky one.
#include "match/players/challengeclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/field.h"
#include "match/core/offball.h"
#include "match/core/simrand.h"
#include "match/core/matchstate.h"
#include "match/players/contacttask.h"
#include "match/players/difficulty.h"
#include "match/players/jostle.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/stumble.h"
#include "match/players/tests/contact_fixture.h"
#include "match/players/tests/player_fixture.h"
#include "platform/settings.h"

namespace playertest {
namespace {

// A ball-winning pair filed straight ahead at 120 (bin 0, class 1), a
// fouling pair a quarter turn round at 120 (bin 2) with a strike frame, and
// the pokes of the challenge planner. No contact animation of kind 1.
const char kClassBank[] =
    "seq WIN kind=1 group=16 flags=0x29 duration=30 next=WIN\nalternatives WIN_V\n"
    "event 27 8 distance=120\n"
    "seq WIN_V kind=1 group=16 duration=40 speed=3\n"
    "seq FOUL kind=1 group=16 flags=0x49 duration=30 next=FOUL\nalternatives FOUL_V\n"
    "event 27 8 distance=120\nevent 28 8 distance=60 end=20\n"
    "seq FOUL_V kind=1 group=16 duration=36 speed=3.3333333 direction=0.25\n"
    "seq POKE_STAND kind=4 group=16 category=8 duration=24 speed=0.5 blend=6\n"
    "event 27 6 end=14 angle=0.0 distance=20 height=0\n";

constexpr float kTurn = 6.2831855f;

class ChallengeClassTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(contacttest::SetUpContactTables(kClassBank));
    STUMBLE_init();
    p = P(0, 6);
    q = P(1, 8);
  }
  void TearDown() override {
    STUMBLE_exit();
    PlayerTest::TearDown();
  }
  static void At(MatchPlayer* who, const float* from, float heading, float distance) {
    Place(who, from[0] + distance * std::sin(kTurn * heading), from[2] + distance * std::cos(kTurn * heading));
  }
  // P plans his poke at a still ball 22 ahead of him (its contact point S
  // 2 ahead of him); the plan then stands for the rest of the tick.
  void PlanPoke() {
    ++AI_clock.matchTick;
    BALL_clearState();
    Place(p, 0, 0);
    p->body->SetHeading(0.0f);
    Ball(0, 22);
    ASSERT_TRUE(STUMBLE_tryStart(p, nullptr, true));
  }
  MatchPlayer* p = nullptr;
  MatchPlayer* q = nullptr;
};

TEST_F(ChallengeClassTest, ByTheContactAnimationsFlagsAndTheBallAtItsStrike) {
  struct Case {
    float heading;  // Q sees P on this heading, the ball straight ahead of Q
    float ballHeight;
    int expected;
  } cases[] = {
      {0.0f, 0.0f, CHALLENGE_CLEAN},    // flag 0x20
      {0.25f, 0.0f, CHALLENGE_RISKY},   // flag 0x40, the ball low at the strike
      {0.25f, 300.0f, CHALLENGE_NONE},  // ... and high
  };
  for (const Case& c : cases) {
    BALL_clearState();
    Place(q, 0, 0);
    q->body->SetHeading(0.0f);
    const float origin[3] = {0, 0, 0};
    At(p, origin, c.heading, 120.0f);
    p->body->SetHeading(c.heading + 0.5f);
    Ball(0, 10);
    BALL_state.position[1] = c.ballHeight;
    const Animation::Bank::Sequence* seq = nullptr;
    const Animation::Bank::Sequence* alt = nullptr;
    CONTACT_chooseSequence(p, q, &seq, &alt, 0);
    ASSERT_NE(seq, nullptr) << c.heading;
    EXPECT_EQ(CONTACT_classifyChallenge(p, q, 0, true), c.expected) << c.heading << " " << c.ballHeight;
    EXPECT_EQ(CONTACT_getChallengeOutcome(p, q, 0, 1), c.expected);
  }
}

TEST_F(ChallengeClassTest, ByThePlannedPokeFromInFrontOrTheSide) {
  // S = (0, 2) and the ball (0, 22) lie straight ahead of Q at (0, -200);
  // P is moved after planning to where Q sees him.
  struct Case {
    float heading;   // Q's heading to P
    float distance;  // from Q
    float ballSide;  // the ball moved round Q by this much
    int expected;
  } cases[] = {
      {0.0f, 100.0f, 0.0f, CHALLENGE_CLEAN},
      {0.2222f, 100.0f, 0.0f, CHALLENGE_CLEAN},  // within 80 degrees
      {0.2223f, 100.0f, 0.0f, CHALLENGE_RISKY},
      {-0.3055f, 100.0f, 0.0f, CHALLENGE_RISKY},  // within 110 degrees
      {0.3056f, 100.0f, 0.0f, CHALLENGE_NONE},
      {0.0f, 24.0f, 0.0f, CHALLENGE_CLEAN},  // 24 apart
      {0.0f, 23.9f, 0.0f, CHALLENGE_RISKY},
      {0.0f, 100.0f, 0.2f, CHALLENGE_CLEAN},  // the ball within a quarter turn of S
      {0.0f, 100.0f, 0.26f, CHALLENGE_RISKY},
  };
  const float qAt[3] = {0, 0, -200};
  for (const Case& c : cases) {
    PlanPoke();
    Place(q, qAt[0], qAt[2]);
    At(p, qAt, c.heading, c.distance);
    if (c.ballSide != 0.0f) {
      const float r = kTurn * c.ballSide;
      Ball(222.0f * std::sin(r), -200.0f + 222.0f * std::cos(r));
    }
    EXPECT_EQ(CONTACT_classifyChallenge(p, q, 1, true), c.expected)
        << c.heading << " " << c.distance << " " << c.ballSide;
  }
}

TEST_F(ChallengeClassTest, TheCpuTakesTheRiskyChallengeWhenTheManHasAClearWayToGoal) {
  // P's fouling contact animation on Q (as in the first test): the risky
  // answer. The jostle's CPU decision then turns on the lane flag of the
  // CPU's situation analysis, never on Q in the area P's team defends (a
  // draw above 3), and asks at most once per 100 ticks.
  DIFFICULTY_table = DifficultyTable{};  // difficulty value 9 is 0: every draw goes on
  const auto setUp = [&](float z, bool laneClear) {
    AI_clock.matchTick += 1000;
    AI_offBall = OffBallState{};
    BALL_clearState();
    Place(q, 0, z);
    q->body->SetHeading(0.0f);
    const float origin[3] = {0, 0, z};
    At(p, origin, 0.25f, 120.0f);
    p->body->SetHeading(0.75f);
    Ball(0, z + 10.0f);
    CPU_situation.laneClear = laneClear ? 1 : 0;
    SIMRAND_seed(5);
  };
  struct Case {
    float z;
    bool laneClear, expected;
  } cases[] = {
      {0.0f, true, true},
      {0.0f, false, false},
      {-FIELD_pitch.halfLength + 150.0f, true, false},  // Q in P's own penalty area
      {FIELD_pitch.halfLength - 150.0f, true, true},    // ... in the other one
  };
  for (const Case& c : cases) {
    setUp(c.z, c.laneClear);
    ASSERT_EQ(CONTACT_getChallengeOutcome(p, q, 0, 0), CHALLENGE_RISKY) << c.z;
    EXPECT_EQ(CPU_shouldChallenge(p, q, true), c.expected) << c.z << " " << c.laneClear;
  }
  setUp(0.0f, true);
  EXPECT_TRUE(CPU_shouldChallenge(p, q, true));
  AI_clock.matchTick += 99;
  EXPECT_FALSE(CPU_shouldChallenge(p, q, true)) << "within 100 ticks of the last foul-risk check";
  AI_clock.matchTick += 1;
  EXPECT_TRUE(CPU_shouldChallenge(p, q, true));
}

TEST_F(ChallengeClassTest, APastTouchOnASlowReceiverAndTheMissingPlayers) {
  EXPECT_EQ(CONTACT_classifyChallenge(nullptr, q, 0, true), CHALLENGE_NONE);
  PlanPoke();
  EXPECT_EQ(CONTACT_classifyChallenge(p, nullptr, 1, true), CHALLENGE_CLEAN) << "a poke is planned";

  // Q owns the ball in the reception, seen by P from the side beyond 110
  // degrees: clean only once the reserved touch is past and Q is slow.
  struct Case {
    int touchOffset;  // the reserved touch relative to now
    float speed;
    int expected;
  } cases[] = {{-1, 2.0f, CHALLENGE_CLEAN}, {0, 2.0f, CHALLENGE_NONE}, {-1, 3.0f, CHALLENGE_NONE}};
  for (const Case& c : cases) {
    PlanPoke();
    const float qAt[3] = {0, 0, -200};
    Place(q, qAt[0], qAt[2]);
    At(p, qAt, 0.4f, 100.0f);
    BALL_takePossession(q, true);
    q->task = TASK_RECEIVE;
    q->body->speed = c.speed;
    CONTACT_receiverSchedule.touchTick = AI_clock.matchTick + c.touchOffset;
    EXPECT_EQ(CONTACT_classifyChallenge(p, q, 1, true), c.expected) << c.touchOffset << " " << c.speed;
    q->task = TASK_POSITIONING;
  }

  // Turned away from the ball the pokes plan nothing.
  ++AI_clock.matchTick;
  BALL_clearState();
  p->body->SetHeading(0.5f);
  EXPECT_EQ(CONTACT_classifyChallenge(p, nullptr, 1, true), CHALLENGE_NONE);
  EXPECT_EQ(CONTACT_classifyChallenge(p, q, 1, true), CHALLENGE_NONE);
}

}  // namespace
}  // namespace playertest
