// The ball's flight and its prediction ring, against the shipped keys.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <random>

#include "match/core/ballgoal.h"
#include "platform/memory.h"
#include "match/core/tests/ball_testutil.h"
#include "tools/collgen/collwriter.h"

namespace {

using balltest::BallStage;
using balltest::g_posted;
using balltest::kHl;
using balltest::kHw;

// The two weather settings the drop test runs through, each expecting its own number of bounces.
constexpr int kBallWeather[] = {0, 1};

class BallFlightTest : public BallStage {
 protected:
  // A reference to the live ring, not a copy: the next Launch overwrites what it shows, so tests
  // that compare two flights copy the entries first.
  const BallPrediction& Ring() { return BALL_state.prediction; }
  // The index wraps, so Entry(BALL_RING) reads slot 0 instead of running past the end. Loops that
  // look at t + 1 have to allow for that.
  const BallRingEntry& Entry(int tick) { return Ring().entries[tick % BALL_RING]; }
};

// A drop from 480 by the formulas: the vertical path, the bounces and the
// tick the ball stops bouncing, recomputed from the keys.
TEST_F(BallFlightTest, DropMatchesTheFormulasDryAndWet) {
  for (int weather : kBallWeather) {
    SettingsStore::Instance()->SetInt("OPTIONS/WEATHER", weather);
    // The setting is written before BALL_init and the coefficients are read after it, so the
    // recomputation below works from the same values as the launch.
    BALL_init();
    const float* w = BALL_state.weather;
    const float ry = BALL_state.airResistanceY, g = BALL_state.gravity;
    const float up = BALL_bumpyMaxUp;
    const float at[3] = {0, 480, 0}, still[3] = {0, 0, 0};
    Launch(at, still);
    float y = 480, vy = 0;
    int bounces = 0, lastBounce = -1;
    for (int t = 0; t < BALL_RING; ++t) {
      bool bounced = false;
      // The position moves before drag and gravity change the speed. From rest, entry 0 is
      // therefore still at 480, and entry 1 is the first one lower, at 480 + g.
      y += vy;
      if (y < 0) {
        y = 0;
        const float s = std::fabs(vy);
        float k = w[2];  // the squared factor above the non-linear speed
        // Above w[3] a faster impact keeps a larger share of its speed: if w[2] were 1, a landing
        // at 9 would keep (9/10)^2 = 0.81 of it. At or below w[3] the share is the constant w[4].
        k = s > w[3] ? (s / (s + k)) * (s / (s + k)) : w[4];
        vy = -vy * k;
        // Rebounds under 0.05 become 0. Without this cut the hops would go on shrinking and the
        // ball would never come to lie still.
        if (vy < 0.05f) vy = 0;
        // A later landing counts only if it rebounds faster than about 2.12 (the root of 4.5); the
        // first one counts at any speed left. Smaller hops still move the ball but carry no
        // BFL_BOUNCE.
        bounced = vy * vy > 4.5f || (bounces == 0 && std::fabs(vy) > 0);
      }
      if (bounced) ++bounces, lastBounce = t;
      // A ball on the ground with almost no speed gets no gravity, which would otherwise push it
      // below 0 again on the next tick.
      if (y > 0 || std::fabs(vy) > 0.1f) vy = vy - vy * ry + g;
      (void)up;
      // The floats are compared exactly, so the sums above must keep the simulation's order of
      // operations; an equivalent rearrangement could differ in the last bit.
      ASSERT_EQ(Entry(t).position[1], y) << "weather " << weather << " tick " << t;
      ASSERT_EQ((Entry(t).flags & BFL_BOUNCE) != 0, bounced) << "weather " << weather << " tick " << t;
    }
    // At least two bounces for weather 0 and one for weather 1.
    EXPECT_GE(bounces, 2 - weather) << weather;
    EXPECT_LT(lastBounce, 400) << weather;
    EXPECT_EQ(Ring().eventTicks[BALLEV_REST] != -1, true) << weather;
  }
}

TEST_F(BallFlightTest, BackspinActsAtTheFirstBounceOnly) {
  const float at[3] = {0, 0, -1000}, v[3] = {0, 14, 8};
  // The two launches differ only in backspin, so any difference between their paths comes from it.
  Launch(at, v, 0, 0.5f);
  ASSERT_GE(Ring().bounces.count, 2);
  BallRingEntry spun[BALL_RING];
  // Copied out because the second launch reuses the same ring.
  std::memcpy(spun, Ring().entries, sizeof spun);
  const int first = Ring().eventTicks[BALLEV_FIRST_BOUNCE];
  const int second = Ring().bounces.ticks[1];
  Launch(at, v, 0, 0);
  ASSERT_EQ(Ring().eventTicks[BALLEV_FIRST_BOUNCE], first);
  auto step = [&](const BallRingEntry* e, int t) { return e[t + 1].position[2] - e[t].position[2]; };
  // The step from first - 1 to first ends at the landing, so backspin has not acted on it yet.
  EXPECT_FLOAT_EQ(step(spun, first - 1), step(Ring().entries, first - 1));
  // Half the plain speed is left after the first bounce and on both sides of the second. If
  // backspin acted at each bounce, the ratio at second + 1 would be about 0.25.
  for (int t : {first + 1, second - 1, second + 1})
    EXPECT_NEAR(step(spun, t) / step(Ring().entries, t), 0.5f, 1e-4f) << t;
}

TEST_F(BallFlightTest, CurlTurnsTheBallInTheAirOnlyAndDecays) {
  const float at[3] = {0, 0, -1500}, v[3] = {0, 9, 25};
  Launch(at, v, 0.05f);
  // Direction of travel from entry t to t + 1, as an angle from the +z axis toward +x.
  auto heading = [&](int t) {
    const float* a = Entry(t).position;
    const float* b = Entry(t + 1).position;
    return std::atan2(b[0] - a[0], b[2] - a[2]);
  };
  const int land = Ring().eventTicks[BALLEV_FIRST_BOUNCE];
  ASSERT_GT(land, 20);
  // Each pass compares two successive turns, which reads entries t - 1 to t + 2. Stopping at land
  // - 4 keeps the last of them at land - 2, before the bounce.
  for (int t = 2; t < land - 3; ++t) {
    const float turn = heading(t) - heading(t - 1), next = heading(t + 1) - heading(t);
    EXPECT_NEAR(next / turn, BALL_CURL_DECAY, 2e-3f) << t;
  }
  // On the ground the path runs straight: every later point lies on the
  // line of the roll's first ticks.
  int start = -1;
  // Both of two neighbouring entries must be on the ground, so a single touch during a bounce is
  // not taken for the start of the roll.
  for (int t = land + 1; t < BALL_RING && start < 0; ++t)
    if (Entry(t).flags & Entry(t + 1).flags & BFL_GROUND) start = t;
  ASSERT_GT(start, 0);
  const float* s0 = Entry(start).position;
  const float* s1 = Entry(start + 5).position;
  const float line = std::atan2(s1[0] - s0[0], s1[2] - s0[2]);
  int rolled = 0;
  // Angles are taken from the start of the roll. Points at least ten ticks on are far enough away
  // for a small sideways error not to swing the angle.
  for (int t = start + 10; t < BALL_RING && !(Entry(t).flags & BFL_REST); ++t, ++rolled) {
    const float* e = Entry(t).position;
    EXPECT_NEAR(std::atan2(e[0] - s0[0], e[2] - s0[2]), line, 1e-3f) << t;
  }
  // Guards against a loop that ended at once and so compared nothing.
  EXPECT_GT(rolled, 10);
}

TEST_F(BallFlightTest, FastRollHopsAndAStillBallRests) {
  const float at[3] = {0, 0, -2000}, v[3] = {0, 0, 20};
  Launch(at, v);
  int hops = 0;
  // Stops one entry early, so that t + 1 does not wrap round to entry 0.
  for (int t = 0; t + 1 < BALL_RING; ++t) {
    if (!(Entry(t).flags & BFL_BUMP)) continue;
    ++hops;
    EXPECT_GT(Entry(t + 1).position[1], 0) << t;
    EXPECT_TRUE(Entry(t + 1).flags & BFL_GROUND) << "a hop under the threshold rolls";
  }
  EXPECT_GT(hops, 0);

  const float spot[3] = {0, 0, 0};
  BALL_place(spot, false);
  // Placing the ball empties the ring and marks it at rest; no flight is predicted until the next
  // tick.
  EXPECT_EQ(Ring().atRest, 1);
  EXPECT_EQ(Ring().count, 0);
  Tick();
  // The tick adds a batch of BALL_TICKS_PER_UPDATE entries and uses up the first.
  EXPECT_EQ(Ring().count, BALL_TICKS_PER_UPDATE - 1);
  EXPECT_TRUE(BALL_state.stepFlags & BFL_REST);
}

TEST_F(BallFlightTest, RingQueries) {
  const float at[3] = {0, 0, 0}, pass[3] = {0, 0, 9};
  Launch(at, pass, 0, 0, 25);
  float p[3];
  uint32_t flags = 0;
  // A marker value, to show that a query for 0 ticks ahead answers with the live ball's own flags
  // and position, not with a ring entry.
  BALL_state.stepFlags = 0x1234;
  EXPECT_EQ(BALL_predict(0, false, p, &flags), 2);
  EXPECT_EQ(flags, 0x1234u);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(BALL_predict(-1, true, p, &flags), 0);
  // Only 25 ticks are simulated and false forbids growing the ring, so tick 26 fails. With true,
  // the next query grows it up to tick 480, the last the ring can hold.
  EXPECT_EQ(BALL_predict(26, false, p, &flags), 0);
  EXPECT_EQ(BALL_predict(480, true, p, &flags), 2);
  EXPECT_EQ(BALL_predict(481, true, p, &flags), 0);
  EXPECT_EQ(BALL_getPredictionSlot(&Ring(), 479), 479);
  // Entry 0 is the ball one tick from now, so a query for n ticks ahead reads entry n - 1.
  EXPECT_EQ(BALL_ringTicksAhead(&Ring(), 0), 1);

  // A ground pass never bounces: the target tick stays unknown, ring full.
  Launch(at, pass, 0, 0, 25);
  // Looking for an event that has not happened yet extends the flight, from 25 ticks to the full
  // ring here, before giving up with -1.
  EXPECT_EQ(BALL_getEventTick(1), -1);
  EXPECT_EQ(Ring().simulatedTicks, BALL_RING);

  // A resting ball's prediction is not extended.
  const float spot[3] = {10, 0, 10};
  BALL_place(spot, false);
  Tick();
  const int simulated = Ring().simulatedTicks;
  // Succeeds although tick 400 was never simulated: a ball at rest is in the same place at any
  // later tick.
  EXPECT_EQ(BALL_predictPosition(400, true, p), 2);
  EXPECT_EQ(Ring().simulatedTicks, simulated);
  EXPECT_EQ(p[0], 10);
}

TEST_F(BallFlightTest, LiveBallWalksThePredictionOfRandomLaunches) {
  // A fixed seed gives the same launches on every run, so a reported launch number can be
  // reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(-kHw, kHw), along(-kHl, kHl), speed(-30, 30), rise(0, 20),
      curl(-0.1f, 0.1f), spin(0, 0.5f);
  static BallRingEntry atLaunch[BALL_RING];
  for (int i = 0; i < 10000; ++i) {
    const float at[3] = {across(random), 0, along(random)};
    const float v[3] = {speed(random), rise(random), speed(random)};
    const float c = curl(random), b = spin(random);
    // Grown at once, then consumed.
    Launch(at, v, c, b, BALL_RING);
    std::memcpy(atLaunch, Ring().entries, sizeof atLaunch);
    for (int t = 0; t < 40; ++t) {
      Tick();
      // The first Tick brings the ball to entry 0, hence the same index t on both sides. Comparing
      // bytes demands identical floats, not close ones.
      ASSERT_EQ(std::memcmp(BALL_state.position, atLaunch[t].position, sizeof atLaunch[t].position), 0)
          << "launch " << i << " tick " << t;
      ASSERT_EQ(BALL_state.stepFlags, atLaunch[t].flags) << "launch " << i << " tick " << t;
    }
    // Grown by fifteens.
    Launch(at, v, c, b, 0);
    while (Ring().free > 0) BALL_simulateFlight(&BALL_state, &BALL_state.prediction, BALL_TICKS_PER_UPDATE);
    // The size of the batches must not show in the result: whatever the flight carries from tick
    // to tick has to survive between calls.
    ASSERT_EQ(std::memcmp(Ring().entries, atLaunch, sizeof atLaunch), 0) << "launch " << i;
  }
}

// Two states are involved. The request lasts until BALL_endFlightOverride, while
// BALL_overrideActive and the replaced gravity end at a flight's first event and come back with
// the next launch.
TEST_F(BallFlightTest, OverrideLastsToEachFlightsFirstEvent) {
  const float normalG = BALL_state.gravity;
  BALL_overrideFlight(0.01f, 0.02f, -0.3f);
  const float at[3] = {0, 0, 0}, v[3] = {0, 8, 10};
  Launch(at, v, 0, 0, 5);  // no event in the first five ticks: still overridden
  EXPECT_EQ(BALL_overrideActive, 1);
  EXPECT_EQ(BALL_state.gravity, -0.3f);
  BALL_simulateFlight(&BALL_state, &BALL_state.prediction, BALL_RING);  // the landing ends it
  EXPECT_EQ(BALL_overrideActive, 0);
  EXPECT_EQ(BALL_state.gravity, normalG);
  // Zero ticks are simulated, so no event can end the override before it is checked.
  Launch(at, v, 0, 0, 0);  // still wanted: the next flight has it again
  EXPECT_EQ(BALL_overrideActive, 1);
  EXPECT_EQ(BALL_state.gravity, -0.3f);
  BALL_endFlightOverride();
  Launch(at, v, 0, 0, 0);
  EXPECT_EQ(BALL_overrideActive, 0);
  EXPECT_EQ(BALL_state.gravity, normalG);
}

TEST_F(BallFlightTest, HistoryAndHeightQueries) {
  const float at[3] = {0, 0, 0}, v[3] = {0, 8, 10};
  Launch(at, v);
  const BallRingEntry* bounce = AI_getHistoryEntry();
  ASSERT_NE(bounce, nullptr);
  EXPECT_TRUE(bounce->flags & BFL_BOUNCE);
  EXPECT_FALSE(AI_isHistoryEntryValidA());
  // The count is strict: a bounce on the given tick itself is not included, but is from one tick
  // later.
  EXPECT_EQ(BALL_countBouncesBefore(Ring().bounces.ticks[0]), 0);
  EXPECT_EQ(BALL_countBouncesBefore(Ring().bounces.ticks[0] + 1), 1);
  // The ball rises through 60 and falls through it again.
  ASSERT_TRUE(BALL_beginHeightScan(60));
  float p[3];
  int ahead[2];
  // Each call carries on from where the last one stopped, so the first finds the rise and the
  // second the fall. BALL_beginHeightScan has to come first.
  ASSERT_TRUE(BALL_nextHeightCrossing(p, &ahead[0], nullptr));
  // The ball leaves the ground at 8 a tick and is slower by this height, so the nearest entry can
  // miss 60 by up to one tick's travel.
  EXPECT_NEAR(p[1], 60, 8);
  ASSERT_TRUE(BALL_nextHeightCrossing(p, &ahead[1], nullptr));
  EXPECT_NEAR(p[1], 60, 8);
  EXPECT_GT(ahead[1], ahead[0]);
}

// At namespace scope because the hook is a lambda without captures and has no other way to reach a
// counter.
int g_allocations;

TEST_F(BallFlightTest, NothingAllocatesPerTick) {
  EVENT_clearAll();
  std::mt19937 random(3);
  std::uniform_real_distribution<float> speed(-25, 25), rise(0, 15);
  g_allocations = 0;
  MEM_sethooks([](const MemHookRecord*) { ++g_allocations; }, nullptr, nullptr, nullptr);
  for (int t = 0; t < 2000; ++t) {
    // The periods 97, 89 and 500 mix launches, possession and placing at changing offsets. At tick
    // 0 all three run, in this order.
    if (t % 97 == 0) {
      BALL_releasePossessionQuiet(BALL_state.owner);
      BALL_launch(speed(random), rise(random), speed(random), 0.02f, 0.1f, -1, -2.0f);
    }
    if (t % 89 == 0) BALL_takePossession(balltest::Player(t & 1, 1), true);
    if (t % 500 == 0) {
      const float spot[3] = {0, 0, 0};
      BALL_place(spot, false);
    }
    Tick();
    BALL_tick();
  }
  // The hooks come off before the check, so the counter does not stay installed for later tests.
  MEM_sethooks(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(g_allocations, 0);
}

TEST_F(BallFlightTest, LaunchToTargetArrivesAtItsTarget) {
  struct Row {
    float target[3];
    int ticks;
  } rows[] = {{{300, 0, 400}, 30}, {{-900, 0, -200}, 60}, {{0, 0, 40}, 8}};
  // The rows range from 500 units in 30 ticks, about 17 a tick, to 40 units in 8, where the ball
  // barely leaves the ground.
  for (const Row& r : rows) {
    const float at[3] = {0, 0, 0};
    std::memcpy(BALL_state.position, at, sizeof at);
    BALL_launchToTarget(r.target, r.ticks);
    float p[3];
    ASSERT_EQ(BALL_predict(r.ticks, true, p, nullptr), 2);
    // Within a few units: a flat short kick rolls part of the way (the
    // ground's friction, not the air's drag, slows it).
    EXPECT_NEAR(p[0], r.target[0], 2.0f) << r.ticks;
    EXPECT_NEAR(p[2], r.target[2], 2.0f) << r.ticks;
    EXPECT_NEAR(p[1], 0, 1.0f) << r.ticks;
  }
}

// The goal frame, nets and flags, each from a launch aimed at it.
class BallFrameTest : public BallFlightTest {
 protected:
  // First entry with at least one of the given bits, or -1. It stops at simulatedTicks because
  // slots beyond that do not belong to this flight.
  int FirstTickWith(uint32_t flag) {
    for (int t = 0; t < Ring().simulatedTicks; ++t)
      if (Entry(t).flags & flag) return t;
    return -1;
  }
};

TEST_F(BallFrameTest, RollAlongTheGoalLineIntoThePost) {
  const GoalFrame& g = BALL_goalFrame;
  const float at[3] = {0, 0, g.postZ}, v[3] = {10, 0, 0};
  Launch(at, v, 0.05f);
  const int hit = FirstTickWith(BFL_POST);
  ASSERT_GT(hit, 0);
  // The speed before contact is taken from entries hit - 2 and hit - 1, so both must exist.
  ASSERT_GT(hit, 1);
  // Full steps either side of the contact: half the speed, turned back (the
  // rolling friction of the ticks between aside).
  const float before = Entry(hit - 1).position[0] - Entry(hit - 2).position[0];
  // The step from hit - 1 to hit is left out, since it holds travel from both before and after the
  // contact.
  const float after = Entry(hit + 1).position[0] - Entry(hit).position[0];
  EXPECT_NEAR(after / before, -0.5f, 0.03f);
  EXPECT_EQ(Entry(hit + 1).position[2], Entry(hit).position[2]);
  EXPECT_EQ(Ring().eventTicks[BALLEV_FRAME], hit);
}

TEST_F(BallFrameTest, ShotUnderTheBarScoresWhenItCrossesTheLine) {
  AI_state.gameState = 9;
  // Set before the launch, because BALLF_GOAL_FOR_KICKER is expected as soon as the goal is
  // predicted, before any tick has run.
  BALL_setLastKicker(balltest::Player(0, 1), 0);  // side 0 attacks +z
  const float at[3] = {0, 20, kHl - 300}, v[3] = {0, 2, 25};
  Launch(at, v);
  int crossing = -1;
  // Finds the crossing from positions alone, as a check on the flags: the centre must be a full
  // radius past the line, so that the whole ball is over.
  for (int t = 0; t < BALL_RING && crossing < 0; ++t)
    if (Entry(t).position[2] > kHl + BALL_RADIUS) crossing = t;
  ASSERT_GT(crossing, 0);
  EXPECT_EQ(Ring().eventTicks[BALLEV_GOAL], crossing);
  EXPECT_EQ(Entry(crossing).flags & (BFL_OUT | BFL_GOAL), BFL_OUT | BFL_GOAL);
  EXPECT_TRUE(BALL_state.flags & BALLF_GOAL_FOR_KICKER);
  // Runs crossing + 1 ticks, which brings the live ball to that entry.
  for (int t = 0; t <= crossing; ++t) Tick();
  const std::vector<int> ids = balltest::Ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 57), 1);
  EXPECT_TRUE(BALL_state.flags & BALLF_GOAL);
  EXPECT_TRUE(BALL_state.flags & BALLF_OUT_OF_PLAY);
}

TEST_F(BallFrameTest, NoGoalAfterAStadiumHitOrFromTheSideNetting) {
  // The same shot in a flight that hit the stadium earlier.
  const float at[3] = {0, 20, kHl - 300}, v[3] = {0, 2, 25};
  // Launched without simulating, so that the stadium hit can be planted in the event list before
  // the flight reaches the goal.
  Launch(at, v, 0, 0, 0);
  BALL_state.prediction.eventTicks[BALLEV_STADIUM] = 0;
  BALL_simulateFlight(&BALL_state, &BALL_state.prediction, BALL_RING);
  EXPECT_EQ(Ring().eventTicks[BALLEV_GOAL], -1);

  // Into the side netting from outside: out of play, parts 6 or 7.
  const float wide[3] = {400, 40, kHl + 60}, in[3] = {-15, 0, 0};
  Launch(wide, in);
  // Part bits count up from BFL_PART1, so a shift of 5 means part 6.
  const int hit = FirstTickWith(BFL_PART1 << 5);
  ASSERT_GE(hit, 0);
  EXPECT_TRUE(Entry(hit).flags & BFL_OUT);
  EXPECT_EQ(Ring().eventTicks[BALLEV_GOAL], -1);
  EXPECT_TRUE(Entry(hit).flags & BFL_OUT_PARTS);
}

// The side nets and the roof end at the back net: a ball behind the goal,
// rolling across a side net's line or rising through the roof's height
// there, meets no net; the same roll inside the goal meets the side net.
TEST_F(BallFrameTest, NoSideNetOrRoofBehindTheBackNet) {
  const GoalFrame& g = BALL_goalFrame;
  struct Move {
    float at[3], v[3];
  };
  const Move behind[] = {{{0, 0, g.outerBackZ + 200}, {12, 0, 0}}, {{0, 0, g.outerBackZ + 40}, {-12, 0, 0}},
                         {{0, g.innerRoofY - 20, g.outerBackZ + 150}, {0, 6, 0}}};
  for (const Move& m : behind) {
    Launch(m.at, m.v);
    // One mask covers every part of the goal as well as the in-net flag, so -1 means the ball met
    // none of it.
    EXPECT_EQ(FirstTickWith(BFL_PARTS | BFL_IN_NET), -1) << m.at[1] << " " << m.at[2];
  }
  const float inside[3] = {0, 0, kHl + 60}, across[3] = {12, 0, 0};
  Launch(inside, across);
  // Parts 2 and 3 are the side nets; either will do.
  EXPECT_GE(FirstTickWith(BFL_PART1 << 1 | BFL_PART1 << 2), 0);
}

TEST_F(BallFrameTest, KickOfKind2000PassesTheCornerFlag) {
  const float at[3] = {kHw, 10, kHl - 31}, v[3] = {0, 0, 10};
  Launch(at, v);
  // The flag is reported as a stadium hit. This first launch proves that the path does meet it, so
  // the -1 below means it was passed through.
  EXPECT_GE(FirstTickWith(BFL_STADIUM), 0);
  BALL_setFrameCollisions(false);
  Launch(at, v);
  EXPECT_EQ(FirstTickWith(BFL_STADIUM), -1);
  // Switching collisions off holds for one launch only; they are on again afterwards.
  EXPECT_TRUE(BALL_frameCollisionsOn());
}

TEST_F(BallFrameTest, PostHitAboveSpeed25Posts) {
  AI_state.gameState = 9;
  const GoalFrame& g = BALL_goalFrame;
  const float at[3] = {g.postX, 40, kHl - 200}, v[3] = {0, 1, 30};
  Launch(at, v);
  const int hit = FirstTickWith(BFL_POST);
  ASSERT_GT(hit, 0);
  for (int t = 0; t <= hit; ++t) Tick();
  const std::vector<int> ids = balltest::Ids();
  EXPECT_NE(std::find(ids.begin(), ids.end(), 61), ids.end());
  EXPECT_EQ(BALL_getContactType(), 64);
}

// Every key the flight reads is in the match's manifest of required keys.
TEST(BallFlightConstants, ManifestListsTheFlightKeys) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  // Starts with a newline so that even the first key can be matched with one in front. That
  // newline keeps a key from matching the tail of a longer name.
  std::string listed = "\n";
  for (const char* name : {"frame.keys", "ball.keys"}) {
    // A file that cannot be opened adds no lines, so its keys are then reported as not listed.
    std::ifstream in(std::string(dir ? dir : ".") + "/tools/matchkeys/manifest/" + name);
    std::string line;
    while (std::getline(in, line)) listed += line + "\n";
  }
  for (int i = 0; i < BALL_FLIGHT_KEY_COUNT; ++i)
    EXPECT_NE(listed.find(std::string("\n") + BALL_FLIGHT_KEYS[i] + " float"), std::string::npos) << BALL_FLIGHT_KEYS[i];
}

TEST(BallFlightConstants, FaultyKeysGiveZeroFormsNeverInfinity) {
  struct Row {
    float ry, g, k;
    bool sound;
  } rows[] = {{0.003f, -0.206f, 0.015f, true}, {0, -0.206f, 0.015f, false}, {1.0f, -0.206f, 0.015f, false},
              {0.003f, 0, 0.015f, false},     {0.003f, -0.206f, 0, false},  {0.003f, -0.206f, 1.5f, false}};
  for (const Row& r : rows) {
    // The closed forms use log(1 - ry) and g / ry, so a drag of 1 or 0 would give an infinity.
    // Such keys must return false and still leave finite values behind.
    EXPECT_EQ(BALL_computeFlightConstants(r.ry, r.g, r.k), r.sound) << r.ry << " " << r.g << " " << r.k;
    const float* f = reinterpret_cast<const float*>(&BALL_flight);
    // Reads the struct as a plain array of floats, so a member added later is checked too,
    // provided it is also a float.
    for (size_t i = 0; i < sizeof BALL_flight / sizeof(float); ++i) EXPECT_TRUE(std::isfinite(f[i])) << i;
  }
  BALL_computeFlightConstants(0.003f, -0.206f, 0.015f);
  EXPECT_FLOAT_EQ(BALL_flight.logDecay, std::log(0.997f));
  // The speed at which drag cancels gravity, about -68.7 a tick for these keys.
  EXPECT_FLOAT_EQ(BALL_flight.terminal, -0.206f / 0.003f);
}

// A stand behind the +z goal line, wide of the goal.
TEST_F(BallFrameTest, StadiumWallTurnsTheBallBackAndRulesOutAGoal) {
  std::vector<collgen::Object> objects;
  std::string error;
  char text[128];
  std::snprintf(text, sizeof text, "box 300 0 %g 1200 400 %g\n", kHl + 300, kHl + 340);
  ASSERT_TRUE(collgen::ParseText(text, &objects, &error)) << error;
  const std::vector<uint8_t> image = collgen::WriteImage(objects);
  // The stand must be in place before Launch, which already simulates the flight against it.
  ASSERT_TRUE(FIELD_initCollisionGeometry(image.data(), static_cast<uint32_t>(image.size())));
  const float at[3] = {600, 20, kHl + 100}, v[3] = {0, 0, 20};
  Launch(at, v);
  const int hit = FirstTickWith(BFL_STADIUM);
  ASSERT_GT(hit, 0);
  EXPECT_EQ(Ring().eventTicks[BALLEV_STADIUM], hit);
  // The centre stops a radius short of the stand's front face at kHl + 300.
  EXPECT_LE(Entry(hit).position[2], kHl + 300 - BALL_RADIUS + 0.01f);
  const float back = Entry(hit + 1).position[2] - Entry(hit).position[2];
  EXPECT_LT(back, 0);
  // Turned back, but at less than 0.6 of the 20 it came with, that is under 12 a tick.
  EXPECT_GT(back, -0.6f * 20);
}

}  // namespace

// A ball dropping onto the net's roof just behind the line is out of play
// there: the roof's sag may carry it down in front of the line and back in
// under the bar, which must not make the flight a goal.
TEST_F(BallFrameTest, ABallOnTheNetRoofIsOutOfPlayNeverAGoal) {
  AI_state.gameState = 9;
  BALL_setLastKicker(balltest::Player(0, 1), 0);  // side 0 attacks +z
  const GoalFrame& g = BALL_goalFrame;
  struct Drop {
    float x, dz, v[3];
  };
  const Drop drops[] = {{150, 5, {2, -4, 0}}, {0, 3, {0, -4, 0}}, {100, 5, {-1, -1, 0}}, {150, 60, {2, -4, 1}}};
  for (const Drop& d : drops) {
    const float at[3] = {d.x, g.barHeight + 40, kHl + d.dz};
    // Cleared for each drop, since the one before left the ball out of play and would let the
    // check below pass on old flags.
    BALL_state.flags &= ~(BALLF_GOAL | BALLF_OUT_OF_PLAY);
    Launch(at, d.v);
    // A shift of 4 is part 5, the roof.
    const int roof = FirstTickWith(BFL_PART1 << 4);
    ASSERT_GE(roof, 0) << d.x << " " << d.dz;
    EXPECT_EQ(Ring().eventTicks[BALLEV_GOAL], -1) << d.x << " " << d.dz;
    for (int t = 0; t <= roof; ++t) Tick();
    EXPECT_TRUE(BALL_state.flags & BALLF_OUT_OF_PLAY) << d.x << " " << d.dz;
    EXPECT_FALSE(BALL_state.flags & BALLF_GOAL) << d.x << " " << d.dz;
  }
}
