// The nearest-player family over one 22-player fixture, the presser's cone,
// the offside line and the offside-position flag.
#include "match/core/teamquery.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/body.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/matchapi.h"
#include "match/core/servicelog.h"
#include "match/core/formation.h"
#include "match/core/teamsheet.h"
#include "match/core/tests/team_setup.h"
#include "match/players/playertask.h"
#include "platform/settings.h"

namespace {

// Reads the team's live player list at each call, so an index means a place in that list, not a
// set-up slot. Once a tick has removed players, the same index may no longer give the same man.
constexpr auto P = teamsetup::Player;
using teamsetup::Place;

class TeamQueryTest : public ::testing::Test {
 protected:
  // Starts a real match and then neutralises it: the whole team out at x 3000 and beyond, in task
  // 0, fit, and without a controller, which makes him a CPU player to the searches. A test then
  // moves in just the players it needs, and the others, some 4200 from the centre spot, cannot win
  // a search by accident.
  void SetUp() override {
    teamsetup::StartOnPitch();
    for (int team = 0; team < 2; ++team)
      for (int i = 0; i < TEAM_PLAYERS; ++i) {
        MatchPlayer* p = P(team, i);
        Place(p, 3000.0f + 10 * i, 3000.0f * (team ? 1 : -1));  // far from every probe
        p->task = 0;
        p->excluded = p->injured = 0;
        p->controller = nullptr;
      }
  }
  // The settings store is a singleton that ClearMatch initialises again for the next test, so it
  // has to be shut down in between.
  void TearDown() override { SettingsStore::Instance()->Shutdown(); }

  // Team 0 around the centre spot: every skip rule has one player nearer
  // than the plain winner.
  void BuildFixture() {
    // Only whether a controller is held matters to the queries.
    alignas(8) static char human[64];
    // The searches take a position index to leave out. Key 0 drops the goalkeeper only if list
    // index 0 really holds position 0, so this is checked before the cases rely on it; 255 matches
    // nobody here.
    ASSERT_EQ(P(0, 0)->positionIndex, 0);
    Place(P(0, 0), 10, 0);  // goalkeeper
    Place(P(0, 1), 0, 5);   // excluded
    P(0, 1)->excluded = 1;
    Place(P(0, 2), 0, 20);  // injured
    P(0, 2)->injured = 1;
    Place(P(0, 3), 30, 0);  // human-controlled
    // The buffer is static so that the pointer still refers to live storage after this function
    // returns. No controller object is built in it, so nothing may read through the pointer.
    P(0, 3)->controller = reinterpret_cast<HumanController*>(human);
    Place(P(0, 4), 25, 0);  // in a task the nearest-available search skips
    P(0, 4)->task = 4;
    Place(P(0, 5), 28, 0);  // the restart kicker, barred from a second touch
    // The bar needs both this pointer and the in-play state. With them set, the nearest-available
    // search without the keeper passes over 4 (at 25, task 4) and 5 (at 28) and returns 3 at 30.
    AI_state.restartTaker = P(0, 5);
    AI_state.gameState = GAMESTATE_INPLAY;
    Place(P(0, 6), 60, 0);  // 6 and 7 equally far
    Place(P(0, 7), 0, 60);
    Place(P(0, 8), -200, 0);
    Place(P(0, 9), 300, 0);
    // His body stands 300 away but his target is 1 from the spot, so he wins a search by planned
    // position and loses one by actual position.
    P(0, 9)->body->hasMoveTarget = true;  // planned right beside the spot
    P(0, 9)->body->targetPosition[0] = 1;
    P(0, 9)->body->targetPosition[2] = 0;
    Place(P(0, 10), 400, 0);
  }
};

// From the centre spot the distances are 5 excluded, 10 goalkeeper, 20 injured, 25 task 4, 28
// kicker, 30 human. The winner therefore tells which skip rules a search applies: the plain one
// gives the goalkeeper, key 0 moves it on to 4, and counting the injured gives 2.
TEST_F(TeamQueryTest, NearestFamilyOverTheFixture) {
  BuildFixture();
  const float o[3] = {0, 0, 0};
  // From here player 7 is 90 away and player 6 about 162, so the pair that ties at the centre spot
  // is separated.
  const float far[3] = {0, 0, 150};
  const int human = P(0, 3)->positionIndex;
  struct Case {
    const char* name;
    MatchPlayer* found;
    int expected;  // index in team 0, -1 none
  } cases[] = {
      {"nearest", TEAM_findNearestPlayer(o, 0, 255, nullptr), 0},
      {"nearest without keeper", TEAM_findNearestPlayer(o, 0, 0, nullptr), 4},
      {"including injured", TEAM_findNearestIncludingInjured(o, 0, 0, nullptr), 2},
      {"cpu outfield", TEAM_findNearestCpuOutfield(o, 0, 255), 4},
      {"cpu player", TEAM_findNearestCpuPlayer(o, 0, 255), 0},
      {"cpu player key 0", TEAM_findNearestCpuPlayer(o, 0, 0), 4},
      {"ex, human at key2", TEAM_findNearestPlayerEx(o, 0, 255, human, 1), 4},
      {"ex, outfield only, skipping 4", TEAM_findNearestPlayerEx(o, 0, P(0, 4)->positionIndex, human, 1), 5},
      {"ex, human at key2 nearer", TEAM_findNearestPlayerEx(far, 0, 255, human, 1), 7},
      {"any key", TEAM_findNearestPlayerAnyKey(o, 0, 254, 0), 0},
      {"or fallback", TEAM_findNearestPlayerOrFallback(o, 0, 255), 4},
      {"available", TEAM_findNearestAvailable(o, 0, 255), 0},
      {"available without keeper", TEAM_findNearestAvailable(o, 0, 0), 3},
      {"squared counts injured", TEAM_findNearestSquared(o, 0, 0), 2},
      {"planned position", TEAM_findNearestPlayerIndexed(o, 0, 255, nullptr), 9},
      {"equal distances keep the earlier", TEAM_findNearestPlayer(far, 0, 255, nullptr), 7},
      {"along z, ties to the earlier", TEAM_findNearestAlongZ(0, 0, 255), 0},
      {"second last along z", TEAM_findSecondLastDefender(0, 0, 255), 3},
  };
  // The searches already ran while the table was being built, one after another on the same
  // fixture. This loop just compares, so a search that left a flag changed would show up in a
  // later row.
  for (const Case& c : cases) {
    MatchPlayer* want = c.expected < 0 ? nullptr : P(0, c.expected);
    EXPECT_EQ(c.found, want) << c.name;
  }
  // Most of the team lies on z 0, so the goalkeeper, first in the list, is the last defender along
  // z. He has to be passed over to reach the second, player 3, since 1 is excluded and 2 injured.
  EXPECT_EQ(P(0, 0)->excluded, 0) << "the second-last search restores the flag";

  // The equal pair: 6 before 7 from a point equally far from both.
  const float mid[3] = {60, 0, 60};
  Place(P(0, 8), 3000, 0);
  EXPECT_EQ(TEAM_findNearestCpuOutfield(mid, 0, 255), P(0, 6));

  // The planned-position search that ignores the excluded flag.
  P(0, 1)->body->hasMoveTarget = true;
  P(0, 1)->body->targetPosition[0] = P(0, 1)->body->targetPosition[2] = 0;
  // Starts at a value no distance can have, so the expected 0 proves that the search wrote it.
  float d = -1;
  EXPECT_EQ(TEAM_findNearestByPlannedPosition(o, 0, 255, &d), P(0, 1));
  EXPECT_FLOAT_EQ(d, 0);
  EXPECT_EQ(TEAM_findNearestPlayerIndexed(o, 0, 255, &d), P(0, 9));
  EXPECT_FLOAT_EQ(d, 1);

  // The fallback takes the goalkeeper once no CPU outfield player is left.
  for (int i = 4; i < TEAM_PLAYERS; ++i) P(0, i)->excluded = 1;
  // Player 1 is still excluded, 2 injured and 3 human, so with 4 to 10 excluded as well the
  // goalkeeper is the one CPU player left.
  EXPECT_EQ(TEAM_findNearestPlayerOrFallback(o, 0, 255), P(0, 0));
  // A barred kicker counts again once play is not running from his restart.
  P(0, 5)->excluded = 0;
  // The restart taker is still player 5; just the state differs. At 28 he now beats the human at
  // 30, who won this same search while play was running.
  AI_state.gameState = GAMESTATE_FREEKICK;
  EXPECT_EQ(TEAM_findNearestAvailable(o, 0, 0), P(0, 5));
}

TEST_F(TeamQueryTest, DistancesAndEmptyTeam) {
  BuildFixture();
  const float o[3] = {0, 0, 0};
  float d = 0;
  EXPECT_EQ(TEAM_findNearestPlayer(o, 0, 0, &d), P(0, 4));
  EXPECT_FLOAT_EQ(d, 25);
  EXPECT_EQ(TEAM_findNearestIncludingInjured(o, 0, 0, &d), P(0, 2));
  EXPECT_FLOAT_EQ(d, 20);
  // The player pointers stay in the list; the count alone makes the team empty.
  AI_teams[0].playerCount = 0;
  EXPECT_EQ(TEAM_findNearestPlayer(o, 0, 255, &d), nullptr);
  // With nobody found the distance is still written, as a huge start value. It differs between the
  // families, 1e15 here and 1e17 for planned positions, so a caller should test the returned
  // pointer and not one fixed number.
  EXPECT_FLOAT_EQ(d, 1e15f);
  EXPECT_EQ(TEAM_findNearestPlayerIndexed(o, 0, 255, &d), nullptr);
  EXPECT_FLOAT_EQ(d, 1e17f);
  EXPECT_EQ(TEAM_findSecondLastDefender(0, 0, 255), nullptr);
  EXPECT_EQ(TEAM_findPresser(0, 255), nullptr);
  EXPECT_EQ(TEAM_getGoalkeeper(0), nullptr);
}

TEST_F(TeamQueryTest, PresserWithinReachOrFacingTheGoalToBallLine) {
  // Team 0 defends -z; the ball straight up the pitch from its goal.
  ASSERT_EQ(AI_teams[0].attackDir, 0);
  BALL_state.position[0] = BALL_state.position[2] = 0;
  MatchPlayer* p = P(0, 4);
  // Leaves one candidate, so the answer is either him or nobody.
  for (int i = 0; i < TEAM_PLAYERS; ++i) P(0, i)->excluded = P(0, i) != p;
  struct Case {
    float distance, heading;
    bool counts;
  } cases[] = {
      {96, 0.4f, true}, {96, -0.5f, true}, {97, 0.4f, false},
      {97, 0.16f, true}, {97, -0.16f, true}, {97, 0.17f, false},
  };
  for (const Case& c : cases) {
    // Puts him on the line from his own goal to the ball, on the goal side. Up to and including 96
    // away his heading does not matter in these cases; at 97 he counts with 0.16 to either side
    // but not with 0.17.
    Place(p, 0, -c.distance);
    p->body->SetHeading(c.heading);
    EXPECT_EQ(TEAM_findPresser(0, 0), c.counts ? p : nullptr) << c.distance << " " << c.heading;
  }
}

TEST_F(TeamQueryTest, OffsideLine) {
  // Team 0 defends -z: its line lies at the second deepest player's z.
  struct Case {
    const char* name;
    float deep1, deep2, ball, line;
  } cases[] = {
      {"second deepest", -300, -100, 0, -100},
      {"one behind halfway", -300, 400, 0, 0},
      {"ball deeper than the second", -300, 400, -200, -200},
      {"ball between the two", -300, -100, -150, -150},
  };
  for (const Case& c : cases) {
    // Moves everybody up to z 500 so that the two players placed next are the deepest. The line is
    // then the smallest of the second deepest z, halfway (0) and the ball's z: with 400, 0 and
    // -200 it is -200.
    for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(0, i), 0, 500);
    Place(P(0, 3), 0, c.deep1);
    Place(P(0, 7), 0, c.deep2);
    BALL_state.position[2] = c.ball;
    EXPECT_FLOAT_EQ(TEAM_computeOffsideLine(0), c.line) << c.name;
  }
  // The mirror: team 1 defends +z.
  for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(1, i), 0, -500);
  Place(P(1, 2), 0, 300);
  Place(P(1, 9), 0, 120);
  BALL_state.position[2] = 0;
  // Stores the results in the team records. The deepest player is the one at 300, although the
  // line comes from the second deepest at 120.
  TEAM_updateOffsideLines();
  EXPECT_FLOAT_EQ(AI_teams[1].offsideLine, 120);
  EXPECT_EQ(AI_teams[1].deepestPlayer, P(1, 2));
  float out = 0;
  // Asked for team 0, this gives the line that team attacks against, which is team 1's 120; team
  // 0's own line is at -100 here.
  EXPECT_EQ(TEAM_getOffsideLine(0, &out), 1);
  EXPECT_FLOAT_EQ(out, 120);
}

TEST_F(TeamQueryTest, OffsidePositionBySettingsAndState) {
  // Team 0 attacks +z; its advanced player stands beyond team 1's deepest.
  MatchTeam& t = AI_teams[0];
  // The check reads these two stored players. No team tick runs in this test, so they are set by
  // hand.
  t.advancedPlayer = P(0, 9);
  AI_teams[1].deepestPlayer = P(1, 2);
  Place(P(0, 9), 0, 1000);
  Place(P(1, 2), 0, 800);
  struct Case {
    int offsidesOff;  // -1: key missing
    int option, state;
    int flag;
  } cases[] = {
      {-1, 1, GAMESTATE_INPLAY, 1},      {-1, 0, GAMESTATE_INPLAY, 0},
      {0, 0, GAMESTATE_INPLAY, 1},       {1, 1, GAMESTATE_INPLAY, 0},
      {-1, 1, GAMESTATE_FREEKICK, 1},    {-1, 1, GAMESTATE_GOALKEEPER, 1},
      {-1, 1, GAMESTATE_KICKOFF, 0},     {-1, 1, GAMESTATE_THROWIN, 0},
  };
  SettingsStore* s = SettingsStore::Instance();
  for (const Case& c : cases) {
    // A key set by one case would survive into the next, and the -1 rows need OFFSIDES_OFF to be
    // absent. When present it outranks the option: 0 with the option off still flags, 1 with it on
    // does not.
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    if (c.offsidesOff >= 0) s->SetInt("OFFSIDES_OFF", c.offsidesOff);
    s->SetInt("OPTIONS/OFFSIDE", c.option);
    AI_state.gameState = c.state;
    // Cleared before the call so that a 1 left by the preceding case cannot pass for a new result.
    t.offsidePosition = 0;
    TEAM_checkOffsidePosition(0);
    EXPECT_EQ(t.offsidePosition, c.flag) << c.offsidesOff << " " << c.option << " " << c.state;
  }
  // In play with offside on: who owns the ball and where he stands.
  struct Where {
    const char* name;
    float z;
    MatchPlayer* owner;
    int flag;
  } wheres[] = {
      {"loose ball", 1000, nullptr, 1},       {"teammate owns", 1000, P(0, 4), 1},
      {"he owns it", 1000, P(0, 9), 0},      {"opponent owns", 1000, P(1, 4), 0},
      {"level with the defender", 800, nullptr, 0}, {"own half", -100, nullptr, 0},
  };
  // The last settings case left the offside option on and no override, which the cases below
  // depend on; just the state has to be put back.
  AI_state.gameState = GAMESTATE_INPLAY;
  for (const Where& w : wheres) {
    Place(P(0, 9), 0, w.z);
    // In the own-half case the defender goes to -200, so the attacker at -100 is still beyond him
    // and only the halfway rule can keep the flag at 0.
    Place(P(1, 2), 0, w.z < 0 ? -200 : 800);
    BALL_state.owner = w.owner;
    t.offsidePosition = 0;
    TEAM_checkOffsidePosition(0);
    EXPECT_EQ(t.offsidePosition, w.flag) << w.name;
  }
}

}  // namespace

namespace {

// The gap between the two is measured as the larger axis difference plus half the smaller: 100 and
// 56 give exactly 128, though the true distance is about 115. The limit is inclusive, so the old
// player stays; 100 and 80 give 140 and the new one takes over.
TEST_F(TeamQueryTest, TeamStepKeepsStickyNearestWithin128AndRunsOnItsParity) {
  MatchTeam& t = AI_teams[0];
  AI_clock.ticksThisStep = 2;
  AI_state.gameState = GAMESTATE_INPLAY;
  BALL_state.targetPosition[0] = BALL_state.targetPosition[2] = 0;
  MatchPlayer* a = P(0, 4);
  MatchPlayer* b = P(0, 6);
  struct Case {
    const char* name;
    float bX;  // b at (bX, 0), a at (0, 100): 100 + bX / 2 apart
    MatchPlayer* sticky;
  } cases[] = {
      {"new nearest 128 away keeps the old", 56, a},
      {"new nearest beyond 128 takes over", 80, b},
  };
  for (const Case& c : cases) {
    Place(a, 0, 100);
    Place(b, c.bX, 0);
    t.stickyNearest = a;
    AI_state.tickParity = 0;
    TEAM_tick(0);
    EXPECT_EQ(t.stickyNearest, c.sticky) << c.name;
    EXPECT_EQ(t.nearestAvailable, b) << c.name;
  }
  // On the other parity only the counters run.
  t.stickyNearest = nullptr;
  // With two ticks in the step the timer goes from 5 to 7, while the countdown stops at 0 instead
  // of reaching -1.
  a->taskTimer = 5;
  a->contactCountdown = 1;
  AI_state.tickParity = 1;
  TEAM_tick(0);
  // Player b is still nearest, so a search on this parity would have filled the pointer.
  EXPECT_EQ(t.stickyNearest, nullptr);
  EXPECT_EQ(a->taskTimer, 7);
  EXPECT_EQ(a->contactCountdown, 0);
  // An empty team does nothing.
  AI_teams[1].playerCount = 0;
  AI_teams[1].deepestPlayer = nullptr;
  TEAM_tick(1);
  EXPECT_EQ(AI_teams[1].deepestPlayer, nullptr);
}

}  // namespace

namespace {

// Taking the ball gives an outfield player's team possession. A goalkeeper taking it clears his
// team's flag if the ball had no previous owner and leaves it alone otherwise. When he releases it
// from his hands both flags go to 0; without a holder his task timer decides, 51 setting his
// team's flag and 50 not.
TEST_F(TeamQueryTest, PossessionFlags) {
  MatchPlayer* keeper = P(0, 0);
  MatchPlayer* outfield = P(0, 5);
  struct Case {
    const char* name;
    MatchPlayer* player;
    int took;
    MatchPlayer* previous;
    MatchPlayer* holder;
    int taskTimer;
    int before, own, other;
  } cases[] = {
      {"outfield takes a fresh ball", outfield, 1, nullptr, nullptr, 0, 0, 1, 0},
      {"keeper takes a fresh ball", keeper, 1, nullptr, nullptr, 0, 1, 0, 0},
      {"keeper takes a played ball: unchanged", keeper, 1, P(1, 3), nullptr, 0, 1, 1, 0},
      {"outfield takes a played ball", outfield, 1, P(1, 3), nullptr, 0, 0, 1, 0},
      {"release from the hands clears both", keeper, 0, nullptr, keeper, 99, 1, 0, 0},
      {"settled keeper releases", keeper, 0, nullptr, nullptr, 51, 0, 1, 1},
      {"fresh keeper releases", keeper, 0, nullptr, nullptr, 50, 0, 0, 1},
  };
  for (const Case& c : cases) {
    AI_teams[0].hasPossession = c.before;
    // The other team starts each case in possession, so a 0 afterwards shows that the call cleared
    // it.
    AI_teams[1].hasPossession = 1;
    BALL_state.previousOwner = c.previous;
    BALL_state.holder = c.holder;
    c.player->taskTimer = c.taskTimer;
    TEAM_updatePossessionFlags(c.player, c.took);
    EXPECT_EQ(AI_teams[0].hasPossession, c.own) << c.name;
    EXPECT_EQ(AI_teams[1].hasPossession, c.other) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(TeamQueryTest, SlotsTasksFlagsAndHalves) {
  EXPECT_EQ(TEAM_findPlayerBySetupSlot(0, 3), P(0, 3));
  // Set-up slots 0 to 10 start, so slot 14 has no player in the team's list.
  EXPECT_EQ(TEAM_findPlayerBySetupSlot(0, 14), nullptr);  // on the bench
  EXPECT_EQ(TEAM_getAvailablePlayerForSlot(0, 3), P(0, 3));
  P(0, 3)->injured = 1;
  // The last player is injured too, so the fallback has to step back from 10 to 9.
  P(0, 10)->injured = 1;
  EXPECT_EQ(TEAM_getAvailablePlayerForSlot(0, 3), P(0, 9)) << "the last uninjured";
  EXPECT_EQ(TEAM_getGoalkeeper(0), P(0, 0));

  // Task 26: not from 26-28, not at the key, a goalkeeper only from 13.
  struct Case {
    int index, task, key;
    int after;
  } cases[] = {
      {4, 2, 255, 26}, {4, 27, 255, 27}, {4, 2, -2, 26}, {0, 13, 255, 26}, {0, 2, 255, 2},
  };
  for (const Case& c : cases) {
    MatchPlayer* p = P(0, c.index);
    PLAYER_setTask(p, c.task, 0, 0, 0);
    // The -2 in the table stands for a key one above the player's own position, a real position
    // index that must not protect him. The call goes over the team, but only the case's player is
    // checked.
    TEAM_startStoppageTask(0, c.key == -2 ? p->positionIndex + 1 : c.key);
    EXPECT_EQ(p->task, c.after) << c.index << " " << c.task;
  }
  PLAYER_setTask(P(0, 6), 2, 0, 0, 0);
  TEAM_startStoppageTask(0, P(0, 6)->positionIndex);
  EXPECT_EQ(P(0, 6)->task, 2) << "at the key position";

  // Before this call player 4 is already in task 26 from the loop above, and the goalkeeper is
  // still in task 2.
  TEAM_setTaskForAll(0, 1, 26, P(0, 7)->positionIndex);
  EXPECT_EQ(P(0, 4)->task, 26);
  EXPECT_EQ(P(0, 0)->task, 1);
  EXPECT_NE(P(0, 7)->task, 1);

  TEAM_setSetPlayFlags(0, 0);
  EXPECT_FALSE(TEAM_hasPlayerWithSetPlayFlag(0));
  P(0, 8)->setPlayFlag = 1;
  EXPECT_TRUE(TEAM_hasPlayerWithSetPlayFlag(0));
  // Player 8's flag is still set, so the answer changes through practice mode alone.
  AI_state.practiceMode = 1;
  EXPECT_FALSE(TEAM_hasPlayerWithSetPlayFlag(0)) << "practice without a human";

  // Team 0 defends -z, then +z.
  EXPECT_TRUE(TEAM_isInHomeHalf(-10));
  EXPECT_FALSE(TEAM_isInHomeHalf(10));
  AI_teams[0].attackDir = 1;
  EXPECT_TRUE(TEAM_isInHomeHalf(10));
  EXPECT_FALSE(TEAM_isInHomeHalf(-10));
}

}  // namespace

namespace {

TEST_F(TeamQueryTest, PracticeKeepsTheFirstPlayers) {
  struct Case {
    const char* name;
    int mode, humans, players, cpuPlayers;
    int firstRemoved;  // list index; 11 none
    int parked;        // from list index 1 on, beside the pitch
  } cases[] = {
      {"human team, 3", 1, 1, 3, 9, 4, 0},
      {"human team, mode 2", 2, 1, 5, 0, 6, 0},
      {"cpu team, 5", 1, 0, 9, 5, 6, 0},
      {"cpu team, 0 parks", 1, 0, 9, 0, 11, 10},
      {"a match keeps all", 0, 1, 0, 0, 11, 0},
  };
  for (const Case& c : cases) {
    // The tick shortens the team's list, so each case needs a newly started team. TearDown at the
    // end of the loop body closes the store again for the next round.
    SetUp();
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_state.practiceMode = c.mode;
    AI_state.practicePlayers = c.players;
    AI_state.practicePlayersCpu = c.cpuPlayers;
    AI_teams[0].humanControllers = c.humans;
    // Puts the team within 100 of the middle line, so a body found beyond the half width
    // afterwards was moved there by the tick.
    for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(0, i), 10.0f * i, -300);
    std::vector<int32_t> kept;
    // The ids are taken before the tick changes the list. The numbers count outfield players on
    // top of the goalkeeper: 3 for a human team keeps indices 0 to 3, and a team without a human
    // goes by the CPU number instead.
    for (int i = 0; i < c.firstRemoved && i < TEAM_PLAYERS; ++i) kept.push_back(P(0, i)->playerId);
    AI_teams[0].positioningWord = 7;
    TEAM_tickPlayers(0);
    EXPECT_EQ(AI_teams[0].positioningWord, 0) << "the shoot-out scratch word is cleared every tick";
    std::vector<int32_t> inPlay;
    for (int i = 0; i < AI_teams[0].playerCount; ++i) inPlay.push_back(P(0, i)->playerId);
    EXPECT_EQ(inPlay, kept) << c.name;
    int parked = 0;
    for (int i = 1; i < TEAM_PLAYERS; ++i)
      parked += std::fabs(P(0, i)->body->GetPosition()[0]) > FIELD_pitch.halfWidth;
    // With a CPU number of 0 nobody leaves the list; the ten outfield players are put beyond the
    // touchline and the goalkeeper remains.
    EXPECT_EQ(parked, c.parked) << c.name;
    TearDown();
  }
  // The fixture's own TearDown still follows, and this gives it an initialised store to shut down.
  SetUp();
}

}  // namespace

