// The orders a first-time chooser asks the bank in: the ball's approach and
// level, the bank side, the action bits, the kinds of a pass or kick to a
// point, and the walk of the shot table.
#include "match/players/firstchoice.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

TEST(FirstChoice, ApproachAndLevel) {
  struct Case {
    float d, ballSpeed, bodySpeed;
    int a, b, level;
  } cases[] = {
      {0.0f, 10.0f, 5.0f, 2, 1, 2},    {-0.05f, 10.0f, 5.0f, 1, 0, 1}, {0.2f, 10.0f, 5.0f, 2, 2, 2},
      {-0.2f, 10.0f, 5.0f, 1, 2, 1},   {0.4f, 10.0f, 5.0f, 0, 2, 0},   // not from in front
      {0.0f, 4.0f, 5.0f, 0, 2, 0},     // slower than he runs
      {0.0833f, 10.0f, 5.0f, 2, 1, 2}, {0.084f, 10.0f, 5.0f, 2, 2, 2},
  };
  for (const Case& c : cases) {
    const BallApproach r = FIRSTTIME_classifyApproach(c.d, c.ballSpeed, c.bodySpeed);
    EXPECT_EQ(r.a, c.a) << c.d << " " << c.ballSpeed;
    EXPECT_EQ(r.b, c.b) << c.d << " " << c.ballSpeed;
    EXPECT_EQ(FIRSTTIME_level(r), c.level) << c.d << " " << c.ballSpeed;
  }
}

TEST(FirstChoice, BankSideByLevelOrOctant) {
  struct Case {
    int level;
    float heading;
    bool left;
    int side;
  } cases[] = {
      {1, 0.3f, true, 0},     {2, -0.3f, false, 1},   // the level decides
      {0, 0.0f, false, 0},    {0, 0.0f, true, 1},     // straight ahead: his foot
      {0, 0.45f, true, 1},    {0, -0.5f, false, 0},   // straight behind: his foot
      {0, 0.1f, true, 0},     {0, 0.25f, true, 0},    {0, 0.3f, true, 0},
      {0, -0.1f, false, 1},   {0, -0.25f, false, 1},  {0, -0.3f, false, 1},
      {0, 0.0624f, true, 1},  {0, 0.0625f, true, 0},  // the octant boundary
  };
  for (const Case& c : cases)
    EXPECT_EQ(FIRSTTIME_kindSide(c.level, c.heading, c.left), c.side) << c.level << " " << c.heading << " " << c.left;
}

TEST(FirstChoice, ActionBits) {
  EXPECT_EQ(FIRSTTIME_actionBits(1, 700.0f, 0.0f, false), 0x104);
  EXPECT_EQ(FIRSTTIME_actionBits(1, 700.0f, 0.1f, false), 0x4);
  EXPECT_EQ(FIRSTTIME_actionBits(1, 700.0f, 0.0f, true), 0x4);
  EXPECT_EQ(FIRSTTIME_actionBits(1, 800.0f, 0.0f, false), 0x4);
  EXPECT_EQ(FIRSTTIME_actionBits(4, 100.0f, 0.0f, false), 0x8);
  EXPECT_EQ(FIRSTTIME_actionBits(2, 100.0f, 0.0f, false), 0x2);
}

TEST(FirstChoice, PassAndKickKindsInOrder) {
  struct Case {
    int bits;
    bool pass;
    float k;
    bool lowSkill, firstTouch;
    float pressure;
    std::vector<std::pair<int, int>> kinds;  // kind, level
  } cases[] = {
      {0x2, true, 12.0f, false, true, 0.0f, {{0x502, 2}, {0x2, 2}, {0x22, 2}}},
      {0x2, true, 12.0f, false, false, 0.0f, {{0x102, 2}, {0x2, 2}, {0x22, 2}}},
      {0x2, true, 18.0f, false, true, 0.0f, {{0x2, 2}, {0x22, 2}}},
      {0x2, true, 12.0f, true, true, 0.0f, {{0x22, 2}, {0x2, 2}}},  // low skill: the 0x20 variant first
      {0x2, true, 20.0f, false, true, 0.31f, {{0x2, 2}, {0x22, 2}, {0x112, 0}, {0x1112, 0}}},
      {0x4, false, 12.0f, false, true, 0.31f, {{0x4, 2}, {0x24, 2}, {0x1118, 0}}},
      {0x4, false, 12.0f, false, false, 0.31f, {{0x4, 2}, {0x24, 2}, {0x114, 0}, {0x1114, 0}}},
      {0x104, false, 12.0f, false, true, 0.3f, {{0x104, 2}, {0x124, 2}}},
  };
  for (const Case& c : cases) {
    KindAttempt out[FIRSTTIME_MAX_ATTEMPTS];
    const int n = FIRSTTIME_kindAttempts(c.bits, c.pass, c.k, c.lowSkill, c.firstTouch, c.pressure, 2, out);
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < n; ++i) got.push_back({out[i].kind, out[i].level});
    EXPECT_EQ(got, c.kinds) << std::hex << c.bits << " k " << c.k << " low " << c.lowSkill << " press " << c.pressure;
  }
}

struct Asked {
  std::vector<std::pair<int, float>> kinds;
  int fits = -1;  // the kind that fits, -1 none
};
bool Ask(void* context, int kind, float speed) {
  Asked* a = static_cast<Asked*>(context);
  a->kinds.push_back({kind, speed});
  return kind == a->fits;
}

TEST(FirstChoice, ShotTableWalk) {
  struct Case {
    int shotClass;
    float speed;
    bool high, firstTouch;
    float toTarget;
    int fits;
    bool found;
    std::vector<std::pair<int, float>> asked;
  } cases[] = {
      {0x40, 8.0f, false, true, 2000.0f, -1, false, {{0x208, 8.0f}}},  // stops after a kind without 0x80
      {0x50, 8.0f, false, true, 2000.0f, -1, false, {{0x208, 8.0f}}},  // bits 0x1B0 do not count in the key
      {0x8, 8.0f, false, true, 2000.0f, -1, false, {{0x88, 8.0f}, {0x28, 8.0f}}},
      {0x8, 8.0f, true, true, 2000.0f, -1, false, {{0x28, 8.0f}}},  // a high ball skips the volley while moving
      {0x8, 1.0f, true, true, 2000.0f, -1, false, {{0x88, 1.0f}, {0x28, 1.0f}}},  // standing still may
      {0x8, 8.0f, false, true, 2000.0f, 0x88, true, {{0x88, 8.0f}}},
      {0x40, 6.0f, false, true, 2000.0f, -1, false, {{0x208, 6.0f}, {0x208, 3.0f}}},  // retried at speed 3
      {0x40, 8.0f, false, true, 500.0f, -1, false, {{0x208, 8.0f}, {0x118, 8.0f}, {0x1118, 8.0f}}},
      {0x40, 8.0f, false, false, 500.0f, 0x118, true, {{0x208, 8.0f}, {0x118, 8.0f}}},
      {0x2, 8.0f, false, true, 500.0f, -1, false, {{0x104, 8.0f}}},  // no fallback for this key
      {0x1, 8.0f, false, true, 500.0f, -1, false, {}},  // a class the table lacks
  };
  for (const Case& c : cases) {
    Asked a;
    a.fits = c.fits;
    const ShotWalk walk{c.speed, c.high, c.firstTouch, c.toTarget};
    EXPECT_EQ(FIRSTTIME_walkShotTable(c.shotClass, walk, Ask, &a), c.found) << std::hex << c.shotClass;
    EXPECT_EQ(a.kinds, c.asked) << std::hex << c.shotClass << std::dec << " speed " << c.speed;
  }
}

TEST(FirstChoice, ShotSideSign) {
  EXPECT_EQ(FIRSTTIME_shotSideSign(0x10), 1.0f);
  EXPECT_EQ(FIRSTTIME_shotSideSign(0x80), 1.0f);
  EXPECT_EQ(FIRSTTIME_shotSideSign(0x90), -1.0f);
  EXPECT_EQ(FIRSTTIME_shotSideSign(0x0), -1.0f);
}

}  // namespace

namespace {

struct Tried {
  std::vector<std::pair<int, int>> records;
  int fits = -1;
};
bool TryRecord(void* context, int record, int mirror) {
  Tried* t = static_cast<Tried*>(context);
  t->records.push_back({record, mirror});
  return record == t->fits;
}

TEST(FirstChoice, HeaderChoiceRecords) {
  struct Case {
    HeaderWalk walk;
    int fits;
    bool found;
    std::vector<std::pair<int, int>> tried;
  } cases[] = {
      {{1, 0, true, true, 0.0f, 0.0f, 10.0f, 5.0f}, -1, false, {}},  // after a touch: none
      {{0, 1, false, false, 0.0f, 0.0f, 10.0f, 9.0f}, 26, true, {{26, -1}}},
      {{0, 2, false, false, 0.0f, 0.0f, 10.0f, 9.0f}, -1, false, {{28, -1}}},  // no fallback for a twist
      {{0, 3, false, false, 0.0f, 0.0f, 10.0f, 9.0f}, -1, false, {{30, -1}}},
      {{0, 0, false, true, 0.0f, 0.0f, 10.0f, 5.0f}, -1, false, {}},  // the header check refuses
      {{0, 0, true, true, 0.0f, 0.0f, 10.0f, 5.0f}, -1, false, {{11, -1}, {4, -1}}},
      {{0, 0, true, true, 0.0f, 0.0f, 10.0f, 7.0f}, -1, false, {{11, -1}}},  // no fallback at speed 7
      {{0, 0, true, false, 0.1f, 0.0f, 10.0f, 5.0f}, 12, true, {{12, -1}}},
      {{0, 0, true, false, 0.2f, 0.1f, 10.0f, 5.0f}, -1, false, {{13, 14}, {5, -1}}},
      {{0, 0, true, false, 0.2f, 0.0f, 0.5f, 5.0f}, 5, true, {{13, 14}, {5, -1}}},  // a slow ball
      {{0, 0, true, false, 0.2f, 0.0f, 10.0f, 5.0f}, -1, false, {{5, -1}}},  // on the line and quick: fallback only
  };
  for (const Case& c : cases) {
    Tried t;
    t.fits = c.fits;
    EXPECT_EQ(FIRSTTIME_walkHeaderChoice(c.walk, TryRecord, &t), c.found)
        << "twist " << c.walk.twist << " pass " << c.walk.pass << " rel " << c.walk.relativeHeading;
    EXPECT_EQ(t.records, c.tried) << "twist " << c.walk.twist << " pass " << c.walk.pass << " rel "
                                  << c.walk.relativeHeading;
  }
}

}  // namespace
