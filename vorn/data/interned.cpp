/*
 * Keeps each distinct text once in a table of 256 chained buckets and counts the handles that name
 * it. The String constructor looks a text up first and, when it is missing, either joins the
 * caller's static storage or allocates a new entry, at the chain's tail in both cases. Copies,
 * assignments and destructors then go through AddRef and Release, which count on the entry itself
 * or, for table records, on their table. When an entry's own count falls to 0, Release takes it
 * out of its chain and then frees it.
 */
#include "vorn/data/interned.h"

#include <cassert>
#include <cstring>

#include "vorn/data/alloc.h"
#include "vorn/data/pool_internal.h"

namespace VORN {

namespace pool {

namespace {

// Constant-initialised: the static registrations use the pool before any
// dynamic initialiser of this file could run.
uint8_t* g_buckets[256];

constexpr char kEntryTag[] = "VORN::String";

}  // namespace

uint8_t* Find(const char* text) {
  for (uint8_t* e = g_buckets[StringEntry::Hash(text)]; e; e = Next(e))
    if (std::strcmp(TextOf(e), text) == 0) return e;
  return nullptr;
}

void Append(uint8_t* entry) {
  // The link words also carry the table flag, so it is read first and written back with the
  // cleared link. The text must already be in place, since it picks the bucket.
  const bool flag = TableFlag(entry);
  SetLink(entry, nullptr, flag);
  uint8_t*& head = g_buckets[StringEntry::Hash(TextOf(entry))];
  if (!head) {
    head = entry;
    return;
  }
  uint8_t* tail = head;
  while (uint8_t* n = Next(tail)) tail = n;
  SetLink(tail, entry, TableFlag(tail));
}

void Unlink(uint8_t* entry) {
  const char* text = TextOf(entry);
  uint8_t* prev = nullptr;
  uint8_t*& head = g_buckets[StringEntry::Hash(text)];
  for (uint8_t* e = head; e; prev = e, e = Next(e)) {
    // Entries are matched by text, not by address; with one entry per text, a pooled entry finds
    // itself.
    if (std::strcmp(TextOf(e), text) != 0) continue;
    if (prev)
      SetLink(prev, Next(e), TableFlag(prev));
    else
      head = Next(e);
    return;
  }
}

int CountAll() {
  int n = 0;
  for (uint8_t* head : g_buckets)
    for (uint8_t* e = head; e; e = Next(e)) ++n;
  return n;
}

namespace {

// A new dynamic entry with the text and one reference, appended to its
// chain; null when no memory is left (the pool is untouched).
uint8_t* NewDynamic(const char* text) {
  const size_t length = std::strlen(text);
  if (length > 0x7F000000) return nullptr;
  // Eight header bytes and the terminator come on top: "abc" takes 3 + 9 = 12 bytes. Release works
  // out the same size again from the text.
  const uint32_t bytes = static_cast<uint32_t>(length + 9);
  auto* entry = static_cast<uint8_t*>(VornCore::AllocNamed(bytes, kEntryTag, 0));
  if (!entry) return nullptr;
  // A handle is the text's address in 31 bits of a word: an installed
  // allocator that hands out anything else gets its block back.
  const uintptr_t a = reinterpret_cast<uintptr_t>(entry);
  if ((a & 1) || a + bytes > kAddressLimit) {
    VornCore::Free(entry, bytes);
    return nullptr;
  }
  std::memcpy(TextOf(entry), text, length + 1);
  SetCount(entry, 1);
  // Append keeps whatever table flag it finds, so the flag of the fresh block must be cleared
  // before that call.
  SetLink(entry, nullptr, false);
  Append(entry);
  return entry;
}

uint32_t AddRefEntry(uint8_t* entry) {
  StringEntry::AddRef(WordOf(TextOf(entry)));
  return WordOf(TextOf(entry));
}

}  // namespace

}  // namespace pool

uint8_t StringEntry::Hash(const char* text) {
  uint32_t h = 255;
  // For "a" (97) this gives 255 * 33 + 97 = 8512, which is 64 modulo 256. Bytes are read as
  // unsigned, so the bucket does not depend on the sign of char.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h * 33 + *p) & 0xFF;
  return static_cast<uint8_t>(h);
}

void StringEntry::AddRef(uint32_t word) {
  uint8_t* e = pool::EntryOf(word);
  if (pool::TableFlag(e)) {
    if (uint8_t* table = pool::TableInSlot(pool::SlotOf(e))) BYTES_putle32(table + 20, BYTES_getle32(table + 20) + 1);
    return;
  }
  pool::SetCount(e, pool::Count(e) + 1);
}

void StringEntry::Release(uint32_t word) {
  uint8_t* e = pool::EntryOf(word);
  if (pool::TableFlag(e)) {
    if (uint8_t* table = pool::TableInSlot(pool::SlotOf(e))) BYTES_putle32(table + 20, BYTES_getle32(table + 20) - 1);
    return;
  }
  const uint32_t count = pool::Count(e) - 1;
  pool::SetCount(e, count);
  if (count != 0) return;
  // Unlinking comes before the free because the chain walk and the size below both read the text
  // inside the block.
  pool::Unlink(e);
  VornCore::Free(e, static_cast<uint32_t>(std::strlen(pool::TextOf(e)) + 9));
}

void StringEntry::Unlink(uint32_t word) { pool::Unlink(pool::EntryOf(word)); }

uint32_t StringPool::Find(const char* text) {
  if (!text) return 0;
  uint8_t* e = pool::Find(text);
  return e ? pool::WordOf(pool::TextOf(e)) : 0;
}

uint32_t StringPool::FindOrInsert(uint32_t word) {
  uint8_t* entry = pool::EntryOf(word);
  // When an equal text is already pooled, the given entry stays out of the chains and the caller
  // has to use the returned word.
  if (uint8_t* e = pool::Find(pool::TextOf(entry))) return pool::WordOf(pool::TextOf(e));
  pool::Append(entry);
  return word;
}

int StringPool::CountEntries() { return pool::CountAll(); }

String::String(const char* text, bool staticEntry) {
  if (!text) return;
  if (uint8_t* e = pool::Find(text)) {
    word_ = pool::AddRefEntry(e);
    return;
  }
  if (staticEntry) {
    uint8_t* entry = reinterpret_cast<uint8_t*>(const_cast<char*>(text)) - 8;
    assert(reinterpret_cast<uintptr_t>(entry) % 4 == 0 && reinterpret_cast<uintptr_t>(text) < pool::kAddressLimit);
    // One reference belongs to this handle and the other to nobody, so balanced releases leave the
    // count at 1 and never free static storage.
    pool::SetCount(entry, 2);
    pool::SetLink(entry, nullptr, false);
    pool::Append(entry);
    word_ = pool::WordOf(text);
    return;
  }
  if (uint8_t* e = pool::NewDynamic(text)) word_ = pool::WordOf(pool::TextOf(e));
}

String String::Intern(const char* text, int* status) {
  String s(text);
  // A null text is no failure: it gives the null handle together with kStatusOk.
  if (status) *status = (text && s.IsNull()) ? kStatusOutOfMemory : kStatusOk;
  return s;
}

String String::FromWord(uint32_t word) {
  String s;
  s.word_ = word;
  if (word) StringEntry::AddRef(word);
  return s;
}

String::String(const String& other) : word_(other.word_) {
  if (word_) StringEntry::AddRef(word_);
}

String& String::operator=(const String& other) {
  // The new word gains its reference before the old one loses its own. On self-assignment a count
  // of 1 goes to 2 and back to 1 instead of reaching 0 and freeing the entry.
  if (other.word_) StringEntry::AddRef(other.word_);
  if (word_) StringEntry::Release(word_);
  word_ = other.word_;
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this == &other) return *this;
  if (word_) StringEntry::Release(word_);
  word_ = other.word_;
  other.word_ = 0;
  return *this;
}

String::~String() {
  if (word_) StringEntry::Release(word_);
}

int32_t String::RefCount() const {
  if (!word_) return 0;
  uint8_t* e = pool::EntryOf(word_);
  if (pool::TableFlag(e)) {
    const uint8_t* table = pool::TableInSlot(pool::SlotOf(e));
    return table ? static_cast<int32_t>(BYTES_getle32(table + 20)) : 0;
  }
  return static_cast<int32_t>(pool::Count(e));
}

bool String::Equals(const String& handle, const char* text) {
  if (handle.IsNull() || !text) return handle.IsNull() && !text;
  return std::strcmp(handle.Text(), text) == 0;
}

void String::DeleteBox(String* holder, unsigned flags) {
  if (!holder) return;
  holder->~String();
  if (flags & 1) VornCore::Free(holder, sizeof(String));
}

}  // namespace VORN
