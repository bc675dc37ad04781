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
#include "anim/tests/bank_text.h"
#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/enc/skeleton.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/pose/pose_list.h"
#include "anim/vornanim/pose/pose_tree.h"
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

// The kinematic body's own steering and standing figure.
#ifndef KIVO_ANIMATED_BODY
int TicksToArrive(PlayerBody& body, int mode) {
  const float target[3] = {0, 0, 480};
  body.RequestTopSpeed();
  body.SetTargetPosition(target, mode);
  for (int tick = 1; tick <= 1000; ++tick) {
    Animation::SplitAdvance(&body, 1);
    if (!body.hasMoveTarget) return tick;
  }
  return -1;
}

TEST(Body, ArrivesInTheTicksItsLimitsGive) {
  // Speed 0.4 more each tick up to the default 9: 23 ticks cover 110.2
  // units, the other 369.8 take 41 full ticks and the 65th lands on the
  // target.
  PlayerBody body;
  EXPECT_EQ(TicksToArrive(body, 0), 65);
  EXPECT_EQ(body.GetPosition()[2], 480.0f);
  EXPECT_EQ(body.speed, 0.0f);
  // Mode 1 brakes to arrive: later, and never faster than it could stop.
  PlayerBody braking;
  const int ticks = TicksToArrive(braking, 1);
  EXPECT_GT(ticks, 65);
  EXPECT_LT(ticks, 85);
  // A lower maximum: 10 ticks to speed 4 (22 units), then 458 / 4.
  PlayerBody slow;
  slow.topSpeed = 4.0f;
  EXPECT_EQ(TicksToArrive(slow, 0), 10 + 115);
}

TEST(Body, StandsOnARequestedSpeedOfZero) {
  // A target does not set the body going by itself: a requested speed of 0
  // stands, as the animated body does; a running body brakes to a stand.
  const float target[3] = {0, 0, 480};
  PlayerBody body;
  body.SetTargetPosition(target, 0);
  for (int tick = 0; tick < 30; ++tick) Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(body.GetPosition()[2], 0.0f);
  EXPECT_EQ(body.speed, 0.0f);
  body.requestedSpeed = 6.0f;
  for (int tick = 0; tick < 20; ++tick) Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(body.speed, 6.0f);
  body.requestedSpeed = 0.0f;
  for (int tick = 0; tick < 15; ++tick) Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(body.speed, 0.0f);
  EXPECT_TRUE(body.hasMoveTarget);
}

TEST(Body, TurnsSlowerAboveSpeedFour) {
  PlayerBody body;
  body.SetHeading(0.0f);
  const float behind[3] = {0, 0, -1000};
  body.SetTargetPosition(behind, 0);
  Animation::SplitAdvance(&body, 1);
  EXPECT_FLOAT_EQ(body.GetHeading(), -0.06f);
  PlayerBody fast;
  fast.speed = 6.0f;
  const float right[3] = {1000, 0, 0};
  fast.SetTargetPosition(right, 0);
  Animation::SplitAdvance(&fast, 1);
  EXPECT_FLOAT_EQ(fast.GetHeading(), 0.02f);
}

TEST(Body, SlideAndPose) {
  Animation::MatchBody bodyHeld;

  PlayerBody& body = *bodyHeld;
  body.SetMoveParameters(10, -5, 0, 0);  // at least one tick
  Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(body.GetPosition()[0], 10.0f);
  EXPECT_EQ(body.GetPosition()[2], -5.0f);
  body.SetHeading(0.25f);  // facing +x
  EXPECT_EQ(Animation::BodyPreviousPose(&body), nullptr);
  const BodyMatrix* pose = Animation::BodyPose(&body);
  // The left hand is on the body's left: toward +z when facing +x.
  EXPECT_GT(pose[BODY_BONE_LEFTHAND].m[14], body.GetPosition()[2]);
  EXPECT_LT(pose[BODY_BONE_RIGHTHAND].m[14], body.GetPosition()[2]);
  EXPECT_GT(pose[BODY_BONE_REACH].m[13], pose[BODY_BONE_LEFTHAND].m[13]);
  const float hand = pose[BODY_BONE_LEFTHAND].m[14];
  Animation::SplitAdvance(&body, 1);
  ASSERT_NE(Animation::BodyPreviousPose(&body), nullptr);
  EXPECT_EQ(Animation::BodyPreviousPose(&body)[BODY_BONE_LEFTHAND].m[14], hand);
  Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(Animation::BodyPreviousPose(&body), nullptr);  // not evaluated last frame
}

TEST(Body, StandingFigureAndThePoseKeptForTheNextFrame) {
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  const float at[3] = {100, 0, 50};
  body.SetPosition(at);
  float reach[3], head[3], ankle[3];
  body.GetBonePosition(BODY_BONE_REACH, nullptr, reach);
  body.GetBonePosition(5, nullptr, head);
  body.GetBonePosition(20, nullptr, ankle);
  EXPECT_EQ(reach[1], 72.0f);  // the reach height of a standing player
  EXPECT_GT(head[1], reach[1]);
  EXPECT_LT(ankle[1], 10.0f);
  // An offset is taken in the bone's frame: facing +x, forward is +x.
  body.SetHeading(0.25f);
  body.SetPosition(at);
  const float forward[3] = {0, 0, 10};
  float p[3];
  body.GetBonePosition(0, forward, p);
  EXPECT_NEAR(p[0], 110.0f, 1e-4f);
  EXPECT_NEAR(p[2], 50.0f, 1e-4f);
  // Moving the body after its pose was seen keeps that pose for the next
  // frame: the limbs where they were seen.
  const float seenHead = Animation::BodyPose(&body)[5].m[12];
  const float moved[3] = {200, 0, 50};
  body.SetPosition(moved);
  Animation::SplitAdvance(&body, 1);
  ASSERT_NE(Animation::BodyPreviousPose(&body), nullptr);
  EXPECT_EQ(Animation::BodyPreviousPose(&body)[5].m[12], seenHead);
}

#endif  // KIVO_ANIMATED_BODY

TEST(Body, ControllersComeFromAFixedPool) {
  Animation::SequenceInstancePool::Reset();
  std::string error;
  ASSERT_TRUE(banktext::Load("seq WALK duration=20\n", &error)) << error;
  const Animation::Bank::Sequence* seq = banktext::Find("WALK");
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  Animation::AnimController* c =
      Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1), seq, 1.0f, 0.0f, 0);
  body.SetController(c, 0.1f, 20.0f);
  EXPECT_EQ(body.GetCurrentSequence(), seq);
  Animation::SplitAdvance(&body, 5);
  EXPECT_EQ(c->time, 5.0f);
  EXPECT_TRUE(Animation::ControllerPassed(c, 5.0f));
  EXPECT_FALSE(Animation::ControllerPassed(c, 4.0f));
  while (Animation::AnimController* b = Animation::SequenceInstancePool::Alloc(nullptr, -1))
    Animation::SequenceNodeController(b, seq, 1.0f, 0.0f, 0);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), Animation::ANIMCTRL_POOLSIZE);
  body.SetController(nullptr, 0.0f, 0.0f);  // releases its controller
  EXPECT_EQ(body.GetCurrentSequence(), nullptr);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), Animation::ANIMCTRL_POOLSIZE - 1);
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
  const auto node = [](const char* name) {
    return Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1),
                                             banktext::Find(name), 1.0f, 0.0f, 0);
  };
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  Animation::AnimController* a = node("A");
  body.SetController(a, 0.0f, 0.0f);
  EXPECT_EQ(body.Root()->CurrentSlot().factor, 1.0f) << "nothing to fade from: in at once";
  Animation::AnimController* b = node("B");
  body.SetController(b, 0.25f, 10.0f);
  EXPECT_EQ(body.GetController(), b);
  EXPECT_EQ(body.GetCurrentSequence(), banktext::Find("B"));
  EXPECT_EQ(body.Root()->Previous(), a);
  EXPECT_FLOAT_EQ(body.GetHeading(), 0.25f);
  Animation::SplitAdvance(&body, 4);
  EXPECT_NEAR(body.Root()->CurrentSlot().factor, 0.4f, 1e-6f);
  EXPECT_EQ(a->time, 4.0f) << "the one fading out plays on";
  EXPECT_EQ(b->time, 4.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 2);

  // Below half faded in, a new play takes B's slot; A keeps fading out.
  Animation::AnimController* c = node("C");
  body.SetController(c, 0.0f, 10.0f);
  EXPECT_EQ(body.Root()->Previous(), a);
  EXPECT_EQ(body.Root()->CurrentSlot().factor, 0.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 2) << "B released";
  Animation::SplitAdvance(&body, 10);
  EXPECT_EQ(body.Root()->Previous(), nullptr);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 1) << "A released as the fade ends";
  EXPECT_EQ(c->time, 10.0f);

  // Blend 0: the old one goes in the same call.
  Animation::AnimController* d = node("A");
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
  EXPECT_EQ(body.GetController(), nullptr);
  Animation::SplitAdvance(&body, 1);
  EXPECT_EQ(body.Root()->Previous(), nullptr);
  body.SetController(node("C"), 0.0f, 8.0f);
  Animation::SplitAdvance(&body, 2);
  EXPECT_EQ(body.GetCurrentSequence(), banktext::Find("C"));
  EXPECT_EQ(body.GetController()->time, 2.0f);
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
  EXPECT_EQ(body.GetController(), nullptr) << "no stand-in record";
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
// A body playing a sequence with a contact event goes by the sequence's
// root motion over each clock step up to the contact, from the heading it
// took as the controller became current (mirrored with it), and stands
// after; a sequence without a contact and a node whose player runs the
// body himself leave it where it is.
TEST(Body, MovesByTheRootMotionOfAContactSequenceUpToItsContact) {
  Animation::SequenceInstancePool::Reset();
  std::string error;
  ASSERT_TRUE(banktext::Load("seq STRAIGHT duration=20 speed=2.0\n"
                             "event 27 10 angle=0.0 distance=30 height=0\n"
                             "seq CURVING duration=20 speed=2.0 turn=0.2\n"
                             "event 27 10 angle=0.0 distance=30 height=0\n"
                             "seq NO_CONTACT duration=20 speed=2.0\n",
                             &error))
      << error;
  enum Kind { kNode, kOwnRun, kRootRun };
  struct Case {
    const char* sequence;
    Kind kind;
    bool mirrored;
    float x, z;  // where it stands after 15 ticks, from the origin, heading 0.25 (+x)
  };
  // STRAIGHT: 2 a tick for the 10 ticks to its contact.
  const Case cases[] = {
      {"STRAIGHT", kNode, false, 20.0f, 0.0f},  {"STRAIGHT", kNode, true, 20.0f, 0.0f},
      {"NO_CONTACT", kNode, false, 0.0f, 0.0f}, {"STRAIGHT", kOwnRun, false, 0.0f, 0.0f},
      // A root run goes by its motion over its whole length, contact or not.
      {"NO_CONTACT", kRootRun, false, 30.0f, 0.0f}, {"NO_CONTACT", kRootRun, true, 30.0f, 0.0f},
  };
  const auto play = [](const char* name, Kind kind, bool mirrored, float out[2]) {
    Animation::MatchBody bodyHeld;
    PlayerBody& body = *bodyHeld;
    Animation::AnimController* c = Animation::SequenceNodeController(
        Animation::SequenceInstancePool::Alloc(nullptr, -1), banktext::Find(name), 1.0f, 0.0f, 0);
    ASSERT_NE(c, nullptr);
    c->mirrored = mirrored;
    c->ownRun = kind == kOwnRun;
    c->rootRun = kind == kRootRun;
    body.SetController(c, 0.25f, 0.0f);
    body.facingRequest = 0.25f;
    // What the planners subtract: the travel up to the contact ahead.
    float planned[2];
    Animation::RootTravelTo(c, 15.0f, planned);
    Animation::SplitAdvance(&body, 15);
    EXPECT_NEAR(planned[0], body.GetPosition()[0], 1e-3f);
    EXPECT_NEAR(planned[1], body.GetPosition()[2], 1e-3f);
    out[0] = body.GetPosition()[0];
    out[1] = body.GetPosition()[2];
    Animation::ReleaseNodeTree(&body, body.GetController());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sequence) + (c.mirrored ? " mirrored" : "") + " kind " + std::to_string(c.kind));
    float at[2];
    play(c.sequence, c.kind, c.mirrored, at);
    EXPECT_NEAR(at[0], c.x, 1e-3f);
    EXPECT_NEAR(at[1], c.z, 1e-3f);
  }
  // A turning sequence bends its path off the heading, to the other side
  // when mirrored, by the same distance.
  float as[2], mirrored[2];
  play("CURVING", kNode, false, as);
  play("CURVING", kNode, true, mirrored);
  EXPECT_GT(std::fabs(as[1]), 1.0f);
  EXPECT_NEAR(as[0], mirrored[0], 1e-3f);
  EXPECT_NEAR(as[1], -mirrored[1], 1e-3f);
  Animation::SequenceInstancePool::Reset();
}

// A root run carries a running body by its motion alone (its run does not
// move it as well) and hands it on at the pace the motion carried it.
TEST(Body, ARootRunCarriesARunningBodyOnceAndLeavesItAtItsPace) {
  Animation::SequenceInstancePool::Reset();
  std::string error;
  ASSERT_TRUE(banktext::Load("seq FEINT duration=20 speed=2.0\n", &error)) << error;
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  body.SetHeading(body.facingRequest = 0.25f);
  body.speed = 6.0f;
  Animation::AnimController* c = Animation::SequenceNodeController(
      Animation::SequenceInstancePool::Alloc(nullptr, -1), banktext::Find("FEINT"), 1.0f, 0.0f, 0);
  ASSERT_NE(c, nullptr);
  c->rootRun = true;
  body.SetController(c, 0.25f, 0.0f);
  Animation::SplitAdvance(&body, 20);
  EXPECT_NEAR(body.GetPosition()[0], 40.0f, 1e-3f);
  EXPECT_NEAR(body.GetPosition()[2], 0.0f, 1e-3f);
  EXPECT_NEAR(body.speed, 2.0f, 1e-4f);
  // Past its end his own run (braking, without a target) moves him again.
  Animation::SplitAdvance(&body, 1);
  EXPECT_NEAR(body.GetPosition()[0], 41.6f, 1e-3f);
  Animation::ReleaseNodeTree(&body, body.GetController());
  Animation::SequenceInstancePool::Reset();
}

// The kinematic body's fixed standing figure against the match figure.
#ifndef KIVO_ANIMATED_BODY
// The match figure of the data set, held by the manager for one test.
struct HeldFigure {
  HeldFigure() {
    const char* dir = std::getenv("KIVO_SOURCE_DIR");
    if (!dir) return;
    std::ifstream in(std::string(dir) + "/tools/data_be/skeleton/skl.txt");
    std::stringstream text;
    text << in.rdbuf();
    manager = Animation::CreateAnimationManager();
    EXPECT_EQ(manager->StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
    VornAnim::SkeletonIn s;
    EXPECT_EQ(VornAnim::ParseSkeleton(text.str(), &s), "");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(VornAnim::WriteSkeletonBlock(s, VORN::GetTypeDatabase(), &bytes), "");
    block = static_cast<uint8_t*>(MEM_allocaligned("body test", bytes.size(), 128, 0, 0));
    std::memcpy(block, bytes.data(), bytes.size());
    EXPECT_EQ(manager->AddDataBlock(block, static_cast<uint32_t>(bytes.size())), 1);
    EXPECT_EQ(manager->BuildFigure(block), "");
  }
  ~HeldFigure() {
    if (manager) manager->ShutdownGraph();
    MEM_free(block);
  }
  Animation::AnimationManager* manager = nullptr;
  uint8_t* block = nullptr;
};

// The bones the ball's capsules hang between.
constexpr int kCapsuleBones[] = {1, 2, 3, 4, 5, 7, 9, 11, 13, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25};

TEST(Body, PosesFromTheFiguresRestPoseTurnedToTheHeading) {
  struct Seen {
    BodyMatrix pose[BODY_BONES];
    float hand[3];
  };
  const float headings[] = {0.0f, 0.25f, -0.375f, 0.1f};
  const float at[3] = {100, 0, -50};
  const float offset[3] = {2, -3, 4};
  std::vector<Seen> standing;
  for (float h : headings) {
    Animation::MatchBody bodyHeld;
    PlayerBody& body = *bodyHeld;
    body.SetHeading(h);
    body.SetPosition(at);
    standing.emplace_back();
    std::memcpy(standing.back().pose, Animation::BodyPose(&body), sizeof standing.back().pose);
    body.GetBonePosition(BODY_BONE_LEFTHAND, offset, standing.back().hand);
  }
  HeldFigure figure;
  if (!figure.manager) GTEST_SKIP() << "no source folder (KIVO_SOURCE_DIR)";
  ASSERT_TRUE(Animation::BodiesUseFigure());
  for (size_t i = 0; i < std::size(headings); ++i) {
    SCOPED_TRACE(headings[i]);
    Animation::MatchBody bodyHeld;
    PlayerBody& body = *bodyHeld;
    body.SetHeading(headings[i]);
    body.SetPosition(at);
    const BodyMatrix* pose = Animation::BodyPose(&body);
    // The figure stands where the standing figure stood, facing the same way.
    for (int b : kCapsuleBones)
      for (int k = 0; k < 16; ++k) EXPECT_NEAR(pose[b].m[k], standing[i].pose[b].m[k], 1e-3f) << b << " " << k;
    // Bone points through the bone's world transform: the palette's.
    float hand[3];
    body.GetBonePosition(BODY_BONE_LEFTHAND, offset, hand);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(hand[k], standing[i].hand[k], 1e-3f);
    // The root is the body's placement.
    float root[3];
    body.GetBonePosition(0, nullptr, root);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(root[k], at[k], 1e-4f);
  }
}
#endif  // KIVO_ANIMATED_BODY


// The match figure and the kit's clips of the data set (skl.ebo, ai.ebo of
// the build's staging folder), held by the manager for one test.
struct HeldKit {
  HeldKit() {
    const char* dir = std::getenv("KIVO_BINARY_DIR");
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

#ifndef KIVO_ANIMATED_BODY  // the kinematic body's own posing
// A body poses the sequence its controller plays, at the controller's time
// and facing the body's heading: the kick's right toe swings forward to the
// contact and back; a sequence the kit has no clip for stands at rest, as
// does a body without a controller.
TEST(Body, PosesThePlayedSequenceAtItsTime) {
  HeldKit kit;
  if (!kit.ready) GTEST_SKIP() << "no shipped data (build the data target)";
  std::string error;
  ASSERT_TRUE(banktext::Load("seq KICK_SHOT duration=30 speed=1.0\nseq NOT_IN_THE_KIT duration=30\n", &error))
      << error;
  constexpr int kToeR = 25;
  const float at[3] = {100, 0, -50};
  for (const float h : {0.0f, 0.3f}) {
    SCOPED_TRACE(h);
    const float forward[2] = {std::sin(6.2831853f * h), std::cos(6.2831853f * h)};
    const auto along = [&](const BodyMatrix* pose, int bone) {
      return (pose[bone].m[12] - at[0]) * forward[0] + (pose[bone].m[14] - at[2]) * forward[1];
    };
    Animation::MatchBody restHeld;
    PlayerBody& rest = *restHeld;
    rest.SetHeading(h);
    rest.SetPosition(at);
    BodyMatrix standing[BODY_BONES];
    std::memcpy(standing, Animation::BodyPose(&rest), sizeof standing);

    Animation::MatchBody bodyHeld;

    PlayerBody& body = *bodyHeld;
    body.SetHeading(h);
    body.SetPosition(at);
    body.SetController(Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1),
                                                         banktext::Find("KICK_SHOT"), 1.0f, 0.0f, 0),
                       h, 0);
    // The contact key (frame 8, tick 16): the toe well ahead of where it
    // stands; the root stays on the body's placement.
    body.GetController()->time = 16.0f;
    const BodyMatrix* contact = Animation::BodyPose(&body);
    EXPECT_GT(along(contact, kToeR), along(standing, kToeR) + 10.0f);
    EXPECT_NEAR(contact[0].m[12], at[0], 1e-3f);
    EXPECT_NEAR(contact[0].m[14], at[2], 1e-3f);
    // Standing again at its end.
    body.GetController()->time = 30.0f;
    body.EndFrame();
    EXPECT_NEAR(along(Animation::BodyPose(&body), kToeR), along(standing, kToeR), 2.0f);
    // The body part's tree stays cached; nothing is sampled for the face.
    EXPECT_NE(body.Cache(0).At(0).node, nullptr);
    EXPECT_EQ(body.Cache(1).At(0).node, nullptr);

    // Mirrored, the left foot kicks, ahead all the same and on the left, the
    // right one stays by the body; unmirrored the right kicks on the right.
    constexpr int kToeL = 21;
    const auto right = [&](const BodyMatrix* pose, int bone) {
      return (pose[bone].m[12] - at[0]) * forward[1] - (pose[bone].m[14] - at[2]) * forward[0];
    };
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(mirror ? "mirrored" : "as made");
      const int kicking = mirror ? kToeL : kToeR, standingToe = mirror ? kToeR : kToeL;
      body.SetController(Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1),
                                                           banktext::Find("KICK_SHOT"), 1.0f, 16.0f, 0),
                         h, 0);
      body.GetController()->mirrored = mirror;
      const BodyMatrix* kick = Animation::BodyPose(&body);
      EXPECT_GT(along(kick, kicking), along(standing, kicking) + 10.0f);
      EXPECT_LT(std::fabs(along(kick, standingToe) - along(standing, standingToe)), 6.0f);
      EXPECT_GT(mirror ? -right(kick, kicking) : right(kick, kicking), 2.0f);
      EXPECT_LT(mirror ? -right(kick, standingToe) : right(kick, standingToe), -2.0f);
    }

    body.SetController(Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1),
                                                         banktext::Find("NOT_IN_THE_KIT"), 1.0f, 10.0f, 0),
                       h, 0);
    const BodyMatrix* still = Animation::BodyPose(&body);
    for (int b = 0; b < BODY_BONES; ++b)
      for (int k = 12; k < 15; ++k) EXPECT_NEAR(still[b].m[k], standing[b].m[k], 0.25f) << b;  // the clip's keys are quantised
    body.SetController(nullptr, h, 0);
  }
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
}
#endif  // KIVO_ANIMATED_BODY

// One sequence node fading into another from its first frames, the pose
// seen several times a frame (the body moved between), and a third played
// before the fade is half done: every pose tree, slot set and record goes
// back to the pose list once the body is gone, and none ran short.
TEST(Body, NodesFadingIntoNodesGiveEveryPoseTreeBack) {
  HeldKit kit;
  if (!kit.ready) GTEST_SKIP() << "no shipped data (build the data target)";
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


#ifndef KIVO_ANIMATED_BODY  // the kinematic body's own posing
// The hands (11, 17) and the reach bone (3) the match reads follow the
// played pose, not the rest pose: the keeper's dive at its save frame has
// one hand up and the other down, and the reach bone low and far off to the
// side; lying at its end the reach bone is lower still. The bone points are
// the pose palette's.
TEST(Body, HandsAndTheReachBoneFollowThePlayedPose) {
  HeldKit kit;
  if (!kit.ready) GTEST_SKIP() << "no shipped data (build the data target)";
  std::string error;
  ASSERT_TRUE(banktext::Load("seq GK_SAVE_DIVE_LEFT duration=36 speed=2.0\n", &error)) << error;
  const float at[3] = {100, 0, -50};
  const int bones[3] = {BODY_BONE_LEFTHAND, BODY_BONE_RIGHTHAND, BODY_BONE_REACH};
  Animation::MatchBody restHeld;
  PlayerBody& rest = *restHeld;
  rest.SetPosition(at);
  float restPoint[3][3];
  for (int i = 0; i < 3; ++i) rest.GetBonePosition(bones[i], nullptr, restPoint[i]);
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  body.SetPosition(at);
  // Each bone's rise over its rest height, and the reach bone's way aside.
  const auto play = [&](float time, float rise[3], float* aside) {
    body.SetController(Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1),
                                                         banktext::Find("GK_SAVE_DIVE_LEFT"), 1.0f, time, 0),
                       0.0f, 0);
    const BodyMatrix* pose = Animation::BodyPose(&body);
    for (int i = 0; i < 3; ++i) {
      float point[3];
      body.GetBonePosition(bones[i], nullptr, point);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(point[k], pose[bones[i]].m[12 + k], 1e-3f) << bones[i];
      rise[i] = point[1] - restPoint[i][1];
      if (bones[i] == BODY_BONE_REACH) *aside = std::hypot(point[0] - restPoint[i][0], point[2] - restPoint[i][2]);
    }
  };
  float rise[3], aside = 0.0f;
  play(12.0f, rise, &aside);  // the save frame
  EXPECT_LT(rise[0], -8.0f) << "the left hand down";
  EXPECT_GT(rise[1], 20.0f) << "the right hand up";
  EXPECT_LT(rise[2], -8.0f) << "the reach bone low";
  EXPECT_GT(aside, 40.0f) << "the reach bone off to the side";
  play(30.0f, rise, &aside);  // down on the ground
  EXPECT_LT(rise[2], -30.0f);
  EXPECT_GT(aside, 60.0f);
  body.SetController(nullptr, 0.0f, 0);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
}
#endif  // KIVO_ANIMATED_BODY

#ifndef KIVO_ANIMATED_BODY  // the kinematic body's own posing
// A stand or a signal is the bank's sequence node on the body, played once:
// past its end it holds its last frame (no follow-up, no loop back to the
// first frame) and stays the body's controller, facing the body's heading;
// it is no stand-in record. Only a clip sequence makes one, and a refusal
// takes no block.
TEST(Body, AClipNodePlaysOnceAndHoldsItsLastFrame) {
  HeldKit kit;
  if (!kit.ready) GTEST_SKIP() << "no shipped data (build the data target)";
  std::string error;
  ASSERT_TRUE(banktext::Load("seq KICK_SHOT duration=30 speed=1.0\n"
                             "seq POKE duration=30\nevent 27 10 distance=20\n"
                             "seq POKE_SET node=7 set=frames duration=30\nmembers POKE\n",
                             &error))
      << error;
  for (const Animation::Bank::Sequence* s : {static_cast<const Animation::Bank::Sequence*>(nullptr),
                                             banktext::Find("POKE_SET")}) {
    EXPECT_EQ(Animation::ClipNode(s, 1.0f), nullptr);
    EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
  }
  constexpr int kToeR = 25;
  const float at[3] = {100, 0, -50};
  const float h = 0.3f;
  const float forward[2] = {std::sin(6.2831853f * h), std::cos(6.2831853f * h)};
  const auto along = [&](const BodyMatrix* pose) {
    return (pose[kToeR].m[12] - at[0]) * forward[0] + (pose[kToeR].m[14] - at[2]) * forward[1];
  };
  Animation::MatchBody bodyHeld;
  PlayerBody& body = *bodyHeld;
  body.SetPosition(at);
  body.facingRequest = h;
  Animation::AnimationController* node = Animation::ClipNode(banktext::Find("KICK_SHOT"), 1.0f);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(Animation::IsClipNode(node));
  body.SetController(node, h, 0);
  EXPECT_EQ(body.GetController(), nullptr);
  Animation::SplitAdvance(&body, 16);
  const float contact = along(Animation::BodyPose(&body));
  Animation::SplitAdvance(&body, 14);  // its last frame
  BodyMatrix last[BODY_BONES];
  std::memcpy(last, Animation::BodyPose(&body), sizeof last);
  EXPECT_GT(contact, along(last) + 10.0f) << "the toe swung forward at the contact and back";
  Animation::SplitAdvance(&body, 25);
  EXPECT_EQ(body.GetCurrent(), node);
  EXPECT_FLOAT_EQ(node->GetTime(), 55.0f);
  EXPECT_LT(node->GetTimeRemaining(), 0.0f);
  const BodyMatrix* held = Animation::BodyPose(&body);
  for (int b = 0; b < BODY_BONES; ++b)
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(held[b].m[k], last[b].m[k], 1e-4f) << b << " " << k;
  body.SetController(nullptr, 0.0f, 0);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
}
#endif  // KIVO_ANIMATED_BODY

}  // namespace

namespace {

// The height of the root bone: a jumping header lifts the whole figure.
float RootHeight(PlayerBody& body) {
  body.EndFrame();
  return Animation::BodyPose(&body)[0].m[13];
}

Animation::AnimController* Node(const char* name, float rate, float time) {
  return Animation::SequenceNodeController(Animation::SequenceInstancePool::Alloc(nullptr, -1),
                                           name ? banktext::Find(name) : nullptr, rate, time, 0);
}

}  // namespace

#ifndef KIVO_ANIMATED_BODY  // the kinematic body's own posing
// While a fade runs the body shows both controllers' poses, the one fading
// out weighing 1 - BlendCurve (curve, 1 - factor): the header lifts the
// figure at its contact and the root's height follows the weight exactly
// (root positions blend linearly). A controller that plays nothing with
// animation stands at rest on its side of the fade, whichever side that is.
TEST(Body, AFadeShowsTheCurveWeightedBlendOfBothPoses) {
  HeldKit kit;
  if (!kit.ready) GTEST_SKIP() << "no shipped data (build the data target)";
  Animation::SequenceInstancePool::Reset();
  std::string error;
  ASSERT_TRUE(banktext::Load("seq SP_B_JUMP_HEADER_FINISH duration=40\nevent 27 20 distance=40 height=176\n"
                             "seq NOT_IN_THE_KIT duration=40\nseq GROUP node=7 duration=40\nmembers NOT_IN_THE_KIT\n",
                             &error))
      << error;
  const float at[3] = {-30, 0, 80};
  const auto header = [] { return Node("SP_B_JUMP_HEADER_FINISH", 0.0f, 20.0f); };  // held at its contact
  Animation::MatchBody aloneHeld;
  PlayerBody& alone = *aloneHeld;
  alone.SetPosition(at);
  const float rest = RootHeight(alone);
  alone.SetController(header(), 0.0f, 0.0f);
  const float lifted = RootHeight(alone);
  ASSERT_GT(lifted - rest, 20.0f) << "the header's clip lifts the figure";

  struct Case {
    const char* what;
    bool headerFadesOut;  // else it fades in over the other
    const char* other;    // null: a controller with no sequence
  } const cases[] = {{"header to a sequence at rest", true, "NOT_IN_THE_KIT"},
                     {"a sequence at rest to the header", false, "NOT_IN_THE_KIT"},
                     {"header to a set (no pose of its own)", true, "GROUP"},
                     {"nothing to the header", false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animation::MatchBody bodyHeld;
    PlayerBody& body = *bodyHeld;
    body.SetPosition(at);
    const auto other = [&] { return Node(c.other, 0.0f, 0.0f); };
    body.SetController(c.headerFadesOut ? header() : other(), 0.0f, 0.0f);
    body.SetController(c.headerFadesOut ? other() : header(), 0.0f, 4.0f);
    for (int tick = 0; tick <= 5; ++tick) {
      SCOPED_TRACE(tick);
      const float factor = std::fmin(tick / 4.0f, 1.0f);
      const float old = 1.0f - Animation::BlendCurve(0, 1.0f - factor);
      const float headerWeight = c.headerFadesOut ? old : 1.0f - old;
      EXPECT_NEAR(body.Root()->FadeWeight(), factor < 1.0f ? old : 0.0f, 1e-6f);
      EXPECT_NEAR(RootHeight(body), rest + (lifted - rest) * headerWeight, 0.05f);
      Animation::SplitAdvance(&body, 1);
    }
    body.SetController(nullptr, 0.0f, 0.0f);
  }
  alone.SetController(nullptr, 0.0f, 0.0f);
  EXPECT_EQ(Animation::SequenceInstancePool::InUse(), 0);
  Animation::SequenceInstancePool::Reset();
}
#endif  // KIVO_ANIMATED_BODY

// A contact sequence played during a fade (over a header held in the air)
// with more blend frames than ticks to its contact has faded in by the
// contact, however far into the sequence it starts: there the kicking toe
// is where the kick alone puts it, on the contact event's point (20 ahead,
// 0.03 turns right, on the ground). A clock that stands still never reaches
// its contact and keeps its blend.
TEST(Body, AContactPlayedDuringAFadeMeetsItsPoint) {
  HeldKit kit;
  if (!kit.ready) GTEST_SKIP() << "no shipped data (build the data target)";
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

