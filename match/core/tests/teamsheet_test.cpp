// Team sheets: position costs, the substitution queue and its application,
// removals with re-forming, formations on the line-up, and the database
// operations on the fixture of tools/data/teamsheetdb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "frontend/standin_fe.h"
#include "match/core/eventbus.h"
#include "match/core/matchstats.h"
#include "match/core/teamsheet_db.h"
#include "match/core/tests/teamsheet_fixture.h"
#include "match/players/playerquery.h"

namespace teamsheettest {
namespace {

struct Posted {
  int id;
  int32_t words[4];
  const MatchPlayer* player;
};
std::vector<Posted> g_posted;

void Record(int id, const void* payload) {
  Posted p{id, {}, nullptr};
  if (id == 123) p.player = static_cast<const EventPlayerRecord*>(payload)->player.get();
  if (id == 6) std::memcpy(p.words, payload, sizeof p.words);
  g_posted.push_back(p);
}

std::vector<int32_t> InPlay(int team) {
  std::vector<int32_t> ids;
  for (int i = 0; i < AI_teams[team].playerCount; ++i) ids.push_back(AI_teams[team].players[i]->playerId);
  return ids;
}

TEST(TeamPositionCost, DepthFlankAndCoarseTables) {
  struct Case {
    int a, b, cost, coarse;
  } cases[] = {
      {2, 8, 6, 0},      // same depth, flanks 4 and 0: 1 + 4 x 1 + 1
      {9, 26, 61, 100},  // depths 2 and 5: 60 + 0 + 1
      {5, 5, 0, 0},
      {0, 1, 1 + 4 * 0 + 1, 0},  // depth 0 both, flank 2 both: only the base
      {0, 31, 250 + 4 * 1 + 1, 200},
      {15, 14, 10 + 4 * 1 + 1, 0},
      {40, 31, 0, 0},  // out of range reads as 31
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TEAM_positionCost(c.a, c.b), c.cost) << c.a << " " << c.b;
    EXPECT_EQ(TEAM_altPositionCost(c.a, c.b), c.coarse) << c.a << " " << c.b;
  }
}

TEST_F(TeamsheetTest, SwapsOnThePitchUseNoneAndTheQueueHoldsThree) {
  MatchPlayer* a = TEAM_findPlayerById(0, Id(0, 2));
  MatchPlayer* b = TEAM_findPlayerById(0, Id(0, 9));
  const int32_t codeA = a->positionIndex, codeB = b->positionIndex, slotA = a->formationSlot;
  EXPECT_TRUE(TEAM_swapRosterSlots(0, Id(0, 2), Id(0, 9)));
  EXPECT_EQ(a->positionIndex, codeB);
  EXPECT_EQ(b->positionIndex, codeA);
  EXPECT_EQ(b->formationSlot, slotA);
  EXPECT_EQ(Slot(0, 2).currentPosition, codeB);
  EXPECT_EQ(TEAM_getSubstitutionsLeft(0), 3);
  EXPECT_FALSE(TEAM_isSubstitutionPending());

  // The bench player may be named first.
  EXPECT_TRUE(TEAM_swapRosterSlots(0, Id(0, 3), Id(0, 11)));
  EXPECT_TRUE(TEAM_swapRosterSlots(0, Id(0, 12), Id(0, 4)));
  EXPECT_TRUE(TEAM_swapRosterSlots(0, Id(0, 5), Id(0, 13)));
  EXPECT_EQ(TEAM_getSubstitutionsLeft(0), 0);
  EXPECT_EQ(TEAM_getSubstitutionsLeft(1), 3);
  EXPECT_TRUE(TEAM_isSubstitutionPending());
  EXPECT_EQ(TEAM_substitutions.queue[1].playerOff, Id(0, 4));
  EXPECT_EQ(TEAM_substitutions.queue[1].playerOn, Id(0, 12));
  EXPECT_TRUE(Slot(0, 4).matchFlag && Slot(0, 12).matchFlag);

  // A fourth is refused: the count stays at 0 and the queue as it was.
  EXPECT_FALSE(TEAM_swapRosterSlots(0, Id(0, 6), Id(0, 14)));
  EXPECT_EQ(TEAM_getSubstitutionsLeft(0), 0);
  EXPECT_FALSE(TEAM_substitutions.queue[3].used);
  EXPECT_FALSE(Slot(0, 14).matchFlag);

  TEAM_cancelSubstitution(0, Id(0, 4));
  EXPECT_EQ(TEAM_getSubstitutionsLeft(0), 1);
  EXPECT_FALSE(Slot(0, 4).matchFlag || Slot(0, 12).matchFlag);
  TEAM_cancelSubstitution(0, Id(0, 4));  // nothing left to cancel
  EXPECT_EQ(TEAM_getSubstitutionsLeft(0), 1);

  // Nobody on the pitch, or the same player twice: nothing.
  EXPECT_FALSE(TEAM_swapRosterSlots(0, Id(0, 14), Id(0, 15)));
  EXPECT_FALSE(TEAM_swapRosterSlots(0, Id(0, 6), Id(0, 6)));
  // A full queue refuses rather than overwrite a request.
  for (SubstitutionRequest& r : TEAM_substitutions.queue) r.used = 1;
  EXPECT_FALSE(TEAM_swapRosterSlots(1, Id(1, 6), Id(1, 14)));
  EXPECT_EQ(TEAM_getSubstitutionsLeft(1), 3);
}

TEST_F(TeamsheetTest, AppliedQueueHandsTheRecordToThePlayerComingOn) {
  g_posted.clear();
  ASSERT_EQ(EVENT_subscribe(123, 68, Record), 1);
  ASSERT_EQ(EVENT_subscribe(6, 16, Record), 1);
  MatchPlayer* record = TEAM_findPlayerById(1, Id(1, 7));
  const int32_t index = record->lineupIndex;
  AI_teams[1].humanControllers = 1;  // a human team keeps its places after a change
  ASSERT_TRUE(TEAM_swapRosterSlots(1, Id(1, 7), Id(1, 15)));
  // A second request for the same player: dropped when applied, as he has
  // gone by then, and its substitution is spent.
  ASSERT_TRUE(TEAM_swapRosterSlots(1, Id(1, 7), Id(1, 14)));
  ASSERT_TRUE(TEAM_swapRosterSlots(1, Id(1, 8), Id(1, 13)));
  // A sending-off takes his request back.
  ASSERT_TRUE(TEAM_removePlayer(1, Id(1, 8)));
  EXPECT_EQ(TEAM_getSubstitutionsLeft(1), 1);
  TEAM_applyPendingSubstitutions();
  EVENT_clearAll();

  EXPECT_FALSE(TEAM_isSubstitutionPending());
  EXPECT_EQ(TEAM_getSubstitutionsLeft(1), 1);
  EXPECT_EQ(record->playerId, Id(1, 15));
  EXPECT_EQ(record->lineupIndex, index);
  EXPECT_EQ(record->statsRow, &STATS_block.teams[1].players[15]);
  EXPECT_EQ(record->statsRow->playerId, Id(1, 15));
  EXPECT_EQ(Slot(1, 15).currentPosition, record->positionIndex);
  EXPECT_EQ(Slot(1, 15).matchFlag, 0);
  EXPECT_EQ(Slot(1, 7).currentPosition, MATCHSETUP_BENCH);
  ASSERT_EQ(STATS_block.substitutionCount, 1);
  EXPECT_EQ(STATS_block.substitutionList[0].playerOn, Id(1, 15));
  EXPECT_EQ(STATS_block.substitutionList[0].playerOff, Id(1, 7));
  ASSERT_EQ(g_posted.size(), 2u);
  EXPECT_EQ(g_posted[0].id, 123);
  EXPECT_EQ(g_posted[0].player, record);
  EXPECT_EQ(g_posted[1].id, 6);
  EXPECT_EQ(g_posted[1].words[0], 1);
  EXPECT_EQ(g_posted[1].words[1], Id(1, 7));
  EXPECT_EQ(g_posted[1].words[2], Id(1, 15));
  EXPECT_EQ(g_posted[1].words[3], 0);
  EXPECT_EQ(InPlay(1).size(), 10u);
  EXPECT_EQ(Slot(1, 14).matchFlag, 0);  // free for a later change
}

TEST_F(TeamsheetTest, RemovalsReformUntilSevenThenAnswerFalse) {
  MatchTeam& t = AI_teams[0];
  // An id not in play changes nothing.
  EXPECT_TRUE(TEAM_removePlayer(0, 4242));
  EXPECT_EQ(t.playerCount, 11);

  Slot(0, 5).AddRedCard();  // the sent-off player is always taken out
  const std::vector<int32_t> leaving = {Id(0, 5), Id(0, 10), Id(0, 1), Id(0, 7)};
  // With 10, 9, 8 and 7 players the formation's variants hold 9, 8, 7 and 6
  // outfield rows: every remaining outfield player takes one of their codes.
  const std::vector<std::vector<int>> variantCodes = {
      {2, 4, 6, 8, 14, 16, 18, 20, 27}, {2, 4, 6, 8, 16, 17, 18, 27}, {4, 5, 6, 16, 17, 18, 27}, {2, 4, 6, 8, 16, 18}};
  for (size_t n = 0; n < leaving.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(TEAM_removePlayer(0, leaving[n]));
    EXPECT_EQ(t.playerCount, 10 - static_cast<int>(n));
    std::vector<int32_t> ids = InPlay(0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), leaving[n]), 0);
    EXPECT_EQ(t.players[TEAM_PLAYERS - 1]->playerId, leaving[n]);
    EXPECT_EQ(MatchSetup::Instance()->teams[0].FindPlayerSlot(leaving[n])->GetEffectivePosition(), MATCHSETUP_UNSET);
    std::multiset<int> codes;
    std::set<int> slots;
    for (int i = 1; i < t.playerCount; ++i) {
      codes.insert(t.players[i]->positionIndex);
      slots.insert(t.players[i]->formationSlot);
      EXPECT_EQ(t.players[i]->lineupIndex, i);
    }
    EXPECT_EQ(codes, std::multiset<int>(variantCodes[n].begin(), variantCodes[n].end()));
    EXPECT_EQ(static_cast<int>(slots.size()), t.playerCount - 1);
  }
  EXPECT_EQ(t.players[0]->positionIndex, 0);
  EXPECT_FALSE(TEAM_removePlayer(0, Id(0, 2)));
  EXPECT_EQ(t.playerCount, 6);
  EXPECT_EQ(InPlay(0).size(), 6u);
}

TEST_F(TeamsheetTest, FormationOnTheLineupNeedsOneSlotPerRow) {
  MatchTeam& t = AI_teams[0];
  std::vector<int32_t> before;
  for (int i = 0; i < TEAM_PLAYERS; ++i) before.push_back(t.players[i]->positionIndex);
  // Ten outfield slots against nine rows, then nine against ten: the
  // positions stay as they were.
  EXPECT_FALSE(TEAM_applyFormationToLineup(0, FORMATION_findByName("4_4_1m1")));
  Slot(0, 10).currentPosition = MATCHSETUP_BENCH;
  EXPECT_FALSE(TEAM_applyFormationToLineup(0, FORMATION_findByName("4_4_2N")));
  for (int i = 0; i < TEAM_PLAYERS; ++i) EXPECT_EQ(t.players[i]->positionIndex, before[i]) << i;
  EXPECT_FALSE(TEAM_applyFormationToLineup(0, nullptr));

  Slot(0, 10).currentPosition = MATCHSETUP_UNSET;
  const FormationRecord* f = FORMATION_findByName("4_4_2N");
  ASSERT_TRUE(TEAM_applyFormationToLineup(0, f));
  EXPECT_EQ(t.players[0]->positionIndex, 0);
  EXPECT_EQ(t.players[0]->formationSlot, 0);
  std::set<int> slots;
  for (int i = 1; i < TEAM_PLAYERS; ++i) {
    const MatchPlayer* p = t.players[i];
    ASSERT_GE(p->formationSlot, 1);
    ASSERT_LE(p->formationSlot, 10);
    EXPECT_EQ(p->positionIndex, f->codes[p->formationSlot - 1]) << i;
    EXPECT_EQ(p->basePosition, p->positionIndex) << i;
    EXPECT_EQ(Slot(0, i).position, p->positionIndex) << i;
    slots.insert(p->formationSlot);
  }
  EXPECT_EQ(slots.size(), 10u);
  // The natural full backs (2 and 8) take the full-back places.
  EXPECT_EQ(t.players[2]->positionIndex, 2);
  EXPECT_EQ(t.players[8]->positionIndex, 8);
}

TEST_F(TeamsheetTest, AvailableSlotAndDesignatedPlayers) {
  MatchSetupTeam& team = MatchSetup::Instance()->teams[0];
  // The last bench slot that is free and no natural goalkeeper.
  EXPECT_EQ(TEAMSHEET_findBenchPlayer(0, 3), Id(0, 15));
  Slot(0, 15).matchFlag = 1;
  EXPECT_EQ(TEAMSHEET_findBenchPlayer(0, 3), Id(0, 13));  // 14 is a goalkeeper
  Slot(0, 13).AddRedCard();
  EXPECT_EQ(TEAMSHEET_findBenchPlayer(0, 3), Id(0, 12));
  EXPECT_EQ(TEAMSHEET_findAvailableSlot(0, 30, 0), Id(0, 10));

  for (int e = 0; e < 10; ++e) team.SetSetPieceTaker(e, Id(0, 1 + e));
  team.SetSetPieceTaker(2, Id(0, 12));  // on the bench
  team.SetSetPieceTaker(6, 4242);       // in no slot
  Slot(0, 4).AddRedCard();              // sent off
  TEAMSHEET_findFirstFitPlayer(0);
  for (int e = 0; e < 10; ++e) {
    const int32_t want = e == 2 || e == 6 || e == 3 ? Id(0, 10) : Id(0, 1 + e);
    EXPECT_EQ(team.GetSetPieceTaker(e), want) << e;
  }
}

// ---- the database ------------------------------------------------------------

TEST_F(TeamsheetTest, LineupForMatchReplacesTheInjuredStarter) {
  int32_t ids[MATCHSETUP_SLOTS];
  EXPECT_TRUE(TEAMSHEET_readLineupForMatch(kTeam, ids));
  EXPECT_EQ(ids[0], 10001);
  // 10003 is injured: the best available for his formation place (code 4)
  // is the wide back 10014; the substitute sent off last match is left out.
  EXPECT_EQ(ids[2], 10014);
  for (int i : {1, 3, 4, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(ids[i], 10001 + i) << i;
  std::set<int32_t> listed(ids, ids + MATCHSETUP_SLOTS);
  EXPECT_EQ(listed.size(), 16u);
  EXPECT_EQ(listed.count(10003), 0u);
  EXPECT_EQ(listed.count(10013), 0u);
  EXPECT_EQ(listed.count(0), 0u);

  // With everybody fit the listed eleven stand and nothing changed.
  db_->db().Select("playerstats").Where(DbIntEquals("playerid", 10003)).Update(DbSetInt("injurydaysout", 0));
  EXPECT_FALSE(TEAMSHEET_readLineupForMatch(kTeam, ids));
  for (int i = 0; i < MATCHSETUP_STARTERS; ++i) EXPECT_EQ(ids[i], 10001 + i) << i;
}

TEST_F(TeamsheetTest, AvailabilityAndShortSquads) {
  EXPECT_FALSE(TEAMSHEET_isPlayerAvailable(10003));  // injured
  EXPECT_FALSE(TEAMSHEET_isPlayerAvailable(10013));  // sent off
  EXPECT_TRUE(TEAMSHEET_isPlayerAvailable(10001));
  EXPECT_TRUE(TEAMSHEET_isPlayerAvailable(777));  // no statistics row
  // Sixteen fit, fourteen of them outfield players: not short.
  EXPECT_FALSE(TEAMSHEET_readUnavailable(kTeam));
  db_->db().Select("playerstats").Where(DbIntEquals("playerid", 10016)).Update(DbSetInt("injurydaysout", 3));
  EXPECT_TRUE(TEAMSHEET_readUnavailable(kTeam));

  const TeamsheetSquad squad = TEAMSHEET_readSquad(kTeam, "position");
  int32_t penalties[TEAMSHEET_MAXSQUAD];
  TEAMSHEET_computeSelectionPenalties(squad, penalties);
  for (int i = 0; i < squad.Count(); ++i) {
    // Fatigue 30 and morale 65 add nothing: the rating decides.
    const int overall = squad.Row(i).GetInt("_overall");
    EXPECT_EQ(penalties[i], overall < 60 ? 30 : overall < 75 ? 10 : overall < 90 ? -10 : -30) << squad.Id(i);
  }
  EXPECT_EQ(penalties[squad.Count()], TEAMSHEET_NOPENALTY);
}

TEST_F(TeamsheetTest, JerseyNumbersCaptainAndTakers) {
  TEAMSHEET_readJerseyNumbers(kTeam);
  // Of the two 99s the lower rated steps on and wraps to the first free number.
  EXPECT_EQ(db_->Link(10011, "jerseynumber"), 99);
  EXPECT_EQ(db_->Link(10017, "jerseynumber"), 0);
  std::set<int32_t> numbers;
  for (int32_t id = 10001; id <= 10018; ++id) numbers.insert(db_->Link(id, "jerseynumber"));
  EXPECT_EQ(numbers.size(), 18u);

  TEAMSHEET_readSetPieceTakers(kTeam);
  // The substitute and the stranger give way to the best shooter of the
  // starting outfield; the starters keep their duties.
  EXPECT_EQ(db_->Special("leftcornerkicktakerid"), 10011);
  EXPECT_EQ(db_->Special("rightcornerkicktakerid"), 10006);
  EXPECT_EQ(db_->Special("kicktakerid"), 10010);
  EXPECT_EQ(db_->Special("penaltytakerid"), 10011);

  TEAMSHEET_readCaptain(kTeam);
  const TeamsheetSquad squad = TEAMSHEET_readSquad(kTeam, "_overall");
  EXPECT_EQ(db_->Special("captain"), squad.Id(squad.Count() - 1));
}

// Before a match the front end's refresh repairs both sheets and tells which
// team is short: the substitute and the stranger among the takers and the
// captain from outside the squad are replaced; an injury more makes the
// squad short (bit 0 for the home team, bit 1 for the away team).
TEST_F(TeamsheetTest, FrontEndRefreshBeforeAMatchRepairsTheSheetsAndFindsShortTeams) {
  EXPECT_EQ(GUI_standinRefreshTeamSheets(kTeam, 0), 0);
  EXPECT_EQ(db_->Special("leftcornerkicktakerid"), 10011);
  EXPECT_EQ(db_->Special("kicktakerid"), 10010);
  const TeamsheetSquad squad = TEAMSHEET_readSquad(kTeam, "_overall");
  EXPECT_EQ(db_->Special("captain"), squad.Id(squad.Count() - 1));
  db_->db().Select("playerstats").Where(DbIntEquals("playerid", 10016)).Update(DbSetInt("injurydaysout", 3));
  EXPECT_EQ(GUI_standinRefreshTeamSheets(0, kTeam), 2);
  EXPECT_EQ(FRONTEND_standin().shortTeams, 2);
}

TEST_F(TeamsheetTest, WholeSheetByRatingThenFormationPlaces) {
  TEAMSHEET_readLineupWithStats(kTeam);
  std::multiset<int32_t> positions;
  for (int32_t id = 10001; id <= 10018; ++id) positions.insert(db_->Link(id, "position"));
  // One goalkeeper, the ten places of "4_4_2N", five substitutes, two out.
  EXPECT_EQ(positions, (std::multiset<int32_t>{0, 2, 4, 6, 8, 14, 16, 18, 20, 26, 28, 32, 32, 32, 32, 32, 33, 33}));
  const int32_t keeper = db_->Link(10001, "position") == 0 ? 10001 : 10012;
  EXPECT_EQ(db_->Link(keeper, "position"), 0);
  // Every starter stands where his natural position costs least.
  EXPECT_EQ(db_->Link(10011, "position") == 28 || db_->Link(10011, "position") == 26, true);
}

}  // namespace
}  // namespace teamsheettest
