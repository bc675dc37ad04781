// The strike of a kick played at once: where the ball goes and to whom, the
// event it posts, and the backspin key a lofted kick borrows.
#include "match/players/firsttimekick.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/matchbank.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/core/eventbus.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/shotthreat.h"
#include "match/core/simrand.h"
#include "match/core/tests/ball_testutil.h"
#include "match/core/tests/team_setup.h"
#include "match/core/touchsituation.h"
#include "match/players/firststrike.h"
#include "match/players/goaliedistribute.h"
#include "match/players/goaliereact.h"
#include "match/players/goaliestate.h"
#include "match/players/passmath.h"
#include "match/players/pendingtouch.h"
#include "match/players/shot.h"
#include "match/players/savecat.h"
#include "match/players/tests/savecat_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "platform/settings.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

FirstTimeKickEvent g_event;
int g_eventCount;

class FirstTimeKickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    EVENT_clearAll();
    g_eventCount = 0;
    EVENT_subscribe(82, 0, [](int, const void* payload) {
      ++g_eventCount;
      std::memcpy(&g_event, payload, sizeof g_event);
    });
    kicker_ = P(1, 6);
    Place(kicker_, 100.0f, -200.0f);
    BallBeforeHim();
  }
  void BallBeforeHim() {
    for (int i = 0; i < 3; ++i) BALL_state.position[i] = kicker_->body->GetPosition()[i];
    BALL_state.position[2] += 20.0f;
  }
  // A kick of the action to (x, 0, z) in the ticks at the power.
  static FirstTimeKick Kick(int action, float x, float z, int ticks, float power) {
    FirstTimeKick k{};
    k.target[0] = x, k.target[2] = z;
    k.ticks = ticks;
    k.action = action;
    k.power = power;
    return k;
  }
  void TearDown() override {
    EVENT_clearAll();
    SAVECAT_clear();  // a later match without a catalogue file would plan on these saves
    SettingsStore::Instance()->Shutdown();
  }
  MatchPlayer* kicker_ = nullptr;
};

TEST_F(FirstTimeKickTest, KickNowSendsThePassToItsReceiverAndPostsTheStrike) {
  MatchPlayer* mate = P(1, 9);
  Place(mate, 600.0f, 700.0f);
  const float target[3] = {600.0f, 0.0f, 700.0f};
  CONTACT_kickNow(kicker_, target, 40.0f, mate, 2);
  EXPECT_EQ(BALL_state.lastKicker, kicker_);
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(BALL_state.intendedReceiver, mate);
  EXPECT_EQ(BALL_getContactType(), FIRSTCONTACT_NONE);
  EXPECT_NEAR(BALL_state.targetPosition[0], target[0], 1.0f);
  EXPECT_NEAR(BALL_state.targetPosition[2], target[2], 1.0f);
  EXPECT_EQ(kicker_->touchSerial, BALL_state.kickSerial);
  ASSERT_EQ(g_eventCount, 1);
  EXPECT_EQ(g_event.kicker, kicker_);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_PASS);
  EXPECT_EQ(g_event.power, 100);
  EXPECT_EQ(g_event.team, 1);
  EXPECT_EQ(g_event.keeperFlags, 0);
}

// The owner's release posts event 52, whose handlers (the offside marking)
// read the kick's target from the intended receiver: a pass or a ball
// through names its receiver before the release.
MatchPlayer* g_receiverAtRelease;
TEST_F(FirstTimeKickTest, TheReleaseAlreadyNamesTheReceiver) {
  MatchPlayer* mate = P(1, 9);
  Place(mate, 600.0f, 700.0f);
  EVENT_subscribe(52, 0, [](int, const void*) { g_receiverAtRelease = BALL_state.intendedReceiver; });
  for (const int action : {FIRSTACTION_PASS, FIRSTACTION_POINT}) {
    BallBeforeHim();
    BALL_takePossession(kicker_, false);
    ASSERT_EQ(BALL_state.owner, kicker_);
    g_receiverAtRelease = nullptr;
    FirstTimeKick k = Kick(action, 600.0f, 700.0f, 40, 1.0f);
    k.receiver = mate;
    ASSERT_TRUE(FIRSTTIME_strike(kicker_, &k)) << action;
    EXPECT_EQ(g_receiverAtRelease, mate) << action;
    EXPECT_EQ(BALL_state.intendedReceiver, mate) << action;
  }
}

// The kicker named as his own receiver sends the ball to nobody.
TEST_F(FirstTimeKickTest, AKickToHimselfHasNoReceiver) {
  const float target[3] = {-400.0f, 0.0f, 900.0f};
  CONTACT_kickNow(kicker_, target, 0.0f, kicker_, 1);
  EXPECT_EQ(BALL_state.lastKicker, kicker_);
  EXPECT_EQ(BALL_state.intendedReceiver, nullptr);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_POINT);
}

// A lofted kick to a point borrows the backspin key and hands it back
// unchanged; a refused kick never touches it.
TEST_F(FirstTimeKickTest, BackspinKeyIsRestoredOnEveryPath) {
  SettingsStore* s = SettingsStore::Instance();
  struct Case {
    int action;
    bool lofted, aimed, struck;
  } cases[] = {
      {FIRSTACTION_POINT, true, false, true},
      {FIRSTACTION_POINT, true, true, true},
      {FIRSTACTION_POINT, false, false, true},
      {FIRSTACTION_SHOT, true, false, true},  // the shot solves its own flight
  };
  for (const Case& c : cases) {
    s->SetFloat("AUTO_BACKSPIN_MULTIPLIER", 1.7f);
    FirstTimeKick k = Kick(c.action, 100.0f, 1800.0f, 60, 1.5f);
    k.lofted = c.lofted;
    k.aimed = c.aimed;
    g_eventCount = 0;
    EXPECT_EQ(FIRSTTIME_strike(kicker_, &k), c.struck) << c.action;
    EXPECT_FLOAT_EQ(s->GetFloat("AUTO_BACKSPIN_MULTIPLIER"), 1.7f) << c.action << c.lofted << c.aimed;
    EXPECT_EQ(g_eventCount, c.struck ? 1 : 0);
    EXPECT_EQ(k.touchCount, c.struck ? 1 : 0);
    if (c.struck) EXPECT_EQ(g_event.power, 100) << "clamped";
  }
}

// The kind of the note on the ball's current kick (0: none).
int Note() { return CONTACT_kickAnnotation.serial == BALL_state.kickSerial ? CONTACT_kickAnnotation.kind : 0; }

// Every kind of strike leaves its note on the ball (none for a shot) and
// posts event 82 with the kicker's team, the power and the ball.
TEST_F(FirstTimeKickTest, StrikeNotesTheKickAndPostsItsEventForEveryKind) {
  MatchPlayer* mate = P(1, 9);
  Place(mate, 600.0f, 700.0f);
  // The header is a named contact record's: none of the kick kinds' bits count.
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank(
      ("seq VOLLEY kind=" + std::to_string(FIRSTKIND_VOLLEY) +
       " flags=" + std::to_string(FIRSTFLAG_VOLLEY_LIFT) + "\n" + "seq HEADER kind=1 flags=0xFFFF\n")
          .c_str(),
      &error))
      << error;
  const Animation::Bank::Sequence* volley = Animation::SequenceBank::FindByName("VOLLEY");
  const Animation::Bank::Sequence* header = Animation::SequenceBank::FindByName("HEADER");
  struct Case {
    int action;
    bool lofted;
    const Animation::Bank::Sequence* animation;
    int note, flags;
  } cases[] = {
      {FIRSTACTION_PASS, false, nullptr, KICKNOTE_PASS, 0x2},
      {FIRSTACTION_PASS, true, nullptr, KICKNOTE_PASS_RUN, 0x2},
      {FIRSTACTION_POINT, false, volley, KICKNOTE_POINT, 0x1 | 0x20},
      {FIRSTACTION_POINT, true, nullptr, KICKNOTE_POINT_LOFTED, 0x1},
      {FIRSTACTION_SHOT, false, volley, 0, 0x4 | 0x20},
      {FIRSTACTION_PASS, false, header, KICKNOTE_PASS, 0x2},
      {FIRSTACTION_SHOT, false, header, 0, 0x4},
  };
  for (const Case& c : cases) {
    CONTACT_resetTouches();
    BallBeforeHim();
    FirstTimeKick k = Kick(c.action, 600.0f, 700.0f, 40, 0.62f);
    k.lofted = c.lofted;
    k.animation = c.animation;
    k.receiver = c.action == FIRSTACTION_SHOT ? nullptr : mate;
    g_eventCount = 0;
    ASSERT_TRUE(FIRSTTIME_strike(kicker_, &k)) << c.action;
    EXPECT_EQ(Note(), c.note) << c.action << " " << c.lofted;
    if (c.note) {
      EXPECT_EQ(CONTACT_kickAnnotation.receiver, mate);
      EXPECT_EQ(CONTACT_kickAnnotation.arrivalTick, AI_clock.matchTick + 40);
      EXPECT_FLOAT_EQ(CONTACT_kickAnnotation.target[2], 700.0f);
    }
    ASSERT_EQ(g_eventCount, 1) << c.action;
    EXPECT_EQ(g_event.kicker, kicker_);
    EXPECT_EQ(g_event.kickFlags, c.flags) << c.action;
    EXPECT_EQ(g_event.power, 62);
    EXPECT_EQ(g_event.team, 1);
    EXPECT_EQ(g_event.zero, 0);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(g_event.ball[i], BALL_state.position[i]);
  }
  Animation::SequenceBank::Clear();
}

// A touch on turns the ball off the foot toward the kick heading, at the
// one-touch contact kind.
TEST_F(FirstTimeKickTest, TouchOnTurnsTheBallOffTheFoot) {
  MatchPlayer* mate = P(1, 9);
  Place(mate, 600.0f, -180.0f);
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank(("seq FLICK kind=" + std::to_string(FIRSTKIND_FLICK) +
                                  " flags=" + std::to_string(FIRSTFLAG_FLICK_TOUCH) + "\n")
                                     .c_str(),
                                 &error))
      << error;
  BALL_state.velocity[0] = 0.0f, BALL_state.velocity[1] = 0.0f, BALL_state.velocity[2] = -10.0f;
  FirstTimeKick k = Kick(FIRSTACTION_PASS, 600.0f, -180.0f, 30, 1.0f);
  k.animation = Animation::SequenceBank::FindByName("FLICK");
  k.receiver = mate;
  k.spinKick = true;
  FIRSTTIME_setDeflection(0.25f, 0.5f, true, &k.deflection);  // sent to +x, the ball from +z
  ASSERT_TRUE(FIRSTTIME_strike(kicker_, &k));
  EXPECT_EQ(BALL_getContactType(), FIRSTCONTACT_TOUCH);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_PASS | 0x8);
  EXPECT_GT(BALL_state.velocity[0], 5.0f);  // turned toward the kick
  EXPECT_EQ(BALL_state.intendedReceiver, mate);
  EXPECT_EQ(Note(), KICKNOTE_PASS);
  Animation::SequenceBank::Clear();
}

// Without a named receiver, the team-mate who gets to the target first in
// its ticks takes it; nobody when none can.
TEST_F(FirstTimeKickTest, BallToAPointGoesToTheTeamMateFirstThere) {
  const AiTuning saved = AI_tuning;
  AI_tuning.sprintSpeedPoor = AI_tuning.sprintSpeedAvg = AI_tuning.sprintSpeedGood = AI_tuning.sprintSpeedEx = 8.0f;
  MatchPlayer* near = P(1, 8);
  MatchPlayer* far = P(1, 9);
  const float target[3] = {1500.0f, 0.0f, 1500.0f};
  Place(near, 1550.0f, 1500.0f);
  Place(far, 1500.0f, 1600.0f);
  CONTACT_kickNow(kicker_, target, 40.0f, nullptr, 1);
  EXPECT_EQ(BALL_state.intendedReceiver, near);
  const float nowhere[3] = {-3000.0f, 0.0f, 4000.0f};
  CONTACT_kickNow(kicker_, nowhere, 5.0f, nullptr, 1);
  EXPECT_EQ(BALL_state.intendedReceiver, nullptr);
  AI_tuning = saved;
}

TEST_F(FirstTimeKickTest, DistributingKeeperMarksHisKick) {
  MatchPlayer* keeper = P(1, 0);
  ASSERT_EQ(keeper->positionIndex, 0);
  const float target[3] = {0.0f, 0.0f, 0.0f};
  keeper->task = TASK_KEEPER_DISTRIBUTE;
  CONTACT_kickNow(keeper, target, 40.0f, nullptr, 1);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_POINT | 0x200);
  keeper->task = 13;
  CONTACT_kickNow(keeper, target, 40.0f, nullptr, 1);
  EXPECT_EQ(g_event.kickFlags, FIRSTACTION_POINT);
}

// A first-time shot's keeper flags: the reaction of the keeper its launch
// alerted (0x4 to save it, 0x10 beaten) and the kicker's situation bits,
// his position class toward the goal (0x2 near and central, 0x8 far) and
// the class of the shot last judged (0x100 with a ball event pending, 0x200
// wide), which the strike then clears. A far shot is not judged, so the
// wide class judged before it is the one it reads. A pass or a kick to a
// point alerts the keeper too but posts no keeper flags and leaves the
// class for the next shot.
TEST_F(FirstTimeKickTest, ShotPostsTheKeepersReactionAndTheKickersSituation) {
  balltest::LoadShippedKeys();  // a real flight: the alert predicts where the ball goes
  BALL_init();
  savetest::LoadShippedSaves();
  MatchPlayer* keeper = kicker_->team->opponent->goalkeeper;
  ASSERT_NE(keeper, nullptr);
  float goal[3];
  CPU_getAttackedGoal(kicker_, goal);
  const float out = goal[2] > 0.0f ? -1.0f : 1.0f;  // from the goal line into the pitch
  struct Case {
    const char* what;
    int action;
    float x, fromGoal;
    int32_t keeperFlags;
    int reaction;
  } cases[] = {
      {"near, saved", FIRSTACTION_SHOT, 40.0f, 400.0f, 0x2 | 0x4 | 0x100, GOALIE_REACT_SAVE},
      {"far, not judged", FIRSTACTION_SHOT, 300.0f, 2700.0f, 0x8 | 0x200, GOALIE_REACT_NONE},
      {"pass", FIRSTACTION_PASS, 40.0f, 400.0f, 0, GOALIE_REACT_SAVE},
      {"kick to a point", FIRSTACTION_POINT, 300.0f, 2700.0f, 0, GOALIE_REACT_SAVE},
  };
  for (const Case& c : cases) {
    // The CPU shooter's re-aim at contact reads the decision's situation: a
    // clear lane spares him the bad-shot roll.
    SHOT_initState();
    CPU_situation = CpuSituation{};
    CPU_situation.laneClear = 1;
    SIMRAND_seed(5);
    GOALIE_resetAll();
    Place(keeper, 0.0f, goal[2] + out * 20.0f);
    keeper->body->SetHeading(out > 0.0f ? 0.0f : 0.5f);
    GOALIE_setReferenceHeading(keeper, keeper->body->GetHeading());
    Place(kicker_, c.x, goal[2] + out * c.fromGoal);
    BallBeforeHim();
    CPU_setShotClass(1000.0f, 0, false);  // a wide shot judged before this one
    ASSERT_EQ(CPU_getShotClass(), SHOTCLASS_WIDE);
    FirstTimeKick k = Kick(c.action, 0.0f, goal[2], 40, 0.8f);
    k.heading = PASS_headingTo(BALL_state.position, goal);
    k.roll = 0.5f;
    g_eventCount = 0;
    ASSERT_TRUE(FIRSTTIME_strike(kicker_, &k)) << c.what;
    ASSERT_EQ(g_eventCount, 1) << c.what;
    EXPECT_EQ(g_event.keeperFlags, c.keeperFlags) << c.what << std::hex << " 0x" << g_event.keeperFlags;
    // Read again: the keeper's plan for this very ball.
    EXPECT_EQ(GOALIE_reactToFirstTimeShot(kicker_), c.reaction) << c.what;
    if (c.action == FIRSTACTION_SHOT)
      EXPECT_EQ(CPU_getShotClass(), SHOTCLASS_NONE) << c.what;
    else
      EXPECT_NE(CPU_getShotClass(), SHOTCLASS_NONE) << c.what;
  }
}

// A kick to a point met by a pressed one-touch strike or a flick reaches
// only as far as that touch carries: the target is drawn in along its
// heading and the flight timed again; a plain kick, a target within
// reach, and a pass keep theirs.
TEST_F(FirstTimeKickTest, TargetVariantDrawsTheKickToAPointIn) {
  balltest::LoadShippedKeys();
  BALL_init();
  const std::string shot = " kind=" + std::to_string(FIRSTKIND_SHOT);
  const std::string flick = " kind=" + std::to_string(FIRSTKIND_FLICK);
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank(
      ("seq STRIKE" + shot + " flags=" + std::to_string(FIRSTFLAG_SHOT_LONG) + "\n" + "seq CHIP" + flick +
       " flags=" + std::to_string(FIRSTFLAG_FLICK_CHIP) + "\n" + "seq DRIVE" + flick +
       " flags=" + std::to_string(FIRSTFLAG_FLICK_DRIVE) + "\n" + "seq PLAIN" + shot + "\n")
          .c_str(),
      &error))
      << error;
  const Animation::Bank::Sequence* strike = Animation::SequenceBank::FindByName("STRIKE");
  const Animation::Bank::Sequence* chip = Animation::SequenceBank::FindByName("CHIP");
  const Animation::Bank::Sequence* drive = Animation::SequenceBank::FindByName("DRIVE");
  const Animation::Bank::Sequence* plain = Animation::SequenceBank::FindByName("PLAIN");
  struct Case {
    const char* what;
    int action;
    const Animation::Bank::Sequence* animation;
    float distance, reached;
    bool timedAgain;
  } cases[] = {
      {"pressed strike", FIRSTACTION_POINT, strike, 1500.0f, 720.0f, true},
      {"chipped flick", FIRSTACTION_POINT, chip, 1500.0f, 480.0f, true},
      {"driven flick", FIRSTACTION_POINT, drive, 1500.0f, 1200.0f, true},
      {"driven flick within reach", FIRSTACTION_POINT, drive, 1000.0f, 1000.0f, false},
      {"plain kick", FIRSTACTION_POINT, plain, 1500.0f, 1500.0f, false},
      {"pass by a pressed strike", FIRSTACTION_PASS, strike, 1500.0f, 1500.0f, false},
  };
  for (const Case& c : cases) {
    BallBeforeHim();
    const float* b = BALL_state.position;
    const float from[3] = {b[0], b[1], b[2]};
    // Up the pitch and across: 0.6 across for 0.8 along.
    FirstTimeKick k = Kick(c.action, from[0] + 0.6f * c.distance, from[2] + 0.8f * c.distance, 40, 1.0f);
    k.animation = c.animation;
    ASSERT_TRUE(FIRSTTIME_strike(kicker_, &k)) << c.what;
    const KickAnnotation& a = CONTACT_kickAnnotation;
    EXPECT_NEAR(MATH_distanceXZ(from, a.target), c.reached, 0.5f) << c.what;
    EXPECT_NEAR(PASS_headingTo(from, a.target), PASS_headingTo(from, k.target), 1e-5f) << c.what;
    EXPECT_EQ(a.arrivalTick != AI_clock.matchTick + 40, c.timedAgain) << c.what;
    EXPECT_GE(a.arrivalTick, AI_clock.matchTick + 1) << c.what;
  }
  Animation::SequenceBank::Clear();
}

}  // namespace
