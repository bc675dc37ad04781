// fuzz-deps: kivo_platform
// Shape files from outside: checked, then every shape is walked, read,
// cloned, converted, halved and unswizzled.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "platform/shape.h"
#include "platform/shape_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ERROR_sethook(fuzzsupport::QuietHook);  // impossible conversions report and return
  fuzzsupport::AlignedCopy copy(data, size);
  if (!SHAPEFILE_check(copy.block, size)) return 0;
  const auto* file = reinterpret_cast<const NuvelShape::ShapeFile*>(copy.block);
  const uint32_t count = SHAPEFILE_count(file);
  for (uint32_t i = 0; i < count && i < 8; ++i) {
    const NuvelShape::Shape* s = SHAPEFILE_getshape(file, static_cast<int>(i));
    uint32_t name = 0;
    SHAPEFILE_getname(file, static_cast<int>(i), &name);
    (void)SHAPE_chainsize(s);
    (void)SHAPE_getname(s);
    (void)SHAPE_findinfo(s);
    (void)SHAPE_findoblock(s);
    (void)SHAPE_findbarblock(s);
    uint32_t palette[256] = {};
    (void)SHAPE_getpalette(s, palette);
    for (int level = -1; level <= s->Mips() + 1; ++level)
      for (int k = -1; k < 4; ++k) SHAPE_getpixel(s, k * 3, k * 5 + 1, level);
    // Keep the work per input small.
    if (static_cast<int64_t>(s->Width()) * s->Height() > (1 << 18)) continue;
    SHAPE_free(SHAPE_clone(s));
    SHAPE_free(SHAPE_converttype(s, SHAPE_8888, 1, 0, -1));
    SHAPE_free(SHAPE_converttype(s, SHAPE_YUV422, 0, 1, 0));
    SHAPE_free(SHAPE_halfsize(s));
    SHAPE_free(SHAPE_unswizzle(s));
  }
  return 0;
}
