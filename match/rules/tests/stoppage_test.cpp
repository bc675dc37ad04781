// Players' reactions at stoppages (task 26): the plans by stoppage and
// role, the reaction choice, the runners and the hand-over when play
// resumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "match/core/geometry.h"
#include "match/core/simrand.h"
#include "match/players/goaliestate.h"
#include "match/players/tests/player_fixture.h"
#include "match/rules/clock.h"
#include "match/rules/officials.h"
#include "match/rules/shootout.h"
#include "match/rules/fouls.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/stoppage.h"

namespace {

using playertest::PlayerTest;

// The fixture's move groups, then reactions of kind 1, group 8.
const std::string kMoveGroups = playertest::kBank;

const std::string kReactions =
    "seq ANNOYED kind=1 group=8 flags=0x20100 duration=30\n"
    "seq OWN_GOAL_AREA kind=1 group=8 flags=0x420100 duration=30\n"
    "seq SHOUT kind=1 group=8 flags=0x1200000 duration=30\n"
    "seq PROTEST kind=1 group=8 flags=0x201000 duration=30\n"
    "seq PROTEST_L kind=1 group=8 flags=0x201001 duration=30\n"
    "seq PROTEST_R kind=1 group=8 flags=0x201002 duration=30\n"
    "seq PROTEST_BL kind=1 group=8 flags=0x201004 duration=30\n"
    "seq PROTEST_BR kind=1 group=8 flags=0x201008 duration=30\n"
    "seq CHEER_A kind=1 group=8 flags=0x20 duration=30\n"
    "seq CHEER_B kind=1 group=8 flags=0x20 duration=30\n"
    "seq CHEER_C kind=1 group=8 flags=0x20 duration=30\n"
    "seq SLOW_WALK kind=1 group=8 flags=0x10 duration=20 speed=2.0\n"
    "seq SLOW_SPRINT kind=1 group=8 flags=0x10 duration=20 speed=8.0\n";

class StoppageTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    UseBank(kMoveGroups + kReactions);
    StartMatch();
    SIMRAND_seed(7);
    AI_clock.matchTick = 1000;
    RULES_foul = FoulRecord{};
  }
  void TearDown() override {
    RULES_foul = FoulRecord{};
    PlayerTest::TearDown();
  }

  static void UseBank(const std::string& text) {
    std::string error;
    ASSERT_TRUE(seamtest::LoadBank(text.c_str(), &error)) << error;
    PLAYER_bindAttributeThresholds();
  }
  // The state the stoppage reaction answers, entered this tick.
  static void Stop(int state, int restartKind = 0) {
    AI_state.gameState = state;
    AI_state.pendingRestart = restartKind;
    AI_state.stateTick = AI_clock.matchTick;
  }
  // Puts him in task 26 and runs its first tick: the plan and its first
  // entries.
  static StoppageList* React(MatchPlayer* p) {
    PLAYER_setTask(p, 26, 0, 0, 0);
    p->taskUpdate(p);
    return STOPPAGE_list(p);
  }
  static std::vector<int> Kinds(const StoppageList* list) {
    std::vector<int> kinds;
    for (int i = 0; i < list->count; ++i) kinds.push_back(list->entries[i].kind);
    return kinds;
  }
  // Out of any earlier reaction (whose exit turns him to the ball), still,
  // facing the heading, his travel (his target heading) along it.
  static void Stand(MatchPlayer* p, float x, float z, float heading = 0.0f) {
    PLAYER_setTask(p, 0, 0, 0, 0);
    Place(p, x, z);
    seamtest::SetRunning(p->body, 0.0f, heading);
    p->body->StopMovement();
  }
  // Standing at the centre, he starts the own-goal reaction: it plays and
  // keeps him busy.
  static StoppageAction StartOwnGoalReaction(MatchPlayer* p) {
    Stand(p, 0.0f, 0.0f);
    StoppageAction a{};
    a.kind = STOPPAGE_REACTION;
    a.mask = REACT_OWN_GOAL_IN_AREA;
    EXPECT_FALSE(STOPPAGE_runReaction(&a, p, 0));
    const Animation::Bank::Sequence* playing = p->body->GetCurrentSequence();
    EXPECT_STREQ(playing ? playing->name : "", "OWN_GOAL_AREA");
    return a;
  }
};

// ---- plans by stoppage and role ---------------------------------------------

TEST_F(StoppageTest, FoulingPlayerWaitsThenProtestsToTheReferee) {
  MatchPlayer* offender = P(0, 6);
  Stand(offender, 100.0f, 300.0f);
  RULES_foul.offender = offender;
  Stop(10);
  const StoppageList* list = React(offender);
  ASSERT_EQ(Kinds(list), (std::vector<int>{STOPPAGE_SETTLE, STOPPAGE_REACTION, STOPPAGE_SETTLE}));
  EXPECT_EQ(list->outcome, STOPPAGE_PLAN_FIRST);
  EXPECT_GE(list->entries[0].limit, 10);
  EXPECT_LT(list->entries[0].limit, 40);
  EXPECT_EQ(list->entries[1].mask, REACT_OFFENDER);
  const PlayerBody* referee = RULES_officialBody(0);
  const float at = referee ? referee->GetPosition()[0] : 0.0f;
  EXPECT_FLOAT_EQ(list->entries[1].lookAt[0], at) << "toward the referee";
  EXPECT_EQ(list->entries[2].limit, 0) << "the closing settle has no limit";

  // A bystander in the same stoppage has no part in it: the fallback
  // slows him down after the same wait.
  MatchPlayer* other = P(1, 4);
  Stand(other, -300.0f, 0.0f);
  const StoppageList* second = React(other);
  EXPECT_EQ(second->outcome, STOPPAGE_PLAN_FALLBACK);
  EXPECT_EQ(second->entries[second->count - 2].kind, STOPPAGE_SLOWDOWN);
}

// The wait of states 10, 11, 16 and 17 shrinks by the ticks already spent
// in the state and is left out at 0 or less; other states have none.
TEST_F(StoppageTest, WaitShrinksWithTheTimeSpentInTheState) {
  struct Case {
    int state;
    int elapsed;
    int low, high;  // the wait's limit range; low -1: never a wait
    bool always;    // every draw gives a wait
  } const cases[] = {
      {10, 0, 10, 39, true}, {11, 5, 5, 34, true},     {16, 20, 1, 19, false},
      {17, 39, -1, 0, false}, {10, 60, -1, 0, false}, {1, 0, -1, 0, false},
  };
  for (const Case& c : cases) {
    for (int seed = 1; seed <= 30; ++seed) {
      SIMRAND_seed(seed);
      MatchPlayer* p = P(0, 5);
      Stand(p, 0.0f, 0.0f);
      Stop(c.state, 1);
      AI_state.stateTick = AI_clock.matchTick - c.elapsed;
      const StoppageList* list = React(p);
      const bool wait = list->count > 1 && list->entries[0].kind == STOPPAGE_SETTLE && list->entries[0].limit > 0;
      if (c.low < 0) EXPECT_FALSE(wait) << c.state << " " << c.elapsed;
      if (c.always) EXPECT_TRUE(wait) << c.state << " " << c.elapsed << " seed " << seed;
      if (wait) {
        EXPECT_GE(list->entries[0].limit, c.low) << c.state << " " << c.elapsed;
        EXPECT_LE(list->entries[0].limit, c.high) << c.state << " " << c.elapsed;
      }
    }
  }
}

TEST_F(StoppageTest, OwnGoalScorerReactsWhereHeStandsAndDoesNotRunToACorner) {
  const float hl = FIELD_pitch.halfLength;
  struct Case {
    float z;
    uint32_t mask;
  } const cases[] = {{-(hl - 300.0f), REACT_OWN_GOAL_IN_AREA}, {-200.0f, REACT_OWN_GOAL}};
  for (const Case& c : cases) {
    MatchPlayer* p = P(0, 3);
    Stand(p, 50.0f, c.z);
    AI_state.scorer = AI_state.ownGoalPlayer = p;
    Stop(13);
    const StoppageList* list = React(p);
    ASSERT_EQ(Kinds(list), (std::vector<int>{STOPPAGE_REACTION, STOPPAGE_SETTLE})) << c.z;
    EXPECT_EQ(list->entries[0].mask, c.mask) << c.z;
  }
}

// The scorer runs to the corner flag at his end on his side (A) or across
// (B), whichever asks for less of a turn; on a tie A.
TEST_F(StoppageTest, ScorerRunsToTheCornerNeedingTheLesserTurn) {
  const float x = FIELD_pitch.halfWidth - 144.0f, z = FIELD_pitch.halfLength - 144.0f;
  struct Case {
    float at;       // his x
    float heading;  // his target heading
    float cornerX;
  } const cases[] = {
      {0.0f, 0.0f, x},      // A and B need the same turn
      {300.0f, 0.0f, x},    // his own side
      {300.0f, -0.2f, -x},  // running across: B
  };
  for (const Case& c : cases) {
    MatchPlayer* scorer = P(0, 9);
    Stand(scorer, c.at, 1500.0f, c.heading);
    AI_state.scorer = scorer;
    AI_state.ownGoalPlayer = nullptr;
    Stop(13);
    const StoppageList* list = React(scorer);
    ASSERT_EQ(Kinds(list), (std::vector<int>{STOPPAGE_MOVE, STOPPAGE_REACTION, STOPPAGE_SETTLE})) << c.at;
    EXPECT_FLOAT_EQ(list->entries[0].target[0], c.cornerX) << c.at << " " << c.heading;
    EXPECT_FLOAT_EQ(list->entries[0].target[2], z);
    EXPECT_FLOAT_EQ(list->entries[0].speed, 9.0f);
    EXPECT_EQ(list->entries[1].mask, REACT_CHEER);
  }
}

// The goal's others: the scorer's nearest teammate follows him, the
// conceding side reacts or just slows down.
TEST_F(StoppageTest, GoalFallbackFollowsTheScorerOrDropsHeads) {
  MatchPlayer* scorer = P(0, 9);
  Stand(scorer, 0.0f, 1500.0f);
  AI_state.scorer = scorer;
  AI_state.ownGoalPlayer = nullptr;
  Stop(13);
  MatchPlayer* mate = P(0, 10);
  for (int i = 0; i < TEAM_PLAYERS; ++i)
    if (P(0, i) != scorer) Stand(P(0, i), -1500.0f + 100.0f * i, -2000.0f);
  Stand(mate, 100.0f, 1500.0f);
  const StoppageList* list = React(mate);
  ASSERT_EQ(Kinds(list), (std::vector<int>{STOPPAGE_FOLLOW, STOPPAGE_SETTLE}));
  EXPECT_EQ(list->entries[0].followed, static_cast<int32_t>(scorer - AI_players));

  int dejected = 0, stopped = 0;
  SIMRAND_seed(3);
  for (int n = 1; n <= 40; ++n) {
    MatchPlayer* defender = P(1, 3);
    Stand(defender, 0.0f, 1300.0f);
    const StoppageList* l = React(defender);
    ASSERT_EQ(l->entries[0].kind, STOPPAGE_SLOWDOWN);
    if (l->count == 3 && l->entries[1].mask == REACT_CONCEDED) ++dejected;
    if (l->count == 2) ++stopped;
  }
  EXPECT_GT(dejected, 0);
  EXPECT_GT(stopped, 0);
  EXPECT_EQ(dejected + stopped, 40);
  // Without a scorer there is no goal to react to: a plain slow-down.
  AI_state.scorer = nullptr;
  const StoppageList* none = React(P(1, 3));
  EXPECT_EQ(Kinds(none), (std::vector<int>{STOPPAGE_SLOWDOWN, STOPPAGE_SETTLE}));
}

// After a corner conceded from his parry, the keeper turns on the teammate
// nearest the kicker only when that teammate is more than 160 away;
// otherwise the fallback slows him down.
TEST_F(StoppageTest, KeeperShoutsOnlyAtATeammateBeyondReach) {
  MatchPlayer* keeper = AI_teams[0].goalkeeper;
  ASSERT_NE(keeper, nullptr);
  MatchPlayer* kicker = P(1, 9);
  for (int i = 1; i < TEAM_PLAYERS; ++i) Stand(P(0, i), 1500.0f, 100.0f * i);
  MatchPlayer* mate = P(0, 2);
  for (const float gap : {150.0f, 170.0f}) {
    int shouts = 0;
    for (int seed = 1; seed <= 40; ++seed) {
      SIMRAND_seed(seed);
      Stand(keeper, 0.0f, -2600.0f);
      Stand(mate, gap, -2600.0f);
      Stand(kicker, gap + 10.0f, -2600.0f);
      BALL_state.lastKicker = kicker;
      BALL_state.opponentNearLastKick = 0;
      GoalkeeperState& g = GOALIE_record(keeper);
      g.contactKind = GOALIE_PARRY;
      g.actionTick = AI_clock.matchTick + 10;
      Stop(GAMESTATE_WHISTLE, GAMESTATE_SETPLAY);
      AI_state.restartTeam = 1;
      const StoppageList* list = React(keeper);
      if (list->outcome == STOPPAGE_PLAN_FIRST) {
        ++shouts;
        EXPECT_EQ(list->entries[0].mask, REACT_KEEPER_TO_MATE);
        EXPECT_FLOAT_EQ(list->entries[0].lookAt[0], gap);
      } else {
        EXPECT_EQ(Kinds(list), (std::vector<int>{STOPPAGE_SLOWDOWN, STOPPAGE_SETTLE})) << gap;
      }
    }
    if (gap < 160.0f)
      EXPECT_EQ(shouts, 0);
    else
      EXPECT_GT(shouts, 0) << "one draw in four";
  }
}

TEST_F(StoppageTest, ShootoutKickerAndKeeperReactToTheKick) {
  MatchPlayer* kicker = P(0, 9);
  MatchPlayer* keeper = AI_teams[1].goalkeeper;
  RULES_shootoutKickers.previous = kicker;
  struct Case {
    bool scored, decided;
    uint32_t kickerMask, keeperMask;
  } const cases[] = {
      {false, false, REACT_SHOOTOUT_MISS, REACT_KEEPER_SAVED},
      {false, true, REACT_SHOOTOUT_MISS_DECIDED, REACT_KEEPER_SAVED},
      {true, false, REACT_SHOOTOUT_SCORED, REACT_KEEPER_BEATEN},
      {true, true, REACT_SHOOTOUT_SCORED_DECIDED, REACT_KEEPER_BEATEN},
  };
  for (const Case& c : cases) {
    AI_state.scorer = c.scored ? kicker : nullptr;
    AI_clock.periodFlags = c.decided ? CLOCKF_RESULT : 0;
    AI_state.previousGameState = GAMESTATE_CLOCKSTOP;
    Stop(GAMESTATE_WHISTLE, GAMESTATE_SHOOTOUT);
    ASSERT_EQ(STOPPAGE_effectiveState(), GAMESTATE_SHOOTOUT);
    EXPECT_EQ(React(kicker)->entries[0].mask, c.kickerMask);
    EXPECT_EQ(React(keeper)->entries[0].mask, c.keeperMask);
    // Everybody else walks back: the keeper of the kicking side to his
    // goal line, the rest to the centre spot.
    const StoppageList* walk = React(P(1, 5));
    ASSERT_EQ(walk->entries[0].kind, STOPPAGE_MOVE);
    EXPECT_FLOAT_EQ(walk->entries[0].target[2], 0.0f);
  }
  RULES_shootoutKickers.previous = nullptr;
  AI_clock.periodFlags = 0;
}

// However the stoppage, role and draws fall, a plan holds at most four
// entries with the closing settle.
TEST_F(StoppageTest, NoPlanExceedsFourEntries) {
  RULES_foul.offender = P(0, 7);
  AI_state.scorer = P(0, 9);
  RULES_shootoutKickers.previous = P(1, 9);
  BALL_state.opponentNearLastKick = 1;
  BALL_state.lastKicker = P(1, 9);
  BALL_state.lastKickKind = 4;
  int most = 0;
  for (const int state : {1, 2, 3, 10, 11, 13, 14, 16, 17}) {
    for (int seed = 1; seed <= 12; ++seed) {
      SIMRAND_seed(seed);
      AI_state.ownGoalPlayer = seed % 2 ? nullptr : AI_state.scorer;
      for (int t = 0; t < 2; ++t)
        for (int i = 0; i < TEAM_PLAYERS; ++i) {
          MatchPlayer* p = P(t, i);
          Stand(p, -1500.0f + 300.0f * i, (t ? 1.0f : -1.0f) * 200.0f * i, 0.1f * i);
          Stop(state <= 3 ? GAMESTATE_WHISTLE : state, state <= 3 ? state : 0);
          const StoppageList* list = React(p);
          most = std::max(most, static_cast<int>(list->count));
        }
    }
  }
  EXPECT_LE(most, 4);
  EXPECT_GE(most, 3);
  RULES_shootoutKickers.previous = nullptr;
}

TEST_F(StoppageTest, ListRefusesASeventhEntry) {
  StoppageList list{};
  STOPPAGE_clearActions(&list);
  for (int i = 0; i < STOPPAGE_MAXACTIONS; ++i) EXPECT_TRUE(STOPPAGE_addWait(&list, i + 1));
  const float at[3] = {1.0f, 0.0f, 2.0f};
  EXPECT_FALSE(STOPPAGE_addMove(&list, at, 9.0f, false, 0));
  EXPECT_FALSE(STOPPAGE_addReaction(&list, at, REACT_CHEER, 0));
  EXPECT_FALSE(STOPPAGE_addSlowDown(&list, nullptr, true, 0));
  EXPECT_FALSE(STOPPAGE_addFollow(&list, P(0, 1)));
  EXPECT_EQ(list.count, STOPPAGE_MAXACTIONS);
  EXPECT_EQ(list.entries[5].limit, 6);
}

// ---- the reaction choice ------------------------------------------------------

// The look-at point's side fills the direction nibble: behind left 4, left
// 1, ahead 0, right 2, behind right 8; the protest then turns that way.
TEST_F(StoppageTest, DirectionNibbleFollowsTheLookAtPoint) {
  MatchPlayer* p = P(0, 4);
  struct Case {
    float d;
    uint32_t nibble;
  } const cases[] = {{-0.4f, 4}, {-0.2f, 1}, {0.0f, 0}, {0.2f, 2}, {0.4f, 8}};
  for (const Case& c : cases) {
    Stand(p, 0.0f, 0.0f, 0.1f);
    float look[3];
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    Animation::PointAtDistance(origin, 500.0f, 0.1f + c.d, look);
    EXPECT_EQ(STOPPAGE_directionBits(p, look), c.nibble) << c.d;
    const Animation::Bank::Sequence* s = STOPPAGE_chooseReaction(REACT_OFFENDER, p, look);
    ASSERT_NE(s, nullptr) << c.d;
    if (c.nibble) EXPECT_EQ(s->flags & REACT_DIRECTION, c.nibble) << c.d;
  }
}

TEST_F(StoppageTest, RelaxationDropsBitGroupsUntilSomethingMatches) {
  MatchPlayer* p = P(0, 4);
  Stand(p, 0.0f, 0.0f);
  // No cheering sequence turns: the direction group goes, the cheer stays.
  const Animation::Bank::Sequence* s = STOPPAGE_chooseReaction(REACT_CHEER | 0x4, p, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, REACT_CHEER);
  // The off-pitch bit goes last: a slow-down on the pitch serves.
  s = STOPPAGE_chooseReaction(REACT_OFF_PITCH | REACT_SLOWDOWN, p, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags, REACT_SLOWDOWN);
  // A category no table entry touches finds nothing.
  EXPECT_EQ(STOPPAGE_chooseReaction(0x40000000, p, nullptr), nullptr);
}

// The sequence nearest his speed: a sprinter slows down with the sprint
// stop, a walker with the walk.
TEST_F(StoppageTest, ChoiceMatchesTheBodySpeed) {
  MatchPlayer* p = P(0, 4);
  for (const float v : {1.5f, 7.5f}) {
    Stand(p, 0.0f, 0.0f);
    p->body->speed = v;
    const Animation::Bank::Sequence* s = STOPPAGE_chooseReaction(REACT_SLOWDOWN, p, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, v < 4.0f ? "SLOW_WALK" : "SLOW_SPRINT");
  }
}

TEST_F(StoppageTest, EqualCandidatesComeUpEquallyOften) {
  MatchPlayer* p = P(0, 4);
  Stand(p, 0.0f, 0.0f);
  SIMRAND_seed(12345);
  int counts[3] = {0, 0, 0};
  constexpr int kDraws = 30000;
  for (int i = 0; i < kDraws; ++i) {
    const Animation::Bank::Sequence* s = STOPPAGE_chooseReaction(REACT_CHEER, p, nullptr);
    ASSERT_NE(s, nullptr);
    ++counts[s->name[6] - 'A'];
  }
  for (const int n : counts) EXPECT_NEAR(n / static_cast<double>(kDraws), 1.0 / 3.0, 0.02);
}

// With no reaction in the bank at all, a reaction entry ends at once and a
// slow-down walks to its stop point without one.
TEST_F(StoppageTest, WithoutReactionsTheListStillRunsThrough) {
  UseBank(kMoveGroups);
  MatchPlayer* p = P(0, 5);
  Stand(p, 0.0f, 0.0f);
  EXPECT_EQ(STOPPAGE_chooseReaction(REACT_OFFENDER | REACT_CHEER | REACT_OFF_PITCH, p, nullptr), nullptr);
  StoppageAction reaction{};
  reaction.kind = STOPPAGE_REACTION;
  reaction.mask = REACT_CHEER;
  EXPECT_TRUE(STOPPAGE_runReaction(&reaction, p, 0));

  p->body->speed = 5.0f;
  StoppageAction slow{};
  slow.kind = STOPPAGE_SLOWDOWN;
  EXPECT_FALSE(STOPPAGE_runSlowDown(&slow, p, 0));
  EXPECT_EQ(slow.subStep, 3) << "no reaction: straight to the walk";
  EXPECT_TRUE(p->body->hasMoveTarget);
  bool done = false;
  for (int t = 1; t < 300 && !done; ++t) {
    Animation::SplitAdvance(p->body, 1);
    done = STOPPAGE_runSlowDown(&slow, p, t);
  }
  EXPECT_TRUE(done);
  EXPECT_LE(MATH_distanceXZ(p->body->GetPosition(), slow.target), 16.0f);
}

// ---- the runners and the hand-over -------------------------------------------

TEST_F(StoppageTest, ReactionPlaysAndEndsBackOnTheMoveGroup) {
  MatchPlayer* p = P(0, 5);
  StoppageAction a = StartOwnGoalReaction(p);
  EXPECT_TRUE(STOPPAGE_isBusy(p));
  int t = 1;
  while (!STOPPAGE_runReaction(&a, p, t) && t < 100) {
    Animation::SplitAdvance(p->body, 1);
    ++t;
  }
  EXPECT_LT(t, 100);
  EXPECT_FALSE(STOPPAGE_isBusy(p));
  EXPECT_STREQ(p->body->GetCurrentSequence()->name, PLAYER_MOVEGROUP_NAMES[MG_PHASE]);
}

// Sent somewhere while his reaction plays (a set play's placing), the
// player goes at once: the reaction does not hold him in place through
// the stoppage, and once it has given way it keeps him busy no longer.
TEST_F(StoppageTest, AReactionGivesWayWhenThePlayerIsSentSomewhere) {
  MatchPlayer* p = P(0, 5);
  StartOwnGoalReaction(p);
  if (HasFailure()) return;
  Animation::SplitAdvance(p->body, 1);
  ASSERT_TRUE(STOPPAGE_isBusy(p));
  const float spot[3] = {400.0f, 0.0f, 0.0f};
  p->body->SetTargetPosition(spot, 1);
  p->body->requestedSpeed = 5.0f;
  Animation::SplitAdvance(p->body, 1);
  EXPECT_STRNE(p->body->GetCurrentSequence()->name, "OWN_GOAL_AREA");
  EXPECT_FALSE(STOPPAGE_isBusy(p));
}

TEST_F(StoppageTest, PlayResumingHandsOverToPositioningWithoutAnAction) {
  for (const int team : {0, 1}) {
    MatchPlayer* p = P(team, 6);
    Stand(p, 0.0f, 0.0f);
    RULES_foul.offender = p;
    Stop(10);
    PLAYER_setTask(p, 26, 0, 0, 0);
    BALL_state.position[0] = 500.0f;
    BALL_state.position[2] = 0.0f;
    p->walkFlag = 0;
    // The ball is live before his first tick in the task: no plan is made,
    // so no draw is taken.
    Stop(GAMESTATE_INPLAY);
    const SimRandState before = SIMRAND_getState();
    p->taskUpdate(p);
    EXPECT_TRUE(SIMRAND_getState() == before);
    EXPECT_EQ(p->task, TASK_POSITIONING);
    EXPECT_EQ(p->previousTask, 26);
    // The exit: the walk group, a stop where he is, facing the ball.
    ASSERT_NE(p->body->GetCurrentSequence(), nullptr);
    EXPECT_STREQ(p->body->GetCurrentSequence()->name, PLAYER_MOVEGROUP_NAMES[MG_WALK]);
    EXPECT_FALSE(p->body->hasMoveTarget);
    EXPECT_FLOAT_EQ(p->body->facingRequest, 0.25f);
    EXPECT_EQ(p->walkFlag, 1);
  }
  // Mid-plan too, and a goalkeeper goes to his own positioning task; the
  // states 3, 5 and 6 end the reaction as play does.
  for (const int state : {GAMESTATE_INPLAY, GAMESTATE_GOALKEEPER, GAMESTATE_FREEKICK, GAMESTATE_SHOOTOUT}) {
    MatchPlayer* keeper = AI_teams[0].goalkeeper;
    Stop(GAMESTATE_WHISTLE, GAMESTATE_THROWIN);
    React(keeper);
    ASSERT_EQ(keeper->task, 26);
    Stop(state);
    keeper->taskUpdate(keeper);
    EXPECT_EQ(keeper->task, TASK_KEEPER_POSITIONING) << state;
  }
}

// In practice every player waits 0 to 9 ticks and slows down; a wait drawn
// 0 has no limit, so he settles for the rest of the stoppage.
TEST_F(StoppageTest, PracticeWaitDrawnZeroNeverEnds) {
  AI_state.practiceMode = 3;
  MatchPlayer* p = P(0, 5);
  bool sawZero = false;
  for (int seed = 1; seed <= 60 && !sawZero; ++seed) {
    SIMRAND_seed(seed);
    Stand(p, 0.0f, 0.0f);
    Stop(GAMESTATE_WHISTLE, GAMESTATE_SETPLAY);
    const StoppageList* list = React(p);
    ASSERT_EQ(Kinds(list), (std::vector<int>{STOPPAGE_SETTLE, STOPPAGE_SLOWDOWN, STOPPAGE_SETTLE}));
    EXPECT_LT(list->entries[0].limit, 10);
    if (list->entries[0].limit != 0) continue;
    sawZero = true;
    for (int t = 0; t < 500; ++t) p->taskUpdate(p);
    EXPECT_EQ(list->index, 0) << "still settling";
  }
  EXPECT_TRUE(sawZero);
  AI_state.practiceMode = 0;
}

// The raised arm of an appeal goes up on the move group and comes down
// again by itself; not while he receives the ball.
TEST_F(StoppageTest, AppealRaisesTheArmAndLowersItAgain) {
  MatchPlayer* p = P(0, 5);
  Stand(p, 0.0f, 0.0f);
  PLAYER_startMoveGroup(p, PLAYER_moveGroups[MG_PHASE], 0.0f);
  RULES_appealArmUp(p);
  EXPECT_STREQ(p->body->GetCurrentSequence()->name, PLAYER_MOVEGROUP_NAMES[MG_ARM_UP]);
  ASSERT_EQ(p->scheduledCallback, &RULES_appealArmDown);
  EXPECT_GE(p->dueTick, AI_clock.matchTick + 20);
  EXPECT_LT(p->dueTick, AI_clock.matchTick + 40);
  RULES_appealArmDown(p);
  EXPECT_STREQ(p->body->GetCurrentSequence()->name, PLAYER_MOVEGROUP_NAMES[MG_PHASE]);
  p->task = TASK_RECEIVE;
  RULES_raiseArm(p);
  EXPECT_STREQ(p->body->GetCurrentSequence()->name, PLAYER_MOVEGROUP_NAMES[MG_PHASE]);
}

TEST(StoppageMath, BlendHeadingTakesTheShorterArc) {
  struct Case {
    float a, b, f, want;
  } const cases[] = {
      {0.0f, 0.2f, 0.5f, 0.1f},
      {0.45f, -0.45f, 0.5f, -0.5f},  // across the wrap, not through 0
      {-0.45f, 0.45f, 0.25f, -0.475f},
      {0.1f, 0.3f, 0.0f, 0.1f},
  };
  for (const Case& c : cases) EXPECT_NEAR(MATH_blendHeading(c.a, c.b, c.f), c.want, 1e-6f) << c.a << " " << c.b;
}

}  // namespace
