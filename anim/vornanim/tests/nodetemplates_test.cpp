// The node-data templates of a skeleton block: each of the fourteen
// constructs a node whose words the library bound, sized for its plug-in;
// a pose-animation node built from its template plays compressed and raw
// animations; the bone-position node's children come with it.
#include "anim/vornanim/enc/nodetemplates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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

TEST(NodeTemplates, EachOfTheFourteenBuildsItsBoundNode) {
  std::unique_ptr<animtest::AnimWorld> world(new animtest::AnimWorld());
  ASSERT_EQ(StartLibrary(GetLibraryContext(), {10}, &world->db), 1);
  const SkeletonRecords records = world->Skeleton(kFigure);
  VORN::EboFile* block = reinterpret_cast<VORN::EboFile*>(world->blocks.back());
  const EvalPlugin* plugins = StaticEvalPlugins();
  for (int i = 0; i < kStaticEvalPlugins; ++i) {
    std::string name = plugins[i].name.Text();
    name = "Skeleton.node." + name.substr(10, name.size() - 12);
    const void* objectInfo = world->Find(block, name);
    ASSERT_NE(objectInfo, nullptr) << name;
    ASSERT_EQ(CheckTemplate(RecordBytesIn(block, objectInfo)), nullptr) << name;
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
  (void)records;
  ShutdownLibrary(GetLibraryContext());
}

// A pose-animation node built from its template plays a compressed clip,
// then, handed the raw twin, switches to the raw plug-in through its
// binding list.
TEST(NodeTemplates, APoseAnimationNodePlaysCompressedAndRawClips) {
  std::unique_ptr<animtest::AnimWorld> world(new animtest::AnimWorld());
  ASSERT_EQ(StartLibrary(GetLibraryContext(), {10}, &world->db), 1);
  const SkeletonRecords records = world->Skeleton(kFigure);
  VORN::EboFile* skeletonBlock = reinterpret_cast<VORN::EboFile*>(world->blocks.back());
  ClipIn in;
  in.name = "swing";
  in.lastFrame = 4;
  RotationCurve r;
  r.dof = 8;  // left's rotation
  for (int f = 0; f <= 4; ++f) r.values.push_back({0, 0, std::sin(0.1f * f), std::cos(0.1f * f)});
  in.rotations.push_back(r);
  EncodedClip clip;
  ASSERT_EQ(EncodeClip(in, EncodeOptions(), &clip), "");
  ClipAnimations anims;
  BuildClipAnimations(clip, &anims);
  RawClip raw;
  ASSERT_EQ(EncodeRawClip(in, {}, &raw), "");
  AnimationOut out;
  out.clip = &clip;
  out.animations = &anims;
  out.raw = &raw;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(WriteAnimationBlock({out}, &world->db, &bytes), "");
  VORN::EboFile* block = world->Load(bytes);

  const void* objectInfo = world->Find(skeletonBlock, "Skeleton.node.SkelDeltaAnimEval");
  ASSERT_NE(objectInfo, nullptr);
  auto* node = static_cast<uint8_t*>(VornCore::Alloc(GetInstanceSize(objectInfo).size, 16, "test node", 0));
  ASSERT_TRUE(ConstructInstance(objectInfo, node));
  animtest::Bytes pose;
  pose.Grow(0, Pose::Bytes(PoseLayout(records.layout)));
  pose.U32(12, animtest::Word(records.layout));
  auto* time = static_cast<float*>(VornCore::Alloc(16, 16, "test time", 0));
  *time = 3;
  VORN::NodeInput::SetConstant(GetExternalVariable(node, 0), time);
  VORN::NodeInput::SetConstant(GetExternalVariable(node, 1), pose.P());
  VORN::NodeInput::SetConstant(GetExternalVariable(node, 2), world->Find(block, "swing"));
  const auto run = [&] {
    uint32_t w;
    std::memcpy(&w, node + kNodeEvaluateAt, 4);
    reinterpret_cast<EvalEvaluateFn>(static_cast<uintptr_t>(w))(node);
  };
  animtest::LogLines log;
  run();
  const float* data = reinterpret_cast<const float*>(pose.P() + 16);
  EXPECT_NEAR(data[10], std::sin(0.3f), 0.01f);
  VORN::NodeInput::SetConstant(GetExternalVariable(node, 2), world->Find(block, "swing.raw"));
  *time = 2;
  run();
  EXPECT_FLOAT_EQ(data[10], std::sin(0.2f));
  EXPECT_EQ(log.lines, 0);
  DestroyAndFree(node);
  VornCore::Free(time, 16);
  ShutdownLibrary(GetLibraryContext());
}

}  // namespace
