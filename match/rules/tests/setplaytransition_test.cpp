// The phase-matched transitions out of a feint: by the wanted turn for the
// runner, paired to the runner's transition for the marker.
#include "match/rules/setplaytransition.h"

#include <gtest/gtest.h>

#include <string>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/field.h"
#include "match/core/matchstate.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplaybox.h"
#include "match/rules/setplayrun.h"
#include "match/rules/tests/boxpair_fixture.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceBank;

// A feint with three ways out (windows a sixth of a turn wide, the left one
// overlapping the middle), one link without a phase event, and a reaction
// whose ways out lie in the feint's windows, plus one that fits none.
const char kBank[] =
    "seq FEINT kind=1 group=20 duration=24\n"
    "links NO_PHASE OUT_LEFT OUT_AHEAD OUT_RIGHT\n"
    "seq NO_PHASE duration=10\n"
    "seq OUT_LEFT duration=20\nevent 21 0 angle=0.166667 below=0.1 above=0.0834\n"
    "seq OUT_AHEAD duration=20\nevent 21 0 angle=0.0 below=0.0834 above=0.0834\n"
    "seq OUT_RIGHT duration=20\nevent 21 0 angle=-0.166667 below=0.0834 above=0.0834\n"
    "seq REACT kind=42 duration=24\n"
    "links MARK_WIDE MARK_LEFT MARK_AHEAD MARK_LEFT_LATE MARK_RIGHT\n"
    "seq MARK_WIDE duration=20\nevent 21 0 angle=0.45\n"
    "seq MARK_LEFT duration=20\nevent 21 0 angle=0.15\n"
    "seq MARK_AHEAD duration=20\nevent 21 0 angle=0.02\n"
    "seq MARK_LEFT_LATE duration=20\nevent 21 0 angle=0.15\n"
    "seq MARK_RIGHT duration=20\nevent 21 0 angle=-0.2\n"
    "seq POINT duration=5\nevent 21 0 angle=0.3\n"
    "seq WRAPPED duration=5\nevent 21 0 angle=0.45 above=0.1\n"
    "seq WHOLE duration=5\nevent 21 0 angle=0.0 below=0.5 above=0.5\n";

class SetPlayTransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(kBank, &error)) << error;
  }
  void TearDown() override { SequenceBank::Clear(); }
  static const Sequence* S(const char* name) { return name ? SequenceBank::FindByName(name) : nullptr; }
};

TEST_F(SetPlayTransitionTest, PhaseWindowHolds) {
  struct Case {
    const char* sequence;
    float turn;
    bool holds;
  } cases[] = {
      {"OUT_AHEAD", 0.0f, true},        {"OUT_AHEAD", 0.08f, true},      {"OUT_AHEAD", -0.09f, false},
      {"OUT_LEFT", 0.067f, true},       {"OUT_LEFT", 0.0667f - 0.01f, false},
      {"POINT", 0.3f, true},            {"POINT", 0.30001f, false},     // no extents: the phase alone
      {"WRAPPED", -0.46f, true},        {"WRAPPED", -0.44f, false},     // 0.45 + 0.1 reaches round to -0.45
      {"WRAPPED", 0.44f, false},        {"WHOLE", -0.5f, true},          {"WHOLE", 0.49f, true},
      {"NO_PHASE", 0.0f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SETPLAY_phaseWindowHolds(S(c.sequence), c.turn), c.holds) << c.sequence << " " << c.turn;
}

TEST_F(SetPlayTransitionTest, RunnerTakesTheLinkWhoseWindowHoldsHisTurn) {
  struct Case {
    float turn;
    const char* expected;
  } cases[] = {
      {0.0f, "OUT_AHEAD"},         {0.25f, "OUT_LEFT"},   {1.0f / 6.0f, "OUT_LEFT"},
      {0.075f, "OUT_AHEAD"},       // both windows hold it: the nearer phase
      {0.09f, "OUT_LEFT"},         // past the middle window
      {-1.0f / 6.0f, "OUT_RIGHT"}, {-0.25f, "OUT_RIGHT"},
      {-0.26f, nullptr},           {0.3f, nullptr},  // no window reaches a turn this wide
      {-0.5f, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(SETPLAY_findPhaseTransition(S("FEINT"), c.turn), S(c.expected)) << c.turn;
  EXPECT_EQ(SETPLAY_findPhaseTransition(nullptr, 0.0f), nullptr);
  EXPECT_EQ(SETPLAY_findPhaseTransition(S("OUT_AHEAD"), 0.0f), nullptr) << "a sequence without links";
}

TEST_F(SetPlayTransitionTest, MarkerTakesALinkInsideTheRunnersWindow) {
  struct Case {
    const char* paired;
    float turn;
    const char* expected;
  } cases[] = {
      {"OUT_LEFT", 0.15f, "MARK_LEFT"},        // the first of two alike
      {"OUT_LEFT", -0.2f, "MARK_LEFT"},        // the only fit, however far from his turn
      {"OUT_AHEAD", 0.15f, "MARK_AHEAD"},      {"OUT_RIGHT", 0.0f, "MARK_RIGHT"},
      {"POINT", 0.3f, nullptr},                // a window of one turn nobody's link has
      {"NO_PHASE", 0.0f, nullptr},             {nullptr, 0.0f, nullptr},
      {"WRAPPED", 0.0f, "MARK_WIDE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SETPLAY_findPairedTransition(S("REACT"), S(c.paired), c.turn), S(c.expected))
        << (c.paired ? c.paired : "none") << " " << c.turn;
  EXPECT_EQ(SETPLAY_findPairedTransition(nullptr, S("OUT_LEFT"), 0.0f), nullptr);
}

// The runner's feint played out with the delivery still far off: he turns
// out along the run whose window holds his turn, and his marker answers out
// of his reaction with the run paired to it; with the delivery close, both
// play on.
class SetPlayRunEndTest : public boxpairtest::BoxPairTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Start("tools/data_anim/setplayrun.txt", 120, 800.0f, 300.0f));
    teamsetup::Place(d, 200.0f, FIELD_pitch.halfLength - 300.0f);
    for (MatchPlayer* p : {a, d}) {
      BoxScratch* s = SETPLAY_boxScratch(p);
      s->runner = 1;
      s->finish[0] = 0.0f;
      s->finish[2] = FIELD_pitch.halfLength - 250.0f;
      p->taskStep = 2;
    }
    for (int t = 0; t < 200 && a->taskStep == 2; ++t) Run(1);
    ASSERT_EQ(a->taskStep, 3);
  }
  // The feint starts with the marker 40 units ahead; the delivery's contact
  // lies the given ticks past the feint's end.
  void Feint(int32_t contactAfterEnd) {
    SETPLAY_setBoxState(a, RUN_AUTO);
    SETPLAY_setBoxState(d, RUN_MARK);
    teamsetup::Place(a, 0.0f, FIELD_pitch.halfLength - 700.0f);
    teamsetup::Place(d, 0.0f, FIELD_pitch.halfLength - 660.0f);
    a->body->SetHeading(0.0f);
    SETPLAY_runScratch(a)->feint = SequenceBank::FindByName("RUN_FEINT_LEFT")->Index();
    SETPLAY_startFake(a);
    ASSERT_EQ(State(a), RUN_END);
    const int32_t end = SETPLAY_runScratch(a)->endTick;
    for (MatchPlayer* p : {a, d}) SETPLAY_boxScratch(p)->contactTick = end + contactAfterEnd;
    Run(end - 1 - AI_clock.matchTick);
    // The end tick: the runner's step alone, so that what the pair plays is
    // seen before the duel that follows winds them down.
    ++AI_clock.matchTick;
    SETPLAY_runEndState(a);
  }
};

TEST_F(SetPlayRunEndTest, TransitionsPairedByPhaseOnlyWithTheDeliveryFarOff) {
  Feint(120);
  const Sequence* out = a->body->GetCurrentSequence();
  const Sequence* answer = d->body->GetCurrentSequence();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(std::string(out->name).rfind("RUN_OUT_", 0), 0u) << out->name;
  EXPECT_EQ(std::string(answer->name).rfind("RUN_MARK_OUT_", 0), 0u) << answer->name;
  float phase = 0.0f;
  ASSERT_TRUE(answer->GetPhaseEvent(&phase));
  EXPECT_TRUE(SETPLAY_phaseWindowHolds(out, phase)) << out->name << " answered by " << answer->name;
  EXPECT_EQ(SETPLAY_boxScratch(a)->uncontested, 1);
  TearDown();
  SetUp();
  Feint(RUN_SIDESTEP_LEAD - 10);
  EXPECT_STREQ(a->body->GetCurrentSequence()->name, "RUN_FEINT_LEFT") << "no transition with the ball close";
  EXPECT_STREQ(d->body->GetCurrentSequence()->name, "RUN_FEINT_LEFT_REACT");
}

}  // namespace
