// The transitions unpack under a game heap tag and fix trees up in place:
// the game heap gives blocks below 2 GiB.
#include "platform/tests/live_heap_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment(true));
}  // namespace
