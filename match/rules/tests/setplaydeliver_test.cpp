// The corner and indirect free-kick delivery (task 43) and the box roles it
// serves (task 47): the apex and run-up tables, the receiver choice and its
// overrides, the CPU and human go decisions, the curl cut, the countdown,
// and a delivery from choice to strike with its events in order.
#include "match/rules/setplaydeliver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballflight.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/challenge.h"
#include "match/players/playertask.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/clock.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplaytuning.h"
#include "match/rules/tests/setplay_fixture.h"
#include "platform/settings.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

std::vector<int> g_events;
void Observe(int id) {
  for (int watched : {EVENT_TAKER_STARTED, EVENT_RECEIVER_CHOSEN, EVENT_TAKER_DECIDED, EVENT_DELIVERY_PREPARED,
                      EVENT_BALL_PLAYED, EVENT_RESTART_KICK, EVENT_CORNER_TAKEN, EVENT_FREEKICK_TAKEN,
                      EVENT_BOX_CALLED_OFF})
    if (id == watched) g_events.push_back(id);
}

TEST(SetPlayDeliveryTables, ApexAndRunUp) {
  EXPECT_FLOAT_EQ(SETPLAY_deliveryApex(1560.0f, GAMESTATE_SETPLAY), 224.0f);
  EXPECT_FLOAT_EQ(SETPLAY_deliveryApex(1560.0f, GAMESTATE_FREEKICK), 128.0f + 1560.0f * 256.0f / 3840.0f);
  EXPECT_FLOAT_EQ(SETPLAY_deliveryApex(0.0f, GAMESTATE_SETPLAY), 128.0f);
  SETPLAY_tuning = SetPlayTuning{};
  struct Case {
    bool runner, indirect;
    int ticks;
  } cases[] = {{true, false, 50}, {true, true, 90}, {false, false, 120}, {false, true, 160}};
  for (const Case& c : cases) EXPECT_EQ(SETPLAY_runUpCountdown(c.runner, c.indirect), c.ticks) << c.runner;
}

TEST(SetPlayBoxFinish, NinetySixUnitsMakeARunner) {
  const float role[3] = {100.0f, 0.0f, 2000.0f};
  float finish[3];
  EXPECT_FALSE(SETPLAY_boxFinishPoint(role, 0.0f, false, 0.0f, 95.0f, finish));
  EXPECT_NEAR(finish[2], 2095.0f, 0.01f);
  EXPECT_TRUE(SETPLAY_boxFinishPoint(role, 0.0f, false, 0.0f, 96.0f, finish));
  // A quarter turn of motion, mirrored, on a role facing +z: toward -x.
  EXPECT_TRUE(SETPLAY_boxFinishPoint(role, 0.0f, true, 0.25f, 200.0f, finish));
  EXPECT_NEAR(finish[0], -100.0f, 0.01f);
  EXPECT_NEAR(finish[2], 2000.0f, 0.01f);
}

// Every row of both plan tables, drawn as the plan draws (0-100), gives its
// percentages within 1 % over 100,000 seeded draws.
TEST(SetPlayBoxPlan, TableRowsOverManyDraws) {
  SIMRAND_seed(60);
  for (int defender = 0; defender < 2; ++defender)
    for (int flag = 0; flag < 2; ++flag)
      for (int grade = 0; grade < 4; ++grade) {
        const uint8_t* row = SETPLAY_boxPlanRow(defender != 0, flag != 0, grade);
        int counts[4] = {0, 0, 0, 0};
        constexpr int kDraws = 100000;
        for (int i = 0; i < kDraws; ++i) ++counts[SETPLAY_boxPlanOutcome(row, SIMRAND_range(0, 100))];
        for (int o = 0; o < 4; ++o)
          EXPECT_NEAR(100.0 * counts[o] / kDraws, row[o], 1.0)
              << (defender ? "defender" : "attacker") << " flag " << flag << " grade " << grade << " outcome " << o;
      }
  // A CPU defender of grade 3 who does not challenge clears sideways
  // (option 6) 65 % of the time.
  EXPECT_EQ(SETPLAY_boxPlanRow(true, false, 3)[2], 65);
  const uint8_t row[4] = {10, 20, 30, 40};
  const struct {
    uint32_t draw;
    int outcome;
  } edges[] = {{0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {59, 2}, {60, 3}, {100, 3}};
  for (const auto& e : edges) EXPECT_EQ(SETPLAY_boxPlanOutcome(row, e.draw), e.outcome) << e.draw;
}

TEST(SetPlayBoxPlan, MoveByGradeAndChallenge) {
  // {grade, defender without, defender with, attacker without, attacker with}
  const int moves[4][4] = {{0, 0, 2, 3}, {2, 0, 2, 3}, {1, 2, 1, 0}, {3, 2, 1, 2}};
  for (int grade = 0; grade < 4; ++grade) {
    EXPECT_EQ(SETPLAY_boxPlanMove(true, false, grade), moves[grade][0]) << grade;
    EXPECT_EQ(SETPLAY_boxPlanMove(true, true, grade), moves[grade][1]) << grade;
    EXPECT_EQ(SETPLAY_boxPlanMove(false, false, grade), moves[grade][2]) << grade;
    EXPECT_EQ(SETPLAY_boxPlanMove(false, true, grade), moves[grade][3]) << grade;
  }
}

class SetPlayDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        setplaytest::StartStage("seq SP_CORNER kind=40 duration=60\nevent 27 20 distance=30\nevent 43 0 height=1\n"
                                "seq SP_BOX kind=40 duration=40\n"
                                "seq SP_LAYOFF kind=40 duration=50\nevent 28 10 distance=200 end=40\n"
                                "seq SP_NO_PATH kind=40 duration=50\n"));
    AI_state.gameState = GAMESTATE_SETPLAY;
    AI_state.flags = 0;
    AI_state.restartTeam = 0;
    AI_state.onlineMatch = 0;
    AI_teams[0].humanControllers = AI_teams[1].humanControllers = 0;
    const float corner[3] = {FIELD_pitch.halfWidth, 0.0f, FIELD_pitch.halfLength};
    for (int i = 0; i < 3; ++i) BALL_state.position[i] = BALL_state.restartSpot[i] = corner[i];
    BALL_state.flags = 0;
    g_events.clear();
    EVENT_setObserver(Observe);
  }
  void TearDown() override {
    EVENT_setObserver(nullptr);
    AI_clock.periodFlags = 0;
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  // Team 0's players 7, 8, 9 in the box as slots 0-2 (those asked for),
  // team 1's 7, 8, 9 marking them; team 0's player 10 takes the corner.
  MatchPlayer* Corner(std::initializer_list<int> slots) {
    const float goal = FIELD_pitch.halfLength;
    for (int slot : slots)
      for (int team = 0; team < 2; ++team) {
        MatchPlayer* p = P(team, 7 + slot);
        Place(p, -200.0f + 200.0f * static_cast<float>(slot), goal - 500.0f - 20.0f * static_cast<float>(team));
        SETPLAY_startBoxRole(p);
        BoxScratch* s = SETPLAY_boxScratch(p);
        s->slot = slot;
        s->counterpart = CONTACT_playerIndex(P(1 - team, 7 + slot));
      }
    MatchPlayer* taker = P(0, 10);
    Place(taker, FIELD_pitch.halfWidth - 40.0f, goal - 40.0f);
    SETPLAY_startDeliveryTask(taker);
    SETPLAY_deliveryScratch(taker)->animation = Animation::SequenceBank::FindByName("SP_CORNER")->Index();
    SETPLAY_deliveryScratch(taker)->contactFrame = 20;
    return taker;
  }
  static void Run(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      ++AI_clock.matchTick;
      for (int team = 0; team < 2; ++team)
        for (int i = 0; i < TEAM_PLAYERS; ++i) {
          MatchPlayer* p = P(team, i);
          if (p->task != TASK_SETPLAY_DELIVERY && p->task != TASK_SETPLAY_BOX && p->task != TASK_SETPLAY_LAYOFF)
            continue;
          ++p->taskTimer;
          p->taskUpdate(p);
          Animation::SplitAdvance(p->body, 1);
        }
    }
  }
};

TEST_F(SetPlayDeliveryTest, CpuCornerChoosesAtHundredGoesAtOneEightyAndStrikes) {
  MatchPlayer* taker = Corner({0, 1, 2});
  EXPECT_NE(AI_clock.periodFlags & CLOCKF_WAIT_KICKOFF, 0u) << "the clock waits for the run-up";
  Run(2);
  ASSERT_EQ(taker->taskStep, 2);
  Run(98);
  EXPECT_EQ(SETPLAY_deliveryScratch(taker)->chosen, 0);
  Run(1);
  const DeliveryScratch* s = SETPLAY_deliveryScratch(taker);
  ASSERT_EQ(s->chosen, 1) << "chosen at tick 100";
  MatchPlayer* receiver = SETPLAY_getTakerReceiver();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(SETPLAY_boxScratch(receiver)->chosen, 1);
  EXPECT_EQ(SETPLAY_boxScratch(CONTACT_playerAt(SETPLAY_boxScratch(receiver)->counterpart))->chosen, 1)
      << "his marker too";
  EXPECT_FLOAT_EQ(s->target[0], SETPLAY_boxScratch(receiver)->finish[0]);
  // A stander (the role has no motion): the jostle's run-up.
  EXPECT_EQ(s->countdown, 120);
  Run(79);
  EXPECT_EQ(taker->taskStep, 2);
  Run(1);
  EXPECT_EQ(taker->taskStep, 3) << "goes at tick 180";
  EXPECT_EQ(HudSetPlayCountdown.state, 2);
  EXPECT_EQ(HudSetPlayCountdown.value[0], 100);
  // The head-up display's left timer shows it, full.
  EXPECT_EQ(SETPLAY_getTimer().display, 2);
  EXPECT_EQ(SETPLAY_getTimer().countdown[1], 100.0f);
  // The countdown runs down across the run-up and the kick to its contact.
  int last = 100;
  const int32_t serial = BALL_state.kickSerial;
  for (int t = 0; t < 120 + 20 && BALL_state.kickSerial == serial; ++t) {
    Run(1);
    if (HudSetPlayCountdown.state == 0) break;
    EXPECT_LE(HudSetPlayCountdown.value[0], last);
    last = HudSetPlayCountdown.value[0];
    EXPECT_EQ(SETPLAY_getTimer().countdown[1], static_cast<float>(last));
  }
  EXPECT_LE(last, 2);
  EXPECT_EQ(AI_clock.periodFlags & CLOCKF_WAIT_KICKOFF, 0u);
  EXPECT_EQ(HudSetPlayCountdown.state, 0) << "reset at the kick";
  EXPECT_EQ(SETPLAY_getTimer().display, 0);
  EXPECT_NE(BALL_state.kickSerial, serial);
  EXPECT_EQ(taker->taskStep, 6);
  EXPECT_EQ(SETPLAY_deliveryCounts().struck, 1);
  // The meeting is called off: the pair is back in open play.
  EXPECT_EQ(receiver->task, TASK_POSITIONING);
  const std::vector<int> order = {EVENT_TAKER_STARTED, EVENT_RECEIVER_CHOSEN, EVENT_TAKER_DECIDED,
                                  EVENT_DELIVERY_PREPARED, EVENT_BALL_PLAYED, EVENT_BOX_CALLED_OFF,
                                  EVENT_RESTART_KICK, EVENT_CORNER_TAKEN};
  EXPECT_EQ(g_events, order);
}

TEST_F(SetPlayDeliveryTest, HumanTakerWaitsForTheButtonThenChoosesAlone) {
  for (int online : {0, 1}) {
    SetUp();
    AI_state.onlineMatch = static_cast<uint8_t>(online);
    AI_teams[0].humanControllers = 1;
    MatchPlayer* taker = Corner({0, 1, 2});
    const int wait = online ? 500 : 1500;
    Run(wait - 1);
    EXPECT_EQ(taker->taskStep, 2) << online;
    EXPECT_TRUE(SETPLAY_isReceiverWaiting(taker));
    Run(2);
    EXPECT_EQ(SETPLAY_deliveryScratch(taker)->chosen, 1) << online;
    EXPECT_EQ(taker->taskStep, 3) << online;
    TearDown();
  }
  SetUp();
  AI_teams[0].humanControllers = 1;
  MatchPlayer* taker = Corner({0, 1, 2});
  Run(5);
  SETPLAY_chooseReceiver(taker, 1);
  EXPECT_EQ(SETPLAY_getTakerReceiver(), P(0, 8));
  SETPLAY_chooseReceiver(taker, 2);
  EXPECT_EQ(SETPLAY_getTakerReceiver(), P(0, 8)) << "a second choice does nothing";
  Run(1);
  EXPECT_EQ(taker->taskStep, 3);
}

TEST_F(SetPlayDeliveryTest, SlotsOverridesAndEmptyBox) {
  struct Case {
    std::vector<int> filled;
    int pressed;
    const char* key;  // "KICKTAKERRECEIVER", or null
    int expected;     // slot of the receiver, -1 none
  } cases[] = {
      {{0, 1, 2}, 0, "2", 2},   // the key overrides the button
      {{0, 1, 2}, 1, "7", 1},   // outside 0-2: ignored
      {{0, 2}, 1, nullptr, 2},  // an empty slot moves on
      {{0}, 2, nullptr, 0},     // round to slot 0
      {{}, 1, nullptr, -1},     // nobody: the penalty spot
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.key) SettingsStore::Instance()->SetInt("KICKTAKERRECEIVER", std::stoi(c.key));
    MatchPlayer* taker = nullptr;
    switch (c.filled.size()) {
      case 3: taker = Corner({0, 1, 2}); break;
      case 2: taker = Corner({0, 2}); break;
      case 1: taker = Corner({0}); break;
      default: taker = Corner({}); break;
    }
    AI_teams[0].humanControllers = 1;
    Run(3);
    SETPLAY_chooseReceiverSlot(c.pressed);
    MatchPlayer* r = SETPLAY_getTakerReceiver();
    if (c.expected < 0) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(SETPLAY_deliveryCounts().noReceiver, 1);
      EXPECT_FLOAT_EQ(SETPLAY_deliveryScratch(taker)->target[2], FIELD_pitch.halfLength - 576.0f);
      Run(200);
      EXPECT_EQ(SETPLAY_deliveryCounts().struck, 1) << "still goes";
    } else {
      EXPECT_EQ(r, P(0, 7 + c.expected)) << c.pressed;
    }
    TearDown();
  }
  SetUp();
}

TEST_F(SetPlayDeliveryTest, CurlCutUntilTheLaunchPointsIntoTheField) {
  MatchPlayer* taker = Corner({});
  DeliveryScratch* s = SETPLAY_deliveryScratch(taker);
  s->flightTicks = 60;
  // A target in the field: the curl event's kind 1 is kept whole.
  s->target[0] = 0.0f, s->target[1] = 0.0f, s->target[2] = FIELD_pitch.halfLength - 600.0f;
  s->curl = 0.0f;
  SETPLAY_setDeliveryCurl(taker);
  EXPECT_FLOAT_EQ(s->curl, -0.05f);
  s->mirrored = 1;
  SETPLAY_setDeliveryCurl(taker);
  EXPECT_FLOAT_EQ(s->curl, 0.05f) << "a mirrored role curls the other way";
  // Beyond the goal line every launch points out: 25 cuts, then none.
  s->mirrored = 0;
  s->target[2] = FIELD_pitch.halfLength + 800.0f;
  SETPLAY_setDeliveryCurl(taker);
  EXPECT_FLOAT_EQ(s->curl, 0.0f);
  // Only at a library play.
  AI_state.gameState = GAMESTATE_FREEKICK;
  SETPLAY_setDeliveryCurl(taker);
  EXPECT_FLOAT_EQ(s->curl, -0.05f);
}

TEST_F(SetPlayDeliveryTest, BoxPlayerNotChosenIsReleasedAfterHisCounterpart) {
  MatchPlayer* taker = Corner({0, 1});
  Run(1);
  SETPLAY_chooseReceiverSlot(0);
  MatchPlayer* mine = P(0, 8);
  MatchPlayer* theirs = P(1, 8);
  SETPLAY_timeBoxRoles(30, 60);
  EXPECT_EQ(mine->taskStep, 2);
  SETPLAY_boxScratch(mine)->animation = -1;
  SETPLAY_boxScratch(theirs)->animation = -1;
  Run(200);
  EXPECT_EQ(mine->task, TASK_SETPLAY_BOX) << "no kick, counterpart still there";
  PLAYER_setTask(theirs, TASK_POSITIONING, 0, 0, 0);
  const int countdown = SETPLAY_boxScratch(mine)->release;
  Run(countdown);
  EXPECT_EQ(mine->task, TASK_SETPLAY_BOX) << "the countdown runs first";
  Run(1);
  EXPECT_EQ(mine->task, TASK_POSITIONING);
  (void)taker;
}

// The lay-off's ball reaches the taker's ball point on the tick he strikes
// it, and the taker strikes from that point; a lay-off without a ball path
// never kicks and still lets the taker go.
TEST_F(SetPlayDeliveryTest, LayOffBallArrivesAtTheStrikeTick) {
  for (const char* anim : {"SP_LAYOFF", "SP_NO_PATH"}) {
    SetUp();
    const bool path = std::string(anim) == "SP_LAYOFF";
    MatchPlayer* mate = P(0, 6);
    Place(mate, FIELD_pitch.halfWidth - 150.0f, FIELD_pitch.halfLength - 30.0f);
    SETPLAY_startLayOffTask(mate);
    LayOffScratch* l = SETPLAY_layOffScratch(mate);
    l->animation = Animation::SequenceBank::FindByName(anim)->Index();
    l->hasPath = path ? 1 : 0;
    l->heading = 0.75f;  // toward -x, along the goal line
    MatchPlayer* taker = Corner({0});
    float point[3];
    ASSERT_EQ(SETPLAY_getReceiverContact(point), path);
    int32_t strikeTick = -1, arrivalTick = -1;
    const int32_t serial = BALL_state.kickSerial;
    for (int t = 0; t < 600 && strikeTick < 0; ++t) {
      Run(1);
      if (mate->task == TASK_SETPLAY_LAYOFF && mate->taskStep == 5 && arrivalTick < 0 && path &&
          BALL_state.kickSerial != serial)
        arrivalTick = AI_clock.matchTick + 30;  // arrival frame 40 less touch frame 10
      if (SETPLAY_deliveryCounts().struck > 0) strikeTick = AI_clock.matchTick;
    }
    ASSERT_GE(strikeTick, 0) << anim << ": the taker still goes";
    EXPECT_GT(SETPLAY_deliveryScratch(taker)->flightTicks, 0);
    EXPECT_EQ(SETPLAY_layOffCounts().kicked, path ? 1 : 0) << anim;
    // He plays his animation out beside the point the taker strikes from:
    // the delivery passes him rather than going out off his legs.
    EXPECT_GE(mate->ballBlockTick, strikeTick + 10) << anim;
    if (path) {
      EXPECT_EQ(arrivalTick, strikeTick) << "laid off to arrive as he strikes";
      EXPECT_NEAR(point[0], l->start[0] - 200.0f, 0.5f);
      EXPECT_NEAR(point[2], l->start[2], 0.5f);
    }
    TearDown();
  }
  SetUp();
}

}  // namespace
