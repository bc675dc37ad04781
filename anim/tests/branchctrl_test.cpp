// The branching sequence controller over a small compiled bank: when a
// branch is taken, how the step is split across the branch frame, a wanted
// heading that fits no window, and the search of the branches by sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "anim/branchctrl.h"
#include "anim/crossfade.h"
#include "anim/matchbank.h"
#include "anim/tests/bank_text.h"
#include "tools/animbank/animbank_writer.h"

namespace branchtest {

using Animation::Bank::AnimationControllerType8;
using Animation::Bank::ClipSequence;
using Animation::Bank::Sequence;

constexpr const char* kBranches =
    // Frame 10: left then right; frame 20: back. Each window an eighth
    // either side of its heading offset.
    "seq BR kind=1 group=14 duration=30\n"
    "branch 10 B_LEFT blend=4 turn=-0.25\nbranch 10 B_RIGHT blend=4 turn=0.25\nbranch 20 B_BACK blend=2 turn=0.5\n"
    "seq B_LEFT kind=1 group=14 duration=20\nevent 21 0 angle=0 below=0.125 above=0.125\n"
    "seq B_RIGHT kind=1 group=14 duration=20\nevent 21 0 angle=0 below=0.125 above=0.125\n"
    "seq B_BACK kind=1 group=14 duration=20\nevent 21 0 angle=0 below=0.1 above=0.1\n"
    // Sectors: a candidate nearer the direction in another sector, one in
    // the direction's own sector, one of another group.
    "seq SECT kind=1 group=14 duration=30\n"
    "branch 5 S_NEAR\nbranch 5 S_FAR\nbranch 5 S_SECTOR\nbranch 9 S_OTHERGROUP\nbranch 9 S_NOPHASE\n"
    "seq S_NEAR kind=1 group=14 flags=0x4 duration=10\nevent 21 0 angle=0.25\n"
    "seq S_FAR kind=1 group=14 duration=10\nevent 21 0 angle=0.05\n"
    "seq S_SECTOR kind=1 group=14 duration=10\nevent 21 0 angle=0.1\n"
    "seq S_OTHERGROUP kind=1 group=15 duration=10\nevent 21 0 angle=-0.4\n"
    "seq S_NOPHASE kind=1 group=14 duration=10\n";

class BranchControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
    std::string error;
    ASSERT_TRUE(banktext::Load(kBranches, &error)) << error;
  }
  void TearDown() override {
    for (Animation::AnimationController* c : held_) Animation::Release(c);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
    Animation::SequenceBank::Clear();
  }
  const Sequence* Find(const char* name) { return banktext::Find(name); }
  AnimationControllerType8* Start(float wanted) {
    auto* c = AnimationControllerType8::Make(static_cast<const ClipSequence*>(Find("BR")),
                                             Animation::SequenceMainBank(), nullptr);
    Animation::AddRef(c);
    held_.push_back(c);
    const float at[3] = {0.0f, 0.0f, 0.0f};
    c->Start(at, 0.0f);
    c->SetWantedHeading(wanted);
    return c;
  }
  std::vector<Animation::AnimationController*> held_;
};

TEST_F(BranchControllerTest, ABranchFrameIsTakenAtTheTimeAndWaitsAtTheStepsEnd) {
  AnimationControllerType8* c = Start(-0.25f);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetType(), Animation::ANIMCTRL_BRANCH);
  c->Update(10.0f);  // frame 10 is the step's end: not yet
  EXPECT_EQ(c->GetSequence(), Find("BR"));
  EXPECT_EQ(c->GetTime(), 10.0f);
  c->Update(1.0f);  // frame 10 is the time: taken
  EXPECT_EQ(c->GetSequence(), Find("B_LEFT"));
  EXPECT_EQ(c->GetTime(), 1.0f);
  EXPECT_EQ(c->Root()->Current()->GetSequence(), Find("B_LEFT"));
  EXPECT_EQ(c->Root()->PlayHeading(), -0.25f);  // turned by the candidate's offset
}

TEST_F(BranchControllerTest, AStepAcrossTheFrameIsSplitAtIt) {
  const struct {
    float wanted;
    const char* to;
  } cases[] = {{-0.3f, "B_LEFT"}, {0.2f, "B_RIGHT"}, {0.125f, "B_RIGHT"}};
  for (const auto& k : cases) {
    AnimationControllerType8* c = Start(k.wanted);
    c->Update(8.0f);
    c->Update(5.0f);
    EXPECT_EQ(c->GetSequence(), Find(k.to)) << k.wanted;
    EXPECT_EQ(c->GetTime(), 3.0f);
    // The old sequence reached exactly the branch frame and fades out from
    // it over the rest of the step, which the new one has played.
    const Animation::Bank::CrossFadeController* root = c->Root();
    ASSERT_NE(root->Previous(), nullptr);
    EXPECT_EQ(root->Previous()->GetSequence(), Find("BR"));
    EXPECT_EQ(root->Previous()->GetTime(), 10.0f + 3.0f);
    EXPECT_EQ(root->Current()->GetTime(), 3.0f);
    EXPECT_FLOAT_EQ(root->CurrentSlot().factor, 3.0f / 4.0f);  // blend 4 frames
  }
}

TEST_F(BranchControllerTest, AHeadingOutsideEveryWindowPlaysOnToTheEnd) {
  AnimationControllerType8* c = Start(0.0f);
  for (int i = 0; i < 6; ++i) c->Update(5.0f);
  EXPECT_EQ(c->GetSequence(), Find("BR"));
  EXPECT_EQ(c->GetTime(), 30.0f);
  EXPECT_EQ(c->GetTimeRemaining(), 0.0f);
  // Its follow-up without a request: a node on the sequence from 0.
  Animation::AnimationController* next = nullptr;
  c->MakeNext(&next);
  ASSERT_NE(next, nullptr);
  held_.push_back(next);
  EXPECT_EQ(next->GetSequence(), Find("BR"));
  EXPECT_EQ(next->GetTime(), 0.0f);
}

TEST_F(BranchControllerTest, TheSectorSearchPrefersAnExactSector) {
  const Animation::Bank::SequenceBank* bank = Animation::SequenceMainBank();
  const struct {
    float direction;
    uint32_t mask;
    const char* want;
  } cases[] = {
      {0.18f, 0, "S_SECTOR"},  // S_NEAR is nearer but in sector 2
      {-0.4f, 0, "S_NEAR"},    // no candidate in sector 5: the nearest
      {0.18f, 0x4, "S_NEAR"},  // the mask leaves S_NEAR alone
      {0.05f, 0, "S_FAR"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Animation::FindBranchBySector(Find("SECT"), bank, c.direction, 14, c.mask), Find(c.want))
        << c.direction;
  EXPECT_EQ(Animation::FindBranchBySector(Find("SECT"), bank, 0.0f, 16, 0), nullptr);
  EXPECT_EQ(Animation::FindBranchBySector(Find("S_FAR"), bank, 0.0f, 14, 0), nullptr);
}

TEST(BranchListTest, TheBankKeepsBranchPointsAsCountedLinksAndDumpsThemBack) {
  std::string error;
  ASSERT_TRUE(banktext::Load(kBranches, &error)) << error;
  const Sequence* s = banktext::Find("BR");
  ASSERT_EQ(s->GetNumLinks(), 2);
  EXPECT_EQ(s->GetLink(0), 2);
  EXPECT_EQ(s->GetLink(1), 1);
  EXPECT_EQ(s->LinkCount(), 0);  // the match sees no plain links
  const Animation::Bank::FollowUpRecord* right = s->GetBankEntry(0, 1);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->value, 10);
  EXPECT_EQ(right->param1, 4);
  EXPECT_EQ(right->floatParam, 0.25f);
  EXPECT_EQ(Animation::SequenceMainBank()->At(right->target), banktext::Find("B_RIGHT"));
  // The dump compiles back to the same bytes.
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> image, again;
  ASSERT_TRUE(animbank::Parse(kBranches, "test", &entries, &error) && animbank::Write(entries, &image, &error))
      << error;
  std::string text;
  ASSERT_TRUE(animbank::Dump(image, &text, &error)) << error;
  entries.clear();
  ASSERT_TRUE(animbank::Parse(text, "dump", &entries, &error) && animbank::Write(entries, &again, &error)) << error;
  EXPECT_EQ(again, image);
  // A branch point that counts more candidates than the bank has records
  // is refused by the match's view, and the bank it held stays.
  const uint8_t labels[] = {2, 0, 0, 0, 0, 0, 2, 0, 1, 0};  // 2 links, no events, pad, labels 2 and 1
  auto at = std::search(image.begin(), image.end(), std::begin(labels), std::end(labels));
  ASSERT_NE(at, image.end());
  std::vector<uint8_t> broken = image;
  broken[at - image.begin() + 6] = 200;
  char why[160] = "";
  EXPECT_FALSE(Animation::SequenceBank::Load(broken.data(), broken.size(), why, sizeof why));
  EXPECT_STREQ(why, "seqbank: \"BR\" has a broken branch");
  // Branches and links on one sequence, and a branch to no sequence, are
  // refused.
  for (const char* bad : {"seq A duration=5\nbranch 1 B\nlinks B\nseq B duration=5\n",
                          "seq A duration=5\nbranch 1 NOWHERE\n"}) {
    entries.clear();
    EXPECT_FALSE(animbank::Parse(bad, "bad", &entries, &error) && animbank::Write(entries, &image, &error)) << bad;
  }
  Animation::SequenceBank::Clear();
}

}  // namespace branchtest
