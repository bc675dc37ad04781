/*
 * Turns type declarations into a linked list of type records, measures and reads instances of
 * those types, and keeps the named symbols in hashed buckets. ParseDeclarations builds each record
 * outside the list, adds its members through Add and links it only when its closing brace is
 * reached. Member types are looked up in the same database, so a type has to be declared before it
 * is used, the built-in ones first. Where a record's size depends on its data, the typewalk
 * functions call one another to read the counts from the instance.
 */
#include "vorn/data/typedb.h"

#include <cstring>
#include <new>

#include "platform/byteorder.h"
#include "vorn/data/datalexer.h"
#include "vorn/data/typenames.h"
#include "vorn/data/typewalk.h"

namespace VORN {

namespace {

// AddBuiltInTypes copies these into the ExternalVariable type, so they have to be set before it
// runs; a later change does not reach a database already filled.
TypeHandler g_externalAttach = nullptr;
TypeHandler g_externalDetach = nullptr;

// Bytes by TypeKind, in the order of that enum. The 0 for kRecord is a start value that Resize
// replaces. Pointers, strings and asset names take 4 bytes whatever the width of the program's own
// pointers.
constexpr uint32_t kKindSizes[] = {0, 4, 4, 4, 1, 1, 2, 4, 8, 16, 4, 8};
constexpr uint64_t kLargestRecord = 0x7FFFFFFF;

// The name alone decides: a declaration called "i16" becomes that primitive whatever its braces
// hold.
TypeKind KindOf(const String& name) {
  for (int k = 0; k < static_cast<int>(DataKind::kCount); ++k)
    if (name == DataKindName(static_cast<DataKind>(k))) {
      // DataKind lists ptr, String, AssetName, pad, i8 ... f64: kinds 1 to 11.
      return static_cast<TypeKind>(k + 1);
    }
  return TypeKind::kRecord;
}

bool IsCountKind(TypeKind k) { return k == TypeKind::kI8 || k == TypeKind::kI16 || k == TypeKind::kI32; }

// The first component of a path and the rest after its '.'.
size_t ComponentLength(const char* path) {
  // For "head.count" this is 4; without a dot it is the whole length.
  const char* dot = std::strchr(path, '.');
  return dot ? static_cast<size_t>(dot - path) : std::strlen(path);
}

// The component is not terminated, so lengths are compared as well: "num" must not match
// "numBones".
bool NameIs(const String& name, const char* text, size_t length) {
  return !name.IsNull() && std::strlen(name.Text()) == length && std::memcmp(name.Text(), text, length) == 0;
}

// A path reaches an i8, i16 or i32 field through the given members.
bool PathReachesCount(const TypeRecord* record, const char* path) {
  const size_t n = ComponentLength(path);
  // Only members added so far are seen, and the first with a matching name decides. Where the path
  // goes on, that member must be a record and the search continues inside it.
  for (const TypeMember& m : record->members) {
    if (!NameIs(m.name, path, n)) continue;
    if (path[n] == 0) return IsCountKind(m.type->kind);
    return m.type->kind == TypeKind::kRecord && PathReachesCount(m.type, path + n + 1);
  }
  return false;
}

// Builds the value byte by byte, so the address needs no alignment. The bytes 12 34 give 0x3412,
// or 0x1234 when swapped. Nothing is sign-extended: an i8 of FF reads as 255.
uint32_t Read(const uint8_t* p, size_t bytes, bool swapped) {
  uint32_t v = 0;
  for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[swapped ? bytes - 1 - i : i]) << (8 * i);
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading instances

namespace typewalk {

// Walks the members from the record's start, adding up their sizes, because a variable-size member
// before the wanted one moves it. False means that something did not fit the view; a path that
// names nothing gives true and 0.
bool ReadPath(const TypeRecord* record, const char* path, const uint8_t* at, const View& v, uint64_t* value) {
  *value = 0;
  const size_t n = ComponentLength(path);
  uint64_t offset = 0;
  for (const TypeMember& m : record->members) {
    const uint8_t* p = at + offset;
    if (NameIs(m.name, path, n)) {
      const TypeRecord* t = m.type;
      switch (t->kind) {
        case TypeKind::kI32:
        case TypeKind::kI16:
        case TypeKind::kI8:
          if (!Fits(v, p, t->size)) return false;
          *value = Read(p, t->size, v.swapped);
          return true;
        case TypeKind::kRecord:
          // A path that ends on a record gives 0. One that goes on continues in the member's first
          // element, as p is where the member starts.
          return path[n] == 0 || ReadPath(t, path + n + 1, p, v, value);
        default:
          return true;
      }
    }
    uint64_t count = 0, bytes = 0;
    // The size of a passed member may need its own count, read through ReadPath again. This ends
    // because Add only accepts a path to an earlier member.
    if (!MemberCount(record, m, at, v, &count) || !SizeOf(m.type, p, count, v, &bytes)) return false;
    offset += bytes;
  }
  return true;
}

// at is the start of the record that holds the member, not of the member, since the count path is
// resolved from there.
bool MemberCount(const TypeRecord* record, const TypeMember& member, const uint8_t* at, const View& v,
                 uint64_t* count) {
  if (member.countPath.IsNull()) {
    *count = static_cast<uint64_t>(member.count);
    return true;
  }
  return ReadPath(record, member.countPath.Text(), at, v, count);
}

bool SizeOf(const TypeRecord* type, const uint8_t* at, uint64_t n, const View& v, uint64_t* bytes) {
  *bytes = 0;
  // Fixed sizes need no look at the data. A record without members also comes here, as its size of
  // 0 is real and does not mean variable.
  if (type->kind != TypeKind::kRecord || type->size != 0 || type->members.Count() == 0) {
    *bytes = n * type->size;
    return Fits(v, at, *bytes);
  }
  // Each element may differ in length, so they are measured one after another. For { i32 n; i16
  // v[n]; } with counts 3 and 1, two elements take (4 + 6) + (4 + 2) = 16 bytes.
  uint64_t total = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* element = at + total;
    for (const TypeMember& m : type->members) {
      uint64_t count = 0, sub = 0;
      // Counts are read relative to the element's start, while the member itself lies at the
      // running total.
      if (!MemberCount(type, m, element, v, &count) || !SizeOf(m.type, at + total, count, v, &sub)) return false;
      total += sub;
    }
    // Tested after each element, so that a huge count stops where the view ends.
    if (!Fits(v, at, total)) return false;
    // An element of a variable record holds its count field, so it takes a
    // byte at least; one that takes none is a record of empty records, and
    // so is every other.
    if (at + total == element) break;
  }
  *bytes = total;
  return true;
}

}  // namespace typewalk

// ---------------------------------------------------------------------------
// Type records

TypeRecord::TypeRecord(TypeDatabase* db, const String& typeName, uint32_t align)
    : database(db), kind(KindOf(typeName)), name(typeName) {
  // These three kinds are never plain. A record starts plain and loses that in Add with its first
  // member of a type that is not.
  plain = (kind == TypeKind::kPtr || kind == TypeKind::kString || kind == TypeKind::kAssetName) ? 0 : 1;
  size = kKindSizes[static_cast<int>(kind)];
  alignment = align;
}

int TypeRecord::AddMember(const String& typeName, const String& memberName, int32_t count) {
  return Add(typeName, memberName, count, String());
}

int TypeRecord::AddCountedMember(const String& typeName, const String& memberName, const String& path) {
  // Add takes a null path as the sign of a fixed count, so one let through would become a
  // single-element member.
  if (path.IsNull()) return 0;
  return Add(typeName, memberName, 1, path);
}

// The checks come before the append, so a refused member leaves the record as it was.
int TypeRecord::Add(const String& typeName, const String& memberName, int32_t count, const String& path) {
  if (kind != TypeKind::kRecord) return kStatusTypeIsPrimitive;
  // A record of its own type would hold itself: its own name is no type yet.
  TypeRecord* type = database->FindType(typeName);
  // During a parse the record is not in the list yet and the lookup gives null; the comparison
  // with this covers a member added after it was linked.
  if (!type || type == this) return kStatusTypeUnknown;
  // Tested for the first member only: a record aligned to 4 refuses a leading i64 but takes one as
  // its second member.
  if (members.Count() == 0 && type->alignment > alignment) return kStatusTypeNotAligned;
  if (path.IsNull() && count < 1) return 0;
  // Runs before the new member is appended, so a member cannot serve as its own count.
  if (!path.IsNull() && !PathReachesCount(this, path.Text())) return 0;
  if (path.IsNull() && size != 0 && type->size != 0 &&
      size + uint64_t{type->size} * static_cast<uint64_t>(count) > kLargestRecord)
    return 0;
  TypeMember m;
  m.type = type;
  m.count = count;
  m.countPath = path;
  m.name = memberName;
  if (members.PushBack(m) != 1) return 0;
  if (!type->plain) plain = 0;
  if (!type->noHandlers) noHandlers = 0;
  Resize();
  return 1;
}

// A size of 0 tells SizeOf to measure the data. Members are packed without padding: an i8 and an
// i32 make 5 bytes. A member of an empty record type gives 0 too, which is how SizeOf can meet
// elements that take no bytes.
void TypeRecord::Resize() {
  uint64_t total = 0;
  for (const TypeMember& m : members) {
    if (!m.countPath.IsNull() || m.type->size == 0) {
      size = 0;
      return;
    }
    total += uint64_t{m.type->size} * static_cast<uint64_t>(m.count);
  }
  size = static_cast<uint32_t>(total);
}

uint32_t TypeRecord::SizeOf(const void* address, uint32_t n) const {
  uint64_t bytes = 0;
  typewalk::SizeOf(this, static_cast<const uint8_t*>(address), n, {nullptr, false}, &bytes);
  return static_cast<uint32_t>(bytes);
}

uint32_t TypeRecord::GetMemberCount(const TypeMember& member, const void* record) const {
  uint64_t count = 0;
  typewalk::MemberCount(this, member, static_cast<const uint8_t*>(record), {nullptr, false}, &count);
  return static_cast<uint32_t>(count);
}

uint32_t TypeRecord::ReadPath(const char* path, const void* record) const {
  uint64_t value = 0;
  // A null path leaves the value at 0.
  if (path) typewalk::ReadPath(this, path, static_cast<const uint8_t*>(record), {nullptr, false}, &value);
  return static_cast<uint32_t>(value);
}

void TypeRecord::RefreshHandlerFlag() {
  noHandlers = attach || detach ? 0 : 1;
  for (const TypeMember& m : members) {
    // Members are refreshed first, so the result does not depend on the order in which
    // SetTypeHandlers walks the list.
    m.type->RefreshHandlerFlag();
    if (!m.type->noHandlers) noHandlers = 0;
  }
}

// ---------------------------------------------------------------------------
// The database: types and parsing

TypeDatabase::~TypeDatabase() { Clear(); }

TypeRecord* TypeDatabase::FindType(const String& name) const {
  for (TypeRecord* t = types_; t; t = t->next)
    if (t->name == name) return t;
  return nullptr;
}

TypeRecord* TypeDatabase::FindType(const char* name) const {
  // Find yields 0 for a text that is not pooled. Each type holds its name as a pooled string, so
  // no type can then have that name.
  const uint32_t word = StringPool::Find(name);
  return word ? FindType(String::FromWord(word)) : nullptr;
}

int TypeDatabase::SetTypeHandlers(const String& name, TypeHandler attach, TypeHandler detach) {
  TypeRecord* t = FindType(name);
  if (!t) return kStatusTypeUnknown;
  t->attach = attach;
  t->detach = detach;
  // Other records may contain this type, directly or deeper down, so the flag is recomputed for
  // the whole list.
  for (TypeRecord* r = types_; r; r = r->next) r->RefreshHandlerFlag();
  return 1;
}

int TypeDatabase::ParseText(const char* text) { return Parse(text, text ? std::strlen(text) : 0); }

namespace {

// Owns a record while it is being parsed, so that every early return destroys it. It was built by
// placement new, hence the explicit destructor call and the Free with the allocated size.
struct NewType {
  TypeRecord* record = nullptr;
  ~NewType() {
    if (!record) return;
    record->~TypeRecord();
    VornCore::Free(record, sizeof(TypeRecord));
  }
};

}  // namespace

int TypeDatabase::Parse(const char* text, size_t length) {
  DataLexer lex;
  lex.Init(text, length, true, false);
  const int status = ParseDeclarations(lex);
  // Stored on success and failure alike, as the lexer ends with this call.
  line_ = lex.Line();
  return status;
}

int TypeDatabase::ParseDeclarations(DataLexer& lex) {
  for (;;) {
    int token = lex.Next();
    if (token == kTokenEnd) return 1;
    if (token != kTokenIdentifier) return 0;
    int status = 1;
    const String typeName = String::Intern(lex.Text(), &status);
    if (status != 1) return 0;
    int32_t alignment = 4;
    token = lex.Next();
    if (token == kTokenComma) {
      if (lex.Next() != kTokenInteger) return 0;
      alignment = lex.GetInt();
      // The writer pads every element to its type's alignment: one below 1
      // would wrap its positions back over what it has written.
      if (alignment < 1) return 0;
      token = lex.Next();
    }
    if (FindType(typeName)) {
      while (token != kTokenCloseBrace && token != kTokenEnd) token = lex.Next();
      continue;
    }
    if (token != kTokenOpenBrace) return 0;
    NewType fresh;
    void* p = VornCore::Alloc(sizeof(TypeRecord), 16, "VORN::TypeRecord", 0);
    if (!p) return 0;
    fresh.record = new (p) TypeRecord(this, typeName, static_cast<uint32_t>(alignment));
    for (;;) {
      token = lex.Next();
      if (token == kTokenCloseBrace) break;
      if (token != kTokenIdentifier) return 0;
      String memberType = String::Intern(lex.Text(), &status);
      if (status != 1) return 0;
      token = lex.Next();
      if (token == kTokenStar) {
        // The name before the stars is dropped without a lookup, so a pointer may refer to a type
        // declared later or to the record itself.
        memberType = DataKindName(DataKind::kPtr);
        while ((token = lex.Next()) == kTokenStar) {
        }
      }
      if (token != kTokenIdentifier) return 0;
      const String memberName = String::Intern(lex.Text(), &status);
      if (status != 1) return 0;
      token = lex.Next();
      int32_t count = 1;
      String path;
      if (token == kTokenOpenBracket) {
        token = lex.Next();
        if (token == kTokenInteger) {
          // Zero and negative counts are refused by Add.
          count = lex.GetInt();
          token = lex.Next();
        } else if (token == kTokenIdentifier) {
          // Joins the path's tokens into one text, at most 255 characters and the terminator.
          // Whether it leads to a count field is decided by AddCountedMember.
          char joined[256];
          size_t used = 0;
          while (token == kTokenIdentifier || token == kTokenDot) {
            const char* piece = token == kTokenDot ? "." : lex.Text();
            const size_t n = std::strlen(piece);
            if (used + n > 255) return 0;
            std::memcpy(joined + used, piece, n);
            used += n;
            token = lex.Next();
          }
          joined[used] = 0;
          path = String::Intern(joined, &status);
          if (status != 1) return 0;
        } else {
          return 0;
        }
        if (token != kTokenCloseBracket) return 0;
        token = lex.Next();
      }
      if (token != kTokenSemicolon) return 0;
      status = path.IsNull() ? fresh.record->AddMember(memberType, memberName, count)
                             : fresh.record->AddCountedMember(memberType, memberName, path);
      // Leaving here destroys the unfinished record; types already linked stay.
      if (status != 1) return status;
    }
    TypeRecord* t = fresh.record;
    // Ownership passes to the list: without this, the destructor of fresh would free a linked
    // record.
    fresh.record = nullptr;
    t->next = types_;
    if (types_) types_->prev = t;
    types_ = t;
  }
}

int TypeDatabase::AddBuiltInTypes() {
  // The numbers are alignments; sizes come from kKindSizes. ExternalVariable stands last because
  // its members need the types before it; it takes 5 x 4 = 20 bytes. A second call adds no types,
  // since known names are skipped.
  static const char* const kBuiltIns[] = {
      "String,    4 {}", "AssetName, 4 {}", "ptr,       4 {}", "pad,       1 {}",
      "i8,        1 {}", "i16,       2 {}", "i32,       4 {}", "i64,       8 {}",
      "i128,     16 {}", "f32,       4 {}", "f64,       4 {}",
      "ExternalVariable { String mType; String mName; AssetName mAssetName; i32 mData; i32 mVariable; }",
  };
  for (const char* text : kBuiltIns)
    if (const int status = ParseText(text); status != 1) return status;
  SetTypeHandlers(String("ExternalVariable"), g_externalAttach, g_externalDetach);
  return 1;
}

void SetExternalVariableHandlers(TypeHandler attach, TypeHandler detach) {
  g_externalAttach = attach;
  g_externalDetach = detach;
}

// ---------------------------------------------------------------------------
// Symbols

VornCore::VectorAlloc<DataSymbol>& TypeDatabase::Bucket(const String& name, const AssetName& asset) {
  // The product wraps at 32 bits and its top five bits give an index from 0 to 31: word sums of 1
  // and 2 land in buckets 19 and 7.
  return buckets_[((name.Word() + asset.Word()) * 0x9E3779B9u) >> 27];
}

DataSymbol* TypeDatabase::FindSymbol(const String& name, const AssetName& asset) {
  // Different pairs can share a bucket, so both parts of the key are compared.
  for (DataSymbol& s : Bucket(name, asset))
    if (s.name == name && s.asset == asset) return &s;
  return nullptr;
}

DataSymbol* TypeDatabase::AddSymbol(const String& name, const AssetName& asset) {
  if (DataSymbol* s = FindSymbol(name, asset)) return s;
  DataSymbol fresh;
  fresh.name = name;
  fresh.asset = asset;
  VornCore::VectorAlloc<DataSymbol>& bucket = Bucket(name, asset);
  // The append may move the bucket's array, so pointers to its symbols obtained earlier must not
  // be used afterwards.
  if (bucket.PushBack(fresh) != 1) return nullptr;
  return &bucket[bucket.Count() - 1];
}

void TypeDatabase::RemoveSymbol(const DataSymbol* symbol) {
  VornCore::VectorAlloc<DataSymbol>& bucket = Bucket(symbol->name, symbol->asset);
  // Matches by address, not by key. The bucket is chosen beforehand because the argument is itself
  // an element of it; removal shifts the later symbols, so pointers to them go stale.
  for (int32_t i = 0; i < bucket.Count(); ++i)
    if (&bucket[i] == symbol) {
      bucket.RemoveAt(i);
      return;
    }
}

int TypeDatabase::LookUp(const String& name, const AssetName& asset, uint32_t* value) const {
  // The cast is needed because Bucket is not const; the bucket is only read here.
  const VornCore::VectorAlloc<DataSymbol>& bucket = const_cast<TypeDatabase*>(this)->Bucket(name, asset);
  for (const DataSymbol& s : bucket)
    if (s.name == name && s.asset == asset) {
      if (value) *value = s.value;
      return 1;
    }
  if (value) *value = 0;
  return kStatusSymbolUnknown;
}

}  // namespace VORN
