// Clip sequences as played sequences: their timeline, heading, root
// position, turn and motion queries over hand-made root tracks, the work of
// the load, and the motion of every sequence of the shipped bank over the
// shipped clips (and of a node that plays it to its end).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/animbank.h"
#include "anim/clipseq.h"
#include "anim/controller.h"
#include "anim/nodectrl.h"
#include "anim/tests/root_tracks.h"
#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/manager/manager.h"
#include "os/testing/treedirs.h"
#include "platform/memory.h"

namespace {

using namespace Animation::Bank;
using roottrack::kTau;
using roottrack::Drifting;
using roottrack::MakeClip;
using roottrack::MakeSequence;
using roottrack::Turning;

float TurnError(float a, float b) { return std::fabs(Animation::WrapTurn(a - b)); }

// Motions from one reference time add up along the timeline, and so do
// turns; every failure names the sequence and the times.
void ExpectMotionAndTurnAddUp(const ClipSequence& s, const char* name, float t0, float t1, float ref, bool mirror) {
  float v[3][2];
  const float spans[3][2] = {{0, t0}, {t0, t1}, {0, t1}};
  for (int i = 0; i < 3; ++i) {
    float d, a;
    MotionBetween(s, spans[i][0], spans[i][1], ref, mirror, &d, &a);
    v[i][0] = d * std::sin(kTau * a);
    v[i][1] = d * std::cos(kTau * a);
  }
  EXPECT_NEAR(v[0][0] + v[1][0], v[2][0], 0.01f) << name << " " << t0 << " " << t1 << " mirror " << mirror;
  EXPECT_NEAR(v[0][1] + v[1][1], v[2][1], 0.01f) << name << " " << t0 << " " << t1 << " mirror " << mirror;
  const float sum = TurnBetween(s, 0, t0, mirror) + TurnBetween(s, t0, t1, mirror);
  EXPECT_LT(TurnError(sum, TurnBetween(s, 0, t1, mirror)), 1e-4f) << name << " " << t0 << " " << t1;
}

TEST(ClipSequence, OneClipTurnsAndTravelsByItsTrackAndItsMirrorImageTheOtherWay) {
  const Clip clip = MakeClip(0, 0, 40, 0, Turning().P());
  const ClipSequence s = MakeSequence(&clip, 1);
  EXPECT_FLOAT_EQ(SequenceDuration(s), 40.0f);
  EXPECT_FLOAT_EQ(HeadingAt(s, 60, false), HeadingAt(s, 40, false));
  EXPECT_NEAR(HeadingAt(s, 40, false), 0.25f, 1e-4f);
  for (float t : {-3.0f, 0.0f, 7.5f, 40.0f, 55.0f}) {
    EXPECT_EQ(TurnBetween(s, t, t, false), 0.0f) << t;
    EXPECT_EQ(TurnBetween(s, t, t, true), 0.0f) << t;
  }
  EXPECT_NEAR(TurnBetween(s, 0, 40, false), 0.25f, 1e-4f);
  EXPECT_NEAR(TurnBetween(s, 10, 30, true), -0.125f, 1e-4f);

  float d, a;
  MotionBetween(s, 0, 40, 0, false, &d, &a);
  EXPECT_NEAR(d, 80.0f, 0.01f);
  EXPECT_NEAR(a, 0.125f, 1e-4f);
  // From the heading at 20 (an eighth round) the same travel points straight on.
  MotionBetween(s, 0, 40, 20, false, &d, &a);
  EXPECT_NEAR(a, 0.0f, 1e-4f);
  float p[3], m[3];
  EXPECT_FALSE(PositionAt(s, 24, false, p));
  PositionAt(s, 24, true, m);
  EXPECT_GT(p[0], 1.0f);
  EXPECT_NEAR(m[0], -p[0], 1e-4f);
  EXPECT_NEAR(m[2], p[2], 1e-4f);
  EXPECT_EQ(p[1], 0.0f);
  // Past the end of the clip the position holds.
  PositionAt(s, 70, false, m);
  PositionAt(s, 40, false, p);
  EXPECT_NEAR(m[0], p[0], 1e-5f);
  EXPECT_NEAR(m[2], p[2], 1e-5f);

  // A clip marked mirrored plays its image; mirroring it again plays the
  // track as it is.
  Clip flipped = clip;
  flipped.flags = 1;
  const ClipSequence f = MakeSequence(&flipped, 1);
  EXPECT_NEAR(TurnBetween(f, 0, 40, false), -0.25f, 1e-4f);
  EXPECT_NEAR(TurnBetween(f, 0, 40, true), 0.25f, 1e-4f);
}

TEST(ClipSequence, ClipAtTimeAndClipWindows) {
  const Clip clips[2] = {MakeClip(0, 0, 20, 6, Drifting().P()), MakeClip(14, 4, 20, 0, Turning().P())};
  const ClipSequence s = MakeSequence(clips, 2);
  const struct {
    float t;
    int clip;
  } at[] = {{-1, 0}, {0, 0}, {17.9f, 0}, {18, 1}, {30, 1}, {99, 1}};
  for (const auto& c : at) EXPECT_EQ(ClipIndexAt(s, c.t), c.clip) << c.t;
  EXPECT_FLOAT_EQ(SequenceDuration(s), 34.0f);

  // A = 10, B = 3, C = 20, D = 2, E = 12, F = 4, rate 2.
  Clip w = MakeClip(10, 3, 20, 4, nullptr);
  w.inPoint = 2;
  w.outPoint = 12;
  w.rate = 2.0f;
  const struct {
    uint16_t flags;
    float t;
    bool last;
    float start, end;
  } windows[] = {
      {0, 15, true, 6, 10},    // from the lead-in to the time
      {2, 15, true, 4, 10},    // from the in-point
      {2, 11, true, 2, 2},     // the in-point not reached yet
      {4, 15, true, 6, 10},    // held only past the out-point
      {4, 25, true, 6, 24},    // held at the out-point
      {0, 25, false, 6, 32},   // an earlier clip runs to its overlap
      {4, 25, false, 6, 24},   // held at an out-point before the overlap
  };
  for (const auto& c : windows) {
    w.flags = c.flags;
    float a, e;
    ClipWindow(w, c.t, c.last, &a, &e);
    EXPECT_FLOAT_EQ(a, c.start) << c.flags << " " << c.t << " " << c.last;
    EXPECT_FLOAT_EQ(e, c.end) << c.flags << " " << c.t << " " << c.last;
  }
}

TEST(ClipSequence, HeadingOffsetsAndFlagsKeepMotionAndTurnAdditive) {
  Clip clips[3] = {MakeClip(0, 0, 20, 6, Drifting().P()), MakeClip(14, 4, 20, 5, Turning().P()),
                   MakeClip(29, 2, 24, 0, Drifting().P())};
  clips[0].headingOffset = 0.1f;
  clips[1].headingOffset = -0.05f;
  clips[1].flags = 2 | 4;
  clips[1].inPoint = 3;
  clips[1].outPoint = 12;
  clips[2].flags = 1;
  clips[2].rate = 1.5f;
  clips[2].outPoint = 30;
  const ClipSequence s = MakeSequence(clips, 3);
  std::mt19937 random(90);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int k = 0; k < 40; ++k) {
    const float t0 = 53 * u(random), t1 = t0 + (53 - t0) * u(random), ref = 53 * u(random);
    ExpectMotionAndTurnAddUp(s, "three clips", t0, t1, ref, k & 1);
  }
  // The first clip's heading offset is turned from the start on; later
  // turns start from it.
  EXPECT_NEAR(TurnBetween(s, 0, 10, false), 0.1f, 1e-6f);
  EXPECT_NEAR(TurnBetween(s, 1, 10, false), 0.0f, 1e-6f);
}

TEST(ClipSequence, RootOffsetEffectsBlendInAndMirror) {
  const Clip clip = MakeClip(0, 0, 40, 0, nullptr);
  Effect effects[3];
  effects[0].type = 0;  // 10..20, straight line, (6, -4)
  effects[0].values[0] = 10;
  effects[0].values[1] = 20;
  effects[0].values[2] = 3;
  effects[0].floats[0] = 6;
  effects[0].floats[1] = -4;
  effects[1].type = 1;  // kept, not used
  effects[1].floats[0] = 100;
  effects[2] = effects[0];  // an empty span never applies
  effects[2].values[0] = 20;
  effects[2].values[1] = 20;
  const ClipSequence s = MakeSequence(&clip, 1, effects, 3);
  const struct {
    float t, x, z;
  } cases[] = {{5, 0, 0}, {10, 0, 0}, {15, 3, -2}, {20, 6, -4}, {35, 6, -4}};
  for (const auto& c : cases) {
    float p[3], m[3];
    EXPECT_TRUE(PositionAt(s, c.t, false, p));
    PositionAt(s, c.t, true, m);
    EXPECT_NEAR(p[0], c.x, 1e-5f) << c.t;
    EXPECT_NEAR(p[2], c.z, 1e-5f) << c.t;
    EXPECT_NEAR(m[0], -c.x, 1e-5f) << c.t;
    EXPECT_NEAR(m[2], c.z, 1e-5f) << c.t;
  }
  const ClipSequence none = MakeSequence(&clip, 1, &effects[1], 1);
  float p[3];
  EXPECT_FALSE(PositionAt(none, 30, false, p));
  EXPECT_EQ(p[0], 0.0f);
}

TEST(ClipSequence, TheLoadAdjustsALargeFollowUpTurnAndFindsNothingWithoutAnimations) {
  Clip clips[2] = {MakeClip(0, 0, 20, 4, nullptr), MakeClip(16, 2, 20, 0, nullptr)};
  std::strcpy(clips[0].animation, "NOPE");
  std::strcpy(clips[1].animation, "NOPE");
  clips[0].headingOffset = 0.2f;
  clips[1].headingOffset = 0.1f;
  ClipSequence s = MakeSequence(clips, 2);
  // P = 4.25 becomes 0.25 less the turn over V frames (both offsets).
  s.followUp.floatParam = 4.25f;
  s.followUp.value = 30;
  ResolveClipSequence(s);
  EXPECT_NEAR(s.followUp.floatParam, -0.05f, 1e-6f);
  EXPECT_NEAR(clips[1].startHeading, 0.3f, 1e-6f);
  EXPECT_EQ(clips[0].handle, nullptr);
  EXPECT_EQ(clips[0].rootTrack, nullptr);
  // A smaller one is the turn added at the end.
  s.followUp.floatParam = 1.5f;
  ResolveClipSequence(s);
  EXPECT_FLOAT_EQ(s.followUp.floatParam, 1.5f);
  EXPECT_NEAR(HeadingAt(s, 36, false), 1.8f, 1e-5f);
}

// ---- the shipped bank over the shipped clips

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ClipSequence, EveryShippedSequenceFindsItsClipAndItsMotionAddsUp) {
  const char* dir = ostest::BinaryDirText();
  const std::filesystem::path stage = dir ? std::filesystem::path(dir) / "tools/data_be/dress0" : "";
  const std::string ai = dir ? ReadFile(stage / "ai.ebo") : "", bankImage = dir ? ReadFile(stage / "animlist.bin") : "";
  if (ai.empty() || bankImage.empty()) GTEST_SKIP() << ostest::WhyNoTree(ostest::BinaryDir(), "build", "tools/data_be/dress0");
  auto* block = static_cast<uint8_t*>(MEM_allocaligned("clipseq test", ai.size(), 128, 0, 0));
  std::memcpy(block, ai.data(), ai.size());
  Animation::AnimationManager* manager = Animation::CreateAnimationManager();
  ASSERT_EQ(manager->StartLibraryWithText(VornAnim::ChannelDeclarations()), 1);
  ASSERT_EQ(manager->AddDataBlock(block, static_cast<uint32_t>(ai.size())), 1);
  const void* fallback = manager->FindDataObject(nullptr, "AAAAAA");
  ResetBankTable();
  char error[160];
  SequenceBank* bank = SequenceBank::Create(reinterpret_cast<const uint8_t*>(bankImage.data()), bankImage.size(),
                                            nullptr, error, sizeof error);
  ASSERT_NE(bank, nullptr) << error;
  std::mt19937 random(1);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  Animation::SequenceInstancePool::Instance().Init(Animation::ANIMPOOL_BLOCKS, 588);
  int sequences = 0, moving = 0;
  for (int i = 0; i < bank->Count(); ++i) {
    const Sequence* e = bank->At(i);
    if (e->GetKind() != KIND_CLIP) continue;
    const auto& s = *static_cast<const ClipSequence*>(e);
    ++sequences;
    for (int c = 0; c < s.clipCount; ++c) {
      EXPECT_NE(s.clips[c].handle, fallback) << s.name << " plays the fallback";
      EXPECT_NE(s.clips[c].rootTrack, nullptr) << s.name;
    }
    const float d = SequenceDuration(s);
    float distance, direction;
    MotionBetween(s, 0, d, 0, false, &distance, &direction);
    if (distance > 1.0f) ++moving;
    for (int k = 0; k < 3; ++k) {
      const float t0 = d * u(random), t1 = t0 + (d - t0) * u(random), ref = d * u(random);
      ExpectMotionAndTurnAddUp(s, s.name, t0, t1, ref, k == 2);
    }
    // A node played to its end, a frame a step, has moved by the whole
    // sequence's motion from where it started.
    const float origin[3] = {0, 0, 0};
    if (SequenceNodeController* n = SequenceNodeController::Make(&s, 1.0f, 0.0f, false)) {
      Animation::AddRef(n);
      n->Start(origin, 0.0f);
      while (n->GetTimeRemaining() > 0.0f) n->Update(1.0f);
      EXPECT_NEAR(n->position[0], distance * std::sin(kTau * direction), 0.01f) << s.name;
      EXPECT_NEAR(n->position[2], distance * std::cos(kTau * direction), 0.01f) << s.name;
      Animation::Release(n);
    } else {
      ADD_FAILURE() << s.name << ": no node";
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(sequences, 1000);
  EXPECT_GT(moving, sequences / 4);
  bank->Release();
  ResetBankTable();
  manager->ShutdownGraph();
  MEM_free(block);
}

}  // namespace
