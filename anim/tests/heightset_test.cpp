// The height set: which member a contact height and a turn choose, the
// set's ranges, and the controller's clock, heading and follow-up over
// hand-made members.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/angle.h"
#include "anim/crossfade.h"
#include "anim/heightset.h"
#include "anim/staterecord.h"
#include "anim/tests/blend_fixture.h"
#include "anim/tests/root_tracks.h"

namespace heightsettest {

using namespace Animation::Bank;

// A clip sequence of one clip over a track with a key value (event 42) and
// a phase record (event 21: turn p, window q below and r above).
struct Keyed {
  // The key and p go in through the event helper. The window q and r are copied in as raw bytes at
  // offsets 8 and 12. The key event stays first in the table, which lets a test hide the phase
  // record by lowering eventCount alone.
  Keyed(uint32_t id, int16_t length, const void* track, float key, float p, float q, float r)
      : clip(roottrack::MakeClip(0, 0, length, 0, track)) {
    events[0] = blendfixture::Event(42, 0, key);
    events[1] = blendfixture::Event(21, 0, p);
    std::memcpy(events[1].bytes + 8, &q, 4);
    std::memcpy(events[1].bytes + 12, &r, 4);
    table[0] = &events[0];
    table[1] = &events[1];
    sequence = roottrack::MakeSequence(&clip, 1);
    sequence.id = id;
    sequence.events = table;
    sequence.eventCount = 2;
  }
  // The table holds addresses of this object's own events, so a copy would go on pointing into the
  // original.
  Keyed(const Keyed&) = delete;
  Clip clip;
  EventRecord events[2];
  const EventRecord* table[2];
  ClipSequence sequence;
};

// A value blend set over two keyed members, with the ranges the load
// computes.
struct HeightMember {
  // Both sequences are held by address, so low and high must outlive this object. The key range is
  // taken from argument order without comparing, so low must carry the smaller key.
  HeightMember(uint32_t id, const Keyed& low, const Keyed& high, float turnLow, float turnHigh) {
    members[0] = &low.sequence;
    members[1] = &high.sequence;
    set.id = id;
    set.members = members;
    set.memberCount = 2;
    set.firstMember = members[0];
    set.smallest = low.events[0].F32(4);
    set.largest = high.events[0].F32(4);
    set.turnLow = turnLow;
    set.turnHigh = turnHigh;
  }
  const Sequence* members[2];
  ValueBlendSet set;
};

// Half the width of each member's turn range: a phase turn of 0.125 gives 0.0625 to 0.1875. These
// are exact binary fractions, so the tests can compare ranges and ties with plain equality.
constexpr float kWindow = 0.0625f;

class HeightSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
    // The order counts: wide_ stands after right_, and the tie at turn 0.25 is expected to go to
    // the later one.
    table_[0] = &low_.set;
    table_[1] = &right_.set;
    table_[2] = &left_.set;
    table_[3] = &wide_.set;
    heights_.members = table_;
    heights_.memberCount = 4;
    heights_.id = 0x100;
  }
  void TearDown() override {
    // The references must go before the count is read, or every controller a test kept would show
    // up as a leaked block.
    for (Animation::AnimationController* c : held_) Animation::Release(c);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
  }
  // The added reference belongs to held_ and is dropped in TearDown, so tests must not release
  // what they get from here.
  AnimationControllerType11* Make(float key, float turn, float rate, float start = 0.0f) {
    AnimationControllerType11* c = AnimationControllerType11::Make(&heights_, key, turn, rate, start, false);
    Animation::AddRef(c);
    held_.push_back(c);
    return c;
  }

  // Low contacts (keys 0 to 10) straight on; high ones (20 to 30) turned
  // an eighth right, an eighth left and three eighths right.
  Keyed low0_{1, 40, roottrack::Turning().P(), 0.0f, 0.0f, kWindow, kWindow};
  Keyed low10_{2, 40, roottrack::Turning().P(), 10.0f, 0.0f, kWindow, kWindow};
  Keyed right20_{3, 40, roottrack::Drifting().P(), 20.0f, 0.125f, kWindow, kWindow};
  Keyed right30_{4, 40, roottrack::Drifting().P(), 30.0f, 0.125f, kWindow, kWindow};
  Keyed left20_{5, 40, roottrack::Drifting().P(), 20.0f, -0.125f, kWindow, kWindow};
  Keyed left30_{6, 40, roottrack::Drifting().P(), 30.0f, -0.125f, kWindow, kWindow};
  Keyed wide20_{7, 40, roottrack::Drifting().P(), 20.0f, 0.375f, kWindow, kWindow};
  Keyed wide30_{8, 40, roottrack::Drifting().P(), 30.0f, 0.375f, kWindow, kWindow};
  // The height members must be declared after the keyed ones. Fields are built in declaration
  // order, and this constructor already reads the keys out of the events.
  HeightMember low_{11, low0_, low10_, -kWindow, kWindow};
  HeightMember right_{12, right20_, right30_, 0.0625f, 0.1875f};
  HeightMember left_{13, left20_, left30_, -0.1875f, -0.0625f};
  HeightMember wide_{14, wide20_, wide30_, 0.3125f, 0.4375f};
  const Sequence* table_[4];
  SequenceSet heights_{KIND_SET};
  std::vector<Animation::AnimationController*> held_;
};

// Key 14 misses the low range 0 to 10 by 4 and the high ranges 20 to 30 by 6, so low_ wins. At 16
// the misses are 6 and 4, the three high members are level, and the turn of -0.125 picks left_.
TEST_F(HeightSetTest, AKeyAndATurnChooseTheMember) {
  const struct {
    float key, turn;
    const ValueBlendSet* want;
    // A fit needs both key and turn. Key 25 with turn 0.25 gets wide_, but its turns begin at
    // 0.3125, so it does not fit. The slack differs by end: 38 still fits above 30, while below 0
    // the key -5 fits and -5.5 does not.
    bool fits;
  } cases[] = {
      // Inside one member's range only: that member, whatever the turn.
      {5.0f, 0.125f, &low_.set, false},
      {5.0f, 0.0f, &low_.set, true},
      // Inside three ranges: the nearest phase turn wins.
      {25.0f, 0.125f, &right_.set, true},
      {25.0f, -0.1f, &left_.set, true},
      {25.0f, 0.4f, &wide_.set, true},
      // An exact tie between an eighth and three eighths: the later one.
      {25.0f, 0.25f, &wide_.set, false},
      // Between the ranges the smaller key miss wins, then the turn.
      {14.0f, 0.0f, &low_.set, true},
      {16.0f, -0.125f, &left_.set, true},
      // Past the set's range by more than 8: chosen, but no fit.
      {39.0f, 0.125f, &right_.set, false},
      {38.0f, 0.125f, &right_.set, true},
      {-5.0f, 0.0f, &low_.set, true},
      {-5.5f, 0.0f, &low_.set, false},
  };
  for (const auto& c : cases) {
    // Starting from the opposite of the expected answer makes a call that never writes the flag
    // fail.
    bool fits = !c.fits;
    EXPECT_EQ(Animation::ChooseHeightMember(&heights_, c.key, c.turn, &fits), c.want) << c.key << " " << c.turn;
    EXPECT_EQ(fits, c.fits) << c.key << " " << c.turn;
    // This lookup goes one step further, from the chosen member to its sequence with the nearest
    // key. It still gives a sequence for the rows that do not fit.
    EXPECT_EQ(Animation::FindSequenceAlternative(&heights_, c.key, c.turn, nullptr), c.want->Nearest(c.key));
  }
  // The loop takes its expectation from Nearest itself, so this line names the sequence outright:
  // 28 is 2 from key 30 and 8 from key 20.
  EXPECT_EQ(Animation::FindSequenceAlternative(&heights_, 28.0f, 0.125f, nullptr), &right30_.sequence);
}

TEST_F(HeightSetTest, TheSetsRanges) {
  EXPECT_EQ(Animation::SetMinKey(&heights_), 0.0f);
  EXPECT_EQ(Animation::SetMaxKey(&heights_), 30.0f);
  EXPECT_EQ(Animation::SetMinTurnLow(&heights_), -0.1875f);
  EXPECT_EQ(Animation::SetMaxTurnHigh(&heights_), 0.4375f);
  // A set without members, and an entry that is no sequence set.
  SequenceSet empty{KIND_SET};
  // The casts give the list one common type. A blend set must be told apart by its kind and answer
  // like an empty set, although it has members and ranges of its own.
  for (const Sequence* s : {static_cast<const Sequence*>(&empty), static_cast<const Sequence*>(&low_.set),
                            static_cast<const Sequence*>(nullptr)}) {
    // With nothing to measure the ranges come back inverted, the minimum above the maximum, for
    // keys and turns alike. A largest key of 0 therefore does not prove that a member has key 0.
    EXPECT_EQ(Animation::SetMinKey(s), 3.4028235e38f);
    EXPECT_EQ(Animation::SetMaxKey(s), 0.0f);
    EXPECT_EQ(Animation::SetMinTurnLow(s), 0.5f);
    EXPECT_EQ(Animation::SetMaxTurnHigh(s), -0.5f);
    EXPECT_EQ(Animation::ChooseHeightMember(s, 0.0f, 0.0f, nullptr), nullptr);
  }
}

TEST_F(HeightSetTest, ASetWithoutAMemberToChooseBuildsNoController) {
  SequenceSet empty{KIND_SET};
  // A member whose sequences carry no phase record cannot be measured.
  Keyed bare{20, 40, roottrack::Drifting().P(), 5.0f, 0.0f, 0.0f, 0.0f};
  // Only the key event remains visible. The requested key 5 matches it exactly, so a missing
  // controller can only come from the turn that cannot be measured.
  bare.sequence.eventCount = 1;
  HeightMember unmeasured{21, bare, bare, 0.5f, -0.5f};
  const Sequence* only[1] = {&unmeasured.set};
  SequenceSet blind{KIND_SET};
  blind.members = only;
  blind.memberCount = 1;
  for (const SequenceSet* s : {&empty, &blind}) {
    EXPECT_EQ(AnimationControllerType11::Make(s, 5.0f, 0.0f, 1.0f, 0.0f, false), nullptr);
    // A refused build must also leave no block taken from the pool.
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
  }
}

TEST_F(HeightSetTest, TheClockRunsAtTheRateOverTheFirstMembersLength) {
  AnimationControllerType11* c = Make(5.0f, 0.0f, 2.0f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetType(), Animation::ANIMCTRL_VARIANT);
  EXPECT_EQ(c->GetFamily(), Animation::ANIMFAMILY_CLIP);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  c->Start(at, 0.0f);
  // Remaining time counts update ticks, not sequence frames: 40 frames at rate 2 take 20 ticks.
  // After 5 ticks the clock is at 10, and the 30 frames left take 15.
  EXPECT_FLOAT_EQ(c->GetTimeRemaining(), 20.0f);
  c->Update(5.0f);
  EXPECT_FLOAT_EQ(c->GetTime(), 10.0f);
  EXPECT_FLOAT_EQ(c->GetTimeRemaining(), 15.0f);
  // The pair is the height set's id and the keyed sequence's id; the blend set between them, id
  // 11, is not reported.
  uint32_t set = 0, member = 0;
  EXPECT_TRUE(c->GetSequenceIds(&set, &member));
  EXPECT_EQ(set, 0x100u);
  EXPECT_EQ(member, low0_.sequence.id);  // key 5 is no nearer 10 than 0
  EXPECT_EQ(c->GetSequence(), &heights_);
}

TEST_F(HeightSetTest, SetHeadingKeepsTheTurnMadeSoFar) {
  AnimationControllerType11* c = Make(0.0f, 0.0f, 1.0f);
  ASSERT_NE(c, nullptr);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  c->Start(at, 0.0f);
  c->Update(16.0f);  // the turning track turns a tenth in 16 ticks
  EXPECT_NEAR(c->AccumulatedTurn(), 0.1f, 1e-4f);
  c->SetHeading(0.3f);
  EXPECT_EQ(c->GetHeading(), 0.3f);
  // The heading is the base plus the turn made so far, so asking for 0.3 after a tenth of a turn
  // puts the base near 0.2. Storing 0.3 as the base would count that tenth twice.
  EXPECT_EQ(c->HeadingBase(), 0.3f - c->AccumulatedTurn());
  // The turn of frames 16 to 20 alone, which is all the next update may add to the new heading.
  const float turn = low_.set.TurnBetween(0.0f, 16.0f, 20.0f, false);
  c->Update(4.0f);
  EXPECT_NEAR(c->GetHeading(), Animation::WrapTurn(0.3f + turn), 1e-6f);
}

TEST_F(HeightSetTest, TheStateRecordAndWhatFollows) {
  AnimationControllerType11* c = Make(25.0f, 0.125f, 1.0f, 4.0f);
  ASSERT_NE(c, nullptr);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  c->Start(at, 0.25f);
  c->Update(2.0f);
  // The four spare bytes leave room past the record; the cursor and the byte count must both stop
  // at STATE_SET_BYTES.
  uint8_t record[Animation::STATE_SET_BYTES + 4] = {};
  uint8_t* cursor = record;
  uint32_t bytes = 0;
  c->WriteState(&cursor, &bytes);
  EXPECT_EQ(bytes, Animation::STATE_SET_BYTES);
  EXPECT_EQ(cursor, record + Animation::STATE_SET_BYTES);
  // The mirror word starts at 9 so that the 0 expected below has to come from the record.
  uint32_t id = 0, mirror = 9;
  float time = 0, turn = 0, key = 0;
  std::memcpy(&id, record, 4);
  std::memcpy(&mirror, record + 4, 4);
  std::memcpy(&time, record + 8, 4);
  std::memcpy(&turn, record + 12, 4);
  std::memcpy(&key, record + 16, 4);
  // The record names the chosen member, id 12, and not the height set, id 0x100.
  EXPECT_EQ(id, right_.set.id);
  EXPECT_EQ(mirror, 0u);
  // Start frame 4 plus 2 ticks at rate 1.
  EXPECT_EQ(time, 6.0f);
  EXPECT_EQ(turn, Animation::WrapTurn(c->HeadingBase() - c->StartTurn()));
  EXPECT_EQ(key, 25.0f);

  // Without a follow-up request the same set plays again from 0.
  Animation::AnimationController* next = nullptr;
  c->MakeNext(&next);
  ASSERT_NE(next, nullptr);
  // MakeNext hands over a reference already counted, as the check of refs below shows. Adding
  // another would leave the block in use after TearDown.
  held_.push_back(next);
  ASSERT_EQ(next->GetType(), Animation::ANIMCTRL_VARIANT);
  const auto* again = static_cast<const AnimationControllerType11*>(next);
  EXPECT_EQ(again->Member(), &right_.set);
  EXPECT_EQ(again->GetTime(), 0.0f);
  EXPECT_EQ(again->Key(), 25.0f);
  EXPECT_EQ(again->Turn(), 0.125f);
  EXPECT_EQ(next->refs, 1);
}

TEST_F(HeightSetTest, ACrossFadeRootGoesOnInTheSetFromWhereItIs) {
  CrossFadeController* root =
      CrossFadeController::Create(Animation::SequenceInstancePool::Instance().Alloc(Animation::ANIMCTRL_CROSSFADE));
  ASSERT_NE(root, nullptr);
  Animation::AddRef(root);
  held_.push_back(root);
  // This one is not put in held_: the root it is played on has to let it go, or the pool count in
  // TearDown would not reach zero.
  AnimationControllerType11* c = AnimationControllerType11::Make(&heights_, 25.0f, -0.125f, 1.5f, 0.0f, true);
  ASSERT_NE(c, nullptr);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  root->Start(at, 0.0f);
  root->Play(c, 0.0f, 0.0f, 0);
  root->Update(4.0f);
  Animation::AnimationController* next = nullptr;
  root->MakeNext(&next);
  ASSERT_NE(next, nullptr);
  held_.push_back(next);
  ASSERT_EQ(next->GetType(), Animation::ANIMCTRL_VARIANT);
  const auto* again = static_cast<const AnimationControllerType11*>(next);
  EXPECT_NE(again, c);
  EXPECT_EQ(again->Member(), &left_.set);
  EXPECT_EQ(again->Key(), 25.0f);
  EXPECT_EQ(again->Turn(), -0.125f);
  EXPECT_EQ(again->GetRate(), 1.5f);
  // 4 ticks at rate 1.5. The root's follow-up keeps the clock, rate and mirroring, whereas the
  // controller's own follow-up in the test above begins again at 0.
  EXPECT_EQ(again->GetTime(), 6.0f);
  EXPECT_TRUE(again->Mirrored());
}

}  // namespace heightsettest
