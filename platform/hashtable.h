// String-keyed hash table over one block, and the wildcard matcher.
//
// A HASHTABLE stores only the 32-bit hash of each key (h = h * 33 + c from the
// seed 5381 over every byte and the terminating zero): find and set compare
// hashes and never key texts, so two keys with one hash are one entry. Key
// texts are not copied and must outlive their entries. The table holds at most
// its slot count of keys; a set of a new key into a full table is refused.
//
// Layout of the block: the 32-byte header, then `slots` entries, then `slots`
// bucket words. Entries and buckets link by index (index + 1, 0 for none), so
// the block holds no pointers into itself and stays small with 64-bit
// pointers: HASHTABLE_memsize gives slots * 28 + 32 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t HASH_SEED = 5381;

struct HashTableEntry {
  uint32_t hash;
  uint32_t next;  // index + 1 of the next entry in the bucket or free list, 0 at the end
  const char* key;
  void* value;
};

struct HASHTABLE {
  uint32_t mask;      // slots - 1
  uint32_t seed;      // 5381
  uint32_t owned;     // 1 when HASHTABLE_create allocated the block
  uint32_t freelist;  // index + 1 of the first free entry, 0 when full
  HashTableEntry* entries;
  uint32_t* buckets;  // index + 1 of each bucket's most recently added entry
};

struct HashTableIter {
  HASHTABLE* table;
  uint32_t bucket;
  HashTableEntry* current;
};

uint32_t HASH_string(const char* key, uint32_t seed);
// The hash of the key with a to z upper-cased, without copying it.
uint32_t HASH_stringupper(const char* key, uint32_t seed);

// Rounds the entry count up to a power of two (at least 1), stores it in
// *slots when given and returns the block size the table needs (0 when the
// count is too large for one table).
size_t HASHTABLE_memsize(int count, int* slots = nullptr);
// Lays a table of `slots` (a power of two) entries into the block, which must
// be 8-byte aligned and hold HASHTABLE_memsize(slots) bytes.
HASHTABLE* HASHTABLE_init(void* block, size_t blocksize, int slots);
HASHTABLE* HASHTABLE_create(int count, int flags);
void HASHTABLE_destroy(HASHTABLE* table);

void* HASHTABLE_find(HASHTABLE* table, const char* key);
void* HASHTABLE_findhash(HASHTABLE* table, uint32_t hash);
// Returns 1 when the value is stored, 0 when the table is full (the key is
// refused and nothing is written).
int HASHTABLE_set(HASHTABLE* table, const char* key, void* value);
// True when no free entry is left for a new key.
bool HASHTABLE_full(const HASHTABLE* table);

// Walks buckets 0 to the last, each from its most recently added entry. The
// iterator's table is set by the caller or passed here.
void HASHTABLE_iterbegin(HashTableIter* iter, HASHTABLE* table = nullptr);
// The next value and its key; null and a null key at the end.
void* HASHTABLE_iternext(HashTableIter* iter, const char** key);

// "?" matches any one character, "*" any run (also none); the whole text must
// match. Characters compare exactly.
bool WILDCARD_match(const char* pattern, const char* text);
// WILDCARD_match on copies of both texts, each cut to 511 characters.
bool WILDCARD_matchcopy(const char* pattern, const char* text);
