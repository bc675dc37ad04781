/*
 * Builds, encodes and decodes GST shapes, in which each pixel's palette index is a block's base
 * byte plus a small per-pixel offset. Encoding brings the source to 32-bit row order, lays out
 * image, palette and remaining attached blocks in one allocation, and lets GST_encode fill the
 * first two. Decoding expands the level to 8-bit indices in a temporary buffer, then looks each
 * one up in the palette. GST_useallocator runs before either codec call, so that the library takes
 * its memory from the host.
 */
#include "platform/shape_gst.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/gst_encode.h"
#include "platform/memory.h"
#include "platform/print.h"
#include "platform/shape_convert.h"

using NuvelShape::Shape;

namespace {

constexpr size_t kMaxLink = 0x7FFFFF;  // largest next-block offset

size_t Round16(size_t v) { return (v + 15) & ~size_t{15}; }
uint8_t* Bytes(const Shape* s) { return const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(s)); }

// The first block of the chain behind the image that is neither an image
// nor a palette block.
const Shape* FirstOtherBlock(const Shape* source) {
  for (const Shape* b = SHAPE_nextblock(source); b; b = SHAPE_nextblock(b))
    if (!SHAPE_isimageblock(b->Type()) && !SHAPE_ispalettetype(b->Type())) return b;
  return nullptr;
}

size_t PaletteBytes(int palettetype) {
  const int bits = SHAPE_typebpp(palettetype);
  // 15-bit entries occupy 16 bits, so they need 256 x 16 / 8 = 512 bytes; 32-bit entries need
  // 1024.
  return 256u * static_cast<size_t>(bits == 15 ? 16 : bits) / 8;
}

struct ShapeDeleter {
  void operator()(Shape* s) const { SHAPE_free(s); }
};

}  // namespace

// ---------------------------------------------------------------------------
// The allocator.

void* SHAPEGstAllocator::Alloc(size_t size, const uint32_t*) {
  return MEM_alloc("SHAPEGstAllocator", size, 256);
}

void SHAPEGstAllocator::Free(void* block, uintptr_t) { MEM_free(block); }

int SHAPEGstAllocator::AddRef() { return count_++; }

// Reaching zero releases nothing: the installed instance is a static in GST_useallocator.
int SHAPEGstAllocator::Release() { return count_--; }

void GST_useallocator() {
  // Later calls return at once, so callers can invoke this before each use of the library.
  static bool installed = false;
  if (installed) return;
  installed = true;
  static SHAPEGstAllocator allocator;  // destroyed at program exit
  GST_setallocator(&allocator);
}

// ---------------------------------------------------------------------------
// Creation.

size_t SHAPE_gstcreatesize(int type, const Shape* source, int palettetype) {
  if (!source || !SHAPE_isgsttype(type) || !SHAPE_ispalettetype(palettetype)) return 0;
  const int w = source->Width(), h = source->Height();
  if (w < 1 || h < 1) return 0;
  // Layout: image header, level rounded to 16, palette header, entries. A 100-byte level with a
  // 32-bit palette takes 16 + 112 + 16 + 1024 = 1168 bytes. SHAPE_gstcreate computes its offsets
  // by the same sums, so the two must change together.
  size_t size = 16 + Round16(SHAPE_gstlevelsize(type, w, h)) + 16 + PaletteBytes(palettetype);
  // The tail is copied whole by SHAPE_copychain, image and palette blocks
  // behind it included, so the whole tail is counted.
  if (const Shape* other = FirstOtherBlock(source)) size = Round16(size) + SHAPE_chainsize(other);
  return size;
}

Shape* SHAPE_gstcreate(int type, const Shape* source, int palettetype, int flags) {
  const size_t size = SHAPE_gstcreatesize(type, source, palettetype);
  if (size == 0) return nullptr;
  const int w = source->Width(), h = source->Height();
  const size_t image = 16 + Round16(SHAPE_gstlevelsize(type, w, h));
  const size_t palettebytes = PaletteBytes(palettetype);
  const Shape* other = FirstOtherBlock(source);
  // There are two links to check, image to palette and palette to tail. Since image is a multiple
  // of 16, the second distance is exactly Round16(16 + palettebytes).
  if (image > kMaxLink || (other && Round16(16 + palettebytes) > kMaxLink)) return nullptr;
  char name[48];
  std::snprintf(name, sizeof(name), "GST%dx%dx%d", w, h, type);
  uint8_t* base = static_cast<uint8_t*>(SHAPE_hostallocaligned(name, size, 0, 16, flags));
  if (!base) return nullptr;
  // Level data and palette entries start zeroed: the encoder's base search
  // may read entries past the groups it wrote.
  std::memset(base, 0, size);
  Shape* gst = reinterpret_cast<Shape*>(base);
  // The memory was cleared above, so header fields not set here are 0 and the palette's link stays
  // 0 when no other block follows.
  gst->SetType(type);
  gst->SetWidth(w);
  gst->SetHeight(h);
  gst->SetMips(0);
  gst->SetNext(static_cast<int32_t>(image));
  Shape* palette = reinterpret_cast<Shape*>(base + image);
  palette->SetType(palettetype);
  palette->SetWidth(256);
  palette->SetHeight(1);
  if (other) {
    const size_t at = Round16(image + 16 + palettebytes);
    SHAPE_copychain(base + at, other);
    palette->SetNext(static_cast<int32_t>(at - image));
  }
  return gst;
}

// ---------------------------------------------------------------------------
// Encoding.

Shape* SHAPE_gstencode(const Shape* source, int type, int quality, int flags) {
  if (!source) return nullptr;
  if (!SHAPE_isgsttype(type)) {
    PRINT_alert("SHAPE_gstencode - SHAPE TYPE $%02x IS NO GST TYPE\n", type);
    return nullptr;
  }
  const int w = source->Width(), h = source->Height();
  if (!GST_levelfits(type, w, h, false)) {
    PRINT_alert("SHAPE_gstencode - A %dx%d IMAGE CANNOT BE STORED IN GST TYPE %d\n", w, h, type);
    return nullptr;
  }
  // Owns the converted copy and releases it on every return below. The target is a plain pointer
  // and must be freed by hand if encoding fails.
  std::unique_ptr<Shape, ShapeDeleter> converted;
  const Shape* argb = source;
  if (source->Type() != SHAPE_8888 || source->Swizzled()) {
    // Asks for level 0 only, in row order, as the encoder is given one image with a row pitch of 4
    // x width.
    converted.reset(SHAPE_converttype(source, SHAPE_8888, 1, 0, 0));
    if (!converted) return nullptr;
    argb = converted.get();
  }
  Shape* target = SHAPE_gstcreate(type, argb, SHAPEPAL_8888, flags);
  if (!target) {
    PRINT_alert("SHAPE_gstencode - CANNOT CREATE A GST SHAPE OF %dx%d\n", w, h);
    return nullptr;
  }
  GST_useallocator();
  const GstImage image{SHAPE_leveldata(argb), 4 * w, w, h, 32, 0};
  int count = 256;
  // The palette is the first block behind the image, as SHAPE_gstcreate links it. The encoder
  // writes straight into it, so no copy is needed afterwards.
  Shape* palette = SHAPE_nextblock(target);
  if (!GST_encode(&image, type, SHAPE_leveldata(palette), &count, SHAPE_leveldata(target), quality, false)) {
    PRINT_alert("SHAPE_gstencode - ENCODING A %dx%d IMAGE FAILED\n", w, h);
    SHAPE_free(target);
    return nullptr;
  }
  return target;
}

// ---------------------------------------------------------------------------
// Decoding.

bool GST_decode(uint8_t* indices, const uint8_t* level, int type, int width, int height, bool swizzled) {
  if (!indices || !level || !GST_levelfits(type, width, height, swizzled)) return false;
  int bw = 4, bh = 2, bits = 2;
  GST_modegeometry(type, &bw, &bh, &bits);
  const size_t R = static_cast<size_t>(width / bw);
  // Index bits follow the base bytes, which take one byte per block rounded up to 16. With 4x2
  // blocks and 2 bits, a 16x8 level has 4 x 4 = 16 base bytes, so the bits start at offset 16.
  const uint8_t* area = level + Round16(R * static_cast<size_t>(height / bh));
  const int mask = (1 << bits) - 1;
  if (!swizzled) {
    const size_t rowbytes = (static_cast<size_t>(width) * bits + 7) / 8;
    for (int y = 0; y < height; ++y) {
      const uint8_t* blocks = level + static_cast<size_t>(y / bh) * R;
      const uint8_t* row = area + static_cast<size_t>(y) * rowbytes;
      uint8_t* out = indices + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const size_t bit = static_cast<size_t>(x) * bits;
        // In that 16x8 level, pixel x = 5, y = 3 uses base byte 5 and bit 10 of its row, that is
        // bits 2 and 3 of the row's second byte. Only one byte is read, so an index must not
        // straddle two.
        const int index = (row[bit >> 3] >> (bit & 7)) & mask;
        out[x] = static_cast<uint8_t>(blocks[x / bw] + index);
      }
    }
    return true;
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* out = indices + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // The base byte is looked up by the block's top left pixel, while the index bits are looked
      // up by the pixel itself.
      const int px = x - x % bw, py = y - y % bh;
      const uint8_t block = level[GST_swizzledblock(px, py, width, bw, bh)];
      const int64_t bit = GST_swizzledslot(x, y, width) * bits;
      const int index = (area[bit >> 3] >> (bit & 7)) & mask;
      out[x] = static_cast<uint8_t>(block + index);
    }
  }
  return true;
}

Shape* SHAPE_gstdecode(const Shape* shape) {
  if (!shape) return nullptr;
  if (shape->Packed()) {
    std::unique_ptr<Shape, ShapeDeleter> unpacked(SHAPE_unpack(shape));
    // The result is an allocation of its own, so the unpacked copy can go as soon as the inner
    // call returns.
    return unpacked ? SHAPE_gstdecode(unpacked.get()) : nullptr;
  }
  const int type = shape->Type();
  const int w = shape->Width(), h = shape->Height();
  if (!SHAPE_isgsttype(type)) {
    PRINT_alert("SHAPE_gstdecode - SHAPE TYPE $%02x IS NO GST TYPE\n", type);
    return nullptr;
  }
  if (!GST_levelfits(type, w, h, shape->Swizzled())) {
    PRINT_alert("SHAPE_gstdecode - GST TYPE %d CANNOT HOLD A %dx%d%s LEVEL\n", type, w, h,
                shape->Swizzled() ? " SWIZZLED" : "");
    return nullptr;
  }
  const size_t image = Round16(SHAPE_calcsize(w, h, 32, 0, 0, 0, 0));
  const Shape* attached = SHAPE_nextblock(shape);
  const size_t chain = attached ? SHAPE_chainsize(attached) : 0;
  // The link limit matters only when blocks are attached; without them a larger image is accepted.
  if (image == 0 || (chain && image > kMaxLink)) {
    PRINT_alert("SHAPE_gstdecode - A %dx%d IMAGE IS TOO LARGE\n", w, h);
    return nullptr;
  }
  Shape* out = static_cast<Shape*>(SHAPE_hostalloc("gstdecode", image + chain, 0));
  if (!out) return nullptr;
  SHAPE_init(out, w, h, 32, 0, 0, 0, 0);
  out->SetSwizzled(false);
  const size_t pixels = static_cast<size_t>(w) * h;
  uint8_t* temp = static_cast<uint8_t*>(SHAPE_hostalloc("temp-gstdecode", pixels, 256));
  if (!temp) {
    SHAPE_free(out);
    return nullptr;
  }
  GST_useallocator();
  GST_decode(temp, SHAPE_leveldata(shape), type, w, h, shape->Swizzled());
  uint32_t buffer[256] = {};
  const uint32_t* palette = SHAPE_getpalette(shape, buffer);
  uint8_t* dst = SHAPE_leveldata(out);
  for (size_t i = 0; i < pixels; ++i) {
    // Indices are single bytes, so they cannot run past a palette of 256 entries.
    const uint32_t c = palette[temp[i]];
    for (int k = 0; k < 4; ++k) dst[4 * i + k] = static_cast<uint8_t>(c >> (8 * k));
  }
  SHAPE_hostrelease(temp);
  if (attached) {
    // Clears the rounding gap between the last pixel and the attached blocks; it is empty when the
    // pixel bytes are already a multiple of 16.
    std::memset(Bytes(out) + 16 + 4 * pixels, 0, image - 16 - 4 * pixels);
    // The whole chain is copied, palette included, unlike SHAPE_gstcreate, which skips leading
    // image and palette blocks.
    SHAPE_copychain(Bytes(out) + image, attached);
    out->SetNext(static_cast<int32_t>(image));
  }
  return out;
}
