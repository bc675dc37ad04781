// Skeleton texts into skeleton blocks: the match figure's source round trips
// through the block, its rest pose puts every joint where the source says
// and the ball's contact joints at the rest placements the ball's body
// capsules were fitted to; bad texts and blocks are named.
#include "anim/vornanim/enc/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "anim/vornanim/enc/encoder.h"
#include "anim/vornanim/eval/bonemath.h"
#include "os/testing/treedirs.h"
#include "platform/memory.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/typedb.h"

namespace {

using namespace VornAnim;

// Gives each test a type database that knows the built-in types and the channel declarations. Load
// turns a parsed skeleton into a fixed block, and TearDown undoes that. The fixture keeps one
// block pointer, so a test calls Load once; a second call would lose the first block before it is
// unfixed and freed.
class SkeletonBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.AddBuiltInTypes(), 1);
    ASSERT_EQ(db_.ParseText(ChannelDeclarations()), 1) << "line " << db_.Line();
  }
  void TearDown() override {
    // block_ is still null when a test skips or fails before Load. Otherwise the block is unfixed
    // while its memory and the database's types are both still there.
    if (block_) {
      db_.Unfix(block_);
      MEM_free(block_);
    }
    db_.Clear();
  }
  // Written, loaded into game-heap memory and fixed.
  VORN::EboFile* Load(const SkeletonIn& s) {
    std::vector<uint8_t> bytes;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(WriteSkeletonBlock(s, &db_, &bytes), "");
    // The copy is needed because the vector's storage ends with this call and does not promise the
    // block's alignment.
    block_ = static_cast<uint8_t*>(MEM_allocaligned("skeleton test", bytes.size(), VORN::Ebo::kAlignment, 0, 0));
    std::memcpy(block_, bytes.data(), bytes.size());
    EXPECT_EQ(db_.Fix(block_, static_cast<uint32_t>(bytes.size())), 1);
    return reinterpret_cast<VORN::EboFile*>(block_);
  }
  VORN::TypeDatabase db_;
  uint8_t* block_ = nullptr;
};

std::string MatchFigureText() {
  const char* dir = ostest::SourceDirText();
  // No source tree and an unreadable file both end as an empty string, which the test takes as a
  // reason to skip.
  if (!dir) return "";
  std::ifstream in(std::string(dir) + "/tools/data_be/skeleton/skl.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(SkeletonBlock, TheMatchFigureRoundTripsAndStandsItsContactJointsAtTheirRestPlacements) {
  const std::string text = MatchFigureText();
  if (text.empty()) GTEST_SKIP() << ostest::WhyNoTree(ostest::SourceDir(), "source");
  SkeletonIn source;
  ASSERT_EQ(ParseSkeleton(text, &source), "");
  ASSERT_EQ(source.bones.size(), 51u);
  SkeletonRecords r;
  ASSERT_EQ(FindSkeletonRecords(Load(source), &r), "");
  // Both sides are written out by SkeletonText, so the source file's own spacing cannot make them
  // differ.
  EXPECT_EQ(SkeletonText(ReadSkeleton(r)), SkeletonText(source));

  // The body's parents and the pose's 67 vectors, as the manager reads them.
  const int16_t parents[26] = {-1, 0, 1, 2, 3, 4, 3, 6, 7, 8, 9, 10, 3, 12, 13, 14, 15, 16, 0, 18, 19, 20, 0, 22, 23, 24};
  for (int i = 0; i < 26; ++i) EXPECT_EQ(Skeleton(r.skeleton).Parent(i), parents[i]) << i;
  const PoseLayout layout(r.layout);
  // Every one of the 51 bones has a rotation, and bone 0 and bones 26 to 40 have translations too:
  // 51 + 1 + 15 = 67.
  ASSERT_EQ(layout.PoseVectors(), 67u);
  struct Vector {
    int bone, code;
    uint32_t vector;
  } map[] = {{0, kDofRotation, 0}, {0, kDofTrans, 1},       {1, kDofRotation, 2},  {25, kDofRotation, 26},
             {26, kDofRotation, 27}, {40, kDofRotation, 41}, {26, kDofTrans, 42},   {40, kDofTrans, 56},
             {41, kDofRotation, 57}, {46, kDofRotation, 62}, {50, kDofRotation, 66}};
  // The index counts floats, four to a vector: bone 26's translation is vector 42, so its index is
  // 168.
  for (const Vector& v : map) EXPECT_EQ(GetDofIndex(layout, v.bone, v.code), 4 * v.vector) << v.bone;

  // The rest pose through the matrices: every joint where the source's
  // placements put it; with the inverse binds, identities.
  std::vector<uint8_t> pose(Pose::Bytes(layout));
  // The pose holds its layout as a 32-bit address at byte 12, so the layout has to lie where its
  // address fits in 32 bits.
  const uint32_t layoutWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.layout));
  std::memcpy(pose.data() + 12, &layoutWord, 4);
  FillRestPose(r, pose.data());
  std::vector<float> global(16 * 51), bound(16 * 51);
  PoseToMatrices(Pose(pose.data()), Skeleton(r.skeleton), 1, nullptr, global.data());
  PoseToMatrices(Pose(pose.data()), Skeleton(r.skeleton), 2, nullptr, bound.data());
  std::vector<float> joints(3 * 51);
  for (int i = 0; i < 51; ++i) {
    const BoneIn& b = source.bones[i];
    for (int k = 0; k < 3; ++k) {
      // Plain sums of translations match the matrices only while no parent's rest rotation turns
      // its children. The parent's sum is ready because a bone may only name an earlier one as
      // parent.
      joints[3 * i + k] = b.translation[k] + (b.parent >= 0 ? joints[3 * b.parent + k] : 0.0f);
      EXPECT_NEAR(global[16 * i + 12 + k], joints[3 * i + k], 1e-5f) << b.name;
    }
    // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(bound[16 * i + k], k % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << b.name;
  }

  // The joints the ball's body capsules read, and the reach bone 3 (at the
  // height 72 at which the reach is a standing player's), at the figure's
  // rest placements (x right, y up, z forward).
  const struct {
    int bone;
    float x, y, z;
  } rest[] = {{1, 0, 44, 0},   {2, 0, 58, 0},   {3, 0, 72, 0},    {4, 0, 80, 0},   {5, 0, 88, 0},
              {7, -15, 76, 0}, {9, -17, 60, 1}, {11, -18, 44, 3}, {13, 15, 76, 0}, {15, 17, 60, 1},
              {17, 18, 44, 3}, {18, -7, 40, 0}, {19, -8, 23, 2},  {20, -8, 5, 0},  {21, -8, 3, 10},
              {22, 7, 40, 0},  {23, 8, 23, 2},  {24, 8, 5, 0},    {25, 8, 3, 10}};
  // The table holds whole units, so half a unit of difference is allowed.
  for (const auto& j : rest) {
    EXPECT_NEAR(global[16 * j.bone + 12], j.x, 0.5f) << j.bone;
    EXPECT_NEAR(global[16 * j.bone + 13], j.y, 0.5f) << j.bone;
    EXPECT_NEAR(global[16 * j.bone + 14], j.z, 0.5f) << j.bone;
  }
}

TEST_F(SkeletonBlock, ConstantsMirrorTableAndMaskFollowTheRuns) {
  SkeletonIn s;
  // The first run covers the hips, the second both legs. Components marked :const take no vector
  // in the pose, which leaves two for the hips and one for each leg.
  ASSERT_EQ(ParseSkeleton("run 1 rotation translation\n"
                          "bone hips - 0 10 0\n"
                          "run 2 scale:const rotation translation:const\n"
                          "bone leg_l hips -2 -1 0 scale 1 2 1 mirror leg_r\n"
                          "bone leg_r hips 2 -1 0 rotation 0 0 0.6 0.8 mirror leg_l\n",
                          &s),
            "");
  SkeletonRecords r;
  ASSERT_EQ(FindSkeletonRecords(Load(s), &r), "");
  const PoseLayout l(r.layout);
  // Pose: hips rotation 0, translation 1; leg rotations 2 and 3.
  EXPECT_EQ(l.PoseVectors(), 4u);
  const uint8_t* mirror = l.Mirror();
  // Entries are float offsets of the partner vector: the hips' vectors 0 and 1 map to themselves,
  // while the leg rotations 2 and 3 swap, giving 12 and 8.
  const uint16_t want[4] = {0, 4, 12, 8};
  for (int v = 0; v < 4; ++v) EXPECT_EQ(detail::U16(mirror + 2 * v), want[v]) << v;
  float out[4];
  ASSERT_TRUE(GetConstantDof(l, 1, kDofScale, out));
  EXPECT_EQ(out[1], 2.0f);
  ASSERT_TRUE(GetConstantDof(l, 2, kDofTrans, out));
  EXPECT_EQ(out[0], 2.0f);
  const DofMask m(r.mask);
  // Blocks come in the order rotations, translations, scales. Each end is a running total of runs,
  // so an end equal to the one before means an empty block.
  ASSERT_EQ(m.Blocks(), 3);
  EXPECT_EQ(m.BlockEnd(0), 2);  // the two runs' rotations
  EXPECT_EQ(m.BlockEnd(1), 3);  // the hips' translation
  EXPECT_EQ(m.BlockEnd(2), 3);  // no scale in the pose
  EXPECT_EQ(SkeletonText(ReadSkeleton(r)), SkeletonText(s));
}

TEST_F(SkeletonBlock, ABlockWhoseRecordsDoNotFitIsRefused) {
  SkeletonIn s;
  ASSERT_EQ(ParseSkeleton("run 2 rotation translation\nbone a - 0 1 0\nbone b a 0 1 0\n", &s), "");
  VORN::EboFile* block = Load(s);
  SkeletonRecords r;
  // The block must pass unspoiled first, or the refusals below would prove nothing.
  ASSERT_EQ(FindSkeletonRecords(block, &r), "");
  const struct {
    const char* what;
    // Points into the loaded block itself. With two bones the valid indices are 0 and 1, so a
    // mirror partner of 2 is just outside.
    uint8_t* at;
    uint16_t value;
    // How the message must begin. "Skeleton: " means the skeleton record itself, while "Skeleton."
    // accepts any record named beneath it.
    const char* why;
  } cases[] = {
      {"bone count past the binds", const_cast<uint8_t*>(r.skeleton) + 10, 200, "Skeleton: "},
      {"a bone its own parent", const_cast<uint8_t*>(Skeleton(r.skeleton).Parents()) + 2, 1, "Skeleton: "},
      {"a mirror partner outside", const_cast<uint8_t*>(r.names) + 8 + 4, 2, "Skeleton.names: "},
      {"a mask run past the pose", const_cast<uint8_t*>(r.mask) + 10, 400, "Skeleton."},
  };
  for (const auto& c : cases) {
    uint16_t old;
    // The old value is put back at the end of each round, so each case meets one fault alone.
    std::memcpy(&old, c.at, 2);
    std::memcpy(c.at, &c.value, 2);
    SkeletonRecords got;
    // rfind from position 0 can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(FindSkeletonRecords(block, &got).rfind(c.why, 0), 0u) << c.what << ": " << FindSkeletonRecords(block, &got);
    EXPECT_EQ(got.skeleton, nullptr) << c.what;
    std::memcpy(c.at, &old, 2);
  }
}

// A plain TEST, since parsing needs neither the type database nor a block.
TEST(SkeletonText, FaultsAreNamed) {
  const struct {
    const char* text;
    // May stand anywhere in the message. In the mirror case b names a, but a names no partner, so
    // the pair is one-sided.
    const char* why;
  } cases[] = {
      {"run 1 rotation\nbone a b 0 0 0\n", "no earlier bone"},
      {"run 2 rotation\nbone a - 0 0 0\n", "cover 2 bones, not 1"},
      {"run 1 rotation\nbone a - 1 0 0\n", "translation has no place"},
      {"run 1 scale rotation\nbone a - 0 0 0 scale 2 2 2\n", "scale has no place"},
      {"run 1 rotation spin\nbone a - 0 0 0\n", "unknown or repeated component spin"},
      {"run 3 rotation\nbone a - 0 0 0\nbone b a 0 0 0 mirror a\nbone c a 0 0 0 mirror b\n", "does not name it back"},
      {"run 2 rotation\nbone a - 0 0 0\nbone a a 0 0 0\n", "named twice"},
      {"run 1 rotation\nbone a - 0 0\n", "bone NAME PARENT"},
  };
  for (const auto& c : cases) {
    // A fresh skeleton for each text, so nothing parsed from one case reaches the next.
    SkeletonIn s;
    EXPECT_NE(ParseSkeleton(c.text, &s).find(c.why), std::string::npos) << c.text << ParseSkeleton(c.text, &s);
  }
}

}  // namespace
