// Inverse kinematics: the rotation between two directions, and two-bone and
// aim solves on a leg whose Ik_0 record our limb builder made.
#include "anim/vornanim/eval/ik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "anim/vornanim/enc/limbs.h"
#include "anim/vornanim/tests/anim_world.h"
#include "vorn/gfx/matrix.h"

namespace {

using namespace VornAnim;
using animtest::AnimWorld;
using animtest::EvalNode;
using animtest::LogLines;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Len3(const float* a) { return std::sqrt(Dot3(a, a)); }

TEST(RotationBetween, AgreeingOppositeZeroAndGeneralDirections) {
  struct Case {
    float u[3], v[3];
  };
  const Case cases[] = {
      {{1, 0, 0}, {3, 0, 0}},   {{0, 2, 0}, {0, -1, 0}},   {{-4, 1, 0}, {4, -1, 0}}, {{0, 0, 1}, {0, 0, -5}},
      {{1, 1, 1}, {-1, -1, -1}}, {{0, 0, 0}, {1, 0, 0}},    {{1, 0, 0}, {0, 1, 0}},   {{0.3f, -2, 1}, {1, 0.5f, 0.25f}},
  };
  for (const Case& c : cases) {
    float q[4];
    RotationBetween(c.u, c.v, q);
    const float lu = Len3(c.u), lv = Len3(c.v);
    if (lu == 0.0f) {
      EXPECT_EQ(q[3], 1.0f);
      EXPECT_EQ(q[0] * q[0] + q[1] * q[1] + q[2] * q[2], 0.0f);
      continue;
    }
    const float k = Dot3(c.u, c.v) / (lu * lv);
    if (k < -0.9999f) {
      EXPECT_EQ(q[3], 0.0f);
      EXPECT_NEAR(Dot3(q, c.u), 0.0f, 1e-6f);  // a half turn about a perpendicular axis
      EXPECT_GT(Len3(q), 0.0f);
      continue;
    }
    // Unit rotations that carry u's direction onto v's.
    float turned[3];
    RotateVector(q, c.u, turned);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(turned[i] / lu, c.v[i] / lv, 1e-5f) << c.u[0] << " " << c.v[0];
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
  }
}

// A leg below a turned, moved root; bones 1-3 as the match figure's.
constexpr char kLeg[] =
    "run 4 rotation translation\n"
    "bone root - 1 2 3 rotation 0 0.38268343 0 0.92387953\n"
    "bone hip root -7 40 0\n"
    "bone knee hip -1 -17 2\n"
    "bone ankle knee 0 -18 -2\n";

struct Leg {
  Leg() : records(world.Skeleton(kLeg)) {
    ParseSkeleton(kLeg, &source);
    std::vector<uint8_t> ikBytes;
    EXPECT_EQ(BuildIkRecord(source, {{"hip", "knee", "ankle"}}, &ikBytes), "");
    Write(ikBytes);
    pose.Grow(0, Pose::Bytes(PoseLayout(records.layout)));
    pose.U32(12, animtest::Word(records.layout));
    FillRestPose(records, pose.data.data());
    targets = static_cast<float*>(VornCore::Alloc(64, 16, "test targets", 0));
  }
  ~Leg() { VornCore::Free(targets, 64); }
  void Write(const std::vector<uint8_t>& bytes) {
    ikData = bytes;
    AnimationOut out;
    out.ik = &ikData;
    out.ikName = "leg.ik";
    std::vector<uint8_t> block;
    EXPECT_EQ(WriteAnimationBlock({out}, &world.db, &block), "");
    ik = world.Find(world.Load(block), "leg.ik");
  }
  Pose PoseView() { return Pose(pose.data.data()); }
  // A point of a bone's space in model space.
  void ModelPoint(int bone, const float* p, float* out) {
    TransformToBone(bone, 0, Skeleton(records.skeleton), PoseView(), p, out);
    const Sqt s = GetBoneSqt(PoseView().Layout(), 0, PoseView().Data());
    float r[3];
    RotateVector(s.rotation, out, r);
    for (int i = 0; i < 3; ++i) out[i] = r[i] + s.translation[i];
  }
  void Solve() {
    EvalNode node("VornAnim::IkEval_0", "none", {}, EvalNodeBytes(4));
    node.Set(0, targets);
    node.Set(1, ik);
    node.Set(2, records.skeleton);
    node.Set(3, pose.P());
    node.Run();
  }
  std::unique_ptr<AnimWorld> holder{new AnimWorld()};
  AnimWorld& world = *holder;
  SkeletonRecords records;
  SkeletonIn source;
  std::vector<uint8_t> ikData;
  const void* ik = nullptr;
  animtest::Bytes pose;
  float* targets = nullptr;
};

constexpr float kOrigin[3] = {0, 0, 0};

TEST(IkEval, BeyondReachStraightensTowardsTheTargetTooCloseFoldsByAHalfTurn) {
  Leg leg;
  const IkRecord ik(leg.ik);
  const uint8_t* r = ik.TwoBone(0);
  float rest[4], hinge[4];
  for (int i = 0; i < 4; ++i) {
    rest[i] = detail::F32(r + 16 + 4 * i);
    hinge[i] = detail::F32(r + 64 + 4 * i);
  }
  float hip[3];
  leg.ModelPoint(1, kOrigin, hip);

  // Far away: the knee takes its rest rotation, the leg points at the target.
  const float far[3] = {hip[0] + 30, hip[1] - 60, hip[2] + 20};
  for (int i = 0; i < 3; ++i) leg.targets[i] = far[i];
  leg.Solve();
  float knee[4], ankle[3];
  GetBoneRotation(leg.PoseView(), 2, knee);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(knee[i], rest[i], 1e-6f);
  leg.ModelPoint(3, kOrigin, ankle);
  float toTarget[3], toAnkle[3];
  for (int i = 0; i < 3; ++i) {
    toTarget[i] = far[i] - hip[i];
    toAnkle[i] = ankle[i] - hip[i];
  }
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(toAnkle[i] / Len3(toAnkle), toTarget[i] / Len3(toTarget), 1e-4f);

  // At the hip itself: folded by a half turn about the hinge.
  for (int i = 0; i < 3; ++i) leg.targets[i] = hip[i];
  leg.Solve();
  GetBoneRotation(leg.PoseView(), 2, knee);
  const float half[4] = {hinge[0], hinge[1], hinge[2], 0.0f};
  float want[4];
  VORN::QuatMultiply(rest, half, want);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(knee[i], want[i], 1e-6f);
}

TEST(IkEval, RandomReachableTargetsAreMet) {
  Leg leg;
  float hip[3];
  leg.ModelPoint(1, kOrigin, hip);
  const float a = std::sqrt(1.0f + 289.0f + 4.0f), b = std::sqrt(324.0f + 4.0f);
  std::mt19937 rng(87);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f), reach(std::fabs(a - b) + 0.5f, a + b - 0.5f);
  for (int n = 0; n < 200; ++n) {
    float dir[3] = {u(rng), u(rng), u(rng)};
    const float l = Len3(dir);
    if (l < 0.1f) continue;
    const float d = reach(rng);
    for (int i = 0; i < 3; ++i) leg.targets[i] = hip[i] + dir[i] / l * d;
    leg.Solve();
    float ankle[3];
    leg.ModelPoint(3, kOrigin, ankle);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ankle[i], leg.targets[i], 1e-3f * (a + b)) << n;
  }
}

TEST(IkEval, AimAlongTheCurrentDirectionKeepsTheBoneAndBadSolvesAreSkipped) {
  Leg leg;
  // One two-bone record (the leg), one aim record turning the knee so that
  // its child's direction (0, -18, -2) meets the target; order: aim, then a
  // solve naming no record, then the leg with a bone past the skeleton.
  std::vector<uint8_t> b(IkRecord::Bytes(3, 1, 1), 0);
  std::memcpy(b.data() + kIkHeadBytes, leg.ikData.data() + kIkHeadBytes, kIkTwoBoneBytes);
  b[2] = 3;
  b[4] = 1;
  b[6] = 1;
  b[kIkHeadBytes + 6] = 9;  // end bone 9: past the four bones
  uint8_t* aim = b.data() + kIkHeadBytes + kIkTwoBoneBytes;
  aim[2] = 2;
  const float d[4] = {0, -18, -2, 0};
  std::memcpy(aim + 16, d, 16);
  const float zero = 0.0f;
  std::memcpy(aim + 4, &zero, 4);
  std::memcpy(aim + 8, &zero, 4);
  uint8_t* order = b.data() + b.size() - 3;
  order[0] = 1;
  order[1] = 7;
  order[2] = 0;
  leg.Write(b);

  float ankle[3];
  leg.ModelPoint(3, kOrigin, ankle);
  float knee[3];
  leg.ModelPoint(2, kOrigin, knee);
  // Target of record 1 (the aim): further along the shin.
  for (int i = 0; i < 3; ++i) leg.targets[4 + i] = knee[i] + 2.0f * (ankle[i] - knee[i]);
  float before[4], after[4];
  GetBoneRotation(leg.PoseView(), 2, before);
  const std::vector<uint8_t> poseBefore = leg.pose.data;
  LogLines log;
  leg.Solve();
  GetBoneRotation(leg.PoseView(), 2, after);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(after[i], before[i], 1e-6f);
  EXPECT_EQ(log.lines, 1);
  EXPECT_EQ(IkBadSolves(IkRecord(leg.ik), 4), 2);

  // The aim turns the knee when the target moves off the shin's line.
  leg.targets[4] += 10.0f;
  leg.Solve();
  GetBoneRotation(leg.PoseView(), 2, after);
  leg.ModelPoint(3, kOrigin, ankle);
  float toTarget[3], toAnkle[3];
  for (int i = 0; i < 3; ++i) {
    toTarget[i] = leg.targets[4 + i] - knee[i];
    toAnkle[i] = ankle[i] - knee[i];
  }
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(toAnkle[i] / Len3(toAnkle), toTarget[i] / Len3(toTarget), 1e-4f);
}

}  // namespace
