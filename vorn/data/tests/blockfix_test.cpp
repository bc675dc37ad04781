// Fixing hand-assembled data blocks up and back: pointers, strings, odd
// asset ids, symbols between blocks, derived offsets, the one byte swap,
// string tables, handlers and malformed blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "vorn/data/stringtable.h"
#include "vorn/data/stringtable_writer.h"
#include "vorn/data/tests/ebo_block.h"
#include "vorn/data/typedb.h"

namespace {

using VORN::AssetName;
using VORN::String;
using vorntest::ItemBlock;

// Block fields hold addresses as 32-bit words, so a pointer is cut to that width before it is
// compared with one.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A block in the game heap at a multiple of 128 (plus a shift).
struct Loaded {
  // Members are set in declaration order, so raw must stay ahead of p, which is computed from it.
  // With shift 64 the block starts 64 bytes past a multiple of 128, while size still counts only
  // the block's own bytes.
  explicit Loaded(const std::vector<uint8_t>& bytes, size_t shift = 0)
      : raw(static_cast<uint8_t*>(MEM_allocaligned("test block", bytes.size() + shift, 128, 0, 0))),
        p(raw + shift),
        size(bytes.size()) {
    std::memcpy(p, bytes.data(), size);
  }
  // Frees raw, not p: with a shift, p is not the address the allocator returned.
  ~Loaded() { MEM_free(raw); }
  // Overwrites in place, so addresses stay comparable between two images. It copies size bytes, so
  // the new image must be at least as long as the first.
  void Load(const std::vector<uint8_t>& bytes) { std::memcpy(p, bytes.data(), size); }
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(p, p + size); }
  uint8_t* raw;
  uint8_t* p;
  size_t size;
};

struct Fixture {
  Fixture() {
    // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(db.AddBuiltInTypes(), 1);
    EXPECT_EQ(db.ParseText(vorntest::kItemDeclaration), 1);
  }
  // Tells three states apart: the export's address while an exporter is fixed, 0 while only an
  // import waits, and 0xFFFFFFFF when no fixed block names the symbol.
  uint32_t Thing() const {
    AssetName id;
    id.SetId(0x33);
    uint32_t value = 0;
    const int status = db.LookUp(String("thing"), id, &value);
    return status == 1 ? value : 0xFFFFFFFF;  // 0xFFFFFFFF: no symbol
  }
  VORN::TypeDatabase db;
};

TEST(VornBlockFix, FixConvertsAndUnfixRestoresTheStoredBytes) {
  auto owned = std::make_unique<Fixture>();  // in the game heap: blocks name it in a word
  Fixture& f = *owned;
  const std::vector<uint8_t> stored = ItemBlock();
  Loaded b(stored);
  ASSERT_EQ(f.db.Fix(b.p, b.size), 1);
  EXPECT_EQ(Get32(b.p + 48), Word(&f.db));
  EXPECT_EQ(f.db.FirstFixedBlock(), b.p);
  EXPECT_EQ(Get32(b.p + 144), Word(b.p + 172));            // offset to pointer
  EXPECT_EQ(Get32(b.p + 148), String("first").Word());      // string offset to handle
  EXPECT_EQ(Get32(b.p + 152), 0x101u);                      // an odd id stays
  // This asset field held the even value 16, a string offset, so it becomes a handle, unlike the
  // odd 0x101 above.
  EXPECT_EQ(Get32(b.p + 192), String("asset one").Word());
  EXPECT_EQ(Get32(b.p + 184), Word(b.p + 172));            // the import of the block's own export
  EXPECT_EQ(f.Thing(), Word(b.p + 172));
  EXPECT_EQ(std::memcmp(b.p + 156, stored.data() + 156, 16), 0);  // f64 and i64 as stored
  // One count is the temporary built here, the other the String field at 188 (item 1 at 172, plus
  // 16). A second Fix must not add a third.
  EXPECT_EQ(String("second").RefCount(), 2);
  EXPECT_EQ(f.db.Fix(b.p, b.size), 1);  // fixed already: nothing more
  EXPECT_EQ(String("second").RefCount(), 2);

  ASSERT_EQ(f.db.Unfix(b.p), 1);
  EXPECT_EQ(b.Bytes(), stored);
  EXPECT_EQ(f.Thing(), 0xFFFFFFFFu);
  EXPECT_EQ(String("second").RefCount(), 1);
  EXPECT_EQ(f.db.FirstFixedBlock(), nullptr);
  // Unfixing a block that is not fixed, or null, counts as success.
  EXPECT_EQ(f.db.Unfix(b.p), 1);
  EXPECT_EQ(f.db.Unfix(nullptr), 1);
}

TEST(VornBlockFix, SwappedBlockSwapsOnceToTheSameMemory) {
  auto owned = std::make_unique<Fixture>();  // in the game heap: blocks name it in a word
  Fixture& f = *owned;
  const std::vector<uint8_t> plain = ItemBlock(false);
  const std::vector<uint8_t> swapped = ItemBlock(true);
  Loaded b(plain);
  ASSERT_EQ(f.db.Fix(b.p, b.size), 1);
  // Objects and elements only: the range stops at 212, where the type names begin. These bytes
  // contain absolute pointers, so they can be compared only with a block fixed at the same
  // address.
  const std::vector<uint8_t> fixedPlain(b.p + 96, b.p + 212);
  ASSERT_EQ(f.db.Unfix(b.p), 1);

  b.Load(swapped);
  ASSERT_EQ(f.db.Fix(b.p, b.size), 1);
  EXPECT_EQ(std::vector<uint8_t>(b.p + 96, b.p + 212), fixedPlain);
  EXPECT_EQ(b.p[14], 0);
  ASSERT_EQ(f.db.Unfix(b.p), 1);
  // Unfix does not swap back: the result is the plain image, not the swapped one that was loaded.
  EXPECT_EQ(std::vector<uint8_t>(b.p + 96, b.p + 212), std::vector<uint8_t>(plain.begin() + 96, plain.begin() + 212));
  // With 1 left at byte 12 and 0 at byte 14, the next Fix takes the bytes as they are.
  EXPECT_EQ(b.p[12], 1);
  EXPECT_EQ(b.p[14], 0);
  ASSERT_EQ(f.db.Fix(b.p, b.size), 1);  // not swapped again
  EXPECT_EQ(std::vector<uint8_t>(b.p + 96, b.p + 212), fixedPlain);
  ASSERT_EQ(f.db.Unfix(b.p), 1);
}

TEST(VornBlockFix, ExportsFillImportsInEitherOrder) {
  const std::vector<uint8_t> exporter = ItemBlock();
  std::vector<uint8_t> importer = ItemBlock();
  importer[42] = 0;  // no export of its own: it only imports "thing"
  // Both orders must end in the same state, so everything after the first two fixes is shared.
  for (bool exporterFirst : {true, false}) {
    SCOPED_TRACE(exporterFirst ? "export first" : "import first");
    auto owned = std::make_unique<Fixture>();  // in the game heap: blocks name it in a word
    Fixture& f = *owned;
    Loaded a(exporter), b(importer);
    if (exporterFirst) {
      ASSERT_EQ(f.db.Fix(a.p, a.size), 1);
    }
    ASSERT_EQ(f.db.Fix(b.p, b.size), 1);
    if (!exporterFirst) {
      EXPECT_EQ(f.Thing(), 0u);  // only an import waits: found, no value
      EXPECT_EQ(Get32(b.p + 184), 0u);
      ASSERT_EQ(f.db.Fix(a.p, a.size), 1);
    }
    EXPECT_EQ(Get32(b.p + 184), Word(a.p + 172));
    EXPECT_EQ(Get32(a.p + 184), Word(a.p + 172));
    // With the exporter gone, the importer's field must not keep an address into it. The symbol
    // itself stays, with value 0, because the importer still waits for it.
    ASSERT_EQ(f.db.Unfix(a.p), 1);
    EXPECT_EQ(Get32(b.p + 184), 0u);
    EXPECT_EQ(f.Thing(), 0u);
    ASSERT_EQ(f.db.Fix(a.p, a.size), 1);
    EXPECT_EQ(Get32(b.p + 184), Word(a.p + 172));
    // The importer goes first this time; the symbol disappears only after the exporter has gone
    // too.
    ASSERT_EQ(f.db.Unfix(b.p), 1);
    ASSERT_EQ(f.db.Unfix(a.p), 1);
    EXPECT_EQ(f.Thing(), 0xFFFFFFFFu);
    EXPECT_EQ(a.Bytes(), exporter);
    EXPECT_EQ(b.Bytes(), importer);
  }
}

TEST(VornBlockFix, DerivedOffsetsCountFromTheParent) {
  auto owned = std::make_unique<Fixture>();  // in the game heap: blocks name it in a word
  Fixture& f = *owned;
  Loaded parent(ItemBlock());
  ASSERT_EQ(f.db.Fix(parent.p, parent.size), 1);
  vorntest::Bytes c(296);
  c.data = ItemBlock();
  // Word 68 names the parent, which has to be fixed already. Bit 31 in the next value marks an
  // offset counted from the parent's start instead of the child's.
  c.Put32(68, Word(parent.p));
  c.Put32(144, 0x80000000u + 132);  // item 0 of the parent
  c.Put16(40, 0);
  c.Put16(42, 0);
  c.Put16(44, 0);                   // strings: the parent's
  // No table with this id is loaded. Without a parent the same value makes Fix return -201; here
  // it does not matter, since the strings come from the parent.
  c.Put32(32, 0xDEAD);
  Loaded child(c.data);
  ASSERT_EQ(f.db.Fix(child.p, child.size), 1);
  EXPECT_EQ(Get32(child.p + 144), Word(parent.p + 132));
  EXPECT_EQ(Get32(child.p + 148), String("first").Word());
  ASSERT_EQ(f.db.Unfix(child.p), 1);
  EXPECT_EQ(child.Bytes(), c.data);
  ASSERT_EQ(f.db.Unfix(parent.p), 1);
}

TEST(VornBlockFix, StringsInATableAndTheTablePinned) {
  // The order matters: at[i] below is paired with texts[i], and inlineOffsets lists the same five
  // strings in the same order.
  const std::vector<std::string> texts = {"first", "Item", "asset one", "thing", "second"};
  std::vector<uint8_t> tableBytes;
  std::string error;
  ASSERT_TRUE(VORN::WriteStringTable(texts, 0x7AB1E, &tableBytes, &error));
  std::vector<uint32_t> at;  // each text's offset in the table
  // The walk reports where an entry starts; its characters begin 5 bytes later, hence the + 5. The
  // lambda captures nothing so that it can be passed as a plain function pointer, and the vector
  // travels through user.
  VORN::WalkStringTable(
      tableBytes.data(), tableBytes.size(),
      [](void* user, uint32_t offset, const char*) { static_cast<std::vector<uint32_t>*>(user)->push_back(offset + 5); },
      &at);
  vorntest::Bytes c(296);
  c.data = ItemBlock();
  c.Put16(44, 0);
  c.Put32(32, 0x7AB1E);
  // Translates each field from its inline offset to the table's. The type name at 212 holds 10,
  // which is entry 1, "Item", so it becomes at[1].
  for (size_t field : {148u, 212u, 216u, 236u}) {
    const uint32_t inlineOffset = Get32(c.data.data() + field);
    const uint32_t inlineOffsets[] = {4, 10, 16, 26, 32};
    for (size_t i = 0; i < 5; ++i)
      if (inlineOffsets[i] == inlineOffset) c.Put32(field, at[i]);
  }
  c.Put32(188, at[4]);
  c.Put32(192, at[2]);

  auto owned = std::make_unique<Fixture>();  // in the game heap: blocks name it in a word
  Fixture& f = *owned;
  Loaded block(c.data);
  EXPECT_EQ(f.db.Fix(block.p, block.size), -201);  // the table is not loaded
  EXPECT_EQ(block.Bytes(), c.data);
  Loaded table(tableBytes);
  auto* t = reinterpret_cast<VORN::StringTable*>(table.p);
  ASSERT_EQ(VORN::LoadStringTable(t, table.size), 1);
  ASSERT_EQ(f.db.Fix(block.p, block.size), 1);
  // The handle is the address of the text inside the table, so the table must stay where it is
  // while the block is fixed.
  EXPECT_EQ(Get32(block.p + 148), Word(table.p + at[0]));
  // Refused while the fixed block still uses the table; the same call succeeds once the block is
  // unfixed.
  EXPECT_EQ(VORN::UnloadStringTable(t), -202);
  ASSERT_EQ(f.db.Unfix(block.p), 1);
  EXPECT_EQ(block.Bytes(), c.data);  // offsets found through the table
  EXPECT_EQ(VORN::UnloadStringTable(t), 1);
}

TEST(VornBlockFix, ClearUnfixesEveryBlockAndDropsTypesAndSymbols) {
  auto owned = std::make_unique<Fixture>();
  Fixture& f = *owned;
  const std::vector<uint8_t> stored = ItemBlock();
  Loaded a(stored), b(stored);
  ASSERT_EQ(f.db.Fix(a.p, a.size), 1);
  ASSERT_EQ(f.db.Fix(b.p, b.size), 1);
  // Both blocks export the same symbol and are still fixed here. Clear has to restore their bytes
  // as well as drop the types.
  EXPECT_EQ(f.db.Clear(), 1);
  EXPECT_EQ(a.Bytes(), stored);
  EXPECT_EQ(b.Bytes(), stored);
  EXPECT_EQ(f.db.FirstFixedBlock(), nullptr);
  EXPECT_EQ(f.db.FirstType(), nullptr);
  EXPECT_EQ(f.Thing(), 0xFFFFFFFFu);
}

// The handlers are plain functions without captures, so they count in globals, which the test
// resets before fixing.
int g_attached = 0;
int g_detached = 0;
void OnAttach(void*) { ++g_attached; }
void OnDetach(void*) { ++g_detached; }

TEST(VornBlockFix, HandlersRunOnEveryElement) {
  auto owned = std::make_unique<Fixture>();  // in the game heap: blocks name it in a word
  Fixture& f = *owned;
  ASSERT_EQ(f.db.SetTypeHandlers(String("Item"), OnAttach, OnDetach), 1);
  Loaded b(ItemBlock());
  g_attached = g_detached = 0;
  ASSERT_EQ(f.db.Fix(b.p, b.size), 1);
  // One call for each of the block's two Items, at 132 and 172.
  EXPECT_EQ(g_attached, 2);
  ASSERT_EQ(f.db.Unfix(b.p), 1);
  EXPECT_EQ(g_detached, 2);
}

TEST(VornBlockFix, MalformedBlocksAreRefusedUnchanged) {
  struct Case {
    const char* what;
    std::function<void(vorntest::Bytes&)> change;
    // A negative status names a specific refusal; 0 is the answer for the rows whose sizes,
    // offsets, counts or links do not hold together.
    int status;
    size_t shift = 0;
    size_t loaded = 296;
  };
  // Each row spoils one property of a good 296-byte block. Three elements of 40 bytes from 132
  // would end at 252, past the type names at 212. A stride of 20 makes the 40-byte Items overlap.
  // String offset 40 is the first one outside, as the strings fill 256 to 296. Moving the import
  // field 4 bytes on takes it from the pointer at 184 to the String at 188.
  const Case cases[] = {
      {"magic", [](vorntest::Bytes& b) { b.Put32(0, 0x4F424500); }, -249},
      {"version", [](vorntest::Bytes& b) { b.Put32(4, 16); }, -248},
      {"not at a multiple of 128", [](vorntest::Bytes&) {}, -247, 64},
      {"type name unknown", [](vorntest::Bytes& b) { b.Put32(212, 4); }, -251},
      {"strings in a table not loaded", [](vorntest::Bytes& b) { b.Put16(44, 0), b.Put32(32, 0xDEAD); }, -201},
      {"shorter than its size", [](vorntest::Bytes&) {}, 0, 0, 295},
      {"type index", [](vorntest::Bytes& b) { b.Put16(118, 1); }, 0},
      {"elements over the type names", [](vorntest::Bytes& b) { b.Put32(120, 3); }, 0},
      {"elements over each other", [](vorntest::Bytes& b) { b.Put32(124, 20); }, 0},
      {"elements in the header", [](vorntest::Bytes& b) { b.Put32(128, 0xFFFFFFC0); }, 0},
      {"pointer past the block", [](vorntest::Bytes& b) { b.Put32(144, 296); }, 0},
      {"string past the strings", [](vorntest::Bytes& b) { b.Put32(148, 40); }, 0},
      // Bytes past the counted strings may be fields the fix-up writes.
      {"string past the counted strings", [](vorntest::Bytes& b) { b.Put16(44, 4); }, 0},
      {"import name past the counted strings",
       [](vorntest::Bytes& b) { b.Put16(44, 4), b.Put32(188, 26), b.Put32(236, 32); }, 0},
      {"object past the type names", [](vorntest::Bytes& b) { b.Put32(112, 200); }, 0},
      {"import field on a string", [](vorntest::Bytes& b) { b.Put32(252, 0xFFFFFFD4 + 4); }, 0},
      {"import field outside", [](vorntest::Bytes& b) { b.Put32(252, 0x1000); }, 0},
      {"import links stored", [](vorntest::Bytes& b) { b.Put32(228, 4); }, 0},
      {"export outside", [](vorntest::Bytes& b) { b.Put32(224, 0x2000); }, 0},
      {"parent not fixed", [](vorntest::Bytes& b) { b.Put32(68, 0x1000); }, 0},
      {"database word set", [](vorntest::Bytes& b) { b.Put32(48, 0x1000); }, 0},
      {"plain group of a non-plain type", [](vorntest::Bytes& b) { b.data[116] = 1; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto owned = std::make_unique<Fixture>();  // in the game heap: blocks name it in a word
    Fixture& f = *owned;
    vorntest::Bytes bytes(296);
    bytes.data = ItemBlock();
    c.change(bytes);
    Loaded b(bytes.data, c.shift);
    // Passes c.loaded, not b.size, so that a row can claim fewer bytes than the block's header
    // states.
    EXPECT_EQ(f.db.Fix(b.p, c.loaded), c.status);
    // A refusal must leave no trace: no converted field, no entry in the fixed list and no
    // published symbol.
    EXPECT_EQ(b.Bytes(), bytes.data);
    EXPECT_EQ(f.db.FirstFixedBlock(), nullptr);
    EXPECT_EQ(f.Thing(), 0xFFFFFFFFu);
  }
}

}  // namespace
