#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/tests/team_setup.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/penalty.h"
#include "match/rules/standin_referee.h"
#include "match/rules/throwin.h"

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

// Players of both sides in the task.
int PlayersInTask(int task) {
  int n = 0;
  for (const MatchTeam& t : AI_teams)
    for (int i = 0; i < t.playerCount; ++i) n += t.players[i]->task == task;
  return n;
}

void SetRestart(int state, int team, float x, float z) {
  const float at[3] = {x, 0.0f, z};
  for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = at[i];
  BALL_place(at, false);
  AI_setGameState(state, team);
}

TEST(RestartStandIn, ARestartWhoseBallWentOutBeforeItWasTakenGivesWayToTheNextStoppage) {
  teamsetup::StartOnPitch();
  RULES_standinReset();
  RULES_standinMatchReset();
  const float spotZ = FIELD_pitch.penaltySpots[1].z;
  SetRestart(GAMESTATE_PENALTY, 0, 0.0f, spotZ);
  RULES_standinTasks();
  ASSERT_TRUE(RULES_standin().restartPending);
  ASSERT_EQ(RULES_standin().restartState, GAMESTATE_PENALTY);
  // Before the kick the ball is knocked off the spot and over the touch
  // line: the referee stops play, and the old penalty is not retaken.
  BALL_state.position[0] = FIELD_pitch.halfWidth + 40.0f;
  AI_setGameState(GAMESTATE_WHISTLE, 1);
  for (int i = 0; i < 100; ++i) {
    ++AI_clock.matchTick;
    RULES_standinTasks();
  }
  EXPECT_EQ(PlayersInTask(TASK_PENALTY_TAKER), 0);
  EXPECT_GT(BALL_state.position[0], FIELD_pitch.halfWidth);
  // The throw-in it went out for is the one that is taken.
  SetRestart(GAMESTATE_THROWIN, 1, FIELD_pitch.halfWidth, spotZ - 300.0f);
  RULES_standinTasks();
  EXPECT_TRUE(RULES_standin().restartPending);
  EXPECT_EQ(RULES_standin().restartState, GAMESTATE_THROWIN);
  EXPECT_EQ(RULES_standin().restartTeam, 1);
  EXPECT_EQ(PlayersInTask(TASK_THROWIN), 1);
  const MatchTeam& throwing = AI_teams[1];
  int throwers = 0;
  for (int i = 0; i < throwing.playerCount; ++i) throwers += throwing.players[i]->task == TASK_THROWIN;
  EXPECT_EQ(throwers, 1) << "the throw is the side's it was given to";
  RULES_standinReset();
  RULES_standinMatchReset();
  AI_state = MatchState{};
  AI_clock = MatchClockState{};
}

}  // namespace
