// The direct free-kick shot: the meter's stops and their accuracy factor,
// the CPU's miss chance and scatter, curl and launch speed by accuracy, the
// goalkeeper's chance table by difficulty, the kick profile by location,
// the zones and their curl signs, and the goalkeeper's wall flag at the
// kick.
#include "match/rules/freekickshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/balltables.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/setplayrole.h"
#include "match/rules/takerplace.h"
#include "platform/settings.h"

namespace {

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

class FreeKickShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    SETPLAY_resetShot();
    SETPLAY_clearRoles();
    Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", 0);
  }
  void TearDown() override {
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  // Team 0's player 6 as the taker in task 41 with the meter at its start
  // values (band 10 .. 10 + width, the zone's ideal power).
  MatchPlayer* Taker(bool human) {
    MatchPlayer* t = P(0, 6);
    PLAYER_setTask(t, TASK_SETPLAY_TAKER, 0, 0, 0);
    static HumanController pad{};
    t->controller = human ? &pad : nullptr;
    ShotScratch* s = SETPLAY_shotScratch(t);
    std::memcpy(s->profile, SETPLAY_getKickProfile(), sizeof s->profile);
    ShotMeter = ShotMeterRecord{};
    ShotMeter.bandStart = 10.0f;
    ShotMeter.bandWidth = 10.0f;
    ShotMeter.target[0] = 0.0f;
    ShotMeter.target[1] = 48.0f;
    ShotMeter.target[2] = FIELD_pitch.halfLength;
    return t;
  }
};

// The accuracy factor of each pair of stops in zone 1 (ideal 90), band
// 10 .. 20: on the ideal perfect; above it over-hit; inside the band the
// power moves up to 7.5 toward the ideal; a falling meter run out over-hits.
TEST_F(FreeKickShotTest, MeterStopsGiveTheAccuracyFactor) {
  struct Case {
    float power, stop;
    float accuracy;
    bool overHit;
  } cases[] = {
      {90.0f, 50.0f, 1.0f, false},           // exactly on the ideal
      {95.0f, 50.0f, 2.0f, true},            // above it
      {55.0f, 50.0f, 35.0f / 70.0f, false},  // under-hit, outside the band
      {55.0f, 15.0f, 42.5f / 70.0f, false},  // in the band: +7.5
      {85.0f, 15.0f, 1.0f, false},           // in the band, corrected onto the ideal
      {55.0f, 10.0f, 35.0f / 70.0f, false},  // the band's start is outside it
      {55.0f, 20.0f, 35.0f / 70.0f, false},  // and so is its end
      {90.0f, 0.0f, 1.0f, true},             // the accuracy meter ran out
      {15.0f, 50.0f, 0.0f, false},           // below the band's end: 0
  };
  MatchPlayer* t = Taker(true);
  for (const Case& c : cases) {
    ShotMeter.power = c.power;
    ShotMeter.accuracyStop = c.stop;
    SETPLAY_computeShotParameters(t);
    const ShotScratch* s = SETPLAY_shotScratch(t);
    EXPECT_EQ(s->zone, 1);
    EXPECT_NEAR(s->accuracy, c.accuracy, 1e-6f) << c.power << " " << c.stop;
    EXPECT_EQ(s->overHit != 0, c.overHit) << c.power << " " << c.stop;
  }
  t->controller = nullptr;
}

// A whole human meter: aim, press (power rises at the level's speed),
// press on the ideal, press in the band; and one left alone that the
// automatic press opens and the falling meter over-hits.
TEST_F(FreeKickShotTest, HumanMeterRunsItsPhases) {
  MatchPlayer* t = Taker(true);
  ShotMeter.phase = METER_AIMING;
  t->taskTimer = 0;
  EXPECT_FALSE(SETPLAY_shotMeter(t));
  SETPLAY_requestTakerKick(t);
  EXPECT_FALSE(SETPLAY_shotMeter(t));
  EXPECT_EQ(ShotMeter.phase, METER_POWER);
  EXPECT_GT(SETPLAY_shotScratch(t)->kickTick, AI_clock.matchTick) << "scheduled at the first press";
  for (int i = 0; i < 10; ++i) SETPLAY_shotMeter(t);
  EXPECT_NEAR(ShotMeter.meter, 21.0f, 1e-4f) << "2.1 a tick at level 0";
  SETPLAY_requestTakerKick(t);
  SETPLAY_shotMeter(t);
  EXPECT_EQ(ShotMeter.phase, METER_ACCURACY);
  EXPECT_NEAR(ShotMeter.power, 21.0f - 2.1f, 1e-4f);
  SETPLAY_shotMeter(t);
  SETPLAY_requestTakerKick(t);
  EXPECT_TRUE(SETPLAY_shotMeter(t));
  EXPECT_NEAR(ShotMeter.accuracyStop, 21.0f - 2.1f + 2.1f, 1e-4f);

  // Left alone: the request comes by itself after 2000 ticks (750 online),
  // the power tops out at 100 and the falling meter runs out.
  for (const int online : {0, 1}) {
    AI_state.onlineMatch = static_cast<uint8_t>(online);
    ShotMeter = ShotMeterRecord{};
    ShotMeter.phase = METER_AIMING;
    const int wait = online ? 750 : 2000;
    for (t->taskTimer = 0; t->taskTimer <= wait; ++t->taskTimer) SETPLAY_shotMeter(t);
    EXPECT_EQ(ShotMeter.phase, METER_AIMING) << online;
    SETPLAY_shotMeter(t);
    EXPECT_EQ(ShotMeter.phase, METER_POWER) << online;
    int ticks = 0;
    while (!SETPLAY_shotMeter(t) && ticks < 1000) ++ticks;
    EXPECT_EQ(ShotMeter.power, 100.0f);
    EXPECT_EQ(ShotMeter.accuracyStop, 0.0f);
    SETPLAY_computeShotParameters(t);
    EXPECT_TRUE(SETPLAY_shotScratch(t)->overHit);
  }
  AI_state.onlineMatch = 0;
  t->controller = nullptr;
}

// The stick keeps the target in the goal mouth and the swerve point in the
// upper half disc of radius 100.
TEST_F(FreeKickShotTest, AimStaysInTheGoalAndTheHalfDisc) {
  MatchPlayer* t = Taker(true);
  HumanController* pad = t->controller;
  pad->stickMagnitude = 1.0f;
  pad->rawStickHeading = 0.2f;
  ShotMeter.phase = METER_AIMING;
  for (int i = 0; i < 500; ++i) SETPLAY_shotMeter(t);
  const float r = BALL_state.radius;
  EXPECT_LE(std::fabs(ShotMeter.target[0]), FIELD_pitch.halfGoalWidth - r + 1e-3f);
  EXPECT_NEAR(std::fabs(ShotMeter.target[0]), FIELD_pitch.halfGoalWidth - r, 1e-3f) << "pushed to the post";
  EXPECT_NEAR(ShotMeter.target[1], FIELD_pitch.goalHeight - r, 1e-3f) << "and to the bar";
  EXPECT_GE(ShotMeter.swerve[1], 0.0f);
  EXPECT_LE(std::hypot(ShotMeter.swerve[0], ShotMeter.swerve[1]), 100.0f + 1e-3f);
  pad->stickMagnitude = 0.0f;
  t->controller = nullptr;
}

// Zones by swerve point and foot, and the curl each zone takes.
TEST_F(FreeKickShotTest, ZonesAndTheirCurl) {
  struct Case {
    float side, lift;
    int footed;
    int zone;
    float curl;  // in profile curls (0.025 at location 0)
  } cases[] = {
      {-50.0f, 10.0f, 0, 0, -0.5f}, {0.0f, 10.0f, 0, 1, 0.0f},  {50.0f, 10.0f, 0, 2, 1.0f},
      {-50.0f, 60.0f, 0, 3, -0.5f}, {0.0f, 60.0f, 0, 4, 0.0f},  {50.0f, 60.0f, 0, 5, 1.0f},
      {-50.0f, 10.0f, 1, 2, -1.0f}, {50.0f, 10.0f, 1, 0, 0.5f}, {-50.0f, 60.0f, 1, 5, -1.0f},
      {50.0f, 60.0f, 1, 3, 0.5f},   {33.0f, 50.0f, 0, 1, 0.0f},
  };
  MatchPlayer* t = Taker(false);
  ShotScratch* s = SETPLAY_shotScratch(t);
  for (const Case& c : cases) {
    ShotMeter.swerve[0] = c.side, ShotMeter.swerve[1] = c.lift;
    s->footed = c.footed;
    s->zone = SETPLAY_getShotZone(t);
    EXPECT_EQ(s->zone, c.zone) << c.side << " " << c.lift << " " << c.footed;
    EXPECT_FLOAT_EQ(SETPLAY_getShotCurl(t), c.curl * 0.025f) << c.zone;
  }
}

TEST_F(FreeKickShotTest, CurlAndSpeedByAccuracy) {
  struct Case {
    float f, curl, speed;
  } cases[] = {
      {-1.0f, 0.015f, 8.5f}, {0.0f, 0.015f, 8.5f}, {0.5f, 0.0225f, 9.25f}, {1.0f, 0.03f, 10.0f},
      {1.5f, 0.025f, 10.5f}, {2.0f, 0.02f, 11.0f}, {3.0f, 0.02f, 11.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SETPLAY_curlByAccuracy(0.03f, c.f), c.curl, 1e-6f) << c.f;
    EXPECT_NEAR(SETPLAY_speedByAccuracy(10.0f, 0.85f, 1.1f, c.f), c.speed, 1e-5f) << c.f;
  }
  // A curl of 0.02 or less keeps its value above f = 1, as a negative one does.
  EXPECT_EQ(SETPLAY_curlByAccuracy(0.0125f, 2.0f), 0.0125f);
  EXPECT_EQ(SETPLAY_curlByAccuracy(-0.03f, 1.7f), -0.03f);
}

// The launch: a perfect shot is solved for the profile's launch time with
// its full curl; an over-hit shot goes for 32 over the bar at f 1.5 with
// half the applied curl.
TEST_F(FreeKickShotTest, OverHitShotAimsOverTheBarWithHalfTheCurl) {
  ASSERT_NO_FATAL_FAILURE(passtest::LoadShippedTuning());
  BALL_init();
  static BallTables built;
  static bool ready = false;
  if (!ready) BALL_buildTables(&built), ready = true;
  BALL_tables = built;
  MatchPlayer* t = Taker(false);
  ShotScratch* s = SETPLAY_shotScratch(t);
  const float spot[3] = {0.0f, 0.0f, FIELD_pitch.halfLength - 1200.0f};
  for (int i = 0; i < 3; ++i) BALL_state.position[i] = spot[i];
  s->target[0] = 100.0f, s->target[1] = 60.0f, s->target[2] = FIELD_pitch.halfLength;
  s->zone = 2;  // full curl, 0.025 at location 0
  float perfect[3], over[3], curl = 0.0f;
  SETPLAY_computeShotVelocity(t, 1.0f, false, perfect, &curl);
  EXPECT_FLOAT_EQ(curl, 0.025f);
  EXPECT_EQ(s->target[1], 60.0f);
  SETPLAY_computeShotVelocity(t, 1.0f, true, over, &curl);
  EXPECT_FLOAT_EQ(curl, SETPLAY_curlByAccuracy(0.025f, 1.5f) * 0.5f);
  EXPECT_EQ(s->target[1], FIELD_pitch.goalHeight + 32.0f);
  EXPECT_GT(over[1], perfect[1]) << "rising for over the bar";
  const float planarPerfect = std::hypot(perfect[0], perfect[2]);
  // The profile's 43 ticks to the line: drag slows the ball, so it leaves a
  // little faster than 1200 / 43.
  EXPECT_GT(planarPerfect * 43.0f, 1200.0f);
  EXPECT_LT(planarPerfect * 43.0f, 1200.0f * 1.2f);
}

// The CPU's miss chance by attributes (80/80: 46), bounded 10 .. 80; a
// miss puts the target beyond the post (a centred one stays centred) and,
// for draws not a multiple of 3, over the bar; otherwise the target is
// scaled by 0.81 .. 1.0.
TEST_F(FreeKickShotTest, CpuErrorMissesOrScatters) {
  struct Case {
    int a15, a16, chance;
  } cases[] = {{80, 80, 46}, {100, 100, 40}, {0, 0, 73}, {50, 60, 55}, {99, 99, 40}};
  for (const Case& c : cases)
    EXPECT_EQ(SETPLAY_cpuMissChance(c.a15, c.a16), c.chance) << c.a15 << " " << c.a16;
  int misses = 0, scatters = 0;
  SIMRAND_seed(7);
  for (int i = 0; i < 2000; ++i) {
    float target[2] = {150.0f, 100.0f};
    SETPLAY_applyCpuShotError(target, 80, 80);
    if (target[0] > FIELD_pitch.halfGoalWidth - 1e-3f) {
      ++misses;
      EXPECT_TRUE(target[1] == 100.0f || target[1] >= FIELD_pitch.goalHeight);
    } else {
      ++scatters;
      const float scale = target[0] / 150.0f;
      EXPECT_GE(scale, 0.81f - 1e-5f);
      EXPECT_LE(scale, 1.0f + 1e-5f);
      EXPECT_NEAR(target[1] / 100.0f, scale, 1e-5f);
    }
  }
  EXPECT_NEAR(misses / 2000.0f, 46.0f / 101.0f, 0.04f);
  float centred[2] = {0.0f, 0.0f};
  SIMRAND_seed(3);
  for (int i = 0; i < 50; ++i) SETPLAY_applyCpuShotError(centred, 0, 0);
  EXPECT_EQ(centred[0], 0.0f);
}

// The draw that beats the goalkeeper at each level (level 4 reads as 3),
// and the rates over 100,000 seeded draws.
TEST_F(FreeKickShotTest, KeeperBeatenByTheDifficultyTable) {
  struct Case {
    int level;
    uint32_t first;  // the smallest draw that beats him
  } cases[] = {{0, 10000}, {1, 7500}, {2, 3500}, {3, 2500}, {4, 2500}};
  for (const Case& c : cases) {
    Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", c.level);
    EXPECT_TRUE(SETPLAY_isKeeperBeaten(c.first)) << c.level;
    EXPECT_FALSE(SETPLAY_isKeeperBeaten(c.first - 1)) << c.level;
    SIMRAND_seed(11);
    int beaten = 0;
    for (int i = 0; i < 100000; ++i) beaten += SETPLAY_isKeeperBeaten(SIMRAND_next() % 10001u) ? 1 : 0;
    // The generator's 65536 values fold unevenly onto 0 .. 10000.
    int above = 0;
    for (uint32_t v = 0; v < 65536u; ++v) above += v % 10001u >= c.first ? 1 : 0;
    const double expected = above / 65536.0;
    EXPECT_NEAR(beaten / 100000.0, expected, 0.004) << c.level;
  }
  Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", 4);
  EXPECT_FLOAT_EQ(SETPLAY_meterSpeed(), 3.6f) << "level 4 reads the last entry";
}

// A location's row is copied; one above 12 keeps the last; a match starts
// on location 0's row.
TEST_F(FreeKickShotTest, KickProfileByLocation) {
  EXPECT_EQ(SETPLAY_getKickProfile()[PROFILE_LAUNCH], 43.0f);
  SETPLAY_setKickProfile(7);
  EXPECT_EQ(SETPLAY_getKickProfile()[PROFILE_LAUNCH], 39.0f);
  EXPECT_EQ(SETPLAY_getKickProfile()[PROFILE_LOW], 0.75f);
  SETPLAY_setKickProfile(13);
  EXPECT_EQ(SETPLAY_getKickProfile()[PROFILE_LAUNCH], 39.0f);
  SETPLAY_setKickProfile(3);
  EXPECT_EQ(SETPLAY_getKickProfile()[PROFILE_FLIGHT3], -0.37f);
  SETPLAY_resetShot();
  EXPECT_EQ(SETPLAY_getKickProfile()[PROFILE_FLIGHT3], -0.52f);
  EXPECT_EQ(SETPLAY_getKickProfile()[PROFILE_CURL], 0.025f);
}

}  // namespace

namespace {

// The kick alternatives: two right-foot (straight, curl side 1), two
// left-foot (curl side 2, straight), and one without a marker (right foot,
// straight).
constexpr char kTakerBank[] =
    "seq ROLE kind=40 duration=56 next=ROLE\n"
    "event 21 0 angle=0.05\nevent 27 30 angle=0.05 distance=150\n"
    "alternatives R0 R1 L2 L0 PLAIN\n"
    "seq R0 kind=40 duration=56\nevent 21 0 angle=0.05\nevent 44 0 angle=0 height=0\nevent 27 30 angle=0.05 "
    "distance=150\n"
    "seq R1 kind=40 duration=56\nevent 21 0 angle=0.07\nevent 44 0 angle=0 height=1\nevent 27 30 angle=0.07 "
    "distance=120\n"
    "seq L2 kind=40 duration=56\nevent 21 0 angle=-0.07\nevent 44 0 angle=1 height=2\nevent 27 30 "
    "angle=-0.07 distance=120\n"
    "seq L0 kind=40 duration=56\nevent 21 0 angle=-0.05\nevent 44 0 angle=1 height=0\nevent 27 30 "
    "angle=-0.05 distance=150\n"
    "seq PLAIN kind=40 duration=56\nevent 27 30 distance=100\n";

TEST_F(FreeKickShotTest, TakerAlternativeByFootAndCurlSide) {
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank(kTakerBank, &error)) << error;
  const Animation::Bank::Sequence* role = Animation::SequenceBank::FindByName("ROLE");
  struct Case {
    int foot, curlSide;
    const char* pick;
  } cases[] = {
      {0, 0, "PLAIN"},  // the last right-foot one: no marker counts as right, straight
      {0, 1, "R1"},    {0, 2, "PLAIN"}, {1, 2, "L2"}, {1, 0, "L0"}, {1, 1, "L0"},
  };
  for (const Case& c : cases) {
    const Animation::Bank::Sequence* pick = SETPLAY_pickTakerAlternative(role, c.foot, c.curlSide);
    ASSERT_NE(pick, nullptr) << c.foot << " " << c.curlSide;
    EXPECT_STREQ(pick->name, c.pick) << c.foot << " " << c.curlSide;
  }
  EXPECT_EQ(SETPLAY_pickTakerAlternative(Animation::SequenceBank::FindByName("R0"), 0, 0), nullptr)
      << "no alternatives: nothing changes";

  // Placed for a target straight up the pitch from the spot: he faces the
  // target less the kick's phase heading and stands the contact distance
  // back from the ball along it.
  const float spot[3] = {0.0f, 0.0f, 1000.0f};
  for (int i = 0; i < 3; ++i) BALL_state.restartSpot[i] = spot[i];
  const float target[3] = {0.0f, 32.0f, 2760.0f};
  TakerPlacement placement{Animation::SequenceBank::FindByName("R1")->Index(), {}, 0.0f};
  SETPLAY_placeKickTaker(P(0, 6), 1, target, &placement);  // no role: the animation stays
  EXPECT_EQ(placement.animation, Animation::SequenceBank::FindByName("R1")->Index());
  EXPECT_NEAR(placement.heading, -0.07f, 1e-6f);
  float d = 0.0f, h = 0.0f;
  MATH_distanceAndHeadingXZ(placement.runUp, spot, &d, &h);
  EXPECT_NEAR(d, 120.0f, 1e-3f);
  EXPECT_NEAR(Animation::WrapTurn(h - placement.heading), 0.07f, 1e-5f)
      << "the ball lies along the contact direction";

  // A role's run start lies the contact distance back from the point,
  // along the role heading turned by the contact direction (the other way
  // when the role is mirrored).
  for (const bool mirror : {false, true}) {
    SetPlayRole r{};
    r.heading = 0.25f;
    r.mirror = mirror;
    const float point[3] = {100.0f, 0.0f, 200.0f};
    float start[3];
    SETPLAY_placeRunStart(&r, role, point, start);
    MATH_distanceAndHeadingXZ(start, point, &d, &h);
    EXPECT_NEAR(d, 150.0f, 1e-3f) << mirror;
    EXPECT_NEAR(Animation::WrapTurn(h - (mirror ? 0.2f : 0.3f)), 0.0f, 1e-5f) << mirror;
  }
}

}  // namespace
