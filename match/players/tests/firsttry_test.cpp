// First-time kicks from request to strike: what a request stores and when
// it is passed on to the stand-in's kick, the 60-tick lapse, and a receiver
// meeting a rolling ball with a bank kick struck at its contact tick.
#include "match/players/firsttry.h"

#include <gtest/gtest.h>

#include "anim/contactctrl.h"

#include <cstring>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/contactctrl.h"
#include "anim/firstkick.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/teamquery.h"
#include "match/players/ballcontact.h"
#include "match/players/firstrequest.h"
#include "match/players/firstshot.h"
#include "match/players/firsttimekick.h"
#include "match/players/passmath.h"
#include "match/players/playerquery.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/shot.h"
#include "match/players/tests/contact_fixture.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/trapchoice.h"
#include "match/players/traptask.h"
#include "match/players/traptouch.h"
#include "platform/settings.h"

namespace contacttest {
namespace {

FirstTimeKickEvent g_strike;
int g_strikes;

class FirstTryTest : public ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    CONTACT_bindAnimations();
    FIRSTREQUEST_resetStats();
    FIRSTTIME_resetStats();
    // The pass's launch speed reads the ball's tables.
    ASSERT_NO_FATAL_FAILURE(passtest::SetUpBallWithShippedTuning());
    CONTACT_resetTouches();
    EVENT_clearAll();
    g_strikes = 0;
    EVENT_subscribe(82, 0, [](int, const void* payload) {
      ++g_strikes;
      std::memcpy(&g_strike, payload, sizeof g_strike);
    });
    me = P(0, 6);
    mate = P(0, 7);
    Stand(me, 0.0f, 0.0f, 0.0f, 0.0f);
    Receive(me);
  }
  void TearDown() override {
    EVENT_clearAll();
    CONTACT_resetTouches();  // the touches reserved here outlive the fixture's own reset
    ContactTest::TearDown();
  }
  static void Receive(MatchPlayer* p) {
    p->task = TASK_RECEIVE;
    p->taskStep = RECEIVE_STEP_APPROACH;
    std::memset(p->taskScratch, 0, sizeof p->taskScratch);
  }
  // A ball rolling down the z axis toward him at 5 a tick, `ahead` in front
  // of him after 8 ticks: a standing kick meets it 20 in front of him, one
  // played on the run (3 a tick) carries him 24 forward before its foot
  // meets the ball 20 beyond that.
  static constexpr float kStandingKick = 20.0f;
  static constexpr float kRunningKick = 44.0f;
  static void RollingIn(float ahead = kStandingKick) {
    SetFlight([ahead](int n, float* out) { out[0] = 0.0f, out[1] = 0.0f, out[2] = ahead + 5.0f * (8 - n); });
    BALL_state.velocity[0] = 0.0f;
    BALL_state.velocity[2] = -5.0f;
  }
  MatchPlayer* me = nullptr;
  MatchPlayer* mate = nullptr;
};

TEST_F(FirstTryTest, KickRequestIsStoredOnceAndOpenOnlyBeforeItStarts) {
  const float target[3] = {400.0f, 0.0f, 300.0f};
  EXPECT_FALSE(PLAYER_startKick(me, target, 30.0f, 0.5f, me, 1, 0));  // no one-two is armed
  const ReceptionScratch* s = RECEIVE_scratch(me);
  EXPECT_EQ(s->kickRequested, 1);
  EXPECT_EQ(s->action, 1);
  EXPECT_EQ(s->receiver, nullptr);  // himself counts as none
  EXPECT_EQ(s->lofted, 1);
  EXPECT_EQ(s->kickTicks, 30);
  EXPECT_EQ(s->kickTicksCopy, 30);
  EXPECT_FLOAT_EQ(s->kickSpin, 0.5f);
  EXPECT_EQ(s->requestTick, AI_clock.matchTick);
  EXPECT_FLOAT_EQ(s->kickHeading, PASS_headingTo(me->body->GetPosition(), target));
  EXPECT_EQ(s->targetCopy[2], 300.0f);

  // A started request, and a request byte the trap set to another value,
  // are left as they are.
  const float other[3] = {-400.0f, 0.0f, 300.0f};
  for (int requested : {1, 2}) {
    RECEIVE_scratch(me)->kickRequested = static_cast<uint8_t>(requested);
    RECEIVE_scratch(me)->kickStarted = requested == 1;
    PLAYER_startKick(me, other, 10.0f, 0.0f, nullptr, 0, 0);
    EXPECT_EQ(s->target[0], 400.0f) << requested;
  }
  EXPECT_EQ(FIRSTTIME_stats().footKicks, 0);
}

// With the ball at his feet (touched, or his) a request of a receiver or a
// trapper is stored all the same and struck from the feet; anybody else
// who neither receives nor owns the ball is not asked.
TEST_F(FirstTryTest, KicksFromTheBallAtHisFeetAreStoredAndStartFromTheFeet) {
  const float target[3] = {400.0f, 0.0f, 300.0f};
  struct Case {
    int task, touches;
    bool owner;
    bool stored;
  } cases[] = {{TASK_RECEIVE, 1, false, true}, {TASK_TRAP, 0, true, true}, {TASK_POSITIONING, 0, false, false}};
  int passes = 0, footKicks = 0;
  for (const Case& c : cases) {
    Receive(me);
    me->task = c.task;
    RECEIVE_scratch(me)->touchCount = c.touches;
    BALL_state.owner = c.owner ? me : nullptr;
    EXPECT_FALSE(FIRSTREQUEST_isFirstTime(me)) << c.task;
    PLAYER_startPass(me, target, 30, mate, 0.0f, 1);
    if (c.stored) ++passes, ++footKicks;
    EXPECT_EQ(FIRSTREQUEST_stats().storedPasses, passes) << c.task;
    EXPECT_EQ(FIRSTTIME_stats().footKicks, footKicks) << c.task;
    if (c.stored) {
      EXPECT_EQ(me->task, TASK_RECEIVE) << c.task;
      EXPECT_EQ(me->taskStep, RECEIVE_STEP_KICKWAIT) << c.task;
    }
  }
}

TEST_F(FirstTryTest, PassHeadingFromTheReservedTouchAndTheCloseBallTick) {
  const float target[3] = {0.0f, 0.0f, 600.0f};
  const int32_t now = AI_clock.matchTick;
  // The reserved touch 100 to his side: the pass is aimed from there.
  const float touch[3] = {100.0f, 0.0f, 0.0f};
  CONTACT_setPendingTouch(me, now + 10, touch);
  SetStillFlight(50.0f, 0.0f, 50.0f);  // within 96 of him
  PLAYER_startFirstTimePassQuick(me, target, 40, mate);
  const ReceptionScratch* s = RECEIVE_scratch(me);
  EXPECT_EQ(s->action, 2);
  EXPECT_EQ(s->passKind, 0);
  EXPECT_EQ(s->lofted, 1);  // the run flag
  EXPECT_EQ(s->receiver, mate);
  EXPECT_FLOAT_EQ(s->kickHeading, PASS_headingTo(touch, target));
  EXPECT_EQ(s->closeBallTick, now + 20);

  // Without a touch the ball 8 ticks ahead is where it is played from; a
  // ball farther than 96 gives no close-ball tick.
  Receive(me);
  SetStillFlight(-300.0f, 0.0f, 0.0f);
  PLAYER_startFirstTimePass(me, target, 40, mate, 3, false);
  EXPECT_EQ(s->passKind, 3);
  EXPECT_EQ(s->lofted, 0);
  EXPECT_FLOAT_EQ(s->kickHeading, PASS_headingTo(BALL_state.position, target));
  EXPECT_EQ(s->closeBallTick, 0);
}

// The pass starts of the control actions and the CPU's choices hand their
// kind to the request: to feet (1) and into space (2, the receiver running
// onto it), which a human receiver's stick re-aims and re-targets by; a
// pass to a point is of no kind, and no other flag gives one.
TEST_F(FirstTryTest, PassStartsHandTheirKindToTheRequest) {
  const float target[3] = {0.0f, 0.0f, 600.0f};
  struct Case {
    const char* what;
    int kindFlag;  // -1: PLAYER_startPassToPoint
    int passKind, run;
  } cases[] = {{"to feet", 1, 1, 0}, {"into space", 2, 2, 1}, {"to a point", -1, 0, 0}, {"no kind", 0, 0, 0},
               {"unknown flag", 3, 0, 0}};
  for (const Case& c : cases) {
    Receive(me);
    if (c.kindFlag < 0)
      PLAYER_startPassToPoint(me, target, 30, mate);
    else
      PLAYER_startPass(me, target, 30, mate, 0.0f, c.kindFlag);
    const ReceptionScratch* s = RECEIVE_scratch(me);
    EXPECT_EQ(s->action, RECEIVE_ACTION_PASS) << c.what;
    EXPECT_EQ(s->passKind, c.passKind) << c.what;
    EXPECT_EQ(s->lofted, c.run) << c.what;
    EXPECT_EQ(s->receiver, mate) << c.what;
  }
}

TEST_F(FirstTryTest, RequestLapsesAfterSixtyTicksBeforeTheFirstTouch) {
  const float target[3] = {0.0f, 0.0f, 600.0f};
  SetStillFlight(2000.0f, 0.0f, 2000.0f);  // far away: nothing fits, only the lapse is tested
  for (int age : {60, 61}) {
    Receive(me);
    PLAYER_startFirstTimePass(me, target, 40, mate, 0, false);
    AI_clock.matchTick += age;
    EXPECT_FALSE(FIRSTTIME_try(me));
    EXPECT_EQ(RECEIVE_scratch(me)->kickRequested, age == 60 ? 1 : 0) << age;
    EXPECT_EQ(RECEIVE_scratch(me)->lookMode, age == 60 ? 4 : 0) << age;
    AI_clock.matchTick -= age;
  }
  // After a touch the request stays open however old.
  RECEIVE_scratch(me)->kickRequested = 1;
  RECEIVE_scratch(me)->touchCount = 1;
  AI_clock.matchTick += 500;
  FIRSTTIME_try(me);
  EXPECT_EQ(RECEIVE_scratch(me)->kickRequested, 1);
}

TEST_F(FirstTryTest, ReceiverMeetsARollingBallAndStrikesThePassAtTheContactTick) {
  RollingIn();
  const float target[3] = {150.0f, 0.0f, 20.0f};  // soft: launched below 18
  PLAYER_startFirstTimePass(me, target, 30, mate, 0, false);
  ASSERT_LT(FIRSTTIME_kickSpeed(me), 18.0f);
  const int32_t now = AI_clock.matchTick;
  ASSERT_TRUE(FIRSTTIME_try(me));
  const ReceptionScratch* s = RECEIVE_scratch(me);
  // A soft pass is played on with a touch by a skilled receiver; a
  // low-skill one tries the safe side-foot first.
  const bool lowSkill = PLAYER_getAttributeGrade(me, 12) < 2;
  EXPECT_EQ(me->task, TASK_RECEIVE);
  // The touch on at the first touch is a two-touch play: a settling touch,
  // then the pass at the animation's second contact.
  EXPECT_EQ(me->taskStep, lowSkill ? RECEIVE_STEP_KICKWAIT : RECEIVE_STEP_JUGGLE);
  EXPECT_EQ(s->kickStarted, 1);
  EXPECT_EQ(s->contactTick, now + 8);
  EXPECT_EQ(s->touchTick, now + 8);
  const Animation::Bank::Sequence* kick = s->firstTimeAnimation;
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(me->body->GetCurrentSequence(), kick);
  EXPECT_EQ(kick->GetCategory(), Animation::SEQCAT_FIRSTTIME);
  EXPECT_EQ(kick->GetGroupCode() & 0x7FFF, lowSkill ? 0x22 : 0x502);
  // The touch on gets its deflection: a pass leaves at 15 with factor 0.1.
  EXPECT_EQ(s->spinKick, lowSkill ? 0 : 1);
  if (!lowSkill) {
    EXPECT_FLOAT_EQ(s->deflection.speed, 15.0f);
    EXPECT_FLOAT_EQ(s->deflection.factor, 0.1f);
  }

  // Nothing is struck before the contact tick.
  int32_t strikeTick = now + 8;
  if (!lowSkill) {
    AI_clock.matchTick = now + 7;
    RECEIVE_juggleStep(me);
    EXPECT_EQ(me->taskStep, RECEIVE_STEP_JUGGLE);
    // The settling touch plays the ball on to the second contact, 8 ticks
    // later; it is no strike.
    AI_clock.matchTick = now + 8;
    const int32_t touchSerial = BALL_state.kickSerial;
    RECEIVE_juggleStep(me);
    EXPECT_EQ(me->taskStep, RECEIVE_STEP_KICKWAIT);
    EXPECT_NE(BALL_state.kickSerial, touchSerial);
    EXPECT_EQ(s->touchCount, 1);
    EXPECT_EQ(FIRSTTIME_stats().twoTouches, 1);
    EXPECT_EQ(g_strikes, 0);
    strikeTick = now + 16;
    EXPECT_EQ(s->contactTick, strikeTick);
  }
  AI_clock.matchTick = strikeTick - 1;
  RECEIVE_kickWaitStep(me);
  EXPECT_EQ(g_strikes, 0);
  AI_clock.matchTick = strikeTick;
  const int32_t serial = BALL_state.kickSerial;
  RECEIVE_kickWaitStep(me);
  ASSERT_EQ(g_strikes, 1);
  EXPECT_NE(BALL_state.kickSerial, serial);
  EXPECT_EQ(BALL_state.lastKicker, me);
  EXPECT_EQ(BALL_state.intendedReceiver, mate);
  // The touch-on pass (kind 5, flag 0x10) leaves contact kind 1 and flags
  // the kick as touched on.
  EXPECT_EQ(g_strike.kickFlags, lowSkill ? 0x2 : 0xA);
  EXPECT_EQ(BALL_state.contactKind, lowSkill ? 30 : 1);
  EXPECT_EQ(g_strike.kicker, me);
  EXPECT_EQ(FIRSTTIME_stats().struck[2], 1);
  EXPECT_NE(me->task, TASK_RECEIVE);  // the strike ends his reception
}

TEST_F(FirstTryTest, NothingFitsABallTooHighForTheFootWithNoHeaderToMeetIt) {
  const float target[3] = {300.0f, 0.0f, 20.0f};
  SetFlight([&](int n, float* out) { out[0] = 0.0f, out[1] = 60.0f, out[2] = 20.0f + 5.0f * (8 - n); });
  PLAYER_startFirstTimePass(me, target, 30, mate, 0, false);
  EXPECT_FALSE(FIRSTTIME_try(me));
  EXPECT_EQ(RECEIVE_scratch(me)->kickStarted, 0);
  EXPECT_EQ(RECEIVE_scratch(me)->kickRequested, 1);  // still open for the next step
}

TEST_F(FirstTryTest, ShotRequestGoesToTheGoalLineAndOnlyForAFirstTimePlay) {
  const float goalZ = SHOT_attackedGoalZ(me);
  SetStillFlight(0.0f, 0.0f, 40.0f);
  SHIELD_startKickFromShield(me, goalZ > 0.0f ? 0.0f : 0.5f, 0.8f, 0, 0);
  PLAYER_setPendingKickPower(me, 0.7f);  // the CPU's roll replaces the power's
  const ReceptionScratch* s = RECEIVE_scratch(me);
  EXPECT_EQ(s->kickRequested, 1);
  EXPECT_EQ(s->action, 4);
  EXPECT_EQ(s->kickPower, 80);
  EXPECT_FLOAT_EQ(s->shotRoll, 0.7f);
  EXPECT_NEAR(s->target[0], 0.0f, 0.01f);
  EXPECT_EQ(s->target[1], 48.0f);
  EXPECT_EQ(s->target[2], goalZ);
  EXPECT_TRUE(SHOT_isShooter(me));
  // With the ball his, the shot is struck from the feet.
  Receive(me);
  BALL_state.owner = me;
  SHIELD_startKickFromShield(me, 0.0f, 0.8f, 0, 0);
  EXPECT_EQ(RECEIVE_scratch(me)->kickRequested, 1);
  EXPECT_EQ(RECEIVE_scratch(me)->kickStarted, 1);
  EXPECT_EQ(FIRSTTIME_stats().footKicks, 1);
}

TEST_F(FirstTryTest, StandingShooterWithTheBallBehindTriesTheHalfTurnBicycleKickOfHisFoot) {
  // In the box he attacks, facing away from the goal toward a ball at 88:
  // the kick heading lies 0.45 turn from the ball (the bicycle's window
  // takes it on its negative side, the lower limit ignored).
  const float goalZ = SHOT_attackedGoalZ(me);
  const float in = goalZ > 0.0f ? -1.0f : 1.0f;
  const float at[3] = {0.0f, 0.0f, goalZ + in * 600.0f};
  const float goal[3] = {0.0f, 0.0f, goalZ};
  const float toGoal = PASS_headingTo(at, goal);
  const float toBall = Animation::WrapTurn(toGoal + 0.45f);
  Stand(me, at[0], at[2], toBall, 0.0f);
  float ball[3];
  Animation::PointAtDistance(at, 18.0f, toBall, ball);
  SetStillFlight(ball[0], 88.0f, ball[2]);
  BALL_state.apexHeight = 88.0f;
  SHIELD_startKickFromShield(me, toGoal, 0.8f, 0, 0);
  const int32_t now = AI_clock.matchTick;
  ASSERT_TRUE(FIRSTTIME_try(me));
  const ReceptionScratch* s = RECEIVE_scratch(me);
  ASSERT_NE(s->firstTimeAnimation, nullptr);
  EXPECT_STREQ(s->firstTimeAnimation->name, PLAYER_isLeftFooted(me) ? "0SP_BIKE_180_LFOOT_CP" : "0SP_BIKE_180_RFOOT_CP");
  // Struck at its contact tick through the shooting record.
  AI_clock.matchTick = now + 7;
  RECEIVE_kickWaitStep(me);
  ASSERT_EQ(g_strikes, 1);
  EXPECT_EQ(g_strike.kickFlags, 4);
  EXPECT_EQ(g_strike.power, 80);
  EXPECT_EQ(FIRSTTIME_stats().struck[4], 1);
  EXPECT_EQ(FIRSTTIME_stats().headers + FIRSTTIME_stats().volleys, 1);
  EXPECT_EQ(BALL_state.intendedReceiver, nullptr);
}

TEST_F(FirstTryTest, SlidingPassTriesOnlyItsOwnRecordForAnOpenPass) {
  const float target[3] = {300.0f, 0.0f, 20.0f};
  EXPECT_FALSE(RECEIVE_trySlidingPass(me));  // no request
  PLAYER_startKick(me, target, 30.0f, 0.0f, nullptr, 0, 0);
  EXPECT_FALSE(RECEIVE_trySlidingPass(me));  // a kick to a point is no pass
  ASSERT_NE(FIRSTTIME_record(FIRSTTIME_SLIDING_RECORD), nullptr);
  EXPECT_NE(FIRSTTIME_record(FIRSTTIME_SLIDING_RECORD)->sequence, nullptr);
  EXPECT_EQ(FIRSTTIME_record(0), nullptr);
  EXPECT_EQ(FIRSTTIME_record(38), nullptr);
}


TEST_F(FirstTryTest, TrappingDefenderClearsFirstTimeInTheSameChoice) {
  // A CPU defender 200 in front of his goal, pressed from the side, with a
  // ball rolling in from up the pitch: the trap choice stores the clearance
  // and goes on to play it first time, in that same call.
  const float goalZ = me->team->attackDir ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
  const float in = me->team->attackDir ? -1.0f : 1.0f;
  const float meZ = goalZ + in * 200.0f;
  Stand(me, 0.0f, meZ, in > 0.0f ? 0.0f : -0.5f, 2.0f);
  me->task = TASK_TRAP;
  MatchPlayer* rival = P(1, 7);
  Place(rival, 60.0f, meZ);
  SetFlight([=](int n, float* out) { out[0] = 0.0f, out[1] = 0.0f, out[2] = meZ + in * (kRunningKick + 5.0f * (8 - n)); });
  BALL_state.velocity[0] = 0.0f;
  BALL_state.velocity[2] = -5.0f * in;
  ASSERT_TRUE(TRAP_chooseTrap(RECEIVE_scratch(me), me));
  const ReceptionScratch* s = RECEIVE_scratch(me);
  EXPECT_EQ(s->action, 1);
  EXPECT_EQ(s->kickStarted, 1);
  EXPECT_EQ(me->task, TASK_RECEIVE);
  EXPECT_EQ(FIRSTTIME_stats().started, 1);
}

// A trap meets a ball coming at him from further off than a kick does (its
// contact lies more ticks ahead), so the choice starts the trap first and
// the kick asked meanwhile (the CPU's clearance, asked every tick) fits only
// later. Until the trap's contact its lead-in hands the ball over to that
// kick; after the contact the trap has the ball and keeps it.
TEST_F(FirstTryTest, TrapsLeadInHandsOverToAKickAskedMeanwhileOnceItFits) {
  TRAP_bindAnimations();
  const float target[3] = {-400.0f, 0.0f, 600.0f};
  for (const bool contactPassed : {false, true}) {
    SCOPED_TRACE(contactPassed ? "after the trap's contact" : "before the trap's contact");
    CONTACT_resetTouches();
    FIRSTTIME_resetStats();
    Receive(me);
    Stand(me, 0.0f, 0.0f, 0.0f, 3.0f);
    Place(P(1, 7), 3000.0f, 3000.0f);
    me->task = TASK_TRAP;
    me->taskStep = TRAP_STEP_WAIT;
    RECEIVE_scratch(me)->kickSerial = BALL_state.kickSerial;
    // The trap starts with the ball further off than a kick can meet it.
    RollingIn(kRunningKick + 40.0f);
    ASSERT_TRUE(TRAP_start(me, &TrapAnimationTable[TRAPG_3SP_FOOT]));
    const Animation::AnimationController* trap = me->body->GetCurrent();
    ASSERT_NE(trap, nullptr);
    ASSERT_EQ(trap->GetType(), Animation::ANIMCTRL_CONTACT);
    PLAYER_startKick(me, target, 30.0f, 0.0f, nullptr, 0, 0);
    const ReceptionScratch* s = RECEIVE_scratch(me);
    ASSERT_EQ(s->kickRequested, 1);
    ASSERT_EQ(s->kickStarted, 0);
    if (contactPassed) {
      // The move plays in the ball contact controller: its clock runs on to
      // the contact.
      const auto* contact = dynamic_cast<const Animation::Bank::AnimationControllerType5*>(me->body->GetCurrent());
      ASSERT_NE(contact, nullptr);
      for (int i = 0; i < 60 && !contact->ContactMade(); ++i) Animation::SplitAdvance(me->body, 1);
      ASSERT_TRUE(contact->ContactMade());
    }
    // Ticks later the ball is where the kick meets it: the trap's move sets
    // his pace (this one stands still), so the kick is a standing one.
    AI_clock.matchTick += 2;
    RollingIn(kStandingKick);
    TRAP_update(me);
    if (contactPassed) {
      EXPECT_EQ(me->task, TASK_TRAP);
      EXPECT_EQ(s->kickStarted, 0);
      EXPECT_EQ(me->body->GetCurrent(), trap);
      continue;
    }
    EXPECT_EQ(me->task, TASK_RECEIVE);
    EXPECT_EQ(s->action, 1);
    EXPECT_EQ(s->kickStarted, 1);
    EXPECT_EQ(s->contactTick, AI_clock.matchTick + 8);
    EXPECT_NE(me->body->GetCurrent(), trap);
    EXPECT_EQ(me->body->GetCurrentSequence(), s->firstTimeAnimation);
    EXPECT_EQ(FIRSTTIME_stats().started, 1);
    // At its contact tick the kick to the point is struck.
    AI_clock.matchTick = s->contactTick;
    RECEIVE_kickWaitStep(me);
    EXPECT_EQ(g_strikes, 1);
    EXPECT_EQ(BALL_state.lastKicker, me);
    EXPECT_EQ(FIRSTTIME_stats().struck[1], 1);
  }
}

TEST_F(FirstTryTest, MovingReceiverLeavesTheBallOnlyToAnOpponentOnItsSide) {
  // He runs up the z axis at 4 toward a ball 44 in front of him in 8 ticks
  // (where a kick on the run meets it);
  // an opponent presses him. Seen from the opponent, a ball more than a
  // third of a turn off the line to the receiver is the opponent's.
  struct Case {
    float x, z;
    bool played;
  } cases[] = {
      {0.0f, 0.0f, true},     // nobody near
      {80.0f, 40.0f, true},   // ahead and aside, the ball on the receiver's side of him
      {0.0f, 12.0f, false},   // between the receiver and the ball
  };
  for (const Case& c : cases) {
    CONTACT_resetTouches();
    Receive(me);
    Stand(me, 0.0f, 0.0f, 0.0f, 4.0f);
    Place(P(1, 7), c.x, c.z);
    if (c.x == 0.0f && c.z == 0.0f) Place(P(1, 7), 3000.0f, 3000.0f);
    RollingIn(kRunningKick);
    const float target[3] = {200.0f, 0.0f, 120.0f};
    PLAYER_startFirstTimePass(me, target, 30, mate, 0, false);
    EXPECT_EQ(FIRSTTIME_try(me), c.played) << c.x << " " << c.z;
  }
}

}  // namespace
}  // namespace contacttest
