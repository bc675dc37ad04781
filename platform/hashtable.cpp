/*
 * Maps strings to pointers through bucket chains over a fixed array of entries, and matches
 * wildcard patterns. HASHTABLE_memsize settles the slot count, HASHTABLE_init lays the table into
 * a block, and HASHTABLE_create does both on memory it allocates. HASHTABLE_set moves entries from
 * the free list into a chain and nothing moves them back, so a table only fills up until it is
 * destroyed. There is no locking here.
 */
#include "platform/hashtable.h"

#include <cstdlib>
#include <cstring>

#include "platform/exit.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace {

// Tables made by HASHTABLE_create take their block from the tagged heaps.
void* HashTableBlockAlloc(size_t size, const char* tag, int flags) {
  return MEM_alloc(tag, size, static_cast<uint32_t>(flags));
}
void HashTableBlockFree(void* block) { MEM_free(block); }

constexpr uint32_t kMaxSlots = 1u << 26;

// Doubles from 1, so 5 gives 8 and 8 stays 8. Above 1u << 31 the shift would reach 0 and the loop
// would not end; HASHTABLE_memsize checks kMaxSlots first.
uint32_t RoundUpPow2(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

// Arithmetic wraps at 32 bits. "a" from seed 5381 gives 5381 * 33 + 97 = 177670, then 177670 * 33
// = 5863110 for the terminator.
uint32_t HASH_string(const char* key, uint32_t seed) {
  uint32_t h = seed;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
  for (; *p; ++p) h = h * 33u + *p;
  return h * 33u;  // the terminating zero
}

// With the same seed this equals HASH_string of the upper-cased key, so the result can go to
// HASHTABLE_findhash when keys were set in upper case.
uint32_t HASH_stringupper(const char* key, uint32_t seed) {
  uint32_t h = seed;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
  for (; *p; ++p) {
    unsigned c = *p;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    h = h * 33u + c;
  }
  return h * 33u;
}

size_t HASHTABLE_memsize(int count, int* slots) {
  uint32_t n = count < 1 ? 1u : static_cast<uint32_t>(count);
  if (n > kMaxSlots) {
    if (slots) *slots = 0;
    return 0;
  }
  uint32_t s = RoundUpPow2(n);
  if (slots) *slots = static_cast<int>(s);
  return static_cast<size_t>(s) * (sizeof(HashTableEntry) + sizeof(uint32_t)) + sizeof(HASHTABLE);
}

HASHTABLE* HASHTABLE_init(void* block, size_t blocksize, int slots) {
  // A power of two has one bit set, so slots & (slots - 1) is 0: 8 & 7 is 0, but 6 & 5 is 4.
  // Picking a bucket with the mask depends on it.
  if (!block || slots < 1 || (slots & (slots - 1)) != 0 || static_cast<uint32_t>(slots) > kMaxSlots) {
    fatalerror("HASHTABLE_init - SLOT COUNT MUST BE A POWER OF TWO\n");
    return nullptr;
  }
  if ((reinterpret_cast<uintptr_t>(block) & 7) != 0) {
    fatalerror("HASHTABLE_init - BLOCK NOT ALIGNED\n");
    return nullptr;
  }
  size_t need = HASHTABLE_memsize(slots);
  if (blocksize < need) {
    fatalerror("HASHTABLE_init - BLOCK TOO SMALL\n");
    return nullptr;
  }
  // Zeroed bucket words mean empty chains.
  std::memset(block, 0, need);
  HASHTABLE* t = static_cast<HASHTABLE*>(block);
  unsigned char* base = static_cast<unsigned char*>(block);
  t->mask = static_cast<uint32_t>(slots) - 1;
  t->seed = HASH_SEED;
  t->owned = 0;
  t->entries = reinterpret_cast<HashTableEntry*>(base + sizeof(HASHTABLE));
  t->buckets = reinterpret_cast<uint32_t*>(base + sizeof(HASHTABLE) + slots * sizeof(HashTableEntry));
  // Threads all entries into the free list in order; four slots get next values 2, 3, 4, 0.
  for (int i = 0; i < slots; ++i) t->entries[i].next = (i + 1 < slots) ? static_cast<uint32_t>(i + 2) : 0;
  t->freelist = 1;
  return t;
}

HASHTABLE* HASHTABLE_create(int count, int flags) {
  int slots = 0;
  size_t size = HASHTABLE_memsize(count, &slots);
  if (size == 0) {
    fatalerror("HASHTABLE_create - TOO MANY ENTRIES\n");
    return nullptr;
  }
  void* block = HashTableBlockAlloc(size, "System::HASHTABLE", flags);
  if (!block) {
    fatalerror("HASHTABLE_create - OUT OF MEMORY ALLOCATING System::HASHTABLE\n");
    return nullptr;
  }
  HASHTABLE* t = HASHTABLE_init(block, size, slots);
  // Set only now because HASHTABLE_init clears it.
  if (t) t->owned = 1;
  return t;
}

void HASHTABLE_destroy(HASHTABLE* table) {
  if (!table) return;
  if (table->owned) {
    HashTableBlockFree(table);
  } else {
    // The caller keeps the block. With entries null, later finds, sets and walks on this header do
    // nothing.
    std::memset(table, 0, sizeof(HASHTABLE));
  }
}

void* HASHTABLE_findhash(HASHTABLE* table, uint32_t hash) {
  if (!table || !table->entries) return nullptr;
  for (uint32_t i = table->buckets[hash & table->mask]; i != 0; i = table->entries[i - 1].next) {
    const HashTableEntry& e = table->entries[i - 1];
    if (e.hash == hash) return e.value;
  }
  return nullptr;
}

void* HASHTABLE_find(HASHTABLE* table, const char* key) {
  if (!table || !key) return nullptr;
  return HASHTABLE_findhash(table, HASH_string(key, table->seed));
}

bool HASHTABLE_full(const HASHTABLE* table) { return !table || !table->entries || table->freelist == 0; }

int HASHTABLE_set(HASHTABLE* table, const char* key, void* value) {
  if (!table || !table->entries || !key) return 0;
  uint32_t hash = HASH_string(key, table->seed);
  uint32_t& head = table->buckets[hash & table->mask];
  for (uint32_t i = head; i != 0; i = table->entries[i - 1].next) {
    HashTableEntry& e = table->entries[i - 1];
    if (e.hash == hash) {
      e.value = value;  // the first key pointer stays
      return 1;
    }
  }
  if (table->freelist == 0) {
    PRINT_alert("HASHTABLE_set - TABLE FULL, KEY REFUSED: %.64s\n", key);
    return 0;
  }
  uint32_t index = table->freelist;
  HashTableEntry& e = table->entries[index - 1];
  // Read the free link before e.next is reused as the bucket link.
  table->freelist = e.next;
  e.hash = hash;
  e.key = key;
  e.value = value;
  e.next = head;
  head = index;
  return 1;
}

void HASHTABLE_iterbegin(HashTableIter* iter, HASHTABLE* table) {
  if (!iter) return;
  if (table) iter->table = table;
  iter->bucket = 0;
  iter->current = nullptr;
}

// A null current with bucket 0 means a fresh walk. At the end bucket equals the slot count, so
// further calls keep returning null. A stored null value also returns null, but with its key set.
void* HASHTABLE_iternext(HashTableIter* iter, const char** key) {
  if (key) *key = nullptr;
  if (!iter || !iter->table || !iter->table->entries) return nullptr;
  HASHTABLE* t = iter->table;
  uint32_t slots = t->mask + 1;
  if (iter->current && iter->current->next != 0) {
    iter->current = &t->entries[iter->current->next - 1];
  } else {
    uint32_t b = iter->current ? iter->bucket + 1 : iter->bucket;
    iter->current = nullptr;
    for (; b < slots; ++b) {
      if (t->buckets[b] != 0) {
        iter->current = &t->entries[t->buckets[b] - 1];
        break;
      }
    }
    iter->bucket = b;
  }
  if (!iter->current) return nullptr;
  if (key) *key = iter->current->key;
  return iter->current->value;
}

// On a mismatch it goes back to the last star only and lets that star take one more character.
// "a*c" on "abcc" first pairs c with the third character, finds text left over, retries from the
// fourth and matches.
bool WILDCARD_match(const char* pattern, const char* text) {
  if (!pattern || !text) return false;
  const char* p = pattern;
  const char* t = text;
  const char* star = nullptr;  // pattern position after the last "*"
  const char* mark = nullptr;  // text position the last "*" has reached
  while (*t) {
    if (*p == '*') {
      star = ++p;
      mark = t;
    } else if (*p == '?' || *p == *t) {
      ++p;
      ++t;
    } else if (star) {
      p = star;
      t = ++mark;  // the "*" takes one more character
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

bool WILDCARD_matchcopy(const char* pattern, const char* text) {
  if (!pattern || !text) return false;
  char p[512];
  char t[512];
  std::strncpy(p, pattern, sizeof(p) - 1);
  // strncpy writes no terminator when the source fills the count.
  p[sizeof(p) - 1] = '\0';
  std::strncpy(t, text, sizeof(t) - 1);
  t[sizeof(t) - 1] = '\0';
  return WILDCARD_match(p, t);
}
