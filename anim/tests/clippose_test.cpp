// A clip sequence's pose: in the overlap of two clips the older one fades
// out by its curve, at its end the newer clip poses alone, and the face and
// hand layers count while they play, two at most a part. Over pose services
// whose leaves hold their animation, so the test reads which clips and
// layers a pose is built from.
#include <gtest/gtest.h>

#include "anim/figure.h"
#include "anim/tests/blend_fixture.h"
#include "anim/vornanim/pose/pose_tree.h"

namespace {

using namespace Animation::Bank;
using Animation::PoseTree;

// The animations are tags: a leaf holds the tag's address.
struct Tag {
  char name;
};

class ClipPoseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int32_t masks[kPartCaches] = {1, 2, 4, 8};
    for (int i = 0; i < kPartCaches; ++i) caches_[i].Init(masks[i]);
    pose_ = Animation::AllocSlotSet();
    ASSERT_NE(pose_, nullptr);
  }
  void TearDown() override {
    Animation::FreeSlotSet(pose_);
    for (PartCache& c : caches_) c.Clear();
  }
  // A new frame: the slots emptied, the caches' entries free again.
  void Evaluate(const ClipSequence& s, float t, bool layers) {
    Animation::ReleaseSlots(pose_);
    for (PartCache& c : caches_) c.Age(false);
    EvaluateClipSequence(s, 0.0f, false, t, pose_, caches_, layers);
  }
  static const void* PartOf(const PoseTree* leaf) {
    return leaf && leaf->kind == Animation::kTreePartLeaf ? leaf->part.animation : nullptr;
  }
  // Whether any slot's tree holds the animation, blended or not.
  static bool Holds(const PoseTree* tree, const void* animation) {
    if (!tree) return false;
    if (tree->kind == Animation::kTreeBlend)
      return Holds(tree->blend.oldTree, animation) || Holds(tree->blend.newTree, animation);
    if (tree->kind == Animation::kTreeRootTurn) return Holds(tree->turn.child, animation);
    return blendfixture::AnimationOf(tree) == animation || PartOf(tree) == animation;
  }
  bool PoseHolds(const void* animation) const {
    for (const PoseTree* slot : pose_->slots)
      if (Holds(slot, animation)) return true;
    return false;
  }

  blendfixture::FakePose services_;
  PartCache caches_[kPartCaches];
  Animation::SlotSet* pose_ = nullptr;
};

// Clip A plays 0 to 40 and fades out over its last 10 frames (curve 3: a
// straight fall); clip B starts at 30.
TEST_F(ClipPoseTest, InAnOverlapTheOlderClipFadesOutByItsCurveAndAtItsEndTheNewerPosesAlone) {
  Tag a{'A'}, b{'B'};
  Clip clips[2] = {roottrack::MakeClip(0, 0, 40, 10, nullptr), roottrack::MakeClip(30, 0, 40, 0, nullptr)};
  clips[0].handle = &a;
  clips[1].handle = &b;
  const ClipSequence s = roottrack::MakeSequence(clips, 2);
  const struct {
    float t;
    float newerWeight;  // -1: one clip alone
    const void* alone;
    float time;  // the clip's time (the newer one's in a blend)
  } cases[] = {
      {20.0f, -1.0f, &a, 20.0f},  // before the overlap
      {32.5f, 0.25f, nullptr, 2.5f},
      {37.5f, 0.75f, nullptr, 7.5f},
      {40.0f, -1.0f, &b, 10.0f},  // the older clip's end: the newer alone
      {55.0f, -1.0f, &b, 25.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    Evaluate(s, c.t, false);
    const PoseTree* body = pose_->slots[0];
    ASSERT_NE(body, nullptr);
    if (c.alone) {
      EXPECT_EQ(blendfixture::AnimationOf(body), c.alone);
      EXPECT_FLOAT_EQ(body->body.time, c.time);
      continue;
    }
    ASSERT_EQ(body->kind, Animation::kTreeBlend);
    EXPECT_FLOAT_EQ(body->blend.weight, c.newerWeight);
    EXPECT_EQ(blendfixture::AnimationOf(body->blend.oldTree), &a);
    EXPECT_EQ(blendfixture::AnimationOf(body->blend.newTree), &b);
    EXPECT_FLOAT_EQ(body->blend.oldTree->body.time, c.t);
    EXPECT_FLOAT_EQ(body->blend.newTree->body.time, c.time);
  }
  // An overlap of no length: the newer clip alone from its start.
  clips[0].overlap = 0;
  clips[1].start = 40;
  Evaluate(s, 40.0f, false);
  EXPECT_EQ(blendfixture::AnimationOf(pose_->slots[0]), &b);
}

// At t = 10: of three face layers playing, the first two count, blended
// over the span both play; a hand layer that ends at 10 is off.
TEST_F(ClipPoseTest, LayersCountWhileTheyPlayAndTwoAPartAtMost) {
  Tag body{'b'}, face1{'1'}, face2{'2'}, face3{'3'}, hand{'h'};
  Clip clip = roottrack::MakeClip(0, 0, 40, 0, nullptr);
  clip.handle = &body;
  Layer layers[4];
  const struct {
    const Tag* tag;
    uint8_t part;
    int16_t start, end;
  } rows[] = {{&face1, 2, 0, 20}, {&face2, 2, 5, 30}, {&face3, 2, 8, 30}, {&hand, 4, 0, 10}};
  for (int i = 0; i < 4; ++i) {
    layers[i].part = rows[i].part;
    layers[i].start = layers[i].origin = rows[i].start;
    layers[i].end = rows[i].end;
    layers[i].rate = 1.0f;
    layers[i].handle = rows[i].tag;
  }
  ClipSequence s = roottrack::MakeSequence(&clip, 1);
  s.layers = layers;
  s.layerCount = 4;

  Evaluate(s, 10.0f, true);
  const PoseTree* face = pose_->slots[1];
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->kind, Animation::kTreeBlend);
  EXPECT_EQ(PartOf(face->blend.oldTree), &face1);
  EXPECT_EQ(PartOf(face->blend.newTree), &face2);
  EXPECT_FLOAT_EQ(face->blend.weight, (10.0f - 5.0f) / (20.0f - 5.0f));
  EXPECT_FLOAT_EQ(face->blend.oldTree->part.time, 10.0f);
  EXPECT_FLOAT_EQ(face->blend.newTree->part.time, 5.0f);
  EXPECT_FALSE(PoseHolds(&face3)) << "a third layer of a part does not count";
  EXPECT_FALSE(PoseHolds(&hand)) << "a layer ending at t is off";

  // Just before its end the hand layer plays; without layers asked for
  // there are none.
  Evaluate(s, 9.5f, true);
  EXPECT_TRUE(PoseHolds(&hand));
  Evaluate(s, 9.5f, false);
  EXPECT_FALSE(PoseHolds(&hand));
  EXPECT_FALSE(PoseHolds(&face1));
  EXPECT_EQ(blendfixture::AnimationOf(pose_->slots[0]), &body);
}

}  // namespace
