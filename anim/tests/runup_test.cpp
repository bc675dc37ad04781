// The run-up path: its plans (the simple plan, the arcs' radii, the run at
// rest, the required time the arcs already overrun), its end, what it
// leaves behind, and a property over random set-ups: every plan found,
// played, runs a whole path and arrives where, when, how fast and facing
// the way it was asked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "anim/angle.h"
#include "anim/locomotion.h"
#include "anim/runup.h"
#include "anim/tests/blend_fixture.h"

namespace {

using namespace Animation::Bank;
using blendfixture::DirectionOf;
using blendfixture::Member;
using blendfixture::SpeedOf;
using State = AnimationControllerType6::State;

// A run forward from standing to a sprint of 10, aside to the right up to
// a quick step of 3.
class RunUp : public ::testing::Test {
 protected:
  void SetUp() override {
    inUse_ = Animation::SequenceInstancePool::Instance().InUseCount();
    forwardEntries_[0] = SpeedOf(stand_, 0.0f);
    forwardEntries_[1] = SpeedOf(sprint_, 10.0f);
    forward_.entries = forwardEntries_;
    forward_.entryCount = 2;
    sideEntries_[0] = SpeedOf(step_, 1.0f);
    sideEntries_[1] = SpeedOf(quick_, 3.0f);
    side_.entries = sideEntries_;
    side_.entryCount = 2;
    side_.direction = 0.25f;
    directions_[0] = DirectionOf(&forward_, 0.0f, 9.0f);
    directions_[1] = DirectionOf(&side_, 0.75f, 9.0f);
    directions_[1].cap = 3.0f;
    directions_[2] = directions_[0];
    directions_[2].turn = 1.0f;
    set_.entries = directions_;
    set_.entryCount = 3;
    set_.id = 2u << 16 | 9;
  }
  void TearDown() override { EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), inUse_); }

  static State Run(float heading, float speed) { return State{heading, heading, 0.0f, speed}; }

  int inUse_ = 0;
  Member stand_{30, nullptr, 0, 0, 0.0f}, sprint_{30, nullptr, 0, 0, 0.0f};
  Member step_{30, nullptr, 0, 0, 0.0f}, quick_{30, nullptr, 0, 0, 0.0f};
  SpeedEntry forwardEntries_[2], sideEntries_[2];
  SpeedBlendSet forward_, side_;
  DirectionEntry directions_[3];
  DirectionBlendSet set_;
};

TEST_F(RunUp, TurningRateAndArcRadiusBySpeed) {
  EXPECT_FLOAT_EQ(Animation::RateForSpeed(4.0f), 0.06f);
  EXPECT_FLOAT_EQ(Animation::RateForSpeed(4.01f), 0.02f);
  struct Case {
    float speed, radius;
  };
  for (const Case& c : {Case{3.0f, 7.9577f}, Case{6.0f, 47.746f}}) {
    AnimationControllerType6 r(&set_, nullptr, nullptr);
    // The goal lies far behind, so that the start has to turn.
    ASSERT_TRUE(r.Setup(Run(0.0f, c.speed), Run(0.5f, c.speed), 400.0f, 0.5f, 0.0f, 0)) << c.speed;
    EXPECT_NEAR(r.GetPlan().segments[0].radius, c.radius, 0.001f) << c.speed;
    EXPECT_NEAR(r.GetPlan().segments[2].radius, c.radius, 0.001f) << c.speed;
    EXPECT_TRUE(r.GetPlan().segments[0].arc);
    EXPECT_FALSE(r.GetPlan().segments[1].arc);
  }
}

TEST_F(RunUp, ANearGoalOrARunFromRestGetsTheSimplePlan) {
  struct Case {
    const char* what;
    float distance, startSpeed, goalSpeed;
  };
  const Case cases[] = {
      {"8 away, at a sprint", 8.0f, 9.0f, 9.0f},
      {"8 away, from rest", 8.0f, 0.0f, 5.0f},
      {"far, from rest to rest", 200.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    AnimationControllerType6 r(&set_, nullptr, nullptr);
    // Start and goal headings that an arc plan would have to turn for.
    ASSERT_TRUE(r.Setup(State{0.3f, 0.3f, 0.0f, c.startSpeed}, State{-0.2f, -0.2f, 0.0f, c.goalSpeed}, c.distance,
                        0.1f, 0.0f, 0))
        << c.what;
    const auto& p = r.GetPlan();
    EXPECT_FLOAT_EQ(p.segments[0].radius, 0.0f) << c.what;
    EXPECT_FLOAT_EQ(p.segments[2].radius, 0.0f) << c.what;
    EXPECT_FLOAT_EQ(p.segments[1].length, c.distance) << c.what;
    EXPECT_FLOAT_EQ(p.segments[1].angle, 0.1f) << c.what;
    EXPECT_FLOAT_EQ(p.segments[1].point[0], 0.0f) << c.what;
    EXPECT_FLOAT_EQ(p.segments[1].point[2], 0.0f) << c.what;
    EXPECT_GT(r.GetResult(), 0.0f) << c.what;
    EXPECT_FALSE(r.HasLongArc()) << c.what;
  }
}

TEST_F(RunUp, ARequiredTimeShorterThanTheArcsGivesNoPlan) {
  AnimationControllerType6 r(&set_, nullptr, nullptr);
  // Turning round at 6 takes half a turn at 0.02 a frame on each arc.
  ASSERT_TRUE(r.Setup(Run(0.0f, 6.0f), Run(0.0f, 6.0f), 300.0f, 0.5f, 0.0f, 0));
  const auto& p = r.GetPlan();
  const float arcs = p.segments[0].duration + p.segments[2].duration;
  ASSERT_GT(arcs, 20.0f);
  EXPECT_FALSE(r.Setup(Run(0.0f, 6.0f), Run(0.0f, 6.0f), 300.0f, 0.5f, arcs - 1.0f, 0));
  EXPECT_FLOAT_EQ(r.GetResult(), 0.0f);
  // An unplanned run-up holds where and how it started and ends at once.
  const float at[3] = {10.0f, 0.0f, -5.0f};
  r.Start(at, 0.2f);
  r.Update(1.0f);
  EXPECT_FLOAT_EQ(r.GetTimeRemaining(), 0.0f);
  EXPECT_FLOAT_EQ(r.position[0], 10.0f);
  EXPECT_FLOAT_EQ(r.position[2], -5.0f);
  EXPECT_FLOAT_EQ(r.GetHeading(), 0.2f);
  EXPECT_FLOAT_EQ(r.GetSpeed(), 0.0f);
}

TEST_F(RunUp, ItEndsOnlyWithinHalfAFrameOfArrival) {
  AnimationControllerType6* r = AnimationControllerType6::Make(&set_, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  Animation::AddRef(r);
  EXPECT_EQ(r->GetType(), Animation::ANIMCTRL_BLEND);
  EXPECT_EQ(Animation::SequenceInstancePool::Instance().GetInfo(r)->type, Animation::ANIMCTRL_BLEND);
  ASSERT_TRUE(r->Setup(Run(0.25f, 3.0f), Run(0.0f, 5.0f), 150.0f, 0.1f, 0.0f, 0));
  const float arrival = r->GetResult();
  const float at[3] = {0.0f, 0.0f, 0.0f};
  r->Start(at, 0.0f);
  while (r->GetTime() < arrival - 0.5f) {
    EXPECT_EQ(r->GetTimeRemaining(), Animation::ANIMCTRL_NEVER_ENDS) << r->GetTime();
    r->Update(0.25f);
  }
  EXPECT_FLOAT_EQ(r->GetTimeRemaining(), 0.0f);
  // What follows strides on at the pace and way it arrived.
  Animation::AnimationController* next = nullptr;
  r->Update(arrival - r->GetTime());
  r->MakeNext(&next);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  next->Start(r->position, r->GetHeading());
  EXPECT_NEAR(next->GetSpeed(), 5.0f, 1e-4f);
  EXPECT_NEAR(Animation::WrapTurn(next->GetTravelHeading() - r->GetTravelHeading()), 0.0f, 1e-5f);
  Animation::Release(next);
  Animation::Release(r);
}

TEST_F(RunUp, MovingTheControllerMovesItsPath) {
  AnimationControllerType6 r(&set_, nullptr, nullptr);
  ASSERT_TRUE(r.Setup(Run(0.0f, 0.0f), Run(0.0f, 0.0f), 100.0f, 0.0f, 0.0f, 0));
  const float at[3] = {0.0f, 0.0f, 0.0f};
  r.Start(at, 0.0f);
  r.Update(5.0f);
  const float moved[3] = {r.position[0] + 30.0f, 0.0f, r.position[2]};
  r.SetPosition(moved);
  r.Update(r.GetResult());
  EXPECT_NEAR(r.position[0], 30.0f, 1e-4f);
  EXPECT_NEAR(r.position[2], 100.0f, 1e-3f);
}

// A small generator of the tests' own (the classic 15-bit one).
struct RunRand {
  uint32_t x;
  float Next() {
    x = x * 214013u + 2531011u;
    return static_cast<float>((x >> 16) & 0x7FFF) / 32767.0f;
  }
  float Between(float a, float b) { return a + (b - a) * Next(); }
};

// The plan, for a failure's message.
std::string DumpPlan(const AnimationControllerType6& r, float required) {
  char b[2048];
  int n = std::snprintf(b, sizeof b, " required %g arrival %g cruise %g\n", required, r.GetResult(), r.CruiseSpeed());
  for (int i = 0; i < 3; ++i) {
    const auto& q = r.GetPlan().segments[i];
    n += std::snprintf(b + n, sizeof b - n, "segment %d arc %d radius %g sweep %g length %g from %g for %g at %g\n", i,
                       q.arc, q.radius, q.sweep, q.length, q.start, q.duration, q.speed);
    for (int k = 0; k < q.phaseCount; ++k)
      n += std::snprintf(b + n, sizeof b - n, "  from %g for %g at %g by %g after %g\n", q.phases[k].start,
                         q.phases[k].duration, q.phases[k].speed, q.phases[k].acceleration, q.phases[k].distance);
  }
  return b;
}

TEST_F(RunUp, EveryPlanFoundArrivesAsAsked) {
  RunRand rng{12345};
  int planned = 0, timed = 0;
  for (int i = 0; i < 10000; ++i) {
    const State start{rng.Between(-0.5f, 0.5f), rng.Between(-0.5f, 0.5f), rng.Next(), rng.Between(0.0f, 9.0f)};
    State goal{rng.Between(-0.5f, 0.5f), rng.Between(-0.5f, 0.5f), rng.Next(), rng.Between(0.0f, 9.0f)};
    if (i % 10 == 0) goal.speed = 0.0f;
    const float distance = rng.Between(0.0f, 400.0f), direction = rng.Between(-0.5f, 0.5f);
    AnimationControllerType6 r(&set_, nullptr, nullptr);
    float required = 0.0f;
    // Every other set-up asks for a time around the one it takes untimed.
    const float untimed = r.SetupAndGet(start, goal, distance, direction);
    if (i % 2 == 1 && untimed > 0.0f) required = untimed * rng.Between(0.9f, 1.8f);
    if (!r.Setup(start, goal, distance, direction, required, 0)) continue;
    ++planned;
    if (required > 0.0f) {
      ++timed;
      EXPECT_NEAR(r.GetResult(), required, 0.01f) << i;
    }
    r.SetFacingMode(1);
    const float at[3] = {100.0f, 0.0f, -50.0f};
    r.Start(at, 0.0f);
    const float arrival = r.GetResult();
    int frames = 0;
    // The path is whole: no frame moves the runner further than his pace
    // (the straight run's cruise may peak inside a frame).
    while (r.GetTimeRemaining() > 0.0f && frames < 5000) {
      const float was[2] = {r.position[0], r.position[2]}, pace = r.GetSpeed();
      r.Update(1.0f);
      ++frames;
      const float step = std::hypot(r.position[0] - was[0], r.position[2] - was[1]);
      ASSERT_LE(step, std::fmax(std::fmax(pace, r.GetSpeed()), r.CruiseSpeed()) + 0.05f) << i << " frame " << frames << DumpPlan(r, required);
    }
    ASSERT_LE(std::fabs(r.GetTime() - arrival), 0.5f) << i;
    r.Update(arrival - r.GetTime());
    float goalPoint[3];
    Animation::PointAtDistance(at, distance, direction, goalPoint);
    const float miss = std::hypot(r.position[0] - goalPoint[0], r.position[2] - goalPoint[2]);
    ASSERT_LE(miss, 1.0f) << i << DumpPlan(r, required);
    ASSERT_LE(std::fabs(Animation::WrapTurn(r.GetHeading() - goal.facing)), 0.01f) << i;
    ASSERT_LE(std::fabs(r.GetSpeed() - goal.speed), 0.05f) << i;
  }
  // The set-ups reach far enough to matter: most plan, some on a time.
  EXPECT_GT(planned, 8000);
  EXPECT_GT(timed, 1000);
}

TEST_F(RunUp, ItsStateRecordIsThePlaySequencesOne) {
  AnimationControllerType6 r(&set_, nullptr, nullptr);
  ASSERT_TRUE(r.Setup(Run(0.0f, 4.0f), Run(0.0f, 4.0f), 60.0f, 0.0f, 0.0f, 0));
  const float at[3] = {0.0f, 0.0f, 0.0f};
  r.Start(at, 0.0f);
  r.Update(3.0f);
  uint8_t record[AnimationControllerType6::STATE_BYTES] = {};
  uint8_t* cursor = record;
  uint32_t bytes = 0;
  r.WriteState(&cursor, &bytes);
  EXPECT_EQ(bytes, AnimationControllerType6::STATE_BYTES);
  EXPECT_EQ(cursor, record + bytes);
  uint32_t id = 0;
  float words[4];
  std::memcpy(&id, record, 4);
  std::memcpy(words, record + 4, 16);
  EXPECT_EQ(id, set_.id);
  EXPECT_FLOAT_EQ(words[0], r.GetSpeed());
  EXPECT_FLOAT_EQ(words[1], r.GetPhase());
  EXPECT_FLOAT_EQ(words[2], r.GetHeading());
  EXPECT_FLOAT_EQ(words[3], r.GetTravelHeading());
}

}  // namespace
