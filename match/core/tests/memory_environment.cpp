// Every test of this program runs with the main heap, the game allocator
// and the file system live, as the match does inside the game: its records
// take tagged blocks and its files come through the asynchronous loader.
#include <gtest/gtest.h>

#include "platform/allocator.h"
#include "platform/exit.h"
#include "platform/filedevice.h"
#include "platform/memory.h"

namespace {

constexpr size_t kTestBudget = 256u << 20;

class LiveHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(NuvelMemory::Startup(kTestBudget));
    ASSERT_NE(NUVEL_gameallocator(), nullptr);
    // As at the game's start: the heaps are not torn down at exit.
    removeexithandler(MEM_shutdown);
    ASSERT_TRUE(FILESYS_init(0, 0, 0));
  }
  void TearDown() override {
    FILESYS_shutdown();
    removeexithandler(FILESYS_shutdown);
  }
};

[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment);

}  // namespace
