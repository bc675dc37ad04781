/*
 * Checks the sequence bank's binary format from both ends: a hand-written image is loaded and read
 * back field by field, and the text compiler must produce the same bytes from the matching text.
 * The hand-written image is the reference for the layout, so a format change has to be made in its
 * bytes, in its text and in the offsets the malformed cases patch. The remaining tests compile
 * small texts to exercise the searches, and feed broken input to the loader and the writer.
 * SequenceBank holds one loaded bank behind static calls, so each test that queries it loads its
 * own image first.
 */
#include "anim/seqbank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/seqbank/seqbank_writer.h"

namespace {

using Animation::Sequence;
using Animation::SequenceBank;

// Two sequences written out byte by byte. "KICK": plain, category 14, kind
// 1, group 2, flags 0x810, 24 ticks, speed 1.5, turn -0.25, blend 6, bank
// entry (travel 3, direction 0.25, phase 0.5), own entry (travel 2,
// direction -0.125), follows on with itself and loops back, with two
// events: 27 at 12 (offset -3, distance 20, height 5, angle 0.5) and 21 at
// 12 (angle 0.25, window 0.125 below and 0.0625 above). "G": a group of 2
// ticks whose one member is KICK and whose one link is KICK too.
std::vector<uint8_t> HandMadeBank() {
  // The 16-byte header is little-endian: four bytes of magic, a 16-bit version (3), a 16-bit
  // sequence count (2), then 32-bit counts of events (2) and references (2). The tables follow in
  // that same order, without gaps.
  std::vector<uint8_t> b = {'K', 'S', 'Q', 'B', 3, 0, 2, 0, 2, 0, 0, 0, 2, 0, 0, 0};
  // Each record takes 104 bytes: 48 for the zero-padded name, then 56 of fields. Starting from
  // zeros leaves unset fields at 0, which the byte comparison with the writer's output relies on.
  std::vector<uint8_t> kick(104, 0), group(104, 0);
  std::memcpy(kick.data(), "KICK", 4);
  const uint8_t fields[] = {1, 14, 1, 0, 2, 0, 24, 0, 0x10, 0x08, 0, 0,
                            0x00, 0x00, 0xC0, 0x3F,   // speed 1.5f
                            0x00, 0x00, 0x80, 0xBE,   // turn -0.25f
                            0x00, 0x00, 0xC0, 0x40,   // blend 6.0f
                            0x00, 0x00, 0x40, 0x40,   // travel 3.0f
                            0x00, 0x00, 0x80, 0x3E,   // direction 0.25f
                            0x00, 0x00, 0x00, 0x3F,   // phase 0.5f
                            0x00, 0x00, 0x00, 0x40,   // own travel 2.0f
                            0x00, 0x00, 0x00, 0xBE,   // own direction -0.125f
                            0, 0,                     // follow-up: sequence 0
                            0, 0, 0, 0,               // first event 0, first reference 0
                            2, 0, 0, 0, 1, 0};        // 2 events, no lists, loops back
  // The fields start at record offset 48, which gives the offsets patched further down: duration
  // at 48 + 6 = 54, speed at 60, follow-up at 92, first event at 94, member count at 99, loop byte
  // at 102.
  std::memcpy(kick.data() + 48, fields, sizeof fields);
  std::memcpy(group.data(), "G", 1);
  const uint8_t groupFields[] = {7, 0, 0, 0, 0, 0, 2, 0};
  std::memcpy(group.data() + 48, groupFields, sizeof groupFields);
  // 0xFFFF marks no follow-up, since 0 is a valid index (KICK). The first event is 2, the end of
  // the event table, although the group has no events; the writer's image has to carry the same
  // value. Byte 99 counts the member and byte 101 the link.
  const uint8_t groupTail[] = {0xFF, 0xFF, 2, 0, 0, 0, 0, 1, 0, 1, 0, 0};  // no follow-up; refs 0..1
  std::memcpy(group.data() + 92, groupTail, sizeof groupTail);
  b.insert(b.end(), kick.begin(), kick.end());
  b.insert(b.end(), group.begin(), group.end());
  // Events take 28 bytes each: type, time, signed frame offset, distance and height as 16-bit
  // values, two zero bytes, the angle at 12, four zero bytes, then the window's below at 20 and
  // above at 24. The offset 0xFD 0xFF is 0xFFFD, which is -3.
  const uint8_t events[56] = {27, 0, 12, 0, 0xFD, 0xFF, 20, 0, 5, 0, 0, 0, 0x00, 0x00, 0x00, 0x3F, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0,
                              21, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3E, 0, 0, 0, 0,
                              0x00, 0x00, 0x00, 0x3E,   // below 0.125f
                              0x00, 0x00, 0x80, 0x3D};  // above 0.0625f
  b.insert(b.end(), events, events + 56);
  // Two 16-bit sequence indices, both 0 for KICK: one is the group's member and the other its
  // link. The whole image is 16 + 2 * 104 + 2 * 28 + 2 * 2 = 284 bytes.
  const uint8_t references[4] = {0, 0, 0, 0};
  b.insert(b.end(), references, references + 4);
  return b;
}

// Has to describe exactly what HandMadeBank() writes, because the two images are compared byte for
// byte. KICK naming itself as its follow-up and the trailing # remark also put self-reference and
// comment stripping through the parser.
const char kHandMadeText[] =
    "seq KICK category=14 kind=1 group=2 flags=0x810 duration=24 speed=1.5 turn=-0.25 blend=6 "
    "travel=3 direction=0.25 phase=0.5 owntravel=2 owndirection=-0.125 next=KICK loop=1\n"
    "event 27 12 offset=-3 distance=20 height=5 angle=0.5  # contact\n"
    "event 21 12 angle=0.25 below=0.125 above=0.0625\n"
    "seq G node=7 duration=2\n"
    "members KICK\n"
    "links KICK\n";

// Write runs only if Parse succeeded, and why then holds the message of whichever step refused. A
// failure is recorded without stopping the test, so the caller still goes on with whatever image
// there is.
std::vector<uint8_t> Compile(const std::string& text) {
  std::vector<seqbank::Entry> entries;
  std::vector<uint8_t> image;
  std::string why;
  EXPECT_TRUE(seqbank::Parse(text, "t", &entries, &why) && seqbank::Write(entries, &image, &why)) << why;
  return image;
}

TEST(SeqBank, ReadsTheLayout) {
  const std::vector<uint8_t> image = HandMadeBank();
  char error[128] = "";
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), error, sizeof error)) << error;
  // Starts at a value that is neither 0 nor -1, so the checks below prove that the lookup wrote it
  // both on a hit and on a miss.
  int index = 7;
  const Sequence* s = SequenceBank::FindByName("KICK", &index);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(s->nodeKind, Animation::SEQNODE_PLAIN);
  EXPECT_EQ(s->category, 14);
  EXPECT_EQ(s->kind, 1);
  EXPECT_EQ(s->group, 2);
  EXPECT_EQ(s->flags, 0x810u);
  EXPECT_EQ(s->duration, 24);
  // Exact float comparison is sound here: every value in the image is a binary fraction that a
  // float holds without rounding.
  EXPECT_EQ(s->speed, 1.5f);
  EXPECT_EQ(s->turn, -0.25f);
  EXPECT_EQ(s->blend, 6.0f);
  EXPECT_EQ(s->bank.travelDistance, 3.0f);
  EXPECT_EQ(s->bank.travelDirection, 0.25f);
  EXPECT_EQ(s->bank.startPhase, 0.5f);
  EXPECT_EQ(s->own.travelDistance, 2.0f);
  EXPECT_EQ(s->own.travelDirection, -0.125f);
  // Follow-ups, members and links are stored as indices but read back as pointers into the loaded
  // table, so KICK's follow-up must be the very record that was found.
  EXPECT_EQ(s->GetNext(), s);
  EXPECT_TRUE(s->IsLoopBack());
  ASSERT_EQ(s->eventCount, 2);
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
  EXPECT_EQ(g->nodeKind, Animation::SEQNODE_GROUP);
  EXPECT_EQ(g->GetNext(), nullptr);
  ASSERT_EQ(g->memberCount, 1);
  EXPECT_EQ(g->members[0], s);
  ASSERT_EQ(g->linkCount, 1);
  EXPECT_EQ(g->links[0], s);
  // Names are case-sensitive, and a miss sets the index to -1 instead of leaving the earlier 0.
  EXPECT_EQ(SequenceBank::FindByName("kick", &index), nullptr);
  EXPECT_EQ(index, -1);
  // The writer gives the same bytes from the text.
  EXPECT_EQ(Compile(kHandMadeText), image);
}

// Only the bytes have to survive the round trip; the dumped text may be laid out differently from
// kHandMadeText.
TEST(SeqBank, DumpCompilesBackToTheSameBytes) {
  const std::vector<uint8_t> image = HandMadeBank();
  std::string text, why;
  ASSERT_TRUE(seqbank::Dump(image, &text, &why)) << why;
  EXPECT_EQ(Compile(text), image) << text;
  std::vector<uint8_t> bad = image;
  bad[0] = 'X';
  EXPECT_FALSE(seqbank::Dump(bad, &text, &why));
  EXPECT_NE(why.find("not a sequence bank"), std::string::npos);
}

// Each case spoils one spot of a valid image and expects the refusal to name that fault. A refused
// load must also leave the previously loaded bank usable, which the single sequence KEPT shows.
TEST(SeqBank, MalformedImagesAreRefusedAndTheBankKept) {
  const std::vector<uint8_t> good = HandMadeBank();
  const std::vector<uint8_t> kept = Compile("seq KEPT duration=3\n");
  // Byte offsets into the image: kick is 16, group 120, refs 280 and window 272, the last being
  // the below value of the second event (16 + 208 + 28 + 20).
  const size_t kick = 16, group = 16 + 104, refs = 16 + 2 * 104 + 56, window = 16 + 2 * 104 + 28 + 20;
  struct Case {
    const char* what;
    size_t at;  // byte to change (or the new size when resize is set)
    uint8_t value;
    bool resize;
    // The messages also pin the order of the checks. Setting byte 7 to 0x10 makes the count
    // 0x1002, or 4098 sequences, which the data could not hold either, yet the bank's own limit
    // has to be reported. In "events past the table" the start moves to 1 with 2 events still
    // claimed, so the range ends at 3 in a table of 2.
    const char* message;
  } cases[] = {
      {"magic", 0, 'X', false, "not a sequence bank"},
      {"version", 4, 2, false, "version 2"},
      {"count past the data", 6, 3, false, "the counts need"},
      {"event count past the data", 8, 9, false, "the counts need"},
      {"reference count past the data", 12, 5, false, "the counts need"},
      {"too many sequences", 7, 0x10, false, "more than the bank holds"},
      {"empty name", kick, 0, false, "has no name"},
      {"node kind", kick + 48, 2, false, "node kind 2"},
      {"zero duration", kick + 54, 0, false, "lasts 0 ticks"},
      {"follow-up past the table", kick + 92, 2, false, "follows on with sequence 2"},
      {"events past the table", kick + 94, 1, false, "names events"},
      {"references past the table", group + 96, 1, false, "names references"},
      {"members on a plain sequence", kick + 99, 1, false, "no group"},
      {"stray loop byte", kick + 102, 2, false, "stray bytes"},
      {"reference to no sequence", refs, 2, false, "names sequence 2"},
      {"group inside itself", refs, 1, false, "contains itself"},
      {"speed not a number", kick + 63, 0x7F, false, "not a finite number"},
      {"angle not a number", 16 + 2 * 104 + 15, 0x7F, false, "no finite angle"},
      {"window below negative", window + 3, 0xBE, false, "window that is negative"},
      {"window above not a number", window + 7, 0x7F, false, "window that is negative or not finite"},
      {"truncated", 60, 0, true, "the counts need"},
      {"header only", 8, 0, true, "no header"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    if (c.resize)
      bad.resize(c.at);
    else
      bad[c.at] = c.value;
    if (std::strcmp(c.what, "speed not a number") == 0) bad[kick + 62] = 0xC0;  // 0x7FC00000: NaN
    // The high byte alone would give 0x7F000000, which is huge but finite and so no fault; the
    // second byte turns it into a NaN.
    if (std::strcmp(c.what, "angle not a number") == 0) bad[16 + 2 * 104 + 14] = 0xC0;
    // Without this the value would be 0x7F800000, which is infinity and not a NaN.
    if (std::strcmp(c.what, "window above not a number") == 0) bad[window + 6] = 0xC0;
    // Reloaded for every case, so the checks on the kept bank do not depend on how the case before
    // ended. Passing no error buffer is allowed.
    ASSERT_TRUE(SequenceBank::Load(kept.data(), kept.size(), nullptr, 0));
    char error[160] = "";
    EXPECT_FALSE(SequenceBank::Load(bad.data(), bad.size(), error, sizeof error)) << c.what;
    EXPECT_NE(std::strstr(error, c.message), nullptr) << c.what << ": " << error;
    EXPECT_EQ(std::strchr(error, '\n'), nullptr) << c.what;
    EXPECT_EQ(SequenceBank::Count(), 1) << c.what;
    EXPECT_NE(SequenceBank::FindByName("KEPT"), nullptr) << c.what;
  }
  // A name with a line feed in a refused record: the message stays one
  // printable line.
  std::vector<uint8_t> feed = good;
  // The name becomes "K", a line feed, "CK", while the zero duration is what gets the record
  // refused.
  feed[kick + 1] = '\n';
  feed[kick + 54] = 0;
  char error[160] = "";
  EXPECT_FALSE(SequenceBank::Load(feed.data(), feed.size(), error, sizeof error));
  EXPECT_NE(std::strstr(error, "lasts 0 ticks"), nullptr) << error;
  EXPECT_EQ(std::strchr(error, '\n'), nullptr) << error;
  // With all 48 bytes used there is no terminating zero left, so a stored name can have at most 47
  // characters.
  std::vector<uint8_t> name = good;
  std::memset(name.data() + kick, 'A', 48);  // the name fills all 48 bytes
  EXPECT_FALSE(SequenceBank::Load(name.data(), name.size(), nullptr, 0));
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
  // FindNext takes no arguments: the bank itself remembers the criteria and position of the last
  // search. One search must therefore be walked to its end before another starts. Matches come in
  // table order, which is why the expected strings can be compared directly.
  auto names = [](const Sequence* s) {
    std::string out;
    for (; s; s = SequenceBank::FindNext()) out += s->name;
    return out;
  };
  // Group 0xFFFF stands for any group. Without exact, a mask of 0 lets all flags through, so kind
  // 1 in group 0 finds A and D. With exact the flags must equal the mask: 0x10 finds D but not A,
  // whose flags are 0x11.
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

// Unlike the search above, a mask of 0 here finds only sequences without flags. Mask 0x6 finds A
// (0x3 & 0x6 = 0x2) and B (0x4 & 0x6 = 0x4), while 0x8 finds nothing, not even the flagless C. V
// and G are never found because their node kinds are not plain, and D is of another kind.
TEST(SeqBank, PlainSearchTakesAnyCommonBitOrNoFlags) {
  const std::vector<uint8_t> image = Compile(
      "seq A kind=5 flags=0x3 duration=5\n"
      "seq B kind=5 flags=0x4 duration=5\n"
      "seq C kind=5 duration=5\n"
      "seq V kind=5 node=3 flags=0x1 duration=5\n"
      "seq G kind=5 node=7 duration=5\n"
      "seq D kind=6 flags=0x1 duration=5\n");
  ASSERT_TRUE(SequenceBank::Load(image.data(), image.size(), nullptr, 0));
  struct Case {
    uint32_t mask;
    const char* found;
  } cases[] = {{0x1, "A"}, {0x6, "AB"}, {0x0, "C"}, {0x8, ""}};
  for (const Case& c : cases) {
    std::string out;
    for (const Sequence* s = SequenceBank::FindFirstPlain(5, c.mask); s; s = SequenceBank::FindNext()) out += s->name;
    EXPECT_EQ(out, c.found) << c.mask;
  }
}

TEST(SeqBank, WriterRefusesWhatTheBankCannotHold) {
  // Some of these cases sit just past a limit of the layout: the long name has 49 characters for a
  // 48-byte field, and time 70000 exceeds the 65535 that 16 bits hold. The pair A and B shows that
  // a group containing itself through another group is refused as well.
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
      "seq A node=2\n",                                   // no such node kind
      "seq A next=Z\n",                                   // follow-up that is no sequence
      "seq A\nevent 21 0 angle=0.1 below=-0.05\n",        // a window reaching backwards
      "seq A\nevent 21 0 above=inf\n",                    // a window without end
  };
  for (const char* text : bad) {
    std::vector<seqbank::Entry> entries;
    std::vector<uint8_t> image;
    std::string why;
    // Either step may do the refusing, as some faults show only once all names are known.
    // Whichever it is has to leave a reason in why.
    EXPECT_FALSE(seqbank::Parse(text, "t", &entries, &why) && seqbank::Write(entries, &image, &why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

}  // namespace
