#include "anim/animbank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "anim/tests/animbank_fixture.h"
#include "tools/animbank/bank_image.h"

namespace {

namespace AB = Animation::Bank;
namespace fx = animbankfixture;

class AnimBankTest : public ::testing::Test {
 protected:
  void SetUp() override { AB::ResetBankTable(); }
  void TearDown() override {
    while (AB::BankCount()) AB::BankAt(0)->Release();
  }
  AB::SequenceBank* Load(const std::vector<uint8_t>& image) {
    AB::SequenceBank* bank = AB::SequenceBank::Create(image.data(), image.size(), nullptr, error, sizeof error);
    EXPECT_NE(bank, nullptr) << error;
    return bank;
  }
  char error[160] = {};
};

// The writer's image of the fixture's bank, built from records.
animbank::image::Bank FixtureRecords() {
  animbank::image::Bank bank;
  bank.auxiliary = {'A', 'U', 'X', '!'};
  animbank::image::FollowUp f6;
  f6.param = 0.5f, f6.requestKind = 6, f6.param1 = 1, f6.param2 = 2, f6.value = 3, f6.target = 6, f6.tag = 10;
  const float values[3] = {1.0f, 0.25f, -0.5f};
  std::memcpy(f6.requestValues, values, 12);
  animbank::image::FollowUp f3;
  f3.requestKind = 3, f3.value = 9;
  animbank::image::FollowUp f1;
  f1.requestKind = 1, f1.param2 = 2, f1.target = 0, f1.startFrame = 4;
  bank.followUps = {f6, f3, f1};
  animbank::image::Descriptor head;
  head.next = 1, head.position[0] = 3.0f, head.position[2] = 4.0f, head.heading = 0.25f;
  animbank::image::Descriptor second;
  second.member = 1;
  bank.descriptors = {head, second};
  for (int i = 0; i < 9; ++i) {
    animbank::image::Entry e;
    e.name = fx::kNames[i];
    e.kind = i == 0 ? 1 : static_cast<uint32_t>(i);
    bank.entries.push_back(e);
  }
  animbank::image::Entry& a = bank.entries[0];
  a.flags = 2, a.linkLabels = {5, 6}, a.linkFollowUps = {0, 1}, a.ownFollowUp = 2;
  a.followUp.requestKind = 1, a.followUp.param2 = 3, a.followUp.target = 1, a.followUp.startFrame = 7;
  for (int i = 0; i < 15; ++i) a.events.push_back({fx::kEventTypes[i], static_cast<int16_t>(i + 1), fx::EventBody(i)});
  animbank::image::Clip c0{"run_a", 0, 2, 24, 0, 24, 4, 3, 0.0f, 1.0f, 0};
  animbank::image::Clip c1{"run_b", 20, 2, 10, 0, 24, 4, 3, 0.0f, 1.0f, 1};
  a.payload = animbank::image::ClipPayload({c0, c1});
  bank.entries[1].flags = 7;
  bank.entries[1].payload = animbank::image::ClipPayload({});
  for (int i = 2; i < 9; ++i) bank.entries[i].kind = static_cast<uint32_t>(i);
  const std::vector<uint8_t> image = fx::Image();
  // The kind payloads the writer copies as they are (their offsets are
  // pinned by the reader's checks below).
  auto payloadOf = [&](int entry, size_t bytes) {
    // Each of entries 2..8 ends its payload where the next entry's kind word starts.
    (void)entry;
    return bytes;
  };
  (void)payloadOf;
  animbank::image::Bytes p2;
  p2.U8(1).U8(2).U16(0).U16(3).U16(9).F32(12.0f).F32(0.5f).F32(2.0f).U32(8).U32(1);
  p2.U16(50).U16(4).U16(6).U16(0).U16(53).U16(5).U16(7).U16(11).U16(0).U16(0).U16(0).U16(0);
  bank.entries[2].payload = p2.out;
  bank.entries[3].payload = animbank::image::MemberPayload({0, 1});
  bank.entries[4].payload = animbank::image::MemberPayload({1});
  animbank::image::Bytes p5;
  p5.U8(1).Pad4(0).U16(0).F32(0.25f).F32(3.0f).U16(0);
  bank.entries[5].payload = p5.out;
  animbank::image::Bytes p6;
  p6.F32(1.0f).F32(2.0f).F32(3.0f).U8(2).Pad4(0).U16(5).F32(-1.0f);
  for (int k = 0; k < 6; ++k) p6.F32(static_cast<float>(k));
  p6.U16(0);
  bank.entries[6].payload = p6.out;
  bank.entries[7].payload = animbank::image::MemberPayload({0, 1});
  animbank::image::Bytes p8;
  p8.U32(1).U32(22).U32(11).U16(5).U16(0).U16(3).U16(1).F32(1.0f).F32(2.0f).F32(0.5f).F32(-0.5f);
  bank.entries[8].payload = p8.out;
  return bank;
}

TEST_F(AnimBankTest, HandAssembledFileReadsEveryKindAndEventFormat) {
  AB::SequenceBank* bank = Load(fx::Image());
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->Number(), 0u);
  ASSERT_EQ(bank->Count(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_STREQ(bank->At(i)->name, fx::kNames[i]);
    EXPECT_EQ(bank->At(i)->GetKind(), static_cast<uint32_t>(i == 0 ? 1 : i)) << i;
    EXPECT_EQ(bank->FindByName(fx::kNames[i]), bank->At(i));
  }
  EXPECT_EQ(std::memcmp(bank->Auxiliary(), "AUX!", 4), 0);
  // Follow-ups of request kinds 6 (28 bytes), 3 (16) and 1 (20) in a row.
  ASSERT_EQ(bank->FollowUpCount(), 3);
  const AB::FollowUpRecord* f6 = bank->FollowUpAt(0);
  EXPECT_EQ(f6->tag, 10);
  EXPECT_EQ(f6->target, 6);
  ASSERT_NE(f6->request, nullptr);
  EXPECT_EQ(f6->request->GetType(), 6);
  const auto* request = static_cast<const AB::SequenceRequest*>(f6->request);
  EXPECT_EQ(request->Speed(), 1.0f);
  EXPECT_EQ(request->Phase(), 0.25f);
  EXPECT_EQ(request->TurnOffset(), -0.5f);
  EXPECT_EQ(bank->FollowUpAt(1)->value, 9);
  EXPECT_EQ(bank->FollowUpAt(1)->request, nullptr);
  EXPECT_EQ(bank->FollowUpAt(2)->startFrame, 4);

  const AB::Sequence* a = bank->At(0);
  EXPECT_EQ(a->flags, 2u);
  EXPECT_EQ(a->GetNumLinks(), 2);
  EXPECT_EQ(a->GetLink(1), 6);
  EXPECT_EQ(a->GetLink(2), 0);  // at the link count
  EXPECT_EQ(a->GetLinkedValue(1), 9.0f);
  EXPECT_EQ(a->GetLinkedValue(2), -1.0f);  // past the link count
  EXPECT_EQ(a->GetOwnEntry(), bank->FollowUpAt(2));
  EXPECT_EQ(a->GetFollowUpStartFrame(), 7.0f);
  EXPECT_EQ(a->GetFollowUpTarget(), bank->At(1));
  EXPECT_EQ(a->followUp.param2, 3);
  // Events in memory format.
  ASSERT_EQ(a->eventCount, 15);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(a->events[i]->type, fx::kEventTypes[i]);
    EXPECT_EQ(a->events[i]->frame, i + 1);
  }
  const AB::EventRecord* e = nullptr;
  ASSERT_TRUE(a->FindEventType27(&e));
  EXPECT_EQ(e->F32(4), 0.125f);
  EXPECT_EQ(e->U16(8), 40);
  EXPECT_EQ(e->U16(10), 72);
  ASSERT_TRUE(a->GetPhaseEvent(&e));
  EXPECT_EQ(e->F32(8), 0.0625f);
  ASSERT_TRUE(a->FindEventType42(&e));
  EXPECT_EQ(e->F32(4), 6.5f);
  EXPECT_FALSE(a->FindEventType20(&e));
  ASSERT_TRUE(a->FindEvent(28, &e));  // format 13: flag byte, E, A, B, C, D
  EXPECT_EQ(e->U8(4), 1);
  EXPECT_EQ(e->U32(8), 500u);
  EXPECT_EQ(e->U32(12), 100u);
  EXPECT_EQ(e->U32(16), 200u);
  EXPECT_EQ(e->U16(20), 300);
  EXPECT_EQ(e->U16(22), 400);
  ASSERT_TRUE(a->FindEvent(51, &e));  // format 17: flag (value -1 is not > 0), value, 44 bytes
  EXPECT_EQ(e->U8(4), 0);
  EXPECT_EQ(e->U32(8), 0xCAFEu);
  EXPECT_EQ(e->U8(12 + 43), 43);
  ASSERT_TRUE(a->FindEvent(37, &e));  // format 10: value, 2 pad, four floats
  EXPECT_EQ(e->U16(4), 5);
  EXPECT_EQ(e->F32(20), 4.5f);
  ASSERT_TRUE(a->FindEvent(36, &e));  // format 9: end, 2 pad, four values
  EXPECT_EQ(e->S16(4), 31);
  EXPECT_EQ(e->S16(14), 4);
  // Clips.
  const auto* clip = static_cast<const AB::ClipSequence*>(a);
  ASSERT_EQ(clip->clipCount, 2);
  EXPECT_STREQ(clip->clips[1].animation, "run_b");
  EXPECT_EQ(clip->GetDuration(), 30);
  // The other kinds' payloads.
  const auto* pres = static_cast<const AB::PresSequence*>(bank->At(2));
  ASSERT_EQ(pres->moveCount, 1);
  EXPECT_EQ(pres->moves[0].arrival, 9);
  EXPECT_TRUE(pres->moves[0].ground);
  EXPECT_EQ(pres->presEvents[1].S16(4), 7);
  const auto* vblend = static_cast<const AB::SequenceSet*>(bank->At(3));
  ASSERT_EQ(vblend->memberCount, 2);
  EXPECT_EQ(vblend->members[1], bank->At(1));
  EXPECT_EQ(static_cast<const AB::SpeedBlendSet*>(bank->At(5))->entries[0].b, 3.0f);
  const auto* dir = static_cast<const AB::DirectionBlendSet*>(bank->At(6));
  EXPECT_EQ(dir->entryCount, 2);
  EXPECT_EQ(dir->entries[0].y[2], 5.0f);
  const auto* cam = static_cast<const AB::CameraTrack*>(bank->At(8));
  ASSERT_EQ(cam->keyCount, 1u);
  EXPECT_EQ(cam->firstValue, 11u);
  EXPECT_EQ(cam->keys[0].outTangent, -0.5f);
  // Only clip sequences are sequences at an index.
  const AB::Sequence* s = a;
  EXPECT_FALSE(bank->GetSequenceAt(4, &s));
  EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(bank->GetSequenceAt(0x10001, &s));
  EXPECT_EQ(s, bank->At(1));
}

// The blend sets' fields the load computes from their members and entries,
// and the speed and direction sets' answers over them.
TEST_F(AnimBankTest, BlendSetsComputeTheirFieldsAtLoad) {
  namespace im = animbank::image;
  im::Bank records;
  auto event = [](uint16_t type, int16_t frame, const im::Bytes& body) {
    im::Event e;
    e.type = type, e.frame = frame, e.body = body.out;
    return e;
  };
  auto clip = [&](const char* name, int16_t length, std::vector<im::Event> events) {
    im::Entry e;
    e.name = name;
    im::Clip k;
    k.animation = name, k.length = length, k.outPoint = length;
    e.payload = im::ClipPayload({k});
    e.events = std::move(events);
    records.entries.push_back(e);
  };
  auto entry = [&](uint32_t kind, const char* name, const im::Bytes& payload) {
    im::Entry e;
    e.kind = kind, e.name = name, e.payload = payload.out;
    records.entries.push_back(e);
  };
  struct Speed {
    uint16_t index;
    float a, b;
  };
  auto speedSet = [](std::vector<Speed> entries) {
    im::Bytes b;
    b.U8(static_cast<uint32_t>(entries.size())).Pad4(0);
    for (const Speed& e : entries) {
      const size_t mark = b.out.size();
      b.U16(e.index).F32(e.a).F32(e.b).Pad4(mark);
    }
    return b;
  };
  struct Direction {
    uint16_t index;
    float cap, x[3], y[3];
  };
  auto directionSet = [](std::vector<Direction> entries) {
    im::Bytes b;
    b.F32(1.0f).F32(2.0f).F32(3.0f).U8(static_cast<uint32_t>(entries.size() + 1)).Pad4(0);
    for (const Direction& e : entries) {
      const size_t mark = b.out.size();
      b.U16(e.index).F32(e.cap);
      for (int k = 0; k < 3; ++k) b.F32(e.x[k]).F32(e.y[k]);
      b.Pad4(mark);
    }
    return b;
  };
  // 0 SLOW, 1 FAST, 2 MID: clips of 40, 20 and 30 frames.
  clip("SLOW", 40, {event(21, 0, im::Bytes().F32(0.25f).F32(0.0625f).F32(0.125f)),
                    event(27, 10, im::Bytes().F32(0.5f).U16(40).U16(72)), event(42, 0, im::Bytes().F32(2.0f))});
  records.entries.back().followUp.requestKind = 1, records.entries.back().followUp.target = 2;
  clip("FAST", 20, {event(27, 20, im::Bytes().F32(0.25f).U16(30).U16(60)), event(39, 0, im::Bytes().U32(8)),
                    event(42, 0, im::Bytes().F32(6.0f))});
  clip("MID", 30, {event(40, 0, im::Bytes().U32(static_cast<uint32_t>(-90)))});
  entry(3, "VSET", im::Bytes().U8(2).Pad4(0).U16(0).U16(0).U16(1).U16(0));
  entry(4, "FSET", im::Bytes().U8(3).Pad4(0).U16(0).U16(0).U16(1).U16(0).U16(2).U16(0));
  entry(5, "SPEED", speedSet({{1, -0.5f, 1.0f}, {2, 0.25f, 4.0f}, {0, 0.1f, -1.0f}}));
  entry(5, "SPEED2", speedSet({{2, 0.0f, 3.0f}}));
  entry(5, "ODD", speedSet({{9, 0.0f, 1.0f}}));  // names a later entry
  entry(6, "DIR", directionSet({{5, 6.0f, {-1, -1, -1}, {0.0f, 0.25f, 0.5f}}, {6, -1.0f, {0, 5, 9}, {0.5f, 0.5f, 0.5f}}}));
  entry(6, "DIR2", directionSet({{0, -1.0f, {0, 5, 9}, {0, 0, 0}}}));  // names a clip
  std::vector<uint8_t> image;
  std::string message;
  ASSERT_TRUE(im::Write(records, &image, &message)) << message;
  AB::SequenceBank* bank = Load(image);
  ASSERT_NE(bank, nullptr);
  const AB::Sequence *slow = bank->At(0), *fast = bank->At(1), *mid = bank->At(2);

  // Key values 2 and 6, the phase record's turn range, the first member's
  // follow-up request.
  const auto* vset = static_cast<const AB::ValueBlendSet*>(bank->At(3));
  EXPECT_EQ(vset->firstMember, slow);
  EXPECT_FLOAT_EQ(vset->largest, 6.0f);
  EXPECT_FLOAT_EQ(vset->smallest, 2.0f);
  EXPECT_FLOAT_EQ(vset->turnLow, 0.1875f);
  EXPECT_FLOAT_EQ(vset->turnHigh, 0.375f);
  ASSERT_NE(vset->GetFollowUpRequest(), nullptr);
  EXPECT_EQ(vset->GetFollowUpRequest(), slow->GetFollowUpRequest());

  // Contact frames 10 and 20; MID has no contact and leaves its record zero.
  const auto* fset = static_cast<const AB::FrameBlendSet*>(bank->At(4));
  EXPECT_EQ(fset->smallestContact, 10);
  EXPECT_EQ(fset->largestContact, 20);
  ASSERT_NE(fset->records, nullptr);
  EXPECT_EQ(fset->records[1].contactFrame, 20);
  EXPECT_FLOAT_EQ(fset->records[1].a, 30.0f);
  EXPECT_FLOAT_EQ(fset->records[1].v, 0.25f);
  EXPECT_FLOAT_EQ(fset->records[1].b, 60.0f);
  EXPECT_EQ(fset->records[1].member, fast);
  EXPECT_EQ(fset->records[2].member, nullptr);

  // Sorted by speed: SLOW (B negative, no motion: 0), MID (B 4), FAST (its
  // event 39: 8); a negative A is no offset; lengths from the clips.
  const auto* speed = static_cast<const AB::SpeedBlendSet*>(bank->At(5));
  struct Row {
    const AB::Sequence* sequence;
    float speed, offset, length;
  } rows[] = {{slow, 0.0f, 0.1f, 40.0f}, {mid, 4.0f, 0.25f, 30.0f}, {fast, 8.0f, 0.0f, 20.0f}};
  ASSERT_EQ(speed->entryCount, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(speed->entries[i].sequence, rows[i].sequence) << i;
    EXPECT_FLOAT_EQ(speed->entries[i].speed, rows[i].speed) << i;
    EXPECT_FLOAT_EQ(speed->entries[i].phaseOffset, rows[i].offset) << i;
    EXPECT_FLOAT_EQ(speed->entries[i].length, rows[i].length) << i;
    EXPECT_FLOAT_EQ(speed->entries[i].rate, 1.0f) << i;
  }
  EXPECT_FLOAT_EQ(speed->Direction(), 0.0f);
  EXPECT_FLOAT_EQ(speed->MinSpeed(), 0.0f);
  EXPECT_FLOAT_EQ(speed->MaxSpeed(), 8.0f);
  EXPECT_FLOAT_EQ(speed->Duration(6.0f), 24.0f);  // half of 1/30 and 1/20 a frame
  EXPECT_FLOAT_EQ(speed->factor, 0.5f);
  EXPECT_FLOAT_EQ(speed->Duration(20.0f), 20.0f);  // held at the fastest
  const auto* speed2 = static_cast<const AB::SpeedBlendSet*>(bank->At(6));
  EXPECT_FLOAT_EQ(speed2->Direction(), -0.25f);  // MID's event 40: -90 degrees
  EXPECT_FLOAT_EQ(speed2->Duration(3.0f), 1.0f);  // one entry
  EXPECT_FLOAT_EQ(speed2->MaxSpeed(), 1.0f);
  // An entry naming no earlier clip sequence is left out.
  const auto* odd = static_cast<const AB::SpeedBlendSet*>(bank->At(7));
  EXPECT_EQ(odd->entryCount, 0);
  EXPECT_FLOAT_EQ(odd->Duration(1.0f), 1.0f);

  // By turn: SPEED's entry (turn 0), SPEED2's (0.25), then the closing copy
  // of the first at turn 1.
  const auto* dir = static_cast<const AB::DirectionBlendSet*>(bank->At(8));
  ASSERT_EQ(dir->entryCount, 3);
  EXPECT_EQ(dir->entries[0].set, speed);
  EXPECT_EQ(dir->entries[1].set, speed2);
  EXPECT_FLOAT_EQ(dir->entries[1].turn, 0.25f);
  EXPECT_EQ(dir->entries[2].set, speed);
  EXPECT_FLOAT_EQ(dir->entries[2].turn, 1.0f);
  EXPECT_FLOAT_EQ(dir->entries[0].x[1], 5.0f);  // the defaults of negative speeds
  EXPECT_FLOAT_EQ(dir->entries[0].x[2], 9.0f);
  EXPECT_FLOAT_EQ(dir->speedStep, 0.4f);
  EXPECT_FLOAT_EQ(dir->MaxSpeed(0.0f), 6.0f);       // SPEED's cap
  EXPECT_FLOAT_EQ(dir->MaxSpeed(0.125f), 3.5f);     // half the cap, half SPEED2's 1
  EXPECT_FLOAT_EQ(dir->Duration(0.125f, 6.0f), 12.5f);
  EXPECT_FLOAT_EQ(dir->CycleRate(0.125f, 6.0f), 0.08f);
  dir->SelectTurn(-0.5f);  // half way round: between SPEED2 and the closing copy
  EXPECT_EQ(dir->lower, 1);
  EXPECT_EQ(dir->upper, 2);
  EXPECT_FLOAT_EQ(dir->factor, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(dir->lowerOffset, 0.5f);     // SPEED2's curve at the stored speed 6
  EXPECT_FLOAT_EQ(dir->upperOffset, 0.3125f);  // SPEED's: a quarter of the way from 0.25 to 0.5
  // The same turn asked again selects the same; once its fields or the
  // stored speed were changed since (a sample stores its own speed), it
  // selects afresh rather than keep what it chose before.
  dir->SelectTurn(-0.5f);
  EXPECT_EQ(dir->lower, 1);
  EXPECT_FLOAT_EQ(dir->factor, 1.0f / 3.0f);
  dir->lower = 0, dir->upper = 1, dir->factor = 0.0f;
  dir->SelectTurn(-0.5f);
  EXPECT_EQ(dir->lower, 1);
  EXPECT_EQ(dir->upper, 2);
  EXPECT_FLOAT_EQ(dir->factor, 1.0f / 3.0f);
  dir->speed = 0.0f;
  dir->SelectTurn(-0.5f);
  EXPECT_FLOAT_EQ(dir->upperOffset, dir->entries[2].y[0]);  // SPEED's curve at its first point
  dir->Duration(-0.5f, 6.0f);  // stores the speed 6 again
  EXPECT_FLOAT_EQ(dir->upperOffset, 0.3125f);
  // The speed-change table: at speed 0 a cycle takes SLOW's 40 frames.
  EXPECT_FLOAT_EQ(dir->speedChange[0], 0.0f);
  EXPECT_FLOAT_EQ(dir->speedChange[1], 1.0f / 40.0f);
  EXPECT_FLOAT_EQ(dir->SpeedChangePhase(0.0f, 0.4f), 1.0f / 40.0f);
  EXPECT_FLOAT_EQ(dir->SpeedChangePhase(0.4f, 0.0f), 1.0f / 40.0f);
  EXPECT_FLOAT_EQ(dir->SpeedChangePhase(0.0f, 100.0f), dir->SpeedChangePhase(0.0f, 6.0f));  // held at the top
  EXPECT_GE(dir->speedChangeCount, 17);
  EXPECT_LE(dir->speedChangeCount, 18);
  // An entry naming no speed set is left out, and with it the closing copy:
  // the set answers as one without entries and makes no speed-change table.
  const auto* dir2 = static_cast<const AB::DirectionBlendSet*>(bank->At(9));
  EXPECT_EQ(dir2->entryCount, 0);
  EXPECT_EQ(dir2->speedChangeCount, 0);
  EXPECT_FLOAT_EQ(dir2->MaxSpeed(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(dir2->Duration(0.0f, 5.0f), 1.0f);
}

TEST_F(AnimBankTest, WriterLaysTheFixtureOutByteForByte) {
  std::vector<uint8_t> written;
  std::string message;
  ASSERT_TRUE(animbank::image::Write(FixtureRecords(), &written, &message)) << message;
  std::vector<uint8_t> expected = fx::Image();
  ASSERT_EQ(written.size(), expected.size());
  std::memcpy(expected.data() + 24, written.data() + 24, 4);  // C: the writer's own count
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(written[i], expected[i]) << "offset " << i;
}

TEST_F(AnimBankTest, AlternativesAndDescriptors) {
  AB::SequenceBank* bank = Load(fx::Image());
  ASSERT_NE(bank, nullptr);
  const AB::Sequence* a = bank->At(0);
  const AB::Sequence* b = bank->At(1);
  EXPECT_EQ(a->CountAlternatives(), 2);
  EXPECT_EQ(b->CountAlternatives(), 2);
  EXPECT_EQ(bank->GetAlternativeId(a, 1), 1u);
  EXPECT_EQ(bank->GetAlternativeId(a, 2), 0xFFFFu);
  EXPECT_EQ(b->GetAlternativeIndex(), 1);
  EXPECT_EQ(b->GetGroupHead(), a);
  EXPECT_TRUE(a->IsGroupHead());
  EXPECT_FALSE(b->IsGroupHead());
  EXPECT_EQ(bank->At(2)->CountAlternatives(), 1);
  float distance = 0, direction = 0;
  a->OffsetTo(b, &distance, &direction);
  EXPECT_FLOAT_EQ(distance, 5.0f);
  EXPECT_NEAR(direction, 0.1024164f, 1e-5f);  // atan2(3, 4) in turns
  EXPECT_FLOAT_EQ(a->HeadingDifference(b), 0.25f);
  EXPECT_FLOAT_EQ(b->HeadingChangeToGroupHead(), -0.25f);
}

// Banks of kind-1 entries in group 0 with the given flags, named N0000...
std::vector<uint8_t> FlagBank(const std::vector<uint32_t>& flags, int extraGroupEntries = 0) {
  animbank::image::Bank bank;
  for (size_t i = 0; i < flags.size(); ++i) {
    animbank::image::Entry e;
    char name[32];
    std::snprintf(name, sizeof name, "N%04zu", i);
    e.name = name;
    e.flags = flags[i];
    e.payload = animbank::image::ClipPayload({});
    bank.entries.push_back(e);
  }
  for (int i = 0; i < extraGroupEntries; ++i) {
    animbank::image::Entry e;
    e.name = "Z" + std::to_string(i);
    e.group = 1;
    e.payload = animbank::image::ClipPayload({});
    bank.entries.push_back(e);
  }
  std::vector<uint8_t> image;
  std::string message;
  EXPECT_TRUE(animbank::image::Write(bank, &image, &message)) << message;
  return image;
}

TEST_F(AnimBankTest, NamesAreHashedWholeUpTo1024ThenAsLookedUp) {
  AB::SequenceBank* small = Load(FlagBank(std::vector<uint32_t>(1024, 0)));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->HashedNames(), 1024);
  EXPECT_EQ(small->FindByName("N1023"), small->At(1023));
  AB::SequenceBank* large = Load(FlagBank(std::vector<uint32_t>(1025, 0)));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->HashedNames(), 0);
  EXPECT_EQ(large->FindByName("N0500"), large->At(500));
  EXPECT_EQ(large->HashedNames(), 1);
  EXPECT_EQ(large->FindByName("N0500"), large->At(500));
  EXPECT_EQ(large->HashedNames(), 1);
  EXPECT_EQ(large->FindByName("N1024"), large->At(1024));
  EXPECT_EQ(large->FindByName("ZZZZ"), nullptr);  // above every name
  EXPECT_EQ(large->FindByName("A"), nullptr);
  EXPECT_EQ(large->FindByName("N05"), nullptr);
}

TEST_F(AnimBankTest, FindFirstMasksAndRuns) {
  // Group 0: flags 2, 0, 7, 1, then two entries of group 1.
  AB::SequenceBank* bank = Load(FlagBank({2, 0, 7, 1}, 2));
  ASSERT_NE(bank, nullptr);
  struct Case {
    int32_t mask;
    bool exact;
    std::vector<int> found;
  } cases[] = {
      {0, false, {1}},           // only entries without flags
      {-1, true, {0, 1, 2, 3}},  // every entry; -1 clears exact
      {6, true, {2}},            // flags 2 lacks bit 4
      {6, false, {0, 2}},        // any bit
      {1, false, {2, 3}},
  };
  for (const Case& c : cases) {
    std::vector<int> found;
    for (const AB::Sequence* s = bank->FindFirst(1, 0, c.mask, c.exact); s; s = bank->FindNext()) found.push_back(s->Index());
    EXPECT_EQ(found, c.found) << "mask " << c.mask;
  }
  EXPECT_EQ(bank->FindFirst(1, 1, -1, false), bank->At(4));
  EXPECT_EQ(bank->FindNext(), bank->At(5));
  EXPECT_EQ(bank->FindNext(), nullptr);
  EXPECT_EQ(bank->FindNext(), nullptr);
  EXPECT_EQ(bank->FindFirst(7, 0, -1, false), nullptr);  // no run of that kind
  // A second bank (number 1) continues its own search after the last match.
  AB::SequenceBank* second = Load(FlagBank({1, 1}));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Number(), 1u);
  EXPECT_EQ(second->FindFirst(1, 0, 1, false), second->At(0));
  EXPECT_EQ(second->FindNext(), second->At(1));
  const AB::Sequence* found = nullptr;
  EXPECT_TRUE(AB::FindBankEntry(0x10001, &found));
  EXPECT_EQ(found, second->At(1));
  EXPECT_FALSE(AB::FindBankEntry(0x20000, &found));
  EXPECT_EQ(found, nullptr);
}

// A value set's turn range from its members' phase records (event 21, else
// 20: p, q, r): low from p - q, high from r + p, the whole turn when either
// wraps the wrong way; and a frame set's first member's request values.
TEST_F(AnimBankTest, ValueSetTurnRangesAndFrameSetRequestValues) {
  namespace im = animbank::image;
  const struct {
    const char* what;
    uint16_t type;
    float p, q, r, low, high;
  } cases[] = {
      {"p - q wraps above 0 with p below 0: the whole turn", 21, -0.1f, -0.3f, 0.0f, -0.5f, 0.5f},
      {"r + p wraps below 0 with p above 0: the whole turn", 21, 0.3f, 0.0f, 0.3f, -0.5f, 0.5f},
      {"a plain window", 21, 0.25f, 0.0625f, 0.125f, 0.1875f, 0.375f},
      {"event 20 without 21", 20, -0.125f, 0.125f, 0.25f, -0.25f, 0.125f},
  };
  for (const auto& c : cases) {
    im::Bank records;
    im::Entry clip;
    clip.name = "M";
    im::Clip k;
    k.animation = "M", k.length = 30, k.outPoint = 30;
    clip.payload = im::ClipPayload({k});
    im::Event phase;
    phase.type = c.type, phase.frame = 0, phase.body = im::Bytes().F32(c.p).F32(c.q).F32(c.r).out;
    im::Event contact;
    contact.type = 27, contact.frame = 12, contact.body = im::Bytes().F32(0.5f).U16(3).U16(4).out;
    clip.events = {phase, contact};
    clip.ownFollowUp = 0;
    im::FollowUp request;
    request.requestKind = 6, request.target = 0;
    const float values[3] = {4.5f, 0.25f, -0.125f};
    std::memcpy(request.requestValues, values, sizeof values);
    records.followUps.push_back(request);
    records.entries.push_back(clip);
    for (uint32_t kind : {3u, 4u}) {
      im::Entry set;
      set.kind = kind, set.name = kind == 3 ? "V" : "W";
      set.payload = im::Bytes().U8(1).Pad4(0).U16(0).U16(0).out;
      records.entries.push_back(set);
    }
    std::vector<uint8_t> image;
    std::string message;
    ASSERT_TRUE(im::Write(records, &image, &message)) << message;
    AB::SequenceBank* bank = Load(image);
    ASSERT_NE(bank, nullptr);
    const auto* v = static_cast<const AB::ValueBlendSet*>(bank->At(1));
    EXPECT_FLOAT_EQ(v->turnLow, c.low) << c.what;
    EXPECT_FLOAT_EQ(v->turnHigh, c.high) << c.what;
    const auto* w = static_cast<const AB::FrameBlendSet*>(bank->At(2));
    EXPECT_FLOAT_EQ(w->GetFirstRequestValue0(), 4.5f);
    EXPECT_FLOAT_EQ(w->GetFirstRequestValue1(), 0.25f);
    EXPECT_FLOAT_EQ(w->GetFirstRequestValue2(), -0.125f);
    int smallest, largest;
    w->GetRange(&smallest, &largest);
    EXPECT_EQ(smallest, 12);
    EXPECT_EQ(largest, 12);
    bank->Release();
  }
}

// Sampling holds a clip's time between its in and out points at its rate:
// a clip whose two bounds cross there (or are no numbers) is refused at
// load, naming the clip, instead of handing sampling an empty range.
TEST_F(AnimBankTest, ClipsWhoseSampledBoundsCrossAreRefused) {
  namespace im = animbank::image;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    int16_t in, out;
    float rate;
    bool loads;
  } cases[] = {
      {0, 30, 1.0f, true},   {12, 12, 2.0f, true},  {0, 0, 0.0f, true},    {-5, 10, 0.5f, true},
      {20, 10, 1.0f, false}, {10, 20, -1.0f, false}, {0, 30, nan, false}, {0, 30, inf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << ".." << c.out << " at " << c.rate);
    im::Bank records;
    im::Entry entry;
    entry.name = "M";
    im::Clip fine, k;
    fine.animation = "F", fine.length = 30, fine.outPoint = 30;
    k.animation = "M", k.length = 30, k.inPoint = c.in, k.outPoint = c.out, k.rate = c.rate;
    entry.payload = im::ClipPayload({fine, k});
    records.entries.push_back(entry);
    std::vector<uint8_t> image;
    std::string message;
    ASSERT_TRUE(im::Write(records, &image, &message)) << message;
    AB::SequenceBank* bank = AB::SequenceBank::Create(image.data(), image.size(), nullptr, error, sizeof error);
    EXPECT_EQ(bank != nullptr, c.loads) << error;
    if (bank) {
      bank->Release();
    } else {
      EXPECT_NE(std::strstr(error, "clip 1"), nullptr) << error;
    }
  }
}

TEST_F(AnimBankTest, MalformedImagesAreRefusedAndAReloadKeepsTheBank) {
  const std::vector<uint8_t> good = fx::Image();
  AB::SequenceBank* bank = Load(good);
  ASSERT_NE(bank, nullptr);
  // Every cut of the image is refused.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    ASSERT_FALSE(bank->Load(good.data(), cut, nullptr, true, error, sizeof error)) << cut;
    ASSERT_NE(error[0], 0);
    ASSERT_EQ(std::strchr(error, '\n'), nullptr);
  }
  // Entry 0's common record starts after header, pool, aux, table,
  // follow-ups and descriptors.
  size_t poolBytes = 0;
  for (const char* name : fx::kNames) poolBytes += std::strlen(name) + 1;
  const size_t pool = 28, table = pool + poolBytes + 4, followUps = table + 36, descriptors = followUps + 64,
               entry0 = descriptors + 9 * 24 + 4;
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> image = good;
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
    return image;
  };
  const auto nameOrder = good.size() - 36;
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"name offset past the pool", patched(entry0, {200, 0, 0, 0})},
      {"table names a missing entry", patched(table + 8, {9, 0, 0, 0})},
      {"follow-up target past the entries", patched(followUps + 12, {9, 0})},
      {"descriptor chain loops", patched(descriptors + 24 + 2, {0, 0})},
      {"event type 55", patched(entry0 + 48, {55, 0})},
      {"names out of order", patched(nameOrder, {0, 0, 0, 0})},
      {"kind 9", patched(descriptors + 9 * 24, {9, 0, 0, 0})},
      {"65535 entries", patched(4, {0xFF, 0xFF, 0, 0})},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(bank->Load(c.image.data(), c.image.size(), nullptr, true, error, sizeof error)) << c.what;
    EXPECT_EQ(std::strchr(error, '\n'), nullptr) << c.what;
    EXPECT_NE(error[0], 0) << c.what;
  }
  // A huge camera key count in an image that ends right after it: the walk
  // stops at the short header instead of looping over keys that are not
  // there (it used to spin for minutes).
  {
    const size_t keys = nameOrder - 36;  // count, two values, one 24-byte key
    std::vector<uint8_t> image = patched(keys, {0xFF, 0xFF, 0xFF, 0xFF});
    image.resize(keys + 4);
    EXPECT_FALSE(bank->Load(image.data(), image.size(), nullptr, true, error, sizeof error));
    EXPECT_NE(std::strstr(error, "entry 8"), nullptr) << error;
  }
  EXPECT_EQ(bank->Count(), 9);
  EXPECT_EQ(bank->FindByName("SET"), bank->At(7));
  // A member that is not read before its set (VBLEND's second member
  // pointing at itself, or past the bank) is a null member, not a fault.
  for (const uint8_t index : {3, 200}) {
    std::vector<uint8_t> image = good;
    // The end of its follow-up record (target none, tag 0), then two members.
    const std::vector<uint8_t> vblend = {0xFF, 0xFF, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    auto at = std::search(image.begin() + static_cast<long>(entry0), image.end(), vblend.begin(), vblend.end());
    ASSERT_NE(at, image.end());
    at[12] = index;
    ASSERT_TRUE(bank->Load(image.data(), image.size(), nullptr, true, error, sizeof error)) << error;
    const auto* set = static_cast<const AB::SequenceSet*>(bank->At(3));
    ASSERT_EQ(set->memberCount, 2);
    EXPECT_EQ(set->members[0], bank->At(0));
    EXPECT_EQ(set->members[1], nullptr) << int{index};
  }
  // A reload of a good image keeps the bank's number and registration.
  EXPECT_TRUE(bank->Load(good.data(), good.size(), nullptr, true, error, sizeof error)) << error;
  EXPECT_EQ(AB::BankCount(), 1);
  EXPECT_EQ(bank->FindByName("SET"), bank->At(7));
}

TEST_F(AnimBankTest, FiveBanksAtMost) {
  const std::vector<uint8_t> good = fx::Image();
  for (int i = 0; i < 5; ++i) ASSERT_NE(Load(good), nullptr);
  EXPECT_EQ(AB::SequenceBank::Create(good.data(), good.size(), nullptr, error, sizeof error), nullptr);
  EXPECT_NE(error[0], 0);
  AB::BankAt(2)->Release();  // numbers are not reused
  AB::SequenceBank* next = Load(good);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->Number(), 5u);
}

TEST_F(AnimBankTest, WriterRefusesWhatTheReaderCouldNotFind) {
  animbank::image::Bank bank = FixtureRecords();
  std::vector<uint8_t> image;
  std::string message;
  animbank::image::Bank twice = bank;
  twice.entries[1].name = "CLIP_A";
  EXPECT_FALSE(animbank::image::Write(twice, &image, &message));
  animbank::image::Bank hash = bank;
  hash.entries[0].name = "Ez";  // h * 33 + c gives both 2399 before the terminator
  hash.entries[1].name = "FY";
  EXPECT_FALSE(animbank::image::Write(hash, &image, &message));
  EXPECT_NE(message.find("hash"), std::string::npos);
  animbank::image::Bank split = bank;
  split.entries[2].kind = 1;  // CLIP_A, CLIP_B, PRES as a clip after ... the run stays whole
  EXPECT_TRUE(animbank::image::Write(split, &image, &message)) << message;
  split.entries[4].kind = 1;  // a clip after the kind-3 entry splits the clips' run
  EXPECT_FALSE(animbank::image::Write(split, &image, &message));
}

}  // namespace
