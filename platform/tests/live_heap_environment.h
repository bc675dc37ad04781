// The test environment of the programs whose tests run as the game does
// after its platform start: the main heap and the game allocator live, so
// global new and delete (GoogleTest's own objects and the system libraries'
// included) go through the heap; with files, the file system too.
#pragma once

#include <gtest/gtest.h>

#include "platform/allocator.h"
#include "platform/exit.h"
#include "platform/filedevice.h"
#include "platform/memory.h"

class LiveHeapEnvironment : public ::testing::Environment {
 public:
  explicit LiveHeapEnvironment(bool files) : files_(files) {}
  void SetUp() override {
    ASSERT_TRUE(NuvelMemory::Startup(256u << 20));
    ASSERT_NE(NUVEL_gameallocator(), nullptr);
    // As at the game's start: the heaps are not torn down at exit, so exit
    // tests that run the handlers in this process keep their heap.
    removeexithandler(MEM_shutdown);
    if (files_) {
      ASSERT_TRUE(FILESYS_init(0, 0, 0));
    }
  }
  void TearDown() override {
    if (!files_) return;
    FILESYS_shutdown();
    removeexithandler(FILESYS_shutdown);
  }

 private:
  bool files_;
};
