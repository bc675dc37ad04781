// The figure's cross-fade root: which controller a play replaces and which
// keeps fading, when the old one is released, the blend left, the weights
// of the pose over random fades, headings of both slots, and what follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "anim/angle.h"
#include "anim/crossfade.h"
#include "anim/nodectrl.h"
#include "anim/tests/blend_fixture.h"

namespace {

using namespace Animation::Bank;
using blendfixture::Probe;
constexpr int kProbe = Animation::ANIMCTRL_CONTACT;  // any type the root keeps as it is

class CrossFadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
    root_ = CrossFadeController::Create(Animation::SequenceInstancePool::Instance().Alloc(Animation::ANIMCTRL_CROSSFADE));
    Animation::AddRef(root_);
  }
  void TearDown() override {
    Animation::Release(root_);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
  }
  // Plays a new probe (the root holds the only reference).
  Probe* Play(float blend, int32_t curve = 3, float turn = 0.0f) {
    Probe* p = Probe::Make(kProbe, &destroyed_, turn);
    root_->Play(p, 0.0f, blend, curve);
    return p;
  }
  bool Destroyed(const Probe* p) const { return std::find(destroyed_.begin(), destroyed_.end(), p) != destroyed_.end(); }

  CrossFadeController* root_ = nullptr;
  std::vector<const Probe*> destroyed_;
};

TEST_F(CrossFadeTest, APlayReplacesTheHalfFadedInControllerOrFadesItOut) {
  const struct {
    const char* what;
    float advance, blend;
    bool oldGone, fadingGone;  // A (fading out before) and B (fading in before)
    float factor;
    const char* previous;
  } cases[] = {
      {"blend 0: in at once, the old released in the same call", 3, 0, true, true, 1.0f, nullptr},
      {"at 0.3 the new one replaces the half-faded-in one", 3, 10, false, true, 0.0f, "A"},
      {"at 0.7 the 0.7 controller becomes the fading one", 7, 10, true, false, 0.0f, "B"},
  };
  for (const auto& c : cases) {
    Probe* a = Play(0);
    EXPECT_FLOAT_EQ(root_->CurrentSlot().factor, 1.0f) << "nothing to fade from: in at once";
    Probe* b = Play(10);
    destroyed_.clear();  // blocks are reused: only what goes from here counts
    EXPECT_EQ(root_->Previous(), a);
    EXPECT_FLOAT_EQ(root_->CurrentSlot().factor, 0.0f);
    root_->Update(c.advance);
    EXPECT_NEAR(root_->CurrentSlot().factor, c.advance / 10, 1e-6f);
    Probe* n = Play(c.blend);
    EXPECT_EQ(root_->Current(), n) << c.what;
    EXPECT_EQ(n->starts, 1) << c.what;
    EXPECT_EQ(Destroyed(a), c.oldGone) << c.what;
    EXPECT_EQ(Destroyed(b), c.fadingGone) << c.what;
    EXPECT_FLOAT_EQ(root_->CurrentSlot().factor, c.factor) << c.what;
    const Probe* expected = c.previous ? (*c.previous == 'A' ? a : b) : nullptr;
    EXPECT_EQ(root_->Previous(), expected) << c.what;
    // The survivor of the fade keeps running until the fade ends.
    if (expected) {
      const float before = static_cast<const Probe*>(root_->Previous())->time;
      root_->Update(1);
      EXPECT_FLOAT_EQ(expected->time, before + 1) << c.what;
    }
    root_->Update(20);
    EXPECT_EQ(root_->Previous(), nullptr) << c.what;
    EXPECT_FALSE(Destroyed(n));
  }
}

TEST_F(CrossFadeTest, TheBlendLeftFollowsTheRateAndCanBeRetimed) {
  Play(0);
  Play(10);
  root_->Update(5);
  EXPECT_FLOAT_EQ(root_->GetBlendRemaining(), 5.0f);  // rate 0.1 at factor 0.5
  EXPECT_FLOAT_EQ(root_->GetTimeRemaining(), 5.0f);
  root_->SetBlendTime(2);
  EXPECT_FLOAT_EQ(root_->GetBlendRemaining(), 2.0f);
  root_->Update(1);
  EXPECT_FLOAT_EQ(root_->CurrentSlot().factor, 0.75f);
  root_->Update(1);
  EXPECT_EQ(root_->GetBlendRemaining(), 0.0f);
  root_->SetBlendTime(4);  // no fade left to retime
  EXPECT_EQ(root_->GetBlendRemaining(), 0.0f);
}

// Over random plays and steps: factors stay in [0, 1], the pose shows the
// old controller at 1 - BlendCurve (curve, 1 - factor), and every block the
// fades took is back in the pool once the root lets go.
TEST_F(CrossFadeTest, RandomFadesKeepFactorsInRangeWeighThePoseByTheCurveAndGiveEveryBlockBack) {
  blendfixture::FakePose services;
  const int inUseBefore = Animation::SequenceInstancePool::Instance().InUseCount();
  std::mt19937 rng(91);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Animation::SlotSet* pose = Animation::AllocSlotSet();
  ASSERT_NE(pose, nullptr);
  int blended = 0;
  Play(0);
  for (int step = 0; step < 400; ++step) {
    if (unit(rng) < 0.3f) {
      const float blend = unit(rng) < 0.2f ? 0.0f : 1.0f + 19.0f * unit(rng);
      Play(blend, static_cast<int32_t>(rng() % 4));
    } else {
      root_->Update(3.0f * unit(rng));
    }
    for (const CrossFadeController::Slot* s : {&root_->CurrentSlot(), &root_->PreviousSlot()}) {
      ASSERT_GE(s->factor, 0.0f) << step;
      ASSERT_LE(s->factor, 1.0f) << step;
    }
    root_->Evaluate(pose, nullptr, 0);
    const CrossFadeController::Slot& q = root_->CurrentSlot();
    const Animation::PoseTree* tree = pose->slots[0];
    ASSERT_NE(tree, nullptr) << step;
    if (q.factor < 1.0f && root_->Previous()) {
      ASSERT_EQ(tree->kind, Animation::kTreeBlend) << step;
      EXPECT_NEAR(tree->blend.weight, 1.0f - Animation::BlendCurve(q.curve, 1.0f - q.factor), 1e-6f) << step;
      EXPECT_EQ(blendfixture::AnimationOf(tree->blend.oldTree), root_->Current()) << step;
      EXPECT_EQ(blendfixture::AnimationOf(tree->blend.newTree), root_->Previous()) << step;
      ++blended;
    } else {
      EXPECT_EQ(blendfixture::AnimationOf(tree), root_->Current()) << step;
    }
    Animation::ReleaseSlots(pose);
  }
  EXPECT_GT(blended, 20);

  // Curve 3 at progress 0.25 shows the old pose at 0.75.
  Play(0);
  Play(8, 3);
  root_->Update(2);
  root_->Evaluate(pose, nullptr, 0);
  ASSERT_EQ(pose->slots[0]->kind, Animation::kTreeBlend);
  EXPECT_FLOAT_EQ(pose->slots[0]->blend.weight, 0.75f);
  Animation::FreeSlotSet(pose);

  Animation::Release(root_);
  root_ = nullptr;
  EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), inUseBefore - 1);
}

TEST_F(CrossFadeTest, HeadingsPositionsAndTheDominantController) {
  const float at[3] = {4, 0, -2};
  root_->Start(at, 0.2f);
  EXPECT_EQ(root_->PlayHeading(), 0.0f);
  Probe* a = Play(0, 3, 0.01f);
  EXPECT_FLOAT_EQ(a->position[0], 4.0f);
  root_->SetHeading(0.1f);
  Probe* b = Play(10, 3, -0.01f);
  root_->Update(2);  // a turns to 0.12, b to -0.02
  EXPECT_FLOAT_EQ(root_->position[0], 4.0f + 2.0f);
  EXPECT_FLOAT_EQ(root_->heading, b->heading);
  root_->SetHeading(0.4f);
  EXPECT_FLOAT_EQ(b->heading, 0.4f);
  EXPECT_NEAR(a->heading, Animation::WrapTurn(0.4f + 0.14f), 1e-6f);  // the slots stay 0.14 apart
  EXPECT_FLOAT_EQ(root_->heading, 0.4f);
  const float to[3] = {9, 1, 9};
  root_->SetPosition(to);
  EXPECT_FLOAT_EQ(b->position[0], 9.0f);
  EXPECT_FLOAT_EQ(root_->position[2], 9.0f);

  // Below half faded in the fading controller dominates.
  Animation::AnimationController* out = nullptr;
  EXPECT_EQ(root_->GetDominant(&out), a);
  EXPECT_EQ(out, a);
  Animation::Release(out);
  root_->Update(4);
  EXPECT_EQ(root_->GetDominant(nullptr), b);
  Animation::Release(b);

  // From a bank: the fading controller counts while the fade runs.
  a->fromBank = false;
  EXPECT_FALSE(root_->IsFromBank(nullptr));
  root_->Update(10);
  EXPECT_TRUE(root_->IsFromBank(nullptr));
}

TEST_F(CrossFadeTest, WhatFollowsTheCurrentController) {
  Animation::AnimationController* out = root_;
  EXPECT_EQ(root_->MakeNext(&out), nullptr);  // nothing plays
  EXPECT_EQ(out, nullptr);

  Probe* p = Play(0);
  EXPECT_EQ(root_->MakeNext(&out), p);  // any other type: itself, one more reference
  EXPECT_EQ(p->refs, 2);
  Animation::Release(out);

  // A node goes on where it is.
  const Clip clip = roottrack::MakeClip(0, 0, 40, 0, roottrack::Turning().P());
  const ClipSequence s = roottrack::MakeSequence(&clip, 1);
  SequenceNodeController* node = SequenceNodeController::Make(&s, 1.5f, 0, true);
  root_->Play(node, 0.0f, 0, 0);
  root_->Update(6);
  ASSERT_NE(root_->MakeNext(&out), nullptr);
  ASSERT_NE(out, node);
  ASSERT_EQ(out->GetType(), Animation::ANIMCTRL_SEQUENCENODE);
  const auto* next = static_cast<const SequenceNodeController*>(out);
  EXPECT_EQ(next->Clip(), &s);
  EXPECT_EQ(next->GetRate(), 1.5f);
  EXPECT_EQ(next->StartFrame(), 9.0f);
  EXPECT_TRUE(next->Mirrored());
  EXPECT_EQ(out->refs, 1);
  Animation::Release(out);
}

}  // namespace
