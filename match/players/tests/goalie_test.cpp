// The goalkeeper's state and helpers, the save catalogue, save planning, the
// shot alert and the save skill, on the ball's test stage with the shipped
// save catalogue compiled in-process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "anim/matchbank.h"
#include "match/core/ballkick.h"
#include "match/core/matchstats.h"
#include "match/core/servicelog.h"
#include "match/core/shotalert.h"
#include "match/core/shotthreat.h"
#include "match/core/simrand.h"
#include "match/core/teamtactics.h"
#include "match/core/tests/ball_testutil.h"
#include "match/players/difficulty.h"
#include "match/players/goaliegeom.h"
#include "match/players/goaliereact.h"
#include "match/players/goaliestate.h"
#include "match/players/pendingtouch.h"
#include "match/players/playerquery.h"
#include "match/players/savecat.h"
#include "match/players/saveplan.h"
#include "match/players/saveskill.h"
#include "match/players/shot.h"
#include "match/players/tests/savecat_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "platform/byteorder.h"
#include "tools/savecatgen/savecat_writer.h"

namespace {

using balltest::Player;

using savetest::CompileCatalogue;
using savetest::LoadShippedSaves;
using savetest::ShippedSaveSource;

class GoalieTest : public balltest::BallStage {
 protected:
  void SetUp() override {
    BallStage::SetUp();
    balltest::WireTeams();
    AI_teams[0].opponent = &AI_teams[1];
    AI_teams[1].opponent = &AI_teams[0];
    SettingsStore::Instance()->SetInt("FLAMBOYANT_AGGRESSION_THRESHOLD", 0);
    GOALIE_resetAll();
    // The save skill weighs the sides' strengths and the shot being launched:
    // neither until a test sets them.
    TEAM_tactics[0] = TEAM_tactics[1] = TeamTacticsState{};
    SHOT_initState();
    AI_state.gameState = GAMESTATE_INPLAY;
    // Side 1 attacks -z, so its goalkeeper keeps the +z goal.
    Stand(Keeper(), 0, balltest::kHl);
    Stand(Player(0, 0), 0, -balltest::kHl);
    GOALIE_setReferenceHeading(Keeper(), 0.5f);
    CONTACT_lastShot = ShotNote{-1, nullptr};
  }
  void TearDown() override {
    AI_teams[0].opponent = AI_teams[1].opponent = nullptr;
    Animation::SequenceBank::Clear();
    SAVECAT_clear();
    BallStage::TearDown();
  }
  static MatchPlayer* Keeper() { return Player(1, 0); }
  static MatchPlayer* Shooter() { return Player(0, 1); }
  // The ball at `from`, struck to arrive at `to` in n ticks.
  static void Shoot(const float* from, const float* to, int n) {
    std::memcpy(BALL_state.position, from, sizeof(float) * 3);
    BALL_kick(Shooter(), to, n, 0, 0, false, true);
  }
  // No plan yet, then a seeded shot from in front of the area to the goal
  // line, within `wide` either side of the middle and up to `high`.
  static void ShootSeeded(int wide, int high) {
    GOALIE_resetAll();
    GOALIE_setReferenceHeading(Keeper(), 0.5f);
    const float from[3] = {static_cast<float>(SIMRAND_range(0, 1600)) - 800.0f, 0,
                           balltest::kHl - 400.0f - static_cast<float>(SIMRAND_range(0, 1200))};
    const float to[3] = {static_cast<float>(SIMRAND_range(0, 2 * wide)) - static_cast<float>(wide),
                         static_cast<float>(SIMRAND_range(0, high)), balltest::kHl + 10.0f};
    Shoot(from, to, 25 + static_cast<int>(SIMRAND_range(0, 40)));
  }
};

// ---- state ---------------------------------------------------------------------

TEST_F(GoalieTest, AccessorsWorkOnTheRecordOfThePlayersSide) {
  GOALIE_setBallInHands(Keeper(), true);
  GOALIE_setActionTick(Player(1, 2), 77);
  EXPECT_TRUE(GOALIE_hasBallInHands(Player(1, 1)));  // an outfield player reads his keeper's record
  EXPECT_FALSE(GOALIE_hasBallInHands(Player(0, 0)));
  EXPECT_EQ(GOALIE_getActionTick(Keeper()), 77);
  const float to[3] = {10, 2, -4}, from[3] = {4, 1, 1};
  GOALIE_setSlide(Keeper(), to, from, 9);
  float offset[3];
  GOALIE_getSlideOffset(Keeper(), offset);
  EXPECT_EQ(offset[0], 6);
  EXPECT_EQ(offset[2], -5);
  EXPECT_EQ(GOALIE_getSlideTicks(Keeper()), 9);
  GOALIE_resetAll();
  EXPECT_FALSE(GOALIE_hasBallInHands(Keeper()));
  EXPECT_EQ(GOALIE_getActionTick(Keeper()), 0);
}

TEST_F(GoalieTest, SideMaskIsStandingForTheFirstEightTicksOfAMoveCodeAndAtPenalties) {
  GOALIE_noteMoveCode(Keeper(), 4);
  for (int tick = 0; tick < 7; ++tick) {
    EXPECT_EQ(GOALIE_getSaveSideMask(Keeper()), 1) << tick;
    GOALIE_noteMoveCode(Keeper(), 4);
  }
  EXPECT_EQ(GOALIE_getSaveSideMask(Keeper()), 1);
  GOALIE_noteMoveCode(Keeper(), 4);  // the run passes 7
  EXPECT_EQ(GOALIE_getSaveSideMask(Keeper()), 4);
  for (int state : {GAMESTATE_PENALTY, GAMESTATE_SHOOTOUT}) {
    AI_state.gameState = state;
    EXPECT_EQ(GOALIE_getSaveSideMask(Keeper()), 1);
  }
  AI_state.gameState = GAMESTATE_INPLAY;
  GOALIE_noteMoveCode(Keeper(), 2);  // a new code starts over
  EXPECT_EQ(GOALIE_getSaveSideMask(Keeper()), 1);
}

TEST_F(GoalieTest, FlamboyantKeysDecideTheirSideOnly) {
  SettingsStore* s = SettingsStore::Instance();
  const int aggression = PLAYER_getAttribute(Player(0, 0), 2, false);
  // Neither side key nor threshold: everybody (aggression at least 0).
  EXPECT_TRUE(GOALIE_isFlamboyant(Player(0, 0)));
  EXPECT_TRUE(GOALIE_isFlamboyant(Keeper()));
  s->SetInt("FLAMBOYANT_AGGRESSION_THRESHOLD", aggression + 1);
  EXPECT_FALSE(GOALIE_isFlamboyant(Player(0, 0)));
  s->SetInt("HOME_GOALIE_FLAMBOYANT", 1);
  EXPECT_TRUE(GOALIE_isFlamboyant(Player(0, 0)));
  EXPECT_FALSE(GOALIE_isFlamboyant(Keeper()));
  s->SetInt("FLAMBOYANT_AGGRESSION_THRESHOLD", 0);
  s->SetInt("HOME_GOALIE_FLAMBOYANT", 0);
  EXPECT_FALSE(GOALIE_isFlamboyant(Player(0, 0)));
  EXPECT_TRUE(GOALIE_isFlamboyant(Keeper()));
}

TEST_F(GoalieTest, PrepareRestartSetsTheReadyStanceByTask) {
  struct Row {
    int task;
    uint8_t before, expected;
  } rows[] = {{0, 1, 0}, {12, 1, 0}, {26, 1, 0}, {40, 1, 0}, {13, 0, 0}, {13, 1, 1}, {21, 1, 1}, {3, 0, 1}, {44, 0, 1}};
  MatchPlayer* k = Keeper();
  for (const Row& r : rows) {
    k->task = r.task;
    k->readyStance = r.before;
    k->setPlayFlag = 1;
    GOALIE_prepareRestart(k);
    EXPECT_EQ(k->readyStance, r.expected) << r.task;
    EXPECT_EQ(k->setPlayFlag, 0) << r.task;
  }
}

// He stands on the centre of the line he defends, facing the pitch, from
// either end and whatever point he was walking to.
TEST_F(GoalieTest, PlaceOnGoalLineByDefendedEnd) {
  struct Row {
    int attackDir;
    float z, heading;
  } rows[] = {{1, balltest::kHl, 0.5f}, {0, -balltest::kHl, 0.0f}};
  MatchPlayer* k = Keeper();
  const int kept = k->team->attackDir;
  for (const Row& r : rows) {
    k->team->attackDir = r.attackDir;
    Stand(k, 300.0f, 100.0f);
    const float elsewhere[3] = {-200.0f, 0.0f, 50.0f};
    k->body->SetTargetPosition(elsewhere, 0);
    GOALIE_placeOnGoalLine(k);
    const float* at = k->body->GetPosition();
    EXPECT_EQ(at[0], 0.0f) << r.attackDir;
    EXPECT_EQ(at[2], r.z) << r.attackDir;
    EXPECT_TRUE(k->body->hasMoveTarget) << r.attackDir;
    EXPECT_EQ(k->body->targetPosition[0], 0.0f) << r.attackDir;
    EXPECT_EQ(k->body->targetPosition[2], r.z) << r.attackDir;
    // Asked to face the pitch (a half turn wraps to -0.5); standing on his
    // target, he has no way to travel.
    EXPECT_EQ(std::fabs(k->body->facingRequest), r.heading) << r.attackDir;
  }
  k->team->attackDir = kept;
  GOALIE_placeOnGoalLine(nullptr);  // nothing to place
}

// ---- geometry and sequence helpers ---------------------------------------------

TEST_F(GoalieTest, GeometryEdgeCases) {
  const float a[3] = {100, 7, 50}, b[3] = {100, 30, 50}, out0[3] = {0, 0, 0};
  float out[3];
  for (int mode : {0, 1, 2}) {
    std::memcpy(out, out0, sizeof out);
    MATH_pointToward(a, b, 40.0f, mode, out);
    EXPECT_EQ(out[0], a[0]) << mode;
    EXPECT_EQ(out[1], a[1]) << mode;
    EXPECT_EQ(out[2], a[2]) << mode;
  }
  const float c[3] = {0, 0, 0}, d[3] = {0, 0, 100};
  MATH_pointToward(c, d, 30.0f, 1, out);  // 30 short of d
  EXPECT_FLOAT_EQ(out[2], 70.0f);
  MATH_pointToward(c, d, 150.0f, 0, out);  // beyond d
  EXPECT_FLOAT_EQ(out[2], 150.0f);
  const float p[3] = {40, 0, 60};
  EXPECT_EQ(MATH_projectOnLine(a, b, p, out), 1.0f);
  EXPECT_EQ(out[0], a[0]);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(MATH_projectOnLine(c, d, p, out), 0.6f);
  EXPECT_EQ(MATH_headingTo(a, a), 0.0f);
  EXPECT_FLOAT_EQ(MATH_headingTo(c, p), std::atan2(40.0f, 60.0f) / 6.2831853f);

  // Two vertical lines never meet; one vertical line is met at its x.
  const float v1[3] = {10, 0, 0}, v2[3] = {10, 0, 100}, w1[3] = {20, 0, 0}, w2[3] = {20, 0, 50};
  out[0] = 123;
  EXPECT_FALSE(GOALIE_intersectLines(v1, v2, w1, w2, out));
  EXPECT_EQ(out[0], 123);
  const float h1[3] = {-100, 0, 30}, h2[3] = {100, 0, 30};
  ASSERT_TRUE(GOALIE_intersectLines(h1, h2, v1, v2, out));
  EXPECT_NEAR(out[0], 10.0f, 0.01f);
  EXPECT_NEAR(out[2], 30.0f, 0.01f);
}

TEST_F(GoalieTest, EventFindersReturnTheFirstOfTheirTypeAndMissingNamesGiveMinusOne) {
  std::string error;
  ASSERT_TRUE(
      seamtest::LoadBank("seq DIVE duration=20\n"
                         "event 27 0\n"
                         "event 25 9\n"
                         "event 51 0\n"
                         "event 25 14\n"
                         "seq STILL duration=20\n",
                         &error))
      << error;
  const Animation::SequenceEvent* found = nullptr;
  ASSERT_TRUE(SEQUENCE_findEventType25(Animation::SequenceBank::FindByName("DIVE"), &found));
  EXPECT_EQ(found->time, 9);
  EXPECT_FALSE(SEQUENCE_findEventType0(Animation::SequenceBank::FindByName("DIVE"), &found));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(SEQUENCE_findEventType25(Animation::SequenceBank::FindByName("STILL"), &found));
  LoadShippedSaves();
  EXPECT_GE(SEQUENCE_findIndexByName("KEEPER_SAVE_6R_9"), 0);
  EXPECT_EQ(SEQUENCE_findIndexByName("KEEPER_NOT_THERE"), -1);
}

TEST_F(GoalieTest, ShotLineClassByAngleToTheGoalkeeper) {
  struct Row {
    float degrees;
    int expected;
  } rows[] = {{0, 0}, {4, 0}, {19.9f, 1}, {25, 2}};
  for (const Row& r : rows) {
    const float from[3] = {0, 0, 1000};
    const float rad = r.degrees * 3.14159265f / 180.0f;
    const float to[3] = {1000 * std::sin(rad), 0, 1000 + 1000 * std::cos(rad)};
    Shoot(from, to, 40);
    EXPECT_EQ(GOALIE_classifyShotLine(Shooter()), r.expected) << r.degrees;
  }
}

// ---- the save catalogue --------------------------------------------------------

TEST_F(GoalieTest, ShippedCatalogueHoldsTheTellingRowsAndMirrors) {
  LoadShippedSaves();
  const SaveCatalogue& c = SAVECAT_catalogue;
  for (int s = 0; s < 7; ++s) EXPECT_EQ(c.slots[s].count, 0) << s;
  for (int s = 76; s < 80; ++s) EXPECT_EQ(c.slots[s].count, 0) << s;
  ASSERT_EQ(c.slots[7].count, 1);
  const SaveEntry& six = *SAVECAT_entries(7);
  EXPECT_STREQ(six.saveName, "KEEPER_SAVE_6R_9");
  EXPECT_FLOAT_EQ(six.contactHeading, -0.1549f);
  EXPECT_FLOAT_EQ(six.contactDistance, 60);
  EXPECT_FLOAT_EQ(six.landingHeading, -0.2394f);
  EXPECT_FLOAT_EQ(six.landingDistance, 82);
  EXPECT_FLOAT_EQ(six.contactHeight, 46);
  EXPECT_EQ(six.sideMask, 3);
  EXPECT_EQ(six.kind, GOALIE_CATCH);
  EXPECT_EQ(six.outcome, 2);
  EXPECT_EQ(six.getUpTimer, 96);
  EXPECT_STREQ(six.endPose, "STANDING");
  EXPECT_EQ(six.leadInName, nullptr);
  const SaveEntry* eight = SAVECAT_entries(8);
  const SaveEntry* left = nullptr;
  const SaveEntry* right = nullptr;
  for (int i = 0; i < c.slots[8].count; ++i) {
    if (!std::strcmp(eight[i].saveName, "KEEPER_DEFLECT_1L_2")) left = &eight[i];
    if (!std::strcmp(eight[i].saveName, "KEEPER_DEFLECT_1R_2")) right = &eight[i];
  }
  ASSERT_TRUE(left && right);
  EXPECT_FLOAT_EQ(left->contactHeading, 0.0668f);
  EXPECT_FLOAT_EQ(right->contactHeading, -0.0668f);
  EXPECT_EQ(left->sideMask, 13);
  EXPECT_EQ(right->sideMask, 11);
  EXPECT_STREQ(left->endPose, "ON_RIGHTSIDE");
  EXPECT_STREQ(right->endPose, "ON_LEFTSIDE");
  EXPECT_EQ(left->kind, GOALIE_PARRY);
  EXPECT_EQ(left->outcome, 0);
  EXPECT_EQ(left->getUpTimer, 33);
  bool deflect8 = false;
  for (int i = 0; i < c.slots[20].count; ++i) {
    const SaveEntry& e = SAVECAT_entries(20)[i];
    if (!std::strcmp(e.saveName, "KEEPER_DEFLECT_8L_2") && !e.leadInName)
      deflect8 = e.contactHeading == 0.2282f && e.contactDistance == 179 && e.contactHeight == 85 && e.getUpTimer == 77 &&
                 !std::strcmp(e.endPose, "ALLFOURS");
  }
  EXPECT_TRUE(deflect8);
  // Lead-ins: the slot counts the ticks of both; misses are the no-chance kind.
  int misses = 0;
  for (int i = 0; i < c.entryCount; ++i) {
    const SaveEntry& e = c.entries[i];
    if (e.kind == GOALIE_NO_CHANCE) {
      ++misses;
      EXPECT_EQ(e.outcome, 13);
    }
    EXPECT_TRUE(e.playable) << e.saveName;
  }
  EXPECT_GT(misses, 0);
}

TEST_F(GoalieTest, CompiledCatalogueRoundTripsThroughItsDump) {
  const std::vector<uint8_t> image = CompileCatalogue(ShippedSaveSource());
  char message[160];
  ASSERT_TRUE(SAVECAT_load(image.data(), image.size(), message, sizeof message)) << message;
  const std::string printed = savecat::Print(savecat::FromLoaded());
  EXPECT_EQ(CompileCatalogue(printed), image);
}

// The parry pushes the ball on past the reach of the save, five 32nds of
// a turn wider, but never beyond a quarter turn (back toward the goal).
TEST_F(GoalieTest, ParryEventsPushTheBallWiderThanTheReach) {
  savecat::Source source;
  std::string error;
  ASSERT_TRUE(savecat::Parse(
      "save NEAR_L kind=parry frame=9 contact=0.05,100 landing=0.06,110 height=40 mask=1 getup=40 pose=STANDING "
      "duration=30 mirror=NEAR_R\n"
      "save FAR_L kind=parry frame=12 contact=0.2,160 landing=0.22,190 height=90 mask=1 getup=50 pose=ALLFOURS "
      "duration=40 mirror=FAR_R\n",
      "saves", &source, &error))
      << error;
  const struct {
    const char* name;
    float angle;
  } expected[] = {{"NEAR_L", 0.20625f}, {"NEAR_R", -0.20625f}, {"FAR_L", 0.25f}, {"FAR_R", -0.25f}};
  const std::vector<animbank::Entry> sequences = savecat::Sequences(source);
  for (const auto& e : expected) {
    const animbank::Entry* found = nullptr;
    for (const animbank::Entry& q : sequences)
      if (q.name == e.name) found = &q;
    ASSERT_NE(found, nullptr) << e.name;
    ASSERT_FALSE(found->events.empty()) << e.name;
    EXPECT_EQ(found->events[0].type, 51) << e.name;
    EXPECT_NEAR(found->events[0].angle, e.angle, 1e-6f) << e.name;
  }
}

TEST_F(GoalieTest, OneSaveCompilesToTheDocumentedBytes) {
  const std::vector<uint8_t> image = CompileCatalogue(
      "save KEEPER_SAVE_6R_9 kind=catch frame=7 contact=-0.1549,60 landing=-0.2394,82 height=46 mask=3 getup=96 "
      "pose=STANDING duration=40\n");
  ASSERT_EQ(image.size(), 420u);
  const uint8_t slot7[4] = {0, 0, 1, 0};
  EXPECT_EQ(std::memcmp(&image[88], slot7, 4), 0);
  const uint8_t entry[] = {0x1B, 0x9E, 0x1E, 0xBE, 0x00, 0x00, 0x70, 0x42};
  EXPECT_EQ(std::memcmp(&image[380], entry, sizeof entry), 0);
  const uint8_t tail[] = {0x00, 0x00, 0xFF, 0xFF, 0x03, 0, 0, 0, 0x00, 0x02, 0x60, 0x00, 0x00, 0x07};
  EXPECT_EQ(std::memcmp(&image[380 + 20], tail, sizeof tail), 0);
}

TEST_F(GoalieTest, MalformedCatalogueIsRefusedAndTheOldOneKept) {
  const std::vector<uint8_t> good = CompileCatalogue(ShippedSaveSource());
  char message[160];
  ASSERT_TRUE(SAVECAT_load(good.data(), good.size(), message, sizeof message));
  const int entries = SAVECAT_catalogue.entryCount;
  const size_t names = BYTES_getle16(&good[6]);
  const size_t slots = SAVECAT_HEADERBYTES + names * SAVECAT_NAMEBYTES;
  const size_t first = slots + SAVECAT_SLOTS * SAVECAT_SLOTBYTES;
  struct Row {
    const char* name;
    size_t offset;  // SIZE_MAX: cut the file short
    uint8_t value;
  } rows[] = {
      {"magic", 0, 'X'},
      {"version", 4, 9},
      {"short", SIZE_MAX, 0},
      {"name count", 7, 0x40},
      {"slot range", slots + 7 * SAVECAT_SLOTBYTES + 2, 0xFF},
      {"save name index", first + 21, 0x7F},
      {"lead-in index", first + 23, 0x7F},
      {"kind", first + 28, 3},
      {"pose", first + 32, 4},
      {"entry slot", first + 33, 9},
      {"unterminated name", SAVECAT_HEADERBYTES + SAVECAT_NAMEBYTES - 1, 'A'},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> bad = good;
    if (r.offset == SIZE_MAX) {
      bad.resize(bad.size() - 3);
    } else {
      if (r.name == std::string("unterminated name")) std::memset(&bad[SAVECAT_HEADERBYTES], 'A', SAVECAT_NAMEBYTES);
      bad[r.offset] = r.value;
    }
    message[0] = 0;
    EXPECT_FALSE(SAVECAT_load(bad.data(), bad.size(), message, sizeof message)) << r.name;
    EXPECT_NE(message[0], 0) << r.name;
    EXPECT_EQ(SAVECAT_catalogue.entryCount, entries) << r.name;
  }
  EXPECT_FALSE(SAVECAT_load(nullptr, 0, message, sizeof message));
}

// ---- save planning -------------------------------------------------------------

TEST_F(GoalieTest, ReachModel) {
  const float near[3] = {0, 0, balltest::kHl - 100};
  EXPECT_TRUE(GOALIE_isOutOfReach(Keeper(), near, 7));  // under 8 ticks
  EXPECT_FALSE(GOALIE_isOutOfReach(Keeper(), near, 8));
  const float far[3] = {0, 0, balltest::kHl - 250};  // 75 past 175: 10 ticks
  EXPECT_TRUE(GOALIE_isOutOfReach(Keeper(), far, 17));
  EXPECT_FALSE(GOALIE_isOutOfReach(Keeper(), far, 19));
  // Standing, facing the way: 2.5 x 4 ticks of acceleration to 4 a tick.
  Keeper()->body->SetHeading(0.5f);
  Keeper()->body->speed = 0;
  EXPECT_FLOAT_EQ(GOALIE_reachInTime(Keeper(), 10, 0.5f), 20.0f);
  EXPECT_FLOAT_EQ(GOALIE_reachInTime(Keeper(), 20, 0.5f), 60.0f);
  EXPECT_EQ(GOALIE_reachInTime(Keeper(), 10, 0.0f), 0.0f);  // still turning
}

TEST_F(GoalieTest, WindowWithoutFallbackIsEmptyForAnEarlyCrossingAndTheFallbackWidensIt) {
  LoadShippedSaves();
  // A hard shot from close in: the ball crosses his line within 6 ticks.
  Stand(Keeper(), 0, balltest::kHl - 60);
  const float from[3] = {20, 0, balltest::kHl - 220}, to[3] = {60, 40, balltest::kHl + 20};
  Shoot(from, to, 6);
  float speed = 0;
  int32_t tick = 0;
  ASSERT_TRUE(GOALIE_estimateBallCrossing(Keeper(), &speed, &tick));
  ASSERT_LT(tick, 6);
  float c[3];
  int32_t t = 0, pass = 0;
  GOALIE_setSavePlanned(Keeper(), 0);
  // Parries only, no fallback: the window is empty, nothing is planned and
  // the retry stops at once (the horizon is short: the no-chance pass runs
  // and the fallback pass may plan).
  bool planned = GOALIE_planSave(Keeper(), c, &t, &pass, 0, 0, 0, 0, 0, 0);
  if (planned) {
    EXPECT_EQ(pass, 1);  // only through the no-chance passes
    EXPECT_EQ(GOALIE_getContactKind(Keeper()), GOALIE_NO_CHANCE);
    EXPECT_GE(t, 6);  // the fallback window ends at 16 or later
  }
}

TEST_F(GoalieTest, PlansAgainstSeededShotsMeetTheBallAndTheReaimArrives) {
  LoadShippedSaves();
  SIMRAND_seed(41);
  int planned = 0, reaimed = 0;
  for (int shot = 0; shot < 1000; ++shot) {
    ShootSeeded(180, 120);
    float before[81][3];
    for (int t = 0; t <= 80; ++t) BALL_predictPosition(t, true, before[t]);
    const int32_t serial = BALL_state.kickSerial;
    BALL_alertGoalkeeperOfShot(Shooter(), 0, 0, 0, 1);
    if (!GOALIE_isSavePlanned(Keeper())) continue;
    ++planned;
    const int T = GOALIE_getActionTick(Keeper()) - AI_getCurrentTick();
    ASSERT_GE(T, 0);
    ASSERT_LE(T, 80);
    const float* contact = GOALIE_getContactPoint(Keeper());
    // The slide may carry the planned contact up to n x (5, 3) nearer the
    // ball; the entry's own contact lay within 256 of it.
    EXPECT_LE(MATH_distanceXZ(contact, before[T]), 256.0f + 400.0f) << shot;
    EXPECT_EQ(GOALIE_getPlanKickSerial(Keeper()), BALL_state.kickSerial);
    if (BALL_state.kickSerial == serial) continue;  // pass mode 1 keeps the flight
    ++reaimed;
    const int arrive = GOALIE_getContactKind(Keeper()) == GOALIE_PARRY ? T - 1 : T;
    float at[3];
    BALL_predictPosition(arrive, true, at);
    EXPECT_LT(MATH_distanceXZ(at, contact), 1.6f) << shot;
    if (contact[1] > 8.0f) EXPECT_LT(std::fabs(at[1] - contact[1]), 1.6f) << shot;
  }
  EXPECT_GT(planned, 100);
  EXPECT_GT(reaimed, 50);
}

// The count of shots on target asks whether the flight as struck was bound
// for the goal. The re-aimed flight's own prediction runs on through the
// keeper's hands and says where his contact lies: a wide shot he reaches
// can run on into the net, a shot into the corner he parries can run on
// past the post. Seeded shots across the mouth and a little wide.
TEST_F(GoalieTest, StruckFlightDecidesTheShotOnGoalWhenTheAlertReaims) {
  LoadShippedSaves();
  SIMRAND_seed(17);
  int reaimed = 0, reaimDisagrees = 0;
  for (int shot = 0; shot < 1000; ++shot) {
    ShootSeeded(280, 160);
    const int32_t serial = BALL_state.kickSerial;
    float ahead[3];
    BALL_predictPosition(91, true, ahead);
    const bool struckOnGoal = (BALL_state.flags & BALLF_GOAL_FOR_KICKER) != 0;
    BALL_alertGoalkeeperOfShot(Shooter(), 0, 0, 0, 1);
    BALL_predictPosition(90, true, ahead);  // as the shot's launch does before it counts
    EXPECT_EQ(BALL_isStruckFlightOnGoal(serial), struckOnGoal) << shot;
    if (BALL_state.kickSerial == serial) continue;
    ++reaimed;
    if (((BALL_state.flags & BALLF_GOAL_FOR_KICKER) != 0) != struckOnGoal) ++reaimDisagrees;
  }
  EXPECT_GT(reaimed, 50);
  EXPECT_GT(reaimDisagrees, 0);  // else the seeds no longer show the fault
}

TEST_F(GoalieTest, ShotGoingOutInAHundredTicksRaisesNoAlert) {
  LoadShippedSaves();
  const float from[3] = {0, 0, 0}, to[3] = {0, 0, balltest::kHl + 200};
  Shoot(from, to, 100);
  const int32_t serial = BALL_state.kickSerial;
  BALL_alertGoalkeeperOfShot(Shooter(), 0, 0, 0, 1);
  EXPECT_FALSE(GOALIE_isSavePlanned(Keeper()));
  EXPECT_EQ(BALL_state.kickSerial, serial);
  EXPECT_EQ(GOALIE_getPlanKickSerial(Keeper()), 0);
}

TEST_F(GoalieTest, ShotOverTheBarIsPlannedAsBeatenWithinTheMarginAndIgnoredBeyond) {
  LoadShippedSaves();
  struct Row {
    float aboveBar;
    int gameState;
    bool planned;
  } rows[] = {{18, GAMESTATE_INPLAY, true}, {18, GAMESTATE_PENALTY, true}, {40, GAMESTATE_INPLAY, false}};
  for (const Row& r : rows) {
    GOALIE_resetAll();
    GOALIE_setReferenceHeading(Keeper(), 0.5f);
    AI_state.gameState = r.gameState;
    // Wide of him, so the ball does not pass close by.
    const float from[3] = {160, 0, balltest::kHl - 900};
    const float to[3] = {160, FIELD_pitch.goalHeight + r.aboveBar, balltest::kHl + 2};
    Shoot(from, to, 30);
    const int32_t serial = BALL_state.kickSerial;
    const int32_t judged = CPU_getShotThreatEvaluations();
    BALL_alertGoalkeeperOfShot(Shooter(), 0, 0, 0, 1);
    EXPECT_EQ(CPU_getShotThreatEvaluations(), judged) << r.aboveBar;  // never judged
    // Within the margin he may go for it (the catalogue decides whether an
    // entry reaches that high); beyond it there is no alert at all.
    if (!r.planned) EXPECT_FALSE(GOALIE_isSavePlanned(Keeper())) << r.aboveBar;
    if (GOALIE_isSavePlanned(Keeper())) {
      // Beaten: the no-chance kind, the flight kept, the serial stamped.
      EXPECT_EQ(GOALIE_getContactKind(Keeper()), GOALIE_NO_CHANCE);
      EXPECT_EQ(BALL_state.kickSerial, serial);
      EXPECT_EQ(GOALIE_getPlanKickSerial(Keeper()), serial);
    }
  }
}

TEST_F(GoalieTest, LowPlanIsReaimedAsAGroundBall) {
  LoadShippedSaves();
  int low = 0;
  for (int x = -150; x <= 150 && !low; x += 10) {
    GOALIE_resetAll();
    GOALIE_setReferenceHeading(Keeper(), 0.5f);
    const float from[3] = {static_cast<float>(x) * 3.0f, 0, balltest::kHl - 1000};
    const float to[3] = {static_cast<float>(x), 0, balltest::kHl + 10};
    Shoot(from, to, 40);
    const int32_t serial = BALL_state.kickSerial;
    BALL_alertGoalkeeperOfShot(Shooter(), 0.3f, 0, 0, 1);
    if (!GOALIE_isSavePlanned(Keeper()) || BALL_state.kickSerial == serial) continue;
    if (GOALIE_getContactPoint(Keeper())[1] > 8.0f) continue;
    ++low;
    EXPECT_EQ(BALL_state.curl, 0.0f);  // no curl on a ground re-aim
    // It arrives on the ground at the planned point.
    const int T = GOALIE_getActionTick(Keeper()) - AI_getCurrentTick() -
                  (GOALIE_getContactKind(Keeper()) == GOALIE_PARRY ? 1 : 0);
    float at[3];
    BALL_predictPosition(T, true, at);
    EXPECT_LT(at[1], 1.0f);
    EXPECT_LT(MATH_distanceXZ(at, GOALIE_getContactPoint(Keeper())), 1.6f);
  }
  EXPECT_GT(low, 0);
}

TEST_F(GoalieTest, PenaltyStatesLandCatchesNearTheLineAndParriesComeOneTickEarly) {
  LoadShippedSaves();
  // In the penalty states a catch entry landing within L/2 - 16 stays usable,
  // outside them only within L/2 - 48.
  Stand(Keeper(), 0, balltest::kHl - 30);
  GOALIE_setReferenceHeading(Keeper(), 0.5f);
  auto usableCatches = [] {
    int n = 0;
    for (int i = 0; i < SAVECAT_catalogue.entryCount; ++i)
      n += SAVECAT_catalogue.entries[i].usable && SAVECAT_catalogue.entries[i].kind == GOALIE_CATCH;
    return n;
  };
  GOALIE_markUsableSaves(Keeper(), 0, 80, 0, 2);
  const int inPlay = usableCatches();
  AI_state.gameState = GAMESTATE_PENALTY;
  GOALIE_markUsableSaves(Keeper(), 0, 80, 0, 2);
  EXPECT_GT(usableCatches(), inPlay);
  AI_state.gameState = GAMESTATE_INPLAY;

  // A moving goalkeeper (speed over 6) keeps lead-in entries and those whose
  // mask holds his movement code.
  Keeper()->body->speed = 7;
  for (int i = 0; i < 9; ++i) GOALIE_noteMoveCode(Keeper(), 16);
  GOALIE_markUsableSaves(Keeper(), 0, 80, 0, 0);
  for (int i = 0; i < SAVECAT_catalogue.entryCount; ++i) {
    const SaveEntry& e = SAVECAT_catalogue.entries[i];
    if (e.usable && !e.leadInName) EXPECT_NE(e.sideMask & 16, 0) << e.saveName;
  }
  Keeper()->body->speed = 0;

  // Parries: the contact tick is one before the slot tick.
  Stand(Keeper(), 0, balltest::kHl);
  int parries = 0;
  for (int x = -180; x <= 180; x += 20) {
    GOALIE_resetAll();
    GOALIE_setReferenceHeading(Keeper(), 0.5f);
    const float from[3] = {static_cast<float>(x), 0, balltest::kHl - 900}, to[3] = {static_cast<float>(x), 30, balltest::kHl + 10};
    Shoot(from, to, 30);
    float c[3];
    int32_t t = 0, pass = 0;
    if (!GOALIE_planSave(Keeper(), c, &t, &pass, 1, 0, 0, 0, 0, 0)) continue;
    if (GOALIE_getContactKind(Keeper()) != GOALIE_PARRY) continue;
    ++parries;
    EXPECT_EQ(t, GOALIE_getActionTick(Keeper()) - AI_getCurrentTick() - 1);
  }
  EXPECT_GT(parries, 0);
}

// ---- save skill and rolls ------------------------------------------------------

TEST_F(GoalieTest, SaveSkillFromStrengthAndHumanSides) {
  const float f = (1.15f - 0.003f * static_cast<float>(PLAYER_getAttribute(Keeper(), 13, false))) *
                  (1.05f - 0.001f * static_cast<float>(PLAYER_getAttribute(Keeper(), 3, false)));
  TEAM_tactics[1].strength = 200;
  TEAM_tactics[0].strength = 100;
  AI_teams[0].humanControllers = AI_teams[1].humanControllers = 0;
  EXPECT_NEAR(GOALIE_getSaveSkill(Keeper()), (static_cast<float>(DIFFICULTY_getRowValue(0)) + 20.0f) * f, 1e-3f);
  // A human side level with a CPU side: 0.4 of the human row.
  TEAM_tactics[0].strength = 200;
  AI_teams[1].humanControllers = 1;
  EXPECT_NEAR(GOALIE_getSaveSkill(Keeper()), static_cast<float>(DIFFICULTY_getRowValue(15)) * 0.4f * f, 1e-3f);
}

// The shot being launched lowers the skill by its shooter's accuracy and the
// few goals so far, and a close shot by a third more; a set-play strike
// names no shooter.
TEST_F(GoalieTest, SaveSkillReadsTheShotRecordsShooterAndCloseShotMark) {
  TEAM_tactics[1].strength = 200;  // his side twice as strong: a skill well above the clamp
  TEAM_tactics[0].strength = 100;
  AI_teams[0].humanControllers = AI_teams[1].humanControllers = 0;
  STATS_block.goalCount = 0;
  BALL_state.position[0] = 0;
  BALL_state.position[2] = balltest::kHl - 500;  // within 800 of him
  SHOT_initState();
  const float plain = GOALIE_getSaveSkill(Keeper());
  const float shooterFactor = (1.2f - 0.003f * static_cast<float>(PLAYER_getAttribute(Shooter(), 15, false))) * 0.9f;
  SHOT_state.shooter = Shooter();
  SHOT_state.closeShot = 0;
  EXPECT_NEAR(GOALIE_getSaveSkill(Keeper()), plain * shooterFactor, 1e-3f);
  SHOT_state.closeShot = 1;
  EXPECT_NEAR(GOALIE_getSaveSkill(Keeper()), plain * shooterFactor * 0.65f, 1e-3f);
  SHOT_initState();
}

TEST_F(GoalieTest, LateReachWithoutGoalsOnlyByTheNearReachRule) {
  STATS_block.goalCount = 0;
  struct Row {
    float reach, t;
    bool expected;
  } rows[] = {{50, 30, true}, {95, 48, true}, {100, 60, false}, {150, 20, false}, {300, 10, false}};
  for (const Row& r : rows)
    for (int draw = 0; draw < 20; ++draw)
      EXPECT_EQ(GOALIE_rollLateReach(500, r.reach, r.t, r.t + 5), r.expected) << r.reach << " " << r.t;
}

TEST_F(GoalieTest, RepeatGoalSaveOnlyNearAnEarlierGoal) {
  STATS_block.goalCount = 1;
  STATS_block.goalList[0] = GoalRecord{};
  STATS_block.goalList[0].position[0] = 100;
  STATS_block.goalList[0].position[2] = -2000;
  STATS_block.goalList[0].time = 10;
  struct Row {
    float x, z;
    bool expected;
  } rows[] = {{100, 2000, true}, {200, -2100, true}, {245, -2000, false}, {100, -2240, false}, {-45, 2000, false}};
  for (const Row& r : rows) {
    BALL_state.position[0] = r.x;
    BALL_state.position[2] = r.z;
    EXPECT_EQ(GOALIE_rollRepeatGoalSave(), r.expected) << r.x << " " << r.z;
  }
  STATS_block.goalCount = 0;
}

// ---- the reaction to a first-time shot ------------------------------------------

// Only a plan stamped with the ball's current kick answers for the shot: a
// plan for an earlier ball, or one already cleared, is no reaction.
TEST_F(GoalieTest, FirstTimeShotReactionReadsOnlyAPlanForThisKick) {
  struct Row {
    const char* what;
    int planSide;  // -1: no plan anywhere
    int32_t serialOffset, planned, kind;
    int reaction;
    int32_t flags;
  } rows[] = {
      {"no plan", -1, 0, 0, 0, GOALIE_REACT_NONE, 0},
      {"catch", 1, 0, 1, GOALIE_CATCH, GOALIE_REACT_SAVE, 0x4},
      {"parry", 1, 0, 1, GOALIE_PARRY, GOALIE_REACT_SAVE, 0x4},
      {"punch", 1, 0, 1, GOALIE_PUNCHED, GOALIE_REACT_SAVE, 0x4},
      {"no chance", 1, 0, 1, GOALIE_NO_CHANCE, GOALIE_REACT_BEATEN, 0x10},
      {"an earlier kick's plan", 1, -1, 1, GOALIE_CATCH, GOALIE_REACT_NONE, 0},
      {"a cleared plan", 1, 0, 0, GOALIE_CATCH, GOALIE_REACT_NONE, 0},
      {"the shooter's own keeper", 0, 0, 1, GOALIE_NO_CHANCE, GOALIE_REACT_BEATEN, 0x10},
  };
  for (const Row& r : rows) {
    GOALIE_resetAll();
    BALL_state.kickSerial = 40;
    if (r.planSide >= 0) {
      GoalkeeperState& g = GOALIE_state[r.planSide];
      g.savePlanned = r.planned;
      g.planKickSerial = 40 + r.serialOffset;
      g.contactKind = r.kind;
    }
    const int reaction = GOALIE_reactToFirstTimeShot(Shooter());
    EXPECT_EQ(reaction, r.reaction) << r.what;
    EXPECT_EQ(GOALIE_keeperFlagsFor(reaction), r.flags) << r.what;
  }
  EXPECT_EQ(GOALIE_reactToFirstTimeShot(nullptr), GOALIE_REACT_NONE);
}

// Through the alert itself: a shot he is to save, one clearing the bar by
// less than the margin (he goes for it, beaten), one going far wide (no
// alert), and a ball kicked again after the plan.
TEST_F(GoalieTest, FirstTimeShotReactionFollowsTheAlert) {
  LoadShippedSaves();
  struct Row {
    const char* what;
    float from[3], to[3];
    int ticks;
    float threatA;  // 1 or more: judged savable
    int reaction;
  } rows[] = {
      {"at him", {40, 0, balltest::kHl - 700}, {30, 60, balltest::kHl + 10}, 30, 1.0f, GOALIE_REACT_SAVE},
      {"over the bar", {160, 0, balltest::kHl - 900}, {160, 0, balltest::kHl + 2}, 30, 0.0f, GOALIE_REACT_BEATEN},
      {"far wide", {0, 0, balltest::kHl - 900}, {900, 0, balltest::kHl + 10}, 30, 1.0f, GOALIE_REACT_NONE},
  };
  rows[1].to[1] = FIELD_pitch.goalHeight + 12.0f;
  for (const Row& r : rows) {
    GOALIE_resetAll();
    GOALIE_setReferenceHeading(Keeper(), 0.5f);
    Shoot(r.from, r.to, r.ticks);
    BALL_alertGoalkeeperOfShot(Shooter(), 0, 0, r.threatA, 1);
    EXPECT_EQ(GOALIE_reactToFirstTimeShot(Shooter()), r.reaction) << r.what;
    // The same plan says nothing of the next ball.
    Shoot(r.from, r.to, r.ticks);
    EXPECT_EQ(GOALIE_reactToFirstTimeShot(Shooter()), GOALIE_REACT_NONE) << r.what;
  }
}

}  // namespace
