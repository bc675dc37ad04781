// The index lookups allocate from the heaps: start the main heap first.
#include <gtest/gtest.h>

#include "platform/memory.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!MEM_initmainheap(64u << 20)) return 1;
  return RUN_ALL_TESTS();
}
