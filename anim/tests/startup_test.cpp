// The animation system's start over the whole kit as AI_init hands it on
// (the preloaded ai.ebo, skl.ebo and skin_skl.ebo, the structure file in
// the built archive) and the corner flag's loose block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "anim/body.h"
#include "anim/vornanim/manager/manager.h"
#include "platform/file.h"
#include "platform/filedevice.h"
#include "platform/memory.h"
#include "vorn/data/nodegraph.h"

namespace {

// The built archive open as the preload leaves it, its kit loaded, and the
// working folder the build's (where data/cmn/be/flag.ebo is found).
struct BuiltKit {
  BuiltKit() {
    const char* binary = std::getenv("KIVO_BINARY_DIR");
    if (!binary || !FILESYS_init(0, 0, 0)) return;
    filesystem = true;
    archive = std::string(binary) + "/data/cmn/be/dress0.big";
    if (!FILE_openbigfile(archive.c_str(), 0, 100, &handle)) return;
    opened = true;
    uint32_t size = 0;
    for (int i = 0; i < 3; ++i) {
      const char* names[] = {"ai.ebo", "skl.ebo", "skin_skl.ebo"};
      blocks[i] = FILE_loadsizequiet((archive + "|" + names[i]).c_str(), &size, 0);
      if (!blocks[i]) return;
    }
    folder = std::filesystem::current_path();
    std::filesystem::current_path(binary);
    ready = true;
  }
  ~BuiltKit() {
    if (ready) std::filesystem::current_path(folder);
    for (void* b : blocks) MEM_free(b);
    if (opened) FILE_closebigfile(handle, 100);
    if (filesystem) FILESYS_shutdown();
  }
  std::string Structure() const { return archive + "|anmstruc.txt"; }
  std::string archive;
  std::filesystem::path folder;
  int32_t handle = 0;
  bool filesystem = false, opened = false, ready = false;
  void* blocks[3] = {};  // ai.ebo, skl.ebo, skin_skl.ebo
};

TEST(AnimationStart, TheKitStartsOneManagerWithItsGraphAndTheFlagEachTime) {
  BuiltKit kit;
  if (!kit.ready) GTEST_SKIP() << "no built archive (KIVO_BINARY_DIR, the data target)";
  Animation::AnimationManager* first = nullptr;
  uint32_t freeAfter[2] = {};
  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE(cycle);
    Animation::Init(kit.Structure().c_str(), nullptr, kit.blocks[1], kit.blocks[0], kit.blocks[2]);
    Animation::AnimationManager* m = Animation::GetAnimationManager();
    ASSERT_NE(m, nullptr);
    if (cycle == 0) first = m;
    EXPECT_EQ(m, first) << "one manager a process";
    ASSERT_TRUE(Animation::BodiesUseFigure());
    for (int slot = 0; slot < Animation::kDataBlockSlots; ++slot) EXPECT_NE(m->DataBlock(slot), nullptr) << slot;
    VORN::NodeGroup* group = nullptr;
    EXPECT_EQ(m->Graph()->FindNode("/AnimNode", &group), 1);
    EXPECT_EQ(m->Graph()->FindNode("/Flag/flageval", &group), 1);
    // A bank clip with its root track; the flag waves.
    EXPECT_NE(m->FindAnimationPair("KICK_SHOT").rootTrack, nullptr);
    ASSERT_TRUE(m->HasFlag());
    float a[16 * Animation::kFlagBones], b[16 * Animation::kFlagBones];
    m->ComputeFlagMatrices(0, a);
    m->ComputeFlagMatrices(40, b);
    float moved = 0;
    for (int k = 0; k < 16 * Animation::kFlagBones; ++k) moved = std::max(moved, std::fabs(a[k] - b[k]));
    EXPECT_GT(moved, 1e-3f);
    Animation::Shutdown();
    EXPECT_FALSE(Animation::BodiesUseFigure());
    freeAfter[cycle] = MEM_totalfree(0);
  }
  EXPECT_EQ(freeAfter[0], freeAfter[1]) << "Shutdown gives back all but the manager";

  // A kit whose clip block is a skeleton block lacks the fall-back clips:
  // the bodies stand as the standing figure.
  Animation::Init(kit.Structure().c_str(), nullptr, kit.blocks[1], kit.blocks[2], kit.blocks[2]);
  EXPECT_FALSE(Animation::BodiesUseFigure());
  EXPECT_FALSE(first->HasFlag());
  Animation::Shutdown();
  EXPECT_EQ(MEM_totalfree(0), freeAfter[1]);
}

}  // namespace
