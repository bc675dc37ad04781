// Locomotion over hand-made sets: the speed and direction sets' selections
// and poses, the play-sequence controller's start, stride, travel and state
// record, its driven form, and the requests that make controllers from a
// bank's direction sets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/figure.h"
#include "anim/locomotion.h"
#include "anim/tests/animbank_fixture.h"
#include "anim/tests/blend_fixture.h"
#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/manager/pose_matrices.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "os/testing/treedirs.h"
#include "platform/memory.h"

namespace {

using namespace Animation::Bank;
using Animation::SequenceInstancePool;
using blendfixture::Member;

class Locomotion : public ::testing::Test {
 protected:
  void SetUp() override {
    inUse_ = SequenceInstancePool::Instance().InUseCount();
    // Forward: speeds 2 to 8, every cycle 30 frames. Sideways to the right
    // (direction 0.25, so turn 0.75): speeds 1 to 4, 30 frames.
    forwardEntries_[0] = blendfixture::SpeedOf(walk_, 2.0f, 0.1f, 30.0f);
    forwardEntries_[1] = blendfixture::SpeedOf(run_, 8.0f, 0.5f, 30.0f);
    forward_.entries = forwardEntries_;
    forward_.entryCount = 2;
    sideEntries_[0] = blendfixture::SpeedOf(stepSlow_, 1.0f, 0.0f, 30.0f);
    sideEntries_[1] = blendfixture::SpeedOf(stepFast_, 4.0f, 0.0f, 30.0f);
    side_.entries = sideEntries_;
    side_.entryCount = 2;
    side_.direction = 0.25f;
    directions_[0] = blendfixture::DirectionOf(&forward_, 0.0f, 9.0f, 0.2f);
    directions_[1] = blendfixture::DirectionOf(&side_, 0.75f, 9.0f, 0.0f);
    directions_[2] = directions_[0];
    directions_[2].turn = 1.0f;
    set_.entries = directions_;
    set_.entryCount = 3;
    set_.id = 2u << 16 | 5;
  }
  void TearDown() override { EXPECT_EQ(SequenceInstancePool::Instance().InUseCount(), inUse_); }

  Member walk_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member run_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member stepSlow_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  Member stepFast_{30, roottrack::Drifting().P(), 0, 0, 0.0f};
  SpeedEntry forwardEntries_[2], sideEntries_[2];
  SpeedBlendSet forward_, side_;
  DirectionEntry directions_[3];
  DirectionBlendSet set_;
  int inUse_ = 0;
};

// ---- the sets' selections ------------------------------------------------------------

TEST_F(Locomotion, SpeedSelectionAtAndBeyondTheEntries) {
  SpeedEntry three[3] = {blendfixture::SpeedOf(walk_, 2.0f, 0, 30), blendfixture::SpeedOf(run_, 4.0f, 0, 30), blendfixture::SpeedOf(stepFast_, 8.0f, 0, 30)};
  SpeedBlendSet set;
  set.entries = three;
  set.entryCount = 3;
  // In order, so that each row also starts from the bracket the row before
  // left.
  const struct {
    float speed;
    int lower, upper;
    float factor;
  } rows[] = {
      {10.0f, 1, 2, 1.0f},  // above the last: the top pair, the fastest alone
      {3.0f, 0, 1, 0.5f},
      {1.0f, 1, 2, 0.0f},  // below every entry: the same top pair at 0
      {4.0f, 1, 2, 0.0f},  // on the middle entry: the later pair
      {6.0f, 1, 2, 0.5f},
      {2.0f, 0, 1, 0.0f},
  };
  for (const auto& r : rows) {
    set.SelectSpeed(r.speed);
    EXPECT_EQ(set.lower, r.lower) << r.speed;
    EXPECT_EQ(set.upper, r.upper) << r.speed;
    EXPECT_FLOAT_EQ(set.factor, r.factor) << r.speed;
  }

  // One entry: speeds 0 to 1, one frame a cycle, the pose cleared for the
  // default pose (no figure here to give one).
  SpeedBlendSet one;
  one.entries = three;
  one.entryCount = 1;
  EXPECT_EQ(one.MinSpeed(), 0.0f);
  EXPECT_EQ(one.MaxSpeed(), 1.0f);
  EXPECT_EQ(one.Duration(3.0f), 1.0f);
  blendfixture::FakePose services;
  PartCache caches[kPartCaches];
  caches[0].Init(1);
  Animation::SlotSet* pose = Animation::AllocSlotSet();
  ASSERT_NE(pose, nullptr);
  forward_.SelectSpeed(2.0f);
  forward_.Sample(pose, 0.0f, caches, false);
  ASSERT_NE(pose->slots[0], nullptr);
  one.Sample(pose, 0.5f, caches, false);
  EXPECT_EQ(pose->slots[0], nullptr);
  Animation::FreeSlotSet(pose);
  for (PartCache& c : caches) c.Clear();
}

TEST_F(Locomotion, TurnSelectionWrapsAndTheOffsetCurveTakesTheShortWay) {
  // Half a turn either way is the same turn.
  set_.SelectTurn(-0.5f);
  const int lower = set_.lower, upper = set_.upper;
  const float factor = set_.factor;
  set_.SelectTurn(0.1f);
  set_.SelectTurn(0.5f);
  EXPECT_EQ(set_.lower, lower);
  EXPECT_EQ(set_.upper, upper);
  EXPECT_FLOAT_EQ(set_.factor, factor);
  EXPECT_EQ(lower, 0);
  EXPECT_FLOAT_EQ(factor, 0.5f / 0.75f);

  // At speed 7, halfway between x1 5 and x2 9: y1 0.9 and y2 0.1 meet at
  // 1.0 going forward through the end of the cycle, not wrapped.
  directions_[0].y[1] = 0.9f;
  directions_[0].y[2] = 0.1f;
  set_.speed = 7.0f;
  set_.SelectTurn(0.0f);
  EXPECT_EQ(set_.lower, 0);
  EXPECT_FLOAT_EQ(set_.lowerOffset, 1.0f);

  // The range at a turn blends the two entries' ranges; a cap within the
  // set's range holds.
  EXPECT_FLOAT_EQ(set_.MinSpeed(-0.25f), 1.0f);  // the side set alone
  EXPECT_FLOAT_EQ(set_.MaxSpeed(-0.25f), 4.0f);
  EXPECT_FLOAT_EQ(set_.MaxSpeed(-0.125f), 6.0f);  // half 4, half 8
  directions_[0].cap = 6.0f;
  directions_[2].cap = 6.0f;
  EXPECT_FLOAT_EQ(set_.MaxSpeed(0.0f), 6.0f);
  directions_[0].cap = 20.0f;  // above the set's top: no cap
  EXPECT_FLOAT_EQ(set_.MaxSpeed(0.0f), 8.0f);
}

// ---- the sets' poses ---------------------------------------------------------------------

class Poses : public Locomotion {
 protected:
  void SetUp() override {
    Locomotion::SetUp();
    const int32_t masks[kPartCaches] = {1, 2, 4, 8};
    for (int i = 0; i < kPartCaches; ++i) caches_[i].Init(masks[i]);
    pose_ = Animation::AllocSlotSet();
    ASSERT_NE(pose_, nullptr);
  }
  void TearDown() override {
    Animation::FreeSlotSet(pose_);
    for (PartCache& c : caches_) c.Clear();
    Locomotion::TearDown();
  }
  blendfixture::FakePose services_;
  PartCache caches_[kPartCaches];
  Animation::SlotSet* pose_ = nullptr;
};

float Frac(float x) { return x - std::floor(x); }

TEST_F(Poses, FactorZeroSamplesTheLowerEntryAlone) {
  // Turn 0 is the forward entry exactly, speed 2 its slow entry exactly:
  // the pose is that one clip at frac(phase + curve offset + entry offset)
  // x length, turned by the rotation.
  set_.Sample(0.3f, pose_, 2.0f, 0.85f, 0.0f, caches_, false);
  const Animation::PoseTree* leaf = pose_->slots[0];
  ASSERT_NE(leaf, nullptr);
  ASSERT_EQ(leaf->kind, Animation::kTreeBodyLeaf);
  EXPECT_EQ(blendfixture::AnimationOf(leaf), &walk_);
  EXPECT_FLOAT_EQ(leaf->body.time, Frac(0.85f + 0.2f + 0.1f) * 30.0f);
  EXPECT_FLOAT_EQ(leaf->body.heading, 0.3f);
  EXPECT_FLOAT_EQ(set_.phase, 0.85f);
  EXPECT_FLOAT_EQ(set_.speed, 2.0f);
}

TEST_F(Poses, SpeedAndTurnBlendTheirEntriesTurnedByTheirDirections) {
  // Speed 5: the forward set's two clips, half and half.
  set_.Sample(0.0f, pose_, 5.0f, 0.25f, 0.0f, caches_, false);
  const Animation::PoseTree* root = pose_->slots[0];
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->kind, Animation::kTreeBlend);
  EXPECT_FLOAT_EQ(root->blend.weight, 0.5f);
  EXPECT_EQ(blendfixture::AnimationOf(root->blend.oldTree), &walk_);
  EXPECT_EQ(blendfixture::AnimationOf(root->blend.newTree), &run_);
  EXPECT_FLOAT_EQ(root->blend.oldTree->body.time, Frac(0.25f + 0.2f + 0.1f) * 30.0f);
  EXPECT_FLOAT_EQ(root->blend.newTree->body.time, Frac(0.25f + 0.2f + 0.5f) * 30.0f);
  Animation::ReleaseSlots(pose_);

  // Turn -0.25 plays the side set alone (its 1 to 4 at speed 4: the fast
  // step), turned back by its direction: facing = rotation - 0.25.
  set_.Sample(0.5f, pose_, 4.0f, 0.0f, -0.25f, caches_, false);
  const Animation::PoseTree* side = pose_->slots[0];
  ASSERT_NE(side, nullptr);
  ASSERT_EQ(side->kind, Animation::kTreeBodyLeaf);
  EXPECT_EQ(blendfixture::AnimationOf(side), &stepFast_);
  EXPECT_FLOAT_EQ(side->body.heading, 0.25f);
  Animation::ReleaseSlots(pose_);

  // Turn -0.125: the side set (lower) and the closing copy of the forward
  // set (upper), half and half, each turned by its own direction.
  set_.Sample(0.0f, pose_, 2.0f, 0.0f, -0.125f, caches_, false);
  const Animation::PoseTree* both = pose_->slots[0];
  ASSERT_NE(both, nullptr);
  ASSERT_EQ(both->kind, Animation::kTreeBlend);
  EXPECT_FLOAT_EQ(both->blend.weight, 0.5f);
  ASSERT_EQ(both->blend.newTree->kind, Animation::kTreeBodyLeaf);
  EXPECT_EQ(blendfixture::AnimationOf(both->blend.newTree), &walk_);
  EXPECT_FLOAT_EQ(both->blend.newTree->body.heading, 0.0f);
  ASSERT_EQ(both->blend.oldTree->kind, Animation::kTreeBlend);  // the side set at 2: a third of the way
  EXPECT_FLOAT_EQ(both->blend.oldTree->blend.weight, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(both->blend.oldTree->blend.oldTree->body.heading, -0.25f);
}

// ---- the controller --------------------------------------------------------------------------

TEST_F(Locomotion, StartTravelsAlongTheOffsetHeadingWithTheSpeedInRange) {
  PlaySequenceController* c = PlaySequenceController::Make(&set_, 0.25f, 3.0f, 0.0f);
  ASSERT_NE(c, nullptr);
  Animation::AddRef(c);
  const float at[3] = {10.0f, 2.0f, -4.0f};
  c->Start(at, 0.4f);
  EXPECT_FLOAT_EQ(c->GetTravelHeading(), 0.65f);  // not wrapped
  EXPECT_FLOAT_EQ(c->GetHeading(), 0.4f);
  EXPECT_FLOAT_EQ(c->Turn(), -0.25f);
  EXPECT_FLOAT_EQ(c->GetSpeed(), 3.0f);  // within the side set's 1 to 4
  c->Update(1.0f);
  const float a = roottrack::kTau * 0.65f;
  EXPECT_NEAR(c->GetPosition()[0], 10.0f + 3.0f * std::sin(a), 1e-4f);
  EXPECT_FLOAT_EQ(c->GetPosition()[1], 2.0f);
  EXPECT_NEAR(c->GetPosition()[2], -4.0f + 3.0f * std::cos(a), 1e-4f);
  EXPECT_EQ(c->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  EXPECT_EQ(c->GetFamily(), Animation::ANIMFAMILY_LOCOMOTION);
  EXPECT_EQ(c->GetTimeRemaining(), 3.4028235e38f);
  EXPECT_EQ(SequenceInstancePool::Instance().GetInfo(c)->type, Animation::ANIMCTRL_PLAYSEQUENCE);
  Animation::Release(c);

  // An initial speed outside the range at the starting turn is brought into
  // it before the first frame.
  const struct {
    float speed, expected;
  } rows[] = {{6.0f, 4.0f}, {0.5f, 1.0f}, {2.5f, 2.5f}};
  for (const auto& r : rows) {
    PlaySequenceController* s = PlaySequenceController::Make(&set_, 0.25f, r.speed, 0.0f);
    ASSERT_NE(s, nullptr);
    Animation::AddRef(s);
    s->Start(at, 0.4f);
    EXPECT_FLOAT_EQ(s->GetSpeed(), r.expected) << r.speed;
    Animation::Release(s);
  }
}

TEST_F(Locomotion, ThePhaseRunsOneCycleADurationAndWrapsOnlyAboveOne) {
  PlaySequenceController* c = PlaySequenceController::Make(&set_, 0.0f, 2.0f, 0.98f);
  ASSERT_NE(c, nullptr);
  Animation::AddRef(c);
  const float at[3] = {0, 0, 0};
  c->Start(at, 0.0f);
  ASSERT_FLOAT_EQ(set_.Duration(0.0f, 2.0f), 30.0f);
  c->Update(1.0f);
  EXPECT_NEAR(c->GetPhase(), 0.98f + 1.0f / 30.0f - 1.0f, 1e-6f);
  // Exactly 1 stays 1 until a step takes it past.
  c->SetPhase(1.0f);
  c->Update(0.0f);
  EXPECT_EQ(c->GetPhase(), 1.0f);
  c->Update(1.0f);
  EXPECT_NEAR(c->GetPhase(), 1.0f / 30.0f, 1e-6f);
  // Set values are stored unchecked; only one cycle is taken off a step.
  c->SetPhase(2.5f);
  c->SetTravelHeading(1.75f);
  EXPECT_EQ(c->GetTravelHeading(), 1.75f);
  c->Update(1.0f);
  EXPECT_NEAR(c->GetPhase(), 1.5f + 1.0f / 30.0f, 1e-6f);
  EXPECT_FLOAT_EQ(c->GetTime(), 3.0f);
  // A speed set above the range is clamped by the next update.
  c->SetTravelHeading(0.0f);
  c->SetHeadingValue(0.0f);
  c->SetSpeed(100.0f);
  EXPECT_FLOAT_EQ(c->GetSpeed(), 8.0f);
  Animation::Release(c);
}

// Over turns all round and speeds across and beyond the range, with cycles
// of different lengths in every entry: a controller's phase comes back to
// where it started after Duration frames, whatever steps make them up, and
// it travels speed x frames along its travel heading.
TEST_F(Locomotion, ThePhaseComesBackAfterADurationAtAnyTurnAndSpeed) {
  forwardEntries_[1].length = 20.0f;
  sideEntries_[0].length = 24.0f;
  sideEntries_[1].length = 36.0f;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 40; ++i) {
    const float offset = next() - 0.5f, speed = 10.0f * next(), start = next(), heading = next();
    PlaySequenceController* c = PlaySequenceController::Make(&set_, offset, speed, start);
    ASSERT_NE(c, nullptr);
    Animation::AddRef(c);
    const float at[3] = {0, 0, 0};
    c->Start(at, heading);
    const float v = c->GetSpeed();
    EXPECT_GE(v, set_.MinSpeed(c->Turn()));
    EXPECT_LE(v, set_.MaxSpeed(c->Turn()));
    const float frames = set_.Duration(c->Turn(), v);
    const int steps = 7 + i % 5;
    for (int k = 0; k < steps; ++k) c->Update(frames / static_cast<float>(steps));
    const float back = c->GetPhase() - start;
    EXPECT_NEAR(back - std::round(back), 0.0f, 1e-4f) << "offset " << offset << " speed " << speed;
    const float travelled = std::hypot(c->GetPosition()[0], c->GetPosition()[2]);
    EXPECT_NEAR(travelled, v * frames, 1e-3f * v * frames + 1e-4f);
    Animation::Release(c);
  }
}

TEST_F(Locomotion, TheDrivenFormOnlyCountsTime) {
  void* block = SequenceInstancePool::Instance().Alloc(Animation::ANIMCTRL_UNTYPED);
  DrivenPlaySequenceController* c = DrivenPlaySequenceController::Create(block, &set_, 0.0f, 5.0f, 0.3f);
  ASSERT_NE(c, nullptr);
  Animation::AddRef(c);
  const float at[3] = {1.0f, 0.0f, 2.0f};
  c->Start(at, 0.1f);
  for (int i = 0; i < 10; ++i) c->Update(1.0f);
  EXPECT_FLOAT_EQ(c->GetTime(), 10.0f);
  EXPECT_EQ(c->GetPhase(), 0.3f);
  EXPECT_EQ(c->GetSpeed(), 5.0f);
  EXPECT_EQ(c->GetPosition()[0], 1.0f);
  EXPECT_EQ(c->GetPosition()[2], 2.0f);
  EXPECT_EQ(c->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  Animation::Release(c);

  // No set, no controller: the block goes back to the pool.
  block = SequenceInstancePool::Instance().Alloc(Animation::ANIMCTRL_UNTYPED);
  EXPECT_EQ(DrivenPlaySequenceController::Create(block, nullptr, 0.0f, 1.0f, 0.0f), nullptr);
  EXPECT_EQ(PlaySequenceController::Make(nullptr, 0.0f, 1.0f, 0.0f), nullptr);
}

TEST_F(Locomotion, TheStateRecordHoldsIdSpeedPhaseAndHeadings) {
  PlaySequenceController* c = PlaySequenceController::Make(&set_, 0.0f, 4.5f, 0.25f);
  ASSERT_NE(c, nullptr);
  Animation::AddRef(c);
  c->SetHeading(-0.1f);
  c->SetTravelHeading(0.15f);
  uint8_t record[24];
  std::memset(record, 0xEE, sizeof record);
  uint8_t* cursor = record;
  uint32_t bytes = 4;
  c->WriteState(&cursor, &bytes);
  EXPECT_EQ(cursor, record + 20);
  EXPECT_EQ(bytes, 24u);
  uint32_t id;
  float values[4];
  std::memcpy(&id, record, 4);
  std::memcpy(values, record + 4, 16);
  EXPECT_EQ(id, 0x00020005u);
  EXPECT_EQ(values[0], 4.5f);
  EXPECT_EQ(values[1], 0.25f);
  EXPECT_EQ(values[2], -0.1f);
  EXPECT_EQ(values[3], 0.15f);
  EXPECT_EQ(record[20], 0xEE);
  uint32_t got = 0;
  EXPECT_TRUE(c->GetSequenceId(&got));
  EXPECT_EQ(got, 0x00020005u);
  Animation::Release(c);
}

// ---- requests --------------------------------------------------------------------------------------

class Requests : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBankTable();
    inUse_ = SequenceInstancePool::Instance().InUseCount();
    const std::vector<uint8_t> image = animbankfixture::Image();
    char error[160];
    bank_ = SequenceBank::Create(image.data(), image.size(), nullptr, error, sizeof error);
    ASSERT_NE(bank_, nullptr) << error;
  }
  void TearDown() override {
    while (BankCount()) BankAt(0)->Release();
    EXPECT_EQ(SequenceInstancePool::Instance().InUseCount(), inUse_);
  }
  SequenceBank* bank_ = nullptr;
  int inUse_ = 0;
};

TEST_F(Requests, AFullIdAndTheBareIndexMakeTheSameController) {
  const int dir = 6;  // the fixture's direction set
  const DirectionBlendSet* set = nullptr;
  ASSERT_TRUE(bank_->GetDirectionSetAt(&set, dir));
  ASSERT_NE(set, nullptr);
  const SequenceRequest bare(dir, bank_, 3.0f, 0.5f, 0.125f);
  const SequenceRequest full(0x00070000u | dir, bank_, 3.0f, 0.5f, 0.125f);
  for (const SequenceRequest* r : {&bare, &full}) {
    Animation::AnimationController* out = nullptr;
    Animation::AnimationController* made = r->Create(&out);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, out);
    EXPECT_EQ(made->refs, 1);
    const auto* c = static_cast<const PlaySequenceController*>(made);
    EXPECT_EQ(c->GetBlendSet(), set);
    EXPECT_EQ(c->InitialSpeed(), 3.0f);
    EXPECT_EQ(c->InitialPhase(), 0.5f);
    EXPECT_EQ(c->TurnOffset(), 0.125f);
    Animation::Release(made);
  }

  // Two Creates: two controllers, each with its caller's one reference.
  Animation::AnimationController* a = bare.Create(nullptr);
  Animation::AnimationController* b = bare.Create(nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->refs, 1);
  EXPECT_EQ(b->refs, 1);
  Animation::Release(a);
  Animation::Release(b);

  // An index naming another kind, one past the bank or no bank: type 6
  // still, and nothing made (no fallback entry).
  const SequenceRequest others[] = {{0, bank_, 1, 0, 0}, {5, bank_, 1, 0, 0}, {9, bank_, 1, 0, 0},
                                    {static_cast<uint32_t>(dir), nullptr, 1, 0, 0}};
  for (const SequenceRequest& r : others) {
    EXPECT_EQ(r.GetType(), 6);
    Animation::AnimationController* out = a;
    EXPECT_EQ(r.Create(&out), nullptr);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_FALSE(bank_->GetDirectionSetAt(&set, 5));
  EXPECT_EQ(set, nullptr);

  // The bank's own kind-6 follow-up record makes a controller on its set.
  const Animation::SequenceRequestBase* own = bank_->FollowUpAt(0)->request;
  ASSERT_NE(own, nullptr);
  Animation::AnimationController* fromBank = own->Create(nullptr);
  ASSERT_NE(fromBank, nullptr);
  EXPECT_EQ(fromBank->GetSequence(), bank_->At(dir));
  Animation::Release(fromBank);
}

// A controller's state record finds its set among the loaded banks and
// samples it at the record's speed and phase; a record naming anything else
// samples nothing.
TEST_F(Requests, TheStateRecordSamplesItsSetBack) {
  const DirectionBlendSet* set = nullptr;
  ASSERT_TRUE(bank_->GetDirectionSetAt(&set, 6));
  PlaySequenceController* c = PlaySequenceController::Make(set, 0.0f, 0.75f, 0.4f);
  ASSERT_NE(c, nullptr);
  Animation::AddRef(c);
  uint8_t record[PlaySequenceController::STATE_BYTES];
  uint8_t* cursor = record;
  c->WriteState(&cursor, nullptr);
  Animation::Release(c);
  blendfixture::FakePose services;
  Animation::SlotSet* pose = Animation::AllocSlotSet();
  ASSERT_NE(pose, nullptr);
  EXPECT_TRUE(DirectionBlendSet::SampleFromState(pose, record, nullptr, false));
  EXPECT_EQ(set->speed, 0.75f);
  EXPECT_EQ(set->phase, 0.4f);
  const uint32_t other = bank_->Number() << 16 | 5;  // the speed set
  std::memcpy(record, &other, 4);
  EXPECT_FALSE(DirectionBlendSet::SampleFromState(pose, record, nullptr, false));
  const uint32_t unloaded = (bank_->Number() + 1) << 16 | 6;
  std::memcpy(record, &unloaded, 4);
  EXPECT_FALSE(DirectionBlendSet::SampleFromState(pose, record, nullptr, false));
  Animation::FreeSlotSet(pose);
}

TEST_F(Requests, AStreamRequestTakesExactlyTwelveBytes) {
  uint8_t bytes[16];
  const float values[4] = {4.0f, 0.75f, -0.25f, 99.0f};
  std::memcpy(bytes, values, sizeof bytes);
  ByteStream in{bytes, sizeof bytes};
  const SequenceRequest r(in, 6, bank_);
  EXPECT_EQ(in.pos, SequenceRequest::STREAM_BYTES);
  EXPECT_FALSE(in.failed);
  EXPECT_EQ(r.Speed(), 4.0f);
  EXPECT_EQ(r.Phase(), 0.75f);
  EXPECT_EQ(r.TurnOffset(), -0.25f);
  EXPECT_EQ(r.Id(), 6u);
  EXPECT_EQ(r.Bank(), bank_);

  // A stream too short for the three values reads no byte past its end.
  ByteStream shortStream{bytes, 8};
  const SequenceRequest cut(shortStream, 6, bank_);
  EXPECT_TRUE(shortStream.failed);
  EXPECT_EQ(shortStream.pos, 8u);
  EXPECT_EQ(cut.TurnOffset(), 0.0f);
}

// ---- the shipped kit's sets ------------------------------------------------------------------

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped skeleton, clips and bank (the data step's staging folder) in
// the animation manager with the figure built.
class Kit : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = ostest::BinaryDirText();
    const std::filesystem::path stage = dir ? std::filesystem::path(dir) / "tools/data_be/dress0" : "";
    const std::string skl = dir ? ReadFile(stage / "skl.ebo") : "", ai = dir ? ReadFile(stage / "ai.ebo") : "",
                      image = dir ? ReadFile(stage / "animlist.bin") : "";
    if (skl.empty() || ai.empty() || image.empty()) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
    manager_ = Animation::CreateAnimationManager();
    ASSERT_EQ(manager_->StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
    skeleton_ = Copy(skl);
    clips_ = Copy(ai);
    ASSERT_EQ(manager_->AddDataBlock(skeleton_, static_cast<uint32_t>(skl.size())), 1);
    ASSERT_EQ(manager_->AddDataBlock(clips_, static_cast<uint32_t>(ai.size())), 1);
    ASSERT_EQ(manager_->BuildFigure(skeleton_), "");
    ResetBankTable();
    char error[160];
    bank_ = SequenceBank::Create(reinterpret_cast<const uint8_t*>(image.data()), image.size(), nullptr, error,
                                 sizeof error);
    ASSERT_NE(bank_, nullptr) << error;
    for (int i = 0; i < bank_->Count(); ++i)
      if (bank_->At(i)->GetKind() == KIND_DIRECTION_BLEND) sets_.push_back(static_cast<const DirectionBlendSet*>(bank_->At(i)));
    const int32_t masks[kPartCaches] = {1, 2, 4, 8};
    for (int i = 0; i < kPartCaches; ++i) caches_[i].Init(masks[i]);
    slots_ = Animation::AllocSlotSet();
    ASSERT_NE(slots_, nullptr);
  }
  void TearDown() override {
    if (slots_) Animation::FreeSlotSet(slots_);
    for (PartCache& c : caches_) c.Clear();
    if (bank_) bank_->Release();
    ResetBankTable();
    if (manager_) manager_->ShutdownGraph();
    MEM_free(skeleton_);
    MEM_free(clips_);
  }
  static uint8_t* Copy(const std::string& bytes) {
    auto* b = static_cast<uint8_t*>(MEM_allocaligned("locomotion test", bytes.size(), 128, 0, 0));
    std::memcpy(b, bytes.data(), bytes.size());
    return b;
  }
  // The pose the controller plays, as bone records.
  void Pose(PlaySequenceController* c, Animation::PoseRecord* record) {
    Animation::ReleaseSlots(slots_);
    c->Evaluate(slots_, caches_, 0);
    manager_->ResetBoneRecords(record);
    Animation::EvaluateSlots(slots_, record, false, 0.05f);
    Animation::ReleaseSlots(slots_);
  }

  Animation::AnimationManager* manager_ = nullptr;
  uint8_t* skeleton_ = nullptr;
  uint8_t* clips_ = nullptr;
  SequenceBank* bank_ = nullptr;
  std::vector<const DirectionBlendSet*> sets_;
  PartCache caches_[kPartCaches];
  Animation::SlotSet* slots_ = nullptr;
};

// Every cycle of every direction set, played at its own speed and at its
// set's turn, plants its feet: an ankle on the ground (within 0.6 of its
// lowest) that goes back under the body by at least half the speed (its
// stance; a foot lifting off or coming down moves with the swing) moves
// less than 0.5 a frame in the world, where the controller carries the
// figure along its travel heading. A cycle whose feet never go back so
// fails too.
TEST_F(Kit, ACyclePlayedAtItsSpeedPlantsItsFeet) {
  ASSERT_FALSE(sets_.empty()) << "the kit holds no direction set";
  constexpr int kAnkles[] = {20, 24};
  auto record = std::make_unique<Animation::PoseRecord>();
  int cycles = 0;
  for (const DirectionBlendSet* set : sets_) {
    for (int d = 0; d + 1 < set->entryCount; ++d) {
      const SpeedBlendSet* speeds = set->entries[d].set;
      const float turn = Animation::WrapTurn(set->entries[d].turn);
      for (int k = 0; k < speeds->entryCount; ++k) {
        const float v = speeds->entries[k].speed;
        if (v <= 0.0f || v > set->MaxSpeed(turn)) continue;
        PlaySequenceController* c = PlaySequenceController::Make(set, -turn, v, 0.3f);
        ASSERT_NE(c, nullptr);
        Animation::AddRef(c);
        const float at[3] = {100.0f, 0.0f, -50.0f};
        c->Start(at, 0.2f);
        ASSERT_EQ(c->GetSpeed(), v);
        const float along[2] = {std::sin(roottrack::kTau * c->GetTravelHeading()), std::cos(roottrack::kTau * c->GetTravelHeading())};
        const int frames = static_cast<int>(std::ceil(set->Duration(turn, v)));
        struct Foot {
          float world[3], back;  // back: how far behind the body, along the travel
        };
        std::vector<Foot> feet[2];
        for (int f = 0; f <= frames; ++f) {
          Pose(c, record.get());
          const float origin[3] = {0, 0, 0};
          const float* body = c->GetPosition();
          for (int a = 0; a < 2; ++a) {
            Foot foot;
            Animation::BoneWorldTransform(record->bones, kAnkles[a], body, origin, foot.world, nullptr);
            foot.back = -((foot.world[0] - body[0]) * along[0] + (foot.world[2] - body[2]) * along[1]);
            feet[a].push_back(foot);
          }
          c->Update(1.0f);
        }
        int planted = 0;
        for (int a = 0; a < 2; ++a) {
          float ground = 1e9f;
          for (const Foot& f : feet[a]) ground = std::min(ground, f.world[1]);
          for (size_t f = 1; f < feet[a].size(); ++f) {
            const Foot &p = feet[a][f - 1], &q = feet[a][f];
            if (p.world[1] > ground + 0.6f || q.world[1] > ground + 0.6f || q.back - p.back < 0.5f * v) continue;
            ++planted;
            EXPECT_LT(std::hypot(q.world[0] - p.world[0], q.world[2] - p.world[2]), 0.5f)
                << set->name << " " << speeds->entries[k].sequence->name << " frame " << f << " ankle " << a;
          }
        }
        EXPECT_GT(planted, 0) << speeds->entries[k].sequence->name << " never plants a foot";
        ++cycles;
        Animation::Release(c);
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(cycles, 0);
}

// At random turns and speeds the phase comes back after the set's Duration
// frames, and at an entry's own turn and speed (factor 0 on both sets) the
// pose is that entry's sequence alone, sampled at the phase plus its offsets.
TEST_F(Kit, ThePhaseReturnsAfterADurationAndFactorZeroIsTheLowerEntry) {
  ASSERT_FALSE(sets_.empty());
  uint32_t seed = 2005;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (const DirectionBlendSet* set : sets_) {
    for (int i = 0; i < 20; ++i) {
      const float turn = next() - 0.5f, speed = 10.0f * next(), start = next();
      PlaySequenceController* c = PlaySequenceController::Make(set, -turn, speed, start);
      ASSERT_NE(c, nullptr);
      Animation::AddRef(c);
      const float at[3] = {0, 0, 0};
      c->Start(at, next());
      const float frames = set->Duration(c->Turn(), c->GetSpeed());
      for (int k = 0; k < 9; ++k) c->Update(frames / 9.0f);
      const float back = c->GetPhase() - start;
      EXPECT_NEAR(back - std::round(back), 0.0f, 1e-4f) << set->name << " turn " << turn << " speed " << speed;
      Animation::Release(c);
    }
    auto played = std::make_unique<Animation::PoseRecord>(), alone = std::make_unique<Animation::PoseRecord>();
    for (int d = 0; d + 1 < set->entryCount; ++d) {
      const SpeedBlendSet* speeds = set->entries[d].set;
      const float turn = Animation::WrapTurn(set->entries[d].turn), rotation = 0.35f, phase = next();
      for (int k = 0; k < speeds->entryCount; ++k) {
        const SpeedEntry& e = speeds->entries[k];
        set->Sample(rotation, slots_, e.speed, phase, turn, caches_, false);
        if (set->factor != 0.0f || set->lower != d || speeds->factor != 0.0f || speeds->lower != k) {
          Animation::ReleaseSlots(slots_);
          continue;  // the entry is the upper end of its bracket
        }
        manager_->ResetBoneRecords(played.get());
        Animation::EvaluateSlots(slots_, played.get(), false, 0.05f);
        Animation::ReleaseSlots(slots_);
        EvaluateClipSequence(*e.sequence, rotation - speeds->direction, false,
                             Frac(phase + set->lowerOffset + e.phaseOffset) * e.length, slots_, caches_, false);
        manager_->ResetBoneRecords(alone.get());
        Animation::EvaluateSlots(slots_, alone.get(), false, 0.05f);
        Animation::ReleaseSlots(slots_);
        for (int b = 0; b < Animation::kBodyBoneCount; ++b)
          for (int q = 0; q < 4; ++q)
            ASSERT_EQ(played->bones[b].rotation[q], alone->bones[b].rotation[q]) << e.sequence->name << " bone " << b;
      }
    }
  }
}

}  // namespace
