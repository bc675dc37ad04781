/*
 * Checks the settings store through its public calls, with one gtest case for each area of
 * behaviour: typed reads and conversions, key case, text storage, getters, push and restore,
 * bindings, formatting, key patterns and exhaustion. The cases reach one shared store through S()
 * and count its keys with KeyCount. The callback and the bindings report back through module
 * globals, so a case resets the globals it checks before it triggers a set. The exhaustion cases
 * shut the store down and start it again on a chosen block or key count, then count the captured
 * report lines.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/exit.h"
#include "platform/settings.h"
#include "platform/tests/settings_fixture.h"

namespace {

// Bound variables are module globals (below 2 GiB, like every game object).
int g_bound;
int g_bound2;
float g_boundf;
// Holds g_bound as it was when Callback last ran, which lets a test prove the order of binding and
// callback.
int g_seen_by_callback;
int g_callback_calls;

// Returns 40 plus the new value, so a set of 5 that returns 45 shows that the callback ran and
// that its result is passed on. The check on *value shows that the entry already holds the new
// value when the callback is called.
int Callback(const char* key, uint32_t* value, uint32_t newvalue, int type) {
  ++g_callback_calls;
  g_seen_by_callback = g_bound;
  EXPECT_EQ(*value, newvalue);
  (void)key;
  (void)type;
  return 40 + static_cast<int>(newvalue);
}

TEST_F(SettingsTest, MissingKeysReadAsNothing) {
  EXPECT_EQ(S()->GetInt("NOPE", 1), 0);  // the second argument is no default
  EXPECT_EQ(S()->GetIntDefault("NOPE", 1), 1);
  EXPECT_EQ(S()->GetFloat("NOPE", 2.0f), 0.0f);
  EXPECT_EQ(S()->GetFloatDefault("NOPE", 2.5f), 2.5f);
  EXPECT_EQ(S()->GetString("NOPE"), nullptr);
  EXPECT_STREQ(S()->GetStringDefault("NOPE", "dflt"), "dflt");
  EXPECT_EQ(S()->GetType("NOPE"), -1);
  EXPECT_FALSE(S()->Exists("NOPE"));
  // The outputs below start with recognisable values (7, the x characters, 9). A failed ReadInt or
  // Pop must leave its output alone, while FormatValue must still write an empty string.
  int v = 7;
  EXPECT_EQ(S()->ReadInt("NOPE", &v), 0);
  EXPECT_EQ(v, 7);
  char buf[8] = "xxxxxxx";
  S()->FormatValue("NOPE", buf, sizeof(buf));
  EXPECT_STREQ(buf, "");
  uint32_t w = 9;
  EXPECT_FALSE(S()->Pop("NOPE", &w));
  EXPECT_EQ(w, 9u);
}

TEST_F(SettingsTest, IntegerAndFloatReadsConvert) {
  S()->SetFromText("F", "1.5");
  EXPECT_EQ(S()->GetType("F"), SETTINGS_FLOAT);
  EXPECT_EQ(S()->GetFloat("F"), 1.5f);
  EXPECT_EQ(S()->GetInt("F"), 1);  // converted, not the bit pattern
  S()->SetFloat("NEG", -2.75f);
  // Conversion cuts towards zero: -2.75 gives -2, where rounding down would give -3.
  EXPECT_EQ(S()->GetInt("NEG"), -2);
  S()->SetFloat("HUGE", 1e20f);
  // A float outside the int range, like NaN below, must give INT_MIN. A plain C++ cast is
  // undefined for such values, so the conversion can't rely on one.
  EXPECT_EQ(S()->GetInt("HUGE"), INT_MIN);
  S()->SetFloat("NAN", std::nanf(""));
  EXPECT_EQ(S()->GetInt("NAN"), INT_MIN);
  S()->SetInt("I", 3);
  EXPECT_EQ(S()->GetFloat("I"), 3.0f);
  int v = 0;
  EXPECT_EQ(S()->ReadInt("F", &v), 1);
  EXPECT_EQ(v, 1);
  float f = 0;
  EXPECT_TRUE(S()->ReadFloat("I", &f));
  EXPECT_EQ(f, 3.0f);
  // A string entry has no integer or float meaning but is no null text either.
  S()->SetString("S", "12");
  EXPECT_STREQ(S()->GetString("S"), "12");
  EXPECT_EQ(S()->GetString("I"), nullptr);
  EXPECT_STREQ(S()->GetStringDefault("I", "d"), "d");
}

TEST_F(SettingsTest, NewKeysAreStoredUpperCaseAndLookupsAreCaseSensitive) {
  S()->SetInt("a/b", 1);
  EXPECT_TRUE(S()->Exists("A/B"));
  // Reads don't fold the case of the key, so the lower-case spelling used to create the entry
  // doesn't find it.
  EXPECT_FALSE(S()->Exists("a/b"));
  SettingsKeyIterator it;
  it.Init("", S()->Table());
  EXPECT_STREQ(it.Next(), "A/B");
}

TEST_F(SettingsTest, SettingALowerCaseKeyAgainReachesTheSameEntry) {
  S()->SetInt("a/b", 1);
  g_bound = 0;
  S()->BindInt("A/B", &g_bound);
  g_callback_calls = 0;
  S()->SetChangeCallback("A/B", Callback);
  // Sets do fold the key. If they looked up "a/b" as written, they would miss "A/B", skip its
  // binding and callback, and add a second entry; the key count of 1 below rules that out.
  EXPECT_EQ(S()->SetInt("a/b", 5), 45);
  EXPECT_EQ(g_bound, 5);
  EXPECT_EQ(g_callback_calls, 1);
  EXPECT_EQ(S()->GetInt("A/B"), 5);
  EXPECT_EQ(KeyCount(), 1);
}

TEST_F(SettingsTest, SetStringOverwritesInPlaceOnlyWhenItFits) {
  S()->SetString("S", "longer text");
  const char* first = S()->GetString("S");
  S()->SetString("S", "short");
  EXPECT_EQ(S()->GetString("S"), first);  // in place: the old pointer shows the new text
  EXPECT_STREQ(first, "short");
  // Text that doesn't fit goes to new storage, and the old bytes stay as they were, so a pointer
  // obtained earlier still reads "short".
  S()->SetString("S", "a much longer text");
  EXPECT_NE(S()->GetString("S"), first);
  EXPECT_STREQ(first, "short");
  EXPECT_STREQ(S()->GetString("S"), "a much longer text");

  // With a change callback every set makes a new copy and runs the callback.
  S()->SetChangeCallback("S", Callback);
  g_callback_calls = 0;
  const char* before = S()->GetString("S");
  // "x" would fit in place, so the changed pointer is due to the callback and not to the length.
  S()->SetString("S", "x");
  EXPECT_NE(S()->GetString("S"), before);
  EXPECT_EQ(g_callback_calls, 1);
}

// A writable array rather than a literal, so that an overwrite in place would show up as changed
// text.
char g_getter_text[] = "supplied by getter";
// Answers by the kind the reader asks for, not by the type of the stored entry: the same string
// entry yields the text to GetString and 77 to GetInt.
uint32_t ConstantText(const char*, uint32_t*, int kind) {
  return kind == SETTINGS_STRING ? SETTINGS_textword(g_getter_text) : 77u;
}

TEST_F(SettingsTest, GetterSuppliesEveryReadAndItsTextIsNeverOverwritten) {
  S()->SetString("G", "stored");
  S()->SetGetter("G", ConstantText);
  EXPECT_STREQ(S()->GetString("G"), "supplied by getter");
  EXPECT_EQ(S()->GetInt("G"), 77);
  char buf[64];
  S()->FormatValue("G", buf, sizeof(buf));
  EXPECT_STREQ(buf, "supplied by getter");
  // The getter's text lies outside the pool: a shorter set makes a copy
  // and leaves that text alone.
  S()->SetString("G", "new");
  EXPECT_STREQ(g_getter_text, "supplied by getter");
  S()->SetGetter("G", nullptr);
  EXPECT_STREQ(S()->GetString("G"), "new");

  S()->SetInt("N", 5);
  S()->SetGetter("N", ConstantText);
  EXPECT_EQ(S()->GetFloat("N"), 77.0f);  // an integer entry asks for kind 2 and converts
}

TEST_F(SettingsTest, PushIntAndRestoreUnwindInOrder) {
  S()->SetInt("K", 1);
  // Each push saves the current value under the next _STACK number before setting the new one: 1
  // goes to _STACK1/K, then 2 to _STACK2/K, which leaves K at 3.
  S()->PushInt("k", 2);
  S()->PushInt("K", 3);
  EXPECT_EQ(S()->GetInt("K"), 3);
  EXPECT_EQ(S()->GetInt("_STACK1/K"), 1);  // saved entries are ordinary keys
  EXPECT_EQ(S()->GetInt("_STACK2/K"), 2);
  EXPECT_EQ(KeyCount("_STACK"), 2);
  // Restore returns the value it replaces, not the one it brings back: 3 here while K becomes 2,
  // then 2 while K becomes 1.
  EXPECT_EQ(S()->Restore("K"), 3);
  EXPECT_EQ(S()->Restore("k"), 2);
  EXPECT_EQ(S()->GetInt("K"), 1);
  // With nothing left on the stack, Restore still returns the current value, 1, and sets the key
  // to 0.
  EXPECT_EQ(S()->Restore("K"), 1);
  EXPECT_EQ(S()->GetInt("K"), 0);
  EXPECT_EQ(S()->Restore("MISSING"), 0);
  // A missing key would have type -1, so Restore has created this one as an integer.
  EXPECT_EQ(S()->GetType("MISSING"), SETTINGS_INT);
}

TEST_F(SettingsTest, BindingsFollowEverySetBeforeTheCallback) {
  g_bound = 99;
  S()->BindInt("K", &g_bound);
  EXPECT_TRUE(S()->Exists("K"));
  // BindInt creates a missing key with value 0 and copies it out at once, replacing the 99.
  // BindFloat further down does neither for a missing key.
  EXPECT_EQ(g_bound, 0);
  S()->SetChangeCallback("K", Callback);
  g_callback_calls = 0;
  EXPECT_EQ(S()->SetInt("K", 5), 45);
  EXPECT_EQ(g_seen_by_callback, 5);
  EXPECT_EQ(S()->SetInt("K", 5), 45);  // also when the value does not change
  EXPECT_EQ(g_callback_calls, 2);

  // Binding twice keeps one node; a second variable follows too.
  S()->AddBinding("K", &g_bound);
  S()->AddBinding("K", &g_bound2);
  S()->SetInt("K", 6);
  EXPECT_EQ(g_bound, 6);
  EXPECT_EQ(g_bound2, 6);

  // Bound variables get the raw value word.
  g_boundf = -1.0f;
  S()->BindFloat("MISSING", &g_boundf);
  EXPECT_EQ(g_boundf, -1.0f);
  EXPECT_FALSE(S()->Exists("MISSING"));
  S()->SetInt("FL", 2);
  S()->BindFloat("FL", &g_boundf);
  // The first copy made by BindFloat converts the integer 2 to 2.0f. Later sets copy the word
  // unconverted, so the integer 3 arrives as the bit pattern 3, not as 3.0f.
  EXPECT_EQ(g_boundf, 2.0f);
  S()->SetInt("FL", 3);
  EXPECT_EQ(std::bit_cast<uint32_t>(g_boundf), 3u);
  S()->SetFloat("FL", 0.25f);
  EXPECT_EQ(g_boundf, 0.25f);
  // Raw pointer types never reach bound variables.
  SettingsEntry raw;
  raw.type = SETTINGS_POINTER;
  raw.value = 0x1234;
  S()->SetEntry("FL", raw);
  EXPECT_EQ(g_boundf, 0.25f);
}

TEST_F(SettingsTest, FormatValueByType) {
  S()->SetFloat("F", 0.5f);
  S()->SetInt("I", -42);
  S()->SetString("S", "hello world");
  SettingsEntry raw;
  raw.type = SETTINGS_POINTER2;
  raw.value = 0xABCD;
  S()->SetEntry("P", raw);
  S()->SetFloat("BIG", 3.0e38f);
  // The length counts the terminator: 6 leaves room for "hello" and 1 for an empty string. The BIG
  // text has 39 digits plus ".0000", 44 characters, so it needs a buffer well beyond the usual
  // number length.
  struct Case {
    const char* key;
    int length;
    const char* text;
  } cases[] = {
      {"F", 64, "0.5000"},
      {"I", 64, "-42"},
      {"S", 64, "hello world"},
      {"P", 64, "(void *)0x0000abcd"},
      {"S", 6, "hello"},
      {"I", 1, ""},
      {"BIG", 64, "300000000549775575777803994281145270272.0000"},
  };
  for (const Case& c : cases) {
    char buf[64];
    // The fill leaves no zero byte behind, so a missing terminator can't go unnoticed.
    std::memset(buf, 'x', sizeof(buf));
    S()->FormatValue(c.key, buf, c.length);
    EXPECT_STREQ(buf, c.text) << c.key;
  }
  // Length 0 leaves no room even for a terminator, so nothing may be written.
  char untouched = 'z';
  S()->FormatValue("I", &untouched, 0);
  EXPECT_EQ(untouched, 'z');
}

TEST_F(SettingsTest, KeyIteratorMatchesByPrefixAndStar) {
  for (const char* k : {"OPTIONS/HALF_LENGTH", "OPT", "AXB", "AXBX", "AAAB", "UNLOCK_1", "B"})
    S()->SetInt(k, 1);
  // Collects the keys in a set because their order isn't part of the check. Comparing the second
  // walk's count with the set's size also catches a key that is returned twice.
  auto matches = [](const char* pattern) {
    std::set<std::string> out;
    SettingsKeyIterator it;
    it.Init(pattern, S()->Table());
    while (const char* k = it.Next()) out.insert(k);
    // Reset walks the same keys again.
    it.Reset();
    size_t again = 0;
    while (it.Next()) ++again;
    EXPECT_EQ(again, out.size());
    return out;
  };
  using Set = std::set<std::string>;
  EXPECT_EQ(matches("opt*"), (Set{"OPTIONS/HALF_LENGTH", "OPT"}));  // the star matches the empty rest
  EXPECT_EQ(matches("OPT"), (Set{"OPTIONS/HALF_LENGTH", "OPT"}));
  // The pattern need only match the start of a key, which is why AXBX is found as well.
  EXPECT_EQ(matches("A*B"), (Set{"AXB", "AXBX", "AAAB"}));
  EXPECT_EQ(matches("UNLOCK*"), matches("UNLOCK"));
  EXPECT_EQ(matches("*"), (Set{"OPTIONS/HALF_LENGTH", "OPT", "AXB", "AXBX", "AAAB", "UNLOCK_1", "B"}));
  EXPECT_EQ(matches("").size(), 7u);

  // The star runs to the first place where the next pattern character occurs and doesn't try later
  // ones. For "AAAB" against "A*AB" it stops at the second A, then B meets the third A and the
  // match fails; in "AXAB" it skips the X and succeeds. A question mark is an ordinary character,
  // and an empty key doesn't match a lone star.
  struct Case {
    const char* key;
    const char* pattern;
    bool match;
  } cases[] = {
      {"AAAB", "A*AB", false}, {"AXAB", "A*AB", true}, {"", "", true},     {"", "*", false},
      {"AB", "A?", false},     {"ABC", "*C", true},    {"X", "XY", false},
      {"OPT", "OPT**", true},  {"OP", "OPT*", false},  {"AB", "A*B*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SETTINGS_keymatch(c.key, c.pattern), c.match) << c.key << " " << c.pattern;
}

TEST_F(SettingsTest, UninitialisedStoreIgnoresSets) {
  S()->Shutdown();
  EXPECT_FALSE(S()->IsInitialised());
  EXPECT_EQ(S()->SetInt("K", 1), 0);
  EXPECT_FALSE(S()->Exists("K"));
  const char* words[] = {"a", "b=2"};
  // The loaders return the number of items they parsed, not the number stored, so both give 2
  // although the store takes nothing.
  EXPECT_EQ(S()->SetFromArgs(2, words, nullptr), 2);  // the loaders still count
  EXPECT_EQ(S()->LoadIniText("A=1\nB=2\n", 8, nullptr), 2);
  S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  EXPECT_TRUE(S()->IsInitialised());
  EXPECT_FALSE(S()->Exists("A"));
  // A second Init while initialised changes nothing.
  S()->SetInt("KEEP", 1);
  S()->Init(10, SETTINGS_block, SETTINGS_BLOCKSIZE);
  EXPECT_EQ(S()->GetInt("KEEP"), 1);
}

TEST_F(SettingsTest, FreeFunctionsUseTheSingleton) {
  Settings_SetInt("FREE", 4);
  EXPECT_TRUE(Settings_HasKey("FREE"));
  EXPECT_EQ(Settings_GetInt("FREE", 1), 4);
  Settings_BindInt("FREE", &g_bound);
  EXPECT_EQ(g_bound, 4);
  S()->SetString("TXT", "t");
  EXPECT_STREQ(Settings_GetString("TXT"), "t");
}

// ------------------------------------------------------------- exhaustion

alignas(16) unsigned char g_small[4096];

TEST_F(SettingsTest, FullPoolRefusesWithOneReportAndKeepsEveryKey) {
  S()->Shutdown();
  S()->Init(64, g_small, sizeof(g_small));  // 128 slots take most of the block
  std::vector<std::string> stored;
  int refused_at = -1;
  for (int i = 0; i < 200 && refused_at < 0; ++i) {
    std::string key = "KEY_" + std::to_string(i);
    S()->SetInt(key.c_str(), i);
    if (S()->Exists(key.c_str()))
      stored.push_back(key);
    else
      refused_at = i;
  }
  // At least one key must have been stored before the refusal; otherwise the checks below would
  // have nothing to index.
  ASSERT_GE(refused_at, 1);
  EXPECT_EQ(CapturedLines(), 1);
  EXPECT_NE(Captured().find("SETTINGS POOL FULL"), std::string::npos);
  for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(S()->GetInt(stored[i].c_str()), static_cast<int>(i));

  // Further refusals: strings, bindings, pushes; nothing earlier changes.
  Captured().clear();
  S()->SetString(stored[0].c_str(), "a text much too long for what is left of the pool....................");
  // The refused text must not leave the entry half changed: it keeps its integer type.
  EXPECT_EQ(S()->GetType(stored[0].c_str()), SETTINGS_INT);
  S()->Push(stored[2].c_str());
  uint32_t w = 0;
  EXPECT_FALSE(S()->Pop(stored[2].c_str(), &w));  // nothing was saved, so nothing pops
  S()->SetInt(stored[3].c_str(), -3);             // existing keys still take values
  EXPECT_EQ(S()->GetInt(stored[3].c_str()), -3);
  // One line for the refused string and one for the refused push.
  EXPECT_EQ(CapturedLines(), 2);
  EXPECT_EQ(KeyCount(), static_cast<int>(stored.size()));
  // Binding nodes take the last bytes; then they are refused too.
  static int vars[64];
  int bound = 0;
  Captured().clear();
  // Counts the bindings accepted before the first report. Each later one must add a line, so with
  // 10 accepted there would be 54 lines.
  for (int& v : vars) {
    S()->AddBinding(stored[1].c_str(), &v);
    if (Captured().empty()) ++bound;
  }
  EXPECT_EQ(CapturedLines(), 64 - bound);
  EXPECT_LT(bound, 64);
  S()->SetInt(stored[1].c_str(), 11);
  // Accepted variables follow the set to 11, while refused ones keep the zero of their static
  // storage.
  for (int j = 0; j < 64; ++j) EXPECT_EQ(vars[j], j < bound ? 11 : 0);
}

TEST_F(SettingsTest, FullTableRefusesNewKeys) {
  S()->Shutdown();
  S()->Init(4, SETTINGS_block, SETTINGS_BLOCKSIZE);  // 8 slots, a large pool
  for (int i = 0; i < 8; ++i) S()->SetInt(("T" + std::to_string(i)).c_str(), i);
  S()->SetString("T8", "refused");
  S()->SetInt("T9", 9);
  // Looking up a missing key must also come to an end when no slot is free.
  EXPECT_FALSE(S()->Exists("T8"));
  EXPECT_FALSE(S()->Exists("T9"));
  EXPECT_EQ(CapturedLines(), 2);
  EXPECT_NE(Captured().find("KEY TABLE FULL"), std::string::npos);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(S()->GetInt(("T" + std::to_string(i)).c_str()), i);
}

TEST_F(SettingsTest, FillingTheProgramStoreKeepsEveryEarlierKey) {
  // The program's sizing: 2048 slots; keys until the pool or the table gives out.
  int i = 0;
  for (; i < 5000; ++i) {
    // The running number makes each key unique; the remainder spreads the keys over seven
    // sections.
    std::string key = "SECTION_" + std::to_string(i % 7) + "/KEY_" + std::to_string(i);
    S()->SetString(key.c_str(), "value text of some length");
    if (!S()->Exists(key.c_str())) break;
  }
  // The loop must have ended at a refused key, not at its own limit.
  EXPECT_LT(i, 5000);
  EXPECT_GT(i, 1000);  // room for the 1000 keys the program asks for
  EXPECT_EQ(KeyCount(), i);
  // 97 is no multiple of 7, so the sampled keys come from all seven sections.
  for (int j = 0; j < i; j += 97) {
    std::string key = "SECTION_" + std::to_string(j % 7) + "/KEY_" + std::to_string(j);
    EXPECT_STREQ(S()->GetString(key.c_str()), "value text of some length");
  }
}

std::string g_fatal;
// Stands in for the error hook and appends the formatted text to g_fatal. Because it appends, a
// second report would break the exact comparison in the test below.
int RecordFatal(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_fatal += text;
  return 0;
}

TEST_F(SettingsTest, InitRefusesABlockTooSmall) {
  S()->Shutdown();
  ErrorHookFn old = ERROR_sethook(RecordFatal);
  g_fatal.clear();
  // 1000 keys can't fit here: the table for 64 keys already takes most of this block.
  S()->Init(1000, g_small, sizeof(g_small));
  // The previous hook goes back right after the call, so later errors don't end up in g_fatal.
  ERROR_sethook(old);
  EXPECT_EQ(g_fatal, "SettingsStore::Init - BLOCK TOO SMALL\n");
  EXPECT_FALSE(S()->IsInitialised());
}

}  // namespace
