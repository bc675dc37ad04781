// Fixing data blocks up and back (typedb.h, ebofile.h).
//
// Validation walks everything a fix-up will read or write, with every read
// bounded by the block's stored size, and marks each byte it will write:
// element fields (pointer, string and other), import records and import
// fields. Elements, import records and the structures the fix-up reads
// (object records, groups, the type-name table, field lists, exports, the
// inline strings) must not share a byte; an import field may only lie on
// pointer fields or on bytes no element holds. So every byte changes at most
// once, each string field still holds the handle its fix-up put there when
// the block is unfixed, and the counts read while converting are the ones
// validation read.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/byteorder.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/stringtable.h"
#include "vorn/data/typedb.h"
#include "vorn/data/typewalk.h"

namespace VORN {

namespace {

using typewalk::View;

constexpr uintptr_t kAddressLimit = uintptr_t{1} << 31;

enum Tag : uint8_t { kFree, kStructure, kNumber, kPointer, kText, kImportRecord, kImportField };

uint32_t Get32(const uint8_t* p) { return BYTES_getle32(p); }
uint16_t Get16(const uint8_t* p) { return BYTES_getle16(p); }
uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint8_t* FromAddress(uint32_t a) { return reinterpret_cast<uint8_t*>(uintptr_t{a}); }

// Offsets from a record to what it names are 32-bit and may lead backwards
// (wrapping): the block offset they reach, as big as 2^32 - 1 when they
// leave the block at its start.
uint64_t Within(uint64_t from, uint32_t offset) { return static_cast<uint32_t>(from + offset); }

void Swap(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n / 2; ++i) {
    const uint8_t t = p[i];
    p[i] = p[n - 1 - i];
    p[n - 1 - i] = t;
  }
}

// Where a block's strings come from and where its pointers may lead.
struct Block {
  uint8_t* start = nullptr;
  uint32_t size = 0;
  uint8_t* parent = nullptr;
  uint32_t parentSize = 0;
  bool swapped = false;
  // Strings: the inline area (start and the bytes from it to its block's
  // end), or a loaded string table.
  const uint8_t* area = nullptr;
  uint32_t areaBytes = 0;
  const StringTable* table = nullptr;
  uint32_t tableBytes = 0;

  uint8_t* End() const { return start + size; }
  View Bounded(bool readSwapped) const { return {End(), readSwapped}; }

  // The text at a string offset (even, not 0), null when it does not lie
  // wholly inside the strings.
  const char* Text(uint32_t offset) const {
    const uint8_t* base = area ? area : reinterpret_cast<const uint8_t*>(table);
    const uint32_t bytes = area ? areaBytes : tableBytes;
    if (!base || offset == 0 || offset >= bytes) return nullptr;
    if (!std::memchr(base + offset, 0, bytes - offset)) return nullptr;
    return reinterpret_cast<const char*>(base + offset);
  }
  bool PointerValid(uint32_t v) const {
    if (v == 0 || v < size) return true;
    return parent && v >= 0x80000000u && v - 0x80000000u < parentSize;
  }
  uint32_t ToPointer(uint32_t v) const {
    if (v == 0) return 0;
    if (v < size || !parent) return AddressOf(start) + v;
    return AddressOf(parent) + (v - 0x80000000u);
  }
  uint32_t ToOffset(uint32_t p) const {
    if (p == 0) return 0;
    const uint32_t s = AddressOf(start);
    if (!parent || (p >= s && p - s < size)) return p - s;
    return p - AddressOf(parent) + 0x80000000u;
  }
  // The offset of an interned text among the block's strings (0 when none).
  uint32_t OffsetOf(uint32_t handle) const {
    const String s = String::FromWord(handle);
    if (table) return StringTable::OffsetOf(table, s);
    if (!area) return 0;
    for (uint32_t at = 4; at < areaBytes;) {
      const uint8_t* text = area + at;
      const void* zero = std::memchr(text, 0, areaBytes - at);
      if (!zero) return 0;
      const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - text);
      if (std::strcmp(reinterpret_cast<const char*>(text), s.Text()) == 0) return at;
      at += length + 1;
      at += at & 1;
    }
    return 0;
  }
};

// What one pass over the elements does to each value.
enum class Pass { kCheck, kConvertFirst, kAttach, kDetach };

struct Walker {
  Pass pass;
  const Block& block;
  uint8_t* tags = nullptr;  // validation only
  int outOfMemory = 0;

  // ForEachElement's visit.
  int Visit(const TypeRecord* t, uint8_t* at) {
    uint64_t bytes = 0;
    if (at < block.start || at >= block.End() || !Element(t, at, &bytes)) return 0;
    return bytes ? 1 : 2;
  }

  bool Mark(const uint8_t* at, uint64_t bytes, Tag tag) {
    const uint64_t from = static_cast<uint64_t>(at - block.start);
    for (uint64_t i = 0; i < bytes; ++i) {
      if (tags[from + i] != kFree) return false;
      tags[from + i] = tag;
    }
    return true;
  }

  // One value of a primitive type.
  bool Value(const TypeRecord* t, uint8_t* at) {
    const TypeKind k = t->kind;
    const bool word = k == TypeKind::kPtr || k == TypeKind::kString || k == TypeKind::kAssetName;
    switch (pass) {
      case Pass::kCheck: {
        if (at < block.start + Ebo::kHeaderSize) return false;
        const Tag tag = k == TypeKind::kPtr ? kPointer : word ? kText : kNumber;
        if (!Mark(at, t->size, tag)) return false;
        if (!word) return true;
        uint32_t v = Get32(at);
        if (block.swapped) v = __builtin_bswap32(v);
        if (k == TypeKind::kPtr) return block.PointerValid(v);
        return v == 0 || (v & 1) || block.Text(v);
      }
      case Pass::kConvertFirst:
        if (k == TypeKind::kI16 || k == TypeKind::kI32 || k == TypeKind::kF32 || word) Swap(at, t->size);
        if (word) Convert(k, at);
        return true;
      case Pass::kAttach:
        if (word) Convert(k, at);
        return true;
      case Pass::kDetach:
        if (k == TypeKind::kPtr) {
          BYTES_putle32(at, block.ToOffset(Get32(at)));
        } else if (word) {
          const uint32_t v = Get32(at);
          if (v != 0 && !(v & 1)) {
            BYTES_putle32(at, block.OffsetOf(v));
            StringEntry::Release(v);
          }
        }
        return true;
    }
    return true;
  }

  void Convert(TypeKind k, uint8_t* at) {
    const uint32_t v = Get32(at);
    if (k == TypeKind::kPtr) {
      BYTES_putle32(at, block.ToPointer(v));
      return;
    }
    if (v == 0 || (v & 1)) return;
    const char* text = block.Text(v);
    int status = 0;
    String s = String::Intern(text, &status);
    if (!text || status != 1) ++outOfMemory;
    BYTES_putle32(at, s.TakeWord());
  }

  // One element: its size in *bytes; false when it does not fit the block
  // or (validation) breaks a rule.
  bool Element(const TypeRecord* t, uint8_t* at, uint64_t* bytes) {
    *bytes = 0;
    if (t->kind != TypeKind::kRecord) {
      *bytes = t->size;
      if (!typewalk::Fits(block.Bounded(false), at, t->size)) return false;
      return Value(t, at);
    }
    // Values already converted read natively; before the first fix-up a
    // swapped block's counts read swapped.
    const View view = block.Bounded(pass == Pass::kCheck && block.swapped);
    uint64_t offset = 0;
    for (const TypeMember& m : t->members) {
      uint64_t count = 0;
      if (!typewalk::MemberCount(t, m, at, view, &count)) return false;
      const TypeRecord* mt = m.type;
      const bool skip = mt->size != 0 && ((pass == Pass::kAttach || pass == Pass::kDetach) && mt->plain);
      if (skip || (pass == Pass::kCheck && mt->plain && mt->size != 0)) {
        const uint64_t span = count * mt->size;
        if (!typewalk::Fits(view, at + offset, span)) return false;
        if (pass == Pass::kCheck && (at + offset < block.start + Ebo::kHeaderSize || !Mark(at + offset, span, kNumber)))
          return false;
        offset += span;
        continue;
      }
      for (uint64_t i = 0; i < count; ++i) {
        uint64_t sub = 0;
        if (!Element(mt, at + offset, &sub)) return false;
        offset += sub;
        if (sub == 0) break;  // a record of empty records: so is every other
      }
    }
    *bytes = offset;
    return true;
  }
};

// Calls visit(type, element address) for every element of every group the
// pass visits; visit returns 0 to stop (false), 1 to go on, 2 when the
// element took no bytes (a type of empty records: so does every other of
// the group).
template <typename Visit>
bool ForEachElement(const Block& b, TypeRecord* const* types, bool everyGroup, Visit&& visit) {
  uint8_t* object = b.start + Get32(b.start + Ebo::kObjectsAt);
  const uint32_t objects = Get16(b.start + Ebo::kObjectCountAt);
  for (uint32_t o = 0; o < objects; ++o) {
    const bool objectPlain = object[0] & 1;
    if (everyGroup || !objectPlain) {
      uint8_t* group = b.start + Within(object - b.start, Get32(object + 4));
      const uint32_t groups = Get16(object + 2);
      for (uint32_t g = 0; g < groups; ++g, group += Ebo::kGroupSize) {
        if (!everyGroup && (group[0] & 1)) continue;
        const TypeRecord* type = types[Get16(group + 2)];
        const uint32_t count = Get32(group + 4);
        const uint32_t stride = Get32(group + 8);
        const uint64_t first = Within(group - b.start, Get32(group + 12));
        for (uint32_t i = 0; i < count; ++i) {
          const uint64_t at = first + uint64_t{i} * stride;
          const int r = at < b.size ? visit(type, b.start + at) : 0;
          if (r == 0) return false;
          if (r == 2) break;
        }
      }
    }
    object += Get32(object + 16);
  }
  return true;
}

// The type table and the string source of a block; 0 status when a name is
// no type, a negative one for the reasons Validate gives.
struct Prepared {
  Block block;
  VornCore::VectorAlloc<TypeRecord*> types;
  int status = 0;
};

// Where the inline strings that start at `word` end: their leading word,
// then each of the `count` strings through its terminator, padded to an even
// length. False (with *end where the walk stopped) when one has no
// terminator before `size`.
bool CountedStringsEnd(const uint8_t* source, uint64_t word, uint32_t count, uint64_t size, uint64_t* end) {
  uint64_t at = word + 4;
  for (uint32_t i = 0; i < count; ++i) {
    const void* zero = at < size ? std::memchr(source + at, 0, size - at) : nullptr;
    if (!zero) {
      *end = at;
      return false;
    }
    at = static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - source) + 1;
    at += at & 1;
  }
  *end = at;
  return true;
}

void ReadStrings(Block& b, const uint8_t* source, uint32_t sourceSize, int* status) {
  const uint16_t inlineCount = Get16(source + Ebo::kStringCountAt);
  const uint32_t word = Get32(source + Ebo::kStringsAt);
  if (inlineCount) {
    if (word < Ebo::kHeaderSize || word > sourceSize) {
      *status = 0;
      return;
    }
    // Texts end inside the counted strings: bytes past them may be element
    // or import fields, which the fix-up writes, so a name read there when
    // fixing could read otherwise when unfixing.
    uint64_t end = 0;
    CountedStringsEnd(source, word, inlineCount, sourceSize, &end);
    b.area = source + word;
    b.areaBytes = static_cast<uint32_t>(std::min<uint64_t>(end, sourceSize) - word);
    return;
  }
  StringTable* table = nullptr;
  if (FindStringTable(word, &table) != kStatusOk) {
    *status = kStatusTableNotFound;
    return;
  }
  b.table = table;
  b.tableBytes = Get32(reinterpret_cast<const uint8_t*>(table) + 4);
}

}  // namespace

bool TypeDatabase::IsFixedHere(const uint8_t* block) const {
  for (const uint8_t* b = fixed_; b; b = FromAddress(Get32(b + Ebo::kNextFixedAt)))
    if (b == block) return true;
  return false;
}

namespace {

// Header checks, the string source and the type table: 1, or the status.
int Prepare(const TypeDatabase& db, uint8_t* start, size_t loaded, Prepared* out) {
  Block& b = out->block;
  if (!start || loaded < Ebo::kHeaderSize) return 0;
  if (Get32(start + Ebo::kMagicAt) != Ebo::kMagic) return kStatusBlockMagic;
  if (Get32(start + Ebo::kVersionAt) != Ebo::kVersion) return kStatusBlockVersion;
  if (reinterpret_cast<uintptr_t>(start) % Ebo::kAlignment != 0) return kStatusBlockNotAligned;
  b.start = start;
  b.size = Get32(start + Ebo::kSizeAt);
  if (b.size < Ebo::kHeaderSize || b.size > loaded || reinterpret_cast<uintptr_t>(start) + b.size > kAddressLimit)
    return 0;
  if (const uint32_t parent = Get32(start + Ebo::kParentAt)) {
    b.parent = FromAddress(parent);
    if (!db.IsFixedHere(b.parent)) return 0;
    b.parentSize = Get32(b.parent + Ebo::kSizeAt);
  }
  b.swapped = Get16(start + Ebo::kStoredSwappedAt) == 1 && Get16(start + Ebo::kSwappedAt) == 1;
  int status = 1;
  ReadStrings(b, b.parent ? b.parent : start, b.parent ? b.parentSize : b.size, &status);
  if (status != 1) return status;

  const uint32_t namesAt = Get32(start + Ebo::kTypeNamesAt);
  const uint32_t names = Get16(start + Ebo::kTypeNameCountAt);
  if (namesAt < Ebo::kHeaderSize || namesAt > b.size || uint64_t{names} * 4 > b.size - namesAt) return 0;
  for (uint32_t i = 0; i < names; ++i) {
    const char* text = b.Text(Get32(start + namesAt + 4 * i));
    if (!text) return 0;
    TypeRecord* t = db.FindType(text);
    if (!t) return kStatusTypeUnknown;
    if (out->types.PushBack(t) != 1) return 0;
  }
  return 1;
}

// Checks the structures, every element and the symbol records; marks bytes
// as the file's comment says.
int CheckLayout(const Prepared& p) {
  const Block& b = p.block;
  uint8_t* tags = static_cast<uint8_t*>(VornCore::AllocNamed(b.size, "VORN::TypeDatabase::ValidateBlock", 0));
  if (!tags) return 0;
  std::memset(tags, kFree, b.size);
  struct Release {
    uint8_t* tags;
    uint32_t size;
    ~Release() { VornCore::Free(tags, size); }
  } release{tags, b.size};
  Walker w{Pass::kCheck, b, tags};
  const auto structure = [&](uint64_t at, uint64_t bytes) {
    return at >= Ebo::kHeaderSize && at <= b.size && bytes <= b.size - at &&
           w.Mark(b.start + at, bytes, kStructure);
  };

  const uint32_t namesAt = Get32(b.start + Ebo::kTypeNamesAt);
  if (!structure(namesAt, uint64_t{Get16(b.start + Ebo::kTypeNameCountAt)} * 4)) return 0;
  if (b.area && b.area >= b.start && b.area < b.End()) {
    // The inline strings (of this block, not a parent's): the leading word
    // and each counted string.
    const uint64_t at = static_cast<uint64_t>(b.area - b.start);
    uint64_t end = 0;
    if (!CountedStringsEnd(b.start, at, Get16(b.start + Ebo::kStringCountAt), b.size, &end)) return 0;
    if (!structure(at, std::min<uint64_t>(end, b.size) - at)) return 0;
  }

  // Object records and their groups, up to the type-name table.
  uint64_t object = Get32(b.start + Ebo::kObjectsAt);
  for (uint32_t o = 0; o < Get16(b.start + Ebo::kObjectCountAt); ++o) {
    if (object < Ebo::kHeaderSize || object + Ebo::kObjectSize > namesAt) return 0;
    const uint8_t* rec = b.start + object;
    const uint64_t recordSize = Get32(rec + 16);
    if (recordSize < Ebo::kObjectSize || object + recordSize > namesAt) return 0;
    if (!structure(object, Ebo::kObjectSize)) return 0;
    const uint64_t groupsAt = Within(object, Get32(rec + 4));
    const uint32_t groups = Get16(rec + 2);
    if (!structure(groupsAt, uint64_t{groups} * Ebo::kGroupSize)) return 0;
    for (uint32_t g = 0; g < groups; ++g) {
      const uint8_t* group = b.start + groupsAt + uint64_t{g} * Ebo::kGroupSize;
      const uint32_t index = Get16(group + 2);
      if (index >= static_cast<uint32_t>(p.types.Count())) return 0;
      // Plain flags promise that nothing needs converting.
      if (((group[0] & 1) || (rec[0] & 1)) && !p.types[static_cast<int32_t>(index)]->plain) return 0;
      if ((rec[0] & 1) && !(group[0] & 1)) return 0;
    }
    object += recordSize;
  }
  // Every element, each byte once.
  if (!ForEachElement(b, p.types.Data(), true, [&](const TypeRecord* t, uint8_t* at) { return w.Visit(t, at); }))
    return 0;

  // Exports: a named object of the block.
  const uint32_t exportsAt = Get32(b.start + Ebo::kExportsAt);
  const uint32_t exports = Get16(b.start + Ebo::kExportCountAt);
  if (!structure(exportsAt, uint64_t{exports} * Ebo::kExportSize)) return 0;
  const auto nameValid = [&](uint32_t name, uint32_t asset) {
    return b.Text(name) && (asset == 0 || (asset & 1) || b.Text(asset));
  };
  for (uint32_t i = 0; i < exports; ++i) {
    const uint8_t* e = b.start + exportsAt + uint64_t{i} * Ebo::kExportSize;
    if (!nameValid(Get32(e), Get32(e + 4))) return 0;
    if (Within(exportsAt + uint64_t{i} * Ebo::kExportSize, Get32(e + 8)) >= b.size) return 0;
  }
  // Imports: the records (their links are written), the field lists and the
  // fields, which may lie on pointer fields or on bytes no element holds.
  const uint32_t importsAt = Get32(b.start + Ebo::kImportsAt);
  const uint32_t imports = Get16(b.start + Ebo::kImportCountAt);
  if (importsAt < Ebo::kHeaderSize || importsAt > b.size ||
      uint64_t{imports} * Ebo::kImportSize > b.size - importsAt)
    return 0;
  for (uint32_t i = 0; i < imports; ++i) {
    const uint64_t at = importsAt + uint64_t{i} * Ebo::kImportSize;
    const uint8_t* rec = b.start + at;
    if (!w.Mark(b.start + at, Ebo::kImportSize, kImportRecord)) return 0;
    if (Get32(rec) != 0 || Get32(rec + 4) != 0) return 0;  // links are written at run time
    if (!nameValid(Get32(rec + 8), Get32(rec + 12))) return 0;
    const uint64_t listAt = Within(at, Get32(rec + 16));
    const uint32_t fields = Get32(rec + 20);
    if (!structure(listAt, uint64_t{fields} * 4)) return 0;
    for (uint32_t f = 0; f < fields; ++f) {
      const uint64_t field = Within(at, Get32(b.start + listAt + 4 * f));
      if (field < Ebo::kHeaderSize || field + 4 > b.size) return 0;
      for (int k = 0; k < 4; ++k) {
        uint8_t& tag = tags[field + k];
        if (tag != kFree && tag != kPointer && tag != kImportField) return 0;
        if (tag == kFree) tag = kImportField;
      }
    }
  }
  return 1;
}

// Runs the handlers of one element: the type's own, then its members' in
// order; types without handlers are passed over. 1 (ForEachElement's
// "go on").
int RunHandlers(const TypeRecord* t, uint8_t* at, const uint8_t* end, bool attach) {
  if (t->noHandlers) return 1;
  if (TypeHandler h = attach ? t->attach : t->detach) h(at);
  if (t->kind != TypeKind::kRecord) return 1;
  const View v{end, false};
  uint64_t offset = 0;
  for (const TypeMember& m : t->members) {
    uint64_t count = 0, bytes = 0;
    if (!typewalk::MemberCount(t, m, at, v, &count)) return 1;
    if (m.type->noHandlers) {
      if (!typewalk::SizeOf(m.type, at + offset, count, v, &bytes)) return 1;
      offset += bytes;
      continue;
    }
    for (uint64_t i = 0; i < count; ++i) {
      if (!typewalk::SizeOf(m.type, at + offset, 1, v, &bytes)) return 1;
      RunHandlers(m.type, at + offset, end, attach);
      offset += bytes;
      if (bytes == 0) break;
    }
  }
  return 1;
}

// Writes a value into every field of an import record.
void WriteFields(uint8_t* import, uint32_t value) {
  const uint8_t* list = FromAddress(AddressOf(import) + Get32(import + 16));
  const uint32_t fields = Get32(import + 20);
  for (uint32_t f = 0; f < fields; ++f) BYTES_putle32(FromAddress(AddressOf(import) + Get32(list + 4 * f)), value);
}

// A symbol record's name and asset name as interned values; false when no
// memory is left for them.
bool SymbolName(const Block& b, const uint8_t* record, String* name, AssetName* asset) {
  int status = 0;
  *name = String::Intern(b.Text(Get32(record)), &status);
  if (status != 1) return false;
  const uint32_t a = Get32(record + 4);
  if (a & 1) {
    asset->SetId(a);
  } else if (a) {
    if (asset->SetString(b.Text(a)) != 1) return false;
  } else {
    asset->Reset();
  }
  return true;
}

}  // namespace

int TypeDatabase::BindSymbol(const String& name, const AssetName& asset, const void* value) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(value);
  if (v >= kAddressLimit) return 0;
  DataSymbol* s = AddSymbol(name, asset);
  if (!s) return 0;
  s->value = static_cast<uint32_t>(v);
  for (uint8_t* imp = FromAddress(s->lastImport); imp; imp = FromAddress(Get32(imp))) WriteFields(imp, s->value);
  return 1;
}

int TypeDatabase::BindBlockSymbols(uint8_t* block) {
  Prepared p;
  if (Prepare(*this, block, Get32(block + Ebo::kSizeAt), &p) != 1) return 0;
  const Block& b = p.block;
  const uint32_t exportsAt = Get32(block + Ebo::kExportsAt);
  for (uint32_t i = 0; i < Get16(block + Ebo::kExportCountAt); ++i) {
    uint8_t* e = block + exportsAt + i * Ebo::kExportSize;
    String name;
    AssetName asset;
    if (!SymbolName(b, e, &name, &asset)) return 0;
    DataSymbol* s = AddSymbol(name, asset);
    if (!s) return 0;
    s->value = AddressOf(e) + Get32(e + 8);
    for (uint8_t* imp = FromAddress(s->lastImport); imp; imp = FromAddress(Get32(imp))) WriteFields(imp, s->value);
  }
  const uint32_t importsAt = Get32(block + Ebo::kImportsAt);
  for (uint32_t i = 0; i < Get16(block + Ebo::kImportCountAt); ++i) {
    uint8_t* imp = block + importsAt + i * Ebo::kImportSize;
    String name;
    AssetName asset;
    if (!SymbolName(b, imp + 8, &name, &asset)) return 0;
    DataSymbol* s = AddSymbol(name, asset);
    if (!s) return 0;
    if (s->value) WriteFields(imp, s->value);
    uint8_t* last = FromAddress(s->lastImport);
    BYTES_putle32(imp, AddressOf(last));
    BYTES_putle32(imp + 4, 0);
    if (last) BYTES_putle32(last + 4, AddressOf(imp));
    s->lastImport = AddressOf(imp);
  }
  return 1;
}

void TypeDatabase::UnbindBlockSymbols(uint8_t* block) {
  Prepared p;
  if (Prepare(*this, block, Get32(block + Ebo::kSizeAt), &p) != 1) return;
  const Block& b = p.block;
  const uint32_t exportsAt = Get32(block + Ebo::kExportsAt);
  for (uint32_t i = 0; i < Get16(block + Ebo::kExportCountAt); ++i) {
    uint8_t* e = block + exportsAt + i * Ebo::kExportSize;
    String name;
    AssetName asset;
    if (!SymbolName(b, e, &name, &asset)) continue;
    DataSymbol* s = FindSymbol(name, asset);
    if (!s) continue;
    s->value = 0;
    for (uint8_t* imp = FromAddress(s->lastImport); imp; imp = FromAddress(Get32(imp))) WriteFields(imp, 0);
    if (!s->lastImport) RemoveSymbol(s);
  }
  const uint32_t importsAt = Get32(block + Ebo::kImportsAt);
  for (uint32_t i = 0; i < Get16(block + Ebo::kImportCountAt); ++i) {
    uint8_t* imp = block + importsAt + i * Ebo::kImportSize;
    WriteFields(imp, 0);
    uint8_t* prev = FromAddress(Get32(imp));
    uint8_t* next = FromAddress(Get32(imp + 4));
    String name;
    AssetName asset;
    if (SymbolName(b, imp + 8, &name, &asset)) {
      if (DataSymbol* s = FindSymbol(name, asset)) {
        if (s->lastImport == AddressOf(imp)) s->lastImport = AddressOf(prev);
        if (!s->lastImport && !s->value) RemoveSymbol(s);
      }
    }
    if (prev) BYTES_putle32(prev + 4, AddressOf(next));
    if (next) BYTES_putle32(next, AddressOf(prev));
    BYTES_putle32(imp, 0);
    BYTES_putle32(imp + 4, 0);
  }
}

int TypeDatabase::Clear() {
  while (fixed_) {
    uint8_t* b = fixed_;
    if (Unfix(b) != 1) fixed_ = FromAddress(Get32(b + Ebo::kNextFixedAt));  // cannot happen: never loop
  }
  for (VornCore::VectorAlloc<DataSymbol>& bucket : buckets_) bucket.Clear();
  while (TypeRecord* t = types_) {
    types_ = t->next;
    t->~TypeRecord();
    VornCore::Free(t, sizeof(TypeRecord));
  }
  return 1;
}

int TypeDatabase::ValidateBlock(const void* block, size_t size) const {
  auto* start = const_cast<uint8_t*>(static_cast<const uint8_t*>(block));
  if (start && size >= Ebo::kHeaderSize && Get32(start + Ebo::kDatabaseAt) != 0) {
    // Fixed already: by this database, or the word is not ours to trust.
    const int basic = Get32(start + Ebo::kMagicAt) != Ebo::kMagic       ? kStatusBlockMagic
                      : Get32(start + Ebo::kVersionAt) != Ebo::kVersion ? kStatusBlockVersion
                                                                        : 1;
    if (basic != 1) return basic;
    return Get32(start + Ebo::kDatabaseAt) == AddressOf(this) && IsFixedHere(start) ? 1 : 0;
  }
  Prepared p;
  const int status = Prepare(*this, start, size, &p);
  if (status != 1) return status;
  return CheckLayout(p);
}

int TypeDatabase::Fix(void* block, size_t size) {
  auto* start = static_cast<uint8_t*>(block);
  const int valid = ValidateBlock(block, size);
  if (valid != 1) return valid;
  // The block names its database in a 32-bit word.
  if (reinterpret_cast<uintptr_t>(this) >= kAddressLimit) return 0;
  if (Get32(start + Ebo::kDatabaseAt) != 0) return 1;  // fixed here already

  Prepared p;
  if (Prepare(*this, start, size, &p) != 1) return 0;
  Block& b = p.block;
  const bool swap = b.swapped;
  if (swap) BYTES_putle16(start + Ebo::kSwappedAt, 0);
  Walker w{swap ? Pass::kConvertFirst : Pass::kAttach, b};
  ForEachElement(b, p.types.Data(), swap, [&](const TypeRecord* t, uint8_t* at) { return w.Visit(t, at); });
  if (w.outOfMemory) {
    // Back to offsets (strings that could not be interned stay 0).
    Walker undo{Pass::kDetach, b};
    ForEachElement(b, p.types.Data(), swap, [&](const TypeRecord* t, uint8_t* at) { return undo.Visit(t, at); });
    return kStatusOutOfMemory;
  }
  if (BindBlockSymbols(start) != 1) {
    UnbindBlockSymbols(start);
    Walker undo{Pass::kDetach, b};
    ForEachElement(b, p.types.Data(), swap, [&](const TypeRecord* t, uint8_t* at) { return undo.Visit(t, at); });
    return kStatusOutOfMemory;
  }
  // Attach handlers, element by element.
  ForEachElement(b, p.types.Data(), true, [&](const TypeRecord* t, uint8_t* at) {
    return t->noHandlers ? 2 : RunHandlers(t, at, b.End(), true);
  });
  if (b.table) StringTable::AddRef(const_cast<StringTable*>(b.table));
  BYTES_putle32(start + Ebo::kDatabaseAt, AddressOf(this));
  BYTES_putle32(start + Ebo::kNextFixedAt, AddressOf(fixed_));
  BYTES_putle32(start + Ebo::kPrevFixedAt, 0);
  if (fixed_) BYTES_putle32(fixed_ + Ebo::kPrevFixedAt, AddressOf(start));
  fixed_ = start;
  return 1;
}

int TypeDatabase::Unfix(void* block) {
  auto* start = static_cast<uint8_t*>(block);
  if (!start || Get32(start + Ebo::kDatabaseAt) == 0) return 1;
  if (Get32(start + Ebo::kDatabaseAt) != AddressOf(this) || !IsFixedHere(start)) return 0;
  Prepared p;
  // A fixed block passed validation; its strings' table cannot unload while
  // the block's handles point into it.
  if (Prepare(*this, start, Get32(start + Ebo::kSizeAt), &p) != 1) return 0;
  Block& b = p.block;
  ForEachElement(b, p.types.Data(), true, [&](const TypeRecord* t, uint8_t* at) {
    return t->noHandlers ? 2 : RunHandlers(t, at, b.End(), false);
  });
  UnbindBlockSymbols(start);
  Walker w{Pass::kDetach, b};
  ForEachElement(b, p.types.Data(), false, [&](const TypeRecord* t, uint8_t* at) { return w.Visit(t, at); });
  if (b.table) StringTable::Release(const_cast<StringTable*>(b.table));
  uint8_t* next = FromAddress(Get32(start + Ebo::kNextFixedAt));
  uint8_t* prev = FromAddress(Get32(start + Ebo::kPrevFixedAt));
  if (prev)
    BYTES_putle32(prev + Ebo::kNextFixedAt, AddressOf(next));
  else
    fixed_ = next;
  if (next) BYTES_putle32(next + Ebo::kPrevFixedAt, AddressOf(prev));
  BYTES_putle32(start + Ebo::kDatabaseAt, 0);
  BYTES_putle32(start + Ebo::kNextFixedAt, 0);
  BYTES_putle32(start + Ebo::kPrevFixedAt, 0);
  return 1;
}

}  // namespace VORN
