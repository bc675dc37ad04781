// The main heap and the file system are live for every test, as after the
// game's platform start.
#include <gtest/gtest.h>

#include "platform/allocator.h"
#include "platform/exit.h"
#include "platform/filedevice.h"
#include "platform/memory.h"

namespace {

class PlatformEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(NuvelMemory::Startup(256u << 20));
    removeexithandler(MEM_shutdown);
    FILESYS_setallochooks(MEM_allocsystemfile, MEM_free);
    ASSERT_TRUE(FILESYS_init(0, 0, 0));
  }
};

[[maybe_unused]] ::testing::Environment* const g_platform =
    ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

}  // namespace
