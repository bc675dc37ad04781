// The shell's tests run with the main heap and the game allocator live, as
// the game does after its platform start (strings longer than their inline
// buffer take heap blocks).
#include <gtest/gtest.h>

#include "platform/allocator.h"
#include "platform/exit.h"
#include "platform/memory.h"

namespace {

constexpr size_t kTestBudget = 256u << 20;

class ShellHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (NuvelMemory::Instance()) return;  // another environment started it
    ASSERT_TRUE(NuvelMemory::Startup(kTestBudget));
    removeexithandler(MEM_shutdown);
  }
};

[[maybe_unused]] ::testing::Environment* const g_shellHeap =
    ::testing::AddGlobalTestEnvironment(new ShellHeapEnvironment);

}  // namespace
