// The command stream, event bus and random generator that the shell's tests
// lean on.
#include "match/core/standin_ai.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class AiStandinTest : public ::testing::Test {
 protected:
  void SetUp() override { AI_standinReset(); }
  void TearDown() override { AI_standinReset(); }
};

TEST_F(AiStandinTest, RandomGeneratorWorkedExample) {
  SIMRAND_seed(0);
  EXPECT_EQ(SIMRAND_next(), 512u);
  EXPECT_EQ(SIMRAND_last(), 512u);
  // Same seed, same sequence; every value 16 bits.
  std::vector<uint32_t> a, b;
  SIMRAND_seed(99);
  for (int i = 0; i < 1000; ++i) a.push_back(SIMRAND_next());
  SIMRAND_seed(99);
  for (int i = 0; i < 1000; ++i) b.push_back(SIMRAND_next());
  EXPECT_EQ(a, b);
  for (uint32_t v : a) EXPECT_LE(v, 0xFFFFu);
}

TEST_F(AiStandinTest, CommandRecordsAndExecution) {
  AICMD_reset();
  const uint8_t seed[4] = {0x2A, 0, 0, 0};
  AICMD_write(AICMD_SEED, seed, 4);
  AICMD_write(25, nullptr, 0);  // never stored in a live match
  AICMD_write(30, seed, 4);
  AICMD_write(7, nullptr, 0);                // input code with a payload class: length 0 stored
  AICMD_write(40, nullptr, 0);               // no payload class: the code alone
  EXPECT_EQ(AI_standin().seedsExecuted, 0);  // queued, not yet executed
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  EXPECT_EQ(AI_standin().recorded, (std::vector<uint8_t>{24, 4, 0, 0x2A, 0, 0, 0, 7, 0, 0, 40, 44}));
  EXPECT_EQ(AI_standin().seedsExecuted, 1);
  EXPECT_EQ(AI_standin().lastSeedExecuted, 42);

  // Controller set-up: controller 20 and above ignored.
  const uint8_t setup[2][16] = {{3, 0, 0, 0, 1}, {20, 0, 0, 0, 1}};
  AICMD_write(AICMD_CONTROLLERSETUP, setup[0], 16);
  AICMD_write(AICMD_CONTROLLERSETUP, setup[1], 16);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  EXPECT_EQ(AI_standin().assignments, 1);

  // Skip command posts the pause event when executed.
  static int pauses = 0;
  EXPECT_TRUE(EVENT_subscribe(15, 0, [](int, const void*) { ++pauses; }));
  AICMD_write(AICMD_SKIP, nullptr, 0);
  AICMD_write(AICMD_STOP, nullptr, 0);
  EXPECT_EQ(pauses, 1);
}

TEST_F(AiStandinTest, FullBufferDropsCommandsButStillExecutes) {
  AICMD_reset();
  std::vector<uint8_t> big(16000, 0);
  AICMD_write(0, big.data(), 16000);  // 16003 bytes: fits
  AICMD_write(1, big.data(), 400);    // does not fit: dropped
  const uint8_t seed[4] = {5, 0, 0, 0};
  AICMD_write(AICMD_SEED, seed, 4);  // 7 more: fits below 16384
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  EXPECT_EQ(AI_standin().recorded.size(), 16003u + 7u + 1u);
  EXPECT_EQ(AI_standin().lastSeedExecuted, 5);
  // After the marker the buffer is empty again.
  AICMD_write(1, big.data(), 400);
  EXPECT_EQ(AI_standin().recorded.size(), 16003u + 7u + 1u + 403u);
}

}  // namespace
