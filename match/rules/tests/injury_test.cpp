// Injuries: the roll's gates and rates, the application's gates and what an
// injury marks, and the hurt and recovery tasks 4 to 7, on the players'
// fixture (team 0 attacks +z, team 1 -z; hl 2640, so a defensive third
// begins 880 from halfway).
#include "match/rules/injury.h"

#include "match/core/eventbus.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include <cstring>
#include "match/players/tests/player_fixture.h"

namespace {

using playertest::PlayerTest;

// Each test starts from a running match with a fixed random seed and injuries switched on. The two
// percentages are not set here, so a test that wants anyone hurt must set them itself.
class InjuryTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    SIMRAND_seed(2005);
    Settings_SetInt("OPTIONS/INJURIES", 1);
  }
  // The first value is the chance in percent that a roll hurts at all, the second the share of
  // hurts that are only winding, for a victim at full condition.
  static void Percentages(int injury, int winding) {
    Settings_SetInt("INJURY_PERCENTAGE", injury);
    Settings_SetInt("INJURY_CHANCE_OF_WINDING", winding);
  }
  // n ticks of the player's task, his timer advanced as the team step does.
  static void Step(MatchPlayer* p, int n) {
    for (int t = 0; t < n; ++t) {
      // The clock and timer move before the task runs, so the nth step sees a timer already
      // advanced n times.
      ++AI_clock.matchTick;
      ++p->taskTimer;
      PLAYER_stepTask(p);
      Animation::SplitAdvance(p->body, 1);
    }
  }
};

TEST_F(InjuryTest, WithoutThePercentageNobodyIsHurt) {
  // Only the winding share is set. Even at 100 it must hurt nobody, because it counts only once
  // the main percentage has let the roll through.
  Settings_SetInt("INJURY_CHANCE_OF_WINDING", 100);
  MatchPlayer* tackler = P(1, 6);
  MatchPlayer* victim = P(0, 9);
  Place(victim, 0.0f, 300.0f);
  for (int i = 0; i < 1000; ++i) {
    // Starting from -1 shows that the roll writes both outputs as 0 even when it returns no
    // injury.
    int32_t part = -1, severity = -1;
    ASSERT_EQ(INJURY_roll(tackler, victim, &part, &severity), INJURY_NONE);
    EXPECT_EQ(part, 0);
    EXPECT_EQ(severity, 0);
  }
}

TEST_F(InjuryTest, KeepersAndOwnThirdVictimsAreNeverHurtAndDrawNothing) {
  // At 100 percent every roll that passes the gates hurts, so a result of none can only come from
  // a gate.
  Percentages(100, 50);
  const struct {
    const char* what;
    MatchPlayer* tackler;
    MatchPlayer* victim;
    float victimZ;
  } cases[] = {
      {"goalkeeper victim", P(1, 6), P(0, 0), 300.0f},
      {"goalkeeper tackler", P(1, 0), P(0, 9), 300.0f},
      {"victim in his own third (team 0 defends -z)", P(1, 6), P(0, 9), -881.0f},
      {"victim in his own third (team 1 defends +z)", P(0, 6), P(1, 9), 881.0f},
  };
  for (const auto& c : cases) {
    Place(c.victim, 0.0f, c.victimZ);
    // The first number after seed 7 is noted, the seed is set again and the roll is made. If the
    // roll had drawn a number, the next one would no longer match.
    SIMRAND_seed(7);
    const uint32_t next = SIMRAND_next();
    SIMRAND_seed(7);
    EXPECT_EQ(INJURY_roll(c.tackler, c.victim, nullptr, nullptr), INJURY_NONE) << c.what;
    EXPECT_EQ(SIMRAND_next(), next) << c.what << ": no draw taken";
  }
  // Just outside his third he can be.
  Place(P(0, 9), 0.0f, -879.0f);
  EXPECT_NE(INJURY_roll(P(1, 6), P(0, 9), nullptr, nullptr), INJURY_NONE);
  // Same pair, same place as the roll that just hurt him: the flag alone closes the gate.
  P(0, 9)->injured = 1;
  EXPECT_EQ(INJURY_roll(P(1, 6), P(0, 9), nullptr, nullptr), INJURY_NONE) << "already injured";
}

TEST_F(InjuryTest, SeededRollsMatchTheRates) {
  Percentages(100, 60);
  MatchPlayer* tackler = P(1, 6);
  MatchPlayer* victim = P(0, 9);
  Place(victim, 0.0f, 300.0f);
  // Full condition leaves the winding share at its whole 60 percent.
  victim->condition = 1.0f;
  constexpr int kRolls = 100000;
  int winded = 0, upper = 0, bySeverity[4] = {0, 0, 0, 0};
  for (int i = 0; i < kRolls; ++i) {
    int32_t part = 0, severity = 0;
    const int kind = INJURY_roll(tackler, victim, &part, &severity);
    ASSERT_NE(kind, INJURY_NONE);
    winded += kind == INJURY_WINDED;
    // The part is 0 or 1, so adding it up counts the upper-body injuries.
    upper += part;
    // These must stop the test on failure, since the severity is used as an index into four
    // counters just below.
    ASSERT_GE(severity, 1);
    ASSERT_LE(severity, 3);
    ++bySeverity[severity];
  }
  const auto rate = [](int n) { return static_cast<double>(n) / kRolls; };
  // Over 100000 rolls a rate of 0.60 strays by about 0.0015, so 0.01 leaves ample room.
  EXPECT_NEAR(rate(winded), 0.60, 0.01);
  EXPECT_NEAR(rate(upper), 0.18, 0.01);
  EXPECT_NEAR(rate(bySeverity[3]), 0.05, 0.01);
  EXPECT_NEAR(rate(bySeverity[2]), 0.20, 0.01);
  EXPECT_NEAR(rate(bySeverity[1]), 0.75, 0.01);
  // The percentage gates the whole roll; half the condition halves winding.
  Percentages(4, 60);
  victim->condition = 0.5f;
  int hurt = 0;
  winded = 0;
  for (int i = 0; i < kRolls; ++i) {
    const int kind = INJURY_roll(tackler, victim, nullptr, nullptr);
    hurt += kind != INJURY_NONE;
    winded += kind == INJURY_WINDED;
  }
  EXPECT_NEAR(rate(hurt), 0.04, 0.01);
  // Expected is 0.60 * 0.5 = 0.30. Only about 4000 rolls hurt here, hence the wider tolerance.
  EXPECT_NEAR(static_cast<double>(winded) / hurt, 0.30, 0.03);
}

TEST_F(InjuryTest, AnInjuryMarksCountsAndGroundsThePlayer) {
  // Static because the handler is a lambda without captures; set to 0 again in case the test is
  // repeated in one process.
  static int posted = 0;
  posted = 0;
  EVENT_subscribe(INJURY_EVENT, sizeof(EventPlayerRecord), [](int, const void*) { ++posted; });
  MatchPlayer* p = P(0, 9);
  const float fullSpeed = p->body->topSpeed;
  INJURY_apply(INJURY_INJURED, p, 1, 3, 1234);
  EXPECT_EQ(p->injured, 1);
  EXPECT_EQ(p->injuryKind, INJURY_INJURED);
  EXPECT_EQ(p->team->injuryCount, 1);
  EXPECT_LT(p->body->topSpeed, fullSpeed);
  EXPECT_EQ(p->statsRow->injuryKind, 1);
  EXPECT_EQ(p->statsRow->injurySeverity, 3);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(p->task, 4);
  EXPECT_EQ(p->taskParam1, INJURY_INJURED);
  // A second injury of the same player is not applied.
  INJURY_apply(INJURY_INJURED, p, 0, 1, 1300);
  EXPECT_EQ(p->team->injuryCount, 1);
  EXPECT_EQ(posted, 1);
}

TEST_F(InjuryTest, ApplicationGates) {
  // Each row differs from the plain one in a single value. Two earlier injuries still let a third
  // through, three refuse the next.
  const struct {
    const char* what;
    int options, practice, teamInjuries;
    bool applied;
  } cases[] = {
      {"plain", 1, 0, 0, true},
      {"third injury of the team", 1, 0, 2, true},
      {"a fourth is not even winding", 1, 0, 3, false},
      {"injuries off", 0, 0, 0, false},
      {"practice", 1, 3, 0, false},
  };
  for (const auto& c : cases) {
    MatchPlayer* p = P(1, 8);
    // The same player serves all rows, so his task, energy and injury kind are put back first, or
    // one row's winding would show in the next.
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    p->energy = 1.0f;
    p->injuryKind = 0;
    Settings_SetInt("OPTIONS/INJURIES", c.options);
    AI_state.practiceMode = c.practice;
    p->team->injuryCount = c.teamInjuries;
    INJURY_apply(INJURY_WINDED, p, 0, 1, 100);
    EXPECT_EQ(p->task == 4, c.applied) << c.what;
    EXPECT_EQ(p->injuryKind, c.applied ? INJURY_WINDED : 0) << c.what;
    EXPECT_EQ(p->energy < 1.0f, c.applied) << c.what << ": winded costs energy";
    EXPECT_EQ(p->injured, 0) << c.what << ": winded is not injured";
  }
  // The last row leaves practice mode on in the shared state.
  AI_state.practiceMode = 0;
}

TEST_F(InjuryTest, HurtTaskWaits200TicksAndStepFiveHeals) {
  MatchPlayer* p = P(0, 7);
  INJURY_applyNow(INJURY_INJURED, p, 0, 2);
  ASSERT_EQ(p->task, 4);
  Step(p, 200);
  EXPECT_EQ(p->task, 4);
  // 200 steps keep him down and the 201st releases him, still marked as injured.
  Step(p, 1);
  EXPECT_EQ(p->task, TASK_POSITIONING);
  EXPECT_EQ(p->injured, 1);  // still limping in free play
  PLAYER_setTask(p, 4, 0, 0, 0);
  // Set after the task has begun, to jump straight to the healing step; one tick then clears the
  // injury and ends the task.
  p->taskStep = INJURY_HEAL_STEP;
  Step(p, 1);
  EXPECT_EQ(p->injured, 0);
  EXPECT_EQ(p->task, TASK_POSITIONING);
}

TEST_F(InjuryTest, RecoveryStandsOutHisMoveThenRunsOrPlays) {
  AI_state.gameState = GAMESTATE_INPLAY;
  MatchPlayer* p = P(0, 9);
  // The ball is made his so that the start of the task can be seen to take it from him, before any
  // tick has run.
  BALL_state.owner = p;
  BALL_state.intendedReceiver = p;
  PLAYER_setTask(p, 7, 1, 10, 0);
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(BALL_state.intendedReceiver, nullptr);
  Step(p, 9);
  EXPECT_EQ(p->task, 7);
  Step(p, 2);
  EXPECT_EQ(p->task, TASK_POSITIONING);
  // After a kick, a run he was asked for starts once he has stood 15 ticks;
  // before that he goes back to free play.
  const struct {
    int ticks;
    int endsIn;
  } cases[] = {{20, TASK_RUNTO}, {5, TASK_POSITIONING}};
  for (const auto& c : cases) {
    const float target[3] = {300.0f, 0.0f, 1500.0f};
    // Copies the floats' bits as they are, with no conversion to the array's element type.
    std::memcpy(&p->positioning[POSWORD_RUN_TARGET], target, sizeof target);
    p->positioning[POSWORD_RUN_REQUEST] = 1;
    PLAYER_setTask(p, 6, 1, c.ticks, 0);
    Step(p, c.ticks);
    EXPECT_EQ(p->task, c.endsIn) << c.ticks;
  }
}

TEST_F(InjuryTest, SequenceTaskOutsideTheBankPlaysNothing) {
  MatchPlayer* p = P(1, 5);
  PLAYER_setTask(p, 5, 1, 0xFFFF, 0);
  EXPECT_TRUE(p->body->MovesOnItsOwn()) << "nothing played: the animated body moves on";
  // No step has run: starting the task with this index already returns him to free play.
  EXPECT_EQ(p->task, TASK_POSITIONING);
  // A bank sequence plays at the heading less its own turn, and he is back
  // in free play once it is over.
  int index = -1;
  const Animation::Bank::Sequence* seq = Animation::SequenceBank::FindByName("PLAYER_WALK_MG", &index);
  ASSERT_NE(seq, nullptr);
  PLAYER_setTask(p, 5, 1, index, 256);
  // Only a plain sequence is expected to play. For another kind no step is taken, and he must be
  // in free play at once.
  if (seq->GetNodeKind() == Animation::SEQNODE_PLAIN) {
    EXPECT_EQ(p->body->GetCurrentSequence(), seq);
    Step(p, seq->GetDuration() + 1);
  }
  EXPECT_EQ(p->task, TASK_POSITIONING);
}

}  // namespace
