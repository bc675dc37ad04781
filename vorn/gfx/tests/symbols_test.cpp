/*
 * Exercises the symbol pool (growth, lookup, removal, hash) and the type registry on counted
 * memory. The fixture routes the library's allocations through two hooks that share g_live, a map
 * from block to size. Leak checks first make the tested object give its memory back, by leaving
 * its scope or by Destroy, and then expect an empty map.
 */
#include "vorn/gfx/symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "vorn/gfx/memory.h"

namespace {

// Addresses kept in the pool are game statics.
int g_objects[600];

// A counting hook: every free must name the size its block was allocated with.
std::map<void*, uint32_t> g_live;
int g_badFrees = 0;
void* CountingAlloc(uint32_t size, const char*) {
  void* p = std::malloc(size);
  g_live[p] = size;
  return p;
}
// An unknown pointer and a wrong size each count as a bad free. The block is freed in either case,
// so the test runs on to its checks.
void CountingFree(void* p, uint32_t size) {
  auto it = g_live.find(p);
  if (it == g_live.end() || it->second != size) ++g_badFrees;
  if (it != g_live.end()) g_live.erase(it);
  std::free(p);
}

class SymbolPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_live.clear();
    g_badFrees = 0;
    VORN::SetAllocFunction(CountingAlloc);
    VORN::SetFreeFunction(CountingFree);
  }
  // Runs after the test body has ended, so a pool local to the body still frees through the
  // counting hook.
  void TearDown() override {
    VORN::SetAllocFunction(nullptr);
    VORN::SetFreeFunction(nullptr);
  }
};

// Names whose home slot in a 256-slot table is `slot`.
std::string NameAt(uint32_t slot, int skip) {
  // The search has no upper limit. The skip count drops only on a name that hits the slot, so skip
  // 0 returns the first match and skip 2 the third, and different skips give different names.
  for (int i = 0;; ++i) {
    std::string n = "n" + std::to_string(i);
    if (VORN::SymbolPool::Hash(n.c_str()) % 256 == slot && skip-- == 0) return n;
  }
}

TEST_F(SymbolPoolTest, GrowsWhenFullAndFreesEverySizeItAllocated) {
  {
    VORN::SymbolPool pool;
    // Starts at 1 so that the 0 expected below must have been written by the search.
    int found = 1;
    EXPECT_EQ(pool.FindSymbol("anything", &found), nullptr);
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(pool.HasTable());
    char name[16];
    for (int i = 0; i < 256; ++i) {
      std::snprintf(name, sizeof name, "sym%d", i);
      pool.AddSymbol(name, &g_objects[i]);
    }
    EXPECT_EQ(pool.Size(), 512u);
    EXPECT_EQ(pool.Count(), 256u);
    // Growth has to place the names again: a hash of 300 is slot 44 of 256 but slot 300 of 512.
    for (int i = 0; i < 256; ++i) {
      std::snprintf(name, sizeof name, "sym%d", i);
      ASSERT_EQ(pool.FindSymbol(name, &found), &g_objects[i]) << name;
      EXPECT_EQ(found, 1);
    }
    // Clear drops the names but keeps the table, which the end of this scope then frees.
    pool.Clear();
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_TRUE(pool.HasTable());
  }
  EXPECT_TRUE(g_live.empty());
  EXPECT_EQ(g_badFrees, 0);
}

TEST_F(SymbolPoolTest, DuplicatesAndRemovalAlongTheProbePath) {
  VORN::SymbolPool pool;
  int found = 0;
  pool.AddSymbol("twice", &g_objects[1]);
  // A second add under the same name does not replace the first. The older entry is found until
  // one removal uncovers the newer.
  pool.AddSymbol("twice", &g_objects[2]);
  EXPECT_EQ(pool.Count(), 2u);
  EXPECT_EQ(pool.FindSymbol("twice", &found), &g_objects[1]);
  pool.RemoveSymbol("twice");
  EXPECT_EQ(pool.FindSymbol("twice", &found), &g_objects[2]);
  EXPECT_EQ(found, 1);

  // Three names with one home slot: removing the middle one leaves a hole
  // that the search of the third passes.
  const std::string a = NameAt(255, 0), b = NameAt(255, 1), c = NameAt(255, 2);
  pool.AddSymbol(a.c_str(), &g_objects[10]);
  pool.AddSymbol(b.c_str(), &g_objects[11]);
  pool.AddSymbol(c.c_str(), &g_objects[12]);  // wrapped to slot 1 (slot 0 may hold "twice")
  pool.RemoveSymbol(b.c_str());
  EXPECT_EQ(pool.FindSymbol(b.c_str(), &found), nullptr);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(pool.FindSymbol(c.c_str(), &found), &g_objects[12]);
  EXPECT_EQ(pool.FindSymbol(a.c_str(), &found), &g_objects[10]);
  pool.RemoveSymbol("absent");  // nothing happens
  // Left are the second "twice", a and c.
  EXPECT_EQ(pool.Count(), 3u);

  // Names are compared as written, so a leading '&' is part of the name.
  pool.AddSymbol("&VORN::RenderMethodConstants::gFogParameters", &g_objects[20]);
  EXPECT_EQ(pool.FindSymbol("VORN::RenderMethodConstants::gFogParameters", &found), nullptr);
}

TEST_F(SymbolPoolTest, HashTakesBytesAsSignedCharacters) {
  // "a": 0 ^ (0 ^ 97); then a byte 0xE9 sign-extended.
  EXPECT_EQ(VORN::SymbolPool::Hash("a"), 97u);
  // 97 << 5 is 0xC20, which makes the result 0xFFFFF3A8; an unsigned byte would give 0xCA8.
  const uint32_t h = 97u ^ ((97u << 5) ^ 0xFFFFFFE9u);
  EXPECT_EQ(VORN::SymbolPool::Hash("a\xE9"), h);
}

void Make() {}
void Unmake() {}

TEST_F(SymbolPoolTest, TypeRegistryFindsBothFunctions) {
  VORN::TypeRegistry types;
  types.Register("Model", VORN::FunctionAddress(Make), VORN::FunctionAddress(Unmake));
  EXPECT_EQ(types.FindConstructor("Model"), VORN::FunctionAddress(Make));
  EXPECT_EQ(types.FindDestructor("Model"), VORN::FunctionAddress(Unmake));
  EXPECT_EQ(types.FindConstructor("VORN::TAR"), nullptr);
  types.Unregister("Model");
  EXPECT_EQ(types.FindDestructor("Model"), nullptr);
  // Destroy returns the memory while the registry is still in scope, so the map can be checked at
  // once.
  types.Destroy();
  EXPECT_TRUE(g_live.empty());
}

}  // namespace
