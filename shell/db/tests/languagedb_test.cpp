// The language database over the shipped data set: available languages,
// switching languages, the string cache, formatting and text comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/db/dbdate.h"
#include "shell/db/dbquery.h"
#include "shell/db/tests/dbdataset.h"

namespace {

std::string Str(const SystemString& s) { return s.Text(); }

// Collects the texts in cache index order, so that lists taken in two languages can be compared
// entry by entry.
std::vector<std::string> CachedTexts() {
  std::vector<std::string> texts;
  for (int i = 0; i < LanguageDb::kCacheEntries; ++i)
    texts.push_back(Str(LanguageDb::Instance()->GetString(LanguageDb::CacheId(i))));
  return texts;
}

}  // namespace

using LanguageDbTest = DataSetTest;

// Each setting is read afresh, so a case also shows that the list before it is gone. In "
// ,english\tfr\n" comma, space, tab and newline all separate, and "english" is cut to its first
// three letters, which gives "eng" and "fr".
TEST_F(LanguageDbTest, AvailableLanguagesFromTheSetting) {
  SettingsStore* s = SettingsStore::Instance();
  struct Case {
    const char* setting;
    std::vector<std::string> codes;
  } cases[] = {
      {"eng, fre  ger", {"eng", "fre", "ger"}},
      {" ,english\tfr\n", {"eng", "fr"}},
      {"../x,eng,a/b,fre", {"eng", "fre"}},  // no language code: never a path
      {"", {}},
  };
  for (const Case& c : cases) {
    s->SetString("AVAILABLE_LANGS", c.setting);
    Lang()->ReadAvailableLanguages();
    std::vector<std::string> got;
    for (const char* code = Lang()->FirstAvailable(); *code; code = Lang()->NextAvailable())
      got.push_back(code);
    EXPECT_EQ(got, c.codes) << c.setting;
    EXPECT_EQ(Lang()->GetAvailableCount(), static_cast<int>(c.codes.size()));
    // The loop above has already met the empty string once; this asks again past the end.
    EXPECT_EQ(std::string(Lang()->NextAvailable()), "");  // stays at the end
  }
  // These are seventeen codes, aaa to qqq, and the list holds sixteen, so the last one is dropped.
  s->SetString("AVAILABLE_LANGS", "aaa,bbb,ccc,ddd,eee,fff,ggg,hhh,iii,jjj,kkk,lll,mmm,nnn,ooo,ppp,qqq");
  Lang()->ReadAvailableLanguages();
  EXPECT_EQ(Lang()->GetAvailableCount(), 16);
  EXPECT_FALSE(Lang()->IsAvailable("qqq"));
  s->SetString("AVAILABLE_LANGS", "eng,fre,ger");
  Lang()->ReadAvailableLanguages();
  // At least, not equal: another listed language may have the larger file.
  EXPECT_GE(Lang()->LargestFileSize(), static_cast<int32_t>(DATAFILE_size("data/cmn/fe/fre.db")));
}

TEST_F(LanguageDbTest, OnlyAvailableLanguagesWithADatabaseAreTaken) {
  SettingsStore::Instance()->SetString("AVAILABLE_LANGS", "eng,fre,ger,ita");
  Lang()->ReadAvailableLanguages();
  EXPECT_FALSE(Lang()->SetLanguage("ita"));  // listed, but no database
  EXPECT_FALSE(Lang()->SetLanguage("../../etc/passwd"));
  EXPECT_FALSE(Lang()->SetLanguage("ENG"));  // codes compare exactly
  // Four languages are listed, so the valid indexes are 0 to 3 and 4 is the first one past the
  // end.
  EXPECT_FALSE(Lang()->SetLanguageByIndex(4));
  // The refused calls above must leave English in place. IsLanguage ignores case, while
  // SetLanguage does not.
  EXPECT_TRUE(Lang()->IsLanguage("eng"));
  EXPECT_TRUE(Lang()->IsLanguage("ENG"));
  EXPECT_EQ(std::string(Lang()->File().GetFileName()), "data/cmn/fe/eng.db");
  EXPECT_TRUE(Lang()->SetLanguageByIndex(2));
  EXPECT_EQ(std::string(Lang()->GetLanguage()), "ger");
}

// The English texts are read with the databases open and the French ones after the close, so the
// switch itself has to refill the cache.
TEST_F(LanguageDbTest, SwitchingLanguageChangesEveryCachedText) {
  std::vector<std::string> english = CachedTexts();
  ASSERT_TRUE(Lang()->SetLanguage("fre"));
  DB_closeForMatch();  // the cache serves
  std::vector<std::string> french = CachedTexts();
  for (int i = 0; i < LanguageDb::kCacheEntries; ++i) {
    EXPECT_TRUE(Lang()->IsCached(LanguageDb::CacheId(i)));
    EXPECT_FALSE(english[i].empty());
    // This needs data in which no cached id has the same text in English and French. A new cache
    // id with equal texts in both would fail here.
    EXPECT_NE(english[i], french[i]) << LanguageDb::CacheId(i);
  }
  // This also pins the cache order: entry 0 has to carry the text numbered 31.
  EXPECT_EQ(french[0], "Texte de match 31");
  ASSERT_TRUE(Lang()->SetLanguage("ger"));  // in a match: the paged file switches
  EXPECT_EQ(Str(Lang()->GetString(31)), "Spieltext 31");
  EXPECT_EQ(Str(Lang()->GetString(30000012)), "Brackwater Utd");
  // The language chosen during the match has to survive the reopening, so the team name comes back
  // in German.
  DB_openAll();
  EXPECT_EQ(Str(LANG_getTeamName15(101)), "Norvanien");
}

TEST_F(LanguageDbTest, CacheMissesArePrintedAndStillAnswered) {
  DB_closeForMatch();
  // The capture has to exist before the first miss. Id 1234 is not cached and prints one line; id
  // 31 is cached and must add nothing, since the whole captured text is compared.
  AlertCapture alerts;
  EXPECT_EQ(Str(Lang()->GetString(1234)), "Menu text 1234");
  EXPECT_EQ(Str(Lang()->GetString(31)), "Match text 31");
  EXPECT_EQ(alerts.Text(),
            ">>>>>> Land DB Cache Miss: 1234.  Add this to the ids in database/lang_string_cache_ids.inc\n");
  // This is asked after the alerts were compared, so anything it prints has no effect on that
  // check.
  EXPECT_EQ(Str(Lang()->GetString(987654)), "");  // no row: empty, as in the front end
}

// The same number leads to different texts by function: team 3 is "COR" in the short form and
// "Corrivale FC" in the longer one.
TEST_F(LanguageDbTest, NamesByComputedIds) {
  EXPECT_EQ(Str(LANG_getTeamName5(3)), "COR");
  EXPECT_EQ(Str(LANG_getTeamName15(3)), "Corrivale FC");
  EXPECT_EQ(Str(LANG_getLeagueName(1)), "Norvanian Premier League");
  EXPECT_EQ(Str(LANG_getLeagueName15(2)), "Norvania Div 1");
  EXPECT_EQ(Str(LANG_getLeagueText5(78)), "INT");
  EXPECT_EQ(Str(LANG_getStadiumName(9)), "Norvania National Arena");
}

TEST_F(LanguageDbTest, SetStringAddsThenUpdatesAndALanguageSwitchDropsIt) {
  // Id 9 has no row at first, so the first SetString has to add one and the second has to change
  // it. Id 1 covers the other case, a change to a row that the image already has.
  EXPECT_EQ(Str(LANG_getLeagueName15(9)), "");
  EXPECT_TRUE(Lang()->SetString(9, "Invented Cup"));
  EXPECT_EQ(Str(LANG_getLeagueName15(9)), "Invented Cup");
  EXPECT_TRUE(Lang()->SetString(9, "Renamed Cup"));
  EXPECT_EQ(Str(LANG_getLeagueName15(9)), "Renamed Cup");
  EXPECT_TRUE(Lang()->SetString(1, "Norvania Top"));  // a row of the image
  EXPECT_EQ(Str(LANG_getLeagueName15(1)), "Norvania Top");
  DB_closeForMatch();
  DB_openAll();
  EXPECT_EQ(Str(LANG_getLeagueName15(9)), "Renamed Cup");  // the overlay outlives the reload

  // The switch drops both the added row 9 and the changed row 1, so league 1 shows the French
  // image's own text.
  ASSERT_TRUE(Lang()->SetLanguage("fre"));
  EXPECT_EQ(Str(LANG_getLeagueName15(9)), "");
  EXPECT_EQ(Str(LANG_getLeagueName15(1)), "Norvanie Prem");
  // The text added in French must not show up in English, and the English changes made earlier
  // must not come back.
  EXPECT_TRUE(Lang()->SetString(9, "Coupe inventée"));
  ASSERT_TRUE(Lang()->SetLanguage("eng"));
  EXPECT_EQ(Str(LANG_getLeagueName15(9)), "");
  EXPECT_EQ(Str(LANG_getLeagueName15(1)), "Norvania Prem");
  // Ids 149 to 153 are the month names January to May. They show that ordinary rows still read
  // correctly after the changes and switches.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Str(Lang()->GetString(148 + 1 + i)),
              std::vector<std::string>({"January", "February", "March", "April", "May"})[i]);
}

TEST_F(LanguageDbTest, DatesFollowTheLanguagesPattern) {
  struct Case {
    const char* code;
    const char* longDate;
    const char* shortDate;
  } cases[] = {{"eng", "May 3, 2005", "May 3, 2005"},
               {"fre", "3 mai 2005", "3 mai 2005"},
               {"ger", "3. Mai 2005", "3. Mai 2005"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Lang()->SetLanguage(c.code));
    EXPECT_EQ(Str(LANG_formatDateLong(DbDate(2005, 5, 3))), c.longDate);
    EXPECT_EQ(Str(LANG_formatDateShort(DbDate(2005, 5, 3))), c.shortDate);
  }
  // German is still set from the last case of the loop. September shows the abbreviation, which
  // May cannot, as its long and short forms are equal in the cases above.
  EXPECT_EQ(Str(LANG_formatDateShort(DbDate(2004, 9, 1))), "1. Sep. 2004");
  ASSERT_TRUE(Lang()->SetLanguage("fre"));
  EXPECT_EQ(Str(LANG_formatDateLong(DbDate(2004, 2, 29))), "29 février 2004");
  EXPECT_EQ(Str(LANG_formatDateShort(DbDate(2004, 2, 29))), "29 févr. 2004");
}

// Results are compared exactly, so CompareText has to return -1, 0 or 1 and not just a sign. "Zed"
// after "apple" shows that case is ignored, as by byte value 'Z' comes before 'a'.
TEST_F(LanguageDbTest, CompareTextFollowsTheCollation) {
  struct Case {
    const char* code;
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"eng", "abc", "ABC", 0},       {"eng", "ab", "abc", -1},
      {"eng", "abd", "abc", 1},       {"eng", "", "", 0},
      {"eng", "Zed", "apple", 1},     {"fre", "é", "e", 0},
      {"fre", "É", "e", 0},           {"fre", "è", "ë", 0},
      {"fre", "élan", "fa", -1},      {"fre", "zèbre", "zebre", 0},
      {"fre", "ça", "cb", -1},        {"fre", "Ω", "α", 0},  // not in the collation
      {"ger", "Müller", "Muller", 0}, {"ger", "é", "e", 0},  // é not in German's list: equal
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Lang()->SetLanguage(c.code));
    EXPECT_EQ(Lang()->CompareText(c.a, c.b), c.result) << c.code << " " << c.a << " " << c.b;
    // Swapping the two texts must turn the sign round, and equal texts must stay at 0.
    EXPECT_EQ(LANG_compareText(c.b, c.a), -c.result) << c.code << " " << c.b << " " << c.a;
  }
  EXPECT_TRUE(LANG_textEquals(SystemString("Team"), "TEAM"));
  EXPECT_TRUE(LANG_textDiffers("0", "O"));
}

TEST_F(LanguageDbTest, FormattingFillsPlaceholders) {
  int a = 3, b = -12, c = 7;
  uint8_t byte = 200;
  EXPECT_EQ(Str(LANG_formatInt("{0} goals", &a)), "3 goals");
  // Placeholders go by number, not by position: {2} is 7, {1} is -12 and {0} is 3, hence
  // "7--12-3".
  EXPECT_EQ(Str(LANG_formatIntIntInt("{2}-{1}-{0}", &a, &b, &c)), "7--12-3");
  EXPECT_EQ(Str(LANG_formatStringIntInt("{0}: {1}/{2}", SystemString("x"), &a, &b)), "x: 3/-12");
  // An inserted "%s" has to stay plain text and must not be taken as a printf format.
  EXPECT_EQ(
      Str(LANG_formatThreeStrings("{0}{1}{2}", SystemString("a"), SystemString("%s"), SystemString("c"))),
      "a%sc");
  EXPECT_EQ(Str(Lang()->GetTextWithString(1542, SystemString("midfield"))), "Your midfield needs attention.");
  // Only the numbered placeholder is filled; the "%d" in the stored text stays as it is.
  EXPECT_EQ(Str(Lang()->GetTextWithInt(4058, &a)),
            "KIVO %d needs 3 MB of free disk space for its swap file.");
  // The byte is read as unsigned, so it gives 200 and not -56.
  EXPECT_EQ(Str(Lang()->GetTextWithByte(1542, &byte)), "Your 200 needs attention.");
  const char* text = "attack";
  EXPECT_EQ(Str(Lang()->GetTextWithStringPtr(1542, &text)), "Your attack needs attention.");
}
