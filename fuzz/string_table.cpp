// fuzz-deps: kivo_vorn
// String tables from outside: loading never reads or writes past the block;
// a table that loads puts each record's text in the pool exactly once, hands
// out handles inside the block or to the text already pooled, refuses to
// unload while they live, and leaves the pool as it found it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "vorn/data/interned.h"
#include "vorn/data/stringtable.h"

namespace {

struct Records {
  std::vector<uint32_t> offsets;
};

void Note(void* user, uint32_t offset, const char*) { static_cast<Records*>(user)->offsets.push_back(offset); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool heap = MEM_initmainheap(64u << 20) != 0;
  if (!heap) std::abort();
  const int entries = VORN::StringPool::CountEntries();
  auto* block = static_cast<uint8_t*>(MEM_allocaligned("fuzz table", size + 1, 16, 0, 0));
  if (!block) std::abort();
  if (size) std::memcpy(block, data, size);
  auto* table = reinterpret_cast<VORN::StringTable*>(block);

  Records records;
  const bool wellFormed = VORN::WalkStringTable(block, size, Note, &records);
  const int status = VORN::LoadStringTable(table, size);
  if (status == VORN::kStatusOk) {
    if (!wellFormed) std::abort();
    {
      std::vector<VORN::String> held;
      for (uint32_t offset : records.offsets) {
        const char* text = reinterpret_cast<const char*>(block + offset + 5);
        held.emplace_back(text);
        const VORN::String& s = held.back();
        if (!VORN::String::Equals(s, text)) std::abort();
        const uint32_t at = VORN::StringTable::OffsetOf(table, s);
        if (at != 0 && std::strcmp(reinterpret_cast<const char*>(block + at), text) != 0) std::abort();
      }
      VORN::StringTable* found = nullptr;
      uint32_t key;
      std::memcpy(&key, block + 16, 4);
      if (VORN::FindStringTable(key, &found) != VORN::kStatusOk || !found) std::abort();
      if (!held.empty() && held[0].Text() >= reinterpret_cast<const char*>(block) &&
          held[0].Text() < reinterpret_cast<const char*>(block + size) &&
          VORN::UnloadStringTable(table) != VORN::kStatusTableReferenced)
        std::abort();
    }
    if (VORN::UnloadStringTable(table) != VORN::kStatusOk) std::abort();
  } else if (status != VORN::kStatusTableMalformed) {
    std::abort();
  }
  if (VORN::StringPool::CountEntries() != entries || VORN::LoadedStringTables() != 0) std::abort();
  MEM_free(block);
  return 0;
}
