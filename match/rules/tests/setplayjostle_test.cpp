// Jostling in the box: the balance arithmetic and its strength difference,
// the human and CPU pushes, breakouts, the grapple choice, and a stander pair
// from the walk to the jostle point through the delivery to the strike.

#include "match/rules/setplayjostle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/servicelog.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/challenge.h"
#include "match/players/controller.h"
#include "match/players/pendingtouch.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytask.h"
#include "match/rules/setplaytuning.h"
#include "match/rules/tests/boxpair_fixture.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;


// Each step adds the attacker's push and takes off the defender's, a push being its strength plus
// its bonus, and h goes to the attacker and comes off the defender. So 5.0 + 1.1 - 0.9 gives 5.2,
// and a defender's bonus of 0.5 gives 5.0 + 1.0 - 1.5 = 4.5.
TEST(SetPlayJostleBalance, StepArithmetic) {
  const BoxJostlePush full{1.0f, 1.0f, false};
  const BoxJostlePush none{0.0f, 0.0f, false};
  // The last two rows overshoot on purpose: 9.9 + 3.0 would be 12.9 and 0.1 - 3.0 would be -2.9,
  // so they prove the clamp to the range 0 to 10 and not just the sum.
  struct Case {
    const char* what;
    float balance;
    BoxJostlePush a;
    float bonusA;
    BoxJostlePush d;
    float bonusD, h, expected;
  } cases[] = {
      // Strength 80 against 60 (t 0.2, h 0.1): 1.1 against 0.9.
      {"stronger attacker gains 0.2 a tick", 5.0f, full, 0.0f, full, 0.0f, 0.1f, 5.2f},
      {"even pushes hold", 5.0f, full, 0.0f, full, 0.0f, 0.0f, 5.0f},
      {"a bonus adds to the pusher", 5.0f, full, 1.0f, full, 0.0f, 0.0f, 6.0f},
      {"the defender's bonus takes away", 5.0f, full, 0.0f, full, 0.5f, 0.0f, 4.5f},
      {"effect scales the whole push", 5.0f, {0.5f, 1.0f, false}, 0.0f, none, 0.0f, 0.0f, 5.5f},
      {"held at 10", 9.9f, full, 2.0f, none, 0.0f, 0.0f, 10.0f},
      {"held at 0", 0.1f, none, 0.0f, full, 2.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SETPLAY_balanceStep(c.balance, c.a, c.bonusA, c.d, c.bonusD, c.h), c.expected, 1e-5f) << c.what;
}

// The size of h picks the sector and both edges are inclusive: up to 0.125 is the back, up to
// 0.375 a side, beyond that the front. The sign of h and the opposite flag matter for the sides
// alone, where flipping either one swaps left and right.
TEST(SetPlayJostleAnimation, NameBySideOfTheBall) {
  struct Case {
    float h;
    bool opposite;
    const char* name;
  } cases[] = {{0.0f, false, "B_JOSTLE_BACK"},   {0.125f, true, "B_JOSTLE_BACK"},  {-0.125f, false, "B_JOSTLE_BACK"},
               {0.2f, true, "B_JOSTLE_LEFT"},    {0.2f, false, "B_JOSTLE_RIGHT"},  {-0.2f, true, "B_JOSTLE_RIGHT"},
               {-0.2f, false, "B_JOSTLE_LEFT"},  {0.375f, true, "B_JOSTLE_LEFT"},  {0.4f, false, "B_JOSTLE_FRONT"},
               {-0.45f, true, "B_JOSTLE_FRONT"}};
  for (const Case& c : cases)
    EXPECT_STREQ(SETPLAY_jostleAnimationName(c.h, c.opposite), c.name) << c.h << " " << c.opposite;
}

TEST(SetPlayJostleTiming, RatioAndDeliveryWindow) {
  // A contact at the state's own start gives no time to share out.
  EXPECT_FLOAT_EQ(SETPLAY_jostleTimeRatio(100, 100, 90), 0.0f);
  // Contact at 200, state start at 100 and now at 150: 50 of the 100 ticks are left, so the ratio
  // is 0.5.
  EXPECT_FLOAT_EQ(SETPLAY_jostleTimeRatio(200, 100, 150), 0.5f);
  // The arrival is now plus travel, held against the planned tick with 25 ticks of slack: 100 +
  // 125 = 225 still passes, 226 is too late and 174 too early. In the rows at speed 50 the at45
  // time stands in for travel: 70 alone would come 30 early, but 90 gives 190 and passes, while 95
  // looks fine until 60 gives 160, 40 early.
  struct Case {
    int32_t planned, now, travel;
    float speed;
    int32_t at45;
    bool misses;
  } cases[] = {{200, 100, 100, 30.0f, 0, false}, {200, 100, 125, 30.0f, 0, false}, {200, 100, 126, 30.0f, 0, true},
               {200, 100, 74, 30.0f, 0, true},   {200, 100, 70, 50.0f, 90, false},  {200, 100, 95, 50.0f, 60, true}};
  for (const Case& c : cases)
    EXPECT_EQ(SETPLAY_jostleMissesTiming(c.planned, c.now, c.travel, c.speed, c.at45), c.misses)
        << c.travel << " at " << c.speed;
}

// A stander pair in the box, the jostle started.
class SetPlayJostleTest : public boxpairtest::BoxPairTest {
 protected:
  // Runs before each test and again for each case of the delivery test, so it has to lead back to
  // the same starting point whatever the last case did. The jostle is reset before either man
  // starts his, since a later reset would act on jostles already running.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Start("tools/data_anim/setplayjostle.txt", 61, 500.0f, 400.0f));
    SETPLAY_resetJostle();
    // Both men get the same values, an aggression of 0.5 and no challenge, so a difference between
    // them in a test comes from what that test sets itself.
    for (MatchPlayer* p : {a, d}) {
      p->taskStep = 3;
      BoxScratch* s = SETPLAY_boxScratch(p);
      s->aggression = 0.5f;
      s->challenge = 0;
      SETPLAY_startJostle(p);
    }
  }
  // Writes straight into the match setup, so it works after the jostle has started: the strength
  // difference reads the attribute when it is asked for. Both men of the pair are the squad entry
  // 7 of their team, which is why one index serves for either side. The value must fit a byte.
  static void Strength(int team, int value) {
    MatchSetup::Instance()->teams[team].players[7].attributes[18] = static_cast<uint8_t>(value);
  }
};

// The difference is signed, attacker less defender, in hundredths: (80 - 60) / 100 = 0.2.
TEST_F(SetPlayJostleTest, StrengthDifferenceCountsUnlessBothSidesAreHuman) {
  Strength(0, 80);
  Strength(1, 60);
  EXPECT_NEAR(SETPLAY_jostleStrengthDiff(a, d), 0.2f, 1e-5f);
  AI_teams[0].humanControllers = 1;
  EXPECT_NEAR(SETPLAY_jostleStrengthDiff(a, d), 0.2f, 1e-5f) << "one human side: still counts";
  AI_teams[1].humanControllers = 1;
  EXPECT_FLOAT_EQ(SETPLAY_jostleStrengthDiff(a, d), 0.0f);
  // Set while both sides are still human, so the -0.3 shows that the key wins over the forced zero
  // as well as over the attributes.
  SettingsStore::Instance()->SetFloat("JOSTLESTRENGTHDIFF", -0.3f);
  EXPECT_FLOAT_EQ(SETPLAY_jostleStrengthDiff(a, d), -0.3f) << "the key overrides";
}

// Covers the CPU's push on its own, without running the pair: the scratch values are set by hand
// and the input and the timer are asked directly.
TEST_F(SetPlayJostleTest, CpuPushStrengthAndDueTimes) {
  BoxJostleScratch* j = SETPLAY_jostleScratch(a);
  j->balance = 5.0f;
  j->cooldown = 10;
  const BoxJostlePush push = SETPLAY_cpuJostleInput(a);
  EXPECT_NEAR(push.strength, 0.45f, 1e-5f);
  EXPECT_NEAR(push.effect, 0.95f, 1e-5f);
  // Away from the contact a push falls due 41 to 45 ticks after the last.
  int seen[2] = {1000, 0};
  // The due time is partly random, so it takes many trials to meet both ends of the range. The
  // limit of 100 makes a push that never falls due a failure and not an endless loop.
  for (int trial = 0; trial < 400; ++trial) {
    for (j->sincePush = 0; !SETPLAY_cpuPushDue(a); ++j->sincePush) ASSERT_LT(j->sincePush, 100);
    seen[0] = std::min(seen[0], j->sincePush);
    seen[1] = std::max(seen[1], j->sincePush);
  }
  EXPECT_EQ(seen[0], 41);
  EXPECT_EQ(seen[1], 45);
  // In the last five ticks before the contact, always.
  j->sincePush = 0;
  // sincePush stays at 0 here, so nothing but the nearness of the contact can make the push due.
  // Five ticks left is the first that counts, and six, tested below, is already outside.
  for (int left = 5; left >= 0; --left) {
    j->contactTick = AI_clock.matchTick + left;
    EXPECT_TRUE(SETPLAY_cpuPushDue(a)) << left;
  }
  j->contactTick = AI_clock.matchTick + 6;
  // The answer is no, yet the random state has moved. The number of draws is part of the
  // behaviour: skipping the draw when no push is possible would shift every later random result of
  // the match.
  const SimRandState before = SIMRAND_getState();
  EXPECT_FALSE(SETPLAY_cpuPushDue(a));
  EXPECT_FALSE(SIMRAND_getState() == before) << "the timer draws away from the contact";
}

// He holds back while the share of time left is below his aggression. A contact at the state's
// start has no span to divide by and counts as a ratio of 0, which is below 0.5, so he holds back
// there too.
TEST_F(SetPlayJostleTest, CpuHoldsBackByTimeLeftAndNeverDividesByZero) {
  BoxScratch* s = SETPLAY_boxScratch(a);
  BoxJostleScratch* j = SETPLAY_jostleScratch(a);
  s->aggression = 0.5f;
  s->stateTimer = 0;
  j->contactTick = AI_clock.matchTick;  // the contact tick is the state's start
  EXPECT_TRUE(SETPLAY_cpuHoldsBack(a));
  s->stateTimer = 100;
  j->contactTick = AI_clock.matchTick + 100;  // nothing spent yet: ratio 1
  EXPECT_FALSE(SETPLAY_cpuHoldsBack(a));
  j->contactTick = AI_clock.matchTick + 20;  // ratio 20 / 120 below 0.5
  EXPECT_TRUE(SETPLAY_cpuHoldsBack(a));
  // Nothing else changes from the check above, so the flag alone turns the answer round.
  s->challenge = 1;
  EXPECT_FALSE(SETPLAY_cpuHoldsBack(a)) << "a challenger never holds back";
}

// The bonuses fit 1 - 2 * |off|, cut to nothing between 0.125 and 0.375, edges included: 0.1 off
// gives 0.8 and 0.4 off gives 0.2. A breakout needs a balance at its limit and a push along the
// line between the two, towards the marker at 10 or away from him at 0. A push across the line
// does nothing, even at 10.
TEST_F(SetPlayJostleTest, HumanPushBonusConeDecayAndBreakout) {
  // The player keeps a pointer to this local, so it has to outlive the last call that reads his
  // controller.
  HumanController pad{};
  a->controller = &pad;
  BoxJostleScratch* j = SETPLAY_jostleScratch(a);
  const float toMarker = 0.0f;  // the marker stands straight up the pitch (+z)
  struct Case {
    const char* what;
    float off;  // the push's turn off the heading to the marker
    float balance;
    float bonus;
    bool breakout;
  } cases[] = {
      {"straight at him, even balance", 0.0f, 5.0f, 1.0f, false},
      {"0.1 off", 0.1f, 5.0f, 0.8f, false},
      {"0.125 off: across his line", 0.125f, 5.0f, 0.0f, false},
      {"0.3 off", -0.3f, 5.0f, 0.0f, false},
      {"0.375 off", 0.375f, 5.0f, 0.0f, false},
      {"0.4 off: backing into him", 0.4f, 5.0f, 0.2f, false},
      {"pinned at 10: breaks out", 0.0f, 10.0f, 1.0f, true},
      {"pinned at 0: thrown off", 0.5f, 0.0f, 0.0f, true},
      {"across the line at 10: nothing", 0.25f, 10.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    // A breakout takes the men out of the engaged state, so both are put back before each case, or
    // a case after a breakout would start from the wrong state.
    SETPLAY_setBoxState(a, JOSTLE_ENGAGED);
    SETPLAY_setBoxState(d, JOSTLE_ENGAGED);
    j->balance = c.balance;
    j->bonus = 0.0f;
    // With no cooldown running the new push is free to count. Any cooldown found afterwards was
    // therefore started by this call.
    j->cooldown = 0;
    pad.stickMagnitude = 1.0f;
    pad.stickHeading = toMarker + c.off;
    // A challenge on the current tick is a fresh press. The decay check below uses -100 instead,
    // so that no new push tops up the bonus.
    a->lastChallengeTick = AI_clock.matchTick;
    const BoxJostlePush push = SETPLAY_humanJostleInput(a);
    EXPECT_NEAR(j->bonus, c.bonus, 1e-5f) << c.what;
    EXPECT_EQ(push.breakout, c.breakout) << c.what;
    EXPECT_EQ(State(a) == JOSTLE_BREAKOUT, c.breakout) << c.what;
    // The whole condition stands before the question mark: the cooldown starts on a bonus, on a
    // breakout or on a push at the marker. The case thrown off at 0 earns no bonus and still
    // starts it, while a push across the line leaves it at 0, so the player may try again at once.
    EXPECT_EQ(j->cooldown, c.bonus > 0.0f || c.breakout || std::fabs(c.off) < 0.125f ? SETPLAY_tuning.pushTimeout : 0)
        << c.what;
  }
  // The bonus decays 0.04 a tick while the cooldown runs.
  j->balance = 5.0f;
  j->bonus = 1.0f;
  j->cooldown = 35;
  a->lastChallengeTick = -100;
  // Ten calls take 10 * 0.04 off the bonus, from 1.0 to 0.6, and count the cooldown from 35 down
  // to 25.
  for (int t = 0; t < 10; ++t) SETPLAY_humanJostleInput(a);
  EXPECT_NEAR(j->bonus, 0.6f, 1e-4f);
  EXPECT_EQ(j->cooldown, 25);
}

TEST_F(SetPlayJostleTest, PairWalksEngagesAndTheStrongerBreaksFree) {
  Strength(0, 90);
  Strength(1, 40);
  // The two start apart on both axes, and the attacker well off the jostle point, so he has to
  // walk there before he can engage.
  Place(a, -200.0f, FIELD_pitch.halfLength - 700.0f);
  Place(d, 200.0f, FIELD_pitch.halfLength - 300.0f);
  ASSERT_EQ(State(a), JOSTLE_STAND);
  Run(1);
  EXPECT_EQ(State(a), JOSTLE_MOVE) << "off the point: he walks to it";
  // -1 means not seen yet. The loop ends at the first breakout, and the 400 ticks only keep a pair
  // that never breaks from hanging the test.
  int engagedAt = -1, brokeAt = -1;
  for (int t = 0; t < 400 && brokeAt < 0; ++t) {
    Run(1);
    // Only the first engaged tick is kept. It is tested before the breakout, but after the same
    // tick has run, so the state is the one the tick ended in.
    if (engagedAt < 0 && State(a) == JOSTLE_ENGAGED) engagedAt = t;
    if (State(a) == JOSTLE_BREAKOUT) brokeAt = t;
  }
  ASSERT_GE(engagedAt, 0);
  EXPECT_EQ(State(d), JOSTLE_BREAKOUT) << "the pair breaks together";
  ASSERT_GE(brokeAt, 0);
  EXPECT_GT(SETPLAY_jostleScratch(a)->balance, 7.0f);
  // The two balances are shares of one total of 10: what one man gains the other loses. Code that
  // changes one has to change the other with it.
  EXPECT_FLOAT_EQ(SETPLAY_jostleScratch(a)->balance + SETPLAY_jostleScratch(d)->balance, 10.0f);
  EXPECT_EQ(SETPLAY_jostleCounts().breakoutAttacker, 1);
  Run(30);
  // This leans on the order of the state values: it accepts whatever is numbered up to
  // JOSTLE_ENGAGED, so moving a state in the enum changes what is checked.
  EXPECT_LE(State(a), JOSTLE_ENGAGED) << "the breakout ends standing";
  EXPECT_EQ(SETPLAY_jostleNearer(a), a) << "the winner holds the point";
}

// Of the shifts, 0 and 20 lie within the 25 ticks of slack and 30 lies outside. In time, the man
// nearer the point gets the ball whichever side he is on. Out of time, the distance no longer
// matters and the pair is sent back to open play.
TEST_F(SetPlayJostleTest, DeliveryInTimeGoesToTheNearerOffTimeSettlesForTheMarker) {
  struct Case {
    const char* what;
    int32_t flightShift;  // the delivery's arrival against the planned one
    bool attackerNearer;
    int winnerState, loserState;
  } cases[] = {
      {"in time, attacker on the point", 0, true, JOSTLE_WAIT_BALL, JOSTLE_DONE},
      {"20 late, marker on the point", 20, false, JOSTLE_WAIT_BALL, JOSTLE_DONE},
      {"30 late: settled", 30, true, -1, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    // Read after SetUp, which starts the jostle anew, and not kept from one case to the next.
    const float* point = SETPLAY_jostleScratch(a)->point;
    MatchPlayer* nearer = c.attackerNearer ? a : d;
    MatchPlayer* farther = c.attackerNearer ? d : a;
    // The nearer man stands 10 from the point and the other about 32, clear enough that the choice
    // does not hang on rounding.
    Place(nearer, point[0], point[2] - 10.0f);
    Place(farther, point[0] + 30.0f, point[2] + 10.0f);
    float target[3] = {point[0], 0.0f, point[2]};
    int32_t flight = 60;
    ASSERT_TRUE(SETPLAY_getJostleTarget(a, target, &flight)) << c.what;
    EXPECT_GE(SETPLAY_jostleScratch(a)->grapple, 0) << c.what;
    EXPECT_NEAR(target[1], 128.0f, 1e-3f) << "met at the grapple's contact height";
    const int32_t planned = SETPLAY_boxScratch(a)->contactTick + SETPLAY_boxScratch(a)->margin;
    // With the clock set here the ball arrives at matchTick + flight = planned + flightShift. It
    // has to come after the target call, which takes flight by pointer and may change it.
    AI_clock.matchTick = planned - flight + c.flightShift;
    BALL_state.kickSerial = 7;
    const bool touch = SETPLAY_setJostleTarget(a, target, flight);
    // A winner state of -1 marks the case that settles. It leaves the loop body early because
    // there is no winner, receiver or reserved touch to look at.
    if (c.winnerState < 0) {
      EXPECT_FALSE(touch) << c.what;
      EXPECT_EQ(SETPLAY_jostleCounts().settled, 1) << c.what;
      EXPECT_EQ(a->task, TASK_POSITIONING) << "both are back in open play";
      EXPECT_EQ(d->task, TASK_POSITIONING);
      EXPECT_FALSE(CONTACT_getPendingTouch(nullptr, nullptr, nullptr)) << "no touch reserved";
      continue;
    }
    EXPECT_TRUE(touch) << c.what;
    // A sum of 2 means the timing was fixed for both men and not only for the one the call was
    // made with.
    EXPECT_EQ(SETPLAY_boxScratch(a)->timingFixed + SETPLAY_boxScratch(d)->timingFixed, 2) << c.what;
    EXPECT_EQ(State(nearer), c.winnerState) << c.what;
    EXPECT_EQ(State(farther), c.loserState) << c.what;
    EXPECT_EQ(SETPLAY_boxScratch(nearer)->ballPlayer, 1) << c.what;
    EXPECT_EQ(BALL_state.intendedReceiver, nearer) << c.what;
    MatchPlayer* holder = nullptr;
    int32_t tick = 0;
    ASSERT_TRUE(CONTACT_getPendingTouch(&holder, &tick, nullptr)) << c.what;
    EXPECT_EQ(holder, nearer);
    // The touch is reserved for the ball's real arrival, so in the second case it lies 20 ticks
    // after the planned contact.
    EXPECT_EQ(tick, AI_clock.matchTick + flight);
  }
}

TEST_F(SetPlayJostleTest, GrappleTheBankLacksSettlesAtTheDelivery) {
  // The jostle began with the full bank and loses it here, so the missing grapple first shows when
  // the delivery asks for it. The target call still succeeds but leaves the target and the flight
  // as they were. Refusing is left to the next call.
  Animation::SequenceBank::Clear();
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank("seq PHASE_MOVEGROUP kind=7 group=1 duration=30\n", &error)) << error;
  const float* point = SETPLAY_jostleScratch(a)->point;
  float target[3] = {point[0], 0.0f, point[2]};
  int32_t flight = 60;
  ASSERT_TRUE(SETPLAY_getJostleTarget(a, target, &flight));
  EXPECT_FLOAT_EQ(target[2], point[2]) << "the target stays";
  EXPECT_EQ(flight, 60);
  // The ball arrives exactly on the planned tick, so bad timing cannot be the reason for settling.
  AI_clock.matchTick = SETPLAY_boxScratch(a)->contactTick + SETPLAY_boxScratch(a)->margin - flight;
  EXPECT_FALSE(SETPLAY_setJostleTarget(a, target, flight));
  EXPECT_EQ(SETPLAY_jostleCounts().settled, 1);
  EXPECT_EQ(a->task, TASK_POSITIONING);
  EXPECT_EQ(d->task, TASK_POSITIONING);
  EXPECT_FALSE(CONTACT_getPendingTouch(nullptr, nullptr, nullptr));
}

TEST_F(SetPlayJostleTest, WinnerStrikesAtTheTouchAndBothAreReleased) {
  const float* point = SETPLAY_jostleScratch(a)->point;
  // The attacker stands on the point itself and the marker about 36 away, which makes the attacker
  // the winner.
  Place(a, point[0], point[2]);
  Place(d, point[0] + 30.0f, point[2] + 20.0f);
  float target[3] = {point[0], 0.0f, point[2]};
  int32_t flight = 60;
  ASSERT_TRUE(SETPLAY_getJostleTarget(a, target, &flight));
  AI_clock.matchTick = SETPLAY_boxScratch(a)->contactTick + SETPLAY_boxScratch(a)->margin - flight;
  ASSERT_TRUE(SETPLAY_setJostleTarget(a, target, flight));
  const int32_t touch = AI_clock.matchTick + flight;
  SETPLAY_setKickTick(BALL_state.kickSerial);
  // Cleared before the first tick runs, so that a total of one below can only be this delivery's
  // strike.
  SETPLAY_resetBoxStrikes();
  int triedAt = -1;
  const Animation::Bank::Sequence* finish = nullptr;
  // Runs at most 20 ticks past the touch and stops as soon as the attacker leaves the box task.
  for (int t = 0; t < flight + 20 && a->task == TASK_SETPLAY_BOX; ++t) {
    Run(1);
    const BoxStrikeCounts& c = SETPLAY_boxStrikeCounts();
    // A refused strike counts as tried too: the tick is what is tested here, not whether the
    // strike came off.
    if (triedAt < 0 && c.struck + c.refused == 1) triedAt = AI_clock.matchTick;
    // The scratch is read only while he still has the box task, since the tick just run may have
    // released him. The last animation seen is kept for the check after the loop.
    if (a->task == TASK_SETPLAY_BOX && SETPLAY_boxScratch(a)->finishAnimation > 0)
      finish = Animation::SequenceBank::Get(SETPLAY_boxScratch(a)->finishAnimation);
    if (State(a) == JOSTLE_CONTACT) {
      // The lead-in may not begin more than 16 ticks before the touch.
      EXPECT_LE(touch - AI_clock.matchTick, 16) << "the lead-in starts at the contact tick";
    }
  }
  EXPECT_EQ(triedAt, touch) << "the box strike goes off at the touch";
  ASSERT_NE(finish, nullptr);
  EXPECT_STREQ(finish->name, "B_JOSTLE_HEADER") << "met at the grapple's height: the header";
  EXPECT_NE(a->task, TASK_SETPLAY_BOX);
  EXPECT_NE(d->task, TASK_SETPLAY_BOX);
}

}  // namespace
