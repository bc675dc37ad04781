// Set-play receiver runs: the run-state choice, the human's charge and
// steer, the CPU side-step, the marker's push-off, feints and their
// call-off, the CPU's reaction thresholds and turn choice, and the back-off
// before the run.

#include "match/rules/setplayrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/body.h"
#include "anim/seqbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/challenge.h"
#include "match/players/controller.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/tests/boxpair_fixture.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytuning.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;


TEST(SetPlayRunState, ChoiceAndStick) {
  struct Case {
    int state;
    bool defender, human, stick;
    int expected;
  } cases[] = {
      {RUN_CHARGE, false, true, false, RUN_CHARGE}, {RUN_END, false, false, false, RUN_END},
      {RUN_CPU_RUN, false, false, false, RUN_CPU_RUN}, {RUN_FINISHED, true, false, false, RUN_FINISHED},
      {RUN_STEER, false, false, false, RUN_STEER},  // the CPU's side-step runs on
      {RUN_STEER, false, true, false, RUN_AUTO},    // a human lets go of the stick
      {RUN_STEER, false, true, true, RUN_STEER},    {RUN_AUTO, false, true, true, RUN_STEER},
      {RUN_AUTO, true, true, true, RUN_MARK},       {RUN_MARK, true, false, false, RUN_MARK},
      {RUN_AUTO, false, false, false, RUN_AUTO},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SETPLAY_selectRunState(c.state, c.defender, c.human, c.stick), c.expected)
        << c.state << " d" << c.defender << " h" << c.human << " s" << c.stick;
  // Within 55 degrees of the marker and past 0.85: a charge.
  EXPECT_EQ(SETPLAY_chargeOrSteer(0.15f, 0.9f), RUN_CHARGE);
  EXPECT_EQ(SETPLAY_chargeOrSteer(-0.15f, 0.9f), RUN_CHARGE);
  EXPECT_EQ(SETPLAY_chargeOrSteer(0.153f, 0.9f), RUN_STEER);
  EXPECT_EQ(SETPLAY_chargeOrSteer(0.0f, 0.85f), RUN_STEER);
}

TEST(SetPlayRunTables, ReactionsTurnsAndKinds) {
  const float defender[4] = {72.0f, 48.0f, 24.0f, -1.0f};
  const float attacker[4] = {0.0f, 48.0f, 31.68f, 15.84f};
  for (int g = 0; g < 4; ++g) {
    EXPECT_FLOAT_EQ(SETPLAY_defenderReactDistance(g), defender[g]) << g;
    EXPECT_FLOAT_EQ(SETPLAY_attackerReactDistance(g), attacker[g]) << g;
  }
  const int limits[6] = {2, 4, 3, 1, 0, 0};
  const int floors[6] = {4, 2, 3, 1, 5, 5};
  for (int m = 0; m < 6; ++m) {
    EXPECT_EQ(SETPLAY_attackLimit(m), limits[m]) << m;
    EXPECT_EQ(SETPLAY_defendFloor(m), floors[m]) << m;
  }
  // Ratings for the offsets 0.25, 1/6, 1/12, 0, -1/12, -1/6, -0.25.
  const int ratings[7] = {1, 4, 2, 3, 2, 1, -1};
  EXPECT_FLOAT_EQ(SETPLAY_chooseTurn(ratings, true, 2), 0.0f) << "highest not above 3";
  EXPECT_FLOAT_EQ(SETPLAY_chooseTurn(ratings, true, 1), 1.0f / 6.0f) << "highest not above 4";
  EXPECT_FLOAT_EQ(SETPLAY_chooseTurn(ratings, false, 1), 1.0f / 12.0f) << "lowest not below 2";
  EXPECT_FLOAT_EQ(SETPLAY_chooseTurn(ratings, false, 4), 0.25f) << "nothing at 5 or more: a quarter";
  const int none[7] = {-1, -1, -1, -1, -1, -1, -1};
  EXPECT_FLOAT_EQ(SETPLAY_chooseTurn(none, true, 0), 0.25f);
  Animation::Sequence s{};
  const struct {
    uint32_t flags;
    int kind;
  } kinds[] = {{0, 3}, {2, 2}, {4, 4}, {8, 1}, {6, 2}, {12, 4}};
  for (const auto& k : kinds) {
    s.flags = k.flags;
    EXPECT_EQ(SETPLAY_classifySequence(&s), k.kind) << k.flags;
  }
  EXPECT_EQ(SETPLAY_pushOffName(0.1f, 0.0f), std::string("RUN_PUSHOFF"));
  EXPECT_EQ(SETPLAY_pushOffName(-0.125f, 0.0f), std::string("RUN_PUSHOFF"));
  EXPECT_EQ(SETPLAY_pushOffName(0.2f, 0.0f), std::string("RUN_PUSHOFF_45L"));
}

TEST(SetPlayRunGeometry, TargetKeptNearTheRunLine) {
  const float finish[3] = {0.0f, 0.0f, 0.0f};
  const float runner[3] = {0.0f, 0.0f, 400.0f};
  float out[3];
  const float inside[3] = {40.0f, 0.0f, 300.0f};
  SETPLAY_clampRunTarget(finish, runner, inside, out);
  EXPECT_FLOAT_EQ(out[0], 40.0f);
  const float wide[3] = {300.0f, 0.0f, 300.0f};  // 0.125 turn off exactly
  SETPLAY_clampRunTarget(finish, runner, wide, out);
  const float bearing = std::atan2(out[0], out[2]) / 6.2831853f;
  EXPECT_NEAR(bearing, 0.125f, 1e-3f);
  // The guard point: 48 goal side of the runner, never past the finish point.
  SETPLAY_markingPoint(finish, runner, out);
  EXPECT_NEAR(out[2], 352.0f, 1e-3f);
  const float close[3] = {0.0f, 0.0f, 20.0f};
  SETPLAY_markingPoint(finish, close, out);
  EXPECT_NEAR(out[2], 0.0f, 1e-3f);
}

// A runner pair: the attacker runs toward his finish point 250 units out,
// the marker guards him.
class SetPlayRunTest : public boxpairtest::BoxPairTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Start("tools/data_anim/setplayrun.txt", 120, 800.0f, 300.0f));
    teamsetup::Place(d, 200.0f, FIELD_pitch.halfLength - 300.0f);
    SETPLAY_resetRuns();
    for (MatchPlayer* p : {a, d}) {
      BoxScratch* s = SETPLAY_boxScratch(p);
      s->runner = 1;
      s->finish[0] = 0.0f;
      s->finish[2] = FIELD_pitch.halfLength - 250.0f;
    }
  }
  void Prepare() {
    for (MatchPlayer* p : {a, d}) p->taskStep = 2;
    for (int t = 0; t < 200 && a->taskStep == 2; ++t) Run(1);
    ASSERT_EQ(a->taskStep, 3);
    ASSERT_EQ(d->taskStep, 3);
  }
};

TEST_F(SetPlayRunTest, RunnerBacksOffFromAMarkerInside336ThenBothArePrepared) {
  Place(d, 0.0f, FIELD_pitch.halfLength - 700.0f);  // 100 from the runner
  Prepare();
  EXPECT_GE(SETPLAY_backOffDistance(a->body->position, d->body->position), 336.0f - 24.0f);
  EXPECT_LT(a->body->position[2], d->body->position[2]) << "on the far side from the finish point";
  EXPECT_EQ(State(a), RUN_AUTO);
  EXPECT_EQ(State(d), RUN_MARK);
  EXPECT_EQ(SETPLAY_runScratch(a)->sideStepCountdown, RUN_SIDESTEP_WAIT);
  EXPECT_EQ(SETPLAY_runCounts().prepared, 1);
}

TEST_F(SetPlayRunTest, CpuSideStepsOnlyWithTheRunFarOffAndHisCountdownOut) {
  Place(d, 0.0f, FIELD_pitch.halfLength - 260.0f);  // the marker on the run point
  MatchSetup::Instance()->teams[0].players[7].attributes[0] = 99;  // grade 3: 15.84
  Prepare();
  struct Case {
    const char* what;
    int countdown;
    int runIn;  // ticks until the ball, planned
    bool sideStep;
  } cases[] = {
      {"countdown still running", 5, 400, false},
      {"run 50 ticks off or less", 0, 0, false},
      {"far off, countdown out", 0, 400, true},
  };
  for (const Case& c : cases) {
    SETPLAY_setBoxState(a, RUN_AUTO);
    RunScratch* r = SETPLAY_runScratch(a);
    r->sideStepCountdown = c.countdown + 1;  // one counts down in the tick
    BoxScratch* s = SETPLAY_boxScratch(a);
    s->contactTick = AI_clock.matchTick + c.runIn;
    s->margin = 0;
    Place(d, 0.0f, FIELD_pitch.halfLength - 260.0f);
    SETPLAY_setBoxState(d, RUN_IDLE);  // the marker holds still
    Run(1);
    EXPECT_EQ(State(a) == RUN_STEER, c.sideStep) << c.what;
  }
  // The side-step: 79.68 across the run line, then 40 ticks before another.
  const float* target = SETPLAY_runScratch(a)->sideStepTarget;
  EXPECT_NEAR(std::hypot(target[0] - a->body->position[0], target[2] - a->body->position[2]), RUN_SIDESTEP, 4.0f);
  for (int t = 0; t < 100 && State(a) == RUN_STEER; ++t) Run(1);
  EXPECT_EQ(State(a), RUN_AUTO);
  EXPECT_EQ(SETPLAY_runScratch(a)->sideStepCountdown, RUN_SIDESTEP_WAIT);
}

TEST_F(SetPlayRunTest, HumanStickChargesSteersAndLetsGo) {
  Prepare();
  HumanController pad{};
  a->controller = &pad;
  const float toMarker = std::atan2(d->body->position[0] - a->body->position[0],
                                    d->body->position[2] - a->body->position[2]) /
                         6.2831853f;
  pad.stickMagnitude = 0.5f;
  pad.stickHeading = toMarker;
  Run(1);
  EXPECT_EQ(State(a), RUN_STEER) << "half a stick steers";
  pad.stickMagnitude = 1.0f;
  Run(1);
  EXPECT_EQ(State(a), RUN_CHARGE) << "full, within 55 degrees of him";
  pad.stickHeading = toMarker + 0.3f;
  Run(1);
  EXPECT_EQ(State(a), RUN_STEER) << "away from him";
  pad.stickMagnitude = 0.0f;
  Run(1);
  EXPECT_EQ(State(a), RUN_AUTO) << "let go";
}

TEST_F(SetPlayRunTest, MarkerMeetingTheRunnerPushesOff) {
  Prepare();
  struct Case {
    const char* what;
    float facingOff;
    const char* name;
  } cases[] = {{"facing him", 0.05f, "RUN_PUSHOFF"}, {"from the side", 0.2f, "RUN_PUSHOFF_45L"}};
  for (const Case& c : cases) {
    SETPLAY_setBoxState(a, RUN_AUTO);
    SETPLAY_setBoxState(d, RUN_MARK);
    Place(a, 0.0f, FIELD_pitch.halfLength - 700.0f);
    Place(d, 0.0f, FIELD_pitch.halfLength - 660.0f);
    d->body->targetHeading = 0.5f + c.facingOff;  // the runner lies at heading 0.5
    SETPLAY_markRun(d);
    EXPECT_EQ(State(d), RUN_AWAIT_END) << c.what;
    EXPECT_EQ(State(a), RUN_AWAIT_END) << c.what;
    ASSERT_NE(d->body->GetCurrentSequence(), nullptr);
    EXPECT_STREQ(d->body->GetCurrentSequence()->name, c.name) << c.what;
    EXPECT_STREQ(a->body->GetCurrentSequence()->name, "RUN_PUSHOFF_REACT") << c.what;
  }
  // The reaction's end sends the runner back to his run.
  Run(27);
  EXPECT_EQ(State(a), RUN_AUTO);
  EXPECT_GE(SETPLAY_runCounts().pushOffs, 2);
}

TEST_F(SetPlayRunTest, FeintCalledOffWhenTheReactionPointIsOutOfReach) {
  Prepare();
  struct Case {
    const char* what;
    float markerAhead;  // the marker's distance ahead of the runner
    bool calledOff;
  } cases[] = {{"marker close: the feint plays", 40.0f, false}, {"marker 200 off: called off", 200.0f, true}};
  for (const Case& c : cases) {
    SETPLAY_setBoxState(a, RUN_AUTO);
    SETPLAY_setBoxState(d, RUN_MARK);
    SETPLAY_boxScratch(a)->calledOff = SETPLAY_boxScratch(d)->calledOff = 0;
    Place(a, 0.0f, FIELD_pitch.halfLength - 700.0f);
    Place(d, 0.0f, FIELD_pitch.halfLength - 700.0f + c.markerAhead);
    a->body->heading = 0.0f;
    SETPLAY_runScratch(a)->feint = Animation::SequenceBank::FindByName("RUN_FEINT_LEFT")->index;
    SETPLAY_startFake(a);
    EXPECT_EQ(SETPLAY_boxScratch(a)->calledOff == 1, c.calledOff) << c.what;
    EXPECT_EQ(State(a), c.calledOff ? RUN_FINISHED : RUN_END) << c.what;
    EXPECT_EQ(State(d), c.calledOff ? RUN_FINISHED : RUN_END) << c.what;
  }
  EXPECT_EQ(SETPLAY_runCounts().feints, 1);
  EXPECT_EQ(SETPLAY_runCounts().feintsCalledOff, 1);
}

TEST_F(SetPlayRunTest, RunEndWithoutAFeintInTheBankSkipsIt) {
  Prepare();
  Animation::SequenceBank::Clear();
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank("seq PHASE_MOVEGROUP kind=7 group=1 duration=30\n", &error)) << error;
  SETPLAY_setBoxState(a, RUN_END);
  SETPLAY_setBoxState(d, RUN_MARK);
  SETPLAY_runScratch(a)->feint = -1;
  SETPLAY_runScratch(a)->endTick = AI_clock.matchTick + 100;
  SETPLAY_runEndState(a);
  EXPECT_EQ(State(a), RUN_END) << "no feint stored: nothing started, nothing called off";
  EXPECT_EQ(SETPLAY_boxScratch(a)->calledOff, 0);
}

TEST_F(SetPlayRunTest, CpuRunStartsInTimeAndEndsInTheRunEnd) {
  Place(d, 600.0f, FIELD_pitch.halfLength - 300.0f);
  Prepare();
  SETPLAY_setBoxState(d, RUN_IDLE);  // the marker stays out of his way
  int ranAt = -1;
  for (int t = 0; t < 400 && ranAt < 0; ++t) {
    Run(1);
    if (State(a) == RUN_CPU_RUN) ranAt = AI_clock.matchTick;
  }
  ASSERT_GE(ranAt, 0);
  EXPECT_EQ(SETPLAY_runCounts().runs, 1);
  for (int t = 0; t < 200 && State(a) == RUN_CPU_RUN; ++t) Run(1);
  EXPECT_NE(State(a), RUN_CPU_RUN) << "the run's end hands on";
  EXPECT_LT(std::hypot(a->body->position[0] - SETPLAY_boxScratch(a)->finish[0],
                       a->body->position[2] - SETPLAY_boxScratch(a)->finish[2]),
            160.0f);
}

}  // namespace
