// Reading a database image: directory, perfect hashes, table headers,
// record blocks, attributes and strings.
#include "shell/db/dbimage.h"

#include <cstring>

#include "shell/db/database.h"
#include "shell/db/dbpagestore.h"

namespace {

// Finds tables, attributes, records and strings in a database image by following handles through
// the page store of the current DbContext. A table name is hashed to a directory entry, which
// leads to a record block, whose second word leads to the table header with its counts, packed
// ranges and attribute names. Reads can fail, and a failure comes back as -1, 0, DB_NOHANDLE or an
// absent attribute, so damaged data looks like something not found. Resolved tables and attributes
// are handed to the store, which is asked first the next time.
constexpr int64_t kMaxWords = DB_MAXIMAGESIZE / 4;

// The word index is 64-bit so that large counts cannot wrap the byte offset. Callers pass -1 where
// a handle is expected, which is DB_NOHANDLE, and 0 for sizes and counts.
int32_t WordAt(DbHandle h, int64_t word, int32_t fallback) {
  DbPageStore* store = DbContext::GetPageStore();
  if (!store) return fallback;
  return store->ReadInt(DB_offsetHandle(h, word * 4), fallback);
}

// The four kind counts of a header; ok when each is readable and not
// negative and the header's words fit an image.
struct KindCounts {
  int64_t count[4] = {0, 0, 0, 0};
  bool ok = false;
  int64_t Words() const { return count[0] + count[1] + count[2]; }
  int64_t Total() const { return Words() + count[3]; }
};

KindCounts ReadCounts(DbHandle header) {
  KindCounts c;
  DbPageStore* store = DbContext::GetPageStore();
  if (!store) return c;
  for (int k = 0; k < 4; ++k) {
    uint32_t v;
    if (!store->ReadWord(DB_offsetHandle(header, 12 + 4 * k), &v)) return c;
    int32_t n = static_cast<int32_t>(v);
    if (n < 0) return c;
    c.count[k] = n;
  }
  // Headers live in the image, and all of their words with them.
  int64_t words = 7 + 2 * c.count[3] + c.Total();
  // Seven fixed words, two for each packed range and one name for each attribute: 4 word
  // attributes and 3 packed ones need 7 + 6 + 7 = 20 words, or 80 bytes. Once this holds, the
  // counts are small enough for int.
  c.ok = !DB_isOverlayHandle(header) && words <= kMaxWords &&
         static_cast<int64_t>(header) + 4 * words <= store->ImageSize();
  return c;
}

bool ReadRange(DbHandle header, int64_t k, DbPackedRange* range) {
  DbPageStore* store = DbContext::GetPageStore();
  uint32_t lo, hi;
  // Range k is a pair of words after the seven fixed ones: k = 1 lies at bytes 36 and 40. On
  // failure the caller's range is left unchanged.
  if (!store || !store->ReadWord(DB_offsetHandle(header, (7 + 2 * k) * 4), &lo) ||
      !store->ReadWord(DB_offsetHandle(header, (8 + 2 * k) * 4), &hi))
    return false;
  range->minimum = static_cast<int32_t>(lo);
  range->maximum = static_cast<int32_t>(hi);
  return true;
}

}  // namespace

// -------------------------------------------------------------- DbPerfectHash

uint32_t DbPerfectHash::HashName(const char* name, uint32_t seed, uint32_t size) {
  if (!name) name = "";
  // Sign-extends each byte even where plain char is unsigned, so 0xE9 becomes 0xFFFFFFE9 on every
  // platform. Another value would lead to other slots than those the image was built for.
  auto sx = [](char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))); };
  uint32_t h = seed + 128u * sx(name[0]);
  uint32_t length = 0;
  for (const char* p = name; *p; ++p, ++length) h = (h * 1000003u) ^ sx(*p);
  if (size == 0) return 0;
  return (length ^ h) % size;
}

int32_t DbPerfectHash::Lookup(const char* name) const {
  DbPageStore* store = DbContext::GetPageStore();
  uint32_t seed1, seed2, size, g1, g2;
  if (!store || !store->ReadWord(handle, &seed1) || !store->ReadWord(DB_offsetHandle(handle, 4), &seed2) ||
      !store->ReadWord(DB_offsetHandle(handle, 8), &size))
    return -1;
  // An empty hash (no names) finds nothing.
  if (size == 0) return -1;
  uint32_t i1 = HashName(name, seed1, size);
  uint32_t i2 = HashName(name, seed2, size);
  if (!store->ReadWord(DB_offsetHandle(handle, 12 + 4 * static_cast<int64_t>(i1)), &g1) ||
      !store->ReadWord(DB_offsetHandle(handle, 12 + 4 * static_cast<int64_t>(i2)), &g2))
    return -1;
  // The two slots add up to the index, with unsigned wrap-around: 0xFFFFFFFE and 5 give 3. A name
  // that is not in the table can get a number too, so callers compare the stored name.
  return static_cast<int32_t>(g1 + g2);
}

// ------------------------------------------------------------------- DbString

int DbString::GetLength() const {
  DbPageStore* store = DbContext::GetPageStore();
  uint8_t b[2];
  if (!store || !store->ReadBytes(handle, 2, b)) return -1;
  return b[0] | b[1] << 8;
}

bool DbString::Equals(const char* text) const {
  if (!text) return false;
  int length = GetLength();
  if (length < 0 || std::strlen(text) != static_cast<size_t>(length)) return false;
  DbPageStore* store = DbContext::GetPageStore();
  uint8_t chunk[64];
  // Compares in pieces of at most 64 bytes, so no buffer of the string's length is needed: 150
  // characters take 64, 64 and 22.
  for (int done = 0; done < length;) {
    int n = length - done < 64 ? length - done : 64;
    if (!store->ReadBytes(DB_offsetHandle(handle, 2 + done), n, chunk)) return false;
    if (std::memcmp(chunk, text + done, n) != 0) return false;
    done += n;
  }
  return true;
}

int DbString::CopyTo(char* destination, int capacity) const {
  if (capacity <= 0) return -1;
  destination[0] = 0;
  int length = GetLength();
  if (length < 0) return -1;
  int n = length < capacity - 1 ? length : capacity - 1;
  DbPageStore* store = DbContext::GetPageStore();
  if (!store->ReadBytes(DB_offsetHandle(handle, 2), n, destination)) {
    destination[0] = 0;
    return -1;
  }
  destination[n] = 0;
  // The full length, even when less was copied: 12 characters into a capacity of 8 copy 7 and
  // return 12, which tells the caller of the cut.
  return length;
}

// ---------------------------------------------------------------- DbAttribute

int32_t DbAttribute::Decode(DbHandle record) const {
  return DB_decodeField(DbContext::GetPageStore(), *this, record);
}

int32_t DbAttribute::DecodeBits(DbHandle record, int32_t byteOffset, int32_t bitOffset, int32_t width,
                                int32_t minimum) {
  DbPageStore* store = DbContext::GetPageStore();
  if (!store || byteOffset < 0 || bitOffset < 0 || bitOffset > 7 || width < 1 || width > 32) return 0;
  const DbHandle at = DB_offsetHandle(record, byteOffset);
  // Eight bytes at once where the image has them.
  if (const uint8_t* p = store->WholeImageBytes(at, 8)) return DB_packedField(p, bitOffset, width, minimum);
  // Bits count from the high end of the first byte. Offset 3 and width 10 touch (3 + 10 + 7) / 8 =
  // 2 bytes; the largest case, 7 + 32 = 39 bits, fits the five-byte buffer.
  int n = (bitOffset + width + 7) / 8;
  uint8_t bytes[5];
  if (!store->ReadBytes(at, n, bytes)) return 0;
  // The first byte ends up highest. Bytes 12 34 hex give 0x1234; shifted right by 16 - 3 - 10 = 3
  // and masked to 10 bits, that is 582.
  uint64_t acc = 0;
  for (int i = 0; i < n; ++i) acc = acc << 8 | bytes[i];
  // The field's last bit is aligned to bit 0.
  uint64_t bits = (acc >> (8 * n - bitOffset - width)) & ((uint64_t{1} << width) - 1);
  // Unsigned addition avoids signed overflow with a negative minimum or a full 32-bit width:
  // minimum -5 and bits 12 give 7.
  return static_cast<int32_t>(static_cast<uint32_t>(minimum) + static_cast<uint32_t>(bits));
}

// -------------------------------------------------------------- DbTableHeader

DbHandle DbTableHeader::GetName() const { return static_cast<DbHandle>(WordAt(handle, 0, -1)); }

int DbTableHeader::GetRecordSize() const {
  int32_t size = WordAt(handle, 2, 0);
  return size > 0 ? size : 0;
}

int DbTableHeader::GetKindCount(int kind) const {
  if (kind < DB_KIND_INT || kind > DB_KIND_PACKED) return 0;
  KindCounts c = ReadCounts(handle);
  return c.ok ? static_cast<int>(c.count[kind]) : 0;
}

int DbTableHeader::GetAttributeCount() const {
  KindCounts c = ReadCounts(handle);
  return c.ok ? static_cast<int>(c.Total()) : 0;
}

DbPackedRange DbTableHeader::GetPackedRange(int k) const {
  DbPackedRange range{0, 0};
  KindCounts c = ReadCounts(handle);
  if (c.ok && k >= 0 && k < c.count[3]) ReadRange(handle, k, &range);
  return range;
}

DbHandle DbTableHeader::GetAttributeName(int a) const {
  KindCounts c = ReadCounts(handle);
  if (!c.ok || a < 0 || a >= c.Total()) return DB_NOHANDLE;
  return static_cast<DbHandle>(WordAt(handle, 7 + 2 * c.count[3] + a, -1));
}

int DbTableHeader::LookupAttribute(const char* name, DbAttribute* attribute) const {
  DbPageStore* store = DbContext::GetPageStore();
  int index = -1;
  if (!store || !name) {
    *attribute = DbAttribute::Absent();
    return -1;
  }
  if (store->FoundAttribute(handle, name, &index, attribute)) return index;
  index = FindAttribute(name);
  *attribute = index < 0 ? DbAttribute::Absent() : GetAttributeByIndex(index);
  store->RememberAttribute(handle, name, index, *attribute);
  return index;
}

int DbTableHeader::FindAttribute(const char* name) const {
  DbHandleScope scope(DbContext::GetPageStore(), handle);
  KindCounts c = ReadCounts(handle);
  if (!c.ok || !name) return -1;
  int32_t b = DbPerfectHash{static_cast<DbHandle>(WordAt(handle, 1, -1))}.Lookup(name);
  if (b < 0 || b >= c.Total()) return -1;
  DbHandle stored = static_cast<DbHandle>(WordAt(handle, 7 + 2 * c.count[3] + b, -1));
  return DbString{stored}.Equals(name) ? b : -1;
}

DbAttribute DbTableHeader::GetAttributeByIndex(int a) const {
  DbHandleScope scope(DbContext::GetPageStore(), handle);
  KindCounts c = ReadCounts(handle);
  if (!c.ok || a < 0 || a >= c.Total()) return DbAttribute::Absent();
  if (a < c.Words()) {
    // Word attributes are stored integers first, then floats, then strings. With 2 integers and 1
    // float, index 2 is the float at byte 8.
    int32_t kind = a < c.count[0]                ? DB_KIND_INT
                   : a < c.count[0] + c.count[1] ? DB_KIND_FLOAT
                                                 : DB_KIND_STRING;
    return DbAttribute{4 * a, 0, 32, 0, 0, kind};
  }
  int64_t k = a - c.Words();
  int64_t bits = 0;
  DbPackedRange range;
  // Packed positions are not stored; they follow from the widths of all earlier ranges. After 4
  // words and widths 7 and 5, the third field starts 12 bits in, at byte 16 + 1 = 17, bit 4.
  for (int64_t j = 0; j < k; ++j) {
    if (!ReadRange(handle, j, &range)) return DbAttribute::Absent();
    bits += range.GetWidth();
  }
  if (!ReadRange(handle, k, &range)) return DbAttribute::Absent();
  int64_t byteOffset = 4 * c.Words() + bits / 8;
  if (byteOffset > static_cast<int64_t>(DB_OFFSETMASK)) return DbAttribute::Absent();
  return DbAttribute{static_cast<int32_t>(byteOffset),
                     static_cast<int32_t>(bits % 8),
                     range.GetWidth(),
                     range.minimum,
                     range.maximum,
                     DB_KIND_PACKED};
}

DbAttribute DbTableHeader::GetAttribute(const char* name) const {
  DbAttribute attribute;
  LookupAttribute(name, &attribute);
  return attribute;
}

int DbTableHeader::GetAttributeKind(const char* name) const {
  int a = FindAttribute(name);
  if (a < 0) return DB_KIND_ABSENT;
  KindCounts c = ReadCounts(handle);
  if (a < c.count[0]) return DB_KIND_INT;
  if (a < c.count[0] + c.count[1]) return DB_KIND_FLOAT;
  if (a < c.Words()) return DB_KIND_STRING;
  return DB_KIND_PACKED;
}

bool DbTableHeader::IsValid() const {
  DbHandleScope scope(DbContext::GetPageStore(), handle);
  KindCounts c = ReadCounts(handle);
  if (!c.ok) return false;
  int64_t bits = 0;
  DbPackedRange range;
  for (int64_t k = 0; k < c.count[3]; ++k) {
    if (!ReadRange(handle, k, &range)) return false;
    bits += range.GetWidth();
  }
  int32_t recordSize = WordAt(handle, 2, 0);
  // The size may exceed what the attributes need but not fall short of it: 4 words and 15 packed
  // bits need 16 + 2 = 18 bytes.
  return recordSize > 0 && recordSize >= 4 * c.Words() + (bits + 7) / 8;
}

// -------------------------------------------------------------- DbRecordBlock

int DbRecordBlock::GetCount() const {
  int32_t n = WordAt(handle, 0, 0);
  return n > 0 ? n : 0;
}

DbHandle DbRecordBlock::GetHeader() const { return static_cast<DbHandle>(WordAt(handle, 1, -1)); }

int DbRecordBlock::GetRecordSize() const { return DbTableHeader{GetHeader()}.GetRecordSize(); }

DbHandle DbRecordBlock::GetRecord(int i) const {
  int size = GetRecordSize();
  if (i < 0 || size <= 0 || i >= GetCount()) return DB_NOHANDLE;
  // Records start after the count and header words: record 3 of 20-byte records lies 8 + 60 = 68
  // bytes in.
  return DB_offsetHandle(handle, 8 + static_cast<int64_t>(i) * size);
}

int DbRecordBlock::IndexOf(DbHandle record) const {
  int size = GetRecordSize();
  int64_t delta = static_cast<int64_t>(record) - static_cast<int64_t>(handle) - 8;
  if (size <= 0 || record == DB_NOHANDLE || delta < 0) return -1;
  // The division rounds down, so a handle inside a record gives that record's index. The count is
  // not consulted, so the caller must know that the handle belongs to this block.
  return static_cast<int>(delta / size);
}

DbHandle DbRecordBlock::GetLiveRecord(int i) const {
  DbHandle record = GetRecord(i);
  if (record == DB_NOHANDLE) return DB_NOHANDLE;
  // A block below this limit has no slot bits, so it lies in the image, and the engine is asked
  // whether the record was deleted. Overlay records are returned without that question.
  if (handle < DB_MAXIMAGESIZE) {
    REDUX::DatabaseEngine* engine = DbContext::GetCurrent();
    if (engine && engine->IsImageRecordDeleted(handle, i)) return DB_NOHANDLE;
  }
  return record;
}

bool DbRecordBlock::IsValid() const {
  DbPageStore* store = DbContext::GetPageStore();
  uint32_t count;
  if (!store || !store->ReadWord(handle, &count) || static_cast<int32_t>(count) < 0) return false;
  int size = GetRecordSize();
  if (size <= 0) return false;
  int64_t bytes = 8 + static_cast<int64_t>(count) * size;
  // The last byte of the block (of its last record) is inside the image.
  uint8_t b;
  // With no records the block is 8 bytes long, and the last byte of its header word is what gets
  // tested.
  DbHandle end = DB_offsetHandle(handle, bytes - 1);
  return end != DB_NOHANDLE && store->ReadBytes(end, 1, &b);
}

// ---------------------------------------------------------------- DbDirectory

const DbTableLayout* DbDirectory::FindLayout(const char* name, size_t length) {
  DbPageStore* store = DbContext::GetPageStore();
  if (!name || !store) return nullptr;
  // Only this look-up uses the length. After a miss the name is read up to its terminator, so it
  // must have one.
  if (const DbTableLayout* found = store->FoundTable(name, length)) return found;
  return FindLayout(name);
}

const DbTableLayout* DbDirectory::FindLayout(const char* name) {
  DbPageStore* store = DbContext::GetPageStore();
  if (!name || !store) return nullptr;
  if (const DbTableLayout* found = store->FoundTable(name)) return found;
  int32_t index = DbPerfectHash{static_cast<DbHandle>(WordAt(kRoot, 3, -1))}.Lookup(name);
  if (index < 0) return nullptr;
  DbHandle block = GetBlockAt(index);
  if (block == DB_NOHANDLE) return nullptr;
  // The hash gives some index for any name: the table's own name confirms it.
  DbRecordBlock records{block};
  DbTableHeader header{records.GetHeader()};
  if (!DbString{header.GetName()}.Equals(name)) return nullptr;
  if (!header.IsValid() || !records.IsValid()) return nullptr;
  DbTableLayout layout;
  layout.index = index;
  layout.block = block;
  layout.header = header.handle;
  layout.recordSize = header.GetRecordSize();
  layout.recordCount = records.GetCount();
  layout.keyCount = header.GetKindCount(DB_KIND_INT);
  layout.keyNamesKnown = layout.keyCount <= DbTableLayout::kKeyNames;
  for (int k = 0; k < layout.keyCount && layout.keyNamesKnown; ++k) {
    const int length =
        DbString{header.GetAttributeName(k)}.CopyTo(layout.keyNames[k], DbTableLayout::kNameRoom);
    // Rejects a name that was cut to fit and one with a zero byte inside; either way the key names
    // as a whole count as unknown.
    layout.keyNamesKnown = length >= 0 && length < DbTableLayout::kNameRoom &&
                           std::strlen(layout.keyNames[k]) == static_cast<size_t>(length);
  }
  // Samples pay where a search would otherwise read records on many cache
  // lines.
  int32_t samples[DbTableLayout::kSamples];
  if (layout.keyCount > 0 && layout.recordSize >= 4 && layout.recordCount >= 64) {
    // Rounding up keeps the samples within kSamples: if that were 16, 100 records would give step
    // 7 and 15 samples. Each sample is a record's first word, its first integer key.
    layout.sampleStep = (layout.recordCount + DbTableLayout::kSamples - 1) / DbTableLayout::kSamples;
    layout.sampleCount = (layout.recordCount + layout.sampleStep - 1) / layout.sampleStep;
    for (int j = 0; j < layout.sampleCount; ++j)
      samples[j] = store->ReadInt(
          DB_offsetHandle(block, 8 + static_cast<int64_t>(j) * layout.sampleStep * layout.recordSize), 0);
  }
  return store->RememberTable(name, layout, samples);
}

int DbDirectory::FindTable(const char* name) {
  const DbTableLayout* layout = FindLayout(name);
  return layout ? layout->index : -1;
}

DbHandle DbDirectory::GetBlock(const char* name) {
  const DbTableLayout* layout = FindLayout(name);
  return layout ? layout->block : DB_NOHANDLE;
}

DbHandle DbDirectory::GetBlockAt(int index) {
  if (index < 0) return DB_NOHANDLE;
  // Block handles start at word 4, so index 2 is at byte 24. A failed read gives -1, which has the
  // overlay bits set and so becomes DB_NOHANDLE below.
  DbHandle block = static_cast<DbHandle>(WordAt(kRoot, 4 + static_cast<int64_t>(index), -1));
  // Image tables live in the image.
  return DB_isOverlayHandle(block) ? DB_NOHANDLE : block;
}
