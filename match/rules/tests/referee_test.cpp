#include "match/rules/referee.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "anim/body.h"
#include "anim/matchbody.h"
#include "match/core/ballstate.h"
#include "match/core/controlswitch.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/geometry.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/matchapi.h"
#include "match/core/servicelog.h"
#include "match/players/controller.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/rules/fouls.h"
#include "match/rules/officials.h"
#include "match/rules/restarts.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "presentation/standin_stoppageanswer.h"

namespace {

struct Posted {
  int id;
  int32_t words[7];
};
std::vector<Posted> g_posted;

void Record(int id, const void* payload) {
  Posted p{id, {}};
  // As much of the event's payload as it has (a position is three words).
  const size_t size = static_cast<size_t>(EVENT_entry(id).payloadSize);
  if (payload) std::memcpy(p.words, payload, size < sizeof p.words ? size : sizeof p.words);
  g_posted.push_back(p);
}

// Two teams of three: team 0 attacks +z, team 1 attacks -z (and so
// defends the positive end); player 0 of each is the goalkeeper.
class RefereeRulesTest : public ::testing::Test {
 protected:
  MatchPlayer players[2][3] = {};
  Animation::MatchBody bodies[2][3];

  void SetUp() override {
    AI_resetRecords();
    BALL_state = BallState{};
    STATS_block = MatchStatisticsBlock{};
    FIELD_init(3400.0f, 5250.0f, 0);
    REFEREE_clearRecord();
    REFEREE_record = RefereePositionRecord{};
    RULES_clock = RulesClockRecord{};
    AI_matchEnd = MatchEndRecord{};
    DIRECTOR_forgetStoppage();
    for (int t = 0; t < 2; ++t) {
      MatchTeam& team = AI_teams[t];
      team.side = t;
      team.attackDir = t;
      team.opponent = &AI_teams[1 - t];
      team.playerCount = 3;
      for (int i = 0; i < 3; ++i) {
        players[t][i] = MatchPlayer{};
        bodies[t][i].Reset();
        players[t][i].body = bodies[t][i].get();
        players[t][i].team = &team;
        players[t][i].lineupIndex = i;
        players[t][i].playerId = 100 * t + i;
        players[t][i].positionIndex = i == 0 ? 0 : 5;
        team.players[i] = &players[t][i];
      }
      team.goalkeeper = &players[t][0];
    }
    RULES_registerEvents();
    g_posted.clear();
    for (int id = 0; id < EVENT_COUNT; ++id) EVENT_subscribe(id, 0, Record);
  }
  void TearDown() override {
    for (MatchTeam& t : AI_teams) t = MatchTeam{};
    BALL_state = BallState{};
    AI_resetRecords();
  }

  static const Posted* Find(int id) {
    for (const Posted& p : g_posted)
      if (p.id == id) return &p;
    return nullptr;
  }
  static int Count(int id) {
    int n = 0;
    for (const Posted& p : g_posted) n += p.id == id;
    return n;
  }
};

TEST_F(RefereeRulesTest, SettingAStateRunsItsHandlerAtOnce) {
  // State 1 ends at once: the state stays, the handler goes.
  AI_state.restartTeam = 1;
  REFEREE_setState(REFSTATE_STOP);
  EXPECT_EQ(RULES_record.state, REFSTATE_STOP);
  EXPECT_EQ(RULES_record.handler, nullptr);
  EXPECT_EQ(AI_state.gameState, GAMESTATE_WHISTLE);
  EXPECT_EQ(AI_state.restartTeam, 1);

  // State 16 keeps its handler: the period-over bit returns every tick.
  REFEREE_setState(REFSTATE_PERIOD_OVER);
  for (int i = 0; i < 3; ++i) {
    AI_clock.periodFlags &= ~CLOCKF_PERIOD_OVER;
    RULES_tick();
    EXPECT_TRUE(AI_clock.periodFlags & CLOCKF_PERIOD_OVER) << i;
  }
  EXPECT_NE(RULES_record.handler, nullptr);

  // Out-of-range states change nothing.
  REFEREE_setState(18);
  REFEREE_setState(-1);
  EXPECT_EQ(RULES_record.state, REFSTATE_PERIOD_OVER);
  EXPECT_FALSE(REFEREE_isCallingFoul());
}

TEST_F(RefereeRulesTest, BallOutSignalsAfterSixtyTicksAndTheDirectorAnswersNextTick) {
  AI_state.gameState = GAMESTATE_INPLAY;
  AI_clock.ticksThisStep = 1;
  BALL_state.previousOwner = &players[0][2];
  const float out[3] = {1760.0f, 0.0f, 300.0f};
  RULES_processBallOut(out);
  EXPECT_EQ(AI_state.gameState, GAMESTATE_WHISTLE);
  EXPECT_EQ(AI_state.restartTeam, 1);
  EXPECT_EQ(AI_state.pendingRestart, GAMESTATE_THROWIN);
  EXPECT_EQ(RULES_record.state, REFSTATE_BALL_OUT);
  EXPECT_EQ(RULES_record.flowPhase, FLOW_RESTART_AFTER);
  EXPECT_TRUE(AI_clock.periodFlags & CLOCKF_BALL_DEAD);
  ASSERT_NE(Find(REV_THROW_IN), nullptr);
  for (int i = 0; i < 60; ++i) RULES_tick();
  EXPECT_EQ(Count(REV_STOPPAGE_READY), 0);
  RULES_tick();
  EXPECT_EQ(Count(REV_STOPPAGE_READY), 1);
  EXPECT_EQ(RULES_record.handler, nullptr);
  EXPECT_EQ(Count(REV_STOPPAGE_DONE), 0);  // never inside the post
  RULES_tick();
  EXPECT_EQ(Count(REV_STOPPAGE_DONE), 1);
  EXPECT_EQ(RULES_record.state, REFSTATE_RESTART_SETUP);
}

// A stoppage answered inside its own post: the state the answer set keeps
// its handler.
void AnswerAtOnce(int, const void*) { REFEREE_addTime(0); }

TEST_F(RefereeRulesTest, AnEndingHandlerLeavesAStateItsEventSet) {
  EVENT_subscribe(REV_STOPPAGE_READY, 0, AnswerAtOnce);
  AI_clock.ticksThisStep = 1;
  AI_state.pendingRestart = GAMESTATE_THROWIN;
  RULES_record.flowPhase = FLOW_RESTART_AFTER;
  REFEREE_setState(REFSTATE_BALL_OUT);
  for (int i = 0; i < 61; ++i) RULES_tick();
  EXPECT_EQ(RULES_record.state, REFSTATE_RESTART_SETUP);
  EXPECT_NE(RULES_record.handler, nullptr);
}

TEST_F(RefereeRulesTest, BallOutClassification) {
  const float hw = 1700.0f, hl = 2625.0f, r = BALL_RADIUS;
  struct Case {
    const char* name;
    float x, y, z;
    int owner;  // side of the responsible player (previous owner)
    int gameState;
    bool goal;
    int event, kind, team;
  } cases[] = {
      // Over the touch line by team 0: team 1 throws.
      {"touch line", hw + r + 1, 0, 0, 0, 9, false, REV_THROW_IN_AWARD, 1, 1},
      // Near a corner: whichever line it is further beyond.
      {"corner, goal line wins", hw + r + 5, 0, hl + r + 6, 0, 9, false, REV_GOAL_KICK, 3, 1},
      {"corner, touch line wins", hw + r + 6, 0, hl + r + 5, 0, 9, false, REV_THROW_IN_AWARD, 1, 1},
      // Team 1 defends +z: its own touch gives team 0 a corner.
      {"defender's touch", 900, 0, hl + r + 1, 1, 9, false, REV_CORNER_AWARD, 2, 0},
      {"attacker's touch", 900, 0, hl + r + 1, 0, 9, false, REV_GOAL_KICK, 3, 1},
      // In a penalty (state 4) it is always the corner event.
      {"penalty", 900, 0, hl + r + 1, 0, 4, false, REV_CORNER_AWARD, 2, 1},
      // Between the posts: the goal for the team attacking that end.
      {"goal", 0, 40, hl + r + 1, 0, 9, true, REV_GOAL_AWARD, 6, 1},
      {"goal at -z", 0, 40, -(hl + r + 1), 0, 9, true, REV_GOAL_AWARD, 6, 0},
      // A shoot-out kick in flight that goes wide: no throw-in.
      {"touch line in state 7", hw + r + 1, 0, 0, 0, 7, false, -1, 18, 2},
  };
  for (const Case& c : cases) {
    SetUp();
    AI_state.gameState = c.gameState;
    BALL_state.previousOwner = &players[c.owner][1];
    if (c.goal) BALL_state.flags |= BALLF_GOAL;
    const float out[3] = {c.x, c.y, c.z};
    RULES_processBallOut(out);
    const Posted* p = nullptr;
    for (int id : {REV_THROW_IN_AWARD, REV_CORNER_AWARD, REV_GOAL_KICK, REV_GOAL_AWARD})
      if (!p) p = Find(id);
    if (c.event < 0) {
      EXPECT_EQ(p, nullptr) << c.name;
    } else {
      ASSERT_NE(p, nullptr) << c.name;
      EXPECT_EQ(p->id, c.event) << c.name;
      EXPECT_EQ(p->words[2], c.kind) << c.name;
      if (c.event == REV_GOAL_AWARD)
        EXPECT_EQ(p->words[5], 1 - c.team) << c.name;
      else
        EXPECT_EQ(p->words[4], c.team) << c.name;
    }
    EXPECT_EQ(RULES_record.lastRestartKind, c.kind) << c.name;
  }
}

TEST_F(RefereeRulesTest, GoalKickCuesWideOnlyNearTheGoal) {
  // Event 29 within the goal's half width + 64 and the bar + 48.
  const float hgw = FIELD_pitch.halfGoalWidth, bar = FIELD_pitch.goalHeight;
  struct Case {
    float x, y;
    bool wide;
  } cases[] = {
      {hgw + 63, 0, true}, {hgw + 65, 0, false}, {-(hgw + 63), bar + 48, true}, {0, bar + 49, false}};
  for (const Case& c : cases) {
    SetUp();
    BALL_state.outOfPlayPoint[0] = c.x;
    BALL_state.outOfPlayPoint[1] = c.y;
    BALL_state.outOfPlayPoint[2] = 2640;
    RulesRestartPayload p{};
    p.words[2] = 3;
    p.words[4] = 0;
    EVENT_post(REV_GOAL_KICK, &p, sizeof p);
    EXPECT_EQ(Count(REV_WIDE), c.wide ? 1 : 0) << c.x << " " << c.y;
    EXPECT_EQ(Count(REV_GOAL_KICK_CUE), c.wide ? 0 : 1) << c.x << " " << c.y;
    EXPECT_EQ(AI_state.pendingRestart, GAMESTATE_GOALKEEPER);
  }
}

TEST_F(RefereeRulesTest, CornerAwardCountsAndNamesTheTeam) {
  BALL_state.outOfPlayPoint[0] = -800;
  BALL_state.outOfPlayPoint[2] = 2640;
  RulesRestartPayload p{};
  p.words[2] = 2;
  p.words[4] = 1;
  EVENT_post(REV_CORNER_AWARD, &p, sizeof p);
  EXPECT_EQ(STATS_block.teams[1].corners, 1);
  EXPECT_EQ(Count(REV_CORNER_POSITION), 1);
  EXPECT_EQ(Count(REV_CORNER), 1);
  EXPECT_EQ(Count(REV_CORNER_TEAM1), 1);
  EXPECT_EQ(AI_state.restartTeam, 1);
  EXPECT_EQ(AI_state.pendingRestart, GAMESTATE_SETPLAY);

  // Kick practice turns a goal into a corner for the practising team.
  SetUp();
  AI_state.practiceMode = 3;
  p.words[5] = 1;
  EVENT_post(REV_GOAL_AWARD, &p, sizeof p);
  EXPECT_EQ(Count(REV_CORNER), 1);
  EXPECT_EQ(AI_state.restartTeam, 0);
  EXPECT_EQ(STATS_block.scores[1], 0);
}

TEST_F(RefereeRulesTest, GoalFromAThrowInStillCounts) {
  AI_state.gameState = GAMESTATE_INPLAY;
  AI_state.previousGameState = GAMESTATE_THROWIN;
  AI_state.restartTaker = &players[0][1];
  BALL_state.owner = nullptr;
  BALL_state.previousOwner = &players[0][1];
  BALL_state.lastKicker = &players[0][1];
  BALL_state.flags |= BALLF_GOAL;
  const float out[3] = {0, 40, 2640};
  RULES_processBallOut(out);
  EXPECT_EQ(Count(REV_GOAL_FROM_THROW_IN), 1);
  EXPECT_EQ(STATS_block.scores[0], 1);
  EXPECT_EQ(AI_state.scorer, &players[0][1]);
  EXPECT_EQ(AI_state.ownGoalPlayer, nullptr);
  EXPECT_EQ(Count(REV_GOAL), 1);
  EXPECT_EQ(Count(REV_GOAL_TEAM0), 1);
  EXPECT_EQ(RULES_record.state, REFSTATE_GOAL);
  EXPECT_EQ(AI_state.gameState, 13);
  EXPECT_EQ(AI_state.restartTeam, 1);  // the conceding team kicks off
  EXPECT_EQ(AI_state.pendingRestart, GAMESTATE_KICKOFF);
  // The scoring side may skip the stoppage; the conceding side may not.
  EXPECT_EQ(AI_state.skipAllowed[0], 1);
  EXPECT_EQ(AI_state.skipAllowed[1], 0);
}

TEST_F(RefereeRulesTest, ScorerRules) {
  MatchPlayer* s1 = &players[0][1];  // scoring team 0
  MatchPlayer* s2 = &players[0][2];
  MatchPlayer* keeper = &players[1][0];  // conceding team 1
  MatchPlayer* c1 = &players[1][1];
  MatchPlayer* c2 = &players[1][2];
  struct Case {
    const char* name;
    GoalTouches touches;
    MatchPlayer* nearest;
    MatchPlayer* scorer;
    MatchPlayer* ownGoal;
  } cases[] = {
      {"own kicker", {nullptr, s1, nullptr, {s1, nullptr}, 0, 0}, c1, s1, nullptr},
      {"the owner wins", {s2, s1, nullptr, {s1, nullptr}, 0, 0}, c1, s2, nullptr},
      {"off the keeper", {nullptr, keeper, nullptr, {s2, keeper}, 1, 0}, c1, s2, nullptr},
      {"keeper after a defender", {nullptr, keeper, c2, {s2, keeper}, 1, 0}, c1, c2, c2},
      {"defender's touch", {c1, nullptr, nullptr, {s1, c1}, 0, 0}, c2, c1, c1},
      {"keeper's own contact", {keeper, nullptr, nullptr, {s1, nullptr}, 2, 0}, c2, keeper, keeper},
      {"pass from the scoring side", {nullptr, nullptr, s2, {s1, nullptr}, 1, 0}, c2, s1, nullptr},
      {"conceding kicker", {nullptr, c2, nullptr, {nullptr, c2}, 1, 3}, c1, c2, c2},
      {"nearest", {nullptr, nullptr, nullptr, {nullptr, nullptr}, 1, 3}, c1, c1, c1},
      {"nobody to blame", {nullptr, nullptr, nullptr, {nullptr, nullptr}, 1, 3}, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const GoalCredit g = RULES_creditGoal(c.touches, 0, c.nearest);
    EXPECT_EQ(g.scorer, c.scorer) << c.name;
    EXPECT_EQ(g.ownGoalPlayer, c.ownGoal) << c.name;
  }
}

TEST_F(RefereeRulesTest, GoalWithoutAScorerCountsWithoutOne) {
  AI_state.gameState = GAMESTATE_INPLAY;
  AI_teams[1].playerCount = 0;  // nobody of the conceding side to blame
  BALL_state.flags |= BALLF_GOAL;
  const float out[3] = {0, 40, 2640};
  RULES_processBallOut(out);
  EXPECT_EQ(STATS_block.scores[0], 1);
  EXPECT_EQ(AI_state.scorer, nullptr);
  ASSERT_NE(Find(REV_GOAL_DETAILS), nullptr);
}

TEST_F(RefereeRulesTest, RestartSpots) {
  const float hl = 2625.0f;
  struct Case {
    const char* name;
    int kind, team;
    float outX, outZ;
    float x, z;
  } cases[] = {
      {"kick-off", 0, 0, 900, 900, 0, 0},
      {"throw-in, 32 further out", 1, 0, -1710, 333, -1742, 333},
      {"throw-in at +x", 1, 0, 1710, -2000, 1742, -2000},
      {"corner", 2, 0, 20, -2700, 1700 - 38, -(hl - 16)},
      {"goal kick", 3, 0, -20, 2700, -(480 - 16), hl - 288 + 32},
      // Team 0 attacks +z: its penalty at +z, its shoot-out kick at -z.
      {"penalty", 4, 0, 0, 0, 0, hl - 576},
      {"penalty of team 1", 4, 1, 0, 0, 0, -(hl - 576)},
      {"shoot-out kick", 6, 0, 0, 0, 0, -(hl - 576)},
  };
  for (const Case& c : cases) {
    AI_state.restartTeam = c.team;
    const float out[3] = {c.outX, 0, c.outZ};
    RULES_placeRestartBall(c.kind, out);
    EXPECT_EQ(BALL_getState().position[0], c.x) << c.name;
    EXPECT_EQ(BALL_getState().position[2], c.z) << c.name;
    EXPECT_EQ(AI_state.restartBall[0], c.x) << c.name;
    EXPECT_EQ(BALL_state.restartSpot[2], c.z) << c.name;
  }
  float spot[3];
  const float out[3] = {0, 0, 0};
  EXPECT_FALSE(RULES_restartSpotFor(7, out, spot));

  // A free kick deep in the half the offender attacks comes out to the
  // goal-area line; in his own half (no zone holds it) it stays.
  RULES_foul.offender = &players[0][1];  // attacks +z
  struct Foul {
    float z, expected;
  } fouls[] = {{2500, hl - 288}, {1000, 1000}, {-2500, -2500}};
  for (const Foul& f : fouls) {
    RULES_foul.position[0] = 300;
    RULES_foul.position[2] = f.z;
    ASSERT_TRUE(RULES_restartSpotFor(5, out, spot));
    EXPECT_EQ(spot[0], 300.0f);
    EXPECT_EQ(spot[2], f.expected) << f.z;
  }
}

TEST_F(RefereeRulesTest, RestartSetupWaitsByKind) {
  // Ticks from the set-up's start until it ends, and whether the referee
  // signalled (101). Nobody here walks to his place, so the set-play flags
  // hold step 4 for its 100 ticks (a kick-off's roles clear them, and a
  // shoot-out kick has no set-play roles); kick-offs, penalties, free kicks
  // and shoot-out kicks wait 50 more, a shoot-out kick also 100 in step 3;
  // a free kick without a card has no signal.
  struct Case {
    int kind, card;
    int ticks;
    bool signal;
  } cases[] = {{GAMESTATE_KICKOFF, 0, 53, true},   {GAMESTATE_THROWIN, 0, 103, false},
               {GAMESTATE_SHOOTOUT, 0, 153, true}, {GAMESTATE_FREEKICK, 0, 152, false},
               {GAMESTATE_FREEKICK, 1, 152, true}, {GAMESTATE_PENALTY, 0, 152, true}};
  for (const Case& c : cases) {
    SetUp();
    AI_clock.ticksThisStep = 1;
    AI_state.pendingRestart = c.kind;
    AI_state.restartTeam = 1;
    RULES_foul.card = c.card;
    REFEREE_setState(REFSTATE_RESTART_SETUP);
    EXPECT_EQ(AI_state.gameState, c.kind) << c.kind;
    EXPECT_TRUE(AI_state.flags & MATCHF_RULES_WIDE);
    int ticks = 0;
    while (RULES_record.handler && ticks < 400) RULES_tick(), ++ticks;
    EXPECT_EQ(ticks, c.ticks) << c.kind;
    EXPECT_EQ(Count(REV_RESTART_READY), 1) << c.kind;
    EXPECT_EQ(Count(REV_REFEREE_SIGNALS), c.signal ? 1 : 0) << c.kind << " " << c.card;
    EXPECT_FALSE(AI_state.flags & MATCHF_RULES_WIDE);
    EXPECT_EQ(AI_state.restartTeam, 1);
  }
}

// A human controller on the outfield player farther from the ball: the
// set-up moves it to the nearer one at a kick-off and at any restart of a
// practice, and leaves it at a throw-in of a match. Both sides' switch
// requests are dropped either way.
TEST_F(RefereeRulesTest, RestartSetupReassignsHumanControllersAtAKickOffOrInPractice) {
  struct Case {
    int kind, practice;
    bool moves;
  } cases[] = {{GAMESTATE_KICKOFF, 0, true}, {GAMESTATE_THROWIN, 0, false}, {GAMESTATE_THROWIN, 1, true}};
  for (const Case& c : cases) {
    SetUp();
    CONTROLLER_initAll();
    AI_clock.ticksThisStep = 1;
    AI_state.pendingRestart = c.kind;
    AI_state.restartTeam = 0;
    AI_state.practiceMode = c.practice;
    BALL_state.outOfPlayPoint[0] = -1700.0f;
    CONTROLLER_switchState().switchRequest[0] = CONTROLLER_switchState().switchRequest[1] = 1;
    REFEREE_setState(REFSTATE_RESTART_SETUP);
    while (RULES_record.handler && RULES_record.step < 2) RULES_tick();
    // Where the placing left them: the farther of the two holds the pad.
    MatchPlayer* a = &players[0][1];
    MatchPlayer* b = &players[0][2];
    const float* ball = BALL_state.position;
    if (MATH_distanceXZ(a->body->GetPosition(), ball) > MATH_distanceXZ(b->body->GetPosition(), ball))
      std::swap(a, b);
    HumanController* pad = CONTROLLER_get(0);
    pad->player = b;
    b->controller = pad;
    AI_teams[0].humanControllers = 1;
    RULES_tick();  // step 2
    EXPECT_EQ(pad->player, c.moves ? a : b) << c.kind << " " << c.practice;
    EXPECT_EQ(a->controller != nullptr, c.moves) << c.kind << " " << c.practice;
    EXPECT_EQ(CONTROLLER_switchState().switchRequest[0], 0);
    EXPECT_EQ(CONTROLLER_switchState().switchRequest[1], 0);
  }
  AI_state.practiceMode = 0;
  CONTROLLER_initAll();
}

// After a goal the players stand wherever play left them, here deep in the
// other half. A kick-off's set-up puts every body at once where the placing
// sends it, in his own half (the walk there takes longer than the set-up
// waits); a throw-in leaves them to walk.
TEST_F(RefereeRulesTest, KickOffSetupPutsThePlayersAtTheirPlaces) {
  for (int kind : {GAMESTATE_KICKOFF, GAMESTATE_THROWIN}) {
    SetUp();
    // Formation rows an earlier match of this process left behind face
    // these teams' ends (a match whose side 0 attacked -z left them turned).
    FORMATION_syncSides(0, 1);
    AI_clock.ticksThisStep = 1;
    AI_state.pendingRestart = kind;
    AI_state.restartTeam = 1;
    BALL_state.outOfPlayPoint[0] = -1700.0f;
    float was[2][3][3];
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 3; ++i) {
        // Team 0 attacks +z: its other half is z > 0.
        const float at[3] = {150.0f * i - 150.0f, 0.0f, (t == 0 ? 1.0f : -1.0f) * (1500.0f + 100.0f * i)};
        bodies[t][i]->SetPosition(at);
        std::memcpy(was[t][i], at, sizeof at);
      }
    REFEREE_setState(REFSTATE_RESTART_SETUP);
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << kind << " team " << t << " player " << i);
        const PlayerBody& b = *bodies[t][i];
        if (kind == GAMESTATE_KICKOFF) {
          EXPECT_FALSE(b.hasMoveTarget);
          // This bare set-up has no formation: the places lie on halfway.
          EXPECT_LE(t == 0 ? b.GetPosition()[2] : -b.GetPosition()[2], 0.0f);
        } else {
          EXPECT_TRUE(b.hasMoveTarget);
          EXPECT_EQ(b.GetPosition()[2], was[t][i][2]);
        }
      }
  }
}

// A foul in the box while the defending keeper is on his way to gather
// the loose ball: the penalty's set-up puts the ball on the spot, and the
// collection he started before the whistle must not make its contact there
// (it took the ball into his hands at his contact point).
TEST_F(RefereeRulesTest, RestartSetupDropsAKeepersStartedCollection) {
  AI_clock.ticksThisStep = 1;
  MatchPlayer* keeper = &players[1][0];  // team 1 defends +z
  const MathVec3& spot = FIELD_pitch.penaltySpots[1];
  const float loose[3] = {spot.x + 40.0f, 0.0f, spot.z + 30.0f};
  BALL_place(loose);
  GoalkeeperState& g = GOALIE_record(keeper);
  g.actionStarted = 1;
  g.contactKind = GOALIE_CATCH;
  g.actionTick = AI_getCurrentTick();
  g.planKickSerial = BALL_state.kickSerial;
  std::memcpy(g.contactPoint, loose, sizeof loose);
  AI_state.pendingRestart = GAMESTATE_PENALTY;
  AI_state.restartTeam = 0;
  REFEREE_setState(REFSTATE_RESTART_SETUP);
  ASSERT_EQ(AI_state.gameState, GAMESTATE_PENALTY);
  GOALIE_contactUpdate(keeper);
  EXPECT_EQ(BALL_getOwner(), nullptr);
  EXPECT_FALSE(BALL_isInHands());
  EXPECT_EQ(BALL_state.position[0], spot.x);
  EXPECT_EQ(BALL_state.position[2], spot.z);
  GOALIE_resetAll();
}

TEST_F(RefereeRulesTest, RestartTakenPutsTheBallInPlay) {
  AI_state.restartTeam = 1;
  AI_state.gameState = GAMESTATE_THROWIN;
  AI_state.flags |= MATCHF_RULES_RESTART;
  AI_clock.periodFlags |= CLOCKF_BALL_DEAD | CLOCKF_WAIT_KICKOFF;
  BALL_state.flags |= BALLF_OUT_OF_PLAY;
  EVENT_post(REV_RESTART_TAKEN);
  EXPECT_EQ(AI_state.gameState, GAMESTATE_INPLAY);
  EXPECT_EQ(AI_state.restartTeam, 1);
  EXPECT_FALSE(AI_state.flags & MATCHF_RULES_RESTART);
  EXPECT_FALSE(AI_clock.periodFlags & (CLOCKF_BALL_DEAD | CLOCKF_WAIT_KICKOFF));
  EXPECT_FALSE(BALL_state.flags & BALLF_OUT_OF_PLAY);
  EXPECT_EQ(Count(REV_BALL_IN_PLAY), 1);

  AI_clock.matchTick = 77;
  EVENT_post(REV_SETPLAY_KICK);
  EXPECT_EQ(RULES_record.setPlayKickTick, 77);
}

TEST_F(RefereeRulesTest, ClockEventRoutesByFlowPhase) {
  struct Case {
    int phase;
    int state, phaseAfter;
  } cases[] = {{FLOW_SUBSTITUTIONS, REFSTATE_SUBSTITUTION, FLOW_RESTART_AFTER},
               {FLOW_PERIOD_OVER, REFSTATE_PERIOD_OVER, FLOW_RESTART},
               // The result decided, the referee blows the period whistle.
               {FLOW_DECIDE_RESULT, REFSTATE_PERIOD_WHISTLE, FLOW_PERIOD_OVER}};
  for (const Case& c : cases) {
    SetUp();
    RULES_record.flowPhase = c.phase;
    REFEREE_record.addedTime = 5;
    EVENT_post(REV_STOPPAGE_DONE);
    EXPECT_EQ(RULES_record.state, c.state) << c.phase;
    EXPECT_EQ(RULES_record.flowPhase, c.phaseAfter) << c.phase;
    EXPECT_EQ(REFEREE_record.addedTime, 0) << c.phase;
  }
  // Substitutions done: event 7, and the next 44 sets the restart up.
  EXPECT_EQ(Count(REV_SUBSTITUTIONS_DONE), 0);
  SetUp();
  RULES_record.flowPhase = FLOW_SUBSTITUTIONS;
  EVENT_post(REV_STOPPAGE_DONE);
  EXPECT_EQ(Count(REV_SUBSTITUTIONS_DONE), 1);
  EXPECT_EQ(RULES_record.handler, nullptr);
  EXPECT_FALSE(AI_state.flags & MATCHF_RULES_CLOCK);
}

TEST_F(RefereeRulesTest, ResetEntersThePeriodEnd) {
  RULES_reset();
  EXPECT_EQ(AI_state.pendingRestart, 8);
  EXPECT_EQ(AI_state.gameState, 15);
  EXPECT_EQ(AI_state.restartTeam, 0);
  EXPECT_EQ(AI_matchEnd.endCode, 2);
  EXPECT_EQ(AI_matchEnd.resultTeam, 2);
  EXPECT_EQ(Count(REV_RESULT_TEAM1), 1);
  EXPECT_EQ(AI_clock.periodFlags & 0x3Fu,
            CLOCKF_BALL_DEAD | CLOCKF_STOPPED | CLOCKF_RESULT | CLOCKF_PERIOD_OVER);
  // A practice with only team 1 ends for team 1.
  SetUp();
  AI_state.practiceMode = 2;
  AI_teams[0].playerCount = 0;
  RULES_reset();
  EXPECT_EQ(AI_state.restartTeam, 1);
}

TEST_F(RefereeRulesTest, FoulLevelsDecayOnlyInPlay) {
  RULES_foulLevels = RulesFoulLevels{0.001f, {0.0003f, 0.0f}};
  AI_state.gameState = GAMESTATE_WHISTLE;
  RULES_tick();
  EXPECT_EQ(RULES_foulLevels.general, 0.001f);
  AI_state.gameState = GAMESTATE_INPLAY;
  for (int i = 0; i < 4; ++i) RULES_tick();
  EXPECT_EQ(RULES_foulLevels.general, 0.0f);
  EXPECT_EQ(RULES_foulLevels.team[0], 0.0f);
  EXPECT_EQ(RULES_foulLevels.team[1], 0.0f);
}

}  // namespace
