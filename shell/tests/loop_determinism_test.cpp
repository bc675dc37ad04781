// The same seed and the same recorded input give byte-identical AI command
// streams, however the wall clock runs.
#include <gtest/gtest.h>

#include <vector>

#include "platform/math.h"
#include "platform/mathcrand.h"
#include "shell/tests/loop_testutil.h"

namespace {

using looptest::kMatchOffline;
using looptest::kMatchOnline;

constexpr int kControllers = 2;
constexpr int kInputBytes = 96;
constexpr int kTicks = 400;

// Recorded input: each tick's 96-byte input of each controller.
std::vector<uint8_t> RecordedInput() {
  std::vector<uint8_t> bytes(static_cast<size_t>(kTicks) * kControllers * kInputBytes);
  CRAND_srand(1234);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(CRAND_rand());
  return bytes;
}

// Replays the recorded input as the input system would: the controller
// table at set-up, each controller's input at every AI tick.
class ReplayInput : public LoopInput {
 public:
  explicit ReplayInput(const std::vector<uint8_t>& input) : input_(input) {}
  void SetUpMatchInput(ControllerSetupFn) override {
    for (int32_t c = 0; c < 20; ++c) WriteSetup(c, 2);
    WriteSetup(0, 0);
    WriteSetup(1, 1);
  }
  void DecodeFrame() override {
    const size_t tick = static_cast<size_t>(decoded_++ % kTicks);
    for (int c = 0; c < kControllers; ++c)
      AICMD_write(static_cast<uint8_t>(c), &input_[(tick * kControllers + c) * kInputBytes], kInputBytes);
  }

 private:
  static void WriteSetup(int32_t controller, int32_t side) {
    const int32_t words[4] = {controller, side, 0, 0};
    uint8_t payload[16];
    for (int w = 0; w < 4; ++w)
      for (int b = 0; b < 4; ++b)
        payload[w * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(words[w]) >> (8 * b));
    AICMD_write(AICMD_CONTROLLERSETUP, payload, sizeof payload);
  }
  const std::vector<uint8_t>& input_;
  int decoded_ = 0;
};

class MatchLoop : public LoopState {
 public:
  MatchLoop(std::vector<uint64_t> steps) : LoopState(kMatchOffline, kMatchOnline), steps_(std::move(steps)) {}
  bool IsDone() override { return AI_control().ticksCalled >= kTicks; }
  void PreSimulate() override { BE_perTickChecks(); }
  void Simulate() override { BE_simulate(); }
  void Render() override {}
  bool EndIteration() override {
    looptest::g_now += steps_[iteration_++ % steps_.size()];
    return false;
  }

 private:
  std::vector<uint64_t> steps_;
  size_t iteration_ = 0;
};

class LoopDeterminismTest : public looptest::LoopFixture {
 protected:
  std::vector<uint8_t> PlayMatch(int32_t seed, std::vector<uint64_t> steps) {
    looptest::ResetStandins();
    SettingsStore::Instance()->SetInt("SIMRAND_SEED", seed);
    ReplayInput input(recorded_);
    LOOP_setInput(&input);
    AICMD_reset();
    BE_setUpMatchInput();
    BE_startMatch(false);
    BE_startPeriod();
    {
      MatchLoop loop(std::move(steps));
      loop.Run();
    }
    LOOP_setInput(nullptr);
    EXPECT_EQ(AI_control().ticksRun, kTicks);
    return aicmdtest::Recorded();
  }

  std::vector<uint8_t> recorded_ = RecordedInput();
};

TEST_F(LoopDeterminismTest, SameSeedAndInputGiveIdenticalStreams) {
  // A steady clock, and a ragged one with short and long frames, a capped
  // catch-up and a dropped stall.
  const std::vector<uint8_t> steady = PlayMatch(777, {16667});
  const std::vector<uint8_t> ragged = PlayMatch(777, {3000, 41000, 16667, 400000, 9000, 1500000, 25000, 700});
  const size_t perTick = kControllers * (kInputBytes + 3) + 1;
  const size_t setup = 22 * 19 + 7 + 1;  // controller set-ups, seed, marker
  ASSERT_EQ(steady.size(), setup + kTicks * perTick);
  EXPECT_TRUE(steady == ragged);
  // The seed is the stream's.
  const std::vector<uint8_t> other = PlayMatch(778, {16667});
  ASSERT_EQ(other.size(), steady.size());
  EXPECT_FALSE(other == steady);
  EXPECT_EQ(MATH_getseed(), 778u);
}

}  // namespace
