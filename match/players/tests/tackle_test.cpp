// Tackles and the challenge assessment: the animation by approach side, the
// foul chance of strips, a tackle that touches nothing, a slide's travel by
// its root motion alone and its reach, the ball won before the foul window,
// the goalkeeper's strip into his hands, a missing animation, the imbalance
// rating and the foul roll.
#include "match/players/tackle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "anim/startup.h"
#include "anim/tests/built_kit.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstate.h"
#include "match/core/tests/ball_testutil.h"
#include "match/core/simrand.h"
#include "match/players/challenge.h"
#include "match/players/goaliestate.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/players/tacklestart.h"
#include "match/players/tests/player_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/referee.h"
#include "platform/math.h"

namespace playertest {
namespace {

// The fixture's idle groups, the tackles (the 180-degree slide links on to
// a get-up) and one fall of each variant from the front and from behind.
const std::string kTackleBank =
    std::string(kBank) +
    "seq SLIDETACKLE_0L kind=6 group=2 duration=40 speed=8.0 blend=8\n"
    "event 45 6 end=22\n"
    "event 27 12 angle=0.0 distance=108 height=0\n"
    "seq SLIDETACKLE_90L kind=6 group=2 duration=40 speed=8.0 blend=8\n"
    "event 45 6 end=22\n"
    "event 27 12 angle=-0.0044 distance=108 height=0\n"
    "seq SLIDETACKLE_180L kind=6 group=2 duration=36 speed=8.0 blend=8\n"
    "event 45 6 end=22\n"
    "event 27 12 angle=-0.0066 distance=107 height=0\n"
    "links SLIDETACKLE_GETUP\n"
    "seq SLIDETACKLE_GETUP kind=6 group=4 duration=20 speed=0.5 blend=6\n"
    "seq STRIP_0L_SUCCESS kind=6 group=3 duration=30 speed=2.0 blend=8\n"
    "event 45 4 end=14\n"
    "event 27 10 angle=0.0 distance=34 height=0\n"
    "event 28 10 angle=0.0 distance=34 height=0\n"
    "event 53 14 end=30 bone=11\n"
    "seq STRIP_90L_SUCCESS kind=6 group=3 duration=30 speed=2.0 blend=8\n"
    "event 45 4 end=14\n"
    "event 27 10 angle=-0.0165 distance=34 height=0\n"
    "event 28 10 angle=-0.0165 distance=34 height=0\n"
    "event 53 14 end=30 bone=11\n"
    "seq STRIP_180L_SUCCESSFUL kind=6 group=3 duration=32 speed=2.0 blend=8\n"
    "event 45 4 end=15\n"
    "event 27 11 angle=-0.0233 distance=35 height=0\n"
    "event 28 11 angle=-0.0233 distance=35 height=0\n"
    "event 53 15 end=32 bone=11\n"
    "seq FALL_V1_FRONT kind=1 group=23 category=1 flags=0x1 duration=40\nevent 20 0 angle=0.0\n"
    "seq FALL_V1_BACK kind=1 group=23 category=1 flags=0x1 duration=41\nevent 20 0 angle=-0.5\n"
    "seq FALL_V2_FRONT kind=1 group=23 category=2 flags=0x1 duration=50\nevent 20 0 angle=0.0\n"
    "seq FALL_V2_BACK kind=1 group=23 category=2 flags=0x1 duration=51\nevent 20 0 angle=-0.5\n";

constexpr int kShielding = 38;  // a task that holds the body where it stands

std::vector<int> g_events;
void Record(int id, const void*) { g_events.push_back(id); }

class TackleTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(kTackleBank.c_str(), &error)) << error;
    StartMatch();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 1000;
    SIMRAND_seed(7);
    TACKLE_resetCounts();
    EVENT_clearAll();
    g_events.clear();
    for (int id : {24, 55, 108, 110, 111, 112, 114, 118}) EVENT_subscribe(id, 0, Record);
    // Everyone far from the action, standing.
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i) {
        Place(P(t, i), -1500.0f + 150.0f * i, t ? 1500.0f : -1500.0f);
        P(t, i)->body->speed = 0.0f;
      }
    tackler = P(0, 5);
    victim = P(1, 7);
  }
  void TearDown() override {
    EVENT_clearAll();
    PlayerTest::TearDown();
  }

  // One AI tick of the two players: the clock, their tasks, their bodies.
  void Tick() {
    ++AI_clock.matchTick;
    for (MatchPlayer* p : {tackler, victim}) {
      ++p->taskTimer;
      PLAYER_stepTask(p);
    }
    for (MatchPlayer* p : {tackler, victim}) Animation::SplitAdvance(p->body, 1);
  }
  // Ticks until the tackler leaves task 36 (at most limit); the ticks run.
  int RunTackle(int limit = 200) {
    int n = 0;
    while (tackler->task == TASK_TACKLE && n < limit) Tick(), ++n;
    return n;
  }
  static bool Has(int id) {
    for (int e : g_events)
      if (e == id) return true;
    return false;
  }
  // The ball lying at the right toes of a player (it touches his foot).
  static void BallAtToes(MatchPlayer* p) {
    float toes[3];
    const float local[3] = {0, 0, 0};
    p->body->GetBonePosition(25, local, toes);
    BALL_state.position[0] = toes[0];
    BALL_state.position[1] = 0.0f;
    BALL_state.position[2] = toes[2] - 4.0f;
    std::memcpy(BALL_state.previousPosition, BALL_state.position, sizeof BALL_state.position);
  }
  // His body never meets the ball (the tick's test is taken as done).
  static void BallPassesBy(MatchPlayer* p) {
    p->bodyTestTick = 1 << 30;
    p->bodyHitTick = 0;
  }

  MatchPlayer* tackler = nullptr;
  MatchPlayer* victim = nullptr;
};

TEST_F(TackleTest, AnimationFollowsTheSideHeMeetsTheBallsPathFrom) {
  struct Case {
    float x, z;  // the tackler, the ball at the centre travelling +z
    bool strip;
    const char* name;
    float mirror;
  } cases[] = {
      {0, 200, false, "SLIDETACKLE_0L", 0.0f},   // head-on, exactly straight
      {20, 200, false, "SLIDETACKLE_0L", 1.0f},  // head-on, a little to the right
      {-20, 200, true, "STRIP_0L_SUCCESS", -1.0f},
      {200, 5, false, "SLIDETACKLE_90L", -1.0f},     // across, from the right
      {-200, 5, true, "STRIP_90L_SUCCESS", 1.0f},    // across, from the left
      {10, -200, false, "SLIDETACKLE_180L", -1.0f},  // from behind, mirrored to his side
      {-10, -200, false, "SLIDETACKLE_180L", 1.0f},
      {-10, -200, true, "STRIP_180L_SUCCESSFUL", 1.0f},
  };
  BALL_state.travelHeading = 0.0f;
  for (const Case& c : cases) {
    Place(tackler, c.x, c.z);
    Ball(0, 0);
    const Animation::Bank::Sequence* seq = nullptr;
    float mirror = 9.0f;
    TACKLE_chooseAnimation(&seq, &mirror, tackler, victim, c.strip);
    ASSERT_NE(seq, nullptr) << c.name;
    EXPECT_STREQ(seq->name, c.name) << c.x << "," << c.z;
    EXPECT_EQ(mirror, c.mirror) << c.x << "," << c.z;
  }
}

TEST_F(TackleTest, StripsMayFoulOneTimeInTenSlidesAlways) {
  Place(tackler, 0, 0);
  Ball(0, 400);
  int stripsAllowed = 0, slidesAllowed = 0;
  constexpr int kDraws = 10000;
  for (int i = 0; i < kDraws; ++i) {
    PLAYER_setTask(tackler, TASK_POSITIONING, 0, 0, 0);
    ASSERT_TRUE(TACKLE_startFromAction(tackler, 4));
    stripsAllowed += TACKLE_state(tackler)->foulAllowed;
  }
  for (int i = 0; i < 200; ++i) {
    PLAYER_setTask(tackler, TASK_POSITIONING, 0, 0, 0);
    ASSERT_TRUE(TACKLE_startFromAction(tackler, 1));
    slidesAllowed += TACKLE_state(tackler)->foulAllowed;
  }
  EXPECT_NEAR(stripsAllowed, kDraws / 10, kDraws / 100);
  EXPECT_EQ(slidesAllowed, 200);
}

TEST_F(TackleTest, ATackleThatTouchesNothingEndsAtItsEndTickWithTheMissEvents) {
  struct Case {
    float x;  // the tackler's x: ahead of the ball's path or behind it
    float z;
    int ticks;  // to the end (the linked get-up included)
  } cases[] = {
      {0, 300, 40},          // "0L", no links
      {-10, -300, 36 + 20},  // "180L", then its get-up
  };
  BALL_state.travelHeading = 0.0f;
  for (const Case& c : cases) {
    PLAYER_setTask(tackler, TASK_POSITIONING, 0, 0, 0);
    TACKLE_resetCounts();
    g_events.clear();
    Place(tackler, c.x, c.z);
    Ball(0, 0);
    BallPassesBy(tackler);
    ASSERT_TRUE(TACKLE_startFromAction(tackler, 1));
    EXPECT_EQ(tackler->task, TASK_TACKLE);
    EXPECT_EQ(RunTackle(), c.ticks) << c.x;
    EXPECT_EQ(tackler->task, TASK_POSITIONING);
    EXPECT_EQ(TACKLE_counts().missed[0], 1);
    EXPECT_TRUE(Has(110) && Has(111) && Has(118)) << "the start";
    EXPECT_TRUE(Has(112) && Has(114) && Has(108)) << "the miss";
    EXPECT_FALSE(Has(24) || Has(55));
  }
}

// The tackles on the built kit (the data set's figure and clips), for the
// cases where limbs must meet (a body without a figure has every bone at
// its root) and where the body travels: a tackle's clip and its root track
// carry it (a clip the kit lacks has no track and moves nothing).
class TackleOnTheFigureTest : public TackleTest {
 protected:
  void SetUp() override {
    kit_.emplace();
    if (!kit_->ready) GTEST_SKIP() << "no built archive (KIVO_BINARY_DIR, the data target)";
    balltest::DropBodies();
    Animation::Init(kit_->blocks[0], kit_->blocks[1], kit_->blocks[2], kit_->Structure().c_str(), nullptr);
    started_ = true;
    ASSERT_TRUE(Animation::BodiesUseFigure());
    TackleTest::SetUp();
  }
  void TearDown() override {
    // The bodies go before the figure they pose on.
    TackleTest::TearDown();
    if (started_) {
      balltest::DropBodies();
      Animation::SequenceBank::Clear();
      Animation::Shutdown();
    }
    kit_.reset();
  }
  std::optional<animtest::BuiltKit> kit_;
  bool started_ = false;
};

// The slide's travel is its sequence's root motion, once: no slide of the
// match's carries the body on top of it, and his own run stops.
TEST_F(TackleOnTheFigureTest, ASlideCarriesTheBodyByItsRootMotionAlone) {
  struct Case {
    float x, z;  // where he starts, facing the ball at the origin
    const char* played;
  } cases[] = {
      {0, 300, "SLIDETACKLE_0L"},    // head-on to the ball's path
      {300, 0, "SLIDETACKLE_90L"},  // across it, mirrored
  };
  BALL_state.travelHeading = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.played);
    PLAYER_setTask(tackler, TASK_POSITIONING, 0, 0, 0);
    Place(tackler, c.x, c.z);
    Ball(0, 0);
    BallPassesBy(tackler);
    const float heading = PLAYER_getHeadingToBall(tackler);
    tackler->body->SetHeading(tackler->body->facingRequest = heading);
    tackler->body->speed = 6.0f;
    ASSERT_TRUE(TACKLE_startFromAction(tackler, 1));
    const Animation::Bank::Sequence* seq = tackler->body->GetCurrentSequence();
    ASSERT_NE(seq, nullptr);
    EXPECT_STREQ(seq->name, c.played);
    float direction = 0.0f, distance = 0.0f;
    Animation::Bank::Sequence::MotionBetween(seq, 0.0f, static_cast<float>(seq->GetDuration()), &direction,
                                             &distance);
    // The match steps the bodies after the tasks, in the tick the tackle
    // starts as well: its node plays its whole length by the tick before
    // the end tick, where he is looked at (the end tick hands him on).
    Animation::SplitAdvance(tackler->body, 1);
    for (int tick = 1; tick < seq->GetDuration(); ++tick) Tick();
    ASSERT_EQ(tackler->task, TASK_TACKLE);
    const float* at = tackler->body->GetPosition();
    EXPECT_NEAR(at[0], c.x + MATH_sinrev(heading + direction) * distance, 1.0f);
    EXPECT_NEAR(at[2], c.z + MATH_cosrev(heading + direction) * distance, 1.0f);
    RunTackle();
  }
}

TEST_F(TackleOnTheFigureTest, ASlideReachesABallAsFarAsTheTacticalFoulSendsItFrom) {
  // The tactical foul sends a defender in from 100 to 150 units (by its
  // approximate distance) short of the ball: head-on to its path or from
  // behind, his slide must get there by its contact frame.
  for (float side : {1.0f, -1.0f})
    for (float distance : {100.0f, 125.0f, 145.0f}) {
      PLAYER_setTask(tackler, TASK_POSITIONING, 0, 0, 0);
      TACKLE_resetCounts();
      Place(tackler, 0.0f, side * distance);
      const float rest[3] = {0.0f, 0.0f, 0.0f};
      BALL_place(rest, false);  // at rest: its predicted place is where it lies
      BALL_state.travelHeading = 0.0f;
      tackler->body->SetHeading(tackler->body->facingRequest = PLAYER_getHeadingToBall(tackler));
      ASSERT_TRUE(TACKLE_startFromAction(tackler, 1)) << distance;
      RunTackle();
      EXPECT_EQ(TACKLE_counts().ballsWon[0], 1) << side * distance;
      EXPECT_EQ(TACKLE_counts().missed[0], 0) << side * distance;
    }
}

TEST_F(TackleOnTheFigureTest, ABallWonBeforeTheFoulWindowMakesTheHitClean) {
  struct Case {
    bool ballFirst;
    bool foul;
  } cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    PLAYER_setTask(tackler, TASK_POSITIONING, 0, 0, 0);
    PLAYER_setTask(victim, kShielding, 0, 0, 0);
    TACKLE_resetCounts();
    g_events.clear();
    // The victim stands still in the tackler's way, closer than his slide
    // has gone when the window opens, shielding the ball he owns, so their
    // limbs meet as soon as the window opens.
    Place(tackler, 0, 0);
    Place(victim, 0, 24);
    tackler->body->SetHeading(0.0f);
    victim->body->SetHeading(0.0f);
    BallAtToes(tackler);
    BALL_takePossession(victim, true);
    // Across the ball's path (the 90-degree slide): the toes lie about an
    // eighth of a turn off his facing, on the edge of that side's bin, by
    // the pose he was left in.
    BALL_state.travelHeading = Animation::WrapTurn(PLAYER_getHeadingToBall(tackler) + 0.25f);
    if (!c.ballFirst) BallPassesBy(tackler);
    ASSERT_TRUE(TACKLE_startFromAction(tackler, 1));
    EXPECT_EQ(tackler->challengeTarget, victim);
    RunTackle();
    const TackleCounts& n = TACKLE_counts();
    EXPECT_EQ(n.ballsWon[0], c.ballFirst ? 1 : 0) << c.ballFirst;
    EXPECT_EQ(n.fouls[0], c.foul ? 1 : 0) << c.ballFirst;
    EXPECT_EQ(n.clean[0], c.foul ? 0 : 1) << c.ballFirst;
    EXPECT_EQ(Has(55), c.foul);
    EXPECT_TRUE(Has(24));
    // Down for the length of his fall (variant 1 after a won ball, else 2),
    // without the ball.
    EXPECT_EQ(victim->task, TASK_HURT_DOWN);
    ASSERT_NE(victim->body->GetCurrentSequence(), nullptr);
    EXPECT_EQ(victim->body->GetCurrentSequence()->GetCategory(), c.ballFirst ? 1 : 2);
    EXPECT_EQ(victim->taskParam1, victim->body->GetCurrentSequence()->GetDuration());
    EXPECT_NE(BALL_state.owner, victim);
  }
}

TEST_F(TackleTest, AGoalkeepersStripTakesTheBallIntoHisHands) {
  tackler = P(0, 0);
  Place(tackler, 0, 0);
  Place(victim, 0, 60);
  victim->body->SetHeading(0.5f);
  tackler->body->SetHeading(0.0f);
  BallAtToes(tackler);
  BALL_takePossession(victim, true);
  ASSERT_TRUE(TACKLE_startFromAction(tackler, 4));
  EXPECT_EQ(TACKLE_state(tackler)->strip, 1);
  for (int i = 0; i < 40 && tackler->task == TASK_TACKLE; ++i) Tick();
  EXPECT_EQ(tackler->task, TASK_KEEPER_HOLDING);
  EXPECT_TRUE(GOALIE_hasBallInHands(tackler));
  EXPECT_EQ(BALL_state.owner, tackler);
  EXPECT_EQ(victim->task, TASK_POSITIONING) << "the ball was taken from him";
}

TEST_F(TackleTest, TheEntryRefusesOutsidePlayAndWithoutTheAnimation) {
  Place(tackler, 0, 0);
  Ball(0, 200);
  for (int state : {0, 8, 10, 13}) {
    AI_state.gameState = state;
    for (int kind : {1, 4}) EXPECT_FALSE(TACKLE_startFromAction(tackler, kind)) << state << " " << kind;
  }
  AI_state.gameState = GAMESTATE_INPLAY;
  RULES_record.state = 3;  // the referee calls a foul
  for (int kind : {1, 4}) EXPECT_FALSE(TACKLE_startFromAction(tackler, kind)) << kind;
  RULES_record.state = 0;
  EXPECT_FALSE(TACKLE_startFromAction(tackler, 2));
  EXPECT_NE(tackler->task, TASK_TACKLE);

  std::string error;
  ASSERT_TRUE(seamtest::LoadBank(kBank, &error)) << error;  // no tackles in it
  EXPECT_TRUE(TACKLE_startFromAction(tackler, 1));
  EXPECT_EQ(tackler->task, TASK_POSITIONING);
  EXPECT_EQ(TACKLE_counts().started[0], 0);
  EXPECT_TRUE(g_events.empty());
}

TEST_F(TackleTest, ImbalanceRatingBySpeedAndAngles) {
  struct Case {
    float speed;
    bool headOn;  // both run at each other; else both run across
    int rating;
    float slide = 0.0f;  // a's slide a tick toward b, his running stopped
  } cases[] = {
      {8.0f, true, 3}, {8.0f, false, 2}, {5.0f, false, 1}, {3.0f, true, 0}, {3.0f, false, 0}, {0.0f, true, 0},
      // A poke slides the challenger in at his pace: rated by it.
      {0.0f, true, 3, 8.0f}, {0.0f, false, 1, 5.0f}, {0.0f, true, 0, 3.0f},
  };
  MatchPlayer* a = tackler;
  MatchPlayer* b = victim;
  Place(a, 0, 0);
  Place(b, 0, 40);
  for (const Case& c : cases) {
    // Each runs the way he is rated by (his target heading).
    seamtest::SetRunning(a->body, c.speed, c.headOn ? 0.0f : 0.25f);
    a->body->SetMoveParameters(0.0f, c.slide * 10.0f, 10, 1);
    seamtest::SetRunning(b->body, b->body->speed, c.headOn ? 0.5f : 0.25f);
    for (int draw = 0; draw < 20; ++draw)
      EXPECT_EQ(CONTACT_rateImbalance(a, b), c.rating) << c.speed << " " << c.headOn << " " << c.slide;
  }
}

TEST_F(TackleTest, AssessmentFoulsOnlyAVictimDownInAFoulableContact) {
  SettingsStore* s = SettingsStore::Instance();
  for (const char* g : {"POOR", "AVERAGE", "GOOD", "VERY_GOOD"}) {
    s->SetInt((std::string(g) + "_TACKLING_FOUL_SIDE_CHANCE").c_str(), -1);     // never
    s->SetInt((std::string(g) + "_TACKLING_FOUL_BEHIND_CHANCE").c_str(), 100);  // always
  }
  struct Case {
    int kind;
    bool noFoul;
    float victimZ;      // the victim's place; inside a penalty area beyond 1776
    float challengerZ;  // relative: behind him (negative) or ahead
    bool foul;
  } cases[] = {
      {7, false, 0, 40, true},   // a hard fall outside the areas: a foul without a roll
      {9, false, 0, 40, false},  // not foulable
      {12, false, 0, 40, false},    {8, true, 0, 40, false},  // told it is no foul
      {10, false, 2400, 40, false},  // in a penalty area, from the side: the roll (never)
      {11, false, 2400, -40, true},  // in a penalty area, from behind: the roll (always)
  };
  for (const Case& c : cases) {
    Place(victim, 0, c.victimZ);
    Place(tackler, 0, c.victimZ + c.challengerZ);
    victim->body->SetHeading(0.0f);
    // The victim at full speed running straight at the challenger: he goes
    // down hard (rating 3).
    victim->body->speed = 9.0f;
    victim->body->facingRequest = c.challengerZ > 0 ? 0.0f : 0.5f;
    tackler->body->facingRequest = c.challengerZ > 0 ? 0.5f : 0.0f;
    tackler->body->speed = 0.0f;
    ChallengeAssessment r{};
    CONTACT_assessChallenge(&r, tackler, victim, c.kind, c.noFoul);
    EXPECT_EQ(r.victimRating, 3) << c.kind;
    EXPECT_EQ(r.challengerRating, 0);
    EXPECT_EQ(r.victimDown, 1);
    EXPECT_EQ(r.fromBehind, c.challengerZ < 0 ? 1 : 0) << c.kind;
    EXPECT_EQ(r.foul, c.foul ? 1 : 0) << c.kind << " at " << c.victimZ;
    EXPECT_EQ(r.challenger, tackler);
    EXPECT_EQ(r.victim, victim);
  }
}

TEST_F(TackleTest, FoulRollUsesAtMostSoAChanceOfZeroStillFoulsOneInAHundred) {
  SettingsStore* s = SettingsStore::Instance();
  s->SetInt("GOOD_TACKLING_FOUL_SIDE_CHANCE", 0);  // the fixture's players are good tacklers
  s->SetInt("GOOD_TACKLING_FOUL_BEHIND_CHANCE", 99);
  int side = 0, behind = 0;
  constexpr int kDraws = 10000;
  for (int i = 0; i < kDraws; ++i) {
    side += TACKLE_rollFoul(tackler, false);
    behind += TACKLE_rollFoul(tackler, true);
  }
  EXPECT_NEAR(side, kDraws / 100, kDraws / 200);
  EXPECT_EQ(behind, kDraws);
}

}  // namespace
}  // namespace playertest
