// The block writer against a block assembled by hand, byte for byte, and the
// writer's grouping, import, export and failure rules.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/memory.h"
#include "vorn/data/ebofile.h"
#include "vorn/data/ebowriter.h"
#include "vorn/data/tests/ebo_block.h"
#include "vorn/data/typedb.h"

namespace {

using VORN::AssetName;
using VORN::EboWriter;
using VORN::String;

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

constexpr const char kDeclarations[] =
    "Node { i32 id; i16 small; i16 spare; ptr next; String name; AssetName asset; }\n"
    "Bag { i32 n; i16 values[n]; }\n"
    "Trio, 8 { i32 a; i16 b; }\n";

struct Node {
  int32_t id;
  int16_t small, spare;
  uint32_t next;
  uint32_t name;
  uint32_t asset;
};
struct Bag {
  int32_t n;
  int16_t values[3];
};

// Game-heap memory (the writer and the blocks name addresses in 32 bits).
struct HeapBytes {
  explicit HeapBytes(size_t n) : p(static_cast<uint8_t*>(MEM_allocaligned("writer test", n, 128, 0, 0))) {
    std::memset(p, 0, n);
  }
  ~HeapBytes() { MEM_free(p); }
  uint8_t* p;
};

struct Env {
  Env() {
    EXPECT_EQ(db.AddBuiltInTypes(), 1);
    EXPECT_EQ(db.ParseText(kDeclarations), 1);
  }
  VORN::TypeDatabase db;
};

// The hand-assembled block: two Nodes in object 0 (a points at b; b's
// pointer is the import "thing" of asset "pack"), a counted Bag in object 1,
// exported as "bagged".
//
//   96  object 0 (20) -> group at 116 -> Nodes at 132 and 152, stride 20
//   172 object 1 (20) -> group at 192 -> Bag at 208 (10 bytes, 2 pad)
//   220 type names: i8, Node, Bag
//   232 import "thing"/"pack", field list at 256: 160 - 232
//   260 export "bagged" -> 208
//   272 strings: 4 i8, 8 Node, 14 Bag, 18 thing, 24 pack, 30 bagged,
//       38 alpha, 44 beta; the block ends at 322
std::vector<uint8_t> HandBlock() {
  vorntest::Bytes b(322);
  b.Put32(0, 0x004F4245);
  b.Put32(4, 17);
  b.Put32(8, 322);
  b.Put32(16, 96);
  b.Put32(20, 220);
  b.Put32(24, 232);
  b.Put32(28, 260);
  b.Put32(32, 272);
  b.Put16(36, 2);
  b.Put16(38, 3);
  b.Put16(40, 1);
  b.Put16(42, 1);
  b.Put16(44, 8);
  // object 0
  b.Put16(98, 1);
  b.Put32(100, 20);
  b.Put32(104, 0xA1);
  b.Put32(108, 0xA2);
  b.Put32(112, 76);
  b.Put16(118, 1);
  b.Put32(120, 2);
  b.Put32(124, 20);
  b.Put32(128, 16);
  b.Put32(132, 7);
  b.Put16(136, 0x1234);
  b.Put32(140, 152);
  b.Put32(144, 38);
  b.Put32(148, 0x101);
  b.Put32(152, 8);
  b.Put16(156, 2);
  b.Put32(164, 44);
  b.Put32(168, 24);
  // object 1
  b.data[172] = 1;
  b.Put16(174, 1);
  b.Put32(176, 20);
  b.Put32(180, 0xB1);
  b.Put32(184, 0xB2);
  b.Put32(188, 48);
  b.data[192] = 1;
  b.Put16(194, 2);
  b.Put32(196, 1);
  b.Put32(204, 16);
  b.Put32(208, 3);
  b.Put16(212, 1);
  b.Put16(214, 2);
  b.Put16(216, 3);
  b.data[218] = b.data[219] = 0xDF;
  // type names, import, export
  b.Put32(220, 4);
  b.Put32(224, 8);
  b.Put32(228, 14);
  b.Put32(240, 18);
  b.Put32(244, 24);
  b.Put32(248, 24);
  b.Put32(252, 1);
  b.Put32(256, static_cast<uint32_t>(160 - 232));
  b.Put32(260, 30);
  b.Put32(268, static_cast<uint32_t>(208 - 260));
  const char* texts[] = {"i8", "Node", "Bag", "thing", "pack", "bagged", "alpha", "beta"};
  size_t at = 276;
  for (const char* t : texts) {
    b.PutText(at, t);
    at += (std::strlen(t) + 2) & ~size_t{1};
  }
  return b.data;
}

// The objects of HandBlock in the game heap, added to a writer.
struct HandObjects {
  explicit HandObjects(EboWriter& w) : mem(256) {
    a = reinterpret_cast<Node*>(mem.p);
    b = a + 1;
    bag = reinterpret_cast<Bag*>(mem.p + 64);
    *a = {7, 0x1234, 0, Word(b), String("alpha").Word(), 0x101};
    *b = {8, 2, 0, 0, String("beta").Word(), String("pack").Word()};
    *bag = {3, {1, 2, 3}};
    pack.SetString("pack");
    const int o0 = w.AddObject(0xA1, 0xA2);
    EXPECT_EQ(w.AddElement(o0, "Node", a), 1);
    EXPECT_EQ(w.AddElement(o0, "Node", b), 1);
    const int o1 = w.AddObject(0xB1, 0xB2);
    EXPECT_EQ(w.AddElement(o1, "Bag", bag), 1);
    EXPECT_EQ(w.AddImport(String("thing"), pack, &b->next), 1);
    EXPECT_EQ(w.AddExport(String("bagged"), AssetName(), bag), 1);
  }
  HeapBytes mem;
  Node* a;
  Node* b;
  Bag* bag;
  String keep[3] = {String("alpha"), String("beta"), String("pack")};
  AssetName pack;
};

TEST(VornEboWriter, WritesTheHandAssembledBlockByteForByte) {
  auto env = std::make_unique<Env>();
  EboWriter w(&env->db);
  HandObjects objects(w);
  ASSERT_EQ(w.ComputeSize(), 322u);
  HeapBytes out(384);
  EXPECT_EQ(w.Write(3, out.p, 384), 1);
  const std::vector<uint8_t> want = HandBlock();
  EXPECT_EQ(std::vector<uint8_t>(out.p, out.p + 322), want);

  // Fixed, it holds what it was written from; written swapped, it fixes
  // to the same memory.
  ASSERT_EQ(env->db.Fix(out.p, 322), 1);
  EXPECT_EQ(Get32(out.p + 140), Word(out.p + 152));
  EXPECT_EQ(Get32(out.p + 144), String("alpha").Word());
  const auto* file = reinterpret_cast<VORN::EboFile*>(out.p);
  EXPECT_STREQ(file->GetTypeName(2), "Bag");
  uint32_t v1 = 0, v2 = 0;
  EXPECT_EQ(file->GetObjectInfo(1, &v1, &v2), 1);
  EXPECT_EQ(v1 + v2, 0xB1u + 0xB2u);
  EXPECT_EQ(file->GetObjectInfo(2, &v1, &v2), -250);
  EXPECT_EQ(file->GetImport(1, nullptr, nullptr, nullptr, nullptr), VORN::kStatusImportIndex);
  EXPECT_EQ(file->GetExport(1, nullptr, nullptr, nullptr), VORN::kStatusExportIndex);
  auto* search = reinterpret_cast<VORN::EboFile*>(out.p);
  const String bagged("bagged");
  EXPECT_EQ(search->FindExport(bagged), out.p + 208);
  EXPECT_EQ(search->CheckExport(), 1);
  EXPECT_EQ(search->FindNextExport(), nullptr);
  EXPECT_EQ(search->CheckExport(), VORN::kStatusExportSearch);
  const std::vector<uint8_t> fixed(out.p + 96, out.p + 220);
  ASSERT_EQ(env->db.Unfix(out.p), 1);
  ASSERT_EQ(w.Write(VORN::kEboWriteSwapped, out.p, 384), 1);
  EXPECT_EQ(out.p[12], 1);
  EXPECT_EQ(out.p[14], 1);
  EXPECT_EQ(Get32(out.p + 208), 0x03000000u);
  ASSERT_EQ(env->db.Fix(out.p, 322), 1);
  EXPECT_EQ(std::vector<uint8_t>(out.p + 96, out.p + 220), fixed);
  ASSERT_EQ(env->db.Unfix(out.p), 1);

  // A fixed block taken over re-emits its objects and imports (exports are
  // not taken over).
  ASSERT_EQ(w.Write(3, out.p, 384), 1);
  ASSERT_EQ(env->db.Fix(out.p, 322), 1);
  EboWriter again(&env->db);
  ASSERT_EQ(again.AddBlock(out.p), 1);
  ASSERT_EQ(again.AddExport(String("bagged"), AssetName(), out.p + 208), 1);
  ASSERT_EQ(again.ComputeSize(), 322u);
  HeapBytes copy(384);
  ASSERT_EQ(again.Write(3, copy.p, 384), 1);
  EXPECT_EQ(std::vector<uint8_t>(copy.p, copy.p + 322), want);
  EXPECT_EQ(env->db.Unfix(out.p), 1);
}

TEST(VornEboWriter, GroupsFixedSizeRunsAndPacksPlainGroups) {
  auto env = std::make_unique<Env>();
  HeapBytes mem(256);
  auto* trio = reinterpret_cast<uint8_t*>(mem.p);  // three Trios of 6 bytes, one Bag, a Node
  auto* bag = reinterpret_cast<Bag*>(mem.p + 64);
  *bag = {3, {1, 2, 3}};
  auto* node = reinterpret_cast<Node*>(mem.p + 96);
  *node = {1, 2, 3, 0, 0, 0};
  for (bool pack : {false, true}) {
    SCOPED_TRACE(pack);
    EboWriter w(&env->db);
    w.SetPack(pack);
    const int o = w.AddObject(0, 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(w.AddElement(o, "Trio", trio + 8 * i), 1);
    ASSERT_EQ(w.AddElement(o, "Bag", bag), 1);
    ASSERT_EQ(w.AddElement(o, "Bag", bag), 1);
    ASSERT_EQ(w.AddElement(o, "Node", node), 1);
    const uint32_t size = w.ComputeSize();
    HeapBytes out(size + 128);
    ASSERT_EQ(w.Write(0, out.p, size), 1);
    const uint8_t* g = out.p + 116;
    if (!pack) {
      ASSERT_EQ(out.p[98], 4);                     // Trio x3, Bag, Bag, Node
      EXPECT_EQ(Get32(g + 4), 3u);                 // one group of three Trios...
      EXPECT_EQ(Get32(g + 8), 8u);                 // ...stride 6 rounded up to 8
      EXPECT_EQ(Get32(g + 16 + 4), 1u);            // each Bag alone, stride 0
      EXPECT_EQ(Get32(g + 16 + 8), 0u);
      EXPECT_EQ(Get32(g + 32 + 4), 1u);
    } else {
      ASSERT_EQ(out.p[98], 2);                      // the plain groups as one i8 group, then the Node
      EXPECT_EQ(g[0], 1);
      EXPECT_EQ(out.p[Get32(out.p + 20)], 4);        // type 0 is "i8" (string offset 4)
      EXPECT_EQ(Get16(g + 2), 0);
      EXPECT_EQ(Get32(g + 4), 24u + 12u + 12u - 2u);  // Trios, Bag, pad, Bag
      EXPECT_EQ(Get32(g + 8), 1u);
    }
    EXPECT_EQ(out.p[96] & 1, 0);  // the Node is not plain
    auto fixDb = std::make_unique<Env>();
    ASSERT_EQ(fixDb->db.Fix(out.p, size), 1);
    EXPECT_EQ(fixDb->db.Unfix(out.p), 1);
  }
}

TEST(VornEboWriter, ImportAndExportRules) {
  auto env = std::make_unique<Env>();
  HeapBytes mem(128);
  auto* n = reinterpret_cast<Node*>(mem.p);
  *n = {};
  n[1] = {};
  EboWriter w(&env->db);
  const int o = w.AddObject(0, 0);
  ASSERT_EQ(w.AddElement(o, "Node", &n[0]), 1);
  ASSERT_EQ(w.AddElement(o, "Node", &n[1]), 1);
  AssetName none, id;
  id.SetId(0x33);
  // Imports merge on equal name and asset only; a field cannot serve two.
  EXPECT_EQ(w.AddImport(String("x"), none, &n[0].next), 1);
  EXPECT_EQ(w.AddImport(String("x"), none, &n[0].next), 1);
  EXPECT_EQ(w.AddImport(String("y"), none, &n[0].next), VORN::kStatusImportConflict);
  EXPECT_EQ(w.AddImport(String("y"), none, &n[1].next), 1);
  // An export of equal name and asset elsewhere is refused; another name is
  // another export, and exports and imports of one asset are independent.
  EXPECT_EQ(w.AddExport(String("x"), id, &n[0]), 1);
  EXPECT_EQ(w.AddExport(String("x"), id, &n[0]), 1);
  EXPECT_EQ(w.AddExport(String("x"), id, &n[1]), VORN::kStatusExportConflict);
  EXPECT_EQ(w.AddExport(String("z"), id, &n[1]), 1);
  const uint32_t size = w.ComputeSize();
  HeapBytes out(size + 128);
  ASSERT_EQ(w.Write(0, out.p, size), 1);
  EXPECT_EQ(Get16(out.p + 40), 2);  // imports x and y
  EXPECT_EQ(Get16(out.p + 42), 2);  // exports x and z
  const uint8_t* imp = out.p + Get32(out.p + 24);
  EXPECT_EQ(Get32(imp + 20), 1u);
  const uint8_t* list = imp + Get32(imp + 16);
  EXPECT_EQ(Get32(imp) + 0u, 0u);
  EXPECT_EQ(static_cast<int32_t>(Get32(list)), (132 + 8) - (imp - out.p));  // n[0].next at its written position
  EXPECT_EQ(Get32(out.p + 132 + 8), 0u);
}

TEST(VornEboWriter, RefusesWhatItCannotWrite) {
  auto env = std::make_unique<Env>();
  HeapBytes mem(128);
  auto* n = reinterpret_cast<Node*>(mem.p);
  *n = {1, 0, 0, Word(mem.p + 100), 0, 0};  // points past every element
  EboWriter w(&env->db);
  EXPECT_EQ(w.AddElement(0, "Node", n), VORN::kStatusObjectIndex);
  const int o = w.AddObject(0, 0);
  EXPECT_EQ(w.AddElement(o, "Nothing", n), VORN::kStatusTypeUnknown);
  ASSERT_EQ(w.AddElement(o, "Node", n), 1);
  EXPECT_EQ(w.Write(0, mem.p, 128), VORN::kStatusWriteSize);  // before ComputeSize
  const uint32_t size = w.ComputeSize();
  HeapBytes out(size + 128);
  EXPECT_EQ(w.Write(0, out.p, size - 1), VORN::kStatusWriteSize);
  EXPECT_EQ(w.Write(0, out.p, size), 0);
  EXPECT_NE(w.Failure().find("Node.next"), std::string::npos) << w.Failure();
  n->next = Word(n);
  EXPECT_EQ(w.Write(0, out.p, size), 1);
  // A text added after the size was computed is not among the strings.
  String late("late");
  n->name = late.Word();
  EXPECT_EQ(w.Write(0, out.p, size), 0);
  EXPECT_NE(w.Failure().find("late"), std::string::npos);
  // An element added since ComputeSize changes the size.
  n->name = 0;
  ASSERT_EQ(w.AddElement(o, "Node", n + 1), 1);
  EXPECT_EQ(w.Write(0, out.p, size + 64), VORN::kStatusWriteSize);
}

// A type aligned to more than the writer pads to (a record made by some
// other path than the parser, which refuses an alignment below 1): the
// layout would wrap its 32-bit positions back over the header and the write
// would run past the buffer, so the writer refuses it.
TEST(VornEboWriter, RefusesALayoutThatWraps) {
  auto env = std::make_unique<Env>();
  ASSERT_EQ(env->db.ParseText("Wrap, 8 { i8 a; i8 b; }"), 1);
  VORN::TypeRecord* wrap = env->db.FindType("Wrap");
  ASSERT_NE(wrap, nullptr);
  HeapBytes element(16);
  for (const uint32_t alignment : {0xFFFFFFFCu, 0x80000000u, EboWriter::kMaxAlignment + 1}) {
    SCOPED_TRACE(alignment);
    wrap->alignment = alignment;
    EboWriter w(&env->db);
    const int o = w.AddObject(0, 0);
    ASSERT_EQ(w.AddElement(o, "Wrap", element.p), 1);
    EXPECT_EQ(w.ComputeSize(), 0u);
    HeapBytes out(256);
    EXPECT_EQ(w.Write(0, out.p, 256), VORN::kStatusWriteSize);
  }
}

}  // namespace
