// Skill moves: the tier table, gesture codes and the ring, pattern
// matching, a trick played from the reception through its ball path and
// back, the fake shot's choice, and moves the bank lacks.
#include "match/players/skill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "match/core/ballstate.h"
#include "match/players/contactanim.h"
#include "match/players/firstshot.h"
#include "match/players/firsttry.h"
#include "match/core/simrand.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

// Patterns: (want << 5) | forbid, codes 16 forward, 2 / 8 sides, 4 back.
// TRICK_FLS: forward, positive side (back forbidden), forward, forward.
const char kSkillBank[] =
    "seq RECEIVE_RUN kind=2 group=20 duration=16\n"
    "event 27 8 distance=24\n"
    "seq TRICK_FLS kind=24 group=0 flags=0x17 duration=20 speed=3.0\n"
    "event 27 4 distance=24\n"
    "event 47 5 distance=512 height=68 end=512 bone=512\n"
    "event 28 6 distance=100 end=16 bone=1\n"
    "event 28 12 distance=130 end=18 bone=1\n"
    "seq NO_PATH kind=24 group=0 flags=0x0 duration=10\n"
    "seq FAKESHOT_FWD kind=9 group=0 duration=20\n"
    "seq FAKESHOT_LEFT kind=9 group=1 duration=20\n"
    "seq FAKESHOT_RIGHT kind=9 group=2 duration=20\n"
    "seq KICK_SHOT kind=1 group=1 duration=30\n"
    "event 28 12\n";

constexpr int F = 16, L = 2, R = 8, B = 4;

class SkillTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank((std::string(kBank) + kSkillBank).c_str(), &error)) << error;
    StartMatch();
    SKILL_reset();
    AI_clock.matchTick = 1000;
    AI_state.gameState = GAMESTATE_INPLAY;
    p = P(0, 7);
    Place(p, 0, 0);
    p->body->SetHeading(0.0f);
    // Everybody else far away.
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i)
        if (P(t, i) != p) Place(P(t, i), -1500.0f + 100.0f * i, t == 0 ? -2000.0f : 2000.0f);
  }
  void TearDown() override {
    p->controller = nullptr;
    PlayerTest::TearDown();
  }
  ReceptionScratch* S() { return RECEIVE_scratch(p); }
  // On the ball in a reception node, one touch made, the ball at his feet.
  void OnBall() {
    const ReceiveRequest request{Animation::SequenceBank::FindByName("RECEIVE_RUN"), 0.0f, 0.0f, 1.0f};
    RECEIVE_start(nullptr, p, &request, nullptr);
    ASSERT_EQ(p->task, TASK_RECEIVE);
    S()->touchCount = 1;
    Ball(0, 24);
    BALL_takePossession(p, true);
  }
  void Human() { p->controller = CONTROLLER_get(0); }
  void Gestures(std::initializer_list<int> codes) {
    S()->gestureStart = 0;
    S()->gestureCount = 0;
    int32_t tick = 100;
    for (int c : codes) {
      S()->gestures[S()->gestureCount++] = {c, tick};
      tick += 10;
    }
  }
  void Tick() {
    if (p->taskUpdate) p->taskUpdate(p);
    Animation::SplitAdvance(p->body, 1);
    ++AI_clock.matchTick;
  }
  static const Animation::Bank::Sequence* Seq(const char* name) { return Animation::SequenceBank::FindByName(name); }
  MatchPlayer* p = nullptr;
};

TEST(SkillTier, BoundsByGradeAndTheRaisedFlag) {
  struct Case {
    int grade;
    uint32_t flags;
    int draw, tier;
  } cases[] = {
      {3, 0, 0, 1},    {3, 0, 1, 1},    {3, 0, 2, 2},    {3, 0, 19, 2},  {3, 0, 20, 4},  {3, 0, 100, 4},
      {0, 0, 59, 1},   {0, 0, 60, 2},   {0, 0, 89, 2},   {0, 0, 90, 4},  {2, 0, 14, 1},  {2, 0, 54, 2},
      // a = 85, b = 10 at grade 0; a = 47, b = 40 kept at grade 1.
      {0, 0x20, 84, 1}, {0, 0x20, 85, 2}, {0, 0x20, 94, 2}, {0, 0x20, 95, 4}, {1, 0x20, 46, 1},
      {1, 0x20, 86, 2}, {1, 0x20, 87, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SKILL_tierFor(c.grade, c.flags, c.draw), c.tier) << c.grade << " " << c.flags << " " << c.draw;
}

TEST(SkillGesture, CodesByQuarterTurnsAndTheMasksOfAWord) {
  const struct {
    float stick, heading;
    int code;
  } codes[] = {{0.0f, 0.0f, F},   {0.12f, 0.0f, F},  {0.13f, 0.0f, L},   {0.25f, 0.0f, L},  {-0.25f, 0.0f, R},
               {0.5f, 0.0f, B},   {-0.5f, 0.0f, B},  {-0.375f, 0.0f, B}, {0.4f, -0.4f, R}, {0.2f, 0.45f, R}};
  for (const auto& c : codes) EXPECT_EQ(TRICK_gestureCode(c.stick, c.heading), c.code) << c.stick << " " << c.heading;
  const struct {
    int32_t word, want, forbid;
  } words[] = {{F << 5, F, 0}, {(L << 5) | 4, L, 4}, {(L << 5) | 16, L, -16}, {(31 << 5) | 31, 31, -1}};
  for (const auto& w : words) {
    int32_t want = 0, forbid = 0;
    SHIELD_splitInputCondition(w.word, &want, &forbid);
    EXPECT_EQ(want, w.want) << w.word;
    EXPECT_EQ(forbid, w.forbid) << w.word;
  }
}

TEST_F(SkillTest, TheRingKeepsThirtyTicksOfAHumanAndNothingOfTheCpu) {
  OnBall();
  GESTURE_recordTick(p);
  EXPECT_EQ(S()->gestureCount, 0);  // a CPU player keeps no gestures
  Human();
  for (int i = 0; i < 33; ++i) {
    GESTURE_recordTick(p);
    GESTURE_recordTick(p);  // once a tick
    ++AI_clock.matchTick;
  }
  EXPECT_EQ(S()->gestureCount, 30);
  EXPECT_EQ(S()->gestureStart, 3);
  EXPECT_EQ(S()->gestures[S()->gestureStart].tick, 1003);
  EXPECT_EQ(S()->gestures[S()->gestureStart].code, 1);
}

TEST_F(SkillTest, APatternMatchesInOrderAndAForbiddenCodeResetsOnlyTheStart) {
  OnBall();
  const Animation::Bank::Sequence* t = Seq("TRICK_FLS");
  const struct {
    const char* what;
    std::initializer_list<int> ring;
    bool matched;
    int32_t start;
  } cases[] = {
      {"in order", {F, L, F, F}, true, 100},
      {"other codes between", {1, F, 1, L, R, F, 1, F}, true, 110},
      {"too short", {F, L, F}, false, 100},
      {"back after the first step", {F, B, L, F, F}, true, -1},
      {"back before the first step", {B, F, L, F, F}, true, 110},
  };
  for (const auto& c : cases) {
    Gestures(c.ring);
    int32_t start = 0;
    EXPECT_EQ(TRICK_matchGesture(p, t, &start), c.matched) << c.what;
    EXPECT_EQ(start, c.start) << c.what;
  }
  // The chooser refuses a match whose start was reset.
  Human();
  Gestures({F, B, L, F, F});
  const Animation::Bank::Sequence* chosen = nullptr;
  EXPECT_FALSE(TRICK_chooseByGesture(p, &chosen));
  Gestures({F, L, F, F});
  EXPECT_TRUE(TRICK_chooseByGesture(p, &chosen));
  EXPECT_EQ(chosen, t);
}

TEST_F(SkillTest, AGestureTrickPlaysItsBallPathAndHandsBackToTheReception) {
  OnBall();
  Human();
  Gestures({F, L, F, 1});
  S()->gestures[3].tick = AI_clock.matchTick;
  const float stick = 0.0f;  // forward: the newest entry becomes 16
  ASSERT_TRUE(TRICK_onStick(p, &stick, false, nullptr, nullptr));
  EXPECT_EQ(S()->gestures[3].code, F);
  EXPECT_EQ(p->taskStep, RECEIVE_STEP_TRICK);
  EXPECT_EQ(S()->trickActive, 1);
  EXPECT_EQ(p->body->GetCurrentSequence(), Seq("TRICK_FLS"));
  EXPECT_FALSE(TRICK_onStick(p, &stick, false, nullptr, nullptr));  // one at a time
  const int32_t start = AI_clock.matchTick;
  int32_t serial = BALL_state.kickSerial;
  while (AI_clock.matchTick < start + 6) Tick();
  Tick();  // the first ball path: 100 ahead in 10 ticks
  EXPECT_GT(BALL_state.kickSerial, serial);
  EXPECT_EQ(S()->kickSerial, BALL_state.kickSerial);
  EXPECT_EQ(S()->touchCount, 2);
  EXPECT_NEAR(S()->trickContactPosition[2], 130.0f, 1.0f);  // the second path is loaded
  EXPECT_EQ(S()->trickContactState, 0);
  serial = BALL_state.kickSerial;
  while (AI_clock.matchTick <= start + 12) Tick();
  EXPECT_GT(BALL_state.kickSerial, serial);
  EXPECT_EQ(S()->trickContactState, 1);
  while (AI_clock.matchTick <= start + 21) Tick();
  EXPECT_EQ(p->task, TASK_RECEIVE);
  EXPECT_EQ(p->taskStep, RECEIVE_STEP_APPROACH);
  EXPECT_EQ(S()->trickActive, 0);
  EXPECT_NE(RECEIVE_dribble(p), nullptr);
  EXPECT_EQ(SKILL_stats().tricksStarted, 1);
  EXPECT_EQ(SKILL_stats().touches, 2);
}

TEST_F(SkillTest, RefusedTricksAndMovesTheBankLacks) {
  OnBall();
  // Without a touch, or jostled, nothing starts.
  S()->touchCount = 0;
  EXPECT_FALSE(TRICK_onStick(p, nullptr, true, Seq("TRICK_FLS"), nullptr));
  S()->touchCount = 1;
  S()->jostled = 1;
  EXPECT_FALSE(TRICK_onStick(p, nullptr, true, Seq("TRICK_FLS"), nullptr));
  S()->jostled = 0;
  // The ball 48 or more from where the trick meets it.
  Ball(0, 90);
  EXPECT_FALSE(TRICK_onStick(p, nullptr, true, Seq("TRICK_FLS"), nullptr));
  EXPECT_EQ(S()->trickActive, 0);
  EXPECT_EQ(p->taskStep, RECEIVE_STEP_APPROACH);
  Ball(0, 24);
  // No heel flick in this bank: the request is counted and nothing plays.
  PLAYER_startHeelFlick(p, 0.0f, 0, nullptr, 0.0f);
  EXPECT_EQ(SKILL_stats().heelFlickRequests, 1);
  EXPECT_EQ(SKILL_stats().tricksStarted, 0);
  // A trick without a ball path plays with no contact pending.
  PLAYER_startHeelFlick(p, 0.0f, 1, Seq("NO_PATH"), 0.0f);
  EXPECT_EQ(SKILL_stats().tricksStarted, 1);
  EXPECT_EQ(S()->trickContactState, 1);
  // It touches nothing: as it ends he is back in the approach (whose
  // dribble goes on to touch the ball at his feet).
  for (int i = 0; i < 12 && S()->trickActive; ++i) Tick();
  EXPECT_EQ(S()->trickActive, 0);
  EXPECT_EQ(S()->touchCount, 1);
  EXPECT_EQ(p->taskStep, RECEIVE_STEP_APPROACH);
}

TEST_F(SkillTest, AKickFromTheFeetIsNotTakenOverByATrick) {
  // The shot pressed with the ball at his feet plays its kick; a stick
  // gesture or a flick while it winds up starts no trick, and the kick
  // strikes at its contact frame.
  OnBall();
  Human();
  SHIELD_startKickFromShield(p, 0.0f, 0.8f, 0, 0);
  ASSERT_EQ(S()->kickStarted, 1);
  ASSERT_EQ(p->taskStep, RECEIVE_STEP_KICKWAIT);
  Gestures({F, L, F, 1});
  S()->gestures[3].tick = AI_clock.matchTick;
  const float stick = 0.0f;
  EXPECT_FALSE(TRICK_onStick(p, &stick, false, nullptr, nullptr));
  PLAYER_startHeelFlick(p, 0.0f, 1, Seq("TRICK_FLS"), 0.0f);
  EXPECT_EQ(SKILL_stats().tricksStarted, 0);
  EXPECT_EQ(p->taskStep, RECEIVE_STEP_KICKWAIT);
  EXPECT_EQ(p->body->GetCurrentSequence(), Seq("KICK_SHOT"));
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_EQ(FIRSTTIME_stats().footKicksStruck[RECEIVE_ACTION_SHOT], 1) << FIRSTTIME_stats().footKicksLost;
}

TEST_F(SkillTest, TheFakeShotChanceAndItsDirection) {
  MatchPlayer* keeper = P(1, 0);
  const struct {
    int keeper, player, practice, chance;
  } chances[] = {{100, 100, 0, 100}, {50, 100, 0, 50}, {50, 25, 0, 25}, {100, 100, 1, 75}, {50, 50, 1, 60}};
  for (const auto& c : chances) {
    keeper->steadiness = c.keeper;
    p->steadiness = c.player;
    AI_state.practiceMode = c.practice;
    EXPECT_EQ(FAKESHOT_chance(p), c.chance) << c.keeper << " " << c.player << " " << c.practice;
  }
  AI_state.practiceMode = 0;
  keeper->steadiness = p->steadiness = 100;
  // Nobody within 384: forward whenever the draw meets the chance (all but
  // a draw of 100), else the side by the ball's quarter (x > 0, z > 0:
  // right).
  int forward = 0;
  for (int seed = 1; seed <= 40; ++seed) {
    SIMRAND_seed(seed);
    OnBall();
    Ball(10, 24);
    S()->trickEndTick = 0;
    S()->trickActive = 0;  // the last feint is left unfinished
    PLAYER_startFakeShot(p);
    const Animation::Bank::Sequence* s = p->body->GetCurrentSequence();
    ASSERT_NE(s, nullptr);
    if (std::strcmp(s->name, "FAKESHOT_FWD") == 0)
      ++forward;
    else
      EXPECT_STREQ(s->name, "FAKESHOT_RIGHT");
    AI_clock.matchTick += 100;
  }
  EXPECT_GE(forward, 36);
  // An outfield opponent off to one side of the way to the ball: the fake
  // goes to his side, never forward.
  MatchPlayer* o = P(1, 5);
  Place(o, 150, 150);  // right of the heading to the ball (difference < 0)
  for (int seed = 1; seed <= 10; ++seed) {
    SIMRAND_seed(seed);
    OnBall();
    S()->trickEndTick = 0;
    S()->trickActive = 0;  // the last feint is left unfinished
    PLAYER_startFakeShot(p);
    EXPECT_STREQ(p->body->GetCurrentSequence()->name, "FAKESHOT_RIGHT") << seed;
    AI_clock.matchTick += 100;
  }
  // A trapping player only marks the release.
  PLAYER_setTask(p, TASK_TRAP, 0, 0, 0);
  S()->release = 0;
  PLAYER_startFakeShot(p);
  EXPECT_EQ(S()->release, 1);
}

// The reach check of a trick's contact: the body's contact point (24 ahead
// at the target heading, height 0, 4 ticks) against the ball at rest.
TEST_F(SkillTest, ATrickMeetsTheBallOnlyWithinItsHeightsAndRun) {
  ContactAnimation record{};
  CONTACT_measureAnimation(Seq("TRICK_FLS"), &record, nullptr);
  ASSERT_NE(record.contactEvent, nullptr);
  const struct {
    const char* what;
    bool standing, turning;
    float travel, speed, heading, target, ballY, ballZ;
    bool meets;
  } cases[] = {
      {"standing, ball at the contact point", true, false, 0.0f, 0.0f, 0.0f, 0.0f, 0, 24, true},
      {"standing, 3 a tick away", true, false, 0.0f, 0.0f, 0.0f, 0.0f, 0, 36, true},
      {"standing, 3.25 a tick away", true, false, 0.0f, 0.0f, 0.0f, 0.0f, 0, 37, false},
      {"standing, 4 a tick at speed", true, false, 0.0f, 4.0f, 0.0f, 0.0f, 0, 40, true},
      {"standing, facing away from the target", true, false, 0.0f, 0.0f, 0.0f, 0.5f, 0, -24, false},
      {"ball above the contact heights", true, false, 0.0f, 0.0f, 0.0f, 0.0f, 20, 24, false},
      {"moving, its travel meets it", false, false, 5.0f, 5.0f, 0.0f, 0.0f, 0, 24, true},
      {"moving, 5 a tick more than its travel", false, false, 5.0f, 5.0f, 0.0f, 0.0f, 0, 44, false},
      {"turning, too fast a run", false, true, 5.0f, 0.0f, 0.0f, 0.0f, 0, 64, false},
      {"turning, within its limits", false, true, 5.0f, 3.0f, 0.0f, 0.0f, 0, 24, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    record.standing = c.standing;
    record.turning = c.turning;
    record.travelSpeed = c.travel;
    record.travelDirection = 0.0f;
    p->body->speed = c.speed;
    p->body->SetHeading(c.heading);
    p->body->facingRequest = c.target;
    BALL_clearState();
    const float at[3] = {0.0f, c.ballY, c.ballZ};
    BALL_place(at, false);
    EXPECT_EQ(TRICK_canMeetBall(p, &record), c.meets);
  }
  EXPECT_FALSE(TRICK_canMeetBall(p, nullptr));
}

}  // namespace
}  // namespace playertest
