// fuzz-deps: kivo_platform
// Shape files holding block-compressed levels: checked, then every
// block-compressed shape is decoded, drawn through the blitter and the
// stretcher and packed again; the raw bytes are also decoded as a level.
#include "platform/shape_dxt.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "platform/exit.h"
#include "platform/shape.h"
#include "platform/shape_blit.h"
#include "platform/shape_convert.h"
#include "platform/shape_stretch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ERROR_sethook(fuzzsupport::QuietHook);
  fuzzsupport::AlignedCopy copy(data, size);

  // The bytes as one level of blocks: sides from the first two bytes, as
  // many whole blocks as the data holds.
  if (size >= 2) {
    const int mode = (data[0] & 3) == 0 ? 1 : (data[0] & 3) == 1 ? 3 : 5;
    const int across = 1 + (data[1] & 7);
    const size_t bytes = mode == 1 ? 8 : 16;
    const int down = static_cast<int>(std::min<size_t>((size - 2) / (bytes * across), 8));
    if (down > 0) {
      const int w = 4 * across - (data[0] >> 6), h = 4 * down - ((data[0] >> 4) & 3);
      std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(w) * h * 4]);
      SHAPE_decodeblocklevel(out.get(), w, h, copy.block + 2, w, h, mode);
      std::unique_ptr<uint8_t[]> again(new uint8_t[static_cast<size_t>(across) * down * 16]);
      SHAPE_dxtencodelevel(out.get(), again.get(), w, h, mode, data[1]);
    }
  }

  if (!SHAPEFILE_check(copy.block, size)) return 0;
  const auto* file = reinterpret_cast<const NuvelShape::ShapeFile*>(copy.block);
  NuvelShape::Shape* target = SHAPE_create(48, 40, 32, 0, 0, 0, 0, 0);
  std::memset(SHAPE_leveldata(target), 0, 48 * 40 * 4);
  for (uint32_t i = 0; i < SHAPEFILE_count(file) && i < 8; ++i) {
    const NuvelShape::Shape* s = SHAPEFILE_getshape(file, static_cast<int>(i));
    if (!SHAPE_isblocktype(s->Type() & 0x7F)) continue;
    if (static_cast<int64_t>(s->Width()) * s->Height() > (1 << 16)) continue;
    NuvelShape::Shape* decoded = SHAPE_unpack(s);
    if (decoded && !SHAPE_isblocktype(decoded->Type())) {
      SHAPE_free(SHAPE_dxtpack(decoded, 1 + 2 * (i & 1), 50));
      SHAPE_free(SHAPE_unpack(decoded));
    }
    SHAPE_free(decoded);
    SHAPE_settarget(target);
    SHAPE_blit(s, -3, 5);
    SHAPE_scaleblit(s, 40, 2, -20, 30);
    SHAPE_stretchblit(s, 2, -4, 30, 50);
    const int32_t texture[8] = {0, 0, 64 << 16, 0, 64 << 16, 64 << 16, 0, 64 << 16};
    const int32_t screen[8] = {20, -5, 50, 20, 20, 45, -5, 20};
    SHAPE_texturequad(s, texture, screen);
    SHAPE_resettarget();
  }
  SHAPE_free(target);
  return 0;
}
