// The reception node: how it drives the body, when it touches and what it
// promises its owner.
#include "anim/ctrl_receive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbody.h"
#include "anim/matchbank.h"
#include "anim/tests/bank_text.h"

namespace {

struct Touch {
  float target[3];
  float heading;
  int ticks;
};
std::vector<Touch> g_touches;
std::vector<int> g_turns;

void OnContact(void*, void* owner, const float* target, float heading, int ticks,
               Animation::AnimController*) {
  EXPECT_NE(owner, nullptr);
  g_touches.push_back({{target[0], target[1], target[2]}, heading, ticks});
}
void OnTurn(void*, void*, int ticks) { g_turns.push_back(ticks); }

class ReceiveNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Animation::SequenceInstancePool::Reset();
    Animation::ReceiveNodeReset();
    g_touches.clear();
    g_turns.clear();
    // A run whose contact comes 8 ticks in, 24 ahead; the same run without
    // its contact; the sequence both follow up with.
    std::string error;
    ASSERT_TRUE(
        banktext::Load("seq RUN duration=16 next=NEXT\n"
                       "event 27 8 distance=24\n"
                       "seq RUN_BARE duration=16 next=NEXT\n"
                       "seq NEXT duration=40\n"
                       // Strides that travel: the contacts count from where
                       // the body stands as the cycle starts.
                       "seq STRIDE duration=16 speed=7.0 next=NEXT\n"
                       "event 27 8 distance=80\n"
                       "seq STRIDE_WIDE duration=16 speed=3.0 next=NEXT\n"
                       "event 27 8 angle=0.25 distance=40\n",
                       &error))
        << error;
    run_ = banktext::Find("RUN");
    next_ = banktext::Find("NEXT");
  }
  void TearDown() override { Animation::SequenceInstancePool::Reset(); }

  Animation::AnimController* Start() {
    Animation::ReceiveCallbacks cb;
    cb.onContact = OnContact;
    cb.onTurn = OnTurn;
    cb.owner = &owner_;
    Animation::AnimController* c =
        Animation::ReceiveController(Animation::SequenceInstancePool::Alloc(nullptr, -1), &body_, run_, cb);
    body_.SetController(c, body_.GetHeading(), 6.0f);
    return c;
  }

  Animation::MatchBody holder_;
  PlayerBody& body_ = *holder_;
  const Animation::Bank::Sequence* run_ = nullptr;
  const Animation::Bank::Sequence* next_ = nullptr;
  int owner_ = 0;
};

TEST_F(ReceiveNodeTest, RunsAlongItsHeadingAndTouchesOnceACycle) {
  body_.SetHeading(0.25f);  // already facing the run (+x)
  Animation::AnimController* c = Start();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, Animation::ANIMCTRL_RECEIVE);
  Animation::ReceiveNode* n = Animation::ReceiveNodeOf(c);
  ASSERT_NE(n, nullptr);
  EXPECT_FLOAT_EQ(n->runHeading, 0.25f);  // a node starts along the body
  n->runSpeed = 4.0f;
  float at[3];
  EXPECT_EQ(Animation::ReceiveNodeTicksToTouch(c, at), 8);
  // Standing now: the feet 8 ticks at 4 ahead plus the contact's reach.
  EXPECT_NEAR(at[0], 8 * 4.0f + 24.0f, 1e-3f);
  Animation::SplitAdvance(&body_, 7);
  EXPECT_TRUE(g_touches.empty());
  Animation::SplitAdvance(&body_, 1);  // the contact frame
  ASSERT_EQ(g_touches.size(), 1u);
  EXPECT_EQ(g_touches[0].ticks, 16);
  EXPECT_FLOAT_EQ(g_touches[0].heading, 0.25f);
  EXPECT_GT(g_touches[0].target[0], body_.GetPosition()[0] + 24.0f);
  // The cycle loops: the next touch a whole cycle later.
  EXPECT_EQ(Animation::ReceiveNodeTicksToTouch(c, nullptr), 16);
  Animation::SplitAdvance(&body_, 16);
  EXPECT_EQ(g_touches.size(), 2u);
  EXPECT_GT(body_.GetPosition()[0], 50.0f);
  EXPECT_NEAR(body_.GetPosition()[2], 0.0f, 1e-3f);
  EXPECT_TRUE(Animation::ReceiveNodeIsReady(c));
}

TEST_F(ReceiveNodeTest, ReachIsTheContactLessTheRootTravelUpToIt) {
  struct Case {
    const char* sequence;
    float reach, angle;
  } cases[] = {
      {"RUN", 24.0f, 0.0f},          // no travel: the event's own distance
      {"STRIDE", 24.0f, 0.0f},       // 80 ahead of the start, 56 run by the contact
      {"STRIDE_WIDE", 46.648f, 0.33601f},  // (40, 0) from the start less (0, 24)
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sequence);
    run_ = banktext::Find(k.sequence);
    ASSERT_NE(run_, nullptr);
    const Animation::ReceiveNode* n = Animation::ReceiveNodeOf(Start());
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->reach, k.reach, 1e-2f);
    EXPECT_NEAR(n->reachAngle, k.angle, 1e-4f);
  }
}

TEST_F(ReceiveNodeTest, RootMotionCarriesTheBodyOnceToTheFeetItPromised) {
  // A travelling stride run at 4 (slower than its own 7): the root motion,
  // scaled to the body's pace, moves the body, and its run under the record
  // does not move it as well; over the cycle's end nothing of the step is
  // lost.
  run_ = banktext::Find("STRIDE");
  body_.SetHeading(0.25f);
  body_.speed = 4.0f;
  Animation::AnimController* c = Start();
  Animation::ReceiveNode* n = Animation::ReceiveNodeOf(c);
  ASSERT_NE(n, nullptr);
  n->runSpeed = 4.0f;
  float promised[3];
  ASSERT_EQ(Animation::ReceiveNodeTicksToTouch(c, promised), 8);
  Animation::SplitAdvance(&body_, 8);
  ASSERT_EQ(g_touches.size(), 1u);
  EXPECT_NEAR(body_.GetPosition()[0], 32.0f, 1e-2f);
  EXPECT_NEAR(body_.GetPosition()[2], 0.0f, 1e-3f);
  // The foot at the touch is where the node said it would be.
  EXPECT_NEAR(promised[0], body_.GetPosition()[0] + n->reach, 1e-2f);
  // The touch pushes the ball to the feet a cycle on.
  EXPECT_NEAR(g_touches[0].target[0], body_.GetPosition()[0] + 16 * 4.0f + 24.0f, 1e-2f);
  Animation::SplitAdvance(&body_, 20);  // past the cycle's end
  EXPECT_NEAR(body_.GetPosition()[0], 28 * 4.0f, 2e-2f);
  ASSERT_EQ(g_touches.size(), 2u);
}

TEST_F(ReceiveNodeTest, TurnsOnTheSpotBelowWalkingSpeedAndTellsItsOwner) {
  Animation::AnimController* c = Start();
  Animation::ReceiveNode* n = Animation::ReceiveNodeOf(c);
  n->runHeading = -0.27f;
  n->runSpeed = 0.0f;
  Animation::SplitAdvance(&body_, 1);
  EXPECT_EQ(n->subNode, Animation::RECEIVE_SUBNODE_TURN);
  ASSERT_EQ(g_turns.size(), 1u);
  EXPECT_EQ(g_turns[0], 5);  // 0.27 turn at 0.06 a tick
  EXPECT_EQ(body_.speed, 0.0f);
  Animation::SplitAdvance(&body_, 3);
  EXPECT_EQ(g_turns.size(), 1u);  // once a turn
  Animation::SplitAdvance(&body_, 3);
  EXPECT_EQ(n->subNode, Animation::RECEIVE_SUBNODE_RUN);
  EXPECT_NEAR(body_.GetHeading(), -0.27f, 1e-5f);
  // Keeping the target heading overrides the run heading.
  body_.facingRequest = 0.1f;
  n->keepTargetHeading = true;
  Animation::SplitAdvance(&body_, 10);
  EXPECT_NEAR(body_.GetHeading(), 0.1f, 1e-5f);
}

TEST_F(ReceiveNodeTest, NodeWithoutContactFallsBackAndFollowsUp) {
  run_ = banktext::Find("RUN_BARE");
  Animation::AnimController* c = Start();
  Animation::SplitAdvance(&body_, 4);
  float at[3];
  EXPECT_EQ(Animation::ReceiveNodeTicksToTouch(c, at), -1);
  EXPECT_EQ(Animation::ReceiveNodeFallbackTouch(c, at), 12);
  EXPECT_EQ(at[0], body_.GetPosition()[0]);
  EXPECT_TRUE(g_touches.empty());
  Animation::AnimationController* f = Animation::ReceiveNodeFollowUp(c);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetSequence(), next_);
  EXPECT_EQ(Animation::ReceiveNodeOf(dynamic_cast<Animation::AnimController*>(f)), nullptr);
  // The node fades out over the follow-up's blend; then its block is
  // released and it is no node.
  body_.SetController(f, 0.0f, 4.0f);
  EXPECT_NE(Animation::ReceiveNodeOf(c), nullptr);
  Animation::SplitAdvance(&body_, 4);
  EXPECT_EQ(Animation::ReceiveNodeOf(c), nullptr);
}

TEST_F(ReceiveNodeTest, RecordsRunOutWithoutTouchingThePool) {
  std::vector<Animation::MatchBody> bodies(Animation::ANIMCTRL_RECEIVE_NODES + 1);
  Animation::ReceiveCallbacks cb;
  int made = 0;
  for (Animation::MatchBody& b : bodies) {
    Animation::AnimController* c =
        Animation::ReceiveController(Animation::SequenceInstancePool::Alloc(nullptr, -1), b.get(), run_, cb);
    if (!c) break;
    b->SetController(c, 0.0f, 6.0f);
    ++made;
  }
  EXPECT_EQ(made, Animation::ANIMCTRL_RECEIVE_NODES);
  // Ending one node frees its record for the next.
  bodies[0]->SetController(nullptr, 0.0f, 0.0f);
  EXPECT_NE(Animation::ReceiveController(Animation::SequenceInstancePool::Alloc(nullptr, -1), bodies.back().get(),
                                         run_, cb),
            nullptr);
}

}  // namespace
