#include "anim/seqbank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/seqbank/seqbank_writer.h"

namespace {

using Animation::Sequence;
using Animation::SequenceBank;

// One sequence "KICK" (kind 1, group 2, flags 0x810, 24 ticks, speed 1.5,
// turn -0.25) with two events: 27 at 12 (offset -3, distance 20, height 5,
// angle 0.5) and 28 at 12. Written out byte by byte.
std::vector<uint8_t> HandMadeBank() {
  std::vector<uint8_t> b = {'K', 'S', 'Q', 'B', 1, 0, 1, 0, 2, 0, 0, 0};
  std::vector<uint8_t> seq(56, 0);
  std::memcpy(seq.data(), "KICK", 4);
  const uint8_t fields[] = {1, 0, 2, 0, 0x10, 0x08, 0, 0, 24, 0, 0, 0,
                            0x00, 0x00, 0xC0, 0x3F,   // 1.5f
                            0x00, 0x00, 0x80, 0xBE,   // -0.25f
                            2};
  std::memcpy(seq.data() + 32, fields, sizeof fields);
  b.insert(b.end(), seq.begin(), seq.end());
  const uint8_t events[40] = {27, 0, 12, 0, 0xFD, 0xFF, 20, 0, 5, 0, 0, 0, 0x00, 0x00, 0x00, 0x3F, 0, 0, 0, 0,
                              28, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), events, events + 40);
  return b;
}

TEST(SeqBank, ReadsTheLayout) {
  const std::vector<uint8_t> image = HandMadeBank();
  char error[128] = "";
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), error, sizeof error)) << error;
  int index = 7;
  const Sequence* s = SequenceBank::FindByName("KICK", &index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(s->kind, 1);
  EXPECT_EQ(s->group, 2);
  EXPECT_EQ(s->flags, 0x810u);
  EXPECT_EQ(s->duration, 24);
  EXPECT_EQ(s->speed, 1.5f);
  EXPECT_EQ(s->turn, -0.25f);
  ASSERT_EQ(s->eventCount, 2);
  const Animation::SequenceEvent* contact = s->FindEvent(Animation::SEQEVENT_CONTACT);
  ASSERT_NE(contact, nullptr);
  EXPECT_EQ(contact->frameOffset, -3);
  EXPECT_EQ(contact->distance, 20);
  EXPECT_EQ(contact->height, 5);
  EXPECT_EQ(contact->angle, 0.5f);
  EXPECT_EQ(s->FindEvent(Animation::SEQEVENT_STRIKE)->time, 12);
  EXPECT_EQ(s->FindEvent(53), nullptr);
  EXPECT_EQ(SequenceBank::FindByName("kick", &index), nullptr);
  EXPECT_EQ(index, -1);
  // The writer gives the same bytes from the text.
  std::vector<seqbank::Entry> entries;
  std::string why;
  ASSERT_TRUE(seqbank::Parse("seq KICK kind=1 group=2 flags=0x810 duration=24 speed=1.5 turn=-0.25\n"
                             "event 27 12 offset=-3 distance=20 height=5 angle=0.5  # contact\n"
                             "event 28 12\n",
                             "t", &entries, &why))
      << why;
  std::vector<uint8_t> written;
  ASSERT_TRUE(seqbank::Write(entries, &written, &why)) << why;
  EXPECT_EQ(written, image);
}

TEST(SeqBank, MalformedImagesAreRefused) {
  const std::vector<uint8_t> good = HandMadeBank();
  struct Case {
    const char* what;
    size_t at;  // byte to change (or the new size when resize is set)
    uint8_t value;
    bool resize;
    const char* message;
  } cases[] = {
      {"magic", 0, 'X', false, "not a sequence bank"},
      {"version", 4, 2, false, "version 2"},
      {"count past the data", 6, 3, false, "the counts need"},
      {"event count past the data", 8, 9, false, "the counts need"},
      {"too many sequences", 7, 0x10, false, "more than the bank holds"},
      {"name without NUL", 12 + 4, 0, false, nullptr},  // fixed below
      {"empty name", 12, 0, false, "has no name"},
      {"zero duration", 12 + 40, 0, false, "lasts 0 ticks"},
      {"events past the table", 12 + 42, 1, false, "names events"},
      {"truncated", 60, 0, true, "the counts need"},
      {"header only", 8, 0, true, "no header"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.resize) {
      bad.resize(c.at);
    } else if (c.message == nullptr) {
      std::memset(bad.data() + 12, 'A', 32);  // the name fills all 32 bytes
    } else {
      bad[c.at] = c.value;
    }
    char error[128] = "";
    EXPECT_FALSE(SequenceBank::Load(bad.data(), bad.size(), error, sizeof error)) << c.what;
    EXPECT_NE(std::strstr(error, c.message ? c.message : "has no name"), nullptr) << c.what << ": " << error;
    EXPECT_EQ(SequenceBank::Count(), 0);
  }
  EXPECT_FALSE(SequenceBank::Load(nullptr, 0, nullptr, 0));
}

TEST(SeqBank, SearchByKindGroupAndFlags) {
  std::vector<seqbank::Entry> entries;
  std::string why;
  ASSERT_TRUE(seqbank::Parse("seq A kind=1 group=0 flags=0x11 duration=5\n"
                             "seq B kind=1 group=1 flags=0x01 duration=5\n"
                             "seq C kind=2 group=0 flags=0x11 duration=5\n"
                             "seq D kind=1 group=0 flags=0x10 duration=5\n",
                             "t", &entries, &why));
  std::vector<uint8_t> image;
  ASSERT_TRUE(seqbank::Write(entries, &image, &why));
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), nullptr, 0));
  auto names = [](const Sequence* s) {
    std::string out;
    for (; s; s = SequenceBank::FindNext()) out += s->name;
    return out;
  };
  struct Case {
    int kind, group;
    uint32_t mask;
    bool exact;
    const char* found;
  } cases[] = {{1, 0, 0, false, "AD"}, {1, 0xFFFF, 0x01, false, "AB"}, {1, 0xFFFF, 0x10, true, "D"},
               {1, 0, 0x11, true, "A"}, {3, 0xFFFF, 0, false, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(names(SequenceBank::FindFirst(c.kind, c.group, c.mask, c.exact)), c.found) << c.kind << c.group;
}

TEST(SeqBank, WriterRefusesWhatTheBankCannotHold) {
  const char* bad[] = {
      "event 28 1\n",                                      // before any seq
      "seq A speed=fast\n",                                // bad number
      "seq A colour=3\n",                                  // unknown field
      "seq A\nseq A\n",                                    // repeated name
      "seq ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456\n",           // name too long
      "seq A duration=0\n",                                // no duration
      "seq A\nevent 28 70000\n",                           // time out of range
      "bogus line\n",
  };
  for (const char* text : bad) {
    std::vector<seqbank::Entry> entries;
    std::vector<uint8_t> image;
    std::string why;
    EXPECT_FALSE(seqbank::Parse(text, "t", &entries, &why) && seqbank::Write(entries, &image, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

}  // namespace
