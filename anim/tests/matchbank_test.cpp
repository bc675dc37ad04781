#include "anim/matchbank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "anim/angle.h"
#include "anim/animbank.h"
#include "platform/math.h"
#include "tools/animbank/animbank_writer.h"

namespace {

using Animation::Bank::Sequence;
using Animation::SequenceBank;

// "KICK": plain, category 14, kind 1, group 2, flags 0x810, 24 ticks,
// speed 1.5, turn -0.25, blend 6, travel direction 0.25 (a quarter turn
// right of its facing), start phase 0.5, follows on with
// itself (so it loops back), with two events: 27 at 12 (offset -3, distance 20,
// height 5, angle 0.5) and 21 at 12 (angle 0.25, window 0.125 below and
// 0.0625 above). "G": a group (as long as its one member, KICK) whose one
// link is KICK too; the sources name the group first.
const char kHandMadeText[] =
    "seq G node=7 duration=24\n"
    "members KICK\n"
    "links KICK\n"
    "seq KICK category=14 kind=1 group=2 flags=0x810 duration=24 speed=1.5 turn=-0.25 blend=6 "
    "direction=0.25 phase=0.5 next=KICK\n"
    "event 27 12 offset=-3 distance=20 height=5 angle=0.5  # contact\n"
    "event 21 12 angle=0.25 below=0.125 above=0.0625\n";

// A direction set of one speed set of one standing cycle: the locomotion a
// move may run on into (exit=).
const char kRunSetText[] =
    "seq STAND kind=60 duration=24\nevent 39 0 value=0\nevent 40 0 value=0\n"
    "seq STAND_SS node=7 kind=60 group=1 duration=24 set=speed\nentry STAND\n"
    "seq RUN_DS node=7 kind=60 group=2 duration=24 set=direction\nentry STAND_SS\n";

std::vector<uint8_t> Compile(const std::string& text) {
  std::vector<animbank::Entry> entries;
  std::vector<uint8_t> image;
  std::string why;
  EXPECT_TRUE(animbank::Parse(text, "t", &entries, &why) && animbank::Write(entries, &image, &why)) << why;
  return image;
}

namespace AB = Animation::Bank;

// Where the auxiliary block starts in an image.
size_t AuxAt(const std::vector<uint8_t>& image) {
  return 28 + (image[16] | image[17] << 8 | image[18] << 16 | static_cast<size_t>(image[19]) << 24);
}

TEST(MatchBank, EachFieldSitsInItsBankHomeAndTheViewReadsItBack) {
  const std::vector<uint8_t> image = Compile(kHandMadeText);
  char error[128] = "";
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), error, sizeof error)) << error;
  int index = 7;
  const Sequence* s = SequenceBank::FindByName("KICK", &index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(index, 0);  // the bank's order: members first
  EXPECT_EQ(s->GetNodeKind(), Animation::SEQNODE_PLAIN);
  EXPECT_EQ(s->GetCategory(), 14);
  EXPECT_EQ(s->GetKindCode(), 1);
  EXPECT_EQ(s->GetGroupCode(), 2);
  EXPECT_EQ(s->flags, 0x810u);
  EXPECT_EQ(s->GetDuration(), 24);
  EXPECT_EQ(s->GetSpeed(), 1.5f);
  EXPECT_EQ(s->GetTurn(), -0.25f);
  EXPECT_EQ(s->GetBlend(), 6.0f);
  EXPECT_EQ(SequenceBank::EvenDirection(s), 0.25f);
  // Without clips the sequence moves evenly: it sets off at its speed a
  // quarter turn right of its facing, and its whole length (36 at 1.5 a
  // tick) ends along its mean heading, the quarter turn less half its turn.
  // The run bends through its quarter turn, so its whole length ends at
  // the arc's chord: 36 x sin(pi / 4) / (pi / 4).
  EXPECT_NEAR(s->BankTravel().travelDistance, 1.5f, 2e-3f);
  EXPECT_NEAR(s->BankTravel().travelDirection, 0.25f, 1e-6f);
  EXPECT_EQ(s->BankTravel().startPhase, 0.5f);
  EXPECT_NEAR(s->OwnTravel().travelDistance, 32.41f, 0.01f);
  EXPECT_NEAR(s->OwnTravel().travelDirection, 0.125f, 1e-6f);
  EXPECT_EQ(s->GetNext(), s);
  ASSERT_EQ(s->GetEventCount(), 2);
  const Animation::SequenceEvent* contact = s->FindEventType27();
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->frameOffset, -3);
  EXPECT_EQ(contact->distance, 20);
  EXPECT_EQ(contact->height, 5);
  EXPECT_EQ(contact->angle, 0.5f);
  const Animation::SequenceEvent* phase = s->FindEvent(Animation::SEQEVENT_PHASE);
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(phase->time, 12);
  EXPECT_EQ(phase->angle, 0.25f);
  EXPECT_EQ(phase->below, 0.125f);
  EXPECT_EQ(phase->above, 0.0625f);
  EXPECT_EQ(contact->below, 0.0f);
  EXPECT_EQ(s->FindEvent(53), nullptr);
  const Sequence* g = SequenceBank::FindByName("G");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetNodeKind(), Animation::SEQNODE_GROUP);
  EXPECT_EQ(g->GetDuration(), 24);
  EXPECT_EQ(g->GetNext(), nullptr);
  ASSERT_EQ(g->GetMemberCount(), 1);
  EXPECT_EQ(g->GetMember(0), s);
  ASSERT_EQ(g->LinkCount(), 1);
  EXPECT_EQ(g->LinkTarget(0), s);
  EXPECT_EQ(SequenceBank::FindByName("kick", &index), nullptr);
  EXPECT_EQ(index, -1);

  // The same fields in the bank itself: the clip before the set (members
  // first), the duration as the clip's length, the follow-up a node request,
  // speed, start phase and blend in the own follow-up record (a sequence
  // request for the clip itself), the contact's angle, distance and height
  // in its format's record.
  AB::ResetBankTable();
  AB::SequenceBank* bank = AB::SequenceBank::Create(image.data(), image.size(), nullptr, error, sizeof error);
  ASSERT_NE(bank, nullptr) << error;
  const AB::Sequence* kick = bank->At(0);
  const AB::Sequence* set = bank->At(1);
  EXPECT_STREQ(kick->name, "KICK");
  ASSERT_EQ(kick->GetKind(), AB::KIND_CLIP);
  EXPECT_EQ(static_cast<const AB::ClipSequence*>(kick)->GetDuration(), 24);
  EXPECT_EQ(kick->flags, 0x810u);
  EXPECT_EQ(kick->GetFollowUpTarget(), kick);
  ASSERT_NE(kick->GetFollowUpRequest(), nullptr);
  EXPECT_EQ(kick->GetFollowUpRequest()->GetType(), Animation::SEQREQUEST_NODE);
  const AB::FollowUpRecord* own = kick->GetOwnEntry();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->target, kick->Index());
  EXPECT_EQ(own->param1, 6);
  ASSERT_NE(kick->GetOwnEntryData(), nullptr);
  ASSERT_EQ(kick->GetOwnEntryData()->GetType(), Animation::SEQREQUEST_SEQUENCE);
  const auto* request = static_cast<const AB::SequenceRequest*>(kick->GetOwnEntryData());
  EXPECT_EQ(request->Speed(), 1.5f);
  EXPECT_EQ(request->Phase(), 0.5f);
  EXPECT_EQ(set->GetOwnEntry(), nullptr);
  const AB::EventRecord* e = nullptr;
  ASSERT_TRUE(kick->FindEventType27(&e));
  EXPECT_EQ(e->frame, 12);
  EXPECT_EQ(e->F32(4), 0.5f);
  EXPECT_EQ(e->U16(8), 20);
  EXPECT_EQ(e->U16(10), 5);
  ASSERT_TRUE(kick->GetPhaseEvent(&e));
  EXPECT_EQ(e->F32(12), 0.0625f);
  ASSERT_EQ(set->GetKind(), AB::KIND_SET);
  EXPECT_EQ(static_cast<const AB::SequenceSet*>(set)->members[0], kick);
  EXPECT_EQ(set->GetLink(0), 0);
  EXPECT_EQ(bank->FollowUpAt(set->linkFollowUps[0])->target, 0);
  EXPECT_NE(kick->group, set->group);
  EXPECT_EQ(bank->FindFirst(1, kick->group, -1, false), kick);
  // The match holds the main bank's entries themselves; an entry of another
  // bank answers the match's queries as a blank record.
  EXPECT_EQ(SequenceBank::Get(0), Animation::SequenceMainBank()->At(0));
  EXPECT_NE(kick, SequenceBank::Get(0));
  EXPECT_EQ(kick->GetDuration(), 1);
  EXPECT_EQ(kick->GetNodeKind(), 0);
  EXPECT_EQ(kick->FindEventType27(), nullptr);
  EXPECT_EQ(kick->GetNext(), nullptr);
  EXPECT_EQ(kick->LinkCount(), 0);
  bank->Release();
}

// A sequence without clips that turns as it runs keeps its pace along its
// arc: a tick of it goes as far at its end as at its start, and the whole
// of it ends at the arc's chord (taken as pace x ticks, a half turn ran
// 1.8 times its pace by its end).
TEST(MatchBank, ATurningRunWithoutTracksKeepsItsPaceAlongItsArc) {
  const std::vector<uint8_t> image = Compile(
      "seq T0 kind=1 duration=32 speed=8 turn=0\n"
      "seq T8 kind=1 duration=32 speed=8 turn=0.125\n"
      "seq T4 kind=1 duration=32 speed=8 turn=-0.25\n"
      "seq T2 kind=1 duration=32 speed=8 turn=0.5\n");
  char error[128] = "";
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), error, sizeof error)) << error;
  for (const char* name : {"T0", "T8", "T4", "T2"}) {
    const Sequence* s = SequenceBank::FindByName(name);
    ASSERT_NE(s, nullptr);
    const float turn = s->GetTurn();
    float direction = 0.0f, distance = 0.0f;
    for (int t = 0; t < 32; ++t) {
      Sequence::MotionBetween(s, static_cast<float>(t), static_cast<float>(t + 1), &direction, &distance);
      EXPECT_NEAR(distance, 8.0f, 0.01f) << name << " tick " << t;
    }
    Sequence::MotionBetween(s, 0.0f, 32.0f, &direction, &distance);
    const float w = MATH_TWOPI * turn / 32.0f;
    EXPECT_NEAR(distance, w == 0.0f ? 256.0f : 2.0f * 8.0f * std::sin(16.0f * w) / w, 0.05f) << name;
    EXPECT_NEAR(direction, Animation::WrapTurn(turn * 0.5f), 1e-6f) << name;
  }
}

TEST(MatchBank, AlternativesAreChainsUnlessShared) {
  // A's alternatives are its own: a chain. C and D share E: links.
  const std::vector<uint8_t> image = Compile(
      "seq A\nalternatives B1 B2\nseq B1\nseq B2\n"
      "seq C\nalternatives E\nseq D\nalternatives E\nseq E\n");
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), nullptr, 0));
  const Sequence* a = SequenceBank::FindByName("A");
  ASSERT_EQ(a->AlternativeCount(), 2);
  EXPECT_STREQ(a->Alternative(0)->name, "B1");
  EXPECT_STREQ(a->Alternative(1)->name, "B2");
  EXPECT_EQ(SequenceBank::FindByName("B1")->AlternativeCount(), 0);
  for (const char* name : {"C", "D"}) {
    const Sequence* s = SequenceBank::FindByName(name);
    ASSERT_EQ(s->AlternativeCount(), 1) << name;
    EXPECT_STREQ(s->Alternative(0)->name, "E");
    EXPECT_EQ(s->LinkCount(), 0);
  }
  char error[128] = "";
  AB::ResetBankTable();
  AB::SequenceBank* bank = AB::SequenceBank::Create(image.data(), image.size(), nullptr, error, sizeof error);
  ASSERT_NE(bank, nullptr) << error;
  const AB::Sequence* head = bank->FindByName("A");
  EXPECT_EQ(head->CountAlternatives(), 3);
  EXPECT_STREQ(head->GetAlternative(2)->name, "B2");
  EXPECT_EQ(bank->FindByName("B2")->GetGroupHead(), head);
  EXPECT_EQ(bank->FindByName("C")->CountAlternatives(), 1);
  EXPECT_EQ(bank->FindByName("C")->GetLink(0), Animation::SEQBANK_ALTERNATIVE_LABEL);
  bank->Release();
}

TEST(MatchBank, DumpCompilesBackToTheSameBytes) {
  const std::vector<uint8_t> image = Compile(kHandMadeText);
  std::string text, why;
  ASSERT_TRUE(animbank::Dump(image, &text, &why)) << why;
  EXPECT_EQ(Compile(text), image) << text;
  // A frame blend set says so.
  const std::vector<uint8_t> framed = Compile(std::string(kHandMadeText) + "seq FS node=7 set=frames duration=24\nmembers KICK\n");
  ASSERT_TRUE(animbank::Dump(framed, &text, &why)) << why;
  EXPECT_NE(text.find(" set=frames"), std::string::npos) << text;
  EXPECT_EQ(Compile(text), framed) << text;
  // A move that exits by a sequence request, starts turned, and an idle's
  // weight (a whole number in event 38's one word).
  const std::vector<uint8_t> exits = Compile(std::string(kHandMadeText) + kRunSetText +
                                             "seq TURN kind=1 flags=0x100000 speed=2 phase=0.25 startturn=0.125 "
                                             "exit=RUN_DS exitspeed=4.5 exitphase=0.5 exitturn=-0.0625\n"
                                             "seq IDLE kind=15\nevent 38 0 value=7\n");
  ASSERT_TRUE(animbank::Dump(exits, &text, &why)) << why;
  EXPECT_NE(text.find(" exit=RUN_DS exitspeed=4.5 exitphase=0.5 exitturn=-0.0625 startturn=0.125"), std::string::npos)
      << text;
  EXPECT_NE(text.find("event 38 0 offset=0 value=7"), std::string::npos) << text;
  EXPECT_EQ(Compile(text), exits) << text;
  std::vector<uint8_t> bad = image;
  bad[AuxAt(bad)] = 'X';
  EXPECT_FALSE(animbank::Dump(bad, &text, &why));
  EXPECT_NE(why.find("no match table"), std::string::npos) << why;
}

// A link's timing (the tick it is tried on, its blend frames and turn)
// rides in the link's follow-up record, found by the link's own place even
// when labelled alternatives come first; the dump writes it back; a turn
// that is not a finite number is refused.
TEST(MatchBank, ALinksTimingRidesInItsFollowUpRecord) {
  const char text[] =
      "seq A\nalternatives E\nlink B tick=6 blend=8 turn=0.123456789\nlinks C\n"
      "seq D\nalternatives E\nseq B\nseq C\nseq E\n";
  const std::vector<uint8_t> image = Compile(text);
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), nullptr, 0));
  const Sequence* a = SequenceBank::FindByName("A");
  ASSERT_EQ(a->LinkCount(), 2);
  ASSERT_EQ(a->AlternativeCount(), 1);
  const AB::FollowUpRecord* b = a->LinkRecord(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->target, SequenceBank::FindByName("B")->Index());
  EXPECT_EQ(b->value, 6);
  EXPECT_EQ(b->param1, 8);
  EXPECT_EQ(b->floatParam, 0.123456789f);
  const AB::FollowUpRecord* c = a->LinkRecord(1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->target, SequenceBank::FindByName("C")->Index());
  EXPECT_EQ(c->value, 0);
  EXPECT_EQ(c->floatParam, 0.0f);
  EXPECT_EQ(a->LinkRecord(2), nullptr);
  EXPECT_EQ(a->LinkRecord(-1), nullptr);
  EXPECT_EQ(SequenceBank::FindByName("D")->LinkRecord(0), nullptr);

  std::string dumped, why;
  ASSERT_TRUE(animbank::Dump(image, &dumped, &why)) << why;
  EXPECT_NE(dumped.find("link B tick=6 blend=8"), std::string::npos) << dumped;
  EXPECT_EQ(Compile(dumped), image) << dumped;

  std::vector<uint8_t> bad = image;
  const float turn = 0.123456789f;
  uint8_t bytes[4];
  std::memcpy(bytes, &turn, 4);
  const auto at = std::search(bad.begin(), bad.end(), bytes, bytes + 4);
  ASSERT_NE(at, bad.end());
  ASSERT_EQ(std::search(at + 1, bad.end(), bytes, bytes + 4), bad.end());  // the one place it sits
  const uint8_t nan[4] = {0, 0, 0xC0, 0x7F};
  std::copy(nan, nan + 4, at);
  char error[160] = "";
  EXPECT_FALSE(SequenceBank::Load(bad.data(), bad.size(), error, sizeof error));
  EXPECT_NE(std::strstr(error, "turn is not finite"), nullptr) << error;
}

// Locomotion: cycles in speed sets (the set's entries and its direction
// from the cycles' events 39 and 40, or the entry's speed), speed sets in a
// direction set (cap and curve). The sources list them out of order.
const char kLocomotionText[] =
    "seq RUN_FAST kind=60 duration=14 speed=8 next=RUN_FAST\n"
    "event 39 0 value=8\n"
    "seq RUN_SLOW kind=60 duration=28 speed=2 next=RUN_SLOW\n"
    "event 39 0 value=2\n"
    "event 40 0 value=0\n"
    "seq SIDE kind=60 duration=30 speed=3 direction=0.25 next=SIDE\n"
    "event 40 0 value=90\n"
    "seq FORWARD_SS node=7 kind=60 group=1 duration=28 set=speed\n"
    "entry RUN_FAST offset=0.5\n"
    "entry RUN_SLOW\n"
    "seq SIDE_SS node=7 kind=60 group=1 duration=30 set=speed\n"
    "entry SIDE speed=3\n"
    "seq MOVE_DS node=7 kind=60 group=2 duration=30 set=direction speed=4 phase=0.25\n"
    "entry SIDE_SS cap=2.5 x1=-1 y1=0.5\n"
    "entry FORWARD_SS\n"
    "event 27 15 distance=24\n";

TEST(MatchBank, LocomotionLoadsInTheLoadersOrderAndRenumbersNothing) {
  const std::vector<uint8_t> plain = Compile(kHandMadeText);
  const std::vector<uint8_t> image = Compile(std::string(kLocomotionText) + kHandMadeText);
  char error[128] = "";
  // Every entry of the bank without locomotion keeps its index and group.
  AB::ResetBankTable();
  AB::SequenceBank* before = AB::SequenceBank::Create(plain.data(), plain.size(), nullptr, error, sizeof error);
  ASSERT_NE(before, nullptr) << error;
  std::vector<std::pair<std::string, int>> kept;
  for (int i = 0; i < before->Count(); ++i) kept.emplace_back(before->At(i)->name, before->At(i)->group);
  before->Release();
  AB::ResetBankTable();
  AB::SequenceBank* bank = AB::SequenceBank::Create(image.data(), image.size(), nullptr, error, sizeof error);
  ASSERT_NE(bank, nullptr) << error;
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(bank->At(static_cast<int>(i))->name, kept[i].first);
    EXPECT_EQ(bank->At(static_cast<int>(i))->group, kept[i].second) << kept[i].first;
  }
  ASSERT_EQ(bank->Count(), static_cast<int>(kept.size()) + 6);

  // The speed set's entries by speed, its direction from the slowest cycle;
  // the side set's speed from its entry, its direction from its event 40.
  const auto* forward = static_cast<const AB::SpeedBlendSet*>(bank->FindByName("FORWARD_SS"));
  ASSERT_EQ(forward->GetKind(), AB::KIND_SPEED_BLEND);
  ASSERT_EQ(forward->entryCount, 2);
  EXPECT_STREQ(forward->entries[0].sequence->name, "RUN_SLOW");
  EXPECT_EQ(forward->entries[0].speed, 2.0f);
  EXPECT_EQ(forward->entries[1].speed, 8.0f);
  EXPECT_EQ(forward->entries[1].phaseOffset, 0.5f);
  EXPECT_EQ(forward->direction, 0.0f);
  const auto* side = static_cast<const AB::SpeedBlendSet*>(bank->FindByName("SIDE_SS"));
  ASSERT_EQ(side->entryCount, 1);
  EXPECT_EQ(side->entries[0].speed, 3.0f);
  EXPECT_NEAR(side->direction, 0.25f, 1e-6f);
  // The direction set by turn (forward 0, the side set 0.75), closed; the
  // curve's negative speed point at its default; its own request, duration
  // and contact event for the match.
  const AB::DirectionBlendSet* set = nullptr;
  ASSERT_TRUE(bank->GetDirectionSetAt(&set, bank->FindByName("MOVE_DS")->Index()));
  ASSERT_EQ(set->entryCount, 3);
  EXPECT_EQ(set->entries[0].set, forward);
  EXPECT_EQ(set->entries[1].set, side);
  EXPECT_NEAR(set->entries[1].turn, 0.75f, 1e-6f);
  EXPECT_EQ(set->entries[1].cap, 2.5f);
  EXPECT_EQ(set->entries[1].x[1], 5.0f);
  EXPECT_EQ(set->entries[1].y[1], 0.5f);
  EXPECT_EQ(set->entries[2].turn, 1.0f);
  ASSERT_NE(set->GetOwnEntryData(), nullptr);
  EXPECT_EQ(set->GetOwnEntryData()->GetType(), Animation::SEQREQUEST_SEQUENCE);
  bank->Release();
  AB::ResetBankTable();

  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), error, sizeof error)) << error;
  const Sequence* move = SequenceBank::FindByName("MOVE_DS");
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->GetNodeKind(), Animation::SEQNODE_GROUP);
  EXPECT_EQ(move->GetDuration(), 30);  // its longest cycle's
  EXPECT_EQ(move->GetSpeed(), 4.0f);
  ASSERT_NE(move->FindEventType27(), nullptr);
  EXPECT_EQ(move->FindEventType27()->distance, 24);
  EXPECT_EQ(SequenceBank::FindByName("RUN_SLOW")->GetNodeKind(), Animation::SEQNODE_PLAIN);

  // The dump says which sets they are and compiles back to the same bytes.
  std::string text, why;
  ASSERT_TRUE(animbank::Dump(image, &text, &why)) << why;
  EXPECT_NE(text.find(" set=direction"), std::string::npos) << text;
  EXPECT_NE(text.find("event 40 0 offset=0 value=90"), std::string::npos) << text;
  EXPECT_EQ(Compile(text), image) << text;
}

TEST(MatchBank, MalformedImagesAreRefusedAndTheBankKept) {
  const std::vector<uint8_t> good = Compile(kHandMadeText);
  const std::vector<uint8_t> kept = Compile("seq KEPT duration=3\n");
  // Two group records (G's words, KICK's), then KICK's and G's records (the
  // bank's order).
  const size_t aux = AuxAt(good), groups = aux + 16, view0 = groups + 16, view1 = view0 + 12,
               extras = view1 + 12;
  struct Case {
    const char* what;
    size_t at;  // first byte to change (or the new size when resize is set)
    std::vector<uint8_t> bytes;
    bool resize;
    const char* message;
  } cases[] = {
      {"no match table", aux, {'X'}, false, "no match table"},
      {"version", aux + 4, {1}, false, "no match table"},
      {"fewer match records", aux + 6, {1}, false, "match records for"},
      {"fewer group records", aux + 12, {1}, false, "group records for"},
      {"a stray byte in a group", groups + 9, {1}, false, "stray byte"},
      {"turn not a number", view0, {0, 0, 0xC0, 0x7F}, false, "not a finite number"},
      {"direction not a number", view0 + 4, {0, 0, 0xC0, 0x7F}, false, "not a finite number"},
      {"events past the table", view1 + 8, {3}, false, "more events"},
      {"window below negative", extras + 16, {0, 0, 0x80, 0xBE}, false, "window that is negative"},
      {"truncated bank", 60, {}, true, "animation bank"},
      {"header only", 8, {}, true, "animation bank"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.resize)
      bad.resize(c.at);
    else
      std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.at));
    ASSERT_TRUE(SequenceBank::Load(kept.data(), kept.size(), nullptr, 0));
    char error[160] = "";
    EXPECT_FALSE(SequenceBank::Load(bad.data(), bad.size(), error, sizeof error)) << c.what;
    EXPECT_NE(std::strstr(error, c.message), nullptr) << c.what << ": " << error;
    EXPECT_EQ(std::strchr(error, '\n'), nullptr) << c.what;
    EXPECT_EQ(SequenceBank::Count(), 1) << c.what;
    EXPECT_NE(SequenceBank::FindByName("KEPT"), nullptr) << c.what;
  }
  EXPECT_FALSE(SequenceBank::Load(nullptr, 0, nullptr, 0));
}

TEST(MatchBank, SearchByNodeKindKindGroupAndFlags) {
  const std::vector<uint8_t> image = Compile(
      "seq A kind=5 group=0 flags=0x2 duration=5\n"
      "seq B kind=5 group=1 flags=0x4 duration=5\n"
      "seq C kind=5 group=0 duration=5\n"
      "seq E kind=5 group=0 flags=0x7 duration=5\n"
      "seq V kind=5 node=3 flags=0x1 duration=5\n"
      "seq G kind=5 node=7 duration=5\n"
      "members V\n"
      "seq D kind=6 flags=0x1 duration=5\n");
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), nullptr, 0));
  struct Case {
    int nodeKind, kind, group;
    int32_t mask;
    bool exact;
    const char* found;
  } cases[] = {
      {1, 5, 0xFFFF, 0x1, false, "E"},    // any common bit; the variant is no plain sequence
      {1, 5, 0xFFFF, 0x6, false, "AEB"},  // the bank's order: group 0's run, then group 1's
      {1, 5, 0xFFFF, 0, false, "C"},      // mask 0: no flags at all
      {1, 5, 0xFFFF, 0x8, false, ""},     //
      {1, 5, 0, -1, false, "ACE"},        // one group, any flags
      {1, 5, 0, 6, true, "E"},            // exact: flags 2 skipped, 7 found
      {1, 5, 0, -1, true, "ACE"},         // -1 clears exact
      {3, 5, 0xFFFF, -1, false, "V"},     //
      {7, 5, 0xFFFF, -1, false, "G"},     //
      {1, 3, 0xFFFF, -1, false, ""},      // no such kind
  };
  for (const Case& c : cases) {
    std::string out;
    for (const Sequence* s = SequenceBank::FindFirst(c.nodeKind, c.kind, c.group, c.mask, c.exact); s;
         s = SequenceBank::FindNext())
      out += s->name;
    EXPECT_EQ(out, c.found) << c.nodeKind << " " << c.kind << " " << c.group << " " << c.mask << " "
                            << c.exact;
  }
}

TEST(MatchBank, NodeKindsComeBackFromTheSetsThatHoldThem) {
  // VG holds variants: a value blend set. SG holds a special member and a
  // plain one: a sequence set. FREE carries the special flag but belongs to
  // no group: plain.
  const std::vector<uint8_t> image = Compile(
      "seq VG node=7 duration=9\nmembers V1 V2\nseq V1 node=3 duration=9\nseq V2 node=3 duration=4\n"
      "seq SG node=7 duration=6\nmembers S P\nseq S node=4 flags=0x100 duration=6\nseq P duration=2\n"
      "seq FREE flags=0x100\n"
      "seq FS node=7 set=frames duration=8\nmembers F1 F2\nseq F1 duration=8\nevent 27 4\nseq F2 duration=5\n");
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), nullptr, 0));
  const struct {
    const char* name;
    int nodeKind, duration;
    uint32_t entryKind;
  } cases[] = {{"VG", 7, 9, AB::KIND_VALUE_BLEND}, {"V1", 3, 9, AB::KIND_CLIP}, {"V2", 3, 4, AB::KIND_CLIP},
               {"SG", 7, 6, AB::KIND_SET},         {"S", 4, 6, AB::KIND_CLIP},  {"P", 1, 2, AB::KIND_CLIP},
               {"FREE", 1, 1, AB::KIND_CLIP},      {"FS", 7, 8, AB::KIND_FRAME_BLEND},
               {"F1", 1, 8, AB::KIND_CLIP},         {"F2", 1, 5, AB::KIND_CLIP}};
  const AB::SequenceBank* bank = Animation::SequenceMainBank();
  ASSERT_NE(bank, nullptr);
  for (const auto& c : cases) {
    const Sequence* s = SequenceBank::FindByName(c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->GetNodeKind(), c.nodeKind) << c.name;
    EXPECT_EQ(s->GetDuration(), c.duration) << c.name;
    const AB::Sequence* e = nullptr;
    for (int i = 0; i < bank->Count(); ++i)
      if (std::strcmp(bank->At(i)->name, c.name) == 0) e = bank->At(i);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->GetKind(), c.entryKind) << c.name;
  }
  // A frame blend set's members stay plain and find their set; a member
  // without a contact event has no record.
  const auto* fs = static_cast<const AB::FrameBlendSet*>(SequenceBank::FindByName("FS"));
  EXPECT_EQ(SequenceBank::FrameSetOf(SequenceBank::FindByName("F1")), fs);
  EXPECT_EQ(SequenceBank::FrameSetOf(SequenceBank::FindByName("P")), nullptr);
  EXPECT_EQ(fs->ContactFrameOf(SequenceBank::FindByName("F1")), 4);
  EXPECT_EQ(fs->ContactFrameOf(SequenceBank::FindByName("F2")), 0);
}

// A node request plays a clip sequence and a sequence request a direction
// set, nothing else: a follow-up naming another kind of entry is refused
// at the line that names it (A's is the source's second line), as either
// would quietly play another entry or none.
TEST(MatchBank, AFollowUpNamesWhatItsRequestPlays) {
  const std::string sets = std::string(kHandMadeText) + kRunSetText;
  const struct {
    const char* follower;
    int request;          // the follow-up's request kind, when it compiles
    const char* target;   // its entry
    const char* refusal;  // null: it compiles
  } cases[] = {
      {"seq A next=KICK", Animation::SEQREQUEST_NODE, "KICK", nullptr},
      {"seq A next=A", Animation::SEQREQUEST_NODE, "A", nullptr},
      {"seq A exit=RUN_DS exitspeed=3", Animation::SEQREQUEST_SEQUENCE, "RUN_DS", nullptr},
      {"seq A next=G", 0, nullptr, "t:2: sequence A: next=G names a group, not a clip sequence"},
      {"seq A next=RUN_DS", 0, nullptr,
       "t:2: sequence A: next=RUN_DS names a group, not a clip sequence (a direction set follows on by exit=)"},
      {"seq A next=STAND_SS", 0, nullptr, "t:2: sequence A: next=STAND_SS names a group, not a clip sequence"},
      {"seq A exit=KICK", 0, nullptr, "t:2: sequence A: exit=KICK names no direction set"},
      {"seq A exit=STAND_SS", 0, nullptr, "t:2: sequence A: exit=STAND_SS names no direction set"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("# the follower\n") + c.follower + "\n" + sets;
    std::vector<animbank::Entry> entries;
    std::vector<uint8_t> image;
    std::string why;
    ASSERT_TRUE(animbank::Parse(text, "t", &entries, &why)) << why;
    const bool written = animbank::Write(entries, &image, &why);
    if (c.refusal) {
      EXPECT_FALSE(written) << c.follower;
      EXPECT_EQ(why, c.refusal) << c.follower;
      continue;
    }
    ASSERT_TRUE(written) << c.follower << ": " << why;
    AB::ResetBankTable();
    char error[160] = "";
    AB::SequenceBank* bank = AB::SequenceBank::Create(image.data(), image.size(), nullptr, error, sizeof error);
    ASSERT_NE(bank, nullptr) << error;
    const Sequence* a = bank->FindByName("A");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->followUp.request, nullptr) << c.follower;
    EXPECT_EQ(a->followUp.requestKind, c.request) << c.follower;
    EXPECT_STREQ(bank->At(a->followUp.target)->name, c.target) << c.follower;
    bank->Release();
  }
}

TEST(MatchBank, WriterRefusesWhatTheBankCannotHold) {
  const char* bad[] = {
      "event 28 1\n",                                      // before any seq
      "seq A speed=fast\n",                                // bad number
      "seq A colour=3\n",                                  // unknown field
      "seq A\nseq A\n",                                    // repeated name
      "seq ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklm\n",  // name too long
      "seq A duration=0\n",                                // no duration
      "seq A\nevent 28 70000\n",                           // time out of range
      "bogus line\n",
      "seq A\nmembers B\n",                              // members on a plain sequence
      "seq A node=7\nmembers B\n",                       // a member that is no sequence
      "seq A node=7\nmembers B\nseq B node=7\nmembers A\n",  // a group inside itself
      "seq Ez\nseq FY\n",                                  // two names of one hash
      "seq A\nevent 55 0\n",                               // no such event type
      "seq A node=2\n",                                   // no such node kind
      "seq A next=Z\n",                                   // follow-up that is no sequence
      "seq A\nevent 21 0 angle=0.1 below=-0.05\n",        // a window reaching backwards
      "seq A\nevent 21 0 above=inf\n",                    // a window without end
      "seq A node=7 duration=2\n",                        // a group without members lasts a tick
      "seq A node=3\n",                                   // a variant in no group
      "seq G node=7\nmembers V P\nseq V node=3\nseq P\n",  // variants mixed with other nodes
      "seq G node=7\nmembers S\nseq S node=4\n",          // a special member without its flag
      "seq G node=7\nmembers P\nseq P flags=0x100\n",     // a plain member that would read as special
      "seq G node=7 duration=3\nmembers P\nseq P duration=5\n",  // shorter than its longest member
      "seq A blend=1.5\n",                                // blend frames are whole
      "seq A set=frames\n",                              // a set word on a plain sequence
      "seq G node=7 set=speeds\nmembers P\nseq P\n",  // no such set word
      "seq G node=7 set=frames\nmembers H\nseq H node=7\nmembers P\nseq P\n",  // a group in a frame set
      // Locomotion sets.
      "seq P\nentry P\n",                                                  // an entry outside a set
      "seq S node=7 set=speed\n",                                           // a set without entries
      "seq S node=7 set=speed\nmembers P\nentry P speed=1\nseq P\n",       // members in a speed set
      "seq S node=7 set=speed\nentry Q speed=1\nseq P\n",                   // an entry that is no sequence
      "seq S node=7 set=speed\nentry P cap=2\nseq P\n",                     // a direction entry's field
      "seq S node=7 set=speed\nentry G speed=1\nseq G node=7\nmembers P\nseq P\n",  // a group in a speed set
      "seq S node=7 set=speed\nentry P\nseq P\n",                           // a speed nobody states
      "seq D node=7 set=direction\nentry P\nseq P\n",                       // a clip in a direction set
      "seq D node=7 set=direction\nentry S\nseq S node=7 set=speed\nentry P speed=1\nseq P\n",  // no direction
      "seq S node=7 set=speed\nentry P speed=1\nseq P\nevent 40 0 value=90\nseq Q\n",  // P shares Q's group
      "seq P\nevent 27 0 value=3\n",                                       // value= on another event
      "seq P\nevent 39 0 value=3 angle=0.5\n",                              // value= and angle at once
      "seq S node=7 duration=9 set=speed\nentry P speed=1\nseq P kind=3 duration=8\nevent 40 0\n",  // too long
      "seq A\nlink\n",                                      // a link without a name
      "seq A\nlink B tick=-1\nseq B\n",                    // a tick before the sequence starts
      "seq A\nlink B blend=70000\nseq B\n",                // blend frames out of range
      "seq A\nlink B turn=nan\nseq B\n",                   // a turn that is no number
      "seq A\nlink B speed=1\nseq B\n",                    // a field links do not carry
      "seq A\nlink Z\n",                                    // a link that is no sequence
  };
  for (const char* text : bad) {
    std::vector<animbank::Entry> entries;
    std::vector<uint8_t> image;
    std::string why;
    EXPECT_FALSE(animbank::Parse(text, "t", &entries, &why) && animbank::Write(entries, &image, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

}  // namespace
