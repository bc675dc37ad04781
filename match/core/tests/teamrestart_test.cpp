// Restart roles over every game state, the free kick's choice between a
// library play and a single taker, the restart placement and the bodies'
// snap into place.
#include "match/core/teamrestart.h"
#include "match/core/positioning.h"
#include "match/rules/shootout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/ballstate.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/formation.h"
#include "match/core/matchstats.h"
#include "match/core/servicelog.h"
#include "match/core/tests/team_setup.h"
#include "match/players/playerquery.h"
#include "match/players/playertask.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplayrole.h"
#include "match/rules/setplaystate.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplayzone.h"
#include "tools/animbank/animbank_writer.h"
#include "tools/formgen/formsource.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/setplaypack/setplay_writer.h"

namespace {

constexpr int kStartTask = 2;  // outfield players start each case running to a point
constexpr int kSame = -1;      // the task stays as it was

constexpr auto P = teamsetup::Player;
using teamsetup::Place;

MatchPlayer* BySlot(int team, int slot) {
  for (int i = 0; i < TEAM_PLAYERS; ++i)
    if (P(team, i)->formationSlot == slot) return P(team, i);
  return nullptr;
}

class TeamRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    RULES_orderShootoutKickers();
    SETPLAY_resetState();
    LoadFormation();
    for (int team = 0; team < 2; ++team)
      for (int i = 0; i < TEAM_PLAYERS; ++i)
        Place(P(team, i), -1500.0f + 300 * i, (team ? 1 : -1) * (400.0f + 50 * i));
  }
  void TearDown() override {
    FORMATION_loadIndexFrom(nullptr, 0);
    STATS_block.teams[0].forfeitFlags = STATS_block.teams[1].forfeitFlags = 0;
    SettingsStore::Instance()->Shutdown();
  }

  // One formation whose slots 9 and 10 kick off nearest the centre spot.
  void LoadFormation() {
    formgen::Source s;
    s.fullName = "4_4_2N";
    s.name = "4_4_2";
    s.fewer = "4_4_1m1";
    const int codes[FORMATION_MAXOUTFIELD] = {3, 4, 6, 7, 14, 16, 18, 20, 26, 28};
    for (int k = 0; k < FORMATION_MAXOUTFIELD; ++k) {
      formgen::Row row;
      row.code = codes[k];
      row.bytes[ROW_KICKOFF_OWN] = static_cast<int8_t>(k >= 8 ? 2 * (k - 7) : -30);
      row.bytes[ROW_KICKOFF_OWN + 1] = static_cast<int8_t>(k >= 8 ? -1 : -40);
      s.rows.push_back(row);
    }
    std::vector<kvbig::Member> members = {{formgen::MemberName(s), formgen::WriteRecord(s)},
                                          {"formindex.kpr", formgen::WriteIndex({s})}};
    std::string error;
    ASSERT_TRUE(kvbig::WriteArchive(members, kvbig::Options{}, &archive_, &error)) << error;
    ASSERT_EQ(FORMATION_loadIndexFrom(archive_.data(), archive_.size()), 1);
    FORMATION_setTeamFormation(0, 0);
    FORMATION_setTeamFormation(1, 0);
    FORMATION_syncTeamSides();
  }

  // Every case starts from the same dead ball: outfield players running to
  // a point, goalkeepers idle in their home task, one marking pair, the
  // restart word set, a loose ball and a clean call log.
  void Prepare() {
    for (int team = 0; team < 2; ++team)
      for (int i = 0; i < TEAM_PLAYERS; ++i) {
        PLAYER_setTask(P(team, i), i == 0 ? TASK_POSITIONING : kStartTask, 0, 0, 0);
        P(team, i)->markedOpponent = P(team, i)->markedBy = nullptr;
        P(team, i)->body->hasMoveTarget = false;
      }
    P(0, 5)->markedOpponent = P(1, 5);
    P(1, 5)->markedBy = P(0, 5);
    SETPLAY_setPending(true);
    BALL_releasePossession();
    AI_state.restartTaker = nullptr;
    AI_state.gameState = GAMESTATE_WHISTLE;
    STANDINCALLS_reset();
  }

  kvbig::Bytes archive_;
};

// ---- restart roles -----------------------------------------------------------

enum Special { kNone, kCentrePair, kThrower, kPenaltyTaker, kShootoutKicker, kFreeKickTaker };

TEST_F(TeamRestartTest, RestartRolesForEveryGameState) {
  struct Row {
    int state;
    int outfieldR, keeperR, outfieldO, keeperO;  // R the restart team, O the other
    Special special;
    int keeperTakesBall;  // R's goalkeeper owns the ball at his feet
    int penaltySave, selectPlay;  // a keeper faces a spot kick; stand-in calls
    int startTaker;               // the restart taker steps up in task 40
  } rows[] = {
      {0, TASK_POSITIONING, kSame, TASK_POSITIONING, kSame, kCentrePair, 0, 0, 0, 0},
      {1, 1, kSame, 1, kSame, kThrower, 0, 0, 0, 0},
      {2, kSame, kSame, kSame, kSame, kNone, 0, 0, 1, 0},
      {3, kSame, kSame, kSame, kSame, kNone, 1, 0, 0, 1},
      {4, 0, kSame, 0, kSame, kPenaltyTaker, 0, 1, 0, 0},
      {5, 0, kSame, 0, kSame, kFreeKickTaker, 0, 0, 0, 1},
      {6, 0, kSame, 0, kSame, kShootoutKicker, 0, 1, 0, 0},
      {7, kSame, kSame, kSame, kSame, kNone, 0, 0, 0, 0},
      {8, 26, kSame, 26, kSame, kNone, 0, 0, 0, 0},
      {9, kSame, kSame, kSame, kSame, kNone, 0, 0, 0, 0},
      {10, 26, 26, 26, 26, kNone, 0, 0, 0, 0},
      {11, 26, kSame, 26, kSame, kNone, 0, 0, 0, 0},
      {12, 26, 26, 26, 26, kNone, 0, 0, 0, 0},
      {13, kSame, kSame, kSame, kSame, kNone, 0, 0, 0, 0},
      {14, 26, 26, 26, 26, kNone, 0, 0, 0, 0},
      {15, 26, 26, 26, 26, kNone, 0, 0, 0, 0},
      {16, 26, 26, 26, 26, kNone, 0, 0, 0, 0},
      {17, 26, 26, 26, 26, kNone, 0, 0, 0, 0},
      {18, kSame, kSame, kSame, kSame, kNone, 0, 0, 0, 0},
      {19, 26, 26, 26, 26, kNone, 0, 0, 0, 0},
  };
  for (const Row& row : rows)
    for (int r = 0; r < 2; ++r) {
      const std::string name = "state " + std::to_string(row.state) + ", restart team " + std::to_string(r);
      Prepare();
      TEAM_positioning.throwInTaker = P(r, 4);
      const float* spot = P(r, 6)->body->GetPosition();  // the free kick's nearest player
      for (int i = 0; i < 3; ++i) BALL_state.restartSpot[i] = spot[i];
      AI_setGameState(row.state, r);

      std::vector<std::pair<MatchPlayer*, int>> special;
      switch (row.special) {
        case kCentrePair:
          special = {{BySlot(r, 9), 8}, {BySlot(r, 10), 9}};
          break;
        case kThrower:
          special = {{P(r, 4), 10}};
          break;
        case kPenaltyTaker:
          special = {{P(r, 3), 11}};  // the player of set-up slot 3
          break;
        case kShootoutKicker:
          special = {{P(r, TEAM_PLAYERS - 1), 12}};  // the first of the reversed kick order
          break;
        case kFreeKickTaker:
          EXPECT_EQ(AI_state.restartTaker, P(r, 6)) << name;
          break;
        case kNone:
          break;
      }
      if (row.startTaker) special.push_back({AI_state.restartTaker, TASK_FREEKICK_TAKER});
      for (int team = 0; team < 2; ++team) {
        const bool restarting = team == r;
        const int outfield = restarting ? row.outfieldR : row.outfieldO;
        const int keeper = restarting ? row.keeperR : row.keeperO;
        for (int i = 0; i < TEAM_PLAYERS; ++i) {
          const MatchPlayer* p = P(team, i);
          int want = i == 0 ? (keeper == kSame ? TASK_KEEPER_POSITIONING : keeper)
                            : (outfield == kSame ? kStartTask : outfield);
          for (const auto& [player, task] : special)
            if (player == p) want = task;
          EXPECT_EQ(p->task, want) << name << ", team " << team << ", player " << i;
        }
      }
      EXPECT_EQ(BALL_getOwner() == P(r, 0) && (BALL_state.flags & BALLF_AT_FEET), row.keeperTakesBall == 1) << name;
      // The keeper facing a penalty stands on the centre of his goal line.
      if (row.penaltySave) {
        const float* at = P(1 - r, 0)->body->GetPosition();
        EXPECT_EQ(at[0], 0.0f) << name;
        EXPECT_EQ(std::fabs(at[2]), FIELD_pitch.halfLength) << name;
      }
      EXPECT_EQ(AI_state.restartTaker && AI_state.restartTaker->task == TASK_FREEKICK_TAKER, row.startTaker == 1)
          << name;
      // The phase change clears the restart word; a taker stepping up sets it.
      EXPECT_EQ(SETPLAY_isPending(), row.startTaker == 1) << name;
      EXPECT_EQ(P(0, 5)->markedOpponent, nullptr) << name;
      EXPECT_EQ(P(1, 5)->markedBy, nullptr) << name;
    }
}

// The offside stoppage spares the player the referee's record names; the
// other team keeps its goalkeeper out of it as at any whistle.
TEST_F(TeamRestartTest, OffsideStoppageSparesTheNamedPosition) {
  Prepare();
  AI_state.refereeRestart = P(1, 7);
  AI_setGameState(11, 0);
  EXPECT_EQ(P(1, 7)->task, kStartTask);
  EXPECT_EQ(P(1, 0)->task, 26) << "a goalkeeper idle in his home task reacts";
  EXPECT_EQ(P(0, 7)->task, 26);
  EXPECT_EQ(P(0, 0)->task, TASK_KEEPER_POSITIONING);
  AI_state.refereeRestart = nullptr;
}

// A library of one direct free kick (variant 3, every zone): ten waiting
// roles a side, the taker's first.
void LoadFreeKickLibrary() {
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> bank;
  std::string error;
  ASSERT_TRUE(animbank::Parse("seq SP_WAIT kind=40 duration=60 next=SP_WAIT\n", "bank", &entries, &error) &&
              animbank::Write(entries, &bank, &error))
      << error;
  ASSERT_TRUE(seamtest::LoadBankImage(bank));
  std::string text = "play dfk variant=3 locations=0-12\n";
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 10; ++i)
      text += "record type=" + std::string(side == 0 && i == 0 ? "2" : "0") + " at=goal:" + std::to_string(i - 5) +
              "," + std::to_string(-4 - 6 * side) + " heading=0\nentry side=" + std::to_string(side) +
              " order=" + std::to_string(i) + " anim=SP_WAIT\n";
  setplaypack::Routine routine;
  std::vector<setplaypack::Play> plays;
  const setplaypack::BankCheck usable = [](const std::string& n) { return n == "SP_WAIT" ? 2 : 0; };
  setplaypack::Pitch pitch{FIELD_pitch.halfWidth, FIELD_pitch.halfLength};
  ASSERT_TRUE(setplaypack::ParseRoutine(text, "fk", &routine, &error) &&
              setplaypack::Instantiate(routine, pitch, usable, &plays, &error))
      << error;
  std::vector<uint8_t> index, archive;
  ASSERT_TRUE(setplaypack::WriteLibrary(plays, false, &index, &archive, &error)) << error;
  ASSERT_TRUE(SETPLAY_initLibrary(index.data(), index.size(), archive.data(), archive.size()));
}

// A free kick takes a library play only in the defending team's own half,
// inside a set-play zone, while neither team has forfeited; otherwise its
// single taker takes it with everybody else in the dead-ball task.
TEST_F(TeamRestartTest, FreeKickLibraryPlayOnlyInTheDefendersHalf) {
  struct Case {
    const char* name;
    bool defendersHalf, inZone, playReady, forfeit;
    bool playStarted;
  } cases[] = {
      {"attacking team's own half, in a zone", false, true, true, false, false},
      {"defenders' half, in a zone", true, true, true, false, true},
      {"defenders' half, outside every zone", true, false, true, false, false},
      {"defenders' half, a team forfeited", true, true, true, true, false},
      {"defenders' half, no play in the library", true, true, false, false, false},
  };
  for (const Case& c : cases)
    for (int r = 0; r < 2; ++r) {
      const std::string name = std::string(c.name) + ", restart team " + std::to_string(r);
      Prepare();
      SETPLAY_initZones();
      if (c.playReady) LoadFreeKickLibrary();
      STATS_block.teams[1].forfeitFlags = c.forfeit ? 1 : 0;
      // The defending team's own half: z < 0 when it attacks +z.
      const float defendersSign = AI_teams[1 - r].attackDir == 0 ? -1.0f : 1.0f;
      // 1500 from the centre lies in a zone near the touchline; 300 in none.
      const float depth = c.inZone ? 1500.0f : 300.0f;
      const float z = (c.defendersHalf ? defendersSign : -defendersSign) * depth;
      const float x = FIELD_pitch.halfWidth - 200.0f;
      Place(P(r, 8), x, z + 10.0f);
      const float spot[3] = {x, 0.0f, z};
      for (int i = 0; i < 3; ++i) BALL_state.restartSpot[i] = spot[i];
      AI_setGameState(GAMESTATE_FREEKICK, r);

      ASSERT_NE(AI_state.restartTaker, nullptr) << name;
      // The library's direct free kick is shot (task 41); without a play
      // the single taker takes the kick.
      EXPECT_EQ(AI_state.restartTaker->task, c.playStarted ? TASK_SETPLAY_TAKER : TASK_FREEKICK_TAKER) << name;
      // A defender waits on his spot, or holds his role's task in a play.
      const SetPlayRole* defenderRole = c.playStarted ? SETPLAY_getRole(P(1 - r, 3)) : nullptr;
      const int roleType = defenderRole ? defenderRole->record->roleType : -1;
      const int defenderTask = roleType == 1   ? TASK_SETPLAY_WALL
                               : roleType == 0 ? TASK_SETPLAY_POSITIONING
                               : roleType > 5  ? TASK_SETPLAY_ROLE
                                               : TASK_DEADBALL;
      EXPECT_EQ(P(1 - r, 3)->task, defenderTask) << name;
      if (c.playStarted) {
        // Both sides' ten roles are filled; the taker holds the play's taker
        // role; a player stands on his role's spot.
        EXPECT_EQ(SETPLAY_getRoleCount(0), 10) << name;
        EXPECT_EQ(SETPLAY_getRoleCount(1), 10) << name;
        const SetPlayRole* takerRole = SETPLAY_getRole(AI_state.restartTaker);
        ASSERT_NE(takerRole, nullptr) << name;
        EXPECT_EQ(takerRole->record->roleType, 2) << name;
        const SetPlayRole* role = SETPLAY_getRole(P(1 - r, 3));
        ASSERT_NE(role, nullptr) << name;
        EXPECT_EQ(P(1 - r, 3)->body->GetPosition()[0], role->position[0]) << name;
        EXPECT_EQ(P(1 - r, 3)->body->GetPosition()[2], role->position[2]) << name;
        EXPECT_EQ(SETPLAY_getRole(P(r, 0)), nullptr) << name << ": no role for the goalkeeper";
        EXPECT_EQ(P(0, 5)->markedOpponent, P(1, 5)) << name;
      } else {
        EXPECT_EQ(AI_state.restartTaker, P(r, 8)) << name;
        EXPECT_EQ(SETPLAY_getRole(P(1 - r, 3)), nullptr) << name;
        EXPECT_EQ(P(0, 5)->markedOpponent, nullptr) << name;
      }
      for (int team = 0; team < 2; ++team)
        for (int i = 0; i < TEAM_PLAYERS; ++i)
          EXPECT_TRUE(P(team, i)->body->hasMoveTarget) << name << ": both teams placed, " << team << " " << i;
      SETPLAY_exitLibrary();
      Animation::SequenceBank::Clear();
    }
}

// ---- placement and snap --------------------------------------------------------

TEST_F(TeamRestartTest, PlaceForRestartSendsEveryBodyToItsTarget) {
  for (int s = 0; s < FORMATION_SLOTS; ++s) TEAM_targets[1].slot[s] = {100.0f * s, 0.0f, 700.0f + s};
  for (int kind : {GAMESTATE_FREEKICK, GAMESTATE_THROWIN}) {
    Prepare();
    TEAM_placeForRestart(1, kind, 0);
    for (int i = 0; i < TEAM_PLAYERS; ++i) {
      const MatchPlayer* p = P(1, i);
      float target[3];
      if (kind == GAMESTATE_THROWIN) {
        const MathVec3& v = TEAM_targets[1].slot[p->formationSlot];
        target[0] = v.x, target[2] = v.z;
      } else {
        FORMATION_getPlayerTarget(kind, p, target);
      }
      EXPECT_TRUE(p->body->hasMoveTarget) << kind << " " << i;
      EXPECT_FLOAT_EQ(p->body->targetPosition[0], target[0]) << kind << " " << i;
      EXPECT_FLOAT_EQ(p->body->targetPosition[2], target[2]) << kind << " " << i;
    }
    EXPECT_FALSE(P(0, 4)->body->hasMoveTarget) << "the other team stays";
  }
}

TEST_F(TeamRestartTest, SnapPutsEveryBodyStandingOnItsPlannedPosition) {
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(animbank::Parse("seq STAND_IDLE kind=8 duration=60\nseq RUN kind=7 duration=30\n", "bank",
                             &entries, &error) &&
              animbank::Write(entries, &image, &error))
      << error;
  ASSERT_TRUE(seamtest::LoadBankImage(image));
  seamtest::ResetPool();
  Prepare();
  BALL_state.position[0] = BALL_state.position[2] = 0.0f;
  PlayerBody* running = P(0, 2)->body;
  const float planned[3] = {-600.0f, 0.0f, -900.0f};
  running->SetTargetPosition(planned, 1);
  running->speed = 7.0f;
  running->SetController(Animation::ClipNode(Animation::SequenceBank::FindByName("RUN"), 1.5f),
                         running->GetHeading(), 0);
  MatchPlayer* kicker = P(0, 9);
  PLAYER_setTask(kicker, 8, 0, 1, 0);
  kicker->body->SetHeading(0.3f);
  const float standing[3] = {P(0, 4)->body->GetPosition()[0], 0.0f, P(0, 4)->body->GetPosition()[2]};

  TEAM_snapBodiesForRestart(0);

  EXPECT_FLOAT_EQ(running->GetPosition()[0], -600.0f);
  EXPECT_FLOAT_EQ(running->GetPosition()[2], -900.0f);
  EXPECT_EQ(running->speed, 0.0f) << "he stands: no slide from his place";
  EXPECT_FLOAT_EQ(P(0, 4)->body->GetPosition()[0], standing[0]) << "no target: he stays";
  EXPECT_FLOAT_EQ(P(0, 4)->body->GetPosition()[2], standing[2]);
  ASSERT_NE(running->GetCurrent(), nullptr);
  EXPECT_FLOAT_EQ(running->GetCurrent()->GetRate(), 1.5f) << "the rate it played at";
  EXPECT_FLOAT_EQ(kicker->body->GetHeading(), 0.3f) << "the kick-off taker keeps his heading";
  for (int i = 0; i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* p = P(0, i);
    EXPECT_FALSE(p->body->hasMoveTarget) << i;
    ASSERT_NE(p->body->GetCurrentSequence(), nullptr) << i;
    EXPECT_STREQ(p->body->GetCurrentSequence()->name, "STAND_IDLE") << i;
    if (p != kicker) EXPECT_FLOAT_EQ(p->body->GetHeading(), PLAYER_getHeadingToBall(p)) << i;
  }
  EXPECT_EQ(P(1, 2)->body->GetCurrentSequence(), nullptr) << "the other team is left alone";
  Animation::SequenceBank::Clear();
}

}  // namespace
