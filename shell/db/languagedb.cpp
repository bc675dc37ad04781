// The language database, its string cache and the text helpers.
#include "shell/db/languagedb.h"

#include <cstdio>
#include <cstring>

#include "platform/memory.h"
#include "platform/print.h"
#include "platform/settings.h"
#include "shell/datafile.h"
#include "shell/db/dbcontext.h"
#include "shell/db/dbinsert.h"
#include "shell/db/dbquery.h"
#include "shell/db/dbupdate.h"

namespace {

// The texts a match shows, ascending. The cache holds exactly these.
constexpr int32_t kCacheIds[LanguageDb::kCacheEntries] = {
    31,   53,   76,   96,   104,  106,  107,   108,   109,   110,   500,   501,   502,   503,   504,  505,
    632,  702,  719,  739,  746,  756,  757,   758,   759,   760,   761,   762,   763,   764,   766,  776,
    784,  785,  786,  787,  788,  789,  794,   795,   796,   797,   798,   799,   800,   801,   804,  832,
    835,  839,  842,  844,  869,  870,  871,   878,   879,   884,   925,   1009,  1114,  1124,  1352, 1397,
    1399, 1405, 1534, 1538, 1539, 1550, 1551,  1559,  1560,  1561,  1562,  1563,  1564,  1565,  1566, 1567,
    1569, 1570, 1571, 1572, 1573, 1574, 1575,  1576,  1577,  1578,  1579,  1581,  1582,  1583,  1584, 1585,
    1586, 1587, 1592, 1647, 1648, 1685, 1690,  1694,  1695,  1696,  1697,  1742,  1861,  1873,  1878, 1879,
    2127, 2130, 2131, 2132, 2134, 2135, 2136,  2137,  2138,  2139,  2140,  2141,  2142,  2143,  2144, 2146,
    2147, 2148, 2150, 2151, 2152, 2153, 2154,  2155,  2156,  2157,  2190,  2191,  2192,  2193,  2194, 2195,
    2196, 2197, 2198, 2199, 2200, 2201, 2202,  2203,  3217,  5019,  5065,  5066,  5067,  5068,  5069, 5070,
    5071, 5072, 5073, 5074, 5075, 5077, 5078,  5079,  5080,  5081,  5082,  5083,  5084,  5085,  5086, 5087,
    5088, 5089, 5090, 5091, 5092, 5093, 5094,  5095,  5096,  5097,  5098,  5099,  5100,  5101,  5102, 5105,
    5106, 5107, 5200, 5201, 5202, 5203, 5204,  5205,  5206,  5207,  5208,  5209,  5210,  5211,  5212, 5213,
    5214, 5215, 5216, 5217, 5218, 5219, 5230,  5342,  5343,  5344,  5345,  5346,  5347,  5348,  5349, 5350,
    5351, 5352, 5353, 5354, 5355, 5356, 5357,  5358,  5359,  5360,  5361,  5367,  5563,  5564,  5565, 5566,
    5571, 5572, 5759, 6356, 6397, 9072, 10108, 10111, 10593, 10594, 10595, 10750, 10752, 10755, 10756};

constexpr int32_t kDatePattern = 147;
// Month texts follow their base by the month number: month 3 is text 151 in the long form and 170
// in the short.
constexpr int32_t kLongMonths = 148;
constexpr int32_t kShortMonths = 167;
// The two collation texts run in parallel: the weight at a position belongs to the character at
// the same position.
constexpr int32_t kCollationChars = 5559;
constexpr int32_t kCollationWeights = 5560;

// One cached text: up to one character inside the entry, longer ones in the
// cache heap. An entry whose text found no room stays uncached and is read
// from the database.
struct CacheEntry {
  int32_t length = 0;
  char inlineText[4] = {};
  // Points at inlineText or at a block of the cache heap, and is null while uncached. An entry
  // that points at its own inlineText must not be copied, as the copy would point into the old
  // entry.
  char* text = nullptr;
  bool cached = false;
};
CacheEntry g_cache[LanguageDb::kCacheEntries];
void* g_cacheBlock = nullptr;
int g_cacheHeap = -1;

// Index of the id in the cache table, or -1: a binary search over the
// ascending ids that narrows to the half holding the id, then tests both
// bounds.
int CacheIndex(int32_t id) {
  int lo = 0;
  int hi = LanguageDb::kCacheEntries - 1;
  int probe = 127;
  while (hi - lo > 1) {
    if (kCacheIds[probe] == id) return probe;
    if (kCacheIds[probe] < id)
      lo = probe;
    else
      hi = probe;
    probe = lo + (hi - lo) / 2;
  }
  // The loop never probes the first or the last index, so ids 31 and 10756 are found only by these
  // two tests.
  if (kCacheIds[lo] == id) return lo;
  if (kCacheIds[hi] == id) return hi;
  return -1;
}

void FreeEntry(CacheEntry& e) {
  if (e.text && e.text != e.inlineText) MEM_free(e.text);
  e = CacheEntry();
}

// A language code: one to three ASCII letters (a code builds a file path).
bool IsCode(const char* code, size_t length) {
  if (length == 0 || length > 3) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = code[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

SystemString FromDbText(const DbText& text) { return SystemString(text.c_str()); }

}  // namespace

// ------------------------------------------------------------------ language

SystemString LANG_databasePath(const char* code) {
  SystemString path("data/cmn/fe/");
  path.AppendText(code ? code : "");
  path.AppendText(".db");
  return path;
}

LanguageDb* LanguageDb::Instance() {
  // Never destroyed, as the database files (the exit has no file system left
  // to close them with).
  static LanguageDb* instance = new LanguageDb;
  return instance;
}

// Falls back to eng when the settings are not ready, the entry is missing or it is no language
// code, so the constructor has a code to build a path from.
SystemString LanguageDb::GetDefaultLanguage() {
  SettingsStore* settings = SettingsStore::Instance();
  const char* code =
      settings->IsInitialised() ? settings->GetString("OPTIONS/DEFAULT_TEXT_LANGUAGE") : nullptr;
  if (code && IsCode(code, std::strlen(code))) return SystemString(code);
  return SystemString("eng");
}

// The path is made from code_, and members are built in the order the class declares them, so
// code_ has to be declared before file_.
LanguageDb::LanguageDb() : code_(GetDefaultLanguage()), file_(LANG_databasePath(code_.Text()).Text()) {
  static const char* const kTables[] = {"language", nullptr};
  file_.SetRequiredTables(kTables);
}

// Reads the language list, moves to another language if the current one cannot be used, and makes
// the cache heap if there is none. A listed language without a database file still counts as
// available, but SetLanguage refuses it.
void LanguageDb::ReadAvailableLanguages() {
  availableCount_ = 0;
  largestFileSize_ = 0;
  SettingsStore* settings = SettingsStore::Instance();
  const char* list = settings->IsInitialised() ? settings->GetString("AVAILABLE_LANGS") : nullptr;
  const char* p = list ? list : "";
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == ','; };
  while (*p && availableCount_ < kMaxAvailable) {
    while (*p && separator(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !separator(*p)) ++p;
    size_t n = static_cast<size_t>(p - start);
    // A longer word is cut, so english in the list becomes eng; p already stands behind the whole
    // word.
    if (n > 3) n = 3;
    if (!IsCode(start, n)) continue;  // no language code: never a file name
    char* slot = available_[availableCount_];
    std::memcpy(slot, start, n);
    slot[n] = 0;
    uint32_t size = DATAFILE_size(LANG_databasePath(slot).Text());
    // Clamped first, because a larger size would turn negative as an int32_t and lose the
    // comparison below.
    if (size > 0x7FFFFFFFu) size = 0x7FFFFFFFu;
    if (static_cast<int32_t>(size) > largestFileSize_) largestFileSize_ = static_cast<int32_t>(size);
    ++availableCount_;
  }

  // A language that is not available (or has no database) gives way to the
  // first available one that has.
  if (!IsAvailable(code_.Text()) || DATAFILE_size(file_.GetFileName()) == 0) {
    for (int i = 0; i < availableCount_; ++i) {
      if (DATAFILE_size(LANG_databasePath(available_[i]).Text()) == 0) continue;
      // An open file has to be switched together with the cache and the collation, which
      // SetLanguage does; for a closed one the new code and file name are enough.
      if (file_.IsOpen()) {
        SetLanguage(available_[i]);
      } else {
        code_ = SystemString(available_[i]);
        file_.SetFileName(LANG_databasePath(available_[i]).Text());
      }
      break;
    }
  }

  if (!g_cacheBlock) {
    g_cacheBlock = MEM_alloc("DB::LanguageDb::string cache", kCacheHeapSize, 0);
    int index = MEM_findfreeheapindex();
    if (g_cacheBlock && index < MEM_MAXHEAPS &&
        MEM_createheap(index, "DB::LanguageDb::String cache", g_cacheBlock, kCacheHeapSize, 8, 32, 4, 0, 0,
                       1)) {
      g_cacheHeap = index;
    } else {
      // A block without a heap is of no use here. Clearing both lets the next call try again, and
      // until then only texts of up to one character are cached.
      MEM_free(g_cacheBlock);
      g_cacheBlock = nullptr;
      g_cacheHeap = -1;
    }
    MEM_checkallheaps();
  }
}

// Compares bytes, so case counts: ENG is not found when the list has eng, while IsLanguage takes
// the two as equal.
bool LanguageDb::IsAvailable(const char* code) const {
  if (!code) return false;
  for (int i = 0; i < availableCount_; ++i)
    if (std::strcmp(available_[i], code) == 0) return true;
  return false;
}

const char* LanguageDb::FirstAvailable() {
  iterator_ = 0;
  return availableCount_ > 0 ? available_[0] : "";
}

// An empty string ends the walk. With two languages, the calls after FirstAvailable give the
// second one and then empty strings, as iterator_ stops at the count. FirstAvailable sets
// iterator_ back, so a walk starts there.
const char* LanguageDb::NextAvailable() {
  if (iterator_ < availableCount_) ++iterator_;
  return iterator_ < availableCount_ ? available_[iterator_] : "";
}

// The code and its file are checked before the first change, so a refused code leaves the current
// language in place.
bool LanguageDb::SetLanguage(const char* code) {
  if (!IsAvailable(code)) return false;
  SystemString path = LANG_databasePath(code);
  if (DATAFILE_size(path.Text()) == 0) return false;
  code_ = SystemString(code);
  // Has to be worked out before SetFileName replaces the name it is compared with.
  bool changed = LANG_compareText(path.Text(), file_.GetFileName()) != 0;
  bool ok = file_.SetFileName(path.Text());
  if (!ok && file_.IsOpen()) DB_fatalDatabase(file_, "DAMAGED");
  // The language's overlay hides and holds rows of the other language's
  // image: it starts again over this one.
  if (changed) DB_resetLanguageReservation();
  RebuildCache();
  LoadCollation();
  return true;
}

bool LanguageDb::SetLanguageByIndex(int i) {
  if (i < 0 || i >= availableCount_) return false;
  return SetLanguage(available_[i]);
}

bool LanguageDb::IsLanguage(const char* code) const { return LANG_textEquals(code_, code ? code : ""); }

void LanguageDb::Close() {
  file_.Close();
  ClearCache();
}

// Goes from the inside out: the texts, then the heap that holds them, then the block under the
// heap. Longer texts stay uncached afterwards until ReadAvailableLanguages makes a new heap, as
// RebuildCache does not make one.
void LanguageDb::ClearCache() {
  for (CacheEntry& e : g_cache) FreeEntry(e);
  if (g_cacheHeap >= 0) MEM_destroyheap(g_cacheHeap);
  if (g_cacheBlock) MEM_free(g_cacheBlock);
  g_cacheHeap = -1;
  g_cacheBlock = nullptr;
}

void LanguageDb::RebuildCache() {
  for (int i = 0; i < kCacheEntries; ++i) {
    CacheEntry& e = g_cache[i];
    // Reads the database directly; GetString could hand back the text cached for the former
    // language.
    SystemString text = LookupString(kCacheIds[i]);
    // Freed before the new text is allocated, so its room can be used again. This also clears the
    // cached flag, which stays false if no room is found below.
    FreeEntry(e);
    e.length = text.Length();
    // Up to one character and the closing zero take at most 2 of the 4 bytes. A missing text is
    // cached too, as an empty one.
    if (e.length < 2) {
      std::memcpy(e.inlineText, text.Text(), static_cast<size_t>(e.length) + 1);
      e.text = e.inlineText;
      e.cached = true;
    } else if (g_cacheHeap >= 0) {
      e.text = static_cast<char*>(
          MEM_alloc("LANGDB::STRING", static_cast<size_t>(e.length) + 1, static_cast<uint32_t>(g_cacheHeap)));
      if (e.text) {
        std::memcpy(e.text, text.Text(), static_cast<size_t>(e.length) + 1);
        e.cached = true;
      } else {
        e.length = 0;  // no room left: read from the database
      }
    } else {
      e.length = 0;
    }
  }
  PRINT_alert("Lang DB Cache size: %i. Num Strings: %i. Free Mem: %i\n", kCacheHeapSize, kCacheEntries,
              g_cacheHeap >= 0 ? static_cast<int>(MEM_totalfree(g_cacheHeap)) : 0);
}

void LanguageDb::LoadCollation() {
  collationChars_ = LookupString(kCollationChars).ToWide();
  collationWeights_ = LookupString(kCollationWeights).ToWide();
}

bool LanguageDb::FindCached(int32_t id, SystemString* text) const {
  int i = CacheIndex(id);
  if (i < 0 || !g_cache[i].cached) return false;
  *text = SystemString(g_cache[i].text ? g_cache[i].text : "");
  return true;
}

int32_t LanguageDb::CacheId(int i) { return i >= 0 && i < kCacheEntries ? kCacheIds[i] : -1; }
int LanguageDb::CacheHeapIndex() const { return g_cacheHeap; }
bool LanguageDb::IsCached(int32_t id) const {
  int i = CacheIndex(id);
  return i >= 0 && g_cache[i].cached;
}

// With the cache active, an id outside the table or without a cached text is reported and then
// read from the database, so a miss costs a query but not the text.
SystemString LanguageDb::GetString(int32_t id) {
  if (cacheActive_) {
    SystemString text;
    if (FindCached(id, &text)) return text;
    PRINT_alert(">>>>>> Land DB Cache Miss: %i.  Add this to the ids in database/lang_string_cache_ids.inc\n",
                id);
  }
  return LookupString(id);
}

SystemString LanguageDb::LookupString(int32_t id) {
  REDUX::Database* db = file_.GetDatabase();
  if (!db) return SystemString();
  // The query may make the language engine current, so the caller's engine is noted here and put
  // back at the end. A lookup amid work on another database then does not disturb that work.
  REDUX::DatabaseEngine* remembered = DbContext::GetCurrent();
  SystemString text;
  {
    // The inner block ends the lives of the rows and the query before the caller's engine is put
    // back.
    DbQuery query = db->Select("language");
    query.Where(DbIntEquals("textid", id));
    DbResultRef rows(query.Run());
    // Exactly one row is wanted: an unknown id and a duplicated one both give the empty text.
    if (rows->GetRowCount() == 1) text = FromDbText(rows->GetRow(0).GetText("string"));
  }
  DbContext::SetCurrentOrClear(remembered);
  return text;
}

bool LanguageDb::SetString(int32_t leagueId, const char* text) {
  REDUX::Database* db = file_.GetDatabase();
  if (!db || !text) return false;
  // The same id as LANG_getLeagueName15 reads: league 7 gives 10000072. It lies outside the cached
  // ids, so no cached copy has to be renewed.
  int32_t id = 10000002 + 10 * leagueId;
  DbQuery query = db->Select("language");
  query.Where(DbIntEquals("textid", id));
  if (query.Count() > 0) return query.Update(DbSetString("string", text));
  DbRecordWriter writer = db->Insert(DbValueList("textid", id)).Into("language");
  bool ok = writer.Values(DbSetString("string", text));
  // Finish stands first so that it runs even when Values failed.
  return writer.Finish() && ok;
}

// -------------------------------------------------------------- formatting

SystemString LanguageDb::GetTextWithInt(int32_t id, const int* value) {
  return LANG_formatInt(GetString(id).Text(), value);
}

SystemString LanguageDb::GetTextWithCString(int32_t id, const char* text) {
  FormatString f(GetString(id).Text());
  f.ArgText(text ? text : "");
  return f;
}

SystemString LanguageDb::GetTextWithString(int32_t id, const SystemString& text) {
  FormatString f(GetString(id).Text());
  f.ArgString(text);
  return f;
}

SystemString LanguageDb::GetTextWithStringPtr(int32_t id, const char* const* text) {
  return GetTextWithCString(id, text ? *text : nullptr);
}

SystemString LanguageDb::GetTextWithTwoInts(int32_t id, const int* first, const int* second) {
  FormatString f(GetString(id).Text());
  f.Arg(first ? *first : 0).Arg(second ? *second : 0);
  return f;
}

SystemString LanguageDb::GetTextWithByte(int32_t id, const uint8_t* value) {
  FormatString f(GetString(id).Text());
  f.ArgByte(value ? *value : 0);
  return f;
}

SystemString LanguageDb::GetTextWithThreeStrings(int32_t id, const SystemString& s0, const SystemString& s1,
                                                 const SystemString& s2) {
  return LANG_formatThreeStrings(GetString(id).Text(), s0, s1, s2);
}

SystemString LANG_formatInt(const char* pattern, const int* value) {
  FormatString f(pattern ? pattern : "");
  f.Arg(value ? *value : 0);
  return f;
}

SystemString LANG_formatThreeStrings(const char* pattern, const SystemString& s0, const SystemString& s1,
                                     const SystemString& s2) {
  FormatString f(pattern ? pattern : "");
  f.ArgString(s0).ArgString(s1).ArgString(s2);
  return f;
}

SystemString LANG_formatStringIntInt(const char* pattern, const SystemString& s, const int* a, const int* b) {
  FormatString f(pattern ? pattern : "");
  f.ArgString(s).Arg(a ? *a : 0).Arg(b ? *b : 0);
  return f;
}

SystemString LANG_formatIntIntInt(const char* pattern, const int* a, const int* b, const int* c) {
  FormatString f(pattern ? pattern : "");
  f.Arg(a ? *a : 0).Arg(b ? *b : 0).Arg(c ? *c : 0);
  return f;
}

namespace {
SystemString FormatDate(DbDate date, int32_t monthTexts) {
  int32_t year, month, day;
  date.GetYMD(&year, &month, &day);
  LanguageDb* db = LanguageDb::Instance();
  FormatString f(db->GetString(kDatePattern).Text());
  f.ArgString(db->GetString(monthTexts + month)).Arg(day).Arg(year);
  return f;
}
}  // namespace

SystemString LANG_formatDateLong(DbDate date) { return FormatDate(date, kLongMonths); }
SystemString LANG_formatDateShort(DbDate date) { return FormatDate(date, kShortMonths); }

SystemString LANG_getTeamName5(int32_t teamId) {
  // Ids advance by ten per team, and the last digit picks the text: team 25 has 30000251 here and
  // 30000252 in LANG_getTeamName15.
  return LanguageDb::Instance()->GetString(30000001 + 10 * teamId);
}
SystemString LANG_getTeamName15(int32_t teamId) {
  return LanguageDb::Instance()->GetString(30000002 + 10 * teamId);
}
SystemString LANG_getLeagueName15(int32_t leagueId) {
  // Leagues use the same step of ten with the last digits 0, 2 and 5: league 7 has 10000070,
  // 10000072 and 10000075.
  return LanguageDb::Instance()->GetString(10000002 + 10 * leagueId);
}
SystemString LANG_getLeagueName(int32_t leagueId) {
  return LanguageDb::Instance()->GetString(10000000 + 10 * leagueId);
}
SystemString LANG_getLeagueText5(int32_t leagueId) {
  return LanguageDb::Instance()->GetString(10000005 + 10 * leagueId);
}
SystemString LANG_getStadiumName(int32_t stadiumId) {
  return LanguageDb::Instance()->GetString(20000000 + 10 * stadiumId);
}

// -------------------------------------------------------------- comparison

int LanguageDb::CompareText(const char* a, const char* b) const {
  if (!a) a = "";
  if (!b) b = "";
  const char16_t* chars = collationChars_.Text();
  int charCount = collationChars_.Length();
  int weightCount = collationWeights_.Length();
  const char16_t* weights = collationWeights_.Text();
  for (;;) {
    // A text that ends first sorts first: ab comes before abc.
    if (!*a) return *b ? -1 : 0;
    if (!*b) return 1;
    uint32_t c = UTF8_decodeChar(&a);
    uint32_t d = UTF8_decodeChar(&b);
    if (c == 0 || d == 0) {
      // A sequence cut short by the end of the text.
      if (c == d) return 0;
      return c == 0 ? -1 : 1;
    }
    if (c <= 127 && d <= 127) {
      // Only a to z are folded: z (122) becomes Z (90), so Zoo equals zoo and comes after apple.
      if (c >= 'a' && c <= 'z') c -= 32;
      if (d >= 'a' && d <= 'z') d -= 32;
      if (c != d) return c < d ? -1 : 1;
      continue;
    }
    int pc = -1, pd = -1;
    // One pass looks for both characters and keeps the first position of each. The list's entries
    // are 16 bits wide, so a character above 0xFFFF is not found.
    for (int i = 0; i < charCount && (pc < 0 || pd < 0); ++i) {
      if (pc < 0 && chars[i] == c) pc = i;
      if (pd < 0 && chars[i] == d) pd = i;
    }
    if (pc < 0 || pd < 0 || pc >= weightCount || pd >= weightCount) continue;
    // The weights only tell whether two characters count as the same; the order follows their
    // positions in the character list. Positions 4 and 9 with equal weights lead on to the next
    // pair, and with different weights give -1.
    if (weights[pc] != weights[pd]) return pc < pd ? -1 : 1;
  }
}

// Uses the collation of the language now loaded, so an order worked out before a language switch
// may no longer hold.
int LANG_compareText(const char* a, const char* b) { return LanguageDb::Instance()->CompareText(a, b); }
bool LANG_textEquals(const SystemString& a, const char* b) { return LANG_compareText(a.Text(), b) == 0; }
bool LANG_textEqualsString(const SystemString& a, const SystemString& b) {
  return LANG_compareText(a.Text(), b.Text()) == 0;
}
bool LANG_textDiffers(const char* a, const char* b) { return LANG_compareText(a, b) != 0; }
