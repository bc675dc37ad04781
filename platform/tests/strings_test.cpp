/*
 * Exercises the narrow, short and wide string classes, the placeholder formatter and the free text
 * conversion functions, mostly by comparing results with fixed expected text. Two kinds of global
 * hook feed file-level counters: one logs memory blocks so that a test can tell inline text from
 * heap text, the other counts reported errors instead of letting them take their normal course.
 * Both counters are reset before use and the hooks are taken out again before the results are
 * checked, so tests sharing this state must not overlap.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/memory.h"

namespace {

// Sizes and tags of the blocks taken while a watch runs (fixed arrays: the
// hook must not allocate).
struct Taken {
  char tag[32];
  uint32_t size;
};
Taken g_taken[16];
// Serves as both the write index and the number of valid entries; blocks after the sixteenth are
// dropped, so it never passes 16.
int g_takenCount = 0;
void RecordTaken(const MemHookRecord* r) {
  if (r->data && g_takenCount < 16) {
    std::snprintf(g_taken[g_takenCount].tag, sizeof(g_taken[0].tag), "%s", r->tag ? r->tag : "");
    g_taken[g_takenCount++].size = r->size;
  }
}
// Constructing a watch restarts the log. Stop clears all four hooks rather than restoring earlier
// ones, so watches cannot be nested; calling it by hand and again from the destructor is harmless.
class AllocWatch {
 public:
  AllocWatch() {
    g_takenCount = 0;
    MEM_sethooks(nullptr, RecordTaken, nullptr, nullptr);
  }
  ~AllocWatch() { Stop(); }
  void Stop() { MEM_sethooks(nullptr, nullptr, nullptr, nullptr); }
};

int g_reports = 0;
int CountReport(const char*, ...) { return ++g_reports; }

TEST(StringsTest, InlineRoomAndHeapBlocks) {
  const std::string t63(63, 'a'), t64(64, 'b'), t15(15, 'c'), t16(16, 'd');
  AllocWatch watch;
  SystemString s63(t63.c_str());
  // The count is read between constructions to tie each logged block to one object: none for 63
  // characters, one after 64.
  const int after63 = g_takenCount;
  SystemString s64(t64.c_str());
  ShortString short15(t15.c_str());
  const int after15 = g_takenCount;
  ShortString short16(t16.c_str());
  watch.Stop();

  EXPECT_EQ(after63, 0);
  EXPECT_TRUE(s63.IsInline());
  EXPECT_FALSE(s64.IsInline());
  ASSERT_EQ(after15, 1);
  EXPECT_STREQ(g_taken[0].tag, "SYSTEM::STRING");
  // 64 characters plus the terminating zero; the 16-character short string likewise takes 17.
  EXPECT_EQ(g_taken[0].size, 65u);
  EXPECT_TRUE(short15.IsInline());
  ASSERT_EQ(g_takenCount, 2);
  EXPECT_STREQ(g_taken[1].tag, "unnamed block");  // the game allocator
  EXPECT_EQ(g_taken[1].size, 17u);
  EXPECT_EQ(s64.Text(), t64);
  EXPECT_EQ(std::string(short16.Text()), t16);
  EXPECT_EQ(ShortString(nullptr).Length(), 0);

  SystemWideString w63(63, u'x'), w64(64, u'y');
  EXPECT_TRUE(w63.IsInline());
  EXPECT_FALSE(w64.IsInline());
  EXPECT_EQ(w64.Length(), 64);
  EXPECT_EQ(w64.Text()[64], 0);
}

TEST(StringsTest, NullTextIsRefused) {
  // The hook must be in place before the null constructions. It returns, so each constructor
  // carries on and has to leave a usable empty string.
  ErrorHookFn old = ERROR_sethook(CountReport);
  g_reports = 0;
  SystemString s(static_cast<const char*>(nullptr));
  SystemWideString w(static_cast<const char16_t*>(nullptr));
  ERROR_sethook(old);
  EXPECT_EQ(g_reports, 2);
  EXPECT_STREQ(s.Text(), "");
  EXPECT_EQ(w.Length(), 0);
}

TEST(StringsTest, GrowthInsertEraseAndSelfInsertion) {
  SystemString s(std::string(63, 'x').c_str());
  EXPECT_EQ(s.Capacity(), 63);
  s.AppendText("y");
  // The product 107.1 is cut to 107, well above the 64 characters needed, so the next appends need
  // no new block.
  EXPECT_EQ(s.Capacity(), 107);  // 63 x 1.7
  EXPECT_EQ(s.Length(), 64);

  SystemString t("hello world");
  const char* mid = "big ";
  t.Insert(t.At(6), mid, mid + 4);
  EXPECT_STREQ(t.Text(), "hello big world");
  // Erases the half-open range 0 to 6, "hello ", and returns the position of the first character
  // kept, which has moved to the start of the text.
  auto after = t.Erase(t.At(0), t.At(6));
  EXPECT_STREQ(t.Text(), "big world");
  EXPECT_EQ(after.cur, t.Text());
  // A range out of the string itself, through a growth.
  SystemString u(std::string(60, 'a').c_str());
  // 60 + 60 = 120 characters exceed the 63 inline, so the text moves while the source range still
  // points into the old storage. That range must be read before the old storage is given up or
  // overwritten.
  u.Insert(u.At(0), u.Text(), u.Text() + u.Length());
  EXPECT_EQ(std::string(u.Text()), std::string(120, 'a'));

  ShortString sh("abcdefghijklmno");
  sh.Append(ShortString("p"));
  EXPECT_EQ(sh.Capacity(), 30);  // doubled from 15
  EXPECT_STREQ(sh.Text(), "abcdefghijklmnop");
  sh.Fill(3, 'z');
  EXPECT_STREQ(sh.Text(), "zzz");

  char out[8] = {};
  const char* abc = "abc";
  // The returned pointer is one past the last character written. The zeroed array already ends the
  // text, so this does not show whether CopyRange writes a zero.
  EXPECT_EQ(SystemString::CopyRange(abc, abc + 3, out), out + 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_STREQ(SystemString::Concat("ab", "cd").Text(), "abcd");
  EXPECT_STREQ(SystemString::ConcatText("ab", "ef").Text(), "abef");
  EXPECT_STREQ(SystemString(3, 'q').Text(), "qqq");
}

TEST(StringsTest, SwapAndAssignNeverPointIntoTheOtherObject) {
  const std::string longA(80, 'A'), longB(90, 'B');
  struct Case {
    const char* a;
    const char* b;
  };
  // The four pairs cover each mix of inline and heap text, since swapping a buffer held inside the
  // object differs from exchanging block pointers.
  const Case cases[] = {{"short a", "short b"},
                        {"short", longB.c_str()},
                        {longA.c_str(), "short"},
                        {longA.c_str(), longB.c_str()}};
  for (const Case& c : cases) {
    // Allocated separately so that it can be destroyed while b is still in use.
    auto* a = new SystemString(c.a);
    SystemString b(c.b);
    a->Swap(b);
    EXPECT_STREQ(a->Text(), c.b);
    EXPECT_STREQ(b.Text(), c.a);
    EXPECT_EQ(a->IsInline(), std::strlen(c.b) <= 63);
    delete a;  // b must not point into it
    EXPECT_STREQ(b.Text(), c.a);

    SystemWideString wa(std::strlen(c.a) > 63 ? SystemWideString(80, u'A') : SystemWideString(u"wa"));
    SystemWideString wb(std::strlen(c.b) > 63 ? SystemWideString(90, u'B') : SystemWideString(u"wb"));
    const int la = wa.Length(), lb = wb.Length();
    wa.Swap(wb);
    EXPECT_EQ(wa.Length(), lb);
    EXPECT_EQ(wb.Length(), la);
    wa.Assign(wb);
    EXPECT_EQ(wa.Length(), la);
  }
  SystemString x("one");
  x.Assign("two");
  SystemString& same = x;
  // Self-assignment must keep the text; releasing the old contents before copying would lose it.
  x = same;
  EXPECT_STREQ(x.Text(), "two");
}

TEST(StringsTest, FormatStringFillsPlaceholdersInOrder) {
  struct Case {
    // Held by value, so the text is still there when the loop below reads it.
    SystemString result;
    const char* expected;
  };
  // Numbers choose the value, not position: "{1}{0}" with 1 and 2 gives "21", and repeats are all
  // filled. A backslash before a placeholder stays in the text, and the {0} after it is left
  // unfilled too.
  const Case cases[] = {
      {FormatString::ApplyTwoInts("A_{0}_{1}_{0}", 7, 8), "A_7_8_7"},
      {FormatString::ApplyTwoInts("A_\\{0}_{0}", 7, 8), "A_\\{0}_{0}"},
      {FormatString::ApplyTwoInts("NO PLACEHOLDERS", 1, 2), "NO PLACEHOLDERS"},
      {FormatString::ApplyTwoInts("{1}{0}", 1, 2), "21"},
      {FormatString::ApplyTwoInts("{0}{0}{0}", -5, 0), "-5-5-5"},
      {FormatString::ApplyString("CAREER/MORALE_ADD_INJURY_SEVERITY_{0}", "3"),
       "CAREER/MORALE_ADD_INJURY_SEVERITY_3"},
      {FormatString::ApplyText("{0}{0}", "{0}"), "{0}{0}"},  // replacement text is not searched again
      {FormatString::ApplyByte("UNLOCK/STAD{0}", 200), "UNLOCK/STAD200"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.result.Text(), c.expected);

  FormatString f("{0}-{1}-{2}-{3}");
  // Each call fills the next number, whatever its type, so after four calls the next placeholder
  // is 4.
  f.Arg(1).ArgText("two").ArgString(SystemString("three")).ArgByte(4);
  EXPECT_STREQ(f.Text(), "1-two-three-4");
  EXPECT_EQ(f.NextPlaceholder(), 4);
}

TEST(StringsTest, NumbersToTextAndBack) {
  struct FloatCase {
    float value;
    const char* text;
  };
  // Whole values keep one decimal, -0.5 keeps its sign although its whole part is 0, and 5e9 is
  // held to the largest int.
  const FloatCase floats[] = {{1.0625f, "1.0625"}, {-0.5f, "-0.5"}, {2.0f, "2.0"},
                              {1.25f, "1.25"},     {3.0f, "3.0"},   {-0.25f, "-0.25"},
                              {-7.75f, "-7.75"},   {0.0f, "0.0"},   {5e9f, "2147483647.0"}};
  for (const FloatCase& c : floats) EXPECT_STREQ(SystemString::FromFloat(c.value).Text(), c.text) << c.value;
  // Values a float holds only approximately show their exact digits, cut
  // after the ninth.
  const FloatCase inexact[] = {{0.3f, "0.300000011"},      {1.1f, "1.100000023"},   {0.1f, "0.100000001"},
                               {123.456f, "123.456001281"}, {-2.675f, "-2.674999952"}, {1e-7f, "0.0000001"}};
  // 0.3f is about 0.3000000119, which rounding would end in 12 but cutting ends in 11. Trailing
  // zeros go, so 0.000000100 becomes 0.0000001.
  for (const FloatCase& c : inexact) EXPECT_STREQ(SystemString::FromFloat(c.value).Text(), c.text) << c.value;

  EXPECT_STREQ(SystemString::FromInt(0).Text(), "0");
  EXPECT_STREQ(SystemString::FromInt(-42).Text(), "-42");
  // INT_MIN has no positive int counterpart, so plain negation before taking digits would
  // overflow.
  EXPECT_STREQ(SystemString::FromInt(INT_MIN).Text(), "-2147483648");
  const int field = 123;
  EXPECT_STREQ(SystemString::FromIntOf(&field).Text(), "123");

  struct IntCase {
    const char* text;
    int value;
  };
  // One character that is not a digit, even a leading space, makes the whole result 0. Too large a
  // number wraps: 4294967297 is 2^32 + 1, giving 1.
  const IntCase ints[] = {{"-42", -42}, {"12a", 0},        {"", 0},  {"-", 0},
                          {"007", 7},   {"4294967297", 1}, {" 1", 0}};
  for (const IntCase& c : ints) EXPECT_EQ(SystemString(c.text).ToInt(), c.value) << c.text;
}

TEST(StringsDeathTest, StaticLongStringOutlivesTheHeapsAtAnOrderlyExit) {
  // Runs in a child process, so shutting down memory there leaves the other tests alone. The 100
  // characters need a heap block, and the exit must give code 0 with nothing on stderr.
  EXPECT_EXIT(
      {
        addexithandler(MEM_shutdown);
        static SystemString longText(std::string(100, 'k').c_str());
        systemexit();
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(StringsTest, Utf8AndWideConversions) {
  // "aé€" and a cut-off sequence at the end.
  SystemWideString w = SystemString("a\xC3\xA9\xE2\x82\xAC").ToWide();
  ASSERT_EQ(w.Length(), 3);
  EXPECT_EQ(w.Text()[0], u'a');
  EXPECT_EQ(w.Text()[1], 0xE9);
  EXPECT_EQ(w.Text()[2], 0x20AC);
  EXPECT_STREQ(w.ToUTF8().Text(), "a\xC3\xA9\xE2\x82\xAC");
  // The cut-off sequence adds no character, whereas the stray bytes in the next check each count
  // as one.
  EXPECT_EQ(SystemString("x\xE2\x82").ToWide().Length(), 1);
  EXPECT_EQ(SystemString("\x80\xF0z").ToWide().Length(), 3);  // bytes that begin nothing

  const char* cursor = "\xC3";
  EXPECT_EQ(UTF8_decodeChar(&cursor), 0u);
  // Stepping past the zero would send a decoding loop beyond the end of the text.
  EXPECT_EQ(*cursor, 0);  // stopped on the zero
  cursor = "\xE2\x82";
  EXPECT_EQ(UTF8_decodeChar(&cursor), 0u);
  EXPECT_EQ(*cursor, 0);

  EXPECT_STREQ(SystemString("caf\xE9").Latin1ToUTF8().Text(), "caf\xC3\xA9");

  char16_t wide[8];
  // The limit counts characters without the zero, so four characters need five slots. Bytes from
  // 0x80 up are sign-extended: 0x80 becomes 0xFF80.
  STR_narrowToWideN("a\x80\xFFzz", wide, 4);
  EXPECT_EQ(wide[0], u'a');
  EXPECT_EQ(wide[1], 0xFF80);
  EXPECT_EQ(wide[2], 0xFFFF);
  EXPECT_EQ(wide[3], u'z');
  EXPECT_EQ(wide[4], 0);
  char narrow[8];
  // Only the low byte of each wide character is kept, so 0x0141 becomes 0x41, 'A'.
  EXPECT_STREQ(STR_wideToNarrowN(u"\x0141hello", narrow, 3), "Ahe");

  // The shared buffer never overflows: a longer text is cut.
  std::u16string huge(20000, u'k');
  const char* cut = STR_wideToNarrow(huge.c_str());
  EXPECT_EQ(std::strlen(cut), size_t{STR_NARROWBUFFERSIZE - 1});
  // This call reuses the buffer that cut points to, so the long result had to be measured first.
  EXPECT_STREQ(STR_wideToNarrow(u"ok"), "ok");

  char16_t dest[6] = {9, 9, 9, 9, 9, 9};
  STR_copyWideN(dest, u"ab", 5);
  // Two characters are copied, the rest of the five slots is zeroed, and the sixth keeps its 9.
  EXPECT_EQ(std::u16string(dest, 6), (std::u16string{u'a', u'b', 0, 0, 0, 9}));

  char digits[40];
  EXPECT_STREQ(STR_intToText(255, digits, 16), "ff");
  EXPECT_STREQ(STR_intToText(-5, digits, 10), "-5");
  // Base 16 shows the 32-bit pattern without a sign, while base 10 writes a minus.
  EXPECT_STREQ(STR_intToText(-1, digits, 16), "ffffffff");
  EXPECT_STREQ(STR_intToText(INT_MIN, digits, 10), "-2147483648");
  EXPECT_STREQ(STR_intToText(5, digits, 2), "101");
}

}  // namespace
