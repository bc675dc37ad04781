// The page store: whole-image and paged (least recently used frames) modes.
#include "shell/db/dbpagestore.h"

#include <cstdint>
#include <cstring>

#include "platform/exit.h"
#include "shell/db/database.h"

namespace {
// Keeps only the highest set bit: 3000 has 20 leading zeros, so it gives 1 << 11 = 2048. Zero
// returns early because __builtin_clz is undefined for it.
int FloorPowerOfTwo(int v) {
  if (v <= 0) return 0;
  return 1 << (31 - __builtin_clz(static_cast<uint32_t>(v)));
}
}  // namespace

void DbPageStore::Init(DbReader* reader, void* buffer, int bufferSize, int pageSize) {
  // Stored before Reset runs, since Reset asks the reader for its size to lay out the page table.
  reader_ = reader;
  ForgetMemos();
  pageTable_ = nullptr;
  frameTable_ = nullptr;
  stackDepth_ = 0;
  useCounter_ = 0;
  faultCounter_ = 0;
  wholeImage_ = false;
  Reset(buffer, bufferSize, pageSize);
}

void DbPageStore::Reset(void* buffer, int bufferSize, int pageSize) {
  ForgetMemos();
  buffer_ = static_cast<uint8_t*>(buffer);
  // A null buffer counts as zero bytes, which leaves no frames, so no image handle resolves.
  bufferSize_ = buffer_ && bufferSize > 0 ? bufferSize : 0;
  requestedPageSize_ = pageSize;
  // Pages are powers of two of at least 4 bytes that fit the buffer (a word
  // is always read from one page). A page size that is missing, not a power
  // of two or larger than the buffer is brought down to one that fits.
  int ps = FloorPowerOfTwo(pageSize > 0 ? pageSize : bufferSize_);
  while (ps > bufferSize_) ps >>= 1;
  // A page size of 3000 over a 10000-byte buffer ends as 2048-byte pages in 4 frames, with the
  // last 1808 bytes in no frame. A buffer under 4 bytes gets no pages at all.
  if (ps < 4) ps = bufferSize_ >= 4 ? 4 : 0;
  pageSize_ = ps;
  pageShift_ = ps ? DB_bitsFor(ps - 1) : 0;
  pageMask_ = ps ? ps - 1 : 0;
  frameCount_ = ps ? bufferSize_ / ps : 0;
  int size = reader_ ? reader_->GetSize() : 0;
  if (size < 0) size = 0;
  readerSize_ = size;
  // Only the first 64 MiB of an image can be addressed by a handle.
  imageSize_ = size > static_cast<int>(DB_MAXIMAGESIZE) ? static_cast<int>(DB_MAXIMAGESIZE) : size;
  // Rounded up so that a partial last page has an entry: 5000 bytes in 2048-byte pages make 3.
  pageCount_ = ps ? static_cast<int>((static_cast<int64_t>(imageSize_) + ps - 1) / ps) : 0;

  stackDepth_ = 0;
  useCounter_ = 0;
  faultCounter_ = 0;
  wholeImage_ = false;
  // Makes the next image fault fill the buffer afresh; until then no page entry has an address.
  primed_ = false;
  FreeTables();
  if (pageCount_ > 0) {
    // If this or the frame table cannot be allocated, the store carries on and ResolveImage gives
    // null for image handles.
    pageTable_ = static_cast<DbPageEntry*>(DbContext::Alloc(sizeof(DbPageEntry) * pageCount_));
    if (pageTable_) {
      for (int i = 0; i < pageCount_; ++i) pageTable_[i] = DbPageEntry{0, nullptr, 0};
    }
  }
  if (frameCount_ > 0) {
    frameTable_ = static_cast<int*>(DbContext::Alloc(sizeof(int) * frameCount_));
    if (frameTable_) std::memset(frameTable_, 0, sizeof(int) * frameCount_);
  }
}

void DbPageStore::FreeTables() {
  DbContext::Free(pageTable_);
  DbContext::Free(frameTable_);
  pageTable_ = nullptr;
  frameTable_ = nullptr;
}

// Lets go of the reader and the buffer without freeing them; only the two tables and the memos'
// indexes are released.
void DbPageStore::Close() {
  ForgetMemos();
  FreeTables();
  reader_ = nullptr;
  buffer_ = nullptr;
  bufferSize_ = 0;
  imageSize_ = 0;
  readerSize_ = 0;
  pageCount_ = 0;
  frameCount_ = 0;
  wholeImage_ = false;
  primed_ = false;
}

const uint8_t* DbPageStore::Resolve(DbHandle h, uint32_t size) {
  DB_ASSERT_MAIN_THREAD();
  if (h == DB_NOHANDLE) return nullptr;
  if (DB_isOverlayHandle(h)) return ResolveOverlay(h, size);
  return ResolveImage(h, size);
}

uint8_t* DbPageStore::ResolveWritable(DbHandle h, uint32_t size) {
  // The image is read-only: only overlay bytes may be written.
  if (h == DB_NOHANDLE || !DB_isOverlayHandle(h)) return nullptr;
  return const_cast<uint8_t*>(ResolveOverlay(h, size));
}

const uint8_t* DbPageStore::ResolveOverlay(DbHandle h, uint32_t size) {
  REDUX::DatabaseEngine* engine = DbContext::GetCurrent();
  int slot = DB_slotOf(h);
  if (!engine || slot == 0) return nullptr;
  DbTable* table = engine->Overlay(slot);
  if (!table) return nullptr;
  DbByteArray& bytes = (h & DB_STRINGHEAPBIT) ? table->Strings() : table->Records();
  uint64_t offset = h & DB_OFFSETMASK;
  // The offset is 64 bits wide, so a large size cannot wrap the sum back below the end.
  if (offset + size > bytes.Size()) return nullptr;
  ++useCounter_;
  return bytes.Data() + offset;
}

const uint8_t* DbPageStore::ResolveImage(DbHandle h, uint32_t size) {
  if (static_cast<uint64_t>(h) + size > static_cast<uint64_t>(imageSize_)) return nullptr;
  if (wholeImage_) return buffer_ + h;
  if (!pageTable_ || !frameTable_ || frameCount_ == 0) return nullptr;
  // With 256-byte pages, 4 bytes at 0x3FE start at 254 within their page and would end at 258, so
  // they are refused. ReadBytes splits such a read.
  if ((h & pageMask_) + static_cast<uint64_t>(size) > static_cast<uint64_t>(pageSize_)) return nullptr;
  ++useCounter_;
  DbPageEntry& entry = pageTable_[h >> pageShift_];
  if (entry.address) {
    entry.lastUse = useCounter_;
    return entry.address + (h & pageMask_);
  }
  // The lookup starts over after a load, because the first fault fills only the leading pages or
  // switches to whole-image mode. A page beyond those faults a second time and takes over a frame.
  // The repeated pass also stamps lastUse on the page just loaded.
  LoadPage(h);
  return ResolveImage(h, size);
}

void DbPageStore::LoadPage(DbHandle h) {
  ++faultCounter_;
  if (!primed_) {
    // First fault since the reset: one read of the whole buffer.
    primed_ = true;
    int n = frameCount_ < pageCount_ ? frameCount_ : pageCount_;
    // Asks for the whole buffer, not n pages: a 10-byte image in a 10-byte buffer with 4-byte
    // pages has 3 pages but 2 frames, and whole-image mode needs the 2 bytes past the frames too.
    if (reader_) reader_->Read(0, bufferSize_, buffer_);
    for (int i = 0; i < n; ++i) {
      frameTable_[i] = i * pageSize_;
      pageTable_[i].loaded = 1;
      pageTable_[i].address = buffer_ + i * pageSize_;
    }
    // From here on image handles are plain offsets into the buffer, and the page table and use
    // counter no longer take part in resolving them.
    if (readerSize_ <= bufferSize_) wholeImage_ = true;
    return;
  }
  // The frame whose page has gone longest without a hit; the lower frame on
  // equal ages.
  int victim = 0;
  uint32_t oldest = 0;
  for (int i = 0; i < frameCount_; ++i) {
    // Unsigned subtraction keeps the age right when the counter wraps. A page read by the first
    // fault and not hit since still has lastUse 0, so it goes early.
    uint32_t age = useCounter_ - pageTable_[frameTable_[i] >> pageShift_].lastUse;
    if (i == 0 || age > oldest) {
      oldest = age;
      victim = i;
    }
  }
  // The outgoing page must lose its address, or its handles would go on resolving to the frame and
  // show the new page's bytes.
  DbPageEntry& old = pageTable_[frameTable_[victim] >> pageShift_];
  old.loaded = 0;
  old.address = nullptr;
  int start = static_cast<int>(h & ~static_cast<DbHandle>(pageMask_));
  uint8_t* frame = buffer_ + victim * pageSize_;
  if (reader_) reader_->Read(start, pageSize_, frame);
  DbPageEntry& entry = pageTable_[h >> pageShift_];
  entry.loaded = 1;
  entry.address = frame;
  frameTable_[victim] = start;
}

bool DbPageStore::ReadBytesSlow(DbHandle h, uint32_t size, void* destination) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (size == 0) return true;
  if (h == DB_NOHANDLE) return false;
  if (DB_isOverlayHandle(h)) {
    // Overlay bytes lie in one contiguous array, so a single resolve covers any size.
    const uint8_t* p = ResolveOverlay(h, size);
    if (!p) return false;
    std::memcpy(out, p, size);
    return true;
  }
  if (static_cast<uint64_t>(h) + size > static_cast<uint64_t>(imageSize_)) return false;
  while (size > 0) {
    uint32_t chunk = size;
    if (!wholeImage_ && pageSize_ > 0) {
      // For 20 bytes at 250 with 256-byte pages, the first chunk is 6 and the second 14. Each
      // chunk is copied before the next resolve, which may reuse its frame.
      uint32_t room = static_cast<uint32_t>(pageSize_) - (h & pageMask_);
      if (chunk > room) chunk = room;
    }
    const uint8_t* p = ResolveImage(h, chunk);
    if (!p) return false;
    std::memcpy(out, p, chunk);
    out += chunk;
    h += chunk;
    size -= chunk;
  }
  return true;
}

bool DbPageStore::ReadWordSlow(DbHandle h, uint32_t* value) {
  uint8_t b[4];
  // An aligned word cannot cross a page, since pages are powers of two of at least 4 bytes. An
  // unaligned one is put together in b by ReadBytes.
  const uint8_t* p = (h & 3) == 0 ? Resolve(h, 4) : nullptr;
  if (!p) {
    if (!ReadBytes(h, 4, b)) return false;
    p = b;
  }
  *value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return true;
}

void DbPageStore::Push(DbHandle h) {
  // Checked before the store, so a ninth handle is not written past the array even if fatalerror
  // returns.
  if (stackDepth_ >= kHandleStackSize) {
    fatalerror("DbPageStore::Push - HANDLE STACK OVERFLOW\n");
    return;
  }
  handleStack_[stackDepth_++] = h;
}

void DbPageStore::Pop() {
  if (stackDepth_ <= 0) {
    fatalerror("DbPageStore::Pop - HANDLE STACK EMPTY\n");
    return;
  }
  --stackDepth_;
}

DbHandle DbPageStore::Top() const { return stackDepth_ > 0 ? handleStack_[stackDepth_ - 1] : DB_NOHANDLE; }

int DbPageStore::FrameOffset(int i) const {
  // A frame not filled yet reports 0, as Reset leaves it, which is also the offset of the first
  // page.
  return (frameTable_ && i >= 0 && i < frameCount_) ? frameTable_[i] : -1;
}

void DbPageStore::ForgetMemos() {
  // The indexes hold their own storage and are freed one by one; the names and layouts merely drop
  // out of reach once the count is 0.
  for (int i = 0; i < tableMemoCount_; ++i) tableMemo_[i].index.Free();
  tableMemoCount_ = 0;
  tableMemoNext_ = 0;
  // Spares walking all the attribute entries when none was taken. The flag starts out true, so the
  // constructor's call marks the still uninitialised entries free.
  if (!attributeMemoUsed_) return;
  for (AttributeMemo& memo : attributeMemo_) memo.header = DB_NOHANDLE;
  attributeMemoUsed_ = false;
}

// The result points into the memo, so it is good only until that entry is replaced or the memos
// are forgotten.
const DbTableLayout* DbPageStore::FoundTable(const char* name) const {
  for (int i = 0; i < tableMemoCount_; ++i)
    if (std::strcmp(tableMemo_[i].name, name) == 0) return &tableMemo_[i].layout;
  return nullptr;
}

const DbTableLayout* DbPageStore::FoundTable(const char* name, size_t length) const {
  // Compares the terminator as well, so name must be readable for length + 1 bytes.
  for (int i = 0; i < tableMemoCount_; ++i)
    if (tableMemo_[i].length == length && DB_sameBytes(tableMemo_[i].name, name, length + 1))
      return &tableMemo_[i].layout;
  return nullptr;
}

// Adds an entry without looking for one of the same name, so it belongs after a FoundTable miss.
const DbTableLayout* DbPageStore::RememberTable(const char* name, const DbTableLayout& layout,
                                                const int32_t* samples) {
  const size_t length = std::strlen(name);
  if (length >= sizeof(tableMemo_[0].name)) {
    unnamedLayout_ = layout;
    // This copy has no memo to hold samples, so its layout must not claim any.
    unnamedLayout_.sampleCount = 0;
    return &unnamedLayout_;
  }
  TableMemo* memo;
  if (tableMemoCount_ < kTableMemos) {
    memo = &tableMemo_[tableMemoCount_++];
  } else {
    // Entries are replaced in turn: with 8 in use, the ninth table takes entry 0 and the tenth
    // entry 1, however recently they were asked for.
    memo = &tableMemo_[tableMemoNext_];
    tableMemoNext_ = (tableMemoNext_ + 1) % kTableMemos;
  }
  std::memcpy(memo->name, name, length + 1);
  memo->length = length;
  memo->layout = layout;
  // An index left from the entry's previous table would answer for the wrong records.
  memo->index.Free();
  memo->searches = 0;
  if (layout.sampleCount < 0 || layout.sampleCount > DbTableLayout::kSamples || !samples)
    memo->layout.sampleCount = 0;
  KeySampleLevels& levels = memo->samples;
  const int count = memo->layout.sampleCount;
  constexpr int kMid = DbTableLayout::kSamples / kSampleFan;
  levels.step = memo->layout.sampleStep;
  levels.count = count;
  // With 100 samples, first has keys in 0-99, mid takes first[0], first[16] up to first[96] in its
  // entries 0-6, and top has one key, mid[0]. All later entries are INT32_MAX.
  for (int j = 0; j < DbTableLayout::kSamples; ++j) levels.first[j] = j < count ? samples[j] : INT32_MAX;
  for (int j = 0; j < kMid; ++j) levels.mid[j] = levels.first[j * kSampleFan];
  for (int j = 0; j < kSampleFan; ++j) levels.top[j] = j * kSampleFan < kMid ? levels.mid[j * kSampleFan] : INT32_MAX;
  return &memo->layout;
}

const uint8_t* DbPageStore::WholeRecords(DbHandle block, int recordSize, int recordCount) const {
  if (recordSize < 4 || DB_isOverlayHandle(block)) return nullptr;
  // A negative count becomes a huge product here and fails the range check below. The records
  // begin 8 bytes into the block.
  const uint64_t bytes = static_cast<uint64_t>(recordCount) * static_cast<uint64_t>(recordSize);
  return bytes <= UINT32_MAX ? WholeImageBytes(DB_offsetHandle(block, 8), static_cast<uint32_t>(bytes)) : nullptr;
}

// Only uses an index that is already there: it neither counts as a search nor builds one, which is
// left to FirstKeySearch.
bool DbPageStore::IndexedFirstKeyRun(DbHandle block, int recordSize, int recordCount, int32_t value, int* first,
                                     int* end) {
  const DbKeyIndex* index = nullptr;
  for (int i = 0; i < tableMemoCount_ && !index; ++i)
    if (tableMemo_[i].layout.block == block) index = tableMemo_[i].index.IsBuilt() ? &tableMemo_[i].index : nullptr;
  // An index over a different number of records could name a record outside the caller's range.
  if (!index || index->Count() != recordCount) return false;
  const uint8_t* records = WholeRecords(block, recordSize, recordCount);
  if (!records) return false;
  const size_t stride = static_cast<size_t>(recordSize);
  auto key = [&](int i) {
    int32_t k;
    std::memcpy(&k, records + static_cast<size_t>(i) * stride, 4);  // little-endian
    return k;
  };
  bool single = false;
  const int run = index->Find(value, key, &single);
  *first = *end = run < 0 ? 0 : run;
  if (run < 0) return true;
  // The keys are in order (or the block would have no index): the run ends
  // at the first key above value, found by doubling a window, then halving
  // it.
  int lo = run + 1, hi = run + 1;
  for (int step = 1; !single && hi < recordCount && key(hi) == value; step *= 2) {
    lo = hi + 1;
    // Compares the room left instead of adding first, so hi stays within recordCount.
    hi = recordCount - hi > step ? hi + step : recordCount;
  }
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (key(mid) == value) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  *end = lo;
  return true;
}

// Each call for a block without an index counts towards building one, up to the limit. The
// pointers returned lead into the memo and die with it.
DbPageStore::FirstKeyAids DbPageStore::FirstKeySearch(DbHandle block) {
  FirstKeyAids aids;
  for (int i = 0; i < tableMemoCount_; ++i) {
    TableMemo& memo = tableMemo_[i];
    const DbTableLayout& layout = memo.layout;
    if (layout.block != block) continue;
    if (layout.sampleCount > 0) aids.samples = &memo.samples;
    if (memo.index.IsBuilt()) {
      aids.index = &memo.index;
      return aids;
    }
    // The build is tried once, on the eighth search. If the records are not all in the buffer
    // then, the block goes without an index for as long as this memo lasts.
    if (memo.searches < kIndexAfter && ++memo.searches == kIndexAfter) {
      // Every first key straight from the whole image, or no index.
      if (const uint8_t* records = WholeRecords(block, layout.recordSize, layout.recordCount))
        memo.index.Build(records, static_cast<size_t>(layout.recordSize), layout.recordCount);
    }
    // Asked again because Build may have left no index; the caller then still has the samples.
    if (memo.index.IsBuilt()) aids.index = &memo.index;
    return aids;
  }
  return aids;
}

void DbPageStore::RememberAttribute(DbHandle header, const char* name, int index,
                                    const DbAttribute& attribute) {
  size_t length;
  // A pair that falls on a taken slot overwrites it; the earlier attribute is simply no longer
  // remembered. AttributeSlot also supplies the length tested next.
  AttributeMemo& memo = attributeMemo_[AttributeSlot(header, name, &length)];
  if (header == DB_NOHANDLE || length >= sizeof memo.name) return;
  memo.header = header;
  memo.index = index;
  memo.attribute = attribute;
  // The terminator is copied too, because FoundAttribute compares length + 1 bytes.
  std::memcpy(memo.name, name, length + 1);
  attributeMemoUsed_ = true;
}
