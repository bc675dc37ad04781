/*
 * Turns a loaded archive index into a table that maps a path's two-part hash to its 20-byte entry.
 * Build checks the block front to back, collects pointers to the archive names, then inserts a
 * pointer to each usable entry into the hash. Names and entries stay inside the caller's block, so
 * that block must outlive the lookups. Find normalises the path and hashes it with the seed given
 * to Create. The entries hold no path text, so a match rests on the key alone.
 */
#include "platform/fat.h"

#include <cstdio>
#include <cstring>

#include "platform/allocator.h"
#include "platform/memory.h"
#include "platform/print.h"

namespace System {

HashKey NameKey(const char* text, uint32_t seed) {
  uint32_t h1 = seed, h2 = seed + 12345;
  const signed char* s = reinterpret_cast<const signed char*>(text);
  // The end test follows the mixing, so the terminating zero is hashed too. With seed 0, "a" gives
  // h1 97 and then 3201, h2 395234 and then 12650689, so the key is (3201, 193).
  for (;; ++s) {
    const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(*s));
    h1 = h1 * 33 + c;
    h2 = h2 * 32 + c + h1;
    if (*s == 0) break;
  }
  return {h1, h2 & 0xFF};
}

bool NormalisePath(const char* path, char* out, size_t cap) {
  if (!path || cap == 0) return false;
  size_t i = 0;
  for (; path[i]; ++i) {
    // Keeps one byte free for the terminating zero; a path that does not fit leaves an empty
    // string, not a cut one.
    if (i + 1 >= cap) {
      out[0] = 0;
      return false;
    }
    char c = path[i];
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    out[i] = c;
  }
  out[i] = 0;
  return true;
}

// ---------------------------------------------------------------------------
// Hash

void* Hash::Alloc(const char* tag, size_t size) {
  return allocator_ ? allocator_->Alloc(tag, size, 0) : MEM_alloc(tag, size, 0);
}

void Hash::Free(void* block) {
  if (!block) return;
  if (allocator_)
    allocator_->Free(block);
  else
    MEM_free(block);
}

bool Hash::Create(uint32_t seed, uint32_t capacity, uint32_t buckets, const char* buckettag,
                  Allocator* allocator) {
  // Must run before allocator_ is replaced, because Free returns the old pools through the
  // allocator that supplied them.
  Destroy();
  if (buckets == 0 || (buckets & (buckets - 1)) != 0) return false;
  seed_ = seed;
  flags_ = 1;
  key_ = NameKey;
  allocator_ = allocator;
  buckets_ = static_cast<Bucket*>(Alloc(buckettag, sizeof(Bucket) * buckets));
  if (capacity) {
    entries_ = static_cast<Entry*>(
        Alloc(allocator ? "Hash::HashEntry pool" : "System::Hash::HashEntry pool", sizeof(Entry) * capacity));
    links_ = static_cast<Link*>(
        Alloc(allocator ? "Hash::List Link pool" : "System::Hash::List Link pool", sizeof(Link) * capacity));
  }
  if (!buckets_ || (capacity && (!entries_ || !links_))) {
    Destroy();
    return false;
  }
  for (uint32_t i = 0; i < buckets; ++i) buckets_[i] = {nullptr, 0};
  bucketmask_ = buckets - 1;
  capacity_ = capacity;
  count_ = 0;
  // Free lists through the records themselves.
  freeentry_ = nullptr;
  freelink_ = nullptr;
  // Counting down leaves record 0 at the head of both free lists. With capacity 0 the lists stay
  // null, so Insert refuses everything while Find still works.
  for (uint32_t i = capacity; i-- > 0;) {
    entries_[i].value = freeentry_;
    freeentry_ = &entries_[i];
    links_[i].next = freelink_;
    freelink_ = &links_[i];
  }
  return true;
}

void Hash::Destroy() {
  Free(buckets_);
  Free(entries_);
  Free(links_);
  buckets_ = nullptr;
  entries_ = nullptr;
  links_ = nullptr;
  freeentry_ = nullptr;
  freelink_ = nullptr;
  capacity_ = count_ = bucketmask_ = 0;
}

bool Hash::Insert(HashKey key, void* value) {
  if (!buckets_ || !freeentry_ || !freelink_) return false;
  Entry* e = freeentry_;
  // A free entry keeps the next free entry in value, so this is read before the record is
  // overwritten.
  freeentry_ = static_cast<Entry*>(e->value);
  Link* l = freelink_;
  freelink_ = l->next;
  *e = {key.h1, key.h2, value};
  Bucket& b = buckets_[key.h1 & bucketmask_];
  l->entry = e;
  l->next = b.head;
  b.head = l;
  ++b.count;
  ++count_;
  return true;
}

// Null means either no such key or an entry stored with a null value.
void* Hash::Find(HashKey key) const {
  if (!buckets_) return nullptr;
  for (const Link* l = buckets_[key.h1 & bucketmask_].head; l; l = l->next)
    if (l->entry->h1 == key.h1 && l->entry->h2 == key.h2) return l->entry->value;
  return nullptr;
}

bool Hash::Remove(HashKey key) {
  if (!buckets_) return false;
  Bucket& b = buckets_[key.h1 & bucketmask_];
  // at points to the pointer that leads to the current link, the bucket head or the previous
  // link's next, so unlinking is the same for both.
  for (Link** at = &b.head; *at; at = &(*at)->next) {
    Link* l = *at;
    if (l->entry->h1 != key.h1 || l->entry->h2 != key.h2) continue;
    *at = l->next;
    --b.count;
    --count_;
    l->entry->value = freeentry_;
    freeentry_ = l->entry;
    l->next = freelink_;
    freelink_ = l;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// FAT

namespace {

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Only the array of name pointers is freed; the block belongs to the caller.
void FAT::Clear() {
  hash_.Destroy();
  MEM_free(names_);
  names_ = nullptr;
  names_count_ = 0;
  block_ = nullptr;
  size_ = 0;
}

bool FAT::Build(const void* block, size_t size) {
  Clear();
  const uint8_t* p = static_cast<const uint8_t*>(block);
  // Leaves a hash with buckets but no entries, so later lookups return null.
  auto refuse = [&](const char* why) {
    PRINT_alert("System::FAT::Build - %s\n", why);
    Clear();
    hash_.Create(FAT_SEED, 0, FAT_BUCKETS, "System::Hash::HashEntryList pool");
    return false;
  };
  if (!p || size < 12) return refuse("INDEX TOO SHORT");
  const uint32_t n = Le32(p + 8);
  // Each name takes at least its zero byte, so a larger count cannot be genuine; this also bounds
  // the allocation below.
  if (n > size - 12) return refuse("ARCHIVE COUNT LARGER THAN THE FILE");
  if (n) {
    names_ = static_cast<const char**>(MEM_alloc("System::FAT::bigfilenames", sizeof(char*) * n, 0));
    if (!names_) return refuse("NO MEMORY FOR THE ARCHIVE NAMES");
  }
  size_t pos = 12;
  for (uint32_t i = 0; i < n; ++i) {
    const void* zero = pos < size ? std::memchr(p + pos, 0, size - pos) : nullptr;
    if (!zero) return refuse("ARCHIVE NAME RUNS PAST THE END");
    names_[i] = reinterpret_cast<const char*>(p + pos);
    pos = static_cast<size_t>(static_cast<const uint8_t*>(zero) - p) + 1;
    while (pos < size && p[pos] == 0) ++pos;
  }
  while (pos < size && p[pos] == 0) ++pos;  // no names: p is the first nonzero byte as well
  names_count_ = n;
  // pos never passes size, so the subtraction cannot wrap.
  if (size - pos < 12) return refuse("ENTRY COUNT MISSING");
  const uint32_t m = Le32(p + pos + 8);
  const uint8_t* entries = p + pos + 12;
  // Dividing avoids the overflow that m * 20 could cause: 50 bytes left allow 2 entries.
  if (m > (size - pos - 12) / FAT_ENTRYSIZE) return refuse("ENTRY COUNT LARGER THAN THE FILE");
  std::printf("Fatentry size: %i\n", static_cast<int>(FAT_ENTRYSIZE));
  // The pools hold every entry of the file: an index larger than the usual
  // capacity grows them rather than overflow.
  const uint32_t capacity = m > FAT_CAPACITY ? m : FAT_CAPACITY;
  if (!hash_.Create(FAT_SEED, capacity, FAT_BUCKETS, "System::Hash::HashEntryList pool"))
    return refuse("NO MEMORY FOR THE INDEX HASH");
  uint32_t skipped = 0;
  for (uint32_t i = 0; i < m; ++i) {
    const FatEntry* e = reinterpret_cast<const FatEntry*>(entries + i * FAT_ENTRYSIZE);
    if (e->Archive() >= n) {
      ++skipped;
      continue;
    }
    // Cannot run out of room, since capacity is at least m. Of two entries with one key, the later
    // in the file is found.
    hash_.Insert({e->H1(), e->H2()}, const_cast<FatEntry*>(e));
  }
  if (skipped) PRINT_alert("System::FAT::Build - %u ENTRIES NAME NO ARCHIVE, LEFT OUT\n", skipped);
  block_ = p;
  size_ = size;
  return true;
}

const FatEntry* FAT::Find(const char* path) const {
  char key[FAT_PATHMAX + 1];
  if (!NormalisePath(path, key, sizeof(key))) return nullptr;
  return static_cast<const FatEntry*>(hash_.FindText(key));
}

const FatEntry* FAT::FindNormalised(const char* path) const {
  // The length limit Find's forming applies.
  if (!path || std::strlen(path) >= FAT_PATHMAX) return nullptr;
  return static_cast<const FatEntry*>(hash_.FindText(path));
}

const char* FAT::ArchiveName(uint32_t index) const { return index < names_count_ ? names_[index] : nullptr; }

}  // namespace System
