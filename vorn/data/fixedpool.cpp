// Slots from chunks (fixedpool.h).
#include "vorn/data/fixedpool.h"

#include <cstring>

#include "vorn/data/alloc.h"

namespace VORN {

namespace {

constexpr uint32_t kPrevAt = 0;
constexpr uint32_t kNextAt = 4;
constexpr uint32_t kFreeAt = 8;
constexpr uint32_t kStackAt = 12;
constexpr uint32_t kFirstSlotAt = 16;
constexpr uint32_t kStackWordsAt = 20;

// Alloc accepts no block that reaches past 2 GiB, so a 32-bit word holds a chunk or slot address
// whole.
uint8_t* At(uint32_t address) { return reinterpret_cast<uint8_t*>(uintptr_t{address}); }
uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t Get(uint32_t chunk, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, At(chunk + offset), 4);
  return v;
}
void Put(uint32_t chunk, uint32_t offset, uint32_t v) { std::memcpy(At(chunk + offset), &v, 4); }
// Reads in two steps: the chunk word at kStackAt gives the stack's address, which then serves as
// the base for word i.
uint32_t StackWord(uint32_t chunk, uint32_t i) { return Get(Get(chunk, kStackAt), 4 * i); }
void PutStackWord(uint32_t chunk, uint32_t i, uint32_t v) { Put(Get(chunk, kStackAt), 4 * i, v); }

}  // namespace

void* FixedPool::Alloc() {
  // After a search without a hit this is the list's tail, where the new chunk is hooked in; it
  // stays 0 when the pool has no chunk.
  uint32_t last = 0;
  for (uint32_t c = first_; c; c = Get(c, kNextAt)) {
    last = c;
    const uint32_t free = Get(c, kFreeAt);
    if (free == 0) continue;
    Put(c, kFreeAt, free - 1);
    return At(StackWord(c, free - 1));
  }
  // A chunk too large for the front end is no chunk.
  const uint64_t wide = uint64_t{elements_} * SlotSize() + uint64_t{elements_} * 4 + 20 + alignment_;
  // The sum is taken in 64 bits and is never below the chunk size, so past this test ChunkSize
  // cannot wrap in its 32 bits. Ten elements of 20 bytes at alignment 16 take slots of 32 bytes, a
  // header of 64 and a chunk of 384.
  if (wide > 0x7F000000u) return nullptr;
  const uint32_t size = ChunkSize();
  void* block = VornCore::Alloc(size, alignment_, name_, 0);
  if (!block) return nullptr;
  const uintptr_t a = reinterpret_cast<uintptr_t>(block);
  // Chunk words hold 32-bit addresses.
  if (a >= (uintptr_t{1} << 31) || a + size > (uintptr_t{1} << 31)) {
    VornCore::Free(block, size);
    return nullptr;
  }
  const uint32_t c = AddressOf(block);
  const uint32_t slots = c + HeaderSizeFor(elements_, alignment_);
  Put(c, kPrevAt, last);
  Put(c, kNextAt, 0);
  Put(c, kStackAt, c + kStackWordsAt);
  Put(c, kFirstSlotAt, slots);
  // The stack's top is the first slot.
  for (uint32_t i = 0; i < elements_; ++i) PutStackWord(c, i, slots + (elements_ - 1 - i) * SlotSize());
  // With 3 slots the stack reads slot 2, slot 1, slot 0. The count starts at 2 because slot 0 goes
  // to this caller; the next Alloc takes word 1, which is slot 1.
  Put(c, kFreeAt, elements_ - 1);
  if (last)
    Put(last, kNextAt, c);
  else
    first_ = c;
  return At(slots);
}

void FixedPool::Free(void* slot) {
  if (!slot) return;
  const uint32_t s = AddressOf(slot);
  const uint64_t span = uint64_t{elements_} * SlotSize();
  for (uint32_t c = first_; c; c = Get(c, kNextAt)) {
    const uint32_t slots = Get(c, kFirstSlotAt);
    // Testing s against the first slot comes first, so that s - slots cannot wrap for an address
    // in front of the slots.
    if (s < slots || s - slots >= span) continue;
    const uint32_t free = Get(c, kFreeAt);
    if (free >= elements_) return;  // the chunk is free already: not a slot in use
    PutStackWord(c, free, s);
    Put(c, kFreeAt, free + 1);
    if (free + 1 < elements_) return;
    // Both links are read and the neighbours joined before the block goes back, since the links
    // lie inside it.
    const uint32_t prev = Get(c, kPrevAt);
    const uint32_t next = Get(c, kNextAt);
    if (prev)
      Put(prev, kNextAt, next);
    else
      first_ = next;
    if (next) Put(next, kPrevAt, prev);
    VornCore::Free(At(c), ChunkSize());
    return;
  }
}

void FixedPool::FreeAll() {
  // One size fits every chunk, because SetElementsPerChunk refuses a change while the pool holds
  // chunks.
  const uint32_t size = ChunkSize();
  for (uint32_t c = first_; c;) {
    const uint32_t next = Get(c, kNextAt);
    VornCore::Free(At(c), size);
    c = next;
  }
  first_ = 0;
}

int FixedPool::SetElementsPerChunk(uint32_t elements) {
  if (elements == 0 || first_ != 0) return 0;
  elements_ = elements;
  return 1;
}

int32_t FixedPool::ChunkCount() const {
  int32_t n = 0;
  for (uint32_t c = first_; c; c = Get(c, kNextAt)) ++n;
  return n;
}

int32_t FixedPool::InUse() const {
  int32_t n = 0;
  for (uint32_t c = first_; c; c = Get(c, kNextAt)) n += static_cast<int32_t>(elements_ - Get(c, kFreeAt));
  return n;
}

uint32_t FixedPool::ChunkAt(int32_t i) const {
  uint32_t c = first_;
  for (; c && i > 0; --i) c = Get(c, kNextAt);
  // A negative i skips the walk and fails this test, so it gives 0 as an index past the end does.
  return i == 0 ? c : 0;
}

int SetNodePoolChunk(uint32_t elements) {
  if (elements == 0) return kStatusPoolChunkZero;
  // Zero was turned away above, so a refusal here means that the pool holds chunks.
  return GraphNodePool().SetElementsPerChunk(elements) == 1 ? 1 : kStatusNodePoolInUse;
}

int SetGroupPoolChunk(uint32_t elements) {
  if (elements == 0) return kStatusPoolChunkZero;
  return GraphGroupPool().SetElementsPerChunk(elements) == 1 ? 1 : kStatusGroupPoolInUse;
}

}  // namespace VORN
