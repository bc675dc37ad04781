// The dynamic loader: links a relocatable object (ELF32, little-endian) in
// place and constructs the typed objects it defines.
//
// Exported data (render methods, models, textures) arrives as relocatable
// objects (docs/formats/vorn-object.md). Opening one (`dlopen`) finds its
// symbol and string tables and indexes the symbols by the SysV ELF hash in
// 256 buckets; resolving it (`DynamicLoader::Resolve`) finds each undefined
// symbol in the other loaded objects (newest first), then in the library's
// symbol pool, then, for "RUNTIME_ALLOC::" names, from the run-time
// allocation registry's constructor; applies the relocations; and finally
// constructs the objects whose type has a constructor in the constructor
// registry ("RenderMethod" objects first, then the others in symbol order).
// Objects carry data only: nothing in them runs, and every function address
// a loaded object holds is the program's own, bound by name.
//
// A symbol table entry "__Type:::name" is rewritten in place to "name", 0,
// 0x7F, "Type", 0, so a symbol has a name and a type ("" without the prefix).
//
// The object may lie in one buffer or be split at file offset `begin`: the
// bytes before `begin` stay where they are (the linked data), the tail (the
// section header table, symbol, string and relocation sections) is only
// needed until `Close`. Before anything is patched the object is checked
// (sections inside their buffers, links and indices in range, tables whose
// sizes fit their entries, strings terminated, relocations inside their
// targets); a malformed object is refused with
// "dlopen: malformed object (<why>). Not loaded." and nothing is linked.
// Other diagnostics are printed through VORN::Print and loading goes on.
//
// Relocated words are 32-bit addresses: objects, the images they are loaded
// into and the program's data all lie below 2 GiB (the game heap, a non-PIE
// program). A value that does not fit is reported and not applied.
//
// Main thread only: the list of loaded objects is unguarded.
#pragma once

#include <cstdint>

#include "vorn/gfx/memory.h"

class DynamicLoader;

// The loader's record of one opened object.
struct LoadedObject {
  struct Section {
    uint8_t* data;  // translated sh_offset; null for sections without data
    uint32_t size;  // bytes reachable at `data`
    uint32_t type;
  };

  LoadedObject* next;      // global list, newest first
  LoadedObject* previous;
  char* strtab;
  uint32_t strtabSize;
  uint32_t resolved;
  uint32_t symbolCount;
  uint8_t* symtab;         // 16-byte entries
  uint8_t* sectionHeaders;
  uint8_t* elfHeader;
  int32_t buckets[256];    // -1 or a symbol index
  int32_t* chain;          // "VORN::dynamic symbols"
  uint8_t* defined;        // "VORN::dynamic symbols 2"
  DynamicLoader* owner;
  // Ours: the section data addresses, kept here so the file's section
  // headers are never rewritten.
  uint32_t sectionCount;
  Section* sections;       // "VORN::dynamic sections"
};

// What GetSymbol reports.
struct DynamicSymbol {
  const char* name;
  const char* type;
  void* address;
  uint32_t isObject;
};

// `dlopen` and `dlsym` keep their names in messages; they live here, never
// in the global namespace (the C library has both).
namespace DynamicLinking {
// Builds, checks and links the record of the loader's object; null when the
// object is refused.
LoadedObject* dlopen(DynamicLoader* loader);
// The address of the first defined symbol named `name`, or null.
void* dlsym(LoadedObject* object, const char* name);
}  // namespace DynamicLinking

class DynamicLoader : public VORN::HookAllocated {
 public:
  // One buffer of `begin` bytes.
  DynamicLoader(uint8_t* image, uint32_t begin);
  // Split at `begin`: the offsets from `begin` on lie in `second`, which
  // holds `secondBytes` bytes.
  DynamicLoader(uint8_t* image, uint32_t begin, uint8_t* second, uint32_t secondBytes);
  // The scene renderer's form: `size` bytes of data and, when given, the
  // relocation data: a 32-bit byte count, then the tail (".orp"). The count
  // must fit `relocationCount` bytes less its own four; else the object is
  // refused. Without relocation data the object is one buffer of `size`.
  DynamicLoader(uint8_t* data, uint32_t size, uint32_t relocationCount, uint8_t* relocationData);
  DynamicLoader(const DynamicLoader&) = delete;
  DynamicLoader& operator=(const DynamicLoader&) = delete;
  // Unloads what is still loaded.
  ~DynamicLoader();

  // SysV ELF hash of the name, each byte taken as a signed character.
  static uint32_t ElfHash(const char* name);

  // The address of the symbol with this name and type; false when none.
  bool GetAddr(const char* type, const char* name, void** address) const;
  // Index outside the table (or nothing loaded): every field 0.
  DynamicSymbol GetSymbol(uint32_t index) const;
  // From symbol *cursor upward, the first of this type; *cursor becomes its
  // index + 1.
  bool FindObject(const char* type, uint32_t* cursor, DynamicSymbol* symbol) const;
  bool FindModel(const char* type, uint32_t* cursor, void** address) const;

  // Relocates and constructs (once).
  void Resolve();
  void RunConstructors();
  void RunDestructors();
  // Unlinks the object and frees its tables; the linked data stays.
  void Close();
  void Unload();

  LoadedObject* Object() const { return object_; }
  bool IsResolved() const { return resolved_ != 0; }
  // Why the object's objects were not constructed (a stored render method
  // failed its check, RenderMethod::CheckStored); null when they were.
  const char* Refusal() const { return refusal_; }
  uint32_t DestructorCount() const { return destructorCount_; }
  uint8_t* Image() const { return image_; }

  // The newest loaded object (tests, the shutdown check).
  static LoadedObject* FirstLoaded();

 private:
  friend LoadedObject* DynamicLinking::dlopen(DynamicLoader* loader);

  struct DestructorPair {
    void (*destructor)(void* object);
    void* object;
  };
  struct RuntimeAllocation {
    void (*destructor)(void* object, uint32_t size);
    void* object;
    uint32_t size;
    RuntimeAllocation* next;
  };

  void Open();
  void* ResolveUndefined(uint8_t* symbol, const char* name, uint32_t* kind);

  LoadedObject* object_ = nullptr;
  uint32_t destructorCount_ = 0;
  DestructorPair* destructors_ = nullptr;
  uint32_t allocatedPairs_ = 0;
  RuntimeAllocation* allocations_ = nullptr;
  uint8_t* image_ = nullptr;
  uint32_t begin_ = 0;
  uint8_t* second_ = nullptr;
  uint32_t secondBytes_ = 0;
  uint32_t resolved_ = 0;
  bool refused_ = false;  // the adapter's relocation data did not fit
  const char* refusal_ = nullptr;
};
