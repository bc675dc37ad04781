#include <gtest/gtest.h>

#include "render/standin_device.h"

namespace {

constexpr int64_t kMs = 1000000;

// A cadence whose window shows a plan view drawn at 0 that cost `cost`.
PlanCadence ShownAtZero(int64_t cost) {
  PlanCadence plan;
  plan.Shown(0, cost);
  return plan;
}

TEST(PlanCadence, DrawsWhenTheCostEndsBeforeThePacedPresentOrTheWindowHasNoPlan) {
  struct Case {
    const char* what;
    int64_t cost;   // of the plan view shown (-1: none shown)
    int64_t now;    // the frame's time
    int64_t slack;  // before its paced present (-1: unpaced)
    bool due;
  };
  const Case cases[] = {
      {"nothing shown yet", -1, 0, 0, true},
      {"late frame, nothing shown", -1, 0, -1, true},
      {"cost and margin fit the slack", 5 * kMs, 17 * kMs, 10 * kMs, true},
      {"exactly fits", 5 * kMs, 17 * kMs, 5 * kMs + PlanCadence::kMarginNanos, true},
      {"would run past the refresh", 5 * kMs, 17 * kMs, 5 * kMs + PlanCadence::kMarginNanos - 1, false},
      {"frame already late", 5 * kMs, 17 * kMs, 0, false},
      {"a dear plan on a short frame", 20 * kMs, 300 * kMs, 16 * kMs, false},
      {"kept half a second: drawn whatever it costs", 20 * kMs, 500 * kMs, 0, true},
      {"unpaced, within a refresh of the last", 1 * kMs, 10 * kMs, -1, false},
      {"unpaced, a refresh after the last", 1 * kMs, PlanCadence::kRefreshNanos, -1, true},
  };
  for (const Case& c : cases) {
    PlanCadence plan = c.cost < 0 ? PlanCadence{} : ShownAtZero(c.cost);
    EXPECT_EQ(plan.Due(c.now, c.slack), c.due) << c.what;
  }
  // A window that lost the plan view (another picture, an exposure) gets
  // one at once.
  PlanCadence plan = ShownAtZero(20 * kMs);
  EXPECT_FALSE(plan.Due(20 * kMs, 0));
  plan.Lost();
  EXPECT_FALSE(plan.IsShown());
  EXPECT_TRUE(plan.Due(20 * kMs, 0));
}

// The cost is the cheaper of the last two plan frames: one frame held up
// by the system does not hold the plan back, two dear ones in a row do, and
// one cheap frame lets it through again.
TEST(PlanCadence, CostIsTheCheaperOfTheLastTwoPlanFrames) {
  PlanCadence plan;
  const struct {
    int64_t cost, expected;
  } steps[] = {{4 * kMs, 4 * kMs},  {40 * kMs, 4 * kMs}, {3 * kMs, 3 * kMs},
               {20 * kMs, 3 * kMs}, {25 * kMs, 20 * kMs}, {5 * kMs, 5 * kMs}};
  int64_t start = 0;
  for (const auto& s : steps) {
    plan.Shown(start, start + s.cost);
    EXPECT_EQ(plan.Cost(), s.expected) << "after a plan frame of " << s.cost;
    start += 100 * kMs;
  }
  // Two dear frames in a row hold the plan on a frame with a refresh's
  // slack; the first one alone does not.
  PlanCadence dear;
  dear.Shown(0, 3 * kMs);
  dear.Shown(100 * kMs, 130 * kMs);
  EXPECT_TRUE(dear.Due(200 * kMs, 16 * kMs));
  dear.Shown(200 * kMs, 230 * kMs);
  EXPECT_FALSE(dear.Due(300 * kMs, 16 * kMs));
}

}  // namespace
