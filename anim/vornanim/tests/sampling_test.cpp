// The sampling evaluators over blocks our writers made: a four-bone figure
// with a middle-line bone and a mirrored pair, clips through the channel
// encoder and the raw writer, evaluated by nodes bound through templates.
#include "anim/vornanim/eval/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/eval/templates.h"
#include "anim/vornanim/tests/anim_world.h"
#include "anim/vornanim/tests/four_bones.h"

namespace {

using namespace VornAnim;
using animtest::AnimWorld;
using animtest::EvalNode;
using animtest::LogLines;

// Pose vectors: rotations of root, mid, left, right (0-3), then their
// translations (4-7). left and right mirror each other; mid is on the
// middle line.
constexpr char kFigure[] =
    "run 4 rotation translation\n"
    "bone root - 0 0 0\n"
    "bone mid root 0 10 0\n"
    "bone left mid -3 0 0 mirror right\n"
    "bone right mid 3 0 0 mirror left\n";
// Eight vectors of four floats: four rotations, then four translations.
constexpr int kPoseFloats = 32;
// Indices count floats, not vectors: mid's rotation is vector 1, so 4, and its position is vector
// 5, so 20. Right's position has no constant and is written as kLeftPos + 4.
constexpr uint16_t kMidRot = 4, kLeftRot = 8, kRightRot = 12, kMidPos = 20, kLeftPos = 24;
// Marks floats that no evaluator wrote. FigureClip's mid z reaches exactly 7 at frame 8, so tests
// that search the whole pose for this value must sample at another time; they use frames 2 and 4.
constexpr float kUntouched = 7.0f;

std::array<float, 4> Turn(float ax, float ay, float az, float turns) {
  const std::vector<float> q = animtest::AxisTurn(ax, ay, az, turns);
  return {q[0], q[1], q[2], q[3]};
}

// Rotations of mid, left and right and positions of mid (x, y, z) and
// left (x) over frames 0..8.
VornAnim::ClipIn FigureClip(bool loop) {
  ClipIn in;
  in.name = "walk";
  in.lastFrame = 8;
  in.loop = loop;
  const uint16_t rotDofs[] = {kMidRot, kLeftRot, kRightRot};
  // Each bone turns about its own axis from its own starting angle, so a channel written to the
  // wrong bone shows up. Left (c = 1) has 0.1 + 0.02 * 4 = 0.18 turns at frame 4.
  for (int c = 0; c < 3; ++c) {
    RotationCurve r;
    r.dof = rotDofs[c];
    for (int f = 0; f <= 8; ++f) r.values.push_back(Turn(0.3f * c + 0.1f, 1, 0.5f, 0.02f * f + 0.1f * c));
    in.rotations.push_back(r);
  }
  const uint16_t floatDofs[] = {kMidPos, kMidPos + 1, kMidPos + 2, kLeftPos};
  // Straight lines, so a value between two frames is their plain blend. At frame 4 mid is at (3,
  // 0, 5) and left's x is 2. The morph test relies on the order of these curves.
  for (int c = 0; c < 4; ++c) {
    FloatCurve fc;
    fc.dof = floatDofs[c];
    for (int f = 0; f <= 8; ++f) fc.values.push_back(1.0f + c + 0.5f * f * (c % 2 ? -1 : 1));
    in.floats.push_back(fc);
  }
  return in;
}

// Only pointers are taken, so the encoded clip, its animations and the raw clip must live until
// the block is written. Null for the first two makes an entry with the raw clip alone.
AnimationOut Anim(const EncodedClip* clip, const ClipAnimations* animations, const RawClip* raw = nullptr) {
  AnimationOut out;
  out.clip = clip;
  out.animations = animations;
  out.raw = raw;
  return out;
}

// A loaded skeleton with a pose buffer for nodes to write into: 16 bytes of header, whose word at
// 12 is the layout's address, then 32 floats, 144 bytes in all.
struct Figure {
  Figure() : records(world.Skeleton(kFigure)) {
    pose.Grow(0, 16 + 4 * kPoseFloats);
    pose.U32(12, animtest::Word(records.layout));
    Fill(kUntouched);
  }
  // Stays within the size grown in the constructor, so the buffer does not move while a node holds
  // its address. The header is left as it is.
  void Fill(float v) {
    for (int i = 0; i < kPoseFloats; ++i) pose.F32(16 + 4 * i, v);
  }
  float* Data() { return reinterpret_cast<float*>(pose.data.data() + 16); }
  // The type database must lie below 2 GiB, as the heap does.
  std::unique_ptr<AnimWorld> holder{new AnimWorld()};
  // Must stay between holder and records: members are initialised in the order of declaration, and
  // records is made by a call on world.
  AnimWorld& world = *holder;
  SkeletonRecords records;
  animtest::Bytes pose;
};

// Encodes the figure clip both ways, compressed and as raw keys, writes both into one block and
// loads it into the figure's world. The source curves stay in `in` as the expected values.
struct EncodedFigure {
  explicit EncodedFigure(Figure& f, bool loop = false, std::vector<int> rawKeys = {0, 4, 8}) : in(FigureClip(loop)) {
    EncodeOptions options;
    // Checked with EXPECT because gtest's fatal assertions cannot be used in a constructor. The
    // encoders and writers return an empty string on success.
    EXPECT_EQ(EncodeClip(in, options, &clip), "");
    BuildClipAnimations(clip, &animations);
    EXPECT_EQ(EncodeRawClip(in, rawKeys, &raw), "");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(WriteAnimationBlock({Anim(&clip, &animations, &raw)}, &f.world.db, &bytes), "");
    block = f.world.Load(bytes);
    skel = f.world.Find(block, "walk");
    rawAnim = f.world.Find(block, "walk.raw");
  }
  ClipIn in;
  EncodedClip clip;
  ClipAnimations animations;
  RawClip raw;
  VORN::EboFile* block = nullptr;
  const void* skel = nullptr;
  const void* rawAnim = nullptr;
};

// Node inputs need 32-bit addresses: the values live in game memory.
struct Inputs {
  float time = 0;
  float previous = 0;
  // Already nonzero, so a node mirrors as soon as its mirror input points here; a null input turns
  // mirroring off.
  uint8_t mirror = 1;
};
// The caller gives the memory back with VornCore::Free and the same size. No destructor call is
// needed, since Inputs holds only plain values.
Inputs* NewInputs() { return new (VornCore::Alloc(sizeof(Inputs), 16, "test inputs", 0)) Inputs(); }

// The six cache sizes go both to the node and to its node bytes. The default of 8 is enough for
// the clip's three rotation and four float channels.
EvalNode SkelNode(const std::vector<uint16_t>& init = {8, 8, 8, 8, 8, 8}) {
  return EvalNode("VornAnim::SkelDeltaAnimEval_0", kSkelDeltaAnimType, init,
                  SkelDeltaNodeBytes({init[0], init[1], init[2], init[3], init[4], init[5]}));
}
EvalNode RawNode() {
  return EvalNode("VornAnim::RawAnimEval_0", kRawAnimType, {8, 8, 8, 8, 8}, RawNodeBytes({8, 8, 8, 8, 8}));
}

// Inputs are set by address: 0 is the time, 1 the pose, 2 the animation, 3 the mirror flag and 4
// the mask. Changing the pointed-to time is therefore enough before the next Run.
TEST(SkelDeltaAnimEval, KeysMatchTheSourceAndTheSameTimeTwiceDecodesNothing) {
  Figure f;
  EncodedFigure e(f);
  Inputs* in = NewInputs();
  EvalNode node = SkelNode();
  // A new node starts with a single binding; the test that switches to raw adds a second by hand.
  ASSERT_EQ(BindingCount(node.objectInfo.P()), 1u);
  node.Set(0, &in->time);
  node.Set(1, f.pose.P());
  node.Set(2, e.skel);
  LogLines log;
  // Goes forward by uneven steps and then back from 8 to 5, so decoding in both directions is
  // covered.
  for (int frame : {0, 3, 8, 5}) {
    in->time = static_cast<float>(frame);
    node.Run();
    for (const RotationCurve& r : e.in.rotations) {
      const float* got = f.Data() + r.dof;
      // A quaternion and its negation are the same rotation, so the decoded one is first brought
      // to the sign of the source.
      const float sign = got[3] * r.values[frame][3] < 0 ? -1.0f : 1.0f;
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(sign * got[k], r.values[frame][k], 0.01f) << frame;
    }
    for (const FloatCurve& c : e.in.floats) EXPECT_NEAR(f.Data()[c.dof], c.values[frame], 0.01f) << frame;
  }
  EXPECT_EQ(f.Data()[0], kUntouched);  // root rotation: no channel
  EXPECT_EQ(log.lines, 0);

  // A time between two keys. The first Run may decode; its whole pose buffer is kept for
  // comparison.
  in->time = 3.5f;
  node.Run();
  const std::vector<uint8_t> first(f.pose.data);
  const SamplingCounters before = NodeCounters(node.memory);
  // Wiping the pose proves that the second Run writes it again, from cached keys, while none of
  // the decode counters move.
  f.Fill(kUntouched);
  node.Run();
  const SamplingCounters after = NodeCounters(node.memory);
  EXPECT_EQ(after.fullDecodes, before.fullDecodes);
  EXPECT_EQ(after.steps, before.steps);
  EXPECT_EQ(after.constDecodes, before.constDecodes);
  EXPECT_EQ(f.pose.data, first);
  VornCore::Free(in, sizeof(Inputs));
}

TEST(SkelDeltaAnimEval, MirrorWritesPartnersAndAMaskLeavesTheRestAlone) {
  Figure f;
  EncodedFigure e(f);
  Inputs* in = NewInputs();
  in->time = 4;
  EvalNode node = SkelNode();
  node.Set(0, &in->time);
  node.Set(1, f.pose.P());
  node.Set(2, e.skel);
  // The unmirrored pose at frame 4 is the reference for all later comparisons in this test.
  node.Run();
  const std::vector<float> plain(f.Data(), f.Data() + kPoseFloats);

  node.Set(3, &in->mirror);
  f.Fill(kUntouched);
  node.Run();
  const float* m = f.Data();
  // The middle-line bone: y and z of its rotation and x of its position
  // negated in place (reflected across the figure's middle plane); left's
  // channels land on right's vectors.
  const float flip[4] = {1, -1, -1, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(m[kMidRot + k], flip[k] * plain[kMidRot + k], 1e-6f);
    EXPECT_NEAR(m[kRightRot + k], flip[k] * plain[kLeftRot + k], 1e-6f);
    EXPECT_NEAR(m[kLeftRot + k], flip[k] * plain[kRightRot + k], 1e-6f);
  }
  EXPECT_NEAR(m[kMidPos + 2], plain[kMidPos + 2], 1e-6f);
  EXPECT_NEAR(m[kMidPos], -plain[kMidPos], 1e-6f);
  // Right has no position channel of its own, so this float can only come from left: 2 at frame 4
  // becomes -2.
  EXPECT_NEAR(m[kLeftPos + 4], -plain[kLeftPos], 1e-6f);  // right's x

  // A mask of left's rotation and mid's position y only.
  animtest::Bytes mask;
  animtest::WriteMask(mask, 0, {{{kLeftRot, 1, 0}}, {{kMidPos, 1, 7}}, {}});
  f.world.Plain(mask);
  // Mirroring is switched off again, so the masked result can be compared with the plain pose
  // directly.
  node.Set(3, nullptr);
  node.Set(4, mask.P());
  f.Fill(kUntouched);
  node.Run();
  for (int i = 0; i < kPoseFloats; ++i) {
    // Left's rotation is floats 8 to 11 and mid's position 20 to 22. Float 23, the fourth of mid's
    // vector, and left's x at 24 must keep the filler.
    const bool selected = (i >= kLeftRot && i < kLeftRot + 4) || (i >= kMidPos && i < kMidPos + 3);
    if (selected)
      EXPECT_NEAR(f.Data()[i], plain[i], 1e-6f) << i;
    else
      EXPECT_EQ(f.Data()[i], kUntouched) << i;
  }
  // Dropping the mask evaluates every channel again.
  node.Set(4, nullptr);
  node.Run();
  // The pose is not refilled, so channels the mask held back still contain the filler and must now
  // be written. Floats that have no channel are skipped.
  for (int i = 0; i < kPoseFloats; ++i)
    if (plain[i] != kUntouched) {
      EXPECT_NEAR(f.Data()[i], plain[i], 1e-6f) << i;
    }
  VornCore::Free(in, sizeof(Inputs));
}

TEST(SkelDeltaAnimEval, RefusesWhatItsCachesCannotHoldAndSwitchesToRawOnce) {
  Figure f;
  EncodedFigure e(f);
  Inputs* in = NewInputs();
  in->time = 2;
  LogLines log;
  {
    // Room for one rotation is too little, so the node must write nothing at all, and two runs
    // together must log a single line.
    EvalNode small = SkelNode({1, 8, 8, 8, 8, 8});  // three rotation channels
    small.Set(0, &in->time);
    small.Set(1, f.pose.P());
    small.Set(2, e.skel);
    small.Run();
    small.Run();
    EXPECT_EQ(log.lines, 1);
    for (int i = 0; i < kPoseFloats; ++i) EXPECT_EQ(f.Data()[i], kUntouched);
  }
  // A skeletal node handed a raw animation: its binding list holds the raw
  // plug-in too, which takes over.
  EvalNode node = SkelNode();
  // Hand-made entry for the raw plug-in: its address, then five 16-bit cache sizes at bytes 4 to
  // 13.
  animtest::Bytes rawEntry;
  rawEntry.U32(0, animtest::Word(animtest::Plugin("VornAnim::RawAnimEval_0")));
  for (int i = 0; i < 5; ++i) rawEntry.U16(4 + 2 * i, 8);
  const VORN::String rawType(kRawAnimType);
  // Raises the binding count to 2 and fills the second binding, type name at 40 and entry at 44.
  // Both are stored as bare addresses, so rawType and rawEntry must outlive the runs.
  node.objectInfo.U32(28, 2);
  node.objectInfo.U32(40, rawType.Word());
  node.objectInfo.U32(44, animtest::Word(rawEntry.P()));
  node.Set(0, &in->time);
  node.Set(1, f.pose.P());
  node.Set(2, e.rawAnim);
  // Frame 4 is one of the raw keys, so the stored values come back without blending and the
  // tolerance can be tight.
  in->time = 4;
  node.Run();
  for (const RotationCurve& r : e.in.rotations)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.Data()[r.dof + k], r.values[4][k], 1e-6f);
  // The switch shows in two places: the node's stored 32-bit evaluate address is now the raw
  // evaluator, and the raw type has moved to the first binding.
  uint32_t evaluate;
  std::memcpy(&evaluate, node.memory + kNodeEvaluateAt, 4);
  EXPECT_EQ(evaluate, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&RawAnimEval_Evaluate)));
  EXPECT_EQ(BindingName(node.objectInfo.P(), 0), rawType.Word());
  VornCore::Free(in, sizeof(Inputs));
}

// Raw keys at frames 0, 4 and 8.
TEST(RawAnimEval, HoldsBlendsAcrossTheLoopAndMirrors) {
  // Expected keys and blend weight. Without looping, times outside the clip hold an end key, and 6
  // gives (6 - 4) / 4 = 0.5. A loop over frames 0 to 8 is nine frames long, the ninth leading from
  // the last key back to key 0: 8.5 is halfway there, 12 wraps to 3 and gives 3 / 4 = 0.75, and -1
  // wraps to 8, exactly key 2.
  struct Case {
    bool loop;
    float time;
    int keyA, keyB;
    float u;
  };
  // keyB -1: key A held.
  const Case cases[] = {
      {false, 0.0f, 0, -1, 0},  {false, 2.0f, 0, 1, 0.5f}, {false, 6.0f, 1, 2, 0.5f},
      {false, 20.f, 2, -1, 0},  {false, -3.f, 0, -1, 0},  {true, 8.5f, 2, 0, 0.5f},
      {true, 12.0f, 0, 1, 0.75f}, {true, -1.0f, 2, -1, 0},
  };
  for (const Case& c : cases) {
    Figure f;
    EncodedFigure e(f, c.loop);
    Inputs* in = NewInputs();
    in->time = c.time;
    EvalNode node = RawNode();
    node.Set(0, &in->time);
    node.Set(1, f.pose.P());
    node.Set(2, e.rawAnim);
    node.Run();
    const int frames[3] = {0, 4, 8};
    for (const RotationCurve& r : e.in.rotations) {
      const auto& a = r.values[frames[c.keyA]];
      std::array<float, 4> want = a;
      if (c.keyB >= 0) {
        auto b = r.values[frames[c.keyB]];
        float dot = 0;
        for (int k = 0; k < 4; ++k) dot += a[k] * b[k];
        // Key 0 is the second key only when blending across the loop's end, and only there is it
        // negated to match key A. The blend is componentwise and not normalised.
        if (c.keyB == 0 && dot < 0)
          for (float& x : b) x = -x;
        for (int k = 0; k < 4; ++k) want[k] = a[k] + c.u * (b[k] - a[k]);
      }
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.Data()[r.dof + k], want[k], 1e-6f) << c.time << " " << c.loop;
    }
    for (const FloatCurve& fc : e.in.floats) {
      const float a = fc.values[frames[c.keyA]];
      const float want = c.keyB >= 0 ? a + c.u * (fc.values[frames[c.keyB]] - a) : a;
      EXPECT_NEAR(f.Data()[fc.dof], want, 1e-5f) << c.time << " " << c.loop;
    }
    VornCore::Free(in, sizeof(Inputs));
  }
}

TEST(RawAnimEval, LoopPastTheLastKeyTakesTheNearHemisphereOfKeyZero) {
  Figure f;
  ClipIn in = FigureClip(true);
  // Every frame holds the same rotation q, and frame 0 alone is then stored as -q.
  for (auto& q : in.rotations[0].values) q = Turn(0, 1, 0, 0.2f);
  for (float& x : in.rotations[0].values[0]) x = -x;  // the same rotation, far hemisphere
  RawClip raw;
  ASSERT_EQ(EncodeRawClip(in, {0, 4, 8}, &raw), "");
  std::vector<uint8_t> bytes;
  ASSERT_EQ(WriteAnimationBlock({Anim(nullptr, nullptr, &raw)}, &f.world.db, &bytes), "");
  const void* anim = f.world.Find(f.world.Load(bytes), "walk.raw");
  Inputs* input = NewInputs();
  // Halfway from key 2 (q) to key 0 (-q). With key 0 negated the result is q; a plain blend would
  // cancel to zero.
  input->time = 8.5f;
  EvalNode node = RawNode();
  node.Set(0, &input->time);
  node.Set(1, f.pose.P());
  node.Set(2, anim);
  node.Run();
  const auto q = Turn(0, 1, 0, 0.2f);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.Data()[kMidRot + k], q[k], 1e-6f);
  // Between keys 0 and 1 no hemisphere test: the components are lerped.
  input->time = 2.0f;
  node.Run();
  // Half of -q plus half of q is zero in every component.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.Data()[kMidRot + k], 0.0f, 1e-6f);
  VornCore::Free(input, sizeof(Inputs));
}

TEST(RawAnimEval, MirroredMiddleLineAndPairsAsymmetricMaskWritesPartners) {
  Figure f;
  EncodedFigure e(f);
  Inputs* in = NewInputs();
  in->time = 4;
  EvalNode node = RawNode();
  node.Set(0, &in->time);
  node.Set(1, f.pose.P());
  node.Set(2, e.rawAnim);
  node.Run();
  // A copy, because the next Run overwrites the pose in place.
  const std::vector<float> plain(f.Data(), f.Data() + kPoseFloats);
  node.Set(3, &in->mirror);
  node.Run();
  const float flip[4] = {1, -1, -1, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(f.Data()[kMidRot + k], flip[k] * plain[kMidRot + k], 1e-6f);
    EXPECT_NEAR(f.Data()[kRightRot + k], flip[k] * plain[kLeftRot + k], 1e-6f);
    EXPECT_NEAR(f.Data()[kLeftRot + k], flip[k] * plain[kRightRot + k], 1e-6f);
  }
  EXPECT_NEAR(f.Data()[kMidPos], -plain[kMidPos], 1e-6f);
  EXPECT_NEAR(f.Data()[kMidPos + 1], plain[kMidPos + 1], 1e-6f);
  EXPECT_NEAR(f.Data()[kMidPos + 2], plain[kMidPos + 2], 1e-6f);
  EXPECT_NEAR(f.Data()[kLeftPos + 4], -plain[kLeftPos], 1e-6f);
  // Right's x has no channel and still holds the filler 7, and the pose is not refilled before the
  // mirrored run. Left's x must therefore become -7: mirroring also covers floats the clip does
  // not drive.
  EXPECT_NEAR(f.Data()[kLeftPos], -plain[kLeftPos + 4], 1e-6f);

  // An asymmetric mask selecting, mirrored, left's rotation (block 5) and
  // mid's z (block 6): written straight to the partners; the rest stays.
  animtest::Bytes mask;
  animtest::WriteMask(mask, 0, {{}, {}, {}, {}, {}, {{kLeftRot, 1, 0}}, {{kMidPos, 1, 7}}});
  f.world.Plain(mask);
  node.Set(4, mask.P());
  f.Fill(kUntouched);
  node.Run();
  for (int i = 0; i < kPoseFloats; ++i) {
    // The mask names left's rotation, yet the values arrive in right's floats 12 to 15, and left's
    // own 8 to 11 keep the filler. Mid has no partner, so (3, 0, 5) becomes (-3, 0, 5) in place.
    if (i >= kRightRot && i < kRightRot + 4)
      EXPECT_NEAR(f.Data()[i], flip[i - kRightRot] * plain[i - kRightRot + kLeftRot], 1e-6f);
    else if (i == kMidPos)
      EXPECT_NEAR(f.Data()[i], -plain[i], 1e-6f);
    else if (i >= kMidPos && i < kMidPos + 3)
      EXPECT_NEAR(f.Data()[i], plain[i], 1e-6f) << i;  // y and z in the same vector
    else
      EXPECT_EQ(f.Data()[i], kUntouched) << i;
  }
  VornCore::Free(in, sizeof(Inputs));
}

TEST(RawAnimEval, OneKeyWithAKeyListHoldsKeyZero) {
  Figure f;
  ClipIn in = FigureClip(true);
  RawClip raw;
  ASSERT_EQ(EncodeRawClip(in, {0}, &raw), "");
  std::vector<uint8_t> bytes;
  ASSERT_EQ(WriteAnimationBlock({Anim(nullptr, nullptr, &raw)}, &f.world.db, &bytes), "");
  auto* anim = const_cast<uint8_t*>(static_cast<const uint8_t*>(f.world.Find(f.world.Load(bytes), "walk.raw")));
  // A key list of no entries, present.
  const uint32_t map = detail::U32(anim + 16);
  // The field at 12 only has to be nonzero for the list to count as present, so it borrows the
  // address stored at 16.
  std::memcpy(anim + 12, &map, 4);
  Inputs* input = NewInputs();
  EvalNode node = RawNode();
  node.Set(0, &input->time);
  node.Set(1, f.pose.P());
  node.Set(2, anim);
  // With one key there is nothing to blend with, even in a looping clip, so times between, past
  // and before the frames all give key 0 exactly.
  for (float t : {0.0f, 0.5f, 3.0f, -2.5f}) {
    input->time = t;
    node.Run();
    for (const FloatCurve& c : in.floats) EXPECT_EQ(f.Data()[c.dof], c.values[0]) << t;
  }
  VornCore::Free(input, sizeof(Inputs));
}

// Notes the time of each delivered event in order of arrival, so the test checks the order as well
// as the selection.
struct Collected : EventHandler {
  void Deliver(const EventRecord& e) override { frames.push_back(e.time); }
  std::vector<int> frames;
};

TEST(EventBitPackAnimEval, ForwardOnceWrapDeliversFrameZeroBackwardNothing) {
  struct Case {
    bool loop;
    float previous, time;
    std::vector<int> frames;
  };
  // Events lie at frames 0, 2, 5 and 7. In a loop, going from 6.5 to 2.5 counts as passing the
  // end, so 7 comes first, then 0 and 2; without a loop, a step back from 12 to 9 delivers
  // nothing.
  const Case cases[] = {
      {false, 1.5f, 6.5f, {2, 5}},     {false, 6.5f, 7.5f, {7}},       {false, -1.0f, 0.5f, {0}},
      {true, 6.5f, 2.5f, {7, 0, 2}},   {false, 12.0f, 9.0f, {}},       {false, 5.5f, 5.7f, {}},
  };
  for (const Case& c : cases) {
    Figure f;
    ClipIn in = FigureClip(c.loop);
    in.eventTypes.push_back({11, 3, {8}});
    for (int frame : {0, 2, 5, 7}) in.events.push_back({frame, 0, {static_cast<uint32_t>(frame)}});
    EncodedClip clip;
    ASSERT_EQ(EncodeClip(in, EncodeOptions(), &clip), "");
    ClipAnimations anims;
    BuildClipAnimations(clip, &anims);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(WriteAnimationBlock({Anim(&clip, &anims)}, &f.world.db, &bytes), "");
    const void* anim = f.world.Find(f.world.Load(bytes), "walk.eventanim");
    ASSERT_NE(anim, nullptr);
    auto* handler = new (VornCore::Alloc(sizeof(Collected), 16, "test handler", 0)) Collected();
    Inputs* input = NewInputs();
    EvalNode node("VornAnim::EventBitPackAnimEval_0", kEventAnimType, {}, EventNodeBytes());
    // The inputs differ from the sampling nodes: time, previous time, handler, animation. The
    // times are filled in later, since the node holds only their addresses.
    node.Set(0, &input->time);
    node.Set(1, &input->previous);
    node.Set(2, handler);
    node.Set(3, anim);
    input->previous = c.previous;
    input->time = c.time;
    LogLines log;
    node.Run();
    EXPECT_EQ(handler->frames, c.frames) << c.previous << " -> " << c.time;
    EXPECT_EQ(log.lines, 0);
    // Unlike Inputs, the handler owns a vector, so its destructor must run before the memory is
    // freed.
    handler->~Collected();
    VornCore::Free(handler, sizeof(Collected));
    VornCore::Free(input, sizeof(Inputs));
  }
}

TEST(RootEvals, PositionLeavesYAndFacingTurns) {
  Figure f;
  ClipIn in = FigureClip(false);
  // Three straight lines, so frame 4.5 gives 9, -4.5 and 0.045.
  for (int k = 0; k <= 8; ++k) in.root.push_back({2.0f * k, -1.0f * k, 0.01f * k});
  EncodedClip clip;
  ASSERT_EQ(EncodeClip(in, EncodeOptions(), &clip), "");
  std::vector<uint8_t> bytes;
  ASSERT_EQ(WriteClipBlock(clip, &f.world.db, &bytes), "");
  const void* root = f.world.Find(f.world.Load(bytes), "walk.root");
  Inputs* input = NewInputs();
  input->time = 4.5f;
  // Four floats shared by both nodes: the position takes the first three and the facing goes to
  // the fourth.
  auto* out = static_cast<float*>(VornCore::Alloc(16, 16, "test out", 0));
  out[0] = out[1] = out[2] = kUntouched;
  EvalNode pos("VornAnim::RootPosEval_0", "none", {}, RootNodeBytes());
  pos.Set(0, &input->time);
  pos.Set(1, root);
  pos.Set(2, &input->mirror);
  pos.Set(3, out);
  pos.Run();
  // Mirroring turns x from 9 into -9 and leaves z alone. The root's second value goes to z, and y
  // must keep the filler.
  EXPECT_NEAR(out[0], -9.0f, 1e-3f);
  EXPECT_EQ(out[1], kUntouched);
  EXPECT_NEAR(out[2], -4.5f, 1e-3f);
  EvalNode facing("VornAnim::RootFacingEval_0", "none", {}, RootNodeBytes());
  facing.Set(0, &input->time);
  facing.Set(1, root);
  // Input 2, the mirror flag, is left unset, so the facing keeps its sign.
  facing.Set(3, out + 3);
  facing.Run();
  EXPECT_NEAR(out[3], 0.045f, 1e-4f);
  VornCore::Free(out, 16);
  VornCore::Free(input, sizeof(Inputs));
}

TEST(UserEvals, UserChannelsMorphWeightsAndConstantAttributes) {
  Figure f;
  ClipIn in = FigureClip(false);
  EncodedClip clip;
  ASSERT_EQ(EncodeClip(in, EncodeOptions(), &clip), "");
  ClipAnimations anims;
  BuildClipAnimations(clip, &anims);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(WriteAnimationBlock({Anim(&clip, &anims)}, &f.world.db, &bytes), "");
  VORN::EboFile* block = f.world.Load(bytes);
  const auto* skel = static_cast<const uint8_t*>(f.world.Find(block, "walk"));

  // The skeletal records retyped as a user animation and a morph animation.
  animtest::Bytes anims2;
  const VORN::String userType("VornAnim::UserDeltaAnimEval_0"), morphType("VornAnim::MorphDeltaAnimEval_0");
  // Two records in one buffer, at 0 and 64, that borrow the skeletal record's data by copying its
  // addresses, so the loaded block must stay alive. The morph record takes the words at 12 and 20
  // but not the one at 16.
  anims2.U32(0, userType.Word());
  anims2.U16(10, 8);
  anims2.U32(12, detail::U32(skel + 12));
  anims2.U32(16, detail::U32(skel + 16));
  anims2.U32(20, detail::U32(skel + 20));
  anims2.U32(32, 0xC0DE);
  anims2.U32(64, morphType.Word());
  anims2.U16(74, 8);
  anims2.U32(76, detail::U32(skel + 12));
  anims2.U32(80, detail::U32(skel + 20));
  anims2.Grow(0, 96);
  f.world.Plain(anims2);

  Inputs* input = NewInputs();
  input->time = 6;
  auto* user = static_cast<float*>(VornCore::Alloc(4 * kPoseFloats, 16, "test user", 0));
  for (int i = 0; i < kPoseFloats; ++i) user[i] = kUntouched;
  EvalNode node("VornAnim::UserDeltaAnimEval_0", "VornAnim::UserDeltaAnimEval_0", {8, 8, 8, 8},
                UserDeltaNodeBytes({8, 8, 8, 8}));
  node.Set(0, &input->time);
  node.Set(1, user);
  node.Set(2, anims2.P());
  node.Run();
  uint32_t word3;
  // The word at 32 of the record must arrive bit for bit in the fourth float, so it is compared as
  // an integer.
  std::memcpy(&word3, user + 3, 4);
  EXPECT_EQ(word3, 0xC0DEu);
  for (const FloatCurve& c : in.floats) EXPECT_NEAR(user[c.dof], c.values[6], 0.01f);
  // The decoded rotation may have either sign, so only the size of its fourth component is
  // compared.
  EXPECT_NEAR(std::fabs(user[kLeftRot + 3]), std::fabs(in.rotations[1].values[6][3]), 0.01f);

  auto* weights = static_cast<float*>(VornCore::Alloc(16, 16, "test weights", 0));
  EvalNode morph("VornAnim::MorphDeltaAnimEval_0", "VornAnim::MorphDeltaAnimEval_0", {}, MorphNodeBytes());
  morph.Set(0, &input->time);
  morph.Set(1, weights);
  morph.Set(2, anims2.P() + 64);
  input->time = 2.5f;
  morph.Run();
  // Weights are packed in the order of the float channels, not placed by their pose index. At 2.5
  // the first is the mean of 2 and 2.5, which is 2.25.
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(weights[i], 0.5f * (in.floats[i].values[2] + in.floats[i].values[3]), 0.01f) << i;

  // Constant attributes: the block in the template's aligned extra data.
  animtest::Bytes tmpl;
  tmpl.U16(0, 4);  // extra data only
  // Size of the extra data that starts at byte 20: a 24-byte header and 6 bytes for each of three
  // attributes, a float value and a 16-bit index, 42 in all. The values start at 44 and the
  // indices at 56.
  tmpl.U32(16, 24 + 6 * 3);
  tmpl.U16(20 + 10, 2);
  tmpl.U16(20 + 12, 1);
  tmpl.U32(20 + 20, 0x7A6);
  for (int i = 0; i < 3; ++i) {
    tmpl.F32(20 + 24 + 4 * i, 0.5f + i);
    // Values 0.5, 1.5 and 2.5 go to floats 10, 11 and 12.
    tmpl.U16(20 + 36 + 2 * i, static_cast<uint32_t>(10 + i));
  }
  tmpl.Grow(0, 64);
  f.world.Plain(tmpl);
  animtest::Bytes attr;
  const VORN::String attrType("VornAnim::UserAttributeEval_0");
  attr.U32(0, attrType.Word());
  attr.U32(4, animtest::Word(tmpl.P()));
  f.world.Plain(attr);
  EvalNode attributes("VornAnim::UserAttributeEval_0", "VornAnim::UserAttributeEval_0", {}, UserAttributeNodeBytes());
  attributes.Set(0, user);
  attributes.Set(1, attr.P());
  attributes.Run();
  EXPECT_EQ(user[10], 0.5f);
  EXPECT_EQ(user[12], 2.5f);
  // The same buffer is used again, so this word must replace the 0xC0DE left by the user
  // animation.
  std::memcpy(&word3, user + 3, 4);
  EXPECT_EQ(word3, 0x7A6u);
  VornCore::Free(weights, 16);
  VornCore::Free(user, 4 * kPoseFloats);
  VornCore::Free(input, sizeof(Inputs));
}

}  // namespace
