// The spot-kick tasks: the taker (11, 12) and the keeper facing him (25).
// A whole kick from the taker's task to the ball crossing the goal line (or
// the keeper's save), its events in order, "PK_RESULT" 3, 2 and 0 against
// the keeper's side, the kick and its save in the match's figures, the
// shoot-out kick and its follow-through, the human
// sides' controllers, a human taker's time limit, a bank
// without the kicks and dives, and the built bank's names.
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballflight.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/geometry.h"
#include "match/core/simrand.h"
#include "match/core/stats.h"
#include "match/players/controller.h"
#include "match/players/goaliepenalty.h"
#include "match/players/goaliesave.h"
#include "match/players/goaliestate.h"
#include "match/players/playertask.h"
#include "match/players/tests/pass_fixture.h"
#include "match/rules/fouls.h"
#include "match/rules/kickoff.h"
#include "match/rules/penalty.h"
#include "match/rules/restarts.h"
#include "match/rules/setplaystate.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/shootout.h"
#include "match/rules/tests/rules_fixture.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

namespace {

using teamsetup::Player;

std::vector<int> g_events;

// Team 0's player 9 takes a spot kick at team 1's goal; team 1's keeper
// stands on his line having chosen a side.
class PenaltyTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    EVENT_clearAll();
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    ASSERT_NO_FATAL_FAILURE(passtest::SetUpBallWithShippedTuning());
    std::string error;
    const std::string bank =
        seamtest::SourceText("tools/data_anim/restart.txt") + seamtest::SourceText("tools/data_anim/penalty.txt");
    ASSERT_TRUE(seamtest::LoadBank(bank.c_str(), &error)) << error;
    PENALTY_reset();
    SETPLAY_resetState();
    SETPLAY_resetTakers();  // the side's set-piece controllers start again at the first
    KICKOFF_quickRestart = false;
    g_events.clear();
    for (const int id : {EVENT_PENALTY_TAKER_READY, EVENT_PENALTY_READY, EVENT_PENALTY_STRUCK,
                         static_cast<int>(REV_RESTART_TAKEN), static_cast<int>(REV_SHOOTOUT_KICK_TAKEN),
                         EVENT_PENALTY_KICK, GOALIE_EVENT_SAVE, GOALIE_EVENT_SAVE_AFTER})
      EVENT_subscribe(id, 0, [](int id, const void*) { g_events.push_back(id); });
    keeper_ = AI_teams[1].goalkeeper;
    ASSERT_NE(keeper_, nullptr);
    taker_ = Player(0, 9);
    taker_->controller = nullptr;
    keeper_->controller = nullptr;
  }
  void TearDown() override {
    EVENT_clearAll();
    Animation::SequenceBank::Clear();
    PENALTY_reset();
    KICKOFF_quickRestart = false;
    AI_state = MatchState{};
    AI_clock = MatchClockState{};
    SettingsStore::Instance()->Shutdown();
  }
  // A new kick from the spot at the keeper's goal in the game state.
  void Start(int32_t state, int keeperSide, uint32_t seed) {
    SIMRAND_seed(seed);
    g_events.clear();
    PENALTY_clearRecord();
    AI_state.gameState = state;
    AI_state.restartTeam = 0;
    const bool plusEnd = keeper_->team->attackDir == 1;
    const float spot[3] = {0.0f, 0.0f, plusEnd ? FIELD_pitch.penaltySpots[1].z : FIELD_pitch.penaltySpots[0].z};
    BALL_place(spot, false);
    for (int i = 0; i < 3; ++i) AI_state.restartBall[i] = spot[i];
    GOALIE_placeOnGoalLine(keeper_);
    GOALIE_setPenaltySide(keeper_, keeperSide);
    PLAYER_setTask(keeper_, TASK_KEEPER_POSITIONING, 0, 0, 0);
    PLAYER_setTask(taker_, state == GAMESTATE_SHOOTOUT ? TASK_SHOOTOUT_TAKER : TASK_PENALTY_TAKER, 0, 1, 0);
    crossed_ = false;
  }
  static bool InTask(const MatchPlayer* p, int a, int b) { return p->task == a || p->task == b; }
  void Tick() {
    ++AI_clock.matchTick;
    if (InTask(taker_, TASK_PENALTY_TAKER, TASK_SHOOTOUT_TAKER)) {
      taker_->taskUpdate(taker_);
      ++taker_->taskTimer;
    }
    if (keeper_->task == TASK_KEEPER_PENALTY) {
      keeper_->taskUpdate(keeper_);
      ++keeper_->taskTimer;
    }
    BALL_update(1);
    const float* b = BALL_state.position;
    if (!crossed_ && std::fabs(b[2]) > FIELD_pitch.halfLength) {
      crossed_ = true;
      for (int i = 0; i < 3; ++i) crossing_[i] = b[i];
    }
  }
  // Ticks until the taker's strike and `after` more; false when he never
  // struck.
  bool RunKick(int after, int limit = 4000) {
    int n = 0;
    while (PENALTY_record.kickSerial < 0 && n < limit) Tick(), ++n;
    for (int i = 0; i < after; ++i) Tick();
    return PENALTY_record.kickSerial >= 0;
  }
  bool BetweenThePosts() const {
    return crossed_ && std::fabs(crossing_[0]) < FIELD_pitch.halfGoalWidth && crossing_[1] < FIELD_pitch.goalHeight;
  }
  MatchPlayer* taker_ = nullptr;
  MatchPlayer* keeper_ = nullptr;
  bool crossed_ = false;
  float crossing_[3] = {0, 0, 0};
};

TEST_F(PenaltyTaskTest, CpuKickPostsItsEventsInOrderAndTheKeeperDivesFirst) {
  Start(GAMESTATE_PENALTY, 2, 11);
  Tick();
  EXPECT_EQ(PENALTY_getRecordedTaker(), taker_);
  EXPECT_EQ(AI_state.restartTaker, taker_);
  // He stands at his run-up behind the spot, facing it; the ball stays put.
  EXPECT_GT(MATH_distanceXZ(taker_->body->GetPosition(), AI_state.restartBall), 100.0f);
  EXPECT_EQ(BALL_getOwner(), nullptr);
  const int32_t start = AI_clock.matchTick;
  ASSERT_TRUE(RunKick(0));
  // 50 ticks at his run-up, a CPU's 50-tick pause, the kick's 30 to its
  // strike.
  EXPECT_GE(AI_clock.matchTick - start, 50 + 50 + 30);
  EXPECT_LE(AI_clock.matchTick - start, 50 + 50 + 30 + 5);
  const std::vector<int> order = {EVENT_PENALTY_TAKER_READY, EVENT_PENALTY_READY, EVENT_PENALTY_STRUCK,
                                  REV_RESTART_TAKEN, EVENT_PENALTY_KICK};
  std::vector<int> taken(g_events.begin(), g_events.begin() + std::min(g_events.size(), order.size()));
  EXPECT_EQ(taken, order);
  const PenaltyRecord& r = PENALTY_record;
  EXPECT_EQ(keeper_->task, TASK_KEEPER_PENALTY);
  EXPECT_EQ(PENALTY_counts.dives, 1);
  EXPECT_EQ(PENALTY_counts.kicks, 1);
  EXPECT_EQ(r.keeperSide, 2);
  EXPECT_EQ(r.diveIndex, PENALTY_diveIndex(r.takerSide, r.keeperSide, r.plannedResult));
  EXPECT_EQ(r.outcome, PENALTY_dive(r.diveIndex).outcome);
  // The dive started before the strike and meets the ball after it.
  EXPECT_LT(r.diveTick, AI_clock.matchTick);
  EXPECT_GT(r.contactTick, AI_clock.matchTick);
  EXPECT_EQ(BALL_state.lastKicker, taker_);
  EXPECT_EQ(BALL_state.lastKickKind, PENALTY_KICK_KIND);
  // The keeper plays the table's dive.
  const Animation::Bank::Sequence* dive = keeper_->body->GetCurrentSequence();
  ASSERT_NE(dive, nullptr);
  EXPECT_STREQ(dive->name, PENALTY_dive(r.diveIndex).sequence);
  Tick();
  EXPECT_EQ(taker_->task, TASK_POSITIONING);  // a match penalty: he plays on
}

// A taker standing on his run-up point but turned away turns to the spot
// and kicks (a move target on the point he stands on used to stop his turn
// every tick).
TEST_F(PenaltyTaskTest, TakerTurnedAwayOnHisRunUpTurnsAndKicks) {
  Start(GAMESTATE_PENALTY, 2, 11);
  Tick();
  ASSERT_EQ(taker_->taskStep, 1);
  taker_->body->SetHeading(Animation::WrapTurn(taker_->body->GetHeading() + 0.25f));
  taker_->body->speed = 0.0f;
  for (int n = 0; n < 600 && PENALTY_record.kickSerial < 0; ++n) {
    Tick();
    Animation::SplitAdvance(taker_->body, 1);  // his body turns
  }
  EXPECT_GE(PENALTY_record.kickSerial, 0) << "step " << taker_->taskStep;
}

// The taker's foot comes from his match set-up entry: a left-footed taker
// plays the kick unmirrored and starts his run-up on the other side of the
// spot from a right-footed one.
TEST_F(PenaltyTaskTest, LeftFootedTakerKicksWithHisLeftFoot) {
  MatchSetupPlayer* entry = MatchSetup::Instance()->teams[0].FindPlayerSlot(taker_->playerId);
  ASSERT_NE(entry, nullptr);
  float runUpX[2] = {0.0f, 0.0f};
  for (const int left : {0, 1}) {
    entry->preferredFoot1 = static_cast<uint8_t>(left);
    Start(GAMESTATE_PENALTY, 2, 11);
    Tick();
    EXPECT_EQ(PENALTY_record.leftFooted, left);
    EXPECT_EQ(PENALTY_takerScratch(taker_)->mirrored, 1 - left);
    runUpX[left] = PENALTY_takerScratch(taker_)->runUp[0] - AI_state.restartBall[0];
  }
  EXPECT_LT(runUpX[0] * runUpX[1], 0.0f) << runUpX[0] << " " << runUpX[1];
  entry->preferredFoot1 = 0;
}

// A taker shoved off his run-up while he waits there (players walking out
// of the area push past him) walks back to it and kicks.
TEST_F(PenaltyTaskTest, TakerShovedOffHisRunUpWalksBackAndKicks) {
  Start(GAMESTATE_PENALTY, 2, 11);
  for (int n = 0; n < 10 && taker_->taskStep < 3; ++n) Tick();
  ASSERT_EQ(taker_->taskStep, 3);
  const PenaltyTakerScratch* s = PENALTY_takerScratch(taker_);
  const float shoved[3] = {s->runUp[0] + 60.0f, 0.0f, s->runUp[2] + (s->runUp[2] < 0.0f ? 75.0f : -75.0f)};
  taker_->body->SetPosition(shoved);
  taker_->body->speed = 0.0f;
  for (int n = 0; n < 1000 && PENALTY_record.kickSerial < 0; ++n) {
    Tick();
    Animation::SplitAdvance(taker_->body, 1);  // his body walks
  }
  EXPECT_GE(PENALTY_record.kickSerial, 0) << "step " << taker_->taskStep;
}

// "PK_RESULT" 3 misses whatever the keeper does; 2 scores when he dives the
// other way; 0 where he dives is saved, his hands striking the ball away.
TEST_F(PenaltyTaskTest, PkResultAgainstTheKeepersSide) {
  int wide = 0, goals = 0, saves = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const int fixed = seed % 3 == 0 ? 3 : seed % 3 == 1 ? 2 : 0;
    Settings_SetInt("PK_RESULT", fixed);
    const int keeperSide = fixed == 2 ? 4 : static_cast<int>((seed / 3) % 5);
    Start(GAMESTATE_PENALTY, keeperSide, seed);
    ASSERT_TRUE(RunKick(80));
    const PenaltyRecord& r = PENALTY_record;
    EXPECT_EQ(r.plannedResult, fixed);
    EXPECT_EQ(r.keeperSide, keeperSide);
    if (fixed == 3) {
      ++wide;
      EXPECT_EQ(r.outcome, PENALTY_OFF_TARGET);
      EXPECT_TRUE(crossed_);
      EXPECT_FALSE(BetweenThePosts()) << crossing_[0] << " " << crossing_[1];
    } else if (fixed == 2 && r.takerSide <= 2) {
      ++goals;
      EXPECT_EQ(r.outcome, PENALTY_GOAL);
      EXPECT_TRUE(BetweenThePosts()) << crossing_[0] << " " << crossing_[1];
    } else if (fixed == 0 && r.takerSide == keeperSide) {
      EXPECT_EQ(r.outcome, PENALTY_SAVED);
    }
    if (r.outcome == PENALTY_SAVED) {
      ++saves;
      EXPECT_EQ(r.outcome, PENALTY_SAVED);
      EXPECT_FALSE(crossed_);
      EXPECT_EQ(BALL_state.lastKicker, keeper_);
      const float toward = AI_state.restartBall[2] >= 0.0f ? 1.0f : -1.0f;
      EXPECT_LT(toward * BALL_state.velocity[2], 0.0f);  // away from his goal
      const std::vector<int> tail(g_events.end() - 2, g_events.end());
      EXPECT_EQ(tail, (std::vector<int>{GOALIE_EVENT_SAVE, GOALIE_EVENT_SAVE_AFTER}));
    }
  }
  EXPECT_GT(wide, 5);
  EXPECT_GT(goals, 3);
  EXPECT_GT(saves, 0);
  EXPECT_EQ(PENALTY_counts.saves, saves);
}

// A penalty in the match is a shot in the published figures: on goal
// unless it goes wide, its stop the keeper's save, its goal one goal on
// that one shot (and a penalty goal). A shoot-out kick counts in none.
TEST_F(PenaltyTaskTest, MatchPenaltyIsAShotAndItsStopASave) {
  struct Case {
    const char* name;
    bool shootOut;
    int fixed;  // "PK_RESULT"
    int outcome;
  };
  const Case cases[] = {
      {"scored", false, 2, PENALTY_GOAL},
      {"saved", false, 0, PENALTY_SAVED},
      {"wide", false, 3, PENALTY_OFF_TARGET},
      {"shoot-out save", true, 0, PENALTY_SAVED},
  };
  const int32_t takerId = taker_->playerId, keeperId = keeper_->playerId;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings_SetInt("PK_RESULT", c.fixed);
    // The CPU taker draws his side: the seeds are tried until the kick has
    // the case's outcome.
    bool found = false;
    for (uint32_t seed = 1; seed <= 60 && !found; ++seed) {
      STATS_reset();
      AI_clock.periodType = c.shootOut ? PERIODTYPE_SHOOTOUT : 0;
      Start(c.shootOut ? GAMESTATE_SHOOTOUT : GAMESTATE_PENALTY, static_cast<int>(seed % 5), seed);
      ASSERT_TRUE(RunKick(80));
      found = PENALTY_record.outcome == c.outcome;
    }
    ASSERT_TRUE(found);
    if (c.outcome == PENALTY_GOAL) {
      // The rules' goal handling, with the ball over the line.
      ASSERT_TRUE(BetweenThePosts());
      AI_state.scorer = taker_;
      AI_state.previousGameState = GAMESTATE_PENALTY;
      RULES_processGoal(0);
    }
    const bool counted = !c.shootOut, onGoal = counted && c.outcome != PENALTY_OFF_TARGET;
    const bool saved = counted && c.outcome == PENALTY_SAVED;
    const TeamMatchStats* t = STATS_block.teams;
    const PlayerMatchStats* takerRow = STATS_findRow(0, takerId);
    const PlayerMatchStats* keeperRow = STATS_findRow(1, keeperId);
    ASSERT_NE(takerRow, nullptr);
    ASSERT_NE(keeperRow, nullptr);
    EXPECT_EQ(t[0].shotAttempts, counted ? 1 : 0);
    EXPECT_EQ(t[0].shotsOnGoal, onGoal ? 1 : 0);
    EXPECT_EQ(int{takerRow->shotAttempts}, counted ? 1 : 0);
    EXPECT_EQ(int{takerRow->shotsOnGoal}, onGoal ? 1 : 0);
    EXPECT_EQ(t[1].saves, saved ? 1 : 0);
    EXPECT_EQ(keeperRow->saves, saved ? 1 : 0);
    EXPECT_EQ(t[1].shotAttempts + t[0].saves, 0);
    const bool goal = c.outcome == PENALTY_GOAL;
    EXPECT_EQ(STATS_block.scores[0], goal ? 1 : 0);
    EXPECT_EQ(int{takerRow->goalsScored}, goal ? 1 : 0);
    EXPECT_EQ(keeperRow->goalsConceded, goal ? 1 : 0);
    EXPECT_EQ(STATS_countPenaltyGoals(0, takerId), goal ? 1 : 0);
  }
}

TEST_F(PenaltyTaskTest, ShootOutKickPlaysOneOfTheSixtyFourAndWaitsForTheKeeper) {
  Start(GAMESTATE_SHOOTOUT, 1, 3);
  ASSERT_TRUE(RunKick(0));
  const Animation::Bank::Sequence* kick = taker_->body->GetCurrentSequence();
  ASSERT_NE(kick, nullptr);
  EXPECT_NE(std::string(kick->name).find("_SMALL_"), std::string::npos) << kick->name;
  EXPECT_NE(std::string(kick->name).find(PENALTY_record.outcome == PENALTY_GOAL ? "_GOAL_" : "_MISS_"),
            std::string::npos)
      << kick->name;
  bool sawShootOut = false, sawRestart = false;
  for (int id : g_events) {
    sawShootOut = sawShootOut || id == REV_SHOOTOUT_KICK_TAKEN;
    sawRestart = sawRestart || id == REV_RESTART_TAKEN;
  }
  EXPECT_TRUE(sawShootOut);
  EXPECT_FALSE(sawRestart);
  // The keeper commits at the strike; then the taker follows through with
  // a kick of the outcome played on from its strike, and only after it
  // turns away.
  for (int n = 0; n < 5 && PENALTY_record.reactionIndex < 0; ++n) Tick();
  EXPECT_EQ(PENALTY_record.keeperCommitted, 1);
  ASSERT_GE(PENALTY_record.reactionIndex, 0);
  const Animation::Bank::Sequence* follow = taker_->body->GetCurrentSequence();
  ASSERT_NE(follow, nullptr);
  EXPECT_EQ(follow->Index(), PENALTY_record.reactionIndex);
  EXPECT_NE(std::string(follow->name).find(PENALTY_record.outcome == PENALTY_GOAL ? "_GOAL_" : "_MISS_"),
            std::string::npos)
      << follow->name;
  const int32_t left = follow->GetDuration() - KICKOFF_contactFrame(follow);
  ASSERT_GT(left, 1);
  int ticks = 0;
  while (taker_->task == TASK_SHOOTOUT_TAKER && ticks < 200) Tick(), ++ticks;
  EXPECT_EQ(taker_->task, TASK_POSITIONING);
  EXPECT_GE(ticks, left - 1);
  EXPECT_LE(ticks, left + 1);
}

// Who steers the taker and the keeper of a side with humans: at a penalty
// the fouled player's controller follows him to the spot, else the side's
// next one; in the shoot-out the kick number names it, for the keeper too.
TEST_F(PenaltyTaskTest, HumanSidesHandTheirControllersToTakerAndKeeper) {
  struct Case {
    const char* name;
    int32_t state;
    int fouled;          // team 0's fouled player holding controller 1, -1 none
    int kickNumber;
    int takerPad;        // the controller expected on the taker
    bool keeperHuman;    // team 1 has controller 2 on its player 5
  };
  const Case cases[] = {
      {"penalty: the fouled player's pad moves", GAMESTATE_PENALTY, 7, 0, 1, false},
      {"penalty: a CPU victim, the side's next pad", GAMESTATE_PENALTY, -1, 0, 0, false},
      {"shoot-out: kick 1 takes the second pad", GAMESTATE_SHOOTOUT, -1, 1, 1, true},
      {"shoot-out: kick 2 the first again", GAMESTATE_SHOOTOUT, -1, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CONTROLLER_initAll();
    for (MatchPlayer& p : AI_players) p.controller = nullptr;
    const auto link = [](int pad, MatchPlayer* p) {
      CONTROLLER_setPlayer(CONTROLLER_get(pad), p);
      p->controller = CONTROLLER_get(pad);
    };
    // Team 0's two pads steer players 4 and 5 (or the fouled player).
    link(0, Player(0, 4));
    link(1, Player(0, c.fouled >= 0 ? c.fouled : 5));
    AI_teams[0].humanControllers = 2;
    AI_teams[1].humanControllers = c.keeperHuman ? 1 : 0;
    if (c.keeperHuman) link(2, Player(1, 5));
    RULES_foul = FoulRecord{};
    if (c.fouled >= 0) {
      RULES_foul.victim = Player(0, c.fouled);
      RULES_foul.victimController = CONTROLLER_get(1);
    }
    RULES_shootout().kickNumber = c.kickNumber;
    Start(c.state, 2, 9);
    Tick();
    Tick();
    EXPECT_EQ(taker_->controller, CONTROLLER_get(c.takerPad));
    EXPECT_EQ(CONTROLLER_getPlayer(CONTROLLER_get(c.takerPad)), taker_);
    if (c.fouled >= 0) EXPECT_EQ(Player(0, c.fouled)->controller, nullptr);
    EXPECT_EQ(keeper_->controller, c.keeperHuman ? CONTROLLER_get(2) : nullptr);
  }
  RULES_foul = FoulRecord{};
  RULES_shootout().kickNumber = 0;
  CONTROLLER_initAll();
  for (MatchPlayer& p : AI_players) p.controller = nullptr;
  AI_teams[0].humanControllers = AI_teams[1].humanControllers = 0;
}

TEST_F(PenaltyTaskTest, IdleHumanTakerKicksAfterThirtySecondsTenWithQuickRestarts) {
  HumanController pad{};
  for (const bool quick : {false, true}) {
    SCOPED_TRACE(quick);
    KICKOFF_quickRestart = quick;
    taker_->controller = &pad;
    Start(GAMESTATE_PENALTY, 2, 5);
    int32_t ready = -1;
    while (PENALTY_record.kickSerial < 0 && AI_clock.matchTick < 100000) {
      Tick();
      if (ready < 0 && !g_events.empty() && g_events.back() == EVENT_PENALTY_READY) ready = AI_clock.matchTick;
    }
    ASSERT_GE(ready, 0);
    const int32_t wait = (quick ? 10 : 30) * 50;
    EXPECT_GE(AI_clock.matchTick - ready, wait + 30);
    EXPECT_LE(AI_clock.matchTick - ready, wait + 30 + 3);
    EXPECT_FALSE(SETPLAY_isPending());
  }
  taker_->controller = nullptr;
}

// A human taker's kick input carries the aim he charged: it picks the side
// (and so the target) on the aim's side of the goal, high or low, and the
// middle near the centre, at either end.
TEST_F(PenaltyTaskTest, HumanTakersChargedAimPicksTheSide) {
  HumanController pad{};
  taker_->controller = &pad;
  const struct Case {
    float x, y;
    int side;  // for the goal at +z
  } cases[] = {{150, 110, 0}, {150, 20, 1}, {20, 110, 2}, {-150, 110, 3}, {-150, 20, 4}};
  for (const Case& c : cases) {
    Start(GAMESTATE_PENALTY, 2, 7);
    const float goalZ = keeper_->team->attackDir == 1 ? FIELD_pitch.halfLength : -FIELD_pitch.halfLength;
    const float x = goalZ > 0 ? c.x : -c.x;
    SCOPED_TRACE(testing::Message() << x << "," << c.y);
    for (int t = 0; t < 4000 && !(taker_->taskStep == 5 && SETPLAY_isPending()); ++t) Tick();
    ASSERT_EQ(taker_->taskStep, 5);
    const float aim[2] = {x, c.y};
    std::memcpy(taker_->setPlayWords, aim, sizeof aim);
    SETPLAY_setPending(false);  // what his kick input does
    Tick();
    EXPECT_EQ(PENALTY_record.takerSide, c.side);
  }
  taker_->controller = nullptr;
}

// A shoot-out kick that wins or loses it pulls a human's stick to a drawn
// heading for 10 ticks in every 50; a kick that decides nothing does not.
TEST_F(PenaltyTaskTest, PressureKickLocksAHumanStickTenTicksInFifty) {
  HumanController pad{};
  for (const uint32_t flags : {0u, SHOOTOUTF_GOAL_WINS}) {
    SCOPED_TRACE(flags);
    RULES_shootout().flags = flags;
    pad = HumanController{};
    taker_->controller = &pad;
    Start(GAMESTATE_SHOOTOUT, 2, 8);
    int locks = 0;
    for (int i = 0; i < 200; ++i) {
      Tick();
      if (pad.lockEnd == AI_clock.matchTick + 10) ++locks;
    }
    EXPECT_EQ(locks, flags ? 4 : 0);
  }
  RULES_shootout().flags = 0;
  taker_->controller = nullptr;
}

// Without the kicks and dives in the bank the kick still happens: at once
// (one alert line), to the outcome's own target, the save struck from
// where the keeper stands.
TEST_F(PenaltyTaskTest, BankWithoutTheKicksOrDivesStillTakesTheKick) {
  Animation::SequenceBank::Clear();
  for (const int fixed : {0, 2, 3}) {
    SCOPED_TRACE(fixed);
    Settings_SetInt("PK_RESULT", fixed);
    Start(GAMESTATE_PENALTY, 0, 21);
    ASSERT_TRUE(RunKick(80));
    const PenaltyRecord& r = PENALTY_record;
    if (r.outcome == PENALTY_GOAL) EXPECT_TRUE(BetweenThePosts());
    if (r.outcome == PENALTY_OFF_TARGET) EXPECT_FALSE(BetweenThePosts());
    if (r.outcome == PENALTY_SAVED) EXPECT_EQ(BALL_state.lastKicker, keeper_);
  }
}

TEST(PenaltyBank, TheBuiltBankHoldsEveryKickAndDiveWithTheirEvents) {
  std::vector<std::string> names;
  char name[48];
  for (int i = 0; i < 8; ++i) PENALTY_kickName(i, name), names.emplace_back(name);
  for (int i = 0; i < 64; ++i) PENALTY_shootoutKickName(i, name), names.emplace_back(name);
  std::string why;
  if (!rulestest::LoadBuiltBank(&why)) {
    if (!std::getenv("KIVO_BINARY_DIR")) GTEST_SKIP() << why;
    FAIL() << why;
  }
  for (const std::string& n : names) {
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(n.c_str());
    ASSERT_NE(s, nullptr) << n;
    EXPECT_NE(s->FindEvent(Animation::SEQEVENT_STRIKE), nullptr) << n;
  }
  for (int i = 0; i < PENALTY_DIVES; ++i) {
    const PenaltyDive& d = PENALTY_dive(i);
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(d.sequence);
    ASSERT_NE(s, nullptr) << d.sequence;
    if (d.outcome == PENALTY_OFF_TARGET) continue;
    EXPECT_NE(s->FindEvent(Animation::SEQEVENT_CONTACT), nullptr) << d.sequence;
    if (d.outcome == PENALTY_SAVED) EXPECT_NE(s->FindEvent(PENALTY_SAVE_EVENT), nullptr) << d.sequence;
  }
  Animation::SequenceBank::Clear();
}

}  // namespace

