#include "anim/vornanim/eval/soa_allocator.h"

#include <cstring>
#include <new>

#include "platform/allocator.h"
#include "platform/memory.h"
#include "vorn/data/alloc.h"

namespace Animation {

namespace {

constexpr char kBufferTag[] = "Animation::Vorn5";
constexpr char kPoolTag[] = "Animation::Vorn5::SOA";

// Blocks per class (class n holds 4 n bytes; index n - 1).
constexpr uint32_t kCounts[Vorn5SoaAllocator::kClasses] = {0, 0, 0, 1400, 300, 1005, 0, 0,
                                                          0, 0, 0, 0,    0,   87,   0, 49};

Vorn5SoaAllocator* g_instance = nullptr;
// The buffer of the last pool destroyed: a hook free of a block inside it
// after its allocator has gone has nothing left to give back.
const uint8_t* g_deadPoolStart = nullptr;
const uint8_t* g_deadPoolEnd = nullptr;

uint8_t* NextOf(uint8_t* block) {
  uint8_t* next;
  std::memcpy(&next, block, sizeof next);
  return next;
}

void SetNext(uint8_t* block, uint8_t* next) { std::memcpy(block, &next, sizeof next); }

// The alignment a request list asks for (0: none).
uint32_t RequestedAlignment(const uint32_t* options) {
  for (const VornCore::AllocAttribute* a = VornCore::AttributesOf(options); a; a = a->next.get())
    if (a->code == VornCore::kAttrAlignment) return a->value;
  return 0;
}

}  // namespace

// Heads and ends per class; the buffer holds exactly the counted blocks. A
// free block's first word holds the next free block (native pointer: the
// smallest pooled class with blocks is 16 bytes).
struct Vorn5SoaAllocator::Pool {
  uint32_t counts[kClasses];
  uint8_t* heads[kClasses];
  uint32_t ends[kClasses];
  uint8_t* buffer;
  uint32_t size;
  bool ownsBuffer;
};

Vorn5SoaAllocator::Vorn5SoaAllocator() {
  void* record = MEM_alloc(kPoolTag, sizeof(Pool), 0);
  if (!record) return;
  Pool* pool = new (record) Pool{};
  uint32_t total = 0;
  for (int i = 0; i < kClasses; ++i) total += kCounts[i] * 4u * static_cast<uint32_t>(i + 1);
  pool->buffer = static_cast<uint8_t*>(MEM_allocaligned(kBufferTag, total, 16, 0, 0));
  if (!pool->buffer) {
    MEM_free(record);
    return;
  }
  pool->size = total;
  pool->ownsBuffer = true;
  uint32_t offset = 0;
  for (int i = 0; i < kClasses; ++i) {
    const uint32_t bytes = 4u * static_cast<uint32_t>(i + 1);
    pool->counts[i] = kCounts[i];
    pool->heads[i] = kCounts[i] ? pool->buffer + offset : nullptr;
    for (uint32_t k = 0; k < kCounts[i]; ++k) {
      uint8_t* block = pool->buffer + offset + k * bytes;
      SetNext(block, k + 1 < kCounts[i] ? block + bytes : nullptr);
    }
    offset += kCounts[i] * bytes;
    pool->ends[i] = offset;
  }
  pool_ = pool;
}

Vorn5SoaAllocator::~Vorn5SoaAllocator() {
  if (!pool_) return;
  g_deadPoolStart = pool_->buffer;
  g_deadPoolEnd = pool_->buffer + pool_->size;
  if (pool_->ownsBuffer) MEM_free(pool_->buffer);
  pool_->~Pool();
  MEM_free(pool_);
  pool_ = nullptr;
}

void* Vorn5SoaAllocator::HeapAlloc(uint32_t size, uint32_t alignment) {
  if (alignment > 4) return MEM_allocaligned(kBufferTag, size, alignment, 0, 0);
  return MEM_alloc(kBufferTag, size, 0);
}

void* Vorn5SoaAllocator::Alloc(size_t size, const uint32_t* options) {
  const uint32_t alignment = RequestedAlignment(options);
  if (size > MEM_MAXALLOCSIZE) return nullptr;
  uint32_t bytes = size == 0 ? 4 : static_cast<uint32_t>(size);
  if (bytes > kMaxPooled || !pool_) return HeapAlloc(bytes, alignment);
  bytes = (bytes + 3) & ~3u;
  const int i = static_cast<int>(bytes / 4) - 1;
  uint8_t* block = pool_->heads[i];
  if (!block) return HeapAlloc(bytes, alignment);
  if (alignment > 1 && reinterpret_cast<uintptr_t>(block) % alignment != 0) return HeapAlloc(bytes, alignment);
  pool_->heads[i] = NextOf(block);
  return block;
}

bool Vorn5SoaAllocator::InPool(const void* block) const {
  if (!pool_ || !block) return false;
  const auto* b = static_cast<const uint8_t*>(block);
  return b >= pool_->buffer && b < pool_->buffer + pool_->size;
}

int Vorn5SoaAllocator::ClassOf(const void* block) const {
  const uint32_t offset = static_cast<uint32_t>(static_cast<const uint8_t*>(block) - pool_->buffer);
  for (int n = kClasses - 1; n >= 1; --n)
    if (pool_->ends[n - 1] <= offset) return n + 1;
  return 1;
}

void Vorn5SoaAllocator::Free(void* block, uintptr_t) {
  if (!block) return;
  if (!InPool(block)) {
    MEM_free(block);
    return;
  }
  const int i = ClassOf(block) - 1;
  auto* b = static_cast<uint8_t*>(block);
  SetNext(b, pool_->heads[i]);
  pool_->heads[i] = b;
}

uint32_t Vorn5SoaAllocator::FreeCount(int n) const {
  if (!pool_ || n < 1 || n > kClasses) return 0;
  uint32_t count = 0;
  for (uint8_t* b = pool_->heads[n - 1]; b; b = NextOf(b)) ++count;
  return count;
}

int Vorn5SoaAllocator::AddRef() { return ++count_; }

int Vorn5SoaAllocator::Release() {
  const int count = --count_;
  if (count == 0) {
    if (g_instance == this) g_instance = nullptr;
    this->~Vorn5SoaAllocator();
    if (KivoAllocator* game = NUVEL_gameallocator())
      game->Free(this);
    else
      MEM_free(this);
  }
  return count;
}

Vorn5SoaAllocator* Vorn5SoaAllocator::Instance() { return g_instance; }

IAllocator* GetVorn5SoaAllocator(const uint32_t*) {
  if (!g_instance) {
    KivoAllocator* game = NUVEL_gameallocator();
    void* memory = game ? game->AllocAligned("", sizeof(Vorn5SoaAllocator), 0, 16, 0) : nullptr;
    if (!memory) return nullptr;
    g_instance = new (memory) Vorn5SoaAllocator();
  }
  g_instance->AddRef();
  return g_instance;
}

namespace {

class Provider final : public IAllocator {
 public:
  void* Alloc(size_t, const uint32_t* options) override { return GetVorn5SoaAllocator(options); }
  void Free(void*, uintptr_t) override {}
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};

Provider g_provider;

}  // namespace

IAllocator* Vorn5SoaAllocatorProvider() { return &g_provider; }

void* Vorn5HookAlloc(uint32_t bytes, const char*) {
  // Containers keep native records: their blocks are 16-byte aligned.
  static VornCore::AllocAttribute aligned{VornCore::kAttrAlignment, 16, nullptr};
  if (g_instance) return g_instance->Alloc(bytes, reinterpret_cast<const uint32_t*>(&aligned));
  void* block = MEM_allocaligned(kBufferTag, bytes == 0 ? 4 : bytes, 16, 0, 0);
  // The heap has taken the gone pool's room back: what lies there now is
  // a heap block of its own.
  const auto* b = static_cast<const uint8_t*>(block);
  if (b && b < g_deadPoolEnd && b + bytes > g_deadPoolStart) g_deadPoolStart = g_deadPoolEnd = nullptr;
  return block;
}

void Vorn5HookFree(void* block, uint32_t bytes) {
  if (g_instance) {
    g_instance->Free(block, bytes);
    return;
  }
  // Without an instance the block is a heap block (Vorn5HookAlloc's own, or
  // one a gone instance took from the heap), unless it lay in that
  // instance's pool, which went with it. Dropping every such free leaked
  // each container a library without an instance made (no game allocator
  // to hold one): a start and shutdown of the animation library lost 16 KB
  // of the heap, a kit 70 KB more.
  const auto* b = static_cast<const uint8_t*>(block);
  if (!block || (b >= g_deadPoolStart && b < g_deadPoolEnd)) return;
  MEM_free(block);
}

void InstallLibraryAllocator() {
  VornCore::SetAllocator(Vorn5SoaAllocatorProvider());
  VornCore::SetContainerHooks(Vorn5HookAlloc, Vorn5HookFree);
}

void RemoveLibraryAllocator() {
  VornCore::SetContainerHooks(nullptr, nullptr);
  VornCore::SetAllocator(nullptr);
}

}  // namespace Animation
