// Every test of this program runs with the main heap, the game allocator
// and the file system live, as the match does inside the game: its records
// take tagged blocks and its files come through the asynchronous loader.
#include "platform/tests/live_heap_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment(true));
}  // namespace
