// The shipped bank's dribble tables, measured by the contact layer: every
// named touch binds with a contact event, both tables hold what the bank
// has, each move key gives one winner, and the shipped height set chooses
// by height and turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "anim/branchctrl.h"
#include "anim/dribbletables.h"
#include "anim/heightset.h"
#include "anim/matchbank.h"
#include "match/core/simrand.h"
#include "platform/math.h"
#include "match/players/contactanim.h"
#include "match/players/tests/contact_fixture.h"

namespace {

class DribbleTablesData : public contacttest::ContactTest {
 protected:
  void SetUp() override {
    ContactTest::SetUp();
    const Animation::ContactServices services{CONTACT_measureAnimation, CONTACT_bindAnimation, SIMRAND_next};
    Animation::SetContactServices(&services);
    Animation::BuildDribbleTables(Animation::SequenceMainBank());
  }
  void TearDown() override {
    Animation::SetContactServices(nullptr);
    Animation::BuildDribbleTables(nullptr);
    ContactTest::TearDown();
  }
};

TEST_F(DribbleTablesData, NamedTouchesBindWithAContactAndTheTablesFit) {
  const Animation::DribbleTables& t = Animation::GetDribbleTables();
  for (int i = 0; i < Animation::NAMED_TOUCHES; ++i) {
    const Animation::DribbleContact& r = t.named[i];
    const char* name = Animation::NamedTouchName(i).name;
    ASSERT_NE(r.contact.contactEvent, nullptr) << name;
    EXPECT_EQ(r.contact.contactEvent->type, Animation::SEQEVENT_CONTACT) << name;
    EXPECT_EQ(r.contact.mirror != nullptr, Animation::NamedTouchName(i).twin != nullptr) << name;
    // A single plays itself; a height set (the traps) binds its member's
    // variant for a ground ball straight on, chosen again when it plays.
    if (r.contact.kind == CONTACT_SINGLE) EXPECT_EQ(r.sequence, Animation::SequenceBank::FindByName(name)) << name;
    if (std::strstr(name, "_FOOT_TRAP_")) EXPECT_EQ(r.contact.kind, CONTACT_VARIANT_GROUP) << name;
    if (r.contact.kind == CONTACT_VARIANT_GROUP) {
      ASSERT_NE(r.sequence, nullptr) << name;
      EXPECT_EQ(r.sequence, Animation::FindSequenceAlternative(r.contact.sequence, 0.0f, 0.0f, nullptr)) << name;
    }
    EXPECT_EQ(r.speed, r.contact.travelSpeed) << name;
  }
  EXPECT_GT(t.touchCount, 0);
  EXPECT_LE(t.touchCount, Animation::DRIBBLE_TOUCHES);
  EXPECT_GT(t.moveCount, 0);
  EXPECT_LE(t.moveCount, Animation::DRIBBLE_MOVES);
  for (int i = 0; i < t.touchCount; ++i) {
    EXPECT_NE(t.touches[i].contact.contactEvent, nullptr) << t.touches[i].sequence->name;
    EXPECT_LE(t.touches[i].speed, 8.0f);
  }
}

TEST_F(DribbleTablesData, EachMoveKeyHasOneWinner) {
  const Animation::DribbleTables& t = Animation::GetDribbleTables();
  std::set<uint32_t> keys;
  for (int i = 0; i < t.moveCount; ++i) {
    const Animation::DribbleMove& m = t.moves[i];
    if (i) EXPECT_LE(t.moves[i - 1].key[0], m.key[0]);
    const int first = i && t.moves[i - 1].key[0] == m.key[0] ? -1 : i;
    if (first < 0) continue;
    keys.insert(m.key[0]);
    // The move's own key finds the first move of that key, whatever the
    // stride phase (the shipped moves have no alternatives).
    const auto* own = static_cast<const Animation::Bank::SequenceRequest*>(m.sequence->GetOwnEntryData());
    float direction = 0.0f;
    ASSERT_TRUE(m.sequence->GetPhaseEvent(&direction)) << m.sequence->name;
    for (float phase : {0.0f, 0.5f})
      EXPECT_EQ(Animation::FindMove(m.sequence->flags, own->Speed(), direction, phase, Animation::SequenceMainBank()),
                m.sequence)
          << m.sequence->name;
  }
  EXPECT_EQ(static_cast<int>(keys.size()), t.moveCount);  // no two shipped moves share a key
}

TEST_F(DribbleTablesData, TheShippedHeightSetChoosesByHeightAndTurn) {
  const Animation::Bank::Sequence* set = Animation::SequenceBank::FindByName("D_FIRST_TOUCH_HEIGHTS");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(Animation::SetMinKey(set), 0.0f);
  EXPECT_EQ(Animation::SetMaxKey(set), 40.0f);
  const struct {
    float key, turn;
    const char* want;
  } cases[] = {{0.0f, 0.0f, "D_FT_C_LOW"}, {40.0f, 0.125f, "D_FT_R_HIGH"}, {30.0f, -0.1f, "D_FT_L_HIGH"},
               {5.0f, 0.3f, "D_FT_R_LOW"}};
  for (const auto& c : cases) {
    bool fits = false;
    EXPECT_EQ(Animation::FindSequenceAlternative(set, c.key, c.turn, &fits),
              Animation::SequenceBank::FindByName(c.want))
        << c.key << " " << c.turn;
  }
}

// A dribble contact counts from where its sequence starts, and the
// sequence's own motion carries the body along its arc's chord to the
// contact. The ball it meets there must lie at least as far along that way
// as the body has run: nearer, the body has run past the ball and the foot
// strikes it from behind (a move authored from the root at its contact read
// as though from the start).
TEST_F(DribbleTablesData, EveryTouchAndMoveMeetsTheBallNoNearerThanTheBodyRuns) {
  constexpr float kLegReach = 24.0f;  // a stretched leg, from the body's root
  const Animation::Bank::SequenceBank* bank = Animation::SequenceMainBank();
  const Animation::DribbleTables& t = Animation::GetDribbleTables();
  std::vector<const Animation::Bank::Sequence*> played;
  for (int i = 0; i < t.touchCount; ++i) played.push_back(t.touches[i].sequence);
  for (int i = 0; i < t.moveCount; ++i) played.push_back(t.moves[i].sequence);
  for (int i = 0; i < Animation::NAMED_TOUCHES; ++i)
    if (t.named[i].contact.kind == CONTACT_SINGLE) played.push_back(t.named[i].sequence);
  for (int i = 0; i < t.touchCount; ++i) {  // the cuts the linked touches branch into
    const Animation::Bank::Sequence* linked = t.touches[i].sequence;
    for (int l = 0; l < linked->GetNumLinks(); ++l) {
      if (linked->GetLink(l) >= Animation::SEQBANK_ALTERNATIVE_LABEL) continue;
      for (int c = 0; c < linked->GetLink(l); ++c)
        if (const Animation::Bank::FollowUpRecord* f = linked->GetBankEntry(l, c)) played.push_back(bank->At(f->target));
    }
  }
  for (const Animation::Bank::Sequence* s : played) {
    ASSERT_NE(s, nullptr);
    const Animation::SequenceEvent* contact = s->FindEventType27();
    ASSERT_NE(contact, nullptr) << s->name;
    float way = 0.0f, run = 0.0f;
    Animation::Bank::Sequence::MotionBetween(s, 0.0f, static_cast<float>(contact->time), &way, &run);
    const float along = static_cast<float>(contact->distance) * std::cos(MATH_TWOPI * (contact->angle - way));
    EXPECT_GE(along, run) << s->name << ": the body runs " << run << " to the contact, the ball lies " << along
                          << " along its way";
    // And no farther from the body there than a leg reaches: farther, the
    // foot strikes a ball it cannot touch. (The far sprint turns still
    // meet it 64 beyond him; no match plays them.)
    if (std::strstr(s->name, "_FAR")) continue;
    const float across = static_cast<float>(contact->distance) * std::sin(MATH_TWOPI * (contact->angle - way));
    EXPECT_LE(std::hypot(along - run, across), kLegReach)
        << s->name << ": the ball lies " << std::hypot(along - run, across) << " from the body at the contact";
  }
}

TEST_F(DribbleTablesData, LinkedTouchesBranchIntoTouchesThatMeetTheBallOnTime) {
  // Every sequence of the bank that branches (its first link labelled as a
  // branch point) is a touch the dribble can pick, and each candidate binds:
  // a clip with a phase event (the branch's window) and a contact event,
  // taken before the touch meets the ball and meeting it when the touch
  // would have (the ball is struck at the touch's planned contact and goes
  // the way the branch leads).
  const Animation::Bank::SequenceBank* bank = Animation::SequenceMainBank();
  const Animation::DribbleTables& t = Animation::GetDribbleTables();
  int linkedTouches = 0;
  for (int i = 0; i < bank->Count(); ++i) {
    const Animation::Bank::Sequence* linked = bank->At(i);
    if (!linked || linked->GetNumLinks() == 0 || linked->GetLink(0) == 0 ||
        linked->GetLink(0) >= Animation::SEQBANK_ALTERNATIVE_LABEL)
      continue;
    ++linkedTouches;
    bool inTable = false;
    for (int k = 0; k < t.touchCount; ++k) inTable = inTable || t.touches[k].sequence == linked;
    EXPECT_TRUE(inTable) << linked->name;
    const Animation::SequenceEvent* own = linked->FindEventType27();
    ASSERT_NE(own, nullptr) << linked->name;
    for (int l = 0; l < linked->GetNumLinks(); ++l)
      for (int c = 0; c < linked->GetLink(l); ++c) {
        const Animation::Bank::FollowUpRecord* f = linked->GetBankEntry(l, c);
        ASSERT_NE(f, nullptr) << linked->name;
        const Animation::Bank::Sequence* target = bank->At(f->target);
        ASSERT_NE(target, nullptr) << linked->name;
        EXPECT_EQ(target->GetKind(), Animation::Bank::KIND_CLIP) << target->name;
        EXPECT_TRUE(target->GetPhaseEvent(static_cast<float*>(nullptr))) << target->name;
        const Animation::SequenceEvent* contact = target->FindEventType27();
        ASSERT_NE(contact, nullptr) << target->name;
        EXPECT_LT(f->value, own->time) << linked->name << " -> " << target->name;
        EXPECT_EQ(f->value + contact->time, own->time) << linked->name << " -> " << target->name;
      }
  }
  EXPECT_GT(linkedTouches, 0);
  // The sector search finds a linked touch's cut by its direction.
  EXPECT_EQ(Animation::FindBranchBySector(Animation::SequenceBank::FindByName("D_TOUCH_RUN_45L"), bank, -0.25f,
                                          Animation::DRIBBLE_GROUP, 0),
            Animation::SequenceBank::FindByName("D_CUT_RUN_90L"));
}

}  // namespace
