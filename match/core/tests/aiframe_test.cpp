// The AI frame: the tick's entry rules, its step order, the Voronoi rotation,
// the lifecycle and whole headless matches.
#include "match/players/firstrequest.h"
#include "match/core/aiframe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "audio/standin_pbp.h"
#include "frontend/standin_fe.h"
#include "match/core/aiaccess.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/hudevent.h"
#include "match/core/matchapi.h"
#include "match/core/matchoptions.h"
#include "match/core/matchstate.h"
#include "match/core/servicelog.h"
#include "match/core/simrand.h"
#include "match/core/teams.h"
#include "match/core/tests/ball_testutil.h"
#include "match/core/tests/team_setup.h"
#include "match/core/voronoi.h"
#include "match/players/ballcontact.h"
#include "match/players/difficulty.h"
#include "match/players/playerreset.h"
#include "match/players/powerup.h"
#include "match/players/sniper.h"
#include "match/players/traptask.h"
#include "match/rules/clock.h"
#include "match/rules/idlemoves.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/restarts.h"
#include "platform/alloccount.h"
#include "platform/settings.h"
#include "presentation/standin_presentation.h"
#include "presentation/standin_stoppageanswer.h"
#include "shell/matchstep.h"
#include "tools/animbank/animbank_writer.h"

namespace {

std::vector<std::string> g_trace;
bool g_holdBall = false;
bool HoldBall() { return g_holdBall; }
int SlotLookup(int team, int32_t playerId) { return team * 11 + playerId % 1000; }

class AiFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore::Instance()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    ResetAll();
  }
  void TearDown() override {
    ResetAll();
    SettingsStore::Instance()->Shutdown();
  }
  static void ResetAll() {
    AI_resetRecords();
    REFEREE_resetState();  // a match played before may have left him ending its period
    STANDINCALLS_reset();
    BALL_clearState();
    HUDEVENT_resetAll();
    BE_resetPlayControl();
    g_trace.clear();
    g_holdBall = false;
    formtest::UseShipped();
    teamsetup::FillMatchSetup();
  }
  static void Set(const char* key, int value) { SettingsStore::Instance()->SetInt(key, value); }
  // Enters the match phase and starts the match and its first period.
  static void StartMatch(int32_t seed) {
    AI_setHooks(HoldBall, nullptr, SlotLookup);
    AI_init(nullptr, nullptr, nullptr, 0, 0, 0, false, nullptr);
    AICMD_write(AICMD_SEED, &seed, sizeof seed);
    AICMD_write(AICMD_TICKMARKER, nullptr, 0);
    AI_startMatch();
    AI_startHalf();
  }
  static constexpr int32_t kOne = 0x10000;
  static constexpr int32_t kFrameStep = 60 * 0x10000 / 50;
};

TEST_F(AiFrameTest, TickEntryTable) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t practice;
    uint32_t periodFlags;
    int32_t step;
    int hudCounted;  // 1 when the HUD countdown ran
    int ticksRun;
  };
  const Case cases[] = {
      {"a whole tick", 0, 0, 0, kOne, 1, 1},
      {"a step under 1/256 of a tick", 0, 0, 0, 0xFF, 1, 0},
      {"halted: only the HUD counts", 0, 0, PERIODF_HALTED, kOne, 1, 0},
      {"suspended outside practice: nothing", MATCHF_SUSPENDED | MATCHF_RUN_WHILE_SUSPENDED, 0, 0, kOne, 0, 0},
      {"suspended in practice without leave", MATCHF_SUSPENDED, 3, 0, kOne, 0, 0},
      {"suspended in practice with leave", MATCHF_SUSPENDED | MATCHF_RUN_WHILE_SUSPENDED, 3, 0, kOne, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAll();
    AI_state.flags = c.flags;
    AI_state.practiceMode = c.practice;
    AI_clock.periodFlags = c.periodFlags;
    HUDEVENT_post(nullptr, 5, 3);
    AI_tick(c.step, kFrameStep);
    EXPECT_EQ(HUDEVENT_entries()[0].lifetime, 3 - c.hudCounted);
    EXPECT_EQ(AI_control().ticksRun, c.ticksRun);
    EXPECT_EQ(AI_clock.matchTick, c.ticksRun);
  }
}

TEST_F(AiFrameTest, TickRateAndSuspensionLeave) {
  const int rates[] = {47, 50, 53, 53, 50};
  for (int mode = 0; mode < 5; ++mode) {
    MATCH_options.gameSpeed = mode;
    EXPECT_EQ(AI_getTickRate(), rates[mode]);
  }
  static int posted = 0;
  posted = 0;
  EVENT_subscribe(EVENT_RUNWHILESUSPENDED, 0, [](int, const void*) { ++posted; });
  AI_allowTicksWhileSuspended();
  EXPECT_TRUE(AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED);
  EXPECT_EQ(posted, 1);
  AI_disallowTicksWhileSuspended();
  EXPECT_FALSE(AI_state.flags & MATCHF_RUN_WHILE_SUSPENDED);
}

TEST_F(AiFrameTest, AccumulatorsCarryTheirFractions) {
  std::vector<int32_t> frames;
  for (int i = 0; i < 6; ++i) {
    AI_tick(kOne, kFrameStep);
    frames.push_back(AI_clock.framesThisStep);
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{1, 1, 1, 1, 1, 2}));
  // Half ticks: a tick every second step, the low bits dropped first.
  AI_controlReset();
  for (int i = 0; i < 4; ++i) AI_tick(0x80FF, kFrameStep);
  EXPECT_EQ(AI_control().ticksRun, 2);
  EXPECT_EQ(AI_clock.tickAccumulator, 0);
}

// The ticks a step runs count both countdowns down: the goal-line
// positioning countdown stops at 0, the rules countdown runs only while
// positive and may pass below 0.
TEST_F(AiFrameTest, CountdownsRunDownByTheTicksOfTheStep) {
  const struct {
    int32_t ticks, goalLine, rules;
    int32_t goalLineAfter, rulesAfter;
  } cases[] = {
      {1, 5, 5, 4, 4}, {2, 5, 1, 3, -1}, {3, 2, 0, 0, 0}, {2, 0, -4, 0, -4},
  };
  for (const auto& c : cases) {
    PLAYER_restartCounters.goalLineCountdown = c.goalLine;
    AI_clock.rulesCountdown[0] = c.rules;
    AI_tick(c.ticks * kOne, kFrameStep);
    EXPECT_EQ(PLAYER_restartCounters.goalLineCountdown, c.goalLineAfter) << c.ticks << " ticks from " << c.goalLine;
    EXPECT_EQ(AI_clock.rulesCountdown[0], c.rulesAfter) << c.ticks << " ticks from " << c.rules;
  }
}

TEST_F(AiFrameTest, OneTickInPlayRunsTheStepsInOrder) {
  StartMatch(5);
  while (AI_state.gameState != GAMESTATE_INPLAY) AI_tick(kOne, kFrameStep);  // the kick-off
  AI_control().steps = [](const char* name) { g_trace.push_back(name); };
  const int possessionBefore = PBP_standin().possessionTicks;
  const int notedBefore = STANDINCALLS_count("PBP_trackPossession");
  AI_tick(kOne, kFrameStep);
  // 8: the ball advance, then (after the rules, positioning, off-ball
  // runs, one-two and the team steps) 19: the ball tick.
  const std::vector<std::string> want = {"BALL_advance", "BALL_tick"};
  EXPECT_EQ(g_trace, want);
  EXPECT_EQ(PBP_standin().possessionTicks, possessionBefore + 1);
  EXPECT_EQ(STANDINCALLS_count("PBP_trackPossession"), notedBefore + 1) << "the stand-in log hears it too";

  // A true tick hook skips both ball steps and nothing else.
  g_trace.clear();
  g_holdBall = true;
  AI_tick(kOne, kFrameStep);
  EXPECT_TRUE(g_trace.empty());
}

// Each stand-in of a later subsystem the match calls notes every call of
// its own in the stand-in log that matchrun prints.
TEST_F(AiFrameTest, TheStandInsTheMatchCallsNoteEachCall) {
  struct Call {
    const char* name;
    void (*run)();
  } calls[] = {
      {"PBP_resetState", [] { PBP_resetState(); }},
      {"PBP_trackPossession", [] { PBP_trackPossession(); }},
      {"PRES_isRunning", [] { (void)PRES_isRunning(); }},
      {"GUI_standinRefreshTeamSheets", [] { (void)GUI_standinRefreshTeamSheets(0, 0); }},
  };
  for (const Call& c : calls) {
    const int before = STANDINCALLS_count(c.name);
    c.run();
    c.run();
    EXPECT_EQ(STANDINCALLS_count(c.name), before + 2) << c.name;
  }
}

// The team steps take the teams in turn, so neither side always moves
// second and answers the other's moves of the same tick: two players, one
// a side (the goalkeepers), record the order their steps ran in over four
// ticks.
std::vector<int> g_sidesStepped;
void RecordSide(MatchPlayer* p) { g_sidesStepped.push_back(p->team->side); }

TEST_F(AiFrameTest, TeamStepsTakeTheTeamsInTurn) {
  StartMatch(5);
  while (AI_state.gameState != GAMESTATE_INPLAY) AI_tick(kOne, kFrameStep);  // the kick-off
  MatchPlayer* home = AI_teams[0].goalkeeper;
  MatchPlayer* away = AI_teams[1].goalkeeper;
  std::vector<int> firsts;
  for (int t = 0; t < 4; ++t) {
    g_sidesStepped.clear();
    home->taskUpdate = away->taskUpdate = RecordSide;
    AI_tick(kOne, kFrameStep);
    ASSERT_EQ(g_sidesStepped.size(), 2u) << t;
    EXPECT_NE(g_sidesStepped[0], g_sidesStepped[1]) << t;
    firsts.push_back(g_sidesStepped[0]);
  }
  for (int t = 1; t < 4; ++t) EXPECT_NE(firsts[t], firsts[t - 1]) << "tick " << t << " began with the same side";
}

// The tick closes the sniper window once the passer has played the ball:
// while he is the ball's intended receiver it stays open.
TEST_F(AiFrameTest, TickClosesTheSniperWindowOnceThePassIsPlayed) {
  StartMatch(5);
  while (AI_state.gameState != GAMESTATE_INPLAY) AI_tick(kOne, kFrameStep);
  MatchPlayer* passer = AI_teams[0].players[5];
  PASS_sniper.active = 1;
  PASS_sniper.passer = passer;
  BALL_state.intendedReceiver = passer;
  AI_tick(kOne, kFrameStep);
  EXPECT_TRUE(PASS_isSniperMode());
  BALL_state.intendedReceiver = AI_teams[0].players[6];
  AI_tick(kOne, kFrameStep);
  EXPECT_FALSE(PASS_isSniperMode());
  EXPECT_EQ(PASS_getSniperPasser(), nullptr);
}

TEST_F(AiFrameTest, VoronoiRotationAndFullRebuilds) {
  SettingsStore::Instance()->SetFloat("FIELD_WIDTH", 3552.0f);
  SettingsStore::Instance()->SetFloat("FIELD_LENGTH", 5520.0f);
  StartMatch(5);
  // Which sets a tick rebuilt: each is made invalid before it, and a rebuilt
  // one is finished after it (set 6, the combined sets' base, stays).
  auto tick = [] {
    for (int set = 0; set < 6; ++set) VORONOI_getSet(set)->state = VORONOI_INVALID;
    AI_tick(kOne, kFrameStep);
    auto finished = [](int a, int b) {
      return VORONOI_getSet(a)->state == VORONOI_FINISHED && VORONOI_getSet(b)->state == VORONOI_FINISHED;
    };
    return std::string(finished(0, 2) ? "H" : "") + (finished(1, 3) ? "A" : "") + (finished(4, 5) ? "C" : "");
  };
  struct Step {
    int32_t state;
    const char* rebuilt;  // H home, A away, C combined
  };
  const Step steps[] = {
      {GAMESTATE_PERIODSTART, ""},  // positioning: a full rebuild pending
      {GAMESTATE_INPLAY, "HAC"},    // the first tick in play rebuilds all three
      {GAMESTATE_INPLAY, "C"},      // then one set a tick: combined,
      {GAMESTATE_INPLAY, "H"},      // home,
      {GAMESTATE_FREEKICK, "A"},    // away (restart states rebuild too)
      {GAMESTATE_CLOCKSTOP, ""},    // stopped by the clock: pending
      {GAMESTATE_WHISTLE, "HAC"},   // the next rebuilding state does all three
  };
  for (const Step& s : steps) {
    AI_state.gameState = s.state;
    AI_state.stateTick = AI_clock.matchTick;  // no kick-off during the table
    EXPECT_EQ(tick(), s.rebuilt) << s.state;
  }
  // Every player has his number in the all-players set, and owns that site.
  for (const MatchPlayer& p : AI_players) {
    ASSERT_LT(p.siteCombined, VORONOI_getSet(VORONOI_ALL)->siteCount);
    EXPECT_EQ(VORONOI_getSet(VORONOI_ALL)->sites[p.siteCombined].owner, &p);
  }
  // A frame without ticks stops the rotation until ticks run again.
  AI_noteTicksRun(0);
  EXPECT_EQ(tick(), "");
  VORONOI_rebuild();
  EXPECT_EQ(VORONOI_getSet(VORONOI_ALL)->state, VORONOI_FINISHED);
  EXPECT_EQ(AI_control().voronoiRebuilds, 1);
}

std::vector<std::pair<int, int32_t>> g_events;
void RecordEvent(int id, const void* payload) {
  int32_t word = -1;
  if (id == EVENT_PERIODSTART) word = static_cast<const EventPeriodStart*>(payload)->period;
  if (id == EVENT_MATCHSTART && payload) word = *static_cast<const int32_t*>(payload);
  g_events.push_back({id, word});
}

// The set-up draws (the goal-quota scheme among them) come before the
// match's seed command: they must not depend on what the generator did in
// the matches played before in the same process.
TEST_F(AiFrameTest, SetUpDrawsDoNotDependOnEarlierMatches) {
  struct AfterInit {
    SimRandState generator;
    int32_t quotaScheme;
  };
  auto initAfter = [](int earlierDraws) {
    SIMRAND_seed(7);
    for (int i = 0; i < earlierDraws; ++i) SIMRAND_next();
    AI_init(nullptr, nullptr, nullptr, 0, 0, 0, false, nullptr);
    return AfterInit{SIMRAND_getState(), DIFFICULTY_table.goalQuotaScheme};
  };
  const AfterInit fresh = initAfter(0);
  for (int draws : {1, 5, 1000}) {
    const AfterInit later = initAfter(draws);
    EXPECT_TRUE(later.generator == fresh.generator) << draws << " draws";
    EXPECT_EQ(later.quotaScheme, fresh.quotaScheme) << draws << " draws";
  }
}

TEST_F(AiFrameTest, LifecycleStates) {
  SettingsStore::Instance()->SetFloat("BALL_GRAVITY", 9.5f);
  Set("DIGITAL_SNAPTOANGLE", 8);
  Set("FEATURE_INGAME_REFEREE_ENABLED", 1);
  AI_init(nullptr, nullptr, nullptr, 0, 3, 0, true, nullptr);
  EXPECT_EQ(AI_tuning.ballGravity, 9.5f);
  EXPECT_EQ(AI_tuning.digitalSnapToAngle, 8);
  EXPECT_EQ(AI_tuning.sprintSpeedEx, 0.0f);  // missing float: stays 0
  EXPECT_TRUE(SettingsStore::Instance()->Exists("STUPID_TEAM"));  // missing integer: created
  SettingsStore::Instance()->SetFloat("BALL_GRAVITY", 7.0f);
  EXPECT_EQ(AI_tuning.ballGravity, 7.0f);  // bound: follows its key
  EXPECT_EQ(AI_state.refereeEnabled, 1);
  EXPECT_EQ(AI_state.linesmenEnabled, 0);
  EXPECT_EQ(AI_state.onlineMatch, 1);

  EVENT_subscribe(EVENT_PERIODSTART, 8, RecordEvent);
  EVENT_subscribe(EVENT_MATCHSTART, 0, RecordEvent);
  g_events.clear();
  AI_state.flags = MATCHF_SUSPENDED;
  AI_startMatch();
  // The rules reset halts the tick until the period starts; the game waits
  // in the period-end state.
  EXPECT_TRUE(AI_clock.periodFlags & PERIODF_HALTED);
  EXPECT_EQ(AI_state.flags & MATCHF_SUSPENDED, 0u);
  EXPECT_EQ(AI_state.gameState, 15);
  AI_tick(kOne, kFrameStep);
  EXPECT_EQ(AI_control().ticksRun, 0);

  AI_startHalf();
  EXPECT_FALSE(AI_clock.periodFlags & PERIODF_HALTED);
  EXPECT_EQ(AI_state.gameState, GAMESTATE_PERIODSTART);
  EXPECT_EQ(AI_clock.rulesCounter500, 500);
  EXPECT_EQ(AI_teams[0].attackDir, 1);
  EXPECT_EQ(AI_teams[1].attackDir, 0);
  EXPECT_EQ(AI_nextPeriod, 1);
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int32_t>>{{26, 0}, {25, -1}}));
  g_events.clear();
  AI_startHalf();
  EXPECT_EQ(g_events, (std::vector<std::pair<int, int32_t>>{{26, 1}}));
  EXPECT_EQ(AI_teams[0].attackDir, 0);

  // A shoot-out period: both teams attack one end, the state is the kick's.
  AI_setCurrentPeriod(4);
  AI_setupPeriods(2);
  AI_startHalf();
  EXPECT_EQ(AI_state.pendingRestart, GAMESTATE_SHOOTOUT);
  EXPECT_EQ(AI_teams[0].attackDir, AI_teams[1].attackDir);
  EXPECT_EQ(AI_nextPeriod, 4);
}

TEST_F(AiFrameTest, JoinedMatchRestartsFromTheStoredSeconds) {
  // Joined in play: a goalkeeper restart. Joined at the shoot-out (with the
  // shipped period table, whose shoot-out has no length): its first kick,
  // never the ball in play in a period nothing would end.
  const struct {
    int half;
    int32_t state, pending, periodType;
  } kCases[] = {{1, GAMESTATE_GOALKEEPER, GAMESTATE_GOALKEEPER, PERIODKIND_SECOND},
                {6, GAMESTATE_PERIODSTART, GAMESTATE_SHOOTOUT, PERIODKIND_SHOOTOUT}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.half);
    ResetAll();
    Set("INTERVENTION/INTERVENE_GAME", 1);
    Set("INTERVENTION/HALF", c.half);
    Set("INTERVENTION/CURRENT_GAME_SECOND", 200);
    Set("INTERVENTION/HALF_GAME_SECOND", 20);
    EVENT_subscribe(EVENT_MATCHSTART, 0, RecordEvent);
    g_events.clear();
    StartMatch(1);
    EXPECT_EQ(AI_clock.currentPeriod, c.half);
    EXPECT_EQ(AI_clock.periodType, c.periodType);
    EXPECT_EQ(AI_clock.totalSeconds, 200);
    EXPECT_EQ(AI_clock.periodSeconds, 20);
    EXPECT_EQ(AI_state.gameState, c.state);
    EXPECT_EQ(AI_state.pendingRestart, c.pending);
    EXPECT_EQ(Settings_GetInt("INTERVENTION/INTERVENE_GAME"), 0);
    EXPECT_EQ(Settings_GetInt("INTERVENTION/INTERVENE_RUNSCRIPT"), 1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].second, c.half);  // the period index, read before it moves on
  }
}

TEST_F(AiFrameTest, FocusFollowsTheOwnerAtHisFeet) {
  StartMatch(2);
  while (AI_state.gameState != GAMESTATE_INPLAY) AI_tick(kOne, kFrameStep);
  MatchPlayer* owner = &AI_players[7];
  BALL_state.owner = owner;
  struct Case {
    float height;
    bool onOwnerBefore;
    bool onOwnerAfter;
  };
  const Case cases[] = {{20.0f, false, true}, {100.0f, true, true}, {100.0f, false, false}, {170.0f, true, false}};
  for (const Case& c : cases) {
    const float at[3] = {BALL_state.position[0], c.height, BALL_state.position[2]};
    BALL_place(at, false);  // the first tick of the drop is still at that height
    AI_state.focus = c.onOwnerBefore ? AI_getPlayerPosition(owner) : BALL_getState().position;
    AI_tick(kOne, kFrameStep);
    EXPECT_EQ(AI_state.focus == AI_getPlayerPosition(owner), c.onOwnerAfter) << c.height;
  }
  // The owner's teammates carry their cell marker.
  int markers = 0;
  for (int i = 0; i < HUDEVENT_COUNT; ++i) markers += HUDEVENT_entries()[i].type == 12 && HUDEVENT_entries()[i].lifetime > 0;
  EXPECT_EQ(markers, 10);
}

TEST_F(AiFrameTest, LooseBallChaserSkipsTheThrowInTaker) {
  teamsetup::StartTeams();
  SettingsStore* settings = SettingsStore::Instance();
  settings->SetInt("EVALBALL_MAX_PLAYABLE_HEIGHT", 8);
  settings->SetInt("EVALBALL_BESTCASEDELAY", 4);
  settings->SetFloat("EVALBALL_BESTCASESPEED", 9.5f);
  settings->SetInt("EVALBALL_WORSTCASEDELAY", 12);
  settings->SetFloat("EVALBALL_WORSTCASESPEED", 6.5f);
  for (MatchPlayer& p : AI_players) p.task = 10;
  // The only free player, with the ball resting at his feet (a ball at rest
  // has no predicted ticks: the race takes it where it lies).
  MatchPlayer* free = AI_teams[0].players[1];
  free->task = 3;
  BALL_clearState();
  for (int i = 0; i < 3; i += 2) BALL_state.position[i] = free->body->GetPosition()[i];
  struct Case {
    const char* what;
    int32_t previous;
    MatchPlayer* taker;
    MatchPlayer* owner;
    int traps;
  };
  const Case cases[] = {
      {"a loose ball: the first free player in the race goes", GAMESTATE_WHISTLE, nullptr, nullptr, 1},
      {"after a throw-in its taker may not", GAMESTATE_THROWIN, free, nullptr, 0},
      {"another restart taker is not skipped", GAMESTATE_THROWIN, &AI_players[5], nullptr, 1},
      {"an owned ball is not loose", GAMESTATE_WHISTLE, nullptr, &AI_players[3], 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FIRSTREQUEST_resetStats();
    TRAP_counts() = TrapCounts{};
    free->task = 3;
    AI_state.gameState = GAMESTATE_INPLAY;
    AI_state.previousGameState = c.previous;
    AI_state.restartTaker = c.taker;
    BALL_state.owner = c.owner;
    BALL_state.ticksSinceLaunch = 100;  // long after the last kick
    AI_sendLooseBallChaser();
    EXPECT_EQ(TRAP_counts().stands, c.traps);
  }
}

// The kicks and the trap the stand-in players play.
constexpr char kKickBank[] =
    "seq KICK_PASS kind=1 group=0 duration=24\nevent 28 12\n"
    "seq KICK_SHOT kind=1 group=1 duration=30\nevent 28 16\n"
    "seq TRAP_STAND kind=2 group=0 duration=16\nevent 28 6\n";

// The AI initialised for a seeded match of periods of the given length;
// with a bank the players kick and trap and the rules stop play.
void InitMatch(int32_t seed, int halfSeconds, const char* bank) {
  SettingsStore::Instance()->SetInt("HALF_SECONDS", halfSeconds);
  AI_setHooks(HoldBall, nullptr, SlotLookup);
  // A match with kicks and traps is played by the rules, which hear the
  // ball go out as in the game; without, the ball stays where it lies (the
  // rules' reset subscribes their clock side wherever a match is played).
  if (bank) EVENT_registerMatchHandlers();
  AI_init(nullptr, nullptr, nullptr, 0, 0, 0, false, nullptr);
  if (bank) {
    std::vector<animbank::Entry> entries;
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(animbank::Parse(bank, "bank", &entries, &error) && animbank::Write(entries, &image, &error) &&
                seamtest::LoadBankImage(image))
        << error;
  }
  AICMD_write(AICMD_SEED, &seed, sizeof seed);
  AICMD_write(AICMD_TICKMARKER, nullptr, 0);
}

// The lowest task timer of all players when the last match ended.
int32_t g_lowestTaskTimer = 0;

// Plays a whole match of two halves (5 seconds of play each unless said);
// the hash after every tick. With a bank the players kick and trap.
std::vector<uint64_t> PlayMatch(int32_t seed, AllocCounts* duringTicks, int halfSeconds = 5,
                                const char* bank = nullptr) {
  std::vector<uint64_t> hashes;
  hashes.reserve(40 * 50 * halfSeconds);  // restarts lengthen the periods
  InitMatch(seed, halfSeconds, bank);
  AI_startMatch();
  const AllocCounts before = ALLOC_counts();
  AllocCounts spent{0, 0, 0};
  for (int period = 0; period < 2; ++period) {
    AI_startHalf();
    const AllocCounts start = ALLOC_counts();
    while (!(AI_clock.periodFlags & PERIODF_HALTED)) {
      AI_tick(0x10000, 60 * 0x10000 / 50);
      hashes.push_back(AI_hashState());
    }
    const AllocCounts end = ALLOC_counts();
    spent.news += end.news - start.news;
    spent.mallocs += end.mallocs - start.mallocs;
    spent.memAllocs += end.memAllocs - start.memAllocs;
  }
  (void)before;
  *duringTicks = spent;
  // The rules' reset at exit gives the players their period-end tasks.
  g_lowestTaskTimer = AI_players[0].taskTimer;
  for (const MatchPlayer& p : AI_players) g_lowestTaskTimer = std::min(g_lowestTaskTimer, p.taskTimer);
  AI_exit();
  return hashes;
}

// A ball the attackers put over the goal line beside the goal is a goal kick:
// the defending goalkeeper holds it at his feet while the teams position,
// steps up as the single taker, kicks it, and play goes on with his kick.
TEST_F(AiFrameTest, GoalKickIsTakenByTheGoalkeeper) {
  DIRECTOR_setPlaying(true);
  InitMatch(5, 60, kKickBank);
  const auto pitchBefore = FIELD_pitch;
  FIELD_init(2 * balltest::kHw, 2 * balltest::kHl, 0);  // the test set-up names no pitch
  AI_startMatch();
  AI_startHalf();
  for (int i = 0; i < 400 && AI_state.gameState != GAMESTATE_INPLAY; ++i) AI_tick(kOne, kFrameStep);
  ASSERT_EQ(AI_state.gameState, GAMESTATE_INPLAY) << "the kick-off";

  MatchPlayer* keeper = AI_teams[1].goalkeeper;
  ASSERT_NE(keeper, nullptr);
  const float attacked = AI_teams[0].attackDir == 0 ? 1.0f : -1.0f;
  const float wide[3] = {FIELD_pitch.halfGoalWidth + 200.0f, 0.0f, attacked * (FIELD_pitch.halfLength + 50.0f)};
  if (MatchPlayer* owner = BALL_getOwner()) BALL_releasePossession(owner, false, true);
  BALL_place(wide);
  BALL_state.lastKicker = AI_teams[0].players[5];
  // The referee signals the goal kick, the stoppage is presented, then the
  // restart is set up.
  for (int i = 0; i < 200 && AI_state.gameState != GAMESTATE_GOALKEEPER; ++i) AI_tick(kOne, kFrameStep);
  ASSERT_EQ(AI_state.gameState, GAMESTATE_GOALKEEPER);
  EXPECT_EQ(BALL_getOwner(), keeper);
  EXPECT_TRUE(BALL_state.flags & BALLF_AT_FEET);

  int ticks = 0;
  // His choice (60 ticks), the settling of his run-up (30) and the walk.
  const float spot[3] = {BALL_getState().position[0], 0.0f, BALL_getState().position[2]};
  bool keeperTakes = false;
  while (AI_state.gameState != GAMESTATE_INPLAY && ticks < 600) {
    AI_tick(kOne, kFrameStep), ++ticks;
    keeperTakes = keeperTakes || AI_state.restartTaker == keeper;
  }
  ASSERT_EQ(AI_state.gameState, GAMESTATE_INPLAY) << "the goal kick stalled";
  EXPECT_EQ(RULES_restartCounts.taken[GAMESTATE_GOALKEEPER], 1);
  EXPECT_EQ(RULES_restartCounts.bySingleTaker[0], 1) << "his kick as the single taker";
  // He was the restart's taker (a take of the ball in play clears it).
  EXPECT_TRUE(keeperTakes);
  for (int i = 0; i < 60; ++i) AI_tick(kOne, kFrameStep);
  const float dx = BALL_getState().position[0] - spot[0], dz = BALL_getState().position[2] - spot[2];
  EXPECT_GT(dx * dx + dz * dz, 100.0f * 100.0f) << "the goalkeeper kicked the ball on";
  AI_exit();
  DIRECTOR_setPlaying(false);
  FIELD_pitch = pitchBefore;
}

TEST_F(AiFrameTest, HeadlessMatchPlaysBothHalvesTheSameWayTwice) {
  AllocCounts spent{};
  const std::vector<uint64_t> first = PlayMatch(1234, &spent);
  EXPECT_EQ(BE_getExitCode(), BE_EXIT_FINISHED);
  EXPECT_EQ(AI_control().startHalfs, 2);
  // Each half: positioning, then 5 s of play and the whistle's wait of
  // more than 10 s for the held ball (never beyond 5 + 2 x 60 s).
  EXPECT_GT(AI_clock.periodSeconds, 5 + 10);
  EXPECT_LT(AI_clock.periodSeconds, 5 + 2 * 60);
  EXPECT_GT(first.size(), 2u * (25 + 15 * 50));
  EXPECT_EQ(spent, (AllocCounts{0, 0, 0}));
  // Every task ran, through the period whistle's last step (more than 20
  // ticks after the end-of-period state gave the players their tasks).
  EXPECT_GT(g_lowestTaskTimer, 20);
  if (!ALLOC_countsMalloc()) GTEST_LOG_(INFO) << "this build counts no malloc calls";

  ResetAll();
  const std::vector<uint64_t> second = PlayMatch(1234, &spent);
  EXPECT_EQ(first, second);
  ResetAll();
  const std::vector<uint64_t> other = PlayMatch(99, &spent);
  EXPECT_NE(first.front(), other.front());  // the seed enters the hash
}

TEST_F(AiFrameTest, PlayingMatchesWithOneSeedAgreeAfterThreeThousandTicks) {
  // Restarts are taken and the players kick, trap, pass and shoot under the
  // shipped flight, their bodies kept apart and solid for the ball.
  balltest::LoadShippedKeys();
  DIRECTOR_setPlaying(true);
  AllocCounts spent{};
  const std::vector<uint64_t> first = PlayMatch(4321, &spent, 30, kKickBank);
  EXPECT_EQ(spent, (AllocCounts{0, 0, 0}));
  ASSERT_GE(first.size(), 3000u) << first.size();
  const bool separated = std::any_of(std::begin(AI_players), std::end(AI_players),
                                     [](const MatchPlayer& p) { return p.separationTick > 0; });
  EXPECT_TRUE(separated);
  ResetAll();
  const std::vector<uint64_t> second = PlayMatch(4321, &spent, 30, kKickBank);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(first[2999], second[2999]);
  EXPECT_EQ(first.back(), second.back());
  DIRECTOR_setPlaying(false);
}

// What the last match left must not reach the next one started in the same
// process: the power bar's kind of the last charge, and move-group ids
// looked up in a bank other than the one this match plays on (here the bank
// is loaded after AI_init, as a failed load at AI_init would leave it).
TEST_F(AiFrameTest, MatchStartForgetsTheLastMatchsPowerKindAndMoveGroups) {
  for (const bool bankAtInit : {false, true}) {
    SCOPED_TRACE(bankAtInit ? "bank kept from the last match" : "no bank at AI_init");
    Animation::SequenceBank::Clear();
    if (bankAtInit) {
      std::string error;
      ASSERT_TRUE(seamtest::LoadBank("seq OTHER kind=8 duration=10\nseq PHASE_MOVEGROUP kind=8 duration=40\n", &error))
          << error;
    }
    POWERUP_setKind(0, POWERUP_KIND_SHOT);
    POWERUP_setKind(1, POWERUP_KIND_LOB);
    teamsetup::StartWholeMatch(77);  // AI_init, then the match's own bank, then the start
    int phase = -1;
    ASSERT_NE(Animation::SequenceBank::FindByName(PLAYER_MOVEGROUP_NAMES[MG_PHASE], &phase), nullptr);
    EXPECT_EQ(PLAYER_moveGroups[MG_PHASE], phase);
    EXPECT_TRUE(PLAYER_isIdleMoveGroup(phase));
    EXPECT_EQ(POWERUP_getKind(0), 0);
    EXPECT_EQ(POWERUP_getKind(1), 0);
    AI_exit();
    DIRECTOR_setPlaying(false);
  }
  Animation::SequenceBank::Clear();
}

}  // namespace
