// The first-key hash index: the runs it finds, what it refuses to
// index, and its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "shell/db/dbkeyindex.h"

namespace {

// Records of 12 bytes with the first key in their first word.
struct Records {
  static constexpr size_t kStride = 12;
  // The eight bytes after each key are 0xAB filler, so an index that read keys at the wrong offset
  // or stride would not see the expected values.
  explicit Records(const std::vector<int32_t>& keys) : keys(keys), bytes(keys.size() * kStride, 0xAB) {
    for (size_t i = 0; i < keys.size(); ++i) std::memcpy(&bytes[i * kStride], &keys[i], 4);
  }
  bool Build(DbKeyIndex& index) const {
    return index.Build(bytes.data(), kStride, static_cast<int>(keys.size()));
  }
  // What a lower bound finds for a present key; -1 for an absent one.
  int RunStart(int32_t value) const {
    // Needs sorted keys, as does RunLength. In {5, 5, 5, 5, 6, 6, 9} the value 6 gives 4, and 7
    // gives -1 because the bound lands on 9.
    auto at = std::lower_bound(keys.begin(), keys.end(), value);
    return at != keys.end() && *at == value ? static_cast<int>(at - keys.begin()) : -1;
  }
  int RunLength(int32_t value) const {
    auto run = std::equal_range(keys.begin(), keys.end(), value);
    return static_cast<int>(run.second - run.first);
  }
  std::vector<int32_t> keys;
  std::vector<uint8_t> bytes;
};

TEST(DbKeyIndex, FindsTheStartOfEveryRunAndNothingElse) {
  std::vector<std::vector<int32_t>> tables = {
      {7},
      // Twelve keys fill the smallest index to 75 %: probes pass over
      // taken slots.
      {INT_MIN, -40, -3, 0, 1, 2, 3, 16, 32, 48, 1000, INT_MAX},
      {5, 5, 5, 5, 6, 6, 9},
  };
  std::vector<int32_t> large;  // runs of 1 to 4, gaps of 0 to 2
  uint32_t x = 11;
  // One draw sets both the length of a run and the step to the next key; a step of 1 leaves no
  // absent value between two runs.
  for (int32_t key = -5000; large.size() < 20000; key += 1 + static_cast<int32_t>((x >> 16) % 3)) {
    x = x * 214013u + 2531011u;
    large.insert(large.end(), 1 + (x >> 16) % 4, key);
  }
  tables.push_back(large);
  for (const std::vector<int32_t>& keys : tables) {
    const Records records(keys);
    DbKeyIndex index;
    ASSERT_TRUE(records.Build(index)) << keys.size();
    EXPECT_EQ(index.Count(), static_cast<int>(keys.size()));
    auto key = [&](int i) { return records.keys[i]; };
    std::vector<int32_t> asked = keys;
    for (int32_t k : keys) {
      // Neighbours of present keys are the likeliest false hits. The two guards keep INT_MIN - 1
      // and INT_MAX + 1 from overflowing.
      if (k > INT_MIN) asked.push_back(k - 1);
      if (k < INT_MAX) asked.push_back(k + 1);
    }
    for (int32_t v : asked) {
      bool single = false;
      const int run = index.Find(v, key, &single);
      ASSERT_EQ(run, records.RunStart(v)) << v << " of " << keys.size();
      // The single flag is compared only for a found value, since an absent one has no run to
      // describe.
      if (run >= 0) EXPECT_EQ(single, records.RunLength(v) == 1) << v << " of " << keys.size();
    }
  }
}

TEST(DbKeyIndex, RefusesWhatItCannotAnswerForAsTheSearchesDo) {
  // One distinct key more than four fifths of the largest slot count. The keys ascend, so only
  // their number can cause the refusal.
  std::vector<int32_t> tooMany(DbKeyIndex::kMaxSlots * 4 / 5 + 1);
  for (size_t i = 0; i < tooMany.size(); ++i) tooMany[i] = static_cast<int32_t>(i);
  const struct {
    const char* what;
    std::vector<int32_t> keys;
  } cases[] = {
      {"no records", {}},
      {"keys out of order", {1, 2, 4, 3, 5}},
      {"a key below the one before it at the end", {1, 2, 3, 3, 2}},
      {"more distinct keys than the largest index holds", tooMany},
  };
  for (const auto& c : cases) {
    const Records records(c.keys);
    DbKeyIndex index;
    EXPECT_FALSE(records.Build(index)) << c.what;
    EXPECT_FALSE(index.IsBuilt()) << c.what;
    EXPECT_EQ(index.Bytes(), 0u) << c.what;
  }
  // A refused build drops the index built before.
  DbKeyIndex index;
  ASSERT_TRUE(Records({1, 2, 3}).Build(index));
  EXPECT_FALSE(Records({3, 2, 1}).Build(index));
  EXPECT_FALSE(index.IsBuilt());
}

TEST(DbKeyIndex, SlotsStayUnderFourFifthsFull) {
  // The sizes fit four bytes a slot: 12 keys in 16 slots are 75 %, but 13 would be 81 %, so the
  // index doubles to 128 bytes. At 65536 slots the limit is 52428.8, hence the step between 52428
  // and 52429.
  const struct {
    int distinct;
    size_t bytes;
  } cases[] = {{1, 64}, {12, 64}, {13, 128}, {50000, 256 * 1024}, {52428, 256 * 1024}, {52429, 512 * 1024}};
  for (const auto& c : cases) {
    std::vector<int32_t> keys(c.distinct);
    for (int i = 0; i < c.distinct; ++i) keys[i] = i * 3;
    DbKeyIndex index;
    ASSERT_TRUE(Records(keys).Build(index)) << c.distinct;
    EXPECT_EQ(index.Bytes(), c.bytes) << c.distinct;
  }
}

}  // namespace
