// Team mentality and styles: the set-up's choices at match start, the CPU's
// mentality by score and time (seeded draws), the style redraws, the
// urgency, the CPU substitutions, the human tactics chord, and a whole
// CPU-against-CPU match played twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/hashstate.h"
#include "match/core/hudevent.h"
#include "match/core/matchstats.h"
#include "match/core/simrand.h"
#include "match/core/tests/teamsheet_fixture.h"
#include "match/players/controller.h"
#include "match/players/difficulty.h"
#include "match/players/playerquery.h"
#include "platform/alloccount.h"
#include "shell/matchstep.h"

namespace teamsheettest {
namespace {

std::vector<int32_t> g_cues;
int SlotLookup(int team, int32_t playerId) { return team * 11 + playerId % 1000 % 11; }
void RecordCue(int, const void* payload) { g_cues.push_back(static_cast<const EventCommentaryCue*>(payload)->cue); }

class TeamTacticsTest : public TeamsheetTest {
 protected:
  void SetUp() override {
    TeamsheetTest::SetUp();
    TEAM_initTactics(0);
    TEAM_initTactics(1);
    AI_clock.periodDurationSeconds = 100;
    AI_clock.matchTick = 1001;  // no substitution check, no redraw
    g_cues.clear();
    EVENT_clearAll();
    EVENT_subscribe(EVENT_COMMENTARYCUE, sizeof(EventCommentaryCue), RecordCue);
  }
  void TearDown() override {
    EVENT_clearAll();
    BALL_clearState();
    TeamsheetTest::TearDown();
  }
  // The ball's predicted out-of-play event `ahead` ticks on (0: none).
  static void PredictOut(int ahead) {
    BallPrediction& r = BALL_state.prediction;
    BALL_state.ticksSinceLaunch = 0;
    r.head = 0;
    r.count = r.simulatedTicks = 20;
    r.tail = 19;
    r.eventTicks[BALLEV_OUT_OF_PLAY] = static_cast<int16_t>(ahead > 0 ? ahead - 1 : -1);
  }
  // The first seed whose first SIMRAND_range(0, 100) draw is below (or not
  // below) the value; the generator is left seeded with it.
  static void SeedFirstDraw(bool below, int value) {
    for (int32_t seed = 1;; ++seed) {
      SIMRAND_seed(seed);
      const bool is = static_cast<int>(SIMRAND_range(0, 100)) < value;
      SIMRAND_seed(seed);
      if (is == below) return;
    }
  }
  static void Score(int own, int theirs) {
    STATS_block.scores[0] = own;
    STATS_block.scores[1] = theirs;
  }
};

TEST_F(TeamTacticsTest, MatchStartTakesTheSetupChoices) {
  struct Case {
    int mode, withoutBall, attack;
    int mentality, defend, attackStyle;
  } cases[] = {
      {0, 0, 1, MENTALITY_NORMAL, 1, 0},
      {1, 1, 0, MENTALITY_ATTACK, 0, 1},
      {2, 2, 2, MENTALITY_CONTAIN, 2, 2},
      {7, 9, 9, MENTALITY_NORMAL, 2, 2},
  };
  MatchSetupTeam& setup = MatchSetup::Instance()->teams[0];
  for (const Case& c : cases) {
    setup.tacticMode = c.mode;
    setup.tacticValue[0] = c.withoutBall;
    setup.tacticValue[1] = c.attack;
    TEAM_initTactics(0);
    EXPECT_EQ(TEAM_getMentality(0), c.mentality) << c.mode;
    EXPECT_EQ(TEAM_getDefendTactic(0), c.defend) << c.withoutBall;
    EXPECT_EQ(TEAM_getAttackTactic(0), c.attackStyle) << c.attack;
    EXPECT_EQ(TEAM_getThirdTactic(0), 1);
  }
  EXPECT_STREQ(TEAM_tactics[0].formationName, "4_4_2N");

  // Strength: six attributes of players 1 to 10; the goalkeeper's do not count.
  for (int s = 0; s < MATCHSETUP_SLOTS; ++s)
    for (int a : {12, 5, 11, 19, 10, 3}) Slot(0, s).attributes[a] = s == 0 ? 99 : 10;
  TEAM_initTactics(0);
  EXPECT_EQ(TEAM_tactics[0].strength, 10 * 6 * 10);
  EXPECT_FLOAT_EQ(TEAM_getStrengthRatio(0, 1), 1.0f);  // team 1 has none: ratio 1, not inf
  TEAM_initTactics(1);
  for (int s = 1; s < MATCHSETUP_STARTERS; ++s) Slot(1, s).attributes[12] = 30;
  TEAM_initTactics(1);
  EXPECT_FLOAT_EQ(TEAM_getStrengthRatio(0, 1), 2.0f);
}

TEST_F(TeamTacticsTest, MentalityFollowsScoreAndTimeWhileTheBallGoesOut) {
  struct Case {
    const char* what;
    int old, own, theirs, seconds;  // of 200
    int drawBelow;                  // -1: no draw matters; else the first draw is below it (1) or not (0)
    int drawValue;
    int want;
  } cases[] = {
      {"level after desperate: attack", MENTALITY_DESPERATE, 2, 2, 150, -1, 0, MENTALITY_ATTACK},
      {"level: normal", MENTALITY_CONTAIN, 2, 2, 150, -1, 0, MENTALITY_NORMAL},
      {"behind early: normal", MENTALITY_CONTAIN, 0, 1, 40, -1, 0, MENTALITY_NORMAL},
      {"behind midway: attack", MENTALITY_NORMAL, 0, 1, 100, -1, 0, MENTALITY_ATTACK},
      {"behind late, draw below 50: desperate", MENTALITY_NORMAL, 0, 1, 160, 1, 50, MENTALITY_DESPERATE},
      {"behind late, draw 50 or more: attack", MENTALITY_NORMAL, 0, 1, 160, 0, 50, MENTALITY_ATTACK},
      {"three behind late: no draw, attack", MENTALITY_NORMAL, 0, 3, 160, 1, 50, MENTALITY_ATTACK},
      {"ahead: normal", MENTALITY_ATTACK, 1, 0, 160, -1, 0, MENTALITY_NORMAL},
      {"one up at 88%: contain", MENTALITY_NORMAL, 1, 0, 176, -1, 0, MENTALITY_CONTAIN},
      {"three up at 88%: normal", MENTALITY_ATTACK, 3, 0, 176, -1, 0, MENTALITY_NORMAL},
      {"one up at 90%, ratio 1.3, draw below 20: safe", MENTALITY_NORMAL, 1, 0, 192, 1, 20, MENTALITY_SAFE},
      {"one up at 90%, ratio 1.3, draw 20: contain", MENTALITY_NORMAL, 1, 0, 192, 0, 20, MENTALITY_CONTAIN},
      {"two up at 90%, ratio 1.3, draw below 40: safe", MENTALITY_NORMAL, 2, 0, 192, 1, 40, MENTALITY_SAFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TEAM_tactics[0].mentality = c.old;
    TEAM_tactics[0].strength = 130;
    TEAM_tactics[1].strength = 100;
    Score(c.own, c.theirs);
    AI_clock.totalSeconds = c.seconds;
    PredictOut(10);
    if (c.drawBelow >= 0) SeedFirstDraw(c.drawBelow == 1, c.drawValue);
    TEAM_tickSubstitutionsAndTactics();
    EXPECT_EQ(TEAM_getMentality(0), c.want);
  }

  // Without a predicted out-of-play event nothing changes.
  TEAM_tactics[0].mentality = MENTALITY_DESPERATE;
  Score(2, 2);
  PredictOut(0);
  TEAM_tickSubstitutionsAndTactics();
  EXPECT_EQ(TEAM_getMentality(0), MENTALITY_DESPERATE);
  // Nor with ten players.
  PredictOut(10);
  AI_teams[0].playerCount = 10;
  TEAM_tickSubstitutionsAndTactics();
  EXPECT_EQ(TEAM_getMentality(0), MENTALITY_DESPERATE);
}

TEST_F(TeamTacticsTest, ChangesApplyTheirFormationAndCue) {
  MatchTeam& t = AI_teams[0];
  AI_clock.totalSeconds = 100;  // half way
  Score(0, 1);
  TEAM_tactics[0].mentality = MENTALITY_NORMAL;
  TEAM_tactics[0].attackStyle = 0;
  PredictOut(10);
  TEAM_tickSubstitutionsAndTactics();
  ASSERT_EQ(TEAM_getMentality(0), MENTALITY_ATTACK);
  EXPECT_EQ(g_cues, std::vector<int32_t>{17});
  // "4_4_2A": the set-up formation's attacking kind.
  const FormationRecord* f = FORMATION_findByName("4_4_2A");
  for (int i = 1; i < t.playerCount; ++i) EXPECT_EQ(t.players[i]->positionIndex, f->codes[t.players[i]->formationSlot - 1]);
  // Wing play chooses the "Win_" formation of the first character.
  TEAM_tactics[0].attackStyle = 2;
  TEAM_applyMentalityFormation(0, MENTALITY_CONTAIN, 2);
  const FormationRecord* win = FORMATION_findByName("Win_4D");
  ASSERT_NE(win, nullptr);
  for (int i = 1; i < t.playerCount; ++i) EXPECT_EQ(t.players[i]->positionIndex, win->codes[t.players[i]->formationSlot - 1]);
  // Going safe: cue 22 and "5_4_1N".
  g_cues.clear();
  Score(1, 0);
  AI_clock.totalSeconds = 195;
  SeedFirstDraw(true, 20);
  TEAM_tickSubstitutionsAndTactics();
  ASSERT_EQ(TEAM_getMentality(0), MENTALITY_SAFE);
  EXPECT_EQ(g_cues, std::vector<int32_t>{22});
  const FormationRecord* safe = FORMATION_findByName("5_4_1N");
  for (int i = 1; i < t.playerCount; ++i) EXPECT_EQ(t.players[i]->positionIndex, safe->codes[t.players[i]->formationSlot - 1]);
}

TEST_F(TeamTacticsTest, StylesRedrawEveryTwoThousandTicks) {
  SettingsStore::Instance()->SetInt("TEST_TACTIC_POSSESS", 1);
  SettingsStore::Instance()->SetInt("TEST_TACTIC_WINGPLAY", 1);
  SIMRAND_seed(5);
  AI_clock.matchTick = 4000;
  PredictOut(0);
  TEAM_tickSubstitutionsAndTactics();
  EXPECT_EQ(TEAM_getAttackTactic(0), 2);  // the last one set wins
  EXPECT_EQ(TEAM_getAttackTactic(1), 2);
  // Three draws per team.
  SIMRAND_seed(5);
  for (int i = 0; i < 6; ++i) SIMRAND_next();
  const SimRandState expected = SIMRAND_getState();
  SIMRAND_seed(5);
  AI_clock.matchTick = 4000;
  TEAM_tickSubstitutionsAndTactics();
  EXPECT_EQ(SIMRAND_getState(), expected);
}

TEST_F(TeamTacticsTest, UrgencyStaysFiniteAndWithinOne) {
  struct Case {
    int strength0, strength1, own, theirs, seconds, period;
    float team0;
  } cases[] = {
      {100, 100, 0, 0, 0, 100, 0.25f},
      {100, 0, 0, 0, 0, 100, 0.25f},   // a zero strength: ratio 1
      {100, 100, 0, 2, 0, 0, 0.375f},  // zero period: x = 0, r = 4
      {100, 100, 0, 1, 100, 100, 0.25f},
      {900, 100, 0, 5, 0, 100, 1.0f},  // held to 1
  };
  for (const Case& c : cases) {
    TEAM_tactics[0].strength = c.strength0;
    TEAM_tactics[1].strength = c.strength1;
    Score(c.own, c.theirs);
    AI_clock.totalSeconds = c.seconds;
    AI_clock.periodDurationSeconds = c.period;
    const float g = TEAM_computeUrgency(0);
    EXPECT_TRUE(std::isfinite(g));
    EXPECT_FLOAT_EQ(g, c.team0) << c.strength1 << " " << c.period;
  }
  TEAM_tactics[0].strength = TEAM_tactics[1].strength = 100;
  Score(0, 0);
  EXPECT_FLOAT_EQ(TEAM_computeUrgency(1), 0.2f);  // team 1's pull is 0.8 of it
  TEAM_tickSubstitutionsAndTactics();
  EXPECT_FLOAT_EQ(DIFFICULTY_table.teamFactor[1], 0.2f);
}

TEST_F(TeamTacticsTest, CpuSubstitutions) {
  MatchTeam& t = AI_teams[0];
  // An injured player is replaced by the last free bench player.
  t.players[4]->injured = 1;
  TEAM_tickSubstitutionsAndTactics();
  ASSERT_TRUE(TEAM_substitutions.queue[0].used);
  EXPECT_EQ(TEAM_substitutions.queue[0].playerOff, Id(0, 4));
  EXPECT_EQ(TEAM_substitutions.queue[0].playerOn, Id(0, 15));
  EXPECT_EQ(TEAM_getSubstitutionCause(), SUBCAUSE_INJURY);
  TEAM_tickSubstitutionsAndTactics();  // requested once
  EXPECT_FALSE(TEAM_substitutions.queue[1].used);
  t.players[4]->injured = 0;

  // Attacking late: the midfielder who saw least of the ball, once.
  SettingsStore::Instance()->SetInt("DO_CPU_SUB", 1);
  for (int i = 1; i < t.playerCount; ++i) t.players[i]->statsRow->ballsReceived = static_cast<uint16_t>(50 + i);
  TEAM_tactics[0].mentality = MENTALITY_ATTACK;
  Score(2, 0);  // two up: the forward's place
  AI_clock.matchTick = 2400;
  AI_clock.totalSeconds = 130;
  PredictOut(0);
  int fewest = 1000;
  for (int i = 1; i < t.playerCount; ++i)
    if (t.players[i]->positionIndex >= 9 && t.players[i]->positionIndex <= 25)
      fewest = std::min(fewest, static_cast<int>(t.players[i]->statsRow->ballsReceived));
  TEAM_tickSubstitutionsAndTactics();
  ASSERT_TRUE(TEAM_substitutions.queue[1].used);
  const MatchPlayer* leaving = TEAM_findPlayerById(0, TEAM_substitutions.queue[1].playerOff);
  EXPECT_GE(leaving->positionIndex, 9);
  EXPECT_LE(leaving->positionIndex, 25);
  EXPECT_EQ(leaving->statsRow->ballsReceived, fewest);
  EXPECT_EQ(TEAM_getSubstitutionCause(), SUBCAUSE_ATTACKING);
  EXPECT_EQ(TEAM_tacticsShared.attackingSubDone, 1);
  AI_clock.matchTick = 3600;
  TEAM_tickSubstitutionsAndTactics();
  EXPECT_FALSE(TEAM_substitutions.queue[2].used);
  EXPECT_EQ(TEAM_getSubstitutionsLeft(0), 1);
}

TEST_F(TeamTacticsTest, HumanChordStepsWithinContainAndAttack) {
  MatchSetupTeam& setup = MatchSetup::Instance()->teams[0];
  MatchPlayer* p = AI_teams[0].players[6];
  HumanController* c = CONTROLLER_get(0);
  c->player = p;
  p->controller = c;
  AI_teams[0].humanControllers = 1;
  AI_state.gameState = GAMESTATE_INPLAY;
  HUDEVENT_resetAll();
  int16_t* in = c->input[c->activeBlock].field;
  in[CONTROLLER_LAYOUT_CHANNEL] = 3;
  auto chord = [&](int h, int v) {
    in[12] = in[13] = 1;
    in[0] = static_cast<int16_t>(h);
    in[1] = static_cast<int16_t>(v);
    TEAM_tickSubstitutionsAndTactics();
    in[0] = in[1] = 0;  // released to centre for the next edge
    TEAM_tickSubstitutionsAndTactics();
  };
  in[12] = in[13] = 1;
  ASSERT_TRUE(PLAYER_isTacticsChordHeld(p));
  AI_setHooks(nullptr, nullptr, SlotLookup);
  setup.tacticMode = 0;  // normal
  chord(-1, 0);
  chord(-1, 0);  // row 2: mentality
  EXPECT_EQ(TEAM_tactics[0].chordRow, 2);
  for (int i = 0; i < 4; ++i) chord(0, -1);  // up: more attacking, at most 3
  EXPECT_EQ(TEAM_getMentality(0), MENTALITY_ATTACK);
  EXPECT_EQ(setup.tacticMode, 1);  // written back
  for (int i = 0; i < 5; ++i) chord(0, 1);  // down: at least 1
  EXPECT_EQ(TEAM_getMentality(0), MENTALITY_CONTAIN);
  EXPECT_EQ(setup.tacticMode, 2);
  // The pop-up shows row 3 and the mentality while the chord is held.
  const HudEvent* e = nullptr;
  for (int i = 0; i < HUDEVENT_COUNT; ++i)
    if (HUDEVENT_entries()[i].lifetime > 0 && HUDEVENT_entries()[i].type == 0x21) e = &HUDEVENT_entries()[i];
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value[0].i, 3);
  EXPECT_EQ(e->value[1].i, MENTALITY_CONTAIN);
  chord(1, 0);  // row 1: defend style
  chord(0, -1);
  EXPECT_EQ(TEAM_tactics[0].chordRow, 1);
  EXPECT_EQ(TEAM_getDefendTactic(0), 2);
  EXPECT_EQ(setup.tacticValue[0], 2);
  p->controller = nullptr;
  c->player = nullptr;
  AI_setHooks(nullptr, nullptr, nullptr);
}

// ---- a whole match -----------------------------------------------------------

struct MatchLog {
  std::vector<uint64_t> hashes;
  std::vector<int32_t> tactics;  // per tick: mentality, styles, substitutions left, cause, per team
};

bool NoHold() { return false; }

// Two 30-second halves of CPU against CPU on the stand-ins, an injured
// player on each side and "DO_CPU_SUB" on; the queue applied at half time.
MatchLog PlayMatch(int32_t seed, AllocCounts* duringTicks) {
  MatchLog log;
  log.hashes.reserve(20000);  // the whistle may wait up to two minutes of play
  log.tactics.reserve(20000 * 12);
  SettingsStore* s = SettingsStore::Instance();
  s->SetInt("HALF_SECONDS", 30);
  s->SetInt("DO_CPU_SUB", 1);
  AI_setHooks(NoHold, nullptr, SlotLookup);
  AI_init(nullptr, nullptr, nullptr, 0, 0, 0, false, nullptr);
  AICMD_write(AICMD_SEED, &seed, sizeof seed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
  AI_startMatch();
  AllocCounts spent{0, 0, 0};
  for (int period = 0; period < 2; ++period) {
    if (period == 1) TEAM_applyPendingSubstitutions();
    AI_startHalf();
    if (period == 0) {
      AI_teams[0].players[3]->injured = 1;
      AI_teams[1].players[7]->injured = 1;
    }
    const AllocCounts start = ALLOC_counts();
    while (!(AI_clock.periodFlags & PERIODF_HALTED)) {
      AI_tick(0x10000, 60 * 0x10000 / 50);
      log.hashes.push_back(AI_hashState());
      for (int t = 0; t < 2; ++t)
        for (int32_t v : {TEAM_getMentality(t), TEAM_getAttackTactic(t), TEAM_getDefendTactic(t),
                          TEAM_getThirdTactic(t), TEAM_getSubstitutionsLeft(t), TEAM_getSubstitutionCause()})
          log.tactics.push_back(v);
    }
    const AllocCounts end = ALLOC_counts();
    spent.news += end.news - start.news;
    spent.mallocs += end.mallocs - start.mallocs;
    spent.memAllocs += end.memAllocs - start.memAllocs;
  }
  *duringTicks = spent;
  AI_exit();
  return log;
}

TEST_F(TeamsheetTest, CpuMatchPlaysItsTacticsTheSameWayTwice) {
  AllocCounts spent{};
  const MatchLog first = PlayMatch(4321, &spent);
  EXPECT_EQ(spent, (AllocCounts{0, 0, 0}));
  // Both injured players went off at half time for bench players.
  EXPECT_EQ(TEAM_getSubstitutionsLeft(0), 2);
  EXPECT_EQ(TEAM_getSubstitutionsLeft(1), 2);
  ASSERT_GE(STATS_block.substitutionCount, 2);
  EXPECT_EQ(STATS_block.substitutionList[0].playerOff, Id(0, 3));
  EXPECT_EQ(STATS_block.substitutionList[1].playerOff, Id(1, 7));

  teamsetup::ClearMatch();
  teamsetup::FillMatchSetup();
  SetUp();
  const MatchLog second = PlayMatch(4321, &spent);
  EXPECT_EQ(first.tactics, second.tactics);
  EXPECT_EQ(first.hashes, second.hashes);
}

}  // namespace
}  // namespace teamsheettest
