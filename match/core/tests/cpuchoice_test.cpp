// The CPU action choice frame with recording generators on the players' test
// stage (3360 x 5280, hl 2640; team 0 attacks +z).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "match/core/cpuchoice.h"
#include "match/core/tactics.h"
#include "match/core/aiframe.h"
#include "match/core/cpusupport.h"
#include "match/core/positioning.h"
#include "match/core/simrand.h"
#include "match/core/voronoi.h"
#include "match/players/difficulty.h"
#include "match/players/receive.h"
#include "match/players/receivescratch.h"
#include "match/players/tests/player_fixture.h"

namespace playertest {
namespace {

const char* const kSwitches[] = {"CPUKEEPAWAY", "CPUDRIBBLE", "CPULOBPASS", "CPUTHROUGHPASSES",
                                 "CPUCLEARANCE", "CPUSHOTS",  "CPUCROSS",   "PLAYER_ATTR_CPU_EFFECT_ON"};

// What the generators were asked and what was carried out, per call.
struct Recorder {
  std::vector<int> asked;      // generator slots in call order
  std::vector<int> carried;    // kinds carried out
  std::vector<int> phaseAt;    // the phase at each carry-out
  CpuOption offers[CPUGEN_COUNT][2];
  int offerCount[CPUGEN_COUNT] = {};
};
Recorder g_rec;

template <int Slot>
int Recorded(MatchPlayer*, CpuOption* out, int room, float, float, MatchPlayer*) {
  g_rec.asked.push_back(Slot);
  int n = 0;
  for (; n < g_rec.offerCount[Slot] && n < room; ++n) out[n] = g_rec.offers[Slot][n];
  return n;
}

bool Carry(MatchPlayer*, const CpuOption& o, bool) {
  g_rec.carried.push_back(o.kind);
  g_rec.phaseAt.push_back(CPU_episode.phase);
  return true;
}

class ChoiceTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    for (int t = 0; t < 2; ++t)
      for (int i = 0; i < TEAM_PLAYERS; ++i) Place(P(t, i), -1500.0f + 300.0f * i, t == 0 ? -2000.0f : 2000.0f);
    for (const char* key : kSwitches) Settings_SetInt(key, 0);
    // Zero tactics whatever an earlier test selected: the decision reads
    // the records it selects for its decider.
    TACTICS_records = TacticsRecords{};
    CPU_resetChoice();
    g_rec = Recorder{};
    CpuGenerators& g = CPU_generators();
    g = CpuGenerators{};
    g.generate[CPUGEN_KEEPAWAY] = Recorded<CPUGEN_KEEPAWAY>;
    g.generate[CPUGEN_DRIBBLE] = Recorded<CPUGEN_DRIBBLE>;
    g.generate[CPUGEN_DRIBBLE_MOVES] = Recorded<CPUGEN_DRIBBLE_MOVES>;
    g.generate[CPUGEN_CLEARANCE] = Recorded<CPUGEN_CLEARANCE>;
    g.generate[CPUGEN_SHOTS] = Recorded<CPUGEN_SHOTS>;
    g.generate[CPUGEN_THROUGH] = Recorded<CPUGEN_THROUGH>;
    g.generate[CPUGEN_CROSS] = Recorded<CPUGEN_CROSS>;
    g.generate[CPUGEN_LOB] = Recorded<CPUGEN_LOB>;
    g.generate[CPUGEN_SPRINT_DRIBBLE] = Recorded<CPUGEN_SPRINT_DRIBBLE>;
    for (CpuCarryOutFn& c : g.carryOut) c = Carry;
    // The decider: team 0's slot 9 trapping the ball at the halfway line.
    AI_clock.matchTick = 1000;
    Place(Decider(), 0.0f, 0.0f);
    Ball(0.0f, 24.0f);
    BALL_takePossession(Decider(), true);
    BALL_state.possessionChangeTick = 1000;
    Decider()->task = 28;
  }
  void TearDown() override {
    CPU_generators() = CpuGenerators{};
    PlayerTest::TearDown();
  }
  static MatchPlayer* Decider() { return P(0, 9); }
  static void Offer(CpuGeneratorSlot slot, int kind, int score, MatchPlayer* receiver = nullptr) {
    CpuOption& o = g_rec.offers[slot][g_rec.offerCount[slot]++];
    o = CpuOption{};
    o.kind = kind;
    o.score = score;
    o.receiver = receiver;
  }
  // One call a tick.
  static int Call(int force = 1, int mode = 2) {
    ++AI_clock.matchTick;
    return CPU_chooseAction(Decider(), force, mode, nullptr);
  }
};

TEST_F(ChoiceTest, PassToFeetGoesWhenThePhaseWrapsAShotWhenItReachesThree) {
  struct Case {
    bool pass;
    int calls;  // the call that carries it out
    int kind;
  } cases[] = {{true, 4, CPUOPT_PASS_FEET}, {false, 3, CPUOPT_SHOT}};
  for (const Case& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    Settings_SetInt("CPUSHOTS", 1);
    Offer(CPUGEN_SHOTS, CPUOPT_SHOT, 5);
    if (c.pass) {
      Settings_SetInt("CPUKEEPAWAY", 1);
      Offer(CPUGEN_KEEPAWAY, CPUOPT_PASS_FEET, 10, P(0, 8));
    }
    for (int call = 1; call <= c.calls; ++call) {
      Call();
      EXPECT_EQ(g_rec.carried.size(), call == c.calls ? 1u : 0u) << c.pass << " call " << call;
    }
    ASSERT_EQ(g_rec.carried.size(), 1u);
    EXPECT_EQ(g_rec.carried[0], c.kind);
    EXPECT_EQ(CPU_episode.phase, 0);
    EXPECT_EQ(CPU_episode.lastClass, c.pass ? 1 : 3);
    if (c.pass) {
      EXPECT_EQ(CPU_episode.teamTarget[0], P(0, 8));
    }
  }
}

// A player who keeps the ball in his control task while his kick winds up
// comes round to the same decision again: the kick is not started twice
// (the touches of his wind-up move the ball's kick serial on), until it was
// plainly dropped. A
// receiver's open first-time request is aimed anew each time instead (and
// counted apart).
TEST_F(ChoiceTest, AKickUnderWayIsNotStartedAgain) {
  Settings_SetInt("CPUSHOTS", 1);
  Offer(CPUGEN_SHOTS, CPUOPT_SHOT, 5);
  auto callUntil = [](int32_t tick) {
    while (AI_clock.matchTick < tick) Call();
  };
  const int32_t start = AI_clock.matchTick;
  callUntil(start + 3);
  ASSERT_EQ(g_rec.carried.size(), 1u);
  ++BALL_state.kickSerial;  // a touch of his wind-up
  callUntil(start + 3 + 19);  // the cycle comes round four times more
  EXPECT_EQ(g_rec.carried.size(), 1u);
  AI_clock.matchTick += 1;  // 20 ticks on, a kick not struck was dropped
  const size_t dropped = g_rec.carried.size();
  callUntil(AI_clock.matchTick + 3);  // one turn of the cycle
  EXPECT_EQ(g_rec.carried.size(), dropped + 1);
  // An open first-time request: each turn of the cycle aims it anew.
  RECEIVE_scratch(Decider())->kickRequested = 1;
  const size_t before = g_rec.carried.size();
  callUntil(AI_clock.matchTick + 9);
  EXPECT_EQ(g_rec.carried.size(), before + 3);
  EXPECT_EQ(CPU_choiceCounts().reaimed[0][CPUOPT_SHOT], 3);
  RECEIVE_scratch(Decider())->kickRequested = 0;
}

// A CPU receiver asks his choice again each tick while his kick waits, for
// a ball still coming and for one at his feet alike: when it turns to a
// dribble, his open request is taken back before any kick and counted as
// such by its kind, for the survey to set the decisions that stood against
// the kicks struck.
TEST_F(ChoiceTest, ARequestTakenBackForADribbleIsCountedByItsKind) {
  struct Case {
    int action;
    bool atFeet;
    int shots, kicks;
  } cases[] = {{RECEIVE_ACTION_PASS, false, 0, 1}, {RECEIVE_ACTION_POINT, false, 0, 1},
               {RECEIVE_ACTION_SHOT, false, 1, 0}, {RECEIVE_ACTION_PASS, true, 0, 1},
               {RECEIVE_ACTION_SHOT, true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atFeet ? "at his feet" : "still coming");
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    Settings_SetInt("CPUDRIBBLE", 1);
    Offer(CPUGEN_DRIBBLE, CPUOPT_DRIBBLE, 50);
    Offer(CPUGEN_DRIBBLE_MOVES, CPUOPT_DRIBBLE, 50);
    AI_state.gameState = GAMESTATE_INPLAY;
    // The ball still comes (not his yet), or his touch has played it on
    // and it is his.
    BALL_releasePossessionQuiet(Decider());
    if (c.atFeet) BALL_takePossession(Decider(), true);
    ReceptionScratch* s = RECEIVE_scratch(Decider());
    s->kickRequested = 1, s->kickStarted = 0, s->action = c.action, s->touchCount = c.atFeet ? 1 : 0;
    for (int t = 0; t < 8; ++t) {
      ++AI_clock.matchTick;
      RECEIVE_steer(Decider());
    }
    EXPECT_EQ(s->kickRequested, 0) << c.action;
    ASSERT_FALSE(g_rec.carried.empty()) << c.action;
    EXPECT_EQ(g_rec.carried.back(), CPUOPT_DRIBBLE) << c.action;
    EXPECT_EQ(CPU_choiceCounts().withdrawnShots[0], c.shots) << c.action;
    EXPECT_EQ(CPU_choiceCounts().withdrawnKicks[0], c.kicks) << c.action;
    EXPECT_EQ(CPU_choiceCounts().withdrawnKicks[1] + CPU_choiceCounts().withdrawnShots[1], 0) << c.action;
  }
}

// A dribbler moves on between decisions: every cycle (phase 0) measures
// his situation again from where he stands, the later phases reuse that.
TEST_F(ChoiceTest, EachCycleMeasuresTheSituationAfresh) {
  Call();
  EXPECT_EQ(CPU_situation.tick, AI_clock.matchTick);
  const int32_t measured = CPU_situation.tick;
  Call();
  Call();
  EXPECT_EQ(CPU_situation.tick, measured);
  Call();  // back at phase 0
  Place(Decider(), 0.0f, 600.0f);
  Ball(0.0f, 624.0f);
  BALL_resetExpectedCache();
  Call();
  EXPECT_EQ(CPU_situation.tick, AI_clock.matchTick);
  EXPECT_NEAR(CPU_situation.reference[2], 624.0f, 100.0f);
}

TEST_F(ChoiceTest, MissingSwitchesAreCreatedOff) {
  SettingsStore::Instance()->Shutdown();
  SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  CPU_resetChoice();
  EXPECT_EQ(Settings_GetInt("INIVADER_CONTROL_TEAM"), -1);
  for (const char* key : kSwitches) {
    EXPECT_TRUE(Settings_HasKey(key)) << key;
    EXPECT_EQ(Settings_GetInt(key), 0) << key;
  }
}

TEST_F(ChoiceTest, EqualScoresKeepTheFirstOption) {
  Settings_SetInt("CPUKEEPAWAY", 1);
  Offer(CPUGEN_KEEPAWAY, CPUOPT_PASS_FEET, 10, P(0, 8));
  Offer(CPUGEN_KEEPAWAY, CPUOPT_PASS_FEET, 10, P(0, 10));
  Call();  // phase 0
  Call();  // phase 1: the two passes
  EXPECT_EQ(CPU_decision.option.receiver, P(0, 8));
  EXPECT_EQ(CPU_decision.owner, Decider());
  EXPECT_EQ(CPU_decision.tick, AI_clock.matchTick);
}

TEST_F(ChoiceTest, APositiveDecisionOlderThanFiftyTicksStartsANewEpisode) {
  Settings_SetInt("CPUKEEPAWAY", 1);
  Offer(CPUGEN_KEEPAWAY, CPUOPT_PASS_FEET, 10, P(0, 8));
  Call();
  Call();  // decided at this tick, phase now 2
  const int decided = AI_clock.matchTick;
  Settings_SetInt("CPUKEEPAWAY", 0);
  struct Case {
    int age, phase;
  } cases[] = {{50, 2}, {51, 0}};
  for (const Case& c : cases) {
    AI_clock.matchTick = decided + c.age - 1;
    const SimRandState before = SIMRAND_getState();
    Call(0);  // without force nothing is generated
    EXPECT_EQ(CPU_episode.phase, c.phase) << c.age;
    EXPECT_EQ(SIMRAND_getState() == before, c.phase != 0) << "the episode's draws, age " << c.age;
    EXPECT_EQ(CPU_decision.option.score, c.phase == 0 ? 0 : 10) << "reset to -100 x max option value (0)";
  }
}

TEST_F(ChoiceTest, AttackStyleScalesByTheAttributeAboveTheLimit) {
  Settings_SetInt("TEAM_ATTACKSTYLE_GOOD_SHOT_LIMIT", 500);
  MatchSetupPlayer& setup = MatchSetup::Instance()->teams[0].players[9];
  struct Case {
    int score, accuracy, expected;
  } cases[] = {{1000, 0, 750}, {1000, 100, 1250}, {499, 100, 499}, {500, 50, 500}};
  for (const Case& c : cases) {
    setup.attributes[15] = static_cast<uint8_t>(c.accuracy);
    CpuOption o{};
    o.kind = CPUOPT_SHOT;
    o.score = c.score;
    EXPECT_EQ(CPU_adjustForAttackStyle(Decider(), o), c.expected) << c.score << " " << c.accuracy;
  }
  // Any other kind takes the factor of 40 at any score.
  CpuOption cross{};
  cross.kind = CPUOPT_CROSS;
  cross.score = 100;
  EXPECT_EQ(CPU_adjustForAttackStyle(Decider(), cross), 95);
}

TEST_F(ChoiceTest, BadDribbleWithholdsThePhaseZeroFamiliesUntil200Ticks) {
  for (const char* key : kSwitches) Settings_SetInt(key, 1);
  Settings_SetInt("PLAYER_ATTR_CPU_EFFECT_ON", 0);
  Call();  // the episode's phase 0
  CPU_episode.badDribble = 1;
  g_rec.asked.clear();
  for (int i = 0; i < 4; ++i) Call();  // phases 1, 2, 3, 0
  const std::vector<int> expected = {CPUGEN_KEEPAWAY, CPUGEN_DRIBBLE, CPUGEN_SHOTS, CPUGEN_CROSS};
  EXPECT_EQ(g_rec.asked, expected);
  EXPECT_EQ(CPU_episode.badDribble, 1);
  AI_clock.matchTick = BALL_state.possessionChangeTick + 199;
  Call();
  EXPECT_EQ(CPU_episode.badDribble, 0);
}

// Urgent keep-away with nobody near and no opponent given: the pass is
// quartered for a ball below 96, the height being the larger of the ball's
// and its flight's next apex, so a ball rising or falling through a high
// flight is not quartered as if it were on the ground.
TEST_F(ChoiceTest, UrgentKeepAwayIsQuarteredForABallBelow96ByItsFlightsApex) {
  struct Case {
    float height, apex;
    int score;
  } cases[] = {{24.0f, 0.0f, 25}, {24.0f, 150.0f, 100}, {120.0f, 0.0f, 100}, {24.0f, 90.0f, 25}};
  for (const Case& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    // In the opponent's half, where the keep-away is asked at any height.
    Place(Decider(), 0.0f, 300.0f);
    Ball(0.0f, 324.0f);
    Settings_SetInt("CPUKEEPAWAY", 1);
    Offer(CPUGEN_KEEPAWAY, CPUOPT_PASS_FEET, 100, P(0, 8));
    BALL_state.position[1] = c.height;
    BALL_state.apexHeight = c.apex;
    Call(1, 0);  // phase 0
    Call(1, 0);  // phase 1: the keep-away pass
    EXPECT_EQ(g_rec.asked, std::vector<int>{CPUGEN_KEEPAWAY}) << c.height << " apex " << c.apex;
    EXPECT_EQ(CPU_decision.option.score, c.score) << c.height << " apex " << c.apex;
  }
}

TEST_F(ChoiceTest, WithEverySwitchOffOnlyTheUrgentCrossIsAsked) {
  Place(Decider(), 0.0f, 2640.0f - 300.0f);  // within 384 of the goal line
  Ball(0.0f, 2640.0f - 276.0f);
  for (int i = 0; i < 4; ++i) Call(1, 2);
  EXPECT_TRUE(g_rec.asked.empty());
  for (int i = 0; i < 4; ++i) Call(1, 0);
  EXPECT_EQ(g_rec.asked, std::vector<int>{CPUGEN_CROSS});
}

// The documented draws of an episode start: outfield badDribble, then
// strongDribble unless bad; a keeper's strongDribble; then the long-shot
// mood when he is in the attacking third within 1296 of the centre.
int ExpectedDraws(const MatchPlayer* p, bool bad, bool longShotWindow) {
  const int dribble = p->positionIndex == 0 ? 1 : bad ? 1 : 2;
  return dribble + (longShotWindow ? 1 : 0);
}

// The draws made since the generator was seeded with `seed` (at most 8).
int DrawsSince(int32_t seed) {
  const SimRandState now = SIMRAND_getState();
  SIMRAND_seed(seed);
  int draws = 0;
  while (!(SIMRAND_getState() == now) && draws < 8) SIMRAND_next(), ++draws;
  return draws;
}

struct Outcome {
  uint8_t bad, strong, mood;
  int draws;
  bool operator==(const Outcome&) const = default;
};

TEST_F(ChoiceTest, EpisodeDrawsInOrderAndSeededSituationsRepeat) {
  const char* const sections[DIFFICULTY_ROWS] = {"CPUBG", "CPUAM", "CPUPR", "CPUWC", "CPUPF",
                                                 "USERBG", "USERAM", "USERPR", "USERWC", "USERPF"};
  char key[64];
  for (const char* s : sections) {
    std::snprintf(key, sizeof key, "%s/CPU_BAD_DRIBBLE_PERCENT", s);
    Settings_SetInt(key, 50);
  }
  DIFFICULTY_init();
  MatchSetupPlayer& setup = MatchSetup::Instance()->teams[0].players[9];
  setup.attributes[18] = 25;  // strength
  setup.attributes[5] = 25;   // ball control: strongDribble below 50
  // The order pinned on one seed: draws 1, 2, 3 are bad, strong, mood.
  Place(Decider(), 0.0f, 2000.0f);  // attacking third, central
  SIMRAND_seed(77);
  const int r1 = static_cast<int>(SIMRAND_range(0, 100));
  const int r2 = static_cast<int>(SIMRAND_range(0, 100));
  const int r3 = static_cast<int>(SIMRAND_range(0, 100));
  SIMRAND_seed(77);
  Call();
  EXPECT_EQ(CPU_episode.badDribble, r1 < 50);
  EXPECT_EQ(CPU_episode.strongDribble, r1 < 50 ? false : r2 < 50);
  const int moodDraw = r1 < 50 ? r2 : r3;
  EXPECT_EQ(CPU_episode.longShotMood, moodDraw < 65) << "chance 40 + 25 for the team's best shooter";

  // 10,000 seeded situations, twice: identical outcomes, and each call
  // makes exactly the documented draws.
  auto run = [&](std::vector<Outcome>* out) {
    uint32_t lcg = 12345;
    auto next = [&lcg](int range) {
      lcg = lcg * 214013u + 2531011u;
      return static_cast<int>((lcg >> 16) & 0x7FFF) % range;
    };
    for (int i = 0; i < 10000; ++i) {
      MatchPlayer* p = P(0, next(11));
      const float x = static_cast<float>(next(3000) - 1500), z = static_cast<float>(next(5000) - 2500);
      Place(p, x, z);
      p->task = 28;
      CPU_resetChoice();
      SIMRAND_seed(i);
      ++AI_clock.matchTick;
      BALL_state.possessionChangeTick = AI_clock.matchTick;  // a fresh possession
      CPU_chooseAction(p, 1, 2, nullptr);
      const bool window = z > 2640.0f / 3.0f && std::fabs(x) <= 1296.0f;
      const int expected = ExpectedDraws(p, CPU_episode.badDribble, window);
      const int draws = DrawsSince(i);
      EXPECT_EQ(draws, expected) << "situation " << i;
      out->push_back({CPU_episode.badDribble, CPU_episode.strongDribble, CPU_episode.longShotMood, draws});
      Place(p, -1500.0f + 300.0f * p->lineupIndex, -2000.0f);
    }
  };
  std::vector<Outcome> first, second;
  run(&first);
  run(&second);
  EXPECT_TRUE(first == second);
}

// The long-shot mood looks at the match's long-range shots: three of them
// rule it out without a draw, while clearances in the same list are no
// shots at all and leave the mood to its roll.
TEST_F(ChoiceTest, TheLongShotCountLeavesClearancesOut) {
  const struct {
    const char* what;
    uint8_t flags;
    bool rolled;
  } cases[] = {
      {"three long shots off target", SHOTREC_OFF_TARGET, false},
      {"three long shots on target", 0, false},
      {"three clearances", SHOTREC_CLEARANCE, true},
      {"three clearances of the other side", SHOTREC_CLEARANCE | SHOTREC_SIDE, true},
  };
  MatchPlayer* p = Decider();
  for (const auto& c : cases) {
    STATS_block.shotCount = 3;
    for (int i = 0; i < 3; ++i) STATS_block.shotList[i] = ShotRecord{c.flags, 1, 0, {0.0f, 0.0f, 0.0f}};
    Place(p, 0.0f, 2000.0f);  // attacking third, central
    p->task = 28;
    CPU_resetChoice();
    SIMRAND_seed(5);
    ++AI_clock.matchTick;
    BALL_state.possessionChangeTick = AI_clock.matchTick;
    CPU_chooseAction(p, 1, 2, nullptr);
    EXPECT_EQ(DrawsSince(5), ExpectedDraws(p, CPU_episode.badDribble, c.rolled)) << c.what;
    if (!c.rolled) EXPECT_FALSE(CPU_episode.longShotMood) << c.what;
  }
  STATS_block.shotCount = 0;
}

// While a pass travels to a CPU player, his team's latest pass-option
// receiver keeps getting the support run the choice would order, and is
// marked as making one until another run is ordered for him.
TEST_F(ChoiceTest, SupportUpdateRunsTheTeamTargetsRunForACpuReceiverOnly) {
  struct Case {
    const char* name;
    bool human;       // the intended receiver has a controller
    bool selfTarget;  // the team target is the receiver himself
    bool runs;
  } cases[] = {{"cpu receiver", false, false, true},
               {"human receiver", true, false, false},
               {"target is the receiver", false, true, false}};
  for (const Case& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    AI_state.gameState = GAMESTATE_INPLAY;
    for (int i = 0; i < TEAM_PLAYERS; ++i) P(0, i)->task = 3;
    MatchPlayer* runner = P(0, 8);
    runner->positionIndex = 9;  // a wide midfielder
    Place(runner, -1200.0f, 600.0f);
    VORONOI_init();
    VORONOI_rebuild();
    HumanController pad{};
    Decider()->controller = c.human ? &pad : nullptr;
    CPU_episode.teamTarget[0] = c.selfTarget ? Decider() : runner;
    CPU_updateSupport(Decider());
    EXPECT_EQ(runner->positioning[POSWORD_RUN_ACTIVE] != 0, c.runs) << c.name;
    EXPECT_EQ(PLAYER_isMakingSupportRun(runner), c.runs) << c.name;
    if (c.runs) {
      const float elsewhere[3] = {-600.0f, 0.0f, 1200.0f};
      PLAYER_orderRunTo(runner, elsewhere);
      EXPECT_TRUE(runner->positioning[POSWORD_RUN_ACTIVE]) << c.name;
      EXPECT_FALSE(PLAYER_isMakingSupportRun(runner)) << c.name << ": another run order is no support run";
    }
    Decider()->controller = nullptr;
    VORONOI_exit();
  }
  CPU_updateSupport(nullptr);  // no intended receiver: nothing to do
}

}  // namespace
}  // namespace playertest
