// The symbol hash table comes from the main heap, as in the game; the
// render configurations are read through the file system.
#include "platform/tests/live_heap_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment(true));
}  // namespace
