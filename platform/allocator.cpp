/*
 * Routes allocations made through allocator objects and tagged callbacks into the MEM_ heap
 * functions, adding a heap word or a tag prefix on the way. NuvelMemory::Startup has to run first:
 * it makes the main heap, places the game allocator and the singleton in blocks from MEM_alloc,
 * and publishes the singleton through g_instance, which the accessors read and which is null again
 * once the heap goes. GLOBALNEW_makename allocates nothing; it writes a log name into the caller's
 * buffer.
 */
#include "platform/allocator.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/memory.h"

void NUVEL_mainheapgone();

namespace {

constexpr uint32_t kDefaultFlagsTable[3] = {0, MEMF_TOP, MEMF_LARGEALIGN};
constexpr size_t kMaxTag = 127;

std::atomic<NuvelMemory*> g_instance{nullptr};

struct TagCategory {
  const char* text;
  const char* category;
};
// Rows are tried from the top and the first text found anywhere in the tag wins, so order matters
// when texts overlap: a tag with PartUV2 already stops at the PartUV row.
constexpr TagCategory kTagCategories[15] = {
    {"FONTSHAPE", "GUI"},
    {"SYSTEM::FILE::ASYNCFILEBUF", "GUI"},
    {"Jex-AsyncFileBuff", "GUI"},
    {"RCMP::", "GUI"},
    {"MAD_FRAME::", "GUI"},
    {"AV::", "GUI"},
    {"VD::", "GUI"},
    {"SYSTEM::FILE::data/gui", "GUI"},
    {"PartPos", "SGSM::VORN"},
    {"PartCol", "SGSM::VORN"},
    {"PartUV", "SGSM::VORN"},
    {"PartUV2", "SGSM::VORN"},
    {"vornirmapsphere.o", "SGSM::VORN"},
    {"RAM HIGH", "--"},
    {"RAM LOW", "--"},
};

// Builds "<prefix><tag>" unless the tag already names its component.
const char* PrefixedTag(const char* prefix, const char* tag, char (&out)[kMaxTag + 1]) {
  if (!tag) tag = "";
  if (std::strstr(tag, "::"))
    std::snprintf(out, sizeof(out), "%s", tag);
  else
    std::snprintf(out, sizeof(out), "%s%s", prefix, tag);
  return out;
}

// Appends as much of piece as the buffer holds with its terminator.
void AppendCut(char* buffer, size_t bufferSize, const char* piece) {
  size_t used = std::strlen(buffer);
  if (used + 1 >= bufferSize) return;
  // The check above keeps this unsigned subtraction from wrapping. With 8 bytes holding "GUI::",
  // used is 5 and room is 2, so "FONT" adds just "FO".
  size_t room = bufferSize - 1 - used;
  size_t n = std::strlen(piece);
  if (n > room) n = room;
  std::memcpy(buffer + used, piece, n);
  buffer[used + n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------

Allocator::~Allocator() = default;

void* Allocator::Alloc(const char* tag, size_t size) { return Alloc(tag, size, DefaultFlags(0)); }

void* Allocator::Alloc(size_t size) { return Alloc("unnamed block", size, DefaultFlags(0)); }

HeapAllocator::~HeapAllocator() {
  // A zero heap word means no heap was attached and there is nothing to release. The heap goes
  // before the block, because it lies on that memory.
  if (heapWord_ != 0) {
    MEM_destroyheap(static_cast<int>(heapWord_ & MEMF_HEAPMASK));
    MEM_free(reinterpret_cast<void*>(memoryBlock_));
  }
}

void* HeapAllocator::Alloc(const char* tag, size_t size, uint32_t flags) {
  // Or-ing merges the heap index bits and does not replace them, so with an attached heap the
  // caller's flags should name none.
  return MEM_alloc(tag, size, flags | heapWord_);
}

void HeapAllocator::Free(void* block) { MEM_free(block); }

uint32_t HeapAllocator::LargestFree() { return MEM_largestfree(static_cast<int>(heapWord_ & MEMF_HEAPMASK)); }

uint32_t HeapAllocator::TotalFree() { return MEM_totalfree(static_cast<int>(heapWord_ & MEMF_HEAPMASK)); }

uint32_t HeapAllocator::DefaultFlags(int index) {
  return index >= 0 && index < 3 ? kDefaultFlagsTable[index] : 0;
}

// Hands out the address of the singleton's own field, so a write through it changes what
// NUVEL_gameallocator returns.
KivoAllocator** HeapAllocator::AllocatorSlot() {
  NuvelMemory* memory = NuvelMemory::Instance();
  return memory ? memory->AllocatorSlot() : nullptr;
}

// Ownership of heap and block passes here. Earlier values are overwritten without being released,
// so attach once.
void HeapAllocator::AttachHeap(uint32_t heapWord, void* block) {
  heapWord_ = heapWord;
  memoryBlock_ = reinterpret_cast<uintptr_t>(block);
}

void KivoAllocator::Free(void* block) {
  if (block) MEM_free(block);
}

void* KivoAllocator::AllocAligned(const char* tag, size_t size, uint32_t flags, size_t alignment,
                                  size_t offset) {
  return MEM_allocaligned(tag, size, alignment, offset, flags | heapWord_);
}

// ---------------------------------------------------------------------------

bool NuvelMemory::CheckAllHeaps() { return MEM_checkallheaps(); }

NuvelMemory::~NuvelMemory() {
  delete allocator_;
  // The exchange needs a variable to compare with, and clears the pointer only if it still names
  // this object.
  NuvelMemory* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
}

bool NuvelMemory::Startup(size_t budget) {
  if (MEM_initmainheap(budget) == 0) return false;
  KivoAllocator* allocator = nullptr;
  if (void* block = MEM_alloc("System::KivoAllocator Instance", sizeof(KivoAllocator), 0))
    allocator = new (block) KivoAllocator();
  // Stored after the allocator is built, so a thread that sees the singleton through Instance also
  // sees finished objects.
  if (void* block = MEM_alloc("System::NuvelMemory Instance", sizeof(NuvelMemory), 0))
    g_instance.store(new (block) NuvelMemory(allocator));
  return true;
}

NuvelMemory* NuvelMemory::Instance() { return g_instance.load(std::memory_order_acquire); }

KivoAllocator* NUVEL_gameallocator() {
  NuvelMemory* memory = NuvelMemory::Instance();
  return memory ? memory->GetAllocator() : nullptr;
}

// Called by MEM_shutdown before heap 0 goes: the singleton lived in it.
void NUVEL_mainheapgone() { g_instance.store(nullptr); }

// ---------------------------------------------------------------------------

void* MEM_allocsystemfile(const char* tag, size_t size, uint32_t flags) {
  // The prefix takes 14 of the 127 characters, which leaves 113 for the caller's tag.
  char built[kMaxTag + 1];
  return MEM_alloc(PrefixedTag("SYSTEM::FILE::", tag, built), size, flags);
}

void* MEM_allocsystemfilealigned(const char* tag, size_t size, size_t alignment, size_t offset,
                                 uint32_t flags) {
  char built[kMaxTag + 1];
  return MEM_allocaligned(PrefixedTag("SYSTEM::FILE::", tag, built), size, alignment, offset, flags);
}

void* MEM_allocsgsm(const char* tag, size_t size, uint32_t flags) {
  char built[kMaxTag + 1];
  return MEM_alloc(PrefixedTag("SGSM::SHAPE::", tag, built), size, flags);
}

void* MEM_allocsgsmshape(const char* tag, size_t size, size_t alignment, size_t offset, uint32_t flags) {
  char built[kMaxTag + 1];
  return MEM_allocaligned(PrefixedTag("SGSM::SHAPE::", tag, built), size, alignment, offset, flags);
}

char* GLOBALNEW_makename(const char* tag, char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return buffer;
  // AppendCut measures the buffer with strlen, so it must start as an empty string.
  buffer[0] = 0;
  const char* category = nullptr;
  if (!tag) {
    category = "GLOBALNEW";
    tag = "Unnamed block of memory";
  } else {
    for (const TagCategory& row : kTagCategories) {
      if (std::strstr(tag, row.text)) {
        category = row.category;
        break;
      }
    }
    // Tested after the table, so a matching row wins over the tag's own "::": "AV::Decoder"
    // becomes "GUI::AV::Decoder", while "NET::Sock" matches no row and stays as it is.
    if (!category && !std::strstr(tag, "::")) category = "GLOBALNEW";
  }
  if (category) {
    AppendCut(buffer, bufferSize, category);
    AppendCut(buffer, bufferSize, "::");
  }
  AppendCut(buffer, bufferSize, tag);
  return buffer;
}
