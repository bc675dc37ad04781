// The sequence node controller over hand-made clip sequences (start,
// update, heading, remaining time, state record) and over a small compiled
// bank (what follows a node).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/locomotion.h"
#include "anim/nodectrl.h"
#include "anim/matchbank.h"
#include "anim/tests/bank_text.h"
#include "anim/tests/root_tracks.h"
#include "os/testing/treedirs.h"

namespace {

using namespace Animation::Bank;
using Animation::WrapTurn;
using roottrack::MakeClip;
using roottrack::MakeSequence;

// Gives each test a freshly initialised instance pool and a clip sequence that turns as it moves,
// then checks controller figures against the same motion computed directly with MotionBetween and
// TurnBetween. Nodes made through the fixture are held by one reference until teardown, which
// releases them and then expects the pool to be empty. A follow-up controller comes from MakeNext
// with its own reference, which the test must release itself. Headings and turns are fractions of
// a full turn, so sums are wrapped before they are compared.
class NodeControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588); }
  void TearDown() override {
    // The releases come before the count below, so any block still in use there is a reference
    // that a test or a controller failed to give back.
    for (SequenceNodeController* c : made_) Animation::Release(c);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0);
  }
  SequenceNodeController* Node(const ClipSequence* s, float rate, float start, bool mirror) {
    SequenceNodeController* c = SequenceNodeController::Make(s, rate, start, mirror);
    // The fixture takes its own reference, so a test can use the node freely and must not release
    // it.
    Animation::AddRef(c);
    made_.push_back(c);
    return c;
  }
  std::vector<SequenceNodeController*> made_;
  // Declared before s_, because members are initialised in order and s_ is built from this clip's
  // address.
  const Clip turning_ = MakeClip(0, 0, 40, 0, roottrack::Turning().P());
  const ClipSequence s_ = MakeSequence(&turning_, 1);
};

TEST_F(NodeControllerTest, StartClampsItsFrameAndMeasuresOneFrameAboutIt) {
  const float origin[3] = {0, 0, 0};
  const struct {
    // Speed and travel are measured over one frame that must lie inside the clip: forwards from 0
    // and 0.5, backwards from 20 and 40. A start of 100 is first clamped to 40 and so measures 39
    // to 40.
    float start, clamped, from, to;
  } cases[] = {{-5, 0, 0, 1}, {0.5f, 0.5f, 0.5f, 1.5f}, {20, 20, 19, 20}, {100, 40, 39, 40}};
  for (const auto& c : cases) {
    SequenceNodeController* n = Node(&s_, 1, c.start, false);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetType(), Animation::ANIMCTRL_SEQUENCENODE);
    EXPECT_EQ(Animation::SequenceInstancePool::Instance().GetInfo(n)->type, Animation::ANIMCTRL_SEQUENCENODE);
    n->Start(origin, 0.1f);
    EXPECT_FLOAT_EQ(n->StartFrame(), c.clamped) << c.start;
    EXPECT_FLOAT_EQ(n->GetTime(), c.clamped) << c.start;
    float d, a;
    MotionBetween(s_, c.from, c.to, c.from, false, &d, &a);
    EXPECT_NEAR(n->GetSpeed(), d, 1e-5f) << c.start;
    const float turn = TurnBetween(s_, 0, c.clamped, false);
    EXPECT_NEAR(n->TurnAtStart(), turn, 1e-6f);
    // The heading given to Start is the facing at the start frame. Taking off the turn made from
    // frame 0 up to there gives the sequence's base heading, and the angle of the measured motion
    // is added to that.
    EXPECT_NEAR(n->GetTravelHeading(), WrapTurn(WrapTurn(0.1f - turn) + a), 1e-5f) << c.start;
  }
}

TEST_F(NodeControllerTest, UpdatesMoveAndTurnByTheSequenceAndRunOnPastTheEnd) {
  const float origin[3] = {10, 3, -20};
  SequenceNodeController* n = Node(&s_, 2, 0, false);
  n->Start(origin, 0.0f);
  // At rate 2 one time unit plays two frames, so the node stands at frame 2.
  n->Update(1);
  EXPECT_FLOAT_EQ(n->GetTime(), 2.0f);
  float d, a;
  MotionBetween(s_, 0, 2, 0, false, &d, &a);
  EXPECT_NEAR(n->GetSpeed(), d, 1e-5f);
  EXPECT_FLOAT_EQ(n->position[1], 3.0f);
  // Time remaining is in update units, not frames: (40 - 2) / 2 = 19.
  EXPECT_FLOAT_EQ(n->GetTimeRemaining(), 19.0f);
  // Nineteen more updates of two frames bring the node from frame 2 to exactly 40.
  for (int i = 0; i < 19; ++i) n->Update(1);
  EXPECT_FLOAT_EQ(n->GetTimeRemaining(), 0.0f);
  // Played to its end the node has moved by the whole sequence's motion.
  MotionBetween(s_, 0, 40, 0, false, &d, &a);
  const float dx = n->position[0] - origin[0], dz = n->position[2] - origin[2];
  EXPECT_NEAR(std::hypot(dx, dz), d, 0.01f);
  // With x as the first argument, heading 0 points along +z and grows towards +x. The difference
  // is wrapped so that two equal directions on either side of the half turn still compare as near
  // zero.
  EXPECT_NEAR(WrapTurn(std::atan2(dx, dz) / roottrack::kTau - a), 0.0f, 1e-4f);
  EXPECT_NEAR(n->GetHeading(), TurnBetween(s_, 0, 40, false), 1e-4f);
  // The time isn't clamped at the end: one more update reaches frame 42, and the remaining time
  // goes negative.
  n->Update(1);
  EXPECT_LT(n->GetTimeRemaining(), 0.0f);
  EXPECT_FLOAT_EQ(n->GetTime(), 42.0f);
}

TEST_F(NodeControllerTest, SetHeadingTurnsOnFromTheNewHeadingAndMirroringNegatesTheTurn) {
  const float origin[3] = {0, 0, 0};
  SequenceNodeController* n = Node(&s_, 1, 4, false);
  SequenceNodeController* m = Node(&s_, 1, 4, true);
  n->Start(origin, 0.0f);
  m->Start(origin, 0.0f);
  n->Update(3);
  m->Update(3);
  EXPECT_NEAR(m->GetHeading(), -n->GetHeading(), 1e-5f);
  EXPECT_NEAR(m->position[0], -n->position[0], 1e-4f);
  EXPECT_NEAR(m->position[2], n->position[2], 1e-4f);
  // The node is at frame 7 here (4 + 3). The new heading replaces the turn gathered so far, so
  // after five more frames only the turn from 7 to 12 is added to 0.3.
  n->SetHeading(0.3f);
  n->Update(5);
  EXPECT_NEAR(n->GetHeading(), WrapTurn(0.3f + TurnBetween(s_, 7, 12, false)), 1e-5f);

  // The state record: id, mirror, time and the turn since the start.
  uint8_t record[SequenceNodeController::STATE_BYTES + 4];
  // The buffer is four bytes longer than the state and filled with a marker, so a write past the
  // record's end shows up in the last check.
  std::memset(record, 0xEE, sizeof record);
  uint8_t* cursor = record;
  uint32_t bytes = 0;
  m->WriteState(&cursor, &bytes);
  EXPECT_EQ(bytes, 16u);
  EXPECT_EQ(cursor, record + 16);
  uint32_t mirror;
  float time, turn;
  // The fields are copied out of the byte buffer rather than read through a cast pointer, which
  // avoids alignment and aliasing trouble.
  std::memcpy(&mirror, record + 4, 4);
  std::memcpy(&time, record + 8, 4);
  std::memcpy(&turn, record + 12, 4);
  EXPECT_EQ(mirror, 1u);
  EXPECT_FLOAT_EQ(time, 7.0f);
  // The node was started facing 0 at frame 4, so the expected value is 0 less the turn between
  // frame 0 and its start frame.
  EXPECT_NEAR(turn, WrapTurn(0.0f - m->TurnAtStart()), 1e-6f);
  EXPECT_EQ(record[16], 0xEE);
}

TEST_F(NodeControllerTest, WhatFollowsANode) {
  std::string error;
  ASSERT_TRUE(banktext::Load("seq A duration=20 next=B\n"
                             "seq B duration=30\n"
                             "seq C duration=10 next=C\n"
                             "seq D duration=10 exit=RUN_DS exitspeed=2.5 exitphase=0.25 exitturn=0.125\n"
                             "seq STAND kind=60 duration=20\nevent 39 0 value=0\nevent 40 0 value=0\n"
                             "seq RUN kind=60 duration=20\nevent 39 0 value=4\n"
                             "seq RUN_SS node=7 kind=60 group=1 duration=20 set=speed\nentry STAND\nentry RUN\n"
                             "seq RUN_DS node=7 kind=60 group=2 duration=20 set=direction\nentry RUN_SS\n",
                             &error))
      << error;
  const SequenceBank* bank = Animation::SequenceMainBank();
  ASSERT_NE(bank, nullptr);
  // Returns null for an unknown name. The cast is unchecked, so ask only for clip entries such as
  // A to D, not for the sets in the same bank.
  const auto clip = [&](const char* name) {
    for (int i = 0; i < bank->Count(); ++i)
      if (std::strcmp(bank->At(i)->name, name) == 0) return static_cast<const ClipSequence*>(bank->At(i));
    return static_cast<const ClipSequence*>(nullptr);
  };
  const struct {
    const char* from;
    // B names no follow-up and repeats itself; C reaches the same result by naming itself.
    const char* next;
  } cases[] = {{"A", "B"}, {"B", "B"}, {"C", "C"}};
  for (const auto& c : cases) {
    SequenceNodeController* n = Node(clip(c.from), 1.5f, 7, true);
    const float origin[3] = {0, 0, 0};
    n->Start(origin, 0.0f);
    // Plays 30 * 1.5 = 45 frames from frame 7, past the end of all three clips. The follow-up
    // still starts at frame 0, so the overshoot isn't carried over, while rate and mirroring are.
    n->Update(30);
    Animation::AnimationController* out = nullptr;
    Animation::AnimationController* next = n->MakeNext(&out);
    ASSERT_NE(next, nullptr) << c.from;
    EXPECT_EQ(out, next);
    EXPECT_EQ(next->refs, 1);
    ASSERT_EQ(next->GetType(), Animation::ANIMCTRL_SEQUENCENODE);
    auto* node = static_cast<SequenceNodeController*>(next);
    EXPECT_STREQ(node->Clip()->name, c.next) << c.from;
    EXPECT_EQ(node->GetRate(), 1.5f);
    EXPECT_TRUE(node->Mirrored());
    EXPECT_EQ(node->StartFrame(), 0.0f);
    EXPECT_EQ(node->GetSequence(), node->Clip());
    Animation::Release(next);
  }
  // A move that runs on into a set: the set's play controller with the
  // request's speed, phase and turn (travel heading less facing).
  SequenceNodeController* d = Node(clip("D"), 1.0f, 0, false);
  // The out pointer is optional, and the follow-up can be made from a node that was never started.
  Animation::AnimationController* next = d->MakeNext(nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->refs, 1);
  ASSERT_EQ(next->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE);
  EXPECT_STREQ(next->GetSequence()->name, "RUN_DS");
  const float origin[3] = {0, 0, 0};
  next->Start(origin, 0.5f);
  EXPECT_FLOAT_EQ(next->GetSpeed(), 2.5f);
  EXPECT_FLOAT_EQ(next->GetPhase(), 0.25f);
  EXPECT_FLOAT_EQ(next->GetTravelHeading() - next->GetHeading(), 0.125f);
  Animation::Release(next);
}

// Over the shipped tables: a node of every clip sequence with a default
// follow-up makes what the follow-up names, a node on the clip its node
// request names or the play controller of the set its sequence request
// starts, never another entry in their place.
TEST_F(NodeControllerTest, EveryShippedFollowUpMakesWhatItNames) {
  const char* source = ostest::SourceDirText();
  if (!source) GTEST_SKIP() << ostest::WhyNoTree({}, "source");
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(animbank::CompileFolder(std::string(source) + "/tools/data_anim", &image, &error)) << error;
  char why[160] = "";
  ASSERT_TRUE(Animation::SequenceBank::Load(image.data(), image.size(), why, sizeof why)) << why;
  const SequenceBank* bank = Animation::SequenceMainBank();
  // Stands in for a null sequence, so a mismatch is reported as text instead of passing a null
  // name on.
  const auto name = [](const Sequence* s) { return s ? s->name : "none"; };
  for (int i = 0; i < bank->Count(); ++i) {
    const Sequence* s = bank->At(i);
    const Animation::SequenceRequestBase* request = s->GetFollowUpRequest();
    if (s->GetKind() != KIND_CLIP || !request) continue;
    // The source node stays referenced until teardown, so blocks pile up over the loop; only the
    // follow-up is released on each pass.
    Animation::AnimationController* next = Node(static_cast<const ClipSequence*>(s), 1.0f, 0, false)->MakeNext(nullptr);
    ASSERT_NE(next, nullptr) << s->name;
    if (request->GetType() == Animation::SEQREQUEST_NODE) {
      EXPECT_EQ(next->GetType(), Animation::ANIMCTRL_SEQUENCENODE) << s->name;
      EXPECT_STREQ(name(next->GetSequence()), name(s->GetNext())) << s->name;
    } else {
      const auto* r = static_cast<const SequenceRequest*>(request);
      EXPECT_EQ(next->GetType(), Animation::ANIMCTRL_PLAYSEQUENCE) << s->name;
      // The low 16 bits of the request's id are the index of the set in the bank.
      EXPECT_STREQ(name(next->GetSequence()), name(bank->At(static_cast<int>(r->Id() & 0xFFFF)))) << s->name;
      EXPECT_EQ(next->GetSpeed(), r->Speed()) << s->name;
    }
    Animation::Release(next);
  }
  // The reception's run and the duel's tackles run on into locomotion.
  for (const char* move : {"RECEIVE_RUN", "JOSTLE_AUTO_TACKLE_RIGHT_EVEN", "JOSTLE_AGGR_TACKLE_RIGHT",
                           "JOSTLE_AGGR_TACKLE_LEFT"}) {
    const Sequence* s = Animation::SequenceBank::FindByName(move);
    ASSERT_NE(s, nullptr) << move;
    // The loop above skips entries without a follow-up, so a move that lost its own would go
    // unnoticed there; these four are required to have one.
    ASSERT_NE(s->GetFollowUpRequest(), nullptr) << move;
    EXPECT_EQ(s->GetFollowUpRequest()->GetType(), Animation::SEQREQUEST_SEQUENCE) << move;
  }
}

}  // namespace
