/*
 * Sends each memory request either to the installed allocator or, while there is none, to the game
 * heap behind a header word. A request for the allocator passes through shared static buffers:
 * texts become 32-bit words, Build chains them into a list, and the block that comes back is
 * counted. The next request overwrites those buffers, so a list and its texts hold only for the
 * one call. Container hooks bypass the allocator but add to the same byte count, which balances
 * only if each free passes the size allocated.
 */
#include "vorn/data/alloc.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/memory.h"

namespace VornCore {

namespace {

// Null means the game heap serves requests; otherwise this holds one reference, given back by
// SetAllocator or ResetAllocator.
IAllocator* g_allocator = nullptr;
int32_t g_bytesInUse = 0;
bool g_detailed = false;
ContainerAllocFn g_containerAlloc = FallbackAlloc;
ContainerFreeFn g_containerFree = FallbackFree;

constexpr uint32_t kPlainBlock = 0;
constexpr uint32_t kAlignedBlock = 1;
constexpr char kFallbackTag[] = "VornCore";

// The request list and the texts it names: statics, so that every word of
// the list is a 32-bit address (the front end runs on the main thread only).
AllocAttribute g_nodes[6];
char g_tag[256];
char g_name[256];
char g_file[256];

// The limit is 0x80000000: an address of 0x7FFFFFFF still counts as low.
bool IsLow(const void* p) { return reinterpret_cast<uintptr_t>(p) < (uintptr_t{1} << 31); }

// Drops the upper address half, so it is right only for addresses that fit 32 bits, as low texts
// and the static buffers do.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A text's address as a list value: the text itself when it lies below
// 2 GiB, else a copy (cut to 255 characters) in the given static buffer.
uint32_t TextWord(const char* text, char (&copy)[256]) {
  // A null text gives the word 0, and its node still goes into the list.
  if (!text) return 0;
  if (IsLow(text)) return Word(text);
  std::snprintf(copy, sizeof copy, "%s", text);
  return Word(copy);
}

struct Node {
  uint32_t code;
  uint32_t value;
};

// Fills the shared nodes from the first on and links each to the next; the last gets null. The
// lists here have at most five entries and the array holds six; a longer one needs a larger array,
// as nothing checks the bound.
const uint32_t* Build(std::initializer_list<Node> nodes) {
  size_t i = 0;
  for (const Node& n : nodes) {
    g_nodes[i].code = n.code;
    g_nodes[i].value = n.value;
    g_nodes[i].next = i + 1 < nodes.size() ? &g_nodes[i + 1] : nullptr;
    ++i;
  }
  return reinterpret_cast<const uint32_t*>(&g_nodes[0]);
}

// Only the value 1 asks for detail; another non-zero flag leaves the choice to the global setting.
bool Detailed(int flag) { return flag == 1 || g_detailed; }

// A failed request leaves the count unchanged, matching the free functions, which ignore null.
void* Counted(void* block, uint32_t size) {
  if (block) g_bytesInUse += static_cast<int32_t>(size);
  return block;
}

const char* FormatTag(const char* file, int line) {
  std::snprintf(g_tag, sizeof g_tag, "%s(%d)", file ? file : "", line);
  g_tag[sizeof g_tag - 1] = 0;
  return g_tag;
}

}  // namespace

void SetAllocator(IAllocator* provider) {
  if (g_allocator) g_allocator->Release();
  // Cleared before the provider is asked, so a null answer, or a request made during that call,
  // finds the game heap and not the released allocator.
  g_allocator = nullptr;
  if (!provider) return;
  const uint32_t* list = Build({{0x1000003, 1}, {0x1000004, 1}, {0x1000002, 0}, {0x1000001, 16}});
  g_allocator = static_cast<IAllocator*>(provider->Alloc(1, list));
}

void ResetAllocator() {
  if (g_allocator) g_allocator->Release();
  g_allocator = nullptr;
  g_detailed = false;
}

IAllocator* GetAllocator() { return g_allocator; }

// The name reaches only an installed allocator; the heap path labels its block with the fixed tag.
void* Alloc(uint32_t size, uint32_t alignment, const char* name, int flag) {
  if (!g_allocator) return Counted(FallbackAlignedAlloc(size, alignment), size);
  const uint32_t n = TextWord(name, g_name);
  const uint32_t* list = Detailed(flag) ? Build({{kAttrDetailed, 1}, {kAttrName, n}, {kAttrAlignment, alignment}})
                                        : Build({{kAttrName, n}, {kAttrAlignment, alignment}});
  return Counted(g_allocator->Alloc(size, list), size);
}

void* AllocNamed(uint32_t size, const char* name, int flag) {
  if (!g_allocator) return Counted(FallbackAlloc(size, name), size);
  const uint32_t n = TextWord(name, g_name);
  const uint32_t* list = Detailed(flag) ? Build({{kAttrDetailed, 1}, {kAttrName, n}}) : Build({{kAttrName, n}});
  return Counted(g_allocator->Alloc(size, list), size);
}

// The tag is formatted before the allocator check because the heap path uses it as the block's
// label too. Being static, it goes into the list through Word without a copy.
void* AllocTagged(uint32_t size, const char* file, int line, int flag) {
  const char* tag = FormatTag(file, line);
  if (!g_allocator) return Counted(FallbackAlloc(size, tag), size);
  const uint32_t f = TextWord(file, g_file);
  const uint32_t l = static_cast<uint32_t>(line);
  const uint32_t* list =
      Detailed(flag) ? Build({{kAttrDetailed, 1}, {kAttrFile, f}, {kAttrLine, l}, {kAttrName, Word(tag)}})
                     : Build({{kAttrLine, l}, {kAttrFile, f}, {kAttrName, Word(tag)}});
  return Counted(g_allocator->Alloc(size, list), size);
}

void* AllocAlignedTagged(uint32_t size, uint32_t alignment, const char* file, int line, int flag) {
  const char* tag = FormatTag(file, line);
  if (!g_allocator) return Counted(FallbackAlignedAlloc(size, alignment), size);
  const uint32_t f = TextWord(file, g_file);
  const uint32_t l = static_cast<uint32_t>(line);
  const uint32_t* list = Detailed(flag) ? Build({{kAttrDetailed, 1},
                                                 {kAttrFile, f},
                                                 {kAttrLine, l},
                                                 {kAttrName, Word(tag)},
                                                 {kAttrAlignment, alignment}})
                                        : Build({{kAttrLine, l}, {kAttrFile, f}, {kAttrName, Word(tag)},
                                                 {kAttrAlignment, alignment}});
  return Counted(g_allocator->Alloc(size, list), size);
}

void Free(void* block, uint32_t size) {
  if (!block) return;
  g_bytesInUse -= static_cast<int32_t>(size);
  // Picks the route by what is installed now, not by where the block came from.
  if (g_allocator)
    g_allocator->Free(block, size);
  else
    FallbackFree(block, size);
}

int32_t GetBytesInUse() { return g_bytesInUse; }

void SetDetailedAttributes(bool on) { g_detailed = on; }
bool GetDetailedAttributes() { return g_detailed; }

// Each null hook is replaced on its own. Container blocks still held across a change go to the new
// release hook.
void SetContainerHooks(ContainerAllocFn allocate, ContainerFreeFn release) {
  g_containerAlloc = allocate ? allocate : FallbackAlloc;
  g_containerFree = release ? release : FallbackFree;
}

void* ContainerAlloc(uint32_t bytes, const char* tag) { return Counted(g_containerAlloc(bytes, tag), bytes); }

void ContainerFree(void* block, uint32_t bytes) {
  if (!block) return;
  g_bytesInUse -= static_cast<int32_t>(bytes);
  g_containerFree(block, bytes);
}

void* FallbackAlloc(uint32_t size, const char* tag) {
  // Keeps size + 4, header included, within the heap's limit.
  if (size > MEM_MAXALLOCSIZE - 4) return nullptr;
  auto* raw = static_cast<uint8_t*>(MEM_alloc(tag ? tag : kFallbackTag, size + 4, 0));
  if (!raw) return nullptr;
  std::memcpy(raw, &kPlainBlock, 4);
  return raw + 4;
}

void* FallbackAlignedAlloc(uint32_t size, uint32_t alignment) {
  if (size > MEM_MAXALLOCSIZE - 4) return nullptr;
  if (alignment < 4) alignment = 4;
  // The heap aligns the address 4 bytes into the block: the caller's address.
  auto* raw = static_cast<uint8_t*>(MEM_allocaligned(kFallbackTag, size + 4, alignment, 4, 0));
  if (!raw) return nullptr;
  std::memcpy(raw, &kAlignedBlock, 4);
  return raw + 4;
}

void FallbackFree(void* block, uint32_t) {
  if (!block) return;
  // The header sits directly before the caller's address, so only an address returned by the two
  // fallback allocators may come here.
  uint8_t* raw = static_cast<uint8_t*>(block) - 4;
  uint32_t word;
  std::memcpy(&word, raw, 4);
  // Both kinds are heap blocks that start at the header word; any other word
  // is no block of ours, and the heap is not handed it.
  if (word == kPlainBlock || word == kAlignedBlock) MEM_free(raw);
}

}  // namespace VornCore
