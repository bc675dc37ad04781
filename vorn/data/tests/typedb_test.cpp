// The type database: the built-in types, parsing declarations, record sizes
// and count paths, handlers and symbols.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vorn/data/typedb.h"

namespace {

using VORN::String;
using VORN::TypeDatabase;
using VORN::TypeKind;
using VORN::TypeRecord;

// Gives a test its own type database with the built-in types in it, so declarations, handlers and
// symbols do not carry over between tests. The tests feed declarations through ParseText, fetch
// the resulting records with FindType and then check sizes, members and count paths on them.
// Status 1 means success, 0 a declaration that does not parse, and negative numbers specific
// refusals such as an unknown type. Records are reached by pointers obtained from the database, so
// the Database object stays in scope while they are used.
struct Database {
  // EXPECT and not ASSERT, because GoogleTest's fatal assertions return from the function and
  // cannot be used in a constructor.
  Database() { EXPECT_EQ(db.AddBuiltInTypes(), 1); }
  TypeDatabase db;
};

TEST(VornTypeDatabase, BuiltInTypes) {
  Database d;
  struct Row {
    const char* name;
    TypeKind kind;
    uint32_t size, alignment;
    bool plain;
  };
  // Pointer-like types take 4 bytes whatever the host's pointer size. f64 is the odd one out among
  // the numbers: 8 bytes, but aligned to 4.
  const Row rows[] = {
      {"String", TypeKind::kString, 4, 4, false},   {"AssetName", TypeKind::kAssetName, 4, 4, false},
      {"ptr", TypeKind::kPtr, 4, 4, false},         {"pad", TypeKind::kPad, 1, 1, true},
      {"i8", TypeKind::kI8, 1, 1, true},            {"i16", TypeKind::kI16, 2, 2, true},
      {"i32", TypeKind::kI32, 4, 4, true},          {"i64", TypeKind::kI64, 8, 8, true},
      {"i128", TypeKind::kI128, 16, 16, true},      {"f32", TypeKind::kF32, 4, 4, true},
      {"f64", TypeKind::kF64, 8, 4, true},          {"ExternalVariable", TypeKind::kRecord, 20, 4, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const TypeRecord* t = d.db.FindType(r.name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->kind, r.kind);
    EXPECT_EQ(t->size, r.size);
    EXPECT_EQ(t->alignment, r.alignment);
    EXPECT_EQ(t->plain != 0, r.plain);
  }
  EXPECT_EQ(d.db.FindType("ExternalVariable")->members.Count(), 5);
  // Only records can take members; a built-in number type answers -240.
  EXPECT_EQ(d.db.FindType("i32")->AddMember(String("i32"), String("x"), 1), -240);
}

TEST(VornTypeDatabase, ParserCases) {
  struct Case {
    const char* what;
    const char* text;
    int status;
    const char* type;  // a type that must exist afterwards, with its size
    uint32_t size;
    int members;
  };
  // Sizes are packed sums: "Pe" has 3 * 2 + 1 = 7 bytes with no padding at the end. A record with
  // a counted member has size 0, since its real size depends on the data. "Pb" is 4 bytes because
  // the first "Pa" is kept; the second would make it 8.
  const Case cases[] = {
      {"empty", "", 1, nullptr, 0, 0},
      {"comments only", " // a\n /* b */ \t", 1, nullptr, 0, 0},
      {"repeat skipped", "Pa { i32 x; } Pa { f32 y; f32 z; } Pb { Pa a; }", 1, "Pb", 4, 1},
      {"repeat keeps the first", "Pc { i32 x; } Pc { f32 y; f32 z; }", 1, "Pc", 4, 1},
      {"stars make ptr", "Pd { Unknown* p; Other** q; }", 1, "Pd", 8, 2},
      {"fixed count", "Pe { i16 a[3]; i8 b; }", 1, "Pe", 7, 2},
      {"counted member", "Pf { i32 n; f32 v[n]; }", 1, "Pf", 0, 2},
      {"path through a record", "Pe { i16 a[3]; i8 b; } Pg { i16 pad0; Pe e; i32 v[e.b]; }", 1, "Pg", 0, 3},
      {"alignment 2, first i32", "Ph, 2 { i32 x; }", -239, nullptr, 0, 0},
      {"unknown member type", "Pi { Nowhere n; }", -251, nullptr, 0, 0},
      {"own type", "Pj { Pj self; }", -251, nullptr, 0, 0},
      {"missing ';'", "Pk { i32 x }", 0, nullptr, 0, 0},
      {"a string", "Pl { \"x\" }", 0, nullptr, 0, 0},
      {"count 0", "Pm { i32 x[0]; }", 0, nullptr, 0, 0},
      {"negative count", "Pn { i32 x[-2]; }", 0, nullptr, 0, 0},
      {"path to nothing", "Po { i32 n; f32 v[m]; }", 0, nullptr, 0, 0},
      {"path to a float", "Pp { f32 n; f32 v[n]; }", 0, nullptr, 0, 0},
      {"path to a later member", "Pq { f32 v[n]; i32 n; }", 0, nullptr, 0, 0},
      {"a lone '/'", "Pr { i32 / x; }", 0, nullptr, 0, 0},
      {"a float count", "Ps { i32 x[1.5]; }", 0, nullptr, 0, 0},
      {"alignment -4", "Pv, -4 { i8 a; }", 0, nullptr, 0, 0},
      {"alignment 0", "Pw, 0 { i8 a; }", 0, nullptr, 0, 0},
      {"alignment 1", "Px, 1 { i8 a; i8 b; }", 1, "Px", 2, 2},
      {"text ends at 0x80", "Pt { i32 a; }\x80 Pu { broken", 1, "Pt", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh database for each case, because a repeated name is skipped: "Pe" is declared in two
    // cases, and leftovers could hide a parsing fault.
    Database d;
    EXPECT_EQ(d.db.ParseText(c.text), c.status);
    if (!c.type) continue;
    const TypeRecord* t = d.db.FindType(c.type);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->size, c.size);
    EXPECT_EQ(t->members.Count(), c.members);
  }
  Database d;
  // A failed parse keeps the types completed before the error and drops the one being read. The
  // missing ';' is noticed only at the closing brace, so the line reported is 5, not 4.
  EXPECT_EQ(d.db.ParseText("Ok { i32 a; }\nBad {\n i32 a;\n f32 b\n}"), 0);
  EXPECT_NE(d.db.FindType("Ok"), nullptr);
  EXPECT_EQ(d.db.FindType("Bad"), nullptr);
  EXPECT_EQ(d.db.Line(), 5);
  // Line counting starts again with each text: the bad alignment is on the third line of this one.
  EXPECT_EQ(d.db.ParseText("Ok2 { i32 a; }\n\nT, -4 { i8 a; }"), 0);
  EXPECT_EQ(d.db.FindType("T"), nullptr);
  EXPECT_EQ(d.db.Line(), 3);
  const TypeRecord* pd = nullptr;
  ASSERT_EQ(d.db.ParseText("Pd { Unknown* p; }"), 1);
  pd = d.db.FindType("Pd");
  // The pointed-to type is not looked up. The member gets the built-in ptr type, which also makes
  // the record not plain.
  EXPECT_EQ(pd->members[0].type, d.db.FindType("ptr"));
  EXPECT_EQ(pd->plain, 0);
}

TEST(VornTypeDatabase, SizesAndCountPaths) {
  Database d;
  ASSERT_EQ(d.db.ParseText("Rec { i32 n; f32 v[n]; }"
                           "Inner { i8 small; i16 wide; }"
                           "Outer { i16 a; Inner in; i32 b[in.wide]; i8 c[in.small]; }"),
            1);
  const TypeRecord* rec = d.db.FindType("Rec");
  alignas(4) uint8_t data[64] = {};
  const int32_t counts[3] = {1, 2, 0};
  size_t at = 0;
  // Lays three records end to end, each with its own count: 8 bytes for n = 1, 12 for n = 2 and 4
  // for n = 0, 24 in all. SizeOf has to read each count to find where the next record starts.
  for (int32_t n : counts) {
    std::memcpy(data + at, &n, 4);
    at += 4 + 4 * static_cast<size_t>(n);
  }
  EXPECT_EQ(rec->SizeOf(data, 1), 8u);
  EXPECT_EQ(rec->SizeOf(data, 3), 4u + 4 + 4 + 8 + 4);

  const TypeRecord* outer = d.db.FindType("Outer");
  // Members are packed without gaps: a at 0, in.small at 2, in.wide at 3, and b from 5.
  uint8_t o[16] = {};
  o[2] = 0xFF;                  // in.small: an unsigned i8
  o[3] = 0xFF, o[4] = 0xFF;     // in.wide: an unsigned i16
  EXPECT_EQ(outer->ReadPath("in.small", o), 255u);
  EXPECT_EQ(outer->ReadPath("in.wide", o), 65535u);
  // A path that ends at a record or at no member reads as 0, not as an error.
  EXPECT_EQ(outer->ReadPath("in", o), 0u);
  EXPECT_EQ(outer->ReadPath("nothing", o), 0u);
  // Now in.small is 1 and in.wide is 2 (low byte first), so b holds two i32 and c one i8: 2 + 3 +
  // 8 + 1 = 14 bytes.
  o[2] = 1, o[3] = 2, o[4] = 0;
  EXPECT_EQ(outer->SizeOf(o, 1), 2u + 3 + 2 * 4 + 1);
  EXPECT_EQ(outer->GetMemberCount(outer->members[2], o), 2u);
}

int g_attached = 0;
// Serves as a handler that is not null; the test below looks at the noHandlers flags.
void CountAttach(void*) { ++g_attached; }

TEST(VornTypeDatabase, HandlersSpreadToRecordsThatHoldTheType) {
  Database d;
  ASSERT_EQ(d.db.ParseText("Holder { f32 x; ExternalVariable v; } Loose { f32 x; }"), 1);
  EXPECT_EQ(d.db.SetTypeHandlers(String("Nowhere"), CountAttach, nullptr), -251);
  // Without the evaluation graph's handlers, the holder has none either.
  ASSERT_EQ(d.db.SetTypeHandlers(String("ExternalVariable"), nullptr, nullptr), 1);
  EXPECT_TRUE(d.db.FindType("Holder")->noHandlers);
  // Holder was parsed before this call, so handlers set later must still reach records that
  // already contain the type. Loose has no such member and stays without.
  ASSERT_EQ(d.db.SetTypeHandlers(String("ExternalVariable"), CountAttach, nullptr), 1);
  EXPECT_FALSE(d.db.FindType("Holder")->noHandlers);
  EXPECT_TRUE(d.db.FindType("Loose")->noHandlers);
}

TEST(VornTypeDatabase, SymbolsBindAndLookUp) {
  Database d;
  static int object = 0;
  // Starts at 1 so that the check after the failed lookup proves the output is set to 0.
  uint32_t value = 1;
  const String name("symbol test");
  EXPECT_EQ(d.db.LookUp(name, VORN::AssetName(), &value), -252);
  EXPECT_EQ(value, 0u);
  VORN::AssetName id;
  id.SetId(0x45);
  ASSERT_EQ(d.db.BindSymbol(name, id, &object), 1);
  EXPECT_EQ(d.db.LookUp(name, id, &value), 1);
  // A symbol's value is 32 bits wide, so the address is narrowed the same way before comparing.
  EXPECT_EQ(value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&object)));
  // Name and id must both match: the name is bound, but not under the default id.
  EXPECT_EQ(d.db.LookUp(name, VORN::AssetName(), &value), -252);
}

}  // namespace
