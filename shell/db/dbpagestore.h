// The page store: turns a DbHandle into a memory address.
//
// Either the whole image sits in one buffer (whole-image mode) or the image
// is read in fixed-size pages into a smaller buffer of frames, replacing the
// least recently used frame on a fault. Overlay handles reach the record
// buffers and string heaps of the current engine's overlays.
//
// Every resolve is checked: a handle (with the size of what is read through
// it) that lies outside the image or the overlay buffer gives null, and in
// paged mode a pointer is only handed out for bytes of one page. Reads that
// may cross a page boundary go through ReadBytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "shell/db/dbcontext.h"
#include "shell/db/dbhandle.h"
#include "shell/db/dbimage.h"
#include "shell/db/dbkeyindex.h"
#include "shell/db/dbtext.h"

// Where a table found by name keeps its records, read once from its
// directory entry, record block and header (all checked when found).
struct DbTableLayout {
  static constexpr int kKeyNames = 4;
  static constexpr int kNameRoom = 24;
  int index = -1;
  DbHandle block = DB_NOHANDLE;
  DbHandle header = DB_NOHANDLE;
  int recordSize = 0;
  int recordCount = 0;
  int keyCount = 0;
  // The key columns' names, when there are at most kKeyNames and each fits
  // (only then read: a layout is made for every query, and clearing the
  // room costs more than the rest of it).
  bool keyNamesKnown = false;
  char keyNames[kKeyNames][kNameRoom];
  // The first key of every sampleStep-th record (sampleCount of them), kept
  // beside the remembered layout: a search by the first key finds its
  // stretch of records there before it reads the records themselves.
  // Their room (16 KB a remembered table, in the page store) buys a stretch
  // half as long as 2048 samples would leave: fewer keys counted and cache
  // lines waited for on every lookup.
  static constexpr int kSamples = 4096;
  int sampleStep = 0;
  int sampleCount = 0;
};

struct DbPageEntry {
  uint8_t loaded;
  uint8_t* address;  // into the frame buffer; null when not loaded
  uint32_t lastUse;  // useCounter when last hit
};

class DbPageStore {
 public:
  static constexpr int kHandleStackSize = 8;

  DbPageStore() { ForgetMemos(); }
  ~DbPageStore() { ForgetMemos(); }
  DbPageStore(const DbPageStore&) = delete;
  DbPageStore& operator=(const DbPageStore&) = delete;

  void Init(DbReader* reader, void* buffer, int bufferSize, int pageSize);
  void Reset(void* buffer, int bufferSize, int pageSize);
  void Close();
  void SetReader(DbReader* reader) {
    reader_ = reader;
    ForgetMemos();
  }

  // Address of the size bytes at h, or null when they are not all inside the
  // image (or overlay buffer), or, in paged mode, not inside one page. The
  // pointer is good until the next resolve.
  const uint8_t* Resolve(DbHandle h, uint32_t size = 1);
  uint8_t* ResolveWritable(DbHandle h, uint32_t size = 1);
  // Copies size bytes from h, crossing page boundaries as needed. False (and
  // nothing trustworthy copied) when any byte lies outside the image.
  bool ReadBytes(DbHandle h, uint32_t size, void* destination) {
    if (wholeImage_ && static_cast<uint64_t>(h) + size <= static_cast<uint64_t>(imageSize_)) {
      std::memcpy(destination, buffer_ + h, size);
      return true;
    }
    return ReadBytesSlow(h, size, destination);
  }
  // The size bytes at h straight from the whole image, or null (paged
  // mode, overlay handles, bytes outside the image): a reader that can read
  // more than it needs at once asks here first.
  const uint8_t* WholeImageBytes(DbHandle h, uint32_t size) const {
    if (wholeImage_ && static_cast<uint64_t>(h) + size <= static_cast<uint64_t>(imageSize_)) return buffer_ + h;
    return nullptr;
  }
  // Little-endian 32-bit word at h.
  bool ReadWord(DbHandle h, uint32_t* value) {
    if (wholeImage_ && static_cast<uint64_t>(h) + 4 <= static_cast<uint64_t>(imageSize_)) {
      const uint8_t* p = buffer_ + h;
      *value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
      return true;
    }
    return ReadWordSlow(h, value);
  }
  // The word at h, or fallback when it cannot be read.
  int32_t ReadInt(DbHandle h, int32_t fallback) {
    uint32_t v;
    return ReadWord(h, &v) ? static_cast<int32_t>(v) : fallback;
  }

  // Handles of the objects being read (nesting at most 8 deep, checked).
  void Push(DbHandle h);
  void Pop();
  DbHandle Top() const;
  int StackDepth() const { return stackDepth_; }

  // Tables found by name in the image held now: the directory and table
  // headers of an image never change while it is held, so a name checked
  // once need not be checked again. FoundTable gives null for a name not
  // remembered; Init, Reset, SetReader and Close forget them all, and the
  // attributes below with them.
  const DbTableLayout* FoundTable(const char* name) const;
  // The same for a name of known length (a query's own table name).
  const DbTableLayout* FoundTable(const char* name, size_t length) const;
  // The remembered copy (a name too long to remember gets a copy that
  // lasts until the next call).
  const DbTableLayout* RememberTable(const char* name, const DbTableLayout& layout, const int32_t* samples);
  // The first-key samples of a remembered table's record block (null when
  // there are none), in three levels of kSampleFan-wide rows, so that a
  // search counts one row of 16 keys at each level: first holds the first
  // key of every step-th record (count of them), mid every kSampleFan-th of
  // those and top every kSampleFan-th of mid. Every level is filled past its
  // keys with INT32_MAX, which no key is below.
  static constexpr int kSampleFan = 16;
  struct KeySampleLevels {
    int step;
    int count;
    int32_t top[kSampleFan];
    int32_t mid[DbTableLayout::kSamples / kSampleFan];
    int32_t first[DbTableLayout::kSamples];
  };
  static_assert(DbTableLayout::kSamples <= kSampleFan * kSampleFan * kSampleFan);
  // What a search by the first key of a remembered table's record block
  // may start from: its samples and its hash index (each null when there is
  // none). The index is built on the kIndexAfter-th such search, so that a
  // table remembered only for a few lookups does not pay for reading all
  // of its keys; it is built once, and only while the store holds the whole
  // image (a paged store keeps its searches, which give the same answer).
  static constexpr int kIndexAfter = 8;
  struct FirstKeyAids {
    const KeySampleLevels* samples = nullptr;
    const DbKeyIndex* index = nullptr;
  };
  FirstKeyAids FirstKeySearch(DbHandle block);
  // The records [*first, *end) of the block (recordCount records of
  // recordSize bytes) whose first key is value, found through the block's
  // hash index and read straight from the whole image: what the searches
  // find, without a scan. False, and nothing found, when the block has no
  // index (yet) or its records are not all in the image held now; true
  // with an empty run for a key no record has.
  bool IndexedFirstKeyRun(DbHandle block, int recordSize, int recordCount, int32_t value, int* first, int* end);
  // Attributes looked up by name in an image table header, found or not
  // (index -1): true with *index and *attribute filled in when remembered.
  // Inline: every field read by name asks here first.
  bool FoundAttribute(DbHandle header, const char* name, int* index, DbAttribute* attribute) const {
    if (header == DB_NOHANDLE) return false;
    size_t length;
    const AttributeMemo& memo = attributeMemo_[AttributeSlot(header, name, &length)];
    if (memo.header != header || length >= sizeof memo.name || !DB_sameBytes(memo.name, name, length + 1))
      return false;
    *index = memo.index;
    *attribute = memo.attribute;
    return true;
  }
  void RememberAttribute(DbHandle header, const char* name, int index, const DbAttribute& attribute);

  int ImageSize() const { return imageSize_; }
  int PageSize() const { return pageSize_; }
  int FrameCount() const { return frameCount_; }
  int PageCount() const { return pageCount_; }
  int FaultCount() const { return faultCounter_; }
  uint32_t UseCount() const { return useCounter_; }
  bool IsWholeImage() const { return wholeImage_; }
  DbReader* Reader() const { return reader_; }
  void* Buffer() const { return buffer_; }
  int BufferSize() const { return bufferSize_; }
  int RequestedPageSize() const { return requestedPageSize_; }
  // Image offset of the page held by frame i (tests and diagnostics).
  int FrameOffset(int i) const;

 private:
  bool ReadBytesSlow(DbHandle h, uint32_t size, void* destination);
  bool ReadWordSlow(DbHandle h, uint32_t* value);
  const uint8_t* ResolveImage(DbHandle h, uint32_t size);
  const uint8_t* ResolveOverlay(DbHandle h, uint32_t size);
  void LoadPage(DbHandle h);
  // An image block's recordCount records of recordSize bytes (at least a
  // first key each) straight from the whole image held now, or null: a
  // paged store, an overlay block, or records not all in the image.
  const uint8_t* WholeRecords(DbHandle block, int recordSize, int recordCount) const;
  void FreeTables();
  void ForgetMemos();
  // The entry for the pair, and the name's length (names that do not fit an
  // entry are never remembered).
  static uint32_t AttributeSlot(DbHandle header, const char* name, size_t* length) {
    // The header, the length and the first, middle and last bytes: a mix of
    // every byte would wait on a multiplication per byte, and names of one
    // table rarely share all of these.
    size_t n = 0;
    while (name[n]) ++n;
    *length = n;
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(name[i])); };
    const uint32_t key =
        n == 0 ? 0 : static_cast<uint32_t>(n) ^ byte(0) << 8 ^ byte(n / 2) << 16 ^ byte(n - 1) << 24;
    uint32_t h = header * 0x9E3779B1u ^ key * 0x85EBCA77u;
    h ^= h >> 15;
    return (h * 0x27D4EB2Fu >> 16) % kAttributeMemos;
  }

  DbReader* reader_ = nullptr;
  uint8_t* buffer_ = nullptr;
  int bufferSize_ = 0;
  int requestedPageSize_ = 0;
  int pageSize_ = 0;
  int pageShift_ = 0;
  int pageMask_ = 0;
  int frameCount_ = 0;
  int pageCount_ = 0;
  int imageSize_ = 0;   // addressable bytes of the image
  int readerSize_ = 0;  // the reader's size
  DbPageEntry* pageTable_ = nullptr;
  int* frameTable_ = nullptr;
  DbHandle handleStack_[kHandleStackSize] = {};
  int stackDepth_ = 0;
  uint32_t useCounter_ = 0;
  int faultCounter_ = 0;
  bool wholeImage_ = false;
  bool primed_ = false;  // the first fault since the reset has read the buffer
  struct TableMemo {
    char name[32];
    size_t length;  // of name
    DbTableLayout layout;
    KeySampleLevels samples;
    DbKeyIndex index;
    int searches;  // by the first key, up to the index's build
  };
  static constexpr int kTableMemos = 8;
  TableMemo tableMemo_[kTableMemos] = {};
  int tableMemoCount_ = 0;
  int tableMemoNext_ = 0;  // the entry replaced next once all are used
  DbTableLayout unnamedLayout_;
  // Direct-mapped by a hash of header and name; header -1 marks a free entry.
  struct AttributeMemo {
    DbHandle header;
    int index;
    DbAttribute attribute;
    char name[DbTableLayout::kNameRoom];
  };
  static constexpr int kAttributeMemos = 128;
  AttributeMemo attributeMemo_[kAttributeMemos];
  bool attributeMemoUsed_ = true;  // some entry may be taken: clear before use
};

// The packed field in the eight bytes at p: it lies in the first five, most
// significant bit first (bitOffset 0-7, width 1-32).
inline int32_t DB_packedField(const uint8_t* p, int32_t bitOffset, int32_t width, int32_t minimum) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  const uint64_t bits = (__builtin_bswap64(word) >> (64 - bitOffset - width)) & ((uint64_t{1} << width) - 1);
  return static_cast<int32_t>(static_cast<uint32_t>(minimum) + static_cast<uint32_t>(bits));
}

// DbAttribute::Decode (0 for an absent attribute or an unreadable record),
// inline for the readers of every row: a field of the whole image is read
// here, anything else by DbAttribute::DecodeBits.
inline int32_t DB_decodeField(DbPageStore* store, const DbAttribute& a, DbHandle record) {
  if (a.kind < DB_KIND_INT || a.kind > DB_KIND_PACKED || !store) return 0;
  if (a.bitOffset == 0 && a.width == 32) return store->ReadInt(DB_offsetHandle(record, a.byteOffset), 0);
  if (a.byteOffset >= 0 && a.bitOffset >= 0 && a.bitOffset <= 7 && a.width >= 1 && a.width <= 32)
    if (const uint8_t* p = store->WholeImageBytes(DB_offsetHandle(record, a.byteOffset), 8))
      return DB_packedField(p, a.bitOffset, a.width, a.minimum);
  return DbAttribute::DecodeBits(record, a.byteOffset, a.bitOffset, a.width, a.minimum);
}

// Pushes a handle for the lifetime of the scope.
class DbHandleScope {
 public:
  DbHandleScope(DbPageStore* store, DbHandle h) : store_(store) {
    if (store_) store_->Push(h);
  }
  ~DbHandleScope() {
    if (store_) store_->Pop();
  }
  DbHandleScope(const DbHandleScope&) = delete;
  DbHandleScope& operator=(const DbHandleScope&) = delete;

 private:
  DbPageStore* store_;
};
