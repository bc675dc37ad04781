// The node-data templates of a skeleton block: each of the fourteen
// constructs a node whose words the library bound, sized for its plug-in;
// a pose-animation node built from its template plays compressed and raw
// animations; a bone-position node built from its template places bones
// through the children that come with it.
#include "anim/vornanim/enc/nodetemplates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "anim/vornanim/eval/library.h"
#include "anim/vornanim/eval/records.h"
#include "anim/vornanim/eval/templates.h"
#include "anim/vornanim/tests/anim_world.h"

namespace {

using namespace VornAnim;

constexpr char kFigure[] =
    "run 4 rotation translation\n"
    "bone root - 0 0 0\n"
    "bone mid root 0 10 0\n"
    "bone left mid -3 0 0 mirror right\n"
    "bone right mid 3 0 0 mirror left\n";

// The library, the figure's block and a block with one clip, "swing" (its
// raw twin "swing.raw"), turning bone 2 ("left") about z by 0.1 a frame
// and holding the figure's translations.
class NodeTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StartLibrary(GetLibraryContext(), {10}, &world_->db), 1);
    records_ = world_->Skeleton(kFigure);
    skeletonBlock_ = reinterpret_cast<VORN::EboFile*>(world_->blocks.back());
    ClipIn in;
    in.name = "swing";
    in.lastFrame = 4;
    RotationCurve r;
    r.dof = 8;  // left's rotation
    for (int f = 0; f <= 4; ++f) r.values.push_back({0, 0, std::sin(0.1f * f), std::cos(0.1f * f)});
    in.rotations.push_back(r);
    // Translations lie after the run's four rotations, bone b's x at 16 + 4 b.
    for (const auto& [dof, value] : {std::pair<uint16_t, float>{21, 10}, {24, -3}, {28, 3}})
      in.floats.push_back({dof, std::vector<float>(5, value)});
    ASSERT_EQ(EncodeClip(in, EncodeOptions(), &clip_), "");
    BuildClipAnimations(clip_, &anims_);
    ASSERT_EQ(EncodeRawClip(in, {}, &raw_), "");
    AnimationOut out;
    out.clip = &clip_;
    out.animations = &anims_;
    out.raw = &raw_;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(WriteAnimationBlock({out}, &world_->db, &bytes), "");
    clipBlock_ = world_->Load(bytes);
    time_ = static_cast<float*>(VornCore::Alloc(16, 16, "test time", 0));
  }
  void TearDown() override {
    if (node_) DestroyAndFree(node_);
    if (time_) VornCore::Free(time_, 16);
    ShutdownLibrary(GetLibraryContext());
  }
  // A node built from the block's template of the plug-in.
  uint8_t* Build(const char* shortName) {
    const void* objectInfo = world_->Find(skeletonBlock_, std::string("Skeleton.node.") + shortName);
    EXPECT_NE(objectInfo, nullptr) << shortName;
    if (!objectInfo) return nullptr;
    node_ = static_cast<uint8_t*>(VornCore::Alloc(GetInstanceSize(objectInfo).size, 16, "test node", 0));
    EXPECT_TRUE(ConstructInstance(objectInfo, node_));
    return node_;
  }
  void Set(int32_t input, const void* value) {
    ASSERT_EQ(VORN::NodeInput::SetConstant(GetExternalVariable(node_, input), value), 1);
  }
  // Through the evaluate word the template's import bound.
  void Run() {
    uint32_t w;
    std::memcpy(&w, node_ + kNodeEvaluateAt, 4);
    reinterpret_cast<EvalEvaluateFn>(static_cast<uintptr_t>(w))(node_);
  }
  const void* Clip(const char* name) { return world_->Find(clipBlock_, name); }

  std::unique_ptr<animtest::AnimWorld> world_{new animtest::AnimWorld()};
  SkeletonRecords records_;
  VORN::EboFile* skeletonBlock_ = nullptr;
  VORN::EboFile* clipBlock_ = nullptr;
  EncodedClip clip_;
  ClipAnimations anims_;
  RawClip raw_;
  float* time_ = nullptr;
  uint8_t* node_ = nullptr;
};

TEST_F(NodeTemplates, EachOfTheFourteenBuildsItsBoundNode) {
  const EvalPlugin* plugins = StaticEvalPlugins();
  for (int i = 0; i < kStaticEvalPlugins; ++i) {
    std::string name = plugins[i].name.Text();
    name = "Skeleton.node." + name.substr(10, name.size() - 12);
    const void* objectInfo = world_->Find(skeletonBlock_, name);
    ASSERT_NE(objectInfo, nullptr) << name;
    ASSERT_EQ(CheckTemplate(RecordBytesIn(skeletonBlock_, objectInfo)), nullptr) << name;
    const InstanceSize size = GetInstanceSize(objectInfo);
    ASSERT_TRUE(size.hasLayout);
    EXPECT_GE(size.size, EvalNodeBytes(plugins[i].attributeCount)) << name;
    auto* node = static_cast<uint8_t*>(VornCore::Alloc(size.size, 16, "test node", 0));
    ASSERT_TRUE(ConstructInstance(objectInfo, node));
    uint32_t w[5];
    std::memcpy(w, node + 4, 20);
    EXPECT_EQ(w[0], animtest::Word(objectInfo));
    EXPECT_EQ(w[1], static_cast<uint32_t>(plugins[i].attributeCount));
    EXPECT_NE(w[2], 0u) << name;
    EXPECT_EQ(w[3], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(plugins[i].evaluate))) << name;
    DestroyAndFree(node);
  }
}

// A pose-animation node plays the compressed clip, then, handed the raw
// twin, switches to the raw plug-in through its binding list.
TEST_F(NodeTemplates, APoseAnimationNodePlaysCompressedAndRawClips) {
  ASSERT_NE(Build("SkelDeltaAnimEval"), nullptr);
  animtest::Bytes pose;
  pose.Grow(0, Pose::Bytes(PoseLayout(records_.layout)));
  pose.U32(12, animtest::Word(records_.layout));
  *time_ = 3;
  Set(0, time_);
  Set(1, pose.P());
  Set(2, Clip("swing"));
  animtest::LogLines log;
  Run();
  const float* data = reinterpret_cast<const float*>(pose.P() + 16);
  EXPECT_NEAR(data[10], std::sin(0.3f), 0.01f);
  Set(2, Clip("swing.raw"));
  *time_ = 2;
  Run();
  EXPECT_FLOAT_EQ(data[10], std::sin(0.2f));
  EXPECT_EQ(log.lines, 0);
}

// A bone-position node: its inner pose-animation node, PoseToMatrices node,
// pose and matrices come with it, so it places bones of either clip at once.
TEST_F(NodeTemplates, ABonePositionNodePlacesBonesThroughItsChildren) {
  ASSERT_NE(Build("BonePosEval"), nullptr);
  static int16_t bones[2] = {2, 1};
  static BonePosQuery query;
  static Sqt out[2];
  static uint8_t absolute = 0;
  query.referenceBone = 0;
  query.count = 2;
  query.bones = bones;
  static float refTime = 0;
  Set(0, records_.skeleton);
  Set(2, &refTime);
  Set(3, time_);
  Set(4, &query);
  Set(5, out);
  Set(6, &absolute);
  animtest::LogLines log;
  struct Case {
    const char* clip;
    float time;
  } cases[] = {{"swing", 3}, {"swing.raw", 2}, {"swing", 1}};
  for (const Case& c : cases) {
    Set(1, Clip(c.clip));
    *time_ = c.time;
    Run();
    const float angle = 0.1f * c.time;
    const float want[4] = {0, 0, std::sin(angle), std::cos(angle)};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[0].rotation[k], want[k], 0.01f) << c.clip << " " << c.time;
    const float left[3] = {-3, 10, 0}, mid[3] = {0, 10, 0};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(out[0].translation[k], left[k], 1e-4f) << c.clip;
      EXPECT_NEAR(out[1].translation[k], mid[k], 1e-4f) << c.clip;
    }
  }
  EXPECT_EQ(log.lines, 0);
}

}  // namespace
