// Challenge planning, the stumble queries and the reaction task: the plan
// cached for its tick, no plan turned away from the ball, delay classes, the
// owner's dribble phase, players lying down, a stumble without an animation
// and an avoider who is then hit.
#include "match/players/stumble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "anim/startup.h"
#include "anim/tests/blend_fixture.h"
#include "anim/tests/built_kit.h"
#include "match/core/ballstate.h"
#include "match/core/matchstate.h"
#include "match/core/simrand.h"
#include "match/players/avoid.h"
#include "match/players/challenge.h"
#include "match/players/difficulty.h"
#include "match/players/foulsources.h"
#include "match/players/playertask.h"
#include "match/players/seqdataset.h"
#include "match/players/tackle.h"
#include "match/players/tests/player_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "platform/settings.h"

namespace playertest {
namespace {

const std::string kStumbleBank =
    std::string(kBank) +
    "seq POKE_STAND kind=4 group=16 category=8 duration=24 speed=0.5 blend=6\n"
    "event 27 6 end=14 angle=0.0 distance=20 height=0\n"
    "seq POKE_RUN kind=4 group=16 category=8 duration=24 speed=6.0 blend=6\n"
    "event 27 6 end=14 angle=0.0 distance=20 height=0\n"
    "seq POKE_STAND_SET node=7 set=frames kind=4 group=16 category=8 duration=24\nmembers POKE_STAND\n"
    "seq POKE_RUN_SET node=7 set=frames kind=4 group=16 category=8 duration=24\nmembers POKE_RUN\n"
    "seq AVOID_FRONT kind=1 group=16 flags=0x11 duration=24 speed=2.0\n"
    "event 20 0 angle=0.0\n"
    "seq STUMBLE_BODY_R2_FRONT kind=1 group=16 flags=0x901 duration=30 speed=3.0\n"
    "event 20 0 angle=0.0\n"
    "seq STUMBLE_BODY_R2_BACK kind=1 group=16 flags=0x901 duration=31 speed=3.0\n"
    "event 20 0 angle=-0.5\n"
    "seq STUMBLE_LEGS_R2_FRONT kind=1 group=16 flags=0xA01 duration=32 speed=3.0\n"
    "event 20 0 angle=0.0\n"
    "seq DIVE_BLOCK kind=17 group=0 flags=0x5 duration=40 speed=3.0\n"
    "event 27 10 angle=0.0 distance=60 height=0\n";

class StumbleTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(kStumbleBank.c_str(), &error)) << error;
    StartMatch();
    STUMBLE_init();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_clock.matchTick = 500;
    SIMRAND_seed(3);
    SettingsStore* s = SettingsStore::Instance();
    for (const char* g : {"POOR", "AVG", "GOOD", "EX"}) {
      s->SetInt((std::string("PTSTUMBLEDELAY_") + g).c_str(), 12);
      s->SetInt((std::string("PTAVOIDDELAY_") + g).c_str(), 5);
    }
    s->SetFloat("PTAVOIDDECEL", 0.6f);
    for (const char* g : {"POOR", "AVERAGE", "GOOD", "VERY_GOOD"}) {
      s->SetInt((std::string(g) + "_TACKLING_FOUL_SIDE_CHANCE").c_str(), 100);
      s->SetInt((std::string(g) + "_TACKLING_FOUL_BEHIND_CHANCE").c_str(), 100);
    }
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i) {
        Place(P(t, i), -1500.0f + 150.0f * i, t ? 1500.0f : -1500.0f);
        P(t, i)->body->speed = 0.0f;
      }
    p = P(0, 6);
    o = P(1, 8);
  }
  void TearDown() override {
    STUMBLE_exit();
    PlayerTest::TearDown();
  }
  // One AI tick of a player: the clock, his task, then his body.
  void Tick(MatchPlayer* who) {
    ++AI_clock.matchTick;
    ++who->taskTimer;
    PLAYER_stepTask(who);
    Animation::SplitAdvance(who->body, 1);
  }
  // p faces o, who holds the ball 22 in front of p and faces him: the
  // collision test starts p's poke at once.
  void StartPokeAtOwner() {
    Place(p, 0, 0);
    p->body->SetHeading(0.0f);
    Place(o, 0, 60);
    o->body->SetHeading(0.5f);
    Ball(0, 22);
    BALL_takePossession(o, true);
    STUMBLE_tryCollision(p);
  }
  MatchPlayer* p = nullptr;
  MatchPlayer* o = nullptr;
};

TEST_F(StumbleTest, APlanIsMadeOnceATickAndNeverTurnedAwayFromTheBall) {
  Place(p, 0, 0);
  p->body->SetHeading(0.0f);
  Ball(0, 22);  // still, just beyond his foot: he steps in slowly
  ASSERT_TRUE(CHALLENGE_plan(p, true));
  const ChallengePlan first = CHALLENGE_getPlan(p);
  EXPECT_EQ(first.plannedTick, 500);
  EXPECT_EQ(first.frame, 6) << "the window's first frame";
  EXPECT_EQ(first.contactTick, 506);
  // Behind the ball by the contact distance, which counts from where the
  // poke starts (the stand's own creep is in it).
  EXPECT_NEAR(first.startPoint[2], 22.0f - 20.0f, 0.01f);
  EXPECT_EQ(first.startTick, 500) << "standing, he pokes at once";
  // The same tick: the cached answer, whatever changed.
  p->body->SetHeading(0.5f);
  EXPECT_TRUE(CHALLENGE_plan(p, true));
  int32_t tick = 0;
  EXPECT_TRUE(STUMBLE_tryStart(p, &tick, true));
  EXPECT_EQ(tick, first.contactTick);
  // The next tick he faces away by more than a quarter turn: no plan.
  ++AI_clock.matchTick;
  for (float heading : {0.5f, 0.26f, -0.3f}) {
    p->body->SetHeading(heading);
    ++AI_clock.matchTick;
    EXPECT_FALSE(CHALLENGE_plan(p, true)) << heading;
  }
  p->body->SetHeading(0.2f);
  ++AI_clock.matchTick;
  EXPECT_FALSE(STUMBLE_tryStart(p, nullptr, true)) << "the pokes do not turn that far";
  p->task = TASK_CHALLENGE;
  p->body->SetHeading(0.0f);
  ++AI_clock.matchTick;
  EXPECT_FALSE(STUMBLE_tryStart(p, nullptr, true)) << "already challenging";
}

// A player running at a poke's pace plans a poke that starts where he
// stands, or where running straight on at his pace brings him: the start
// point, the contact distance short of the ball (the poke's own run to the
// contact is in that distance), lies within 8 of there, no farther than
// half a unit a frame when it lies on his way in. The earliest contact
// tick wins.
TEST_F(StumbleTest, ARunningPlayerPlansThePokeThatStartsWhereHisRunBringsHim) {
  struct Case {
    float ball;  // z of a still ball ahead of him
    bool found;
    int lead, frame;
  } const cases[] = {
      {20.0f, true, 0, 6},   // the contact distance ahead: at once
      {22.0f, true, 0, 6},   // 2 short: a third of a unit a frame
      {16.0f, true, 0, 6},   // the start point behind him
      {24.0f, true, 1, 6},   // a tick's run brings him 2 past the start point
      {56.0f, true, 6, 6},   // six ticks' run to the start point
      {20.0f + 6.0f * 10.0f, true, 10, 6},
      {200.0f, false, 0, 0},  // out of any run in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ball);
    ++AI_clock.matchTick;
    Place(p, 0, 0);
    p->body->SetHeading(0.0f);
    p->body->speed = 6.0f;
    Ball(0, c.ball);
    ASSERT_EQ(CHALLENGE_plan(p, true), c.found);
    if (!c.found) continue;
    const ChallengePlan& plan = CHALLENGE_getPlan(p);
    EXPECT_EQ(plan.startTick, AI_clock.matchTick + c.lead);
    EXPECT_EQ(plan.frame, c.frame);
    EXPECT_EQ(plan.contactTick, plan.startTick + c.frame);
    EXPECT_STREQ(plan.sequence->name, "POKE_RUN");
    EXPECT_NEAR(plan.startPoint[2], c.ball - 20.0f, 0.01f);
    EXPECT_NEAR(plan.runSpeed, 6.0f, 1e-6f) << "he runs in at his pace";
    EXPECT_NEAR(plan.endPoint[2], plan.contactPoint[2], 0.01f) << "where the poke's run leaves him";
  }
  // Standing, he does not run in.
  ++AI_clock.matchTick;
  p->body->speed = 0.5f;
  Ball(0, 13.0f);
  ASSERT_TRUE(CHALLENGE_plan(p, true));
  EXPECT_EQ(CHALLENGE_getPlan(p).startTick, AI_clock.matchTick);
  ++AI_clock.matchTick;
  Ball(0, 40.0f);
  EXPECT_FALSE(CHALLENGE_plan(p, true));
}

// Over the shipped kit (its pokes' root tracks and the figure's poses) a
// challenger travels once: the poke's root motion alone carries him, so he
// starts it where that motion brings his foot to the ball. A running
// player pokes a ball the poke's contact distance ahead of him at once, or
// runs in to where it is that far ahead first; from where the poke starts
// he ends where the poke's root track puts him by its contact frame and
// meets the ball with his foot.
TEST_F(StumbleTest, OnTheShippedKitAChallengerTravelsByThePokesRootMotionAlone) {
  animtest::BuiltKit kit;
  if (!kit.ready) GTEST_SKIP() << "no built archive (KIVO_BINARY_DIR, the data target)";
  uint32_t imageSize = 0;
  void* image = FILE_loadsizequiet((kit.archive + "|animlist.bin").c_str(), &imageSize, 0);
  ASSERT_NE(image, nullptr);
  // The bodies hold pose slots of the animation system: they go first.
  struct Stop {
    ~Stop() {
      TEAM_exitPlayers();
      Animation::SequenceBank::Clear();
      Animation::Shutdown();
    }
  } stop;
  // Built again on the shipped bank and the pool the start empties.
  bool started = false;
  seamtest::RemakeBodiesAround([&] {
    started = Animation::Init(kit.blocks[0], kit.blocks[1], kit.blocks[2], kit.Structure().c_str(), image);
  });
  ASSERT_TRUE(started) << Animation::BankFault();
  ASSERT_TRUE(Animation::BodiesUseFigure());
  STUMBLE_init();
  // The planned poke is measured: no mistimed one (the bad-tackle chance,
  // a draw the bodies' idles move).
  for (auto& row : DIFFICULTY_table.rows) row[8] = 0;
  const Animation::Bank::Sequence* run = Animation::SequenceBank::FindByName("POKE_RUN");
  ASSERT_NE(run, nullptr);
  const float reach = static_cast<float>(run->FindEventType27()->distance);
  struct Case {
    const char* what;
    float ball;  // z of the owner's still ball straight ahead of him
    bool runsIn;  // first, for a tick or more
  } const cases[] = {
      {"the ball the poke's contact distance ahead", reach, false},
      {"a little short of it, within the start's tolerance", reach - 5.0f, false},
      {"the poke's own run to the contact beyond it", reach + 36.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    PLAYER_setTask(o, TASK_POSITIONING, 0, 0, 0);
    p->lastChallengeTick = -1000;
    AI_clock.matchTick += 100;
    Place(p, 0, 0);
    p->body->SetHeading(p->body->facingRequest = 0.0f);
    // At a running poke's pace: the animated body runs on its run set (its
    // walk set's range would cap the pace).
    p->body->SetController(Animation::Bank::MakeLocomotion(p->body->RunSet(), 0.0f, 6.0f, 0.0f), 0.0f, 0.0f);
    ASSERT_EQ(p->body->speed, 6.0f);
    Place(o, 0, c.ball + 40.0f);
    o->body->SetHeading(0.5f);
    o->body->speed = 0.0f;
    BALL_clearState();
    Ball(0, c.ball);
    BALL_takePossession(o, true);
    Ball(0, c.ball);
    const int won = FOULSOURCES_counts.challengesWon;
    STUMBLE_tryCollision(p);
    ASSERT_EQ(p->task, TASK_CHALLENGE);
    const ChallengePlan& plan = CHALLENGE_getPlan(p);
    const int lead = plan.startTick - AI_getCurrentTick();
    EXPECT_EQ(lead > 0, c.runsIn) << lead;
    // He runs in at his pace up to the start tick, from his body's step of
    // the tick he planned in; the poke starts there, before his body's step
    // of that tick (the match steps the bodies after the tasks).
    if (lead) Animation::SplitAdvance(p->body, 1);
    while (AI_getCurrentTick() < plan.startTick) {
      ++AI_clock.matchTick;
      PLAYER_stepTask(p);
      if (AI_getCurrentTick() < plan.startTick) Animation::SplitAdvance(p->body, 1);
    }
    ASSERT_EQ(p->taskStep, 1) << "the poke started";
    const float from[2] = {p->body->GetPosition()[0], p->body->GetPosition()[2]};
    EXPECT_NEAR(from[1], 6.0f * static_cast<float>(lead), 0.05f);
    EXPECT_LE(std::hypot(from[0] - plan.startPoint[0], from[1] - plan.startPoint[2]), 8.0f);
    Animation::SplitAdvance(p->body, 1);
    const Animation::SequenceEvent* e = plan.sequence->FindEventType27();
    ASSERT_NE(e, nullptr);
    // Where the poke's own root track puts him by its contact frame, facing
    // the ball from where he stood.
    float direction = 0.0f, distance = 0.0f;
    Animation::Bank::Sequence::MotionBetween(plan.sequence, 0.0f, static_cast<float>(e->time), &direction,
                                             &distance);
    ASSERT_GT(distance, 12.0f) << "the kit's poke travels";
    const float way = plan.startHeading + direction;
    const float end[2] = {distance * static_cast<float>(std::sin(2 * M_PI * way)),
                          distance * static_cast<float>(std::cos(2 * M_PI * way))};
    EXPECT_NEAR(plan.endPoint[0], plan.startPoint[0] + end[0], 0.05f);
    EXPECT_NEAR(plan.endPoint[2], plan.startPoint[2] + end[1], 0.05f);
    // By the contact frame his poking toe is on the ball's point (the kit's
    // contact is the ball's own point on the ground), within the start's
    // tolerance: the task of the contact tick sees him as the step of the
    // tick before left him.
    while (AI_getCurrentTick() < plan.contactTick - 1) Tick(p);
    float toe = 1e9f;
    for (int bone : {21, 25}) {
      float at[3];
      p->body->GetBonePosition(bone, nullptr, at);
      toe = std::fmin(toe, std::hypot(at[0] - plan.ballPoint[0], at[1] - plan.ballPoint[1], at[2] - plan.ballPoint[2]));
    }
    EXPECT_LT(toe, 8.0f) << "his foot meets the ball";
    EXPECT_NEAR(p->body->GetPosition()[0], from[0] + end[0], 0.05f)
        << "he travels the poke's root motion, once";
    EXPECT_NEAR(p->body->GetPosition()[2], from[1] + end[1], 0.05f)
        << "he travels the poke's root motion, once";
    for (int i = 0; i < 4 && p->taskStep == 1; ++i) Tick(p);
    EXPECT_EQ(p->taskStep, 2) << "the ball taken in the contact window";
    EXPECT_EQ(FOULSOURCES_counts.challengesWon, won + 1);
    EXPECT_EQ(BALL_state.lastKicker, p);
  }
}

TEST_F(StumbleTest, SmallQueries) {
  struct Case {
    int marking;
    int delayClass;
  } cases[] = {{10, 4}, {45, 3}, {65, 2}, {90, 1}};
  MatchSetupPlayer* e = PLAYER_getSetupEntry(p);
  ASSERT_NE(e, nullptr);
  for (const Case& c : cases) {
    e->attributes[10] = static_cast<uint8_t>(c.marking);
    EXPECT_EQ(STUMBLE_getDelayClass(p), c.delayClass) << c.marking;
  }

  // The owner's dribble phase: only a dribble controller (type 4) with the
  // ball at his feet gives it.
  EXPECT_EQ(BALL_getOwnerAnimationPhase(), BALL_PHASE_NONE);
  BALL_takePossession(o, true);
  blendfixture::Probe* c = blendfixture::Probe::Make(Animation::ANIMCTRL_RECEIVE, nullptr);
  ASSERT_NE(c, nullptr);
  c->time = 9.5f;
  o->body->SetController(c, 0.0f, 0.0f);
  EXPECT_EQ(BALL_getOwnerAnimationPhase(), 9);
  c->time = -2.0f;
  EXPECT_EQ(BALL_getOwnerAnimationPhase(), BALL_PHASE_NONE);
  c->time = 9.5f;
  BALL_state.flags &= ~BALLF_AT_FEET;
  EXPECT_EQ(BALL_getOwnerAnimationPhase(), BALL_PHASE_NONE);

  // Lying in task 6: only with a sequence of kind 17.
  MatchPlayer* mate = P(0, 3);
  EXPECT_TRUE(TEAM_noneLyingInTask6(p));
  PLAYER_setTask(mate, TASK_LYING, 0, 40, 0);
  EXPECT_FALSE(PLAYER_isLyingInTask6(mate));
  const Animation::Bank::Sequence* dive = Animation::SequenceBank::FindByName("DIVE_BLOCK");
  ASSERT_NE(Animation::PlayClip(mate->body, dive, 0, 0), nullptr);
  EXPECT_TRUE(PLAYER_isLyingInTask6(mate));
  EXPECT_FALSE(TEAM_noneLyingInTask6(p));
  EXPECT_TRUE(TEAM_noneLyingInTask6(o)) << "an opponent lying is not a teammate";
  ASSERT_NE(STUMBLE_getSet(), nullptr);
  EXPECT_EQ(STUMBLE_getSet()->count, 1);
}

TEST_F(StumbleTest, AStumbleRatedZeroPlaysNothingButWaitsItsDelay) {
  Place(p, 0, 0);
  Place(o, 0, 30);
  BALL_takePossession(p, true);
  ChallengeAssessment r{};
  r.kind = 7;
  r.challenger = o;
  r.victim = p;
  r.victimRating = 0;
  r.challengerRating = 2;
  STUMBLE_startReaction(p, o, REACTION_STUMBLE, &r);
  EXPECT_EQ(p->task, TASK_REACTION);
  EXPECT_NE(BALL_state.owner, p) << "he loses the ball";
  // No reaction plays: the animated body moves on its movement node.
  EXPECT_EQ(p->body->GetCurrent(), p->body->MovementNode());
  EXPECT_EQ(REACTION_state(p)->delay, 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(p->taskStep, 0) << i;
    Tick(p);
  }
  EXPECT_EQ(p->taskStep, 1);

  // The copy is turned so that its victim is the player: as the challenger
  // his and the other's ratings swap.
  MatchPlayer* q = P(0, 8);
  Place(q, 300, 0);
  r.kind = 7;
  r.challenger = q;
  r.victim = o;
  r.challengerRating = 2;
  r.victimRating = 1;
  STUMBLE_startReaction(q, o, REACTION_STUMBLE, &r);
  EXPECT_EQ(REACTION_state(q)->victimRating, 2);
  EXPECT_EQ(REACTION_state(q)->victim, static_cast<int>(q - AI_players));
  ASSERT_NE(q->body->GetCurrentSequence(), nullptr) << "rating 2, hips and thighs";
  EXPECT_EQ(std::string(q->body->GetCurrentSequence()->name).rfind("STUMBLE_BODY_R2", 0), 0u);
}

TEST_F(StumbleTest, AnAvoiderWhoIsThenHitStumblesAndMayGiveAFoul) {
  // He avoids standing still, facing the other: the avoid plays while it
  // keeps him clear of the other.
  Place(p, 0, 0);
  p->body->SetHeading(0.0f);
  Place(o, 0, 200);
  o->body->SetHeading(0.5f);
  STUMBLE_startReaction(p, o, REACTION_AVOID, nullptr);
  ASSERT_EQ(p->task, TASK_REACTION);
  ReactionState* s = REACTION_state(p);
  EXPECT_EQ(s->animating, 1) << "the avoid plays while the other is far";
  PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);

  Place(o, 0, 48);  // where the avoid would carry him: no animation
  STUMBLE_startReaction(p, o, REACTION_AVOID, nullptr);
  s = REACTION_state(p);
  EXPECT_EQ(s->animating, 0);
  EXPECT_EQ(s->delay, 5);
  EXPECT_FLOAT_EQ(s->deceleration, 0.6f);
  // The other runs on into him at full speed; he is hit at once.
  Place(o, 0, 4);
  p->body->speed = 9.0f;
  p->body->facingRequest = 0.0f;
  o->body->facingRequest = 0.5f;
  Tick(p);
  EXPECT_EQ(s->kind, REACTION_STUMBLE);
  EXPECT_EQ(s->challenger, static_cast<int>(o - AI_players));
  EXPECT_EQ(s->victimRating, 2) << "a hard fall counts as a stumble of 2";
  EXPECT_EQ(s->delay, 12);
}

TEST_F(StumbleTest, AChallengeThatMeetsItsPlanTakesTheBallAndTheOwnerAvoids) {
  StartPokeAtOwner();
  ASSERT_EQ(p->task, TASK_CHALLENGE);
  EXPECT_EQ(p->taskStep, 1) << "the poke starts in the tick of the plan";
  EXPECT_EQ(p->lastChallengeTick, 500);
  // (A CPU challenger may poke a few frames late: the table's handicap.)
  for (int i = 0; i < 30 && p->taskStep == 1; ++i) Tick(p);
  EXPECT_EQ(p->taskStep, 2) << "ball taken";
  for (int i = 0; i < 30 && p->taskStep == 2; ++i) Tick(p);
  EXPECT_EQ(p->taskStep, 3) << "then the poke's frame set ends";
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(BALL_state.intendedReceiver, p);
  EXPECT_EQ(p->touchSerial, BALL_state.kickSerial) << "his body lets his own poke go";
  EXPECT_EQ(o->task, TASK_REACTION);
  EXPECT_EQ(REACTION_state(o)->kind, REACTION_AVOID);
  EXPECT_GT(BALL_state.velocity[2], 0.0f) << "poked on the way he runs";
}

// A challenger who is made to react while his poke plays runs on from its
// end: the run takes the body over, he turns to the ball and his reaction
// ends. (Held on the poke's last frame, the body never turned, and he stood
// waiting to face the ball for the rest of the match.)
TEST_F(StumbleTest, AChallengerReactingWhileHisPokePlaysRunsOnFromItsEnd) {
  StartPokeAtOwner();
  ASSERT_EQ(p->task, TASK_CHALLENGE);
  ASSERT_EQ(p->body->GetCurrent()->GetType(), Animation::ANIMCTRL_POKE);
  // Rated 0 he plays no stumble of his own: the poke plays on.
  STUMBLE_startReaction(p, o, REACTION_STUMBLE, nullptr);
  ASSERT_EQ(p->task, TASK_REACTION);
  ASSERT_EQ(p->body->GetCurrent()->GetType(), Animation::ANIMCTRL_POKE);
  // The ball goes off to his side: he must turn to it.
  BALL_releasePossessionQuiet(o);
  Ball(300, 0);
  int ticks = 0;
  for (; ticks < 200 && p->task == TASK_REACTION; ++ticks) Tick(p);
  EXPECT_NE(p->task, TASK_REACTION) << "still reacting in step " << p->taskStep;
  EXPECT_NE(p->body->GetCurrent()->GetType(), Animation::ANIMCTRL_POKE);
}

// The poke meets the ball as a foot moving at his speed (restitution 0.35,
// grip 0.6): a still ball leaves 1.35 times as fast without spin, a ball
// rolling across the foot keeps part of its slip and curls by the side it
// came from, and a ball running from the foot faster than it is pushed on
// at the foot's speed.
TEST_F(StumbleTest, ThePokeGivesTheBallSpinFromItsSlipAcrossTheFoot) {
  SettingsStore::Instance()->SetFloat("SPIN_CREATION_MULTIPLIER", 1.0f);
  SettingsStore::Instance()->SetFloat("SPIN_EFFECT_MULTIPLIER", 1.0f);
  struct Case {
    const char* what;
    float ballVelocity[3];
    float out[3];
    float curl;
  } const cases[] = {
      {"a still ball", {0, 0, 0}, {0, 0, 8.1f}, 0.0f},
      // slip (3, 0, 0): 0.4 of it kept; moment -5.85 x 3 gives curl
      // 17.55 x 0.4 x 0.0015.
      {"rolling across from the left", {3, 0, 0}, {1.8f, 0, 8.1f}, 0.01053f},
      {"rolling across from the right", {-3, 0, 0}, {-1.8f, 0, 8.1f}, -0.01053f},
      // Meeting at 8: back off the foot at -2 + 1.35 x 8.
      {"coming at him", {0, 0, -2}, {0, 0, 8.8f}, 0.0f},
      {"running from the foot", {0, 0, 10}, {0, 0, 6.0f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BALL_state.position[0] = 0.0f, BALL_state.position[1] = 11.0f, BALL_state.position[2] = 22.0f;
    for (int i = 0; i < 3; ++i) BALL_state.velocity[i] = c.ballVelocity[i];
    BALL_state.curl = 0.0f;
    const int32_t serial = BALL_state.kickSerial;
    CHALLENGE_pokeBall(p, 0.0f, 6.0f);
    EXPECT_GT(BALL_state.kickSerial, serial) << "the ball is kicked";
    EXPECT_EQ(BALL_state.lastKicker, p);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(BALL_state.velocity[i], c.out[i], 1e-4f) << i;
    EXPECT_NEAR(BALL_state.curl, c.curl, 1e-6f);
  }
  // Poked the other way, the same slip curls the other way round.
  BALL_state.velocity[0] = 3.0f, BALL_state.velocity[1] = BALL_state.velocity[2] = 0.0f;
  BALL_state.curl = 0.0f;
  CHALLENGE_pokeBall(p, 0.5f, 6.0f);
  EXPECT_NEAR(BALL_state.curl, -0.01053f, 1e-6f);
  EXPECT_NEAR(BALL_state.velocity[2], -8.1f, 1e-4f);
}

TEST_F(StumbleTest, ABlockingFallDivesIntoTheBallsWayOnlyWhenItCan) {
  struct Case {
    const char* what;
    float ballZ;
    int mode;
    bool receiver;
    bool dives;
  } cases[] = {
      {"the ball ahead, in his reach", 60, 1, true, true},
      {"the ball behind him", -60, 1, true, false},
      {"a dive flagged 1 outside mode 1", 60, 0, true, false},
      {"no receiver", 60, 1, false, false},
      {"out of range", 400, 1, true, false},
  };
  for (const Case& c : cases) {
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    Place(p, 0, 0);
    p->body->SetHeading(0.0f);
    p->steadiness = o->steadiness = 100;
    Ball(0, c.ballZ);
    BALL_setIntendedReceiver(c.receiver ? o : nullptr);
    EXPECT_EQ(STUMBLE_tryBlockingFall(p, c.mode, true), c.dives) << c.what;
    EXPECT_EQ(PLAYER_isLyingInTask6(p), c.dives) << c.what;
    EXPECT_EQ(p->steadiness, c.dives ? 50 : 100) << c.what;
    if (c.dives) {
      EXPECT_EQ(p->taskParam1, 40) << "down for the dive's length";
      EXPECT_EQ(o->steadiness, 50);
      // By the dive's contact frame the body lies where the dive lands, in
      // the ball's way (60 ahead), not on the spot he went down from: the
      // dive's root motion (3 a tick) and the slide for the rest together.
      Animation::SplitAdvance(p->body, 10);
      EXPECT_NEAR(p->body->GetPosition()[0], 0.0f, 0.01f);
      EXPECT_NEAR(p->body->GetPosition()[2], 60.0f, 0.01f);
      // A teammate does not dive while he lies there.
      MatchPlayer* mate = P(0, 7);
      Place(mate, 0, 0);
      mate->body->SetHeading(0.0f);
      EXPECT_FALSE(STUMBLE_tryBlockingFall(mate, 1, true));
    }
  }
}

// The shipped kit's dives: the block fall only takes a dive that lands more
// than its minimum reach from where it starts, so a kit dive authored at that
// reach exactly was never chosen and nobody ever went down in a ball's way.
TEST_F(StumbleTest, TheShippedKitsDivesCanBeChosen) {
  const std::string kit = seamtest::SourceText("tools/data_anim/tackle.txt");
  const size_t from = kit.find("seq DIVE_BLOCK_LEFT");
  ASSERT_NE(from, std::string::npos) << "KIVO_SOURCE_DIR must name the source tree";
  std::string dives;
  for (size_t at = from; at < kit.size();) {
    const size_t end = kit.find('\n', at);
    const std::string line = kit.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (line.rfind("seq ", 0) == 0 && line.find("DIVE_BLOCK") == std::string::npos) break;
    dives += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank((std::string(kBank) + dives).c_str(), &error)) << error;
  STUMBLE_init();
  struct Case {
    const char* what;
    float heading;  // the ball lies straight up the pitch, 60 away
    int mode;
  } cases[] = {
      {"side-on, the ball on his right: the left dive", 0.25f, 0},
      {"side-on, the ball on his left: the right dive (mode 1)", -0.25f, 1},
  };
  for (const Case& c : cases) {
    PLAYER_setTask(p, TASK_POSITIONING, 0, 0, 0);
    Place(p, 0, 0);
    p->body->SetHeading(c.heading);
    Ball(0, 60);
    BALL_setIntendedReceiver(o);
    EXPECT_TRUE(STUMBLE_tryBlockingFall(p, c.mode, true)) << c.what;
    EXPECT_TRUE(PLAYER_isLyingInTask6(p)) << c.what;
  }
}

}  // namespace
}  // namespace playertest
