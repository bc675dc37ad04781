#include "platform/hashtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/fixedpool.h"
#include "platform/relocnode.h"

namespace {

std::string g_fatal;
int RecordFatal(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_fatal += text;
  return 0;
}

struct FatalHook {
  ErrorHookFn old;
  FatalHook() : old(ERROR_sethook(RecordFatal)) { g_fatal.clear(); }
  ~FatalHook() { ERROR_sethook(old); }
};

TEST(HashTest, HashesEveryByteAndTheTerminator) {
  EXPECT_EQ(HASH_string("", HASH_SEED), 5381u * 33u);
  EXPECT_EQ(HASH_string("A", HASH_SEED), (5381u * 33u + 'A') * 33u);
  // Bytes count as unsigned values.
  EXPECT_EQ(HASH_string("\xff", 0), 255u * 33u);
  EXPECT_EQ(HASH_stringupper("opt/a", HASH_SEED), HASH_string("OPT/A", HASH_SEED));
}

TEST(HashTableTest, MemsizeRoundsUpToAPowerOfTwo) {
  // 64-bit pointers: 24-byte entries and 4-byte bucket indices per slot, a
  // 32-byte header (slots x 20 + 24 with 32-bit pointers).
  struct Case {
    int count, slots;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {2000, 2048}, {2048, 2048}};
  for (const Case& c : cases) {
    int slots = -1;
    EXPECT_EQ(HASHTABLE_memsize(c.count, &slots), static_cast<size_t>(c.slots) * 28 + 32) << c.count;
    EXPECT_EQ(slots, c.slots) << c.count;
  }
  EXPECT_EQ(HASHTABLE_memsize(2000), 57376u);
}

TEST(HashTableTest, SetFindOverwriteAndHashOnlyIdentity) {
  HASHTABLE* t = HASHTABLE_create(8, 0);
  ASSERT_NE(t, nullptr);
  int a = 1, b = 2, c = 3;
  const char* first = "KEY";
  std::string second = "KEY";
  EXPECT_EQ(HASHTABLE_set(t, first, &a), 1);
  EXPECT_EQ(HASHTABLE_set(t, second.c_str(), &b), 1);
  EXPECT_EQ(HASHTABLE_find(t, "KEY"), &b);
  EXPECT_EQ(HASHTABLE_find(t, "key"), nullptr);

  // "Ab" and "BA" share a hash: one entry, the first key text stays.
  ASSERT_EQ(HASH_string("Ab", HASH_SEED), HASH_string("BA", HASH_SEED));
  HASHTABLE_set(t, "Ab", &a);
  HASHTABLE_set(t, "BA", &c);
  EXPECT_EQ(HASHTABLE_find(t, "Ab"), &c);

  HashTableIter it{};
  HASHTABLE_iterbegin(&it, t);
  std::vector<std::string> keys;
  const char* key;
  while (HASHTABLE_iternext(&it, &key), key) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"Ab", "KEY"}));
  HASHTABLE_destroy(t);  // owned: the block goes back (ASan checks the leak)
}

TEST(HashTableTest, FullTableRefusesNewKeysAndKeepsTheOthers) {
  alignas(8) static unsigned char block[512];
  HASHTABLE* t = HASHTABLE_init(block, sizeof(block), 4);
  ASSERT_NE(t, nullptr);
  static const char* keys[] = {"A", "B", "C", "D", "E"};
  int values[5] = {};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(HASHTABLE_set(t, keys[i], &values[i]), 1);
  EXPECT_TRUE(HASHTABLE_full(t));
  EXPECT_EQ(HASHTABLE_set(t, keys[4], &values[4]), 0);
  EXPECT_EQ(HASHTABLE_find(t, "E"), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(HASHTABLE_find(t, keys[i]), &values[i]);
  // An existing key still takes a new value.
  EXPECT_EQ(HASHTABLE_set(t, "A", &values[4]), 1);
  EXPECT_EQ(HASHTABLE_find(t, "A"), &values[4]);
  HASHTABLE_destroy(t);  // not owned: only the header is cleared
  EXPECT_EQ(HASHTABLE_find(t, "A"), nullptr);
}

TEST(HashTableTest, IteratesBucketsInOrderNewestFirst) {
  int v = 0;
  HASHTABLE* big = HASHTABLE_create(16, 0);
  static const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
  for (const char* n : names) HASHTABLE_set(big, n, &v);
  HashTableIter it{};
  HASHTABLE_iterbegin(&it, big);
  const char* key;
  uint32_t last_bucket = 0;
  int seen = 0;
  while (HASHTABLE_iternext(&it, &key), key) {
    uint32_t bucket = HASH_string(key, HASH_SEED) & big->mask;
    EXPECT_GE(bucket, last_bucket);
    last_bucket = bucket;
    ++seen;
  }
  EXPECT_EQ(seen, 11);
  EXPECT_EQ(HASHTABLE_iternext(&it, &key), nullptr);
  EXPECT_EQ(key, nullptr);
  HASHTABLE_destroy(big);

  // "A" and "E" differ by 4 x 33 in their hashes: one bucket of four.
  alignas(8) static unsigned char block[512];
  HASHTABLE* t = HASHTABLE_init(block, sizeof(block), 4);
  HASHTABLE_set(t, "A", &v);
  HASHTABLE_set(t, "E", &v);
  HASHTABLE_iterbegin(&it, t);
  HASHTABLE_iternext(&it, &key);
  EXPECT_STREQ(key, "E");
  HASHTABLE_iternext(&it, &key);
  EXPECT_STREQ(key, "A");
  HASHTABLE_iternext(&it, &key);
  EXPECT_EQ(key, nullptr);
}

TEST(HashTableTest, InitRejectsBadSlotCountsAndSmallBlocks) {
  FatalHook hook;
  alignas(8) static unsigned char block[128];
  EXPECT_EQ(HASHTABLE_init(block, sizeof(block), 3), nullptr);
  EXPECT_EQ(HASHTABLE_init(block, sizeof(block), 8), nullptr);
  EXPECT_NE(g_fatal.find("HASHTABLE_init - BLOCK TOO SMALL\n"), std::string::npos);
}

TEST(WildcardTest, Matches) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*.ini", "common.ini", true},
      {"*.ini", "common.ini.bak", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b", "aXbX", false},
      {"A*AB", "AAAB", true},
      {"abc", "ABC", false},
      {"**x", "x", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WILDCARD_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
  std::string long_text(600, 'a');
  std::string long_pattern(600, 'a');
  long_pattern[550] = 'b';  // beyond the 511 characters the copies keep
  EXPECT_FALSE(WILDCARD_match(long_pattern.c_str(), long_text.c_str()));
  EXPECT_TRUE(WILDCARD_matchcopy(long_pattern.c_str(), long_text.c_str()));
}

TEST(FixedPoolTest, PopsInBlockOrderAndPushesBack) {
  unsigned char block[88];  // five 16-byte items and a remainder
  FixedPool pool;
  pool.Init(block, sizeof(block), 16);
  std::vector<void*> items;
  while (void* p = pool.Pop()) items.push_back(p);
  ASSERT_EQ(items.size(), 5u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i], block + i * 16);
  pool.Push(items[3]);
  pool.Push(items[1]);
  EXPECT_EQ(pool.Pop(), items[1]);
  EXPECT_EQ(pool.Pop(), items[3]);
  EXPECT_EQ(pool.Pop(), nullptr);

  // Odd item sizes: the links need not be aligned.
  unsigned char odd[3 * 13];
  pool.Init(odd, sizeof(odd), 13);
  EXPECT_EQ(pool.Pop(), odd);
  EXPECT_EQ(pool.Pop(), odd + 13);
  EXPECT_EQ(pool.Pop(), odd + 26);
  EXPECT_EQ(pool.Pop(), nullptr);

  FatalHook hook;
  pool.Init(block, sizeof(block), 4);
  EXPECT_EQ(g_fatal, "FixedPool::Init - ITEM SIZE TOO SMALL\n");
  EXPECT_EQ(pool.Pop(), nullptr);
}

// A small relocatable tree in loaded data (static: below 2 GiB, as the game
// heaps are):
//   [0] root: 3 children (sorted), 2 items (sorted), array at [1]
//   [1..3] children ids 10, 20, 20; child 20 (first) has 1 unsorted item at [6]
//   [4..5] root items ids 1, 5 with data at bytes 112 and 116
//   [6] item id 7 of the first child 20, data at byte 120
//   [7] 16 bytes of data
alignas(16) uint32_t g_tree[8 * 4];

void BuildTree() {
  std::memset(g_tree, 0, sizeof(g_tree));
  auto node = [](int at, uint32_t id, uint32_t flags, uint32_t items, uint32_t link) {
    g_tree[at * 4 + 0] = id;
    g_tree[at * 4 + 1] = flags;
    g_tree[at * 4 + 2] = items;
    g_tree[at * 4 + 3] = link;
  };
  node(0, 0x524F4F54, (3u << 5) | RelocNode::kRelative | RelocNode::kChildrenSorted | RelocNode::kItemsSorted,
       2, 1);
  node(1, 10, 0, 0, 0);
  node(2, 20, RelocNode::kRelative, 1, 4);  // array at [6]
  node(3, 20, 0, 0, 0);
  node(4, 1, RelocNode::kRelative, 0, 112 - 64);  // item data: byte offset from the item
  node(5, 5, RelocNode::kRelative, 0, 116 - 80);
  node(6, 7, RelocNode::kRelative, 0, 120 - 96);
  g_tree[28] = 0xDA7A0001;
  g_tree[29] = 0xDA7A0005;
  g_tree[30] = 0xDA7A0007;
}

RelocNode* Node(int at) { return reinterpret_cast<RelocNode*>(&g_tree[at * 4]); }

TEST(RelocNodeTest, FindsChildrenAndItemsBeforeAndAfterFixup) {
  BuildTree();
  for (int pass = 0; pass < 3; ++pass) {
    RelocNode* root = Node(0);
    if (pass > 0) {
      ASSERT_EQ(RelocNode::Fixup(root, 1, g_tree, sizeof(g_tree)), root);
    }
    EXPECT_EQ(RelocNode::Children(root), Node(1));
    EXPECT_EQ(RelocNode::FindChild(root, 20), Node(2));  // the first of equal ids
    EXPECT_EQ(RelocNode::FindChild(root, 10), Node(1));
    EXPECT_EQ(RelocNode::FindChild(root, 15), Node(4));  // missing: just past the last child
    RelocItem* item = RelocNode::FindItem(root, 5);
    ASSERT_EQ(item, reinterpret_cast<RelocItem*>(Node(5)));
    EXPECT_EQ(*static_cast<uint32_t*>(RelocItem::Data(item)), 0xDA7A0005u);
    EXPECT_EQ(RelocNode::FindItem(root, 2), reinterpret_cast<RelocItem*>(Node(6)));
    RelocItem* deep = RelocNode::FindItem(Node(2), 7);
    EXPECT_EQ(*static_cast<uint32_t*>(RelocItem::Data(deep)), 0xDA7A0007u);
    EXPECT_EQ(RelocNode::FindChild(Node(1), 1), nullptr);  // no array
    if (pass > 0) {
      // Every link is an address now and no relative bit is left.
      for (int at : {0, 2, 4, 5, 6}) EXPECT_EQ(Node(at)->flags & RelocNode::kRelative, 0u) << at;
      EXPECT_EQ(Node(0)->link, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Node(1))));
    }
  }
}

TEST(RelocNodeTest, MalformedTreesAreRefusedUntouched) {
  const uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_tree));
  const uint32_t root_flags = (3u << 5) | RelocNode::kChildrenSorted | RelocNode::kItemsSorted;
  struct Change {
    int at, word;
    uint32_t value;
  };
  struct Case {
    const char* what;
    Change a, b;
  } cases[] = {
      {"array past the end", {0, 3, 6}, {}},
      {"array before the data", {0, 3, 0xFFFFFFF0u}, {}},
      {"child count past the end", {0, 1, (200u << 5) | RelocNode::kRelative}, {}},
      {"huge item count", {2, 2, 0xFFFFFFFFu}, {}},
      {"item data outside", {4, 3, 4096}, {}},
      {"absolute item data elsewhere", {5, 1, 0}, {}},
      {"counts without an array", {2, 3, 0}, {}},
      {"child array holds its parent (cycle)", {2, 1, (1u << 5) | RelocNode::kRelative}, {2, 3, 0xFFFFFFFEu}},
      {"misaligned absolute array", {0, 1, root_flags}, {0, 3, base + 18}},
  };
  for (const Case& c : cases) {
    BuildTree();
    for (const Change& ch : {c.a, c.b})
      if (ch.word) g_tree[ch.at * 4 + ch.word] = ch.value;
    uint32_t before[sizeof(g_tree) / 4];
    std::memcpy(before, g_tree, sizeof(g_tree));
    EXPECT_EQ(RelocNode::Fixup(Node(0), 1, g_tree, sizeof(g_tree)), nullptr) << c.what;
    EXPECT_EQ(std::memcmp(before, g_tree, sizeof(g_tree)), 0) << c.what;
  }
  BuildTree();
  // The root itself must lie in the data.
  EXPECT_EQ(RelocNode::Fixup(Node(0), 1, g_tree, 8), nullptr);
  // A flag of 0 checks but rewrites nothing.
  EXPECT_EQ(RelocNode::Fixup(Node(0), 0, g_tree, sizeof(g_tree)), Node(0));
  EXPECT_NE(Node(0)->flags & RelocNode::kRelative, 0u);
}

}  // namespace
