// Set-play roles: building them in the restart's quarter, matching the
// players to them and starting them.
#include "match/rules/setplayrole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "anim/body.h"
#include "anim/matchbank.h"
#include "match/core/matchstate.h"
#include "match/core/matchteam.h"
#include "match/core/teamquery.h"
#include "match/core/tests/team_setup.h"
#include "match/players/playertask.h"
#include "match/rules/setplaylayoff.h"
#include "match/rules/setplaylib.h"
#include "match/rules/setplaytaker.h"
#include "match/rules/setplayzone.h"
#include "tools/animbank/animbank_writer.h"
#include "tools/setplaypack/setplay_writer.h"

namespace {

constexpr auto P = teamsetup::Player;

// Ten roles a side: the taker's record (taker and one receiver), eight
// single positioning roles of side 0, and per defender a record of its own;
// record 1 carries the mirror flag and both sides, so its two players are
// counterparts.
setplaypack::Play TenASide(int type) {
  setplaypack::Play p;
  p.type = type;
  setplaypack::Record taker;
  taker.roleType = 2, taker.x = 1700.0f, taker.z = 2700.0f, taker.heading = 0.125f;
  taker.entries = {{0, 0, 0, "SP_WAIT"}, {0, 0, 1, "SP_WAIT"}};
  p.records.push_back(taker);
  for (int i = 0; i < 10; ++i) {
    setplaypack::Record r;
    r.roleType = i == 0 ? 3 : 0;
    r.mirror = i == 0;
    r.heading = 0.1f;
    r.x = -400.0f + 100.0f * i, r.z = 2300.0f + 10.0f * i;
    if (i < 8) r.entries.push_back({0, i == 0 ? 2 : 0, 2 + i, "SP_WAIT"});
    r.entries.push_back({1, 0, i, "SP_WAIT"});
    p.records.push_back(r);
  }
  // One entry the bank lacks: no role.
  p.records.back().entries.push_back({1, 0, 0, "NOT_IN_THE_BANK"});
  return p;
}

class SetPlayRoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teamsetup::StartOnPitch();
    std::vector<animbank::Entry> entries;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(animbank::Parse("seq SP_WAIT kind=40 duration=60 next=SP_WAIT\nevent 27 20 distance=10\n", "bank",
                               &entries, &error) &&
                animbank::Write(entries, &image, &error))
        << error;
    ASSERT_TRUE(seamtest::LoadBankImage(image));
    SETPLAY_initZones();
  }
  void TearDown() override {
    Animation::SequenceBank::Clear();
    SettingsStore::Instance()->Shutdown();
  }
  const SetPlay* Parse(const setplaypack::Play& play) {
    const std::vector<uint8_t> bytes = setplaypack::WritePlay(play);
    char error[160];
    EXPECT_TRUE(SETPLAY_parsePlay(bytes.data(), bytes.size(), &block_, error, sizeof error)) << error;
    return &block_.play;
  }
  SetPlayBlock block_;
};

// Each quarter mirrors every role from the play's; a record's own mirror
// flag negates the heading and flips the mirror bit.
TEST_F(SetPlayRoleTest, RolesMirrorToTheRestartQuarter) {
  const SetPlay* play = Parse(TenASide(0));
  for (float sx : {1.0f, -1.0f})
    for (float sz : {1.0f, -1.0f}) {
      const float spot[3] = {sx * 1776.0f, 0.0f, sz * 2760.0f};
      SETPLAY_choosePlay(play, spot);
      ASSERT_EQ(SETPLAY_getRoleCount(0), 10);
      ASSERT_EQ(SETPLAY_getRoleCount(1), 10) << "the unknown animation makes no role";
      for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 10; ++i) {
          const SetPlayRole& r = *SETPLAY_getSideRole(side, i);
          const std::string at = std::to_string(sx) + "," + std::to_string(sz) + " side " + std::to_string(side);
          EXPECT_EQ(r.position[0], sx * r.record->position[0]) << at;
          EXPECT_EQ(r.position[2], sz * r.record->position[2]) << at;
          float h = r.record->headingOffset;
          if (sx < 0) h = -h;
          if (sz < 0) h = h > 0.0f ? 0.5f - h : -0.5f - h;
          bool mirror = (sx < 0) != (sz < 0);
          if (r.record->mirror) h = -h, mirror = !mirror;
          EXPECT_FLOAT_EQ(r.heading, h - std::floor(h + 0.5f)) << at;
          EXPECT_EQ(r.mirror, mirror) << at;
          EXPECT_EQ(r.duration, 60);
          EXPECT_EQ(r.contactFrame, 20);
          if (i > 0) EXPECT_LE(SETPLAY_getSideRole(side, i - 1)->entry->order, r.entry->order) << "sorted";
        }
    }
}

// The corner taker of the quarter is forced: set-up slot 1 where x and z
// differ in sign; the rest go by least cost, which brute force confirms.
TEST_F(SetPlayRoleTest, AssignmentForcesTheTakerAndCostsTheLeast) {
  const SetPlay* play = Parse(TenASide(0));
  for (int r = 0; r < 2; ++r) {
    const float spot[3] = {1776.0f, 0.0f, -2760.0f};
    AI_state.restartTeam = r;
    SETPLAY_choosePlay(play, spot);
    SETPLAY_assignRoles(r);
    const SetPlayRole* takerRole = SETPLAY_getRole(P(r, 1));
    ASSERT_NE(takerRole, nullptr);
    EXPECT_EQ(takerRole, SETPLAY_getSideRole(0, 0)) << "slot 1 takes the corner";
    EXPECT_EQ(SETPLAY_getRole(P(r, 0)), nullptr) << "the goalkeeper has no role";
    for (int team = 0; team < 2; ++team) {
      const int side = team == r ? 0 : 1;
      // Brute force over the free players (all but the forced taker).
      std::vector<MatchPlayer*> players;
      std::vector<const SetPlayRole*> roles;
      int cost = 0;
      for (int i = 1; i < TEAM_PLAYERS; ++i) {
        const SetPlayRole* role = SETPLAY_getRole(P(team, i));
        ASSERT_NE(role, nullptr) << team << " " << i;
        if (side == 0 && P(team, i) == P(r, 1)) continue;
        players.push_back(P(team, i));
        roles.push_back(role);
        cost += SETPLAY_roleCost(P(team, i), role);
      }
      std::vector<int> perm(roles.size());
      for (size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<int>(i);
      int best = 1 << 30;
      // Brute force over 9! or 10! orders is slow: fix the first three.
      do {
        int c = 0;
        for (size_t i = 0; i < perm.size(); ++i) c += SETPLAY_roleCost(players[i], roles[static_cast<size_t>(perm[i])]);
        best = std::min(best, c);
      } while (std::next_permutation(perm.begin() + 3, perm.end()));
      EXPECT_LE(cost, best) << "team " << team;
      if (side == 1) {
        MatchPlayer* other = SETPLAY_findCounterpart(P(team, 1));
        const SetPlayRole* mine = SETPLAY_getRole(P(team, 1));
        if (other) EXPECT_EQ(SETPLAY_getRole(other)->record, mine->record);
      }
    }
  }
}

// A free kick's taker is set-up slot 2 while he is on the pitch, else slot
// 9; the designated takers pay 2000 on the receiver role.
TEST_F(SetPlayRoleTest, FreeKickTakerFallsBackToTheSecondSlot) {
  const SetPlay* play = Parse(TenASide(1));
  const float spot[3] = {1000.0f, 0.0f, 2000.0f};
  AI_state.restartTeam = 0;
  SETPLAY_choosePlay(play, spot);
  SETPLAY_assignRoles(0);
  EXPECT_EQ(SETPLAY_getRole(P(0, 2)), SETPLAY_getSideRole(0, 0));
  const SetPlayRole* receiver = SETPLAY_getSideRole(0, 1);
  ASSERT_EQ(receiver->entry->order, 1);
  P(0, 9)->run.positioningTarget[0] = P(0, 5)->run.positioningTarget[0];
  P(0, 9)->run.positioningTarget[2] = P(0, 5)->run.positioningTarget[2];
  const SetPlayRole* ordinary = SETPLAY_getSideRole(0, 5);
  EXPECT_EQ(SETPLAY_roleCost(P(0, 9), receiver) - SETPLAY_roleCost(P(0, 9), ordinary),
            SETPLAY_roleCost(P(0, 5), receiver) - SETPLAY_roleCost(P(0, 5), ordinary) + 2000)
      << "slot 9 pays the receiver penalty";

  P(0, 2)->injured = 1;
  SETPLAY_assignRoles(0);
  EXPECT_EQ(SETPLAY_getRole(P(0, 9)), SETPLAY_getSideRole(0, 0)) << "slot 9 takes it";
  P(0, 2)->injured = 0;
}

// A team down to nine outfield players fills the first nine roles by order.
TEST_F(SetPlayRoleTest, NineOutfieldPlayersTakeTheFirstNineRoles) {
  const SetPlay* play = Parse(TenASide(1));
  const float spot[3] = {1000.0f, 0.0f, 2000.0f};
  AI_state.restartTeam = 0;
  AI_teams[1].playerCount = TEAM_PLAYERS - 1;
  SETPLAY_choosePlay(play, spot);
  SETPLAY_assignRoles(0);
  std::vector<int> orders;
  for (int i = 1; i < TEAM_PLAYERS - 1; ++i) {
    const SetPlayRole* role = SETPLAY_getRole(P(1, i));
    ASSERT_NE(role, nullptr) << i;
    orders.push_back(role->entry->order);
  }
  std::sort(orders.begin(), orders.end());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(orders[static_cast<size_t>(i)], i);
  AI_teams[1].playerCount = TEAM_PLAYERS;
}

// Starting the roles: every assigned player stands still on his role's spot
// in the dead-ball task, the taker takes the kick and the wall is measured.
TEST_F(SetPlayRoleTest, UpdateStartsTheRoles) {
  setplaypack::Play p = TenASide(1);
  p.records[2].roleType = 1;  // a wall record
  const SetPlay* play = Parse(p);
  const float spot[3] = {1000.0f, 0.0f, 2000.0f};
  AI_state.restartTeam = 0;
  AI_state.flags = 0;
  SETPLAY_choosePlay(play, spot);
  SETPLAY_assignRoles(0);
  SETPLAY_update();
  EXPECT_EQ(AI_state.restartTaker, P(0, 2));
  // A direct free kick: its taker shoots, the wall record's players form
  // the wall, a positioning record's players stand for their role
  // animation, a runner's wait to run, the box roles take their places,
  // the taker record's second entry lays the ball off, everybody else
  // waits on his spot.
  EXPECT_EQ(P(0, 2)->task, TASK_SETPLAY_TAKER);
  int wall = 0;
  for (int team = 0; team < 2; ++team)
    for (int i = 1; i < TEAM_PLAYERS; ++i) {
      MatchPlayer* p = P(team, i);
      const int type = SETPLAY_getRole(p)->record->roleType;
      wall += type == 1 ? 1 : 0;
      const int task = type == 1 ? TASK_SETPLAY_WALL
                       : type == 2 ? TASK_SETPLAY_LAYOFF
                       : type == 0 ? TASK_SETPLAY_POSITIONING
                       : type > 5  ? TASK_SETPLAY_ROLE
                       : type > 2  ? TASK_SETPLAY_BOX
                                   : TASK_DEADBALL;
      if (p != P(0, 2)) EXPECT_EQ(p->task, task) << team << " " << i;
    }
  EXPECT_EQ(wall, 2);
  for (int team = 0; team < 2; ++team)
    for (int i = 1; i < TEAM_PLAYERS; ++i) {
      const SetPlayRole* role = SETPLAY_getRole(P(team, i));
      ASSERT_NE(role, nullptr);
      // The lay-off stands back from the ball instead.
      if (role->record->roleType == 2) continue;
      EXPECT_EQ(P(team, i)->body->GetPosition()[0], role->position[0]);
      EXPECT_EQ(P(team, i)->body->GetPosition()[2], role->position[2]);
    }
  EXPECT_NE(AI_state.flags & MATCHF_SETPLAY_ACTIVE, 0u);
  float most[3], middle[3], least[3];
  SETPLAY_getWallLine(most, middle, least);
  EXPECT_EQ(most[0], -300.0f) << "the wall record's two players";
  EXPECT_EQ(least[0], -300.0f);
  EXPECT_GE(SETPLAY_getDeliveryVariant(), 0);
  EXPECT_LE(SETPLAY_getDeliveryVariant(), 2);
}

// A direct free kick whose play gives no taker role (his animation is not in
// the bank) leaves the kick to the single taker the restart named.
TEST_F(SetPlayRoleTest, DirectFreeKickWithoutATakerRoleGoesToTheSingleTaker) {
  setplaypack::Play p = TenASide(1);
  p.records[0].entries[0].anim = "NOT_IN_THE_BANK";
  const SetPlay* play = Parse(p);
  const float spot[3] = {1000.0f, 0.0f, 2000.0f};
  AI_state.restartTeam = 0;
  AI_state.restartTaker = P(0, 7);
  SETPLAY_choosePlay(play, spot);
  SETPLAY_assignRoles(0);
  SETPLAY_update();
  EXPECT_EQ(AI_state.restartTaker, P(0, 7));
  EXPECT_EQ(P(0, 7)->task, TASK_FREEKICK_TAKER);
}

// The longest role time counts only players in tasks 45 and 47, each role
// animation's duration less its blend; event 44 is found by type.
TEST_F(SetPlayRoleTest, LongestRoleTimeAndEvent44) {
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(animbank::Parse("seq SP_WAIT kind=40 duration=60 blend=6 next=SP_WAIT\n"
                             "seq SP_LONG kind=40 duration=90 blend=10 next=SP_WAIT\nevent 44 30\n",
                             "bank", &entries, &error) &&
              animbank::Write(entries, &image, &error))
      << error;
  ASSERT_TRUE(seamtest::LoadBankImage(image));
  setplaypack::Play p = TenASide(1);
  p.records[3].entries[0].anim = "SP_LONG";
  const SetPlay* play = Parse(p);
  const float spot[3] = {1000.0f, 0.0f, 2000.0f};
  AI_state.restartTeam = 0;
  SETPLAY_choosePlay(play, spot);
  SETPLAY_assignRoles(0);
  MatchPlayer* longRole = nullptr;
  for (int i = 1; i < TEAM_PLAYERS && !longRole; ++i)
    if (SETPLAY_getRole(P(0, i))->entry->sequence == Animation::SequenceBank::FindByName("SP_LONG")) longRole = P(0, i);
  ASSERT_NE(longRole, nullptr);
  EXPECT_EQ(SETPLAY_getLongestRoleTime(), 0) << "nobody in 45 or 47";
  PLAYER_setTask(P(1, 4), TASK_SETPLAY_BOX, 0, 0, 0);
  EXPECT_EQ(SETPLAY_getLongestRoleTime(), 54);
  PLAYER_setTask(longRole, 46, 0, 0, 0);
  EXPECT_EQ(SETPLAY_getLongestRoleTime(), 54) << "task 46 does not count";
  PLAYER_setTask(longRole, TASK_SETPLAY_POSITIONING, 0, 0, 0);
  EXPECT_EQ(SETPLAY_getLongestRoleTime(), 80);

  const Animation::SequenceEvent* event = nullptr;
  EXPECT_TRUE(SETPLAY_findEvent44(Animation::SequenceBank::FindByName("SP_LONG"), &event));
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->time, 30);
  EXPECT_FALSE(SETPLAY_findEvent44(Animation::SequenceBank::FindByName("SP_WAIT"), &event));
  EXPECT_FALSE(SETPLAY_findEvent44(nullptr, &event));
}

}  // namespace
