// The data side allocates from the game heap: every test of this program
// runs with the main heap and the game allocator live.
#include "platform/tests/live_heap_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment(false));
}  // namespace
