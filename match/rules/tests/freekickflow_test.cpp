// A direct free kick from the shipped set-play library in a whole stand-in
// match: the CPU taker shoots through task 41 against a wall of task-44
// players that jumps as the ball comes; play resumes with his kick and the
// wall breaks up; the same seed plays the same free kick twice.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/aicmd.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchstats.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/core/tests/team_setup.h"
#include "match/players/playertask.h"
#include "match/players/tests/pad_input.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/clock.h"
#include "match/rules/fouls.h"
#include "match/rules/freekickshot.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/referee.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplayzone.h"
#include "match/rules/wall.h"
#include "platform/settings.h"
#include "presentation/standin_stoppageanswer.h"
#include "tools/setplaypack/setplay_writer.h"

namespace {

std::string Source(const std::string& path) {
  const char* dir = std::getenv("KIVO_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The shipped taker and wall sequences beside the stand-in match's own, and
// the shipped direct free kick (variant 3) as the whole library.
void LoadDirectFreeKick() {
  const std::string setplays = Source("tools/data_anim/setplay.txt") + Source("tools/data_anim/taker.txt") +
                               Source("tools/data_anim/wall.txt");
  ASSERT_FALSE(setplays.empty());
  std::string error;
  ASSERT_TRUE(seamtest::LoadBank((std::string(teamsetup::kWholeMatchBank) + setplays).c_str(), &error))
      << error;
  setplaypack::Routine routine;
  std::vector<setplaypack::Play> plays;
  const setplaypack::BankCheck usable = [](const std::string& name) {
    const Animation::Bank::Sequence* s = Animation::SequenceBank::FindByName(name.c_str());
    return !s ? 0 : s->GetNext() && s->GetNext()->GetNodeKind() == Animation::SEQNODE_PLAIN ? 2 : 1;
  };
  const setplaypack::Pitch pitch{FIELD_pitch.halfWidth, FIELD_pitch.halfLength};
  ASSERT_TRUE(
      setplaypack::ParseRoutine(Source("tools/data_be/setplays/dfk3.txt"), "dfk3", &routine, &error) &&
      setplaypack::Instantiate(routine, pitch, usable, &plays, &error))
      << error;
  static std::vector<uint8_t> index, archive;
  ASSERT_TRUE(setplaypack::WriteLibrary(plays, false, &index, &archive, &error)) << error;
  ASSERT_TRUE(SETPLAY_initLibrary(index.data(), index.size(), archive.data(), archive.size()));
}

constexpr int kPressChannel = 8;  // a kick button in the restart taker's context

void Tick(bool press = false) {
  padinput::Write(0, 0, kPressChannel, press, false);
  AI_tick(0x10000, 60 * 0x10000 / 50);
}

// Play stops for the team's free kick at the spot as for a foul there by an
// opponent: the referee's stoppage leads to his restart set-up, which puts
// the ball on the spot and the game in the free kick's state.
void AwardFreeKick(int team, const float* spot) {
  for (int i = 0; i < 3; ++i) RULES_foul.position[i] = spot[i];
  RULES_foul.offender = AI_teams[1 - team].players[4];
  RULES_foul.victim = AI_teams[team].players[4];
  RULES_foul.card = 0;
  AI_clock.periodFlags |= CLOCKF_BALL_DEAD;
  AI_state.pendingRestart = GAMESTATE_FREEKICK;
  AI_setGameState(GAMESTATE_WHISTLE, team);
  RULES_setFlowPhase(FLOW_RESTART_AFTER);
  REFEREE_setState(REFSTATE_BALL_OUT);
}

struct FreeKick {
  bool shotTask = false;
  int wall = 0;            // players in task 44 at the award
  float wallSpan = -1.0f;  // between the ends the goalkeeper reads (-1: none)
  int jumpTick = -1;       // ticks after the award when a wall player first jumps
  int kickTick = -1;       // ... when the taker's kick leaves
  int inPlayTick = -1;     // ... when play resumes
  int brokenUpTick = -1;   // ... when nobody is left in the wall
  int freeKickEvents = 0;
  bool meterQuiet = true;                    // a CPU taker never shows the meter
  int goals = 0;                             // the free-kick side's score two seconds after
  int shots = 0, walls = 0, jumpOrders = 0;  // the match's counts
  int onTarget = 0;     // of the shots, those the flight's prediction puts in the goal
  int shotsOnGoal = 0;  // the statistic's count from the free kick
  int meterPhase = 0;                        // the furthest phase the meter reached
  int panelStage = 0;                        // the furthest stage the drawn panel showed
  bool panelFollowsMeter = true;             // its meter, power and side always the record's
  float accuracy = -1.0f;                    // the shot's accuracy factor
  bool overHit = false;
  bool human = false;  // his controller held the taker
  uint64_t hash = 0;
};

int g_freeKickEvents = 0;

// The human's presses on the meter: the first when his taker's meter is
// open, the second with the rising meter on the zone's ideal power, the
// third with the falling meter inside the accuracy band.
bool WantsPress(const MatchPlayer* taker) {
  if (!taker->controller || taker->task != TASK_SETPLAY_TAKER || taker->taskStep != 1) return false;
  const float speed = SETPLAY_meterSpeed();
  switch (ShotMeter.phase) {
    case METER_AIMING:
      return true;
    case METER_POWER:
      return ShotMeter.meter + speed >= ShotMeter.idealPower;
    case METER_ACCURACY:
      return ShotMeter.meter - speed <= ShotMeter.bandStart + 0.5f * ShotMeter.bandWidth;
    default:
      return false;
  }
}

FreeKick Play(int32_t seed, bool human = false) {
  FreeKick out;
  teamsetup::ClearMatch();
  teamsetup::FillMatchSetup();
  passtest::LoadShippedTuning();
  SettingsStore::Instance()->SetInt("HALF_SECONDS", 600);
  teamsetup::StartWholeMatch(seed);
  LoadDirectFreeKick();
  AI_startHalf();
  if (human) {
    // Controller 0 takes the home side (team 0).
    uint8_t setup[16] = {};
    AICMD_write(AICMD_CONTROLLERSETUP, setup, sizeof setup);
  }
  // An idle human kick-off taker kicks off after 30 seconds.
  for (int t = 0; t < 2000 && AI_state.gameState != GAMESTATE_INPLAY; ++t) Tick();
  EXPECT_EQ(AI_state.gameState, GAMESTATE_INPLAY) << "the kick-off was taken";
  for (int t = 0; t < 30; ++t) Tick();
  EVENT_subscribe(EVENT_FREEKICK_TAKEN, 0, [](int, const void*) { ++g_freeKickEvents; });
  g_freeKickEvents = 0;
  // Team 0's free kick 25 yards out, a little off centre.
  const float goalZ = FIELD_pitch.goalLines[AI_teams[1].attackDir];
  const float spot[3] = {120.0f, 0.0f, goalZ - (goalZ > 0.0f ? 1200.0f : -1200.0f)};
  EXPECT_TRUE(SETPLAY_isInZone(spot));
  const int shotsOnGoalBefore = STATS_block.teams[0].shotsOnGoal;
  AwardFreeKick(0, spot);
  for (int t = 0; t < 600 && AI_state.gameState != GAMESTATE_FREEKICK; ++t) Tick();
  EXPECT_EQ(AI_state.gameState, GAMESTATE_FREEKICK) << "the rules' set-up";
  MatchPlayer* taker = AI_state.restartTaker;
  EXPECT_NE(taker, nullptr);
  if (!taker) return out;
  out.shotTask = taker->task == TASK_SETPLAY_TAKER;
  out.human = taker->controller != nullptr;
  for (int i = 0; i < AI_teams[1].playerCount; ++i)
    out.wall += AI_teams[1].players[i]->task == TASK_SETPLAY_WALL;
  float most[3], least[3];
  out.wallSpan = SETPLAY_getWallEnds(most, least) ? most[0] - least[0] : -1.0f;
  const int32_t serial = BALL_state.kickSerial;
  bool released = true;
  for (int t = 1; t <= 1500 && out.brokenUpTick < 0; ++t) {
    // A press is one tick down, then up again.
    const bool press = human && released && WantsPress(taker);
    released = !press;
    if (ShotMeter.phase > out.meterPhase) out.meterPhase = ShotMeter.phase;
    const FreeKickAimState panel = SETPLAY_getFreeKickAim();
    if (panel.stage > out.panelStage) out.panelStage = panel.stage;
    if (panel.stage != ShotMeter.phase || (panel.stage != 0 && (panel.meter != ShotMeter.meter ||
                                                                 panel.side != ShotMeter.team ||
                                                                 panel.opacity != 1.0f)))
      out.panelFollowsMeter = false;
    Tick(press);
    int inWall = 0;
    for (int i = 0; i < AI_teams[1].playerCount; ++i) {
      const MatchPlayer* p = AI_teams[1].players[i];
      if (p->task != TASK_SETPLAY_WALL) continue;
      ++inWall;
      const Animation::Bank::Sequence* s = p->body->GetCurrentSequence();
      if (out.jumpTick < 0 && s && std::string(s->name) == "SP_WALL_JUMP") out.jumpTick = t;
    }
    if (ShotMeter.phase != METER_NONE) out.meterQuiet = false;
    if (out.kickTick < 0 && BALL_state.kickSerial != serial && BALL_state.lastKicker == taker) {
      out.accuracy = SETPLAY_shotScratch(taker)->accuracy;
      out.overHit = SETPLAY_shotScratch(taker)->overHit != 0;
    }
    if (out.kickTick < 0 && BALL_state.kickSerial != serial && BALL_state.lastKicker == taker)
      out.kickTick = t;
    if (out.inPlayTick < 0 && AI_state.gameState == GAMESTATE_INPLAY) out.inPlayTick = t;
    if (out.inPlayTick >= 0 && inWall == 0) out.brokenUpTick = t;
  }
  // Two seconds on for the shot to end.
  for (int t = 0; t < 100; ++t) Tick();
  out.goals = STATS_block.scores[0];
  out.freeKickEvents = g_freeKickEvents;
  out.shots = SETPLAY_shotCounts().shots;
  out.onTarget = SETPLAY_shotCounts().onTarget;
  out.shotsOnGoal = STATS_block.teams[0].shotsOnGoal - shotsOnGoalBefore;
  out.walls = SETPLAY_wallCounts().formed;
  out.jumpOrders = SETPLAY_wallCounts().jumps;
  out.hash = AI_hashState();
  AI_exit();
  DIRECTOR_setPlaying(false);
  SettingsStore::Instance()->Shutdown();
  return out;
}

TEST(FreeKickFlowTest, CpuShootsPastAJumpingWallAndTheWallBreaksUp) {
  for (const int32_t seed : {1, 2, 3}) {
    const FreeKick a = Play(seed);
    EXPECT_TRUE(a.shotTask) << seed;
    EXPECT_GE(a.wall, 2) << seed;
    EXPECT_LE(a.wall, 5) << seed;
    // The wall stands across the line from the ball, 40 apart.
    EXPECT_GT(a.wallSpan, 0.0f) << seed;
    EXPECT_LE(a.wallSpan, 40.0f * static_cast<float>(a.wall - 1) + 1.0f) << seed;
    ASSERT_GT(a.kickTick, 100) << seed << ": the CPU's meter and run-up come first";
    EXPECT_EQ(a.freeKickEvents, 1) << seed;
    EXPECT_EQ(a.shots, 1) << seed;
    EXPECT_EQ(a.shotsOnGoal, a.onTarget) << seed;
    EXPECT_GE(a.onTarget, a.goals) << seed << ": a goal from the kick was a shot on target";
    EXPECT_EQ(a.walls, 1) << seed;
    EXPECT_EQ(a.jumpOrders, 1) << seed << ": one order for the whole wall";
    EXPECT_TRUE(a.meterQuiet) << seed;
    EXPECT_EQ(a.panelStage, 0) << seed << ": no panel for a CPU taker";
    EXPECT_GT(a.jumpTick, 0) << seed << ": the wall jumps";
    EXPECT_LE(a.jumpTick, a.kickTick + 24) << seed;
    EXPECT_GE(a.jumpTick, a.kickTick - 40) << seed << ": not long before the kick";
    EXPECT_GE(a.inPlayTick, a.kickTick) << seed;
    EXPECT_GE(a.brokenUpTick, a.inPlayTick + 10) << seed;
    const FreeKick b = Play(seed);
    EXPECT_EQ(a.hash, b.hash) << seed;
    EXPECT_EQ(a.jumpTick, b.jumpTick) << seed;
    EXPECT_EQ(a.goals, b.goals) << seed;
  }
}

}  // namespace

namespace {

// A human taker opens the meter, stops the power on the ideal and the
// accuracy in the band: a perfect shot, kicked after the meter is done; the
// CPU wall still jumps.
TEST(FreeKickFlowTest, HumanStopsTheMeterForAPerfectShot) {
  const FreeKick a = Play(4, true);
  EXPECT_TRUE(a.shotTask);
  EXPECT_TRUE(a.human) << "the taker holds the human's controller";
  EXPECT_EQ(a.meterPhase, METER_DONE);
  // What the head-up display draws is the meter he plays on, through every
  // stage.
  EXPECT_EQ(a.panelStage, METER_DONE);
  EXPECT_TRUE(a.panelFollowsMeter);
  ASSERT_GT(a.kickTick, 0);
  EXPECT_FLOAT_EQ(a.accuracy, 1.0f);
  EXPECT_FALSE(a.overHit);
  EXPECT_EQ(a.shots, 1);
  EXPECT_EQ(a.onTarget, 1) << "a perfect shot at a target inside the goal";
  EXPECT_EQ(a.shotsOnGoal, 1) << "and the statistics count it so";
  EXPECT_GT(a.jumpTick, 0) << "a CPU wall against a human taker";
  EXPECT_EQ(a.freeKickEvents, 1);
  const FreeKick b = Play(4, true);
  EXPECT_EQ(a.hash, b.hash);
}

}  // namespace
