// The pose record's matrices over the match figure's skeleton block: the
// skinning palette at rest is the identity, bones past the animated count
// come from the rest pose, the body matrices and the world transform of a
// bone agree, the root turn of a body evaluation, the look-at turns and the
// root-motion queries.
#include "anim/vornanim/manager/pose_matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "anim/vornanim/eval/bonemath.h"
#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/tests/anim_world.h"
#include "os/testing/treedirs.h"

namespace {

using namespace Animation;

std::string MatchFigureText() {
  const char* dir = ostest::SourceDirText();
  if (!dir) return "";
  std::ifstream in(std::string(dir) + "/tools/data_be/skeleton/skl.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Quaternion(float ax, float ay, float az, float turns, float* q) {
  const float n = std::sqrt(ax * ax + ay * ay + az * az);
  const float h = turns * 3.14159265f;
  q[0] = std::sin(h) * ax / n;
  q[1] = std::sin(h) * ay / n;
  q[2] = std::sin(h) * az / n;
  q[3] = std::cos(h);
}

void ExpectMatrixNear(const float* got, const float* want, float tolerance, const std::string& what) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " element " << k;
}

// The figure's block loaded; records at rest, then turned a little at
// every body bone.
class PoseMatrices : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = MatchFigureText();
    if (text.empty()) GTEST_SKIP() << ostest::WhyNoTree(ostest::SourceDir(), "source");
    skeleton_ = world_->Skeleton(text);
    ASSERT_NE(skeleton_.rest, nullptr);
    rest_ = reinterpret_cast<const RestBone*>(skeleton_.rest);
    AtRest(&records_);
  }
  void AtRest(PoseRecord* r) const {
    for (int i = 0; i < kPoseBones; ++i) {
      BoneRecord& b = r->bones[i];
      for (int k = 0; k < 4; ++k) {
        b.scale[k] = 1;
        b.rotation[k] = rest_[i].rotation[k];
        b.translation[k] = rest_[i].translation[k];
      }
    }
  }
  void Turned(PoseRecord* r) const {
    AtRest(r);
    for (int i = 0; i < kBodyBoneCount; ++i) Quaternion(1 + i % 3, 2 - i % 2, 0.5f, 0.01f * (i + 1), r->bones[i].rotation);
  }
  const VornAnim::Skeleton Skel() const { return VornAnim::Skeleton(skeleton_.skeleton); }

  std::unique_ptr<animtest::AnimWorld> world_{new animtest::AnimWorld()};
  VornAnim::SkeletonRecords skeleton_;
  const RestBone* rest_ = nullptr;
  PoseRecord records_;
};

TEST_F(PoseMatrices, TheFigureSkeletonHasTheBodyParentTable) {
  ASSERT_EQ(Skel().BoneCount(), kPoseBones);
  for (int i = 0; i < kBodyBoneCount; ++i) EXPECT_EQ(Skel().Parent(i), kBodyParents[i]) << i;
}

// At rest every skinning matrix is the identity (the inverse binds undo the
// rest pose); a turned body changes the body bones only, and bones past the
// animated count read the rest pose, not the record.
TEST_F(PoseMatrices, ThePaletteIsTheIdentityAtRestAndPastTheAnimatedBones) {
  float identity[16];
  VornAnim::SetIdentity(identity);
  std::vector<float> m(16 * kPoseBones);
  ComputeBoneMatrices(skeleton_.skeleton, rest_, records_.bones, m.data(), kPoseBones, kPoseBones);
  for (int i = 0; i < kPoseBones; ++i) ExpectMatrixNear(&m[16 * i], identity, 1e-4f, "rest " + std::to_string(i));

  PoseRecord turned;
  Turned(&turned);
  for (int i = kBodyBoneCount; i < kPoseBones; ++i) {
    Quaternion(0, 1, 0, 0.2f, turned.bones[i].rotation);
    turned.bones[i].translation[1] += 7;
  }
  ComputeBoneMatrices(skeleton_.skeleton, rest_, turned.bones, m.data(), kBodyBoneCount, kPoseBones);
  // The same as the whole record with the face and hands at rest, and each
  // transposed matrix is the global one times the inverse bind.
  PoseRecord partRest = turned;
  for (int i = kBodyBoneCount; i < kPoseBones; ++i) partRest.bones[i] = records_.bones[i];
  std::vector<float> whole(16 * kPoseBones);
  ComputeBoneMatrices(skeleton_.skeleton, rest_, partRest.bones, whole.data(), kPoseBones, kPoseBones);
  for (int i = 0; i < kPoseBones; ++i) ExpectMatrixNear(&m[16 * i], &whole[16 * i], 1e-6f, std::to_string(i));
  EXPECT_GT(std::fabs(m[16 * 5 + 3]) + std::fabs(m[16 * 5 + 7]), 1e-3f) << "a turned bone moves";

  std::vector<float> global(16 * kBodyBoneCount);
  const float origin[3] = {0, 0, 0};
  ComputeBodyMatrices(skeleton_.skeleton, turned.bones, origin, global.data());
  for (int i = 0; i < kBodyBoneCount; ++i) {
    float bind[16], skin[16];
    Skel().InverseBind(i, bind);
    VornAnim::Multiply(bind, &global[16 * i], skin);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(m[16 * i + 4 * c + r], skin[4 * r + c], 1e-4f) << i << " transposed";
  }
}

// The body matrices at a position and the world transform of each bone
// agree; bone 0's is the root record placed at the root position.
TEST_F(PoseMatrices, BodyMatricesAndBoneWorldTransformsAgree) {
  PoseRecord turned;
  Turned(&turned);
  turned.bones[0].translation[0] = 3;
  const float position[3] = {100, 0, -40};
  std::vector<float> body(16 * kBodyBoneCount);
  ComputeBodyMatrices(skeleton_.skeleton, turned.bones, position, body.data());
  for (int i = 0; i < kBodyBoneCount; ++i) {
    float m[16], p[3];
    const float offset[3] = {1, 2, 3};
    BoneWorldTransform(turned.bones, i, position, offset, p, m);
    ExpectMatrixNear(m, &body[16 * i], 1e-3f, "bone " + std::to_string(i));
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(p[k], offset[0] * m[k] + offset[1] * m[4 + k] + offset[2] * m[8 + k] + m[12 + k], 1e-3f);
  }
  float root[16], want[16], p[3];
  BoneWorldTransform(turned.bones, 0, position, nullptr, p, root);
  VornAnim::BuildBoneMatrix(6, nullptr, turned.bones[0].rotation, turned.bones[0].translation, want);
  for (int k = 0; k < 3; ++k) want[12 + k] += position[k];
  ExpectMatrixNear(root, want, 1e-5f, "root");
  EXPECT_NEAR(p[0], 103, 1e-4f);
  // Outside the body: the root's placement.
  float outside[3];
  BoneWorldTransform(turned.bones, 40, position, nullptr, outside, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(outside[k], p[k]);
}

TEST(LookAt, TurnsTheHeadThenTheSpineWithinTheirLimits) {
  PoseRecord r{};
  const auto reset = [&] {
    for (BoneRecord& b : r.bones) {
      b = BoneRecord{};
      b.rotation[3] = 1;
    }
  };
  const auto unchanged = [&](int bone) {
    return r.bones[bone].rotation[0] == 0 && r.bones[bone].rotation[1] == 0 && r.bones[bone].rotation[2] == 0 &&
           r.bones[bone].rotation[3] == 1;
  };
  // Level yaw, looking down: bones 1 and 3 keep, bone 5 turns about Z by at
  // most half-angle 0.025, bone 4 only past it.
  struct Case {
    float pitch;
    bool neck;
  } cases[] = {{-0.02f, false}, {-0.05f, false}, {-0.06f, true}, {-0.2f, true}};
  for (const Case& c : cases) {
    reset();
    LookAt(r.bones, 0, c.pitch);
    EXPECT_TRUE(unchanged(1) && unchanged(3)) << c.pitch;
    const float* head = r.bones[5].rotation;
    EXPECT_NEAR(head[0], 0, 1e-7f);
    EXPECT_NEAR(head[1], 0, 1e-7f);
    const float u3 = std::max(c.pitch * 0.5f, -0.025f);
    EXPECT_NEAR(head[2], std::sin(u3 * 6.2831853f), 1e-5f) << c.pitch;
    EXPECT_EQ(!unchanged(4), c.neck) << c.pitch;
    if (c.neck) {
      EXPECT_NEAR(r.bones[4].rotation[2], std::sin(std::max(c.pitch * 0.5f - u3, -0.05f) * 6.2831853f), 1e-5f);
    }
  }
  // A large yaw: the head takes half-angle 0.05, the spine (bone 1) 0.035,
  // the chest (bone 3) 0.025; looking up tips the head about Y and the
  // tipped pitch passes on to the neck.
  reset();
  LookAt(r.bones, 0.4f, 0.04f);
  EXPECT_NEAR(r.bones[1].rotation[0], std::sin(0.035f * 6.2831853f), 1e-5f);
  EXPECT_NEAR(r.bones[3].rotation[0], std::sin(0.025f * 6.2831853f), 1e-5f);
  EXPECT_NE(r.bones[5].rotation[1], 0.0f);
  EXPECT_NEAR(r.bones[4].rotation[2], std::sin(0.035f * 6.2831853f), 1e-5f);
  // A small yaw stays in the head.
  reset();
  LookAt(r.bones, 0.05f, -0.5f);
  const float h = 0.025f * 6.2831853f;
  EXPECT_NEAR(r.bones[5].rotation[0], std::cos(h) * std::sin(h), 1e-5f);
  EXPECT_TRUE(unchanged(1) && unchanged(3));
}

// A one-key root-motion track.
struct Track {
  explicit Track(float facingTurns, int16_t x = 0, int16_t z = 0) {
    b.F32(12, 1);
    b.F32(16, 0.5f);
    b.U16(20, 1);
    b.U16(24, static_cast<uint16_t>(x));
    b.U16(26, static_cast<uint16_t>(z));
    b.U16(28, static_cast<uint16_t>(std::lround(facingTurns * 65535)));
  }
  animtest::Bytes b;
};

TEST(RootMotion, QueriesAndTheBodyRootTurn) {
  const Track track(0.1f, 8, -20);
  EXPECT_NEAR(RootFacingAt(track.b.P(), false, 7), 0.1f, 1e-5f);
  EXPECT_NEAR(RootFacingAt(track.b.P(), true, 7), -0.1f, 1e-5f);
  float forward, lateral;
  RootMotionAt(track.b.P(), false, 7, &forward, &lateral);
  EXPECT_FLOAT_EQ(forward, 10);
  EXPECT_FLOAT_EQ(lateral, 4);
  // The mirror image runs forward too, to the other side.
  RootMotionAt(track.b.P(), true, 7, &forward, &lateral);
  EXPECT_FLOAT_EQ(forward, 10);
  EXPECT_FLOAT_EQ(lateral, -4);

  // The root turns by the wrapped facing (negated when mirrored) plus the
  // heading: the root's own translation and rotation turn about y.
  struct Case {
    float facing;
    bool mirror;
    float heading;
    float turns;  // expected turn of the root
  } cases[] = {{0, false, 0, 0},          {0.1f, false, 0, 0.1f},       {0.1f, true, 0, -0.1f},
               {0.45f, false, 0.3f, 0.75f}, {-0.4f, false, 0.1f, -0.3f}, {0.7f, true, 0.05f, -0.65f}};
  for (const Case& c : cases) {
    const Track t(c.facing);
    BoneRecord root{};
    root.rotation[3] = 1;
    root.translation[0] = 1;
    root.translation[1] = 5;
    TurnBodyRoot(t.b.P(), c.mirror, 3, c.heading, &root);
    const float a = c.turns * 6.2831853f;
    // Turning (1, 5, 0) about y by a (row vectors, x toward -z for a > 0).
    EXPECT_NEAR(root.translation[0], std::cos(a), 1e-4f) << c.facing << " " << c.mirror;
    EXPECT_NEAR(root.translation[2], -std::sin(a), 1e-4f) << c.facing;
    EXPECT_EQ(root.translation[1], 5);
    float m[16], x[3];
    VornAnim::RotationRows(root.rotation, m);
    for (int k = 0; k < 3; ++k) x[k] = m[k];
    EXPECT_NEAR(x[0], std::cos(a), 1e-4f) << "the rotation turns the same way";
    EXPECT_NEAR(x[2], -std::sin(a), 1e-4f);
  }
}

}  // namespace
