// The set-play library: the play file's byte layout, the index walk, loading
// and the refusals of malformed data.
#include "match/rules/setplaylib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/matchbank.h"
#include "platform/lz.h"
#include "tools/animbank/animbank_writer.h"
#include "tools/kvbig/bigwriter.h"
#include "tools/setplaypack/setplay_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first, whatever the machine's own order: 5 becomes 05 00 00 00. The value is made
// unsigned before the shift, so negative numbers give their plain two's complement bytes.
void Put(Bytes* b, int32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
// Stores the float's bits, not its value as a whole number: 0.25 is 0x3E800000 and goes out as 00
// 00 80 3E.
void PutFloat(Bytes* b, float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  Put(b, v);
}
// A name takes up 32 bytes whatever its length. At most 31 characters are copied into a zeroed
// field, so a terminator remains and the rest is zeros, which matters because the bytes are
// compared with the tool's.
void PutName(Bytes* b, const char* name) {
  char field[32] = {};
  std::strncpy(field, name, 31);
  b->insert(b->end(), field, field + 32);
}

// Builds a bank of just two sequences in memory, so each other name is unknown to it. The function
// returns nothing because the fatal checks leave it with a plain return. They end this helper and
// not the test that called it.
void LoadBank() {
  std::vector<animbank::Entry> entries;
  Bytes image;
  std::string error;
  ASSERT_TRUE(animbank::Parse("seq SP_ROLE_WAIT kind=40 duration=60 next=SP_ROLE_WAIT\n"
                             "seq SP_TAKER_WAIT kind=40 duration=60 next=SP_TAKER_WAIT\n",
                             "bank", &entries, &error))
      << error;
  ASSERT_TRUE(animbank::Write(entries, &image, &error)) << error;
  char text[160];
  ASSERT_TRUE(Animation::SequenceBank::Load(image.data(), image.size(), text, sizeof text)) << text;
}

// A direct free kick of location 5 written byte by byte: one taker record
// with two entries (the second animation unknown to the bank), one
// positioning record with the mirror flag.
Bytes HandPlay() {
  Bytes b;
  Put(&b, 1);          // type
  Put(&b, 0);          // variant
  Put(&b, 5);          // location
  PutFloat(&b, 12.5f);  // reference x
  PutFloat(&b, -40.0f);  // reference z
  Put(&b, 2);          // records
  // Six values of 4 bytes make 24, and 32 zero bytes fill the header up to 56.
  b.resize(b.size() + 32, 0);
  EXPECT_EQ(b.size(), 56u);
  // A record is role type, mirror flag, heading, x, z and entry count, 24 bytes in all, with its
  // entries straight behind it. There are no offsets: the next record is found by counting past
  // the entries.
  Put(&b, 2);
  Put(&b, 0);
  PutFloat(&b, 0.25f);
  PutFloat(&b, 100.0f);
  PutFloat(&b, 2000.0f);
  Put(&b, 2);
  // An entry is side, kind, order and name, 3 * 4 + 32 = 44 bytes, so the two of the taker take
  // 88.
  Put(&b, 0), Put(&b, 0), Put(&b, 0), PutName(&b, "SP_TAKER_WAIT");
  Put(&b, 0), Put(&b, 3), Put(&b, 7), PutName(&b, "NOT_IN_THE_BANK");
  EXPECT_EQ(b.size(), 56u + 24 + 88);
  Put(&b, 0);
  Put(&b, 1);
  PutFloat(&b, -0.125f);
  PutFloat(&b, -300.0f);
  PutFloat(&b, 2500.0f);
  Put(&b, 1);
  Put(&b, 1), Put(&b, 2), Put(&b, 4), PutName(&b, "SP_ROLE_WAIT");
  return b;
}

// The same play as HandPlay, given to the tool as values. The two must be changed together, since
// one test compares their bytes. The taker's mirror flag is left at its default, which has to come
// out as 0.
setplaypack::Play HandPlaySource() {
  setplaypack::Play p;
  p.type = 1, p.variant = 0, p.location = 5, p.referenceX = 12.5f, p.referenceZ = -40.0f;
  setplaypack::Record taker;
  taker.roleType = 2, taker.heading = 0.25f, taker.x = 100.0f, taker.z = 2000.0f;
  taker.entries = {{0, 0, 0, "SP_TAKER_WAIT"}, {0, 3, 7, "NOT_IN_THE_BANK"}};
  setplaypack::Record role;
  role.roleType = 0, role.mirror = 1, role.heading = -0.125f, role.x = -300.0f, role.z = 2500.0f;
  role.entries = {{1, 2, 4, "SP_ROLE_WAIT"}};
  p.records = {taker, role};
  return p;
}

// A library of the plays: index and archive as the tool writes them.
struct Library {
  Bytes index, archive;
};
// Returns a value, so it cannot use the fatal checks: after a failed write the caller goes on with
// whatever was produced.
Library Write(const std::vector<setplaypack::Play>& plays, bool packArchive = false) {
  Library lib;
  std::string error;
  EXPECT_TRUE(setplaypack::WriteLibrary(plays, packArchive, &lib.index, &lib.archive, &error)) << error;
  return lib;
}
// Hands over pointers into lib, so lib has to stay alive as long as plays are looked up.
bool Init(const Library& lib) {
  return SETPLAY_initLibrary(lib.index.data(), lib.index.size(), lib.archive.data(), lib.archive.size());
}

// The play's content is the same each time. The reference x serves as a label, by which a test can
// tell which of several plays a look-up returned.
setplaypack::Play Tagged(int type, int variant, int location, float x) {
  setplaypack::Play p = HandPlaySource();
  p.type = type, p.variant = variant, p.location = location, p.referenceX = x;
  return p;
}

class SetPlayLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { LoadBank(); }
  // The library goes before the bank, because the entries of a loaded play point at the bank's
  // sequences.
  void TearDown() override {
    SETPLAY_exitLibrary();
    Animation::SequenceBank::Clear();
  }
};

// Ties three things together: bytes written by hand, the tool's output and what the parser reads.
// An error made alike in the tool and the parser would pass a round trip, but not the comparison
// with the hand-made bytes.
TEST_F(SetPlayLibraryTest, HandAssembledPlayPinsTheLayout) {
  const Bytes hand = HandPlay();
  EXPECT_EQ(setplaypack::WritePlay(HandPlaySource()), hand) << "the tool writes the same bytes";
  char name[32];
  // The name is built from the key: L5 is the location and I0 the variant. The look-up finds a
  // member by this name, so the tool has to form it the same way.
  ASSERT_TRUE(SETPLAY_formatMemberName({1, 0, 5}, name, sizeof name));
  EXPECT_STREQ(name, "DFKL5I0.FKS");

  SetPlayBlock block;
  char error[160] = "";
  ASSERT_TRUE(SETPLAY_parsePlay(hand.data(), hand.size(), &block, error, sizeof error)) << error;
  const SetPlay& p = block.play;
  EXPECT_EQ(p.type, 1);
  EXPECT_EQ(p.location, 5);
  EXPECT_EQ(p.referenceSpot[0], 12.5f);
  EXPECT_EQ(p.referenceSpot[2], -40.0f);
  ASSERT_EQ(p.recordCount, 2);
  const SetPlayRecord& taker = p.records[0];
  EXPECT_EQ(taker.roleType, 2);
  EXPECT_FALSE(taker.mirror);
  EXPECT_EQ(taker.headingOffset, 0.25f);
  // The file holds x and z only. They land in elements 0 and 2 of the position.
  EXPECT_EQ(taker.position[0], 100.0f);
  EXPECT_EQ(taker.position[2], 2000.0f);
  ASSERT_EQ(taker.entryCount, 2);
  EXPECT_STREQ(taker.entries[0].sequence->name, "SP_TAKER_WAIT");
  EXPECT_EQ(taker.entries[1].kind, 3);
  EXPECT_EQ(taker.entries[1].order, 7);
  // Whoever uses an entry has to expect a null sequence, since the parser does not refuse the play
  // for it.
  EXPECT_EQ(taker.entries[1].sequence, nullptr) << "an unknown name parses with no sequence";
  const SetPlayRecord& role = p.records[1];
  EXPECT_TRUE(role.mirror);
  EXPECT_EQ(role.entries[0].side, 1);
  EXPECT_EQ(role.entries[0].kind, 2);
  EXPECT_EQ(role.entries[0].order, 4);
}

// In memory a play takes 32 bytes, 36 for each record and 20 for each entry. One record with 76
// entries comes to 32 + 36 + 1520 = 1588 and fits, while 77 make 1608 and do not.
TEST_F(SetPlayLibraryTest, PlayBlockCapacity) {
  const int fits[] = {76};
  EXPECT_EQ(SETPLAY_playBytes(1, fits), 32 + 4 + 32 + 20 * 76);
  const int over[] = {77};
  EXPECT_GT(SETPLAY_playBytes(1, over), SETPLAY_BLOCKBYTES);
  // 43 empty records fit; 44 do not.
  EXPECT_LE(32 + 36 * SETPLAY_MAXRECORDS, SETPLAY_BLOCKBYTES);
  EXPECT_GT(32 + 36 * (SETPLAY_MAXRECORDS + 1), SETPLAY_BLOCKBYTES);

  // A play one entry over the block is refused and the loaded play stays.
  setplaypack::Play big = HandPlaySource();
  big.variant = 1;
  // Fills the first record with as many entries as a block can hold, so one more anywhere in the
  // play is too many.
  big.records[0].entries.assign(SETPLAY_MAXENTRIES, {0, 0, 0, "SP_ROLE_WAIT"});
  setplaypack::Play fitting = big;
  // Takes the full record alone and so stays within the block. The line below gives big a second
  // record with one entry, 77 in all: 32 + 72 + 1540 = 1644 bytes.
  fitting.variant = 2, fitting.records = {big.records[0]};
  big.records[1].entries.assign(1, {1, 0, 0, "SP_ROLE_WAIT"});
  // The library borrows the archive: it lives as long as the look-ups.
  const Library lib = Write({HandPlaySource(), big, fitting});
  ASSERT_TRUE(Init(lib));
  // The code carries the type in its upper 16 bits and the variant in the lower: 0x10000 is type
  // 1, variant 0.
  const SetPlay* first = SETPLAY_findPlay(0x10000, 5);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->variant, 0);
  const SetPlay* one = SETPLAY_findPlay(0x10001, 5);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->variant, 0) << "variant 1 loads variant 0";
  // Keeps what the refusal prints out of the test log.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Loaded by its exact key, because a look-up for variant 1 is turned into variant 0 and would
  // not reach the oversized play.
  EXPECT_EQ(SETPLAY_loadPlay({1, 1, 5}), nullptr);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  const SetPlay* again = SETPLAY_findPlay(0x10000, 5);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->recordCount, 2) << "the refused play left the loaded one";
  ASSERT_NE(SETPLAY_loadPlay({1, 2, 5}), nullptr) << "76 entries in one record fit";
}

TEST_F(SetPlayLibraryTest, LookUpWalksTheTypeRun) {
  // Corners at 0, direct free kicks of locations 3 and 5, then a corner
  // again after the run broke: the tool sorts by type, so the broken index
  // is written by hand.
  const Library lib = Write({Tagged(0, 4, 0, 1.0f), Tagged(1, 0, 3, 2.0f), Tagged(1, 0, 5, 3.0f),
                             Tagged(1, 3, 5, 4.0f), Tagged(2, 8, 5, 5.0f), Tagged(0, 6, 0, 6.0f)});
  ASSERT_TRUE(Init(lib));
  // The plays are given out of order and sorted by the tool: two corners at 0 and 1, three of type
  // 1 from 2, and the one of type 2 at 5.
  EXPECT_EQ(SETPLAY_libraryFirstOfType(0), 0);
  EXPECT_EQ(SETPLAY_libraryFirstOfType(1), 2);
  EXPECT_EQ(SETPLAY_libraryFirstOfType(2), 5);
  // For type 1 the variants 1 and 2 are served by variant 0, so 0x10002 at location 3 finds the
  // play labelled 2.0. Variant 3 stands for itself and has no such fallback: asked for at location
  // 3, where only variant 0 exists, it finds nothing.
  struct Case {
    int32_t code, location;
    float referenceX;  // 0: none
  } cases[] = {
      {0x6, 0, 6.0f},     {0x4, 0, 1.0f},     {0x10000, 5, 3.0f}, {0x10001, 5, 3.0f}, {0x10002, 3, 2.0f},
      {0x10003, 5, 4.0f}, {0x10003, 3, 0.0f}, {0x20008, 5, 5.0f}, {0x20008, 4, 0.0f}, {0x30000, 0, 0.0f},
      {0x7, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const SetPlay* p = SETPLAY_findPlay(c.code, c.location);
    // 0 can stand for no play because the labels used here start at 1.0.
    if (c.referenceX == 0.0f) {
      EXPECT_EQ(p, nullptr) << std::hex << c.code << " at " << c.location;
    } else {
      ASSERT_NE(p, nullptr) << std::hex << c.code << " at " << c.location;
      EXPECT_EQ(p->referenceSpot[0], c.referenceX) << std::hex << c.code;
    }
  }

  // The same members under an index whose corner run breaks: the corner
  // after the direct free kicks is out of reach, and with no corner entry
  // at all every corner look-up fails.
  Bytes broken;
  // The index is a count followed by type, variant and location for each entry, 12 bytes apiece.
  Put(&broken, 3);
  for (const SetPlayIndexEntry& e : {SetPlayIndexEntry{0, 4, 0}, {1, 0, 3}, {0, 6, 0}})
    Put(&broken, e.type), Put(&broken, e.variant), Put(&broken, e.location);
  ASSERT_TRUE(SETPLAY_initLibrary(broken.data(), broken.size(), lib.archive.data(), lib.archive.size()));
  EXPECT_NE(SETPLAY_findPlay(0x4, 0), nullptr);
  // The member is in the archive, so the null comes from the index walk: it starts at the first
  // corner and stops at the first entry of another type.
  EXPECT_EQ(SETPLAY_findPlay(0x6, 0), nullptr);
  Bytes noCorners;
  Put(&noCorners, 1), Put(&noCorners, 1), Put(&noCorners, 0), Put(&noCorners, 3);
  ASSERT_TRUE(SETPLAY_initLibrary(noCorners.data(), noCorners.size(), lib.archive.data(), lib.archive.size()));
  // -1 means that the type has no entry. Later types are not affected, as the free kick below
  // shows.
  EXPECT_EQ(SETPLAY_libraryFirstOfType(0), -1);
  EXPECT_EQ(SETPLAY_findPlay(0x4, 0), nullptr);
  EXPECT_NE(SETPLAY_findPlay(0x10000, 3), nullptr);
}

TEST_F(SetPlayLibraryTest, SecondInitReplacesTheFirstAndPackedArchivesLoad) {
  const Library first = Write({Tagged(1, 3, 2, 7.0f)});
  ASSERT_TRUE(Init(first));
  ASSERT_NE(SETPLAY_findPlay(0x10003, 2), nullptr);
  const Library packed = Write({Tagged(1, 3, 4, 8.0f)}, true);
  // Makes sure the packing took place. Otherwise the rest would pass on a plain archive and prove
  // nothing about packed ones.
  ASSERT_GT(LZ_unpackedsize(packed.archive.data(), packed.archive.size()), 0u) << "the whole archive is packed";
  ASSERT_TRUE(Init(packed));
  EXPECT_EQ(SETPLAY_libraryCount(), 1);
  // Both libraries hold variant 3 but at different locations, so a leftover of the first index or
  // of its loaded play would show up here.
  EXPECT_EQ(SETPLAY_findPlay(0x10003, 2), nullptr);
  const SetPlay* p = SETPLAY_findPlay(0x10003, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->referenceSpot[0], 8.0f);
}

// The game's preloaded copies stand in for the files: nothing is read, and
// once they are taken back the files are read again (none here: empty).
TEST_F(SetPlayLibraryTest, PreloadedCopiesStandInForTheFiles) {
  const Library lib = Write({Tagged(1, 3, 2, 7.0f)});
  SETPLAY_usePreloadedFiles(lib.index.data(), lib.index.size(), lib.archive.data(), lib.archive.size());
  EXPECT_TRUE(SETPLAY_loadLibraryFiles());
  EXPECT_NE(SETPLAY_findPlay(0x10003, 2), nullptr);
  SETPLAY_usePreloadedFiles(nullptr, 0, nullptr, 0);
  // The return value is left alone. What matters is that the play from the preloaded copies can no
  // longer be found.
  SETPLAY_loadLibraryFiles();
  EXPECT_EQ(SETPLAY_findPlay(0x10003, 2), nullptr);
}

// Malformed halves leave an empty library; a member stored unpacked is no
// play.
TEST_F(SetPlayLibraryTest, MalformedHalvesGiveAnEmptyLibrary) {
  const Library good = Write({Tagged(1, 3, 2, 7.0f)});
  Bytes shortIndex = good.index;
  // The count takes 4 bytes and the single entry 12, so 10 bytes end in the middle of the entry.
  shortIndex.resize(10);
  Bytes negative = good.index;
  // Byte 3 is the highest of the count, and 0x80 sets its sign bit.
  negative[3] = 0x80;
  Bytes badArchive = good.archive;
  badArchive.resize(20);
  // The same play stored unpacked.
  std::vector<kvbig::Member> members(1);
  // The name has to be the one the look-up forms for type 1, variant 3, location 2. The member is
  // then found, and refused only for being stored unpacked.
  members[0].name = "DFKL2I3.FKS";
  members[0].data = setplaypack::WritePlay(Tagged(1, 3, 2, 7.0f));
  Bytes unpacked;
  std::string error;
  ASSERT_TRUE(kvbig::WriteArchive(members, kvbig::Options{}, &unpacked, &error)) << error;
  struct Case {
    const char* name;
    const Bytes* index;
    const Bytes* archive;
    // The result of the init call alone. A half that is absent is accepted and a damaged one is
    // not, but in each case the look-up afterwards has to come back empty.
    bool ok;
  } cases[] = {
      {"index cut short", &shortIndex, &good.archive, false},
      {"negative count", &negative, &good.archive, false},
      {"archive cut short", &good.index, &badArchive, false},
      {"no archive", &good.index, nullptr, true},
      {"no index", nullptr, &good.archive, true},
      {"unpacked member", &good.index, &unpacked, true},
  };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    // A good library is loaded first, so a play that survives from it would be caught by the
    // look-up below.
    ASSERT_TRUE(Init(good));
    const bool ok = SETPLAY_initLibrary(c.index ? c.index->data() : nullptr, c.index ? c.index->size() : 0,
                                        c.archive ? c.archive->data() : nullptr, c.archive ? c.archive->size() : 0);
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(SETPLAY_findPlay(0x10003, 2), nullptr) << c.name;
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

// Mutated play files and indexes never read outside what they hold.
TEST_F(SetPlayLibraryTest, MutatedImagesStayInBounds) {
  const Bytes play = HandPlay();
  const Library lib = Write({HandPlaySource(), Tagged(1, 3, 2, 7.0f), Tagged(0, 1, 0, 1.0f)});
  // A fixed seed makes the 10000 rounds the same on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 214013u + 2531011u, (seed >> 16) & 0x7FFF; };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int round = 0; round < 10000; ++round) {
    Bytes p = play;
    // Changes one to four bytes of the play. About one round in eight then also cuts it to a
    // random length, which may be 0 or the full size.
    for (int k = 1 + next() % 4; k > 0; --k) p[next() % p.size()] = static_cast<uint8_t>(next());
    p.resize(next() % 8 == 0 ? next() % (p.size() + 1) : p.size());
    SetPlayBlock block;
    char error[160];
    // A damaged play may well still parse, since the change can hit a coordinate. The counts then
    // have to stay within what the block can hold.
    if (SETPLAY_parsePlay(p.data(), p.size(), &block, error, sizeof error)) {
      ASSERT_LE(block.play.recordCount, SETPLAY_MAXRECORDS);
      int entries = 0;
      for (int r = 0; r < block.play.recordCount; ++r) entries += block.play.records[r].entryCount;
      ASSERT_LE(entries, SETPLAY_MAXENTRIES);
    }
    Bytes index = lib.index, archive = lib.archive;
    // Odd rounds damage the index and even ones the archive, so one half is intact each time and
    // the damage gets past the first checks more often.
    Bytes& target = round % 2 ? index : archive;
    for (int k = 1 + next() % 3; k > 0; --k) target[next() % target.size()] = static_cast<uint8_t>(next());
    SETPLAY_initLibrary(index.data(), index.size(), archive.data(), archive.size());
    // The location goes with the code so that each asks for a play that was written: 0 for the
    // corner, 5 for 0x10000 and 5 - 3 = 2 for 0x10003.
    for (int32_t code : {0x10000, 0x10003, 0x1})
      if (const SetPlay* sp = SETPLAY_findPlay(code, code == 0x1 ? 0 : 5 - 3 * (code == 0x10003)))
        ASSERT_LE(sp->recordCount, SETPLAY_MAXRECORDS);
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

}  // namespace
