// The intercept run over a fake match: which estimate it keeps, how it
// slows and turns near the point, how it snaps its way when slow, and the
// margin a flagged receiver searches with.
#include "anim/interceptrun.h"

#include <gtest/gtest.h>

#include <cmath>

#include "anim/angle.h"
#include "anim/tests/blend_fixture.h"

namespace {

using Animation::Bank::AnimationControllerType7;
using Animation::Bank::DirectionBlendSet;
using Animation::Bank::DirectionEntry;
using Animation::Bank::InterceptServices;
using Animation::Bank::SpeedBlendSet;
using Animation::Bank::SpeedEntry;
using blendfixture::DirectionOf;
using blendfixture::Member;
using blendfixture::SpeedOf;

// What the fake match answers.
struct FakeMatch {
  float ball[3] = {0, 0, 0};
  float ballTarget[3] = {0, 0, 0};
  float found[3] = {0, 0, 0};
  float foundTime = 0.0f, foundBallTime = 0.0f;
  // The ticks he is said to need to reach a point, whatever point and speed the run asks about.
  float reachTicks = 0.0f;
  int pressure = 0;
  bool ownArea = false, otherArea = false;
  // The margin of the latest search, kept because nothing else here shows which one the run chose.
  float lastMargin = 0.0f;
  float bodyTarget[3] = {0, 0, 0};
  // The position service reads through this, so it has to be set before a run is updated.
  AnimationControllerType7* run = nullptr;
};
// The service functions capture nothing, so their answers have to live in a global.
FakeMatch g_match;

// The entries are matched to the fields of InterceptServices by position, so their order must
// follow that struct. The first one ignores the time it is given: the ball stays put unless a test
// moves it.
const InterceptServices kFake = {
    [](float, float* out) { std::copy(g_match.ball, g_match.ball + 3, out); },
    [](float* out) { std::copy(g_match.ball, g_match.ball + 3, out); },
    [](float* out) { std::copy(g_match.ballTarget, g_match.ballTarget + 3, out); },
    [](void*, float* out) { std::copy(g_match.run->position, g_match.run->position + 3, out); },
    [](void*, float, float, float) { return g_match.reachTicks; },
    [](void*) { return g_match.pressure; },
    [](void*, bool own, const float*) { return own ? g_match.ownArea : g_match.otherArea; },
    [](void*, float, float margin, float* point, float* time, float* ballTime) {
      g_match.lastMargin = margin;
      std::copy(g_match.found, g_match.found + 3, point);
      *time = g_match.foundTime;
      *ballTime = g_match.foundBallTime;
    },
    [](void*, const float* p) { std::copy(p, p + 3, g_match.bodyTarget); },
};

class InterceptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pool is not set up afresh here, so TearDown compares with the count found at the start
    // instead of with zero.
    inUse_ = Animation::SequenceInstancePool::Instance().InUseCount();
    entries_[0] = SpeedOf(stand_, 0.0f);
    entries_[1] = SpeedOf(sprint_, 10.0f);
    forward_.entries = entries_;
    forward_.entryCount = 2;
    directions_[0] = DirectionOf(&forward_, 0.0f, 9.0f);
    // The same speed set stands at turn 0 and turn 1, so the direction of travel makes no
    // difference to which members pose him.
    directions_[1] = directions_[0];
    directions_[1].turn = 1.0f;
    set_.entries = directions_;
    set_.entryCount = 2;
    g_match = FakeMatch{};
    Animation::Bank::SetInterceptServices(&kFake);
  }
  void TearDown() override {
    Animation::Bank::SetInterceptServices(nullptr);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), inUse_);
  }
  // A run started at the origin facing and running along +z at the speed.
  AnimationControllerType7* Run(float speed, bool flagged = false) {
    // He has no player behind him, which works because the fake services ignore that argument. The
    // caller owns the reference added below and must release it before TearDown counts.
    AnimationControllerType7* r = AnimationControllerType7::Make(nullptr, flagged, speed, 0.0f, 0.0f, &set_);
    EXPECT_NE(r, nullptr);
    Animation::AddRef(r);
    g_match.run = r;
    const float at[3] = {0, 0, 0};
    r->Start(at, 0.0f);
    return r;
  }
  // Sets the answer to the next search. The height of the point is left alone, at 0.
  void Found(float x, float z, float time, float ballTime) {
    g_match.found[0] = x, g_match.found[2] = z;
    g_match.foundTime = time;
    g_match.foundBallTime = ballTime;
  }

  int inUse_ = 0;
  Member stand_{30, nullptr, 0, 0, 0.0f}, sprint_{30, nullptr, 0, 0, 0.0f};
  SpeedEntry entries_[2];
  SpeedBlendSet forward_;
  DirectionEntry directions_[2];
  DirectionBlendSet set_;
};

TEST_F(InterceptRun, WhichEstimateItKeeps) {
  AnimationControllerType7* r = Run(5.0f);
  // The first update takes the search's answer, however it compares.
  Found(0, 300, 60, 60);
  r->Update(1.0f);
  EXPECT_FLOAT_EQ(r->GetInterceptTime(), 60.0f);
  EXPECT_FLOAT_EQ(r->GetInterceptPoint()[2], 300.0f);
  EXPECT_FLOAT_EQ(g_match.bodyTarget[2], 300.0f);
  struct Step {
    const char* what;
    float foundTime, reach;
    float time, z;  // what it holds after
  };
  // The steps build on each other. The held 60 falls to 59 and beats 80; then 40 beats the 58
  // left; then 39 is left but he needs 100 ticks, so even the later answer of 70 replaces it.
  const Step steps[] = {
      {"a later answer: the estimate in hand, a tick on", 80.0f, 10.0f, 59.0f, 300.0f},
      {"an earlier answer: taken", 40.0f, 10.0f, 40.0f, 500.0f},
      {"the estimate out of his reach: the answer", 70.0f, 100.0f, 70.0f, 500.0f},
  };
  for (const Step& s : steps) {
    // When the old point should survive, the search offers 900 instead, so a held 300 cannot have
    // come from the new answer.
    Found(0, s.z == 300.0f ? 900.0f : 500.0f, s.foundTime, s.foundTime);
    g_match.reachTicks = s.reach;
    r->Update(1.0f);
    EXPECT_FLOAT_EQ(r->GetInterceptTime(), s.time) << s.what;
    EXPECT_FLOAT_EQ(r->GetInterceptPoint()[2], s.z) << s.what;
  }
  // An estimate whose time has run out is never kept.
  Found(0, 500, 0.5f, 0.5f);
  r->Update(1.0f);
  Found(0, 700, 30.0f, 30.0f);
  // With no ticks needed to get there, reach cannot be what drops the old estimate. Its 0.5 has
  // run out after one more tick, and so the later answer of 30 wins.
  g_match.reachTicks = 0.0f;
  r->Update(1.0f);
  EXPECT_FLOAT_EQ(r->GetInterceptTime(), 30.0f);
  EXPECT_FLOAT_EQ(r->GetInterceptPoint()[2], 700.0f);
  Animation::Release(r);
}

TEST_F(InterceptRun, NearThePointItSlowsAndTurnsToTheBall) {
  AnimationControllerType7* r = Run(6.0f);
  // The point 12 ahead, the ball off to his right (+x) and coming.
  Found(0, 12, 20, 20);
  g_match.ball[0] = 400.0f, g_match.ball[2] = 12.0f;
  float speed = r->GetSpeed();
  for (int i = 0; i < 5; ++i) {
    const float heading = r->GetHeading();
    r->Update(1.0f);
    // He loses 0.4 a tick, from 6 down to 4 over the five updates, so the floor at 0 is not
    // reached here.
    EXPECT_NEAR(r->GetSpeed(), std::fmax(speed - 0.4f, 0.0f), 1e-5f) << i;
    EXPECT_NEAR(Animation::WrapTurn(r->GetHeading() - heading), 0.02f, 1e-5f) << "turning to the ball " << i;
    speed = r->GetSpeed();
    // The point is moved to stay 12 ahead of him. At about 5 units a tick he would otherwise run
    // past it within a few updates.
    Found(r->position[0], r->position[2] + 12.0f, 20, 20);
  }
  Animation::Release(r);
}

TEST_F(InterceptRun, BelowAWalkItsWaySnapsToThePoint) {
  struct Case {
    float speed, turned;
  };
  // The point a quarter turn to his right, far off.
  for (const Case& c : {Case{1.0f, 0.25f}, Case{3.0f, 0.01f}}) {
    AnimationControllerType7* r = Run(c.speed);
    Found(500, 0, 100, 100);
    r->Update(1.0f);
    // At speed 1 the way swings the whole quarter turn in a single update; at speed 3 it moves
    // only 0.01 of a turn.
    EXPECT_NEAR(r->GetTravelHeading(), c.turned, 1e-5f) << c.speed;
    Animation::Release(r);
  }
}

TEST_F(InterceptRun, AFlaggedReceiverSearchesWithAMarginByPressureAndArea) {
  struct Case {
    const char* what;
    bool otherArea, ownArea;
    int pressure;
    float margin;
  };
  // The other end's box is enough for 88 even without pressure, while his own box needs pressure
  // as well. With only one of own box and pressure the margin is 72, and with neither it is 10.
  const Case cases[] = {
      {"into the other end's box", true, false, 0, 88.0f},
      {"into his own box, pressed", false, true, 30, 88.0f},
      {"into his own box, free", false, true, 0, 72.0f},
      {"in the open, pressed", false, false, 30, 72.0f},
      {"in the open, free: the small margin stays", false, false, 0, 10.0f},
  };
  for (const Case& c : cases) {
    g_match.otherArea = c.otherArea;
    g_match.ownArea = c.ownArea;
    g_match.pressure = c.pressure;
    // A new run for each case, so that no margin or estimate carries over from the one before.
    AnimationControllerType7* r = Run(4.0f, true);
    Found(0, 300, 60, 60);
    r->Update(1.0f);
    EXPECT_FLOAT_EQ(g_match.lastMargin, c.margin) << c.what;
    Animation::Release(r);
  }
  AnimationControllerType7* r = Run(4.0f);
  Found(0, 300, 60, 60);
  r->Update(1.0f);
  // The fake match still says open and free from the last case, which gave a flagged receiver 10,
  // so the 80 comes from the missing flag.
  EXPECT_FLOAT_EQ(g_match.lastMargin, 80.0f) << "an unflagged receiver";
  Animation::Release(r);
}

TEST_F(InterceptRun, ItMovesItselfAndPosesThroughItsChild) {
  AnimationControllerType7* r = Run(5.0f);
  EXPECT_EQ(r->GetType(), Animation::ANIMCTRL_RUN);
  // Two blocks: the run itself and the child that poses him.
  EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), inUse_ + 2);
  Found(0, 1000, 200, 200);
  for (int i = 0; i < 10; ++i) r->Update(1.0f);
  // Accelerating to the speed limit of 7 from 5.
  EXPECT_FLOAT_EQ(r->GetSpeed(), 7.0f);
  // The speed rises by 0.4 before each move, so the first tick already covers 5.4. The limit of 7
  // is reached on the fifth tick and holds for six, 66 units in all.
  EXPECT_NEAR(r->position[2], 5.4f + 5.8f + 6.2f + 6.6f + 7.0f * 6, 1e-3f);
  EXPECT_FLOAT_EQ(r->GetTime(), 10.0f);
  r->SetSpeedLimit(20.0f);
  // The cap of 10 is the speed sprint_ was entered with in SetUp.
  EXPECT_FLOAT_EQ(r->GetSpeedLimit(), 10.0f) << "no faster than the set's top speed";
  Animation::AnimationController* next = nullptr;
  r->MakeNext(&next);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  // The follow-up carries a reference of its own, so it and the run are released separately.
  Animation::Release(next);
  Animation::Release(r);
}

}  // namespace
