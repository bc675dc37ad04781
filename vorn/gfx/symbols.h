// The symbol pool: the library's table from names to 32-bit addresses, and
// the two type registries built on the same table.
//
// Loaded objects reach the program's data through the pool (render-method
// constant blocks, the published view-port matrices); the loader finds the
// constructors of the types it builds in the registries. Every address kept
// is a game object's: a static, a function or a block below 2 GiB.
//
// A pool starts with no table and a size of 256 slots; the first insertion
// allocates the table, and a table that becomes completely full doubles.
// Slots are probed linearly from the home slot; removal leaves a plain empty
// slot, so a search passes empty slots and stops at the first entry with the
// name, or after size + 1 slots.
#pragma once

#include <cstdint>

#include "platform/ptr32.h"

namespace VORN {

// One allocation: the address word, then the name with its terminating zero.
struct SymbolEntry {
  Ptr32<void> address;
  char name[1];  // the rest of the allocation

  static uint32_t BytesFor(const char* name);
};
static_assert(sizeof(Ptr32<void>) == 4);

class SymbolPool {
 public:
  static constexpr uint32_t kInitialSize = 256;

  constexpr SymbolPool() = default;
  ~SymbolPool() { Destroy(); }
  SymbolPool(const SymbolPool&) = delete;
  SymbolPool& operator=(const SymbolPool&) = delete;

  // Adds an entry (no check for one of the same name); returns the entry's
  // copy of the name.
  const char* AddSymbol(const char* name, void* address);
  // Removes the first entry of the name on its probe path.
  void RemoveSymbol(const char* name);
  // The first entry's address, found 1; no entry: 0 and found 0.
  void* FindSymbol(const char* name, int* found) const;
  // Frees every entry; the table stays.
  void Clear();
  // Clears and frees the table.
  void Destroy();

  static uint32_t Hash(const char* name);

  uint32_t Count() const { return count_; }
  uint32_t Size() const { return size_; }
  bool HasTable() const { return table_ != nullptr; }

 private:
  void Insert(SymbolEntry* entry);
  void Place(SymbolEntry* entry);
  int32_t Slot(const char* name) const;  // -1: none

  uint32_t count_ = 0;
  uint32_t size_ = kInitialSize;
  SymbolEntry** table_ = nullptr;
};

// Two pools side by side: type name to constructor, type name to destructor.
class TypeRegistry {
 public:
  constexpr TypeRegistry() = default;

  void Register(const char* type, void* constructor, void* destructor);
  void Unregister(const char* type);
  void* FindConstructor(const char* type) const;
  void* FindDestructor(const char* type) const;
  void Destroy();

  const SymbolPool& Constructors() const { return constructors_; }

 private:
  SymbolPool constructors_;
  SymbolPool destructors_;
};

// A function's address as a symbol-pool word.
template <typename F>
void* FunctionAddress(F* function) {
  return reinterpret_cast<void*>(function);
}

// The library's pool and its two registries: empty from static
// initialisation (constant-initialised) to exit; filled by Context::Init.
extern SymbolPool gSymbolPool;
extern TypeRegistry gConstructorTypes;   // built by the loader after relocation
extern TypeRegistry gRuntimeAllocTypes;  // made for "RUNTIME_ALLOC::" symbols

}  // namespace VORN
