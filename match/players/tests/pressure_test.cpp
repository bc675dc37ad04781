// Pressure from the nearest opponent: the table by situation and side, the
// hard press of a tackler close by, and no opponent at all.
#include "match/players/pressure.h"

#include <gtest/gtest.h>

#include "anim/body.h"
#include "match/core/matchteam.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

class PressureTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    // Everyone far apart; the pressed player at the centre facing +z.
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i) Place(P(t, i), -1500.0f + 150.0f * i, t ? 1500.0f : -1500.0f);
    q = P(0, 9);
    Place(q, 0, 0);
    q->body->SetHeading(0.0f);
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 11; ++i) P(t, i)->body->speed = 0.0f;
  }
  MatchPlayer* q = nullptr;
};

TEST_F(PressureTest, NearestOpponentReadsTheRowOfSituationAndSide) {
  struct Case {
    int situation;
    float x, z;  // the opponent, relative to the pressed player
    int side;
    float pressure;
  } cases[] = {
      {0, 0, -100, PRESSURE_BEHIND, 0.2625f},  // (160 - 100) / 160 x 70
      {0, 0, 128, PRESSURE_FRONT, 0.5f},       // (256 - 128) / 256 x 100
      {1, 144, 0, PRESSURE_SIDE_POSITIVE, 0.45f},
      {1, -144, 0, PRESSURE_SIDE_NEGATIVE, 0.45f},
      {2, 70, 70, PRESSURE_FRONT, (224 - 98.99495f) / 224 * 1.0f},  // exactly 1/8 turn still counts as front
      {3, 0, -320, PRESSURE_BEHIND, 0.5f},
      {0, 0, 300, PRESSURE_FRONT, 0.0f},  // beyond the near distance
      {7, 0, 128, PRESSURE_FRONT, 0.5f},  // an unknown situation reads situation 0
  };
  MatchPlayer* o = P(1, 5);
  for (const Case& c : cases) {
    Place(o, c.x, c.z);
    int side = -9;
    MatchPlayer* found = nullptr;
    EXPECT_NEAR(PLAYER_getPressure(q, c.situation, &side, &found), c.pressure, 1e-4f)
        << c.situation << " " << c.x << "," << c.z;
    EXPECT_EQ(side, c.side) << c.x << "," << c.z;
    EXPECT_EQ(found, o);
  }
}

TEST_F(PressureTest, ATacklerWithinReachPressesNinetyWhateverTheTable) {
  MatchPlayer* o = P(1, 5);
  Place(o, 0, -150);  // behind: the table alone would give 0.0656
  for (int task : {32, 33, 36, 7}) {
    o->task = task;
    EXPECT_NEAR(PLAYER_getPressure(q, 0), task == 7 ? 10.0f / 160 * 0.7f : 0.9f, 1e-5f) << task;
  }
  o->task = 36;
  Place(o, 0, -170);  // out of reach: the table again (beyond 160 behind: 0)
  EXPECT_FLOAT_EQ(PLAYER_getPressure(q, 0), 0.0f);
}

TEST_F(PressureTest, NoOpponentOnThePitchIsNoPressure) {
  for (int i = 0; i < 11; ++i) P(1, i)->excluded = 1;
  int side = 5;
  MatchPlayer* found = q;
  EXPECT_EQ(PLAYER_getPressure(q, 0, &side, &found), 0.0f);
  EXPECT_EQ(side, -1);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(PLAYER_getPressure(nullptr, 0), 0.0f);
}

}  // namespace
}  // namespace playertest
