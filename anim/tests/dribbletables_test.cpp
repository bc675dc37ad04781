// The dribble touch tables over small compiled banks: which sequences the
// touch and move tables take, the move key, the searches by key and side,
// the choice among alternatives by phase with its draws on ties, and the
// binding of named touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/dribbletables.h"
#include "anim/matchbank.h"
#include "anim/tests/bank_text.h"

namespace dribbletest {

using Animation::Bank::Sequence;

// What the fake player-action services saw and give.
struct Calls {
  std::vector<const Sequence*> measured;
  std::vector<std::string> bound;
  std::vector<uint32_t> draws;  // handed out in order; counted
  // Counts calls, not values used: it keeps rising after the list of draws has run out.
  size_t drawn = 0;
  // Bind copies this into the contact it fills, so a test sets it before the call to choose which
  // way a named touch is resolved.
  int32_t kind = CONTACT_SINGLE;
};
// The services are plain functions with no context argument, so they reach the running test's
// record through this pointer. They use it unchecked, so it must be set for as long as they are
// installed.
Calls* g_calls = nullptr;

void Measure(const Sequence* s, ContactAnimation* r, const Sequence*) {
  g_calls->measured.push_back(s);
  *r = ContactAnimation{};
  r->travelDirection = 0.3f;  // the table sets it to 0 again
  // Differs from every speed in the test banks, so a check can tell a measured speed from one read
  // off the sequence.
  r->travelSpeed = 2.5f;
  r->sequence = s;
  r->kind = CONTACT_SINGLE;
}
void Bind(const char* name, ContactAnimation* r, const char* twin) {
  // Name and twin are joined with a plus sign so that one string checks both; a null twin leaves
  // the bare name.
  g_calls->bound.push_back(std::string(name) + (twin ? std::string("+") + twin : ""));
  *r = ContactAnimation{};
  r->sequence = Animation::SequenceBank::FindByName(name);
  r->kind = g_calls->kind;
  r->travelSpeed = 6.5f;
}
// Gives the listed values in order and then 0, so a test that lists none still gets a defined
// result and can check the count.
uint32_t Draw() {
  const uint32_t v = g_calls->drawn < g_calls->draws.size() ? g_calls->draws[g_calls->drawn] : 0;
  ++g_calls->drawn;
  return v;
}

// Installs the fakes around each test. The tables and the bank are global, so each test has to
// load its own bank and leave both empty.
class DribbleTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls_;
    const Animation::ContactServices services{Measure, Bind, Draw};
    Animation::SetContactServices(&services);
  }
  void TearDown() override {
    // The fakes are removed first and the pointer they use is cleared last. The tables are rebuilt
    // from no bank before the bank is cleared, because their records point at its sequences.
    Animation::SetContactServices(nullptr);
    Animation::BuildDribbleTables(nullptr);
    Animation::SequenceBank::Clear();
    g_calls = nullptr;
  }
  // A fatal assertion in here returns only from this helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well. Building the tables already calls the fakes,
  // so the record is not empty when this returns.
  void Load(const std::string& text) {
    std::string error;
    ASSERT_TRUE(banktext::Load(text, &error)) << error;
    Animation::BuildDribbleTables(Animation::SequenceMainBank());
  }
  const Sequence* Find(const char* name) { return banktext::Find(name); }
  Calls calls_;
};

// Each refused sequence misses one condition: T_ALT is listed as an alternative of T_OK, T_FAST is
// just over the limit that T_EIGHT meets exactly, T_NOPHASE has no event 21, T_NOREQUEST no speed,
// and the last two differ in group or flag.
TEST_F(DribbleTablesTest, TheTouchTableTakesGroupHeadsWithAPhaseAndASpeedUpToEight) {
  ASSERT_NO_FATAL_FAILURE(Load(
      "seq T_OK kind=1 group=14 flags=0x1 duration=20 speed=4 phase=0.25 next=T_AFTER\n"
      "event 21 0 angle=0.125\nalternatives T_ALT\n"
      "seq T_ALT kind=1 group=14 flags=0x1 duration=20 speed=4 phase=0.75\nevent 21 0 angle=0.125\n"
      "seq T_EIGHT kind=1 group=14 flags=0x1 duration=20 speed=8\nevent 21 0 angle=-0.25\n"
      "seq T_FAST kind=1 group=14 flags=0x1 duration=20 speed=8.01\nevent 21 0 angle=0\n"
      "seq T_NOPHASE kind=1 group=14 flags=0x1 duration=20 speed=4\n"
      "seq T_NOREQUEST kind=1 group=14 flags=0x1 duration=20\nevent 21 0 angle=0\n"
      "seq T_OTHERGROUP kind=1 group=15 flags=0x1 duration=20 speed=4\nevent 21 0 angle=0\n"
      "seq T_NOFLAG kind=1 group=14 flags=0x2 duration=20 speed=4\nevent 21 0 angle=0\n"
      "seq T_AFTER kind=2 duration=20\n"));
  const Animation::DribbleTables& t = Animation::GetDribbleTables();
  ASSERT_EQ(t.touchCount, 2);
  EXPECT_EQ(t.touches[0].sequence, Find("T_OK"));
  EXPECT_EQ(t.touches[1].sequence, Find("T_EIGHT"));
  const Animation::DribbleContact& r = t.touches[0];
  EXPECT_EQ(r.speed, 4.0f);
  EXPECT_EQ(r.turn, 0.125f);
  EXPECT_EQ(r.followUpSpeed, 0.0f);  // a node request carries no speed
  EXPECT_EQ(r.contact.travelDirection, 0.0f);
  EXPECT_EQ(r.contact.travelSpeed, 2.5f);
  EXPECT_EQ(r.contact.sequence, Find("T_OK"));
  // One call for each accepted sequence: the conditions are tested before anything is measured.
  ASSERT_EQ(calls_.measured.size(), 2u);
  // A refused sequence leaves the record as it was.
  Animation::DribbleContact untouched{};
  // A marker value, so that any write by a refused call would show.
  untouched.speed = 7.0f;
  for (const char* name : {"T_FAST", "T_NOPHASE", "T_NOREQUEST"}) {
    EXPECT_FALSE(Animation::MeasureTouch(Find(name), &untouched)) << name;
    EXPECT_EQ(untouched.speed, 7.0f) << name;
  }
  EXPECT_EQ(calls_.measured.size(), 2u);
}

// The key is the low 13 flag bits shifted up by 5, the speed class shifted by 3, and the sector in
// the low 3 bits. For the first row 0x2001 keeps only 1, giving 0x20 | 0x10 | 2 = 0x32. Sectors
// are eighths of a turn, and a negative direction wraps: -0.25 is sector 6.
TEST_F(DribbleTablesTest, TheMoveKeyPacksFlagsSpeedClassAndSector) {
  const struct {
    uint32_t flags;
    float speed, direction;
    uint32_t key;
  } cases[] = {
      {0x2001, 6.0f, 0.26f, 0x32},  // bits above 12 dropped, class 2, sector 2
      {0x1FFF, 9.0f, -0.25f, 0x1FFF << 5 | 3 << 3 | 6},
      {0x0004, 1.0f, 0.0f, 0x80},
      {0x0004, 2.0f, 0.5f, 0x80 | 1 << 3 | 4},
  };
  for (const auto& c : cases) {
    // Filled with 7 so that the zero expected in the second word must have been written by the
    // call.
    uint32_t key[2] = {7, 7};
    Animation::MoveKey(c.flags, c.speed, c.direction, key);
    EXPECT_EQ(key[0], c.key) << c.flags;
    EXPECT_EQ(key[1], 0u);
  }
}

// The first four differ only in bits the key drops, so all get 2 << 5 | 2 << 3 | 2 = 0x52, while
// M_LOW gets 0x40.
constexpr const char* kMoves =
    // Same key: flags 0x2 at speed class 2, sector 2, in bank order A, B,
    // B2, C, with the side bits 13-16 told apart.
    "seq M_A kind=1 group=14 flags=0x8002 duration=20 speed=6 phase=0.1\nevent 21 0 angle=0.26\n"
    "seq M_B kind=1 group=14 flags=0x12002 duration=20 speed=6 phase=0.1\nevent 21 0 angle=0.26\n"
    "seq M_B2 kind=1 group=14 flags=0x12002 duration=20 speed=6 phase=0.1\nevent 21 0 angle=0.26\n"
    "seq M_C kind=1 group=14 flags=0x14002 duration=20 speed=6 phase=0.1\nevent 21 0 angle=0.26\n"
    // A lower key further down the bank, and a move without a phase event.
    "seq M_LOW kind=1 group=14 flags=0x2 duration=20 speed=1 phase=0.1\nevent 21 0 angle=0\n"
    "seq M_NOPHASE kind=1 group=14 flags=0x2 duration=20 speed=1 phase=0.1\n";

TEST_F(DribbleTablesTest, TheMoveTableIsSortedStablyAndSearchedByKey) {
  ASSERT_NO_FATAL_FAILURE(Load(kMoves));
  const Animation::DribbleTables& t = Animation::GetDribbleTables();
  ASSERT_EQ(t.moveCount, 5);
  // M_LOW comes last of the five in the bank but sorts first; the four equal keys keep their bank
  // order, which the searches depend on.
  const char* order[] = {"M_LOW", "M_A", "M_B", "M_B2", "M_C"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t.moves[i].sequence, Find(order[i])) << i;
  for (int i = 1; i < 5; ++i) EXPECT_LE(t.moves[i - 1].key[0], t.moves[i].key[0]);
  const Animation::Bank::SequenceBank* bank = Animation::SequenceMainBank();
  // Four moves match this key, and the first in table order is returned.
  EXPECT_EQ(Animation::FindMove(0x2, 6.0f, 0.26f, 0.1f, bank), Find("M_A"));
  EXPECT_EQ(Animation::FindMove(0x2, 1.0f, 0.0f, 0.1f, bank), Find("M_LOW"));
  EXPECT_EQ(Animation::FindMove(0x2, 6.0f, 0.0f, 0.1f, bank), nullptr);  // no such key
  EXPECT_EQ(Animation::FindMove(0x4, 6.0f, 0.26f, 0.1f, bank), nullptr);
  EXPECT_EQ(Animation::FindMove(0x2, 6.0f, 0.26f, 0.1f, nullptr), nullptr);
  // Sharing a key is not a tie between alternatives, so none of these searches draws.
  EXPECT_EQ(calls_.drawn, 0u);
}

TEST_F(DribbleTablesTest, SidesChooseAmongMovesOfOneKey) {
  ASSERT_NO_FATAL_FAILURE(Load(kMoves));
  // Bits 15 and 16 each pair with bit 13 or 14, and swapping one partner for the other flips the
  // side: 15 with 14 and 16 with 13 want a positive x, 15 with 13 and 16 with 14 a negative one.
  // Zero suits neither side.
  const struct {
    uint32_t flags;
    float x;
    bool suits;
  } sides[] = {
      {0x0, 1.0f, true},       {0x0, -1.0f, true},      {0x0, 0.0f, true},
      {0xC000, 1.0f, true},    {0xC000, -1.0f, false},  {0xC000, 0.0f, false},
      {0x12000, 1.0f, true},   {0x12000, -1.0f, false}, {0x14000, -1.0f, true},
      {0xA000, -1.0f, true},   {0xA000, 1.0f, false},
      {0x6000, 0.0f, true},  // bits 13 and 14 alone suit any side
  };
  for (const auto& c : sides) {
    Sequence s;
    s.flags = c.flags;
    EXPECT_EQ(Animation::SuitsSide(&s, c.x), c.suits) << std::hex << c.flags << " " << c.x;
  }
  const struct {
    uint8_t mirror;
    float side;
    const char* want;
  } cases[] = {
      {0, -1.0f, "M_C"},  // bit 13 clear: the last such move
      {0, 1.0f, "M_C"},
      {1, 1.0f, "M_B"},   // mirrored and suiting: the walk stops there
      {1, -1.0f, "M_B2"}, // mirrored only: a later mirrored one replaces it
  };
  const Animation::Bank::SequenceBank* bank = Animation::SequenceMainBank();
  for (const auto& c : cases)
    EXPECT_EQ(Animation::FindMoveSided(0x2, 6.0f, 0.26f, c.mirror, c.side, bank), Find(c.want))
        << int(c.mirror) << " " << c.side;
  // Direction 0 makes the key 0x50, which no move has, so neither the mirror nor the side comes
  // into play.
  EXPECT_EQ(Animation::FindMoveSided(0x2, 6.0f, 0.0f, 1, 1.0f, bank), nullptr);
}

TEST_F(DribbleTablesTest, AlternativesByPhaseDrawOnlyOnTies) {
  ASSERT_NO_FATAL_FAILURE(Load(
      "seq P kind=2 duration=20 speed=3 phase=0.1\nalternatives P_B\n"
      "seq P_B kind=2 duration=20 speed=3 phase=0.1\n"
      "seq Q kind=2 duration=20 speed=3 phase=0.1\nalternatives Q_B Q_C\n"
      "seq Q_B kind=2 duration=20 speed=3 phase=0.1005\n"
      "seq Q_C kind=2 duration=20 speed=3 phase=0.1\n"
      "seq R kind=2 duration=20 speed=3 phase=0.05\nalternatives R_B\n"
      "seq R_B kind=2 duration=20 speed=3 phase=0.2\n"));
  // Distinct phases: the nearer, without a draw.
  EXPECT_EQ(Animation::PickAlternativeByPhase(Find("R"), 0.19f), Find("R_B"));
  // From 0.0 the distances are 0.05 to R and 0.2 to R_B, so the head of the list competes with its
  // alternatives on equal terms.
  EXPECT_EQ(Animation::PickAlternativeByPhase(Find("R"), 0.0f), Find("R"));
  EXPECT_EQ(calls_.drawn, 0u);
  // Two tied: the second exactly when the draw is 32768 or more.
  int second = 0;
  // Runs through every low half to fix the exact boundary. Both phases are 0.1, so they stay tied
  // at any phase asked for.
  for (uint32_t v = 0; v < 0x10000; ++v) {
    calls_.draws = {v | 0x7FFF0000};  // only the low 16 bits count
    calls_.drawn = 0;
    const Sequence* s = Animation::PickAlternativeByPhase(Find("P"), 0.3f);
    EXPECT_EQ(calls_.drawn, 1u);
    EXPECT_EQ(s == Find("P_B"), v >= 32768) << v;
    second += s == Find("P_B");
  }
  EXPECT_GT(second, 0);
  // Three within 0.001: the third replaces when its draw exceeds a third.
  const struct {
    // The first draw settles Q against Q_B, the second that winner against Q_C. A third of 65536
    // is about 21845.3, so 21844 keeps the winner and 21846 replaces it.
    uint32_t first, second;
    const char* want;
  } ties[] = {{0, 0, "Q"}, {40000, 0, "Q_B"}, {40000, 21846, "Q_C"}, {0, 21846, "Q_C"}, {40000, 21844, "Q_B"}};
  for (const auto& c : ties) {
    calls_.draws = {c.first, c.second};
    calls_.drawn = 0;
    EXPECT_EQ(Animation::PickAlternativeByPhase(Find("Q"), 0.1f), Find(c.want)) << c.first << " " << c.second;
    EXPECT_EQ(calls_.drawn, 2u);
  }
  EXPECT_EQ(Animation::PickAlternativeByPhase(nullptr, 0.0f), nullptr);
}

// A variant group is followed down through its members, here HS to HS_V to HS_LOW, and the
// sequence reached supplies the turn. The direction group and the absent name end with no sequence
// and a turn of 0.
TEST_F(DribbleTablesTest, NamedTouchesBindByKind) {
  ASSERT_NO_FATAL_FAILURE(Load(
      "seq HS node=7 kind=3 duration=20\nmembers HS_V\n"
      "seq HS_V node=7 kind=3 duration=20\nmembers HS_LOW HS_HIGH\n"
      "seq HS_LOW node=3 kind=3 duration=20 speed=5\nevent 42 0 angle=0\nevent 21 0 angle=0 below=0.1 above=0.1\n"
      "seq HS_HIGH node=3 kind=3 duration=20 speed=5\nevent 42 0 angle=20\nevent 21 0 angle=0 below=0.1 above=0.1\n"
      "seq SINGLE kind=2 duration=20 speed=5 next=SINGLE\nevent 21 0 angle=0.25\n"));
  const struct {
    int32_t kind;
    const char* name;
    const char* played;
    float turn;
  } cases[] = {
      {CONTACT_VARIANT_GROUP, "HS", "HS_LOW", 0.0f},
      {CONTACT_SINGLE, "SINGLE", "SINGLE", 0.25f},
      {CONTACT_DIRECTION_GROUP, "SINGLE", nullptr, 0.0f},
      {CONTACT_SINGLE, "ABSENT", nullptr, 0.0f},
  };
  for (const auto& c : cases) {
    calls_.kind = c.kind;
    Animation::DribbleContact r{};
    Animation::BindNamedTouch(c.name, &r, "TWIN");
    EXPECT_EQ(calls_.bound.back(), std::string(c.name) + "+TWIN");
    EXPECT_EQ(r.sequence, c.played ? Find(c.played) : nullptr) << c.name;
    EXPECT_EQ(r.turn, c.turn) << c.name;
    // The speed comes from the bound contact, not from the bank's speed=5, and is set even when no
    // sequence was found.
    EXPECT_EQ(r.speed, 6.5f) << c.name;
  }
  // Building binds all thirteen rows (the bank has none of them) and the
  // named sets stay null.
  calls_.bound.clear();
  // Loading the bank had already bound every row and the loop added four more, hence the clear
  // before this count.
  Animation::BuildDribbleTables(Animation::SequenceMainBank());
  ASSERT_EQ(calls_.bound.size(), static_cast<size_t>(Animation::NAMED_TOUCHES));
  // Indexing the calls by the touch's constant also checks that rows are bound in the order of the
  // enumeration.
  EXPECT_EQ(calls_.bound[Animation::TOUCH_SLOW_FOOT_TRAP], "3SP_FOOT_TRAP_RLEG_BI_CHASE+3SP_FOOT_TRAP_LLEG_BI_CHASE");
  for (const Sequence* s : Animation::GetDribbleTables().sets) EXPECT_EQ(s, nullptr);
  // Starts non-null, so the null below shows that a failed look-up overwrites the result.
  const Sequence* out = Find("HS");
  EXPECT_FALSE(Animation::SequenceBank::FindByNameChecked(Animation::SequenceMainBank(), &out, "ABSENT"));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(Animation::SequenceBank::FindByNameChecked(Animation::SequenceMainBank(), &out, "SINGLE"));
  EXPECT_EQ(out, Find("SINGLE"));
}

}  // namespace dribbletest
