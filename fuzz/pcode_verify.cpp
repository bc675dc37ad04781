// fuzz-deps: kivo_vorn
// Pcode blocks as render methods check them before anything runs them: the
// bytes as 32-bit words are verified within exactly their own length. An
// accepted block must give, for each of its sections, a section that
// FindSection reaches inside the block and that opens with the header, and
// a walk of each section's ops that stays inside the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vorn/gfx/pcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words(size / 4);
  if (words.empty()) return 0;
  std::memcpy(words.data(), data, words.size() * 4);
  VORN::Pcode::Layout layout{};
  uint32_t where = 0;
  const uint32_t capacity = static_cast<uint32_t>(words.size());
  const char* error = VORN::Pcode::Verify(words.data(), capacity, 4, &layout, &where);
  if (error) {
    if (where > capacity) std::abort();  // a block cut short is found at its end
    return 0;
  }
  if (layout.words > capacity || layout.sections == 0) std::abort();
  uint32_t* const begin = words.data();
  uint32_t* const end = begin + layout.words;
  for (uint32_t n = 0; n < layout.sections; ++n) {
    uint32_t* section = VORN::Pcode::FindSection(static_cast<int32_t>(n), begin);
    if (section < begin || section >= end || VORN::OpIndex(*section) != VORN::PC_SECTION) std::abort();
    VORN::Pcode::HasStaticStream(section);
    uint32_t* p = section;
    while (*p != 0) {
      p += VORN::OpLength(*p);
      if (p >= end) std::abort();
    }
  }
  return 0;
}
