// fuzz-deps: kivo_vorn
// Data blocks from outside: the fix-up never reads or writes past the block
// it is given; a block that fixes unfixes again, twice over, and gives back
// every string reference and symbol it took.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/memory.h"
#include "vorn/data/interned.h"
#include "vorn/data/typedb.h"

namespace {

constexpr char kDeclarations[] =
    "Item { i32 id; i16 small; i16 spare; f32 value; ptr next; String name; AssetName asset; f64 weight; i64 big; }"
    "Counted { i16 n; Item items[n]; i8 m; f32 v[m]; }"
    "Nested { Counted c; i32 w[c.m]; }";

VORN::TypeDatabase* Database() {
  static VORN::TypeDatabase* db = [] {
    if (!MEM_initmainheap(64u << 20)) std::abort();
    auto* d = new VORN::TypeDatabase();  // the game heap: blocks name it in a word
    if (d->AddBuiltInTypes() != 1 || d->ParseText(kDeclarations) != 1) std::abort();
    return d;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VORN::TypeDatabase* db = Database();
  const int entries = VORN::StringPool::CountEntries();
  auto* block = static_cast<uint8_t*>(MEM_allocaligned("fuzz block", size + 1, 128, 0, 0));
  if (!block) std::abort();
  if (size) std::memcpy(block, data, size);
  const int status = db->Fix(block, size);
  if (status == 1) {
    if (db->FirstFixedBlock() != block) std::abort();
    if (db->Unfix(block) != 1 || db->FirstFixedBlock()) std::abort();
    if (db->Fix(block, size) != 1 || db->Unfix(block) != 1) std::abort();
  } else if (db->FirstFixedBlock()) {
    std::abort();
  }
  if (VORN::StringPool::CountEntries() != entries) std::abort();
  MEM_free(block);
  return 0;
}
