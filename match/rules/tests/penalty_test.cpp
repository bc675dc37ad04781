// Penalties: the dive table's outcomes, the planned result at chosen
// factors, "PK_RESULT", the stick side by heading, the pressure kick, the
// kick indices and names (with the bounded shoot-out draw), and where the
// ball goes for each outcome.
#include "match/rules/penalty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchteam.h"
#include "match/core/simrand.h"
#include "match/core/tests/team_setup.h"
#include "match/players/goaliestate.h"
#include "platform/settings.h"

namespace {

// Entries are laid out as taker side x 20 + keeper side x 4 + planned result, so i % 4 recovers
// the plan. MISS in a name does not settle the outcome: entry 18 (PK_LR_MISS, plan 2) is a goal,
// while entry 51 (PK_CC_MISS, plan 3) goes off target.
TEST(PenaltyDives, EveryEntryHasItsOutcome) {
  int saves = 0;
  for (int i = 0; i < PENALTY_DIVES; ++i) {
    const PenaltyDive& d = PENALTY_dive(i);
    const std::string name = d.sequence;
    ASSERT_EQ(name.rfind("PK_", 0), 0u) << i;
    if (name.find("BLOCK") != std::string::npos) {
      EXPECT_EQ(d.outcome, PENALTY_SAVED) << i;
      EXPECT_TRUE(d.saveParameter == 0 || d.saveParameter == 1 || d.saveParameter == 3 || d.saveParameter == 5) << i;
      EXPECT_NE(i % 4, 3) << i;  // a kick planned off target is never saved
      ++saves;
    } else {
      EXPECT_EQ(d.outcome, i % 4 == 3 ? PENALTY_OFF_TARGET : PENALTY_GOAL) << i;
    }
  }
  EXPECT_EQ(saves, 15);
  // An index just past either end yields outcome 0, so the -1 that PENALTY_diveIndex returns for a
  // bad argument can be looked up as well.
  EXPECT_EQ(PENALTY_dive(-1).outcome, 0);
  EXPECT_EQ(PENALTY_dive(100).outcome, 0);
  // The rows pin the layout against the names: taker 4, keeper 3, result 1 is 80 + 12 + 1 = 93,
  // PK_ED_MISS. Reordering the table breaks them.
  const struct Case {
    int taker, keeper, result, index;
    const char* name;
  } cases[] = {{0, 0, 0, 0, "PK_AA_BLOCK_1"}, {0, 4, 2, 18, "PK_LR_MISS"}, {2, 2, 0, 48, "PK_CC_BLOCK"},
               {2, 2, 3, 51, "PK_CC_MISS"},   {4, 4, 1, 97, "PK_EE_BLOCK"}, {4, 3, 1, 93, "PK_ED_MISS"},
               {1, 0, 2, 22, "PK_BA_MISS"},   {3, 4, 0, 76, "PK_DD_BLOCK_2"}};
  for (const Case& c : cases) {
    EXPECT_EQ(PENALTY_diveIndex(c.taker, c.keeper, c.result), c.index);
    EXPECT_STREQ(PENALTY_dive(c.index).sequence, c.name) << c.index;
  }
  // Sides run from 0 to 4 and results from 0 to 3; one past either range gives -1 instead of
  // running into a neighbouring entry.
  EXPECT_EQ(PENALTY_diveIndex(5, 0, 0), -1);
  EXPECT_EQ(PENALTY_diveIndex(0, 0, 4), -1);
  // A weak kick where the keeper dives is saved; a fine one the other way
  // scores; one planned off target misses wherever he goes.
  for (int side = 0; side < 5; ++side) {
    EXPECT_EQ(PENALTY_dive(PENALTY_diveIndex(side, side, 0)).outcome, PENALTY_SAVED) << side;
    // The opposite side is 4 - side. The middle, 2, is its own opposite, so there the keeper is
    // sent to side 0 instead.
    EXPECT_EQ(PENALTY_dive(PENALTY_diveIndex(side, 4 - side == side ? 0 : 4 - side, 2)).outcome, PENALTY_GOAL);
    for (int keeper = 0; keeper < 5; ++keeper)
      EXPECT_EQ(PENALTY_dive(PENALTY_diveIndex(side, keeper, 3)).outcome, PENALTY_OFF_TARGET);
  }
}

TEST(PenaltyResult, CpuAndHumanRulesAtChosenFactors) {
  const struct Case {
    uint32_t r, v;
    float f13, f15, f16;
    int result;
  } cpu[] = {
      {101, 0, 0.0f, 1.0f, 0.0f, 3},   // beyond 10 x 1 + 88.5
      {98, 0, 0.0f, 1.0f, 0.0f, 0},    // 98 <= 98.5: 0 + 0.08
      {89, 0, 0.0f, 0.0f, 0.0f, 3},    // beyond 88.5
      {50, 49, 0.0f, 0.0f, 0.0f, 0},   // 0.49
      {50, 50, 0.0f, 0.0f, 0.0f, 1},   // 0.5
      {50, 84, 0.0f, 1.0f, 1.0f, 2},   // 0.84 + 0.16
      {50, 80, 1.0f, 1.0f, 1.0f, 1},   // 0.8 + 0.08
  };
  for (const Case& c : cpu)
    EXPECT_EQ(PENALTY_decideCpuResult(c.r, c.v, c.f13, c.f15, c.f16), c.result) << c.r << " " << c.v;
  // A human's result comes from the level alone, with no draw passed in. The rows sit on both
  // sides of each step: 0.84 and 0.85, 0.96 and 0.97, and a full 1.0, which overshoots to 3. A
  // factor moves the first step, since 0.76 with f15 at 1 already gives result 1.
  const struct Human {
    float level, f13, f15, f16;
    int result;
  } human[] = {{0.84f, 0.0f, 0.0f, 0.0f, 0},  {0.85f, 0.0f, 0.0f, 0.0f, 1}, {0.76f, 0.0f, 1.0f, 0.0f, 1},
               {0.96f, 0.0f, 0.0f, 0.0f, 1},  {0.97f, 0.0f, 0.0f, 0.0f, 2}, {0.999f, 0.0f, 0.0f, 0.0f, 2},
               {1.0f, 0.0f, 0.0f, 0.0f, 3}};
  for (const Human& h : human)
    EXPECT_EQ(PENALTY_decideHumanResult(h.level, h.f13, h.f15, h.f16), h.result) << h.level;
}

TEST(PenaltyResult, PkResultKeyFixesEveryKick) {
  teamsetup::StartOnPitch();
  MatchPlayer* taker = teamsetup::Player(0, 9);
  SettingsStore* s = SettingsStore::Instance();
  // A fixed 0 must count as a set key and not as an absent one, so it is among the values tried.
  for (const int fixed : {0, 2, 3}) {
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    Settings_SetInt("PK_RESULT", fixed);
    // Repeated without reseeding, so a result that still depended on a draw would show up.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(PENALTY_decideResult(taker), fixed);
  }
  s->Shutdown();
}

// Headings are in turns, so -0.35 is the same direction as 0.65 and falls beside 0.6 on side 1. A
// band around 0.25 and -0.25 is the middle: 0.29 is inside it, 0.31 and 0.18 are not. A stick
// pushed less than halfway, as at 0.4 and 0.49, gives the middle whatever its heading.
TEST(PenaltyStick, SideByHeading) {
  const struct Case {
    float heading, magnitude;
    int side;
  } cases[] = {{0.25f, 1.0f, 2},  {0.29f, 1.0f, 2},  {0.31f, 1.0f, 0},  {0.5f, 1.0f, 0},   {0.6f, 1.0f, 1},
               {-0.35f, 1.0f, 1}, {-0.25f, 1.0f, 2}, {0.18f, 1.0f, 3},  {0.0f, 1.0f, 3},   {-0.1f, 1.0f, 4},
               {0.0f, 0.4f, 2},   {0.5f, 0.49f, 2}};
  for (const Case& c : cases) EXPECT_EQ(PENALTY_stickSideFor(c.heading, c.magnitude), c.side) << c.heading;
}

// Task 12 looks at the shoot-out flags, where either 0x2 or 0x4 is enough. Task 11 looks at
// period, seconds and score: level at 2000 in period 0 is pressure, at 1000 it is not, and in
// period 2 being one behind counts but two behind does not.
TEST(PenaltyPressure, ShootOutFlagsAndLateLevelOrOneBehind) {
  const struct Case {
    int task;
    uint32_t flags;
    int32_t period, seconds, own, other;
    bool pressure;
  } cases[] = {
      {12, 0x2, 4, 0, 0, 0, true},   {12, 0x4, 4, 0, 0, 0, true},    {12, 0x0, 4, 0, 0, 0, false},
      {11, 0, 0, 2000, 1, 1, true},  {11, 0, 0, 1000, 1, 1, false},  {11, 0, 1, 2000, 1, 1, false},
      {11, 0, 2, 10, 0, 1, true},    {11, 0, 2, 10, 0, 2, false},    {11, 0, 3, 10, 2, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PENALTY_isPressureKick(nullptr, c.task, c.flags, c.period, c.seconds, 2700, c.own, c.other), c.pressure)
        << c.task << " " << c.period << " " << c.seconds;
}

TEST(PenaltyKicks, IndicesNamesAndTheBoundedShootOutDraw) {
  char name[48];
  PENALTY_kickName(PENALTY_kickIndex(0, 0, false), name);
  EXPECT_STREQ(name, "PK_HARD_LF_L");
  // The other foot plays the same left-foot kick mirrored.
  const int right = PENALTY_kickIndex(1, 1, true);
  PENALTY_kickName(right, name);
  EXPECT_STREQ(name, "PK_SOFT_LF_R");
  EXPECT_TRUE(PENALTY_kickMirrored(right));
  EXPECT_FALSE(PENALTY_kickMirrored(PENALTY_kickIndex(0, 1, true)));
  // The variant is cut to its low two bits, 7 becoming 3. Foot adds 4, side 8 and the two flags 16
  // and 32, so this index is 3 + 4 + 0 + 16 + 32 = 55.
  EXPECT_EQ(PENALTY_shootoutKickIndex(7, 1, 0, true, true), 3 + 4 * (1 + 2 * (0 + 2 * (1 + 2 * 1))));
  PENALTY_shootoutKickName(PENALTY_shootoutKickIndex(0, 0, 0, false, false), name);
  EXPECT_STREQ(name, "PK_HARD_LF_L_SMALL_MISS_1");
  PENALTY_shootoutKickName(PENALTY_shootoutKickIndex(3, 0, 1, true, true), name);
  EXPECT_STREQ(name, "PK_SOFT_LF_R_SMALL_GOAL_4");
  // The 64 indices name the 32 left-foot kicks, each once per foot.
  std::string seen[64];
  for (int i = 0; i < 64; ++i) {
    PENALTY_shootoutKickName(i, name);
    seen[i] = name;
    EXPECT_NE(seen[i].find("_LF_"), std::string::npos) << i;
    // Bit 4 is the foot, which the name leaves out: indices 1 and 5 share a name, 1 and 2 must
    // not.
    for (int j = 0; j < i; ++j) EXPECT_EQ(seen[j] == seen[i], (j ^ i) == 4) << i << " " << j;
  }
  // Without the 64 in the bank the draw stops and the plain kick plays.
  Animation::SequenceBank::Clear();
  // Replaying the seed with four plain draws and comparing states pins how much of the random
  // stream a failed search uses up; a different count would shift every later draw.
  SIMRAND_seed(5);
  PENALTY_chooseShootoutKick(1, 0, false, true, name);
  EXPECT_STREQ(name, "PK_HARD_LF_L");
  const SimRandState after = SIMRAND_getState();
  SIMRAND_seed(5);
  for (int i = 0; i < 4; ++i) SIMRAND_next();
  EXPECT_TRUE(SIMRAND_getState() == after) << "four draws, then the plain kick";
  std::string error;
  // Now one variant of this kick can be found.
  ASSERT_TRUE(seamtest::LoadBank("seq PK_HARD_LF_L_SMALL_GOAL_3 kind=52 duration=40\n", &error)) << error;
  for (int i = 0; i < 20; ++i) {
    PENALTY_chooseShootoutKick(1, 0, false, true, name);
    // The plain kick stays a valid answer, since four draws may all pass over the one loaded
    // variant.
    if (std::strcmp(name, "PK_HARD_LF_L") != 0) EXPECT_STREQ(name, "PK_HARD_LF_L_SMALL_GOAL_3");
  }
  // The bank is shared by the whole process, so it is emptied for the tests that follow.
  Animation::SequenceBank::Clear();
}

TEST(PenaltyTarget, GoalsInsideOffTargetOutsideSavesWhereHeDives) {
  FIELD_clearRecord();
  FIELD_init(3552, 5520, 0);
  const float half = FIELD_pitch.halfGoalWidth;
  // Both ends are tried because the sides swap their x sign with the goal.
  for (const float goalZ : {FIELD_pitch.halfLength, -FIELD_pitch.halfLength})
    for (int side = 0; side < 5; ++side) {
      float t[3];
      PENALTY_targetFor(PENALTY_GOAL, side, 2, goalZ, 77, t);
      EXPECT_LT(std::fabs(t[0]), half) << side;
      EXPECT_LT(t[1], FIELD_pitch.goalHeight) << side;
      EXPECT_EQ(t[2], goalZ);
      PENALTY_targetFor(PENALTY_OFF_TARGET, side, 3, goalZ, 77, t);
      // Wide of the post, the middle's too (over the bar as well): a miss
      // over the middle would drop onto the net and roll in.
      EXPECT_GT(std::fabs(t[0]), half) << side;
      if (side == 2) EXPECT_GT(t[1], FIELD_pitch.goalHeight);
      // Sides 0 and 1 lie at +x for the goal at +z, mirrored at -z.
      if (side < 2) EXPECT_GT(t[0] * goalZ, 0.0f) << side;
      // Multiplying by goalZ folds both ends into one check: side 4 lies at -x for the goal at +z
      // and at +x for the one at -z, so the product is negative each time.
      if (side > 2) EXPECT_LT(t[0] * goalZ, 0.0f) << side;
    }
}

}  // namespace

