/*
 * Keeps named addresses in a hash table of pointers to separately allocated entries. AddSymbol
 * builds an entry and Insert places it and grows the table when needed; lookup and removal both go
 * through Slot. TypeRegistry files a constructor and a destructor under one type name in two such
 * pools. Stored names must not be altered, since both the slot and the size passed to Free are
 * worked out from them.
 */
#include "vorn/gfx/symbols.h"

#include <cstddef>
#include <cstring>

#include "vorn/gfx/memory.h"

namespace VORN {

constinit SymbolPool gSymbolPool;
constinit TypeRegistry gConstructorTypes;
constinit TypeRegistry gRuntimeAllocTypes;

// Four address bytes, the name and its zero: "ball" takes 4 + 4 + 1 = 9.
uint32_t SymbolEntry::BytesFor(const char* name) { return static_cast<uint32_t>(std::strlen(name)) + 5; }

uint32_t SymbolPool::Hash(const char* name) {
  uint32_t h = 0;
  for (const char* p = name; *p; ++p) {
    // Bytes above 0x7F are sign-extended, whether or not plain char is signed. For "ab" the hash
    // goes from 97 to 3107, which is home slot 35 in a table of 256.
    const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    h ^= (h << 5) ^ c;
  }
  return h;
}

const char* SymbolPool::AddSymbol(const char* name, void* address) {
  const uint32_t bytes = SymbolEntry::BytesFor(name);
  auto* entry = static_cast<SymbolEntry*>(Alloc(bytes, "VORN::SymbolEntry"));
  entry->address = Ptr32<void>(address);
  std::memcpy(entry->name, name, bytes - 4);
  Insert(entry);
  return entry->name;
}

// Ends only if a slot is empty, which Insert ensures by growing as soon as the table is full.
void SymbolPool::Place(SymbolEntry* entry) {
  uint32_t slot = Hash(entry->name) % size_;
  while (table_[slot]) slot = slot + 1 == size_ ? 0 : slot + 1;
  table_[slot] = entry;
  ++count_;
}

void SymbolPool::Insert(SymbolEntry* entry) {
  if (!table_) {
    table_ =
        static_cast<SymbolEntry**>(Alloc(size_ * sizeof(SymbolEntry*), "VORN::SymbolPool::mpSymbolTable"));
    std::memset(table_, 0, size_ * sizeof(SymbolEntry*));
  }
  Place(entry);
  if (count_ < size_) return;
  SymbolEntry** old = table_;
  const uint32_t oldSize = size_;
  size_ = oldSize * 2;
  table_ = static_cast<SymbolEntry**>(Alloc(size_ * sizeof(SymbolEntry*), "VORN::SymbolPool::mpSymbolTable"));
  std::memset(table_, 0, size_ * sizeof(SymbolEntry*));
  // Place counts each entry again as it moves.
  count_ = 0;
  for (uint32_t i = 0; i < oldSize; ++i) {
    // Only pointers move, so names returned by AddSymbol stay valid when the table grows.
    if (old[i]) Place(old[i]);
  }
  Free(old, oldSize * static_cast<uint32_t>(sizeof(SymbolEntry*)));
}

int32_t SymbolPool::Slot(const char* name) const {
  if (!table_) return -1;
  uint32_t slot = Hash(name) % size_;
  for (uint32_t n = 0; n <= size_; ++n) {
    const SymbolEntry* e = table_[slot];
    if (e && std::strcmp(e->name, name) == 0) return static_cast<int32_t>(slot);
    slot = slot + 1 == size_ ? 0 : slot + 1;
  }
  return -1;
}

void SymbolPool::RemoveSymbol(const char* name) {
  const int32_t slot = Slot(name);
  if (slot < 0) return;
  SymbolEntry* e = table_[slot];
  // The name passed in may be the entry's own copy, as it is not read after this.
  Free(e, SymbolEntry::BytesFor(e->name));
  table_[slot] = nullptr;
  --count_;
}

void* SymbolPool::FindSymbol(const char* name, int* found) const {
  const int32_t slot = Slot(name);
  // Tells a missing name from an entry whose stored address is null.
  if (found) *found = slot >= 0 ? 1 : 0;
  return slot >= 0 ? table_[slot]->address.get() : nullptr;
}

void SymbolPool::Clear() {
  if (!table_) return;
  for (uint32_t i = 0; i < size_; ++i) {
    if (SymbolEntry* e = table_[i]) {
      Free(e, SymbolEntry::BytesFor(e->name));
      table_[i] = nullptr;
    }
  }
  count_ = 0;
}

void SymbolPool::Destroy() {
  if (!table_) return;
  Clear();
  Free(table_, size_ * static_cast<uint32_t>(sizeof(SymbolEntry*)));
  // The size keeps its grown value, so a later insertion allocates a table that large.
  table_ = nullptr;
}

void TypeRegistry::Register(const char* type, void* constructor, void* destructor) {
  constructors_.AddSymbol(type, constructor);
  destructors_.AddSymbol(type, destructor);
}

void TypeRegistry::Unregister(const char* type) {
  constructors_.RemoveSymbol(type);
  destructors_.RemoveSymbol(type);
}

void* TypeRegistry::FindConstructor(const char* type) const {
  return constructors_.FindSymbol(type, nullptr);
}
void* TypeRegistry::FindDestructor(const char* type) const { return destructors_.FindSymbol(type, nullptr); }

void TypeRegistry::Destroy() {
  constructors_.Destroy();
  destructors_.Destroy();
}

}  // namespace VORN
