// fuzz-deps: kivo_sgr
// Shape files from outside built into texture pages: layout texts, composed,
// copied and direct pages with every card conversion, a second set sharing
// them, the page rectangles, a lower page freed (compaction) and all pages
// freed.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "render/sgr/texpool.h"
#include "vorn/gfx/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    ERROR_sethook(fuzzsupport::QuietHook);
    return VORN::UseGameHeap(64u << 20) && SGR_createTexturePool(0);
  }();
  if (!ready) return 0;
  fuzzsupport::AlignedCopy copy(data, size);
  const SGRPageFile file{copy.block, size};
  for (int conversions = 0; conversions < 2; ++conversions) {
    SGR_setTextureConversions(conversions, conversions);
    SGR_setHalfSizeTextures(conversions);
    SGRPageSet* set = SGR_createPageSet("fuz", nullptr, 1, &file);
    SGRPageSet* again = SGR_createPageSet("two", nullptr, 1, &file);
    if (set) {
      for (int i = 0; i < set->count; ++i) {
        int x, y, w, h;
        SGR_getPageRect(set->pages[i], set->pages[i]->members[0].code, &x, &y, &w, &h);
        SGR_getPageSize(set->pages[i], &w, &h);
      }
      if (set->count > 1 && again && again->count > 1) SGR_freePage(set->pages[0]);
    }
    SGR_freeAllPages();
  }
  return 0;
}
