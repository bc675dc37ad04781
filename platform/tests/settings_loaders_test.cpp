/*
 * Checks how text from ini files, command-line words and a registry-style key file becomes typed
 * settings. The loaders are fed literal text and the resulting keys are compared by type and
 * formatted value, often together with the total number of keys, so that a stray entry also fails.
 * Handlers are the exception to storing: text in a call form runs a registered function instead of
 * setting a key. The last test applies the sources one after another, since a later source
 * overwrites an earlier one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/tests/settings_fixture.h"

namespace {

// A key's type and its value as FormatValue writes it.
struct Expect {
  const char* key;
  int type;
  const char* text;
};

// The buffer is larger than the longest string the store keeps from text, 1023 characters, so the
// formatted value is not cut here.
std::string Formatted(const char* key) {
  char buf[2048];
  SettingsStore::Instance()->FormatValue(key, buf, sizeof(buf));
  return buf;
}

// Both checks are needed: the number 12 and the string "12" format alike and differ just in type.
void ExpectKeys(const std::vector<Expect>& expected, const std::string& where) {
  for (const Expect& e : expected) {
    EXPECT_EQ(SettingsStore::Instance()->GetType(e.key), e.type) << where << " key " << e.key;
    EXPECT_EQ(Formatted(e.key), e.text) << where << " key " << e.key;
  }
}

// ------------------------------------------------------------- value typing

struct TypingCase {
  const char* text;
  int type;
  const char* value;
};

class SettingsTypingTest : public SettingsTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(SettingsTypingTest, TypesTheTextByItsForm) {
  const TypingCase& c = GetParam();
  S()->SetFromText("K", c.text);
  ExpectKeys({{"K", c.type, c.value}}, std::string("text \"") + c.text + "\"");
}

// Digits with an optional minus are an int, one point makes a float, and hex needs a lower-case 0x
// without a sign. Numbers wrap to 32 bits: 0xffffffff is -1, and 4294967298, which is 2^32 + 2,
// gives 2. A point wins over the hex form, so "0x1.5" is a float that reads as 0. Trailing blanks
// are dropped, while leading ones are skipped for a number but stay in a string. A lone "-", "0x"
// or "." still counts as a number and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, SettingsTypingTest,
    ::testing::Values(
        TypingCase{"12", SETTINGS_INT, "12"}, TypingCase{"-12", SETTINGS_INT, "-12"},
        TypingCase{"0x1F", SETTINGS_INT, "31"}, TypingCase{"0X1F", SETTINGS_STRING, "0X1F"},
        TypingCase{"1.5", SETTINGS_FLOAT, "1.5000"}, TypingCase{"-1.5", SETTINGS_FLOAT, "-1.5000"},
        TypingCase{"1.", SETTINGS_FLOAT, "1.0000"}, TypingCase{".5", SETTINGS_FLOAT, "0.5000"},
        TypingCase{"1.2.3", SETTINGS_STRING, "1.2.3"}, TypingCase{"+1", SETTINGS_STRING, "+1"},
        TypingCase{"1e5", SETTINGS_STRING, "1e5"}, TypingCase{"abc", SETTINGS_STRING, "abc"},
        TypingCase{"", SETTINGS_STRING, ""}, TypingCase{" 7 ", SETTINGS_INT, "7"},
        TypingCase{"\t7\t", SETTINGS_INT, "7"}, TypingCase{"  name  ", SETTINGS_STRING, "  name"},
        TypingCase{"-", SETTINGS_INT, "0"}, TypingCase{"0x", SETTINGS_INT, "0"},
        TypingCase{".", SETTINGS_FLOAT, "0.0000"}, TypingCase{"-0x1F", SETTINGS_STRING, "-0x1F"},
        TypingCase{"0xffffffff", SETTINGS_INT, "-1"}, TypingCase{"0x1.5", SETTINGS_FLOAT, "0.0000"},
        TypingCase{"4294967298", SETTINGS_INT, "2"}, TypingCase{"--5", SETTINGS_STRING, "--5"},
        TypingCase{"f(x)", SETTINGS_STRING, "f(x)"}, TypingCase{"0x1g", SETTINGS_STRING, "0x1g"},
        TypingCase{"800x600", SETTINGS_STRING, "800x600"}));

TEST_F(SettingsTest, SetFromTextWorksOnItsOwnCopy) {
  // A writable array, so that trimming done in the caller's buffer would show up in the next
  // check.
  char text[] = "value   ";
  S()->SetFromText("K", text);
  EXPECT_STREQ(text, "value   ");
  EXPECT_STREQ(S()->GetString("K"), "value");
  std::string huge(5000, 'v');
  S()->SetFromText("LONG", huge.c_str());
  // A value is cut to 1023 characters plus the terminator.
  EXPECT_EQ(std::strlen(S()->GetString("LONG")), 1023u);
  std::string longname = std::string(300, 'N') + ":NOHANDLER";
  S()->SetFromText(longname.c_str(), "1");
  // The name is cut to 255 characters, which removes the ":NOHANDLER" part too, and the value is
  // still stored.
  EXPECT_EQ(S()->GetInt(std::string(255, 'N').c_str()), 1);
}

// ------------------------------------------------------------- handlers

std::vector<std::string> g_calls;
// Records the key and the argument text as "name|args", so one list shows both the order and the
// content of calls.
void Handler(const char* name, const char* args) { g_calls.push_back(std::string(name) + "|" + args); }
int g_never;
// Has the form of a change callback; the count shows whether text can reach it.
int NotAHandler(const char*, uint32_t*, uint32_t, int) { return ++g_never; }

TEST_F(SettingsTest, OnlyRegisteredHandlersAreCalledFromText) {
  g_calls.clear();
  ASSERT_TRUE(S()->RegisterHandler("RUN", Handler));
  // The part after the colon picks the handler. The handler gets the text with its blanks
  // untouched, and no entry called NAME is made.
  S()->SetFromText("NAME:RUN", " raw  text ");
  // In the call form the key is passed as the name and the text between the brackets as the
  // argument.
  S()->SetFromText("K", "RUN(a, b)");
  S()->SetFromText("K2", " RUN(x)");  // the function name is the text before "(" as written
  EXPECT_EQ(g_calls, (std::vector<std::string>{"NAME| raw  text ", "K|a, b"}));
  EXPECT_FALSE(S()->Exists("NAME"));
  EXPECT_STREQ(S()->GetString("K2"), " RUN(x)");

  // Names that are not registered: the handler part is dropped, the call form
  // is a string. A settings entry of that name is never called, whatever it holds.
  S()->SetInt("EXIT", 1);
  // Set after SetInt, so storing the entry does not itself count as a call; the counter is zeroed
  // afterwards as well.
  S()->SetChangeCallback("EXIT", NotAHandler);
  g_never = 0;
  S()->SetFromText("OTHER:EXIT", "5");
  S()->SetFromText("V", "EXIT(0)");
  EXPECT_EQ(S()->GetInt("OTHER"), 5);
  EXPECT_STREQ(S()->GetString("V"), "EXIT(0)");
  EXPECT_EQ(g_never, 0);
  EXPECT_EQ(g_calls.size(), 2u);

  // The same forms from ini text and the command line.
  S()->LoadIniText("[s]\nk:RUN = 1\nj = RUN(2)\n", 24, nullptr);
  const char* words[] = {"w:RUN=3", "z=RUN(4)"};
  S()->SetFromArgs(2, words, nullptr);
  // Handlers see the finished key, upper-cased and with its section, as in S/K. The ini length of
  // 24 leaves off the last newline, and the value of j is still complete.
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"NAME| raw  text ", "K|a, b", "S/K|1", "S/J|2", "W|3", "Z|4"}));

  // Unregistering stops the calls.
  S()->RegisterHandler("RUN", nullptr);
  S()->SetFromText("K", "RUN(5)");
  EXPECT_STREQ(S()->GetString("K"), "RUN(5)");
  S()->Shutdown();  // clears the handlers with the store
  S()->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
  // Each pointer into the alphabet is a different name: the whole of it, then from B, and so on.
  // This gives distinct non-empty names as long as the limit is at most 26.
  for (int i = 0; i < SETTINGS_MAXHANDLERS; ++i)
    EXPECT_TRUE(S()->RegisterHandler(&"ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i], Handler));
  // With the table full, a new name is refused with false instead of replacing an old one.
  EXPECT_FALSE(S()->RegisterHandler("ONE_TOO_MANY", Handler));
}

// ------------------------------------------------------------- ini text

struct IniCase {
  // count is the number of values set, not of different keys: "A=1" followed by "A=two" counts 2
  // and leaves one key. keys has to list everything the text leaves in the store, and a null
  // prefix means none.
  const char* name;
  const char* text;
  const char* prefix;
  int count;
  std::vector<Expect> keys;
};

class SettingsIniTest : public SettingsTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(SettingsIniTest, LoadsValues) {
  const IniCase& c = GetParam();
  EXPECT_EQ(S()->LoadIniText(c.text, static_cast<long>(std::strlen(c.text)), c.prefix), c.count) << c.name;
  ExpectKeys(c.keys, c.name);
  EXPECT_EQ(KeyCount(), static_cast<int>(c.keys.size())) << c.name;
}

// A name is built up until its closing "]" or "=" arrives. If the line ends or "//" comes first,
// the unfinished name is dropped and the section before it stays: "[S]", "[T // x]", "K=1" sets
// S/K. Blanks vanish from names but stay inside values. Quotes only protect outer blanks and are
// removed, so "//" cuts a quoted value as well: "a//b" in quotes becomes a.
INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsIniTest,
    ::testing::Values(
        IniCase{"section and comment",
                "[Options]\nHalf_Length = 4 // minutes\n",
                nullptr,
                1,
                {{"OPTIONS/HALF_LENGTH", SETTINGS_INT, "4"}}},
        IniCase{"prefix",
                "[Options]\nHalf_Length = 4 // minutes\n",
                "GUI",
                1,
                {{"GUI/OPTIONS/HALF_LENGTH", SETTINGS_INT, "4"}}},
        IniCase{"quotes keep leading blanks",
                "Name = \"  name  \"\n",
                nullptr,
                1,
                {{"NAME", SETTINGS_STRING, "  name"}}},
        IniCase{"// ends a value",
                "Path = a//b\nQ = \"a//b\"\n",
                nullptr,
                2,
                {{"PATH", SETTINGS_STRING, "a"}, {"Q", SETTINGS_STRING, "a"}}},
        IniCase{"bare key before any section",
                "Bare=1\n[S]\nK=2",
                nullptr,
                2,
                {{"BARE", SETTINGS_INT, "1"}, {"S/K", SETTINGS_INT, "2"}}},
        IniCase{"; and # are ordinary",
                "; x=1\n# y = 2 ;c\n",
                nullptr,
                2,
                {{";X", SETTINGS_INT, "1"}, {"#Y", SETTINGS_STRING, "2 ;c"}}},
        IniCase{"carriage returns",
                "A=1\r\n[\rS\r]\r\nB=x\r\n",
                nullptr,
                2,
                {{"A", SETTINGS_INT, "1"}, {"S/B", SETTINGS_STRING, "x"}}},
        IniCase{"blanks never in names",
                "[A B]\nk e y = v a l\n",
                nullptr,
                1,
                {{"AB/KEY", SETTINGS_STRING, "v a l"}}},
        IniCase{"= [ ] in values", "K=a=b[c]\n", nullptr, 1, {{"K", SETTINGS_STRING, "a=b[c]"}}},
        IniCase{"single / dropped from keys, kept in sections",
                "[Sec/Sub]\nA/B=1\n",
                nullptr,
                1,
                {{"SEC/SUB/AB", SETTINGS_INT, "1"}}},
        IniCase{"values keep their case", "k=MixedCase\n", nullptr, 1, {{"K", SETTINGS_STRING, "MixedCase"}}},
        IniCase{"value at the end of the buffer", "A=5", nullptr, 1, {{"A", SETTINGS_INT, "5"}}},
        IniCase{"empty value", "A=\n", nullptr, 1, {{"A", SETTINGS_STRING, ""}}},
        IniCase{"value then comment then value",
                "A=1//c\nB=2\n",
                nullptr,
                2,
                {{"A", SETTINGS_INT, "1"}, {"B", SETTINGS_INT, "2"}}},
        IniCase{"quotes toggle and vanish", "A=\"x\" y\"z\"\n", nullptr, 1, {{"A", SETTINGS_STRING, "x yz"}}},
        IniCase{"later values win", "A=1\nA=two\n", nullptr, 2, {{"A", SETTINGS_STRING, "two"}}},
        // Lines that leave a name unfinished set nothing and leave nothing behind.
        IniCase{"unclosed section keeps the old one",
                "[S]\n[Broken\nK=1\n",
                nullptr,
                1,
                {{"S/K", SETTINGS_INT, "1"}}},
        IniCase{"key without =", "junk\nK=1\n", nullptr, 1, {{"K", SETTINGS_INT, "1"}}},
        IniCase{"text after ]", "[S] junk\nK=1\n", nullptr, 1, {{"S/K", SETTINGS_INT, "1"}}},
        IniCase{"value after ] on one line", "[S] K=1\n", nullptr, 1, {{"S/K", SETTINGS_INT, "1"}}},
        IniCase{"key cut by //", "ab // c=3\nK=1\n", nullptr, 1, {{"K", SETTINGS_INT, "1"}}},
        IniCase{"section cut by //", "[S]\n[T // x]\nK=1\n", nullptr, 1, {{"S/K", SETTINGS_INT, "1"}}},
        IniCase{"key at the very end", "K=1\nWINDOWED", nullptr, 1, {{"K", SETTINGS_INT, "1"}}},
        IniCase{"leading = ignored", "=5\nA=1\n", nullptr, 1, {{"A", SETTINGS_INT, "1"}}},
        IniCase{"nothing", "\n\n   \n// only a comment\n", nullptr, 0, {}}));

TEST_F(SettingsTest, IniTextIsBoundedByItsLength) {
  const char text[] = "A=1\nB=2\n";
  // Five bytes are "A=1", the newline and "B".
  EXPECT_EQ(S()->LoadIniText(text, 5, nullptr), 1);  // "B" is cut to a key without "=": nothing
  EXPECT_FALSE(S()->Exists("B"));
  // Seven bytes stop after "B=2", so a value may end with the buffer instead of a newline.
  EXPECT_EQ(S()->LoadIniText(text, 7, nullptr), 2);
  EXPECT_EQ(S()->GetInt("B"), 2);
  EXPECT_EQ(S()->LoadIniText(nullptr, 10, nullptr), 0);
  EXPECT_EQ(S()->LoadIniText(text, 0, nullptr), 0);
  // Bytes after a zero byte are still read.
  const char zero[] = "A=1\0B=3\n";
  // sizeof - 1 leaves off the literal's own terminator but keeps the inner zero. What follows the
  // zero up to the newline belongs to A's value, so one value is set, and read as a string it is
  // just "1".
  EXPECT_EQ(S()->LoadIniText(zero, sizeof(zero) - 1, nullptr), 1);
  EXPECT_EQ(S()->GetInt("A"), 1);
}

TEST_F(SettingsTest, OverlongNamesAndValuesAreCut) {
  std::string section(300, 's');
  std::string key(300, 'k');
  std::string value(3000, 'v');
  std::string text = "[" + section + "]\n" + key + "=" + value + "\n";
  EXPECT_EQ(S()->LoadIniText(text.c_str(), static_cast<long>(text.size()), "PREFIX"), 1);
  // The full key is cut to 255 characters: the prefix and the start of the section.
  std::string full = "PREFIX/" + std::string(248, 'S');
  // "PREFIX/" takes 7 characters and the section 248, which makes 255. Nothing of the key's own
  // name is left.
  ASSERT_TRUE(S()->Exists(full.c_str()));
  EXPECT_EQ(std::strlen(S()->GetString(full.c_str())), 1023u);
  // A key of 255 characters under no section.
  text = key + "=1\n";
  S()->LoadIniText(text.c_str(), static_cast<long>(text.size()), nullptr);
  // With no section or prefix, the whole 255 characters go to the key.
  EXPECT_EQ(S()->GetInt(std::string(255, 'K').c_str()), 1);
}

// ------------------------------------------------------------- command line

TEST_F(SettingsTest, CommandLineWordsSetKeys) {
  // One leading dash is taken off, so "--d" keeps its second and becomes -D. A word without "=" is
  // set to the int 1, and "-x=" gives an empty string rather than 1. The program path gets no
  // special treatment and becomes a key like the others.
  const char* words[] = {"/usr/games/kivo2005",
                         "-skip_fe=1",
                         "WINDOWED",
                         "home_team=Arsenal",
                         "res=800x600",
                         "-x=",
                         "--d",
                         nullptr,
                         "Half=1.5",
                         "WINDOWED=0"};
  // The null word sets nothing but is still part of the returned count.
  EXPECT_EQ(S()->SetFromArgs(10, words, nullptr), 10);
  ExpectKeys({{"/USR/GAMES/KIVO2005", SETTINGS_INT, "1"},
              {"SKIP_FE", SETTINGS_INT, "1"},
              {"WINDOWED", SETTINGS_INT, "0"},  // later words overwrite earlier ones
              {"HOME_TEAM", SETTINGS_STRING, "Arsenal"},
              {"RES", SETTINGS_STRING, "800x600"},
              {"X", SETTINGS_STRING, ""},
              {"-D", SETTINGS_INT, "1"},
              {"HALF", SETTINGS_FLOAT, "1.5000"}},
             "words");
  // Nine words are not null and WINDOWED appears twice, which leaves eight keys.
  EXPECT_EQ(KeyCount(), 8);

  const char* sectioned[] = {"a=1"};
  S()->SetFromArgs(1, sectioned, "Sec");
  EXPECT_EQ(S()->GetInt("SEC/A"), 1);  // the new key's copy is upper-cased

  std::string longword = std::string(400, 'w') + "=7";
  const char* longwords[] = {longword.c_str()};
  S()->SetFromArgs(1, longwords, nullptr);
  // The 400-character name is cut to 255, yet the 7 after "=" survives, so the word is split
  // before the name is cut.
  EXPECT_EQ(S()->GetInt(std::string(255, 'W').c_str()), 7);
  EXPECT_EQ(S()->SetFromArgs(0, words, nullptr), 0);
  // A null array is accepted even with a count above 0 and sets nothing.
  EXPECT_EQ(S()->SetFromArgs(3, nullptr, nullptr), 0);
}

// ------------------------------------------------------------- registry key file

const char kSubkey[] = "Software\\KV PLAY\\KIVO 2005";

// section is put before the key names, and null means none. report says whether the reading has to
// end with an alert about malformed text; other early ends have to stay silent.
struct RegistryCase {
  const char* name;
  const char* text;
  const char* section;
  int count;
  std::vector<Expect> keys;
  bool report;
};

class SettingsRegistryTest : public SettingsTest, public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(SettingsRegistryTest, ReadsTheKeysValues) {
  const RegistryCase& c = GetParam();
  // The subkey is a full path, while the text's sections are named relative to the root, so "[KIVO
  // 2005]" matches its last part.
  EXPECT_EQ(S()->LoadRegistryText(c.text, std::strlen(c.text), kSubkey, c.section), c.count) << c.name;
  ExpectKeys(c.keys, c.name);
  EXPECT_EQ(KeyCount(), static_cast<int>(c.keys.size())) << c.name;
  EXPECT_EQ(Captured().find("MALFORMED") != std::string::npos, c.report) << c.name << ": " << Captured();
}

// The cases below keep pointers from c_str(), so these strings are defined at file scope, where
// they outlive the running tests.
const std::string kLongName(256, 'n');
const std::string kLongData(256, 'd');
// A comes before the overlong name and is kept; B comes after it and is not reached.
const std::string kNameTooLong = "[KIVO 2005]\n\"A\"=dword:1\n\"" + kLongName + "\"=dword:2\n\"B\"=dword:3\n";
const std::string kDataTooLong = "[KIVO 2005]\n\"A\"=\"" + kLongData + "\"\n\"B\"=dword:3\n";
// Dropping one of the 256 characters gives the longest data that still fits.
const std::string kLongData255 = kLongData.substr(1);
const std::string kDataFits = "[KIVO 2005]\n\"A\"=\"" + kLongData255 + "\"\n";

// Two kinds of trouble are kept apart. A name or data that is too long ends the reading silently,
// and malformed text ends it with a report; in both cases values already read stay set. Value
// types other than strings and dwords are skipped without ending anything, so six entries give
// four keys in the first case. A quoted "123" stays a string, and dword ffffffff is the int -1.
// The section prefix uses up the same room as the name, so a long one makes even a six-letter name
// too long.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsRegistryTest,
    ::testing::Values(
        RegistryCase{
            "typed values",
            "; machine settings\n[KIVO 2005]\n\"Windowed\"=dword:00000001\n\"Home_Team\"=\"Arsenal\"\n"
            "\"Digits\"=\"123\"\nres = \"a \\\"q\\\" \\\\ b\"\n\"Blob\"=hex:01,02\n\"Q\"=qword:0\n",
            nullptr,
            4,
            {{"WINDOWED", SETTINGS_INT, "1"},
             {"HOME_TEAM", SETTINGS_STRING, "Arsenal"},
             {"DIGITS", SETTINGS_STRING, "123"},
             {"RES", SETTINGS_STRING, "a \"q\" \\ b"}},
            false},
        RegistryCase{"section prefix",
                     "[KIVO 2005]\nx=dword:ffffffff\n",
                     "Reg",
                     1,
                     {{"REG/X", SETTINGS_INT, "-1"}},
                     false},
        RegistryCase{"other keys are not read",
                     "[Other]\n\"A\"=dword:1\n[kivo 2005\\]\n\"B\"=dword:2\n[X]\nC=dword:3\n",
                     nullptr,
                     1,
                     {{"B", SETTINGS_INT, "2"}},
                     false},
        RegistryCase{"deeper key", "[KIVO 2005/Sub]\n\"A\"=dword:1\n", nullptr, 0, {}, false},
        RegistryCase{"name too long ends the reading",
                     kNameTooLong.c_str(),
                     nullptr,
                     1,
                     {{"A", SETTINGS_INT, "1"}},
                     false},
        RegistryCase{"name fits less room with a section",
                     "[KIVO 2005]\n\"ABCDEF\"=dword:1\n",
                     "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS"
                     "SSSSSSSSSSSSSSSSS"
                     "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS"
                     "SSSSSSSSSSSSSSSSS"
                     "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS",
                     0,
                     {},
                     false},
        RegistryCase{"data too long ends the reading", kDataTooLong.c_str(), nullptr, 0, {}, false},
        RegistryCase{"data of 255 characters fits",
                     kDataFits.c_str(),
                     nullptr,
                     1,
                     {{"A", SETTINGS_STRING, kLongData255.c_str()}},
                     false},
        RegistryCase{"malformed value stops with a report",
                     "[KIVO 2005]\nA=dword:1\nB=12\nC=dword:3\n",
                     nullptr,
                     1,
                     {{"A", SETTINGS_INT, "1"}},
                     true},
        RegistryCase{"unterminated string", "[KIVO 2005]\nA=\"abc\n", nullptr, 0, {}, true},
        RegistryCase{"dword of nine digits", "[KIVO 2005]\nA=dword:123456789\n", nullptr, 0, {}, true},
        RegistryCase{"unclosed section", "[KIVO 2005\nA=dword:1\n", nullptr, 0, {}, true},
        RegistryCase{"missing name", "[KIVO 2005]\n=dword:1\n", nullptr, 0, {}, true},
        RegistryCase{"empty file", "", nullptr, 0, {}, false}));

TEST_F(SettingsTest, RegistryKeysOutsideTheRootCannotBeOpened) {
  const char text[] = "[KIVO 2005]\nA=dword:1\n";
  // This path ends in the right section name but lies under another root, and the next one has no
  // root at all; both give 0 although the section is in the text.
  EXPECT_EQ(S()->LoadRegistryText(text, sizeof(text) - 1, "Software\\Other\\KIVO 2005", nullptr), 0);
  EXPECT_EQ(S()->LoadRegistryText(text, sizeof(text) - 1, "KIVO 2005", nullptr), 0);
  // Case and the direction of the slashes do not matter in a subkey.
  EXPECT_EQ(S()->LoadRegistryText(text, sizeof(text) - 1, "software/kv play/kivo 2005", nullptr), 1);
}

// Points XDG_CONFIG_HOME at a new temporary folder for its lifetime, so that a test reads its own
// key file and not the user's. It has to be created before the first load.
class TempConfig {
 public:
  TempConfig() {
    char tmpl[] = "/tmp/kivo_settings_XXXXXX";
    dir_ = mkdtemp(tmpl);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    // The old value is copied, because the pointer from getenv may not survive the setenv below.
    if (had_) old_ = old;
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    mkdir((dir_ + "/KV PLAY").c_str(), 0700);
  }
  ~TempConfig() {
    // The order matters: rmdir removes just empty folders, so the file goes first and then the
    // folders from the inside out. If no file was written, the unlink simply fails.
    unlink(File().c_str());
    rmdir((dir_ + "/KV PLAY").c_str());
    rmdir(dir_.c_str());
    if (had_)
      setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  std::string File() const { return dir_ + "/KV PLAY/registry.ini"; }
  // Opening for output replaces the earlier content, and the stream closes at the end of the
  // statement, so a load right after it sees the whole text.
  void Write(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }

 private:
  std::string dir_, old_;
  bool had_ = false;
};

TEST_F(SettingsTest, LoadRegistryReadsTheKeyFileInTheConfigFolder) {
  TempConfig config;
  // A missing file is an ordinary case and gives 0 values.
  EXPECT_EQ(S()->LoadRegistry(kSubkey, nullptr), 0);  // no file yet
  config.Write("[KIVO 2005]\r\n\"Audio\"=dword:0\r\n\"Language\"=\"eng\"\r\n");
  EXPECT_EQ(S()->LoadRegistry(kSubkey, nullptr), 2);
  EXPECT_EQ(S()->GetType("AUDIO"), SETTINGS_INT);
  EXPECT_STREQ(S()->GetString("LANGUAGE"), "eng");
  // The section name has to match as a whole: "[KIVO 2005]" is not read for a subkey that merely
  // starts the same way.
  EXPECT_EQ(S()->LoadRegistry("Software\\KV PLAY\\KIVO 2005 - Demo", nullptr), 0);

  // Larger than any key file: refused with a report.
  config.Write("[KIVO 2005]\n" + std::string(2 << 20, ';'));
  EXPECT_EQ(S()->LoadRegistry(kSubkey, nullptr), 0);
  EXPECT_NE(Captured().find("FILE TOO LARGE"), std::string::npos);
  EXPECT_EQ(S()->LoadRegistryFile("/nonexistent/registry.ini", kSubkey, nullptr), 0);
}

// The sources in start-up order: each later one wins.
TEST_F(SettingsTest, LaterSourcesOverwriteEarlierOnes) {
  const char reg[] =
      "[KIVO 2005]\n\"Home_Team\"=\"Registry\"\n\"Away_Team\"=\"Registry\"\n\"Audio\"=dword:1\n";
  const char* args[] = {"kivo2005", "home_team=CommandLine"};
  const char ini[] = "home_team = Ini\naway_team = Ini\n";
  S()->LoadRegistryText(reg, sizeof(reg) - 1, kSubkey, nullptr);
  // The words are applied before and after the ini text. The ini text overwrites home_team with
  // "Ini", and the second pass puts "CommandLine" back. away_team has no command-line word and
  // keeps the ini value, and Audio, set by the registry text alone, stays 1.
  S()->SetFromArgs(2, args, nullptr);
  S()->LoadIniText(ini, sizeof(ini) - 1, nullptr);
  S()->SetFromArgs(2, args, nullptr);
  ExpectKeys({{"HOME_TEAM", SETTINGS_STRING, "CommandLine"},
              {"AWAY_TEAM", SETTINGS_STRING, "Ini"},
              {"AUDIO", SETTINGS_INT, "1"}},
             "order");
}

}  // namespace
