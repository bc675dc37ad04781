// The language database: every text the game shows, by text id, from
// "data/cmn/fe/" + code + ".db" of the current text language (table
// "language": "textid", "string" in UTF-8).
//
// LanguageDb owns that database file, knows the available languages,
// compares texts in the language's collation order and keeps a cache of the
// 255 texts the match needs, which serves while the database is only a 32 KB
// paged window (a match). Names of teams, leagues and stadiums are texts
// whose ids are computed from their database ids.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "shell/db/dbdate.h"
#include "shell/db/dbfile.h"

class LanguageDb {
 public:
  static constexpr int kMaxAvailable = 16;
  static constexpr int kCacheEntries = 255;
  static constexpr int kCacheHeapSize = 0x8000;

  // The singleton, built on first use (the code from the setting
  // "OPTIONS/DEFAULT_TEXT_LANGUAGE", the file closed).
  static LanguageDb* Instance();
  // "OPTIONS/DEFAULT_TEXT_LANGUAGE", "eng" when unset or no language code.
  static SystemString GetDefaultLanguage();

  // Fills the available list from "AVAILABLE_LANGS" (up to 16 codes of the
  // first three letters of each token), measures the largest language file
  // and creates the string cache's heap.
  void ReadAvailableLanguages();
  bool IsAvailable(const char* code) const;
  int GetAvailableCount() const { return availableCount_; }
  const char* FirstAvailable();
  const char* NextAvailable();
  const char* GetAvailable(int i) const { return i >= 0 && i < availableCount_ ? available_[i] : ""; }

  // Switches the text language: the file, the string cache, the collation
  // and the language's overlay. Only available codes whose database exists
  // are taken (false otherwise, nothing changes).
  bool SetLanguage(const char* code);
  bool SetLanguageByIndex(int i);
  bool IsLanguage(const char* code) const;
  const char* GetLanguage() const { return code_.Text(); }
  // Closes the file and empties the string cache.
  void Close();
  void RebuildCache();
  // Reads the collation texts (5559, 5560) of the open file.
  void LoadCollation();

  // A text (from the cache while it is active).
  SystemString GetString(int32_t id);
  // The database look-up: the "string" of the one "language" row of the
  // id, else the empty string.
  SystemString LookupString(int32_t id);
  // Stores a league's name text (id 10000002 + 10 x leagueId) in the
  // current language's database: updates the row, or adds one.
  bool SetString(int32_t leagueId, const char* text);

  SystemString GetTextWithInt(int32_t id, const int* value);
  SystemString GetTextWithCString(int32_t id, const char* text);
  SystemString GetTextWithString(int32_t id, const SystemString& text);
  SystemString GetTextWithStringPtr(int32_t id, const char* const* text);
  SystemString GetTextWithTwoInts(int32_t id, const int* first, const int* second);
  SystemString GetTextWithByte(int32_t id, const uint8_t* value);
  SystemString GetTextWithThreeStrings(int32_t id, const SystemString& s0, const SystemString& s1,
                                       const SystemString& s2);

  // -1, 0 or 1: ASCII letters without regard to case, other characters by
  // their collation weight (characters not in the collation, and every
  // character while it is empty, count as equal).
  int CompareText(const char* a, const char* b) const;

  DbFile& File() { return file_; }
  void SetCacheActive(bool active) { cacheActive_ = active; }
  bool IsCacheActive() const { return cacheActive_; }
  int32_t LargestFileSize() const { return largestFileSize_; }
  // Diagnostics and tests: the cache's ids and the heap it lives in.
  static int32_t CacheId(int i);
  int CacheHeapIndex() const;
  bool IsCached(int32_t id) const;

 private:
  LanguageDb();
  void ClearCache();
  bool FindCached(int32_t id, SystemString* text) const;

  SystemString code_;
  DbFile file_;
  char available_[kMaxAvailable][4] = {};
  int32_t availableCount_ = 0;
  int32_t iterator_ = 0;
  bool cacheActive_ = false;
  int32_t largestFileSize_ = 0;
  SystemWideString collationChars_;
  SystemWideString collationWeights_;
};

// "data/cmn/fe/" + code + ".db".
SystemString LANG_databasePath(const char* code);

SystemString LANG_getTeamName5(int32_t teamId);       // 30000001 + 10 x id
SystemString LANG_getTeamName15(int32_t teamId);      // 30000002 + 10 x id
SystemString LANG_getLeagueName15(int32_t leagueId);  // 10000002 + 10 x id
SystemString LANG_getLeagueName(int32_t leagueId);    // 10000000 + 10 x id
SystemString LANG_getLeagueText5(int32_t leagueId);   // 10000005 + 10 x id
SystemString LANG_getStadiumName(int32_t stadiumId);  // 20000000 + 10 x id

SystemString LANG_formatInt(const char* pattern, const int* value);
SystemString LANG_formatThreeStrings(const char* pattern, const SystemString& s0, const SystemString& s1,
                                     const SystemString& s2);
SystemString LANG_formatStringIntInt(const char* pattern, const SystemString& s, const int* a, const int* b);
SystemString LANG_formatIntIntInt(const char* pattern, const int* a, const int* b, const int* c);
// Text 147 with {0} the month's name (text 148 + month, or 167 + month for
// the short form), {1} the day and {2} the year.
SystemString LANG_formatDateLong(DbDate date);
SystemString LANG_formatDateShort(DbDate date);

int LANG_compareText(const char* a, const char* b);
bool LANG_textEquals(const SystemString& a, const char* b);
bool LANG_textEqualsString(const SystemString& a, const SystemString& b);
bool LANG_textDiffers(const char* a, const char* b);
