// The figure's records hold 32-bit addresses: the tests' blocks come from the game heap.
#include "platform/tests/live_heap_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment(false));
}  // namespace
