#include "anim/body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/blendctrl.h"
#include "anim/matchbank.h"
#include "anim/matchbody.h"
#include "anim/nodectrl.h"
#include "anim/tests/bank_text.h"
#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/pose/pose_list.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "os/testing/treedirs.h"
#include "platform/memory.h"
#include "vorn/data/dataobjects.h"

namespace {

TEST(Turn, WrapAndTurnTowards) {
  struct Case {
    float in, wrapped;
  } wraps[] = {{0.5f, -0.5f}, {-0.5f, -0.5f}, {0.75f, -0.25f}, {-0.75f, 0.25f}, {1.25f, 0.25f}, {0.0f, 0.0f}};
  for (const Case& c : wraps) EXPECT_FLOAT_EQ(Animation::WrapTurn(c.in), c.wrapped) << c.in;
  EXPECT_FLOAT_EQ(Animation::TurnTowards(0.45f, -0.45f, 0.06f), -0.49f);  // across the wrap
  EXPECT_FLOAT_EQ(Animation::TurnTowards(0.0f, 0.02f, 0.06f), 0.02f);
  EXPECT_FLOAT_EQ(Animation::TurnTowards(0.0f, -0.3f, 0.06f), -0.06f);
  float out[3];
  const float origin[3] = {1, 7, 2};
  Animation::PointAtDistance(origin, 10, 0.25f, out);
  EXPECT_NEAR(out[0], 11, 1e-5);
  EXPECT_EQ(out[1], 7);
  EXPECT_NEAR(out[2], 2, 1e-5);
}

// The match body: its controllers, their fades, end callbacks and root
// motion.

TEST(Body, ControllersComeFromAFixedPool) {
  Animation::SequenceInstancePool::Reset();
  std::string error;
  ASSERT_TRUE(banktext::Load("seq WALK duration=20\n", &error)) << error;
  const Animation::Bank::Sequence* seq = banktext::Find("WALK");
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  Animation::AnimationController* c = Animation::ClipNode(seq, 1.0f);
  body.SetController(c, 0.1f, 20.0f);
  EXPECT_EQ(body.GetCurrentSequence(), seq);
  Animation::SplitAdvance(&body, 5);
  EXPECT_EQ(c->GetTime(), 5.0f);
  while (Animation::ClipNode(seq, 1.0f)) {
  }
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), Animation::ANIMPOOL_BLOCKS);
  body.SetController(nullptr, 0.0f, 0.0f);  // releases its controller
  EXPECT_EQ(body.GetCurrentSequence(), nullptr);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), Animation::ANIMPOOL_BLOCKS - 1);
  Animation::SequenceInstancePool::Reset();
}

// A played node fades in over its blend frames through the body's root: the
// one it replaces keeps its clock running and its reference until the fade
// ends; a blend of 0 replaces at once, and a play during a fade replaces the
// one fading in while the other keeps fading out.
TEST(Body, PlayedNodesCrossFadeOverTheirBlendFrames) {
  Animation::SequenceInstancePool::Reset();
  std::string error;
  ASSERT_TRUE(banktext::Load("seq A duration=40\nseq B duration=40\nseq C duration=40\n", &error)) << error;
  const auto node = [](const char* name) { return Animation::ClipNode(banktext::Find(name), 1.0f); };
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  Animation::AnimationController* a = node("A");
  body.SetController(a, 0.0f, 0.0f);
  EXPECT_EQ(body.Root()->CurrentSlot().factor, 1.0f) << "nothing to fade from: in at once";
  Animation::AnimationController* b = node("B");
  body.SetController(b, 0.25f, 10.0f);
  EXPECT_EQ(body.GetCurrent(), b);
  EXPECT_EQ(body.GetCurrentSequence(), banktext::Find("B"));
  EXPECT_EQ(body.Root()->Previous(), a);
  EXPECT_FLOAT_EQ(body.GetHeading(), 0.25f);
  Animation::SplitAdvance(&body, 4);
  EXPECT_NEAR(body.Root()->CurrentSlot().factor, 0.4f, 1e-6f);
  EXPECT_EQ(a->GetTime(), 4.0f) << "the one fading out plays on";
  EXPECT_EQ(b->GetTime(), 4.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 2);

  // Below half faded in, a new play takes B's slot; A keeps fading out.
  Animation::AnimationController* c = node("C");
  body.SetController(c, 0.0f, 10.0f);
  EXPECT_EQ(body.Root()->Previous(), a);
  EXPECT_EQ(body.Root()->CurrentSlot().factor, 0.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 2) << "B released";
  Animation::SplitAdvance(&body, 10);
  EXPECT_EQ(body.Root()->Previous(), nullptr);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 1) << "A released as the fade ends";
  EXPECT_EQ(c->GetTime(), 10.0f);

  // Blend 0: the old one goes in the same call.
  Animation::AnimationController* d = node("A");
  body.SetController(d, 0.0f, 0.0f);
  EXPECT_EQ(body.Root()->Previous(), nullptr);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 1);
  // During a fade, releasing the body's node takes the one fading out too.
  body.SetController(node("B"), 0.0f, 8.0f);
  Animation::ReleaseNodeTree(&body, body.GetCurrent());
  EXPECT_EQ(body.GetCurrent(), nullptr);
  EXPECT_EQ(body.Root()->Previous(), nullptr);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);

  // A reset of the pool frees the blocks under the root: at its next step
  // the body forgets them and plays on.
  body.SetController(node("A"), 0.0f, 0.0f);
  body.SetController(node("B"), 0.0f, 8.0f);
  Animation::SequenceInstancePool::Reset();
  EXPECT_EQ(body.GetCurrent(), nullptr);
  Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(body.Root()->Previous(), nullptr);
  body.SetController(node("C"), 0.0f, 8.0f);
  Animation::SplitAdvance(&body, 2);
  EXPECT_EQ(body.GetCurrentSequence(), banktext::Find("C"));
  EXPECT_EQ(body.GetCurrent()->GetTime(), 2.0f);
  body.SetController(nullptr, 0.0f, 0.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
  Animation::SequenceInstancePool::Reset();
}

// The poke plays a frame blend set (type 12): the body's end callback runs
// once, in the tick the set's member ends (its duration at the contact over
// the wanted frame), and playing another controller drops it.
TEST(Body, FrameSetPokeCallsItsEndOnceAtTheSetsEnd) {
  Animation::SequenceInstancePool::Reset();
  static int ends = 0;
  ends = 0;
  std::string error;
  ASSERT_TRUE(banktext::Load("seq POKE duration=30\nevent 27 10 distance=20\n"
                             "seq POKE_SET node=7 set=frames duration=30\nmembers POKE\n",
                             &error))
      << error;
  const Animation::Bank::FrameBlendSet* set = Animation::SequenceBank::FrameSetOf(banktext::Find("POKE"));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set, static_cast<const void*>(banktext::Find("POKE_SET")));
  EXPECT_EQ(Animation::SequenceBank::FrameSetOf(banktext::Find("POKE_SET")), nullptr);
  const auto count = [](void* n) { ++*static_cast<int*>(n); };
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  // Wanted frame 20 clamps to the set's only contact frame, 10: the member
  // plays at its own pace and ends at 30.
  body.SetController(Animation::Bank::AnimationControllerType12::Make(set, 20, false), 0.0f, 0.0f);
  body.SetEndCallback(count, &ends);
  EXPECT_EQ(body.GetCurrent()->GetType(), Animation::ANIMCTRL_POKE);
  EXPECT_EQ(body.GetCurrentSequence(), static_cast<const void*>(set));
  Animation::SplitAdvance(&body, 29);
  EXPECT_EQ(ends, 0);
  Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(ends, 1);
  Animation::SplitAdvance(&body, 5);
  EXPECT_EQ(ends, 1) << "once";
  // A new play drops a callback that has not run.
  body.SetController(Animation::Bank::AnimationControllerType12::Make(set, 10, false), 0.0f, 0.0f);
  body.SetEndCallback(count, &ends);
  body.SetController(nullptr, 0.0f, 0.0f);
  Animation::SplitAdvance(&body, 40);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
  Animation::SequenceInstancePool::Reset();
}


// Given a frame, the end callback runs once in the tick the current node's
// time reaches it, before the node's own end (the kick-off partner's stand
// hands over to his trap so); a frame past the end waits for it.
TEST(Body, EndCallbackAtAFrameRunsOnceWhenTheNodeReachesIt) {
  Animation::SequenceInstancePool::Reset();
  static int ends = 0;
  std::string error;
  ASSERT_TRUE(banktext::Load("seq STAND duration=20\n", &error)) << error;
  const auto count = [](void* n) { ++*static_cast<int*>(n); };
  struct Case {
    float frame;
    int ticks;  // to the callback
  } cases[] = {{7.0f, 7}, {1.0f, 1}, {20.0f, 20}, {25.0f, 25}, {-1.0f, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    ends = 0;
    Animation::MatchBody bodyHeld;
    PlayerBody& body = *bodyHeld;
    body.SetController(Animation::ClipNode(banktext::Find("STAND"), 1.0f), 0.0f, 4.0f);
    body.SetEndCallback(count, &ends, c.frame);
    EXPECT_TRUE(body.HasEndCallback(count, &ends));
    Animation::SplitAdvance(&body, c.ticks - 1);
    EXPECT_EQ(ends, 0);
    Animation::SplitAdvance(&body, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(body.HasEndCallback(count, &ends));
    Animation::SplitAdvance(&body, 30);
    EXPECT_EQ(ends, 1) << "once";
    body.SetController(nullptr, 0.0f, 0.0f);
  }
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
}
// A clip the match plays through holds the body against a move target
// until it has played out, its end callback running once; a stand's clip
// node gives way to the target at once.
TEST(Body, APlayedThroughClipMovesTheBodyAndHoldsUntilItsEnd) {
  Animation::SequenceInstancePool::Reset();
  std::string error;
  // A walk set for the movement to come back on.
  ASSERT_TRUE(banktext::Load("seq F_STAND kind=60 group=0 duration=32\nevent 39 0 value=0\nevent 40 0 value=0\n"
                             "seq F_JOG kind=60 group=0 duration=24 speed=5.0\nevent 39 0 value=5\n"
                             "seq F_SS node=7 kind=60 group=1 duration=32 set=speed\nentry F_STAND\nentry F_JOG\n"
                             "seq PLAYER_WALK_MG node=7 kind=60 group=2 duration=32 set=direction\nentry F_SS\n"
                             "seq STEP duration=10 speed=2.0\n",
                             &error))
      << error;
  const Animation::Bank::Sequence* step = banktext::Find("STEP");
  static int ends = 0;
  const auto count = [](void* n) { ++*static_cast<int*>(n); };
  struct Case {
    bool through;
    int heldTicks;  // the clip stays current this long with a target set
  } cases[] = {{true, 10}, {false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.through ? "played through" : "stand");
    ends = 0;
    Animation::MatchBody bodyHeld;
    PlayerBody& body = *bodyHeld;
    if (c.through) {
      ASSERT_NE(Animation::PlayClip(&body, step, 0.25f, 0.0f, 1.0f, 0.0f, false, count, &ends), nullptr);
      EXPECT_TRUE(body.PlaysThrough());
    } else {
      body.SetController(Animation::ClipNode(step, 1.0f), 0.25f, 0.0f);
      EXPECT_FALSE(body.PlaysThrough());
    }
    const float far[3] = {0.0f, 0.0f, 5000.0f};
    body.SetTargetPosition(far, 0);
    body.requestedSpeed = 5.0f;
    for (int t = 0; t < c.heldTicks; ++t) {
      Animation::SplitAdvance(&body, 1);
      ASSERT_EQ(body.GetCurrentSequence(), step) << "tick " << t;
    }
    if (c.through) EXPECT_EQ(ends, 1);
    Animation::SplitAdvance(&body, 1);
    EXPECT_NE(body.GetCurrentSequence(), step);
    EXPECT_FALSE(body.PlaysThrough());
    EXPECT_EQ(ends, c.through ? 1 : 0);
  }
  Animation::SequenceInstancePool::Reset();
}

// A move without a contact played on the bank's node (a set-play feint, a
// trick) carries a running body by the node's own motion alone: his run
// toward a target does not move him as well while it plays, and he leaves
// it at the node's pace.
TEST(Body, APlayedClipCarriesARunningBodyByItsMotionAlone) {
  Animation::SequenceInstancePool::Reset();
  std::string error;
  ASSERT_TRUE(banktext::Load("seq FEINT duration=20 speed=2.0\n", &error)) << error;
  for (const bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "as played");
    Animation::MatchBody bodyHeld;
    PlayerBody& body = *bodyHeld;
    body.SetHeading(body.facingRequest = 0.25f);
    body.speed = 6.0f;
    const float far[3] = {5000.0f, 0.0f, 0.0f};
    body.SetTargetPosition(far, 0);
    body.requestedSpeed = 6.0f;
    const Animation::AnimationController* c =
        Animation::PlayClip(&body, banktext::Find("FEINT"), 0.25f, 0.0f, 1.0f, 0.0f, mirrored);
    ASSERT_NE(c, nullptr);
    // The way the node's motion goes (straight ahead: the feint has no turn).
    float travelled = 0.0f;
    for (int t = 0; t < 20; ++t) {
      Animation::SplitAdvance(&body, 1);
      ASSERT_EQ(body.GetCurrent(), c) << "tick " << t;
      travelled += c->GetSpeed();
    }
    EXPECT_NEAR(body.GetPosition()[0], travelled, 1e-2f);
    EXPECT_NEAR(body.GetPosition()[2], 0.0f, 1e-2f);
    EXPECT_NEAR(body.speed, c->GetSpeed(), 1e-4f);
    Animation::ReleaseNodeTree(&body, body.GetCurrent());
  }
  Animation::SequenceInstancePool::Reset();
}

// The match body posed on the match figure and the kit's clips.

// The match figure and the kit's clips of the data set (skl.ebo, ai.ebo of
// the build's staging folder), held by the manager for one test.
struct HeldKit {
  HeldKit() {
    const char* dir = ostest::BinaryDirText();
    if (!dir) return;
    const std::filesystem::path stage = std::filesystem::path(dir) / "tools/data_be/dress0";
    const std::string skl = Read(stage / "skl.ebo"), ai = Read(stage / "ai.ebo");
    if (skl.empty() || ai.empty()) return;
    blocks[0] = Copy(skl);
    blocks[1] = Copy(ai);
    manager = Animation::CreateAnimationManager();
    EXPECT_EQ(manager->StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
    EXPECT_EQ(manager->AddDataBlock(blocks[0], static_cast<uint32_t>(skl.size())), 1);
    EXPECT_EQ(manager->AddDataBlock(blocks[1], static_cast<uint32_t>(ai.size())), 1);
    ready = manager->BuildFigure(blocks[0]).empty();
  }
  ~HeldKit() {
    Animation::SequenceBank::Clear();
    if (manager) manager->ShutdownGraph();
    for (void* b : blocks) MEM_free(b);
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void* Copy(const std::string& bytes) {
    void* b = MEM_allocaligned("body test", bytes.size(), 128, 0, 0);
    std::memcpy(b, bytes.data(), bytes.size());
    return b;
  }
  Animation::AnimationManager* manager = nullptr;
  void* blocks[2] = {};
  bool ready = false;
};


// One sequence node fading into another from its first frames, the pose
// seen several times a frame (the body moved between), and a third played
// before the fade is half done: every pose tree, slot set and record goes
// back to the pose list once the body is gone, and none ran short.
TEST(Body, NodesFadingIntoNodesGiveEveryPoseTreeBack) {
  HeldKit kit;
  if (!kit.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  std::string error;
  ASSERT_TRUE(banktext::Load("seq IDLE duration=59\nseq KICK_SHOT duration=30 speed=1.0\n", &error)) << error;
  Animation::PoseList* list = Animation::GetPoseServices().poseList;
  ASSERT_NE(list, nullptr);
  constexpr int kNodes = Animation::PoseList::ClassFor(sizeof(Animation::PoseTree));
  constexpr int kSets = Animation::PoseList::ClassFor(sizeof(Animation::SlotSet));
  constexpr int kRecords = Animation::PoseList::ClassFor(sizeof(Animation::PoseRecord));
  const uint32_t nodes = list->FreeCount(kNodes), sets = list->FreeCount(kSets),
                 records = list->FreeCount(kRecords), shortages = list->Shortages();
  {
    Animation::MatchBody bodyHeld;
    PlayerBody& body = *bodyHeld;
    float at[3] = {100, 0, -50};
    body.SetPosition(at);
    const auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
          ASSERT_NE(Animation::BodyPose(&body), nullptr);
          at[0] += 1.0f;
          body.SetPosition(at);
        }
        Animation::SplitAdvance(&body, 1);
      }
    };
    body.SetController(Animation::ClipNode(banktext::Find("IDLE"), 1.0f), 0.0f, 0.0f);
    frames(3);
    body.SetController(Animation::ClipNode(banktext::Find("KICK_SHOT"), 1.0f), 0.25f, 8.0f);
    frames(2);
    body.SetController(Animation::ClipNode(banktext::Find("IDLE"), 1.0f), 0.5f, 8.0f);
    frames(12);
    body.SetController(nullptr, 0.0f, 0.0f);
    frames(1);
  }
  EXPECT_EQ(list->FreeCount(kNodes), nodes);
  EXPECT_EQ(list->FreeCount(kSets), sets);
  EXPECT_EQ(list->FreeCount(kRecords), records);
  EXPECT_EQ(list->Shortages(), shortages);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
}




}  // namespace

namespace {

// The height of the root bone: a jumping header lifts the whole figure.
float RootHeight(PlayerBody& body) {
  body.EndFrame();
  return Animation::BodyPose(&body)[0].m[13];
}

// The bank's sequence node playing the named clip from the time at the rate.
Animation::AnimationController* Node(const char* name, float rate, float time) {
  return Animation::Bank::SequenceNodeController::Make(
      static_cast<const Animation::Bank::ClipSequence*>(banktext::Find(name)), rate, time, false);
}

}  // namespace


// A contact sequence played during a fade (over a header held in the air)
// with more blend frames than ticks to its contact has faded in by the
// contact, however far into the sequence it starts: there the kicking toe
// is where the kick alone puts it, on the contact event's point (20 ahead,
// 0.03 turns right, on the ground). A clock that stands still never reaches
// its contact and keeps its blend.
TEST(Body, AContactPlayedDuringAFadeMeetsItsPoint) {
  HeldKit kit;
  if (!kit.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  Animation::SequenceInstancePool::Reset();
  std::string error;
  ASSERT_TRUE(banktext::Load("seq SP_B_JUMP_HEADER_FINISH duration=40\nevent 27 20 distance=40 height=176\n"
                             "seq FT_0002_0SP_S0 duration=24 speed=0.0\nevent 21 0 angle=0.0\n"
                             "event 27 8 angle=0.03 distance=20 height=0\n",
                             &error))
      << error;
  constexpr int kToeR = 25;
  const float at[3] = {40, 0, -60}, h = 0.2f;
  const float point[3] = {at[0] + 20.0f * std::sin(6.2831853f * (h + 0.03f)), 0.0f,
                          at[2] + 20.0f * std::cos(6.2831853f * (h + 0.03f))};
  for (const float start : {0.0f, 5.0f}) {
    SCOPED_TRACE(start);
    const int ticks = static_cast<int>(8.0f - start);
    Animation::MatchBody aloneHeld;
    PlayerBody& alone = *aloneHeld;
    alone.SetPosition(at);
    alone.SetHeading(alone.facingRequest = h);
    alone.SetController(Node("FT_0002_0SP_S0", 1.0f, start), h, 0.0f);
    Animation::SplitAdvance(&alone, ticks);
    float expected[3];
    alone.GetBonePosition(kToeR, nullptr, expected);

    Animation::MatchBody bodyHeld;

    PlayerBody& body = *bodyHeld;
    body.SetPosition(at);
    body.SetHeading(body.facingRequest = h);
    body.SetController(Node("SP_B_JUMP_HEADER_FINISH", 0.0f, 20.0f), h, 0.0f);
    body.SetController(Node("FT_0002_0SP_S0", 1.0f, start), h, 12.0f);
    Animation::SplitAdvance(&body, ticks - 1);
    EXPECT_GT(body.Root()->FadeWeight(), 0.0f) << "still fading the tick before";
    Animation::SplitAdvance(&body, 1);
    EXPECT_EQ(body.Root()->FadeWeight(), 0.0f);
    float toe[3];
    body.GetBonePosition(kToeR, nullptr, toe);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(toe[k], expected[k], 1e-3f) << k;
    EXPECT_LT(std::hypot(toe[0] - point[0], toe[2] - point[2]), 4.0f);
    EXPECT_LT(toe[1], 6.0f) << "on the ground";
    body.SetController(nullptr, h, 0.0f);
    alone.SetController(nullptr, h, 0.0f);
  }
  Animation::MatchBody heldHeld;
  PlayerBody& held = *heldHeld;
  held.SetController(Node("FT_0002_0SP_S0", 1.0f, 0.0f), h, 0.0f);
  held.SetController(Node("SP_B_JUMP_HEADER_FINISH", 0.0f, 0.0f), h, 12.0f);
  EXPECT_NEAR(held.Root()->GetBlendRemaining(), 12.0f, 1e-5f);
  held.SetController(nullptr, h, 0.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
  Animation::SequenceInstancePool::Reset();
}

