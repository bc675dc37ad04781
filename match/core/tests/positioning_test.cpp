// Team positioning: when the targets are recomputed, the reference points of
// the dead-ball states, the controlling team, the throw-in, penalty and
// stretch layouts, and a whole match on the stand-ins walking its shapes.
#include "match/core/positioning.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/body.h"
#include "match/core/aiframe.h"
#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/field.h"
#include "match/core/formation.h"
#include "match/core/hashstate.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamtactics.h"
#include "match/core/tests/formation_fixture.h"
#include "match/core/tests/team_setup.h"
#include "match/players/playertask.h"
#include "match/players/tests/seam_fixture.h"
#include "match/rules/practice.h"
#include "match/rules/referee.h"
#include "match/rules/setplayzone.h"
#include "presentation/standin_stoppageanswer.h"
#include "match/rules/kickoff.h"
#include "platform/alloccount.h"
#include "platform/settings.h"
#include "shell/matchsetup.h"

namespace {

constexpr float kWidth = 3360.0f, kLength = 5280.0f;
constexpr float kHw = kWidth / 2, kHl = kLength / 2;
constexpr float kSentinel = 12345.0f;

MatchPlayer* P(int team, int i) { return AI_teams[team].players[i]; }

void Ball(float x, float z) {
  BALL_state.position[0] = x;
  BALL_state.position[1] = 0.0f;
  BALL_state.position[2] = z;
}

// Marks every target so that a recomputation shows.
void MarkTargets() {
  for (TeamTargets& t : TEAM_targets)
    for (MathVec3& v : t.slot) v.x = kSentinel;
}
bool Recomputed() { return TEAM_targets[0].slot[3].x != kSentinel && TEAM_targets[1].slot[3].x != kSentinel; }

// Team 0 attacks +z (flag 0), team 1 attacks -z, both in the shipped 4-4-2
// on a 3360 x 5280 pitch; the ball loose at the centre spot.
class PositioningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::ClearMatch();
    FIELD_clearRecord();
    FIELD_init(kWidth, kLength, 0);
    teamsetup::StartTeams();
    // The free-kick points here are those of a pitch without set-play zones
    // (zones an earlier match built would send some to the penalty spot).
    SETPLAY_clearZones();
    AI_state.gameState = GAMESTATE_INPLAY;
    Ball(0, 0);
    TEAM_resetPositioning();
  }
  void TearDown() override {
    BALL_clearState();
    SettingsStore::Instance()->Shutdown();
  }
};

TEST_F(PositioningTest, TargetsAreRecomputedOnlyWhenThePlayMovedMoreThanEightUnits) {
  struct Case {
    const char* what;
    float dx, dz;
    bool recomputed;
  } cases[] = {
      {"8 units diagonally", 5.33f, 5.33f, false},
      {"8 units along x", 8.0f, 0.0f, false},
      {"9 units along x", 9.0f, 0.0f, true},
      {"9 units back along z", 0.0f, -9.0f, true},
  };
  for (const Case& c : cases) {
    Ball(-400, -300);
    TEAM_updatePositioning(GAMESTATE_INPLAY, 1);
    MarkTargets();
    Ball(-400 + c.dx, -300 + c.dz);
    TEAM_updatePositioning(GAMESTATE_INPLAY, 0);
    EXPECT_EQ(Recomputed(), c.recomputed) << c.what;
  }
  // A change of the controlling team recomputes with the ball standing.
  MarkTargets();
  ASSERT_EQ(TEAM_positioning.controllingTeam, 1);  // loose in side 0's half
  BALL_state.owner = P(0, 9);
  TEAM_updatePositioning(GAMESTATE_INPLAY, 0);
  EXPECT_EQ(TEAM_positioning.controllingTeam, 0);
  EXPECT_TRUE(Recomputed());
  BALL_state.owner = nullptr;
}

TEST_F(PositioningTest, GoalkeeperWithTheBallSetsBothPointsAndForcesEveryTick) {
  // Team 1 defends +z: its point lies 0.2 of the half length toward its own
  // goal, the other team's 0.01 beyond the centre.
  BALL_state.owner = P(1, 0);
  BALL_state.flags |= BALLF_AT_FEET;
  for (int tick = 0; tick < 2; ++tick) {
    MarkTargets();
    TEAM_updatePositioning(GAMESTATE_INPLAY, 0);
    EXPECT_TRUE(Recomputed()) << tick;
  }
  EXPECT_FLOAT_EQ(TEAM_positioning.refPoint[1].z, 0.2f * kHl);
  EXPECT_FLOAT_EQ(TEAM_positioning.refPoint[0].z, -0.01f * kHl);
  EXPECT_EQ(TEAM_positioning.refPoint[0].x, 0.0f);
  EXPECT_EQ(TEAM_positioning.focusPlayer, nullptr);
  EXPECT_EQ(TEAM_positioning.controllingTeam, 1);
  // Team 0's keeper distributing (task 22) without the possession flag: the
  // points mirror.
  BALL_state.flags &= ~BALLF_AT_FEET;
  BALL_state.owner = P(0, 0);
  P(0, 0)->task = 22;
  TEAM_updateReferencePoints(GAMESTATE_INPLAY);
  EXPECT_FLOAT_EQ(TEAM_positioning.refPoint[0].z, -0.2f * kHl);
  EXPECT_FLOAT_EQ(TEAM_positioning.refPoint[1].z, 0.01f * kHl);
  BALL_state.owner = nullptr;
}

TEST_F(PositioningTest, FreeKickPointsByTheDistanceToTheAttackedGoal) {
  struct Case {
    const char* what;
    int team;  // the restart team; 0 attacks +z
    float x, z;
    float wantZ;
  } cases[] = {
      {"2000 from the +z goal", 0, 500, kHl - 2000, kHl - 1600},
      {"2000 from the -z goal", 1, -400, -(kHl - 2000), 1600 - kHl},
      {"far out: 1280 ahead of the ball", 0, 300, -500, 780},
      {"far out, toward -z", 1, 0, 500, -780},
  };
  for (const Case& c : cases) {
    AI_setGameState(GAMESTATE_FREEKICK, c.team);
    // The free-kick taker (here the goalkeeper, nearest the spot) takes the
    // ball; these points are the outfield's, measured without an owner.
    BALL_releasePossession();
    Ball(c.x, c.z);
    for (int i = 0; i < 3; ++i) BALL_state.restartSpot[i] = BALL_state.position[i];
    TEAM_updateReferencePoints(GAMESTATE_FREEKICK);
    for (int side = 0; side < 2; ++side) {
      EXPECT_FLOAT_EQ(TEAM_positioning.refPoint[side].x, 0.3f * c.x) << c.what;
      EXPECT_FLOAT_EQ(TEAM_positioning.refPoint[side].z, c.wantZ) << c.what;
    }
  }
}

TEST_F(PositioningTest, LooseBallBelongsToTheSideAttackingWhereItLies) {
  struct Case {
    const char* what;
    float z;
    MatchPlayer* owner;
    MatchPlayer* receiver;
    int controlling;
  } cases[] = {
      {"in side 1's half", 900, nullptr, nullptr, 0},
      {"in side 0's half", -900, nullptr, nullptr, 1},
      {"on the halfway line", 0, nullptr, nullptr, 0},
      {"owned by side 1 in side 1's half", 900, P(1, 4), nullptr, 1},
      {"on its way to side 1", 900, nullptr, P(1, 6), 1},
  };
  for (const Case& c : cases) {
    Ball(100, c.z);
    BALL_state.owner = c.owner;
    BALL_state.intendedReceiver = c.receiver;
    TEAM_updateControllingTeam(GAMESTATE_INPLAY);
    EXPECT_EQ(TEAM_positioning.controllingTeam, c.controlling) << c.what;
  }
  BALL_state.owner = BALL_state.intendedReceiver = nullptr;
  // Outside play the restart team controls; a change stamps the tick.
  AI_clock.matchTick = 700;
  AI_setGameState(GAMESTATE_GOALKEEPER, 0);
  TEAM_updateControllingTeam(GAMESTATE_GOALKEEPER);
  EXPECT_EQ(TEAM_positioning.controllingTeam, 0);
  EXPECT_EQ(TEAM_positioning.controlChangeTick, 700);
}

TEST_F(PositioningTest, PlayerTargetBySituation) {
  // Team 1's forward (slot 9) in his rotated row; team 0 restarts.
  AI_setGameState(GAMESTATE_KICKOFF, 0);
  MatchPlayer* p = P(1, 9);
  const PositionRow& row = FORMATION_getTeamRow(1, 9);
  TEAM_updatePositioning(GAMESTATE_INPLAY, 1);  // fills the target table
  TEAM_targets[1].slot[9] = {-300, 5, 2600};     // a marked entry
  auto pair = [&](int offset, float sx) { return MathVec3{row.b[offset] * 32.0f * sx, 0, row.b[offset + 1] * 32.0f}; };
  float lx, lz;
  FORMATION_lookupSlotTarget(1, 9, 1, {0, 0, 0}, &lx, &lz);  // team 0 controls: his defence lattice
  struct Case {
    const char* what;
    int type;
    float spotX, spotZ;  // the restart spot
    MathVec3 want;
  } cases[] = {
      {"kick-off, the other team's", GAMESTATE_KICKOFF, 0, 0, pair(ROW_KICKOFF_OTHER, 1)},
      {"set play, spot in a quadrant of equal signs: x mirrored", GAMESTATE_SETPLAY, 900, 2000,
       pair(ROW_SETPLAY_OTHER, -1)},
      {"set play, spot in the other quadrants", GAMESTATE_SETPLAY, -900, 2000, pair(ROW_SETPLAY_OTHER, 1)},
      {"shoot-out kick: the table entry as it stands", GAMESTATE_SHOOTOUT, 0, 0, {-300, 5, 2600}},
      {"open play: the lattice", GAMESTATE_INPLAY, 0, 0, {lx, 0, lz}},
  };
  for (const Case& c : cases) {
    BALL_state.restartSpot[0] = c.spotX;
    BALL_state.restartSpot[2] = c.spotZ;
    float out[3] = {1, 1, 1};
    FORMATION_getPlayerTarget(c.type, p, out);
    EXPECT_EQ(out[0], c.want.x) << c.what;
    EXPECT_EQ(out[1], c.want.y) << c.what;
    EXPECT_EQ(out[2], c.want.z) << c.what;
  }
  // The restarting team kicks off from its own rows.
  float out[3];
  FORMATION_getPlayerTarget(GAMESTATE_KICKOFF, P(0, 9), out);
  const PositionRow& own = FORMATION_getTeamRow(0, 9);
  EXPECT_EQ(out[2], own.b[ROW_KICKOFF_OWN + 1] * 32.0f);
}

TEST_F(PositioningTest, ShootOutPullsEveryoneHalfwayToTheCentreSpot) {
  AI_setGameState(GAMESTATE_SHOOTOUT, 0);
  Ball(0, kHl - 576);
  TEAM_updatePositioning(GAMESTATE_SHOOTOUT, 0);
  for (int side = 0; side < 2; ++side)
    for (int k = 0; k < TEAM_PLAYERS; ++k) {
      float x, z;
      FORMATION_lookupSlotTarget(side, k, side, {0, 0, 0}, &x, &z);
      const MathVec3& t = TEAM_targets[side].slot[k];
      EXPECT_EQ(t.x, k == 0 ? 0.0f : x * 0.5f) << side << " " << k;
      EXPECT_EQ(t.z, k == 0 ? 0.0f : z * 0.5f) << side << " " << k;
    }
}

// A formation whose outfield rows all stand on one point (x, z steps) in
// every situation.
formgen::Source OnePointFormation(int8_t x, int8_t z) {
  formgen::Source s;
  s.fullName = "pointN";
  s.name = "point";
  for (int code : {2, 4, 6, 8, 14, 16, 18, 20, 26, 28}) {
    formgen::Row row{code, {}};
    for (int b = 0; b < ROW_POSITION_BYTES; b += 2) row.bytes[b] = x, row.bytes[b + 1] = z;
    s.rows.push_back(row);
  }
  return s;
}

float Distance(const MathVec3& a, const MathVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST_F(PositioningTest, ThrowInTakerSupportsAndMarkers) {
  // Everybody far up the pitch: at a throw-in near the own corner the
  // goalkeeper's target is the nearest.
  formtest::Use({OnePointFormation(60, 60)}, {"pointN"});
  teamsetup::StartTeams();
  AI_setGameState(GAMESTATE_THROWIN, 0);
  const MathVec3 T = {-kHw, 0, -kHl + 160};  // team 0's own corner, its keeper near
  BALL_state.outOfPlayPoint[0] = T.x;
  BALL_state.outOfPlayPoint[1] = T.y;
  BALL_state.outOfPlayPoint[2] = T.z;
  TEAM_updatePositioning(GAMESTATE_THROWIN, 1);
  const MathVec3* t0 = TEAM_targets[0].slot;
  const MathVec3* t1 = TEAM_targets[1].slot;

  // Every outfield target ties, so the lowest slot throws; the keeper's
  // target, though nearer, is never chosen.
  EXPECT_EQ(TEAM_getThrowInTaker(), P(0, 1));
  EXPECT_EQ(t0[1].x, T.x);
  EXPECT_EQ(t0[1].z, T.z);
  EXPECT_LT(Distance(t0[0], T), Distance(t0[5], T));
  // Slots 2-4 tie on z; toward +z the order flips: 4 advanced, 3, 2 deepest.
  struct Support {
    int slot;
    float x, z;
  } supports[] = {
      {4, T.x + 288, T.z + 624},
      {3, T.x + 960, T.z + 48},
      // 528 back overshoots the goal line by 368: in by 184, 48 inside.
      {2, T.x + 336 + 184, -(kHl - 48)},
  };
  for (int k = 0; k < 3; ++k) {
    const Support& s = supports[k];
    EXPECT_EQ(TEAM_getThrowInSupport(k), P(0, s.slot)) << k;
    EXPECT_FLOAT_EQ(t0[s.slot].x, s.x) << k;
    EXPECT_FLOAT_EQ(t0[s.slot].z, s.z) << k;
    // Side 1's three nearest (slots 1-3, tied) mark them, 144 from each
    // toward the goal team 0 attacks (a step over the whole-unit distance).
    EXPECT_EQ(TEAM_getThrowInMarker(k), P(1, k + 1)) << k;
    const MathVec3& m = t1[k + 1];
    EXPECT_NEAR(Distance(m, t0[s.slot]), 144.0f, 0.5f) << k;
    EXPECT_GT(m.z, t0[s.slot].z) << k;
  }
  // The others are pulled toward T: x kept to 96 inside the touch line, z
  // by 0.95.
  EXPECT_EQ(t0[5].x, kHw - 96);
  EXPECT_FLOAT_EQ(t0[5].z, (1920.0f - T.z) * 0.95f + T.z);
}

TEST_F(PositioningTest, PenaltyArcsByTeamSize) {
  const float spotZ = kHl - 576;
  struct Case {
    const char* what;
    int count0, count1;
    int arcs0, arcs1;  // -1: the side's layout did not run
  } cases[] = {
      {"full teams", 11, 11, 6, 6},
      {"9 players: 5 places each", 9, 11, 5, 5},
      {"4 players: none for that side", 11, 4, 6, 0},
      {"3 players stop the layout", 11, 3, 6, -1},
      {"3 players on side 0 stop it at once", 3, 11, -1, -1},
  };
  for (const Case& c : cases) {
    AI_teams[0].playerCount = c.count0;
    AI_teams[1].playerCount = c.count1;
    AI_setGameState(GAMESTATE_PENALTY, 0);
    Ball(0, spotZ);
    TEAM_updatePositioning(GAMESTATE_PENALTY, 1);
    const int want[2] = {c.arcs0, c.arcs1};
    for (int side = 0; side < 2; ++side) {
      // Side 1 defends the +z end: the defending arc; side 0 the attacking.
      static const float kDefX[6] = {1107, 952, 430, -245, -750, -1107};
      static const float kAttX[6] = {1107, 1107, 530, -346, -677, -1089};
      const float* arcX = side == 1 ? kDefX : kAttX;
      const MathVec3* t = TEAM_targets[side].slot;
      const int count = AI_teams[side].playerCount;
      if (want[side] < 0) {
        // Untouched: the plain defence lattice at the ball.
        for (int k = 1; k < count; ++k) {
          float x, z;
          FORMATION_lookupSlotTarget(side, k, 1, {0, 0, spotZ}, &x, &z);
          EXPECT_EQ(t[k].x, x) << c.what << " side " << side << " slot " << k;
          EXPECT_EQ(t[k].z, z) << c.what << " side " << side << " slot " << k;
        }
        continue;
      }
      int placed = 0;
      for (int row = 0; row < 6; ++row)
        for (int k = 1; k < count; ++k)
          if (t[k].x == arcX[row] && (row < want[side] || want[side] == 0)) {
            ++placed;
            break;
          }
      EXPECT_EQ(placed, want[side]) << c.what << " side " << side;
      // Nobody is left in the penalty area in front of the goal.
      for (int k = 1; k < count; ++k)
        EXPECT_FALSE(std::fabs(t[k].x) < 1072 && t[k].z > kHl - 896) << c.what << " side " << side << " slot " << k;
    }
  }
}

TEST_F(PositioningTest, StretchRemapsThePushingDefenceAndLeavesAFlatOneAlone) {
  // Team 0 has the ball deep in its own third; team 1 (defend tactic 0,
  // mentality 2) pushes up: its outfield band is remapped so that the
  // deepest value (zmax, from 0) lands at (g - 864) - 2 x 240 near its own
  // goal g = +L/2 and the highest (zmin, from 0) at -L/6.
  TEAM_tactics[1].defendStyle = 0;
  TEAM_tactics[1].mentality = MENTALITY_NORMAL;
  BALL_state.owner = P(0, 3);
  Ball(-200, -2000);
  TEAM_updatePositioning(GAMESTATE_INPLAY, 1);
  ASSERT_EQ(TEAM_positioning.controllingTeam, 0);
  float zmax = 0, zmin = 0, before[TEAM_PLAYERS];
  for (int k = 1; k < TEAM_PLAYERS; ++k) {
    float x;
    FORMATION_lookupSlotTarget(1, k, 1, TEAM_positioning.refPoint[1], &x, &before[k]);
    zmax = std::fmax(zmax, before[k]), zmin = std::fmin(zmin, before[k]);
  }
  ASSERT_LT(zmin, zmax);
  const float A = (kHl - 864) - 480, B = -kLength / 6;
  for (int k = 1; k < TEAM_PLAYERS; ++k)
    EXPECT_NEAR(TEAM_targets[1].slot[k].z, A + (before[k] - zmax) * (B - A) / (zmin - zmax), 0.01f) << k;
  // The attackers are not stretched.
  float x, z;
  FORMATION_lookupSlotTarget(0, 9, 0, TEAM_positioning.refPoint[0], &x, &z);
  EXPECT_EQ(TEAM_targets[0].slot[9].z, z);

  // A defence whose outfield targets all stand on the halfway line has
  // nothing to remap (zmax = zmin): the targets stay.
  formtest::Use({OnePointFormation(30, 0)}, {"pointN"});
  teamsetup::StartTeams();
  AI_state.gameState = GAMESTATE_INPLAY;
  BALL_state.owner = P(0, 3);
  Ball(-200, -2000);
  TEAM_updatePositioning(GAMESTATE_INPLAY, 1);
  for (int k = 1; k < TEAM_PLAYERS; ++k) {
    EXPECT_EQ(TEAM_targets[1].slot[k].z, 0.0f) << k;
    EXPECT_EQ(TEAM_targets[1].slot[k].x, -960.0f) << k;
  }
  BALL_state.owner = nullptr;
}

// ---- a match on the stand-ins ---------------------------------------------------

// Before each kick-off: how many outfield players of each side (the taker
// and his partner apart) stand in their own half near their kick-off row, and
// on which end each side's rows lie.
struct KickOffLook {
  int period = 0;
  bool opening = false;  // the period's first kick-off
  int restartTeam = 0;
  // Outfield players in their own half within 150 of their row (a player
  // of the other side may be held at the centre circle's ring), and how many
  // outfield players the side has apart from the kick-off's two.
  int placed[2] = {0, 0};
  int outfield[2] = {0, 0};
  float rowsZ[2] = {0, 0};  // the mean z of each side's outfield rows
  int attackDir[2] = {0, 0};
};

struct MatchLog {
  std::vector<uint64_t> hashes;
  std::vector<KickOffLook> kickOffs;
  int shapeSamples = 0, shapesKept = 0;
  bool ballMoved = false;
  AllocCounts spent{0, 0, 0};
};

// The side's mean forward z (toward the goal it attacks) of one line.
float LineDepth(int side, int line) {
  const MatchTeam& t = AI_teams[side];
  float sum = 0;
  int n = 0;
  for (int i = 0; i < t.playerCount; ++i) {
    const MatchPlayer* p = t.players[i];
    if (POSITION_LINE(p->positionIndex) != line) continue;
    sum += t.attackDir == 1 ? -p->body->GetPosition()[2] : p->body->GetPosition()[2];
    ++n;
  }
  return n ? sum / static_cast<float>(n) : 0.0f;
}

MatchLog PlayMatch(int32_t seed) {
  MatchLog log;
  log.hashes.reserve(4000);
  log.kickOffs.reserve(64);
  SettingsStore* s = SettingsStore::Instance();
  s->SetInt("HALF_SECONDS", 5);
  s->SetFloat("FIELD_WIDTH", kWidth);
  s->SetFloat("FIELD_LENGTH", kLength);
  for (const char* key : {"SPRINT_SPEED_EX", "SPRINT_SPEED_GOOD", "SPRINT_SPEED_AVG", "SPRINT_SPEED_POOR"})
    s->SetFloat(key, 8.0f);
  teamsetup::StartWholeMatch(seed);
  for (int period = 0; period < 2; ++period) {
    AI_startHalf();
    const AllocCounts start = ALLOC_counts();
    while (!(AI_clock.periodFlags & PERIODF_HALTED)) {
      // Where everybody stands before the tick; kept when the taker struck
      // the kick-off in it.
      KickOffLook look;
      look.period = period;
      look.restartTeam = AI_state.restartTeam;
      look.opening = log.kickOffs.empty() || log.kickOffs.back().period != period;
      for (int side = 0; side < 2; ++side) {
        const MatchTeam& t = AI_teams[side];
        look.attackDir[side] = t.attackDir;
        for (int i = 1; i < t.playerCount; ++i) {
          const MatchPlayer* p = t.players[i];
          const MathVec3& row = TEAM_targets[side].slot[p->formationSlot];
          const PlayerBody* b = p->body;
          if (p->task != 8 && p->task != 9) {
            const bool ownHalf = (t.attackDir == 1) == (b->GetPosition()[2] > 0.0f);
            ++look.outfield[side];
            look.placed[side] +=
                ownHalf && std::hypot(b->GetPosition()[0] - row.x, b->GetPosition()[2] - row.z) <= 150.0f;
          }
          look.rowsZ[side] += row.z / static_cast<float>(t.playerCount - 1);
        }
      }
      const int32_t kickOffs = KICKOFF_taken;
      AI_tick(0x10000, 60 * 0x10000 / 50);
      if (KICKOFF_taken != kickOffs) log.kickOffs.push_back(look);
      log.hashes.push_back(AI_hashState());
      if (BALL_state.position[0] != 0.0f || BALL_state.position[2] != 0.0f) log.ballMoved = true;
      if (AI_state.gameState == GAMESTATE_INPLAY && AI_clock.matchTick % 25 == 0) {
        // The shape: defenders behind midfielders behind forwards.
        for (int side = 0; side < 2; ++side) {
          ++log.shapeSamples;
          log.shapesKept += LineDepth(side, 1) < LineDepth(side, 2) && LineDepth(side, 2) < LineDepth(side, 3);
        }
      }
    }
    const AllocCounts end = ALLOC_counts();
    log.spent.news += end.news - start.news;
    log.spent.mallocs += end.mallocs - start.mallocs;
    log.spent.memAllocs += end.memAllocs - start.memAllocs;
  }
  AI_exit();
  DIRECTOR_setPlaying(false);
  return log;
}

class WholeMatchTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  static void Reset() {
    teamsetup::ClearMatch();
    teamsetup::FillMatchSetup();
  }
};

// A ball out over the touch line stops play: the team module puts the
// players in their stoppage reaction (task 26), and they keep it while the
// referee signals the throw-in (nothing sends them to the dead-ball wait).
TEST_F(WholeMatchTest, PlayersKeepTheirReactionTaskAfterABallOutWhistle) {
  SettingsStore* s = SettingsStore::Instance();
  s->SetInt("HALF_SECONDS", 60);
  s->SetFloat("FIELD_WIDTH", kWidth);
  s->SetFloat("FIELD_LENGTH", kLength);
  for (const char* key : {"SPRINT_SPEED_EX", "SPRINT_SPEED_GOOD", "SPRINT_SPEED_AVG", "SPRINT_SPEED_POOR"})
    s->SetFloat(key, 8.0f);
  teamsetup::StartWholeMatch(31);
  AI_startHalf();
  for (int n = 0; n < 3000 && AI_state.gameState != GAMESTATE_INPLAY; ++n) AI_tick(0x10000, 60 * 0x10000 / 50);
  ASSERT_EQ(AI_state.gameState, GAMESTATE_INPLAY);
  uint8_t out[68] = {};
  const float at[3] = {FIELD_pitch.halfWidth + 20.0f, 0.0f, 100.0f};
  std::memcpy(out + 24, at, sizeof at);
  EVENT_post(57, out, sizeof out);
  ASSERT_EQ(AI_state.gameState, GAMESTATE_WHISTLE);
  for (int n = 0; n < 5; ++n) AI_tick(0x10000, 60 * 0x10000 / 50);
  int reacting = 0, waiting = 0;
  for (const MatchTeam& t : AI_teams)
    for (int i = 1; i < t.playerCount; ++i) {
      reacting += t.players[i]->task == 26;
      waiting += t.players[i]->task == TASK_DEADBALL;
    }
  EXPECT_GE(reacting, 16);
  EXPECT_EQ(waiting, 0);
  AI_exit();
  DIRECTOR_setPlaying(false);
}

TEST_F(WholeMatchTest, TeamsWalkToTheirKickOffRowsKeepShapeAndSwapEnds) {
  const MatchLog first = PlayMatch(4242);
  EXPECT_EQ(first.spent, (AllocCounts{0, 0, 0}));
  ASSERT_GE(first.kickOffs.size(), 2u);
  for (const KickOffLook& k : first.kickOffs) {
    // The players walk out during the period-start sequence; the restart's
    // set-up then puts every one at his kick-off place, at a period's start
    // as after a goal, and they stay there until the kick.
    for (int side = 0; side < 2; ++side) {
      EXPECT_GE(k.outfield[side], 8) << k.period << " " << side;
      EXPECT_EQ(k.placed[side], k.outfield[side]) << k.period << " " << side;
    }
  }
  // Each side's rows lie in its own half, and the ends change at half time.
  const KickOffLook& opening = first.kickOffs.front();
  const KickOffLook* second = nullptr;
  for (const KickOffLook& k : first.kickOffs)
    if (k.period == 1 && k.opening) second = &k;
  ASSERT_NE(second, nullptr);
  for (const KickOffLook* k : {&opening, second})
    for (int side = 0; side < 2; ++side)
      EXPECT_LT(k->rowsZ[side] * (k->attackDir[side] == 1 ? -1.0f : 1.0f), -500.0f) << k->period << " " << side;
  EXPECT_NE(opening.attackDir[0], second->attackDir[0]);
  EXPECT_EQ(opening.rowsZ[0] > 0.0f, second->rowsZ[0] < 0.0f);
  // In play, as the ball moves, the lines keep their order most of the time.
  EXPECT_TRUE(first.ballMoved);
  ASSERT_GT(first.shapeSamples, 10);
  EXPECT_GE(first.shapesKept * 10, first.shapeSamples * 8) << first.shapesKept << " of " << first.shapeSamples;

  Reset();
  const MatchLog again = PlayMatch(4242);
  EXPECT_EQ(again.hashes, first.hashes);
}


// A kick-off's set-up with the players running about, one of the side that
// waits standing inside the centre circle in his own half. The settling
// pass sends a body inside the ring out to it; put on that point he stood
// 150 units and more short of his place until the kick. Every body is put
// on its place and stands still, and everyone but the two who kick off
// holds it until the kick.
TEST_F(WholeMatchTest, KickOffSetUpPutsEveryPlayerStillOnHisPlaceUntilTheKick) {
  SettingsStore* s = SettingsStore::Instance();
  s->SetInt("HALF_SECONDS", 60);
  s->SetFloat("FIELD_WIDTH", kWidth);
  s->SetFloat("FIELD_LENGTH", kLength);
  teamsetup::StartWholeMatch(77);
  AI_startHalf();
  for (int n = 0; n < 3000 && AI_state.gameState != GAMESTATE_INPLAY; ++n) AI_tick(0x10000, 60 * 0x10000 / 50);
  for (int n = 0; n < 100; ++n) AI_tick(0x10000, 60 * 0x10000 / 50);
  ASSERT_EQ(AI_state.gameState, GAMESTATE_INPLAY);

  // Side 1 kicks off (it has just conceded); side 0 waits.
  AI_state.restartTeam = 1;
  const float ring = FIELD_pitch.centreCircleRadius;
  MatchPlayer* inside = nullptr;
  int insideIndex = -1;
  float places[2][TEAM_PLAYERS][3] = {};
  for (int side = 0; side < 2; ++side)
    for (int i = 1; i < AI_teams[side].playerCount; ++i) {
      MatchPlayer* p = P(side, i);
      FORMATION_getPlayerTarget(GAMESTATE_KICKOFF, p, places[side][i]);
      const float* at = places[side][i];
      const float d = std::hypot(at[0], at[2]);
      // The one whose place is nearest the ring (a forward).
      if (side == 0 && d > ring + 64.0f && (!inside || d < std::hypot(places[0][insideIndex][0], places[0][insideIndex][2])))
        inside = p, insideIndex = i;
      // Everybody runs somewhere across the pitch.
      const float away[3] = {-at[0], 0.0f, -at[2]};
      p->body->SetTargetPosition(away, 1);
      p->body->speed = 6.0f;
    }
  ASSERT_NE(inside, nullptr);
  const float* place = places[0][insideIndex];
  const float d = std::hypot(place[0], place[2]);
  // On the way from the centre spot to his place: in his own half, in the
  // ring.
  const float within[3] = {place[0] * 0.4f * ring / d, 0.0f, place[2] * 0.4f * ring / d};
  inside->body->SetPosition(within);

  BALL_place(BALL_state.position, false);
  AI_state.pendingRestart = GAMESTATE_KICKOFF;
  REFEREE_setState(REFSTATE_RESTART_SETUP);
  ASSERT_EQ(AI_state.gameState, GAMESTATE_KICKOFF);
  EXPECT_NEAR(inside->body->GetPosition()[0], place[0], 1.0f);
  EXPECT_NEAR(inside->body->GetPosition()[2], place[2], 1.0f);
  float set[2][TEAM_PLAYERS][3] = {};
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < AI_teams[side].playerCount; ++i) {
      const PlayerBody* b = P(side, i)->body;
      EXPECT_EQ(b->speed, 0.0f) << side << " " << i;
      std::memcpy(set[side][i], b->GetPosition(), sizeof set[side][i]);
    }

  float moved = 0.0f;
  const MatchPlayer* mover = nullptr;
  const int32_t kicks = KICKOFF_taken;
  for (int n = 0; n < 1000 && KICKOFF_taken == kicks; ++n) {
    for (int side = 0; side < 2; ++side)
      for (int i = 1; i < AI_teams[side].playerCount; ++i) {
        const MatchPlayer* p = P(side, i);
        if (p->task == 8 || p->task == 9) continue;  // the taker and his partner
        const float* b = p->body->GetPosition();
        const float m = std::hypot(b[0] - set[side][i][0], b[2] - set[side][i][2]);
        if (m > moved) moved = m, mover = p;
      }
    AI_tick(0x10000, 60 * 0x10000 / 50);
  }
  EXPECT_NE(KICKOFF_taken, kicks) << "the kick-off was never taken";
  EXPECT_LE(moved, 16.0f) << "side " << (mover ? mover->team->side : -1) << " task " << (mover ? mover->task : -1);
  AI_exit();
  DIRECTOR_setPlaying(false);
}

}  // namespace
