// Controller state records: what a root writes (sizes, the fade's words,
// the cut to fit the slot), how two records of one playback interpolate
// (a loop wrapping, turns the short way, mirrors kept apart) and how a
// record that does not hold together poses nothing. Over a small compiled
// bank whose clips carry tags as animations, and pose services whose
// leaves hold their tag, so a test reads the leaves a record posed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/crossfade.h"
#include "anim/figure.h"
#include "anim/matchbank.h"
#include "anim/nodectrl.h"
#include "anim/staterecord.h"
#include "anim/tests/bank_text.h"
#include "anim/tests/blend_fixture.h"
#include "platform/byteorder.h"

namespace {

using namespace Animation::Bank;
using Animation::PoseTree;
using Animation::SlotSet;

int32_t Word(const uint8_t* p) { return static_cast<int32_t>(BYTES_getle32(p)); }
float Float(const uint8_t* p) { return BYTES_getlefloat(p); }

class StateRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
    std::string error;
    ASSERT_TRUE(banktext::Load("seq A duration=40\nseq B duration=40\nseq C duration=30\n", &error)) << error;
    for (const char* name : {"A", "B", "C"}) {
      const auto* s = static_cast<const ClipSequence*>(banktext::Find(name));
      ASSERT_TRUE(s && s->GetKind() == KIND_CLIP && s->clipCount) << name;
      // The tag is the sequence itself: its leaves tell the sequences apart.
      const_cast<Animation::Bank::Clip*>(s->clips)->handle = s;
      const_cast<Animation::Bank::Clip*>(s->clips)->preRoll = 0.0f;
      const_cast<Animation::Bank::Clip*>(s->clips)->startHeading = 0.0f;
    }
    const int32_t masks[kPartCaches] = {1, 2, 4, 8};
    for (int i = 0; i < kPartCaches; ++i) caches_[i].Init(masks[i]);
    pose_ = Animation::AllocSlotSet();
    ASSERT_NE(pose_, nullptr);
    Animation::StateRecordStats() = {};
  }
  void TearDown() override {
    Animation::FreeSlotSet(pose_);
    for (PartCache& c : caches_) c.Clear();
    for (Animation::AnimationController* c : held_) Animation::Release(c);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
  }
  const ClipSequence* Seq(const char* name) { return static_cast<const ClipSequence*>(banktext::Find(name)); }
  SequenceNodeController* Node(const char* name, float start = 0.0f, bool mirror = false) {
    return SequenceNodeController::Make(Seq(name), 1.0f, start, mirror);
  }
  CrossFadeController* Fade() {
    auto* c = CrossFadeController::Create(Animation::SequenceInstancePool::Instance().Alloc(1));
    Animation::AddRef(c);
    held_.push_back(c);
    return c;
  }
  uint32_t Save(Animation::AnimationController* root, uint8_t* slot, uint32_t room = Animation::STATE_SLOT_BYTES) {
    uint8_t* cursor = slot;
    uint32_t bytes = 0;
    const uint32_t n = root->SaveState(&cursor, &bytes, room);
    EXPECT_EQ(bytes, n);
    EXPECT_EQ(cursor, slot + n);
    return n;
  }
  // A fresh frame: empty slots, the caches' entries free again.
  void Clear() {
    Animation::ReleaseSlots(pose_);
    for (PartCache& c : caches_) c.Age(false);
  }
  bool Evaluate(const uint8_t* record, uint32_t bytes) {
    Clear();
    return Animation::EvaluateStateRecord(pose_, record, bytes, caches_, 0);
  }
  bool Interpolate(const uint8_t* a, uint32_t an, const uint8_t* b, uint32_t bn, float f) {
    Clear();
    return Animation::InterpolateStateRecords(pose_, a, an, b, bn, f, caches_, 0);
  }
  const PoseTree* Body() const { return pose_->slots[Animation::kSlotBody]; }
  static std::vector<uint8_t> ClipRecord(const ClipSequence* s, bool mirror, float time, float turn) {
    std::vector<uint8_t> r(16);
    BYTES_putle32(r.data(), s->id);
    BYTES_putle32(r.data() + 4, mirror ? 1 : 0);
    BYTES_putlefloat(r.data() + 8, time);
    BYTES_putlefloat(r.data() + 12, turn);
    return r;
  }

  blendfixture::FakePose services_;
  PartCache caches_[kPartCaches];
  SlotSet* pose_ = nullptr;
  std::vector<Animation::AnimationController*> held_;
};

TEST_F(StateRecordTest, ARootWritesItsChildAndWhileItFadesBothWithTheFactorAndCurve) {
  const float origin[3] = {0, 0, 0};
  CrossFadeController* root = Fade();
  root->Start(origin, 0.0f);
  root->SetLookAt(0.125f, -0.25f);
  root->Play(Node("A", 5.0f), 0.0f, 0.0f, 0);
  uint8_t slot[Animation::STATE_SLOT_BYTES];
  ASSERT_EQ(Save(root, slot), 36u);
  EXPECT_FLOAT_EQ(Float(slot), 0.125f);
  EXPECT_FLOAT_EQ(Float(slot + 4), -0.25f);
  EXPECT_EQ(Word(slot + 8), Animation::STATE_CROSSFADE);
  EXPECT_EQ(Word(slot + 12), 24);
  EXPECT_EQ(static_cast<uint32_t>(Word(slot + 16)), Seq("A")->id);
  EXPECT_FLOAT_EQ(Float(slot + 24), 5.0f);
  EXPECT_EQ(Word(slot + 32), Animation::STATE_ABSENT);

  root->Play(Node("B", 0.0f, true), 0.0f, 10.0f, 2);
  root->Update(3.0f);
  ASSERT_EQ(Save(root, slot), 56u);
  EXPECT_EQ(Word(slot + 12), 40);
  EXPECT_EQ(static_cast<uint32_t>(Word(slot + 16)), Seq("B")->id);  // the current child first
  EXPECT_EQ(Word(slot + 20), 1);
  EXPECT_EQ(static_cast<uint32_t>(Word(slot + 32)), Seq("A")->id);
  EXPECT_FLOAT_EQ(Float(slot + 40), 8.0f);
  EXPECT_NEAR(Float(slot + 48), 0.3f, 1e-6f);
  EXPECT_EQ(Word(slot + 52), 2);

  // Read back it poses both, the previous one by the curve's weight.
  ASSERT_TRUE(Evaluate(slot + 8, 48));
  ASSERT_TRUE(Body() && Body()->kind == Animation::kTreeBlend);
  EXPECT_NEAR(Body()->blend.weight, 1.0f - Animation::BlendCurve(2, 0.7f), 1e-6f);
  EXPECT_EQ(blendfixture::AnimationOf(Body()->blend.newTree), Seq("A"));
  EXPECT_EQ(blendfixture::AnimationOf(Body()->blend.oldTree), Seq("B"));
  EXPECT_EQ(Animation::StateRecordStats().trimmed, 0u);
}

// Played nothing while the old node still fades out: the empty current
// slot keeps its place with the record that poses nothing, so the fading
// child is read back as the previous one (weighed by the curve), not as
// the current one at full weight.
TEST_F(StateRecordTest, AnEmptyCurrentSlotWhileTheOldOneFadesKeepsItsPlace) {
  const float origin[3] = {0, 0, 0};
  CrossFadeController* root = Fade();
  root->Start(origin, 0.0f);
  root->Play(Node("A", 5.0f), 0.0f, 0.0f, 0);
  root->Play(nullptr, 0.0f, 10.0f, 3);
  root->Update(4.0f);
  uint8_t slot[Animation::STATE_SLOT_BYTES];
  ASSERT_EQ(Save(root, slot), 56u);
  EXPECT_EQ(Word(slot + 16), Animation::STATE_NOTHING);
  EXPECT_EQ(static_cast<uint32_t>(Word(slot + 32)), Seq("A")->id);
  ASSERT_TRUE(Evaluate(slot + 8, 48));
  // Nothing of its own to blend over: the fading child alone fills the slot.
  ASSERT_TRUE(Body() && Body()->kind == Animation::kTreeBodyLeaf);
  EXPECT_EQ(blendfixture::AnimationOf(Body()), Seq("A"));
}

// Nested fades: the root fades from X (itself fading between two fades of
// two nodes) to Y (a fade of two nodes): 184 bytes whole. The root gives
// up its fading branch first and the rest fits.
TEST_F(StateRecordTest, ARecordPastTheSlotKeepsTheCurrentBranchesFromTheOutermostIn) {
  const float origin[3] = {0, 0, 0};
  auto pair = [&](const char* a, const char* b) {
    CrossFadeController* f = Fade();
    f->Start(origin, 0.0f);
    f->Play(Node(a), 0.0f, 0.0f, 0);
    f->Play(Node(b), 0.0f, 10.0f, 3);
    return f;
  };
  CrossFadeController* x = Fade();
  x->Start(origin, 0.0f);
  x->Play(pair("A", "B"), 0.0f, 0.0f, 0);
  x->Play(pair("B", "C"), 0.0f, 10.0f, 3);
  CrossFadeController* root = Fade();
  root->Start(origin, 0.0f);
  root->Play(pair("C", "A"), 0.0f, 0.0f, 0);
  root->Play(x, 0.0f, 10.0f, 3);
  uint32_t whole = 8;
  root->WriteState(nullptr, &whole);
  EXPECT_EQ(whole, 184u);

  uint8_t slot[Animation::STATE_SLOT_BYTES + 64];
  std::memset(slot, 0xEE, sizeof slot);
  const uint32_t n = Save(root, slot);
  EXPECT_EQ(n, 8u + 8u + 112u + 4u);
  EXPECT_EQ(slot[Animation::STATE_SLOT_BYTES], 0xEE);
  EXPECT_EQ(Word(slot + n - 4), Animation::STATE_ABSENT);  // the root no longer fades
  EXPECT_EQ(Animation::StateRecordStats().trimmed, 1u);
  // The record kept is x's whole: it poses what x poses.
  ASSERT_TRUE(Evaluate(slot + 8, n - 8));
  ASSERT_TRUE(Body() && Body()->kind == Animation::kTreeBlend);

  // A slot too small for even an empty root takes nothing.
  uint8_t tiny[16];
  uint8_t* cursor = tiny;
  EXPECT_EQ(root->SaveState(&cursor, nullptr, sizeof tiny), 0u);
  EXPECT_EQ(cursor, tiny);
}

TEST_F(StateRecordTest, OnePlaybackInterpolatesItsTimeAndTurnTwoArePosedAndBlended) {
  const ClipSequence* a = Seq("A");
  ASSERT_FLOAT_EQ(SequenceDuration(*a), 40.0f);
  const struct {
    float timeA, timeB, turnA, turnB, f, time, turn;
  } cases[] = {
      {38, 2, 0, 0, 0.5f, 0, 0},                  // looped past the end
      {10, 20, 0.45f, -0.45f, 0.5f, 15, -0.5f},   // the short way round
      {10, 20, 0.1f, 0.2f, 0.25f, 12.5f, 0.125f},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> ra = ClipRecord(a, false, c.timeA, c.turnA), rb = ClipRecord(a, false, c.timeB, c.turnB);
    ASSERT_TRUE(Interpolate(ra.data(), 16, rb.data(), 16, c.f));
    ASSERT_TRUE(Body() && Body()->kind == Animation::kTreeBodyLeaf);
    EXPECT_NEAR(Body()->body.time, c.time, 1e-4f) << c.timeA << " " << c.timeB;
    EXPECT_NEAR(Animation::WrapTurn(Body()->body.heading - c.turn), 0.0f, 1e-5f) << c.turnA << " " << c.turnB;
  }
  // Opposite mirrors are two playbacks: both posed, B at the factor.
  const std::vector<uint8_t> ra = ClipRecord(a, false, 10, 0), rb = ClipRecord(a, true, 20, 0);
  ASSERT_TRUE(Interpolate(ra.data(), 16, rb.data(), 16, 0.25f));
  ASSERT_TRUE(Body() && Body()->kind == Animation::kTreeBlend);
  EXPECT_NEAR(Body()->blend.weight, 0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(Body()->blend.newTree->body.time, 20.0f);
  EXPECT_FLOAT_EQ(Body()->blend.oldTree->body.time, 10.0f);
}

TEST_F(StateRecordTest, TwoRootsOfOnePlaybackInterpolateAndAtFactorZeroTheFirstStands) {
  const float origin[3] = {0, 0, 0};
  CrossFadeController* root = Fade();
  root->Start(origin, 0.0f);
  root->Play(Node("A", 4.0f), 0.0f, 0.0f, 0);
  uint8_t first[Animation::STATE_SLOT_BYTES], second[Animation::STATE_SLOT_BYTES];
  const uint32_t n1 = Save(root, first);
  root->Update(2.0f);
  const uint32_t n2 = Save(root, second);
  for (const float f : {0.0f, 0.5f}) {
    ASSERT_TRUE(Interpolate(first + 8, n1 - 8, second + 8, n2 - 8, f));
    ASSERT_TRUE(Body() && Body()->kind == Animation::kTreeBodyLeaf);
    EXPECT_FLOAT_EQ(Body()->body.time, 4.0f + 2.0f * f);
  }
}

TEST_F(StateRecordTest, ARecordThatDoesNotHoldTogetherPosesNothing) {
  const std::vector<uint8_t> clip = ClipRecord(Seq("A"), false, 3, 0);
  auto fade = [&](std::vector<int32_t> head, const std::vector<uint8_t>& child, std::vector<int32_t> tail) {
    std::vector<uint8_t> r;
    auto put = [&](int32_t w) {
      uint8_t b[4];
      BYTES_putle32(b, static_cast<uint32_t>(w));
      r.insert(r.end(), b, b + 4);
    };
    for (int32_t w : head) put(w);
    r.insert(r.end(), child.begin(), child.end());
    for (int32_t w : tail) put(w);
    return r;
  };
  const float nan = std::nanf("");
  int32_t nanBits;
  std::memcpy(&nanBits, &nan, 4);
  const std::vector<uint8_t> unknown = ClipRecord(Seq("A"), false, 3, 0);
  std::vector<uint8_t> noEntry = unknown;
  BYTES_putle32(noEntry.data(), 0x7FFF0001);  // no bank of that number
  std::vector<uint8_t> two = clip;
  two.insert(two.end(), clip.begin(), clip.end());
  std::vector<uint8_t> badTime = clip;
  BYTES_putlefloat(badTime.data() + 8, nan);
  const struct {
    const char* what;
    std::vector<uint8_t> record;
  } cases[] = {
      {"size past the end", fade({-1, 200}, clip, {-2})},
      {"size below its own words", fade({-1, 4}, clip, {-2})},
      {"child past the size", fade({-1, 20}, clip, {-2})},
      {"no closing word", fade({-1, 24}, clip, {})},
      {"closing word wrong", fade({-1, 24}, clip, {7})},
      {"fade without factor and curve", fade({-1, 40}, two, {-2})},
      {"not-a-number factor", fade({-1, 40}, two, {nanBits, 0})},
      {"nested size past the parent", fade({-1, 28, -1, 500}, clip, {-2})},
      {"unknown id", fade({-1, 24}, noEntry, {-2})},
      {"not-a-number time", badTime},
      {"truncated clip", std::vector<uint8_t>(clip.begin(), clip.begin() + 12)},
      {"an absent part", fade({-2}, {}, {})},
      {"a part posing nothing", fade({-3, 0, 0, 0}, {}, {})},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Evaluate(c.record.data(), static_cast<uint32_t>(c.record.size()))) << c.what;
    EXPECT_EQ(Body(), nullptr) << c.what;
  }
  // The well-formed neighbours pose.
  EXPECT_TRUE(Evaluate(clip.data(), 16));
  const std::vector<uint8_t> good = fade({-1, 24}, clip, {-2});
  EXPECT_TRUE(Evaluate(good.data(), static_cast<uint32_t>(good.size())));
  const std::vector<uint8_t> nested = fade({-1, 36, -1, 24}, clip, {-2, -2});
  EXPECT_TRUE(Evaluate(nested.data(), static_cast<uint32_t>(nested.size())));
}

}  // namespace
