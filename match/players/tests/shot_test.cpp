// Shot execution on the fixture's teams (team 0 attacks +z, hl 2640) with
// the shipped flight keys: the worked figures of the measures, the human
// aim's mapping, a shooting gallery through the real flight, the symmetry
// of the two ends and the solvers' elevations.
#include "anim/body.h"
#include "match/players/playertask.h"
#include "match/players/pendingtouch.h"
#include "match/players/shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "match/core/ballflight.h"
#include "match/core/ballkick.h"
#include "match/core/ballpredict.h"
#include "match/core/hashstate.h"
#include "match/core/simrand.h"
#include "match/core/cpuchoice.h"
#include "match/core/cpusupport.h"
#include "match/players/tests/pass_fixture.h"
#include "platform/math.h"

namespace playertest {
namespace {

constexpr float kHgw = 201.408f;
constexpr float kHl = kLength / 2.0f;

class ShotTest : public passtest::PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    SettingsStore* s = SettingsStore::Instance();
    s->SetInt("ATTRIBUTE_EX", 80);
    s->SetInt("ATTRIBUTE_GOOD", 60);
    s->SetInt("ATTRIBUTE_AVG", 40);
    AI_state.gameState = GAMESTATE_INPLAY;
    SHOT_initState();
    SIMRAND_seed(3);
  }
  // The fixture's bank with the stand-in's shot kick (strike at 16).
  static void LoadKickBank() {
    std::string error;
    const std::string text = std::string(kBank) + "seq KICK_SHOT kind=1 group=1 duration=30 speed=1.0\n"
                                                  "event 27 16 offset=0 angle=0.0 distance=22 height=0\nevent 28 16\n";
    ASSERT_TRUE(seamtest::LoadBank(text.c_str(), &error)) << error;
  }
  // The CPU shooter of a side standing at (x, z) facing the heading, with
  // the ball at his feet; the other players far away.
  static MatchPlayer* Shooter(int side, float x, float z, float heading) {
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i) Place(P(t, i), -1500.0f + 100.0f * i, t ? 200.0f : -200.0f);
    MatchPlayer* p = P(side, 9);
    Place(p, x, z);
    p->body->SetHeading(heading);
    p->body->speed = 0.0f;
    Ball(x, z);
    BALL_state.position[1] = 0.0f;
    BALL_resetExpectedCache();  // the CPU's aim reads the expected ball
    return p;
  }
  static void Attribute(int team, int slot, int index, uint8_t value) {
    MatchSetup::Instance()->teams[team].players[slot].attributes[index] = value;
  }
};

TEST_F(ShotTest, WorkedFiguresOfSpeedWindowSpreadAndPressure) {
  MatchPlayer* p = Shooter(0, 0, kHl - 500, 0);
  SHOT_state.shooter = p;
  // The speed curve: 500 units give f = 4.78, high 29.17 (27.42 under 864),
  // low 21.82; beyond 960 the distance stops counting and the power grade
  // adds 4% (good) or 8% (excellent).
  struct Speed {
    float distance;
    bool forced;
    uint8_t power;
    float low, high;
  } speeds[] = {
      {500, false, 60, 21.82f, 29.166f * 0.94f},
      {500, true, 60, 21.82f, 29.166f * 0.95f},
      {960, false, 60, 28.609f, 35.958f},
      {1500, false, 60, 28.609f, 35.958f * 1.04f},
      {1500, false, 90, 28.609f, 35.958f * 1.08f},
  };
  for (const Speed& k : speeds) {
    Attribute(0, 9, 16, k.power);
    float low, high;
    SHOT_getSpeedRange(k.distance, k.forced, &low, &high);
    EXPECT_NEAR(low, k.low, 0.01f) << k.distance;
    EXPECT_NEAR(high, k.high, 0.01f) << k.distance;
  }
  // "TUNE_SHOT_POWER" scales only when it is there.
  SettingsStore::Instance()->SetFloat("TUNE_SHOT_POWER", 0.5f);
  float low, high;
  SHOT_getSpeedRange(500, false, &low, &high);
  EXPECT_NEAR(high, 29.166f * 0.94f * 0.5f, 0.01f);

  // The window: accuracy 0.5 at 480 gives g = 0.11 and 0.41 around 0.5.
  SHOT_state.accuracy = 0.5f;
  SHOT_getAccuracyWindow(480, 0, &low, &high);
  EXPECT_NEAR(low, 0.295f, 1e-5f);
  EXPECT_NEAR(high, 0.705f, 1e-5f);

  // The stick spread: 1120 for a perfect shooter on the line, hgw for an
  // average one at 1120.
  SHOT_state.accuracy = 1.0f;
  EXPECT_FLOAT_EQ(SHOT_getSpread(0), 1120.0f);
  SHOT_state.accuracy = 0.5f;
  EXPECT_FLOAT_EQ(SHOT_getSpread(1120), kHgw);

  // Pressure 1 (an opponent on his spot): power-up speed 38, 30 for an
  // excellent composure.
  Place(P(1, 4), 0, kHl - 500);
  for (uint8_t composure : {60, 90}) {
    Attribute(0, 9, 31, composure);
    SHOT_setup(p, 0, 0, 0);
    EXPECT_EQ(SHOT_getSpeedFor(p), composure == 90 ? 30 : 38);
    EXPECT_EQ(SHOT_getSpeedFor(P(0, 8)), 22);
  }
}

TEST_F(ShotTest, HumanAimMapsTheStickOntoTheGoalMouth) {
  struct Case {
    float c, g, k, aimed;
  } cases[] = {
      {100, 600, 200, 100},                        // inside the posts: as it is
      {kHgw + 50, 600, 200, 151.408f},             // compressed, then held near the post
      {kHgw + 864, 600, 200, kHgw + 200},          // the far end of the outer reach
      {-(kHgw + 864), 600, 200, -(kHgw + 200)},
      {kHgw + 864, kHgw + 864, 200, kHgw},         // no room beyond the spread: the post
      {-(kHgw + 864), kHgw + 864, 200, -kHgw},
  };
  for (const Case& k : cases) EXPECT_NEAR(SHOT_mapAimX(k.c, k.g, k.k), k.aimed, 0.05f) << k.c << " " << k.g;

  // Through the whole aim: a human 560 out with G = 600 (accuracy 0.684),
  // the stick crossing 50 outside the post.
  MatchPlayer* p = Shooter(0, 0, kHl - 560, 0);
  SHOT_state.shooter = p;
  SHOT_state.accuracy = 0.68392f;
  ASSERT_NEAR(SHOT_getSpread(560), 600.0f, 0.1f);
  const float stick = MATH_atan2rev(kHgw + 50, 560);
  const float aim = SHOT_adjustHumanAim(stick, 0);
  EXPECT_NEAR(560.0f * MATH_tanrev(aim), 151.4f, 0.2f);
}

// Where the live ball crosses the plane of the goal line (z = hl): x, or
// NaN when it does not get there within 90 ticks. A ball that turns back
// (off the bar) is carried on along its last step.
float CrossingX() {
  float at[3], before[3] = {BALL_state.position[0], 0, BALL_state.position[2]};
  float step[2] = {0, 0};
  for (int n = 1; n <= 90; ++n) {
    BALL_predictPosition(n, true, at);
    if (at[2] < before[2] && step[1] > 0.0f) return before[0] + step[0] * (kHl - before[2]) / step[1];
    if (at[2] >= kHl) {
      const float t = (kHl - before[2]) / (at[2] - before[2]);
      return before[0] + (at[0] - before[0]) * t;
    }
    step[0] = at[0] - before[0], step[1] = at[2] - before[2];
    before[0] = at[0], before[2] = at[2];
  }
  return NAN;
}

TEST_F(ShotTest, GalleryFromCentralSpotsCrossesBetweenThePosts) {
  // Within 10 yards there is no curl and no post aim: what is aimed inside
  // the posts arrives inside them, low, on target or high. The CPU shooter
  // re-aims at contact; a clear lane without a defender spares him the
  // bad-shot roll, so his own aim stays between the posts too.
  CPU_situation = CpuSituation{};
  CPU_situation.laneClear = 1;
  const float spots[][2] = {{0, kHl - 200}, {-120, kHl - 300}, {150, kHl - 420}, {60, kHl - 470}};
  const float aims[] = {-150, -60, 0, 90, 170};
  int shots = 0;
  for (const auto& spot : spots)
    for (float aimX : aims)
      for (float roll = 0.0f; roll <= 1.0f; roll += 0.125f) {
        const float heading = MATH_atan2rev(aimX - spot[0], kHl - spot[1]);
        MatchPlayer* p = Shooter(0, spot[0], spot[1], heading);
        SHOT_setup(p, heading, 0, 0);
        const int flags = SHOT_getTypeFlags(roll, 0);
        SHOT_launch(heading, flags, roll, heading);
        EXPECT_EQ(SHOT_state.shooter, nullptr);
        // The kick as it flies (re-aimed or not) is his shot: its touches
        // are the shot's.
        EXPECT_EQ(CONTACT_lastShot.serial, BALL_state.kickSerial);
        EXPECT_EQ(CONTACT_lastShot.shooter, p);
        const float x = CrossingX();
        EXPECT_LT(std::fabs(x), kHgw) << spot[0] << "," << spot[1] << " aim " << aimX << " roll " << roll;
        EXPECT_EQ(BALL_state.curl, 0.0f);
        ++shots;
      }
  EXPECT_EQ(STATS_block.teams[0].shotAttempts, shots);
}

TEST_F(ShotTest, TheOtherEndIsTheHalfTurn) {
  struct Case {
    float x, z, heading, roll;
  } cases[] = {{300, 1200, 0.02f, 0.5f}, {-500, 900, 0.06f, 0.9f}, {100, 600, -0.03f, 0.1f}, {-200, 400, 0.0f, 0.7f}};
  // The CPU's re-aim at contact mirrors too when no defender stands in a
  // clear lane (no bad-shot roll).
  CPU_situation = CpuSituation{};
  CPU_situation.laneClear = 1;
  for (const Case& k : cases) {
    float v[2][3], curl[2];
    for (int side = 0; side < 2; ++side) {
      const float sign = side ? -1.0f : 1.0f;
      const float h = side ? std::remainder(k.heading + 0.5f, 1.0f) : k.heading;
      MatchPlayer* p = Shooter(side, sign * k.x, sign * k.z, h);
      // The previous shot's flight must not move the expected ball.
      const float at[3] = {sign * k.x, 0.0f, sign * k.z};
      BALL_place(at, false);
      p->body->speed = 5.0f;
      SIMRAND_seed(11);
      SHOT_setup(p, h, 5.0f, 0);
      SHOT_launch(h, SHOT_getTypeFlags(k.roll, 0), k.roll, h);
      for (int i = 0; i < 3; ++i) v[side][i] = BALL_state.velocity[i];
      curl[side] = BALL_state.curl;
    }
    EXPECT_NEAR(v[1][0], -v[0][0], 1e-3f) << k.x << "," << k.z;
    EXPECT_NEAR(v[1][1], v[0][1], 1e-3f);
    EXPECT_NEAR(v[1][2], -v[0][2], 1e-3f);
    EXPECT_EQ(curl[1], curl[0]);
  }
}

TEST_F(ShotTest, NormalSolverElevationsBelowAndAboveTheWindow) {
  MatchPlayer* p = Shooter(0, 0, -1000, 0);
  SHOT_setup(p, 0, 0, 0);
  SHOT_state.windowLow = 0.3f;
  SHOT_state.windowHigh = 0.7f;
  struct Case {
    float distance, roll, lowDegrees, highDegrees;
  } cases[] = {
      {700, 0.1f, 0, 0}, {1200, 0.1f, 3, 6}, {2500, 0.2f, 3, 6},  // below: flat, 3-6 degrees far out
      {1840, 0.9f, 10, 16}, {3000, 0.8f, 10, 16},                // above, from 1840: 10-16 degrees
      {2000, 0.5f, 4, 4},                                         // inside, far: (0.5 of the window) x 8
  };
  for (const Case& k : cases)
    for (int seed = 0; seed < 20; ++seed) {
      SIMRAND_seed(seed);
      SHOT_state.distance = k.distance;
      float v[3];
      SHOT_solveNormal(25.0f, 0.0f, k.roll, 0.0f, 0x10, false, v);
      const float degrees = std::atan2(v[1], std::hypot(v[0], v[2])) * 57.29578f;
      EXPECT_GE(degrees, k.lowDegrees - 0.01f) << k.distance << " " << k.roll;
      EXPECT_LE(degrees, k.highDegrees + 0.01f) << k.distance << " " << k.roll;
      EXPECT_NEAR(std::hypot(std::hypot(v[0], v[2]), v[1]), 25.0f, 0.01f);
      BALL_endFlightOverride();
    }
}

TEST_F(ShotTest, ZeroFlightKeysGiveNoInfOrNaN) {
  SettingsStore* s = SettingsStore::Instance();
  for (const char* key : {"BALL_AIR_RESISTANCE_XZ", "BALL_AIR_RESISTANCE_Y", "BALL_GRAVITY",
                          "MAX_BALL_VELOCITY_XZ", "MAX_BALL_VELOCITY_Y"})
    s->SetFloat(key, 0.0f);
  BALL_init();
  for (float z : {kHl - 150, kHl - 600, kHl - 1500, kHl - 2400})
    for (float roll : {0.0f, 0.3f, 0.6f, 0.99f, 1.0f}) {
      const float h = MATH_atan2rev(-80.0f, kHl - z);
      MatchPlayer* p = Shooter(0, 0, z, h);
      SHOT_setup(p, h, 0, 0);
      SHOT_launch(h, SHOT_getTypeFlags(roll, 0), roll, h);
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(BALL_state.velocity[i])) << z << " " << roll;
        EXPECT_TRUE(std::isfinite(BALL_state.prediction.position[i])) << z << " " << roll;
      }
      EXPECT_TRUE(std::isfinite(BALL_state.curl));
    }
}

// A human on the ball in the opponents' half holds the shot button for 12
// ticks; the stand-in match plays on for 60. The shot list and the state
// hash after it.
struct ScriptedRun {
  std::vector<std::string> shots;
  uint64_t hash;
};
ScriptedRun ScriptedHumanShot(int seed) {
  SIMRAND_seed(seed);
  MatchPlayer* p = PlayerTest::P(0, 9);
  PlayerTest::Place(p, 120, kHl - 900);
  HumanController* c = CONTROLLER_get(0);
  c->player = p;
  p->controller = c;
  ++p->team->humanControllers;
  CONTROL_initActionList(c);
  // The ball is set down before his feet: written into the state alone its
  // prediction would still be the fixture's.
  const float feet[3] = {120.0f, 0.0f, kHl - 880.0f};
  BALL_place(feet, false);
  BALL_takePossession(p, true);
  for (int t = 0; t < 80; ++t) {
    ControllerInputBlock& in = c->input[c->activeBlock ^ 1];
    in = c->input[c->activeBlock];
    c->activeBlock ^= 1;
    in.field[CONTROLLER_LAYOUT_CHANNEL] = 4;
    in.field[0] = 20, in.field[1] = 100;  // the stick up the pitch, a little right
    in.field[7] = t >= 5 && t < 17 ? 1 : 0;
    CONTROLLER_tick(c);
    PLAYER_TASKS[p->task].update(p);
    Animation::SplitAdvance(p->body, 1);
    BALL_update(1);
    ++AI_clock.matchTick;
  }
  ScriptedRun run;
  for (int i = 0; i < STATS_block.shotCount; ++i) {
    const ShotRecord& r = STATS_block.shotList[i];
    std::ostringstream line;
    line << int(r.flags) << " " << r.playerId << " " << r.time << " " << r.position[0] << " " << r.position[2];
    run.shots.push_back(line.str());
  }
  run.hash = AI_hashState();
  return run;
}

TEST_F(ShotTest, ScriptedHumanShotRepeatsExactly) {
  LoadKickBank();
  const ScriptedRun first = ScriptedHumanShot(21);
  ASSERT_EQ(first.shots.size(), 1u);
  EXPECT_GT(BALL_state.lastKickKind & 4, 0);
  // From a fresh start: the same shot and the same state.
  TearDown();
  SetUp();
  LoadKickBank();
  const ScriptedRun second = ScriptedHumanShot(21);
  EXPECT_EQ(second.shots, first.shots);
  EXPECT_EQ(second.hash, first.hash);
}

TEST_F(ShotTest, TheLaunchNoteIsTheFlightAsStruckAndTheBranchTheRollChose) {
  // The soak's shot probe compares each flight with this note: it must hold
  // the velocity the ball was launched with, the solver's branch for the
  // roll against the window, and for a flight solved to the goal line the
  // point and the chosen speed that velocity carries.
  CPU_situation = CpuSituation{};
  CPU_situation.laneClear = 1;
  const float spots[][2] = {{0, kHl - 700}, {-300, kHl - 1000}, {250, kHl - 1300}};
  int launches = SHOT_lastLaunch.launches;
  int seen[SHOTBRANCHES] = {};
  for (const auto& spot : spots)
    for (float roll : {0.05f, 0.4f, 0.6f, 0.95f}) {
      const float heading = MATH_atan2rev(-spot[0], kHl - spot[1]);
      MatchPlayer* p = Shooter(0, spot[0], spot[1], heading);
      SHOT_setup(p, heading, 0, 0);
      SHOT_launch(heading, SHOT_getTypeFlags(roll, 0), roll, heading);
      const ShotLaunchNote& n = SHOT_lastLaunch;
      ASSERT_EQ(n.launches, ++launches);
      const char* where = n.roll < n.windowLow ? "below" : n.roll < n.windowHigh ? "inside" : "above";
      const int want = n.roll < n.windowLow    ? SHOTBRANCH_NORMAL_LOW
                       : n.roll < n.windowHigh ? SHOTBRANCH_NORMAL_IN
                                               : SHOTBRANCH_NORMAL_HIGH;
      EXPECT_EQ(n.branch, want) << spot[1] << " roll " << n.roll << " " << where;
      ++seen[n.branch];
      EXPECT_EQ(n.target[2], kHl);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(n.velocity[i], BALL_state.prediction.launchVelocity[i]);
      const float planar = std::hypot(n.velocity[0], n.velocity[2]);
      if (n.toPoint) {
        // The solver's horizontal speed comes from the travel-time table: a
        // tick's rounding away from the chosen one.
        EXPECT_NEAR(planar, n.speed, 0.03f * n.speed) << where;
        EXPECT_NEAR(CrossingX(), n.target[0], 8.0f) << where;
      } else {
        EXPECT_NEAR(std::hypot(planar, n.velocity[1]), n.speed, 1e-3f) << where;
      }
      BALL_endFlightOverride();
    }
  for (int b : {SHOTBRANCH_NORMAL_LOW, SHOTBRANCH_NORMAL_IN, SHOTBRANCH_NORMAL_HIGH}) EXPECT_GT(seen[b], 0) << b;
}

TEST_F(ShotTest, NothingWithoutAShooter) {
  EXPECT_EQ(SHOT_getTypeFlags(0.5f, 0), 0);
  const int32_t serial = BALL_state.kickSerial;
  EXPECT_FALSE(SHOT_launch(0, 0, 0.5f, 0));
  EXPECT_EQ(BALL_state.kickSerial, serial);
  EXPECT_EQ(SHOT_getSpeedFor(P(0, 9)), SHOT_BASE_SPEED);
}

}  // namespace
}  // namespace playertest
