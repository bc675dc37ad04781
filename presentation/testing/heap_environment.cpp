// Every presentation test runs with the main heap, the game allocator and
// the file system live, as presentation does inside the game: the match
// world of PresFixture takes tagged blocks for its bodies and formations.
#include "platform/tests/live_heap_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment(true));
}  // namespace
