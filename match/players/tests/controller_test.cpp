// Human controllers, action lists, switching and hand-over on the fixture's
// two teams (team 0 attacks +z).
#include "match/players/firstrequest.h"
#include "match/players/controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "match/core/aicmd.h"
#include "match/core/controlswitch.h"
#include "match/players/pendingtouch.h"
#include "match/core/servicelog.h"
#include "match/players/controlaction.h"
#include "match/players/goaliestate.h"
#include "match/players/handover.h"
#include "match/players/skill.h"
#include "match/players/ballcontact.h"
#include "match/players/goaliestate.h"
#include "match/rules/freekickshot.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplaystate.h"
#include "match/rules/kickoff.h"
#include "match/rules/penalty.h"
#include "anim/angle.h"
#include "match/core/positioning_access.h"
#include "match/players/playerquery.h"
#include "platform/alloccount.h"
#include "player_fixture.h"

namespace playertest {
namespace {

// Heel flicks asked for: in reception (the skill moves' count of requests)
// and queued by a trapping player.
int HeelFlicks() { return SKILL_stats().heelFlickRequests + SKILL_stats().heelFlicksQueued; }
// Kick requests the actions made (stored, or asked of a player who could
// not take one).
int KickRequests() { return FIRSTREQUEST_stats().stored + FIRSTREQUEST_stats().passedOn; }

class ControllerTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    CONTROLLER_initAll();
    CONTROLLER_startMatchSwitching();
    SETPLAY_resetState();
    CONTACT_resetTouches();
    STANDINCALLS_reset();
    StartMatch();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 1000;
    AI_clock.ticksThisStep = 1;
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i) P(t, i)->task = 3;
  }
  void TearDown() override {
    SETPLAY_resetState();
    CONTACT_resetTouches();
    PlayerTest::TearDown();
  }
  static HumanController* Attach(int n, MatchPlayer* p) {
    HumanController* c = CONTROLLER_get(n);
    c->player = p;
    p->controller = c;
    ++p->team->humanControllers;
    CONTROL_initActionList(c);
    return c;
  }
  static int16_t* In(HumanController* c) { return c->input[c->activeBlock].field; }
  static void Layout(HumanController* c, int layout) {
    In(c)[CONTROLLER_LAYOUT_CHANNEL] = static_cast<int16_t>(layout);
  }
  // One tick: last tick's block kept, this tick's buttons set.
  static void Buttons(HumanController* c, std::initializer_list<int> held) {
    std::memcpy(&c->input[c->activeBlock ^ 1], &c->input[c->activeBlock], sizeof(ControllerInputBlock));
    c->activeBlock ^= 1;
    for (int ch = 6; ch <= 17; ++ch) In(c)[ch] = 0;
    for (int ch : held) In(c)[ch] = 1;
  }
  static void Tick(HumanController* c) {
    CONTROLLER_tick(c);
    ++AI_clock.matchTick;
  }
  static int Calls(const char* name) { return STANDINCALLS_count(name); }
  // An action fired: a stand-in action notes itself, a built one asks for
  // a kick or a pass.
  static int Fired(const char* name) { return Calls(name) + KickRequests(); }
};

// ---- channels and the input path ------------------------------------------------

TEST_F(ControllerTest, InputCommandFlipsThenCopiesAndChannelsReadByLayout) {
  HumanController* c = CONTROLLER_get(3);
  uint8_t payload[96] = {};
  auto put = [&](int half, int ch, int v) {
    payload[48 * half + 2 * ch] = static_cast<uint8_t>(v & 0xFF);
    payload[48 * half + 2 * ch + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  };
  // The input system writes the inactive block (1), then sends both.
  ASSERT_EQ(CONTROLLER_getInputBlock(3), &c->input[1]);
  put(0, 7, 1);  // last tick: pass held
  put(1, 0, -100), put(1, 1, 30), put(1, 2, 128), put(1, 22, 300), put(1, 23, 4), put(1, 7, 0);
  put(0, 23, 4);
  CONTROLLER_applyInputCommand(3, payload);
  EXPECT_EQ(c->activeBlock, 1);
  struct Case {
    int layout, channel, read;
  } cases[] = {
      {4, 0, -1},   {4, 1, 1},  {4, 2, 1},  {4, 22, 1},
      {4, 4, 0},                                         // analog axes read as signs, the angle >> 8
      {3, 0, -100}, {3, 1, 30}, {3, 22, 1}, {3, 14, 0},  // digital axes raw; 14 absent in layout 3
      {9, 0, 0},    {9, 22, 0}, {-1, 1, 0},              // no table: everything reads 0
  };
  for (const Case& k : cases) {
    Layout(c, k.layout);
    c->input[0].field[23] = static_cast<int16_t>(k.layout);
    EXPECT_EQ(CONTROLLER_readChannel(c, k.channel), k.read) << k.layout << " " << k.channel;
  }
  Layout(c, 4);
  c->input[0].field[23] = 4;
  EXPECT_TRUE(CONTROLLER_wasChannelReleased(c, 7));
  EXPECT_FALSE(CONTROLLER_wasChannelReleased(c, 8));
  EXPECT_EQ(CONTROLLER_get(20), nullptr);
  EXPECT_EQ(CONTROLLER_get(-1), nullptr);
  EXPECT_EQ(CONTROLLER_getInputBlock(20), nullptr);
}

// ---- sticks -------------------------------------------------------------------------

TEST_F(ControllerTest, StickToPolarUsesTheLargerAxisWithADeadZone) {
  struct Case {
    int a, b;
    float magnitude, heading;
  } cases[] = {
      {100, 30, 0.787f, std::atan2(100.0f, 30.0f) / 6.2831853f},
      {10, 10, 0.0f, 0.0f},
      {128, 0, 1.0f, 0.25f},
      {0, -128, 1.0f, -0.5f},
      {0, 0, 0.0f, 0.0f},
  };
  for (const Case& k : cases) {
    float h, m;
    CONTROLLER_stickToPolar(k.a, k.b, &h, &m);
    EXPECT_NEAR(m, k.magnitude, 0.001f) << k.a << "," << k.b;
    EXPECT_NEAR(std::fabs(h), std::fabs(k.heading), 0.0001f) << k.a << "," << k.b;
  }
}

TEST_F(ControllerTest, ViewAngleIsAddedAndWrapped) {
  HumanController* c = Attach(0, P(0, 5));
  Layout(c, 4);
  In(c)[22] = 256;
  EXPECT_NEAR(CONTROLLER_applyViewAngle(c, 0.0f), 0.25f, 1e-6f);
  EXPECT_NEAR(CONTROLLER_applyViewAngle(c, 0.375f), -0.375f, 1e-6f);
  In(c)[0] = 127;  // raw heading 0
  Tick(c);
  float h;
  ASSERT_TRUE(CONTROLLER_getStickHeading(c, &h));
  EXPECT_NEAR(h, 0.25f, 1e-6f);
}

TEST_F(ControllerTest, AimHeadingFollowsSnapsOrStepsByTheSnapAngle) {
  HumanController* c = Attach(0, P(0, 5));
  Layout(c, 4);
  In(c)[1] = 127;  // the stick's pair (ch 1, ch 0) gives heading 0.25
  Tick(c);
  EXPECT_FLOAT_EQ(c->aimHeading, 0.25f);  // snap angle 0: every tick snaps
  In(c)[1] = 0, In(c)[0] = 127;
  Tick(c);
  EXPECT_FLOAT_EQ(c->aimHeading, 0.0f);

  SettingsStore::Instance()->SetInt("DIGITAL_SNAPTOANGLE", 90);
  c->aimHeading = c->aimTarget = c->previousAimTarget = 0.05f;
  In(c)[1] = 127, In(c)[0] = 0;  // 0.2 away: 3 degrees a tick
  for (int t = 1; t <= 3; ++t) {
    Tick(c);
    EXPECT_NEAR(c->aimHeading, 0.05f + t * 0.008333334f, 1e-5f) << t;
  }
  // An exact reversal of the target snaps at once.
  In(c)[1] = -127;
  Tick(c);
  EXPECT_FLOAT_EQ(c->aimHeading, -0.25f);
}

TEST_F(ControllerTest, HeadingLockAnswersWithTheStickCentredUntilItEnds) {
  HumanController* c = Attach(0, P(0, 5));
  Layout(c, 4);
  CONTROLLER_lockHeading(c, 0.3f, 10);
  float h;
  for (int t = 0; t < 10; ++t) {
    ASSERT_TRUE(CONTROLLER_getHeading(c, &h)) << t;
    EXPECT_FLOAT_EQ(h, 0.3f);
    ++AI_clock.matchTick;
  }
  EXPECT_FALSE(CONTROLLER_getHeading(c, &h));
  EXPECT_EQ(c->lockEnd, 0);
}

// A human follows the automatic positioning while his stick has pointed its
// way (within 0.0611 turns) in the last 25 ticks, or for 10 ticks after a
// switch; a stick held elsewhere lets him go.
TEST_F(ControllerTest, StickFollowsTheAutomaticPositioningForTwentyFiveTicks) {
  MatchPlayer* p = P(0, 7);
  HumanController* c = Attach(0, p);
  c->switchTick = -1000;
  float target[3];
  TEAM_getPositioningTarget(0, p->formationSlot, target);
  const float away[3] = {target[0] + 500.0f, p->body->GetPosition()[1], target[2]};
  p->body->SetPosition(away);
  const float toTarget = PLAYER_getHeadingTo(p, target);
  c->stickMagnitude = 1.0f;
  c->stickHeading = Animation::WrapTurn(toTarget + 0.25f);
  EXPECT_FALSE(CONTROLLER_isStickFollowingAuto(p)) << "never pointed its way";
  c->stickHeading = Animation::WrapTurn(toTarget + 0.06f);
  EXPECT_TRUE(CONTROLLER_isStickFollowingAuto(p));
  c->stickHeading = Animation::WrapTurn(toTarget - 0.25f);
  AI_clock.matchTick += 24;
  EXPECT_TRUE(CONTROLLER_isStickFollowingAuto(p)) << "24 ticks on";
  AI_clock.matchTick += 1;
  EXPECT_FALSE(CONTROLLER_isStickFollowingAuto(p)) << "25 ticks on";
  c->switchTick = AI_clock.matchTick - 9;
  EXPECT_TRUE(CONTROLLER_isStickFollowingAuto(p)) << "switched to 9 ticks ago";
  EXPECT_FALSE(CONTROLLER_isStickFollowingAuto(P(0, 8))) << "no controller";
}

TEST_F(ControllerTest, FlickRepeatsWhileHeldAndOnceMoreInReception) {
  HumanController* c = Attach(0, P(0, 5));
  Layout(c, 4);
  // A receiver of an earlier kick: each flick call starts a heel flick.
  P(0, 5)->task = 27;
  BALL_state.kickSerial = 7;
  In(c)[3] = 127;
  for (int t = 0; t < 3; ++t) Tick(c);
  EXPECT_EQ(HeelFlicks(), 3);
  EXPECT_EQ(c->flickHold, 3);
  In(c)[3] = 0;
  Tick(c);
  EXPECT_EQ(HeelFlicks(), 4);
  EXPECT_EQ(c->flickHold, 0);
  AI_clock.matchTick += 4;
  Tick(c);
  EXPECT_EQ(HeelFlicks(), 4);
}

TEST_F(ControllerTest, GetForTeamTakesTheNthModuloTheCount) {
  Attach(2, P(0, 3));
  HumanController* second = Attach(7, P(0, 6));
  Attach(4, P(1, 6));
  EXPECT_EQ(CONTROLLER_getForTeam(5, 0), second);
  EXPECT_EQ(CONTROLLER_getForTeam(0, 0), CONTROLLER_get(2));
  EXPECT_EQ(CONTROLLER_getForTeam(0, 1), CONTROLLER_get(4));
  AI_teams[1].humanControllers = 0;
  EXPECT_EQ(CONTROLLER_getForTeam(0, 1), nullptr);
}

TEST_F(ControllerTest, RumbleAllReachesEveryControlledPlayerRelativeToHisBody) {
  static int s_calls[20];
  static float s_heading[20];
  for (int& n : s_calls) n = 0;
  CONTROLLER_setInputHook([](int controller, int strength, float heading, int duration) {
    s_calls[controller] += strength == 5 && duration == 15 ? 1 : 100;
    s_heading[controller] = heading;
    return 0;
  });
  Attach(2, P(0, 3))->player->body->SetHeading(0.1f);
  Attach(9, P(1, 3))->player->body->SetHeading(-0.2f);
  CONTROLLER_rumbleAll(5, 0.0f, 15);
  CONTROLLER_setInputHook([](int, int, float, int) { return 0; });
  EXPECT_EQ(s_calls[2], 1);
  EXPECT_EQ(s_calls[9], 1);
  EXPECT_EQ(s_calls[0], 0);
  EXPECT_FLOAT_EQ(s_heading[2], 0.15f);
  EXPECT_FLOAT_EQ(s_heading[9], 0.45f);
}

// ---- action lists ----------------------------------------------------------------

TEST_F(ControllerTest, HeldButtonWaitsForANewPressAfterASwitch) {
  MatchPlayer* p = P(0, 5);
  HumanController* c = Attach(0, p);
  Layout(c, 4);
  BALL_state.owner = p;
  BALL_state.intendedReceiver = p;
  Place(p, 0, -500);
  Buttons(c, {8});  // the pass press fires at once
  Tick(c);
  EXPECT_EQ(Fired("ACTION_smartPass"), 1);
  CONTROLLER_switchPlayer(p, P(0, 6), 1, 0, -1);
  BALL_state.owner = P(0, 6);
  BALL_state.intendedReceiver = P(0, 6);
  for (int t = 0; t < 2; ++t) {
    Buttons(c, {8});  // still held
    Tick(c);
  }
  EXPECT_EQ(Fired("ACTION_smartPass"), 1);
  Buttons(c, {});
  Tick(c);
  Buttons(c, {8});
  Tick(c);
  EXPECT_EQ(Fired("ACTION_smartPass"), 2);
}

TEST_F(ControllerTest, OnTheBallBindingsByButtonAndSituation) {
  struct Case {
    int channel;
    bool modifier;
    float z;
    const char* fired;  // on press (one-shot) or on release (hold)
    int onPress, onRelease;  // fired after the press and after the release
  } cases[] = {
      {8, false, -500, "ACTION_smartPass", 1, 1},      {8, true, -500, "ACTION_powerPass", 0, 1},
      {7, false, -500, "ACTION_clearance", 1, 1},      {6, false, -500, "ACTION_throughPass", 1, 1},
      {6, true, -500, "ACTION_lobThroughPass", 1, 1},  {9, false, -500, "ACTION_lobOrClearance", 0, 1},
      // The shot's hold asks for the kick on the press (B) and again on the
      // release (A), which finds it under way and shoots it.
      {7, false, 500, "ACTION_shoot", 1, 2},
  };
  for (const Case& k : cases) {
    SetUp();
    MatchPlayer* p = P(0, 5);
    HumanController* c = Attach(0, p);
    Layout(c, 4);
    BALL_state.owner = p;
    BALL_state.intendedReceiver = p;
    Place(p, 0, k.z);
    if (k.modifier) Buttons(c, {10}), Tick(c);
    Buttons(c,
            k.modifier ? std::initializer_list<int>{k.channel, 10} : std::initializer_list<int>{k.channel});
    Tick(c);
    EXPECT_EQ(Fired(k.fired), k.onPress) << k.fired;
    Buttons(c, k.modifier ? std::initializer_list<int>{10} : std::initializer_list<int>{});
    Tick(c);
    EXPECT_EQ(Fired(k.fired), k.onRelease) << k.fired;
    TearDown();
  }
  SetUp();
}

TEST_F(ControllerTest, ContextRules) {
  MatchPlayer* p = P(0, 9);
  HumanController* c = Attach(0, p);
  Layout(c, 4);
  p->task = 3;
  // A shooter stays out of the buttons for 20 ticks, unless in the box.
  BALL_state.lastKicker = p;
  BALL_state.ticksSinceLaunch = 5;
  Place(p, 0, 1000);
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_NONE);
  Place(p, 0, 2000);  // deeper than 2640 - 864
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_OFF_BALL);
  Place(p, 0, 1000);
  BALL_state.ticksSinceLaunch = 21;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_OFF_BALL);
  // Receiving turns 2 into 0.
  p->task = 27;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_ON_BALL);
  p->task = 3;
  BALL_state.intendedReceiver = p;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_ON_BALL);
  BALL_state.intendedReceiver = P(1, 4);
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_OFF_BALL);
  // No receiver: the restart taker (kept until the ball is next touched) is
  // on a loose ball like the team's focus player; anyone else is off it.
  BALL_state.intendedReceiver = nullptr;
  BALL_state.lastKicker = nullptr;
  p->team->focusPlayer = P(0, 3);
  AI_state.restartTaker = nullptr;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_OFF_BALL);
  AI_state.restartTaker = p;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_LOOSE_BALL);
  AI_state.restartTaker = nullptr;
  p->team->focusPlayer = p;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_LOOSE_BALL);
  p->team->focusPlayer = nullptr;
  // A kick-off taker waiting for his kick input takes the restart taker's
  // context; otherwise he has none.
  AI_state.gameState = GAMESTATE_KICKOFF;
  p->task = TASK_KICKOFF_TAKER;
  for (const bool pending : {false, true}) {
    SETPLAY_setPending(pending);
    EXPECT_EQ(CONTROL_chooseContext(p), pending ? CONTEXT_RESTART_TAKER : CONTEXT_NONE) << pending;
  }
  SETPLAY_setPending(false);
  p->task = 3;
  AI_state.gameState = GAMESTATE_INPLAY;
  BALL_state.intendedReceiver = P(1, 4);
  // Channel 6 held while defending lends the goalkeeper this controller.
  In(c)[6] = 1;
  CONTROL_chooseContext(p);
  EXPECT_EQ(GOALIE_getDirectingController(P(0, 0)), c);
  In(c)[11] = 1;
  EXPECT_TRUE(GOALIE_isDirectorChannel11Held(P(0, 0)));
  EXPECT_FALSE(GOALIE_isDirectorChannel13Held(P(0, 0)));
  In(c)[6] = 0;
  CONTROL_chooseContext(p);
  EXPECT_EQ(GOALIE_getDirectingController(P(0, 0)), nullptr);
  // The mark lasts one controller tick: a controller that held nothing this
  // tick leaves none, one still holding channel 6 marks him again.
  GOALIE_setDirectingController(P(0, 0), CONTROLLER_get(7));
  GOALIE_setDirectingController(P(1, 0), CONTROLLER_get(8));
  CONTROLLER_tickAll();
  EXPECT_EQ(GOALIE_getDirectingController(P(0, 0)), nullptr);
  EXPECT_EQ(GOALIE_getDirectingController(P(1, 0)), nullptr);
  In(c)[6] = 1;
  CONTROLLER_tickAll();
  EXPECT_EQ(GOALIE_getDirectingController(P(0, 0)), c);
  In(c)[6] = 0;
  CONTROLLER_tickAll();
  AI_state.flags |= MATCHF_SUSPENDED;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_NONE);
  AI_state.flags &= ~MATCHF_SUSPENDED;
  AI_state.gameState = 1;
  SETPLAY_state().throwInTaker = P(1, 2);
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_THEIR_THROW_IN);
  AI_state.gameState = 5;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_DEAD_BALL);
}

// In a shoot-out the ball waits on the spot for the taker, who never owns
// it there: it is his for the context all the same, so his shot button
// charges and takes the kick (it clears the wait); once he has struck it,
// or a goalkeeper holds the ball, nobody has a context.
TEST_F(ControllerTest, ShootoutTakerOnTheSpotTakesHisKickFromTheShotButton) {
  MatchPlayer* p = P(0, 9);
  HumanController* c = Attach(0, p);
  Layout(c, 4);
  AI_clock.periodType = PERIODTYPE_SHOOTOUT;
  AI_state.gameState = GAMESTATE_SHOOTOUT;
  p->task = 12;
  PENALTY_clearRecord();
  PENALTY_setRecordedTaker(p);
  SETPLAY_setPending(true);
  BALL_state.owner = nullptr;
  Buttons(c, {});
  Tick(c);
  EXPECT_EQ(c->actionContext, CONTEXT_PENALTY_TAKER);
  Buttons(c, {7});
  for (int i = 0; i < 4; ++i) Tick(c);
  EXPECT_TRUE(SETPLAY_isPending());
  Buttons(c, {});
  Tick(c);
  EXPECT_FALSE(SETPLAY_isPending());
  SETPLAY_setPending(true);
  PENALTY_record.kickSerial = 3;  // struck
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_NONE);
  PENALTY_record.kickSerial = -1;
  BALL_state.owner = P(1, 0);  // the keeper has it in his hands
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_NONE);
  BALL_state.owner = nullptr;
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_PENALTY_TAKER);
  PENALTY_setRecordedTaker(nullptr);
  EXPECT_EQ(CONTROL_chooseContext(p), CONTEXT_NONE);
  SETPLAY_setPending(false);
  AI_clock.periodType = 0;
}

TEST_F(ControllerTest, RestartTakerQuickOnCodesOneAndTwo) {
  MatchPlayer* p = P(0, 9);
  HumanController* c = Attach(0, p);
  Layout(c, 4);
  AI_state.gameState = 5;
  AI_state.restartTaker = p;
  BALL_state.owner = p;
  SETPLAY_state().pending = true;
  p->task = 41;
  Buttons(c, {});
  Tick(c);  // the context moves to 4 (the change resets the list)
  struct Case {
    int channel;
    bool requested;
  } cases[] = {{8, true}, {9, true}, {7, true}, {6, false}};  // codes 2, 1, 3 request; 5 binds nothing
  for (const Case& k : cases) {
    SETPLAY_shotScratch(p)->kickRequested = 0;
    Buttons(c, {k.channel});
    Tick(c);
    EXPECT_EQ(c->actionContext, CONTEXT_RESTART_TAKER);
    EXPECT_EQ(SETPLAY_shotScratch(p)->kickRequested != 0, k.requested) << k.channel;
    Buttons(c, {});
    Tick(c);
  }
}

// ---- switching and hand-over -------------------------------------------------------

TEST_F(ControllerTest, SwitchPlayerMovesBothLinksOrNothing) {
  HumanController* c = Attach(0, P(0, 5));
  Attach(1, P(0, 7));
  c->switchTick = 5, c->switchCause = 2;
  CONTROLLER_switchPlayer(P(0, 5), P(0, 7), 1, 0, 0);  // he holds one
  CONTROLLER_switchPlayer(P(0, 5), P(1, 7), 1, 0, 0);  // the other team
  EXPECT_EQ(c->player, P(0, 5));
  CONTROLLER_switchPlayer(P(0, 5), P(0, 6), 1, 1, -1);
  EXPECT_EQ(c->player, P(0, 6));
  EXPECT_EQ(P(0, 6)->controller, c);
  EXPECT_EQ(P(0, 5)->controller, nullptr);
  EXPECT_EQ(c->switchTick, 5);
  EXPECT_EQ(c->switchCause, 2);
  EXPECT_EQ(P(0, 6)->controllerTick, AI_clock.matchTick);
  EXPECT_EQ(P(0, 6)->autoSwitchMark, 1);
}

// The rules hand a human on to the outfield player nearest the restart ball;
// the goalkeeper is never the one, and a CPU player's switch does nothing.
TEST_F(ControllerTest, SwitchToNearestToRestartBallSkipsTheGoalkeeper) {
  const float ball[3] = {0.0f, 0.0f, -2000.0f};
  for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = ball[i];
  const float nearKeeper[3] = {0.0f, 0.0f, -1990.0f}, nextNearest[3] = {300.0f, 0.0f, -1900.0f};
  for (int i = 1; i < 11; ++i) {
    const float upfield[3] = {100.0f * i, 0.0f, 1000.0f};
    P(0, i)->body->SetPosition(upfield);
  }
  P(0, 0)->body->SetPosition(nearKeeper);
  P(0, 8)->body->SetPosition(nextNearest);
  CONTROLLER_switchToNearestTo(P(0, 5));
  EXPECT_EQ(P(0, 8)->controller, nullptr) << "no controller: no switch";
  HumanController* c = Attach(0, P(0, 0));
  CONTROLLER_switchToNearestTo(P(0, 0));
  EXPECT_EQ(c->player, P(0, 8));
  EXPECT_EQ(P(0, 8)->controller, c);
  EXPECT_EQ(P(0, 0)->controller, nullptr);
}

TEST_F(ControllerTest, StickTeammateScoresAngleAndDistanceError) {
  MatchPlayer* p = P(0, 5);
  Place(p, 0, 0);
  for (int i = 0; i < 11; ++i) Place(P(0, i), -1500, -2000);  // out of the window
  Place(P(0, 5), 0, 0);
  // H = |dx| + |dz| - min / 2; heading 0 along +z.
  auto at = [](float h, float turn, float* x, float* z) {
    // Along a heading the approximate distance is a(|s| + |c|) - a min(|s|,|c|)/2.
    const float s = std::fabs(std::sin(turn * 6.2831853f)), co = std::fabs(std::cos(turn * 6.2831853f));
    const float a = h / (s + co - std::fmin(s, co) / 2);
    *x = a * std::sin(turn * 6.2831853f);
    *z = a * std::cos(turn * 6.2831853f);
  };
  float x, z;
  at(1000, 0.1f, &x, &z);
  Place(P(0, 6), x, z);  // 0.1 + (488 >> 4 = 30) = 30.1
  at(600, 0.2f, &x, &z);
  Place(P(0, 7), x, z);  // 0.2 + (88 >> 4 = 5) = 5.2
  const float origin[3] = {0, 0, 0};
  EXPECT_EQ(PLAYER_findStickTeammate(p, origin, 0.0f, 0, 0, 0), P(0, 7));
  EXPECT_EQ(PLAYER_findStickTeammate(p, origin, 0.5f, 0, 0, 0), nullptr);
  EXPECT_EQ(PLAYER_findStickTeammate(p, origin, 0.5f, 0, 0, 1), P(0, 7));
  EXPECT_EQ(PLAYER_findStickTeammate(p, origin, 0.0f, 3, 0, 0), nullptr);
}

TEST_F(ControllerTest, SwitchFromPlayerOutsidePlay) {
  MatchPlayer* p = P(0, 5);
  HumanController* c = Attach(0, p);
  Layout(c, 4);
  // Kick-off with every teammate controlled: nobody to take over.
  AI_state.gameState = GAMESTATE_KICKOFF;
  for (int i = 1; i < 11; ++i)
    if (i != 5) P(0, i)->controller = CONTROLLER_get(19);
  EXPECT_EQ(CONTROLLER_switchFromPlayer(p, 1), 2);
  for (int i = 1; i < 11; ++i)
    if (i != 5) P(0, i)->controller = nullptr;
  // Free kick, stick centred: along the body at any angle.
  AI_state.gameState = 5;
  AI_state.restartTaker = P(0, 9);
  p->body->SetHeading(0.0f);
  Place(p, 0, 0);
  for (int i = 1; i < 11; ++i) Place(P(0, i), 5000, 5000);
  Place(p, 0, 0);
  Place(P(0, 8), 0, -400);  // straight behind him
  EXPECT_EQ(CONTROLLER_switchFromPlayer(p, 1), 1);
  EXPECT_EQ(c->player, P(0, 8));
}

TEST_F(ControllerTest, ThrowInCandidatesCycleThenTheNearestFreeTeammate) {
  MatchPlayer* p = P(0, 4);
  HumanController* c = Attach(0, p);
  Attach(1, P(0, 7));
  AI_state.gameState = 1;
  SETPLAY_state().throwInTaker = P(0, 2);
  SETPLAY_state().candidates[0][0] = P(0, 4);
  SETPLAY_state().candidates[0][1] = P(0, 7);
  SETPLAY_state().candidates[0][2] = P(0, 9);
  EXPECT_EQ(PLAYER_nextThrowInCandidate(p), P(0, 9));  // 7 holds a controller
  EXPECT_EQ(CONTROLLER_switchFromPlayer(p, 1), 1);
  EXPECT_EQ(c->player, P(0, 9));
  SETPLAY_state().candidates[0][0] = P(0, 7);
  SETPLAY_state().candidates[0][1] = P(0, 7);
  Ball(0, 0);
  for (int i = 0; i < 11; ++i) Place(P(0, i), 2000, 2000);
  Place(P(0, 3), 100, 0);
  EXPECT_EQ(PLAYER_nextThrowInCandidate(P(0, 9)), P(0, 3));
}

// The switch scores on a pitch of hw 1680, hl 2640: the ball owned by team 1
// far up, the receiver known.
class SwitchTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    for (int i = 0; i < 11; ++i) Place(P(0, i), static_cast<float>(i * 100 - 500), -2000.0f);
    for (int i = 0; i < 11; ++i) Place(P(1, i), static_cast<float>(i * 100 - 500), 2000.0f);
    controlled = P(0, 9);
    c = Attach(0, controlled);
    Layout(c, 4);
    BALL_state.intendedReceiver = P(1, 5);
    Ball(0, 2000);
  }
  MatchPlayer* controlled = nullptr;
  HumanController* c = nullptr;
};

TEST_F(SwitchTest, FarCandidatesScore100000) {
  Place(P(0, 3), -1680, -2640);
  Place(P(1, 5), 1680, 2640);
  EXPECT_EQ(CONTROLLER_scoreSwitchCandidate(P(0, 3), nullptr, nullptr, 0, nullptr, nullptr), SWITCH_TOO_FAR);
  Place(P(0, 3), 0, 0);
  const float s = CONTROLLER_scoreSwitchCandidate(P(0, 3), nullptr, nullptr, 0, nullptr, nullptr);
  EXPECT_GE(s, 0.0f);
  EXPECT_LE(s, 1.0f);
}

TEST_F(SwitchTest, ManualCycleAndCooldown) {
  Place(P(0, 4), 0, 1500);
  Place(P(0, 6), 100, 1400);
  struct Case {
    int advance;
    int cause;
  } cases[] = {{0, 0}, {5, 1}, {15, 2}, {15, 0}, {200, 0}};
  for (const Case& k : cases) {
    AI_clock.matchTick += k.advance;
    EXPECT_TRUE(CONTROLLER_findSwitchCandidate(c->player, false, 1.0f)) << k.advance;
    EXPECT_EQ(c->switchCause, k.cause) << k.advance;
    EXPECT_EQ(c->switchTick, AI_clock.matchTick);
  }
  // An auto switch 9 ticks ago refuses a press when the last manual one is
  // older than 10 ticks; at 10 ticks the press passes.
  struct Refusal {
    int sinceAny;
    bool switched;
  } refusals[] = {{9, false}, {10, true}};
  for (const Refusal& r : refusals) {
    AI_clock.matchTick += 100;
    CONTROLLER_switchState().lastSwitchTick = AI_clock.matchTick - r.sinceAny;
    EXPECT_EQ(CONTROLLER_findSwitchCandidate(c->player, false, 1.0f), r.switched) << r.sinceAny;
  }
}

// The receiver a throw-in request chose keeps control: a press makes no
// switch to himself and stamps nothing.
TEST_F(SwitchTest, ThrowInsChosenReceiverKeepsControl) {
  Place(P(0, 4), 0, 1500);
  SETPLAY_state().requestedReceiver = controlled;
  AI_clock.matchTick += 200;
  const int last = CONTROLLER_switchState().lastSwitchTick;
  EXPECT_FALSE(CONTROLLER_findSwitchCandidate(controlled, false, 1.0f));
  EXPECT_EQ(c->player, controlled);
  EXPECT_EQ(CONTROLLER_switchState().lastSwitchTick, last);
  SETPLAY_state().requestedReceiver = nullptr;
  EXPECT_TRUE(CONTROLLER_findSwitchCandidate(controlled, false, 1.0f));
  EXPECT_EQ(c->player, P(0, 4));
}

// The stick hold: within 25 ticks of a switch, a stick still within 22
// degrees of its heading at the switch holds; a stick turned away ends the
// hold at once; a centred stick holds 1 to 9 ticks after the switch.
TEST_F(SwitchTest, StickHoldAfterASwitch) {
  AI_clock.matchTick = 1000;
  const struct Case {
    int since;        // ticks after the switch
    float magnitude;  // the stick now: 0 centred
    float heading;    // turns; the switch was made at 0.1
    bool held;
  } cases[] = {{0, 1, 0.1f, true},    {25, 1, 0.1f, true},  {26, 1, 0.1f, false}, {-1, 1, 0.1f, false},
               {5, 1, 0.15f, true},   {5, 1, 0.05f, true},  {5, 1, 0.2f, false},  {5, 1, 0.6f, false},
               {1, 0, 0, true},       {9, 0, 0, true},      {10, 0, 0, false},    {0, 0, 0, false}};
  for (const Case& k : cases) {
    CONTROLLER_switchState().stickHeadingAtSwitch = 0.1f;
    CONTROLLER_switchState().lastSwitchTick = AI_clock.matchTick - k.since;
    c->stickMagnitude = k.magnitude;
    c->stickHeading = k.heading;
    EXPECT_EQ(CONTROLLER_isSwitchStickHeld(controlled), k.held) << k.since << " " << k.magnitude << " " << k.heading;
  }
  c->stickMagnitude = 0.0f;
  controlled->controller = nullptr;
  CONTROLLER_switchState().lastSwitchTick = AI_clock.matchTick - 5;
  EXPECT_FALSE(CONTROLLER_isSwitchStickHeld(controlled));  // no controller
  controlled->controller = c;
}

TEST_F(SwitchTest, AutoLevelZeroNeverAndTwoControllersHalve) {
  Place(P(0, 4), 0, 1500);
  SettingsStore::Instance()->SetFloat("AUTO_SWITCH_SCALE", 1.0f);
  CONTROLLER_startMatchSwitching();
  BALL_state.intendedReceiver = P(0, 4);
  AI_clock.matchTick = 5000;
  CONTROLLER_autoSwitchTick();  // no level key
  EXPECT_EQ(c->player, controlled);
  SettingsStore::Instance()->SetInt("OPTIONS/HOME_AUTO_SWITCH_LEVEL", 1);
  HumanController* second = Attach(1, P(0, 10));
  Place(P(0, 10), -1500, -2500);
  CONTROLLER_autoSwitchTick();  // 1 / 2 controllers = 0
  EXPECT_EQ(c->player, controlled);
  P(0, 10)->controller = nullptr;
  second->player = nullptr;
  --AI_teams[0].humanControllers;
  CONTROLLER_autoSwitchTick();
  EXPECT_EQ(c->player, P(0, 4));
  EXPECT_EQ(P(0, 4)->autoSwitchMark, 1);
}

TEST_F(SwitchTest, NoAutoSwitchCloseToTheBallInTheBox) {
  BALL_state.intendedReceiver = P(0, 4);
  Ball(0, 2300);
  Place(P(0, 4), 0, 2300);
  struct Case {
    float distance;
    bool switched;
  } cases[] = {{150, false}, {192, true}};
  for (const Case& k : cases) {
    Place(controlled, 0, 2300 - k.distance);
    AI_clock.matchTick = 5000;
    EXPECT_EQ(CONTROLLER_findSwitchCandidate(c->player, true, 100.0f), k.switched) << k.distance;
  }
}

// ---- a scripted match replays from its command stream --------------------------

std::vector<uint8_t> g_stream;
uint64_t g_allocations;

// Two minutes of two scripted pads (one a side) through the command stream,
// with the ball's receiver and owner moving on a fixed script. Live runs
// fill the pads; a replay only feeds the recorded records back. The log
// holds every tick's links and contexts and the action firings at the end.
std::vector<int32_t> PlayScript(bool live, const std::vector<uint8_t>& recorded) {
  std::vector<int32_t> log;
  g_stream.clear();
  g_allocations = 0;
  const int kicksBefore = KickRequests();
  const int passesBefore = FIRSTREQUEST_stats().storedPasses;
  const int flicksBefore = HeelFlicks();
  AICMD_reset();
  AICMD_setObserver([](void*, const uint8_t* r, size_t n) { g_stream.insert(g_stream.end(), r, r + n); },
                    nullptr);
  size_t at = 0;
  auto replayUntilMarker = [&] {
    while (at < recorded.size()) {
      const uint8_t code = recorded[at];
      const bool marker = code == AICMD_TICKMARKER;
      const uint16_t length = marker ? 0 : static_cast<uint16_t>(recorded[at + 1] | recorded[at + 2] << 8);
      AICMD_write(code, marker ? nullptr : &recorded[at + 3], length);
      at += marker ? 1 : 3 + length;
      if (marker) return;
    }
  };
  for (int t = 0; t < 6000; ++t) {
    if (live) {
      if (t == 0)
        for (int n = 0; n < 2; ++n) {
          const int32_t setup[4] = {n, n, 0, 0};
          AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
        }
      for (int n = 0; n < 2; ++n) {
        ControllerInputBlock* b = CONTROLLER_getInputBlock(n);
        *b = ControllerInputBlock{};
        b->field[CONTROLLER_LAYOUT_CHANNEL] = 4;
        b->field[0] = static_cast<int16_t>(((t / 40 + n) % 5 - 2) * 60);
        b->field[1] = static_cast<int16_t>(((t / 70) % 3 - 1) * 120);
        b->field[3] = static_cast<int16_t>((t % 500) < 3 ? 127 : 0);
        for (int ch = 6; ch <= 13; ++ch) b->field[ch] = ((t + 7 * ch + 3 * n) % 97) < 4 ? 1 : 0;
        b->field[22] = 256;
        uint8_t payload[96];
        const HumanController* c = CONTROLLER_get(n);
        for (int half = 0; half < 2; ++half)
          for (int f = 0; f < 24; ++f) {
            const uint16_t v = static_cast<uint16_t>(c->input[half].field[f]);
            payload[48 * half + 2 * f] = static_cast<uint8_t>(v);
            payload[48 * half + 2 * f + 1] = static_cast<uint8_t>(v >> 8);
          }
        AICMD_write(static_cast<uint8_t>(n), payload, sizeof payload);
      }
      AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    } else {
      replayUntilMarker();
    }
    const int phase = (t / 150) % 6;
    BALL_state.owner = phase == 2 ? PlayerTest::P(0, 6) : phase == 5 ? PlayerTest::P(1, 8) : nullptr;
    BALL_state.intendedReceiver = PlayerTest::P(phase < 3 ? 0 : 1, 2 + (t / 150) % 9);
    const AllocCounts before = ALLOC_counts();
    CONTROLLER_tickAll();
    CONTROLLER_autoSwitchTick();
    const AllocCounts after = ALLOC_counts();
    g_allocations +=
        (after.news - before.news) + (after.mallocs - before.mallocs) + (after.memAllocs - before.memAllocs);
    ++AI_clock.matchTick;
    for (int n = 0; n < 2; ++n) {
      const HumanController* c = CONTROLLER_get(n);
      log.push_back(c->player ? static_cast<int32_t>(c->player - AI_players) : -1);
      log.push_back(c->actionContext);
    }
  }
  // Kicks and passes the actions asked for, then what the stand-ins saw.
  log.push_back(KickRequests() - kicksBefore);
  log.push_back(FIRSTREQUEST_stats().storedPasses - passesBefore);
  log.push_back(HeelFlicks() - flicksBefore);
  for (const char* name : {"ACTION_tackle", "PLAYER_startTackle", "POWERUP_holdSlow", "POWERUP_holdStandard",
                           "POWERUP_holdCross"})
    log.push_back(STANDINCALLS_count(name));
  AICMD_setObserver(nullptr, nullptr);
  return log;
}

TEST_F(ControllerTest, ScriptedMatchReplaysFromItsCommandStream) {
  SettingsStore::Instance()->SetInt("OPTIONS/HOME_AUTO_SWITCH_LEVEL", 100);
  SettingsStore::Instance()->SetInt("OPTIONS/AWAY_AUTO_SWITCH_LEVEL", 60);
  SettingsStore::Instance()->SetFloat("AUTO_SWITCH_SCALE", 1.0f);
  auto restart = [] {
    CONTROLLER_initAll();
    CONTROLLER_startMatchSwitching();
    STANDINCALLS_reset();
    AI_teams[0].humanControllers = AI_teams[1].humanControllers = 0;
    for (MatchPlayer& p : AI_players) p.controller = nullptr, p.task = 3, p.autoSwitchMark = 0;
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i)
        Place(P(t, i), static_cast<float>(i * 150 - 750),
              static_cast<float>((t == 0 ? -1 : 1) * (300 + 90 * i)));
    AI_clock.matchTick = 0;
    BALL_state.owner = BALL_state.intendedReceiver = nullptr;
  };
  restart();
  const std::vector<int32_t> live = PlayScript(true, {});
  const std::vector<uint8_t> recorded = g_stream;
  restart();
  const std::vector<int32_t> replayed = PlayScript(false, recorded);
  EXPECT_EQ(replayed, live);
  EXPECT_EQ(g_allocations, 0u);  // the controllers' ticks allocate nothing
  // The script exercised the links and the buttons.
  EXPECT_GT(live[live.size() - 8] + live[live.size() - 7], 0);
  int switches = 0;
  for (size_t i = 4; i + 8 < live.size(); i += 4) switches += live[i] != live[i - 4];
  EXPECT_GT(switches, 0);
}

}  // namespace
}  // namespace playertest
