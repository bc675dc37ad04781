// Every test of this program runs with the main heap and the game allocator
// live, as the game does after its platform start: global new and delete go
// through the heap, and so do GoogleTest's own objects and the system
// libraries the tests start.
#include "platform/tests/live_heap_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment(false));
}  // namespace
