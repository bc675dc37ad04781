/*
 * Builds archive indexes byte by byte and checks how FAT parses and searches them, and how the
 * hash table beneath such lookups behaves when full. Index hashes each row's path with NameKey and
 * FAT_SEED and stores only the key, so a lookup succeeds only if Find arrives at the same key. The
 * malformed cases start from a good image and cut it short or change one byte. FAT uses entries in
 * place, so an image must outlive the FAT built on it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fat.h"

namespace {

using Bytes = std::vector<uint8_t>;
using System::FAT;
using System::FatEntry;
using System::HashKey;
using System::NameKey;

// Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void PutLe(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct Row {
  std::string path;  // keyed as written
  uint32_t member, size;
  uint8_t archive, packed;
};

// An index laid out by hand: names padded with `pad` zero bytes.
Bytes Index(const std::vector<std::string>& names, const std::vector<Row>& rows, int pad = 0) {
  Bytes b = {'K', 'I', 'V', 'O', 'F', 'A', 'T', 0};
  PutLe(&b, static_cast<uint32_t>(names.size()));
  for (const std::string& n : names) {
    b.insert(b.end(), n.begin(), n.end());
    b.push_back(0);
    b.insert(b.end(), pad, 0);
  }
  b.insert(b.end(), {'E', 'N', 'T', 'R', 'I', 'E', 'S', 0});
  PutLe(&b, static_cast<uint32_t>(rows.size()));
  for (const Row& r : rows) {
    // The path is hashed without being normalised, so rows must be written in lower case with
    // forward slashes to be found.
    const HashKey k = NameKey(r.path.c_str(), System::FAT_SEED);
    PutLe(&b, k.h1);
    PutLe(&b, k.h2);
    PutLe(&b, r.member);
    PutLe(&b, r.size);
    // Four words and these four bytes make an entry of 20 bytes; the two 0xAA bytes are filler.
    b.insert(b.end(), {r.archive, r.packed, 0xAA, 0xAA});
  }
  return b;
}

TEST(FatKey, WorkedExamples) {
  // The empty text: only the terminating zero is hashed.
  const HashKey e = NameKey("", 142434);
  // One round is h1 = h1 * 33 + c, then h2 = h2 * 32 + c + h1 using the new h1, with h2 starting
  // at seed + 12345. Only the low byte of h2 is kept, here 2.
  EXPECT_EQ(e.h1, 142434u * 33u);
  EXPECT_EQ(e.h2, ((142434u + 12345u) * 32u + 142434u * 33u) & 0xFFu);
  // Bytes are signed: 0xE9 adds -23.
  uint32_t h1 = 7 * 33 + static_cast<uint32_t>(-23);
  uint32_t h2 = (7 + 12345) * 32 + static_cast<uint32_t>(-23) + h1;
  // The second round takes the terminating zero. h1 goes from 231 - 23 = 208 to 6864, and the low
  // byte of h2 ends as 0xF0.
  h1 = h1 * 33;
  h2 = h2 * 32 + h1;
  const HashKey s = NameKey("\xE9", 7);
  EXPECT_EQ(s.h1, h1);
  EXPECT_EQ(s.h2, h2 & 0xFF);

  char out[8];
  // The path has 14 characters and needs 15 bytes with its terminator, so 8 are too few and the
  // call fails.
  EXPECT_FALSE(System::NormalisePath("Data\\CMN\\a.INI", out, sizeof(out)));
  char full[32];
  ASSERT_TRUE(System::NormalisePath("Data\\CMN\\a.INI", full, sizeof(full)));
  EXPECT_STREQ(full, "data/cmn/a.ini");
}

TEST(FatIndex, FindsEntriesByPathIgnoringCaseAndSeparators) {
  const Bytes img = Index({"cmn/ini.big", "gui/fe.big"}, {{"common.ini", 0, 120, 0, 0},
                                                          {"data/gui/menu.jex", 3, 1000, 1, 1},
                                                          {"dup.bin", 1, 10, 0, 0},
                                                          {"dup.bin", 2, 20, 1, 0}});
  FAT fat;
  ASSERT_TRUE(fat.Build(img.data(), img.size()));
  EXPECT_EQ(fat.ArchiveCount(), 2u);
  EXPECT_STREQ(fat.ArchiveName(1), "gui/fe.big");
  EXPECT_EQ(fat.ArchiveName(2), nullptr);
  // Both dup.bin rows count, although a lookup can reach only one of them.
  EXPECT_EQ(fat.EntryCount(), 4u);

  // Find lower-cases the path and turns backslashes into slashes before hashing, which gives the
  // key of data/gui/menu.jex.
  const FatEntry* e = fat.Find("DATA\\GUI\\Menu.JEX");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Archive(), 1u);
  EXPECT_EQ(e->Member(), 3u);
  EXPECT_EQ(e->Size(), 1000u);
  EXPECT_TRUE(e->Packed());
  EXPECT_EQ(e->LoadSize(), 1016u);  // packed members unpack in place
  // The entry is used in place inside the loaded block.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(e), img.data());
  EXPECT_LT(reinterpret_cast<const uint8_t*>(e), img.data() + img.size());

  // The 16 extra bytes are for packed members only; this one is stored plain and loads at its own
  // size.
  EXPECT_EQ(fat.Find("common.ini")->LoadSize(), 120u);
  // Of two entries with one key, the later one in the file is found.
  EXPECT_EQ(fat.Find("dup.bin")->Member(), 2u);
  EXPECT_EQ(fat.Find("missing.bin"), nullptr);
  EXPECT_EQ(fat.Find(std::string(300, 'a').c_str()), nullptr);

  // Names padded with zero bytes read the same.
  const Bytes padded = Index({"cmn/ini.big", "gui/fe.big"}, {{"x", 5, 6, 1, 0}}, 3);
  FAT other;
  ASSERT_TRUE(other.Build(padded.data(), padded.size()));
  EXPECT_STREQ(other.ArchiveName(1), "gui/fe.big");
  EXPECT_EQ(other.Find("X")->Member(), 5u);
}

TEST(FatIndex, MalformedIndexesAreRefused) {
  // The image is 66 bytes: tag 8, archive count 4, name 6, second tag 8, entry count 4, and two
  // entries of 20.
  const Bytes good = Index({"a.big"}, {{"one", 0, 1, 0, 0}, {"two", 1, 2, 0, 0}});
  // Every truncation is refused whole (or, with the entry count intact,
  // never reads past the block).
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    // Asks for storage no longer than the cut, so that a read past the end also leaves the
    // allocation and a memory checker can see it.
    cut.shrink_to_fit();
    FAT fat;
    // At n = 0 the data pointer may be null, and Build must still return false.
    EXPECT_FALSE(fat.Build(cut.data(), cut.size())) << n;
    EXPECT_EQ(fat.Find("one"), nullptr);
  }
  // Each case sets the top byte of a little-endian count. Byte 11 turns 1 archive into 0x7F000001,
  // and byte 29 turns 2 entries into 0x10000002.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {{"archive count past the file", 11, 0x7F},
               {"entry count past the file", 12 + 6 + 8 + 3, 0x10}};
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    FAT fat;
    EXPECT_FALSE(fat.Build(bad.data(), bad.size())) << c.what;
    EXPECT_EQ(fat.EntryCount(), 0u);
  }
  // An entry naming an archive the index lacks is left out.
  const Bytes stray = Index({"a.big"}, {{"one", 0, 1, 0, 0}, {"two", 1, 2, 7, 0}});
  FAT fat;
  // One bad entry does not spoil the index: archive 7 is out of range where only archive 0 exists,
  // yet Build succeeds.
  ASSERT_TRUE(fat.Build(stray.data(), stray.size()));
  EXPECT_NE(fat.Find("one"), nullptr);
  EXPECT_EQ(fat.Find("two"), nullptr);
}

TEST(FatIndex, MoreEntriesThanTheUsualCapacity) {
  std::vector<Row> rows;
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < System::FAT_CAPACITY + 50; ++i) paths.push_back("f" + std::to_string(i));
  for (uint32_t i = 0; i < paths.size(); ++i) rows.push_back({paths[i], i, i, 0, 0});
  const Bytes img = Index({"a.big"}, rows);
  FAT fat;
  ASSERT_TRUE(fat.Build(img.data(), img.size()));
  EXPECT_EQ(fat.EntryCount(), paths.size());
  // This name exists only while FAT_CAPACITY + 50 exceeds 10549. With a smaller capacity Find
  // would return null and the test would crash here.
  EXPECT_EQ(fat.Find("f10549")->Member(), 10549u);
  EXPECT_EQ(fat.Find("f0")->Member(), 0u);
}

TEST(FatHash, FullTableRefusesAndRemoveFreesRoom) {
  // The table keeps the caller's pointers, so the integers must outlive their use through it. Its
  // capacity here is two entries.
  System::Hash h;
  ASSERT_TRUE(h.Create(System::STATUS_SEED, 2, 256, "System::Hash::HashEntryList pool"));
  int a = 1, b = 2, c = 3;
  EXPECT_TRUE(h.Insert(h.Key("a"), &a));
  EXPECT_TRUE(h.Insert(h.Key("b"), &b));
  EXPECT_FALSE(h.Insert(h.Key("c"), &c));
  EXPECT_EQ(h.FindText("b"), &b);
  EXPECT_TRUE(h.Remove(h.Key("a")));
  EXPECT_EQ(h.FindText("a"), nullptr);
  // The same insert that was refused above now succeeds, because Remove gave back a place.
  EXPECT_TRUE(h.Insert(h.Key("c"), &c));
  EXPECT_EQ(h.FindText("c"), &c);
  EXPECT_EQ(h.Count(), 2u);
}

}  // namespace
