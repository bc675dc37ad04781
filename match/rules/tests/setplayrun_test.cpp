// Set-play receiver runs: the run-state choice, the human's charge and
// steer, the CPU side-step, the marker's push-off, feints and their
// call-off, the CPU's reaction thresholds and turn choice, and the back-off
// before the run.

#include "match/rules/setplayrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/challenge.h"
#include "match/players/controller.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaytuning.h"
#include "match/rules/tests/boxpair_fixture.h"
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
  const struct {
    uint32_t flags;
    int kind;
  } kinds[] = {{0, 3}, {2, 2}, {4, 4}, {8, 1}, {6, 2}, {12, 4}};
  std::string text, error;
  for (const auto& k : kinds)
    text += "seq RUN_" + std::to_string(k.flags) + " flags=" + std::to_string(k.flags) + "\n";
  ASSERT_TRUE(seamtest::LoadBank(text.c_str(), &error)) << error;
  for (const auto& k : kinds) {
    const Animation::Bank::Sequence* s =
        Animation::SequenceBank::FindByName(("RUN_" + std::to_string(k.flags)).c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SETPLAY_classifySequence(s), k.kind) << k.flags;
  }
  Animation::SequenceBank::Clear();
  EXPECT_EQ(SETPLAY_pushOffName(0.1f, 0.0f), std::string("RUN_PUSHOFF"));
  EXPECT_EQ(SETPLAY_pushOffName(-0.125f, 0.0f), std::string("RUN_PUSHOFF"));
  EXPECT_EQ(SETPLAY_pushOffName(0.2f, 0.0f), std::string("RUN_PUSHOFF_45L"));
}

TEST(SetPlayRunTables, ArrivalTicksGatherPaceByTheAccelerationLimit) {
  const struct {
    float distance, startSpeed, speed, acceleration;
    int ticks;
  } cases[] = {
      {0.0f, 0.0f, 8.6f, 0.4f, 0},      // already there
      {300.0f, 8.6f, 8.6f, 0.4f, 35},   // at pace: 300 / 8.6
      {100.0f, 0.0f, 5.0f, 0.0f, 20},   // no limit: at pace from the first step
      {50.0f, 0.0f, 8.6f, 0.4f, 16},    // still gathering pace: 0.4 + 0.8 + ... + 6.4
      {200.0f, 0.0f, 8.6f, 0.4f, 34},   // 21 ticks to 8.4 (92.4 units), then 13 at 8.6
      {10.0f, 0.0f, 0.0f, 0.4f, RUN_ARRIVAL_LIMIT},  // never
  };
  for (const auto& c : cases)
    EXPECT_EQ(SETPLAY_runArrivalTicks(c.distance, c.startSpeed, c.speed, c.acceleration), c.ticks)
        << c.distance << " from " << c.startSpeed;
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
  // The guard point on the line from the finish point to the runner: the
  // marker's own ring, at least 48 goal side of the runner, never past the
  // finish point.
  const struct {
    const char* what;
    float runnerOut, ring, guardOut;
  } guards[] = {
      {"runner far out: the marker keeps his ring", 700.0f, 380.0f, 380.0f},
      {"runner inside the ring: 48 goal side of him", 400.0f, 380.0f, 352.0f},
      {"ring wider than the runner: 48 goal side of him", 400.0f, 8000.0f, 352.0f},
      {"runner on the finish point: the finish point", 20.0f, 380.0f, 0.0f},
  };
  for (const auto& g : guards) {
    const float at[3] = {0.0f, 0.0f, g.runnerOut};
    SETPLAY_markingPoint(finish, at, g.ring, out);
    EXPECT_NEAR(out[2], g.guardOut, 1e-3f) << g.what;
    EXPECT_NEAR(out[0], 0.0f, 1e-3f) << g.what;
  }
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
  EXPECT_GE(SETPLAY_backOffDistance(a->body->GetPosition(), d->body->GetPosition()), 336.0f - 24.0f);
  EXPECT_LT(a->body->GetPosition()[2], d->body->GetPosition()[2]) << "on the far side from the finish point";
  EXPECT_EQ(State(a), RUN_AUTO);
  EXPECT_EQ(State(d), RUN_MARK);
  EXPECT_EQ(SETPLAY_runScratch(a)->sideStepCountdown, RUN_SIDESTEP_WAIT);
  EXPECT_EQ(SETPLAY_runCounts().prepared, 1);
}

// The chosen runner backs off while the taker still waits (task step 1), so
// that the pair is prepared as the taker goes and the run has the taker's
// countdown to itself; before, the back-off only began at the go and the
// pair was prepared just as the ball was kicked.
TEST_F(SetPlayRunTest, ChosenRunnerBacksOffBeforeTheTakerGoes) {
  Place(d, 0.0f, FIELD_pitch.halfLength - 700.0f);  // 100 from the runner
  for (MatchPlayer* p : {a, d}) p->taskStep = 1;
  Run(80);
  EXPECT_EQ(a->taskStep, 1) << "still waiting for the timing";
  EXPECT_GE(SETPLAY_backOffDistance(a->body->GetPosition(), d->body->GetPosition()), 336.0f - 24.0f);
  EXPECT_EQ(SETPLAY_runCounts().prepared, 0);
  // The go: both are prepared on the first tick of the step.
  for (MatchPlayer* p : {a, d}) p->taskStep = 2;
  Run(1);
  EXPECT_EQ(a->taskStep, 3);
  EXPECT_EQ(d->taskStep, 3);
  EXPECT_EQ(SETPLAY_runCounts().prepared, 1);
}

TEST_F(SetPlayRunTest, RunPointAndRunTarget) {
  const float L = FIELD_pitch.halfLength;
  Place(a, 0.0f, L - 800.0f);
  // The bank's feints reach 120 (the feint's root carries him 72, the
  // reaction's 48); the run ends 112 short of the run point.
  const struct {
    const char* what;
    float markerX, markerOut;
    float pointOut, targetOut;
  } cases[] = {
      {"marker on the line", 0.0f, 500.0f, 500.0f, 612.0f},
      {"marker 40 off the line", 40.0f, 500.0f, 500.0f, 612.0f},
      {"marker beyond the feint's reach of the line: to the finish", 300.0f, 500.0f, 500.0f, 250.0f},
      {"marker behind the runner: the line is open", 0.0f, 900.0f, 250.0f, 250.0f},
      {"marker past the finish point, within reach of it", 0.0f, 200.0f, 250.0f, 362.0f},
  };
  for (const auto& c : cases) {
    Place(d, c.markerX, L - c.markerOut);
    float point[3], target[3];
    SETPLAY_runPoint(a, point);
    SETPLAY_runTarget(a, target);
    EXPECT_NEAR(point[0], 0.0f, 1e-2f) << c.what;
    EXPECT_NEAR(point[2], L - c.pointOut, 1e-2f) << c.what;
    EXPECT_NEAR(target[0], 0.0f, 1e-2f) << c.what;
    EXPECT_NEAR(target[2], L - c.targetOut, 1e-2f) << c.what;
  }
  // A marker already within the feint's reach: the run ends where the
  // runner stands, and he is still turned toward his finish point (here
  // behind him), not to the heading of a run without length.
  SETPLAY_boxScratch(a)->finish[2] = L - 1200.0f;
  Place(d, 0.0f, L - 870.0f);
  ASSERT_TRUE(SETPLAY_buildRunController(a));
  EXPECT_NEAR(std::fabs(a->body->GetHeading()), 0.5f, 1e-3f);
}

// A CPU runner and a marker who holds his ring round the finish point: the
// run ends short of the marker before the planned kick, and the feint plays
// there, facing the finish point.
class SetPlayRunLiveTest : public SetPlayRunTest {
 protected:
  void Pair(int markerGrade) {
    const float L = FIELD_pitch.halfLength;
    // The marker's grade: 0 reacts beyond 72 units of the run point, 3
    // always; the runner's grade 0 never side-steps.
    SettingsStore::Instance()->SetInt("CPURUNDEFENDERATTRIB", markerGrade);
    SettingsStore::Instance()->SetInt("CPURUNATTACKERATTRIB", 0);
    Place(d, 0.0f, L - 500.0f);
    SETPLAY_boxScratch(d)->rolePosition[0] = 0.0f;
    SETPLAY_boxScratch(d)->rolePosition[2] = L - 500.0f;
    Prepare();
    kick = SETPLAY_boxScratch(a)->contactTick;
  }
  // Runs until the kick or until the runner leaves the states before his
  // run's end; the state seen then.
  int RunToRunEnd() {
    while (AI_clock.matchTick < kick) {
      Run(1);
      const int s = State(a);
      if (s != RUN_AUTO && s != RUN_CPU_RUN) return s;
    }
    return State(a);
  }
  int kick = 0;
};

TEST_F(SetPlayRunLiveTest, CpuRunEndsInAFeintBeforeTheKick) {
  Pair(0);
  EXPECT_EQ(RunToRunEnd(), RUN_END);
  // His run carries on into the marker's reach, where the feint starts.
  while (AI_clock.matchTick < kick && SETPLAY_runCounts().feints == 0 && State(a) == RUN_END) Run(1);
  EXPECT_LT(AI_clock.matchTick, kick) << "the run is over before the ball is struck";
  EXPECT_EQ(SETPLAY_runCounts().runs, 1);
  EXPECT_EQ(SETPLAY_runCounts().feints, 1);
  EXPECT_EQ(SETPLAY_runCounts().feintsCalledOff, 0);
  EXPECT_EQ(SETPLAY_runCounts().pushOffs, 0);
  EXPECT_EQ(SETPLAY_boxScratch(a)->calledOff, 0);
  ASSERT_NE(a->body->GetCurrentSequence(), nullptr);
  EXPECT_EQ(a->body->GetCurrentSequence()->GetGroupCode(), RUN_FEINT_GROUP);
  EXPECT_STREQ(d->body->GetCurrentSequence()->name,
               SETPLAY_runScratch(a)->feint == Animation::SequenceBank::FindByName("RUN_FEINT_LEFT")->Index()
                   ? "RUN_FEINT_LEFT_REACT"
                   : "RUN_FEINT_RIGHT_REACT");
  // Facing the finish point (toward the goal line: heading 0), not the
  // heading of a run that had no length.
  EXPECT_NEAR(std::fabs(a->body->GetHeading()), 0.0f, 0.01f);
  // The meeting plans from the run's snapshot: the feint's predicted end.
  const RunSnapshot& run = SETPLAY_runScratch(a)->snapshot;
  const MeetingSnapshot& meet = SETPLAY_boxScratch(a)->meeting.snapshot;
  EXPECT_EQ(meet.tick, run.tick);
  EXPECT_EQ(meet.tick, AI_clock.matchTick + a->body->GetCurrentSequence()->GetDuration());
  EXPECT_FLOAT_EQ(meet.position[2], run.position[2]);
}

TEST_F(SetPlayRunLiveTest, CpuRunArrivesJustBeforeTheKickAndItsFeintPlaysAsTheBallIsStruck) {
  Pair(0);
  ASSERT_EQ(RunToRunEnd(), RUN_END);
  const int lead = kick - AI_clock.matchTick;
  EXPECT_GE(lead, 1);
  EXPECT_LE(lead, RUN_KICK_LEAD + 2) << "timed by how the body covers the way, not by the blend's longer clock";
  while (AI_clock.matchTick < kick) Run(1);
  EXPECT_EQ(State(a), RUN_END) << "the delivery finds the feint playing: the meeting is timed from its end";
  ASSERT_NE(a->body->GetCurrentSequence(), nullptr);
  EXPECT_EQ(a->body->GetCurrentSequence()->GetGroupCode(), RUN_FEINT_GROUP);
  // He leaves the feint at its own pace, not at the run's.
  EXPECT_FLOAT_EQ(SETPLAY_boxScratch(a)->meeting.snapshot.speed, a->body->GetCurrentSequence()->GetSpeed());
}

TEST_F(SetPlayRunLiveTest, ReactingMarkerMeetsTheRunAndPushesOff) {
  Pair(3);
  const float before = d->body->GetPosition()[2];
  const int state = RunToRunEnd();
  EXPECT_LT(AI_clock.matchTick, kick);
  EXPECT_EQ(state, RUN_AWAIT_END);
  EXPECT_EQ(SETPLAY_runCounts().pushOffs, 1);
  EXPECT_EQ(SETPLAY_runCounts().feints, 0);
  EXPECT_LT(d->body->GetPosition()[2], before) << "he came out to meet the run";
  // The runner is pushed off his marker, not through him: his reaction's
  // backward travel is its clip's root track, which moves him on the
  // bank's node; this fixture's bank has no kit clips to track, so the
  // gap holds at least (his run does not carry him on into the marker).
  const float gap = std::fabs(a->body->GetPosition()[2] - d->body->GetPosition()[2]);
  for (int t = 0; t < 20; ++t) Run(1);
  EXPECT_GE(std::fabs(a->body->GetPosition()[2] - d->body->GetPosition()[2]), gap);
  EXPECT_LT(a->body->GetPosition()[2], d->body->GetPosition()[2]) << "still on his own side of the marker";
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
  EXPECT_NEAR(std::hypot(target[0] - a->body->GetPosition()[0], target[2] - a->body->GetPosition()[2]),
              RUN_SIDESTEP, 4.0f);
  for (int t = 0; t < 100 && State(a) == RUN_STEER; ++t) Run(1);
  EXPECT_EQ(State(a), RUN_AUTO);
  EXPECT_EQ(SETPLAY_runScratch(a)->sideStepCountdown, RUN_SIDESTEP_WAIT);
}

TEST_F(SetPlayRunTest, HumanStickChargesSteersAndLetsGo) {
  Prepare();
  HumanController pad{};
  a->controller = &pad;
  const float toMarker = std::atan2(d->body->GetPosition()[0] - a->body->GetPosition()[0],
                                    d->body->GetPosition()[2] - a->body->GetPosition()[2]) /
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
    // His target heading; the runner lies at heading 0.5.
    seamtest::SetRunning(d->body, 0.0f, 0.5f + c.facingOff);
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
    a->body->SetHeading(0.0f);
    SETPLAY_runScratch(a)->feint = Animation::SequenceBank::FindByName("RUN_FEINT_LEFT")->Index();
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
  EXPECT_LT(std::hypot(a->body->GetPosition()[0] - SETPLAY_boxScratch(a)->finish[0],
                       a->body->GetPosition()[2] - SETPLAY_boxScratch(a)->finish[2]),
            160.0f);
}

}  // namespace
