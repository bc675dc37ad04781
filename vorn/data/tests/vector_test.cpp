// Growable arrays: capacities, byte accounting through the container hooks,
// string elements' references and running out of memory.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vorn/data/alloc.h"
#include "vorn/data/interned.h"
#include "vorn/data/vector.h"

namespace {

using VornCore::VectorAlloc;

// Container hooks that record every request and can refuse.
struct HookLog {
  // Tag and size of each request in order, refused ones included.
  std::vector<std::pair<std::string, uint32_t>> allocs;
  // Sizes by address, so that a free can be held against its allocation.
  std::map<void*, uint32_t> live;
  int64_t bytes = 0;
  bool fail = false;
};
// The hooks are plain functions without a context argument, so they reach the running test's log
// through this pointer.
HookLog* g_log = nullptr;

// The request is logged before the refusal, so a refused one shows in allocs but adds nothing to
// live or bytes.
void* LogAlloc(uint32_t bytes, const char* tag) {
  g_log->allocs.emplace_back(tag, bytes);
  if (g_log->fail) return nullptr;
  void* p = VornCore::FallbackAlloc(bytes, tag);
  g_log->live[p] = bytes;
  g_log->bytes += bytes;
  return p;
}
void LogFree(void* p, uint32_t bytes) {
  // The vector must hand back the size it asked for; at() throws for an address that is not live,
  // such as one freed twice.
  EXPECT_EQ(g_log->live.at(p), bytes);
  g_log->live.erase(p);
  g_log->bytes -= bytes;
  VornCore::FallbackFree(p, bytes);
}

class VornVector : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log_;
    start_ = VornCore::GetBytesInUse();
    VornCore::SetContainerHooks(LogAlloc, LogFree);
  }
  // Vectors local to a test body are gone by now, so anything still counted is a leak. The log
  // pointer is cleared only after the hooks are off, as they dereference it.
  void TearDown() override {
    VornCore::SetContainerHooks(nullptr, nullptr);
    EXPECT_EQ(log_.bytes, 0);  // every byte back through the hooks
    EXPECT_TRUE(log_.live.empty());
    EXPECT_EQ(VornCore::GetBytesInUse(), start_);
    g_log = nullptr;
  }
  HookLog log_;
  int32_t start_ = 0;
};

// The first push makes room for 4 ints (16 bytes), the fifth for 8 (32 bytes).
TEST_F(VornVector, GrowsByDoublingAndShrinksBelowAQuarter) {
  VectorAlloc<int> v;
  v.PushBack(0);
  EXPECT_EQ(v.Capacity(), 4);
  for (int i = 1; i < 5; ++i) v.PushBack(i);
  EXPECT_EQ(v.Capacity(), 8);
  EXPECT_EQ(log_.allocs, (std::vector<std::pair<std::string, uint32_t>>{
                             {"VornCore::VectorAlloc::Grow new", 16}, {"VornCore::VectorAlloc::Grow increase", 32}}));
  v.RemoveAt(0);  // order kept
  EXPECT_EQ((std::vector<int>(v.begin(), v.end())), (std::vector<int>{1, 2, 3, 4}));
  // From {1, 2, 3, 4} the two removals leave {1, 3}.
  v.RemoveAt(3);
  v.RemoveAt(1);
  EXPECT_EQ(v.Capacity(), 8);  // two of eight: not below a quarter
  // One of eight is below a quarter: the capacity drops to 2, which is 8 bytes.
  v.RemoveAt(1);
  EXPECT_EQ(v.Capacity(), 2);
  EXPECT_EQ(log_.allocs.back(), (std::pair<std::string, uint32_t>{"VornCore::VectorAlloc shrink", 8}));
  EXPECT_EQ(v[0], 1);
  v.RemoveAt(0);
  EXPECT_EQ(v.Capacity(), 0);
  EXPECT_EQ(v.Data(), nullptr);
}

// One request must cover all 20 elements, without passing through the smaller capacities.
TEST_F(VornVector, GrowFitsAnyRequestAtOnce) {
  VectorAlloc<int> v;
  ASSERT_EQ(v.Grow(20), 1);
  EXPECT_GE(v.Capacity(), 20);
  EXPECT_EQ(log_.allocs.size(), 1u);
  ASSERT_EQ(v.SetLength(20), 1);
  ASSERT_EQ(v.SetLength(70), 1);  // past twice the capacity
  EXPECT_GE(v.Capacity(), 70);
  for (int x : v) EXPECT_EQ(x, 0);
  v.SetLength(3);
  EXPECT_EQ(v.Count(), 3);
}

// Each name is held once by names, once more by v and a third time by the copy.
TEST_F(VornVector, StringElementsKeepTheirReferences) {
  std::vector<VORN::String> names;
  for (int i = 0; i < 9; ++i) names.emplace_back(("vector name " + std::to_string(i)).c_str());
  {
    VectorAlloc<VORN::String> v;
    for (const VORN::String& s : names) v.PushBack(s);
    for (const VORN::String& s : names) EXPECT_EQ(s.RefCount(), 2);
    VectorAlloc<VORN::String> copy(v);
    EXPECT_EQ(log_.allocs.back().first, "VornCore::VectorAlloc::Copy");
    for (const VORN::String& s : names) EXPECT_EQ(s.RefCount(), 3);
    while (copy.Count() > 1) copy.RemoveAt(0);
    // Eight removals at the front shift the last name down to index 0; each removed element gives
    // up its reference while the shifted ones keep theirs.
    EXPECT_EQ(copy[0], names[8]);
    EXPECT_EQ(names[0].RefCount(), 2);
    EXPECT_EQ(names[8].RefCount(), 3);
  }
  for (const VORN::String& s : names) EXPECT_EQ(s.RefCount(), 1);
}

TEST_F(VornVector, CopyOfEmptyAllocatesNothing) {
  VectorAlloc<int> empty;
  VectorAlloc<int> copy(empty);
  EXPECT_TRUE(log_.allocs.empty());
  VectorAlloc<int>* own = VectorAlloc<int>::Create();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(own) % 16, 0u);
  VectorAlloc<int>::Destroy(own);
}

// Four pushes fill the capacity of 4, so the fifth has to allocate.
TEST_F(VornVector, OutOfMemoryLeavesTheVectorAsItWas) {
  VectorAlloc<VORN::String> v;
  const VORN::String name("out of memory name");
  for (int i = 0; i < 4; ++i) ASSERT_EQ(v.PushBack(name), 1);
  log_.fail = true;
  EXPECT_EQ(v.PushBack(name), -98);
  // The argument is room for further elements, not a total, which 4 would already satisfy.
  EXPECT_EQ(v.Grow(1), -98);
  // A constructor returns no status, so a failed copy shows as an empty vector.
  VectorAlloc<VORN::String> copy(v);
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(v.Count(), 4);
  EXPECT_EQ(v.Capacity(), 4);
  // The local and four elements: neither the failed push nor the failed copy keeps a reference.
  EXPECT_EQ(name.RefCount(), 5);
  log_.fail = false;
}

}  // namespace
