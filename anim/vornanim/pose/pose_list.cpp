/*
 * Carves one aligned buffer into fixed-size blocks, grouped by size class, and hands them out as
 * slot sets, tree nodes and pose records. Each class keeps a free list threaded through the first
 * four bytes of its unused blocks, so taking or returning a block is a constant-time change of the
 * head. Links are buffer offsets plus one, which leaves zero to mark the end. Layout must have
 * built the lists before a take can succeed; an exhausted class yields null and counts a shortage.
 */
#include "anim/vornanim/pose/pose_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "anim/vornanim/pose/pose_tree.h"
#include "platform/memory.h"

namespace Animation {

namespace {

constexpr char kBufferTag[] = "Animation::PoseList";
constexpr char kListTag[] = "Animation::PoseList::SOA";
constexpr char kTempTag[] = "Animation::TempMoPoses";
constexpr uint32_t kClassAlign = 16;

constexpr int kSlotSetClass = PoseList::ClassFor(sizeof(SlotSet));
constexpr int kNodeClass = PoseList::ClassFor(sizeof(PoseTree));
constexpr int kRecordClass = PoseList::ClassFor(sizeof(PoseRecord));
// Create stores one count per class, so two types sharing a class would overwrite each other's
// count.
static_assert(kSlotSetClass != kNodeClass && kNodeClass != kRecordClass && kSlotSetClass != kRecordClass);
static_assert(kRecordClass == PoseList::kClasses);

// Copying with memcpy reads the link without treating the block's storage as a live uint32_t.
uint32_t LinkOf(const uint8_t* block) {
  uint32_t link;
  std::memcpy(&link, block, sizeof link);
  return link;
}

void SetLink(uint8_t* block, uint32_t link) { std::memcpy(block, &link, sizeof link); }

}  // namespace

PoseList* PoseList::Create(uint32_t slotSets, uint32_t treeNodes, uint32_t poseRecords) {
  void* memory = MEM_allocaligned(kListTag, sizeof(PoseList), alignof(PoseList), 0, 0);
  if (!memory) return nullptr;
  PoseList* list = new (memory) PoseList();
  uint32_t description[kClasses] = {};
  description[kSlotSetClass - 1] = slotSets;
  description[kNodeClass - 1] = treeNodes;
  description[kRecordClass - 1] = poseRecords;
  list->Layout(description);
  return list;
}

void PoseList::Destroy(PoseList* list) {
  if (!list) return;
  list->Release();
  list->~PoseList();
  MEM_free(list);
}

// Blocks still held by callers dangle after this. Zeroed heads and counts make later takes return
// null.
void PoseList::Release() {
  if (buffer_) MEM_free(buffer_);
  buffer_ = nullptr;
  size_ = 0;
  std::memset(counts_, 0, sizeof counts_);
  std::memset(heads_, 0, sizeof heads_);
  std::memset(starts_, 0, sizeof starts_);
  std::memset(ends_, 0, sizeof ends_);
}

// Returns true without a buffer when every count is zero; on failure the list stays empty, as the
// old buffer is already gone.
bool PoseList::Layout(const uint32_t* description) {
  Release();
  // The 64-bit sum lets the size limit be tested before narrowing to 32 bits.
  uint64_t total = 0;
  for (int i = 0; i < kClasses; ++i) {
    if (description[i] == 0) continue;
    total = (total + kClassAlign - 1) / kClassAlign * kClassAlign;
    total += static_cast<uint64_t>(description[i]) * kUnit * static_cast<uint32_t>(i + 1);
    if (total > MEM_MAXALLOCSIZE) return false;
  }
  if (total == 0) return true;
  buffer_ = static_cast<uint8_t*>(MEM_allocaligned(kBufferTag, static_cast<size_t>(total), kClassAlign, 0, 0));
  if (!buffer_) return false;
  size_ = static_cast<uint32_t>(total);
  std::memcpy(counts_, description, sizeof counts_);
  uint32_t offset = 0;
  for (int i = 0; i < kClasses; ++i) {
    const uint32_t bytes = kUnit * static_cast<uint32_t>(i + 1);
    // Must round exactly as the sizing loop did, or the last blocks would run past the buffer.
    if (counts_[i]) offset = (offset + kClassAlign - 1) / kClassAlign * kClassAlign;
    starts_[i] = offset;
    heads_[i] = counts_[i] ? offset + 1 : 0;
    for (uint32_t k = 0; k < counts_[i]; ++k) {
      const uint32_t at = offset + k * bytes;
      // Links each block to its neighbour: with blocks of 64 bytes at offset 0, the first stores
      // 65 and the last stores 0.
      SetLink(buffer_ + at, k + 1 < counts_[i] ? at + bytes + 1 : 0);
    }
    offset += counts_[i] * bytes;
    ends_[i] = offset;
  }
  return true;
}

bool PoseList::InBuffer(const void* address) const {
  const auto* a = static_cast<const uint8_t*>(address);
  return buffer_ && a >= buffer_ && a < buffer_ + size_;
}

// Searches from the top for the last class whose predecessor ends at or before the offset, which
// skips empty classes. Padding counts towards the class after it, so callers still need IsBlockOf.
int PoseList::ClassOf(const void* address) const {
  if (!InBuffer(address)) return 0;
  const uint32_t offset = static_cast<uint32_t>(static_cast<const uint8_t*>(address) - buffer_);
  for (int n = kClasses - 1; n >= 1; --n)
    if (ends_[n - 1] <= offset) return n + 1;
  return 1;
}

// Rejects padding, other classes and pointers into the middle of a block.
bool PoseList::IsBlockOf(int cls, const uint8_t* block) const {
  if (!InBuffer(block)) return false;
  const uint32_t offset = static_cast<uint32_t>(block - buffer_);
  const int i = cls - 1;
  return offset >= starts_[i] && offset < ends_[i] && (offset - starts_[i]) % (kUnit * static_cast<uint32_t>(cls)) == 0;
}

// Does no checking itself; callers first confirm the block with IsBlockOf. The link overwrites the
// block's first four bytes.
void PoseList::Push(int cls, uint8_t* block) {
  SetLink(block, heads_[cls - 1]);
  heads_[cls - 1] = static_cast<uint32_t>(block - buffer_) + 1;
}

void PoseList::FreeBlock(void* block) {
  auto* b = static_cast<uint8_t*>(block);
  const int cls = ClassOf(b);
  if (cls == 0 || !IsBlockOf(cls, b)) return;
  Push(cls, b);
}

void* PoseList::TakeBlock(int cls) {
  if (cls < 1 || cls > kClasses || heads_[cls - 1] == 0) return nullptr;
  uint8_t* block = buffer_ + (heads_[cls - 1] - 1);
  heads_[cls - 1] = LinkOf(block);
  return block;
}

uint32_t PoseList::FreeCount(int cls) const {
  if (cls < 1 || cls > kClasses) return 0;
  uint32_t n = 0;
  for (uint32_t link = heads_[cls - 1]; link; link = LinkOf(buffer_ + link - 1)) ++n;
  return n;
}

uint32_t PoseList::Count(int cls) const { return cls < 1 || cls > kClasses ? 0 : counts_[cls - 1]; }

void PoseList::NoteShortage(const char* what) {
  // The counter is shared by all kinds, so only the first shortage of any kind is printed.
  if (shortages_++ == 0) std::fprintf(stderr, "Animation::PoseList: no free %s\n", what);
}

SlotSet* PoseList::TakeSlotSet() {
  void* block = TakeBlock(kSlotSetClass);
  if (!block) {
    NoteShortage("slot set");
    return nullptr;
  }
  std::memset(block, 0, sizeof(SlotSet));
  return new (block) SlotSet{};
}

PoseTree* PoseList::TakeNode() {
  void* block = TakeBlock(kNodeClass);
  if (!block) {
    NoteShortage("tree node");
    return nullptr;
  }
  std::memset(block, 0, sizeof(PoseTree));
  auto* node = static_cast<PoseTree*>(block);
  node->kind = kTreeFree;
  return node;
}

// Apart from that one scale, the record keeps whatever its last user or FillRecords left in it.
PoseRecord* PoseList::TakeRecord() {
  auto* record = static_cast<PoseRecord*>(TakeBlock(kRecordClass));
  // The free list's link sat over bone 0's scale x; scales are 1 at rest.
  if (record) record->bones[0].scale[0] = 1.0f;
  return record;
}

void PoseList::ReturnSlotSet(SlotSet* set) {
  auto* b = reinterpret_cast<uint8_t*>(set);
  if (IsBlockOf(kSlotSetClass, b)) Push(kSlotSetClass, b);
}

void PoseList::ReturnNode(PoseTree* node) {
  auto* b = reinterpret_cast<uint8_t*>(node);
  if (IsBlockOf(kNodeClass, b)) Push(kNodeClass, b);
}

void PoseList::ReturnRecord(PoseRecord* record) {
  auto* b = reinterpret_cast<uint8_t*>(record);
  if (IsBlockOf(kRecordClass, b)) Push(kRecordClass, b);
}

// Holds the records together before returning them, since a record returned at once would be the
// next one taken. Returning in reverse restores the free list's order. Fewer than count are reset
// if the class runs out, and that notes a shortage.
void PoseList::FillRecords(uint32_t count, void (*reset)(PoseRecord* record)) {
  if (count == 0) return;
  auto** taken = static_cast<PoseRecord**>(MEM_alloc(kTempTag, sizeof(PoseRecord*) * count, 0));
  if (!taken) return;
  uint32_t n = 0;
  while (n < count) {
    PoseRecord* r = TakeRecord();
    if (!r) break;
    taken[n++] = r;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (reset) reset(taken[i]);
  while (n > 0) ReturnRecord(taken[--n]);
  MEM_free(taken);
}

}  // namespace Animation
