// The runner's delivery meeting: the flight's re-timing, who plays the
// ball, the finish's side alternative, the strike part, and a runner and
// his marker taken from the delivery through the approach to the strike or
// to a called-off meeting.
#include "match/rules/setplayfinish.h"

#include <gtest/gtest.h>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "anim/runupplay.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/tests/team_setup.h"
#include "match/players/challenge.h"
#include "match/players/playertask.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayboxstrike.h"
#include "match/rules/setplaycount.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/tests/setplay_fixture.h"
#include "platform/settings.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

TEST(SetPlayFinish, DeliveryShift) {
  struct Case {
    int32_t contact, flight, shift;
    bool off;
  } cases[] = {
      {70, 50, 20, false},  // the flight grows by 20
      {80, 50, 0, true},    // 30 off: called off
      {25, 50, -25, false},
      {24, 50, 0, true},
      {50, 50, 0, false},
  };
  for (const Case& c : cases) {
    bool off = !c.off;
    EXPECT_EQ(SETPLAY_deliveryShift(c.contact, c.flight, &off), c.shift) << c.contact;
    EXPECT_EQ(off, c.off) << c.contact;
  }
}

TEST(SetPlayFinish, WhoPlaysTheBallAndWhichStrikePart) {
  struct Who {
    const char* what;
    bool runnerHuman, markerHuman, runnerYields, markerYields;
    int runnerAttribute, markerAttribute;
    bool runnerPlays;
  } who[] = {
      {"CPU runner", false, false, false, false, 50, 50, true},
      {"CPU runner who yields", false, false, true, false, 50, 50, false},
      {"human runner, CPU marker", true, false, false, false, 50, 50, false},
      {"human runner, CPU marker who yields", true, false, false, true, 50, 50, true},
      {"two humans, runner higher", true, true, false, false, 71, 70, true},
      {"two humans, equal: the marker", true, true, false, false, 70, 70, false},
      {"two humans, marker higher", true, true, false, false, 60, 70, false},
  };
  for (const Who& c : who)
    EXPECT_EQ(SETPLAY_runnerPlaysBall(c.runnerHuman, c.markerHuman, c.runnerYields, c.markerYields,
                                      c.runnerAttribute, c.markerAttribute),
              c.runnerPlays)
        << c.what;
  struct Mask {
    bool contested, ballAims, challengerAims;
    uint32_t mask;
  } masks[] = {
      {true, true, true, STRIKE_MASK_PLAIN},     {false, false, false, STRIKE_MASK_PLAIN},
      {false, true, true, STRIKE_MASK_BOTH},     {false, true, false, STRIKE_MASK_BALL},
      {false, false, true, STRIKE_MASK_CHALLENGER},
  };
  for (const Mask& c : masks)
    EXPECT_EQ(SETPLAY_strikeMask(c.contested, c.ballAims, c.challengerAims), c.mask)
        << c.contested << c.ballAims << c.challengerAims;
}

TEST(SetPlayFinish, FinishAlternativeBySideOfTheBallLine) {
  // The ball comes in along +x through the contact point at the origin.
  const float ball[3] = {-500.0f, 0.0f, 0.0f}, contact[3] = {0.0f, 0.0f, 0.0f};
  const float left[3] = {-30.0f, 0.0f, 40.0f}, right[3] = {-30.0f, 0.0f, -40.0f}, alsoLeft[3] = {20.0f, 0.0f, 60.0f};
  EXPECT_EQ(SETPLAY_matchFinishAlternative(ball, contact, left, alsoLeft), 1);
  EXPECT_EQ(SETPLAY_matchFinishAlternative(ball, contact, left, right), 2);
  EXPECT_EQ(SETPLAY_matchFinishAlternative(ball, contact, right, left), 2);
}

class SetPlayFinishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(setplaytest::StartStage(
        "seq PHASE_MOVEGROUP kind=7 duration=30\n"
        "seq SP_STAND_ATTACKER kind=40 duration=60 next=SP_STAND_ATTACKER\n"
        "seq SP_STAND_DEFENDER kind=40 duration=60 next=SP_STAND_DEFENDER\n"
        "seq SP_B_JUMP_HEADER_FINISH kind=16 duration=40 turn=0.2\n"
        "event 27 20 distance=40 height=176\nevent 51 20\n"
        "links PART_LEFT PART_AHEAD PART_PLAIN PART_WIDE\n"
        "seq PART_LEFT kind=16 flags=0x7 duration=20\nevent 21 0 angle=0.08\n"
        "seq PART_AHEAD kind=16 flags=0x7 duration=20\nevent 21 0 angle=0.0\n"
        "seq PART_PLAIN kind=16 flags=0x8 duration=20\nevent 21 0 angle=0.0\n"
        "seq PART_WIDE kind=16 flags=0x25 duration=20\nevent 21 0 angle=-0.06 above=0.1\n"));
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_state.restartTeam = 0;
    AI_teams[0].humanControllers = AI_teams[1].humanControllers = 0;
    L = FIELD_pitch.halfLength;
    runner = P(0, 9);
    marker = P(1, 9);
    Place(runner, 100.0f, L - 600.0f);
    Place(marker, 60.0f, L - 430.0f);
    for (MatchPlayer* p : {runner, marker}) {
      SETPLAY_startBoxRole(p);
      p->controller = nullptr;
    }
    PairUp();
    BALL_state.position[0] = -FIELD_pitch.halfWidth;
    BALL_state.position[2] = L;
    SETPLAY_setKickTick(BALL_state.kickSerial);
  }
  void TearDown() override {
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  void Pair(MatchPlayer* p, MatchPlayer* other) {
    BoxScratch* s = SETPLAY_boxScratch(p);
    s->counterpart = CONTACT_playerIndex(other);
    s->finish[0] = 100.0f;
    s->finish[2] = L - 400.0f;
    s->variant = 0;
    s->challenge = 0;
    s->chosen = 1;
    s->runner = s->defender = 0;
    s->state = 0;
    s->calledOff = s->timingFixed = s->contested = s->uncontested = 0;
    p->taskStep = 3;
  }
  // The runner and his marker, no meeting yet.
  void PairUp() {
    Pair(runner, marker);
    Pair(marker, runner);
    SETPLAY_boxScratch(runner)->runner = 1;
    SETPLAY_boxScratch(marker)->defender = 1;
  }
  // The meeting as the delivery starts it: both prepared, the duel set up
  // for a contact `flight` ticks off.
  void StartMeeting(int32_t flight) {
    for (MatchPlayer* p : {runner, marker}) SETPLAY_boxScratch(p)->contactTick = AI_clock.matchTick + flight;
    SETPLAY_prepareFinish(runner);
    SETPLAY_prepareFinish(marker);
    SETPLAY_startDuelFor(runner, marker);
  }
  // One tick of both players' meeting and bodies.
  void Tick() {
    for (MatchPlayer* p : {runner, marker})
      if (p->task == TASK_SETPLAY_BOX) SETPLAY_runMeetingState(p);
    for (MatchPlayer* p : {runner, marker}) Animation::SplitAdvance(p->body, 1);
    ++AI_clock.matchTick;
  }
  // Ticks to the runner's contact: the rest of his approach run-up and the
  // finish's contact frame.
  void RunnerContact(int32_t* contact) {
    const Animation::AnimationController* runUp = Animation::AsRunUp(runner->body->GetCurrent());
    ASSERT_NE(runUp, nullptr);
    *contact = static_cast<int32_t>(Animation::RunUpTimeLeft(runUp) + 0.5f) + 20;
  }
  BoxScratch* R() { return SETPLAY_boxScratch(runner); }
  BoxScratch* M() { return SETPLAY_boxScratch(marker); }
  float L = 0.0f;
  MatchPlayer* runner = nullptr;
  MatchPlayer* marker = nullptr;
};

TEST_F(SetPlayFinishTest, PreparationAimsBothAtTheRunnersFinish) {
  SETPLAY_prepareFinish(runner);
  SETPLAY_prepareFinish(marker);
  EXPECT_EQ(R()->state, 10);
  EXPECT_EQ(M()->state, 11);
  for (BoxScratch* s : {R(), M()}) {
    EXPECT_FLOAT_EQ(s->aim[0], 100.0f);
    EXPECT_FLOAT_EQ(s->aim[2], L - 400.0f);
    EXPECT_FLOAT_EQ(s->aim[1], 176.0f) << "the finish's contact height";
  }
  // A delivery while they are still in their free run calls the meeting
  // off and flies as aimed.
  float target[3] = {0, 0, 0};
  int32_t flight = 50;
  const int32_t freeRuns = SETPLAY_tally().callOffs[CALLOFF_FREE_RUN];
  SETPLAY_timeDelivery(runner, target, &flight);
  EXPECT_EQ(flight, 50);
  EXPECT_EQ(SETPLAY_tally().callOffs[CALLOFF_FREE_RUN], freeRuns + 1);
  EXPECT_FLOAT_EQ(target[2], L - 400.0f);
  for (BoxScratch* s : {R(), M()}) {
    EXPECT_EQ(s->state, MEETING_FINISHED);
    EXPECT_TRUE(s->calledOff);
    EXPECT_TRUE(s->timingFixed);
  }
  EXPECT_FALSE(SETPLAY_reserveDuelTouch(runner, target, flight)) << "no touch for a called-off meeting";
}

// A delivery finds the runner in each box state of his run: during a free
// run (8-11, 18) it calls the meeting off and flies as aimed; at the run's
// end (13) or idle (14) the meeting stands.
TEST_F(SetPlayFinishTest, DeliveryDuringAFreeRunCallsOffByState) {
  SETPLAY_prepareFinish(runner);
  SETPLAY_prepareFinish(marker);
  const struct {
    int state;
    bool calledOff;
  } cases[] = {{8, true}, {9, true}, {10, true}, {11, true}, {18, true}, {13, false}, {14, false}};
  for (const auto& c : cases) {
    for (BoxScratch* s : {R(), M()}) s->calledOff = s->timingFixed = 0;
    R()->state = c.state;
    M()->state = 11;
    SETPLAY_resetTally();
    float target[3] = {0, 0, 0};
    int32_t flight = 50;
    SETPLAY_timeDelivery(runner, target, &flight);
    if (c.calledOff) EXPECT_EQ(flight, 50) << c.state;
    EXPECT_EQ(R()->calledOff == 1, c.calledOff) << c.state;
    EXPECT_EQ(SETPLAY_tally().callOffs[CALLOFF_FREE_RUN], c.calledOff ? 1 : 0) << c.state;
  }
}

TEST_F(SetPlayFinishTest, DuelRetimesTheFlightAndTheBallPlayerStrikesAtTheContact) {
  const int32_t start = AI_clock.matchTick;
  StartMeeting(60);
  ASSERT_EQ(R()->state, MEETING_APPROACH);
  ASSERT_EQ(M()->state, MEETING_APPROACH);
  EXPECT_TRUE(R()->ballPlayer) << "a CPU runner who does not yield";
  EXPECT_FALSE(M()->ballPlayer);
  int32_t contact = 0;
  ASSERT_NO_FATAL_FAILURE(RunnerContact(&contact));
  // The delivery's flight comes 12 ticks short of the runner's contact.
  float target[3];
  int32_t flight = contact - 12;
  SETPLAY_timeDelivery(runner, target, &flight);
  EXPECT_EQ(flight, contact) << "moved to the runner's contact";
  EXPECT_EQ(R()->contactTick, start + contact);
  EXPECT_EQ(M()->contactTick, start + contact);
  ASSERT_TRUE(SETPLAY_reserveDuelTouch(runner, target, flight));
  EXPECT_EQ(BALL_state.intendedReceiver, runner);

  const BoxStrikeCounts before = SETPLAY_boxStrikeCounts();
  int32_t finishStarted = -1;
  for (int i = 0; i < contact + 5 && runner->task == TASK_SETPLAY_BOX; ++i) {
    if (finishStarted < 0 && R()->meeting.approachEnded) finishStarted = AI_clock.matchTick;
    Tick();
  }
  EXPECT_NEAR(finishStarted, start + contact - 20, 1) << "the finish starts its contact frame before the contact";
  EXPECT_FALSE(R()->contested);
  const BoxStrikeCounts& after = SETPLAY_boxStrikeCounts();
  EXPECT_EQ(after.struck + after.refused, before.struck + before.refused + 1) << "one strike at the contact";
  EXPECT_EQ(R()->state, MEETING_FINISHED);
}

TEST_F(SetPlayFinishTest, DuelSetUpBeforeTheKickMeetsTheBallAfterItsFlight) {
  // The box timing as the taker starts his run-up: the kick 10 ticks off,
  // the flight (the margin) 60 more. A duel set up now is timed to the
  // ball's arrival, not to the kick.
  const int32_t start = AI_clock.matchTick;
  for (MatchPlayer* p : {runner, marker}) {
    SETPLAY_boxScratch(p)->contactTick = start + 10;
    SETPLAY_boxScratch(p)->margin = 60;
  }
  SETPLAY_prepareFinish(runner);
  SETPLAY_prepareFinish(marker);
  SETPLAY_startDuelFor(runner, marker);
  ASSERT_EQ(R()->state, MEETING_APPROACH);
  EXPECT_EQ(R()->contactTick, start + 70);
  for (int i = 0; i < 10; ++i) Tick();
  float target[3];
  int32_t flight = 60;
  SETPLAY_timeDelivery(runner, target, &flight);
  EXPECT_NEAR(flight, 60, 1) << "the approach already ends as the ball arrives";
  EXPECT_FALSE(R()->calledOff);
  ASSERT_TRUE(SETPLAY_reserveDuelTouch(runner, target, flight));
  int32_t finishStarted = -1;
  for (int i = 0; i < flight + 5 && runner->task == TASK_SETPLAY_BOX; ++i) {
    if (finishStarted < 0 && R()->meeting.approachEnded) finishStarted = AI_clock.matchTick;
    Tick();
  }
  EXPECT_FALSE(R()->calledOff) << "the approach ends after the delivery, on the delivery's kick";
  EXPECT_NEAR(finishStarted, start + 70 - 20, 1);
}

TEST_F(SetPlayFinishTest, ApproachAfterTheDeliveryStartsFromThePredictedEnd) {
  // The delivery came while his feint played: the meeting was timed from
  // where the run machine predicted it to leave him. The body stands
  // elsewhere when it ends; the approach keeps the predicted start, so the
  // fixed contact holds.
  for (MatchPlayer* p : {runner, marker}) SETPLAY_boxScratch(p)->contactTick = AI_clock.matchTick;
  SETPLAY_prepareFinish(runner);
  SETPLAY_prepareFinish(marker);
  const int32_t end = AI_clock.matchTick + 12;
  for (MatchPlayer* p : {runner, marker}) {
    MeetingSnapshot& n = SETPLAY_boxScratch(p)->meeting.snapshot;
    n.position[2] += 40.0f;  // the feint carries him 40 toward the ball
    n.speed = 3.0f;
    n.tick = end;
    SETPLAY_setBoxState(p, 13);
  }
  const int32_t ticks = SETPLAY_ticksToContact(runner);
  float target[3];
  int32_t flight = ticks;
  SETPLAY_timeDelivery(runner, target, &flight);
  ASSERT_EQ(flight, ticks);
  ASSERT_FALSE(R()->calledOff);
  const int32_t contact = R()->contactTick;
  while (AI_clock.matchTick < end) Tick();
  Place(runner, 130.0f, L - 610.0f);  // not where the prediction put him
  Place(marker, 20.0f, L - 420.0f);
  for (MatchPlayer* p : {runner, marker}) SETPLAY_setBoxState(p, MEETING_AWAIT_END);
  R()->ballPlayer = 1;
  M()->ballPlayer = 0;
  SETPLAY_chooseDuelSequence(runner);
  EXPECT_EQ(R()->state, MEETING_APPROACH);
  EXPECT_FALSE(R()->calledOff);
  EXPECT_EQ(R()->contactTick, contact);
  EXPECT_FLOAT_EQ(R()->meeting.snapshot.speed, 3.0f);
  EXPECT_EQ(R()->meeting.snapshot.tick, end);
}

TEST_F(SetPlayFinishTest, CalledOffMeetings) {
  // Each call-off is counted once, under its own reason.
  SETPLAY_resetTally();
  const auto expectOnly = [](int reason) {
    for (int i = 0; i < CALLOFF_REASONS; ++i)
      EXPECT_EQ(SETPLAY_tally().callOffs[i], i == reason ? 1 : 0) << SETPLAY_callOffName(i);
    SETPLAY_resetTally();
  };
  // A finish the bank lacks: no meeting, nothing read from it.
  for (MatchPlayer* p : {runner, marker}) SETPLAY_boxScratch(p)->variant = 2;
  StartMeeting(60);
  EXPECT_TRUE(R()->calledOff && M()->calledOff);
  EXPECT_EQ(R()->state, MEETING_FINISHED);
  expectOnly(CALLOFF_BANK_MISSING);
  PairUp();

  // A contact 30 ticks after the flight.
  StartMeeting(60);
  int32_t contact = 0;
  ASSERT_NO_FATAL_FAILURE(RunnerContact(&contact));
  float target[3];
  int32_t flight = contact - 30;
  SETPLAY_timeDelivery(runner, target, &flight);
  EXPECT_EQ(flight, contact - 30) << "unchanged";
  EXPECT_TRUE(R()->calledOff && M()->calledOff);
  EXPECT_EQ(R()->state, MEETING_FINISHED);
  expectOnly(CALLOFF_TIMING);

  // Another kick before the approach ends.
  PairUp();
  StartMeeting(60);
  flight = contact;
  SETPLAY_timeDelivery(runner, target, &flight);
  ASSERT_FALSE(R()->calledOff);
  ++BALL_state.kickSerial;
  for (int i = 0; i < contact && R()->state == MEETING_APPROACH; ++i) Tick();
  EXPECT_TRUE(R()->calledOff);
  EXPECT_EQ(R()->state, MEETING_FINISHED);
  EXPECT_EQ(M()->state, MEETING_FINISHED);
  expectOnly(CALLOFF_OTHER_KICK);
}

TEST_F(SetPlayFinishTest, StrikePartTurnsWithinHalfTheAllowance) {
  const Animation::Bank::Sequence* finish = SETPLAY_getFinishSequence(0);
  ASSERT_NE(finish, nullptr);
  const auto* left = Animation::SequenceBank::FindByName("PART_LEFT");
  const auto* ahead = Animation::SequenceBank::FindByName("PART_AHEAD");
  const auto* plain = Animation::SequenceBank::FindByName("PART_PLAIN");
  // Half the 0.2 allowance is 0.1: a 0.3 turn is held to 0.1, nearest 0.08.
  EXPECT_EQ(SETPLAY_findTurnTransition(finish, STRIKE_MASK_BOTH, 0.3f), left);
  EXPECT_EQ(SETPLAY_findTurnTransition(finish, STRIKE_MASK_BALL, 0.01f), ahead);
  EXPECT_EQ(SETPLAY_findTurnTransition(finish, STRIKE_MASK_PLAIN, 0.3f), plain);
  EXPECT_EQ(SETPLAY_findTurnTransition(finish, STRIKE_MASK_CHALLENGER, 0.0f), nullptr);
  // A part whose window holds the turn goes before a nearer phase.
  EXPECT_EQ(SETPLAY_findTurnTransition(finish, STRIKE_MASK_BOTH, 0.03f),
            Animation::SequenceBank::FindByName("PART_WIDE"));
}

}  // namespace
