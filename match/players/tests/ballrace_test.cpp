// The loose-ball race: who is listed, with which ticks, in which order, over
// hand-worked paths and over many seeded loose balls.
#include "match/players/ballrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "anim/body.h"
#include "anim/angle.h"
#include "match/core/matchteam.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

// A ball moving in a straight line at a fixed height, slowing by `decay`
// each tick, placed from tick `placedFrom` on, with no samples from
// `failsFrom` on.
struct Path {
  float start[3] = {0, 0, 0};
  float velocity[2] = {0, 0};  // x, z per tick
  float decay = 1.0f;
  int placedFrom = 100000;
  int failsFrom = 100000;
  float peak = 0.0f;  // > 0: a lob rising to this height, landing at `landing`
  int landing = 0;

  void At(int n, float* out) const {
    float travelled = 0.0f, v = 1.0f;
    for (int i = 0; i < n; ++i, v *= decay) travelled += v;
    out[0] = start[0] + velocity[0] * travelled;
    out[2] = start[2] + velocity[1] * travelled;
    out[1] = start[1];
    if (peak > 0.0f && n < landing) out[1] = 4.0f * peak * n * (landing - n) / (float(landing) * landing);
  }
  static bool Sample(int n, float* position, uint32_t* flags, void* context) {
    const Path* p = static_cast<const Path*>(context);
    if (n >= p->failsFrom) return false;
    p->At(n, position);
    *flags = n >= p->placedFrom ? 0x10u : 0u;
    return true;
  }
};

// Reacts at once at 10 a tick at best, at 5 a tick at worst: a player 300
// away is a candidate from the coarse sample 36 (best 28), first reaches the
// ball in the fine pass at 33 (best 31) and is sure from 63 in the coarse
// pass.
constexpr BallRaceTuning kTuning{128.0f, 0, 5.0f, 0, 10.0f};
// The same with a worst case that reacts only after 90 ticks in the coarse
// pass (sure at 153), so that the fine pass's turn penalty settles it.
constexpr BallRaceTuning kLateTuning{128.0f, 90, 5.0f, 0, 10.0f};

class BallRaceTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i) Place(P(t, i), -1500.0f + 150.0f * i, t ? 2500.0f : -2500.0f);
  }
  // The player `d` from the ball at the origin on the -z side, facing
  // `off` turns away from it.
  static void Stand(MatchPlayer* p, float d, float off) {
    Place(p, 0.0f, -d);
    p->body->SetHeading(Animation::WrapTurn(off));
  }
  int Run(const Path& path, std::initializer_list<MatchPlayer*> players, const BallRaceTuning& tuning = kTuning) {
    std::vector<MatchPlayer*> list(players);
    BALLRACE_evaluate(&race, tuning, Path::Sample, const_cast<Path*>(&path), list.data(), int(list.size()), 500);
    return race.count;
  }
  const BallRaceEntry& At(int n) const { return race.entries[race.order[n]]; }
  BallRace race{};
};

TEST_F(BallRaceTest, ATurnAwayFromTheBallDelaysTheSureArrival) {
  struct Case {
    float off;  // turns between his heading and the ball
    int worst;
  } cases[] = {
      {0.0f, 66},    // 5 ticks: (66 - 5) x 5 > 300
      {0.1f, 81},    // 20
      {0.3f, 108},   // 45
      {0.4f, 126},   // 65
      {0.45f, 141},  // 80: more than 150 degrees away
      {-0.45f, 141},
  };
  // A player sure in the coarse pass is done with it: the fine pass only
  // looks for an earlier sure tick.
  Stand(P(0, 5), 300.0f, 0.45f);
  ASSERT_EQ(Run(Path{}, {P(0, 5)}), 1);
  EXPECT_EQ(At(0).worstTick, 63);
  const Path still;
  for (const Case& c : cases) {
    Stand(P(0, 5), 300.0f, c.off);
    ASSERT_EQ(Run(still, {P(0, 5)}, kLateTuning), 1) << c.off;
    EXPECT_EQ(At(0).player, P(0, 5));
    EXPECT_EQ(At(0).bestTick, 31) << c.off;
    EXPECT_EQ(At(0).worstTick, c.worst) << c.off;
    EXPECT_EQ(race.tick, 500);
  }
}

TEST_F(BallRaceTest, PathsThatNobodyCanPlayGiveAnEmptyList) {
  struct Case {
    const char* what;
    Path path;
    BallRaceTuning tuning;
  } cases[] = {
      {"every sample above the playable height", [] { Path p; p.start[1] = 129.0f; return p; }(), kTuning},
      {"placed within the first 9 ticks", [] { Path p; p.placedFrom = 9; return p; }(), kTuning},
      {"no prediction at all", [] { Path p; p.failsFrom = 9; return p; }(), kTuning},
      {"no best-case speed", Path{}, BallRaceTuning{128.0f, 0, 5.0f, 0, 0.0f}},
  };
  for (const Case& c : cases) {
    Stand(P(0, 5), 300.0f, 0.0f);
    EXPECT_EQ(Run(c.path, {P(0, 5), P(1, 5)}, c.tuning), 0) << c.what;
    EXPECT_EQ(BALL_evalRaceEntry(BALL_evalRaceCount()), nullptr);
  }
  // Just below the height, and placed only after the coarse start, he is listed.
  Path low;
  low.start[1] = 128.0f;
  low.placedFrom = 40;
  EXPECT_EQ(Run(low, {P(0, 5)}), 1);
}

TEST_F(BallRaceTest, NobodyWhoOnlyCouldArriveAfterASureArrivalIsListed) {
  const Path still;
  Stand(P(0, 5), 300.0f, 0.0f);
  Place(P(1, 5), 1000.0f, 0.0f);  // at best at 108, after the first's sure 63
  ASSERT_EQ(Run(still, {P(1, 5), P(0, 5)}), 1);
  EXPECT_EQ(At(0).player, P(0, 5));
  // Without the near player the far one is listed.
  ASSERT_EQ(Run(still, {P(1, 5)}), 1);
  EXPECT_EQ(At(0).player, P(1, 5));
  // One who first could get there at the very sample at which another is
  // sure (63) still counts, whichever of them was entered first.
  Place(P(1, 5), 600.0f, 0.0f);
  for (bool nearFirst : {true, false}) {
    ASSERT_EQ(nearFirst ? Run(still, {P(0, 5), P(1, 5)}) : Run(still, {P(1, 5), P(0, 5)}), 2) << nearFirst;
    EXPECT_EQ(At(1).player, P(1, 5));
    EXPECT_EQ(At(1).bestTick, 61);
  }
}

TEST_F(BallRaceTest, EqualBestTicksGoByTheWorstTick) {
  const Path still;
  Place(P(1, 5), 300.0f, 0.0f);
  P(1, 5)->body->SetHeading(0.25f);  // facing away from the ball at the origin
  Stand(P(0, 5), 300.0f, 0.0f);
  Place(P(0, 6), -290.0f, 0.0f);  // a little nearer, sideways on
  ASSERT_EQ(Run(still, {P(1, 5), P(0, 6), P(0, 5)}, kLateTuning), 3);
  EXPECT_EQ(At(0).player, P(0, 6));
  EXPECT_EQ(At(1).player, P(0, 5));
  EXPECT_EQ(At(2).player, P(1, 5));
  EXPECT_EQ(At(1).bestTick, At(2).bestTick);
  EXPECT_LT(At(1).worstTick, At(2).worstTick);

  // Equal best and worst ticks (31 and 66 for both) go to the one nearer,
  // whichever side was entered first.
  Stand(P(0, 5), 304.0f, 0.0f);
  Place(P(1, 5), 0.0f, 301.0f);
  P(1, 5)->body->SetHeading(0.5f);  // facing the ball at the origin
  for (bool homeFirst : {true, false}) {
    ASSERT_EQ(homeFirst ? Run(still, {P(0, 5), P(1, 5)}, kLateTuning) : Run(still, {P(1, 5), P(0, 5)}, kLateTuning), 2);
    EXPECT_EQ(At(0).player, P(1, 5)) << homeFirst;
    EXPECT_EQ(At(0).bestTick, At(1).bestTick);
    EXPECT_EQ(At(0).worstTick, At(1).worstTick);
  }
}

// A race turned half a turn about the ball, with the two sides swapping
// places, gives the same result with the sides swapped, although the home
// side is still entered first: neither a sure arrival found at the very
// sample at which the other first could arrive, nor equal race keys, go to
// the side entered first.
TEST_F(BallRaceTest, AMirroredRaceGivesTheMirroredResult) {
  const Path still;
  struct Spot {
    float x, z, heading;
  };
  const struct Case {
    const char* what;
    Spot a, b;
    BallRaceTuning tuning;
  } cases[] = {
      {"sure at the sample the other first could arrive", {0, -300, 0}, {600, 0, 0.25f}, kTuning},
      {"equal keys", {0, -304, 0}, {0, 301, 0.5f}, kLateTuning},
  };
  const auto put = [](MatchPlayer* p, Spot s, bool turned) {
    Place(p, turned ? -s.x : s.x, turned ? -s.z : s.z);
    p->body->SetHeading(Animation::WrapTurn(turned ? s.heading + 0.5f : s.heading));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(P(0, 5), c.a, false);
    put(P(1, 5), c.b, false);
    const int n = Run(still, {P(0, 5), P(1, 5)}, c.tuning);
    std::vector<int> first;  // 0: the player on spot a, 1: on spot b
    for (int i = 0; i < n; ++i) first.push_back(At(i).player == P(0, 5) ? 0 : 1);
    put(P(0, 5), c.b, true);
    put(P(1, 5), c.a, true);
    ASSERT_EQ(Run(still, {P(0, 5), P(1, 5)}, c.tuning), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(At(i).player == P(1, 5) ? 0 : 1, first[i]) << i;
    EXPECT_EQ(n, 2);
  }
}

TEST_F(BallRaceTest, TheLineUpsGiveEveryOutfieldPlayerWhoIsNotHurtOrTackling) {
  P(0, 3)->task = 6;
  P(0, 4)->task = 7;
  P(1, 7)->task = 36;
  P(1, 8)->task = 27;  // busy, but still in the race
  MatchPlayer* players[MATCH_PLAYERS];
  const int n = BALLRACE_collectPlayers(players);
  EXPECT_EQ(n, 17);
  for (int i = 0; i < n; ++i) {
    EXPECT_NE(players[i], P(0, 0));
    EXPECT_NE(players[i], P(1, 0));
    EXPECT_TRUE(players[i]->task != 6 && players[i]->task != 7 && players[i]->task != 36);
  }
  // A side of one player takes no part.
  AI_teams[1].playerCount = 1;
  EXPECT_EQ(BALLRACE_collectPlayers(players), 8);
}

// Over many seeded loose balls: the list is in race order, lists nobody
// twice, only players who could beat every sure arrival and who do reach
// the ball (at best) two ticks after their listed tick.
TEST_F(BallRaceTest, SeededLooseBallsKeepTheRaceInvariants) {
  const BallRaceTuning tuning{128.0f, 12, 6.5f, 4, 9.5f};
  std::mt19937 rng(54);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  MatchPlayer* players[MATCH_PLAYERS];
  int listed = 0;
  for (int round = 0; round < 10000; ++round) {
    int n = 0;
    for (int t = 0; t < 2; ++t)
      for (int i = 1; i < 11; ++i) {
        MatchPlayer* p = P(t, i);
        Place(p, (unit(rng) - 0.5f) * 3360.0f, (unit(rng) - 0.5f) * 5280.0f);
        p->body->SetHeading(unit(rng) - 0.5f);
        players[n++] = p;
      }
    Path path;
    path.start[0] = (unit(rng) - 0.5f) * 3000.0f;
    path.start[2] = (unit(rng) - 0.5f) * 5000.0f;
    const float speed = 30.0f * unit(rng), heading = unit(rng) * 6.2831853f;
    path.velocity[0] = speed * std::sin(heading);
    path.velocity[1] = speed * std::cos(heading);
    path.decay = 0.95f + 0.05f * unit(rng);
    if (unit(rng) < 0.3f) path.peak = 400.0f * unit(rng), path.landing = 20 + int(60 * unit(rng));
    if (unit(rng) < 0.2f) path.placedFrom = int(180 * unit(rng));
    BALLRACE_evaluate(&race, tuning, Path::Sample, &path, players, n, 0);

    int32_t earliestWorst = BALLRACE_NO_WORST;
    for (int i = 0; i < n; ++i) earliestWorst = std::min(earliestWorst, race.entries[i].worstTick);
    bool seen[MATCH_PLAYERS] = {};
    for (int k = 0; k < race.count; ++k) {
      const BallRaceEntry& e = At(k);
      ASSERT_FALSE(seen[race.order[k]]) << round;
      seen[race.order[k]] = true;
      ASSERT_LT(e.bestTick, earliestWorst) << round;
      if (k > 0) {
        const BallRaceEntry& before = At(k - 1);
        ASSERT_TRUE(before.bestTick < e.bestTick ||
                    (before.bestTick == e.bestTick && before.worstTick <= e.worstTick))
            << round;
      }
      float ball[3];
      path.At(e.bestTick + 2, ball);
      ASSERT_LE(ball[1], tuning.playableHeight) << round;
      ASSERT_LT(std::hypot(ball[0] - e.x, ball[2] - e.z), (e.bestTick + 2) * tuning.bestSpeed + 0.01f) << round;
      ASSERT_LT(e.bestTick + 2, path.placedFrom) << round;
    }
    listed += race.count;
  }
  EXPECT_GT(listed, 10000);  // the seeds do reach the interesting cases
}

}  // namespace
}  // namespace playertest
