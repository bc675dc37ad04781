// Interned, reference-counted names: VORN::String and the one string pool.
//
// A handle is one 32-bit word: 0 for the null string, otherwise the address
// of the text of a pool entry. Each distinct text has exactly one entry, so
// two handles name the same text exactly when their words are equal. An entry
// is an 8-byte header directly in front of its zero-terminated text:
//
//   +0  16 bits  reference count, high half
//   +2  16 bits  reference count, low half (in a string-table record the
//                upper byte is the table's slot number)
//   +4  16 bits  link A: bits 31..16 of the next entry in the bucket
//   +6  16 bits  link B: bits 0..14 hold bits 15..1 of that address (entries
//                lie at even addresses); bit 15 is the table flag
//   +8  text
//
// The pool has 256 buckets chosen by an 8-bit hash (h = 255, then
// h = (h * 33 + c) mod 256 for every byte); new entries go to the tail of
// their chain. Entries are of three kinds:
//   dynamic  allocated by the pool (text length + 9 bytes, VornCore front
//            end), freed when their count reaches 0;
//   static   a text in static storage behind 8 zero bytes (StaticText),
//            joined in place with one extra reference, never freed;
//   table    records of a loaded string table (stringtable.h), counted on
//            their table, not in the entry.
// Entries lie in the game heap or in the program's statics, below 2 GiB.
//
// Interning that needs a new entry when no memory is left gives the null
// handle and leaves the pool as it was. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VORN {

// Status codes of the data side's strings, asset names and string tables.
constexpr int kStatusOk = 1;
constexpr int kStatusOutOfMemory = -98;
constexpr int kStatusBufferTooSmall = -194;
constexpr int kStatusEvenAssetId = -197;
constexpr int kStatusTableNotLoaded = -198;
constexpr int kStatusTableLoaded = -199;
constexpr int kStatusTableSlotsFull = -200;
constexpr int kStatusTableNotFound = -201;
constexpr int kStatusTableReferenced = -202;
constexpr int kStatusTableMalformed = -203;  // ours: a table that does not hold together

// Storage for a static entry: 8 zero header bytes, then the text; 4-byte
// aligned. Constant-initialised, so it exists before any initialiser runs.
template <size_t N>
struct StaticText {
  alignas(4) unsigned char header[8];
  char text[N];
  constexpr StaticText(const char (&s)[N]) : header{}, text{} {  // NOLINT: made from its literal
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

class String {
 public:
  constexpr String() = default;
  // Interns the text: the existing entry with one more reference, or a new
  // entry (count 1). A null text gives the null handle, and so does a text
  // that needs a new entry when no memory is left. With staticEntry the
  // text's own storage, 8 zero bytes in front of it (StaticText), becomes a
  // new entry with two references; when the text is already pooled the
  // storage is left unused.
  explicit String(const char* text, bool staticEntry = false);
  String(const String& other);
  String(String&& other) noexcept : word_(other.word_) { other.word_ = 0; }
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();

  // Interning with the reason for a null handle: kStatusOk, or
  // kStatusOutOfMemory.
  static String Intern(const char* text, int* status);
  // A further handle on a pooled text word (0 gives the null handle).
  static String FromWord(uint32_t word);

  uint32_t Word() const { return word_; }
  // Hands the handle's reference to the caller as a bare word (released
  // later with StringEntry::Release); the handle becomes null.
  uint32_t TakeWord() {
    const uint32_t w = word_;
    word_ = 0;
    return w;
  }
  bool IsNull() const { return word_ == 0; }
  // The text, null for the null handle.
  const char* Text() const { return reinterpret_cast<const char*>(static_cast<uintptr_t>(word_)); }
  // The references the entry holds (for a table record: its table's).
  int32_t RefCount() const;

  // Byte-wise equality with a text; two nulls are equal, a null and a text
  // are not.
  static bool Equals(const String& handle, const char* text);
  static bool Differs(const String& handle, const char* text) { return !Equals(handle, text); }
  // For a 4-byte heap holder of one handle: drops the reference and, when
  // bit 0 of flags is set, frees the holder (VornCore::Free, 4 bytes).
  static void DeleteBox(String* holder, unsigned flags);

  friend bool operator==(const String& a, const String& b) { return a.word_ == b.word_; }

 private:
  uint32_t word_ = 0;
};
static_assert(sizeof(String) == 4);

// Reference rule and chain links of pool entries, addressed by their text
// word (entry header 8 bytes in front).
class StringEntry {
 public:
  static uint8_t Hash(const char* text);
  // A table record counts on its table, any other entry on its own count; a
  // dynamic entry whose count reaches 0 is unlinked and freed.
  static void AddRef(uint32_t word);
  static void Release(uint32_t word);
  // Unhooks the first entry of the text's chain with the same text.
  static void Unlink(uint32_t word);
};

class StringPool {
 public:
  // The pooled text equal to the given one, 0 when there is none.
  static uint32_t Find(const char* text);
  // Walks the text's chain for an equal text; when there is none the entry
  // whose text word is given (a static entry or a table record, its link
  // and flag already set by the caller) is appended at the chain's tail.
  // Returns the pooled word: the existing one, or the given one.
  static uint32_t FindOrInsert(uint32_t word);
  // Entries in the pool (for checks; walks every chain).
  static int CountEntries();
};

}  // namespace VORN
