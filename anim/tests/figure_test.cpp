// The animated figure over the bank's own entries: heading, the split of a
// step at the current controller's end and the chooser protocol, the
// matrices a frame and the previous frame's, and (over the shipped clips)
// the part caches and the pose of a played sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "anim/angle.h"
#include "anim/clipseq.h"
#include "anim/figure.h"
#include "anim/nodectrl.h"
#include "anim/tests/root_tracks.h"
#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/manager/manager.h"
#include "anim/vornanim/pose/pose_tree.h"
#include "os/testing/treedirs.h"
#include "platform/math.h"
#include "platform/memory.h"

namespace {

using namespace Animation::Bank;
using roottrack::MakeClip;
using roottrack::MakeSequence;

class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override { Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588); }
  void TearDown() override { EXPECT_EQ(Animation::SequenceInstancePool::Instance().InUseCount(), 0); }
  // A node on a sequence, counted once for the caller.
  static SequenceNodeController* Node(const ClipSequence* s, float start) {
    SequenceNodeController* n = SequenceNodeController::Make(s, 1, start, false);
    Animation::AddRef(n);
    return n;
  }
  // The kit's running clip as a one-clip sequence, resolved on the shipped
  // figure (in place: the sequence points at its clip).
  struct Running {
    Clip clip = MakeClip(0, 0, 38, 0, nullptr);
    ClipSequence s;
    Running() {
      std::strcpy(clip.animation, "RUN");
      s = MakeSequence(&clip, 1);
      ResolveClipSequence(s);
    }
    Running(const Running&) = delete;
  };
  // Plays the sequence on the body from its start.
  static void PlayFromStart(AnimatedBody& body, const ClipSequence* s) {
    SequenceNodeController* n = Node(s, 0);
    body.PlaySequence(n, nullptr, nullptr, 0, false);
    Animation::Release(n);
  }
  const Clip clip_ = MakeClip(0, 0, 40, 0, roottrack::Turning().P());
  const ClipSequence s_ = MakeSequence(&clip_, 1);
  const Clip other_ = MakeClip(0, 0, 30, 0, nullptr);
  const ClipSequence t_ = MakeSequence(&other_, 1);
};

// A chooser that counts its calls and plays the figure's other sequence.
struct Counting {
  int calls = 0;
  const ClipSequence* next = nullptr;
  bool playItself = false;
};

Animation::AnimationController** CountingChooser(Animation::AnimationController** out, AnimatedBody* body,
                                                 Animation::AnimationController*, float* heading, float*, int32_t*,
                                                 Chooser*, void* data) {
  auto* c = static_cast<Counting*>(data);
  ++c->calls;
  SequenceNodeController* n = SequenceNodeController::Make(c->next, 1, 0, false);
  if (c->playItself) {
    // Played from inside the chooser: it waits until the chooser returns.
    body->PlayNode(n, *heading, 0, CountingChooser, data, 7, 0);
    *out = nullptr;
  } else {
    Animation::AddRef(n);
    *out = n;
  }
  return out;
}

TEST_F(FigureTest, HeadingsWrapAndTheRootFollowsItsController) {
  AnimatedBody body;
  ASSERT_NE(body.Root(), nullptr);
  EXPECT_EQ(body.Root()->GetType(), Animation::ANIMCTRL_CROSSFADE);
  for (const auto& c : {std::pair{0.75f, -0.25f}, std::pair{-0.5f, -0.5f}, std::pair{0.5f, -0.5f}}) {
    body.SetHeading(c.first);
    EXPECT_FLOAT_EQ(body.GetHeading(), c.second) << c.first;
  }
  const float at[3] = {5, 0, 7};
  body.SetPosition(at);
  SequenceNodeController* n = Node(&s_, 0);
  body.PlayNode(n, 0.6f, 4, nullptr, nullptr, 0, 2);
  Animation::Release(n);
  EXPECT_FLOAT_EQ(body.GetRootAngle(), -0.4f);
  // Nothing played before: in at once, the curve kept for the slot.
  EXPECT_EQ(body.Root()->CurrentSlot().factor, 1.0f);
  EXPECT_EQ(body.Root()->CurrentSlot().curve, 2);
  body.Update(10, false);
  EXPECT_NEAR(body.GetHeading(), Animation::WrapTurn(-0.4f + TurnBetween(s_, 0, 10, false)), 1e-5f);
  EXPECT_NE(body.GetPosition()[2], 7.0f);
  EXPECT_EQ(body.GetPosition(), body.Root()->position);
}

TEST_F(FigureTest, AStepSplitsAtTheEndAndTheChooserRunsOnceThere) {
  const struct {
    float start, dt, first, second;
    int calls;
  } cases[] = {{37, 5, 3, 2, 1}, {35, 5, 0, 5, 0}, {40, 1, 0, 1, 1}};
  for (const auto& c : cases) {
    Counting counting;
    counting.next = &t_;
    {
      AnimatedBody body;
      SequenceNodeController* n = Node(&s_, c.start);
      body.PlaySequence(n, CountingChooser, &counting, 0, false);
      Animation::Release(n);
      body.Advance(c.dt);
      EXPECT_FLOAT_EQ(body.FirstPart(), c.first) << c.start;
      EXPECT_FLOAT_EQ(body.SecondPart(), c.second) << c.start;
      EXPECT_EQ(counting.calls, c.calls) << c.start;
      const auto* now = static_cast<SequenceNodeController*>(body.Current());
      EXPECT_EQ(now->Clip(), c.calls ? &t_ : &s_) << c.start;
      if (c.calls) {
        EXPECT_FLOAT_EQ(now->GetTime(), c.second);
      }
    }
  }
}

TEST_F(FigureTest, APlayFromInsideTheChooserHappensOnceAfterItAndTheDefaultLoops) {
  Counting counting;
  counting.next = &t_;
  counting.playItself = true;
  {
    AnimatedBody body;
    SequenceNodeController* n = Node(&s_, 39);
    body.PlaySequence(n, CountingChooser, &counting, 0, false);
    Animation::Release(n);
    body.Advance(2);
    EXPECT_EQ(counting.calls, 1);
    ASSERT_EQ(static_cast<SequenceNodeController*>(body.Current())->Clip(), &t_);
    EXPECT_EQ(body.Current()->refs, 2);  // the body and its root
    EXPECT_EQ(body.UserWord(), 7u);
  }
  {
    // Without a chooser the node's own follow-up plays: a loop from 0.
    AnimatedBody body;
    SequenceNodeController* n = Node(&s_, 39);
    body.PlaySequence(n, nullptr, nullptr, 0, false);
    body.Advance(3);
    ASSERT_NE(body.Current(), n);
    EXPECT_EQ(static_cast<SequenceNodeController*>(body.Current())->Clip(), &s_);
    EXPECT_FLOAT_EQ(body.Current()->GetTime(), 2.0f);
    Animation::Release(n);
  }
}

TEST_F(FigureTest, MatricesAreMadeOnceAFrameAndKeptForTheNext) {
  AnimatedBody body;
  EXPECT_EQ(body.GetCachedPoseMatrices(), nullptr);
  const BodyMatrices* first = body.GetPoseMatrices();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(body.GetPoseMatrices(), first);
  EXPECT_EQ(body.GetCachedPoseMatrices(), nullptr);
  body.Update(1, false);
  ASSERT_NE(body.GetCachedPoseMatrices(), nullptr);
  EXPECT_EQ(std::memcmp(body.GetCachedPoseMatrices(), first, sizeof *first), 0);
  // A frame that made none leaves none for the next.
  body.Update(1, false);
  EXPECT_EQ(body.GetCachedPoseMatrices(), nullptr);
}

// ---- over the shipped clips

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ShippedFigure {
  ShippedFigure() {
    const char* dir = ostest::BinaryDirText();
    if (!dir) return;
    const std::filesystem::path stage = std::filesystem::path(dir) / "tools/data_be/dress0";
    const std::string skl = ReadFile(stage / "skl.ebo"), ai = ReadFile(stage / "ai.ebo");
    if (skl.empty() || ai.empty()) return;
    blocks[0] = Copy(skl);
    blocks[1] = Copy(ai);
    manager = Animation::CreateAnimationManager();
    EXPECT_EQ(manager->StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
    EXPECT_EQ(manager->AddDataBlock(blocks[0], static_cast<uint32_t>(skl.size())), 1);
    EXPECT_EQ(manager->AddDataBlock(blocks[1], static_cast<uint32_t>(ai.size())), 1);
    ready = manager->BuildFigure(blocks[0]).empty();
  }
  ~ShippedFigure() {
    if (manager) manager->ShutdownGraph();
    for (void* b : blocks) MEM_free(b);
  }
  static void* Copy(const std::string& bytes) {
    void* b = MEM_allocaligned("figure test", bytes.size(), 128, 0, 0);
    std::memcpy(b, bytes.data(), bytes.size());
    return b;
  }
  Animation::AnimationManager* manager = nullptr;
  void* blocks[2] = {};
  bool ready = false;
};

TEST_F(FigureTest, PartCachesHandEachEntryOutOnceAFrameAndExpireTheParts) {
  ShippedFigure figure;
  if (!figure.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  const Animation::AnimationHandle face = figure.manager->FindAnimationPair("FACEDFLT");
  const Animation::AnimationHandle run = figure.manager->FindAnimationPair("RUN");
  PartCache caches[2];
  caches[0].Init(1);
  caches[1].Init(2);
  // Asked twice in one frame: two entries; after the frame one is reused.
  Animation::PoseTree* a = caches[0].GetNode(run);
  Animation::PoseTree* b = caches[0].GetNode(run);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  caches[0].Age(false);
  Animation::PoseTree* c = caches[0].GetNode(run);
  EXPECT_TRUE(c == a || c == b);
  ASSERT_NE(caches[1].GetNode(face), nullptr);
  for (int update = 1; update <= 21; ++update) {
    EXPECT_NE(caches[1].At(0).node, nullptr) << update;
    caches[0].Age(false);
    caches[1].Age(true);
  }
  EXPECT_EQ(caches[1].At(0).node, nullptr);
  EXPECT_NE(caches[0].At(0).node, nullptr);
  for (PartCache& p : caches) p.Clear();
}

TEST_F(FigureTest, APlayedSequencePosesTheFigure) {
  ShippedFigure figure;
  if (!figure.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  Running run;
  ASSERT_NE(run.clip.handle, nullptr);
  AnimatedBody body;
  PlayFromStart(body, &run.s);
  BodyMatrices start = *body.GetPoseMatrices();
  body.Advance(10);
  const BodyMatrices* later = body.GetPoseMatrices();
  float moved = 0;
  for (int b = 0; b < 26; ++b)
    for (int k = 0; k < 16; ++k) moved = std::max(moved, std::fabs(later->m[b][k] - start.m[b][k]));
  EXPECT_GT(moved, 0.01f);
  // The hand hangs beside the body, above the ground.
  float hand[3];
  body.GetBoneTransform(17, nullptr, hand, 0);
  const float* at = body.GetPosition();
  EXPECT_LT(std::hypot(hand[0] - at[0], hand[2] - at[2]), 60.0f);
  EXPECT_GT(hand[1], 20.0f);
  EXPECT_LT(hand[1], 150.0f);
}

// A look at the pose (drawing, replays) evaluates it afresh and leaves the
// frame's matrices, the previous frame's and the body's place as they were;
// a look from another place is the same pose carried there.
TEST_F(FigureTest, ALookAtThePoseLeavesTheFramesAndThePlaceAsTheyWere) {
  ShippedFigure figure;
  if (!figure.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  Running run;
  AnimatedBody body;
  const float at[3] = {100.5f, 0, -37.25f};
  body.SetPosition(at);
  PlayFromStart(body, &run.s);
  body.Advance(5);
  const BodyMatrices* frame = body.GetPoseMatrices();
  const BodyMatrices seen = *frame;
  body.Advance(5);
  const BodyMatrices* previous = body.GetCachedPoseMatrices();
  ASSERT_NE(previous, nullptr);
  BodyMatrix look[26], moved[26];
  body.ViewPoseMatrices(look);
  // The look is this frame's pose, evaluated without keeping it.
  const BodyMatrices* now = body.GetPoseMatrices();
  EXPECT_EQ(std::memcmp(look, now->m, sizeof look), 0);
  EXPECT_EQ(body.GetCachedPoseMatrices(), previous);
  EXPECT_EQ(std::memcmp(previous, &seen, sizeof seen), 0);
  const float there[3] = {-400, 0, 250};
  body.ViewPoseMatricesAt(there, moved);
  EXPECT_EQ(std::memcmp(body.GetPosition(), at, sizeof at), 0);
  EXPECT_EQ(std::memcmp(body.GetPoseMatrices()->m, look, sizeof look), 0);
  for (int b = 0; b < 26; ++b) {
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(moved[b].m[k], look[b].m[k], 1e-5f) << b << " " << k;
    EXPECT_NEAR(moved[b].m[12] - look[b].m[12], there[0] - at[0], 1e-2f) << b;
    EXPECT_NEAR(moved[b].m[13], look[b].m[13], 1e-3f) << b;
    EXPECT_NEAR(moved[b].m[14] - look[b].m[14], there[2] - at[2], 1e-2f) << b;
  }
  // After the look the next frame still starts from this one.
  body.Advance(1);
  ASSERT_NE(body.GetCachedPoseMatrices(), nullptr);
  EXPECT_EQ(std::memcmp(body.GetCachedPoseMatrices(), now, sizeof *now), 0);
}

// The drawn figure turns its head by the root's look-at words (where the
// player body's look asks it to look), as its replay records pose it; the
// match's own matrices never turn it. Only the spine, the head and what
// hangs from them move: the root and the legs stand as they were.
TEST_F(FigureTest, TheDrawnFigureTurnsItsHeadByTheRootsLookAndTheMatchsPoseDoesNot) {
  ShippedFigure figure;
  if (!figure.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  Running run;
  AnimatedBody body;
  PlayFromStart(body, &run.s);
  body.Advance(5);
  BodyMatrix straight[26], turned[26];
  body.ViewPoseMatrices(straight);
  const BodyMatrices match = *body.GetPoseMatrices();
  EXPECT_EQ(std::memcmp(straight, match.m, sizeof straight), 0);
  // Looking a tenth of a turn aside and a little down.
  body.Root()->SetLookAt(0.1f, -0.05f);
  body.ViewPoseMatrices(turned);
  EXPECT_EQ(std::memcmp(body.GetPoseMatrices()->m, match.m, sizeof match.m), 0);
  for (int b : {0, 18, 19, 20, 21, 22, 23, 24, 25})
    EXPECT_EQ(std::memcmp(turned[b].m, straight[b].m, sizeof turned[b].m), 0) << b;
  // The head's forward (its rows' horizontal parts) turned about the
  // vertical.
  float most = 0.0f;
  for (int row = 0; row < 3; ++row) {
    const float* a = straight[5].m + 4 * row;
    const float* b = turned[5].m + 4 * row;
    most = std::max(most, std::fabs(MATH_atan2rev(b[0], b[2]) - MATH_atan2rev(a[0], a[2])));
  }
  EXPECT_GT(most, 0.02f);
  // Nowhere to look: the drawn figure is the match's again.
  body.Root()->SetLookAt(0.0f, 0.0f);
  body.ViewPoseMatrices(turned);
  EXPECT_EQ(std::memcmp(turned, match.m, sizeof turned), 0);
}

// The matrices on request: the rest pose skins to the bind pose (every
// matrix the identity), a played sequence moves them, the buffer is the
// body's own from the first request on, and the pose is left empty.
TEST_F(FigureTest, MatricesOnRequestSkinThePoseAndLeaveItClear) {
  ShippedFigure figure;
  if (!figure.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  auto farthestFromIdentity = [](const float* m, int bones) {
    float most = 0;
    for (int b = 0; b < bones; ++b)
      for (int k = 0; k < 16; ++k) most = std::max(most, std::fabs(m[16 * b + k] - (k % 5 == 0 ? 1.0f : 0.0f)));
    return most;
  };
  AnimatedBody body;
  const float* rest = body.GetMatrices(0);
  ASSERT_NE(rest, nullptr);
  EXPECT_LT(farthestFromIdentity(rest, Animation::kBodyBoneCount), 1e-3f);

  Running run;
  PlayFromStart(body, &run.s);
  body.Advance(10);
  // EvaluatePose fills the body's own slots; ClearPose empties them.
  Animation::SlotSet* pose = body.EvaluatePose(0);
  ASSERT_NE(pose, nullptr);
  EXPECT_NE(pose->slots[Animation::kSlotBody], nullptr);
  body.ClearPose();
  for (Animation::PoseTree* slot : pose->slots) EXPECT_EQ(slot, nullptr);
  for (const uint32_t flags : {0u, 1u}) {
    const float* played = body.GetMatrices(flags);
    EXPECT_EQ(played, rest) << flags;
    EXPECT_GT(farthestFromIdentity(played, Animation::kBodyBoneCount), 0.01f) << flags;
    for (Animation::PoseTree* slot : pose->slots) EXPECT_EQ(slot, nullptr) << flags;
  }
}

// The match reads its bodies' bones without the face and the hands; a pose
// asked with the layer flag (drawing, the front end's player) has them, and
// a sequence without layers of its own (as every shipped one is) shows the
// default face and hands at their first frame.
TEST_F(FigureTest, TheFaceAndHandsArePosedOnlyWhenAskedAndFromTheDefaultsWithoutLayers) {
  ShippedFigure figure;
  if (!figure.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  const void* face = figure.manager->FindAnimation("FACEDFLT").animation;
  const void* hand = figure.manager->FindAnimation("HANDFTL").animation;
  ASSERT_NE(face, nullptr);
  ASSERT_NE(hand, nullptr);
  Running run;
  ASSERT_EQ(run.s.layerCount, 0);
  AnimatedBody body;
  PlayFromStart(body, &run.s);
  body.Advance(10);

  const struct {
    Animation::PoseSlot slot;
    const void* animation;
  } parts[] = {{Animation::kSlotFace, face}, {Animation::kSlotHandB, hand}, {Animation::kSlotHandA, hand}};
  Animation::SlotSet* pose = body.EvaluatePose(0);
  ASSERT_NE(pose, nullptr);
  EXPECT_NE(pose->slots[Animation::kSlotBody], nullptr);
  for (const auto& p : parts) EXPECT_EQ(pose->slots[p.slot], nullptr) << p.slot;

  pose = body.EvaluatePose(1);
  EXPECT_NE(pose->slots[Animation::kSlotBody], nullptr);
  for (const auto& p : parts) {
    const Animation::PoseTree* t = pose->slots[p.slot];
    ASSERT_NE(t, nullptr) << p.slot;
    ASSERT_EQ(t->kind, Animation::kTreePartLeaf) << p.slot;
    EXPECT_EQ(t->part.animation, p.animation) << p.slot;
    EXPECT_EQ(t->part.time, 0.0f) << p.slot;
  }
  body.ClearPose();
}

// A played kick faces the figure's heading: at its contact (tick 16) the
// kicking toe is well ahead of the root along the heading and on its own
// side, the standing toe level with where it stands; mirrored, the other
// foot kicks, ahead all the same and on the other side.
TEST_F(FigureTest, APlayedKickFacesTheHeadingMirroredOrNot) {
  ShippedFigure figure;
  if (!figure.ready) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  Clip kick = MakeClip(0, 0, 30, 0, nullptr);
  std::strcpy(kick.animation, "KICK_SHOT");
  ClipSequence s = MakeSequence(&kick, 1);
  ResolveClipSequence(s);
  ASSERT_NE(kick.handle, nullptr);
  constexpr int kToeL = 21, kToeR = 25;
  const float at[3] = {100, 0, -50};
  for (const float h : {0.0f, 0.3f}) {
    for (const bool mirror : {false, true}) {
      SCOPED_TRACE(testing::Message() << "heading " << h << (mirror ? " mirrored" : ""));
      AnimatedBody body;
      body.SetPosition(at);
      body.SetHeading(h);
      SequenceNodeController* n = SequenceNodeController::Make(&s, 1, 16, mirror);
      Animation::AddRef(n);
      body.PlaySequence(n, nullptr, nullptr, 0, false);
      Animation::Release(n);
      const float sine = std::sin(6.2831853f * h), cosine = std::cos(6.2831853f * h);
      // Along the heading and to its right, from where the body stands.
      const auto place = [&](int bone, float* ahead, float* right) {
        float p[3];
        body.GetBoneTransform(bone, nullptr, p, 0);
        *ahead = (p[0] - at[0]) * sine + (p[2] - at[2]) * cosine;
        *right = (p[0] - at[0]) * cosine - (p[2] - at[2]) * sine;
      };
      float kickAhead, kickRight, standAhead, standRight;
      place(mirror ? kToeL : kToeR, &kickAhead, &kickRight);
      place(mirror ? kToeR : kToeL, &standAhead, &standRight);
      EXPECT_GT(kickAhead, 20.0f);
      EXPECT_LT(std::fabs(standAhead), 12.0f);
      EXPECT_GT(mirror ? -kickRight : kickRight, 2.0f);
      EXPECT_LT(mirror ? -standRight : standRight, -2.0f);
    }
  }
}

}  // namespace
