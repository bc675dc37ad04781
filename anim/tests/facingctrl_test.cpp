// The in-place facing controller over a hand-made direction set: the figure
// never travels, the facing against the stepping heading picks the stride,
// the owner's facing before the start gives way to the constructor's, and
// an empty pool leaves no half-built controller.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/angle.h"
#include "anim/facingctrl.h"
#include "anim/staterecord.h"
#include "anim/tests/blend_fixture.h"
#include "anim/tests/root_tracks.h"

namespace facingtest {

using namespace Animation::Bank;
using Animation::SequenceInstancePool;
using blendfixture::Member;

class FacingController : public ::testing::Test {
 protected:
  void SetUp() override {
    SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, Animation::ANIMPOOL_BLOCKBYTES);
    // Forward and backward shuffles, 1 to 10 units a frame.
    forwardEntries_[0] = blendfixture::SpeedOf(slow_, 1.0f);
    forwardEntries_[1] = blendfixture::SpeedOf(fast_, 10.0f);
    forward_.entries = forwardEntries_;
    forward_.entryCount = 2;
    directions_[0] = blendfixture::DirectionOf(&forward_, 0.0f, 10.0f);
    directions_[1] = blendfixture::DirectionOf(&forward_, 0.5f, 10.0f);
    directions_[2] = blendfixture::DirectionOf(&forward_, 1.0f, 10.0f);
    set_.entries = directions_;
    set_.entryCount = 3;
    set_.id = 3u << 16 | 9;
  }
  void TearDown() override { EXPECT_EQ(SequenceInstancePool::Instance().InUseCount(), 0); }

  AnimationControllerType9* Make(float facing, float speed) {
    AnimationControllerType9* c = AnimationControllerType9::Make(&set_, nullptr, facing, speed);
    Animation::AddRef(c);
    return c;
  }

  Member slow_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member fast_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  SpeedEntry forwardEntries_[2];
  SpeedBlendSet forward_;
  DirectionEntry directions_[3];
  DirectionBlendSet set_;
};

TEST_F(FacingController, TheFigureStaysWhereTheOwnerPutsIt) {
  const struct {
    float speed, dt;
  } rows[] = {{0.0f, 1.0f}, {5.0f, 1.0f}, {10.0f, 2.5f}, {10.0f, 0.0f}};
  for (const auto& r : rows) {
    AnimationControllerType9* c = Make(0.1f, r.speed);
    ASSERT_NE(c, nullptr);
    const float at[3] = {120.0f, 0.0f, -40.0f};
    c->Start(at, 0.3f);
    for (int i = 0; i < 4; ++i) {
      c->Update(r.dt);
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c->position[k], at[k]) << r.speed;
        EXPECT_EQ(c->Root()->position[k], at[k]) << r.speed;
        EXPECT_EQ(c->Inner()->position[k], at[k]) << r.speed;
      }
    }
    // The stride runs while the figure stands, and the controller reports
    // no travel of its own.
    if (r.speed > 0.0f && r.dt > 0.0f) {
      EXPECT_GT(c->Inner()->GetPhase(), 0.0f);
    }
    EXPECT_EQ(c->GetSpeed(), 0.0f);
    EXPECT_EQ(c->GetTimeRemaining(), Animation::ANIMCTRL_NEVER_ENDS);
    // A move by the owner is where it stays.
    const float moved[3] = {0.0f, 0.0f, 300.0f};
    c->SetPosition(moved);
    c->Update(1.0f);
    EXPECT_EQ(c->Root()->position[2], 300.0f);
    EXPECT_EQ(c->Inner()->position[2], 300.0f);
    Animation::Release(c);
  }
}

TEST_F(FacingController, StartRestoresTheConstructorsFacingAndHeadingReachesTheStrideOnlyOnceStarted) {
  AnimationControllerType9* c = Make(0.25f, 5.0f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetType(), Animation::ANIMCTRL_CONTEST);
  EXPECT_EQ(c->GetFamily(), Animation::ANIMFAMILY_LOCOMOTION);
  // Before the start there is nothing to step: only the own heading moves.
  c->SetHeading(0.4f);
  EXPECT_EQ(c->heading, 0.4f);
  EXPECT_EQ(c->Inner(), nullptr);
  c->facing = -0.3f;
  c->speed = 9.0f;
  const float at[3] = {0, 0, 0};
  c->Start(at, 0.1f);
  EXPECT_EQ(c->facing, 0.25f);
  EXPECT_EQ(c->speed, 5.0f);
  ASSERT_NE(c->Inner(), nullptr);
  EXPECT_EQ(c->Root()->Current(), c->Inner());
  EXPECT_EQ(c->Inner()->GetTravelHeading(), 0.1f);
  c->SetHeading(-0.2f);
  EXPECT_EQ(c->Inner()->GetTravelHeading(), -0.2f);
  EXPECT_EQ(c->GetTravelHeading(), -0.2f);
  uint32_t id = 0;
  EXPECT_TRUE(c->GetSequenceId(&id));
  EXPECT_EQ(id, set_.id);
  // A second start plays a fresh stride and lets the first go.
  c->Start(at, 0.0f);
  EXPECT_NE(c->Inner(), nullptr);
  EXPECT_EQ(c->Root()->Current(), c->Inner());
  Animation::Release(c);
}

TEST_F(FacingController, FacingAgainstSteppingPicksTheStride) {
  const struct {
    float facing, stepping, turn;
  } rows[] = {
      {0.25f, 0.25f, 0.0f},   // stepping the way he faces: forward
      {0.25f, -0.25f, 0.5f},  // stepping away from it: backward
      {0.0f, 0.25f, -0.25f},  // to the right of where he faces
  };
  for (const auto& r : rows) {
    AnimationControllerType9* c = Make(r.facing, 5.0f);
    ASSERT_NE(c, nullptr);
    const float at[3] = {0, 0, 0};
    c->Start(at, r.stepping);
    c->Update(1.0f);
    EXPECT_NEAR(Animation::WrapTurn(c->Inner()->Turn() - r.turn), 0.0f, 1e-6f) << r.facing << " " << r.stepping;
    EXPECT_EQ(c->Inner()->GetHeadingValue(), r.facing);
    // The owner turns him between frames.
    c->facing = r.stepping;
    c->Update(1.0f);
    EXPECT_NEAR(c->Inner()->Turn(), 0.0f, 1e-6f);
    Animation::Release(c);
  }
}

TEST_F(FacingController, AnEmptyPoolBuildsNoHalfController) {
  SequenceInstancePool& pool = SequenceInstancePool::Instance();
  std::vector<void*> taken;
  while (void* b = pool.Alloc(Animation::ANIMCTRL_UNTYPED)) taken.push_back(b);
  // One block left: the controller would have no root.
  pool.Free(taken.back());
  taken.pop_back();
  EXPECT_EQ(AnimationControllerType9::Make(&set_, nullptr, 0.0f, 5.0f), nullptr);
  EXPECT_EQ(pool.InUseCount(), static_cast<int>(taken.size()));
  EXPECT_EQ(AnimationControllerType9::Make(nullptr, nullptr, 0.0f, 5.0f), nullptr);

  // Two blocks: built, but its start finds none for the stride. It keeps its
  // place, poses nothing and writes the empty record.
  pool.Free(taken.back());
  taken.pop_back();
  AnimationControllerType9* c = Make(0.0f, 5.0f);
  ASSERT_NE(c, nullptr);
  const float at[3] = {10.0f, 0.0f, 20.0f};
  c->Start(at, 0.0f);
  EXPECT_EQ(c->Inner(), nullptr);
  c->Update(1.0f);
  EXPECT_EQ(c->position[0], 10.0f);
  uint32_t bytes = 0;
  c->WriteState(nullptr, &bytes);
  uint32_t empty = 0;
  Animation::WriteNothingState(nullptr, &empty);
  EXPECT_EQ(bytes, empty);
  Animation::Release(c);
  for (void* b : taken) pool.Free(b);
}

}  // namespace facingtest
