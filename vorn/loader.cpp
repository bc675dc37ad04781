/*
 * Loads ELF32 objects that already sit in memory and makes their contents usable in place. dlopen
 * checks the image, builds a LoadedObject with a hashed symbol table and links it into the global
 * list g_loaded; Resolve then looks up undefined symbols, patches the relocated words inside the
 * image and runs the registered constructors on the typed symbols. The loader's constructors take
 * both steps in that order, and Unload drops the record and then runs the destructors. Symbol
 * names, section data and the objects constructed in place lie in the caller's buffers, which
 * therefore have to outlive the loader.
 */
#include "vorn/loader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vorn/gfx/rendermethod.h"
#include "vorn/gfx/symbols.h"
#include "vorn/gfx/tar.h"

namespace {

// File layout (ELF32, little-endian).
constexpr uint32_t kElfHeaderBytes = 52;
constexpr uint32_t kSectionHeaderBytes = 40;
constexpr uint32_t kSymbolBytes = 16;
constexpr uint32_t kRelocationBytes = 8;

constexpr uint32_t SHT_NULL = 0;
constexpr uint32_t SHT_SYMTAB = 2;
constexpr uint32_t SHT_STRTAB = 3;
constexpr uint32_t SHT_RELA = 4;
constexpr uint32_t SHT_NOBITS = 8;
constexpr uint32_t SHT_REL = 9;

// How a symbol got its address, kept in the st_other byte of its table entry. Resolve writes the
// last three there when it rewrites an import, and SymbolAddress reads the byte to know how
// st_value is meant.
constexpr uint8_t kKindAbsolute = 1;
constexpr uint8_t kKindOtherObject = 2;
constexpr uint8_t kKindPool = 4;
constexpr uint8_t kKindRuntime = 5;

// An undefined symbol with this prefix asks for an object made at load time. The length leaves out
// the terminating zero, so adding 15 to "RUNTIME_ALLOC::abc" gives "abc".
constexpr char kRuntimePrefix[] = "RUNTIME_ALLOC::";
constexpr uint32_t kRuntimePrefixLength = sizeof kRuntimePrefix - 1;
// Size of the array on Resolve's stack that keeps one name from being printed twice. Further
// distinct names are left out of the message.
constexpr uint32_t kMaxListedUnresolved = 32;

using ObjectConstructor = void (*)(void* object, void* loader, const char* symbol);
using ObjectDestructor = void (*)(void* object);
using RuntimeConstructor = void* (*)(const char* text, void* loader, uint32_t* size, uint32_t* keep,
                                     const char* fullName);
using RuntimeDestructor = void (*)(void* object, uint32_t size);

// Doubly linked through next and previous. ResolveUndefined walks it from the head, so when two
// other objects define the same name, the one loaded last supplies it.
LoadedObject* g_loaded = nullptr;  // newest first

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 78 56 34
// 12 reads as 0x12345678. Each byte is widened to unsigned before its shift, which keeps p[3] <<
// 24 out of the sign bit of an int.
uint32_t Rd32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Wr32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void Wr16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Section header fields.
uint32_t ShName(const uint8_t* h) { return Rd32(h); }
uint32_t ShType(const uint8_t* h) { return Rd32(h + 4); }
uint32_t ShOffset(const uint8_t* h) { return Rd32(h + 16); }
uint32_t ShSize(const uint8_t* h) { return Rd32(h + 20); }
uint32_t ShLink(const uint8_t* h) { return Rd32(h + 24); }
uint32_t ShInfo(const uint8_t* h) { return Rd32(h + 28); }

// Symbol fields.
uint32_t StName(const uint8_t* s) { return Rd32(s); }
uint32_t StValue(const uint8_t* s) { return Rd32(s + 4); }
uint32_t StSize(const uint8_t* s) { return Rd32(s + 8); }
uint8_t StInfo(const uint8_t* s) { return s[12]; }
uint8_t StOther(const uint8_t* s) { return s[13]; }
uint16_t StShndx(const uint8_t* s) { return Rd16(s + 14); }

// Covers kKindOtherObject, kKindPool and kKindRuntime. Kind 0 and kKindAbsolute fall outside.
bool IsImportKind(uint8_t kind) { return kind >= 2 && kind <= 5; }

// Width of the word a relocation type patches (0: it patches nothing).
uint32_t PatchWidth(uint32_t type) {
  // CheckObject bounds the offset of an entry by this width, and Resolve patches nothing where it
  // is 0. A type given a width here needs a matching case in Resolve's switch, which must not
  // write more bytes than that.
  switch (type) {
    case 2:
    case 4:
      return 4;
    case 5:
    case 6:
      return 2;
    default:
      return 0;
  }
}

// The object as the translation of its offsets sees it.
struct Buffers {
  uint8_t* image;
  // Both the size of the first buffer and the file offset at which the second one starts. With
  // begin 0x1000, offset 0x1010 is second + 0x10.
  uint32_t begin;
  uint8_t* second;
  uint32_t secondBytes;

  // The address of `bytes` bytes at file offset `offset`, or null when they
  // do not all lie in one buffer.
  uint8_t* Map(uint32_t offset, uint32_t bytes) const {
    // Comparing with the room that is left, instead of adding offset and bytes, cannot wrap. A
    // range that starts below begin and runs past it gives null even if a second buffer follows,
    // because the two are not adjacent in memory.
    if (offset < begin) return bytes <= begin - offset ? image + offset : nullptr;
    if (second) {
      const uint32_t rel = offset - begin;
      return rel <= secondBytes && bytes <= secondBytes - rel ? second + rel : nullptr;
    }
    // One buffer: the offset just past it maps to its end, any larger to null.
    return offset == begin && bytes == 0 ? image + offset : nullptr;
  }
};

bool NameIs(const char* names, uint32_t namesSize, uint32_t at, const char* want) {
  // With the zero included, ".symtab" does not match ".symtab2". The room left in the table is
  // tested before memcmp, so the comparison stays inside it.
  const size_t n = std::strlen(want) + 1;  // the terminating zero too
  return at < namesSize && namesSize - at >= n && std::memcmp(names + at, want, n) == 0;
}

// What dlopen needs from an object that passed the checks.
struct Layout {
  uint8_t* headers;
  uint32_t count;
  LoadedObject::Section* sections;
  int32_t symtab;  // section index or -1
  int32_t strtab;
};

// Every check made before anything is patched. Fills `sections` (count
// entries) and the indices of the symbol and string tables. Returns null
// when the object is sound, else why it is not (in `why`).
const char* CheckObject(const Buffers& b, Layout* out, char* why, size_t whySize) {
  // Formats the reason into the caller's buffer and returns that buffer, so a non-null result of
  // CheckObject means refusal. The text lives as long as `why` does.
  auto fail = [&](const char* format, uint32_t a = 0, uint32_t c = 0) {
    std::snprintf(why, whySize, format, a, c);
    return why;
  };
  // The fixed fields read below (section table offset, count and name table index) all lie within
  // the first 52 bytes, so this test has to come first.
  if (!b.image || b.begin < kElfHeaderBytes) return fail("ELF header past the first buffer");
  const uint32_t shoff = Rd32(b.image + 32);
  const uint32_t shnum = Rd16(b.image + 48);
  const uint32_t shstrndx = Rd16(b.image + 50);
  out->count = shnum;
  out->symtab = out->strtab = -1;
  uint8_t* headers = b.Map(shoff, shnum * kSectionHeaderBytes);
  if (!headers) return fail("section header table at %u outside its buffer", shoff);
  out->headers = headers;
  if (shnum == 0) return nullptr;

  LoadedObject::Section* s = out->sections;
  for (uint32_t i = 0; i < shnum; ++i) {
    const uint8_t* h = headers + i * kSectionHeaderBytes;
    const uint32_t type = ShType(h);
    // Entries that keep null data are those without bytes in the file. ValidSection and Resolve
    // rely on that null to leave them alone.
    s[i] = {nullptr, 0, type};
    // A SHT_NOBITS header states a size but owns no file bytes, so its offset is not mapped and
    // its recorded size stays 0.
    if (type == SHT_NULL || type == SHT_NOBITS) continue;
    s[i].data = b.Map(ShOffset(h), ShSize(h));
    if (!s[i].data) return fail("section %u at offset %u outside its buffer", i, ShOffset(h));
    s[i].size = ShSize(h);
  }
  // Sections must not share bytes with each other or with the header table:
  // relocations patch their targets after these checks, and a target lying
  // over the symbol or string table would change what was checked.
  {
    struct Span { uint64_t begin, end; uint32_t index; };
    std::vector<Span> spans;
    spans.reserve(shnum + 1);
    // The header table takes part under index shnum, one past the last section. In an object of 7
    // sections, "sections 3 and 7 overlap" means section 3 lies over the header table.
    spans.push_back({shoff, uint64_t{shoff} + uint64_t{shnum} * kSectionHeaderBytes, shnum});
    for (uint32_t i = 0; i < shnum; ++i) {
      // An empty section shares no byte with anything, yet a zero-length span inside another one
      // would be reported as an overlap.
      if (!s[i].data || s[i].size == 0) continue;
      const uint32_t offset = ShOffset(headers + i * kSectionHeaderBytes);
      spans.push_back({offset, uint64_t{offset} + s[i].size, i});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& c) { return a.begin < c.begin; });
    // After sorting by start, testing neighbours is enough: if a later span starts before an
    // earlier one ends, so does the span right after that earlier one. Spans 100..140 and 130..150
    // are refused, while 100..140 and 140..150 merely touch and pass.
    for (size_t k = 1; k < spans.size(); ++k) {
      if (spans[k].begin < spans[k - 1].end) {
        return fail("sections %u and %u overlap", std::min(spans[k - 1].index, spans[k].index),
                    std::max(spans[k - 1].index, spans[k].index));
      }
    }
  }
  if (shstrndx >= shnum) return fail("section name table index %u of %u sections", shstrndx, shnum);
  const LoadedObject::Section& names = s[shstrndx];
  // A section without file bytes has size 0 here and is refused as well. The final zero means that
  // a name starting inside the table also ends inside it.
  if (names.size == 0 || names.data[names.size - 1] != 0) return fail("section name table not terminated");
  const char* nameText = reinterpret_cast<const char*>(names.data);
  for (uint32_t i = 0; i < shnum; ++i) {
    const uint8_t* h = headers + i * kSectionHeaderBytes;
    if (ShName(h) >= names.size) return fail("name of section %u outside the section name table", i);
    const uint32_t type = ShType(h);
    // Resolve uses the info field of a SHT_REL section as an index into the section array without
    // testing it again.
    if (type == SHT_SYMTAB || type == SHT_REL) {
      if (ShLink(h) >= shnum || ShInfo(h) >= shnum) return fail("link of section %u out of range", i);
    }
    // Type and name must both fit, and the first match wins; later sections of the same name are
    // ignored.
    if (type == SHT_SYMTAB && out->symtab < 0 && NameIs(nameText, names.size, ShName(h), ".symtab")) {
      out->symtab = static_cast<int32_t>(i);
    }
    if (type == SHT_STRTAB && out->strtab < 0 && NameIs(nameText, names.size, ShName(h), ".strtab")) {
      out->strtab = static_cast<int32_t>(i);
    }
  }
  if (out->symtab < 0) return nullptr;  // no symbols: nothing below is used

  const LoadedObject::Section& symbols = s[out->symtab];
  if (symbols.size % kSymbolBytes != 0) return fail("symbol table of %u bytes", symbols.size);
  const uint32_t symbolCount = symbols.size / kSymbolBytes;
  // Stays 0 without a string table, which is accepted as long as there are no symbols to name.
  const uint32_t strtabSize = out->strtab >= 0 ? s[out->strtab].size : 0;
  if (symbolCount > 0) {
    if (strtabSize == 0) return fail("symbols without a string table");
    if (s[out->strtab].data[strtabSize - 1] != 0) return fail("string table not terminated");
  }
  for (uint32_t i = 0; i < symbolCount; ++i) {
    const uint8_t* sym = symbols.data + i * kSymbolBytes;
    if (StName(sym) >= strtabSize) return fail("name of symbol %u outside the string table", i);
    // A symbol of this file (not an absolute address, not an import the
    // loader wrote) is an object the registries may construct in place: it
    // must lie inside its section.
    const uint32_t shndx = StShndx(sym);
    const uint8_t kind = StOther(sym);
    if (shndx == 0 || shndx >= shnum || kind == kKindAbsolute || IsImportKind(kind)) continue;
    // Added in 64 bits, since st_value 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and
    // pass.
    const uint64_t end = uint64_t{StValue(sym)} + StSize(sym);
    if (end > s[shndx].size) return fail("symbol %u past the end of section %u", i, shndx);
  }
  for (uint32_t i = 0; i < shnum; ++i) {
    if (s[i].type != SHT_REL) continue;
    const uint8_t* h = headers + i * kSectionHeaderBytes;
    if (s[i].size % kRelocationBytes != 0) return fail("relocation section %u of %u bytes", i, s[i].size);
    const LoadedObject::Section& target = s[ShInfo(h)];
    for (uint32_t e = 0; e < s[i].size / kRelocationBytes; ++e) {
      const uint8_t* r = s[i].data + e * kRelocationBytes;
      const uint32_t info = Rd32(r + 4);
      // The symbol index is the upper 24 bits of the info word and the type the lower 8: 0x1205 is
      // symbol 18 with type 5. Resolve indexes the symbol table with it unchecked.
      if ((info >> 8) >= symbolCount) return fail("relocation %u of section %u names no symbol", e, i);
      const uint32_t width = PatchWidth(info & 0xFF);
      // Tests for room without adding. In a target of 10 bytes, offset 8 leaves 2, enough for a
      // patch of 2 bytes but not for one of 4.
      if (width != 0 && (Rd32(r) > target.size || target.size - Rd32(r) < width)) {
        return fail("relocation %u of section %u patches outside its target", e, i);
      }
    }
  }
  return nullptr;
}

// "__Type:::name" becomes "name", 0, 0x7F, "Type", 0 (three bytes shorter;
// the rest is cleared).
void RewriteTypedNames(char* text, uint32_t size) {
  // Walks the table string by string with strlen, so the text must end in a zero. The file's own
  // bytes are changed, and this has to happen before the symbols are hashed, because the look-ups
  // hash the shortened name.
  uint32_t p = 0;
  while (p < size) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(text + p));
    char* s = text + p;
    // Five characters is the least that can hold "__" and ":::". Strings without the mark, or with
    // a type of 128 characters or more, stay as they are.
    if (length >= 5 && s[0] == '_' && s[1] == '_') {
      const char* mark = std::strstr(s + 2, ":::");
      const uint32_t typeLength = mark ? static_cast<uint32_t>(mark - (s + 2)) : 0;
      if (mark && typeLength < 128) {
        // The type is copied aside because moving the name to the front may overwrite it.
        char type[128];
        std::memcpy(type, s + 2, typeLength);
        // For "__Tex:::ab" the length is 10 and the type takes 3, which leaves 2 for the name. The
        // result is "ab", 0, 0x7F, "Tex" and four zeros.
        const uint32_t nameLength = length - typeLength - 5;
        std::memmove(s, mark + 3, nameLength);
        s[nameLength] = 0;
        s[nameLength + 1] = 0x7F;
        std::memcpy(s + nameLength + 2, type, typeLength);
        // The fourth zero falls on the string's old terminator, so the rewritten text fills
        // exactly the same length + 1 bytes and the string after it is untouched.
        std::memset(s + nameLength + 2 + typeLength, 0, 4);
      }
    }
    // Steps by the old length, which passes over the type text written behind the name instead of
    // reading it as another string.
    p += length + 1;
  }
}

// A name that does not end inside the string table reads as empty.
const char* SymbolName(const LoadedObject* o, uint32_t index) {
  const uint32_t at = StName(o->symtab + index * kSymbolBytes);
  if (at >= o->strtabSize || !std::memchr(o->strtab + at, 0, o->strtabSize - at)) return "";
  return o->strtab + at;
}

// The type sits right behind the name's terminator, marked by 0x7F as RewriteTypedNames left it. A
// symbol without that mark has the type "", so callers can compare the result without a null test.
const char* SymbolType(const LoadedObject* o, uint32_t index) {
  const uint32_t at = StName(o->symtab + index * kSymbolBytes);
  if (at >= o->strtabSize) return "";
  const uint32_t end = at + static_cast<uint32_t>(strnlen(o->strtab + at, o->strtabSize - at));
  if (end + 1 < o->strtabSize && static_cast<uint8_t>(o->strtab[end + 1]) == 0x7F) return o->strtab + end + 2;
  return "";
}

// Index 0 is ELF's mark for an undefined symbol. Null data rules out sections that have no bytes
// in the file.
bool ValidSection(const LoadedObject* o, uint32_t shndx) {
  return shndx != 0 && shndx < o->sectionCount && o->sections[shndx].data;
}

// The address a symbol stands for; null when it has none. Imports that the
// loader rewrote hold a signed offset from section 1.
void* SymbolAddress(const LoadedObject* o, uint32_t index) {
  const uint8_t* sym = o->symtab + index * kSymbolBytes;
  const uint8_t kind = StOther(sym);
  const uint32_t value = StValue(sym);
  if (kind == kKindAbsolute) return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
  const uint32_t shndx = StShndx(sym);
  if (!ValidSection(o, shndx)) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(o->sections[shndx].data);
  // The offset is signed because an import may lie below section 1. A stored 0xFFFFFF00 means
  // 0x100 bytes before its start.
  if (IsImportKind(kind)) return reinterpret_cast<void*>(base + static_cast<intptr_t>(static_cast<int32_t>(value)));
  return reinterpret_cast<void*>(base + value);
}

// The head moves only when o is the head. Clearing both links at the end leaves the record without
// pointers into the list.
void Unlink(LoadedObject* o) {
  if (o->previous) {
    o->previous->next = o->next;
  } else if (g_loaded == o) {
    g_loaded = o->next;
  }
  if (o->next) o->next->previous = o->previous;
  o->next = o->previous = nullptr;
}

// VORN::Free is given sizes, so symbolCount and sectionCount must still hold the values used for
// the allocations. The image is not released here, as the record merely points into it.
void FreeRecord(LoadedObject* o) {
  VORN::Free(o->chain, o->symbolCount * 4);
  VORN::Free(o->defined, o->symbolCount);
  VORN::Free(o->sections, o->sectionCount * static_cast<uint32_t>(sizeof(LoadedObject::Section)));
  VORN::Free(o, sizeof(LoadedObject));
}

// The texture constructors' look-up of shapes the symbol pool lacks: the
// loading object's "SHAPE" symbols.
void* LoaderShape(void* loader, const char* name, const char* type) {
  void* address = nullptr;
  if (!loader || !static_cast<DynamicLoader*>(loader)->GetAddr(type, name, &address)) return nullptr;
  return address;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace DynamicLinking {

// Returns a record linked at the head of g_loaded, or null after printing why the object was
// refused. Undefined symbols are left for Resolve.
LoadedObject* dlopen(DynamicLoader* loader) {
  const Buffers b{loader->image_, loader->begin_, loader->second_, loader->secondBytes_};
  char why[160];
  auto refuse = [&](const char* reason) {
    VORN::Print(0, "dlopen: malformed object (%s). Not loaded.\n", reason);
    return nullptr;
  };
  if (!b.image || b.begin < kElfHeaderBytes) return refuse("ELF header past the first buffer");

  auto* o = static_cast<LoadedObject*>(VORN::Alloc(sizeof(LoadedObject), "VORN::LoadedObject"));
  if (!o) return refuse("out of memory");
  // FreeRecord may run on a half-built record below, and then has to see null pointers and zero
  // counts rather than stray values.
  std::memset(o, 0, sizeof *o);
  o->owner = loader;
  o->elfHeader = b.image;
  // Read ahead of CheckObject because that function fills the array allocated here. It takes its
  // count from the same header field, so the array has one entry for each section it visits.
  o->sectionCount = Rd16(b.image + 48);
  if (o->sectionCount) {
    o->sections = static_cast<LoadedObject::Section*>(VORN::Alloc(
        o->sectionCount * static_cast<uint32_t>(sizeof(LoadedObject::Section)), "VORN::dynamic sections"));
    if (!o->sections) {
      FreeRecord(o);
      return refuse("out of memory");
    }
  }
  Layout layout{nullptr, 0, o->sections, -1, -1};
  if (const char* reason = CheckObject(b, &layout, why, sizeof why)) {
    FreeRecord(o);
    return refuse(reason);
  }
  o->sectionHeaders = layout.headers;

  // The section walk: what is not supported is said and skipped.
  const uint32_t shstrndx = Rd16(b.image + 50);
  for (uint32_t i = 0; i < o->sectionCount; ++i) {
    const uint8_t* h = layout.headers + i * kSectionHeaderBytes;
    const uint32_t type = ShType(h);
    switch (type) {
      case SHT_NULL:
      case 1:
      case 0x70000005:
      case 0x70000006:
      case 0x7FFFF420:
      case 0x7FFFF421:
      case SHT_SYMTAB:
      case SHT_STRTAB:
      case SHT_REL:
        break;
      case SHT_RELA:
        if (ShSize(h) != 0) VORN::Print(0, "dlopen: non empty SHT_RELA section seen. Not supported.\n");
        break;
      case 5:
      case 6:
        VORN::Print(0, "dlopen: SHT_HASH section seen. Not supported.\n");
        break;
      case SHT_NOBITS:
        if (ShSize(h) != 0) VORN::Print(0, "dlopen: SHT_NOBITS section with data seen. Not supported.\n");
        break;
      case 10:
        VORN::Print(0, "dlopen: SHT_SHLIB section seen. Not supported.\n");
        break;
      case 11:
        VORN::Print(0, "dlopen: SHT_DYNSYM section seen. Not supported.\n");
        break;
      default:
        VORN::Print(0, "Unknown section type %d (section %d). Aborting dynamic loading.\n", static_cast<int>(type),
                    static_cast<int>(i));
        break;
    }
  }
  (void)shstrndx;

  // An index of -1 ends a chain. The buckets are set even when there is no symbol table, since
  // such a record is still linked and returned, and its look-ups then end at once.
  for (int32_t& bucket : o->buckets) bucket = -1;
  if (layout.symtab < 0) {
    VORN::Print(0, "dlopen: Failed to find a symbol table. Aborting\n");
  } else {
    const LoadedObject::Section& symbols = o->sections[layout.symtab];
    o->symtab = symbols.data;
    o->symbolCount = symbols.size / kSymbolBytes;
    if (layout.strtab >= 0) {
      o->strtab = reinterpret_cast<char*>(o->sections[layout.strtab].data);
      o->strtabSize = o->sections[layout.strtab].size;
      RewriteTypedNames(o->strtab, o->strtabSize);
    }
    if (o->symbolCount) {
      o->chain = static_cast<int32_t*>(VORN::Alloc(o->symbolCount * 4, "VORN::dynamic symbols"));
      o->defined = static_cast<uint8_t*>(VORN::Alloc(o->symbolCount, "VORN::dynamic symbols 2"));
      if (!o->chain || !o->defined) {
        // The record is not in g_loaded yet, so freeing it is enough and Unlink is not needed.
        FreeRecord(o);
        return refuse("out of memory");
      }
    }
    for (uint32_t i = 0; i < o->symbolCount; ++i) {
      const uint8_t* sym = o->symtab + i * kSymbolBytes;
      // The low 8 bits of the hash choose one of the buckets: "ab" hashes to 0x672 and goes to
      // bucket 0x72. dlsym and GetAddr must reduce the hash in the same way.
      const uint32_t bucket = DynamicLoader::ElfHash(SymbolName(o, i)) & 0xFF;
      // Each symbol is pushed at the front of its chain, so of several symbols with one name the
      // highest index is met first.
      o->chain[i] = o->buckets[bucket];
      o->buckets[bucket] = static_cast<int32_t>(i);
      // Recorded before Resolve gives imports a section index of 1. From then on this array alone
      // tells what the file itself defined, and dlsym and RunConstructors depend on it.
      o->defined[i] = StShndx(sym) != 0 && StShndx(sym) < o->sectionCount ? 1 : 0;
    }
  }

  // Linked as the last step, so none of the refusals above leaves a trace in the list.
  o->next = g_loaded;
  if (g_loaded) g_loaded->previous = o;
  g_loaded = o;
  return o;
}

// Finds a symbol that the object itself defines, by name without regard to type. ResolveUndefined
// uses it to search the other loaded objects.
void* dlsym(LoadedObject* o, const char* name) {
  if (!o) return nullptr;
  const uint32_t bucket = DynamicLoader::ElfHash(name) & 0xFF;
  for (int32_t j = o->buckets[bucket]; j != -1; j = o->chain[j]) {
    if (j < 0 || static_cast<uint32_t>(j) >= o->symbolCount) {
      VORN::Print(0, "dlsym: Internal error. Bad j value %d (chain size %d)!\n", j, static_cast<int>(o->symbolCount));
      return nullptr;
    }
    // Skipping symbols the file did not define keeps an object from passing on addresses it
    // imported from elsewhere.
    if (o->defined[j] && std::strcmp(SymbolName(o, j), name) == 0) {
      const uint8_t* sym = o->symtab + j * kSymbolBytes;
      const LoadedObject::Section& s = o->sections[StShndx(sym)];
      return s.data ? s.data + StValue(sym) : nullptr;
    }
  }
  return nullptr;
}

}  // namespace DynamicLinking

// ---------------------------------------------------------------------------

DynamicLoader::DynamicLoader(uint8_t* image, uint32_t begin) : image_(image), begin_(begin) {
  Open();
  Resolve();
}

DynamicLoader::DynamicLoader(uint8_t* image, uint32_t begin, uint8_t* second, uint32_t secondBytes)
    : image_(image), begin_(begin), second_(second), secondBytes_(secondBytes) {
  Open();
  Resolve();
}

// Despite its name, relocationCount is the size of relocationData in bytes. The first four bytes
// hold the length of the tail that follows: with 20 bytes in all, a tail of 16 is accepted and one
// of 17 refused. A null relocationData means the object is one buffer.
DynamicLoader::DynamicLoader(uint8_t* data, uint32_t size, uint32_t relocationCount, uint8_t* relocationData)
    : image_(data), begin_(size) {
  if (relocationData) {
    // The size is tested before the read, so fewer than four bytes are never read as a length. The
    // same test guards the subtraction below from wrapping.
    const uint32_t tail = relocationCount >= 4 ? Rd32(relocationData) : 0;
    if (relocationCount < 4 || tail > relocationCount - 4) {
      VORN::Print(0, "dlopen: malformed object (relocation data of %u bytes holds no tail of %u). Not loaded.\n",
                  relocationCount, tail);
      refused_ = true;
    } else {
      second_ = relocationData + 4;
      secondBytes_ = tail;
    }
  }
  Open();
  Resolve();
}

DynamicLoader::~DynamicLoader() { Unload(); }

void DynamicLoader::Open() {
  // Set before anything is loaded, because the constructors that may ask for shapes run later,
  // from Resolve.
  VORN::SetShapeLoaderHook(LoaderShape);
  if (refused_) return;
  object_ = DynamicLinking::dlopen(this);
}

uint32_t DynamicLoader::ElfHash(const char* name) {
  uint32_t h = 0;
  for (const char* p = name; *p; ++p) {
    // Characters count as signed, so a byte of 0x80 adds -128 rather than 128. The cast makes this
    // the same on hosts where plain char is unsigned.
    h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    const uint32_t g = h & 0xF0000000u;
    // Folds the top four bits back into the low part, after which they are cleared, so h stays
    // below 2^28 and the next shift loses nothing. From 0x12345678, g is 0x10000000 and the result
    // 0x02345668.
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

LoadedObject* DynamicLoader::FirstLoaded() { return g_loaded; }

// Needs both name and type to match; a symbol without a type is found with "". Unlike dlsym it
// also returns imports once Resolve has rewritten them. `address` may be null to ask just whether
// the symbol exists, and it is left untouched on failure.
bool DynamicLoader::GetAddr(const char* type, const char* name, void** address) const {
  const LoadedObject* o = object_;
  if (!o) return false;
  const uint32_t bucket = ElfHash(name) & 0xFF;
  for (int32_t i = o->buckets[bucket]; i != -1; i = o->chain[i]) {
    if (i < 0 || static_cast<uint32_t>(i) >= o->symbolCount) {
      VORN::Print(0, "DynamicLoader::GetAddr() -- INTERNAL ERROR: Bad i value %d (chain size %d)!\n", i,
                  static_cast<int>(o->symbolCount));
      return false;  // the chain goes nowhere sound from here
    }
    if (std::strcmp(SymbolName(o, i), name) != 0 || std::strcmp(SymbolType(o, i), type) != 0) continue;
    const uint8_t* sym = o->symtab + i * kSymbolBytes;
    // An absolute symbol needs no section. Another match without a place is passed over, so a
    // symbol of the same name further down the chain can still answer.
    if (StOther(sym) != kKindAbsolute && !ValidSection(o, StShndx(sym))) continue;
    if (address) *address = SymbolAddress(o, i);
    return true;
  }
  return false;
}

// An index past the table, or no loaded object, gives null names and address. The last field is 0
// for an import and 1 otherwise.
DynamicSymbol DynamicLoader::GetSymbol(uint32_t index) const {
  const LoadedObject* o = object_;
  if (!o || index >= o->symbolCount) return DynamicSymbol{nullptr, nullptr, nullptr, 0};
  const uint8_t kind = StOther(o->symtab + index * kSymbolBytes);
  return DynamicSymbol{SymbolName(o, index), SymbolType(o, index), SymbolAddress(o, index),
                       IsImportKind(kind) ? 0u : 1u};
}

// Start with *cursor at 0 and call again with the same cursor to go through the matches: one at
// index 4 leaves it at 5. When nothing more matches, the cursor keeps its value.
bool DynamicLoader::FindObject(const char* type, uint32_t* cursor, DynamicSymbol* symbol) const {
  const LoadedObject* o = object_;
  if (!o) return false;
  for (uint32_t i = *cursor; i < o->symbolCount; ++i) {
    if (std::strcmp(SymbolType(o, i), type) != 0) continue;
    if (symbol) *symbol = GetSymbol(i);
    *cursor = i + 1;
    return true;
  }
  return false;
}

// True says that a symbol of this type exists; the address handed out can still be null if the
// symbol has no place in memory.
bool DynamicLoader::FindModel(const char* type, uint32_t* cursor, void** address) const {
  DynamicSymbol symbol{};
  if (!FindObject(type, cursor, &symbol)) return false;
  if (address) *address = symbol.address;
  return true;
}

// Tries the other loaded objects, then the symbol pool, then the runtime constructors, and stops
// at the first that knows the name. *kind is written on success alone, so the caller's 0 means not
// found.
void* DynamicLoader::ResolveUndefined(uint8_t* symbol, const char* name, uint32_t* kind) {
  (void)symbol;
  for (LoadedObject* other = g_loaded; other; other = other->next) {
    // This object is already in the list, since dlopen linked it before Resolve began.
    if (other == object_) continue;
    if (void* address = DynamicLinking::dlsym(other, name)) {
      *kind = kKindOtherObject;
      return address;
    }
  }
  int found = 0;
  void* address = VORN::gSymbolPool.FindSymbol(name, &found);
  // The flag decides, not the address, so a pool entry whose address is null still counts as
  // found.
  if (found) {
    *kind = kKindPool;
    return address;
  }
  if (std::strncmp(name, kRuntimePrefix, kRuntimePrefixLength) != 0) return nullptr;
  // Recovers the index from the pointer, which must therefore point at an entry of this object's
  // own symbol table.
  const uint32_t index = static_cast<uint32_t>((symbol - object_->symtab) / kSymbolBytes);
  const char* type = SymbolType(object_, index);
  auto construct = reinterpret_cast<RuntimeConstructor>(VORN::gRuntimeAllocTypes.FindConstructor(type));
  if (!construct) return nullptr;
  auto destroy = reinterpret_cast<RuntimeDestructor>(VORN::gRuntimeAllocTypes.FindDestructor(type));
  uint32_t size = 0, keep = 0;
  void* object = construct(name + kRuntimePrefixLength, this, &size, &keep, name);
  if (!object) return nullptr;
  // By setting keep, the constructor hands the object to this loader for RunDestructors to
  // destroy. With keep at 0 nothing here ever destroys it.
  if (keep) {
    auto* node = static_cast<RuntimeAllocation*>(VORN::Alloc(sizeof(RuntimeAllocation), "VORN::RuntimeAllocation"));
    if (node) {
      *node = RuntimeAllocation{destroy, object, size, allocations_};
      allocations_ = node;
    }
  }
  *kind = kKindRuntime;
  return object;
}

void DynamicLoader::Resolve() {
  LoadedObject* o = object_;
  if (!o || o->resolved) return;
  // Set before the work starts: the patches add to the words in place, so a second run would add
  // each address twice.
  o->resolved = 1;
  bool anyFailed = false;
  uint32_t listed[kMaxListedUnresolved];
  uint32_t listedCount = 0;
  // Without a symbol table the relocation sections were not checked and are skipped whole.
  for (uint32_t s = 0; o->symtab && s < o->sectionCount; ++s) {
    if (o->sections[s].type != SHT_REL) continue;
    const uint8_t* h = o->sectionHeaders + s * kSectionHeaderBytes;
    const LoadedObject::Section& target = o->sections[ShInfo(h)];
    const uint32_t entries = o->sections[s].size / kRelocationBytes;
    for (uint32_t e = 0; e < entries; ++e) {
      const uint8_t* r = o->sections[s].data + e * kRelocationBytes;
      const uint32_t offset = Rd32(r);
      const uint32_t type = Rd32(r + 4) & 0xFF;
      const uint32_t index = Rd32(r + 4) >> 8;
      uint8_t* sym = o->symtab + index * kSymbolBytes;
      const char* name = SymbolName(o, index);
      uint64_t S = 0;
      const uint32_t symbolType = StInfo(sym) & 0xF;
      // S stays 0 for such a symbol, so the patch below puts back the value the word already had.
      if (symbolType > 3) {
        VORN::Print(0, "dlopen: Relocation to a symbol type I don't understand! (symbol %s type %d)\n", name,
                    static_cast<int>(symbolType));
      } else if (StShndx(sym) != 0 && StShndx(sym) < o->sectionCount) {
        S = reinterpret_cast<uintptr_t>(SymbolAddress(o, index));
      } else {
        uint32_t kind = 0;
        void* address = ResolveUndefined(sym, name, &kind);
        // Both tests are needed, because a pool symbol may have been found with a null address.
        if (!address && kind == 0) {
          if (!anyFailed) {
            VORN::Print(0, "\n------------------------------------\n");
            VORN::Print(0,
                        "ERROR: DynamicLoader::Resolve - Failed to resolve the following undefined\n"
                        "relocation symbol(s):\n\n");
          }
          anyFailed = true;
          const uint32_t at = StName(sym);
          bool seen = false;
          // Names are told apart by their offset in the string table, so a symbol used by many
          // relocations is listed once.
          for (uint32_t k = 0; k < listedCount; ++k) seen = seen || listed[k] == at;
          if (!seen && listedCount < kMaxListedUnresolved) {
            listed[listedCount++] = at;
            VORN::Print(0, "   %s\n", name);
          }
          continue;  // nothing is patched with an address never found
        }
        S = reinterpret_cast<uintptr_t>(address);
        // Later references find the address through section 1.
        const uintptr_t base = o->sectionCount > 1 ? reinterpret_cast<uintptr_t>(o->sections[1].data) : 0;
        // With section 1 at 0x500000 and the symbol at 0x4FFF00, the difference is -0x100 and is
        // stored as 0xFFFFFF00. If it does not fit in 32 signed bits, the symbol stays undefined
        // and the next relocation to it searches again.
        const int64_t delta = static_cast<int64_t>(S) - static_cast<int64_t>(base);
        if (base && delta >= INT32_MIN && delta <= INT32_MAX) {
          // Section index, value and kind belong together: the index sends later relocations to
          // the SymbolAddress branch above, and the kind makes SymbolAddress read the value as
          // signed.
          Wr16(sym + 14, 1);
          Wr32(sym + 4, static_cast<uint32_t>(static_cast<int32_t>(delta)));
          sym[13] = static_cast<uint8_t>(kind);
        }
      }
      // Pointers may be wider than the 32-bit words being patched. The word is left alone from
      // 0x80000000 upwards, but the symbol rewritten above still gives its full address through
      // GetAddr.
      if (PatchWidth(type) != 0 && S >= (uint64_t{1} << 31)) {
        VORN::Print(0, "dlopen: Address of symbol %s (%llx) does not fit a 32-bit word. Not applied.\n", name,
                    static_cast<unsigned long long>(S));
        continue;
      }
      if (PatchWidth(type) == 0 || !target.data) continue;  // nothing to patch (offset unchecked)
      uint8_t* P = target.data + offset;
      const uint32_t s32 = static_cast<uint32_t>(S);
      switch (type) {
        case 0:
        case 1:
        case 3:
          break;
        case 2:
          // SHT_REL entries carry no addend of their own, so the word in the file serves as one:
          // 0x10 with a symbol at 0x400000 becomes 0x400010.
          Wr32(P, Rd32(P) + s32);
          break;
        case 4: {
          const uint32_t word = Rd32(P);
          const uint32_t p4 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(P) + 4);
          // The low 26 bits count words, not bytes. A field of 0x10 with a symbol at 0x200000
          // gives T = 0x200040, which is stored as 0x80010 beside the unchanged upper six bits.
          const uint32_t T = s32 + (word & 0x03FFFFFFu) * 4;
          if ((T ^ p4) & 0xFC000000u) {
            VORN::Print(0,
                        "dlopen: Result of patching jmp instruction is outside of range of possible jump. (%x vs. "
                        "%x) Aborting.\n",
                        p4, T);
          }
          Wr32(P, (word & 0xFC000000u) | ((T >> 2) & 0x03FFFFFFu));
          break;
        }
        case 5:
          Wr16(P, static_cast<uint16_t>(Rd16(P) + (s32 >> 16)));
          break;
        case 6:
          Wr16(P, static_cast<uint16_t>(Rd16(P) + (s32 & 0xFFFF)));
          break;
        case 7:
        case 12:
          VORN::Print(0, "dlopen: Cannot deal with GP relative relocations. Aborting\n");
          break;
        case 8:
          VORN::Print(0, "dlopen: Cannot deal with MIPS_LITERAL relocation yet\n");
          break;
        case 9:
          VORN::Print(0, "dlopen: Cannot deal with MIPS_GOT16 relocation yet\n");
          break;
        default:
          VORN::Print(0, "dlopen: Cannot deal with relocation type %d yet\n", static_cast<int>(type));
          break;
      }
    }
  }
  if (anyFailed) {
    VORN::Print(0,
                "\nPossible causes:\n"
                "    - You forgot to add the symbol to the global symbol pool before loading\n"
                "      this ELF.\n"
                "    - You forgot to provide an address if using an address callback function.\n"
                "    - You forgot to load another ELF that contains the symbol before loading\n"
                "      this ELF.\n"
                "      ie. forgot to load vornrm.o before a model ELF.\n"
                "    - There is a problem with the ELF file.\n");
    VORN::Print(0, "------------------------------------\n\n");
  }
  // Comes after the patching so that constructors see relocated pointers. It runs even if some
  // symbols were not found, and the words that refer to those still hold what the file had.
  RunConstructors();
  // Says that the pass is over, not that everything succeeded. A refused render method leaves its
  // reason in refusal_.
  resolved_ = 1;
}

void DynamicLoader::RunConstructors() {
  const LoadedObject* o = object_;
  destructorCount_ = 0;
  if (!o) return;
  // Objects of this file: not imports, not absolute addresses (a file does
  // not choose where the program constructs), inside a section.
  auto constructible = [o](uint32_t i) {
    const uint8_t* sym = o->symtab + i * kSymbolBytes;
    const uint8_t kind = StOther(sym);
    return o->defined[i] && !IsImportKind(kind) && kind != kKindAbsolute && ValidSection(o, StShndx(sym)) &&
           VORN::gConstructorTypes.FindConstructor(SymbolType(o, i)) != nullptr;
  };
  // Counted first so that the destructor list can be allocated once at its full size.
  uint32_t count = 0;
  for (uint32_t i = 0; i < o->symbolCount; ++i) count += constructible(i) ? 1 : 0;
  if (count == 0) return;
  // The library's render-method constructor follows a method's words
  // (Pcode, effect, slots): each is checked before anything of the object
  // is constructed, and one that fails refuses the whole object, whose
  // models then never reach a frame.
  const bool libraryMethods = VORN::gConstructorTypes.FindConstructor("RenderMethod") ==
                              VORN::FunctionAddress(Constructors::RenderMethodConstructor);
  // The check applies just when the registered constructor is the library's own, as another one
  // may expect different contents behind the symbol.
  for (uint32_t i = 0; libraryMethods && i < o->symbolCount; ++i) {
    if (!constructible(i) || std::strcmp(SymbolType(o, i), "RenderMethod") != 0) continue;
    const auto* method = static_cast<const VORN::RenderMethod*>(SymbolAddress(o, i));
    if (const char* why = VORN::RenderMethod::CheckStored(method, o)) {
      VORN::Print(0, "dlopen: render method '%.60s' refused (%s); nothing of the object constructed\n",
                  SymbolName(o, i), why);
      refusal_ = why;
      // No destructor list exists yet at this point, so RunDestructors will have no objects of the
      // image to destroy.
      return;
    }
  }
  destructors_ = static_cast<DestructorPair*>(
      VORN::Alloc(count * static_cast<uint32_t>(sizeof(DestructorPair)), "VORN::dynamic destructor list"));
  if (!destructors_) return;
  // Kept apart from destructorCount_, which RunDestructors counts down to 0 before it needs the
  // allocated size for VORN::Free.
  allocatedPairs_ = count;
  // The first pass takes the render methods and the second everything else, so all render methods
  // stand before another object of the file is constructed.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < o->symbolCount; ++i) {
      // The types are looked up afresh here, after constructors have begun to run. Stopping at
      // count keeps the writes inside the list even if one of them registers another type.
      if (destructorCount_ == count || !constructible(i)) continue;
      const char* type = SymbolType(o, i);
      // A "SHAPE" symbol compares as false != true in pass 0 and is skipped, then as false !=
      // false in pass 1 and is constructed.
      if ((std::strcmp(type, "RenderMethod") == 0) != (pass == 0)) continue;
      auto construct = reinterpret_cast<ObjectConstructor>(VORN::gConstructorTypes.FindConstructor(type));
      auto destroy = reinterpret_cast<ObjectDestructor>(VORN::gConstructorTypes.FindDestructor(type));
      void* object = SymbolAddress(o, i);
      construct(object, this, SymbolName(o, i));
      // The pair holds plain addresses, so it stays usable after Close has freed the record and
      // the symbol table's chains.
      destructors_[destructorCount_++] = DestructorPair{destroy, object};
    }
  }
}

// Works backwards through the list, so the last object constructed goes first and the render
// methods go after the objects built on the second pass.
void DynamicLoader::RunDestructors() {
  while (destructorCount_ > 0) {
    const DestructorPair& pair = destructors_[--destructorCount_];
    if (pair.destructor) pair.destructor(pair.object);
  }
  VORN::Free(destructors_, allocatedPairs_ * static_cast<uint32_t>(sizeof(DestructorPair)));
  destructors_ = nullptr;
  allocatedPairs_ = 0;
  // Runtime objects go after the objects of the image, whose relocated words may still point to
  // them. They too are destroyed newest first, as ResolveUndefined pushes at the front.
  while (RuntimeAllocation* node = allocations_) {
    // The head moves on before the destructor runs and the node is freed, so the list never starts
    // at a dead node.
    allocations_ = node->next;
    if (node->destructor) node->destructor(node->object, node->size);
    VORN::Free(node, sizeof(RuntimeAllocation));
  }
}

// Unlinks before freeing, so no other loader's search can reach a freed record. Constructed
// objects are left alive, and from here on GetAddr and FindObject return false.
void DynamicLoader::Close() {
  if (object_) {
    Unlink(object_);
    FreeRecord(object_);
    object_ = nullptr;
  }
  resolved_ = 0;
}

// The destructors run when object_ is already null, so they cannot look up symbols through this
// loader. They still touch objects inside the image, which must exist until this returns. Objects
// that took addresses from this one keep them, so they have to be unloaded first.
void DynamicLoader::Unload() {
  Close();
  RunDestructors();
}
