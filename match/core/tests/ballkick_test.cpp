// Kick solvers and ball tables against the match's own flight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <iterator>
#include <vector>

#include "match/core/ballkick.h"
#include "match/core/balltables.h"
#include "match/core/simrand.h"
#include "match/core/tests/ball_testutil.h"
#include "match/core/tests/scratch_loader.h"
#include "match/players/goaliestate.h"
#include "platform/asynchloader.h"
#include "platform/math.h"

namespace {

using balltest::BallStage;

// The project's own 15-bit generator, for seeded cases.
struct Lcg {
  uint32_t x;
  float Next() {
    x = x * 214013u + 2531011u;
    return static_cast<float>((x >> 16) & 0x7FFF) / 32767.0f;
  }
  float In(float lo, float hi) { return lo + (hi - lo) * Next(); }
};

float PlanarDistance(const float* a, const float* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[2] - b[2]) * (a[2] - b[2]));
}

class BallKickTest : public BallStage {
 protected:
  static void At(float x, float y, float z) {
    const float p[3] = {x, y, z};
    BALL_place(p, false);
  }
  static void Predicted(int n, float* out) { BALL_predict(n, true, out, nullptr); }
};

// ---- tables -------------------------------------------------------------------

TEST_F(BallKickTest, BuiltTablesFollowTheirClosedFormsAndRoundTrip) {
  static BallTables t, back;
  BALL_buildTables(&t);
  const double r = BALL_state.airResistanceXZ;
  EXPECT_EQ(t.distance[1], 65535);
  for (int n = 2; n < BALL_TABLE_TICKS; ++n)
    EXPECT_NEAR(t.distance[n], 65535 * r / (1 - std::pow(1 - r, n)), 1.0) << n;
  EXPECT_EQ(t.curl[0], 0);
  float lastVy = 0;
  int filled = 0;
  for (int n = 0; n < BALL_LOB_RECORDS; ++n) {
    if (t.lob[n].settleTick != n) continue;
    ++filled;
    EXPECT_GE(t.lob[n].verticalSpeed, lastVy) << n;
    lastVy = t.lob[n].verticalSpeed;
  }
  EXPECT_GT(filled, 100);
  static uint8_t image[BALL_TABLE_BYTES], again[BALL_TABLE_BYTES];
  BALL_writeTables(t, image);
  ASSERT_TRUE(BALL_readTables(image, sizeof image, &back));
  BALL_writeTables(back, again);
  EXPECT_EQ(0, std::memcmp(image, again, sizeof image));
  // The image's field offsets, read by hand.
  EXPECT_EQ(image[2] | image[3] << 8, 65535);
  EXPECT_EQ(image[960] | image[961] << 8, 0);
  int32_t first = 0;
  std::memcpy(&first, image + 1920, 4);
  EXPECT_EQ(first, t.lob[0].settleTick);
}

// The data set's files are the builder's tables of their weather, byte for byte.
TEST_F(BallKickTest, ShippedFilesEqualAnInMemoryRebuild) {
  const char* dir = std::getenv("KIVO_BINARY_DIR");
  if (!dir) GTEST_SKIP() << "no build folder";
  for (int weather : {0, 1}) {
    std::ifstream in(std::string(dir) + "/" + BALL_tableFileName(weather), std::ios::binary);
    ASSERT_TRUE(in) << BALL_tableFileName(weather);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BALL_loadWeatherCoefficients(weather);
    static BallTables t;
    static uint8_t image[BALL_TABLE_BYTES];
    BALL_buildTables(&t);
    BALL_writeTables(t, image);
    ASSERT_EQ(file.size(), sizeof image);
    EXPECT_EQ(0, std::memcmp(file.data(), image, sizeof image)) << BALL_tableFileName(weather);
  }
}

TEST_F(BallKickTest, ReaderRefusesShortOrFailingImages) {
  static BallTables t;
  static uint8_t good[BALL_TABLE_BYTES];
  BALL_buildTables(&t);
  BALL_writeTables(t, good);
  int filled = 0;
  while (t.lob[filled].settleTick != filled) ++filled;
  const size_t lob = 1920 + 20 * static_cast<size_t>(filled);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t word;  // 0xFFFFFFFF: the size is cut instead
  } cases[] = {
      {"short file", 0, 0xFFFFFFFF},
      {"NaN vertical speed", lob + 4, 0x7FC00000},
      {"infinite drift", lob + 16, 0x7F800000},
      {"settle tick not its index", lob, 7},
      {"launch speed above 6", lob + 4, 0x40E00000},  // 7.0
      {"distance table rising", 2 * 10, 0x0000FFFF},
  };
  for (const Case& c : cases) {
    static uint8_t bad[BALL_TABLE_BYTES + 4];
    std::memcpy(bad, good, sizeof good);
    size_t size = sizeof good;
    if (c.word == 0xFFFFFFFF) size = sizeof good - 1;
    else if (c.offset < 960) bad[c.offset] = 0xFF, bad[c.offset + 1] = 0xFF;
    else std::memcpy(bad + c.offset, &c.word, 4);
    BallTables out{};
    EXPECT_FALSE(BALL_readTables(bad, size, &out)) << c.what;
    EXPECT_EQ(out.distance[1], 0) << c.what << ": refused images are not copied";
  }
  BallTables out{};
  EXPECT_TRUE(BALL_readTables(good, sizeof good + 4, &out)) << "only the first 13920 bytes count";
}

// ---- closed forms -------------------------------------------------------------

TEST(BallLambert, TablesSolveTheirEquationOnBothBranches) {
  const float* w0 = BALL_lambertW0();
  const float* wm1 = BALL_lambertWm1();
  for (int j = 0; j < BALL_LAMBERT_SAMPLES; ++j) {
    const double x = -(513.0 + j) / (1024.0 * M_E);
    for (float w : {w0[j], wm1[j]}) EXPECT_NEAR(w * std::exp(static_cast<double>(w)), x, 1e-6) << j;
    EXPECT_GE(w0[j], -1.0f);
    EXPECT_LE(wm1[j], -1.0f);
  }
  float a, b;
  EXPECT_FALSE(BALL_lambertLower(-0.1f, &a)) << "outside the lower branch's table";
  EXPECT_FALSE(BALL_lambertBoth(-0.1f, &a, &b)) << "clamped";
  EXPECT_TRUE(BALL_lambertBoth(-0.3f, &a, &b));
  EXPECT_NEAR(a * std::exp(a), -0.3, 1e-4);
  EXPECT_NEAR(b * std::exp(b), -0.3, 1e-4);
}

// ---- solvers ------------------------------------------------------------------

TEST_F(BallKickTest, SolverCases) {
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, 960};
  float v[3] = {1, 1, 1};
  EXPECT_FALSE(BALL_solveArrival(from, to, 0, 479, v));
  EXPECT_GT(v[2], 0);
  EXPECT_TRUE(BALL_solveArrival(from, to, 0, 480, v));
  EXPECT_EQ(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 0.0f);
  EXPECT_TRUE(BALL_solveArrival(from, to, 0, -1, v));

  struct Travel {
    float distance, speed;
    int ticks;
  } travel[] = {{100, 500, 1}, {2000, 0.01f, 479}, {0, 10, 1}, {100, 100, 1}};
  for (const Travel& c : travel)
    EXPECT_EQ(BALL_lookupTravelTicks(c.distance, c.speed), c.ticks) << c.distance << " at " << c.speed;

  EXPECT_TRUE(BALL_solveGroundPass(from, to, 1, 76, v)) << "a pass over the limit";
  EXPECT_FLOAT_EQ(std::sqrt(v[0] * v[0] + v[2] * v[2]), 35.0f);
  EXPECT_FALSE(BALL_solveGroundPass(from, to, 60, 76, v));
  EXPECT_EQ(v[1], 0.0f);

  // A lob needs 15 ticks and 480 units; the ground pass otherwise.
  const float far[3] = {0, 0, 1500};
  EXPECT_FALSE(BALL_solveLaunchInTicks(from, far, 60, 0, v));
  EXPECT_GT(v[1], 0.0f);
  EXPECT_FALSE(BALL_solveLaunchInTicks(from, to, 14, 0, v)) << "a ground pass of 14 ticks";
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_FALSE(BALL_solveLaunchInTicks(from, far, 479, 0, v)) << "record 478 or the ground pass";
  EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[2]));

  // Launch flags: vertical clamp 1, speed mismatch 2.
  const float high[3] = {0, 2000, 300};
  EXPECT_EQ(BALL_solveLaunch(from, high, 0, 5, 26, v) & 1, 1);
  EXPECT_EQ(BALL_solveLaunch(from, to, 0, 1000, 26, v) & 2, 2);

  struct Spin {
    float vy, h;
    bool some;
  } spins[] = {{1, 6, false}, {1, 7, false}, {5, 10, true}, {0, 0, false}};
  for (const Spin& c : spins) {
    BALL_setAutoBackspin(c.vy, c.h);
    EXPECT_EQ(BALL_state.backspin > 0, c.some) << c.vy << "/" << c.h;
    EXPECT_LE(BALL_state.backspin, SettingsStore::Instance()->GetFloat("AUTO_BACKSPIN_LIMITER"));
  }
}

TEST_F(BallKickTest, KickWithSpinOffALeavingSurfaceLaunchesNothing) {
  At(100, 0, 100);
  BALL_launch(5, 0, 0, 0, 0, 25, -2.0f);
  const int serial = BALL_state.kickSerial;
  BallContact wall{};
  wall.normal[0] = 1;  // faces the way the ball already goes
  wall.direction[0] = 1;
  wall.restitution = 0.6f;
  wall.grip = 0.8f;
  GOALIE_state[0].handledKickSerial = GOALIE_state[1].handledKickSerial = 7;
  EXPECT_FALSE(BALL_kickWithSpin(balltest::Player(0, 1), wall, 0, 1, false, false, 0));
  EXPECT_EQ(BALL_state.kickSerial, serial);
  // Both goalkeepers forget the kick they had handled.
  for (const MatchTeam& t : AI_teams)
    if (t.goalkeeper) EXPECT_EQ(GOALIE_getKickSerial(t.goalkeeper), -1);
  // Struck head on it bounces back with the restitution.
  wall.normal[0] = -1;
  EXPECT_TRUE(BALL_kickWithSpin(balltest::Player(0, 1), wall, 0, 1, false, false, 0));
  EXPECT_NEAR(BALL_state.velocity[0], -3.0f, 1e-5);
  EXPECT_EQ(BALL_state.kickSerial, serial + 2);
}

TEST_F(BallKickTest, KickSpeedMatchesAFlightThroughTheSameApex) {
  for (float apex : {60.0f, 150.0f, 400.0f}) {
    const float from[3] = {0, 0, 0}, to[3] = {0, 0, 0};
    const int ticks = BALL_solveKickSpeed(from, to, apex);
    float t;
    ASSERT_TRUE(BALL_riseTime(apex, &t));
    At(0, 0, 0);
    BALL_launch(0, BALL_launchSpeedToApex(t), 0, 0, 0, 480, -2.0f);
    int landed = -1;
    float top = 0;
    for (int n = 1; n <= 480 && landed < 0; ++n) {
      float p[3];
      Predicted(n, p);
      top = std::max(top, p[1]);
      if (p[1] <= 0) landed = n;
    }
    EXPECT_NEAR(top, apex, 1.0f);
    EXPECT_NEAR(ticks, landed, 1) << apex;
  }
}

// ---- kicks --------------------------------------------------------------------

// Straight kicks with the correction land within 1.6 at tick n unless an
// event (frame, stadium) comes first; a curled launch is pre-turned so it
// misses by a small share of what the same launch misses without the turn
// (while it flies: a bounce ends the curl); aimed kicks never curl, bounce
// once and are re-solved there to meet the target at tick n.
TEST_F(BallKickTest, SeededKicksLandOnTheirTargets) {
  Lcg rng{12345};
  int straight = 0, curled = 0, aimed = 0;
  for (int i = 0; i < 2100; ++i) {
    const float d = rng.In(48, 60 * 48), heading = rng.Next();
    const int n = static_cast<int>(rng.In(8, 150));
    const float curl = rng.In(-0.04f, 0.04f);
    const float from[3] = {rng.In(-600, 600), 0, rng.In(-900, 900)};
    const float target[3] = {from[0] + d * MATH_sinrev(heading) * 0.5f, 0, from[2] + d * MATH_cosrev(heading)};
    SCOPED_TRACE(testing::Message() << "kick " << i << ": " << d << " units in " << n << " ticks");
    float p[3];
    At(from[0], from[1], from[2]);
    const BallPrediction& ring = BALL_state.prediction;
    if (i % 3 == 0) {
      BALL_kick(nullptr, target, n, 0, 0, false, true);
      Predicted(n, p);
      for (float v : {p[0], p[1], p[2], BALL_state.velocity[0], BALL_state.velocity[1]}) ASSERT_TRUE(std::isfinite(v));
      if (ring.firstEventTick != -1 && ring.firstEventTick <= n) continue;
      ++straight;
      EXPECT_LE(PlanarDistance(p, target), 1.6f);
    } else if (i % 3 == 1) {
      BALL_kick(nullptr, target, n, curl, 0, false, false);
      Predicted(n, p);
      // Flight tick n - 1 is the landing itself.
      // A low flight runs along the ground, where curl is lost.
      const bool bounced = BALL_state.velocity[1] < 3 || (ring.bounces.count > 0 && ring.bounces.ticks[0] < n - 1) ||
                           (ring.firstEventTick != -1 && ring.firstEventTick <= n);
      const float with = PlanarDistance(p, target);
      At(from[0], from[1], from[2]);
      float v[3];
      BALL_solveArrival(from, target, 0, n, v);
      BALL_launch(v[0], v[1], v[2], curl, BALL_state.backspin, n, -2.0f);
      Predicted(n, p);
      const float without = PlanarDistance(p, target);
      if (bounced || without < 24) continue;
      ++curled;
      EXPECT_LT(with, 0.1f * without);
    } else {
      float plan[3];
      const bool unplanned = BALL_planBouncingArrival(from, target, n, plan);
      BALL_kick(nullptr, target, n, curl, 0, true, false);
      EXPECT_EQ(BALL_state.curl, 0.0f);
      EXPECT_EQ(BALL_state.backspin, 0.0f);
      if (unplanned) continue;  // no one-bounce flight: a plain arrival
      Predicted(n, p);
      // A short kick may bounce too late to leave a tick to re-solve in.
      if (ring.bounces.count == 0 || ring.bounces.ticks[0] > n - 2) continue;
      ++aimed;
      EXPECT_LE(PlanarDistance(p, target), 4.0f);
    }
  }
  EXPECT_GT(straight, 500);
  EXPECT_GT(curled, 300);
  EXPECT_GT(aimed, 500);
}

// The correction of a curled kick turns the launch toward the target: the
// ball lands near it at tick n, far nearer than the same launch left
// uncorrected (turned the other way the miss grew instead).
TEST_F(BallKickTest, CorrectedCurledKicksLandOnTheirTargets) {
  const struct Case {
    float d, heading;
    int n;
    float curl;
  } cases[] = {{348, 0.0f, 16, 0.039f}, {348, 0.3f, 16, -0.039f}, {600, 0.1f, 30, 0.02f}, {900, -0.2f, 40, 0.03f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.d << " in " << c.n << ", curl " << c.curl);
    const float target[3] = {c.d * MATH_sinrev(c.heading), 0, -600 + c.d * MATH_cosrev(c.heading)};
    float p[3];
    At(0, 0, -600);
    BALL_kick(nullptr, target, c.n, c.curl, 0, false, false);
    Predicted(c.n, p);
    const float plain = PlanarDistance(p, target);
    At(0, 0, -600);
    BALL_kick(nullptr, target, c.n, c.curl, 0, false, true);
    Predicted(c.n, p);
    const float corrected = PlanarDistance(p, target);
    EXPECT_LT(corrected, 4.0f) << "uncorrected " << plain;
    EXPECT_LE(corrected, plain);
  }
}

// A ball off a body keeps that player as its last kicker (the placing
// before the launch clears the last kicker) and records one kick.
TEST_F(BallKickTest, BounceOffABodyKeepsItsPlayer) {
  balltest::WireTeams();
  MatchPlayer* p = balltest::Player(0, 1);
  At(0, 100, 0);
  BALL_state.velocity[2] = -10.0f;
  STATS_block.kickCount = 0;
  const float normal[3] = {0, 0, 1}, motion[3] = {0, 0, 3};
  BALL_bounceOffBody(p, BALL_surfaceContact(normal, motion, 0.5f, 0.8f), 0.0f, 1.0f);
  EXPECT_EQ(BALL_state.lastKicker, p);
  EXPECT_EQ(STATS_block.kickCount, 1);
  EXPECT_EQ(STATS_block.kickList[0].player, p);
}

// With every flight key 0 the solvers still give finite velocities.
TEST_F(BallKickTest, ZeroedFlightKeysGiveNoInfOrNaN) {
  for (int i = 0; i < BALL_FLIGHT_KEY_COUNT; ++i) SettingsStore::Instance()->SetFloat(BALL_FLIGHT_KEYS[i], 0);
  BALL_readFlightKeys();
  BALL_loadWeatherCoefficients(0);
  static BallTables t;
  BALL_buildTables(&t);
  BALL_tables = t;
  const float from[3] = {0, 0, 0}, to[3] = {300, 50, 900};
  for (int n : {0, 1, 30, 479}) {
    float v[3];
    BALL_solveArrival(from, to, 0.02f, n, v);
    for (float c : v) EXPECT_TRUE(std::isfinite(c)) << n;
    BALL_solveLaunchInTicks(from, to, n, 0.2f, v);
    for (float c : v) EXPECT_TRUE(std::isfinite(c)) << n;
    BALL_solveLob(from, to, 0, 200, true, 38, 26, v);
    for (float c : v) EXPECT_TRUE(std::isfinite(c)) << n;
    BALL_solveLaunch(from, to, 0, 20, 26, v);
    for (float c : v) EXPECT_TRUE(std::isfinite(c)) << n;
    At(0, 0, 0);
    BALL_kick(nullptr, to, n, 0, 0, n % 2 == 1, true);
    for (float c : BALL_state.velocity) EXPECT_TRUE(std::isfinite(c)) << n;
    At(0, 0, 0);
    BALL_kickToArriveAt(nullptr, to, n, 0, BALL_KICK_NO_COLLISIONS);
    for (float c : BALL_state.velocity) EXPECT_TRUE(std::isfinite(c)) << n;
  }
  EXPECT_TRUE(std::isfinite(BALL_apexOfArrival(0, 10, 30)));
  EXPECT_GE(BALL_solveKickSpeed(from, to, 100), 0);
}

// Lobs from the lob table: record n - 1 is flight tick n - 1, the n-th
// tick after the kick, so the ball is at the target's distance then.
TEST_F(BallKickTest, TableLobsArriveOnTheirTick) {
  Lcg rng{777};
  int lobs = 0;
  for (int i = 0; i < 400; ++i) {
    const int n = static_cast<int>(rng.In(15, 300));
    const float d = rng.In(480, 1400), heading = rng.Next();
    const float from[3] = {0, 0, 0}, target[3] = {d * MATH_sinrev(heading), 0, d * MATH_cosrev(heading)};
    if (BALL_tables.lob[n - 1].settleTick != n - 1) continue;
    float v[3];
    At(0, 0, 0);
    EXPECT_FALSE(BALL_solveLaunchInTicks(from, target, n, 0, v));
    ASSERT_EQ(v[1], BALL_tables.lob[n - 1].verticalSpeed);
    if (v[0] * v[0] + v[2] * v[2] > 70 * 70) continue;  // at the speed limit
    BALL_launch(v[0], v[1], v[2], 0, 0.2f, n, -2.0f);  // the kicks' lob backspin
    float p[3];
    Predicted(n, p);
    ++lobs;
    // Reading record n (one tick late) misses by a tick's travel, 2 units or more.
    EXPECT_NEAR(PlanarDistance(from, p), PlanarDistance(from, target), 0.5f) << n;
  }
  EXPECT_GT(lobs, 200);
}

// The loader takes the weather's file once, keeps tables loaded for the
// same weather, and builds them when the file is missing, short or failing.
class BallTableLoadTest : public BallKickTest {
 protected:
  void SetUp() override {
    BallKickTest::SetUp();
    scratch_.Enter("kivo_balltab");
    BALL_buildTables(&built_);
    for (int weather : {0, 1}) Write(weather, 1000.0f + weather, BALL_TABLE_BYTES);
    BALL_tablesWeather = -1;
  }
  void TearDown() override {
    scratch_.Leave();
    BALL_tablesWeather = -1;
    BallKickTest::TearDown();
  }
  // The built tables with a marker in the last filled record's curled distance.
  void Write(int weather, float marker, size_t bytes) {
    BallTables t = built_;
    t.lob[Last()].curlDistance = marker;
    static uint8_t image[BALL_TABLE_BYTES];
    BALL_writeTables(t, image);
    std::ofstream(BALL_tableFileName(weather), std::ios::binary).write(reinterpret_cast<const char*>(image), bytes);
  }
  int Last() const {
    int last = 0;
    for (int n = 0; n < BALL_TABLE_TICKS; ++n)
      if (built_.lob[n].settleTick == n) last = n;
    return last;
  }
  float Marker() const { return BALL_tables.lob[Last()].curlDistance; }
  static void Match(int weather) {
    SettingsStore::Instance()->SetInt("OPTIONS/WEATHER", weather);
    BALL_calculateTables();
    BALL_finishTableLoad();
  }
  BallTables built_;
  ScratchLoader scratch_;
};

TEST_F(BallTableLoadTest, WeatherPicksTheFileAndAKeptWeatherLoadsNothing) {
  Match(0);
  EXPECT_EQ(Marker(), 1000.0f);
  EXPECT_EQ(BALL_tablesWeather, 0);
  Write(0, 2000.0f, BALL_TABLE_BYTES);  // not read again while the weather stays
  Match(0);
  EXPECT_EQ(Marker(), 1000.0f);
  Match(1);
  EXPECT_EQ(Marker(), 1001.0f);
  EXPECT_EQ(BALL_tablesWeather, 1);
  Match(0);
  EXPECT_EQ(Marker(), 2000.0f);
}

TEST_F(BallTableLoadTest, MissingShortOrFailingFilesAreBuiltInstead) {
  struct Case {
    const char* what;
    size_t bytes;
  } cases[] = {{"short", BALL_TABLE_BYTES - 20}, {"missing", 0}, {"failing", BALL_TABLE_BYTES}};
  for (const Case& c : cases) {
    if (c.bytes == 0) std::filesystem::remove(BALL_tableFileName(0));
    else Write(0, c.bytes == BALL_TABLE_BYTES ? NAN : 1000.0f, c.bytes);
    BALL_tablesWeather = -1;
    std::memset(&BALL_tables, 0, sizeof BALL_tables);
    Match(0);
    EXPECT_EQ(0, std::memcmp(&BALL_tables, &built_, sizeof built_)) << c.what;
    EXPECT_EQ(BALL_tablesWeather, -1) << c.what;
  }
  SettingsStore::Instance()->SetInt("REBUILD_BALL_TABLES", 1);
  Write(0, 1000.0f, BALL_TABLE_BYTES);
  Match(0);
  EXPECT_EQ(0, std::memcmp(&BALL_tables, &built_, sizeof built_)) << "the key rebuilds";
}

}  // namespace
