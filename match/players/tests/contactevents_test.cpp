// The contact-event posters: a recording subscriber sees each poster's
// events and payload words in order; the foul report reaches the rules with
// its grade and applies the injury; from behind starts beyond 1/3 turn.
#include "match/players/contactevents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "match/core/ballstate.h"
#include "match/core/eventbus.h"
#include "match/core/matchstats.h"
#include "match/core/stats.h"
#include "match/core/matchstate.h"
#include "match/players/goaliesave.h"
#include "match/players/tests/player_fixture.h"
#include "match/rules/fouls.h"
#include "platform/settings.h"

namespace playertest {
namespace {

// One post as the subscriber saw it: the id, the two players and the next
// three words (each payload read as its own record).
struct Seen {
  int id;
  MatchPlayer* player;
  MatchPlayer* other;
  int32_t w[3];
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
FoulReport g_report;
SavePayload g_loose;

void Record(int id, const void* payload) {
  Seen s{id, nullptr, nullptr, {0, 0, 0}};
  if (id == CONTACTEVENT_FOUL) {
    g_report = *static_cast<const FoulReport*>(payload);
    s.player = g_report.offender.get();
    s.other = g_report.victim.get();
  } else if (id == CONTACTEVENT_LOOSE_BALL) {
    g_loose = *static_cast<const SavePayload*>(payload);
    s.player = g_loose.keeper.get();
    s.w[0] = g_loose.unused, s.w[1] = g_loose.outcome, s.w[2] = g_loose.stretch;
  } else if (id != CONTACTEVENT_CHALLENGE_END) {
    const auto* p = static_cast<const ContactEventPayload*>(payload);
    s.player = p->player.get();
    s.other = p->other.get();
    for (int i = 0; i < 3; ++i) s.w[i] = p->words[i];
  }
  g_seen.push_back(s);
}

class ContactEventsTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    StartMatch();
    AI_state.gameState = GAMESTATE_INPLAY;
    EVENT_clearAll();
    g_seen.clear();
    for (int id : {24, 55, 83, 108, 110, 111, 112, 114, 118}) EVENT_subscribe(id, 0, Record);
    a = P(0, 4);
    b = P(1, 6);
    Place(b, 0, 0);
    b->body->SetHeading(0.0f);
    Ball(0, 100);  // ahead of b
  }
  void TearDown() override {
    EVENT_clearAll();
    PlayerTest::TearDown();
  }
  // a stands 100 from b at the heading (turns) b sees him on.
  void ActorAt(float heading) {
    const float r = 6.2831855f * heading;
    Place(a, 100.0f * std::sin(r), 100.0f * std::cos(r));
  }
  MatchPlayer* a = nullptr;
  MatchPlayer* b = nullptr;
};

TEST_F(ContactEventsTest, EachPosterAnnouncesItsEventsWithItsWordsInOrder) {
  ActorAt(0.5f);  // straight behind b
  b->touchSerial = 77;
  CONTACT_postTackleEvents(a, b, 0);
  CONTACT_postTackleEvents(a, b, 4);
  CONTACT_postChallengeEvents(a, b, 3, 5);
  CONTACT_postChallengeEvents(a, b, 2, 0);
  CONTACT_postChallengeEventsPlain(a, b);
  CONTACT_postFoulReport(a, b, nullptr, 0, 0, 0, 9, 1);
  CONTACT_postFoulReport(a, P(0, 7), nullptr, 0, 0, 0, 9, 1);  // teammates: nothing
  BALL_postLooseBallEvent(a);
  const std::vector<Seen> expected = {
      {110, a, b, {0, 0, 0}}, {111, a, b, {0, 0, 0}}, {118, a, b, {0, 0, 0}},       // start, flag 0
      {110, a, b, {0, 0, 0}}, {111, a, b, {4, 0, 0}},                               // start, flag 4
      {24, a, b, {0, 0, 0}},  {112, a, b, {5, 0, 0}}, {114, a, b, {3, 0, 0}},       // challenge, b set
      {108, nullptr, nullptr, {0, 0, 0}},                                           //
      {112, a, b, {0, 0, 0}}, {114, a, b, {2, 0, 0}}, {108, nullptr, nullptr, {}},  // b clear
      {112, a, b, {0, 0, 0}}, {114, a, b, {1, 0, 0}}, {108, nullptr, nullptr, {}},  // plain
      {24, a, b, {0, 0, 0}},  {112, a, b, {77, 9, 1}}, {114, a, b, {0, 0, 0}},      // foul from behind
      {55, a, b, {0, 0, 0}},                                                        //
      {83, a, nullptr, {0, 8, 1}},                                                  // loose ball
  };
  EXPECT_EQ(g_seen, expected);
  EXPECT_EQ(g_loose.side, 0);
  EXPECT_EQ(g_loose.stateFlag, 0);
  EXPECT_EQ(g_loose.ballPosition[2], 100.0f);
  // Two starts and two clean challenges counted for a's side.
  const PlayerMatchStats* row = STATS_findRow(0, a->playerId);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->tackleAttempts, 2);
  EXPECT_EQ(row->tackles, 2);
}

TEST_F(ContactEventsTest, FromBehindStartsBeyondAThirdOfATurn) {
  struct Case {
    float heading;
    bool behind;
  } cases[] = {{0.0f, false}, {0.25f, false}, {0.33f, false}, {0.34f, true}, {0.5f, true}, {-0.34f, true},
               {-0.33f, false}};
  for (const Case& c : cases) {
    ActorAt(c.heading);
    EXPECT_EQ(CONTACT_isFromBehind(a, b), c.behind) << c.heading;
  }
}

TEST_F(ContactEventsTest, TheFoulReportCarriesItsGradeAndAppliesTheInjury) {
  Settings_SetInt("OPTIONS/INJURIES", 1);
  struct Case {
    int injuryKind, severity, post24;
    bool bookable, fall;
  } cases[] = {
      {0, 0, 1, false, true},  // ordinary: missable, not bookable
      {0, 0, 2, true, true},   // the victim went down hard: a booking offence
      {0, 0, 0, false, false},
      {2, 2, 1, true, true},  // an injury of severity 2
  };
  ActorAt(0.0f);
  // Off the half turn, which the animated body keeps as -0.5.
  a->body->SetHeading(0.25f);
  for (const Case& c : cases) {
    g_seen.clear();
    b->injured = 0;
    CONTACT_postFoulReport(a, b, nullptr, c.injuryKind, 1, c.severity, 0, c.post24);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().id == 24, c.fall) << c.post24;
    EXPECT_EQ(g_seen.back().id, 55);
    EXPECT_EQ(g_report.bookable, c.bookable ? 1 : 0) << c.post24 << " " << c.severity;
    EXPECT_EQ(g_report.missable, c.bookable ? 0 : 1);
    EXPECT_EQ(g_report.cardFlag, 1);
    EXPECT_EQ(g_report.contactByte, c.severity);
    float heading;
    std::memcpy(&heading, &g_report.contactWords[0], sizeof heading);
    EXPECT_EQ(heading, 0.25f) << "the actor's heading";
    EXPECT_EQ(b->injured != 0, c.injuryKind == 2);
  }
  EXPECT_EQ(AI_teams[1].injuryCount, 1);
}

}  // namespace
}  // namespace playertest
