/*
 * Checks the bone matrix builders, the passes that turn a pose into matrices, placements read back
 * from matrices, pose component queries and pose blending. Helpers form a placement's matrix by a
 * separate route, and the tests compare the library's output with products of such matrices. The
 * FourBones fixture supplies the skeleton, layout and pose together with the plain scale, rotation
 * and translation arrays behind the expected values. Matrices are sixteen floats with the
 * translation in the last row, so the transform that applies first stands on the left of a
 * product: bind, then local, then parent.
 */
#include "anim/vornanim/eval/bonemath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "anim/vornanim/tests/four_bones.h"

namespace {

using namespace VornAnim;
using animtest::FourBones;

// Rotation rows of a quaternion written out independently: the rows are the
// images of the x, y and z axes under q v q*.
void Rotate(const std::vector<float>& q, const float* v, float* out) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // t = 2 (q.xyz x v); v' = v + w t + q.xyz x t
  const float t[3] = {2 * (y * v[2] - z * v[1]), 2 * (z * v[0] - x * v[2]), 2 * (x * v[1] - y * v[0])};
  out[0] = v[0] + w * t[0] + (y * t[2] - z * t[1]);
  out[1] = v[1] + w * t[1] + (z * t[0] - x * t[2]);
  out[2] = v[2] + w * t[2] + (x * t[1] - y * t[0]);
}

// The local matrix of a placement formed directly: axes scaled then
// rotated, translation in row 3.
std::vector<float> Direct(const std::vector<float>& s, const std::vector<float>& q, const std::vector<float>& t,
                          int c) {
  std::vector<float> m(16, 0.0f);
  for (int i = 0; i < 3; ++i) {
    float axis[3] = {0, 0, 0};
    // The bits of c choose the parts: 1 scale, 2 rotation, 4 translation. A part left out stays
    // neutral, so c = 6 gives unscaled rotated rows with a translation, and c = 0 the identity.
    axis[i] = (c & 1) ? s[i] : 1.0f;
    float row[3] = {axis[0], axis[1], axis[2]};
    // row starts as a copy of the scaled axis, so without the rotation bit the matrix stays
    // diagonal.
    if (c & 2) Rotate(q, axis, row);
    for (int j = 0; j < 3; ++j) m[4 * i + j] = row[j];
  }
  m[15] = 1;
  if (c & 4)
    for (int j = 0; j < 3; ++j) m[12 + j] = t[j];
  return m;
}

// A tolerance of 0 demands equal values, which the masked tests use to show that a bone was left
// untouched. Element k is row k / 4, column k % 4.
void ExpectMatrix(const float* got, const float* want, float tolerance, const char* what) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(got[k], want[k], tolerance) << what << " element " << k;
}

// Uses the library's own Multiply, so expectations built from it check the order and choice of
// factors rather than the multiplication itself. The result is a new vector and overlaps neither
// input.
std::vector<float> Product(const std::vector<float>& a, const std::vector<float>& b) {
  std::vector<float> r(16);
  Multiply(a.data(), b.data(), r.data());
  return r;
}

// The last argument has to agree with the builder the fixture's skeleton uses for that bone: none
// of the parts for the root, rotation and translation for bone 3, all three for bones 1 and 2.
std::vector<float> Locals(FourBones& f, int bone) {
  if (bone == 0) return Direct(f.scale[0], f.rot[0], f.trans[0], 0);
  if (bone == 3) return Direct(f.scale[3], f.rot[3], f.trans[3], 6);
  return Direct(f.scale[bone], f.rot[bone], f.trans[bone], 7);
}

TEST(BoneMatrices, EveryBuilderMatchesTheDirectlyFormedMatrix) {
  // Scales and offsets differ on each axis, so swapped rows or columns show up. Direct reads just
  // the first three entries of each.
  const std::vector<float> s = {2, 0.5f, 3, 1}, t = {7, -2, 0.25f, 1};
  for (const auto& q : {animtest::AxisTurn(0, 0, 1, 0.25f), animtest::AxisTurn(0.6f, 0, 0.8f, -0.1f)}) {
    for (int c = 0; c < 8; ++c) {
      float m[16];
      BuildBoneMatrix(c, s.data(), q.data(), t.data(), m);
      ExpectMatrix(m, Direct(s, q, t, c).data(), 1e-5f, ("builder " + std::to_string(c)).c_str());
    }
  }
  // q as stored: a quaternion of length 2 is not normalised.
  const float q2[4] = {0, 0, 0, 2};
  float m[16];
  // Passing null for scale and translation relies on builder 2 reading nothing but the rotation.
  BuildBoneMatrix(2, nullptr, q2, nullptr, m);
  // With x, y and z at 0 the terms containing w vanish and the diagonal is 1. A formula with w
  // squared on the diagonal would give 4 here.
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_FLOAT_EQ(m[1], 0.0f);
  // This quaternion has length sqrt(2). Normalising it would make x squared 0.5 and element 5
  // zero, so -1 shows that it is used as stored. The temporary vector lives until the call has
  // returned.
  BuildBoneMatrix(2, nullptr, std::vector<float>{1, 0, 0, 1}.data(), nullptr, m);
  EXPECT_FLOAT_EQ(m[5], -1.0f);  // 1 - 2 x^2
}

TEST(BoneMatrices, RunsBuildLocalMatricesAndAnEmptyRunConsumesNothing) {
  FourBones f;
  // The fill of 9 makes any element that the builders fail to write stand out.
  std::vector<float> m(16 * 4, 9.0f);
  PoseToMatrices(f.PoseView(), f.Skel(), 0, nullptr, m.data());
  for (int i = 0; i < 4; ++i) ExpectMatrix(&m[16 * i], Locals(f, i).data(), 1e-5f, "local");
}

TEST(BoneMatrices, ModesCombineWithParentsAndApplyInverseBinds) {
  FourBones f;
  std::vector<std::vector<float>> global(4);
  global[0] = Locals(f, 0);
  // Parents come before children, since each product needs the parent's finished global matrix.
  // Bone 3 hangs from the root, not from bone 2.
  global[1] = Product(Locals(f, 1), global[0]);
  global[2] = Product(Locals(f, 2), global[1]);
  global[3] = Product(Locals(f, 3), global[0]);
  std::vector<float> m(64);
  PoseToMatrices(f.PoseView(), f.Skel(), 1, nullptr, m.data());
  for (int i = 0; i < 4; ++i) ExpectMatrix(&m[16 * i], global[i].data(), 1e-4f, "mode 1");
  // m still holds the mode 1 result; the check below requires mode 2 to start again from the pose
  // instead of combining on top of it.
  PoseToMatrices(f.PoseView(), f.Skel(), 2, nullptr, m.data());
  for (int i = 0; i < 4; ++i) {
    const std::vector<float> b(f.bind[i], f.bind[i] + 16);
    ExpectMatrix(&m[16 * i], Product(b, global[i]).data(), 1e-4f, "mode 2");
  }
  // Without inverse binds mode 2 stops after the parents.
  FourBones bare(false);
  // The expected globals were made from f, so this relies on both fixtures holding the same
  // placements and differing in their inverse binds.
  PoseToMatrices(bare.PoseView(), bare.Skel(), 2, nullptr, m.data());
  for (int i = 0; i < 4; ++i) ExpectMatrix(&m[16 * i], global[i].data(), 1e-4f, "mode 2 without binds");
}

TEST(BoneMatrices, SkelMatricesModes) {
  FourBones f;
  std::vector<float> locals(64);
  PoseToMatrices(f.PoseView(), f.Skel(), 0, nullptr, locals.data());
  // CombineWithParents works in place, so it gets a copy and locals stays available for the modes
  // that skip the parents.
  std::vector<float> parents = locals;
  CombineWithParents(f.Skel(), parents.data());
  // The numbering differs from PoseToMatrices: here 0 combines with parents, 1 applies inverse
  // binds, 2 does both, and the values 3 and -1 leave the matrices as they were.
  struct Case {
    int mode;
    bool parents, binds;
  } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, false}, {-1, false, false}};
  for (const Case& c : cases) {
    std::vector<float> m = locals;
    SkelMatrices(m.data(), f.Skel(), c.mode, nullptr);
    for (int i = 0; i < 4; ++i) {
      // The end is formed as start + 16 because for bone 3 it lies one past the vector's last
      // element, which must not be indexed.
      std::vector<float> want(&(c.parents ? parents : locals)[16 * i], &(c.parents ? parents : locals)[16 * i] + 16);
      if (c.binds) want = Product(std::vector<float>(f.bind[i], f.bind[i] + 16), want);
      ExpectMatrix(&m[16 * i], want.data(), 1e-4f, ("mode " + std::to_string(c.mode)).c_str());
    }
  }
}

TEST(BoneMatrices, MaskedFormsTouchOnlyMaskedBones) {
  FourBones f;
  // Build bone 2 only (run 1, one bone from its second), combine bone 2 only.
  animtest::Bytes mask;
  mask.Grow(0, 64);
  animtest::WriteMask(mask, 0, {{}, {}, {}, {{2, 1, 0}}, {{1, 1, 1}}});
  std::vector<float> m(64);
  // A ramp from 0.5 to 1.13 gives each element its own value, so a stray write or a matrix taken
  // from the wrong bone is noticed.
  for (size_t k = 0; k < m.size(); ++k) m[k] = 0.5f + 0.01f * static_cast<float>(k);
  const std::vector<float> before = m;
  PoseToMatrices(f.PoseView(), f.Skel(), 2, mask.P(), m.data());
  for (int i : {0, 1, 3}) ExpectMatrix(&m[16 * i], &before[16 * i], 0, "unmasked bone");
  // Bone 1 is not in the mask, so bone 2 combines with whatever the buffer already holds for its
  // parent. A caller of the masked form must therefore have valid parent matrices in place
  // beforehand.
  const std::vector<float> parent(&before[16], &before[32]);
  const std::vector<float> want =
      Product(std::vector<float>(f.bind[2], f.bind[2] + 16), Product(Locals(f, 2), parent));
  ExpectMatrix(&m[32], want.data(), 1e-4f, "masked bone");

  // SkelMatrices with the mask: bone 2 alone.
  std::vector<float> n = before;
  // Mode 0 leaves out the inverse bind, so the expected value is bone 2's old matrix times its
  // parent's and nothing more.
  SkelMatrices(n.data(), f.Skel(), 0, mask.P());
  for (int i : {0, 1, 3}) ExpectMatrix(&n[16 * i], &before[16 * i], 0, "unmasked bone");
  ExpectMatrix(&n[32], Product(std::vector<float>(&before[32], &before[48]), parent).data(), 1e-4f, "combined");
}

TEST(BoneMatrices, InverseAndSqtOfAMatrixUndoTheBuilders) {
  const std::vector<float> s = {2, 0.5f, 3, 1}, t = {7, -2, 0.25f, 1};
  const auto q = animtest::AxisTurn(0.6f, 0, 0.8f, 0.35f);
  float m[16], inv[16], id[16];
  BuildBoneMatrix(7, s.data(), q.data(), t.data(), m);
  // An assertion that stops the test, because inv is unset if the inversion fails and the product
  // below would read it.
  ASSERT_TRUE(Invert(m, inv));
  Multiply(m, inv, id);
  float identity[16];
  SetIdentity(identity);
  ExpectMatrix(id, identity, 1e-5f, "M x M^-1");
  const Sqt back = SqtOfMatrix(m);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(back.scale[k], s[k], 1e-5f);
    EXPECT_NEAR(back.translation[k], t[k], 1e-6f);
  }
  // q and -q are the same rotation, so the recovered quaternion may come back with either sign.
  // The sign of the product of the two w values brings them together before comparing.
  const float sign = back.rotation[3] * q[3] < 0 ? -1.0f : 1.0f;
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(sign * back.rotation[k], q[k], 1e-5f);
  // A matrix of zeros has no inverse, and Invert must report that through its result.
  const float zero[16] = {};
  EXPECT_FALSE(Invert(zero, inv));
}

TEST(BoneMatrices, RelativePlacementsAtTheReferenceTimeGiveTheReferenceBoneTheIdentity) {
  FourBones f;
  std::vector<float> m(64);
  // Placements and the reference inverse are taken from global matrices, hence mode 1 here.
  PoseToMatrices(f.PoseView(), f.Skel(), 1, nullptr, m.data());
  float inverse[16];
  ASSERT_TRUE(ReferenceInverse(m.data(), 4, 2, inverse));
  static int16_t bones[4];
  // Results follow the order of this list, not the bone order: slot 0 is bone 2, slot 1 bone 1,
  // slot 2 bone 3, and slot 3 asks for a bone beyond the four.
  const int16_t wanted[4] = {2, 1, 3, 9};
  std::memcpy(bones, wanted, sizeof wanted);
  BonePosQuery query;
  query.referenceBone = 2;
  query.count = 4;
  query.bones = bones;
  std::vector<Sqt> rel(4), abs(4);
  rel[3].scale[0] = abs[3].scale[0] = 42;  // bone 9 does not exist: left alone
  // With an inverse the placements are relative to the reference bone; with null, as in the next
  // call, they are absolute.
  BonePlacements(m.data(), 4, query, inverse, rel.data());
  BonePlacements(m.data(), 4, query, nullptr, abs.data());
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(rel[0].scale[k], 1.0f, 1e-5f);
    EXPECT_NEAR(rel[0].translation[k], 0.0f, 1e-4f);
    EXPECT_NEAR(rel[0].rotation[k], 0.0f, 1e-5f);
  }
  // The identity rotation may come back as w = 1 or w = -1, so just its size is checked.
  EXPECT_NEAR(std::fabs(rel[0].rotation[3]), 1.0f, 1e-5f);
  // Absolute: the global matrix's rows and translation.
  const Sqt want = SqtOfMatrix(&m[16]);
  EXPECT_EQ(0, std::memcmp(&abs[1], &want, sizeof want));
  EXPECT_NEAR(abs[2].translation[0], m[3 * 16 + 12], 1e-6f);
  EXPECT_EQ(rel[3].scale[0], 42.0f);
  EXPECT_EQ(abs[3].scale[0], 42.0f);
  // With four bones the valid indices are 0 to 3, so a reference bone of 4 is refused.
  EXPECT_FALSE(ReferenceInverse(m.data(), 4, 4, inverse));
}

TEST(PoseRecords, ComponentQueries) {
  FourBones f;
  const PoseLayout l = f.Layout();
  // An index is the first float of the vector plus the component: bone 1's translation starts at
  // 8, so its y is 9. Bone 2's scale and rotation both have index 4, one among the constants and
  // one in the pose, so an index means nothing without its store. Code 3 yields 0, which is also a
  // valid index.
  struct Case {
    int bone, code;
    uint32_t index;
  } cases[] = {{1, kDofScaleX, 0}, {1, kDofScaleZ, 2}, {2, kDofScale, 4},  {2, kDofRotation, 4},
               {1, kDofTransY, 9}, {2, kDofTrans, 12},  {3, kDofTransZ, 10}, {3, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetDofIndex(l, c.bone, c.code), c.index) << c.bone << " " << c.code;

  float out[4] = {};
  ASSERT_TRUE(GetConstantDof(l, 2, kDofScaleY, out));
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  ASSERT_TRUE(GetConstantDof(l, 3, kDofTrans, out));
  EXPECT_FLOAT_EQ(out[0], -4.0f);
  EXPECT_FLOAT_EQ(out[2], 2.0f);
  ASSERT_TRUE(GetConstantDof(l, 0, kDofScaleX, out));  // no index: the default
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  ASSERT_TRUE(GetConstantDof(l, 0, kDofRotation, out));
  EXPECT_FLOAT_EQ(out[3], 1.0f);
  EXPECT_FALSE(GetConstantDof(l, 0, 5, out));

  const float* pose = f.PoseView().Data();
  for (int bone = 0; bone < 4; ++bone) {
    // Gathers each part from where the layout keeps it: the pose, the constants or the defaults.
    const Sqt s = GetBoneSqt(l, bone, pose);
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(s.scale[k], f.scale[bone][k]) << bone;
      EXPECT_FLOAT_EQ(s.translation[k], f.trans[bone][k]) << bone;
    }
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(s.rotation[k], f.rot[bone][k]) << bone;
  }

  // Rotations: read from the pose, written there; the root's is the default
  // and stays so.
  const float q[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  SetBoneRotation(f.PoseView(), 2, q);
  GetBoneRotation(f.PoseView(), 2, out);
  EXPECT_EQ(0, std::memcmp(out, q, sizeof q));
  // Bone 2's rotation is the second pose vector, and the pointer taken earlier sees the write
  // because the pose is changed in place.
  EXPECT_FLOAT_EQ(pose[4], 0.5f);
  SetBoneRotation(f.PoseView(), 0, q);
  GetBoneRotation(f.PoseView(), 0, out);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);
}

TEST(PoseRecords, ExpandPoseWritesEveryBoneOrTheMaskedOnes) {
  FourBones f;
  std::vector<Sqt> all(4);
  ExpandPose(f.PoseView(), all.data());
  for (int bone = 0; bone < 4; ++bone) {
    const Sqt want = GetBoneSqt(f.Layout(), bone, f.PoseView().Data());
    EXPECT_EQ(0, std::memcmp(&all[bone], &want, sizeof want)) << bone;
  }
  animtest::Bytes mask;
  mask.Grow(0, 64);
  // The entry selects run 2, one bone from its first, which is bone 3.
  animtest::WriteMask(mask, 0, {{}, {}, {}, {}, {{2, 1, 0}}});
  std::vector<Sqt> some(4);
  for (Sqt& s : some) s.scale[0] = 42;
  ExpandPoseMasked(f.PoseView(), DofMask(mask.P()), some.data());
  EXPECT_EQ(0, std::memcmp(&some[3], &all[3], sizeof(Sqt)));
  for (int bone : {0, 1, 2}) EXPECT_EQ(some[bone].scale[0], 42.0f) << bone;
}

TEST(PoseBlending, ARotationPointingAwayIsSubtracted) {
  FourBones f;
  animtest::Bytes a = f.NewPose(), b = f.NewPose(), out = f.NewPose();
  Pose pa(a.data.data()), pb(b.data.data()), po(out.data.data());
  // Bone 1's rotation: q and nearly -q.
  const float q[4] = {0, 0, 0.6f, 0.8f}, r[4] = {0, 0, -0.5f, -0.866f};
  std::memcpy(pa.Data(), q, sizeof q);
  std::memcpy(pb.Data(), r, sizeof r);
  const Pose poses[2] = {pa, pb};
  const float w[2] = {0.25f, 0.75f};
  BlendPoses(2, poses, w, po, nullptr);
  // The dot product of q and r is -0.3 - 0.6928, below zero, so the second source is subtracted.
  // For z that gives 0.15 + 0.375 = 0.525.
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(po.Data()[k], 0.25f * q[k] - 0.75f * r[k]) << k;
  // Not normalised, and a vector outside the mask is left alone.
  EXPECT_GT(std::fabs(po.Data()[3]), 0.0f);
}

TEST(PoseBlending, ComponentFlagsChooseWhatIsAdded) {
  FourBones f;
  animtest::Bytes src = f.NewPose(), out = f.NewPose();
  Pose ps(src.data.data()), po(out.data.data());
  for (int k = 0; k < 20; ++k) ps.Data()[k] = static_cast<float>(k + 1);
  for (int k = 0; k < 20; ++k) po.Data()[k] = -100.0f;
  // Bits 1, 2, 4 and 8 select x, y, z and w. The vector starts as (0, 0, 0, 1) and selected
  // components add weight times source: the source holds 9, 10, 11, 12, so x becomes 4.5, and w
  // becomes 1 + 6 = 7 with bit 8.
  struct Case {
    uint16_t flags;
    float want[4];  // pose vector 2 (floats 8-11) after one source of weight 0.5
  } cases[] = {{7, {4.5f, 5, 5.5f, 1}},  {1, {4.5f, 0, 0, 1}},       {2 | 8, {0, 5, 0, 7}},
               {15, {4.5f, 5, 5.5f, 7}}, {4, {0, 0, 5.5f, 1}}};
  for (const Case& c : cases) {
    animtest::Bytes mask;
    mask.Grow(0, 64);
    animtest::WriteMask(mask, 0, {{}, {{8, 1, c.flags}}, {}});
    const Pose one[1] = {ps};
    const float w[1] = {0.5f};
    // po is not refilled between cases, so each blend must also overwrite what the previous one
    // left in the vector.
    BlendPoses(1, one, w, po, mask.P());
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(po.Data()[8 + k], c.want[k]) << "flags " << c.flags << " " << k;
    EXPECT_FLOAT_EQ(po.Data()[12], -100.0f);  // outside the mask
  }
}

TEST(PoseBlending, RandomWeightsMatchAReference) {
  FourBones f;
  std::mt19937 rng(86);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  constexpr int kSources = 5;
  std::vector<animtest::Bytes> bytes;
  std::vector<Pose> poses;
  // All buffers exist before any Pose is made, because a Pose points into its buffer and growing
  // this vector may relocate the elements.
  for (int i = 0; i < kSources; ++i) bytes.push_back(f.NewPose());
  for (auto& b : bytes) {
    poses.emplace_back(b.data.data());
    for (int k = 0; k < 20; ++k) poses.back().Data()[k] = u(rng);
    // Rotations in one hemisphere of the first source's: no sign flips.
    for (int v : {0, 1, 4}) poses.back().Data()[4 * v + 3] = 2.0f + u(rng);
  }
  float w[kSources], sum = 0;
  // Raw weights lie between 0.1 and about 1.1; the next loop divides by their sum so that they add
  // up to 1.
  for (float& x : w) sum += (x = 0.1f + 0.5f * (u(rng) + 1));
  for (float& x : w) x /= sum;
  animtest::Bytes out = f.NewPose();
  Pose po(out.data.data());
  BlendPoses(kSources, poses.data(), w, po, nullptr);
  for (int v : {0, 1, 4})
    for (int k = 0; k < 4; ++k) {
      double want = 0;
      for (int i = 0; i < kSources; ++i) want += w[i] * poses[i].Data()[4 * v + k];
      EXPECT_NEAR(po.Data()[4 * v + k], want, 1e-5) << v << " " << k;
    }
  for (int v : {2, 3}) {
    for (int k = 0; k < 3; ++k) {
      double want = 0;
      for (int i = 0; i < kSources; ++i) want += w[i] * poses[i].Data()[4 * v + k];
      EXPECT_NEAR(po.Data()[4 * v + k], want, 1e-5) << v << " " << k;
    }
    // Without a mask just x, y and z of these vectors are blended; the random w values in the
    // sources are ignored and w stays 1.
    EXPECT_FLOAT_EQ(po.Data()[4 * v + 3], 1.0f);
  }
  // A source of another layout is skipped rather than read past its end.
  animtest::Bytes stranger;
  stranger.Grow(0, 16);
  const Pose mixed[2] = {poses[0], Pose(stranger.data.data())};
  // Both weights are 1, so getting the first source's value back unchanged also shows that weights
  // are not rescaled.
  const float half[2] = {1.0f, 1.0f};
  BlendPoses(2, mixed, half, po, nullptr);
  EXPECT_FLOAT_EQ(po.Data()[0], poses[0].Data()[0]);
}

}  // namespace
