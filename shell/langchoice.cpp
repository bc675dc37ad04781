// The user's and the system's language, and the choice of the text language.
#include "shell/langchoice.h"

#include <cstdlib>
#include <cstring>

#include "platform/settings.h"
#include "shell/db/dbfile.h"
#include "shell/db/languagedb.h"

namespace {

// The system's primary language numbers by ISO 639-1 code.
struct LocaleRow {
  const char* iso;
  int primary;
};
// Both "he" and "iw" carry 13, so either spelling of the locale ends at "heb". A number added here
// needs a row in kLanguages too, or the lookup returns null.
const LocaleRow kLocales[] = {{"en", 9},  {"fr", 12}, {"de", 7},  {"it", 16}, {"es", 10},
                              {"sv", 29}, {"nl", 19}, {"pt", 22}, {"el", 8},  {"he", 13},
                              {"iw", 13}, {"ja", 17}, {"ko", 18}, {"pl", 21}};

struct LanguageRow {
  int primary;
  const char* code;
};
const LanguageRow kLanguages[] = {{9, "eng"},  {12, "fre"}, {7, "ger"},  {16, "ita"}, {10, "spa"},
                                  {29, "swe"}, {19, "dut"}, {22, "por"}, {8, "grk"},  {13, "heb"},
                                  {17, "jpn"}, {18, "kor"}, {21, "pol"}};

const char* CodeOfPrimary(int primary) {
  for (const LanguageRow& row : kLanguages)
    if (row.primary == primary) return row.code;
  return nullptr;
}

// The list must end with a null entry. A variable set to an empty string is passed over like a
// missing one.
const char* FirstSet(const char* const* names) {
  for (; *names; ++names) {
    const char* v = std::getenv(*names);
    if (v && *v) return v;
  }
  return nullptr;
}

}  // namespace

const char* LANG_codeOfLocale(const char* locale) {
  if (!locale) return nullptr;
  char iso[4] = {};
  int n = 0;
  // Reading up to three letters lets a three-letter name reach n == 3 and be refused, and iso
  // keeps its final zero byte.
  while (n < 3 && locale[n] >= 'a' && locale[n] <= 'z') {
    iso[n] = locale[n];
    ++n;
  }
  // "fr_FR.UTF-8" stops at n = 2 with '_' next and passes; "C" gives 0, and "en-US" fails on '-'.
  // Testing n first ensures that locale[2] is read only after two letters.
  if (n != 2 || (locale[2] != 0 && locale[2] != '_' && locale[2] != '.' && locale[2] != '@')) return nullptr;
  for (const LocaleRow& row : kLocales)
    if (std::strcmp(row.iso, iso) == 0) return CodeOfPrimary(row.primary & 0x3FF);
  return nullptr;
}

const char* LANG_userLanguage() {
  static const char* const kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", nullptr};
  // The first variable that is set decides alone: LC_ALL=C with LANG=fr_FR gives "eng", not "fre".
  // A null from FirstSet is accepted by LANG_codeOfLocale.
  const char* code = LANG_codeOfLocale(FirstSet(kNames));
  return code ? code : "eng";
}

const char* LANG_systemLanguage() {
  static const char* const kNames[] = {"LANG", nullptr};
  return LANG_codeOfLocale(FirstSet(kNames));
}

void LANG_chooseTextLanguage() {
  SettingsStore* settings = SettingsStore::Instance();
  LanguageDb* language = LanguageDb::Instance();
  const char* override = settings->GetString("TEXT_LANGUAGE_OVERRIDE");
  if (override) {
    language->SetLanguage(override);  // refused unless it is an available language
    return;
  }
  const char* user = LANG_userLanguage();
  // When the user's language is not available, the language already in force stays.
  if (language->IsAvailable(user)) language->SetLanguage(user);
}

bool LANG_isDatabaseAvailable() {
  if (DB_isFailing()) return false;
  SettingsStore* settings = SettingsStore::Instance();
  // Each default is written only where the setting is missing, so configured values survive, and
  // all three are in place before the database calls below.
  if (!settings->Exists("AVAILABLE_LANGS"))
    settings->SetString("AVAILABLE_LANGS", "brp,dut,eng,fre,ger,ita,jpn,kor,pol,por,spa,swe");
  if (!settings->Exists("FE_DIR")) settings->SetString("FE_DIR", "data/gui/");
  if (!settings->Exists("DB_NAME")) settings->SetString("DB_NAME", "data/cmn/kivo.db");
  // Without the database files the messages use their built-in texts: a
  // start-up check may speak before the game could open its databases.
  if (DB_getState() == DB_STATE_CLOSED) {
    LanguageDb::Instance()->ReadAvailableLanguages();
    if (!DB_filesPresent()) return false;
  }
  DB_startup();
  // A null pointer and an empty string both count as no language.
  const char* first = LanguageDb::Instance()->FirstAvailable();
  return first && *first;
}
