// The pitch record and the FIELD_ tests on a 3360 x 5280 pitch (hw 1680,
// hl 2640): each test's boundaries as a table, the lines on both sides.
#include "match/core/field.h"

#include <gtest/gtest.h>

#include <cmath>

#include "match/core/ballstate.h"
#include "match/core/matchapi.h"
#include "platform/settings.h"

namespace {

// Checks the pitch geometry against fixed numbers for one pitch size. The fixture clears the
// shared records and runs FIELD_init, which fills the FIELD_pitch that the area, distance, spot
// and clamp calls depend on. The tests walk tables whose points lie on a line or just beside it,
// so a changed comparison shows as a single failing row. The record test also goes through the
// settings store, and the restart test sets the ball position that its rule reads.
constexpr float kWidth = 3360.0f, kLength = 5280.0f;

class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AI_resetRecords();
    FIELD_clearRecord();
    FIELD_init(kWidth, kLength, 0);  // no loader in these tests: the stadium stays empty
  }
  void TearDown() override {
    FIELD_releaseCollisionGeometry();
    AI_resetRecords();
  }
};

TEST_F(FieldTest, RecordFromWidthAndLength) {
  const PitchRecord& p = FIELD_pitch;
  struct Row {
    const char* name;
    float actual, expected;
  };
  // The rows copy the floats while the table is built, so the later FIELD_clearRecord cannot
  // change them. The area lines are distances from the centre: 2640 - 864 = 1776 for the penalty
  // area and 2640 - 288 = 2352 for the goal area.
  const Row rows[] = {
      {"halfWidth", p.halfWidth, 1680.0f},
      {"halfLength", p.halfLength, 2640.0f},
      {"surroundsWidth", p.surroundsWidth, 5472.0f},
      {"halfSurroundsLength", p.halfSurroundsLength, 3936.0f},
      {"penaltyAreaLine", p.penaltyAreaLine, 1776.0f},
      {"goalAreaLine", p.goalAreaLine, 2352.0f},
      {"penaltyAreaHalfWidth", p.penaltyAreaHalfWidth, 1056.0f},
      {"goalAreaHalfWidth", p.goalAreaHalfWidth, 480.0f},
      {"halfGoalWidth", p.halfGoalWidth, 201.408f},
      {"penaltySpot -z", p.penaltySpots[0].z, -2064.0f},
      {"penaltySpot +z", p.penaltySpots[1].z, 2064.0f},
      {"goalLine 0", p.goalLines[0], -2640.0f},
      {"defensiveThird 1", p.defensiveThirdLines[1], 880.0f},
      {"inverseHalfLength", p.inverseHalfLength, 1.0f / 2640.0f},
      {"fraction W/3", p.fractions[4], 1120.0f},
      {"fraction L*0.2", p.fractions[1], 1056.0f},
      {"bench 0 x", p.benchPoints[0].x, 2400.0f},
      {"bench 3 z", p.benchPoints[3].z, 112.0f},
      {"endPoint 1 z", p.endPoints[1].z, 2640.0f},
      {"value432", p.value432, 432.0f},
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(r.actual, r.expected) << r.name;

  // The bench points follow their switch.
  FIELD_clearRecord();
  // The switch has to be set between the two calls: the clear puts it back to on, as the bench
  // rows above show, and FIELD_init goes by it.
  FIELD_pitch.benchPointsEnabled = 0.0f;
  FIELD_init(kWidth, kLength, 0);
  EXPECT_EQ(FIELD_pitch.benchPoints[0].x, 0.0f);

  // The AI init's one call reads the size from the settings.
  SettingsStore* settings = SettingsStore::Instance();
  settings->Shutdown();
  settings->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  settings->SetFloat("FIELD_WIDTH", 3000.0f);
  settings->SetFloat("FIELD_LENGTH", 5000.0f);
  FIELD_setUp(3);
  EXPECT_EQ(FIELD_pitch.halfWidth, 1500.0f);
  EXPECT_EQ(FIELD_pitch.goalLines[1], 2500.0f);
  // 1500 + 720, the same 720 beyond the touch line as 2400 on the wide pitch. The bench points are
  // back, so FIELD_setUp does not keep the switch turned off above.
  EXPECT_EQ(FIELD_pitch.benchPoints[1].x, 2220.0f);
  // The store is shared by the process; closing it keeps 3000 x 5000 from reaching later tests.
  settings->Shutdown();
}

TEST_F(FieldTest, AreaTests) {
  enum Test { PENALTY, GOAL, PENALTY_AT_0, PENALTY_AT_1, GOAL_AT_0, GOAL_AT_1, ON_PITCH };
  struct Row {
    Test test;
    MathVec3 point;
    bool expected;
  };
  // End 0 is the -z end and end 1 the +z end; the tests without an end accept both. The plain
  // penalty test leaves out x 1056 and z 1776, while the form for one end takes the corner where
  // the two meet, so a caller cannot swap one for the other.
  const Row rows[] = {
      {GOAL, {480, 0, 2400}, true},  // |x| = 480 is inside
      {GOAL, {-480, 0, -2400}, true},
      {GOAL, {481, 0, 2400}, false},
      {GOAL, {0, 0, 2352}, true},    // its front line is inside
      {GOAL, {0, 0, 2640}, false},   // the goal line is not
      {GOAL, {0, 0, -2640}, false},
      {PENALTY, {1055, 0, 1777}, true},
      {PENALTY, {1056, 0, 2000}, false},
      {PENALTY, {0, 0, 1776}, false},  // on its front line: outside
      {PENALTY, {0, 0, -3000}, true},  // no goal-line bound
      {PENALTY_AT_1, {1056, 0, 1776}, true},  // lines count
      {PENALTY_AT_1, {0, 0, 2640}, true},
      {PENALTY_AT_1, {0, 0, 2641}, false},
      {PENALTY_AT_1, {0, 0, -2000}, false},
      {PENALTY_AT_0, {0, 0, -2000}, true},
      {PENALTY_AT_0, {0, 0, 2000}, false},
      {PENALTY_AT_0, {-1057, 0, -2000}, false},
      {GOAL_AT_1, {480, 0, 2640}, true},
      {GOAL_AT_1, {0, 0, 2351}, false},
      {GOAL_AT_0, {0, 0, -2352}, true},
      {GOAL_AT_0, {0, 0, 2500}, false},
      {ON_PITCH, {1680, 0, -2640}, true},
      {ON_PITCH, {1680.5f, 0, 0}, false},
      {ON_PITCH, {0, 0, 2641}, false},
  };
  for (const Row& r : rows) {
    bool got = false;
    switch (r.test) {
      case PENALTY: got = FIELD_isInPenaltyArea(r.point); break;
      case GOAL: got = FIELD_isInGoalArea(r.point); break;
      case PENALTY_AT_0: got = FIELD_isInPenaltyAreaAtEnd(0, r.point); break;
      case PENALTY_AT_1: got = FIELD_isInPenaltyAreaAtEnd(1, r.point); break;
      case GOAL_AT_0: got = FIELD_isInGoalAreaAtEnd(0, r.point); break;
      case GOAL_AT_1: got = FIELD_isInGoalAreaAtEnd(1, r.point); break;
      case ON_PITCH: got = FIELD_isOnPitch(r.point); break;
    }
    EXPECT_EQ(got, r.expected) << "test " << r.test << " at (" << r.point.x << ", " << r.point.z << ")";
  }
}

TEST_F(FieldTest, DistancesSpotsAndClamp) {
  // The boundary distance is signed, positive on the pitch and negative beyond a line. The goal
  // mouth distance runs to the nearest point between the posts.
  struct Distance {
    MathVec3 point;
    float boundary, goalMouth;
  };
  const float post = 201.408f;
  // The boundary value is the smaller of 1680 - |x| and 2640 - |z|: at (-1800, -2650) these are
  // -120 and -10, which gives -120.
  const Distance rows[] = {
      {{1600, 0, 0}, 80.0f, std::hypot(1600.0f - post, 2640.0f)},   // near the touch line; z = 0 takes the -z goal
      {{0, 0, 2600}, 40.0f, 40.0f},                                  // inside, near the goal line
      {{1700, 0, 0}, -20.0f, std::hypot(1700.0f - post, 2640.0f)},   // beyond one line: that overshoot
      {{1700, 0, 2700}, -60.0f, std::hypot(1700.0f - post, 60.0f)},  // beyond both: the more negative
      {{-1800, 0, -2650}, -120.0f, std::hypot(1800.0f - post, 10.0f)},
      {{-150, 0, -2000}, 640.0f, 640.0f},  // inside the mouth's width: straight to the line
  };
  for (const Distance& r : rows) {
    EXPECT_FLOAT_EQ(FIELD_distanceToBoundary(r.point), r.boundary) << r.point.x << ", " << r.point.z;
    EXPECT_FLOAT_EQ(FIELD_distanceToGoalMouth(r.point), r.goalMouth) << r.point.x << ", " << r.point.z;
  }

  struct Spot {
    MathVec3 reference;
    MathVec3 corner, goalKick;
  };
  // The signs of the reference pick the quarter of the pitch, and a z of 0 counts as +z. The
  // corner spot is 1680 - 38 and 2640 - 16; the goal kick spot is 480 - 16 and 2352 + 32, inside
  // the goal area.
  const Spot spots[] = {
      {{0, 0, -5}, {1642, 0, -2624}, {464, 0, -2384}},  // x = 0 counts as +x
      {{-3, 0, 10}, {-1642, 0, 2624}, {-464, 0, 2384}},
      {{7, 0, 0}, {1642, 0, 2624}, {464, 0, 2384}},
  };
  for (const Spot& s : spots) {
    MathVec3 corner, goalKick;
    FIELD_getCornerSpot(s.reference, &corner);
    FIELD_getGoalKickSpot(s.reference, &goalKick);
    EXPECT_EQ(corner.x, s.corner.x);
    EXPECT_EQ(corner.z, s.corner.z);
    EXPECT_EQ(goalKick.x, s.goalKick.x);
    EXPECT_EQ(goalKick.z, s.goalKick.z);
    EXPECT_EQ(corner.y + goalKick.y, 0.0f);
  }

  // z 2630 is still on the pitch but moves too, because the clamp keeps 16 from the lines: 2640 -
  // 16 = 2624.
  MathVec3 wide = {-5000, 33, 2630};
  FIELD_clampToPitch(&wide);
  EXPECT_EQ(wide.x, -1664.0f);
  EXPECT_EQ(wide.y, 33.0f);
  EXPECT_EQ(wide.z, 2624.0f);
}

// Around the +z area: its line at 1776, the box grown by 32 reaches z 1744
// and |x| 1088; the rule looks from 1632 (144 short of the line) on.
TEST_F(FieldTest, RestartTargetsKeptOutOfThePenaltyArea) {
  struct Row {
    const char* name;
    float ballZ;
    int end;
    MathVec3 from, target, expected;
  };
  // The rule looks a short step from the player towards the target: from 1720 that step reaches
  // 1744, from 1700 it does not. A player in front of the grown line has the target's z held; one
  // beside the box has its x held at 1088 while z keeps its 2500.
  const Row rows[] = {
      {"ahead point inside: stop on the grown line", 100, 1, {0, 0, 1720}, {0, 0, 2500}, {0, 0, 1744}},
      {"ahead point short of the grown box", 100, 1, {0, 0, 1700}, {0, 0, 2500}, {0, 0, 2500}},
      {"too far out to look", 100, 1, {0, 0, 1600}, {0, 0, 2500}, {0, 0, 2500}},
      {"ball in the other half", -100, 1, {0, 0, 1720}, {0, 0, 2500}, {0, 0, 2500}},
      {"ball on the halfway line counts", 0, 1, {0, 0, 1720}, {0, 0, 2500}, {0, 0, 1744}},
      {"beside the box: kept out sideways", 100, 1, {1100, 0, 1760}, {0, 0, 2500}, {1088, 0, 2500}},
      {"beside the box on -x", 100, 1, {-1100, 0, 1760}, {0, 0, 2500}, {-1088, 0, 2500}},
      {"wrong end named: left alone", 100, 0, {0, 0, 1720}, {0, 0, 2500}, {0, 0, 2500}},
      {"-z end", -1, 0, {0, 0, -1720}, {0, 0, -2500}, {0, 0, -1744}},
      {"target at the player: no step, outside", 100, 1, {0, 0, 1740}, {0, 0, 1740}, {0, 0, 1740}},
  };
  for (const Row& r : rows) {
    // The rule takes the ball's half from this shared state, not from an argument, so it is set
    // before the call.
    BALL_state.position[2] = r.ballZ;
    MathVec3 target = r.target;
    FIELD_keepTargetOutOfPenaltyArea(r.end, r.from, &target);
    EXPECT_EQ(target.x, r.expected.x) << r.name;
    EXPECT_EQ(target.z, r.expected.z) << r.name;
  }
}

}  // namespace
