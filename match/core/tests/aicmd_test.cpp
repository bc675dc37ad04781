#include "match/core/aicmd.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "match/core/simrand.h"
#include "match/core/matchapi.h"
#include "match/players/controlaction.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "platform/math.h"

namespace {

std::vector<uint8_t> g_seen;

class AicmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AI_resetRecords();
    CONTROLLER_initAll();
    AICMD_reset();
    g_seen.clear();
    AICMD_setObserver([](void*, const uint8_t* r, size_t n) { g_seen.insert(g_seen.end(), r, r + n); }, nullptr);
  }
  void TearDown() override { AI_resetRecords(); }
};

void WriteSeed(int32_t seed) {
  const uint8_t p[4] = {static_cast<uint8_t>(seed), static_cast<uint8_t>(seed >> 8), static_cast<uint8_t>(seed >> 16),
                        static_cast<uint8_t>(seed >> 24)};
  AICMD_write(AICMD_SEED, p, 4);
}

TEST_F(AicmdTest, QueueLimitIsBelow16384Bytes) {
  static uint8_t big[16384];
  struct Case {
    uint16_t length;
    bool stored;
  } cases[] = {{16380, true}, {16381, false}};  // 16383 and 16384 bytes with the code and length
  for (const Case& c : cases) {
    g_seen.clear();
    AICMD_write(0, big, c.length);
    EXPECT_EQ(g_seen.size(), c.stored ? c.length + 3u : 0u) << c.length;
    EXPECT_EQ(AICMD_queuedBytes(), c.stored ? c.length + 3u : 0u);
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);  // executes and empties the queue
    EXPECT_EQ(AICMD_queuedBytes(), 0u);
  }
}

TEST_F(AicmdTest, RecordsAndWhatIsNeverStored) {
  const uint8_t four[4] = {1, 2, 3, 4};
  AICMD_write(25, nullptr, 0);
  AICMD_write(28, four, 4);
  AICMD_write(30, four, 4);
  EXPECT_TRUE(g_seen.empty());
  AICMD_write(40, four, 4);  // no payload class: the code alone
  AICMD_write(21, four, 4);  // no effect, skipped by its length
  WriteSeed(0x2A);
  EXPECT_EQ(AICMD_queuedCount(), 3);
  EXPECT_EQ(g_seen, (std::vector<uint8_t>{40, 21, 4, 0, 1, 2, 3, 4, 24, 4, 0, 0x2A, 0, 0, 0}));
}

TEST_F(AicmdTest, SeedActsAtTheMarkerOnBothGenerators) {
  SIMRAND_seed(1);
  WriteSeed(0);
  EXPECT_NE(SIMRAND_getState().w[0], 65u);  // queued only
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  // The seed's first draw went to the goal-quota scheme.
  EXPECT_EQ(DIFFICULTY_table.goalQuotaScheme, 512 % 101 < 20 ? 2 : 512 % 101 >= 40 ? 1 : 0);
  SIMRAND_seed(0);
  SIMRAND_next();
  const uint32_t second = SIMRAND_next();
  AICMD_write(AICMD_SEED, std::array<uint8_t, 4>{}.data(), 4);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  EXPECT_EQ(SIMRAND_next(), second);
  EXPECT_EQ(MATH_getseed(), 0u);
}

// A match's seed decides everything drawn for it, whatever the generator
// was left at by an earlier match or by the AI's init in this process.
TEST_F(AicmdTest, ASeedGivesTheSameSchemeAndStreamAfterAnyEarlierDraws) {
  int schemes[3] = {0, 0, 0};
  for (int32_t seed = 1; seed <= 60; ++seed) {
    int scheme[2];
    uint32_t next[2];
    for (int before = 0; before < 2; ++before) {
      SIMRAND_seed(before ? 977 : 0);
      for (int i = 0; i < before * 13; ++i) SIMRAND_next();
      DIFFICULTY_init();  // the init's own draw, from what was left
      WriteSeed(seed);
      AICMD_write(AICMD_TICKMARKER, nullptr, 0);
      scheme[before] = DIFFICULTY_table.goalQuotaScheme;
      next[before] = SIMRAND_next();
    }
    EXPECT_EQ(scheme[0], scheme[1]) << seed;
    EXPECT_EQ(next[0], next[1]) << seed;
    ++schemes[scheme[0]];
  }
  for (int n : schemes) EXPECT_GT(n, 0);  // the seeds still reach every scheme
}

TEST_F(AicmdTest, TwoInputsInOneTickLeaveTheSecond) {
  uint8_t first[96], second[96];
  for (int i = 0; i < 96; ++i) {
    first[i] = static_cast<uint8_t>(i);
    second[i] = static_cast<uint8_t>(200 - i);
  }
  AICMD_write(7, first, 96);
  AICMD_write(7, second, 96);
  AICMD_write(8, first, 96);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  const HumanController* c = CONTROLLER_get(7);
  EXPECT_EQ(c->activeBlock, 0);  // flipped twice
  EXPECT_EQ(std::memcmp(c->input, second, 96), 0);
  EXPECT_EQ(CONTROLLER_get(8)->activeBlock, 1);
  EXPECT_EQ(std::memcmp(CONTROLLER_get(8)->input, first, 96), 0);
}

TEST_F(AicmdTest, OtherEffects) {
  static int events[2];
  events[0] = events[1] = 0;
  EVENT_subscribe(15, 0, [](int, const void*) { ++events[0]; });
  EVENT_subscribe(151, 0, [](int, const void*) { ++events[1]; });
  const uint8_t assign[2][16] = {{3, 0, 0, 0, 1}, {20, 0, 0, 0, 1}};
  AICMD_write(AICMD_CONTROLLERSETUP, assign[0], 16);
  AICMD_write(AICMD_CONTROLLERSETUP, assign[1], 16);  // controller 20: ignored
  AICMD_write(AICMD_SKIP, nullptr, 0);
  AICMD_write(AICMD_RESUME, nullptr, 0);
  EXPECT_EQ(events[0] + events[1] + CONTROL_getActionList(3)->count, 0);
  AICMD_write(AICMD_STOP, nullptr, 0);
  EXPECT_EQ(events[0], 1);
  EXPECT_EQ(events[1], 1);
  EXPECT_EQ(CONTROL_getActionList(3)->count, CONTROL_ENTRIES);  // the assignment ran
  EXPECT_TRUE(AICMD_isOpen());  // 45 closes and reopens
  EXPECT_EQ(AICMD_queuedCount(), 0);
}

TEST_F(AicmdTest, ExecuteAllRefusesShortInputsAndRecordsPastTheEnd) {
  uint8_t seedPayload[4] = {9, 0, 0, 0};
  std::vector<uint8_t> q = {3, 10, 0};  // an input record of 10 bytes: refused, skipped
  q.resize(13, 0xEE);
  q.insert(q.end(), {24, 4, 0});
  q.insert(q.end(), seedPayload, seedPayload + 4);
  const size_t whole = q.size();
  q.insert(q.end(), {24, 200, 0, 1});  // length past the end: refused, the walk stops
  SIMRAND_seed(1);
  EXPECT_EQ(AICMD_executeAll(q.data(), 3, q.size()), q.size());
  EXPECT_EQ(CONTROLLER_get(3)->activeBlock, 0);
  EXPECT_EQ(MATH_getseed(), 9u);
  EXPECT_EQ(AICMD_executeAll(q.data(), 2, whole), whole);
  const uint8_t lone[2] = {24, 4};  // no room for the length
  EXPECT_EQ(AICMD_executeAll(lone, 1, 2), 2u);
}

// The same seed and command stream give the same generator and the same
// stored bytes.
TEST_F(AicmdTest, SameStreamSameResult) {
  auto play = [] {
    AI_resetRecords();
    AICMD_reset();
    g_seen.clear();
    AICMD_setObserver([](void*, const uint8_t* r, size_t n) { g_seen.insert(g_seen.end(), r, r + n); }, nullptr);
    WriteSeed(4242);
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    uint8_t input[96] = {};
    for (int tick = 0; tick < 50; ++tick) {
      input[tick % 96] = static_cast<uint8_t>(SIMRAND_range(0, 255));
      AICMD_write(static_cast<uint8_t>(tick % 20), input, 96);
      AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    }
    return std::make_pair(SIMRAND_getState(), g_seen);
  };
  const auto a = play();
  const auto b = play();
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
}

}  // namespace
