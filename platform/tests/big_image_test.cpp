#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bigfile.h"
#include "platform/tests/big_fixture.h"

namespace {

using bigtest::Archive;
using bigtest::Bytes;
using bigtest::Member;
using bigtest::PutBe;

const std::vector<Member> kMembers = {
    {"common.ini", "[A]\nB=1\n"}, {"Data/Team.BIN", "0123456789"}, {"x", ""}};

std::string MemberText(const Bytes& img, const char* name) {
  uint32_t size = 0;
  const uint8_t* p = BIGFILE_member(img.data(), img.size(), name, &size);
  return p ? std::string(reinterpret_cast<const char*>(p), size) : "<missing>";
}

TEST(BigImage, EveryKindReadsItsDirectory) {
  struct Case {
    int kind;
    char digit;
  } cases[] = {{1, 0}, {2, 0}, {3, '1'}, {3, '2'}, {3, '4'}, {3, '5'}, {3, '8'}};
  for (const Case& c : cases) {
    // One-byte fields cannot hold these offsets: give kind 3/1 its own data.
    std::vector<Member> members = kMembers;
    if (c.kind == 3 && c.digit == '1') members = {{"a", "x"}, {"B", "yz"}};
    const Bytes img = Archive(c.kind, c.digit, members);
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " digit " << c.digit);
    EXPECT_EQ(BIGFILE_kind(img.data(), img.size()), c.kind);
    EXPECT_EQ(BIGFILE_count(img.data(), img.size()), members.size());
    EXPECT_EQ(BIGFILE_check(img.data(), img.size()), nullptr);
    for (size_t i = 0; i < members.size(); ++i) {
      uint32_t off = 0, size = 0;
      const char* name = BIGFILE_lookup(img.data(), img.size(), nullptr, static_cast<int>(i), &off, &size);
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(std::string(name), members[i].name);
      EXPECT_EQ(size, members[i].data.size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.data()) + off, size), members[i].data);
    }
    EXPECT_EQ(BIGFILE_memberbyindex(img.data(), img.size(), static_cast<int>(members.size())), nullptr);
  }
}

TEST(BigImage, FixedHeaderFields) {
  // Kind 1: bytes 2-3 of 0x003C give a 64-byte header; entries from byte 6.
  Bytes k1 = {0xC0, 0xFB, 0x00, 0x3C, 0x00, 0x01, 0x00, 0x00, 0x40, 0x00, 0x00, 0x02, 'a', 0};
  k1.resize(64, 0);
  k1.push_back('h');
  k1.push_back('i');
  EXPECT_EQ(BIGFILE_kind(k1.data(), k1.size()), 1);
  EXPECT_EQ(BIGFILE_headerlength(k1.data(), k1.size()), 64u);
  EXPECT_EQ(MemberText(k1, "A"), "hi");

  // "BIG4" has 4-byte fields, "BIG5" 5-byte offsets (low 32 bits used) and
  // 4-byte sizes.
  Bytes k5 = {'B', 'I', 'G', '5', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 27};
  PutBe(&k5, 0x0700000000ull | 27, 5);  // bits above 32 are dropped
  PutBe(&k5, 3, 4);
  k5.insert(k5.end(), {'m', 0, 'a', 'b', 'c'});
  ASSERT_EQ(k5.size(), 30u);
  EXPECT_EQ(MemberText(k5, "m"), "abc");

  // Digits outside 1 to 8 and other magic: kind 0, no members.
  for (const char* magic : {"BIG0", "BIG9", "BIGx", "BIGG", "XIGF"}) {
    Bytes b(magic, magic + 4);
    b.resize(32, 0);
    EXPECT_EQ(BIGFILE_kind(b.data(), b.size()), 0) << magic;
    EXPECT_EQ(BIGFILE_count(b.data(), b.size()), 0u) << magic;
    EXPECT_EQ(BIGFILE_lookup(b.data(), b.size(), nullptr, 0, nullptr, nullptr), nullptr) << magic;
  }
}

TEST(BigImage, NameLookupIgnoresCaseAndFindsTheFirst) {
  const Bytes img = Archive(2, 0, {{"Common.INI", "one"}, {"common.ini", "two"}, {"commo", "three"}});
  EXPECT_EQ(MemberText(img, "COMMON.ini"), "one");
  EXPECT_EQ(MemberText(img, "commo"), "three");
  EXPECT_EQ(MemberText(img, "common"), "<missing>");
  EXPECT_EQ(BIGFILE_memberoffset(img.data(), img.size(), nullptr), 0u);
  uint32_t off = 7, size = 7;
  EXPECT_EQ(BIGFILE_lookup(img.data(), img.size(), "nope", 0, &off, &size), nullptr);
  EXPECT_EQ(off, 0u);
  EXPECT_EQ(size, 0u);

  char name[BIGFILE_NAMEMAX];
  EXPECT_STREQ(BIGFILE_membername(img.data(), img.size(), 1, name), "common.ini");
  EXPECT_EQ(BIGFILE_membername(img.data(), img.size(), 3, name), nullptr);
  EXPECT_STREQ(name, "");

  const uint8_t* out[4] = {};
  const char list[] = "commo,missing,COMMON.INI";
  EXPECT_EQ(BIGFILE_members(img.data(), img.size(), list, out, 4), 3);
  EXPECT_EQ(out[0], BIGFILE_member(img.data(), img.size(), "commo"));
  EXPECT_EQ(out[1], nullptr);
  EXPECT_EQ(out[2], BIGFILE_member(img.data(), img.size(), "Common.INI"));
  EXPECT_STREQ(list, "commo,missing,COMMON.INI");
}

TEST(BigImage, TrailerEndsTheDirectoryEarly) {
  // "V123" and a number: a trailer; the directory ends 8 bytes early.
  const Bytes with = Archive(2, 0, kMembers, {'V', '1', '2', '3', 0, 0, 0x01, 0x02});
  EXPECT_EQ(BIGFILE_version(with.data(), with.size()), 123);
  char letter = 0;
  EXPECT_EQ(BIGFILE_trailer(with.data(), with.size(), &letter), 0x0102u);
  EXPECT_EQ(letter, 'V');
  EXPECT_EQ(BIGFILE_check(with.data(), with.size()), nullptr);
  EXPECT_EQ(BIGFILE_memberbyindex(with.data(), with.size(), 3), nullptr);
  EXPECT_EQ(MemberText(with, "x"), "");

  // Not of that form: the 8 bytes are read as (part of) the directory.
  const Bytes without = Archive(2, 0, {{"a", "1"}}, {'1', 'V', '2', '3', 0, 0, 0, 0});
  EXPECT_EQ(BIGFILE_version(without.data(), without.size()), -1);
  EXPECT_EQ(BIGFILE_trailer(without.data(), without.size(), &letter), 0u);
  EXPECT_NE(BIGFILE_check(without.data(), without.size()), nullptr);
}

TEST(BigImage, ResumedLookup) {
  const Bytes img = Archive(3, '4', {{"a", "1"}, {"b", "22"}, {"c", "333"}, {"a", "4444"}});
  const uint8_t* entry = nullptr;
  int at = 0;
  uint32_t off = 0, size = 0;
  ASSERT_STREQ(BIGFILE_lookuphint(img.data(), img.size(), nullptr, 1, &off, &size, &entry, &at), "b");
  EXPECT_EQ(at, 1);
  EXPECT_EQ(size, 2u);
  // Counting on from the hint.
  ASSERT_STREQ(BIGFILE_lookuphint(img.data(), img.size(), nullptr, 3, &off, &size, &entry, &at), "a");
  EXPECT_EQ(at, 3);
  EXPECT_EQ(size, 4u);
  // By name from the hinted entry: the later "a".
  at = 2;
  entry = img.data() + 16 + 2 * (8 + 2);
  ASSERT_STREQ(BIGFILE_lookuphint(img.data(), img.size(), "A", 2, &off, &size, &entry, &at), "a");
  EXPECT_EQ(size, 4u);
  // A hint past the index asked for, or pointing outside the directory, is
  // not used: the walk starts at the first entry.
  at = 3;
  ASSERT_STREQ(BIGFILE_lookuphint(img.data(), img.size(), "a", 1, &off, &size, &entry, &at), "a");
  EXPECT_EQ(size, 1u);
  at = 1;
  entry = img.data() + img.size() + 100;
  ASSERT_STREQ(BIGFILE_lookuphint(img.data(), img.size(), nullptr, 1, &off, &size, &entry, &at), "b");
  EXPECT_EQ(BIGFILE_lookuphint(img.data(), img.size(), "zz", 0, &off, &size, &entry, &at), nullptr);
  EXPECT_EQ(off, 0u);
  EXPECT_EQ(size, 0u);
}

TEST(BigImage, MalformedImagesStayInBounds) {
  const Bytes good = Archive(2, 0, kMembers);
  // Every truncation: no read past the bytes held, members beyond them are
  // missing, and the check names a fault.
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + n);
    cut.shrink_to_fit();
    for (int i = 0; i < 4; ++i) {
      uint32_t off = 0, size = 0;
      if (BIGFILE_lookup(cut.data(), cut.size(), nullptr, i, &off, &size)) {
        EXPECT_LE(static_cast<size_t>(off) + size, n);
      }
    }
    EXPECT_NE(BIGFILE_check(cut.data(), cut.size()), nullptr) << n;
  }

  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {
      {"header length beyond the file", 15, 0xFF},
      {"member offset beyond the file", 16 + 2, 0xFF},
      {"member size beyond the file", 16 + 6, 0xFF},
      {"count above the entries", 11, 9},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    EXPECT_NE(BIGFILE_check(bad.data(), bad.size()), nullptr) << c.what;
  }
  // A member outside the file is not handed out.
  Bytes bad = good;
  bad[16 + 6] = 0xFF;
  EXPECT_EQ(BIGFILE_member(bad.data(), bad.size(), "common.ini"), nullptr);
  EXPECT_EQ(MemberText(bad, "x"), "");

  // A name without its terminator inside the header ends the walk.
  Bytes open = Archive(2, 0, {{"abc", "1"}});
  open[16 + 8 + 3] = 'd';
  EXPECT_EQ(BIGFILE_lookup(open.data(), open.size(), nullptr, 0, nullptr, nullptr), nullptr);

  // A directory-only block checks members against the archive's size.
  const size_t header = BIGFILE_headerlength(good.data(), good.size());
  EXPECT_NE(BIGFILE_lookupin(good.data(), header, good.size(), "data/team.bin", 0, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(BIGFILE_lookupin(good.data(), header, header + 3, "data/team.bin", 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(BIGFILE_kind(nullptr, 0), 0);
}

}  // namespace
