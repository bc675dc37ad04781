#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/players/tests/seam_fixture.h"

namespace {

using seamtest::P;
using seamtest::SeamTest;

TEST_F(SeamTest, PositioningTasksRunToTheirTargets) {
  const float away[3] = {600, 0, 900};
  SEATS_at(0, 4)->body->SetPosition(away);  // task 0: back to his kick-off spot
  SEATS_at(0, 6)->hasTarget = true;         // task 1: to the positioning target
  SEATS_at(0, 6)->target[0] = 100;
  SEATS_at(0, 6)->target[2] = -1000;
  SEATS_at(0, 6)->task = 1;
  SEATS_at(1, 2)->body->SetPosition(away);  // a rules task that holds the body
  SEATS_at(1, 2)->task = 7;
  SEATS_at(0, 7)->controller = 2;  // human-controlled: toward his stick
  SEATS_at(0, 7)->task = 3;
  CONTROLLER_get(2)->input[0].field[1] = 127;  // stick up the pitch: +z
  Ticks(300);
  EXPECT_EQ(SEATS_at(0, 4)->body->position[0], -100.0f);
  EXPECT_EQ(SEATS_at(0, 4)->body->position[2], -400.0f);
  EXPECT_EQ(SEATS_at(0, 6)->body->position[0], 100.0f);
  EXPECT_EQ(SEATS_at(0, 6)->body->position[2], -1000.0f);
  EXPECT_EQ(SEATS_at(1, 2)->body->position[2], 900.0f);
  EXPECT_GT(SEATS_at(0, 7)->body->position[2], 500.0f);
}

TEST_F(SeamTest, ContactEvent) {
  int32_t frame = -1;
  EXPECT_TRUE(SEQUENCE_findContactEvent(Animation::SequenceBank::FindByName("TRAP_STAND"), &frame));
  EXPECT_EQ(frame, 6);
  EXPECT_FALSE(SEQUENCE_findContactEvent(Animation::SequenceBank::FindByName("STAND_IDLE"), &frame));
  EXPECT_FALSE(SEQUENCE_findContactEvent(nullptr, &frame));
}

}  // namespace
