// The archive index "data/kivo.fat" and the two-hash table it is found
// through.
//
// Index file (little-endian 32-bit numbers):
//   0       8 bytes   not read
//   8       4         N, the number of archive names
//   12      ...       N names, each zero-terminated and followed by any
//                     number of zero bytes; the next starts at the next
//                     nonzero byte
//   p       8         not read (p: the first nonzero byte after the names)
//   p + 8   4         M, the number of entries
//   p + 12  20 x M    entries: h1, h2, member index in the archive's
//                     header table, size (unpacked size for packed
//                     members), archive index (1 byte), packed flag (1 byte),
//                     2 bytes not read
//
// Keys: for a text and a seed, h1 = seed and h2 = seed + 12345; for every
// byte c of the text as a signed value, terminating zero included:
// h1 = h1 * 33 + c, then h2 = h2 * 32 + c + h1; the key is (h1, h2 & 0xFF).
// Data paths are keyed lower-cased with "\" turned into "/".
#pragma once

#include <cstddef>
#include <cstdint>

class Allocator;

namespace System {

constexpr uint32_t FAT_SEED = 142434;
constexpr uint32_t FAT_CAPACITY = 10500;
constexpr uint32_t FAT_BUCKETS = 1024;
constexpr uint32_t STATUS_SEED = 846668641;
constexpr size_t FAT_ENTRYSIZE = 20;
constexpr size_t FAT_PATHMAX = 259;

struct HashKey {
  uint32_t h1;
  uint32_t h2;  // 0 to 255
};

using HashKeyFn = HashKey (*)(const char* text, uint32_t seed);

// The loader's key function.
HashKey NameKey(const char* text, uint32_t seed);
// Lower-cases the path (a to z) and turns "\" into "/" into out (cap bytes);
// false when it does not fit.
bool NormalisePath(const char* path, char* out, size_t cap);

// A table of (key, value) entries over fixed pools of `capacity` entries and
// links; buckets are chosen by h1 & (buckets - 1). Insertion puts the entry
// at the front of its bucket, so of two entries with one key the later is
// found. A full table refuses new entries.
class Hash {
 public:
  Hash() = default;
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;
  ~Hash() { Destroy(); }

  // buckets: a power of two. With an allocator the pools come from it.
  bool Create(uint32_t seed, uint32_t capacity, uint32_t buckets, const char* buckettag,
              Allocator* allocator = nullptr);
  void Destroy();

  HashKey Key(const char* text) const { return key_(text, seed_); }
  bool Insert(HashKey key, void* value);
  void* Find(HashKey key) const;
  void* FindText(const char* text) const { return Find(Key(text)); }
  // Takes the most recent entry of that key out; false when none.
  bool Remove(HashKey key);

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }

 private:
  struct Entry {
    uint32_t h1;
    uint32_t h2;
    void* value;
  };
  struct Link {
    Link* next;
    Entry* entry;
  };
  struct Bucket {
    Link* head;
    uint32_t count;
  };
  void* Alloc(const char* tag, size_t size);
  void Free(void* block);

  uint32_t seed_ = 0;
  uint32_t flags_ = 1;
  HashKeyFn key_ = NameKey;
  Bucket* buckets_ = nullptr;
  uint32_t bucketmask_ = 0;
  Allocator* allocator_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  Entry* entries_ = nullptr;  // pool of capacity entries
  Link* links_ = nullptr;     // pool of capacity links
  Entry* freeentry_ = nullptr;
  Link* freelink_ = nullptr;
};

// A 20-byte entry used in place inside the loaded index; its fields are read
// byte by byte.
struct FatEntry {
  uint8_t bytes[FAT_ENTRYSIZE];

  uint32_t H1() const { return Le(0); }
  uint32_t H2() const { return Le(4); }
  uint32_t Member() const { return Le(8); }
  uint32_t Size() const { return Le(12); }
  uint32_t Archive() const { return bytes[16]; }
  bool Packed() const { return bytes[17] != 0; }
  // The size the loader allocates: 16 bytes more for packed members, which
  // are unpacked in place.
  uint32_t LoadSize() const { return Size() + (Packed() ? 16 : 0); }

 private:
  uint32_t Le(int at) const {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<uint32_t>(bytes[at + 3]) << 24);
  }
};
static_assert(sizeof(FatEntry) == FAT_ENTRYSIZE && alignof(FatEntry) == 1);

class FAT {
 public:
  FAT() = default;
  FAT(const FAT&) = delete;
  FAT& operator=(const FAT&) = delete;
  ~FAT() { Clear(); }

  // Reads the loaded index (kept, not copied: entries are used in place; the
  // caller keeps the block alive). A malformed index, or one whose entries
  // the table cannot hold, is refused as a whole: false, an alert, and an
  // index without entries. Entries whose archive index names no archive are
  // left out.
  bool Build(const void* block, size_t size);
  void Clear();

  // The entry of a data path (lower-cased and "/"-separated here), or null.
  const FatEntry* Find(const char* path) const;
  // Find for a path already in that form (as NormalisePath leaves it): the
  // same answer without forming it again.
  const FatEntry* FindNormalised(const char* path) const;

  uint32_t ArchiveCount() const { return names_count_; }
  // The archive's name as the index holds it, null for an unknown index.
  const char* ArchiveName(uint32_t index) const;
  uint32_t EntryCount() const { return hash_.Count(); }

 private:
  Hash hash_;
  uint32_t names_count_ = 0;
  const char** names_ = nullptr;
  const uint8_t* block_ = nullptr;
  size_t size_ = 0;
};

}  // namespace System
