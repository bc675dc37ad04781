// The data-block writer: builds a block in the stored layout of ebofile.h
// from objects held in memory, for tools that produce blocks.
//
// The caller adds objects and their elements by type name (types of a
// TypeDatabase), names the 32-bit fields that are to receive the addresses of
// other blocks' symbols (imports) and the objects other blocks may import
// (exports), then asks for the size and writes. Elements are read in their
// fixed form: a pointer field holds the 32-bit address of a byte of some
// added element (0 for null), a String field an interned handle, an
// AssetName field an odd id or a handle. The writer keeps the element
// addresses: they must stay valid until the block is written.
//
// Layout, positions measured from the block's start, every gap filled with
// 0xDF: the 96-byte header; from 96 the object records, each {20-byte
// record, pad to 4, its 16-byte groups, pad to 4, for each group and each
// element a pad to the type's alignment and the element, pad to 4}; pad to
// 4 and the type-name table; pad to 4, the import records and then their
// field lists; pad to 4, the export records; pad to 4 and the inline string
// area unless strings live in a string table.
//
// Consecutive elements of one fixed-size type form one group whose stride is
// the size rounded up to the type's alignment; an element of a variable-size
// record is a group of its own (stride 0). With the pack flag, consecutive
// plain groups are written as one group of "i8" (count their byte length,
// stride 1, never byte-swapped); "i8" is therefore always the first type name. Strings are kept
// once each, in order of first use; the i-th has the offset 4 plus the stored
// lengths (text + 1, rounded up to even) of those before it.
#pragma once

#include <cstdint>
#include <string>

#include "vorn/data/assetname.h"
#include "vorn/data/interned.h"
#include "vorn/data/typedb.h"
#include "vorn/data/vector.h"

namespace VORN {

constexpr int kStatusExportConflict = -238;  // an export of that name and asset elsewhere
constexpr int kStatusImportConflict = -241;  // a field imported under another name
constexpr int kStatusObjectIndex = -250;     // no such object
constexpr int kStatusWriteSize = -237;       // written size differs from the computed one

constexpr int kEboWriteSwapped = 4;  // Write's mode for byte-swapped data

class EboWriter;

struct EboWriterGroup {
  TypeRecord* type = nullptr;
  uint32_t elementSize = 0;  // 0 for a variable-size record
  uint32_t stride = 0;
  VornCore::VectorAlloc<uint32_t> elements;  // addresses
};

struct EboWriterObject {
  EboWriter* writer = nullptr;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  uint32_t size = 0;  // computed record size
  uint8_t pack = 0;
  VornCore::VectorAlloc<EboWriterGroup> groups;
};

struct EboWriterImport {
  String name;
  AssetName asset;
  VornCore::VectorAlloc<uint32_t> fields;  // addresses
};

struct EboWriterExport {
  String name;
  AssetName asset;
  uint32_t object = 0;  // address
};

struct EboWriterString {
  String text;
  uint32_t stored = 0;  // text length + 1, rounded up to even
};

class EboWriter {
 public:
  explicit EboWriter(TypeDatabase* database);
  ~EboWriter() { Clear(); }
  EboWriter(const EboWriter&) = delete;
  EboWriter& operator=(const EboWriter&) = delete;

  // Index of the new object (-98 when no memory is left).
  int AddObject(uint32_t value1, uint32_t value2);
  // -251 for an unknown type, -250 for a bad object index; else the element
  // joins the object's last group or starts a new one: 1.
  int AddElement(int object, const char* typeName, const void* element);
  // A field that already belongs to an import: 1 for the same name and
  // asset name, else -241. A field joins the import of equal name and asset
  // name, or starts a new one: 1.
  int AddImport(const String& name, const AssetName& asset, const void* field);
  // An export of equal name and asset name: 1 when it names the same object,
  // else -238; otherwise appended: 1.
  int AddExport(const String& name, const AssetName& asset, const void* object);
  // Takes over the objects and imports of a fixed block (not its exports): 1
  // (0 for a block not fixed, -251 for a group type the database lacks).
  int AddBlock(const void* block);

  // Lays the objects out, collecting their strings: the block's size (0
  // when it would not fit 31 bits, comes out below the header, or a group's
  // type is aligned to more than kMaxAlignment bytes).
  static constexpr uint32_t kMaxAlignment = 0x10000;
  uint32_t ComputeSize();
  // Writes the block into a buffer of bufferSize bytes (its address should
  // be a multiple of 128). Mode kEboWriteSwapped stores 16- and 32-bit values
  // byte-swapped and sets the header's words 12 and 14 to 1. -237 when the
  // buffer is shorter than the computed size, that size is below the header
  // or the written size differs from it (objects changed since
  // ComputeSize); 0 when a pointer leads into
  // no element or a text is not among the strings (Failure() says which);
  // 1 when written.
  int Write(int mode, void* buffer, uint32_t bufferSize);
  void Clear();

  void SetPack(bool on) { pack_ = on ? 1 : 0; }
  // Strings in a string table: none written into the block; words 32 and 44
  // are 0 (the caller sets the table's key at 32), and string offsets are
  // those of a table of Strings() in order (WriteStringTable).
  void SetNoInlineStrings(bool on) { noInlineStrings_ = on; }

  // The reason the last Write returned 0.
  const std::string& Failure() const { return failure_; }
  // The strings in order (for a string table of the block).
  const VornCore::VectorAlloc<EboWriterString>& Strings() const { return strings_; }
  int32_t ObjectCount() const { return objects_.Count(); }
  uint32_t Size() const { return size_; }

  // For TypeRecord::CollectStrings and WriteElement.
  void AddString(const String& text);
  // The string offset of a text, 0 when it is not among the strings.
  uint32_t StringOffset(uint32_t handle) const;
  // The written position of an address inside an element, -1 when none.
  int64_t PositionOf(uint32_t address) const;
  bool IsImportField(uint32_t address) const;
  void Fail(const std::string& why);

 private:
  struct Placed {
    uint32_t address, size, position;
  };
  int TypeIndex(const String& name);
  uint32_t Emit(uint8_t* out, int mode);
  uint32_t EmitObject(EboWriterObject& o, uint32_t at, uint8_t* out, int mode);

  TypeDatabase* database_;
  VornCore::VectorAlloc<EboWriterObject> objects_;
  VornCore::VectorAlloc<String> typeNames_;
  VornCore::VectorAlloc<EboWriterImport> imports_;
  VornCore::VectorAlloc<EboWriterExport> exports_;
  VornCore::VectorAlloc<EboWriterString> strings_;
  VornCore::VectorAlloc<Placed> placed_;  // every element's written position
  uint32_t size_ = 0;
  uint8_t pack_ = 0;
  bool noInlineStrings_ = false;
  bool failed_ = false;
  std::string failure_;
};

// Fills [from, to) of a buffer with 0xDF (nothing when out is null).
void PadWithFill(uint8_t* out, uint32_t from, uint32_t to);

}  // namespace VORN
