// The stand-ins' call log counts by name; a name it has counted once costs
// no allocation again (stand-ins such as the UI runtime's run every frame,
// and a frame after the load allocates nothing). A name longer than a short
// string's inline room is the case that would allocate a key per call.
#include <gtest/gtest.h>

#include "platform/alloccount.h"
#include "shell/standin_log.h"

namespace {

TEST(StandinLog, ACountedNameIsCountedAgainWithoutAllocating) {
  STANDIN_reset();
  const char* longName = "JexUserFunctions::SetColourTransform";
  STANDIN_call(longName);
  STANDIN_call("short");
  const AllocCounts before = ALLOC_counts();
  for (int i = 0; i < 100; ++i) {
    STANDIN_call(longName);
    STANDIN_call("short");
  }
  EXPECT_EQ(ALLOC_counts(), before);
  EXPECT_EQ(STANDIN_log().Count(longName), 101);
  EXPECT_EQ(STANDIN_log().Count("short"), 101);
  EXPECT_EQ(STANDIN_log().Count("never"), 0);
  STANDIN_reset();
}

}  // namespace
