// The running model and the two intercept searches.
#include <cmath>
#include <cstring>
#include <limits>

#include "match/players/intercept.h"
#include "match/players/tests/pass_fixture.h"

namespace {

using passtest::PassTest;

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(TicksToCover, CasesAndNeverNaN) {
  struct Case {
    float u, d, vmax, ticks;
  } cases[] = {
      {8.0f, 400.0f, 8.0f, 50.0f},  // already at top speed: d / vmax
      {2.0f, 40.0f, 6.0f, 10.0f},   // exactly reaches top speed at the end
      {0.0f, 5.0f, 6.0f, 5.0f},     // covered while speeding up
      {0.0f, 0.0f, 0.0f, 0.0f},     // nowhere to go, even without a top speed
      {0.0f, 50.0f, 0.0f, kInf},    // cannot move: unreachable
      {9.0f, 0.0f, 9.0f, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(PLAYER_ticksToCover(c.u, c.d, c.vmax), c.ticks) << c.u << " " << c.d;
  for (float u : {0.0f, 0.5f, 4.0f, 9.0f, 12.0f})
    for (float d : {0.0f, -3.0f, 1.0f, 100.0f, 3000.0f})
      for (float vmax : {0.0f, 3.0f, 9.0f}) {
        const float t = PLAYER_ticksToCover(u, d, vmax);
        EXPECT_FALSE(std::isnan(t)) << u << " " << d << " " << vmax;
        EXPECT_GE(t, 0.0f);
      }
}

TEST_F(PassTest, ReachEstimatesTurnAndPenalties) {
  MatchPlayer* p = P(0, 5);
  // At full speed a 0.4 turn costs 40 ticks before the run; standing, 0.4.
  Stand(p, 0, 0, 9.0f, 0.0f);
  EXPECT_NEAR(PLAYER_estimateReachTicks(p, 0.0f, 0.4f, 9.0f), 40.0f, 1e-3f);
  EXPECT_NEAR(PLAYER_estimateReachTicks(p, 450.0f, 0.0f, 9.0f), 50.0f, 1e-3f);  // no turn: d / vmax
  Stand(p, 0, 0, 0.0f, 0.0f);
  EXPECT_NEAR(PLAYER_estimateReachTicks(p, 0.0f, 0.4f, 9.0f), 0.4f, 1e-5f);
  // Standing at 0.5 and facing away from a point 100 off: 15 plus the run
  // from speed 4.
  Stand(p, 0, 0, 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(PLAYER_estimateReachTicksByPenalty(p, 100.0f, 0.5f, 9.0f),
                  15.0f + PLAYER_ticksToCover(4.0f, 100.0f, 9.0f));
  // Running at 6 and turning more than 1/8: 2.5 x 6, plus 15 beyond 96.
  Stand(p, 0, 0, 6.0f, 0.0f);
  EXPECT_FLOAT_EQ(PLAYER_estimateReachTicksByPenalty(p, 50.0f, 0.25f, 9.0f),
                  15.0f + PLAYER_ticksToCover(4.0f, 50.0f, 9.0f));
  // Inside the cone, standing and facing the point: no penalty.
  Stand(p, 0, 0, 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(PLAYER_estimateReachTicksByPenalty(p, 100.0f, 0.05f, 9.0f),
                  PLAYER_ticksToCover(0.5f, 100.0f, 9.0f));
}

TEST_F(PassTest, InterceptOfABallThatNeverComesDown) {
  MatchPlayer* p = P(0, 5);
  Stand(p, 300, 0);
  Launch(0, 0, 0, 0.0f, 64.0f, 3.0f);  // up so high it is still falling when the ring ends
  float at[3], tick, reach;
  PASS_findPlayerIntercept(p, 9.0f, 80.0f, at, &tick, &reach, false);
  EXPECT_EQ(tick, static_cast<float>(BALL_RING + 1));  // the first tick past the prediction
  EXPECT_LE(reach, tick);
  EXPECT_GT(at[1], 80.0f);
}

TEST_F(PassTest, HeldBallSkipsTheRefinement) {
  MatchPlayer* keeper = P(1, 0);
  MatchPlayer* p = P(0, 5);
  Stand(keeper, 0, 2000);
  Stand(p, 400, 1500);
  Launch(0, 100, 2000, 0.0f, 0.0f, 0.0f);  // in the air above him
  BALL_markHeldByOwner(keeper);             // not his yet: no holder
  EXPECT_EQ(BALL_state.holder, nullptr);
  float reach = 5.0f, tick = 5.0f, ball[3] = {0, 0, 0};
  EXPECT_TRUE(PASS_refineInterceptTick(p, 9.0f, 80.0f, &reach, &tick, ball));
  BALL_state.owner = keeper;
  BALL_markHeldByOwner(keeper);
  EXPECT_EQ(BALL_state.holder, keeper);
  reach = tick = 5.0f;
  EXPECT_FALSE(PASS_refineInterceptTick(p, 9.0f, 80.0f, &reach, &tick, ball));
  EXPECT_EQ(tick, 5.0f);
  EXPECT_EQ(reach, 5.0f);
}

TEST_F(PassTest, PathInterceptStopsFollowingAfter45Ticks) {
  const float start[3] = {0, 0, 0}, velocity[3] = {2.0f, 0.0f, 1.0f}, from[3] = {0, 0, 0};
  float d, h, point[3];
  PASS_pathOffsetAtTick(start, velocity, from, 100.0f, &d, &h, point);
  EXPECT_FLOAT_EQ(point[0], 90.0f);
  EXPECT_FLOAT_EQ(point[2], 45.0f);
  EXPECT_FLOAT_EQ(d, std::sqrt(90.0f * 90.0f + 45.0f * 45.0f));
  // A slow chaser far off meets the run at its 45-tick point.
  MatchPlayer* p = P(0, 5);
  Stand(p, 0, -2000);
  float tick;
  PASS_findPathIntercept(p, start, velocity, 4.0f, point, &tick);
  EXPECT_GT(tick, 45.0f);
  EXPECT_FLOAT_EQ(point[0], 90.0f);
  EXPECT_FLOAT_EQ(point[2], 45.0f);
  // A fast one near the start meets it early, on the run.
  Stand(p, 60, 60);
  PASS_findPathIntercept(p, start, velocity, 9.0f, point, &tick);
  EXPECT_LT(tick, 45.0f);
  EXPECT_NEAR(point[0], 2.0f * tick, 1e-3f);
}

// Over many seeded flights and players the answer is always a point of the
// ball's prediction, the reach never exceeds the intercept tick and nothing
// is NaN.
TEST_F(PassTest, InterceptsOverSeededPasses) {
  uint32_t seed = 12345;
  auto next = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  MatchPlayer* p = P(0, 5);
  for (int pass = 0; pass < 5000; ++pass) {
    Launch(next(-1500, 1500), 0.0f, next(-2400, 2400), next(-12, 12), next(0, 9), next(-20, 20));
    Stand(p, next(-1600, 1600), next(-2600, 2600), next(0, 9), next(-0.5f, 0.5f));
    const bool penalty = pass % 2 == 1;
    float at[3], tick, reach;
    PASS_findPlayerIntercept(p, next(6, 10), 80.0f, at, &tick, &reach, penalty);
    ASSERT_FALSE(std::isnan(tick) || std::isnan(reach)) << pass;
    ASSERT_LE(reach, tick) << pass;
    bool predicted = false;
    for (int n = 0; n <= BALL_RING && !predicted; ++n) {
      float ball[3];
      if (BALL_predictPosition(n, true, ball) == 2) predicted = std::memcmp(ball, at, sizeof ball) == 0;
    }
    ASSERT_TRUE(predicted) << pass;
  }
}

}  // namespace
