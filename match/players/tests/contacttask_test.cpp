// Ball-contact animations: the bins and classes, the filing of the bank's
// contact sequences, the choice against a target, task 32's steps and
// endings, and the paired jostle tackle.
#include "match/players/contacttask.h"

#include <gtest/gtest.h>

#include <string>

#include "match/core/eventbus.h"
#include "match/players/goaliestate.h"
#include "match/players/tests/contact_fixture.h"
#include "match/players/tests/pass_fixture.h"
#include "match/players/traptask.h"

namespace playertest {
namespace {

using Animation::Bank::Sequence;

// Pairs filed by where the victim's move carries him (the tackler's loops
// and counts from his start): ahead 120 (bin 0, class 1); a quarter turn right at 120
// (bin 2) twice, the later winning; kinds 0 and 2 at once; and three that
// are never filed (no loop, not usable, neither winning nor fouling).
const char kContactBank[] =
    "seq POKE_AHEAD kind=1 group=16 flags=0x29 duration=30 next=POKE_AHEAD\n"
    "alternatives POKE_AHEAD_V\n"
    "event 14 8\nevent 27 8 distance=120\nevent 28 8 distance=240 end=20\n"
    "seq POKE_AHEAD_V kind=1 group=16 duration=40 speed=3\nevent 14 10\n"
    "seq SIDE_FIRST kind=1 group=16 flags=0x29 duration=30 next=SIDE_FIRST\n"
    "alternatives SIDE_V\n"
    "seq SIDE_SECOND kind=1 group=16 flags=0x49 duration=30 next=SIDE_SECOND\n"
    "alternatives SIDE_V\n"
    "seq SIDE_V kind=1 group=16 duration=36 speed=3.3333333 direction=0.25\n"
    "seq BOTH_KINDS kind=1 group=16 flags=0x2B duration=30 next=BOTH_KINDS\n"
    "alternatives FAR_V\n"
    "seq FAR_V kind=1 group=16 duration=30 speed=7.6666667 direction=-0.2\n"
    "seq NO_LOOP kind=1 group=16 flags=0x29 duration=30\nalternatives FAR_BEHIND_V\n"
    "seq NOT_USABLE kind=1 group=16 flags=0x28 duration=30 next=NOT_USABLE\nalternatives FAR_BEHIND_V\n"
    "seq NEITHER kind=1 group=16 flags=0x9 duration=30 next=NEITHER\nalternatives FAR_BEHIND_V\n"
    "seq FAR_BEHIND_V kind=1 group=16 duration=30 speed=3.3333333 direction=0.5\n"
    // Task 32's endings: a plain kick, a catch, a spin kick, a linked move.
    "seq PLAIN kind=1 group=20 duration=20 speed=2\nevent 27 5\n"
    "seq CATCH kind=1 group=20 duration=20\nevent 27 5\nevent 53 5 end=15 bone=11\n"
    "seq SPIN kind=1 group=20 duration=20\nevent 27 5\nevent 51 5 distance=12\n"
    "seq LINKED kind=1 group=20 duration=20 speed=2\nlinks PLAIN\nevent 27 5\n";

// Tackle starts, challenge outcomes and fouls posted (events 110, 112, 55).
int g_tackleEvents = 0;

class ContactTaskTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    EVENT_clearAll();
    g_tackleEvents = 0;
    for (int id : {110, 112, 55}) EVENT_subscribe(id, 0, [](int, const void*) { ++g_tackleEvents; });
    ASSERT_NO_FATAL_FAILURE(contacttest::SetUpContactTables(kContactBank));
  }
  void TearDown() override {
    EVENT_clearAll();
    PlayerTest::TearDown();
  }
  static const Sequence* Seq(const char* name) { return Animation::SequenceBank::FindByName(name); }
  static void Step(MatchPlayer* p) {
    ++AI_clock.matchTick;
    p->taskUpdate(p);
  }
};

TEST(ContactClassify, BinsMirrorAndDistanceClassesStartAtTheirEdges) {
  struct Case {
    float angle, distance;
    int bin, distanceClass;
  } cases[] = {
      {0.0f, 0.0f, 0, 0},       {0.0638f, 61.9f, 0, 0},  {0.0639f, 62.0f, 1, 1},  {-0.2f, 213.9f, 7, 1},
      {-0.01f, 214.0f, 9, 2},   {0.3f, 100.0f, 2, 1},    {0.4f, 300.0f, 3, 2},   {0.45f, 10.0f, 4, 0},
      {-0.4999f, 10.0f, 5, 0},  {-0.35f, 70.0f, 6, 1},   {-0.1f, 70.0f, 8, 1},
  };
  for (const Case& c : cases) {
    int bin = -1, distanceClass = -1;
    CONTACT_classify(c.angle, c.distance, &bin, &distanceClass);
    EXPECT_EQ(bin, c.bin) << c.angle;
    EXPECT_EQ(distanceClass, c.distanceClass) << c.distance;
  }
}

TEST_F(ContactTaskTest, InitFilesQualifyingPairsByWhereTheVictimEnds) {
  struct Case {
    int kind, cell;
    const char* expected;  // null: empty
  } cases[] = {
      {0, 0 * 3 + 1, "POKE_AHEAD"},
      {0, 2 * 3 + 1, "SIDE_SECOND"},  // the later of two in one cell
      {1, 2 * 3 + 1, nullptr},        // flag 0x8 only: kind 0's table
      {0, 7 * 3 + 2, "BOTH_KINDS"},   // flags 8 and 2
      {2, 7 * 3 + 2, "BOTH_KINDS"},
      {0, 4 * 3 + 1, nullptr},  // where the three unfiled ones would go
      {0, 5 * 3 + 1, nullptr},
  };
  for (const Case& c : cases) {
    const Sequence* s = CONTACT_getTableEntry(c.kind, c.cell);
    EXPECT_EQ(s, c.expected ? Seq(c.expected) : nullptr) << c.kind << " " << c.cell;
  }
  EXPECT_EQ(CONTACT_getTableEntry(3, 0), nullptr);
  EXPECT_EQ(CONTACT_getTableEntry(0, 30), nullptr);
  CONTACT_initTasks();  // filing again gives the same tables
  EXPECT_EQ(CONTACT_getTableEntry(0, 1), Seq("POKE_AHEAD"));
}

TEST_F(ContactTaskTest, ChoiceByAngleAroundTheTargetDistanceAndTheBallMeeting) {
  MatchPlayer* player = P(1, 5);
  MatchPlayer* target = P(0, 9);
  Place(target, 0, 0);
  target->body->SetHeading(0.0f);
  const Sequence* s = nullptr;
  const Sequence* alt = nullptr;
  struct Case {
    float px, pz;   // the player
    float bx, bz;   // the ball, still
    const char* expected;
  } cases[] = {
      {0, 120, 0, 20, "POKE_AHEAD"},  // on the ball's side of him, 120 away
      {0, 246, 0, 20, nullptr},       // class 2 of kind 0: nothing filed there
      {0, 247, 0, 20, nullptr},       // beyond reach
      {0, 120, 0, 400, nullptr},      // the ball will not be at his feet at the contact frame
      {120, 0, 0, 20, "SIDE_SECOND"},  // a quarter turn round
  };
  for (const Case& c : cases) {
    Place(player, c.px, c.pz);
    BALL_state.position[1] = 0.0f;
    const float at[3] = {c.bx, 0.0f, c.bz};
    BALL_place(at, false);
    CONTACT_chooseSequence(player, target, &s, &alt, 0);
    EXPECT_EQ(s, c.expected ? Seq(c.expected) : nullptr) << c.px << "," << c.pz << " ball " << c.bz;
    if (c.expected)
      EXPECT_EQ(alt, Seq(c.expected)->Alternative(0));
    else EXPECT_EQ(alt, nullptr);
  }
  CONTACT_chooseSequence(player, target, &s, &alt, 3);
  EXPECT_EQ(s, nullptr);
}

TEST_F(ContactTaskTest, FacingSyncEventAndTheRefusedStart) {
  MatchPlayer* a = P(0, 5);
  MatchPlayer* b = P(1, 5);
  Place(a, 0, 0);
  Place(b, 0, 100);
  for (float heading : {0.0f, 0.12f, -0.12f, 0.13f, 0.5f}) {
    a->body->SetHeading(heading);
    EXPECT_EQ(CONTACT_isFacing(a, b), heading > -0.125f && heading < 0.125f) << heading;
  }
  const Animation::SequenceEvent* e = nullptr;
  ASSERT_TRUE(SEQUENCE_findSyncEvent(Seq("POKE_AHEAD_V"), &e));
  EXPECT_EQ(e->time, 10);
  EXPECT_FALSE(SEQUENCE_findSyncEvent(Seq("SIDE_V"), &e));
  EXPECT_EQ(e, nullptr);
  EXPECT_FALSE(CONTACT_tryStart(a, b, 0));
  EXPECT_NE(a->task, CONTACT_TASK);
}

TEST_F(ContactTaskTest, WithoutLinksTheTaskWaitsAtStepTwoFromItsFirstTick) {
  MatchPlayer* p = P(0, 5);
  CONTACT_startTask(p, P(1, 5), Seq("PLAIN"));
  EXPECT_EQ(p->task, CONTACT_TASK);
  EXPECT_EQ(p->taskStep, 2);
  MatchPlayer* q = P(0, 6);
  CONTACT_startTask(q, P(1, 6), Seq("LINKED"));
  EXPECT_EQ(q->taskStep, 1);
  Step(q);
  EXPECT_EQ(q->taskStep, 2);
}

TEST_F(ContactTaskTest, ContactFramePlaysTheBallByTheSequencesEvents) {
  MatchPlayer* p = P(0, 5);
  MatchPlayer* victim = P(1, 5);
  Place(p, 0, 0);
  p->body->SetHeading(0.25f);
  const float at[3] = {20, 0, 0};
  BALL_place(at, false);
  struct Case {
    const char* sequence;
    int contactTick;  // 1000 + frame - 1
    bool kicked, cleanTackle, inHands, owns;
    float reach;  // where along his heading the ball arrives ...
    int ticks;    // ... this many ticks later
  } cases[] = {
      // Contact event: 240 ahead in its 12 frames, a clean tackle.
      {"POKE_AHEAD", 1007, true, true, false, false, 240, 12},
      // Its motion (40 in 20 ticks) and 32 more, by its end.
      {"PLAIN", 1004, true, false, false, true, 72, 16},
      {"CATCH", 1004, false, false, true, true, 0, 0},  // gathered: task 20
      {"SPIN", 1004, true, true, false, true, 0, 0},    // struck by the moving surface
  };
  for (const Case& c : cases) {
    AI_clock.matchTick = 1000;
    GOALIE_setBallInHands(p, false);
    const int serial = BALL_state.kickSerial;
    const int tackles = g_tackleEvents;
    CONTACT_startTask(p, victim, Seq(c.sequence));
    while (AI_clock.matchTick < c.contactTick - 1) Step(p);
    EXPECT_EQ(p->taskStep, 2) << c.sequence;
    EXPECT_EQ(BALL_state.kickSerial, serial) << c.sequence;
    Step(p);  // the contact tick
    EXPECT_EQ(BALL_state.kickSerial != serial, c.kicked) << c.sequence;
    if (c.kicked && c.ticks > 0) {
      EXPECT_EQ(p->touchSerial, BALL_state.kickSerial) << c.sequence;
      float arrival[3];
      BALL_predictPosition(c.ticks, true, arrival);
      EXPECT_NEAR(arrival[0], c.reach, 12.0f) << c.sequence;
      EXPECT_NEAR(arrival[2], 0.0f, 12.0f) << c.sequence;
    }
    EXPECT_EQ(g_tackleEvents > tackles, c.cleanTackle) << c.sequence;
    EXPECT_EQ(GOALIE_hasBallInHands(p), c.inHands) << c.sequence;
    EXPECT_EQ(p->task, c.inHands ? 20 : CONTACT_TASK) << c.sequence;
    EXPECT_EQ(BALL_state.owner == p, c.owns) << c.sequence;
    if (c.cleanTackle) EXPECT_EQ(BALL_getContactType(), 0x80);
  }
}

// A ball poked off a dribbler is the poker's last touch: the rules read the
// possession chain (owner, previous owner, last kicker) to decide whose
// throw-in, corner or goal kick it is when the poke runs out of play.
TEST_F(ContactTaskTest, APokedBallIsThePokersTouchNotTheDribblers) {
  MatchPlayer* tackler = P(1, 5);
  MatchPlayer* victim = P(0, 9);
  Place(victim, 0, 0);
  Place(tackler, 0, 120);
  const float at[3] = {0, 0, 20};
  BALL_place(at, false);
  BALL_takePossession(victim, true);
  ASSERT_TRUE(CONTACT_startJostleTackle(tackler, victim, Seq("POKE_AHEAD"), Seq("POKE_AHEAD_V"), 0));
  // Brought down, the dribbler has let the ball go before the poke lands.
  BALL_releasePossession(victim, false, false);
  const int serial = BALL_state.kickSerial;
  while (BALL_state.kickSerial == serial && AI_clock.matchTick < 1020) Step(tackler);
  ASSERT_NE(BALL_state.kickSerial, serial);
  EXPECT_EQ(BALL_state.owner, nullptr);
  EXPECT_EQ(BALL_state.previousOwner, tackler);
  EXPECT_EQ(BALL_getLastPlayer(), tackler);
  EXPECT_EQ(BALL_state.intendedReceiver, tackler);  // still his to chase
}

TEST_F(ContactTaskTest, AtItsEndTheTaskChoosesAStandAnimationOnce) {
  MatchPlayer* p = P(0, 5);
  CONTACT_startTask(p, P(1, 5), Seq("PLAIN"));
  const int traps = TRAP_counts().stands;
  for (int i = 0; i < 19; ++i) Step(p);
  EXPECT_EQ(TRAP_counts().stands, traps);
  for (int i = 0; i < 5; ++i) Step(p);
  EXPECT_EQ(TRAP_counts().stands, traps + 1);
}

TEST_F(ContactTaskTest, JostleTackleWinsTheBallFoulsOrRefuses) {
  MatchPlayer* tackler = P(1, 5);
  MatchPlayer* victim = P(0, 9);
  Place(victim, 0, 0);
  Place(tackler, 0, 120);
  BALL_takePossession(victim, true);
  EXPECT_FALSE(CONTACT_startJostleTackle(tackler, victim, nullptr, Seq("POKE_AHEAD_V"), 0));
  EXPECT_FALSE(CONTACT_startJostleTackle(tackler, victim, Seq("POKE_AHEAD"), nullptr, 0));

  ASSERT_TRUE(CONTACT_startJostleTackle(tackler, victim, Seq("POKE_AHEAD"), Seq("POKE_AHEAD_V"), 0));
  EXPECT_EQ(tackler->task, CONTACT_TASK);
  EXPECT_EQ(victim->task, 7);
  EXPECT_EQ(victim->taskParam1, 40);  // the victim's move's duration
  EXPECT_EQ(BALL_state.intendedReceiver, tackler);
  EXPECT_EQ(tackler->touchSerial, BALL_state.kickSerial);
  EXPECT_GT(tackler->body->offsetTime, 0.0f);  // slid so the sync frames meet

  PLAYER_setTask(tackler, 3, 0, 0, 0);
  PLAYER_setTask(victim, 3, 0, 0, 0);
  BALL_takePossession(victim, true);
  const int tackles = g_tackleEvents;
  ASSERT_TRUE(CONTACT_startJostleTackle(tackler, victim, Seq("SIDE_SECOND"), Seq("SIDE_V"), 0));
  EXPECT_EQ(tackler->task, 7);
  EXPECT_EQ(tackler->taskParam1, 30);
  EXPECT_EQ(victim->task, 7);
  EXPECT_EQ(victim->taskParam1, 36);
  EXPECT_NE(BALL_state.owner, victim);
  EXPECT_EQ(g_tackleEvents, tackles + 3);  // the start, the foul's challenge and its report

  PLAYER_setTask(tackler, 3, 0, 0, 0);
  PLAYER_setTask(victim, 3, 0, 0, 0);
  EXPECT_TRUE(CONTACT_startJostleTackle(tackler, victim, Seq("NEITHER"), Seq("FAR_BEHIND_V"), 0));
  EXPECT_EQ(tackler->task, 3);
  EXPECT_EQ(victim->task, 3);
}

TEST_F(ContactTaskTest, ShippedBankFillsEveryKindWithPairedMoves) {
  std::vector<uint8_t> image;
  std::string error;
  ASSERT_TRUE(contacttest::CompileShippedBank(&image, &error)) << error;
  ASSERT_TRUE(seamtest::LoadBankImage(image));
  CONTACT_initTasks();
  for (int kind = 0; kind < CONTACT_KINDS; ++kind) {
    int filed = 0;
    for (int cell = 0; cell < CONTACT_CELLS; ++cell) {
      const Sequence* s = CONTACT_getTableEntry(kind, cell);
      if (!s) continue;
      ++filed;
      EXPECT_EQ(s->AlternativeCount(), 1) << s->name;
      EXPECT_TRUE(s->flags & (CONTACTSEQ_WINS_BALL | CONTACTSEQ_FOULS)) << s->name;
    }
    EXPECT_GT(filed, 0) << kind;
  }
  // The pokes cover every direction near and mid.
  for (int bin = 0; bin < CONTACT_BINS; ++bin)
    for (int distanceClass = 0; distanceClass < 2; ++distanceClass)
      EXPECT_NE(CONTACT_getTableEntry(0, bin * CONTACT_CLASSES + distanceClass), nullptr) << bin;
}

}  // namespace
}  // namespace playertest
