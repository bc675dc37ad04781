// Every test of this program runs with the main heap, the game allocator and
// the file system live, as the game does after its platform start: the
// database files, the language database's string cache and the long strings
// take tagged blocks, and every file is read through the file system.
#include "platform/tests/live_heap_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_liveHeap =
    ::testing::AddGlobalTestEnvironment(new LiveHeapEnvironment(true));
}  // namespace
