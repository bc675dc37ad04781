/*
 * Exercises the wide-string functions, the bounded formatter and the table image readers with
 * literal inputs. Most formatter cases go through Format, which also checks the returned count
 * against the text, while the size-limit cases call WSTR_sprintf directly. Float cases take their
 * expected text from snprintf, widened by Narrow16. Table cases build an image in memory with
 * BuildImage, damage or query it, and turn entries back into strings with EntryText.
 */
#include "platform/wstr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Goes through unsigned char so that a byte such as 0xE9 becomes 0x00E9 and not a sign-extended
// 0xFFE9.
std::u16string Narrow16(const char* s) {
  std::u16string r;
  for (; *s; ++s) r += static_cast<unsigned char>(*s);
  return r;
}

// ---- plain functions -------------------------------------------------------------

TEST(Wstr, LengthCopyAndWiden) {
  EXPECT_EQ(WSTR_length(u""), 0);
  EXPECT_EQ(WSTR_length(u"abc"), 3);
  char16_t buf[16];
  WSTR_copy(buf, u"hello");
  EXPECT_EQ(std::u16string(buf), u"hello");

  const char16_t* src = u"abcdef";
  // The result points at the first source unit not copied. A limit of 10 on six units stops at the
  // terminator, hence src + 6 and not src + 7.
  EXPECT_EQ(WSTR_ncopy(buf, src, 3), src + 3);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(WSTR_ncopy(buf, src, 10), src + 6);
  EXPECT_EQ(std::u16string(buf), u"abcdef");
  // A count of 0 still writes the terminator, which clears the text left by the copy before.
  EXPECT_EQ(WSTR_ncopy(buf, src, 0), src);
  EXPECT_EQ(buf[0], 0);
  WSTR_ncopy(buf, src, -4);
  EXPECT_EQ(buf[0], 0);

  // The count leaves out the terminator, which lands at index 3.
  EXPECT_EQ(WSTR_fromascii(buf, "a\xE9z"), 3);
  EXPECT_EQ(buf[1], 0x00E9);  // unsigned bytes
  EXPECT_EQ(buf[3], 0);
}

TEST(Wstr, CompareAndFind) {
  EXPECT_EQ(WSTR_compare(u"abc", u"abc"), 0);
  // The result is the difference of the first two units that differ. A string that ends first
  // supplies its terminator, so "ab" against "abc" gives 0 - 'c'.
  EXPECT_EQ(WSTR_compare(u"abc", u"abd"), 'c' - 'd');
  EXPECT_EQ(WSTR_compare(u"ab", u"abc"), -'c');
  EXPECT_EQ(WSTR_compare(u"abc", u"ab"), 'c');
  const char16_t hi[] = {0xFFFF, 0};
  EXPECT_GT(WSTR_compare(hi, u"a"), 0);  // units compare unsigned
  EXPECT_EQ(WSTR_ncompare(u"abcX", u"abcY", 3), 0);
  EXPECT_NE(WSTR_ncompare(u"abcX", u"abcY", 4), 0);
  // The limit lies beyond both strings, so the comparison has to stop at their terminators.
  EXPECT_EQ(WSTR_ncompare(u"ab", u"ab", 10), 0);

  EXPECT_EQ(WSTR_find(u"hello", u'l'), 2);
  // 0xFFFF means not found, for single units and for strings alike.
  EXPECT_EQ(WSTR_find(u"hello", u'z'), 0xFFFF);
  EXPECT_EQ(WSTR_findstr(u"hello world", u"wor"), 6);
  // The first five units match up to the end of the text, but a partial match at the end does not
  // count.
  EXPECT_EQ(WSTR_findstr(u"hello world", u"worlds"), 0xFFFF);
  EXPECT_EQ(WSTR_findstr(u"hello", u"xyz"), 0xFFFF);
  // The match at index 0 fails on its second unit, and the search has to resume at index 1, inside
  // the part already compared.
  EXPECT_EQ(WSTR_findstr(u"aab", u"ab"), 1);
}

TEST(Wstr, Substitution) {
  char16_t out[64];
  WSTR_subst2(out, 64, u"%1 beat %2 100%", u"Reds", u"Blues");
  EXPECT_EQ(std::u16string(out), u"Reds beat Blues 100%");
  // Only %1 and %2 are replaced. Other percent sequences stay as written, and %% is not folded
  // into one sign.
  WSTR_subst2(out, 64, u"%2%1%3%%", u"a", u"b");
  EXPECT_EQ(std::u16string(out), u"ba%3%%");
  // The one-argument form replaces %2 with nothing.
  WSTR_subst1(out, 64, u"[%1|%2]", u"x");
  EXPECT_EQ(std::u16string(out), u"[x|]");
  // Cut to the output size, always terminated.
  WSTR_subst2(out, 6, u"%1%2", u"abcd", u"efgh");
  // Six units hold five characters and the terminator: all of "abcd" and the first letter of
  // "efgh".
  EXPECT_EQ(std::u16string(out), u"abcde");
  // With an output size of 0 not even a terminator may be written, so the marker has to survive.
  out[0] = u'Q';
  WSTR_subst1(out, 0, u"%1", u"abc");
  EXPECT_EQ(out[0], u'Q');
}

// ---- formatter -------------------------------------------------------------------

template <typename... Args>
std::u16string Format(const char16_t* format, Args... args) {
  char16_t buf[1024];
  // The longest text the float cases send through here, 1e300 with six decimals, takes 308 units
  // and fits the buffer.
  const int n = WSTR_sprintf(buf, 1024, format, args...);
  EXPECT_EQ(n, WSTR_length(buf));
  return buf;
}

TEST(WstrFormat, Integers) {
  EXPECT_EQ(Format(u"%5d", 42), u"   42");
  EXPECT_EQ(Format(u"%-5d|", 42), u"42   |");
  // Zero padding fills the digits to the width and the sign comes on top: 42 becomes 00042, then
  // -00042, six characters where C prints -0042.
  EXPECT_EQ(Format(u"%05d", -42), u"-00042");
  // INT32_MIN has no positive counterpart in 32 bits, so it checks how the digits of a negative
  // number are formed.
  EXPECT_EQ(Format(u"%d %i", INT32_MIN, -7), u"-2147483648 -7");
  // Under the plus flag a zero gets a space in place of the sign, which explains the two spaces
  // before the last 0.
  EXPECT_EQ(Format(u"%+d %+d % d %+d", 5, -5, 5, 0), u"+5 -5  5  0");
  EXPECT_EQ(Format(u"%u", 4294967295u), u"4294967295");
  EXPECT_EQ(Format(u"%o %#o", 8, 255), u"10 0377");
  EXPECT_EQ(Format(u"%#x", 255), u"0xff");
  EXPECT_EQ(Format(u"%X", 255), u"FF");
  EXPECT_EQ(Format(u"%x", 0xDEADBEEFu), u"deadbeef");
  // Pointers print as eight zero-padded hex digits without a prefix; the case of the letter picks
  // the case of the digits.
  EXPECT_EQ(Format(u"%p", reinterpret_cast<void*>(255)), u"000000ff");
  EXPECT_EQ(Format(u"%P", reinterpret_cast<void*>(0xABC)), u"00000ABC");
  // Each star takes its width from the arguments, ahead of the value. A negative width means
  // left-justified, so -3 pads the 1 on the right.
  EXPECT_EQ(Format(u"%*d|%-*d|", 4, 7, 3, 8), u"   7|8  |");
  EXPECT_EQ(Format(u"%*d", -3, 1), u"1  ");
}

// Lowercase %c and %s take 16-bit text here, uppercase %C and %S take 8-bit text.
TEST(WstrFormat, CharactersAndStrings) {
  EXPECT_EQ(Format(u"%c%c", u'A', 0x20AC), u"A\u20AC");
  EXPECT_EQ(Format(u"%C", 'b'), u"b");
  const std::u16string widened = Format(u"%C%S", '\xE9', "x\xFF");
  // Has to stop the test on failure, because the next lines index into the string.
  ASSERT_EQ(widened.size(), 3u);
  EXPECT_EQ(widened[0], 0xFFE9);  // 8-bit text widens with its sign
  EXPECT_EQ(widened[2], 0xFFFF);
  EXPECT_EQ(Format(u"[%s]", u"wide"), u"[wide]");
  EXPECT_EQ(Format(u"[%6s][%-6S]", u"ab", "cd"), u"[    ab][cd    ]");
  EXPECT_EQ(Format(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(Format(u"%S", static_cast<const char*>(nullptr)), u"(null)");
  // An unknown conversion loses its percent sign and keeps its letter; a lone percent sign at the
  // end disappears.
  EXPECT_EQ(Format(u"100%% %q"), u"100% q");
  EXPECT_EQ(Format(u"end%"), u"end");
}

TEST(WstrFormat, FloatsPrintAsC) {
  // Holds the same format in both widths, so that WSTR_sprintf and snprintf get equal instructions
  // for one value.
  struct Case {
    const char16_t* wide;
    const char* narrow;
    double value;
  } cases[] = {
      {u"%f", "%f", 3.14159},       {u"%f", "%f", 0.5},        {u"%f", "%f", -0.0},
      {u"%.2f", "%.2f", 2.675},     {u"%.3f", "%.3f", 1e10},   {u"%8.3f", "%8.3f", -1.5},
      {u"%-9.1f|", "%-9.1f|", 7},   {u"%+.1f", "%+.1f", 2.25}, {u"% f", "% f", 1.0},
      {u"%.10f", "%.10f", 1.0 / 3}, {u"%f", "%f", 1e300},      {u"%.0f", "%.0f", 2.5},
      {u"%.0f", "%.0f", 3.5},       {u"%#.0f", "%#.0f", 3.0},  {u"%.f", "%.f", 9.75},
  };
  // The list includes values where rounding matters: 2.5 and 3.5 are exact ties at no decimals,
  // and 2.675 is stored slightly below its decimal form.
  for (const Case& c : cases) {
    char expect[512];
    std::snprintf(expect, sizeof expect, c.narrow, c.value);
    EXPECT_EQ(Format(c.wide, c.value), Narrow16(expect)) << c.narrow << " " << c.value;
  }
  // e, E, g and G print as f does; zero padding fills before the sign.
  EXPECT_EQ(Format(u"%e %G", 1.5, 1e-3), u"1.500000 0.001000");
  EXPECT_EQ(Format(u"%09.3f", -1.5), u"-00001.500");
  // 0.25 is an exact tie at one decimal and goes to the even digit, 0.2.
  EXPECT_EQ(Format(u"%.*f", 1, 0.25), u"0.2");
}

// The pointer argument must still be consumed, or the %d after it would print the pointer instead
// of 7.
TEST(WstrFormat, PercentNStoresNothing) {
  int count = -1;
  EXPECT_EQ(Format(u"ab%ncd%d", &count, 7), u"abcd7");
  EXPECT_EQ(count, -1);
}

TEST(WstrFormat, BoundedByOutputSize) {
  char16_t buf[8];
  std::fill(std::begin(buf), std::end(buf), u'#');
  // The result counts the units stored, 4, and not the 11 that snprintf would report for the full
  // text.
  EXPECT_EQ(WSTR_sprintf(buf, 5, u"hello %s", u"world"), 4);
  EXPECT_EQ(std::u16string(buf), u"hell");
  EXPECT_EQ(buf[5], u'#');
  // A size of 1 leaves room for the terminator alone.
  EXPECT_EQ(WSTR_sprintf(buf, 1, u"abc"), 0);
  EXPECT_EQ(buf[0], 0);
  buf[0] = u'#';
  EXPECT_EQ(WSTR_sprintf(buf, 0, u"abc"), 0);
  EXPECT_EQ(buf[0], u'#');
  // Huge widths and precisions stay inside the buffer.
  EXPECT_EQ(WSTR_sprintf(buf, 8, u"%2000000000d", 1), 7);
  EXPECT_EQ(WSTR_sprintf(buf, 8, u"%.2000000000f", 1.0), 7);
  EXPECT_EQ(std::u16string(buf), u"1.00000");
  // The field is 1500 units plus the bar, more than Format's buffer holds, so this calls the
  // formatter directly.
  std::vector<char16_t> big(2000);
  EXPECT_EQ(WSTR_sprintf(big.data(), big.size(), u"%-1500s|", u"x"), 1501);
}

// ---- table images ------------------------------------------------------------------

TEST(Table, ReadAndWriteIntegers) {
  // Integers are little-endian: two bytes give 0x78 + (0x56 << 8) = 0x5678. Sizes 0 and 5 read as
  // 0.
  uint8_t b[4] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(TABLE_readint(1, b), 0x78u);
  EXPECT_EQ(TABLE_readint(2, b), 0x5678u);
  EXPECT_EQ(TABLE_readint(3, b), 0x345678u);
  EXPECT_EQ(TABLE_readint(4, b), 0x12345678u);
  EXPECT_EQ(TABLE_readint(0, b), 0u);
  EXPECT_EQ(TABLE_readint(5, b), 0u);
  // Only the three low bytes are written, so b[3] keeps its 0x12.
  TABLE_writeint(0xA1B2C3, 3, b);
  EXPECT_EQ(b[0], 0xC3);
  EXPECT_EQ(b[2], 0xA1);
  EXPECT_EQ(b[3], 0x12);
}

// A writer for test images: two sub-tables of wide-string entries, with or
// without a key table.
std::vector<uint8_t> BuildImage(bool keyed, const std::vector<std::vector<std::u16string>>& tables,
                                const std::vector<std::pair<int, int>>& keys) {
  // The header takes 16 bytes, with the key table offset at 4, the keyed flag at 8 and the
  // sub-table count at 12. One 4-byte offset per sub-table follows, counted from the start of the
  // image.
  std::vector<uint8_t> img(16 + 4 * tables.size(), 0);
  // Grows the image when needed, so writing at img.size() appends. It asks for img.data() after
  // the resize, which may have moved the bytes.
  auto put = [&img](size_t at, uint32_t v, int size) {
    if (img.size() < at + size) img.resize(at + size);
    TABLE_writeint(v, size, img.data() + at);
  };
  put(8, keyed ? 1 : 0, 4);
  put(12, static_cast<uint32_t>(tables.size()), 2);
  put(14, 0, 2);
  for (size_t t = 0; t < tables.size(); ++t) {
    const size_t sub = img.size();
    put(16 + 4 * t, static_cast<uint32_t>(sub), 4);
    put(sub + 12, static_cast<uint32_t>(tables[t].size()), 4);
    // Makes room for the entry offsets first; otherwise the first string would be appended where
    // they belong.
    img.resize(sub + 16 + 4 * tables[t].size());
    for (size_t e = 0; e < tables[t].size(); ++e) {
      const size_t at = img.size();
      // Entry offsets count from the sub-table, not the image. With two sub-tables the first
      // starts at 24; with three entries its first string is at 24 + 16 + 12 = 52, stored as 28.
      put(sub + 16 + 4 * e, static_cast<uint32_t>(at - sub), 4);
      for (char16_t c : tables[t][e]) put(img.size(), c, 2);
      put(img.size(), 0, 2);
    }
  }
  const size_t keytable = img.size();
  put(4, static_cast<uint32_t>(keytable), 4);
  put(keytable + 8, static_cast<uint32_t>(keys.size()), 4);
  img.resize(keytable + 16);
  // Pairs keep the caller's order; the tests that pass keys list them in ascending order.
  for (const auto& [key, index] : keys) {
    put(img.size(), key, 2);
    put(img.size(), index, 2);
  }
  return img;
}

// Expects a non-null pointer to a terminated entry, as it has no size to stop at.
std::u16string EntryText(const uint8_t* p) {
  std::u16string s;
  for (;; p += 2) {
    const char16_t c = static_cast<char16_t>(TABLE_readint(2, p));
    if (c == 0) return s;
    s += c;
  }
}

TEST(Table, SubTablesAndIds) {
  std::vector<uint8_t> img = BuildImage(false, {{u"Yes", u"No", u"Maybe"}, {u"Ja", u"Nein"}}, {});
  // Query 0 gives the selected sub-table, 1 the number of sub-tables, 2 the entries in the
  // selected one and 3 the keyed flag. An unknown query gives 0.
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 0), 0);
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 1), 2);
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 2), 3);
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 3), 0);
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 9), 0);
  EXPECT_EQ(EntryText(TABLE_entry(img.data(), img.size(), 2)), u"Maybe");
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), 3), nullptr);
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), -1), nullptr);

  TABLE_select(img.data(), img.size(), 0, 1);
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 0), 1);
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 2), 2);
  EXPECT_EQ(EntryText(TABLE_entry(img.data(), img.size(), 1)), u"Nein");
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), 2), nullptr);
  TABLE_select(img.data(), img.size(), 1, 0);  // a non-zero flag changes nothing
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 0), 1);
  TABLE_select(img.data(), img.size(), 0, 2);  // no such sub-table
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 0), 1);
}

TEST(Table, KeyedLookup) {
  std::vector<uint8_t> img =
      BuildImage(true, {{u"zero", u"one", u"two"}}, {{10, 2}, {500, 0}, {40000, 1}, {65535, 7}});
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 3), 1);
  // The key table is the last part of the image, so its size is whatever follows its offset.
  const uint32_t keyoffset = TABLE_readint(4, img.data() + 4);
  const uint8_t* keys = img.data() + keyoffset;
  const size_t keysize = img.size() - keyoffset;
  EXPECT_EQ(TABLE_lookupkey(keys, keysize, 10), 2);
  // 40000 does not fit a signed 16-bit value, so this fails if keys are read as signed.
  EXPECT_EQ(TABLE_lookupkey(keys, keysize, 40000), 1);
  EXPECT_EQ(TABLE_lookupkey(keys, keysize, 11), -1);
  EXPECT_EQ(EntryText(TABLE_entry(img.data(), img.size(), 500)), u"zero");
  EXPECT_EQ(EntryText(TABLE_entry(img.data(), img.size(), 40000)), u"one");
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), 1), nullptr);      // not a key
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), 65535), nullptr);  // index beyond the count
}

TEST(Table, DamagedImagesAreRefused) {
  const std::vector<uint8_t> good = BuildImage(true, {{u"a", u"b"}, {u"c"}}, {{1, 0}, {2, 1}});
  // Every truncation: no read beyond the given size, and no entry that ends
  // outside it is handed out.
  for (size_t n = 0; n < good.size(); ++n) {
    // Copies exactly n bytes, so that a read past the cut leaves the vector's contents instead of
    // finding the rest of the good image.
    std::vector<uint8_t> cut(good.begin(), good.begin() + n);
    const uint8_t* data = cut.empty() ? nullptr : cut.data();
    for (int what = 0; what < 4; ++what) TABLE_info(data, n, what);
    for (int id : {0, 1, 2}) {
      const uint8_t* e = TABLE_entry(data, n, id);
      if (e != nullptr) {
        EXPECT_LT(static_cast<size_t>(e - data), n);
      }
    }
    if (n > 0) TABLE_select(cut.data(), n, 0, 1);
  }
  // Offsets and counts pointing far outside.
  auto damaged = [&good](size_t at, uint32_t value, int size) {
    // Starts from the good image each time, so that one field is wrong at a time.
    std::vector<uint8_t> img = good;
    TABLE_writeint(value, size, img.data() + at);
    return img;
  };
  // Adding 16 to this offset wraps to 0 in 32 bits, which would slip past a bounds check done in
  // that width.
  std::vector<uint8_t> img = damaged(4, 0xFFFFFFF0u, 4);  // key table offset
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), 1), nullptr);
  img = damaged(12, 0xFFFF, 2);  // sub-table count
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 1), 0xFFFF);
  // 0x7000 is below the damaged count, but its offset slot would be at 16 + 4 x 28672 = 114704,
  // far outside the image.
  TABLE_select(img.data(), img.size(), 0, 0x7000);
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 2), 0);
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), 1), nullptr);
  img = damaged(16, 0x7FFFFFFF, 4);  // sub-table offset
  EXPECT_EQ(TABLE_info(img.data(), img.size(), 2), 0);
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), 1), nullptr);
  const uint32_t sub = TABLE_readint(4, good.data() + 16);
  img = damaged(sub + 12, 0xFFFFFFFF, 4);                              // entry count
  EXPECT_EQ(EntryText(TABLE_entry(img.data(), img.size(), 2)), u"b");  // index 1's offset is still inside
  img = damaged(sub + 16, 0x7FFFFFF0, 4);                              // entry offset
  EXPECT_EQ(TABLE_entry(img.data(), img.size(), 1), nullptr);
  const uint32_t keys = TABLE_readint(4, good.data() + 4);
  // At 4 bytes a pair this count comes to 2^32, which is 0 in 32 bits. Key 1 is present, yet the
  // lookup has to refuse the table.
  img = damaged(keys + 8, 0x40000000, 4);  // key count
  EXPECT_EQ(TABLE_lookupkey(img.data() + keys, img.size() - keys, 1), -1);
}

}  // namespace
