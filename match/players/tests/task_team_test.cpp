// The task switch and the task step; the team records at match and period
// start; the difficulty rows; the controller assignment.
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/matchapi.h"
#include "match/core/servicelog.h"
#include "match/players/playerstatus.h"
#include "match/players/tests/player_fixture.h"

namespace {

using playertest::PlayerTest;

// The task hooks are plain function pointers and cannot capture anything, so they report through
// these globals, which each test resets before use.
std::vector<std::string> g_log;
int g_exitTask, g_exitScratch;

void LogUpdate(MatchPlayer*) { g_log.push_back("update"); }
void LogCallback(MatchPlayer*) { g_log.push_back("callback"); }
// Copies the player's state at the moment the exit runs, which shows whether the switch has
// already overwritten it.
void RecordExit(MatchPlayer* p) {
  g_exitTask = p->task;
  g_exitScratch = p->taskScratch[5];
}

// Each row enters the starting task, spoils the fields that the switch must set, and then makes
// the switch under test. Rows that keep the separation start from different values, 1 for tasks 27
// and 33 and 0 for 28 and 34, so a fixed result would fail one of them.
TEST_F(PlayerTest, TaskSwitchTable) {
  StartMatch();
  MatchPlayer* keeper = P(0, 0);
  MatchPlayer* p = P(0, 4);
  ASSERT_EQ(keeper->positionIndex, 0);
  struct Case {
    const char* name;
    MatchPlayer* player;
    int from, to;
    uint8_t separationBefore;
    int task;
    uint8_t passes, separation;
  } cases[] = {
      {"goalkeeper to 3 ends in 13", keeper, 0, 3, 0, 13, 0, 1},
      {"outfield to 13 stays in 13", p, 0, 13, 0, 13, 0, 1},
      {"7 passes the ball, does not separate", p, 0, 7, 1, 7, 1, 0},
      {"6 separates", p, 0, 6, 0, 6, 0, 1},
      {"27 keeps separation on", p, 0, 27, 1, 27, 0, 1},
      {"28 keeps separation off", p, 10, 28, 0, 28, 0, 0},
      {"33 keeps separation on", p, 0, 33, 1, 33, 0, 1},
      {"34 keeps separation off", p, 10, 34, 0, 34, 0, 0},
  };
  for (const Case& c : cases) {
    // The first switch only makes the starting task the current one, so that it becomes the
    // previous task of the second switch.
    PLAYER_setTask(c.player, c.from, 0, 0, 0);
    c.player->bodySeparation = c.separationBefore;
    c.player->contactCountdown = 9;
    c.player->setPlayFlag = 1;
    c.player->lookAtHold = 1;
    PLAYER_setTask(c.player, c.to, 0, 11, 22);
    EXPECT_EQ(c.player->task, c.task) << c.name;
    EXPECT_EQ(c.player->previousTask, c.from) << c.name;
    EXPECT_EQ(c.player->ballPassesThrough, c.passes) << c.name;
    EXPECT_EQ(c.player->bodySeparation, c.separation) << c.name;
    // The update function must belong to the task he ends in, which for the goalkeeper is 13 and
    // not the requested 3.
    EXPECT_EQ(c.player->taskUpdate, PLAYER_TASKS[c.task].update) << c.name;
    // The two parameters, 11 and 22, are checked by their sum.
    EXPECT_EQ(c.player->taskParam1 + c.player->taskParam2, 33) << c.name;
    EXPECT_EQ(c.player->contactCountdown + c.player->setPlayFlag + c.player->lookAtHold, 0) << c.name;
    EXPECT_EQ(c.player->body->outfield, c.player != keeper) << c.name;
    EXPECT_FLOAT_EQ(c.player->body->requestedSpeed, 7.0f) << c.name;
  }
}

// Leaving a set-play role task (45, 46, 47) releases the role animation
// the body plays for him, and for 45 and 47 his counterpart's when the
// counterpart is in the same task; leaving the in-play task or the direct
// shot leaves the animation alone.
TEST_F(PlayerTest, LeavingASetPlayRoleTaskReleasesTheRoleAnimation) {
  StartMatch();
  MatchPlayer* p = P(1, 6);
  // Starts a clip with a callback that does nothing and the player as its argument, to stand for a
  // role animation. No second player is put into the task, so only his own release is checked
  // here.
  const auto playRole = [](MatchPlayer* q) {
    ASSERT_NE(Animation::PlayClip(q->body, Animation::SequenceBank::Get(0), q->body->GetHeading(), 0.0f, 1.0f, 0.0f,
                                  false, [](void*) {}, q),
              nullptr);
  };
  for (int from : {3, 41, 45, 46, 47}) {
    PLAYER_setTask(p, from, 0, 0, 0);
    playRole(p);
    PLAYER_setTask(p, 0, 0, 0, 0);
    EXPECT_EQ(p->body->GetPlayed() == nullptr, from >= 45) << "from " << from;
    // Tasks 3 and 41 leave the clip playing, so it is taken off by hand before the next round.
    p->body->SetController(nullptr, p->body->GetHeading(), 0.0f);
  }
}

// Switching to the task he is already in is a full restart: the exit function runs first, then
// step, timer and scratch are cleared.
TEST_F(PlayerTest, ReentryRunsTheExitOnTheOldStateAndClearsIt) {
  StartMatch();
  MatchPlayer* p = P(0, 4);
  // Task 27 is entered before the fields are filled, because entering a task clears them.
  PLAYER_setTask(p, 27, 0, 0, 0);
  p->taskExit = RecordExit;
  p->taskStep = 4;
  p->taskTimer = 80;
  p->taskScratch[5] = 7;
  // The value -1 is neither the task nor the scratch value expected, so an exit that never ran
  // would show.
  g_exitTask = g_exitScratch = -1;
  PLAYER_setTask(p, 27, 0, 0, 0);
  EXPECT_EQ(g_exitTask, 27);
  EXPECT_EQ(g_exitScratch, 7);  // the exit sees its own scratch
  EXPECT_EQ(p->taskScratch[5], 0);
  EXPECT_EQ(p->taskStep + p->taskTimer, 0);
}

// A restart of the other side is set up at the centre, with the player 100 units from the ball. In
// a normal tick his update runs, then the due callback, and he is given a move target; in a
// suspended tick only the callback remains.
TEST_F(PlayerTest, TaskStepOrderAndSuspendedTicks) {
  StartMatch();
  MatchPlayer* p = P(0, 4);
  AI_state.gameState = GAMESTATE_THROWIN;
  AI_state.flags = MATCHF_RULES_RESTART;
  AI_state.restartTeam = 1;
  AI_state.restartBall[0] = AI_state.restartBall[2] = 0.0f;
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<std::string> log;
    bool faced;
  } cases[] = {
      {"a callback due now runs after the update", MATCHF_RULES_RESTART, {"update", "callback"}, true},
      {"ticks while suspended: only the callback",
       MATCHF_RULES_RESTART | MATCHF_RUN_WHILE_SUSPENDED,
       {"callback"},
       false},
  };
  for (const Case& c : cases) {
    g_log.clear();
    AI_state.flags = c.flags;
    AI_clock.matchTick = 100;
    Place(p, 100.0f, 0.0f);  // inside the throw-in ring
    // Both rows start from a stopped body, since the second expects no move target after the first
    // has produced one.
    p->body->StopMovement();
    p->taskUpdate = LogUpdate;
    // A timeout of 0 falls due in the very tick that is stepped, and the callback is used up: the
    // due tick is -1 afterwards.
    PLAYER_setActionTimeout(p, LogCallback, 0);
    p->body->acceleration = 1.0f;
    PLAYER_stepTask(p);
    EXPECT_EQ(g_log, c.log) << c.name;
    EXPECT_EQ(p->dueTick, -1) << c.name;
    EXPECT_EQ(p->body->hasMoveTarget, c.faced) << c.name;
    // The acceleration returns from 1.0 to 0.4 in both rows, so this part of the step also runs
    // while suspended.
    EXPECT_FLOAT_EQ(p->body->acceleration, 0.4f) << c.name;  // task 0 owns no acceleration
  }
}

TEST_F(PlayerTest, MatchStartFillsTheTeams) {
  StartMatch();
  for (int team = 0; team < 2; ++team) {
    const MatchTeam& t = AI_teams[team];
    EXPECT_EQ(t.playerCount, 11);
    EXPECT_EQ(t.opponent, &AI_teams[1 - team]);
    ASSERT_NE(t.goalkeeper, nullptr);
    EXPECT_EQ(t.goalkeeper->positionIndex, 0);
    // The position codes expected of the fixture's formation, in slot order, with the goalkeeper's
    // 0 first.
    const int32_t codes[] = {0, 2, 4, 6, 8, 14, 16, 18, 20, 26, 28};
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      const MatchPlayer* p = t.players[i];
      EXPECT_EQ(p->positionIndex, codes[i]) << team << " " << i;
      EXPECT_EQ(p->formationSlot, i);
      // Ids tell the sides apart: slot 3 of team 0 is 1003, slot 5 of team 1 is 2005.
      EXPECT_EQ(p->playerId, 1000 * (team + 1) + i);
      EXPECT_EQ(p->statsRow, &STATS_block.teams[team].players[i]);
      EXPECT_EQ(p->statsRow->playerId, p->playerId);
      EXPECT_TRUE(p->statsRow->flags & STATSF_ON_PITCH);
      EXPECT_EQ(p->task, 0);  // the period start reset them
      EXPECT_FLOAT_EQ(p->body->topSpeed, 9.0f);
    }
  }
}

TEST_F(PlayerTest, LineupPositionsDuplicatesAndEqualCodes) {
  // Slots 3 and 4 both play line-up position 3: the first takes the next
  // code, the other keeps 34; slot 5 onwards take the codes after it.
  MatchSetup::Instance()->teams[0].players[4].currentPosition = 3;
  // Equal codes keep the formation's slot order.
  formgen::Source f;
  f.fullName = "codesN";
  f.name = "codes";
  // The ten rows fill slots 1 to 10; the goalkeeper's slot 0 has no row.
  for (int code : {5, 4, 4, 4, 10, 11, 12, 13, 14, 15}) f.rows.push_back({code, {}});
  formtest::Use({f}, {"codesN"});
  StartMatch();
  // Sorted by code, slots 2, 3 and 4 (code 4) come before slot 1 (code 5) and slot 5 (code 10).
  // Players 1 to 3 take the three 4s in slot order, player 4 is the duplicate and gets none,
  // player 5 takes code 5 in slot 1 and player 6 code 10 in slot 5.
  struct Case {
    int player;
    int32_t position, slot;
  } cases[] = {{1, 4, 2}, {2, 4, 3}, {3, 4, 4}, {4, POSITION_UNASSIGNED, 0}, {5, 5, 1}, {6, 10, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(P(0, c.player)->positionIndex, c.position) << c.player;
    EXPECT_EQ(P(0, c.player)->formationSlot, c.slot) << c.player;
  }
}

// The rows differ only when exactly one side has a human. From level 0 to 3 his side then gets 3,
// 3, 2, 1 and the CPU side 0, 1, 2, 3; with humans on both sides or on neither, both get 2.
TEST_F(PlayerTest, DifficultyRowsByLevelAndHumanSides) {
  StartMatch();
  struct Case {
    int level;
    int humans0, humans1;
    int32_t row0, row1;
  } cases[] = {
      {0, 0, 0, 2, 2}, {0, 1, 0, 3, 0}, {1, 1, 0, 3, 1}, {2, 1, 0, 2, 2},
      {3, 1, 0, 1, 3}, {3, 0, 1, 3, 1}, {3, 1, 1, 2, 2}, {4, 1, 0, 7, 7},  // level 4: rows unchanged
  };
  for (const Case& c : cases) {
    // Row 7 is not a result of levels 0 to 3, so it shows that level 4 writes nothing.
    AI_teams[0].difficultyRow = AI_teams[1].difficultyRow = 7;
    Settings_SetInt("OPTIONS/DIFFICULTY_LEVEL", c.level);
    AI_teams[0].humanControllers = c.humans0;
    AI_teams[1].humanControllers = c.humans1;
    // Both human counts must be set before either update, because a side's row depends on the
    // other side's count as well.
    TEAM_updateDifficultyRow(0);
    TEAM_updateDifficultyRow(1);
    EXPECT_EQ(AI_teams[0].difficultyRow, c.row0) << c.level << c.humans0 << c.humans1;
    EXPECT_EQ(AI_teams[1].difficultyRow, c.row1) << c.level << c.humans0 << c.humans1;
  }
}

// Energy is refilled at each of the three starts. Only period 0 takes the condition from the
// statistics row and clears the injury; periods 1 and 2 carry both over from play.
TEST_F(PlayerTest, ResetsByPeriod) {
  StartMatch();
  MatchPlayer* p = P(1, 5);
  struct Case {
    int period;
    bool loadsCondition;
    bool atKickOffSpot;
  } cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
  for (const Case& c : cases) {
    AI_clock.currentPeriod = c.period;
    // The stored 0.8 and the current 0.6 differ, so the result tells which of them was used.
    p->statsRow->condition = 0.8f;
    p->condition = 0.6f;
    p->energy = 0.2f;
    p->injured = 1;
    TEAM_startPeriod(1, 1, GAMESTATE_KICKOFF);
    EXPECT_EQ(p->energy, 1.0f) << c.period;
    EXPECT_EQ(p->condition, c.loadsCondition ? 0.8f : 0.6f) << c.period;
    EXPECT_EQ(p->injured, c.loadsCondition ? 0 : 1) << c.period;
    float spot[3];
    TEAM_getKickOffSpot(1, spot);
    float home[3];
    FORMATION_getPlayerTarget(0, p, home);
    // Periods 0 and 1 put this player on the kick-off spot, period 2 at his formation target.
    const float* want = c.atKickOffSpot ? spot : home;
    EXPECT_EQ(p->body->GetPosition()[2], want[2]) << c.period;
    EXPECT_EQ(p->task, 0);
  }
  EXPECT_EQ(AI_teams[1].focusPlayer, P(1, 0));
  EXPECT_EQ(AI_teams[1].deflector, nullptr);
}

// Follows one controller through three states: given to a player in open play, moved to the
// restart taker, and detached.
TEST_F(PlayerTest, ControllerAssignment) {
  StartMatch();
  Ball(0.0f, -100.0f);
  // The others stand in a row at z 1000, far from the ball. The goalkeeper is at distance 0 and
  // player 7 at 50, so choosing player 7 shows that the goalkeeper is passed over.
  for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(0, i), 100.0f * i, 1000.0f);
  Place(P(0, 0), 0.0f, -100.0f);  // the goalkeeper stands on the ball
  Place(P(0, 7), 0.0f, -150.0f);  // the nearest outfield player
  AI_state.gameState = GAMESTATE_INPLAY;
  AI_assignController(2, 0, 0, 0);
  // The link runs both ways, and both ends must agree.
  EXPECT_EQ(P(0, 7)->controller, CONTROLLER_get(2));
  EXPECT_EQ(CONTROLLER_get(2)->player, P(0, 7));
  EXPECT_EQ(AI_teams[0].humanControllers, 1);
  EXPECT_TRUE(AI_state.flags & MATCHF_ASSIGNMENT_CHANGED);
  EXPECT_EQ(CONTROL_getActionList(2)->count, CONTROL_ENTRIES);

  // Out of play the restart taker of that team is taken when he is free.
  AI_state.gameState = GAMESTATE_FREEKICK;
  AI_state.restartTaker = P(0, 3);
  // Leaves old input in the controller, which must not reach the player who takes it over.
  CONTROLLER_get(2)->input[0].field[0] = 50;
  AI_assignController(2, 0, 0, 0);
  EXPECT_EQ(P(0, 7)->controller, nullptr);
  EXPECT_EQ(P(0, 3)->controller, CONTROLLER_get(2));
  // The count stays at 1 because the move releases the former player as well as linking the new
  // one.
  EXPECT_EQ(AI_teams[0].humanControllers, 1);
  EXPECT_EQ(CONTROLLER_get(2)->input[0].field[0], 0);  // input cleared

  // Team 2 detaches; controller 20 is no controller.
  AI_assignController(2, 2, 0, 0);
  EXPECT_EQ(P(0, 3)->controller, nullptr);
  EXPECT_EQ(AI_teams[0].humanControllers, 0);
  // The flags are emptied first, since an accepted assignment would set the changed flag again.
  AI_state.flags = 0;
  AI_assignController(20, 0, 0, 0);
  EXPECT_EQ(AI_state.flags, 0u);
}

// Events go only to players with a controller, and their kind depends on who owns the ball and how
// many humans the side has.
TEST_F(PlayerTest, StatusEventsOfHumanPlayers) {
  StartMatch();
  MatchPlayer* p = P(0, 8);
  MatchPlayer* q = P(0, 9);
  p->energy = 0.5f;
  p->condition = 0.9f;
  p->statsRow->flags |= STATSF_BOOKED;
  PLAYER_postStatusEvents(p);  // no controller: nothing
  EXPECT_TRUE(playertest::LiveHudEvents().empty());
  p->controller = CONTROLLER_get(6);
  // The controller is linked directly, without the assignment function, so the side's count has to
  // be set by hand.
  AI_teams[0].humanControllers = 1;
  BALL_state.owner = p;
  PLAYER_postStatusEvents(p);
  std::vector<HudEvent> live = playertest::LiveHudEvents();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].type, 3);  // the owner's marker
  EXPECT_EQ(live[0].slot, 8);
  EXPECT_EQ(live[0].lifetime, 1);
  // The marker carries the controller number, 6, and the energy as a percentage: 0.5 becomes 50.
  EXPECT_EQ(live[0].value[0].f, 6.0f);
  EXPECT_EQ(live[0].value[1].f, 50.0f);
  EXPECT_EQ(live[1].type, 0);
  // The panel, unlike the marker, shows energy and condition as fractions, in its first and last
  // value.
  const float panel[4] = {0.5f, 1.0f, 0.0f, 0.9f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(live[1].value[i].f, panel[i]);
  // Two humans on the side: only the player on the ball shows his panel.
  HUDEVENT_resetAll();
  q->controller = CONTROLLER_get(7);
  AI_teams[0].humanControllers = 2;
  PLAYER_postStatusEvents(q);
  live = playertest::LiveHudEvents();
  ASSERT_EQ(live.size(), 1u);
  // He does not own the ball, so his marker is of type 2 instead of the owner's 3, and no panel
  // follows it.
  EXPECT_EQ(live[0].type, 2);
  // ... and at a penalty the others post nothing.
  HUDEVENT_resetAll();
  // Player 8 still owns the ball here, so q is one of those who must stay silent.
  AI_state.gameState = GAMESTATE_PENALTY;
  PLAYER_postStatusEvents(q);
  EXPECT_TRUE(playertest::LiveHudEvents().empty());
}

}  // namespace
