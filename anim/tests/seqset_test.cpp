// The blend sets' queries over hand-made members: which members a key value
// or a wanted contact frame falls between, the blended turn and travel with
// each frame-set member's time scaled to the wanted frame, the blended pose,
// and sets with nothing usable to play.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/figure.h"
#include "anim/tests/blend_fixture.h"

namespace {

using namespace Animation::Bank;
using Animation::WrapTurn;
using blendfixture::Member;

// The point a member's root reaches at t, as the sets blend it.
void PointAt(const ClipSequence& s, float t, float* x, float* z) {
  float d, a;
  MotionBetween(s, 0.0f, t, 0.0f, false, &d, &a);
  *x = d * std::sin(roottrack::kTau * a);
  *z = d * std::cos(roottrack::kTau * a);
}

class SetTest : public ::testing::Test {
 protected:
  // Keys 2, 4 and 6, after a member without a key value.
  Member plain_{40, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member two_{40, roottrack::Drifting().P(), 42, 0, 2.0f};
  Member four_{40, roottrack::Turning().P(), 42, 0, 4.0f};
  Member six_{40, roottrack::Drifting().P(), 42, 0, 6.0f};
  const Sequence* valueMembers_[4] = {&plain_.sequence, &two_.sequence, &four_.sequence, &six_.sequence};
  // Contact frames 10 and 20, and a member without a contact (its record
  // left zero, as the load leaves it).
  Member early_{40, roottrack::Turning().P(), 27, 10, 0.5f};
  Member late_{40, roottrack::Drifting().P(), 27, 20, 0.25f};
  const Sequence* frameMembers_[3] = {&plain_.sequence, &early_.sequence, &late_.sequence};
  FrameBlendMember records_[3] = {{}, {10, 40.0f, 0.5f, 72.0f, &early_.sequence}, {20, 30.0f, 0.25f, 60.0f, &late_.sequence}};

  ValueBlendSet ValueSet() {
    ValueBlendSet s;
    s.members = valueMembers_;
    s.memberCount = 4;
    s.firstMember = valueMembers_[0];
    s.smallest = 2.0f;
    s.largest = 6.0f;
    return s;
  }
  FrameBlendSet FrameSet() {
    FrameBlendSet s;
    s.members = frameMembers_;
    s.memberCount = 3;
    s.records = records_;
    s.smallestContact = 10;
    s.largestContact = 20;
    return s;
  }
};

TEST_F(SetTest, AKeyValueFallsBetweenTheNearestKeyedMembers) {
  const ValueBlendSet set = ValueSet();
  const struct {
    float k;
    const Member *lower, *upper;
    float factor;
    const Member* nearest;
  } cases[] = {
      {5.0f, &four_, &six_, 0.5f, &four_},  // a factor of 0.5 is not past the half
      {5.5f, &four_, &six_, 0.75f, &six_},  {4.0f, &four_, &four_, 0.0f, &four_},
      {10.0f, &six_, &six_, 0.0f, &six_},   // clamped to the largest key
      {-3.0f, &two_, &two_, 0.0f, &two_},   {3.0f, &two_, &four_, 0.5f, &two_},
  };
  for (const auto& c : cases) {
    const ClipSequence *lower = nullptr, *upper = nullptr;
    float factor = -1.0f;
    set.Bracket(c.k, &lower, &upper, &factor);
    EXPECT_EQ(lower, &c.lower->sequence) << c.k;
    EXPECT_EQ(upper, &c.upper->sequence) << c.k;
    EXPECT_FLOAT_EQ(factor, c.factor) << c.k;
    EXPECT_EQ(set.Nearest(c.k), &c.nearest->sequence) << c.k;
  }
  EXPECT_FLOAT_EQ(set.FirstMemberDuration(), 40.0f);
}

TEST_F(SetTest, AWantedFrameFallsBetweenContactFrames) {
  const FrameBlendSet set = FrameSet();
  const struct {
    float w;
    bool bracketed;
    const Member *lower, *upper;
    float factor;
  } cases[] = {
      {15.0f, true, &early_, &late_, 0.5f}, {10.0f, true, &early_, &early_, 0.0f},
      {18.0f, true, &early_, &late_, 0.8f}, {20.0f, true, &late_, &late_, 0.0f},
      {5.0f, false, nullptr, nullptr, 0.0f},  // the zero record of the member without contact takes no part
      {25.0f, false, nullptr, nullptr, 0.0f},
  };
  for (const auto& c : cases) {
    const FrameBlendMember *lowRecord, *highRecord;
    EXPECT_EQ(set.Bracket(c.w, &lowRecord, &highRecord), c.bracketed) << c.w;
    const ClipSequence *lower = &plain_.sequence, *upper = &plain_.sequence;
    EXPECT_FLOAT_EQ(set.Factor(c.w, &lower, &upper), c.factor) << c.w;
    EXPECT_EQ(lower, c.lower ? &c.lower->sequence : nullptr) << c.w;
    EXPECT_EQ(upper, c.upper ? &c.upper->sequence : nullptr) << c.w;
  }
  // Outside the range the record found on the one side answers.
  EXPECT_EQ(set.Nearest(5.0f), &early_.sequence);
  EXPECT_EQ(set.Nearest(25.0f), &late_.sequence);
  EXPECT_EQ(set.Nearest(16.0f), &late_.sequence);

  float a = 0, v = 0, b = 0;
  ASSERT_TRUE(set.InterpolateValues(15.0f, &a, &v, &b));
  EXPECT_FLOAT_EQ(a, 35.0f);
  EXPECT_FLOAT_EQ(v, 0.375f);
  EXPECT_FLOAT_EQ(b, 66.0f);
  ASSERT_TRUE(set.InterpolateValues(10.0f, &a, &v, &b));  // frames less than 1 apart: the upper's
  EXPECT_FLOAT_EQ(a, 40.0f);
  EXPECT_FALSE(set.InterpolateValues(25.0f, &a, &v, &b));
  EXPECT_FLOAT_EQ(a, 40.0f);
}

// Turn, position and motion blended by the factor, the frame set's members
// played at their contact frame over the wanted frame (10/15 and 20/15).
TEST_F(SetTest, BlendedTurnPositionAndMotion) {
  const ValueBlendSet values = ValueSet();
  const FrameBlendSet frames = FrameSet();
  const struct {
    const char* what;
    bool frameSet;
    float param;
    const ClipSequence *lower, *upper;
    float factor, lowerScale, upperScale;
  } cases[] = {
      {"value k 5", false, 5.0f, &four_.sequence, &six_.sequence, 0.5f, 1.0f, 1.0f},
      {"frame w 15", true, 15.0f, &early_.sequence, &late_.sequence, 0.5f, 10.0f / 15.0f, 20.0f / 15.0f},
  };
  for (const auto& c : cases) {
    const auto turn = [&](float t0, float t1) {
      return c.frameSet ? frames.TurnBetween(c.param, t0, t1, false) : values.TurnBetween(c.param, t0, t1, false);
    };
    const auto position = [&](float t, float* out) {
      c.frameSet ? frames.PositionAt(c.param, t, false, out) : values.PositionAt(c.param, t, false, out);
    };
    const auto motion = [&](float t0, float t1, float ref, float* d, float* a) {
      c.frameSet ? frames.MotionBetween(c.param, t0, t1, ref, false, d, a)
                 : values.MotionBetween(c.param, t0, t1, ref, false, d, a);
    };
    // Turns are never scaled.
    const float tl = TurnBetween(*c.lower, 3.0f, 17.0f, false), tu = TurnBetween(*c.upper, 3.0f, 17.0f, false);
    EXPECT_NEAR(turn(3.0f, 17.0f), WrapTurn(tl + WrapTurn(tu - tl) * c.factor), 1e-5f) << c.what;
    const auto expected = [&](float t, float* x, float* z) {
      float xl, zl, xu, zu;
      PointAt(*c.lower, t * c.lowerScale, &xl, &zl);
      PointAt(*c.upper, t * c.upperScale, &xu, &zu);
      *x = xl + (xu - xl) * c.factor;
      *z = zl + (zu - zl) * c.factor;
    };
    float out[3] = {9, 9, 9}, x0, z0, x1, z1;
    position(12.0f, out);
    expected(12.0f, &x1, &z1);
    EXPECT_NEAR(out[0], x1, 1e-3f) << c.what;
    EXPECT_EQ(out[1], 0.0f) << c.what;
    EXPECT_NEAR(out[2], z1, 1e-3f) << c.what;
    // Motion: the chord between the blended points, its direction from the
    // blended turn up to the reference time.
    expected(4.0f, &x0, &z0);
    float d, a;
    motion(4.0f, 12.0f, 4.0f, &d, &a);
    EXPECT_NEAR(d, std::hypot(x1 - x0, z1 - z0), 1e-3f) << c.what;
    const float base = turn(0.0f, 4.0f);
    EXPECT_NEAR(WrapTurn(a - (std::atan2(x1 - x0, z1 - z0) / roottrack::kTau - base)), 0.0f, 1e-4f) << c.what;
  }
}

TEST_F(SetTest, SetsWithNothingToBlendPlayTheirFirstMemberOrNothing) {
  // No member carries a key value: the first member alone.
  const Sequence* unkeyed[2] = {&plain_.sequence, &early_.sequence};
  ValueBlendSet values;
  values.members = unkeyed;
  values.memberCount = 2;
  values.firstMember = unkeyed[0];
  const ClipSequence *lower = nullptr, *upper = nullptr;
  float factor = -1.0f;
  values.Bracket(3.0f, &lower, &upper, &factor);
  EXPECT_EQ(lower, &plain_.sequence);
  EXPECT_EQ(upper, &plain_.sequence);
  EXPECT_EQ(factor, 0.0f);
  float d, a, dPlain, aPlain;
  values.MotionBetween(3.0f, 0.0f, 10.0f, 0.0f, false, &d, &a);
  MotionBetween(plain_.sequence, 0.0f, 10.0f, 0.0f, false, &dPlain, &aPlain);
  EXPECT_NEAR(d, dPlain, 1e-3f);

  // A frame set whose members have no contact: unscaled first member.
  const FrameBlendMember none[2] = {};
  FrameBlendSet frames;
  frames.members = unkeyed;
  frames.memberCount = 2;
  frames.records = none;
  EXPECT_EQ(frames.Nearest(12.0f), &plain_.sequence);
  frames.MotionBetween(12.0f, 0.0f, 10.0f, 0.0f, false, &d, &a);
  EXPECT_NEAR(d, dPlain, 1e-3f);

  // No members at all: nothing moves, turns or poses.
  const ValueBlendSet empty;
  empty.MotionBetween(1.0f, 0.0f, 10.0f, 0.0f, false, &d, &a);
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(empty.TurnBetween(1.0f, 0.0f, 10.0f, false), 0.0f);
  EXPECT_EQ(empty.FirstMemberDuration(), 0.0f);
  EXPECT_EQ(empty.Nearest(1.0f), nullptr);
  Animation::SlotSet pose{};
  empty.Evaluate(1.0f, 0.0f, false, 5.0f, &pose, nullptr, false);
  EXPECT_EQ(pose.slots[0], nullptr);
}

// The pose: the lower member in the body slot, the upper one blended in by
// the factor, each at its own scaled time.
TEST_F(SetTest, TheBlendedPoseHoldsBothMembersAtTheirTimes) {
  blendfixture::FakePose services;
  PartCache caches[kPartCaches];
  const int32_t masks[kPartCaches] = {1, 2, 4, 8};
  for (int i = 0; i < kPartCaches; ++i) caches[i].Init(masks[i]);
  const FrameBlendSet frames = FrameSet();
  Animation::SlotSet* pose = Animation::AllocSlotSet();
  ASSERT_NE(pose, nullptr);
  frames.Evaluate(18.0f, 0.0f, false, 9.0f, pose, caches, false);
  const Animation::PoseTree* root = pose->slots[0];
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->kind, Animation::kTreeBlend);
  EXPECT_FLOAT_EQ(root->blend.weight, 0.8f);
  EXPECT_EQ(blendfixture::AnimationOf(root->blend.oldTree), &early_);
  EXPECT_EQ(blendfixture::AnimationOf(root->blend.newTree), &late_);
  EXPECT_FLOAT_EQ(root->blend.oldTree->body.time, 9.0f * 10.0f / 18.0f);
  EXPECT_FLOAT_EQ(root->blend.newTree->body.time, 9.0f * 20.0f / 18.0f);
  Animation::ReleaseSlots(pose);

  // An exact key plays its member alone.
  const ValueBlendSet values = ValueSet();
  values.Evaluate(4.0f, 0.0f, false, 7.0f, pose, caches, false);
  ASSERT_NE(pose->slots[0], nullptr);
  EXPECT_EQ(blendfixture::AnimationOf(pose->slots[0]), &four_);
  Animation::FreeSlotSet(pose);
  for (PartCache& c : caches) c.Clear();
}

}  // namespace
