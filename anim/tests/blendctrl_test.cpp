// The blend-set controllers over hand-made members: the wanted frame held to
// the set's range, the time left at the members' pace, a run to the end that
// moves as the set's blended motion predicts, and what follows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/angle.h"
#include "anim/blendctrl.h"
#include "anim/clipseq.h"
#include "anim/nodectrl.h"
#include "anim/tests/blend_fixture.h"
#include "platform/byteorder.h"

namespace {

using namespace Animation::Bank;
using blendfixture::Member;
using Animation::WrapTurn;

class BlendControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
    values_.members = valueMembers_;
    values_.memberCount = 2;
    values_.firstMember = valueMembers_[0];
    values_.smallest = 2.0f;
    values_.largest = 6.0f;
    frames_.members = frameMembers_;
    frames_.memberCount = 2;
    frames_.records = records_;
    frames_.smallestContact = 10;
    frames_.largestContact = 20;
  }
  void TearDown() override {
    for (Animation::AnimationController* c : held_) Animation::Release(c);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
  }
  template <typename C>
  C* Hold(C* c) {
    Animation::AddRef(c);
    held_.push_back(c);
    return c;
  }

  Member slow_{40, roottrack::Turning().P(), 42, 0, 2.0f};
  Member fast_{30, roottrack::Drifting().P(), 42, 0, 6.0f};
  const Sequence* valueMembers_[2] = {&slow_.sequence, &fast_.sequence};
  Member early_{40, roottrack::Turning().P(), 27, 10, 0.5f};
  Member late_{40, roottrack::Drifting().P(), 27, 20, 0.25f};
  const Sequence* frameMembers_[2] = {&early_.sequence, &late_.sequence};
  FrameBlendMember records_[2] = {{10, 0, 0.5f, 0, &early_.sequence}, {20, 0, 0.25f, 0, &late_.sequence}};
  ValueBlendSet values_;
  FrameBlendSet frames_;
  std::vector<Animation::AnimationController*> held_;
};

TEST_F(BlendControllerTest, AFrameSetControllerPlaysAtAWantedFrameInsideTheRange) {
  const struct {
    int32_t asked, plays;
    const Member* nearest;
    float remaining;  // member duration 40 at contact / wanted
  } cases[] = {
      {30, 20, &late_, 40.0f},             // past the largest contact frame: the largest
      {2, 10, &early_, 40.0f},             // below the smallest: the smallest
      {16, 16, &late_, 40.0f * 16 / 20},   // factor 0.6
      {14, 14, &early_, 40.0f * 14 / 10},  // factor 0.4
  };
  for (const auto& c : cases) {
    AnimationControllerType12* t = Hold(AnimationControllerType12::Make(&frames_, c.asked, false));
    ASSERT_NE(t, nullptr) << c.asked;
    EXPECT_EQ(t->GetType(), Animation::ANIMCTRL_POKE);
    EXPECT_EQ(t->GetFamily(), Animation::ANIMFAMILY_FRAMEBLEND);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().GetInfo(t)->type, Animation::ANIMCTRL_POKE);
    EXPECT_EQ(t->WantedFrame(), c.plays) << c.asked;
    EXPECT_EQ(t->NearestMember(), &c.nearest->sequence) << c.asked;
    EXPECT_EQ(t->GetSequence(), &frames_);
    EXPECT_FLOAT_EQ(t->GetTimeRemaining(), c.remaining) << c.asked;
  }
  // A set whose members have no contact frame: no range to hold the frame
  // to, and its first member's time runs at the rate alone.
  const FrameBlendMember none[2] = {};
  FrameBlendSet bare;
  bare.members = frameMembers_;
  bare.memberCount = 2;
  bare.records = none;
  AnimationControllerType12* t = Hold(AnimationControllerType12::Make(&bare, 7, false));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->WantedFrame(), 7);
  EXPECT_EQ(t->NearestMember(), &early_.sequence);
  EXPECT_FLOAT_EQ(t->GetTimeRemaining(), 40.0f);
  // Nothing to play: no controller, the block given back.
  const FrameBlendSet empty;
  EXPECT_EQ(AnimationControllerType12::Make(&empty, 7, false), nullptr);
}

TEST_F(BlendControllerTest, AValueSetControllerClampsItsStartAndSetsItsTravelHeading) {
  const float origin[3] = {0, 0, 0};
  const struct {
    float start, clamped;
  } cases[] = {{-5, 0}, {12, 12}, {100, 40}};  // the first member lasts 40
  for (const auto& c : cases) {
    AnimationControllerType10* t = Hold(AnimationControllerType10::Make(&values_, 4.0f, 1.0f, c.start, false));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetType(), Animation::ANIMCTRL_VALUEBLEND);
    EXPECT_EQ(t->GetFamily(), Animation::ANIMFAMILY_CLIP);
    t->Start(origin, 0.1f);
    EXPECT_FLOAT_EQ(t->GetTime(), c.clamped) << c.start;
    EXPECT_FLOAT_EQ(t->GetTimeRemaining(), 40.0f - c.clamped) << c.start;
    float d, a;
    values_.MotionBetween(4.0f, 0.0f, 1.0f, 0.0f, false, &d, &a);
    EXPECT_NEAR(t->GetSpeed(), d, 1e-5f);
    const float turn = values_.TurnBetween(4.0f, 0.0f, c.clamped, false);
    EXPECT_NEAR(t->GetTravelHeading(), WrapTurn(WrapTurn(0.1f - turn) + a), 1e-5f) << c.start;
  }
}

// Played to the end, either controller has moved by the set's blended
// motion over the duration and turned by its blended turn.
TEST_F(BlendControllerTest, ARunToTheEndMovesAsTheBlendedMotionPredicts) {
  const float origin[3] = {10, 0, -5};
  const struct {
    Animation::AnimationController* c;
    bool frameSet;
    float param, duration;
    bool mirror;
  } runs[] = {
      {Hold(AnimationControllerType10::Make(&values_, 3.0f, 1.0f, 0.0f, false)), false, 3.0f, 40.0f, false},
      // The nearer member's contact at 10 is played at 14: 40 frames last 56.
      {Hold(AnimationControllerType12::Make(&frames_, 14, true)), true, 14.0f, 56.0f, true},
  };
  for (const auto& r : runs) {
    ASSERT_NE(r.c, nullptr);
    r.c->Start(origin, 0.0f);
    while (r.c->GetTimeRemaining() > 0.0f) r.c->Update(1.0f);
    EXPECT_NEAR(r.c->GetTime(), r.duration, 1e-3f) << r.c->GetType();
    float d, a, turn;
    if (r.frameSet) {
      frames_.MotionBetween(r.param, 0, r.duration, 0, r.mirror, &d, &a);
      turn = frames_.TurnBetween(r.param, 0, r.duration, r.mirror);
    } else {
      values_.MotionBetween(r.param, 0, r.duration, 0, r.mirror, &d, &a);
      turn = values_.TurnBetween(r.param, 0, r.duration, r.mirror);
    }
    const float dx = r.c->position[0] - origin[0], dz = r.c->position[2] - origin[2];
    EXPECT_GT(d, 10.0f);
    EXPECT_NEAR(std::hypot(dx, dz), d, 0.01f) << r.c->GetType();
    EXPECT_NEAR(WrapTurn(std::atan2(dx, dz) / roottrack::kTau - a), 0.0f, 0.01f) << r.c->GetType();
    EXPECT_NEAR(WrapTurn(r.c->GetHeading() - turn), 0.0f, 1e-3f) << r.c->GetType();
  }
}

// A request whose Create plays a probe.
struct ProbeRequest final : Animation::SequenceRequestBase {
  int GetType() const override { return Animation::SEQREQUEST_NODE; }
  Animation::AnimationController* Create(Animation::AnimationController** out) const override {
    Animation::AnimationController* c = blendfixture::Probe::Make(Animation::ANIMCTRL_CONTACT, nullptr);
    Animation::AddRef(c);
    if (out) *out = c;
    return c;
  }
};

TEST_F(BlendControllerTest, WhatFollowsABlendSetController) {
  const float origin[3] = {0, 0, 0};
  AnimationControllerType10* v = Hold(AnimationControllerType10::Make(&values_, 5.0f, 2.0f, 8.0f, true));
  v->Start(origin, 0.0f);
  v->Update(3);
  Animation::AnimationController* out = nullptr;
  // Without a follow-up: the set again from 0 at the same key.
  ASSERT_NE(v->MakeNext(&out), nullptr);
  ASSERT_EQ(out->GetType(), Animation::ANIMCTRL_VALUEBLEND);
  const auto* again = static_cast<const AnimationControllerType10*>(out);
  EXPECT_EQ(again->Set(), &values_);
  EXPECT_EQ(again->KeyValue(), 5.0f);
  EXPECT_EQ(again->GetRate(), 2.0f);
  EXPECT_EQ(again->StartFrame(), 0.0f);
  EXPECT_TRUE(again->Mirrored());
  EXPECT_EQ(out->refs, 1);
  Animation::Release(out);

  // Without a follow-up: the nearest member on a node from 0.
  AnimationControllerType12* f = Hold(AnimationControllerType12::Make(&frames_, 16, true));
  ASSERT_NE(f->MakeNext(&out), nullptr);
  ASSERT_EQ(out->GetType(), Animation::ANIMCTRL_SEQUENCENODE);
  EXPECT_EQ(static_cast<const SequenceNodeController*>(out)->Clip(), &late_.sequence);
  EXPECT_EQ(out->GetTime(), 0.0f);
  EXPECT_TRUE(static_cast<const SequenceNodeController*>(out)->Mirrored());
  Animation::Release(out);

  // A request without a clip-sequence target makes what follows.
  const ProbeRequest request;
  late_.sequence.followUp.request = &request;
  slow_.sequence.followUp.request = &request;
  for (Animation::AnimationController* c : {static_cast<Animation::AnimationController*>(f),
                                            static_cast<Animation::AnimationController*>(v)}) {
    ASSERT_NE(c->MakeNext(&out), nullptr);
    EXPECT_EQ(out->GetType(), Animation::ANIMCTRL_CONTACT);
    EXPECT_EQ(out->refs, 1);
    Animation::Release(out);
  }
}

}  // namespace

namespace {

// The state records: type 10 {id, mirror, time, turn, key}, type 12 {id,
// time, turn, wanted frame, mirror}, the turn being the one the pose is
// evaluated at; 20 bytes each.
TEST_F(BlendControllerTest, EachBlendControllerWritesItsSetsStateRecord) {
  const float origin[3] = {0, 0, 0};
  values_.id = 0x10007;
  frames_.id = 0x10009;
  AnimationControllerType10* v = Hold(AnimationControllerType10::Make(&values_, 4.5f, 1.0f, 3.0f, true));
  AnimationControllerType12* w = Hold(AnimationControllerType12::Make(&frames_, 16, true));
  v->Start(origin, 0.2f);
  w->Start(origin, -0.3f);
  v->Update(2.0f);
  w->Update(5.0f);
  uint8_t record[44];
  std::memset(record, 0xEE, sizeof record);
  uint8_t* cursor = record;
  uint32_t bytes = 0;
  v->WriteState(&cursor, &bytes);
  w->WriteState(&cursor, &bytes);
  EXPECT_EQ(bytes, 40u);
  EXPECT_EQ(cursor, record + 40);
  EXPECT_EQ(record[40], 0xEE);
  auto word = [&](int at) { return BYTES_getle32(record + at); };
  auto real = [&](int at) { return BYTES_getlefloat(record + at); };
  EXPECT_EQ(word(0), 0x10007u);
  EXPECT_EQ(word(4), 1u);
  EXPECT_FLOAT_EQ(real(8), v->GetTime());
  EXPECT_NEAR(real(12), WrapTurn(v->TurnOffset() - v->TurnAtStart()), 1e-6f);
  EXPECT_FLOAT_EQ(real(16), 4.5f);
  EXPECT_EQ(word(20), 0x10009u);
  EXPECT_FLOAT_EQ(real(24), w->GetTime());
  EXPECT_NEAR(real(28), WrapTurn(w->TurnOffset() - w->TurnAtStart()), 1e-6f);
  EXPECT_EQ(word(32), 16u);
  EXPECT_EQ(word(36), 1u);
  // Counting alone writes nothing.
  uint32_t counted = 0;
  v->WriteState(nullptr, &counted);
  EXPECT_EQ(counted, 20u);
}

}  // namespace
