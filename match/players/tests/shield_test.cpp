// Shielding: how a shield begins, the holder's guard and its end on a new
// kick, the challenger's tackles by strength grade, the pass out of a
// shield into the paired duel, and shields whose animations the bank lacks.
#include "match/players/firstrequest.h"
#include "match/players/shield.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/angle.h"
#include "match/core/ballstate.h"
#include "match/core/geometry.h"
#include "match/players/firstshot.h"
#include "match/players/jostle.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/skill.h"
#include "match/players/ballcontact.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

const char kShieldBank[] =
    "seq RECEIVE_RUN kind=2 group=20 duration=16\n"
    "event 27 8 distance=24\n"
    "seq SHIELD_MG kind=7 group=2 duration=30\n"
    "seq SHIELD_MOVE_DRAG node=1 category=26 kind=26 group=0 duration=20 turn=0.25\n"
    "event 27 4 distance=32\n"
    "event 28 6 distance=40 end=12 bone=1\n"
    "link SHIELD_MOVE_LINKED tick=5 blend=3 turn=0.125\n"
    // Played only as the drag's link, when the stick went to the side four
    // times (want code 2 each time).
    "seq SHIELD_MOVE_LINKED node=1 kind=26 group=9 duration=20\n"
    "event 27 4 distance=32\n"
    "event 28 6 distance=40 end=12 bone=1\n"
    "event 47 8 distance=64 height=64 end=64 bone=64\n";

const char kShieldAnimations[] =
    "seq SHIELD_PASS_FWD kind=28 group=1 duration=22\n"
    "event 27 8 distance=30\n"
    "alternatives SHIELD_REACT\n"
    "seq SHIELD_PASS_BACK kind=28 group=2 duration=26\n"
    "event 27 10 distance=24\n"
    "alternatives SHIELD_REACT\n"
    "seq SHIELD_REACT kind=28 group=3 duration=30\n"
    "seq SHIELD_TACKLE_FAIL kind=28 group=4 duration=30\n"
    "event 27 12 distance=40\n"
    "seq SHIELD_TACKLE_FAIL_2 kind=28 group=5 duration=24\n"
    "event 27 12 distance=20\n"
    "seq SHIELD_TACKLE_5 kind=28 group=6 duration=36\n"
    "event 27 14 distance=40\n"
    "event 52 14 distance=240\n"
    "seq SHIELD_TACKLE_5_2 kind=28 group=7 duration=40\n";

class ShieldTest : public PlayerTest {
 protected:
  void Load(bool withAnimations) {
    std::string error;
    std::string bank = std::string(kBank) + kShieldBank;
    if (withAnimations) bank += kShieldAnimations;
    ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
    StartMatch();
    SHIELD_reset();
    AI_clock.matchTick = 1000;
    AI_state.gameState = GAMESTATE_INPLAY;
    holder = P(0, 7);
    rival = P(1, 7);
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(t, i), -1500.0f + 100.0f * i, t == 0 ? -2000.0f : 2000.0f);
    // Team 0 attacks +z: the holder faces up the pitch with the ball at his
    // feet, the rival right behind him.
    Place(holder, 0, 0);
    holder->body->SetHeading(0.0f);
    Place(rival, 0, -40);
    rival->body->SetHeading(0.0f);
    Ball(0, 24);
    BALL_state.velocity[0] = BALL_state.velocity[2] = 0.0f;
    BALL_state.horizontalSpeed = 0.0f;
  }
  void SetUp() override {
    PlayerTest::SetUp();
    Load(true);
  }
  void TearDown() override {
    holder->controller = nullptr;
    PlayerTest::TearDown();
  }
  // A human holder with the stick centred: never decided.
  void HumanCentred() {
    HumanController* c = CONTROLLER_get(0);
    c->stickMagnitude = 0.0f;
    holder->controller = c;
  }
  void Strength(MatchPlayer* p, int value) { PLAYER_getSetupEntry(p)->attributes[18] = static_cast<uint8_t>(value); }
  void Tick(std::initializer_list<MatchPlayer*> players) {
    for (MatchPlayer* p : players)
      if (p->taskUpdate) p->taskUpdate(p);
    for (MatchPlayer* p : players) Animation::SplitAdvance(p->body, 1);
    ++AI_clock.matchTick;
  }
  // The holder shields with the rival pushing behind him (holder step 5,
  // challenger step 2).
  void Pushing() {
    HumanCentred();
    rival->task = 31;  // jostling him from behind
    SHIELD_start(holder, SHIELD_ROLE_HOLDER);
    ASSERT_EQ(holder->task, TASK_SHIELD);
    Tick({holder});  // step 3 sees the rival and accepts
    Tick({holder});  // step 4 brings him in as challenger
    ASSERT_EQ(holder->taskStep, 5);
    ASSERT_EQ(rival->task, TASK_SHIELD);
    ASSERT_EQ(SHIELD_scratch(rival)->role, SHIELD_ROLE_CHALLENGER);
    for (int i = 0; i < 30 && rival->taskStep != 2; ++i) Tick({holder, rival});
    ASSERT_EQ(rival->taskStep, 2);
  }
  MatchPlayer* holder = nullptr;
  MatchPlayer* rival = nullptr;
};

TEST_F(ShieldTest, AReceiverWithAJostlerAtHisBackBecomesTheHolder) {
  const ReceiveRequest request{Animation::SequenceBank::FindByName("RECEIVE_RUN"), 0.0f, 0.0f, 1.0f};
  RECEIVE_start(nullptr, holder, &request, nullptr);
  BALL_takePossession(holder, true);
  HumanCentred();
  // Before his first touch, without a jostler, with the stick pushed or
  // the jostler in front of him: no shield.
  EXPECT_FALSE(SHIELD_tryBegin(holder));
  RECEIVE_scratch(holder)->touchCount = 1;
  EXPECT_FALSE(SHIELD_tryBegin(holder));
  rival->task = 31;
  holder->controller->stickMagnitude = 1.0f;
  EXPECT_FALSE(SHIELD_tryBegin(holder));
  holder->controller->stickMagnitude = 0.0f;
  Place(rival, 0, 45);
  EXPECT_FALSE(SHIELD_tryBegin(holder));
  Place(rival, 0, -40);
  ASSERT_TRUE(SHIELD_tryBegin(holder));
  EXPECT_EQ(holder->task, TASK_SHIELD);
  EXPECT_EQ(SHIELD_scratch(holder)->role, SHIELD_ROLE_HOLDER);
  EXPECT_EQ(BALL_state.owner, holder);
  EXPECT_EQ(SHIELD_stats().holders, 1);
}

// A dribbler's ball rolls on between his touches and the jostler at his
// back keeps his pace: the start reads both speeds against his run, where
// the plain behind test (absolute speeds) never passes a moving holder.
// The ball is gathered at rest where it lies as the shield begins.
TEST_F(ShieldTest, ADribblerWithAJostlerKeepingHisPaceBecomesTheHolder) {
  const ReceiveRequest request{Animation::SequenceBank::FindByName("RECEIVE_RUN"), 0.0f, 0.0f, 1.0f};
  RECEIVE_start(nullptr, holder, &request, nullptr);
  BALL_takePossession(holder, true);
  RECEIVE_scratch(holder)->touchCount = 1;
  HumanCentred();
  rival->task = 31;
  const struct {
    const char* what;
    float holderSpeed, rivalSpeed, ballSpeed;
    bool behind, begins;
  } cases[] = {
      {"the ball rolls away from him", 3.0f, 3.2f, 4.5f, false, false},
      {"the jostler closes in fast", 3.0f, 7.5f, 3.5f, false, false},
      {"he runs too fast to shield", 4.5f, 4.5f, 4.8f, true, false},
      {"all at his pace", 3.0f, 3.2f, 3.5f, true, true},  // last: he becomes the holder
  };
  for (const auto& c : cases) {
    for (MatchPlayer* p : {holder, rival}) {
      p->body->travelHeading = 0.0f;
      p->body->SetHeading(0.0f);
    }
    holder->body->speed = c.holderSpeed;
    rival->body->speed = c.rivalSpeed;
    BALL_state.velocity[0] = BALL_state.velocity[1] = 0.0f;
    BALL_state.velocity[2] = c.ballSpeed;
    BALL_state.horizontalSpeed = c.ballSpeed;
    EXPECT_FALSE(JOSTLE_isBehindOwner(rival, holder)) << c.what;
    EXPECT_EQ(JOSTLE_isBehindDribbler(rival, holder), c.behind) << c.what;
    EXPECT_EQ(SHIELD_tryBegin(holder), c.begins) << c.what;
  }
  ASSERT_EQ(holder->task, TASK_SHIELD);
  EXPECT_EQ(BALL_state.owner, holder);
  EXPECT_FLOAT_EQ(BALL_getSpeed(), 0.0f);
  EXPECT_FLOAT_EQ(BALL_state.position[2], 24.0f);
  // At rest the two tests agree.
  holder->body->speed = rival->body->speed = 0.0f;
  EXPECT_TRUE(JOSTLE_isBehindOwner(rival, holder));
  EXPECT_TRUE(JOSTLE_isBehindDribbler(rival, holder));
}

// The stick centred: he is never decided, keeps guarding the ball and goes
// nowhere else while nobody challenges him.
TEST_F(ShieldTest, AHumanHolderWithTheStickCentredOnlyGuards) {
  HumanCentred();
  Place(holder, 60, 0);
  SHIELD_start(holder, SHIELD_ROLE_HOLDER);
  for (int i = 0; i < 40; ++i) Tick({holder});
  EXPECT_EQ(holder->task, TASK_SHIELD);
  EXPECT_EQ(holder->taskStep, 3);
  EXPECT_EQ(SHIELD_scratch(holder)->decided, 0);
  float guard[3];
  SHIELD_getGuardPoint(holder, nullptr, guard);
  EXPECT_LT(MATH_distanceXZ(holder->body->GetPosition(), guard), 20.0f);
  EXPECT_EQ(SHIELD_stats().exitsReception, 0);
}

TEST_F(ShieldTest, ANewKickEndsTheShieldUnlessHeIsStarting) {
  HumanCentred();
  SHIELD_start(holder, SHIELD_ROLE_HOLDER);
  ASSERT_EQ(holder->taskStep, 3);
  // Step 0 records the serial of the moment instead.
  holder->taskStep = 0;
  ++BALL_state.kickSerial;
  Tick({holder});
  EXPECT_EQ(holder->task, TASK_SHIELD);
  EXPECT_EQ(SHIELD_scratch(holder)->kickSerial, BALL_state.kickSerial);
  ++BALL_state.kickSerial;
  Tick({holder});
  EXPECT_EQ(holder->task, TASK_POSITIONING);
  EXPECT_EQ(SHIELD_stats().exitsKick, 1);
}

// A shot asked of the holder leaves the shield before the kick is asked
// for: the shielding moves would otherwise replace the kick's animation
// every tick, the ball would never be struck and the CPU would ask again
// for the rest of the match.
TEST_F(ShieldTest, AShotFromTheShieldLeavesItForTheKick) {
  HumanCentred();
  BALL_takePossession(holder, true);
  SHIELD_start(holder, SHIELD_ROLE_HOLDER);
  for (int i = 0; i < 4; ++i) Tick({holder});
  ASSERT_EQ(holder->task, TASK_SHIELD);
  SHIELD_startKickFromShield(holder, 0.0f, 0.8f, 0, 0);
  EXPECT_NE(holder->task, TASK_SHIELD);
  EXPECT_EQ(SHIELD_stats().exitsKick, 1);
  EXPECT_EQ((FIRSTREQUEST_stats().storedKicks + FIRSTREQUEST_stats().storedShots), 1);
}

// Equal strength grades: three failed tackles, the fourth wins; every grade
// the challenger is better takes one fail off, every grade worse adds one.
TEST_F(ShieldTest, TacklesFailByTheStrengthGradesThenWinTheBall) {
  const struct {
    int holderStrength, rivalStrength, fails;
  } cases[] = {{60, 60, 3}, {60, 80, 2}, {40, 80, 1}, {80, 60, 4}, {20, 80, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.holderStrength) + " against " + std::to_string(c.rivalStrength));
    Load(true);
    Strength(holder, c.holderStrength);
    Strength(rival, c.rivalStrength);
    Pushing();
    int fails = 0;
    while (rival->task == TASK_SHIELD && fails < 10) {
      SHIELD_tryTackle(rival, holder);
      if (rival->taskStep != 5) break;
      ++fails;
      EXPECT_EQ(holder->taskStep, 6);
      holder->taskStep = 5;
      rival->taskStep = 2;
    }
    EXPECT_EQ(fails, c.fails);
    ASSERT_EQ(rival->taskStep, 4);
    EXPECT_EQ(holder->task, 6);  // he plays the loser's side
    const int32_t serial = BALL_state.kickSerial;
    for (int i = 0; i < 16 && rival->task == TASK_SHIELD; ++i) Tick({rival});
    EXPECT_EQ(rival->task, TASK_POSITIONING);
    EXPECT_GT(BALL_state.kickSerial, serial);  // struck by the tackle
    EXPECT_EQ(BALL_state.owner, nullptr);
    holder->controller = nullptr;
  }
}

// The pass by the target's side of the ball: forward within an eighth of a
// turn (the rule, wider than 22.5 degrees), back beyond 157 degrees, moved to
// 450 away with power 60 and no hold, else to the side.
TEST_F(ShieldTest, ThePassOutOfAShieldByTheTargetsSide) {
  const struct {
    float degrees;
    const char* pass;
    bool hold;
  } cases[] = {{0, "SHIELD_PASS_FWD", true},   {30, "SHIELD_PASS_FWD", true},   {-44, "SHIELD_PASS_FWD", true},
               {46, "SHIELD_PASS_LEFT", true}, {-90, "SHIELD_PASS_RIGHT", true}, {156, "SHIELD_PASS_LEFT", true},
               {158, "SHIELD_PASS_BACK", false}, {-180, "SHIELD_PASS_BACK", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    float target[3];
    Animation::PointAtDistance(holder->body->GetPosition(), 900.0f, c.degrees / 360.0f, target);
    int32_t power = 25;
    bool hold = !c.hold;
    EXPECT_STREQ(SHIELD_choosePass(holder, target, &power, &hold), c.pass);
    EXPECT_EQ(hold, c.hold);
    EXPECT_EQ(power, c.hold ? 25 : 60);
    if (!c.hold) EXPECT_NEAR(MATH_distanceXZ(holder->body->GetPosition(), target), 450.0f, 0.01f);
  }
}

TEST_F(ShieldTest, APassFromThePushBecomesThePairedDuel) {
  Pushing();
  MatchPlayer* mate = P(0, 9);
  Place(mate, 0, 600);
  const float target[3] = {0.0f, 0.0f, 600.0f};
  SHIELD_passFromShield(holder, target, 30, mate);
  ASSERT_EQ(holder->task, TASK_SHIELD_DUEL);
  EXPECT_EQ(holder->taskStep, 4);
  ASSERT_EQ(rival->task, TASK_SHIELD_DUEL);
  EXPECT_EQ(rival->taskStep, 5);
  EXPECT_EQ(SHIELD_scratch(rival)->role, 1);
  EXPECT_EQ(SHIELD_stats().passesOut, 1);
  const int32_t serial = BALL_state.kickSerial;
  for (int i = 0; i < 9; ++i) Tick({holder, rival});
  EXPECT_GT(BALL_state.kickSerial, serial);  // struck at the contact frame
  EXPECT_EQ(BALL_state.intendedReceiver, mate);
  // A forward pass ends in a hold: both pause in the duel.
  EXPECT_EQ(holder->task, TASK_SHIELD_DUEL);
  EXPECT_EQ(holder->taskStep, 6);
  EXPECT_EQ(holder->touchSerial, BALL_state.kickSerial);
  // Back to shoulder-to-shoulder running once the pass has played; a pass
  // asked for there waits a tick, then plays with the partner's reaction.
  for (int i = 0; i < 20 && holder->taskStep != 2; ++i) Tick({holder, rival});
  ASSERT_EQ(holder->taskStep, 2);
  ASSERT_EQ(rival->task, TASK_SHIELD_DUEL);
  const float back[3] = {0.0f, 0.0f, -600.0f};
  SHIELD_requestPass(holder, back, 30, nullptr);
  EXPECT_EQ(holder->taskStep, 3);
  EXPECT_NEAR(MATH_distanceXZ(holder->body->GetPosition(), SHIELD_scratch(holder)->passTarget), 450.0f,
              0.01f);
  Tick({holder, rival});
  EXPECT_EQ(holder->taskStep, 4);
  EXPECT_EQ(rival->taskStep, 5);
  EXPECT_EQ(holder->body->GetCurrentSequence(), Animation::SequenceBank::FindByName("SHIELD_PASS_BACK"));
}

TEST_F(ShieldTest, TurningOutOfThePushLeavesTheChallengerBesideTheDribbler) {
  Pushing();
  // The stick points the way the holder faces: he breaks out with the ball
  // and the challenger runs beside him.
  HumanController* c = holder->controller;
  c->stickMagnitude = 1.0f;
  c->stickHeading = holder->body->GetHeading();
  const int duels = JOSTLE_counts().duels;
  Tick({holder});
  EXPECT_EQ(SHIELD_stats().exitsJostle, 1);
  EXPECT_EQ(holder->task, TASK_RECEIVE);
  EXPECT_EQ(BALL_state.owner, holder);
  EXPECT_EQ(JOSTLE_counts().duels, duels + 1);
  EXPECT_NE(rival->task, TASK_SHIELD);
}

// The duel's reacting side keeps a sixth of a turn off the way to the ball.
TEST(ShieldHeading, TheNearerOfTheTwoSixthTurnsAwayFromTheBall) {
  const float sixth = 1.0f / 6.0f;
  const struct {
    float reference, avoid, expected;
  } cases[] = {{0.3f, 0.0f, 0.3f}, {0.1f, 0.0f, sixth}, {-0.1f, 0.0f, -sixth}, {0.0f, 0.0f, sixth},
               {0.45f, -0.45f, Animation::WrapTurn(-0.45f - sixth)}};
  for (const auto& c : cases)
    EXPECT_NEAR(SHIELD_pickNearerHeading(c.reference, c.avoid), c.expected, 1e-5f) << c.reference << " " << c.avoid;
}

// Without the pass or tackle animations nothing is read through a null
// sequence: the pass ends the shield, the tackle ends the challenge, and a
// shield move without its contact event is not played.
TEST_F(ShieldTest, AnimationsTheBankLacksEndTheShield) {
  Load(false);
  Pushing();
  SHIELD_tryTackle(rival, holder);  // fails 3 times first with equal grades
  rival->taskStep = 2;
  holder->taskStep = 5;
  SHIELD_scratch(rival)->tackleTries = 3;
  SHIELD_tryTackle(rival, holder);
  EXPECT_EQ(rival->task, TASK_POSITIONING);
  const float target[3] = {0.0f, 0.0f, 600.0f};
  SHIELD_passFromShield(holder, target, 30, nullptr);
  EXPECT_EQ(holder->task, TASK_POSITIONING);
  EXPECT_FALSE(SHIELD_playMove(holder, Animation::SequenceBank::FindByName("SHIELD_MG"), nullptr));
}

// A shield move's link is tried once, on its tick counted from the move's
// start: a holder whose stick gave the linked move's pattern plays it then,
// turned by the link's turn; without the pattern the move plays on.
TEST_F(ShieldTest, ALinkedMoveFollowsOnItsTickWhenTheStickGaveItsPattern) {
  for (const bool pattern : {false, true}) {
    SCOPED_TRACE(pattern ? "pattern given" : "no pattern");
    Load(true);
    HumanCentred();
    SHIELD_start(holder, SHIELD_ROLE_HOLDER);
    Tick({holder});
    const Animation::Bank::Sequence* drag = Animation::SequenceBank::FindByName("SHIELD_MOVE_DRAG");
    const Animation::Bank::Sequence* linked = Animation::SequenceBank::FindByName("SHIELD_MOVE_LINKED");
    ASSERT_NE(linked, nullptr);
    const int32_t start = AI_clock.matchTick;
    ASSERT_TRUE(SHIELD_playMove(holder, drag, nullptr));
    ShieldScratch* s = SHIELD_scratch(holder);
    EXPECT_EQ(s->linkedMoveTick, start + 5);
    if (pattern)
      for (int i = 0; i < 4; ++i) s->gestures[s->gestureCount++] = {2, start - 4 + i};
    while (AI_clock.matchTick < start + 5) Tick({holder});
    EXPECT_EQ(SHIELD_stats().linkTries, 0);
    const float heading = holder->body->GetHeading();
    Tick({holder});
    EXPECT_EQ(SHIELD_stats().linkTries, 1);
    EXPECT_EQ(SHIELD_stats().linkedMoves, pattern ? 1 : 0);
    EXPECT_EQ(holder->body->GetCurrentSequence(), pattern ? linked : drag);
    if (pattern) {
      EXPECT_NEAR(s->contactHeading, Animation::WrapTurn(heading + 0.125f), 1e-5f);
      EXPECT_EQ(s->linkedMoveTick, start + 5);  // the linked move has no links of its own
    }
    EXPECT_EQ(holder->taskStep, 1);
  }
}

// A holder's stick writes its gesture into his own ring; a receiver's
// stick request writes it into the reception's.
TEST_F(ShieldTest, TheStickWritesTheGesturesOfReceiversAndHolders) {
  HumanController* c = CONTROLLER_get(0);
  const ReceiveRequest request{Animation::SequenceBank::FindByName("RECEIVE_RUN"), 0.0f, 0.0f, 1.0f};
  RECEIVE_start(nullptr, holder, &request, nullptr);
  holder->controller = c;
  ReceptionScratch* r = RECEIVE_scratch(holder);
  r->touchCount = 1;
  GESTURE_recordTick(holder);
  c->stickMagnitude = 1.0f;
  c->stickHeading = 0.5f;  // straight back
  TRICK_stickRequest(holder);
  EXPECT_EQ(r->gestures[0].code, 4);
  c->stickMagnitude = 0.0f;
  SHIELD_start(holder, SHIELD_ROLE_HOLDER);
  ASSERT_EQ(holder->task, TASK_SHIELD);
  ShieldScratch* s = SHIELD_scratch(holder);
  Tick({holder});
  ASSERT_GE(s->gestureCount, 1);
  c->stickMagnitude = 1.0f;
  c->stickHeading = 0.25f;
  TRICK_stickRequest(holder);
  EXPECT_EQ(s->gestures[(s->gestureStart + s->gestureCount - 1) % RECEIVE_GESTURES].code, 2);
}

}  // namespace
}  // namespace playertest
