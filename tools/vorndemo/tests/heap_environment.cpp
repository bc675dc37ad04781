// The scenes run as in vorndemo: the library's objects and the shapes on the
// game heap, below 2 GiB, for every test of this program.
#include <gtest/gtest.h>

#include "vorn/gfx/memory.h"

namespace {

class GameHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(VORN::UseGameHeap(64u << 20)); }
};

[[maybe_unused]] ::testing::Environment* const g_heap = ::testing::AddGlobalTestEnvironment(new GameHeapEnvironment);

}  // namespace
