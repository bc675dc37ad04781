// Reading a block's strings, type names, objects, imports and exports
// (ebofile.h).
#include "vorn/data/ebofile.h"

#include <cstring>

#include "platform/byteorder.h"
#include "vorn/data/alloc.h"
#include "vorn/data/interned.h"
#include "vorn/data/stringtable.h"
#include "vorn/data/typedb.h"

namespace VORN {

namespace {

// Block words hold 32-bit addresses, so these two helpers convert between a word and a pointer.
// The narrowing in AddressOf loses nothing as long as blocks stay below 2 GiB.
const uint8_t* FromAddress(uint32_t a) { return reinterpret_cast<const uint8_t*>(uintptr_t{a}); }
uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// The meaning of strings depends on stringCount: nonzero makes it an offset inside this block,
// zero makes it the key of a string table, whose byte extent is read from its word at 4.
const char* EboFile::GetString(uint32_t offset) const {
  if (offset == 0) return nullptr;
  const uint8_t* base;
  uint32_t bytes;
  if (stringCount) {
    if (strings >= size) return nullptr;
    base = Bytes() + strings;
    bytes = size - strings;
  } else {
    StringTable* table = nullptr;
    if (FindStringTable(strings, &table) != kStatusOk) return "StringTableNotLoaded";
    base = reinterpret_cast<const uint8_t*>(table);
    bytes = BYTES_getle32(base + 4);
  }
  // The terminator has to lie inside the area too, so a caller can read the result as a C string
  // without leaving it. With 10 bytes and offset 8, just bytes 8 and 9 are searched for the zero.
  if (offset >= bytes || !std::memchr(base + offset, 0, bytes - offset)) return nullptr;
  return reinterpret_cast<const char*>(base + offset);
}

const char* EboFile::GetTypeName(uint32_t i) const {
  if (i >= typeNameCount) return nullptr;
  return GetString(BYTES_getle32(Bytes() + typeNames + 4 * i));
}

int EboFile::GetObjectInfo(uint32_t i, uint32_t* value1, uint32_t* value2) const {
  if (i >= objectCount) return -250;
  const uint8_t* object = Bytes() + objects;
  // Records vary in size, so object i is reached by adding up the whole-record sizes (word 16) of
  // those before it.
  for (uint32_t o = 0; o < i; ++o) object += BYTES_getle32(object + 16);
  if (value1) *value1 = BYTES_getle32(object + 8);
  if (value2) *value2 = BYTES_getle32(object + 12);
  return 1;
}

int EboFile::GetImport(uint32_t i, const char** name, uint32_t* asset, uint32_t* fields, const uint32_t** list) const {
  if (i >= importCount) return kStatusImportIndex;
  const uint8_t* record = Bytes() + imports + Ebo::kImportSize * i;
  if (name) *name = GetString(BYTES_getle32(record + 8));
  if (asset) *asset = BYTES_getle32(record + 12);
  if (fields) *fields = BYTES_getle32(record + 20);
  // The list offset counts from the import record itself, not from the block's start. The 32-bit
  // sum may wrap, which lets an offset point backwards.
  if (list) *list = reinterpret_cast<const uint32_t*>(FromAddress(AddressOf(record) + BYTES_getle32(record + 16)));
  return 1;
}

int EboFile::GetExport(uint32_t i, const char** name, uint32_t* asset, void** object) const {
  if (i >= exportCount) return kStatusExportIndex;
  const uint8_t* record = Bytes() + exports + Ebo::kExportSize * i;
  if (name) *name = GetString(BYTES_getle32(record));
  if (asset) *asset = BYTES_getle32(record + 4);
  if (object) *object = const_cast<uint8_t*>(FromAddress(AddressOf(record) + BYTES_getle32(record + 8)));
  return 1;
}

namespace {

// Names are compared as text because an export stores a string offset, not an interned handle. A
// null search text or an export without a readable name does not match.
bool ExportNamed(const EboFile& f, uint32_t i, const char* text) {
  const char* name = nullptr;
  return text && f.GetExport(i, &name, nullptr, nullptr) == 1 && name && std::strcmp(name, text) == 0;
}

}  // namespace

void* EboFile::FindExport(const String& name) {
  // The word is kept without a reference, so the caller must keep the name alive until the last
  // FindNextExport or CheckExport of this search.
  searchText = Ptr32<const char>::FromWord(name.Word());
  searchIndex = 0xFFFF;
  return FindNextExport();
}

void* EboFile::FindNextExport() {
  // 0xFFFF stands for "before the first export"; without the test, adding 1u would give 65536 and
  // skip the whole table.
  for (uint32_t i = searchIndex == 0xFFFF ? 0 : searchIndex + 1u; i < exportCount; ++i)
    if (ExportNamed(*this, i, searchText.get())) {
      searchIndex = static_cast<uint16_t>(i);
      void* object = nullptr;
      GetExport(i, nullptr, nullptr, &object);
      return object;
    }
  // Parking the position at the count makes CheckExport fail and a further FindNextExport return
  // null again, until FindExport restarts the search.
  searchIndex = exportCount;
  return nullptr;
}

int EboFile::CheckExport() const {
  return searchIndex < exportCount && ExportNamed(*this, searchIndex, searchText.get()) ? 1 : kStatusExportSearch;
}

// ---------------------------------------------------------------------------
// Derived blocks

namespace {

uint8_t* Mutable(uint32_t a) { return reinterpret_cast<uint8_t*>(uintptr_t{a}); }

// Walks an element's primitive fields: visit(type, address).
template <typename Visit>
void WalkElement(const TypeRecord* t, uint8_t* at, Visit&& visit) {
  if (t->kind != TypeKind::kRecord) {
    visit(t, at);
    return;
  }
  // Members are taken as lying back to back: each one starts where the measured sizes of those
  // before it end. A counted member asks the type for its count, using the data of the element
  // being walked.
  uint32_t offset = 0;
  for (const TypeMember& m : t->members) {
    const uint32_t count = m.countPath.IsNull() ? static_cast<uint32_t>(m.count) : t->GetMemberCount(m, at);
    for (uint32_t i = 0; i < count; ++i) {
      // The size is taken before the visit because the visitor may overwrite the fields in place.
      const uint32_t bytes = m.type->SizeOf(at + offset, 1);
      WalkElement(m.type, at + offset, visit);
      offset += bytes;
      // An element of size zero would leave the offset unchanged and visit the same address again,
      // so one visit is enough.
      if (bytes == 0) break;
    }
  }
}

// The string offset of an interned text in a fixed block's strings.
uint32_t StringOffsetIn(const EboFile& f, uint32_t handle) {
  const String s = String::FromWord(handle);
  if (!f.stringCount) {
    StringTable* table = nullptr;
    return FindStringTable(f.strings, &table) == kStatusOk ? StringTable::OffsetOf(table, s) : 0;
  }
  const uint8_t* area = f.Bytes() + f.strings;
  const uint32_t bytes = f.size - f.strings;
  // The scan starts at 4, past the area's leading word, and steps as the strings were laid out:
  // "ab" at 4 has its zero at 6, so the next would be at 7 and is rounded up to 8. A text that is
  // not found gives 0, which means no string.
  for (uint32_t at = 4; at < bytes;) {
    const char* text = reinterpret_cast<const char*>(area + at);
    const void* zero = std::memchr(text, 0, bytes - at);
    if (!zero) return 0;
    if (std::strcmp(text, s.Text()) == 0) return at;
    at += static_cast<uint32_t>(static_cast<const char*>(zero) - text) + 1;
    at += at & 1;
  }
  return 0;
}

}  // namespace

EboFile* EboFile::Extract(const void* address) {
  TypeDatabase* db = database.get();
  if (!db) return nullptr;
  const uint32_t start = AddressOf(this);
  const uint32_t a = AddressOf(address);
  // The object record holding the address.
  uint32_t object = start + objects;
  uint32_t recordSize = 0;
  bool found = false;
  for (uint32_t o = 0; o < objectCount; ++o, object += recordSize) {
    recordSize = BYTES_getle32(FromAddress(object) + 16);
    // One unsigned comparison checks both ends: with the object at 0x1000 and size 0x40, 0x103F
    // gives 0x3F and is inside, while 0xFFF wraps to 0xFFFFFFFF and is outside.
    if (a - object < recordSize) {
      found = true;
      break;
    }
  }
  if (!found) return nullptr;
  const auto inObject = [&](uint32_t p) { return p - object < recordSize; };

  // The imports with fields in the object, the exports into it.
  uint32_t importRecords = 0, importFields = 0, exportRecords = 0;
  // This pass sizes the copy's import and export sections. The filling loops further down must
  // select by the same inObject test, or they would write past the space counted here.
  for (uint32_t i = 0; i < importCount; ++i) {
    const uint32_t* list = nullptr;
    uint32_t fields = 0;
    GetImport(i, nullptr, nullptr, &fields, &list);
    const uint32_t record = start + imports + Ebo::kImportSize * i;
    uint32_t inside = 0;
    for (uint32_t f = 0; f < fields; ++f) inside += inObject(record + list[f]) ? 1 : 0;
    importRecords += inside ? 1 : 0;
    importFields += inside;
  }
  for (uint32_t i = 0; i < exportCount; ++i) {
    void* target = nullptr;
    GetExport(i, nullptr, nullptr, &target);
    exportRecords += inObject(AddressOf(target)) ? 1 : 0;
  }
  // Sections follow each other without gaps. A 160-byte record with 3 type names, 1 import of 2
  // fields and 1 export gives names at 256, imports at 268, lists at 292, exports at 300 and a
  // total of 312.
  const uint32_t namesAt = Ebo::kHeaderSize + recordSize;
  const uint32_t importsAt = namesAt + 4u * typeNameCount;
  const uint32_t listsAt = importsAt + Ebo::kImportSize * importRecords;
  const uint32_t exportsAt = listsAt + 4 * importFields;
  const uint32_t total = exportsAt + Ebo::kExportSize * exportRecords;
  auto* d = static_cast<uint8_t*>(VornCore::Alloc(total, Ebo::kAlignment, "VORN::EboFile::Extract", 0));
  if (!d) return nullptr;
  // The copy's address goes into 32-bit links and words, so memory at or above 2 GiB is given
  // back.
  if (reinterpret_cast<uintptr_t>(d) >= (uintptr_t{1} << 31)) {
    VornCore::Free(d, total);
    return nullptr;
  }
  std::memcpy(d, this, Ebo::kHeaderSize);
  // Group and element offsets inside the record are relative, so they survive the copy; absolute
  // pointers and string handles are converted at the end.
  std::memcpy(d + Ebo::kHeaderSize, FromAddress(object), recordSize);
  // The whole name table is copied so that the type indices in the groups keep their meaning.
  std::memcpy(d + namesAt, Bytes() + typeNames, 4u * typeNameCount);
  auto* derived = reinterpret_cast<EboFile*>(d);
  derived->size = total;
  derived->storedSwapped = 0;
  derived->swapped = 0;
  derived->objects = Ebo::kHeaderSize;
  derived->typeNames = namesAt;
  derived->imports = importsAt;
  derived->exports = exportsAt;
  derived->objectCount = 1;
  derived->importCount = static_cast<uint16_t>(importRecords);
  derived->exportCount = static_cast<uint16_t>(exportRecords);
  // A null database marks the copy as not fixed, which ReleaseDerived requires.
  derived->database = nullptr;
  derived->nextFixed = nullptr;
  derived->prevFixed = nullptr;
  derived->parent = this;
  derived->objectPosition = object - start;
  derived->searchText = nullptr;
  std::memset(derived->searchReserved, 0, sizeof derived->searchReserved);
  derived->searchIndex = 0;
  derived->searchPad = 0;
  // Maps an address in the source object to its place in the copy: with the object at 0x1000 and d
  // at 0x8000, 0x1010 becomes 0x8070.
  const auto moved = [&](uint32_t p) { return p - object + AddressOf(d) + Ebo::kHeaderSize; };

  // Imports and their fields, rebased; which fields of the copy they fill.
  uint32_t list = listsAt;
  uint32_t r = 0;
  // Captures r by reference, so in the pointer pass below it searches all the import records
  // written by then.
  auto isImportField = [&](uint32_t field) {
    for (uint32_t i = 0; i < r; ++i) {
      const uint8_t* rec = d + importsAt + Ebo::kImportSize * i;
      const uint32_t* fields = reinterpret_cast<const uint32_t*>(rec + BYTES_getle32(rec + 16));
      for (uint32_t f = 0; f < BYTES_getle32(rec + 20); ++f)
        if (AddressOf(rec) + fields[f] == field) return true;
    }
    return false;
  };
  for (uint32_t i = 0; i < importCount; ++i) {
    const uint32_t* fields = nullptr;
    uint32_t count = 0;
    GetImport(i, nullptr, nullptr, &count, &fields);
    const uint8_t* from = Bytes() + imports + Ebo::kImportSize * i;
    uint8_t* rec = d + importsAt + Ebo::kImportSize * r;
    uint32_t inside = 0;
    for (uint32_t f = 0; f < count; ++f) {
      const uint32_t field = AddressOf(from) + fields[f];
      if (!inObject(field)) continue;
      // Fields precede the import records in the copy, so the offset is negative and stored
      // wrapped: a field at 112 and a record at 268 give 0xFFFFFF64.
      BYTES_putle32(d + list + 4 * inside, moved(field) - AddressOf(rec));
      ++inside;
    }
    // Without a field in the object, r and list stay put and the next import reuses the same slot.
    if (!inside) continue;
    BYTES_putle32(rec, 0);
    BYTES_putle32(rec + 4, 0);
    BYTES_putle32(rec + 8, BYTES_getle32(from + 8));
    BYTES_putle32(rec + 12, BYTES_getle32(from + 12));
    BYTES_putle32(rec + 16, list - (importsAt + Ebo::kImportSize * r));
    BYTES_putle32(rec + 20, inside);
    list += 4 * inside;
    ++r;
  }
  uint32_t e = 0;
  for (uint32_t i = 0; i < exportCount; ++i) {
    const uint8_t* from = Bytes() + exports + Ebo::kExportSize * i;
    void* target = nullptr;
    GetExport(i, nullptr, nullptr, &target);
    if (!inObject(AddressOf(target))) continue;
    uint8_t* rec = d + exportsAt + Ebo::kExportSize * e++;
    BYTES_putle32(rec, BYTES_getle32(from));
    BYTES_putle32(rec + 4, BYTES_getle32(from + 4));
    BYTES_putle32(rec + 8, moved(AddressOf(target)) - AddressOf(rec));
  }

  // The copy's values back to offsets.
  uint8_t* rec = d + Ebo::kHeaderSize;
  const uint8_t* group = rec + BYTES_getle32(rec + 4);
  for (uint32_t g = 0; g < BYTES_getle16(rec + 2); ++g, group += Ebo::kGroupSize) {
    if (group[0] & 1) continue;
    const char* typeName = GetTypeName(BYTES_getle16(group + 2));
    const TypeRecord* t = typeName ? db->FindType(typeName) : nullptr;
    if (!t) continue;
    uint8_t* first = Mutable(AddressOf(group) + BYTES_getle32(group + 12));
    const uint32_t stride = BYTES_getle32(group + 8);
    for (uint32_t i = 0, at = 0; i < BYTES_getle32(group + 4); ++i) {
      // Measured before the walk, which rewrites the element's pointers and strings.
      const uint32_t bytes = t->SizeOf(first + at, 1);
      WalkElement(t, first + at, [&](const TypeRecord* f, uint8_t* p) {
        // The copied words still hold run-time addresses of the source block, so they are tested
        // against the source object, not the copy.
        const uint32_t v = BYTES_getle32(p);
        if (f->kind == TypeKind::kPtr) {
          if (v == 0 || isImportField(AddressOf(p))) {
            // An import field is cleared because its import record supplies the address again.
            BYTES_putle32(p, 0);
          } else if (inObject(v)) {
            BYTES_putle32(p, v - object + Ebo::kHeaderSize);
          } else {
            // Example: a pointer to 0x500 past the parent's start becomes 0x80000500, while one to
            // 0x10 inside the object becomes 0x70 in the branch above.
            BYTES_putle32(p, (v - start) | 0x80000000u);
          }
        } else if ((f->kind == TypeKind::kString || f->kind == TypeKind::kAssetName) && v != 0 && !(v & 1)) {
          // Odd words are ids rather than handles and stay as they are; even ones become offsets
          // into the parent's strings.
          BYTES_putle32(p, StringOffsetIn(*this, v));
        }
      });
      at += stride ? stride : bytes;
    }
  }

  // At the front of the derived list.
  derived->firstDerived = firstDerived;
  derived->prevDerived = nullptr;
  if (firstDerived) firstDerived->prevDerived = derived;
  firstDerived = derived;
  return derived;
}

int EboFile::ReleaseDerived(EboFile* derived) {
  // A block that is still fixed is refused, since its database's list of fixed blocks would keep
  // pointing at freed memory. The parent must still exist, as its list head may be read and
  // changed below.
  if (!derived || !derived->parent || derived->database) return 0;
  EboFile* parent = derived->parent.get();
  EboFile* next = derived->firstDerived.get();
  EboFile* prev = derived->prevDerived.get();
  if (prev)
    prev->firstDerived = next;
  else if (parent->firstDerived.get() == derived)
    parent->firstDerived = next;
  if (next) next->prevDerived = prev;
  // The size field doubles as the allocation size, so it must still hold the total set by Extract.
  VornCore::Free(derived, derived->size);
  return 1;
}

}  // namespace VORN
