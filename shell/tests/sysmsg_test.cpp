// System message texts (database and built-in), the boxes without a display,
// and the choice of the text language.
#include "shell/sysmsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/msgbox.h"
#include "platform/exit.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "render/sgr/frame.h"
#include "shell/datafile.h"
#include "shell/db/dbfile.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbupdate.h"
#include "shell/db/languagedb.h"
#include "shell/langchoice.h"

namespace {

// The result is a std::string copy, made before the two temporary strings end, so callers can
// compare it with a literal without holding a pointer into either of them.
std::string Utf8(const char16_t* text) { return SystemWideString(text).ToUTF8().Text(); }

// The settings store, the data folders and the databases are process-wide, so each test starts
// from an empty store and TearDown puts the folders back to empty. A key set in one test therefore
// cannot decide the language or the box answer in the next.
class SysMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsStore* s = SettingsStore::Instance();
    s->Shutdown();
    s->Init(SETTINGS_MAXKEYS, SETTINGS_block, SETTINGS_BLOCKSIZE);
    os::SetMessageBoxHeadless(true);
    // LANG_systemLanguage reads LANG, so a value from the machine running the tests could
    // otherwise steer the language choice.
    unsetenv("LANG");
  }
  void TearDown() override {
    DB_shutdown();
    DbComputedField::SetHooks(nullptr, nullptr);
    DATAFILE_setFolders("", "", "");
    SettingsStore::Instance()->Shutdown();
  }
  // The shipped databases, as the game finds them.
  bool UseDataSet() {
    // Only the folder and the language list are set here. The databases open later, when a text or
    // LANG_isDatabaseAvailable first needs them, which is why TearDown shuts them down without
    // asking.
    const char* bin = std::getenv("KIVO_BINARY_DIR");
    if (!bin) return false;
    DATAFILE_setFolders(bin, "", "");
    SettingsStore::Instance()->SetString("AVAILABLE_LANGS", "eng,fre,ger");
    return true;
  }
};

}  // namespace

TEST_F(SysMsgTest, BuiltInTextsWithoutADatabase) {
  // With no data folder to be found, the texts come from the built-in table. There the index makes
  // no difference in these cases: 0, 3 and 9 all give the installation message, and "FRE" shows
  // that the case of the code does not matter.
  DATAFILE_setFolders("/nonexistent-kivo", "", "");
  SettingsStore::Instance()->SetString("AVAILABLE_LANGS", "");
  struct Case {
    int index;
    const char* language;
    const char* text;
  } cases[] = {
      {0, "eng", "KIVO 2005 is not installed correctly. Please reinstall."},
      {3, "FRE", "KIVO 2005 est mal installé. Merci de renouveler l'opération."},
      {9, "pol", "KIVO 2005 nie jest prawidlowo zainstalowana. Prosze powtórzyc instalacje."},
      {0, "xyz", "KIVO 2005 is not installed correctly. Please reinstall."},  // not in the table: English
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(SYSMSG_getText(c.index, c.language)), c.text) << c.language;
  // A null language falls back to this setting, so the German text is expected below.
  SettingsStore::Instance()->SetString("OPTIONS/DEFAULT_TEXT_LANGUAGE", "ger");
  EXPECT_EQ(Utf8(SYSMSG_getText(0, nullptr)),
            "KIVO 2005 ist nicht korrekt installiert. Bitte neu installieren.");
}

TEST_F(SysMsgTest, TextsFromTheLanguageDatabaseAreNoFormats) {
  if (!UseDataSet()) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
  EXPECT_EQ(Utf8(SYSMSG_getText(3, "fre")),
            "KIVO 2005 a besoin de {0} Mo d'espace libre pour son fichier d'échange.");
  // Asking for a text in a language leaves the language database switched to it; the next call has
  // to name "eng" to get English again.
  EXPECT_EQ(std::string(LanguageDb::Instance()->GetLanguage()), "fre");
  EXPECT_EQ(Utf8(SYSMSG_getText(4, "eng")), "Your graphics card is not supported by KIVO 2005.");

  // A text holding conversions other than "%d" shows them as they are.
  DbQuery q = LanguageDb::Instance()->File().GetDatabase()->Select("language");
  // Text 4056 is the row that message index 1 reads.
  q.Where(DbIntEquals("textid", 4056));
  // The first two "%d" take 2005 and 280 and "%%" becomes "%". The third "%d" has no value left
  // and stays, as do "%s", "%n", "%x" and the lone "%" at the end. Handing this text to printf
  // instead would read arguments that were never passed.
  ASSERT_TRUE(q.Update(DbSetString("string", "%s%n %d%% %d %d %x %")));
  EXPECT_EQ(Utf8(SYSMSG_getText(1, "eng")), "%s%n 2005% 280 %d %x %");
}

TEST_F(SysMsgTest, BoxesWithoutADisplayTakeTheSettingsAnswer) {
  // With no answer in the settings, the box gives the declining button: Cancel here, No for a
  // yes/no box, and OK where that is the sole choice.
  EXPECT_EQ(SYSMSG_show(u"Caption", u"Retry?", SYSMSG_BUTTONS_RETRYCANCEL, 0), SYSMSG_CANCEL);
  EXPECT_EQ(SYSMSG_show(nullptr, u"Sure?", SYSMSG_BUTTONS_YESNO, 0), SYSMSG_NO);
  EXPECT_EQ(SYSMSG_show(nullptr, u"Note", SYSMSG_BUTTONS_OK, 0), SYSMSG_OK);
  SettingsStore::Instance()->SetInt("SYSTEM_MESSAGE_ANSWER", SYSMSG_RETRY);
  // This kind ends the process on Cancel, so the call returns just because the setting answers
  // Retry.
  EXPECT_EQ(SYSMSG_show(nullptr, u"Retry?", SYSMSG_BUTTONS_RETRYCANCEL, SYSMSG_KIND_CANCELEXITS),
            SYSMSG_RETRY);
  SettingsStore::Instance()->SetInt("SYSTEM_MESSAGE_ANSWER", SYSMSG_YES);
  EXPECT_EQ(SYSMSG_show(nullptr, u"Go on?", SYSMSG_BUTTONS_YESNO, SYSMSG_KIND_NOEXITS), SYSMSG_YES);
}

TEST_F(SysMsgTest, LeavingMessagesExitWithAFailure) {
  // The threadsafe style starts the test program anew for each EXPECT_EXIT and runs this test up
  // to that statement, so the settings made before it hold in the child too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SYSMSG_show(u"KIVO 2005", u"Cancelled", SYSMSG_BUTTONS_RETRYCANCEL, SYSMSG_KIND_CANCELEXITS),
              ::testing::ExitedWithCode(1), "KIVO 2005: Cancelled \\[Cancel\\]");
  EXPECT_EXIT(SYSMSG_show(nullptr, u"Abort", SYSMSG_BUTTONS_ABORTRETRYIGNORE, SYSMSG_KIND_ABORTEXITS),
              ::testing::ExitedWithCode(1), "Abort \\[Abort\\]");
  // A button set outside 0-5 shows set 0 and leaves after the answer.
  SettingsStore::Instance()->SetInt("SYSTEM_MESSAGE_ANSWER", SYSMSG_IGNORE);
  EXPECT_EXIT(SYSMSG_show(nullptr, u"Odd", 7, 0), ::testing::ExitedWithCode(1), "Odd \\[Ignore\\]");
  // A fatal message closes the renderer and the databases first.
  SettingsStore::Instance()->SetInt("SYSTEM_MESSAGE_ANSWER", SYSMSG_OK);
  EXPECT_EXIT(
      {
        if (UseDataSet() && (!LANG_isDatabaseAvailable() || DB_getState() != DB_STATE_FRONTEND)) std::abort();
        SGR_state().initialised = true;  // counts as started
        addexithandler([] {
          std::fprintf(stderr, "renderer %d, database state %d\n", SGR_isInitialized() ? 1 : 0,
                       DB_getState());
        });
        SYSMSG_show(nullptr, u"Fatal", SYSMSG_BUTTONS_OK, SYSMSG_KIND_FATAL);
      },
      ::testing::ExitedWithCode(1), "Fatal \\[OK\\]\n(.|\n)*renderer 0, database state 0");
}

// The language part decides: "sv" works without a region and "ko_KR.eucKR" with an encoding. "C",
// "POSIX", an empty or null locale and a language without a code, such as "fi_FI", give null.
TEST(LangChoice, LocalesToLanguageCodes) {
  struct Case {
    const char* locale;
    const char* code;
  } cases[] = {{"fr_FR.UTF-8", "fre"}, {"de_DE", "ger"},       {"en_GB.UTF-8", "eng"}, {"pt_BR", "por"},
               {"sv", "swe"},          {"ko_KR.eucKR", "kor"}, {"ja_JP", "jpn"},       {"he_IL", "heb"},
               {"C", nullptr},         {"POSIX", nullptr},     {"fi_FI", nullptr},     {"", nullptr},
               {nullptr, nullptr}};
  for (const Case& c : cases) {
    const char* got = LANG_codeOfLocale(c.locale);
    if (c.code)
      EXPECT_STREQ(got, c.code) << c.locale;
    else
      EXPECT_EQ(got, nullptr) << (c.locale ? c.locale : "null");
  }
  setenv("LC_ALL", "it_IT.UTF-8", 1);
  EXPECT_STREQ(LANG_userLanguage(), "ita");
  setenv("LC_ALL", "C", 1);
  EXPECT_STREQ(LANG_userLanguage(), "eng");  // unknown: English
  // LC_ALL has to go before the LANG cases, which then stand on their own; unlike the user
  // language, the system language has no English fallback and gives null.
  unsetenv("LC_ALL");
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(LANG_systemLanguage(), nullptr);
  setenv("LANG", "nl_NL.UTF-8", 1);
  EXPECT_STREQ(LANG_systemLanguage(), "dut");
  unsetenv("LANG");
}

TEST_F(SysMsgTest, ChoosingTheTextLanguage) {
  if (!UseDataSet()) GTEST_SKIP() << "KIVO_BINARY_DIR is not set";
  ASSERT_TRUE(LANG_isDatabaseAvailable());
  // Starting from English makes the switch to German visible; "de_AT" also shows that the region
  // does not matter.
  ASSERT_TRUE(LanguageDb::Instance()->SetLanguage("eng"));
  setenv("LC_ALL", "de_AT.UTF-8", 1);
  LANG_chooseTextLanguage();
  EXPECT_STREQ(LanguageDb::Instance()->GetLanguage(), "ger");
  SettingsStore::Instance()->SetString("TEXT_LANGUAGE_OVERRIDE", "../../../tmp/x");
  LANG_chooseTextLanguage();  // refused: not an available language
  EXPECT_STREQ(LanguageDb::Instance()->GetLanguage(), "ger");
  SettingsStore::Instance()->SetString("TEXT_LANGUAGE_OVERRIDE", "fre");
  LANG_chooseTextLanguage();
  EXPECT_STREQ(LanguageDb::Instance()->GetLanguage(), "fre");
  // Both the environment and the language database outlive this test, so they are put back here.
  unsetenv("LC_ALL");
  ASSERT_TRUE(LanguageDb::Instance()->SetLanguage("eng"));
}
