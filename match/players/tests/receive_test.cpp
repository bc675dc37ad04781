// The reception (task 27): how it ends, how the receiver steers and how fast
// he runs, when a CPU receiver asks his action choice, the pitch keeping,
// the juggle, the switch from the trap, the stoppage wait, the task after
// it, the hand-over from a trap that keeps the ball, the run a dribble left
// in mid-fade hands the body, the contest, and the intercept runs that give
// way to a chaser or to a rival carrying the ball.
#include "match/players/receive.h"
#include "match/players/jostle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/locomotion.h"
#include "anim/dribblectrl.h"
#include "anim/contactctrl.h"
#include "anim/body.h"
#include "anim/angle.h"
#include "anim/runupplay.h"
#include "anim/interceptrun.h"
#include "anim/matchbank.h"
#include "match/players/interceptrun.h"
#include "match/core/ballflight.h"
#include "match/core/geometry.h"
#include "match/core/simrand.h"
#include "match/core/servicelog.h"
#include "match/players/contactmove.h"
#include "match/players/firstrequest.h"
#include "match/players/firsttry.h"
#include "match/players/traptask.h"
#include "match/players/traptouch.h"
#include "match/players/leadpass.h"
#include "match/players/pendingtouch.h"
#include "match/players/receivequery.h"
#include "match/players/receivescratch.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

const char kReceptionBank[] =
    "seq RECEIVE_RUN kind=2 group=20 duration=16 exit=LOCO_WALK_DS\n"
    "event 27 8 distance=24\n"
    "seq RECEIVE_SETTLE kind=2 group=21 duration=12\n"
    "seq KICK_PASS kind=1 group=0 duration=24\nevent 28 12\n"
    "seq KICK_SHOT kind=1 group=0 duration=24\nevent 28 12\n"
    // Two contacts: the first 20 to the body's right, the second 30 to its
    // left at height 4, 12 ticks later.
    "seq JUGGLE_TEST kind=2 group=22 category=14 duration=30\n"
    "event 27 6 angle=0.25 distance=20\n"
    "event 27 18 angle=-0.25 distance=30 height=4\n"
    "seq ONE_CONTACT kind=2 group=22 duration=30\nevent 27 6 distance=20\n"
    "seq TRAP_WITH_NEXT kind=11 group=23 duration=20 next=RECEIVE_SETTLE\nevent 27 8 distance=24\n"
    "seq TRAP_NO_NEXT kind=11 group=23 duration=20\nevent 27 8 distance=24\n"
    // The jog turn a trap that turned him leads the reception with: a
    // height set of one turn.
    "seq D_JOG_TURN_0_3_5_05 node=7 duration=20\nmembers JOG_TURN_V\n"
    "seq JOG_TURN_V node=7 duration=20\nmembers JOG_TURN_A\n"
    "seq JOG_TURN_A node=3 duration=20 blend=3\nevent 21 0 angle=0 below=0.5 above=0.5\n";

class ReceiveTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank((std::string(kBank) + kReceptionBank).c_str(), &error)) << error;
    PLAYER_resolveMoveGroups();  // the move groups' entries moved with the added sequences
    StartMatch();
    STANDINCALLS_reset();
    RECEIVE_resetStats();
    AI_clock.matchTick = 1000;
    AI_state.gameState = GAMESTATE_INPLAY;
    p = P(0, 7);
    Place(p, 0, 0);
    Ball(0, 600);
  }
  void TearDown() override {
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) P(t, i)->controller = nullptr;
    PlayerTest::TearDown();
  }

  ReceptionScratch* S() { return RECEIVE_scratch(p); }
  // A reception's dribble on him (or on who), as the trap's hand-over
  // starts one.
  void Receive(float speed = 0.0f, MatchPlayer* who = nullptr) {
    if (!who) who = p;
    const ReceiveRequest request{Animation::SequenceBank::FindByName("RECEIVE_RUN"), speed, 0.0f, 1.0f};
    RECEIVE_start(nullptr, who, &request, nullptr);
    ASSERT_EQ(who->task, TASK_RECEIVE);
    ASSERT_NE(RECEIVE_dribble(who), nullptr);
    // On the match's bank, where its linked touches find their branches.
    ASSERT_EQ(RECEIVE_dribble(who)->Bank(), Animation::SequenceMainBank());
  }
  // One tick of his task and his body.
  void Tick() {
    if (p->taskUpdate) p->taskUpdate(p);
    Animation::SplitAdvance(p->body, 1);
    ++AI_clock.matchTick;
  }
  HumanController* Human(float magnitude, float heading) {
    HumanController* c = CONTROLLER_get(0);
    p->controller = c;
    c->stickMagnitude = magnitude;
    c->stickHeading = heading;
    return c;
  }
  MatchPlayer* p = nullptr;
};

TEST_F(ReceiveTest, ANewKickAContactBitOrALostBallEndsTheReception) {
  struct Case {
    const char* what;
    void (*change)(MatchPlayer* p);
    bool ends;
  } cases[] = {
      {"nothing changes", [](MatchPlayer*) {}, false},
      {"a new kick serial", [](MatchPlayer*) { ++BALL_state.kickSerial; }, true},
      {"contact bit 0x1000", [](MatchPlayer*) { BALL_state.flags |= 0x1000; }, true},
      {"contact bit 0x800000", [](MatchPlayer*) { BALL_state.flags |= 0x800000; }, true},
      {"the placed flag is no contact bit", [](MatchPlayer*) { BALL_state.flags |= 0x10; }, false},
      {"an opponent took the ball after his touch",
       [](MatchPlayer* p) {
         RECEIVE_scratch(p)->touchCount = 1;
         BALL_takePossession(P(1, 4), true);
       },
       true},
      {"an opponent owns the ball before his first touch",
       [](MatchPlayer*) { BALL_takePossession(P(1, 4), true); }, false},
  };
  for (const Case& c : cases) {
    BALL_state.flags = 0;
    if (BALL_state.owner) BALL_releasePossession(BALL_state.owner, false, false);
    Receive();
    S()->touchCount = 0;
    c.change(p);
    const int settles = JOSTLE_counts().settles;
    RECEIVE_update(p);
    EXPECT_EQ(p->task, c.ends ? TASK_POSITIONING : TASK_RECEIVE) << c.what;
    // RECEIVE_end (false) with the reception node playing: no settling.
    EXPECT_EQ(JOSTLE_counts().settles, settles) << c.what;
    if (c.ends) EXPECT_EQ(p->touchSerial, 0) << c.what;
  }
}

TEST_F(ReceiveTest, AHumanSteersByHisStick) {
  Receive(5.0f);
  p->body->SetHeading(0.2f);
  Human(0.0f, 0.0f);
  RECEIVE_steer(p);
  EXPECT_FLOAT_EQ(S()->runHeading, 0.2f);  // centred: he keeps his heading
  EXPECT_EQ(S()->runSpeed, 0.0f);
  EXPECT_EQ(S()->facingBall, 0);
  Human(1.0f, -0.1f);
  RECEIVE_steer(p);
  EXPECT_FLOAT_EQ(S()->runHeading, -0.1f);
  EXPECT_EQ(S()->runSpeed, 7.0f);
  // Pushed toward the ball (straight up the pitch) he faces it.
  Human(1.0f, 0.05f);
  RECEIVE_steer(p);
  EXPECT_EQ(S()->facingBall, 1);
}

// A human trapping the ball asks for his first touch with the stick: pushed
// past half, before his touch, in the trap only.
TEST_F(ReceiveTest, AHumansStickAsksHisTrapForAFirstTouch) {
  struct Case {
    const char* what;
    int task;
    int touches;
    float magnitude;
    bool asked;
  } cases[] = {
      {"trapping, stick pushed", TASK_TRAP, 0, 0.8f, true},
      {"trapping, stick at half", TASK_TRAP, 0, 0.5f, false},
      {"trapping, ball already touched", TASK_TRAP, 1, 1.0f, false},
      {"receiving", TASK_RECEIVE, 0, 1.0f, false},
  };
  for (const Case& c : cases) {
    PLAYER_setTask(p, c.task, 0, 0, 0);
    S()->touchCount = c.touches;
    Human(c.magnitude, -0.2f);
    RECEIVE_steer(p);
    EXPECT_EQ(S()->firstTouchRequested, c.asked ? 1 : 0) << c.what;
    if (c.asked) {
      EXPECT_FLOAT_EQ(S()->firstTouchHeading, -0.2f) << c.what;
      // A flick the other way within 3 ticks is the human rule's to ignore.
      Human(1.0f, 0.3f);
      RECEIVE_steer(p);
      EXPECT_FLOAT_EQ(S()->firstTouchHeading, -0.2f) << c.what;
    }
  }
}

// The stick re-aims a human's first-time kick from where he will strike the
// ball: a pass into space without a receiver goes 160 on along its heading
// in 9 ticks; a pass to feet is solved again as a leading pass to him, its
// heading taken from the start point. At most every second tick; a CPU
// receiver is left alone.
TEST_F(ReceiveTest, TheStickReAimsAHumansFirstTimePass) {
  MatchPlayer* mate = P(0, 9);
  Place(mate, 400.0f, 900.0f);
  PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
  Human(1.0f, 0.0f);
  const float touch[3] = {0.0f, 0.0f, 300.0f};
  CONTACT_setPendingTouch(p, AI_clock.matchTick + 10, touch);
  S()->action = 2, S()->passKind = 2, S()->receiver = nullptr, S()->kickHeading = 0.125f;
  RECEIVE_reaimPass(p);
  float expect[3];
  Animation::PointAtDistance(touch, 160.0f, 0.125f, expect);
  EXPECT_NEAR(S()->target[0], expect[0], 1e-3f);
  EXPECT_NEAR(S()->target[2], expect[2], 1e-3f);
  EXPECT_EQ(S()->kickTicks, 9);
  EXPECT_FLOAT_EQ(S()->kickHeading, 0.125f);

  // To feet: the leading pass, aimed from the touch point.
  ++AI_clock.matchTick;
  S()->passKind = 1, S()->receiver = mate;
  RECEIVE_reaimPass(p);
  EXPECT_FLOAT_EQ(S()->kickHeading, 0.125f);  // the tick after: not yet
  ++AI_clock.matchTick;
  RECEIVE_reaimPass(p);
  float lead[3];
  int32_t ticks = 0;
  bool spoiled = false;
  PASS_computeLeadingPass(p, mate, lead, &ticks, false, &spoiled);
  EXPECT_NEAR(MATH_distanceXZ(S()->target, lead), 0.0f, 1e-3f);
  EXPECT_EQ(S()->kickTicks, ticks);
  EXPECT_NEAR(S()->kickHeading, Animation::WrapTurn(MATH_atan2rev(lead[0] - touch[0], lead[2] - touch[2])), 1e-5f);
  EXPECT_EQ(S()->aim, spoiled ? 1 : 0);

  // A CPU receiver's kick is his choice's.
  p->controller = nullptr;
  AI_clock.matchTick += 2;
  S()->kickHeading = 0.3f;
  RECEIVE_reaimPass(p);
  EXPECT_FLOAT_EQ(S()->kickHeading, 0.3f);
}

// The stick re-targets a human's pass to feet at the teammate it points
// at; not with the stick centred, within two ticks of the last, after the
// close-ball tick, or for another pass kind.
TEST_F(ReceiveTest, TheStickReTargetsAPassToFeet) {
  SettingsStore* set = SettingsStore::Instance();
  set->SetInt("SMARTPASS_PERFECT_AMING_ANGLE", 5);
  set->SetInt("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV0", 20);
  set->SetInt("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV1", 40);
  set->SetInt("SMARTPASS_ACCEPTABLE_AMING_ANGLE_LV2", 60);
  set->SetInt("SMARTPASS_ASSIST_DIST_FAR", 80);
  set->SetInt("SMARTPASS_ASSIST_IDEAL_DIST_NEAR", 10);
  set->SetInt("SMARTPASS_ASSIST_IDEAL_DIST_FAR", 60);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(t, i), -1500.0f + 300.0f * i, t == 0 ? -2500.0f : -3000.0f);
  Place(p, 0.0f, 0.0f);
  Ball(0.0f, 0.0f);
  MatchPlayer* ahead = P(0, 9);
  MatchPlayer* right = P(0, 10);
  Place(ahead, 0.0f, 700.0f);
  Place(right, 700.0f, 0.0f);
  struct Case {
    const char* what;
    float magnitude, heading;
    int passKind;
    int32_t closeBall;  // relative to now; 0 none
    int sinceLast;
    MatchPlayer *from, *receiver;
  } cases[] = {
      {"pointing right", 1.0f, 0.25f, 1, 0, 5, ahead, right},
      {"pointing ahead", 1.0f, 0.0f, 1, 0, 5, right, ahead},
      {"before the close-ball tick", 1.0f, 0.25f, 1, 1, 5, ahead, right},
      {"centred", 0.0f, 0.25f, 1, 0, 5, ahead, ahead},
      {"one tick after the last", 1.0f, 0.25f, 1, 0, 1, ahead, ahead},
      {"past the close-ball tick", 1.0f, 0.25f, 1, -1, 5, ahead, ahead},
      {"into space", 1.0f, 0.25f, 2, 0, 5, ahead, ahead},
  };
  for (const Case& c : cases) {
    PLAYER_setTask(p, TASK_RECEIVE, 0, 0, 0);
    S()->action = 2, S()->passKind = c.passKind, S()->receiver = c.from;
    S()->closeBallTick = c.closeBall ? AI_clock.matchTick + c.closeBall : 0;
    S()->lastReaimTicks[1] = AI_clock.matchTick - c.sinceLast;
    Human(c.magnitude, c.heading);
    RECEIVE_retargetPass(p);
    EXPECT_EQ(S()->receiver, c.receiver) << c.what;
  }
}

TEST_F(ReceiveTest, ACpuReceiverAsksHisChoiceOnlyInItsWindow) {
  struct Case {
    float height;
    int touchAhead, flown;
    float ballAway;
    bool asks;
  } cases[] = {
      {20, 20, 10, 300, true},  {20, 20, 10, 330, false},  {20, 30, 10, 300, false},  {20, 20, 4, 300, false},
      {100, 35, 10, 600, true}, {100, 36, 10, 600, false}, {100, 20, 10, 650, false},
  };
  for (const Case& c : cases) {
    Receive();
    S()->touchCount = 0;
    Ball(c.ballAway, 0);
    BALL_state.position[1] = c.height;
    BALL_state.ticksSinceLaunch = c.flown;
    const float at[3] = {0, 0, 0};
    CONTACT_setPendingTouch(p, AI_clock.matchTick + c.touchAhead, at);
    EXPECT_EQ(RECEIVE_cpuAsksChoice(p), c.asks) << c.height << " " << c.touchAhead << " " << c.ballAway;
    // With a touch made he asks at once.
    S()->touchCount = 1;
    EXPECT_TRUE(RECEIVE_cpuAsksChoice(p));
    CONTACT_releasePendingTouch(p);
  }
}

TEST_F(ReceiveTest, TheRunIsKeptOnThePitch) {
  // Team 0 defends -z; the pitch is 1680 x 2640 to each side.
  struct Case {
    const char* what;
    float ballX, ballZ, heading;
    int touches;
    float x, z;  // the receiver (after a touch the look starts from him)
    bool changed;
  } cases[] = {
      {"looking over the goal line he attacks, ball central", 0, 2500, 0.0f, 0, 0, 2400, false},
      {"looking over his own goal line", 0, -2500, -0.5f, 0, 0, -2400, true},
      {"out on the wing", 1500, 0, 0.2f, 0, 1400, 0, true},
      {"central, staying on", 0, 0, 0.25f, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    Receive();
    Place(p, c.x, c.z);
    Ball(c.ballX, c.ballZ);
    S()->runHeading = c.heading;
    S()->touchCount = c.touches;
    RECEIVE_keepOnPitch(p);
    EXPECT_EQ(S()->runHeading != c.heading, c.changed) << c.what;
    if (c.changed) {
      float ahead[3];
      Animation::PointAtDistance(BALL_state.position, 240.0f, S()->runHeading, ahead);
      EXPECT_TRUE(FIELD_isOnPitch(MathVec3{ahead[0], 0, ahead[2]})) << c.what;
    }
  }
  // On the wing the run turns up the touch line toward the end he runs to.
  Receive();
  Place(p, 1400, 0);
  Ball(1500, 0);
  S()->runHeading = 0.2f;
  RECEIVE_keepOnPitch(p);
  EXPECT_LT(std::fabs(S()->runHeading), 0.05f);
  // A person's dribble after a touch: 128 ahead of him, a twenty-fourth of
  // a turn either way, the positive turn first.
  Place(p, 1560, 0);
  Human(1.0f, 0.22f);
  S()->touchCount = 1;
  S()->runHeading = 0.22f;
  RECEIVE_keepOnPitch(p);
  EXPECT_FLOAT_EQ(S()->runHeading, 0.22f - 1.0f / 24.0f);
  S()->runHeading = 0.25f;  // neither turn stays on: unchanged
  RECEIVE_keepOnPitch(p);
  EXPECT_FLOAT_EQ(S()->runHeading, 0.25f);
  // The CPU's dribble looks 320 on from the ball, which his touches send on
  // ahead of him, and turns as far as it takes (the body's check turned a
  // twenty-fourth at most).
  p->controller = nullptr;
  Place(p, 1300, 0);
  for (float heading : {0.22f, 0.25f}) {
    S()->runHeading = heading;
    RECEIVE_keepOnPitch(p);
    float ahead[3];
    Animation::PointAtDistance(BALL_state.position, 320.0f, S()->runHeading, ahead);
    EXPECT_TRUE(FIELD_isOnPitch(MathVec3{ahead[0], 0, ahead[2]})) << heading;
    EXPECT_GT(std::fabs(Animation::WrapTurn(S()->runHeading - heading)), 1.0f / 12.0f) << heading;
  }
  // A decided kick keeps its heading to the body's check.
  S()->kickRequested = 1;
  S()->runHeading = 0.22f;
  RECEIVE_keepOnPitch(p);
  EXPECT_FLOAT_EQ(S()->runHeading, 0.22f);
  S()->kickRequested = 0;
}

TEST_F(ReceiveTest, RunSpeedTable) {
  Receive();
  SettingsStore::Instance()->SetFloat("DRIBBLE_SPEED_PENALTY", 0.5f);
  MatchSetupPlayer& entry = MatchSetup::Instance()->teams[0].players[7];
  MatchPlayer* jostler = P(1, 5);
  struct Case {
    const char* what;
    bool human, sprint, fast;
    float magnitude, energy;
    float jostlerAway;
    int jostlerTask;
    float lessThanBase;  // -1: the expected speed is `speed`
    float speed;
  } cases[] = {
      {"CPU walking pace", false, false, false, 0, 1.0f, 2000, 3, -1, 7.0f},
      {"human below half stick", true, false, false, 0.4f, 1.0f, 2000, 3, -1, 0.0f},
      {"human at half stick", true, false, false, 0.5f, 1.0f, 2000, 3, -1, 3.5f},
      {"human above half stick", true, false, false, 0.8f, 1.0f, 2000, 3, -1, 7.0f},
      {"tired sprinter under the penalty", false, true, false, 0, 0.6f, 2000, 3, 0.3f, 0},
      {"fresh sprinter: the whole penalty", false, true, false, 0, 0.9f, 2000, 3, 0.5f, 0},
      {"exhausted sprinter beyond the penalty", false, true, false, 0, 0.3f, 2000, 3, 0.0f, 0},
      {"fast sprinter with a jostler near", false, true, true, 0, 0.9f, 100, 31, -1, 10.0f},
      {"fast sprinter, jostler too far", false, true, true, 0, 0.9f, 200, 31, 0.0f, 0},
      {"fast sprinter, near opponent not jostling", false, true, true, 0, 0.9f, 100, 3, 0.0f, 0},
  };
  for (const Case& c : cases) {
    p->controller = nullptr;
    if (c.human) Human(c.magnitude, 0.0f);
    p->energy = c.energy;
    entry.attributes[ATTR_PACE] = entry.attributes[ATTR_ACCELERATION] = c.fast ? 80 : 60;
    Place(jostler, c.jostlerAway, 0);
    jostler->task = c.jostlerTask;
    const float base = PLAYER_getSprintSpeed(p);
    const float expected = c.lessThanBase >= 0.0f ? base - c.lessThanBase : c.speed;
    EXPECT_NEAR(RECEIVE_runSpeed(p, c.sprint), expected, 1e-5f) << c.what;
  }
}

TEST_F(ReceiveTest, AJuggleKicksTheBallToTheSecondContact) {
  Receive();
  p->body->SetHeading(0.0f);  // up the pitch: angle 0.25 is +x
  Ball(100, 200);
  S()->firstTimeAnimation = Animation::SequenceBank::FindByName("JUGGLE_TEST");
  S()->contactTick = AI_clock.matchTick + 1;
  p->taskStep = RECEIVE_STEP_JUGGLE;
  RECEIVE_juggleStep(p);  // not yet at the contact tick
  EXPECT_EQ(p->taskStep, RECEIVE_STEP_JUGGLE);
  ++AI_clock.matchTick;
  const int32_t serial = BALL_state.kickSerial;
  RECEIVE_juggleStep(p);
  EXPECT_EQ(p->taskStep, RECEIVE_STEP_KICKWAIT);
  EXPECT_EQ(S()->touchCount, 1);
  EXPECT_EQ(S()->contactTick, AI_clock.matchTick + 12);
  EXPECT_GT(BALL_state.kickSerial, serial);
  EXPECT_EQ(S()->kickSerial, BALL_state.kickSerial);
  EXPECT_EQ(p->touchSerial, BALL_state.kickSerial);
  // The body stands 20 back from the ball along the first contact's angle
  // (+x), the second contact 30 from the body along its own (-x), at
  // height 4.
  MatchPlayer* who = nullptr;
  int32_t tick = 0;
  float at[3];
  ASSERT_TRUE(CONTACT_getPendingTouch(&who, &tick, at));
  EXPECT_EQ(who, p);
  EXPECT_EQ(tick, AI_clock.matchTick + 12);
  EXPECT_NEAR(at[0], 50.0f, 1e-3f);
  EXPECT_NEAR(at[1], 4.0f, 1e-3f);
  EXPECT_NEAR(at[2], 200.0f, 1e-3f);
  // A first-time animation with one contact has nothing to juggle.
  Receive();
  p->taskStep = RECEIVE_STEP_JUGGLE;
  S()->firstTimeAnimation = Animation::SequenceBank::FindByName("ONE_CONTACT");
  S()->contactTick = AI_clock.matchTick;
  RECEIVE_juggleStep(p);
  EXPECT_EQ(p->task, TASK_POSITIONING);
  // A ball another player has taken meanwhile is not his to play on: the
  // reception ends and the ball stays with its owner, on its flight.
  Receive();
  p->taskStep = RECEIVE_STEP_JUGGLE;
  S()->firstTimeAnimation = Animation::SequenceBank::FindByName("JUGGLE_TEST");
  S()->contactTick = AI_clock.matchTick;
  MatchPlayer* taker = P(1, 7);
  BALL_takePossession(taker, true);
  const int32_t before = BALL_state.kickSerial;
  RECEIVE_juggleStep(p);
  EXPECT_EQ(p->task, TASK_POSITIONING);
  EXPECT_EQ(BALL_state.owner, taker);
  EXPECT_EQ(BALL_state.kickSerial, before);
  BALL_releasePossession(taker, false, false);
}

TEST_F(ReceiveTest, EnteringFromTheTrapKeepsTheReceptionAndClearsTheTrapTail) {
  PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
  S()->runHeading = 0.3f;
  S()->touchCount = 2;
  S()->release = 1;
  S()->trapContactTick = 99;
  S()->firstTouchHeading = 0.4f;
  BALL_state.kickSerial = 17;
  EXPECT_TRUE(RECEIVE_enterTask(p));
  EXPECT_EQ(p->task, TASK_RECEIVE);
  EXPECT_FLOAT_EQ(S()->runHeading, 0.3f);
  EXPECT_EQ(S()->touchCount, 2);
  EXPECT_EQ(S()->release, 0);
  EXPECT_EQ(S()->trapContactTick, 0);
  EXPECT_EQ(S()->firstTouchHeading, 0.0f);
  EXPECT_EQ(S()->kickSerial, 17);
  EXPECT_EQ(p->touchSerial, 17);
  EXPECT_EQ(S()->startTick, AI_clock.matchTick);
  EXPECT_EQ(BALL_state.owner, p);  // he had touched it
  EXPECT_TRUE(RECEIVE_cameraFlag);
  EXPECT_EQ(p->ballInControl, 0);
  // Already receiving: nothing changes.
  ++AI_clock.matchTick;
  RECEIVE_enterTask(p);
  EXPECT_EQ(S()->startTick, AI_clock.matchTick - 1);
  // From any other task the scratch starts clean.
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
  S()->touchCount = 3;
  RECEIVE_enterTask(p);
  EXPECT_EQ(S()->touchCount, 0);
}

TEST_F(ReceiveTest, TheStoppageWaitIsSetOnce) {
  const float hw = kWidth / 2, hl = kLength / 2;
  struct Case {
    const char* what;
    bool touch;
    int ahead;
    float x, z, targetHeading;
    int wait;
  } cases[] = {
      {"no touch", false, 0, 0, 0, 0, 5},
      {"a touch soon on the pitch", true, 20, 0, 0, 0, 15},
      {"a touch far off", true, 31, 0, 0, 0, 5},
      {"well beyond the touch line", true, 20, hw + 40, 0, 0, 5},
      {"well beyond the goal line", true, 20, 0, hl + 40, 0, 5},
      {"just over the touch line, facing across it", true, 20, hw + 10, 0, 0.25f, 5},
      {"just over the touch line, facing up it", true, 20, hw + 10, 0, 0.0f, 15},
  };
  for (const Case& c : cases) {
    Receive();
    S()->waitTick = 0;
    // The heading his body runs toward: its travel heading.
    p->body->travelHeading = c.targetHeading;
    const float at[3] = {c.x, 0, c.z};
    if (c.touch) CONTACT_setPendingTouch(p, AI_clock.matchTick + c.ahead, at);
    RECEIVE_setWaitTick(p);
    EXPECT_EQ(S()->waitTick, AI_clock.matchTick + c.wait) << c.what;
    ++AI_clock.matchTick;
    RECEIVE_setWaitTick(p);
    EXPECT_EQ(S()->waitTick, AI_clock.matchTick - 1 + c.wait) << c.what;
    CONTACT_releasePendingTouch(p);
  }
}

TEST_F(ReceiveTest, TheTaskAfterTheReception) {
  struct Case {
    const char* what;
    const char* playing;  // null: the reception node
    int gameState;
    int practice;
    int task;
    bool settles;
    bool held = false;  // held on its clip on the bank's node, as the trap's stand is; else played through
  } cases[] = {
      {"reception node: no continuation", nullptr, GAMESTATE_INPLAY, 0, TASK_POSITIONING, false},
      {"a trap stand: no continuation", "TRAP_STAND", GAMESTATE_INPLAY, 0, TASK_POSITIONING, false, true},
      {"a sequence played through: settling", "RECEIVE_SETTLE", GAMESTATE_INPLAY, 0, TASK_SETTLE, true},
      {"a stoppage: the stoppage reaction", "RECEIVE_SETTLE", GAMESTATE_WHISTLE, 0, 26, false},
      {"a stoppage in practice: settling", "RECEIVE_SETTLE", GAMESTATE_WHISTLE, 1, TASK_SETTLE, true},
  };
  for (const Case& c : cases) {
    Receive();
    if (c.playing && c.held)
      p->body->SetController(Animation::ClipNode(Animation::SequenceBank::FindByName(c.playing), 1.0f), 0.0f, 4.0f);
    else if (c.playing)
      ASSERT_NE(Animation::PlayClip(p->body, Animation::SequenceBank::FindByName(c.playing), 0.0f, 4.0f), nullptr);
    AI_state.gameState = c.gameState;
    SettingsStore::Instance()->SetInt("PRACTICE_MODE", c.practice);
    const int settles = JOSTLE_counts().settles;
    RECEIVE_end(p, false);
    EXPECT_EQ(p->task, c.task) << c.what;
    EXPECT_EQ(JOSTLE_counts().settles - settles, c.settles ? 1 : 0) << c.what;
    EXPECT_FALSE(CONTACT_getPendingTouch(nullptr, nullptr, nullptr)) << c.what;
  }
}

// Leaving the task (the trap's exit is the reception's), the trap's
// contact, blend and run controllers and its stand give way to what
// follows them; the body is not left replaying a trap or a run toward a
// point it no longer chases.
TEST_F(ReceiveTest, LeavingHandsTheTrapControllersToTheirFollowUps) {
  using namespace Animation;
  const float point[3] = {300.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    int type;
    const char* contact;  // the contact controller's sequence
    const char* follows;
    float speed, turn;
  } cases[] = {
      {"a trap with a follow-up", ANIMCTRL_CONTACT, "TRAP_WITH_NEXT", "RECEIVE_SETTLE", 2.0f, 0.0f},
      // The move sets the body's pace: this one stands still.
      {"a trap without one: the run at the move's pace", ANIMCTRL_CONTACT, "TRAP_NO_NEXT", LOCOMOTION_RUN_GROUP, 0.0f,
       0.0f},
      {"an intercept run: striding on as it runs (just started: his pace)", ANIMCTRL_RUN, nullptr,
       LOCOMOTION_RUN_GROUP, 2.0f, 0.0f},
      {"a run-up: striding on as it runs (just started: his pace and way)", ANIMCTRL_BLEND, nullptr,
       LOCOMOTION_RUN_GROUP, 2.0f, 0.0f},
      {"a trap stand: the walk at the stand's pace", ANIMCTRL_SEQUENCENODE, "TRAP_STAND", "LOCO_WALK_DS", 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    p->body->SetHeading(0.0f);
    p->body->speed = 2.0f;
    AnimationController* played = nullptr;
    if (c.type == ANIMCTRL_BLEND) {
      played = RunUpTo(p->body, point, 0.25f, 3.0f);
    } else if (c.type == ANIMCTRL_RUN) {
      played = PLAYER_makeInterceptRun(p, 6.0f);
    } else if (c.type == ANIMCTRL_CONTACT) {
      Bank::AnimationControllerType5::Params trap;
      trap.sequence = SequenceBank::FindByName(c.contact);
      played = Bank::AnimationControllerType5::Make(trap);
    } else {
      // The trap's stand, held on its clip as the trap plays it.
      played = ClipNode(SequenceBank::FindByName(c.contact), 1.0f);
    }
    ASSERT_NE(played, nullptr) << c.what;
    p->body->SetController(played, 0.0f, 6.0f);
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    const AnimationController* now = p->body->GetCurrent();
    ASSERT_NE(now, nullptr) << c.what;
    EXPECT_STREQ(now->GetSequence()->name, c.follows) << c.what;
    // A clip sequence follows on the sequence node from its first frame; a
    // locomotion set at the pace and turn the trap left him with.
    if (now->GetSequence()->GetKind() == Bank::KIND_CLIP) {
      EXPECT_TRUE(IsClipNode(now)) << c.what;
      EXPECT_EQ(now->GetTime(), 0.0f) << c.what;
      continue;
    }
    EXPECT_EQ(now->GetType(), ANIMCTRL_PLAYSEQUENCE) << c.what;
    EXPECT_FLOAT_EQ(now->GetSpeed(), c.speed) << c.what;
    EXPECT_FLOAT_EQ(now->GetTravelHeading() - now->GetHeading(), c.turn) << c.what;
  }
}

// A player who came from the reception is still receiving while the
// animation it left him in plays; a walk or move group, an animation played
// out, or another task before does not count.
TEST_F(ReceiveTest, WasReceivingTheBallWhileTheReceptionsAnimationPlays) {
  using namespace Animation;
  struct Case {
    const char* what;
    int before;
    const char* playing;  // null: a move group
    float time;
    bool wasReceiving;
  } cases[] = {
      {"from the reception, a settle playing through", TASK_RECEIVE, "RECEIVE_SETTLE", 0.0f, true},
      {"from the reception, the settle played out", TASK_RECEIVE, "RECEIVE_SETTLE", 12.0f, false},
      {"from the reception, walking in a move group", TASK_RECEIVE, nullptr, 0.0f, false},
      {"from the trap", TASK_TRAP, "RECEIVE_SETTLE", 0.0f, false},
  };
  for (const Case& c : cases) {
    PLAYER_setTask(p, c.before, 0, 0, 0);
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    if (c.playing)
      ASSERT_NE(PlayClip(p->body, SequenceBank::FindByName(c.playing), 0.0f, 6.0f, 1.0f, c.time), nullptr);
    else
      p->body->SetController(PLAYER_makeMoveGroupNamed(LOCOMOTION_RUN_GROUP, 0.0f, 3.0f, 0.0f), 0.0f, 6.0f);
    EXPECT_EQ(PLAYER_wasReceivingBall(p, PLAYER_ANIMSTATE_PLAYING), c.wasReceiving) << c.what;
    if (c.playing && c.before == TASK_RECEIVE)
      EXPECT_EQ(PLAYER_wasReceivingBall(p, PLAYER_ANIMSTATE_ENDED), !c.wasReceiving) << c.what;
  }
}

// The ball-at-feet start is a reception for the request's player: his
// dribble at the request's speed and stride phase, whatever sequence the
// request names; a request without a player starts nothing.
TEST_F(ReceiveTest, FootControlStartsAReceptionForTheRequestsPlayer) {
  using namespace Animation;
  struct Case {
    const char* what;
    const char* sequence;
    bool withPlayer;
    bool starts;
  } cases[] = {
      {"a sequence with a touch", "ONE_CONTACT", true, true},
      {"a walk", "PLAYER_WALK_MG", true, true},
      {"no player", "ONE_CONTACT", false, false},
  };
  for (const Case& c : cases) {
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    p->body->SetController(nullptr, 0.0f, 0.0f);
    const ContactPlayRequest request{SequenceBank::FindByName(c.sequence), 4.0f, 0.5f, 1.0f, nullptr,
                                     c.withPlayer ? p : nullptr};
    CONTACT_startFootControl(&request);
    const Bank::AnimationControllerType4* now = RECEIVE_dribble(p);
    if (!c.starts) {
      EXPECT_EQ(p->task, TASK_POSITIONING) << c.what;
      EXPECT_EQ(now, nullptr) << c.what;
      continue;
    }
    EXPECT_EQ(p->task, TASK_RECEIVE) << c.what;
    ASSERT_NE(now, nullptr) << c.what;
    EXPECT_TRUE(p->body->IsCurrentNodeType4()) << c.what;
    EXPECT_FLOAT_EQ(now->RawPhase(), 0.5f) << c.what;
    EXPECT_FLOAT_EQ(now->TargetSpeed(), 4.0f) << c.what;
  }
}

// Plays the trap's move in the ball contact controller and, when asked,
// runs its clock on until its contact has been made (on the ball's current
// kick, the one his reception follows).
void PlayTrap(MatchPlayer* p, const Animation::Bank::Sequence* move, bool pastContact) {
  RECEIVE_scratch(p)->kickSerial = BALL_state.kickSerial;
  ASSERT_NE(move, nullptr);
  CONTACT_playContactMove(p, move, nullptr, false, 0.0f, 0.0f, -1.0f, nullptr);
  const auto* contact = dynamic_cast<const Animation::Bank::AnimationControllerType5*>(p->body->GetCurrent());
  ASSERT_NE(contact, nullptr);
  for (int i = 0; pastContact && i < 20 && !contact->ContactMade(); ++i) Animation::SplitAdvance(p->body, 1);
  ASSERT_EQ(contact->ContactMade(), pastContact);
}

// The trap's end: a trap that has taken the ball hands its player to the
// reception; one that has not (or whose ball is somebody else's) stands.
TEST_F(ReceiveTest, ATrapThatEndsWithTheBallHandsOverToTheReception) {
  const struct {
    const char* what;
    bool contactPassed, owner;
    bool handsOver;
  } cases[] = {
      {"ball taken", true, true, true},
      {"no contact yet", false, true, false},
      {"the ball is not his", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (BALL_state.owner) BALL_releasePossession(BALL_state.owner, false, true);
    RECEIVE_resetStats();
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    if (c.owner) BALL_takePossession(p, false);
    PlayTrap(p, Animation::SequenceBank::FindByName("TRAP_NO_NEXT"), c.contactPassed);
    if (!c.owner && BALL_state.owner) BALL_releasePossession(BALL_state.owner, false, true);
    TRAP_onTrapAnimationEnd(p);
    EXPECT_EQ(p->task, c.handsOver ? TASK_RECEIVE : TASK_TRAP);
    EXPECT_EQ(RECEIVE_dribble(p) != nullptr, c.handsOver);
    EXPECT_EQ(RECEIVE_stats().started, c.handsOver ? 1 : 0);
  }
}

// A trap that turned him on a first touch leads the reception with the jog
// turn: the reception starts from the jog turn's phase (its first frame),
// where a plain hand-over carries the body's stride on; the jog turn's node
// is only lent to it and goes back to the pool (the pool then holds what a
// plain hand-over at the same frame holds).
TEST_F(ReceiveTest, AFirstTouchTrapLeadsTheReceptionWithTheJogTurn) {
  const struct {
    const char* what;
    bool firstTouch;
    float stride;  // the body's phase at the hand-over
    float phase;   // the reception's dribble starts its run at
  } cases[] = {
      {"a plain trap: the body's stride (half way)", false, 0.5f, 0.5f},
      {"a plain trap at the stride's start", false, 0.0f, 0.0f},
      {"a first touch half way: the jog turn's first frame", true, 0.5f, 0.0f},
  };
  std::vector<int> held;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (BALL_state.owner) BALL_releasePossession(BALL_state.owner, false, true);
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    BALL_takePossession(p, false);
    PlayTrap(p, Animation::SequenceBank::FindByName("TRAP_NO_NEXT"), true);
    S()->firstTouchRequested = c.firstTouch ? 1 : 0;
    p->body->phase = c.stride;
    const int before = Animation::SequenceInstancePool::InUse();
    TRAP_onTrapAnimationEnd(p);
    ASSERT_EQ(p->task, TASK_RECEIVE);
    const Animation::Bank::AnimationControllerType4* dribble = RECEIVE_dribble(p);
    ASSERT_NE(dribble, nullptr);
    EXPECT_FLOAT_EQ(dribble->RawPhase(), c.phase);
    held.push_back(Animation::SequenceInstancePool::InUse() - before);
  }
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[2], held[1]);
}

// A receiver with the ball at his feet asked to pass: the request is stored
// in his reception and the bank's kick plays; at its contact frame the ball
// is struck through the contact layer (the receiver's turn and touch
// scheduled, the kick annotated, the receiver sent to meet it).
TEST_F(ReceiveTest, AKickFromTheFeetIsStoredAndStruckAtItsContactFrame) {
  Ball(0, 20);
  BALL_takePossession(p, true);
  Receive();
  S()->touchCount = 1;
  MatchPlayer* mate = P(0, 9);
  Place(mate, 0, 600);
  PLAYER_setTask(mate, TASK_POSITIONING, 0, 0, 0);
  const float target[3] = {0.0f, 0.0f, 600.0f};
  const int32_t serial = BALL_state.kickSerial;
  PLAYER_startPass(p, target, 30, mate, 0.0f, 1);
  EXPECT_EQ(S()->kickRequested, 1);
  EXPECT_EQ(S()->action, RECEIVE_ACTION_PASS);
  EXPECT_EQ(S()->receiver, mate);
  EXPECT_EQ(S()->kickStarted, 1);
  EXPECT_EQ(p->taskStep, RECEIVE_STEP_KICKWAIT);
  ASSERT_NE(p->body->GetCurrentSequence(), nullptr);
  EXPECT_STREQ(p->body->GetCurrentSequence()->name, "KICK_PASS");
  // Nothing leaves the foot before the contact frame (12).
  int struckAt = -1;
  for (int i = 0; i < 20 && struckAt < 0; ++i) {
    Tick();
    if (BALL_state.lastKicker == p && BALL_state.kickSerial != serial) struckAt = i;
  }
  EXPECT_EQ(struckAt, 11);
  EXPECT_EQ(BALL_state.lastKicker, p);
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(BALL_state.intendedReceiver, mate);
  EXPECT_EQ(CONTACT_kickAnnotation.serial, BALL_state.kickSerial);
  EXPECT_EQ(CONTACT_kickAnnotation.receiver, mate);
  EXPECT_EQ(CONTACT_receiverSchedule.turnPending, 0);
  EXPECT_EQ(CONTACT_receiverSchedule.touchTick, AI_clock.matchTick - 1 + 30);
  EXPECT_EQ(mate->task, TASK_TRAP);  // the named receiver takes the trap stand for it
  EXPECT_EQ(FIRSTTIME_stats().footKicksStruck[RECEIVE_ACTION_PASS], 1);
  EXPECT_NE(p->task, TASK_RECEIVE);  // his reception ended with the strike
}

// The ball runs ahead of a dribbler between his touches: a kick from the
// feet whose contact puts the foot 20 ahead starts only with the ball there
// as the contact comes; asked with the ball run on, it stays asked and
// starts in the approach step once the ball is back at the foot. Asked in
// place of a trick he plays (whose clip carries him and the ball) it
// starts at once.
TEST_F(ReceiveTest, AKickFromTheFeetWaitsForTheBallAtTheFoot) {
  std::string bank = std::string(kBank) + kReceptionBank;
  const std::string untimed = "seq KICK_PASS kind=1 group=0 duration=24\nevent 28 12\n";
  bank.replace(bank.find(untimed), untimed.size(),
               "seq KICK_PASS kind=1 group=0 duration=24\nevent 27 12 distance=20\nevent 28 12\n");
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
  PLAYER_resolveMoveGroups();
  MatchPlayer* mate = P(0, 9);
  const float target[3] = {0.0f, 0.0f, 600.0f};
  const struct {
    const char* what;
    float x, z;
    bool trick;
    bool starts;
  } cases[] = {
      {"at the foot", 0.0f, 20.0f, false, true},
      {"a touch ahead", 0.0f, 90.0f, false, false},
      {"beside him", 60.0f, 0.0f, false, false},
      {"a touch ahead, in a trick", 0.0f, 90.0f, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (BALL_state.owner) BALL_releasePossession(BALL_state.owner, false, true);
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    Place(p, 0, 0);
    p->body->SetHeading(0.0f);
    p->body->speed = 0.0f;
    Place(mate, 0, 600);
    PLAYER_setTask(mate, TASK_POSITIONING, 0, 0, 0);
    const float ball[3] = {c.x, 0.0f, c.z};
    BALL_place(ball, false);
    BALL_takePossession(p, true);
    Receive();
    S()->touchCount = 1;
    if (c.trick) {
      S()->trickActive = 1;
      p->taskStep = RECEIVE_STEP_TRICK;
    }
    PLAYER_startPass(p, target, 30, mate, 0.0f, 1);
    EXPECT_EQ(S()->kickRequested, 1);
    EXPECT_EQ(S()->kickStarted, c.starts ? 1 : 0);
    if (c.starts) continue;
    EXPECT_NE(p->body->GetCurrentSequence() ? p->body->GetCurrentSequence()->name : "", std::string("KICK_PASS"));
    // The ball back at his foot, on a flight of his (as his touch stamps
    // it): the next approach step plays the kick.
    const float feet[3] = {0.0f, 0.0f, 20.0f};
    BALL_place(feet, false);
    S()->kickSerial = BALL_state.kickSerial;
    Tick();
    EXPECT_EQ(S()->kickStarted, 1);
    EXPECT_EQ(p->taskStep, RECEIVE_STEP_KICKWAIT);
  }
}

// A kick asked while the trap ran toward its contact, that no first-time
// kick met, is still open when the trap takes the ball: the person's pass
// press (or the CPU's kick) is played from his feet as the trap lets him go,
// and the ball leaves at the kick's contact frame.
TEST_F(ReceiveTest, AKickAskedDuringATrapIsPlayedFromTheFeetWhenTheTrapEnds) {
  MatchPlayer* mate = P(0, 9);
  const float target[3] = {0.0f, 0.0f, 600.0f};
  const struct {
    const char* what;
    bool human;
    int action;
  } cases[] = {
      {"the person's pass", true, RECEIVE_ACTION_PASS},
      {"the CPU's kick to a point", false, RECEIVE_ACTION_POINT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (BALL_state.owner) BALL_releasePossession(BALL_state.owner, false, true);
    FIRSTTIME_resetStats();
    RECEIVE_resetStats();
    Place(p, 0, 0);
    Place(mate, 0, 600);
    PLAYER_setTask(mate, TASK_POSITIONING, 0, 0, 0);
    Ball(0, 20);
    PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
    p->controller = nullptr;
    if (c.human) Human(0.0f, 0.0f);
    // Asked before the contact: stored, nothing plays yet.
    if (c.action == RECEIVE_ACTION_PASS)
      PLAYER_startPass(p, target, 30, mate, 0.0f, 1);
    else
      PLAYER_startKick(p, target, 30.0f, 0.0f, nullptr, 0, 0);
    ASSERT_EQ(S()->kickRequested, 1);
    ASSERT_EQ(S()->kickStarted, 0);
    // The trap takes the ball at its contact and plays on to its end.
    PlayTrap(p, Animation::SequenceBank::FindByName("TRAP_NO_NEXT"), true);
    ASSERT_EQ(BALL_state.owner, p);
    TRAP_onTrapAnimationEnd(p);
    EXPECT_EQ(p->task, TASK_RECEIVE);
    EXPECT_EQ(S()->kickStarted, 1);
    EXPECT_EQ(S()->action, c.action);
    EXPECT_EQ(p->taskStep, RECEIVE_STEP_KICKWAIT);
    ASSERT_NE(p->body->GetCurrentSequence(), nullptr);
    EXPECT_STREQ(p->body->GetCurrentSequence()->name,
                 c.action == RECEIVE_ACTION_PASS ? "KICK_PASS" : "KICK_SHOT");
    for (int i = 0; i < 30 && !FIRSTTIME_stats().footKicksStruck[c.action]; ++i) Tick();
    EXPECT_EQ(BALL_state.lastKicker, p);
    EXPECT_EQ(BALL_state.owner, nullptr);
    EXPECT_EQ(FIRSTTIME_stats().footKicksStruck[c.action], 1);
    if (c.action == RECEIVE_ACTION_PASS) EXPECT_EQ(BALL_state.intendedReceiver, mate);
  }
  if (BALL_state.owner) BALL_releasePossession(BALL_state.owner, false, true);
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
}

// A reception left while its dribble's run still fades (into the jostle's
// set here) hands the body a run of its own. The dribble fading out under
// it goes on playing its own root, so the body must not play that root: it
// steers the run like any run it plays, and the fading dribble neither moves
// it a second time a tick nor plays its touches into it.
TEST_F(ReceiveTest, ADribbleLeftInMidFadeHandsTheBodyARunOfItsOwn) {
  using namespace Animation;
  Receive(4.0f);
  for (int i = 0; i < 12; ++i) Tick();
  ASSERT_TRUE(RECEIVE_setJostled(p, true, 1, P(1, 2)));
  Bank::AnimationControllerType4* dribble = RECEIVE_dribble(p);
  ASSERT_NE(dribble, nullptr);
  ASSERT_GT(dribble->Root()->GetBlendRemaining(), 0.0f);
  AddRef(dribble);  // it fades out on the body; kept to look at
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
  AnimationController* run = p->body->GetCurrent();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->GetType(), ANIMCTRL_PLAYSEQUENCE);
  EXPECT_NE(run, dribble->Root()->Current());
  EXPECT_NE(run, static_cast<const AnimationController*>(dribble->Root()));
  // A target off his left, nearer than a turn move: only the run's steering
  // takes him there.
  const float* at = p->body->GetPosition();
  const float travel = p->body->travelHeading;
  float target[3];
  PointAtDistance(at, 120.0f, travel - 0.25f, target);
  p->body->SetTargetPosition(target, 0);
  p->body->requestedSpeed = p->body->speed;
  for (int i = 0; i < 10; ++i) {
    float before[3];
    std::memcpy(before, p->body->GetPosition(), sizeof before);
    SplitAdvance(p->body, 1);
    EXPECT_LE(MATH_distanceXZ(before, p->body->GetPosition()), p->body->speed + 0.5f) << i;
    ASSERT_EQ(p->body->GetCurrent()->GetType(), ANIMCTRL_PLAYSEQUENCE) << i;
  }
  EXPECT_LT(WrapTurn(p->body->travelHeading - travel), -0.05f);
  Release(dribble);
}

TEST_F(ReceiveTest, TheTrapHandsOverAndTheReceiverKeepsTheBall) {
  PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
  BALL_takePossession(p, true);
  PlayTrap(p, Animation::SequenceBank::FindByName("TRAP_NO_NEXT"), true);
  TRAP_onTrapAnimationEnd(p);
  EXPECT_EQ(RECEIVE_stats().started, 1);
  Human(1.0f, 0.0f);  // runs up the pitch
  // His dribble's touches kick the ball on: it flies between them.
  for (int i = 0; i < 48; ++i) {
    Tick();
    BALL_tick();
    BALL_update(1);
  }
  EXPECT_EQ(p->task, TASK_RECEIVE);
  EXPECT_TRUE(PLAYER_isInReceivingAnimation(p));
  EXPECT_EQ(BALL_state.owner, p);
  EXPECT_GE(S()->touchCount, 2);
  // On his way up the pitch with the ball a touch ahead of him (the
  // dribble gathers pace at 0.4 a tick and kicks the ball on ahead of his
  // stride).
  EXPECT_GT(p->body->GetPosition()[2], 150.0f);
  EXPECT_LT(MATH_distanceXZ(BALL_state.position, p->body->GetPosition()), 80.0f);
  // His touch is reserved on the dribble's next touch.
  MatchPlayer* who = nullptr;
  ASSERT_TRUE(CONTACT_getPendingTouch(&who, nullptr, nullptr));
  EXPECT_EQ(who, p);
  // He leaves with the ball under control and no touch reserved.
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
  EXPECT_EQ(p->ballInControl, 1);
  EXPECT_FALSE(CONTACT_getPendingTouch(nullptr, nullptr, nullptr));
}

TEST_F(ReceiveTest, AJostledReceiverLeansAwayFromHisDuellist) {
  Receive();
  EXPECT_FALSE(RECEIVE_setJostled(P(1, 1), true, 1, p));  // no reception node
  struct Case {
    float run;
    int side;
    float expected;
  } cases[] = {
      {0.1f, 1, 0.0f}, {0.1f, -1, 0.027777778f}, {-0.3f, 1, -0.3f}, {-0.3f, -1, 0.0f}, {-0.45f, 0, -0.375f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(RECEIVE_setJostled(p, true, c.side, P(1, 2)));
    AI_state.gameState = GAMESTATE_WHISTLE;  // the CPU steering leaves the run alone
    p->body->SetHeading(0.0f);
    S()->runHeading = c.run;
    ASSERT_TRUE(RECEIVE_tick(p));
    EXPECT_NEAR(S()->runHeading, c.expected, 1e-6f) << c.run << " " << c.side;
    EXPECT_EQ(S()->runSpeed, 6.5f);
  }
  EXPECT_EQ(S()->duellist, P(1, 2));
  EXPECT_TRUE(RECEIVE_setJostled(p, false, 0, nullptr));
  EXPECT_EQ(S()->jostled, 0);
  // A duel that ends while he plays another controller (a touch, a kick)
  // ends his mark too: left set, it steered his next run away from a
  // duellist who had gone. Another task's scratch is left alone.
  for (bool receiving : {true, false}) {
    Receive();
    ASSERT_TRUE(RECEIVE_setJostled(p, true, 1, P(1, 2)));
    p->body->SetController(PLAYER_makeMoveGroupNamed(Animation::LOCOMOTION_RUN_GROUP, 0.0f, 3.0f, 0.0f), 0.0f, 6.0f);
    if (!receiving) p->task = TASK_POSITIONING;
    EXPECT_FALSE(RECEIVE_setJostled(p, false, 0, nullptr));
    EXPECT_EQ(S()->jostled, receiving ? 0 : 1) << receiving;
    EXPECT_EQ(S()->duellist, receiving ? nullptr : P(1, 2)) << receiving;
  }
}

TEST_F(ReceiveTest, TheContestFavoursThePlayerWithTheAdvantages) {
  Receive();
  EXPECT_TRUE(CONTEST_winsAgainstChallenger(p));  // nobody contests
  MatchPlayer* rival = P(1, 6);
  S()->challenger = rival;
  // Side by side, both facing up the pitch: neither is behind the other.
  Place(p, 0, 0);
  Place(rival, 40, 0);
  p->body->SetHeading(0.0f);
  rival->body->SetHeading(0.0f);
  SettingsStore::Instance()->SetInt("OPTIONS/DIFFICULTY_LEVEL", 2);
  auto wins = [&] {
    SIMRAND_seed(7);
    int n = 0;
    for (int i = 0; i < 2000; ++i) n += CONTEST_winsAgainstChallenger(p) ? 1 : 0;
    return n;
  };
  const int even = wins();
  EXPECT_GT(even, 900);
  EXPECT_LT(even, 1100);
  // In his own penalty area he is raised once.
  Place(p, 0, -2300);
  Place(rival, 40, -2300);
  const int home = wins();  // about 5 in 8
  EXPECT_GT(home, 1150);
  // The lowest difficulty raises him twice more against a CPU side, when his
  // own side is human.
  SettingsStore::Instance()->SetInt("OPTIONS/DIFFICULTY_LEVEL", 0);
  AI_teams[0].humanControllers = 1;
  EXPECT_GT(wins(), home + 200);
  AI_teams[0].humanControllers = 0;
}

// An opponent on his intercept run who comes up behind a receiver already
// carrying the ball in his reception leaves the ball to him and takes him
// on at his side; a receiver beside his run, or one not yet dribbling (still
// in his trap), leaves the run going.
TEST_F(ReceiveTest, ARunUpBehindADribblingReceiverBecomesASideDuel) {
  struct Case {
    const char* what;
    float x, z;  // where the runner starts, the ball 600 up the pitch
    bool dribbling;
    bool duel;
  } cases[] = {
      {"straight behind the dribbler", 0.0f, -60.0f, true, true},
      {"beside the dribbler", -60.0f, 0.0f, true, false},
      {"behind a receiver still trapping", 0.0f, -60.0f, false, false},
  };
  MatchPlayer* runner = P(1, 5);
  for (const Case& c : cases) {
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    PLAYER_setTask(runner, TASK_POSITIONING, 0, 0, 0);
    Receive();
    if (!c.dribbling) {
      PLAYER_setTask(p, TASK_TRAP, TRAP_STEP_STAND, 0, 0);
      ASSERT_EQ(RECEIVE_dribble(p), nullptr) << c.what;
    }
    BALL_takePossession(p, true);
    PLAYER_setTask(runner, TASK_TRAP, TRAP_STEP_WAIT, 0, 0);
    RECEIVE_scratch(runner)->kickSerial = BALL_state.kickSerial;
    Place(runner, c.x, c.z);
    runner->body->SetHeading(0.0f);
    Animation::Bank::AnimationControllerType7* run = PLAYER_makeInterceptRun(runner, 8.0f);
    ASSERT_NE(run, nullptr) << c.what;
    runner->body->SetController(run, 0.0f, 6.0f);
    ASSERT_EQ(PLAYER_interceptRun(runner), run) << c.what;
    BALL_setIntendedReceiver(nullptr);
    const int duels = JOSTLE_counts().duels;
    TRAP_update(runner);
    // The duel takes over from the run (what it goes on to is its own).
    EXPECT_EQ(JOSTLE_counts().duels - duels, c.duel ? 1 : 0) << c.what;
    if (c.duel) {
      EXPECT_EQ(BALL_state.intendedReceiver, p) << c.what;
      EXPECT_NE(runner->task, TASK_TRAP) << c.what;
    } else {
      EXPECT_NE(BALL_state.intendedReceiver, p) << c.what;
      EXPECT_EQ(runner->task, TASK_TRAP) << c.what;
      EXPECT_EQ(PLAYER_interceptRun(runner), run) << c.what;
    }
  }
}

// When a ball chaser is sent to trap the ball, the named receiver of his
// team (the one the chaser's stand lets keep his reception) gives it up to
// him while he is still on an intercept run, whichever side's receiver
// asks; a named receiver already dribbling keeps it.
TEST_F(ReceiveTest, AChaserSentToTheBallEndsHisTeammatesInterceptRun) {
  struct Case {
    const char* what;
    int32_t tick;  // a multiple of 7 picks the asker's own chaser
    int side;      // of the chaser and the named receiver
    bool running;
  } cases[] = {
      {"the asker himself on a run, his own chaser", 1001, 0, true},
      {"an opponent on a run, the opposing chaser", 1002, 1, true},
      {"an opponent dribbling, the opposing chaser", 1002, 1, false},
  };
  for (const Case& c : cases) {
    for (int t = 0; t < 2; ++t)
      for (int i = 1; i < TEAM_PLAYERS; ++i) {
        PLAYER_setTask(P(t, i), TASK_POSITIONING, 0, 0, 0);
        P(t, i)->run.markingState = 0;
      }
    if (BALL_state.owner) BALL_releasePossession(BALL_state.owner, false, false);
    MatchPlayer* chaser = P(c.side, 9);
    chaser->run.markingState = 1;
    MatchPlayer* receiver = c.side == 0 ? p : P(1, 5);
    if (receiver != p) Receive();  // the asker is receiving too
    Receive(0.0f, receiver);
    if (c.running) {
      Animation::Bank::AnimationControllerType7* run = PLAYER_makeInterceptRun(receiver, 8.0f);
      ASSERT_NE(run, nullptr) << c.what;
      receiver->body->SetController(run, receiver->body->GetHeading(), 6.0f);
    }
    BALL_setIntendedReceiver(receiver);
    AI_clock.matchTick = c.tick;
    const bool goesOn = RECEIVE_tick(p);
    EXPECT_EQ(goesOn, receiver != p) << c.what;
    EXPECT_EQ(chaser->task, TASK_TRAP) << c.what;
    EXPECT_EQ(receiver->task, c.running ? TASK_POSITIONING : TASK_RECEIVE) << c.what;
  }
}

}  // namespace
}  // namespace playertest
