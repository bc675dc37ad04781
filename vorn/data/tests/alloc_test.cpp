// The allocation front end: game-heap blocks, the provider handshake, the
// request lists and the bytes-in-use count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/memory.h"
#include "vorn/data/alloc.h"
#include "vorn/data/tests/recording_allocator.h"

namespace {

// Reads the 4 bytes directly in front of a block. They are copied with memcpy, which avoids
// reading them through a pointer of another type.
uint32_t KindWord(const void* p) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(p) - 4, 4);
  return w;
}

TEST(VornAlloc, GameHeapBlocksCarryTheirKindWord) {
  // Counts are compared with this starting value, so the test does not depend on what was
  // allocated before it.
  const int32_t start = VornCore::GetBytesInUse();
  void* aligned = VornCore::Alloc(100, 16, "test", 0);
  void* plain = VornCore::AllocNamed(100, "test", 0);
  void* tagged = VornCore::AllocTagged(10, "alloc_test.cpp", 12, 0);
  void* alignedTagged = VornCore::AllocAlignedTagged(10, 64, "alloc_test.cpp", 13, 0);
  ASSERT_TRUE(aligned && plain && tagged && alignedTagged);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(alignedTagged) % 64, 0u);
  EXPECT_EQ(KindWord(aligned), 1u);
  EXPECT_EQ(KindWord(alignedTagged), 1u);
  EXPECT_EQ(KindWord(plain), 0u);
  EXPECT_EQ(KindWord(tagged), 0u);
  for (void* p : {aligned, plain}) EXPECT_EQ(MEM_addressowner(p), MEMOWNER_HEAP);
  // 100 + 100 + 10 + 10: the count grows by the requested sizes, without kind words or alignment
  // padding. Free is given the same sizes, which brings it back to the start.
  EXPECT_EQ(VornCore::GetBytesInUse(), start + 220);
  VornCore::Free(aligned, 100);
  VornCore::Free(plain, 100);
  VornCore::Free(tagged, 10);
  VornCore::Free(alignedTagged, 10);
  EXPECT_EQ(VornCore::GetBytesInUse(), start);
}

TEST(VornAlloc, ProviderIsAskedOnceAndEachFunctionBuildsItsList) {
  const int32_t start = VornCore::GetBytesInUse();
  InstalledAllocator installed;
  RecordingAllocator& a = installed.allocator;
  // Installing the allocator has already produced the handshake, before any request is made.
  ASSERT_EQ(a.handshakes.size(), 1u);
  EXPECT_EQ(a.handshakes[0].size, 1u);
  EXPECT_EQ(a.handshakes[0].list,
            (RecordingAllocator::List{{0x1000003, 1}, {0x1000004, 1}, {0x1000002, 0}, {0x1000001, 16}}));
  EXPECT_EQ(VornCore::GetAllocator(), &a);

  char file[] = "a_file.cpp";  // on the stack: the list names a copy below 2 GiB
  struct Case {
    const char* what;
    void* (*call)(int flag, const char* file);
    int flag;
    std::vector<uint32_t> codes;
  };
  // Each case gives the codes its list must hold, in order. The detailed flag puts 4 in front and,
  // for the tagged functions, also swaps 5 and 6. The lambdas capture nothing, so they convert to
  // plain function pointers.
  const Case cases[] = {
      {"Alloc", [](int f, const char*) { return VornCore::Alloc(24, 32, "name", f); }, 0, {1, 2}},
      {"Alloc detailed", [](int f, const char*) { return VornCore::Alloc(24, 32, "name", f); }, 1, {4, 1, 2}},
      {"AllocNamed", [](int f, const char*) { return VornCore::AllocNamed(24, "name", f); }, 0, {1}},
      {"AllocNamed detailed", [](int f, const char*) { return VornCore::AllocNamed(24, "name", f); }, 1, {4, 1}},
      {"AllocTagged", [](int f, const char* n) { return VornCore::AllocTagged(24, n, 7, f); }, 0, {6, 5, 1}},
      {"AllocTagged detailed", [](int f, const char* n) { return VornCore::AllocTagged(24, n, 7, f); }, 1,
       {4, 5, 6, 1}},
      {"AllocAlignedTagged", [](int f, const char* n) { return VornCore::AllocAlignedTagged(24, 32, n, 7, f); }, 0,
       {6, 5, 1, 2}},
      {"AllocAlignedTagged detailed",
       [](int f, const char* n) { return VornCore::AllocAlignedTagged(24, 32, n, 7, f); }, 1, {4, 5, 6, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the size checks below see one request and one name.
    a.requests.clear();
    a.names.clear();
    void* p = c.call(c.flag, file);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(a.requests.size(), 1u);
    std::vector<uint32_t> codes;
    for (const auto& [code, value] : a.requests[0]) {
      // Order and values are checked apart: the codes are collected for one comparison, while the
      // switch checks the values that are the same in every case.
      codes.push_back(code);
      switch (code) {
        case VornCore::kAttrDetailed: EXPECT_EQ(value, 1u); break;
        case VornCore::kAttrAlignment: EXPECT_EQ(value, 32u); break;
        case VornCore::kAttrLine: EXPECT_EQ(value, 7u); break;
        case VornCore::kAttrFile: EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t{value}), file); break;
      }
    }
    EXPECT_EQ(codes, c.codes);
    ASSERT_EQ(a.names.size(), 1u);
    // A list with a file attribute marks a tagged call, whose expected name is built from file and
    // line; the other functions pass their name through.
    const bool tagged = std::find(c.codes.begin(), c.codes.end(), VornCore::kAttrFile) != c.codes.end();
    EXPECT_EQ(a.names[0], tagged ? "a_file.cpp(7)" : "name");
    VornCore::Free(p, 24);
  }

  // The detailed flag asks for detailed lists without the caller's flag.
  VornCore::SetDetailedAttributes(true);
  a.requests.clear();
  // The flag argument is 0, so the leading detailed attribute can only come from the global
  // setting.
  void* p = VornCore::AllocNamed(8, "name", 0);
  EXPECT_EQ(a.requests.at(0).at(0).first, VornCore::kAttrDetailed);
  VornCore::Free(p, 8);

  // Still one handshake after nine requests.
  EXPECT_EQ(a.handshakes.size(), 1u);
  // Eight cases of 24 bytes and the last block of 8 make 200.
  EXPECT_EQ(a.freedBytes, 8u * 24 + 8);
  EXPECT_EQ(VornCore::GetBytesInUse(), start);
  // The reset releases the provider once, leaves no allocator installed and clears the detailed
  // setting made above.
  VornCore::ResetAllocator();
  EXPECT_EQ(a.releases, 1);
  EXPECT_EQ(VornCore::GetAllocator(), nullptr);
  EXPECT_FALSE(VornCore::GetDetailedAttributes());
}

TEST(VornAlloc, TagIsCutTo255Characters) {
  InstalledAllocator installed;
  // 300 characters exceed the limit by themselves, so the cut also removes the line number that
  // would follow the file name.
  const std::string file(300, 'f');
  void* p = VornCore::AllocTagged(8, file.c_str(), 42, 0);
  ASSERT_EQ(installed.allocator.names.size(), 1u);
  EXPECT_EQ(installed.allocator.names[0], std::string(255, 'f'));
  VornCore::Free(p, 8);
}

TEST(VornAlloc, FailedRequestsCountNothing) {
  const int32_t start = VornCore::GetBytesInUse();
  InstalledAllocator installed;
  // The provider now refuses the request. The null result must reach the caller and the 64 bytes
  // must not be counted, so there is nothing to free.
  installed.allocator.fail = true;
  EXPECT_EQ(VornCore::Alloc(64, 16, "x", 0), nullptr);
  EXPECT_EQ(VornCore::GetBytesInUse(), start);
}

}  // namespace
