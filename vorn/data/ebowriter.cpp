// The data-block writer (ebowriter.h) and the element walks it uses.
#include "vorn/data/ebowriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/byteorder.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/stringtable.h"

namespace VORN {

namespace {

// Turns objects held in memory into one block by running the same layout code twice. The Add calls
// only record addresses, types and names; ComputeSize then collects the strings the elements use
// and runs Emit without a buffer to measure. Write repeats that measuring pass, which fills
// placed_ with where each element lands, and runs Emit again into the buffer. Pointers, import
// fields and exported objects become block positions through placed_, so an element may point to
// one laid out later. A changed size between the passes stops the write.
constexpr uintptr_t kAddressLimit = uintptr_t{1} << 31;

// The cast drops the upper address bits, so AddElement, AddImport and AddExport turn away pointers
// at or above kAddressLimit before keeping the result.
uint32_t AddressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
const uint8_t* FromAddress(uint32_t a) { return reinterpret_cast<const uint8_t*>(uintptr_t{a}); }
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
// Rounds by division, so the alignment need not be a power of two; 0 and 1 leave the position
// alone. Position 10 at alignment 4 gives 13 / 4 * 4 = 12.
uint32_t AlignUp(uint32_t at, uint32_t alignment) {
  return alignment > 1 ? (at + alignment - 1) / alignment * alignment : at;
}
// A null buffer means the measuring pass: the Put functions then do nothing, so the emit code
// needs no separate branch for it.
void Put32(uint8_t* out, uint32_t at, uint32_t v) {
  if (out) BYTES_putle32(out + at, v);
}
void Put16(uint8_t* out, uint32_t at, uint32_t v) {
  if (out) BYTES_putle16(out + at, v);
}
void Put8(uint8_t* out, uint32_t at, uint32_t v) {
  if (out) out[at] = static_cast<uint8_t>(v);
}
// Pads from `at` to the alignment; the new position.
uint32_t Pad(uint8_t* out, uint32_t at, uint32_t alignment) {
  // The new position does not depend on `out`, which keeps the measuring and the writing pass in
  // step.
  const uint32_t to = AlignUp(at, alignment);
  PadWithFill(out, at, to);
  return to;
}

// Everything but a record is a leaf of the walk, pointers and strings included: a pointer is
// visited, not followed.
bool IsPrimitive(const TypeRecord* t) { return t->kind != TypeKind::kRecord; }

// Walks an element's fields: visit(type, address, field name) for each
// primitive value.
template <typename Visit>
bool WalkFields(const TypeRecord* t, const uint8_t* at, const char* field, Visit&& visit) {
  if (IsPrimitive(t)) return visit(t, at, field);
  uint32_t offset = 0;
  for (const TypeMember& m : t->members) {
    // A counted member takes its count from this very element, so `at` must stay the record's
    // start while `offset` moves on.
    const uint32_t count = m.countPath.IsNull() ? static_cast<uint32_t>(m.count) : t->GetMemberCount(m, at);
    for (uint32_t i = 0; i < count; ++i) {
      // Measured for each item, as items of a variable-size record can differ in length. Members
      // follow each other by these sizes alone; no padding is added here.
      const uint32_t bytes = m.type->SizeOf(at + offset, 1);
      // The member's own name goes down with it, so a failure message names the innermost field.
      // One false from visit ends the whole walk.
      if (!WalkFields(m.type, at + offset, m.name.Text(), visit)) return false;
      offset += bytes;
      // An item without bytes would leave all the remaining ones at the same address, so the rest
      // of the count is skipped.
      if (bytes == 0) break;
    }
  }
  return true;
}

}  // namespace

void PadWithFill(uint8_t* out, uint32_t from, uint32_t to) {
  if (out && to > from) std::memset(out + from, 0xDF, to - from);
}

// ---------------------------------------------------------------------------
// Element walks

void TypeRecord::CollectStrings(const void* element, EboWriter* writer) const {
  WalkFields(this, static_cast<const uint8_t*>(element), name.Text(),
             [&](const TypeRecord* t, const uint8_t* at, const char*) {
               // Zero is no text and an odd word is an id; only a non-zero even word is a handle
               // with text to store.
               if (t->kind == TypeKind::kString || t->kind == TypeKind::kAssetName) {
                 const uint32_t v = Load32(at);
                 if (v != 0 && !(v & 1)) writer->AddString(String::FromWord(v));
               }
               return true;
             });
}

// Each value goes to the same distance from `out` as it has from the element's start, so the
// element keeps its memory layout. A false return comes after Fail has recorded the reason.
bool TypeRecord::WriteElement(const void* element, uint8_t* out, EboWriter* writer, int mode) const {
  const auto* base = static_cast<const uint8_t*>(element);
  return WalkFields(this, base, name.Text(), [&](const TypeRecord* t, const uint8_t* at, const char* field) {
    uint8_t* to = out ? out + (at - base) : nullptr;
    uint32_t v = 0;
    char why[160];
    switch (t->kind) {
      case TypeKind::kPtr: {
        v = Load32(at);
        // An import field is stored as 0 whatever it holds now, so its present pointer need not
        // lead into an added element.
        if (v == 0 || writer->IsImportField(AddressOf(at))) {
          v = 0;
          break;
        }
        const int64_t position = writer->PositionOf(v);
        if (position < 0) {
          std::snprintf(why, sizeof why, "%s.%s: pointer 0x%08x leads into no element", name.Text(), field, v);
          writer->Fail(why);
          return false;
        }
        v = static_cast<uint32_t>(position);
        break;
      }
      case TypeKind::kString:
      case TypeKind::kAssetName: {
        v = Load32(at);
        // Null and odd ids are stored as they stand; only handles become string offsets.
        if (v == 0 || (v & 1)) break;
        // 0 can mean "missing" because no text lies there: inline texts start at 4, and table
        // texts at least 5 bytes in.
        const uint32_t offset = writer->StringOffset(v);
        if (offset == 0) {
          std::snprintf(why, sizeof why, "%s.%s: text \"%.60s\" is not among the strings", name.Text(), field,
                        String::FromWord(v).Text());
          writer->Fail(why);
          return false;
        }
        v = offset;
        break;
      }
      default:
        if (to) {
          std::memcpy(to, at, t->size);
          // Only 2- and 4-byte values are reversed; values of other sizes are copied in memory
          // order in both modes.
          if (mode == kEboWriteSwapped && (t->size == 2 || t->size == 4)) std::reverse(to, to + t->size);
        }
        return true;
    }
    if (to) {
      BYTES_putle32(to, v);
      // Positions and string offsets inside elements are swapped like other 32-bit values:
      // little-endian first, then reversed.
      if (mode == kEboWriteSwapped) std::reverse(to, to + 4);
    }
    return true;
  });
}

// ---------------------------------------------------------------------------
// The writer

EboWriter::EboWriter(TypeDatabase* database) : database_(database) { Clear(); }

// Drops the contents but keeps the database and the pack and string-table settings. The
// constructor runs it too, as the first type name must be in place before any object is added.
void EboWriter::Clear() {
  objects_.Clear();
  typeNames_.Clear();
  imports_.Clear();
  exports_.Clear();
  strings_.Clear();
  placed_.Clear();
  size_ = 0;
  failure_.clear();
  // Packed groups are of type "i8": always the first type name.
  const String i8("i8");
  AddString(i8);
  typeNames_.PushBack(i8);
}

void EboWriter::AddString(const String& text) {
  if (text.IsNull()) return;
  // A text already held keeps its place and new ones go to the end, so offsets given out earlier
  // do not move.
  for (const EboWriterString& s : strings_)
    if (s.text == text) return;
  EboWriterString s;
  s.text = text;
  s.stored = static_cast<uint32_t>(std::strlen(text.Text()) + 1);
  // Makes the length even: "ab" needs 3 bytes and stores 4, "abc" needs 4 and stays at 4. With
  // "i8" first at offset 4, the next text is at 8.
  s.stored += s.stored & 1;
  strings_.PushBack(s);
}

uint32_t EboWriter::StringOffset(uint32_t handle) const {
  if (noInlineStrings_) {
    // Records of a string table of the strings in order: slot and link
    // bytes, the text, its zero, a pad byte so the next record is at an odd
    // offset.
    uint32_t record = static_cast<uint32_t>(kStringTableHeaderSize);
    for (const EboWriterString& s : strings_) {
      if (s.text.Word() == handle) return record + 5;
      record += 5 + static_cast<uint32_t>(std::strlen(s.text.Text())) + 1;
      // A record at 21 holding "abc" ends at 30 and the next one starts at 31; with "ab" it ends
      // at 29, already odd, and gets no pad byte.
      record += 1 - (record & 1);
    }
    return 0;
  }
  // The inline area opens with a zero word, which Emit writes, so the first text is at 4.
  uint32_t offset = 4;
  for (const EboWriterString& s : strings_) {
    if (s.text.Word() == handle) return offset;
    offset += s.stored;
  }
  return 0;
}

// Adds the name when it is new. AddElement calls this first for each type, so the lookup in
// EmitObject finds the name and the table does not grow between the passes.
int EboWriter::TypeIndex(const String& name) {
  for (int32_t i = 0; i < typeNames_.Count(); ++i)
    if (typeNames_[i] == name) return i;
  if (typeNames_.PushBack(name) != 1) return -1;
  return typeNames_.Count() - 1;
}

int EboWriter::AddObject(uint32_t value1, uint32_t value2) {
  EboWriterObject o;
  o.writer = this;
  o.value1 = value1;
  o.value2 = value2;
  // The pack flag is fixed here: a later SetPack changes only objects added after it.
  o.pack = pack_;
  if (objects_.PushBack(o) != 1) return kStatusOutOfMemory;
  return objects_.Count() - 1;
}

int EboWriter::AddElement(int object, const char* typeName, const void* element) {
  TypeRecord* type = database_->FindType(typeName);
  if (!type) return kStatusTypeUnknown;
  if (object < 0 || object >= objects_.Count()) return kStatusObjectIndex;
  if (reinterpret_cast<uintptr_t>(element) >= kAddressLimit || !element) return 0;
  AddString(type->name);
  if (TypeIndex(type->name) < 0) return kStatusOutOfMemory;
  EboWriterObject& o = objects_[object];
  const uint32_t address = AddressOf(element);
  // Only the last group can take the element, which keeps the order of adding: types A, B, A make
  // three groups.
  if (o.groups.Count() > 0) {
    EboWriterGroup& last = o.groups[o.groups.Count() - 1];
    if (last.type == type && type->size != 0) {
      // Set when a second element joins, so a group of one keeps stride 0. Size 10 at alignment 4
      // gives 12, the same distance EmitObject's padding puts between the elements.
      last.stride = AlignUp(type->size, type->alignment);
      return last.elements.PushBack(address) == 1 ? 1 : kStatusOutOfMemory;
    }
  }
  EboWriterGroup g;
  g.type = type;
  g.elementSize = type->size;
  g.stride = 0;
  if (g.elements.PushBack(address) != 1 || o.groups.PushBack(g) != 1) return kStatusOutOfMemory;
  return 1;
}

int EboWriter::AddImport(const String& name, const AssetName& asset, const void* field) {
  const uint32_t address = AddressOf(field);
  if (reinterpret_cast<uintptr_t>(field) >= kAddressLimit || !field) return 0;
  // A field belongs to one import at most, so every import is searched for the address before the
  // field may join or start one.
  for (const EboWriterImport& imp : imports_)
    for (uint32_t f : imp.fields)
      if (f == address) return imp.name == name && imp.asset == asset ? 1 : kStatusImportConflict;
  for (EboWriterImport& imp : imports_)
    if (imp.name == name && imp.asset == asset) return imp.fields.PushBack(address) == 1 ? 1 : kStatusOutOfMemory;
  AddString(name);
  if (asset.IsName()) AddString(String::FromWord(asset.Word()));
  EboWriterImport imp;
  imp.name = name;
  imp.asset = asset;
  if (imp.fields.PushBack(address) != 1 || imports_.PushBack(imp) != 1) return kStatusOutOfMemory;
  return 1;
}

int EboWriter::AddExport(const String& name, const AssetName& asset, const void* object) {
  const uint32_t address = AddressOf(object);
  if (reinterpret_cast<uintptr_t>(object) >= kAddressLimit || !object) return 0;
  // Name and asset together are the key; one object may be exported under several of them. Whether
  // the address lies in an added element is checked only when writing.
  for (const EboWriterExport& e : exports_)
    if (e.name == name && e.asset == asset) return e.object == address ? 1 : kStatusExportConflict;
  AddString(name);
  if (asset.IsName()) AddString(String::FromWord(asset.Word()));
  EboWriterExport e;
  e.name = name;
  e.asset = asset;
  e.object = address;
  return exports_.PushBack(e) == 1 ? 1 : kStatusOutOfMemory;
}

// Reads back the records EmitObject and Emit write. Elements are added by their address inside the
// block, so the block must stay in memory until Write is done. An error return leaves what was
// added before it in the writer.
int EboWriter::AddBlock(const void* block) {
  const auto* file = static_cast<const EboFile*>(block);
  if (!file || !file->database) return 0;
  const uint8_t* start = file->Bytes();
  const uint8_t* object = start + file->objects;
  for (uint32_t o = 0; o < file->objectCount; ++o) {
    const int index = AddObject(Load32(object + 8), Load32(object + 12));
    if (index < 0) return index;
    // Offsets are relative to the record that holds them: groups to the object record, elements to
    // the group record, import fields to the import record.
    const uint8_t* group = FromAddress(AddressOf(object) + Load32(object + 4));
    for (uint32_t g = 0; g < BYTES_getle16(object + 2); ++g, group += Ebo::kGroupSize) {
      const char* typeName = file->GetTypeName(BYTES_getle16(group + 2));
      const TypeRecord* type = typeName ? database_->FindType(typeName) : nullptr;
      if (!type) return kStatusTypeUnknown;
      const uint8_t* first = FromAddress(AddressOf(group) + Load32(group + 12));
      uint32_t stride = Load32(group + 8);
      for (uint32_t i = 0, at = 0; i < Load32(group + 4); ++i) {
        if (const int status = AddElement(index, typeName, first + at); status != 1) return status;
        // Stride 0 marks a group whose elements are measured one by one. A packed group has stride
        // 1 and comes back as one "i8" element for each byte, so the database must know that type.
        at += stride ? stride : type->SizeOf(first + at, 1);
      }
    }
    object += Load32(object + 16);
  }
  for (uint32_t i = 0; i < file->importCount; ++i) {
    const char* name = nullptr;
    uint32_t assetWord = 0, fields = 0;
    const uint32_t* list = nullptr;
    file->GetImport(i, &name, &assetWord, &fields, &list);
    AssetName asset;
    if (assetWord & 1)
      asset.SetId(assetWord);
    else if (assetWord)
      asset.SetString(file->GetString(assetWord));
    const uint8_t* record = start + file->imports + i * Ebo::kImportSize;
    // The first field starts the import and the others join it by equal name and asset; an import
    // with an empty field list adds nothing.
    for (uint32_t f = 0; f < fields; ++f)
      if (const int status = AddImport(String(name), asset, FromAddress(AddressOf(record) + Load32(reinterpret_cast<const uint8_t*>(list + f))));
          status != 1)
        return status;
  }
  return 1;
}

bool EboWriter::IsImportField(uint32_t address) const {
  for (const EboWriterImport& imp : imports_)
    for (uint32_t f : imp.fields)
      if (f == address) return true;
  return false;
}

int64_t EboWriter::PositionOf(uint32_t address) const {
  // placed_ is sorted by address.
  const Placed* begin = placed_.begin();
  const Placed* end = placed_.end();
  // Finds the first element that starts after the address; the one before it is the only
  // candidate. With 16 bytes at 0x1000 placed at 200, address 0x1008 gives 208 and 0x1010 gives
  // -1.
  const Placed* it = std::upper_bound(begin, end, address, [](uint32_t a, const Placed& p) { return a < p.address; });
  if (it == begin) return -1;
  --it;
  if (address - it->address >= it->size) return -1;
  return int64_t{it->position} + (address - it->address);
}

void EboWriter::Fail(const std::string& why) {
  // Keeps the first reason; later ones are ignored until Write resets the flag.
  if (!failed_) failure_ = why;
  failed_ = true;
}

// Returns the position after the object, or 0 on failure, which no real position can be as objects
// start behind the header.
uint32_t EboWriter::EmitObject(EboWriterObject& o, uint32_t at, uint8_t* out, int mode) {
  const uint32_t record = at;
  // Runs of groups written as one: consecutive plain groups when packing.
  struct Run {
    int32_t first, last;
    bool packed;
  };
  VornCore::VectorAlloc<Run> runs;
  // The runs are counted before anything is placed, since the group records come before the data.
  // When packing, plain, plain, other, plain gives three runs, and even a lone plain group is
  // written as bytes.
  for (int32_t g = 0; g < o.groups.Count(); ++g) {
    const bool plain = o.groups[g].type->plain;
    if (o.pack && plain) {
      if (runs.Count() > 0 && runs[runs.Count() - 1].packed && runs[runs.Count() - 1].last == g - 1) {
        runs[runs.Count() - 1].last = g;
        continue;
      }
      runs.PushBack({g, g, true});
    } else {
      runs.PushBack({g, g, false});
    }
  }
  // Room for the records is set aside here and filled in once the data positions are known. For an
  // object at 96 with one group, the group record is at 116 and the data can start at 132.
  const uint32_t groupsAt = Pad(out, at + Ebo::kObjectSize, 4);
  at = Pad(out, groupsAt + Ebo::kGroupSize * static_cast<uint32_t>(runs.Count()), 4);
  bool allPlain = true;
  for (int32_t r = 0; r < runs.Count(); ++r) {
    const Run& run = runs[r];
    const uint32_t groupAt = groupsAt + Ebo::kGroupSize * static_cast<uint32_t>(r);
    // Aligned before `start` is taken, so the gap in front is not counted in a packed run. Gaps
    // inside the run are: 10 bytes, 2 of fill and 4 bytes count as 16.
    at = Pad(out, at, o.groups[run.first].type->alignment);
    const uint32_t start = at;
    for (int32_t g = run.first; g <= run.last; ++g) {
      EboWriterGroup& group = o.groups[g];
      const TypeRecord* type = group.type;
      at = Pad(out, at, type->alignment);
      for (uint32_t address : group.elements) {
        at = Pad(out, at, type->alignment);
        const uint8_t* element = FromAddress(address);
        const uint32_t bytes = type->size ? type->size : type->SizeOf(element, 1);
        if (!out) {
          // Recorded only while measuring; the writing pass looks pointers up in this finished
          // list.
          placed_.PushBack({address, bytes, at});
        } else {
          // A packed group's bytes are read as i8: never swapped.
          if (!type->WriteElement(element, out + at, this, run.packed ? 0 : mode)) return 0;
        }
        at += bytes;
      }
    }
    if (run.packed) {
      Put8(out, groupAt, 1);
      Put8(out, groupAt + 1, 0);
      Put16(out, groupAt + 2, 0);
      // One i8 per byte (stride 1: at stride 0 every element would lie on
      // the same byte, which the fix-up refuses).
      Put32(out, groupAt + 4, at - start);
      Put32(out, groupAt + 8, 1);
    } else {
      const EboWriterGroup& group = o.groups[run.first];
      allPlain = allPlain && group.type->plain;
      Put8(out, groupAt, group.type->plain ? 1 : 0);
      Put8(out, groupAt + 1, 0);
      Put16(out, groupAt + 2, static_cast<uint32_t>(TypeIndex(group.type->name)));
      Put32(out, groupAt + 4, static_cast<uint32_t>(group.elements.Count()));
      Put32(out, groupAt + 8, group.stride);
    }
    // Measured from the group record: a record at 116 with data aligned to 16 points to 144 and
    // stores 28.
    Put32(out, groupAt + 12, start - groupAt);
  }
  at = Pad(out, at, 4);
  // Packed runs hold only plain groups, so they need not clear the flag.
  Put8(out, record, allPlain ? 1 : 0);
  Put8(out, record + 1, 0);
  Put16(out, record + 2, static_cast<uint32_t>(runs.Count()));
  Put32(out, record + 4, groupsAt - record);
  Put32(out, record + 8, o.value1);
  Put32(out, record + 12, o.value2);
  // Includes the closing pad, so adding it to the record's position gives the next object, which
  // is how AddBlock steps.
  Put32(out, record + 16, at - record);
  o.size = at - record;
  return at;
}

uint32_t EboWriter::Emit(uint8_t* out, int mode) {
  if (!out) placed_.Clear();
  uint32_t at = Ebo::kHeaderSize;
  for (EboWriterObject& o : objects_) {
    at = EmitObject(o, at, out, mode);
    if (at == 0) return 0;
  }
  // PositionOf searches by bisection, so the sort must come after the last object and before the
  // first import lookup.
  if (!out) std::sort(placed_.begin(), placed_.end(), [](const Placed& a, const Placed& b) { return a.address < b.address; });

  const uint32_t typeNamesAt = at = Pad(out, at, 4);
  for (const String& name : typeNames_) {
    Put32(out, at, StringOffset(name.Word()));
    at += 4;
  }
  const auto assetWord = [&](const AssetName& a) { return a.IsName() ? StringOffset(a.Word()) : a.Word(); };
  const uint32_t importsAt = at = Pad(out, at, 4);
  // The field lists lie behind all the import records, so `list` runs ahead of `at` and ends where
  // the exports may begin.
  uint32_t list = importsAt + Ebo::kImportSize * static_cast<uint32_t>(imports_.Count());
  for (const EboWriterImport& imp : imports_) {
    Put32(out, at, 0);
    Put32(out, at + 4, 0);
    Put32(out, at + 8, StringOffset(imp.name.Word()));
    Put32(out, at + 12, assetWord(imp.asset));
    Put32(out, at + 16, list - at);
    Put32(out, at + 20, static_cast<uint32_t>(imp.fields.Count()));
    for (uint32_t f : imp.fields) {
      const int64_t position = PositionOf(f);
      // While measuring, an unknown field passes unreported, as nothing is stored; only the
      // writing pass fails on it.
      if (out && position < 0) {
        char why[120];
        std::snprintf(why, sizeof why, "import %s: field 0x%08x lies in no element", imp.name.Text(), f);
        Fail(why);
        return 0;
      }
      // Objects come before imports, so the distance is negative and stored modulo 2^32: a field
      // at 140 and a record at 300 give 0xFFFFFF60. AddBlock's 32-bit addition wraps back to the
      // field.
      Put32(out, list, static_cast<uint32_t>(position - at));
      list += 4;
    }
    at += Ebo::kImportSize;
  }
  const uint32_t exportsAt = at = Pad(out, list, 4);
  for (const EboWriterExport& e : exports_) {
    const int64_t position = PositionOf(e.object);
    if (out && position < 0) {
      char why[120];
      std::snprintf(why, sizeof why, "export %s: object 0x%08x lies in no element", e.name.Text(), e.object);
      Fail(why);
      return 0;
    }
    Put32(out, at, StringOffset(e.name.Word()));
    Put32(out, at + 4, assetWord(e.asset));
    Put32(out, at + 8, static_cast<uint32_t>(position - at));
    at += Ebo::kExportSize;
  }
  uint32_t stringsAt = 0;
  uint32_t stringCount = 0;
  if (!noInlineStrings_) {
    stringsAt = at = Pad(out, at, 4);
    Put32(out, at, 0);
    at += 4;
    for (const EboWriterString& s : strings_) {
      const uint32_t length = static_cast<uint32_t>(std::strlen(s.text.Text()));
      if (out) {
        std::memcpy(out + at, s.text.Text(), length);
        // Clears the terminator and any pad byte: two zeros after "ab", one after "abc".
        std::memset(out + at + length, 0, s.stored - length);
      }
      at += s.stored;
    }
    stringCount = static_cast<uint32_t>(strings_.Count());
  }
  if (out) {
    // The header comes last, when all section positions and the total are known. Like the records
    // and tables it stays little-endian in swapped mode; only element data is swapped.
    std::memset(out, 0, Ebo::kHeaderSize);
    Put32(out, Ebo::kMagicAt, Ebo::kMagic);
    Put32(out, Ebo::kVersionAt, Ebo::kVersion);
    Put32(out, Ebo::kSizeAt, at);
    Put16(out, Ebo::kStoredSwappedAt, mode == kEboWriteSwapped ? 1 : 0);
    Put16(out, Ebo::kSwappedAt, mode == kEboWriteSwapped ? 1 : 0);
    Put32(out, Ebo::kObjectsAt, Ebo::kHeaderSize);
    Put32(out, Ebo::kTypeNamesAt, typeNamesAt);
    Put32(out, Ebo::kImportsAt, importsAt);
    Put32(out, Ebo::kExportsAt, exportsAt);
    Put32(out, Ebo::kStringsAt, stringsAt);
    Put16(out, Ebo::kObjectCountAt, static_cast<uint32_t>(objects_.Count()));
    Put16(out, Ebo::kTypeNameCountAt, static_cast<uint32_t>(typeNames_.Count()));
    Put16(out, Ebo::kImportCountAt, static_cast<uint32_t>(imports_.Count()));
    Put16(out, Ebo::kExportCountAt, static_cast<uint32_t>(exports_.Count()));
    Put16(out, Ebo::kStringCountAt, stringCount);
  }
  return at;
}

uint32_t EboWriter::ComputeSize() {
  // Positions are padded to each group's alignment in 32 bits: one beyond
  // kMaxAlignment (a negative one read as unsigned among them) would wrap
  // them back over bytes already laid out.
  bool aligned = true;
  for (const EboWriterObject& o : objects_)
    for (const EboWriterGroup& g : o.groups) {
      aligned = aligned && g.type->alignment <= kMaxAlignment;
      // Must come before Emit, which sizes the string area from the list. Repeated calls add
      // nothing twice.
      for (uint32_t address : g.elements) g.type->CollectStrings(FromAddress(address), this);
    }
  const uint32_t size = aligned ? Emit(nullptr, 0) : 0;
  // The header stores the counts in 16 bits, so 65536 of any is refused. An empty writer with
  // inline strings still has 96 header bytes, 4 for the "i8" type name and 8 of strings: 108.
  const bool fits = objects_.Count() < 0x10000 && typeNames_.Count() < 0x10000 && imports_.Count() < 0x10000 &&
                    exports_.Count() < 0x10000 && strings_.Count() < 0x10000 && size < 0x80000000u &&
                    size >= Ebo::kHeaderSize;
  size_ = fits ? size : 0;
  return size_;
}

int EboWriter::Write(int mode, void* buffer, uint32_t bufferSize) {
  failed_ = false;
  failure_.clear();
  // 0 means ComputeSize has not run since Clear or has refused the layout.
  if (size_ == 0) return kStatusWriteSize;
  // The layout again, as the objects are now.
  const uint32_t size = Emit(nullptr, mode);
  // A layout smaller than the header it starts with has wrapped (an
  // alignment no type should have): writing it would run past the buffer.
  if (size != size_ || size_ < Ebo::kHeaderSize || bufferSize < size_ || !buffer) return kStatusWriteSize;
  const uint32_t written = Emit(static_cast<uint8_t*>(buffer), mode);
  // Tested before the size, since a failed Emit returns 0 and would otherwise be reported as a
  // size mismatch. The buffer may be partly filled by then.
  if (failed_) return 0;
  return written == size_ ? 1 : kStatusWriteSize;
}

}  // namespace VORN
