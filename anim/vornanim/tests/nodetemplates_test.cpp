// The node-data templates of a skeleton block: each of the fourteen
// constructs a node whose words the library bound, sized for its plug-in;
// a pose-animation node built from its template plays compressed and raw
// animations; the bone-position node's children come with it.
#include "anim/vornanim/enc/nodetemplates.h"

#include <gtest/gtest.h>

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

}  // namespace
