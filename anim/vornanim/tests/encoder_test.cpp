// The channel encoder: clips written as a block, fixed by the type database
// with the shipped declarations, read back through the decoders.
#include "anim/vornanim/enc/encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/memory.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/typedb.h"

namespace {

using namespace VornAnim;

// Handed to each DecodeClip call as the pose size. The dofs decoded here stay below it: rotations
// start at multiples of 4 and end at 31, floats run from 128 to 133.
constexpr uint32_t kPoseFloats = 256;

class EncoderTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body but TearDown still runs, so db_ is set before the
  // first check.
  void SetUp() override {
    db_ = new VORN::TypeDatabase();
    ASSERT_EQ(db_->AddBuiltInTypes(), 1);
    ASSERT_EQ(db_->ParseText(ChannelDeclarations()), 1) << "line " << db_->Line();
  }
  void TearDown() override {
    // Blocks go first: Unfix needs both the block's memory and the database, so neither may be
    // released before it.
    for (auto* b : blocks_) {
      db_->Unfix(b);
      MEM_free(b);
    }
    delete db_;
  }
  // Encoded, written, loaded and fixed.
  VORN::EboFile* Load(const ClipIn& in, const EncodeOptions& options, EncodedClip* enc) {
    // This function returns a value, so gtest's ASSERT macros cannot be used. A failed step is
    // reported and the next one still runs.
    EXPECT_EQ(EncodeClip(in, options, enc), "");
    std::vector<uint8_t> bytes;
    EXPECT_EQ(WriteClipBlock(*enc, db_, &bytes), "");
    // The vector's storage has no 128-byte alignment, so the bytes are copied into an aligned
    // block and fixed there. The pointer returned is this same block and stays valid until
    // TearDown.
    auto* b = static_cast<uint8_t*>(MEM_allocaligned("encoder test", bytes.size(), 128, 0, 0));
    std::memcpy(b, bytes.data(), bytes.size());
    blocks_.push_back(b);
    EXPECT_EQ(db_->Fix(b, bytes.size()), 1);
    return reinterpret_cast<VORN::EboFile*>(b);
  }
  VORN::TypeDatabase* db_ = nullptr;
  std::vector<uint8_t*> blocks_;
};

using Quat = std::array<float, 4>;

Quat AxisAngle(float x, float y, float z, float angle) {
  // Dividing by the axis length lets callers pass any axis but zero and still get a unit
  // quaternion. Axis (0, 0, 2) with angle pi gives n = 2, s = 0.5 and the result (0, 0, 1, 0).
  const float n = std::sqrt(x * x + y * y + z * z), s = std::sin(angle / 2) / n;
  return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// Smooth random curves: sums of slow sines; rotations about slowly turning
// axes.
ClipIn SmoothClip(std::mt19937& rng, int lastFrame, int floats, int rotations) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  ClipIn in;
  in.name = "smooth";
  in.lastFrame = lastFrame;
  for (int i = 0; i < floats; ++i) {
    FloatCurve c;
    c.dof = static_cast<uint16_t>(128 + i);
    const float a = 5 * u(rng), w = 0.02f + 0.1f * std::fabs(u(rng)), p = 3 * u(rng), b = u(rng);
    // Both ends are included, so a curve holds lastFrame + 1 values: 151 for a last frame of 150.
    for (int f = 0; f <= lastFrame; ++f)
      c.values.push_back(a * std::sin(w * f + p) + b + 0.3f * std::sin(0.37f * f));
    in.floats.push_back(c);
  }
  for (int i = 0; i < rotations; ++i) {
    RotationCurve c;
    // A quaternion fills four floats, hence the stride of 4.
    c.dof = static_cast<uint16_t>(4 * i);
    // The z part of the axis is fixed at 1 below, so the axis never has zero length whatever is
    // drawn here.
    const float ax = u(rng), ay = u(rng), w = 0.01f + 0.05f * std::fabs(u(rng)), p = 3 * u(rng);
    for (int f = 0; f <= lastFrame; ++f)
      c.values.push_back(AxisAngle(ax + 0.2f * std::sin(0.03f * f), ay, 1.0f, 2.0f * std::sin(w * f + p)));
    in.rotations.push_back(c);
  }
  return in;
}

TEST_F(EncoderTest, RoundTripsWithinBoundsThatDoNotGrowWithBlockLength) {
  std::mt19937 rng(5);
  const ClipIn in = SmoothClip(rng, 150, 6, 8);
  // The limits are the same for each shift; an error that built up along a block would break them
  // at the larger ones.
  for (int shift : {0, 1, 3, 6}) {
    EncodeOptions options;
    options.blockShift = shift;
    EncodedClip enc;
    VORN::EboFile* block = Load(in, options, &enc);
    DecodedClip decoded;
    ASSERT_EQ(DecodeClip(block, FindClipRecords(block, "smooth"), in.lastFrame, kPoseFloats, &decoded), "");
    ASSERT_EQ(decoded.floatDofs.size(), 6u);
    ASSERT_EQ(decoded.rotationDofs.size(), 8u);
    const ClipError e = MeasureError(in, decoded);
    // Base quantisation is 1/65535 of a channel's range and a delta's
    // half step; nothing accumulates along a block.
    EXPECT_LT(e.floatMax, 0.02f) << shift;
    EXPECT_LE(e.rotationMax, options.rotationError) << shift;
    EXPECT_LE(e.floatMean, e.floatMax);
    // The encoding is lossy, so an error of exactly zero would suggest that nothing was compared.
    EXPECT_GT(e.rotationMax, 0.0f);
  }
}

TEST_F(EncoderTest, FourBitChannelsFirstSixWhereFourMissTheBound) {
  ClipIn in;
  in.name = "mixed";
  in.lastFrame = 40;
  // The fast channel is listed first on purpose, so that the order checked below can only come
  // from the encoder moving the slow one.
  RotationCurve fast{8, {}}, slow{4, {}};
  for (int f = 0; f <= 40; ++f) {
    // Over 40 frames this turns by 6 radians and the slow one by 0.08, so the tight bound
    // separates them.
    fast.values.push_back(AxisAngle(0, 1, 0, 0.15f * f));
    slow.values.push_back(AxisAngle(1, 0, 0, 0.002f * f));
  }
  in.rotations = {fast, slow};
  EncodeOptions options;
  options.rotationError = 0.002f;
  EncodedClip enc;
  VORN::EboFile* block = Load(in, options, &enc);
  EXPECT_EQ(enc.count4, 1);
  const DeltaQ q(FindClipRecords(block, "mixed").rotations);
  EXPECT_EQ(q.Count4(), 1);
  EXPECT_EQ(q.Map().Dof(0), 4);  // the slow channel moved first
  EXPECT_EQ(q.Map().Dof(1), 8);
  DecodedClip decoded;
  ASSERT_EQ(DecodeClip(block, FindClipRecords(block, "mixed"), 40, kPoseFloats, &decoded), "");
  EXPECT_LE(MeasureError(in, decoded).rotationMax, 0.004f);
}

TEST_F(EncoderTest, KeysDroppedWithinToleranceConstantsSplitOut) {
  ClipIn in;
  in.name = "ramp";
  in.lastFrame = 30;
  FloatCurve ramp{130, {}}, flat{131, {}};
  RotationCurve still{0, {}};
  for (int f = 0; f <= 30; ++f) {
    // The curve is two straight lines meeting at frame 20, where 0.5 * 20 equals the held 10.
    // Interpolation therefore needs only frames 0, 20 and 30, and the event adds 7.
    ramp.values.push_back(f < 20 ? 0.5f * f : 10.0f);
    flat.values.push_back(2.5f);
    still.values.push_back(AxisAngle(0, 0, 1, 0.7f));
  }
  in.floats = {ramp, flat};
  in.rotations = {still};
  in.eventTypes = {{1, 2, {}}};
  in.events = {{7, 0, {}}};  // an event frame is always a key
  EncodeOptions options;
  options.keyTolerance = 1e-3f;
  EncodedClip enc;
  VORN::EboFile* block = Load(in, options, &enc);
  EXPECT_EQ(enc.keyFrames, (std::vector<uint16_t>{0, 7, 20, 30}));
  const ClipRecords r = FindClipRecords(block, "ramp");
  // The views below read through these pointers, so a missing record has to end the test here.
  ASSERT_TRUE(r.constFloats && r.constRotations && r.floats);
  EXPECT_EQ(r.rotations, nullptr);
  EXPECT_EQ(ConstChannels(r.constFloats).Value(0), 2.5f);
  EXPECT_EQ(DeltaF1(r.floats).Count(), 1);
  // Played through the key search: frame 13.5 lies between keys 7 and 20.
  const KeyPair k = FindKeys(TimeData(r.times), 13.5f, 30, 0);
  // These are indices into the key list 0, 7, 20, 30, not frame numbers.
  EXPECT_EQ(k.keyA, 1);
  EXPECT_EQ(k.keyB, 2);
  DecodedClip decoded;
  ASSERT_EQ(DecodeClip(block, r, 30, kPoseFloats, &decoded), "");
  // The ramp is 3.5 at key 7 and 10 at key 20, which is the 6.5 in the limit below; half a step is
  // about 0.0127.
  const ClipError e = MeasureError(in, decoded);
  // Within half a delta step: the deltas span 0 .. 6.5 in 255 steps.
  EXPECT_LT(e.floatMax, 6.5f / 255.0f / 2.0f + 1e-3f);
  EXPECT_LT(e.rotationMax, 1e-3f);
}

TEST_F(EncoderTest, RootEventsAndMaskRecords) {
  ClipIn in;
  in.name = "run";
  in.lastFrame = 5;
  in.loop = true;
  for (int f = 0; f <= 5; ++f) in.root.push_back({0.5f * f, -1.25f * f, 0.96f + 0.02f * f});
  // Type 0: two parameters, the second of width 0; type 1: one of 9 bits.
  in.eventTypes = {{10, 100, {4, 0}}, {11, 101, {9}}};
  // Each entry is frame, type index, parameters. The last one is out of time order, and 15 is the
  // largest value 4 bits hold.
  in.events = {{0, 0, {3, 77}}, {3, 1, {300}}, {5, 0, {15, 0}}, {3, 0, {1, 0}}};
  in.mask = {{kMaskEvents, 100, 1, 0}, {kMaskRotations, 0, 2, 0}};
  EncodedClip enc;
  VORN::EboFile* block = Load(in, EncodeOptions(), &enc);
  const ClipRecords r = FindClipRecords(block, "run");
  ASSERT_TRUE(r.root && r.events && r.mask && r.times);
  EXPECT_EQ(CheckRootAnim(RecordBytesIn(block, r.root)), nullptr);
  EXPECT_EQ(CheckDofMask(RecordBytesIn(block, r.mask)), nullptr);
  const TimeData times(r.times);
  ASSERT_EQ(CheckEventTrack(RecordBytesIn(block, r.events), times.Count()), nullptr);

  // Facing crosses the turn between frames 1 and 3 (0.98 .. 1.02) and is not
  // wrapped; positions come back within the 16-bit quantisation.
  const RootAnim root(r.root);
  for (float t : {0.5f, 1.5f, 2.0f, 2.5f, 4.25f}) {
    const float want = 0.96f + 0.02f * t;
    const float got = SampleRootFacing(root, t, false);
    // Whole turns are removed before comparing. If got were 0.045 and want 1.045, the rounded
    // difference is -1 and the value compared is 1.045.
    EXPECT_NEAR(got - std::round(got - want), want, 1e-4) << t;
    float x, z;
    SampleRootPosition(root, t, false, &x, &z);
    EXPECT_NEAR(x, 0.5f * t, 1e-3);
    EXPECT_NEAR(z, -1.25f * t, 1e-3);
  }

  struct Ids : EventHandler {
    void Deliver(const EventRecord& e) override {
      // Id and time are packed into one number: id 101 at frame 3 becomes 101003.
      seen.push_back(e.id * 1000 + e.time);
      params.push_back(e.params[0]);
    }
    std::vector<int> seen;
    std::vector<uint32_t> params;
  } h;
  EventRecord rec{};
  const EventTrack events(r.events);
  // Forward over the whole clip: each event once.
  DeliverEvents(events, h, rec, nullptr, times.Times(), times.Count(), 0, 5);
  // Delivery follows time, and the two events of frame 3 keep the order in which the clip listed
  // them.
  EXPECT_EQ(h.seen, (std::vector<int>{100000, 101003, 100003, 100005}));
  EXPECT_EQ(h.params, (std::vector<uint32_t>{3, 300, 1, 15}));
  // Round the loop from key 4 to key 1: frame 5, frame 0 again.
  h.seen.clear();
  // The events of frame 3 lie before the start and stay out. Only seen was cleared, so params
  // keeps growing and is not compared again.
  DeliverEvents(events, h, rec, nullptr, times.Times(), times.Count(), 4, 1);
  EXPECT_EQ(h.seen, (std::vector<int>{100005, 100000}));
  // With the mask only id 100 comes through.
  h.seen.clear();
  const DofMask mask(r.mask);
  DeliverEvents(events, h, rec, &mask, times.Times(), times.Count(), 0, 5);
  EXPECT_EQ(h.seen, (std::vector<int>{100000, 100003, 100005}));
}

TEST_F(EncoderTest, RefusesWhatTheRecordsCannotHold) {
  ClipIn in;
  in.name = "bad";
  in.lastFrame = 3;
  // Frames 0 to 3 need four values and this curve has three.
  in.floats = {{0, {1, 2, 3}}};
  EncodedClip enc;
  EXPECT_NE(EncodeClip(in, EncodeOptions(), &enc), "");
  // The bad curve is removed so that the next refusal can only come from the events.
  in.floats.clear();
  in.eventTypes = {{1, 1, {31, 31, 31}}};
  // Three 31-bit parameters take 93 bits, so 800 events need 74400 bits for parameters alone. The
  // modulo keeps their frames within 0 to 3.
  for (int i = 0; i < 800; ++i) in.events.push_back({i % 4, 0, {1, 2, 3}});
  EXPECT_NE(EncodeClip(in, EncodeOptions(), &enc), "");  // past 65535 bits
  EncodeOptions wide;
  wide.blockShift = 16;
  EXPECT_NE(EncodeClip(ClipIn(), wide, &enc), "");
}

}  // namespace
