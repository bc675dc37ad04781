// The type database: the data-description types, the fix-up of data blocks
// (ebofile.h) and the symbols through which blocks and the program share
// named objects.
//
// Types are declared in a small language (datalexer.h for its tokens):
//
//   declaration := identifier [ "," integer ] "{" { member } "}"
//   member      := identifier { "*" } identifier [ "[" ( integer | path ) "]" ] ";"
//   path        := identifier { "." identifier }
//
// The number after the comma is the type's alignment (4 when omitted). Stars
// make a member's type "ptr" whatever the name before them. A fixed count is
// at least 1; a path names an earlier i8, i16 or i32 field of the same
// record (through record-typed members with '.') whose value counts the
// member's elements in each record. The first declaration of a name wins;
// later ones are skipped up to their '}'. A record's kind follows from its
// name (the eleven primitive kinds below, else a record); records are
// packed, their size the sum of their members' (0 when any member is
// counted or of variable size).
//
// Blocks: Fix turns a loaded block's offsets into 32-bit addresses and its
// string offsets into interned strings (swapping 16- and 32-bit values once
// when the block says so), binds its exports and imports and runs the
// types' attach handlers; Unfix turns all of it back. Every count, offset
// and value is checked against the loaded size before a byte changes.
//
// Symbols: 32 buckets of {name, asset name, value, last waiting import},
// bucket ((name + asset) x 0x9E3779B9) >> 27. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/data/assetname.h"
#include "vorn/data/interned.h"
#include "vorn/data/vector.h"

namespace VORN {

// Status codes of types, blocks and symbols (1 success; 0 other failure).
constexpr int kStatusTypeNotAligned = -239;      // first member aligned wider than its record
constexpr int kStatusTypeIsPrimitive = -240;     // members added to a primitive type
constexpr int kStatusBlockNotAligned = -247;     // a block not at a multiple of 128
constexpr int kStatusBlockVersion = -248;        // version not 17
constexpr int kStatusBlockMagic = -249;          // magic not "EBO"
constexpr int kStatusTypeUnknown = -251;         // a type name the database does not hold
constexpr int kStatusSymbolUnknown = -252;       // no such symbol

enum class TypeKind : uint8_t { kRecord, kPtr, kString, kAssetName, kPad, kI8, kI16, kI32, kI64, kI128, kF32, kF64 };

class DataLexer;
class EboWriter;
class TypeDatabase;
class TypeRecord;

// Functions the database runs on each element of a type when a block is
// fixed (attach) or unfixed (detach).
using TypeHandler = void (*)(void* element);

struct TypeMember {
  TypeRecord* type = nullptr;
  int32_t count = 1;      // the fixed count
  String countPath;       // null for a fixed count
  String name;
};

class TypeRecord {
 public:
  TypeRecord(TypeDatabase* database, const String& name, uint32_t alignment);

  // -240 on a primitive type; -251 when the member type is unknown (a
  // record's own name included); -239 for a first member whose type is
  // aligned wider than the record; 0 for a count below 1 (or a record that
  // would not fit 31 bits); else the member is appended: 1.
  int AddMember(const String& typeName, const String& memberName, int32_t count);
  // The same with a count path; 0 when the path does not reach an earlier
  // i8, i16 or i32 field.
  int AddCountedMember(const String& typeName, const String& memberName, const String& path);

  // Bytes of n elements at the address (read for variable-size records).
  uint32_t SizeOf(const void* address, uint32_t n) const;
  // A member's count in the record instance at the address.
  uint32_t GetMemberCount(const TypeMember& member, const void* record) const;
  // The i32 (32 bits), i16 or i8 (unsigned) field the path names in the
  // record instance; 0 when it names nothing or a field of another kind.
  uint32_t ReadPath(const char* path, const void* record) const;
  // Hands the texts of every String and AssetName field of the element to
  // the writer (EboWriter::AddString).
  void CollectStrings(const void* element, EboWriter* writer) const;
  // Writes the element at out (null: only checks) in the writer's stored
  // form: pointers as written positions (0 for null and import fields),
  // texts as string offsets, other values copied; in mode 4 every 16- and
  // 32-bit value is byte-swapped. False (and the writer's failure set) when
  // a pointer leads into no element or a text is not among the strings.
  bool WriteElement(const void* element, uint8_t* out, EboWriter* writer, int mode) const;
  // Recomputes the no-handlers flag from the type's handlers and its
  // members' types.
  void RefreshHandlerFlag();

  TypeDatabase* database;
  TypeKind kind;
  uint8_t plain;
  uint8_t noHandlers = 1;
  uint32_t size;
  uint32_t alignment;
  TypeHandler attach = nullptr;
  TypeHandler detach = nullptr;
  String name;
  TypeRecord* next = nullptr;
  TypeRecord* prev = nullptr;
  VornCore::VectorAlloc<TypeMember> members;

 private:
  int Add(const String& typeName, const String& memberName, int32_t count, const String& path);
  void Resize();
};

struct DataSymbol {
  String name;
  AssetName asset;
  uint32_t value = 0;       // address of the exported object, 0 while undefined
  uint32_t lastImport = 0;  // address of the last import record waiting on it
};

class TypeDatabase {
 public:
  TypeDatabase() = default;
  TypeDatabase(const TypeDatabase&) = delete;
  TypeDatabase& operator=(const TypeDatabase&) = delete;
  // Clear.
  ~TypeDatabase();

  // Parses declarations up to the end of the text: 1 when all were read; 0
  // on a syntax error (an alignment below 1 among them) or when a type
  // record cannot be allocated; a failed
  // member addition's status otherwise. Types completed before a failure
  // stay. Line() gives the line where the parse stopped.
  int Parse(const char* text, size_t length);
  int ParseText(const char* text);
  int Line() const { return line_; }
  // The built-in declarations (String, AssetName, ptr, pad, i8, i16, i32,
  // i64, i128, f32, f64 and ExternalVariable), then ExternalVariable's
  // handlers (SetExternalVariableHandlers): 1.
  int AddBuiltInTypes();

  TypeRecord* FindType(const String& name) const;
  TypeRecord* FindType(const char* name) const;
  // The type list, newest first.
  TypeRecord* FirstType() const { return types_; }
  // -251 for an unknown type; else both handlers are stored and every
  // type's no-handlers flag recomputed: 1.
  int SetTypeHandlers(const String& name, TypeHandler attach, TypeHandler detach);

  // 1 and the symbol's value (0 while only imports wait on it), or -252.
  int LookUp(const String& name, const AssetName& asset, uint32_t* value) const;
  // Creates the symbol when absent, sets its value and writes it into every
  // field of every import waiting on it: 1 (0 when the value does not fit 31
  // bits or no memory is left).
  int BindSymbol(const String& name, const AssetName& asset, const void* value);

  // Checks a block of `size` loaded bytes: -249, -248, -247 for its magic,
  // version and address, -251 for a type name the database does not hold,
  // -201 when its strings live in a string table that is not loaded, 0 when
  // any count, offset, pointer or string value does not fit the block (or a
  // run-time word is set that this database did not set). 1 when the block
  // may be fixed.
  int ValidateBlock(const void* block, size_t size) const;
  // Validates and fixes a block (see the header comment): 1, or the
  // validation's status with nothing changed; 1 at once for a block this
  // database has fixed already.
  int Fix(void* block, size_t size);
  // Turns a fixed block back into its stored form (the swap flag stays 0):
  // 1, also for a null or unfixed block; 0 when the block was fixed by
  // another database or no memory is left.
  int Unfix(void* block);
  // Unfixes every fixed block, removes every symbol and deletes every type: 1.
  int Clear();

  // Blocks fixed by this database, newest first (0 at the end).
  uint8_t* FirstFixedBlock() const { return fixed_; }
  bool IsFixedHere(const uint8_t* block) const;

  // For the block fix-up (blockfix.cpp).
  DataSymbol* FindSymbol(const String& name, const AssetName& asset);
  DataSymbol* AddSymbol(const String& name, const AssetName& asset);
  void RemoveSymbol(const DataSymbol* symbol);
  int BindBlockSymbols(uint8_t* block);
  void UnbindBlockSymbols(uint8_t* block);

 private:
  int ParseDeclarations(DataLexer& lex);
  VornCore::VectorAlloc<DataSymbol>& Bucket(const String& name, const AssetName& asset);

  TypeRecord* types_ = nullptr;
  uint8_t* fixed_ = nullptr;
  VornCore::VectorAlloc<DataSymbol> buckets_[32];
  int line_ = 0;
};

// The attach and detach handlers AddBuiltInTypes installs on
// "ExternalVariable" (the evaluation graph's input binding; none until it
// sets them).
void SetExternalVariableHandlers(TypeHandler attach, TypeHandler detach);

}  // namespace VORN
