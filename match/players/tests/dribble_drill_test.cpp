// The dribble drill: the dribble controller (anim/dribblectrl.h) on the
// match's own ball, through the match's services, over the shipped bank;
// the ball meets the bodies every tick, the dribbler owning it as the
// dribble task gives it him.
// A thousand seeded dribbles with no opponent, straight on or turned by 45, 90 or 180 degrees or changing pace
// on the way: every ball the dribbler kicks he touches again, and the
// report gives the touches by kind, the ticks between touches by speed band
// and the kick errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "anim/angle.h"
#include "anim/dribblectrl.h"
#include "anim/dribbletables.h"
#include "anim/matchbank.h"
#include "match/core/ballflight.h"
#include "match/core/ballkick.h"
#include "match/core/ballstate.h"
#include "match/core/simrand.h"
#include "match/players/contactanim.h"
#include "match/players/dribbleservices.h"
#include "match/players/playertask.h"
#include "match/players/receivescratch.h"
#include "match/players/tests/contact_fixture.h"

namespace {

using Animation::Bank::AnimationControllerType4;

// What the drill saw.
struct Report {
  int dribbles = 0;
  int unanimated = 0, animated = 0;
  std::map<std::string, int> byTouch;  // animated touches by the sequence played
  int kicks = 0, lost = 0;
  int gaps[3] = {0, 0, 0};  // touches after a touch, by the speed band at the touch
  long gapTicks[3] = {0, 0, 0};
  int longestGap = 0;
  double kickError = 0.0;
  float worstKickError = 0.0f;
};

struct Dribble {
  int lastTouch = -1;
  int touches = 0;
};

Report g_report;
Dribble g_dribble;
int g_tick = 0;

void OnContact(AnimationControllerType4* c, void* owner, const float*, float, int,
               Animation::AnimationController* node) {
  // His own body lets the ball he has just played go, as every kicker's.
  static_cast<MatchPlayer*>(owner)->touchSerial = BALL_state.kickSerial;
  ++g_report.kicks;
  (node ? g_report.animated : g_report.unanimated) += 1;
  if (node) ++g_report.byTouch[node->GetSequence() ? node->GetSequence()->name : "?"];
  if (g_dribble.lastTouch >= 0) {
    const int gap = g_tick - g_dribble.lastTouch;
    const int band = Animation::SpeedBand(c->Speed());
    ++g_report.gaps[band];
    g_report.gapTicks[band] += gap;
    if (gap > g_report.longestGap) g_report.longestGap = gap;
  }
  g_dribble.lastTouch = g_tick;
  ++g_dribble.touches;
  g_report.kickError += c->KickError();
  if (c->KickError() > g_report.worstKickError) g_report.worstKickError = c->KickError();
}

class DribbleDrill : public contacttest::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(passtest::SetUpBallWithShippedTuning());
    const Animation::ContactServices contact{CONTACT_measureAnimation, CONTACT_bindAnimation, SIMRAND_next};
    Animation::SetContactServices(&contact);
    Animation::BuildDribbleTables(Animation::SequenceMainBank());
    DRIBBLE_installServices();
    AI_state.gameState = GAMESTATE_INPLAY;
  }
  void TearDown() override {
    Animation::Bank::SetDribbleServices(nullptr);
    Animation::SetContactServices(nullptr);
    Animation::BuildDribbleTables(nullptr);
    ContactTest::TearDown();
  }
};

// His dribble from `start` up the pitch, the ball his as the dribble task
// gives it him: he is in his reception (only there do a dribble's touches
// strike the ball), on no kick of anybody's to receive (the receiving
// circle stays out of the drill). With the bank (the match's, as the
// reception gives it) his linked touches branch; without one they play
// through. Null when no controller could be made.
AnimationControllerType4* StartDribble(MatchPlayer* p, const float* start, float startSpeed, float targetSpeed,
                                       bool sprint, const Animation::Bank::SequenceBank* bank = nullptr) {
  p->body->SetPosition(start);
  BALL_takePossession(p, false);
  p->touchSerial = BALL_state.kickSerial;
  p->task = TASK_RECEIVE;
  RECEIVE_scratch(p)->kickSerial = -1;
  AnimationControllerType4* c = AnimationControllerType4::Make(startSpeed, targetSpeed, 0.0f, OnContact, nullptr, p,
                                                               bank, nullptr);
  if (!c) return nullptr;
  Animation::AddRef(c);
  c->Start(start, 0.0f);
  c->SetTargetHeading(0.0f);
  c->SetTargetSpeed(targetSpeed, sprint);
  return c;
}

// One tick: the dribble, his body where it leaves him, the ball.
void Step(MatchPlayer* p, AnimationControllerType4* c) {
  c->Update(1.0f);
  p->body->SetPosition(c->position);
  p->body->SetHeading(c->heading);
  BALL_tick();
  BALL_update(1);
  ++AI_clock.matchTick;
}

// Scenario by index: straight on, a turn of 45, 90 or 180 degrees half way,
// or a change of pace.
void Drill(MatchPlayer* p, int index, uint32_t seed) {
  constexpr int kTicks = 240, kTurnAt = 80, kLostAfter = 150;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int scenario = index % 5;
  const float startSpeed = 1.0f + 6.0f * unit(rng);
  const float targetSpeed = 2.0f + 5.5f * unit(rng);
  const float side = unit(rng) < 0.5f ? -1.0f : 1.0f;
  const float turn = scenario == 1 ? 0.125f : scenario == 2 ? 0.25f : scenario == 3 ? 0.5f : 0.0f;
  const float start[3] = {-600.0f + 1200.0f * unit(rng), 0.0f, -1800.0f};
  // The ball rolls or waits a stride ahead.
  float ball[3];
  Animation::PointAtDistance(start, 20.0f + 20.0f * unit(rng), 0.0f, ball);
  BALL_place(ball, false);
  if (unit(rng) < 0.5f) {
    float target[3];
    Animation::PointAtDistance(ball, 60.0f + 60.0f * unit(rng), 0.0f, target);
    BALL_kickToTarget(p, target, 20, 0);
  }
  AnimationControllerType4* c = StartDribble(p, start, startSpeed, targetSpeed, false);
  ASSERT_NE(c, nullptr);
  g_dribble = Dribble{};
  ++g_report.dribbles;
  for (g_tick = 0; g_tick < kTicks; ++g_tick) {
    if (g_tick == kTurnAt) {
      if (turn != 0.0f) c->SetTargetHeading(Animation::WrapTurn(side * turn));
      if (scenario == 4) c->SetTargetSpeed(targetSpeed < 5.0f ? 8.0f : 2.5f, targetSpeed < 5.0f);
    }
    Step(p, c);
    ASSERT_TRUE(std::isfinite(c->position[0]) && std::isfinite(c->position[2])) << index;
  }
  // A ball kicked early enough that it should have been touched again.
  if (g_dribble.lastTouch < 0 || kTicks - g_dribble.lastTouch > kLostAfter) {
    ++g_report.lost;
    std::printf("  lost: dribble %d (scenario %d), last touch at tick %d of %d\n", index, scenario,
                g_dribble.lastTouch, kTicks);
  }
  Animation::Release(c);
}

TEST_F(DribbleDrill, EveryKickedBallIsTouchedAgain) {
  g_report = Report{};
  MatchPlayer* p = P(0, 6);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_NO_FATAL_FAILURE(Drill(p, i, 9000u + static_cast<uint32_t>(i)));
  }
  const Report& r = g_report;
  std::printf("dribble drill: %d dribbles, %d touches (%d without animation, %d animated), %d lost\n", r.dribbles,
              r.kicks, r.unanimated, r.animated, r.lost);
  for (const auto& [name, n] : r.byTouch) std::printf("  %s: %d\n", name.c_str(), n);
  const char* bands[3] = {"slow", "medium", "fast"};
  for (int b = 0; b < 3; ++b)
    std::printf("  ticks between touches, %s: %d gaps, mean %.1f\n", bands[b], r.gaps[b],
                r.gaps[b] ? static_cast<double>(r.gapTicks[b]) / r.gaps[b] : 0.0);
  std::printf("  longest gap %d ticks; kick error mean %.1f, worst %.1f\n", r.longestGap,
              r.kicks ? r.kickError / r.kicks : 0.0, static_cast<double>(r.worstKickError));
  EXPECT_EQ(r.lost, 0);
  EXPECT_GT(r.kicks, r.dribbles * 3);
}

// A fresh drill from the far end with the ball 30 ahead of him, steered to
// the turn from tick 30 on for 120 ticks: the dribble (null when none
// started), and in *against his heading's farthest swing to the other side
// of the turn.
AnimationControllerType4* SteeredDribble(MatchPlayer* p, float startSpeed, float targetSpeed, bool sprint,
                                         const Animation::Bank::SequenceBank* bank, float turn, float* against) {
  g_report = Report{};
  g_dribble = Dribble{};
  const float start[3] = {0.0f, 0.0f, -1800.0f};
  float ball[3];
  Animation::PointAtDistance(start, 30.0f, 0.0f, ball);
  BALL_place(ball, false);
  AnimationControllerType4* c = StartDribble(p, start, startSpeed, targetSpeed, sprint, bank);
  if (!c) return nullptr;
  const float side = turn < 0.0f ? -1.0f : 1.0f;
  *against = 0.0f;
  for (g_tick = 0; g_tick < 120; ++g_tick) {
    if (g_tick == 30) c->SetTargetHeading(turn);
    Step(p, c);
    *against = std::fmin(*against, side * Animation::WrapTurn(c->heading));
  }
  return c;
}

// Sprinting, steered an eighth of a turn and more to either side: the
// sprint turns the dribble plays for it (the L one for a wanted turn above
// nought) carry his run the way he is steered, never off to the other side.
TEST_F(DribbleDrill, ASprintingDribblerTurnsTheWayHeIsSteered) {
  MatchPlayer* p = P(0, 6);
  for (const float side : {-1.0f, 1.0f}) {
    SCOPED_TRACE(side);
    float against = 0.0f;
    AnimationControllerType4* c = SteeredDribble(p, 8.5f, 9.0f, true, nullptr, side * 0.14f, &against);
    ASSERT_NE(c, nullptr);
    int sprintTurns = 0;
    for (const auto& [name, n] : g_report.byTouch)
      if (name.rfind("9SP_DRIBBLE_TURN_45", 0) == 0) sprintTurns += n;
    EXPECT_GE(sprintTurns, 1);
    EXPECT_GT(side * Animation::WrapTurn(c->heading), 0.07f);
    EXPECT_GT(against, -0.03f);
    Animation::Release(c);
  }
}

// Steered a quarter turn to either side, his linked 45 degree touch
// branches into the right-angle cut of that side before the foot meets the
// ball: the touch that strikes it is a cut of the steered side, never of
// the other, and his run comes round that way. (The drill's bank has no
// root tracks, so its touches do not carry the body: how far round the cut
// brings him is for the matches to show.)
TEST_F(DribbleDrill, ADribblerSteeredSquareCutsTheBallToThatSide) {
  MatchPlayer* p = P(0, 6);
  for (const float side : {-1.0f, 1.0f}) {
    SCOPED_TRACE(side);
    float against = 0.0f;
    AnimationControllerType4* c =
        SteeredDribble(p, 3.0f, 3.0f, false, Animation::SequenceMainBank(), side * 0.25f, &against);
    ASSERT_NE(c, nullptr);
    int mine = 0, other = 0;
    for (const auto& [name, n] : g_report.byTouch)
      if (name.rfind("D_CUT_", 0) == 0) (name.back() == (side < 0.0f ? 'L' : 'R') ? mine : other) += n;
    EXPECT_GE(mine, 1);
    EXPECT_EQ(other, 0);
    EXPECT_GT(side * Animation::WrapTurn(c->heading), 0.1f);
    EXPECT_GT(against, -0.03f);
    Animation::Release(c);
  }
}

// A touch slides his body so that the foot meets the ball, but only in his
// reception: a dribble he has left (fading out under what his body plays
// next) plans its touches on in its own root and slides his body no more.
TEST_F(DribbleDrill, OnlyTheReceptionsDribbleSlidesTheBody) {
  MatchPlayer* p = P(0, 6);
  for (const bool receiving : {true, false}) {
    SCOPED_TRACE(receiving);
    const float start[3] = {0.0f, 0.0f, -1800.0f};
    float ball[3];
    Animation::PointAtDistance(start, 30.0f, 0.0f, ball);
    BALL_place(ball, false);
    AnimationControllerType4* c = StartDribble(p, start, 4.0f, 5.0f, false);
    ASSERT_NE(c, nullptr);
    int touches = 0, slides = 0;
    for (int t = 0; t < 120; ++t) {
      if (t == 30) {
        // Steered an eighth of a turn, his touches turn the ball with him;
        // or he leaves his reception as the ball rolls on from his touch.
        c->SetTargetHeading(0.125f);
        if (!receiving) p->task = TASK_POSITIONING;
        p->body->offsetTime = 0.0f;
      }
      const bool had = c->TouchNode() != nullptr;
      Step(p, c);
      if (t < 30) continue;
      if (c->TouchNode() && !had) ++touches;
      if (p->body->offsetTime > 0.0f) ++slides;
      p->body->offsetTime = 0.0f;
    }
    ASSERT_GT(touches, 0);
    if (receiving)
      EXPECT_GT(slides, 0);
    else
      EXPECT_EQ(slides, 0);
    p->task = TASK_POSITIONING;
    Animation::Release(c);
  }
}

}  // namespace
